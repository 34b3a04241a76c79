#pragma once
// The catalogue editors' kit: the side panel every editor opens in, the form pieces they build
// their fields with (header, field decoration, labels, select fields, the copy field), the colour
// chooser and dot, the photo square and its placeholders, the preparation-zone checks, the
// delivery brand logo, the copy action and the select picker call. Texts from the server are
// drawn as plain text. Inside a panel everything takes the light modal look, whatever the theme.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "api/http_exchange.h"
#include "api/preparation_zone.h"
#include "core/dialogs.h"
#include "core/network_image.h"
#include "core/rayon_color_dot.h"
#include "core/theme.h"
#include "desktop/desktop_photo_picker.h"

class P4VMobileApiClient;
class QLabel;
class QLineEdit;
class OutlineSiteBtn;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SolidSiteBtn;

// ---- Side panel

// Shows the builder's content in the side panel (P4VPushSidePanel): the right edge of a desktop
// window, a bottom sheet on a phone-sized one. Completes with the value the panel closed with;
// none after a tap beside it.
QCoro::Task<std::optional<bool>> showInventorySideModal(QWidget *context, std::function<QWidget *()> builder,
                                                        bool fullWidthOnPhone, bool phoneFitContent);
QCoro::Task<std::optional<bool>> showInventorySideModal(QWidget *context, std::function<QWidget *()> builder);
// Closes the panel holding widget with a value (nothing when it is already closing).
void inventoryClosePanel(QWidget *widget, bool value);
// True while the panel holding widget is open (neither closed nor closing).
bool inventoryPanelShown(const QWidget *widget);
// The panel holding widget (itself when it is in none): what a pick checks after its wait, since
// the field that started it may have been rebuilt meanwhile.
QPointer<QWidget> inventoryPanelOf(QWidget *widget);

// An editor's save button: a check's message (invalid) stops it at once; otherwise `saving` is
// set (the buttons go off), the form is posted, and the panel holding editor closes with true when
// the server takes it. A reply whose `success` is exactly false is a refusal: its message, else
// "Erreur serveur", goes to `formError` as a P4VApiException's does; any other failure shows
// nothing. `saving` is cleared after, while the panel is open. redraw runs after each change.
QCoro::Task<> inventoryRunEditorSave(QWidget *editor, bool *saving, QString *formError, QString invalid,
                                     std::function<void()> redraw, std::shared_ptr<P4VMobileApiClient> client,
                                     QString handler, P4VForm form);
// What a save sends, known only after a wait (links still loading, an item read again): the form,
// or the message that stops the save with nothing sent.
struct InventorySavePlan {
    P4VForm form;
    QString failure;
};
using InventorySavePrepare = std::function<QCoro::Task<InventorySavePlan>()>;
// The same with the form made by prepare once `saving` is set; readSuccess false takes any reply
// the client accepts as saved.
QCoro::Task<> inventoryRunEditorSave(QWidget *editor, bool *saving, QString *formError, QString invalid,
                                     std::function<void()> redraw, std::shared_ptr<P4VMobileApiClient> client,
                                     QString handler, InventorySavePrepare prepare, bool readSuccess);

// ---- Form pieces

// The title between an empty 32 × 32 square and a round close button (closes with false), above
// a 2 px grey rule.
QWidget *inventoryModalHeader(const QString &title);
// Field grey, 8 px corners, no border, dense, the select text style; hint shown in that style.
void inventoryModalInputDecoration(QLineEdit *field, const QString &hint = QString());
void inventoryModalInputDecoration(QPlainTextEdit *field);
P4VTextStyle inventoryModalSelectTextStyle(double fontSize = 13);
// The scrolling body of an editor holding form (16 px around it), the panel's white showing through.
QScrollArea *inventoryFormScroll(QWidget *form, QWidget *parent);
// The editors' action bar: "Annuler" (outlined in red; closes the panel holding editor with false)
// and the main button, "Ajouter" for a new item and "Modifier" otherwise, which runs onSave. The
// editor turns both off while it saves.
struct InventoryEditorActions {
    QWidget *bar = nullptr;
    OutlineSiteBtn *cancel = nullptr;
    SolidSiteBtn *submit = nullptr;
};
InventoryEditorActions inventoryEditorActions(QWidget *editor, bool isNew, std::function<void()> onSave);
// The end of an editor: the red box and a stretch closing column, the scrolling form in outer,
// then the action bar whose main button runs onSave.
struct InventoryEditorTail {
    QLabel *error = nullptr;
    InventoryEditorActions actions;
};
InventoryEditorTail inventoryEditorTail(QWidget *editor, QVBoxLayout *outer, QWidget *form, QVBoxLayout *column,
                                        bool isNew, std::function<void()> onSave);
