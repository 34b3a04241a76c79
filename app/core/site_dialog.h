#pragma once
// `_WhiteSiteDialog` (the white modal frame, its sheet and full-screen step forms) and the modal
// form controls: `_WhiteField`, `_ModalAlertBanner`, `_ModalDropdownField`, `_P4VLabeledDropdown`.
// Sizes are logical pixels, drawn at the display scale.

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "core/icons.h"
#include "core/settings_rules.h"

class QAbstractButton;
class QLabel;
class QLayoutItem;
class QScrollArea;
class QSpacerItem;
class QValidator;
class QVBoxLayout;
class PageTitle;

// ---- footer rule -----------------------------------------------------------------------------

// A vertical gap of a column: a fixed spacer item with no width and a height above 0.
bool p4vIsColumnSpacer(const QLayoutItem *item);
// A dialog button (SolidSiteBtn, OutlineSiteBtn), any push or tool button, a row of them, or a
// single-child wrapper of one of these.
bool p4vIsActionButtonItem(QLayoutItem *item);
bool p4vIsFooterCandidate(QLayoutItem *item);
// When body is a column (QVBoxLayout) whose last non-spacer child passes the candidate test,
// takes that child (with the spacer just before it and the trailing spacers) out of the column
// and returns it; nullptr when nothing changes. The caller owns the returned item.
QLayoutItem *p4vLiftFooter(QWidget *body);

// ---- `_WhiteSiteDialog` ----------------------------------------------------------------------

class WhiteSiteDialog : public QWidget {
    Q_OBJECT
public:
    enum class Form { centered, sheet, fullscreen };

    struct Options {
        QString title;
        std::optional<QString> subtitle;
        std::optional<bool> asBottomSheet; // absent: sheet on phone-sized windows
        QWidget *child = nullptr;
        QWidget *footer = nullptr;
        double maxWidth = 680;
        double maxHeight = 640;
        bool fitToScreen = false;
        bool flexibleBody = false;
        bool liftFooter = true;
        bool fullscreen = false;
        bool closable = true;
    };
    explicit WhiteSiteDialog(Options options, QWidget *parent = nullptr);

    Form form() const { return m_form; }
    // The fixed footer area's content (given or lifted), nullptr without footer.
    QWidget *footerArea() const { return m_footerArea; }
    bool hasFooter() const { return m_footerArea != nullptr; }
    // Hides or shows the footer row (with its line) of a dialog built with a footer, for dialogs
    // whose actions come and go with their state.
    void setFooterShown(bool shown);
    bool footerShown() const;
    QWidget *body() const { return m_body; }
    QScrollArea *bodyScroll() const { return m_scroll; }
    // The title as shown now; dialogs whose title follows their state set it again.
    QString title() const { return m_options.title; }
    void setTitle(const QString &title);
    QAbstractButton *closeButton() const { return m_closeButton; }
    // Height limit of the body (logical pixels) for a window height (logical pixels).
    static double bodyHeightLimit(bool fitToScreen, double windowHeight);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void chooseForm();
    void build();
    void closeRoute();
    void updateBodyLimit();

    Options m_options;
    Form m_form = Form::centered;
    bool m_built = false;
    QWidget *m_body = nullptr;
    class PageTitle *m_title = nullptr;
    QWidget *m_footerArea = nullptr;
    QScrollArea *m_scroll = nullptr;
    QAbstractButton *m_closeButton = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_footerBox = nullptr;
    QSpacerItem *m_footerGap = nullptr; // the bottom room taken while the footer is hidden
};

// A frame whose body (and footer) were filled or changed after it was built: their layouts drop
// the sizes they had kept, so the dialog takes its content's size.
void p4vRefitDialogContent(WhiteSiteDialog *dialog);

// `_CheckoutStepTitle`: centred "Outfit" 20 px weight 500 in the on-surface colour.
QLabel *p4vCheckoutStepTitle(const QString &title, QWidget *parent = nullptr);

// `_CheckoutStep`: a full-screen step page with a "Fermer" button at the top right.
class CheckoutStep : public QWidget {
    Q_OBJECT
public:
    CheckoutStep(QWidget *child, bool closable, QWidget *parent = nullptr);
    QAbstractButton *closeButton() const { return m_close; }
    bool isClosable() const { return m_closable; }
    // A step busy with work refuses to close until it is done.
    void setClosable(bool closable);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    QAbstractButton *m_close;
    bool m_closable;
};

// ---- `_WhiteField` ---------------------------------------------------------------------------

// While the field has the focus, a press anywhere outside it removes the focus (a tap outside).
void p4vUnfocusOnTapOutside(QWidget *field);

// Runs the edit the line edit just took through the formatters, from value (what it held
// before), and leaves the field and value holding the result.
void p4vFormatLineEditEdit(QLineEdit *edit, const P4VTextInputFormatters &formatters, P4VTextEditingValue &value);

class WhiteField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString text;
        QString hint;
        std::function<void(const QString &)> onChanged;  // every user edit, after the formatters
        std::function<void(const QString &)> onSubmitted;
        QValidator *validator = nullptr;     // input filter (owned by the field)
        P4VTextInputFormatters formatters;   // rewrite each user edit
        Qt::InputMethodHints inputHints = Qt::ImhNone; // keyboard kind
        std::optional<double> labelSize;     // label: muted ink 14 px weight 400 by default
        std::optional<QColor> labelColor;
        std::optional<double> textSize;      // text: ink 14 px by default
        std::optional<QColor> textColor;
        QColor fillColor = QColor::fromRgba(0xFFE6E6E7);
        double verticalPadding = 10;
        double radius = 10;
        Qt::Alignment labelAlign = Qt::AlignLeft;
        Qt::Alignment textAlign = Qt::AlignLeft;
        bool readOnly = false;
        bool enabled = true;
        bool autofocus = false;
        bool obscureText = false;
        std::optional<double> height;
        QWidget *suffix = nullptr;
    };
    explicit WhiteField(Options options, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QLabel *label() const { return m_label; } // nullptr without label
    QString text() const;
    void setText(const QString &text);
    bool hasLabel() const { return m_label != nullptr; }
    // Height of the field itself (window pixels).
    int fieldHeight() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Options m_options;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    P4VTextEditingValue m_value;
};

// ---- `_ModalAlertBanner` ---------------------------------------------------------------------

class ModalAlertBanner : public QWidget {
    Q_OBJECT
public:
    ModalAlertBanner(const QString &text, bool warning, std::optional<P4VGlyph> icon = std::nullopt,
                     double iconSize = 16, QMargins padding = QMargins(12, 10, 12, 10), QWidget *parent = nullptr);
    QColor tone() const;
    // Another colour than the kind's (a message of success in green); invalid: the kind's.
    void setToneColor(const QColor &color);
    // A new text is announced to screen readers (the banner is a live region).
    void setText(const QString &text);
    QString text() const;
    // How many times the banner has been announced (on appearing, then at each new text).
    int announcements() const { return m_announcements; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void announce();
    bool m_warning;
    QColor m_toneColor;
    int m_announcements = 0;
    QLabel *m_text = nullptr;
};

// ---- select fields ---------------------------------------------------------------------------

struct P4VDropdownItem {
    QVariant value;
    QString text; // empty: the value's text form
};

class ModalDropdownField : public QWidget {
    Q_OBJECT
public:
    ModalDropdownField(QVariant value, std::vector<P4VDropdownItem> items,
                       std::function<void(const QVariant &)> onChanged = {}, double height = 36, double radius = 8,
                       QColor fillColor = QColor::fromRgba(0xFFE6E6E7), QWidget *parent = nullptr);

    // `value` when an item has it (or the list is empty), else the first item's value.
    QVariant effectiveValue() const;
    QString shownLabel() const;
    static QString itemLabel(const P4VDropdownItem &item);
    void setValue(const QVariant &value);
    // Opens the picker (as a tap does); nullptr when the field does not react.
    class P4VDialogRoute *open();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVariant m_value;
    std::vector<P4VDropdownItem> m_items;
    std::function<void(const QVariant &)> m_onChanged;
    double m_height;
    double m_radius;
    QColor m_fill;
};

class P4VLabeledDropdown : public QWidget {
    Q_OBJECT
public:
    // labelText: the decoration's label (empty: none); fillColor: invalid for field grey.
    P4VLabeledDropdown(QVariant value, const QString &labelText, std::vector<P4VDropdownItem> items,
                       std::function<void(const QVariant &)> onChanged = {}, QColor fillColor = QColor(),
                       QWidget *parent = nullptr);
    ModalDropdownField *field() const { return m_field; }
    QLabel *label() const { return m_label; }

private:
    ModalDropdownField *m_field;
    QLabel *m_label = nullptr;
};