// The price rule on a field: every edit goes through inventoryPriceEdit (a refused one leaves the
// previous text and caret); onChanged gets each kept text.
void inventoryAttachPriceRule(QLineEdit *field, std::function<void(const QString &)> onChanged);
// The editors' red box of a refused save (hidden while its text is blank).
QLabel *inventoryFormErrorBox(QWidget *parent);
// A field's label: ink, 12 px.
QLabel *inventoryModalLabel(const QString &text);
// The label above the child, 4 px apart, both at the start.
QWidget *labeledField(const QString &label, QWidget *child);

// A field-grey box 40 px high showing a value and a downward chevron; a tap runs its action. With
// a parent label the value shows as LabelWithParent. Its text is the value shown; its accessible
// name is the field's own label when one is given.
class InventoryModalSelectField : public QAbstractButton {
    Q_OBJECT
public:
    InventoryModalSelectField(std::function<void()> onTap, const QString &value, const QString &parentLabel = QString(),
                              QWidget *parent = nullptr);
    QString parentLabel() const { return m_parentLabel; }
    // false: the field shows its value and reacts to nothing (no chevron).
    void setInteractive(bool interactive);
    // The box's colour (field grey by default).
    void setFillColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_parentLabel;
    bool m_interactive = true;
    QColor m_fill = p4vFieldGrey();
};

// A read-only field 36 px high with a small dark "copier" button inside its right end.
class InventoryCopyField : public QWidget {
    Q_OBJECT
public:
    InventoryCopyField(const QString &text, std::function<void()> onCopy, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    QPushButton *copyButton() const { return m_copy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *m_field = nullptr;
    QPushButton *m_copy = nullptr;
};

// ---- Colours

// The fifteen swatches, the selected one being the palette key of selected; a tap gives the key.
P4VColorPalette *buildInventoryColorPicker(std::function<void(const QString &key)> onChange, const QString &selected);

// ---- Photos

// The empty photo square's picture icon, ink, centred.
void inventoryPaintPhotoPlaceholder(QPainter &painter, const QRectF &box);
// A cover-fit photo of an article or rayon image value, decoded at decodeSize, with the article
// placeholder when there is no usable address (the default product image included) or the load
// fails. dark: the placeholder's tint.
P4VNetworkImage *articleCardPhoto(const QString &imagePath, int decodeSize, bool dark = false, QWidget *parent = nullptr);

// A square of side size (logical pixels) with 8 px corners on field grey, showing the preview or
// the placeholder; a tap runs onTap. Read aloud as "Choisir une photo".
class InventoryPhotoPicker : public QAbstractButton {
    Q_OBJECT
public:
    InventoryPhotoPicker(double size, QWidget *preview, std::function<void()> onTap, QWidget *parent = nullptr);
    QWidget *preview() const { return m_preview; }
    void setSide(double size);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double m_size;
    QWidget *m_preview = nullptr;
};

// ---- Small shared pieces

// The screen's photo source, or one over no plug-in that picks nothing.
DesktopPhotoPicker inventoryPhotoPicker(const std::optional<DesktopPhotoPicker> &picker);

// The 35 × 35 logo of a delivery brand ("deliveroo", else Uber), 8 px corners.
QWidget *inventoryBrandLogo(const QString &platform);
// Puts the trimmed text on the clipboard and says so; nothing for a blank text.
void copyInventoryValue(QWidget *context, const QString &text);

// The shared select picker, its options centred; none when dismissed or when context is gone.
template <typename T>
QCoro::Task<std::optional<T>> openInventorySelectPicker(QWidget *context, T current, std::vector<P4VModalSelectItem> items)
{
    QCoro::Task<std::optional<T>> picking = p4vOpenModalSelectPicker<T>(context, current, std::move(items));
    std::optional<T> picked = co_await picking;
    co_return picked;
}

// A select field's pick, on copies of what it needs (the field may be rebuilt before it ends):
// onPicked runs with the chosen value while the panel is still shown.
template <typename T>
QCoro::Task<> inventoryPickInto(QPointer<QWidget> panel, T current, std::vector<P4VModalSelectItem> items,
                                std::function<void(const T &)> onPicked)
{
    QCoro::Task<std::optional<T>> picking = openInventorySelectPicker<T>(panel, current, std::move(items));
    const std::optional<T> picked = co_await picking;
    if (panel && picked && inventoryPanelShown(panel) && onPicked)
        onPicked(*picked);
}
