#pragma once
// "Plan de nettoyage": the elements to clean as tiles, two per row; the user ticks those that
// were cleaned, may attach a photo to each, and saves them in one go. The dashboard and the
// cleaning register open it, each with its own list, save and refresh.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "core/site_dialog.h"
#include "engine/plugins.h"
#include "haccp/cleaning_rules.h"

class HomeShell;
class HygienePhotoField;
class QFont;
class QLabel;
class SolidSiteBtn;

// The text broken into lines of that width; past maxLines the last one is cut with "…".
QStringList p4vElidedLines(const QString &text, const QFont &font, double width, int maxLines);

// `_CleaningEquipmentTile`: one element; dark with the compact photo field when selected, light
// grey without it otherwise. A tap runs onTap while enabled.
class CleaningEquipmentTile : public QAbstractButton {
    Q_OBJECT
public:
    struct Fields {
        QString element;
        QString frequencyLabel;
        bool selected = false;
        bool enabled = true;
        std::optional<QString> photo;
        std::function<void()> onTap;
        std::function<void(std::optional<QString> photo)> onPhotoChanged;
    };
    CleaningEquipmentTile(Fields fields, const p4v::engine::PluginRegistry &plugins, QWidget *parent = nullptr);

    QString element() const { return m_fields.element; }
    QString frequencyLabel() const { return m_fields.frequencyLabel; }
    bool selected() const { return m_fields.selected; }
    // The photo control; null while the tile is not selected.
    HygienePhotoField *photoField() const { return m_photo; }
    // The name as drawn: at most two lines, the last cut with "…".
    QStringList nameLines() const;

    void setState(bool selected, bool enabled, std::optional<QString> photo);
    void setOnTap(std::function<void()> onTap) { m_fields.onTap = std::move(onTap); }
    void setOnPhotoChanged(std::function<void(std::optional<QString> photo)> onChanged)
    {
        m_fields.onPhotoChanged = std::move(onChanged);
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect textRect() const;
    void placePhoto();

    Fields m_fields;
    p4v::engine::PluginRegistry m_plugins;
    HygienePhotoField *m_photo = nullptr;
};

class CleaningCaptureDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Plan de nettoyage"); }
    static QString introText() { return QString::fromUtf16(u"Sélectionnez les éléments nettoyés."); }
    static QString nothingToCleanText() { return QString::fromUtf16(u"Aucun élément à nettoyer pour le moment."); }
    static QString saveLabel() { return QStringLiteral("Enregistrer"); }
    static QString savedText() { return QString::fromUtf16(u"Nettoyage enregistré."); }
    static QString saveFailedText() { return QStringLiteral("Impossible d'enregistrer."); }

    // onSave: starts the save of the dialog's state; the dialog stays saving until saveFailed()
    // or its close.
    CleaningCaptureDialog(std::vector<P4VCleaningItem> items, const p4v::engine::PluginRegistry &plugins,
                          std::function<void(CleaningCaptureDialog *dialog)> onSave, QWidget *parent = nullptr);

    const P4VCleaningCapture &capture() const { return m_capture; }
    bool saving() const { return m_capture.saving(); }
    QString errorText() const { return m_capture.error(); }
    const std::vector<CleaningEquipmentTile *> &tiles() const { return m_tiles; }
    // The first tile of that element (null when none).
    CleaningEquipmentTile *tile(const QString &element) const;
    SolidSiteBtn *saveButton() const { return m_saveButton; }
    // The line shown without elements (empty when there are some).
    QString shownNothingText() const;

    void save();
    void saveFailed(const QString &message);
    // The plan elements were saved, the other elements were not.
    void planElementsSaved();

private:
    struct Parts;
    static Parts makeParts(const std::vector<P4VCleaningItem> &items, const p4v::engine::PluginRegistry &plugins);
    CleaningCaptureDialog(Parts parts, std::vector<P4VCleaningItem> items,
                          std::function<void(CleaningCaptureDialog *)> onSave, QWidget *parent);
    void redraw();

    P4VCleaningCapture m_capture;
    std::function<void(CleaningCaptureDialog *dialog)> m_onSave;
    std::vector<CleaningEquipmentTile *> m_tiles;
    QLabel *m_nothing = nullptr;
    QLabel *m_errorLabel = nullptr;
    SolidSiteBtn *m_saveButton = nullptr;
};

// One form of the capture: where the list comes from and how the state is saved. The opener
// counts as shown while it lives.
struct P4VCleaningCaptureForm {
    QPointer<QWidget> opener;
    std::function<QCoro::Task<boost::json::object>()> load;
    std::function<void(CleaningCaptureDialog *dialog)> save;
    p4v::engine::PluginRegistry plugins;
};
// Loads the list, then shows the dialog; completes once it has closed (at once after a failed load).
QCoro::Task<> p4vOpenCleaningCapture(P4VCleaningCaptureForm form);

// The dashboard's capture: the due list of the dashboard route, "save_cleaning", then a silent
// dashboard refresh. A second call while one runs does nothing.
QCoro::Task<> openDashboardCleaningModal(HomeShell &shell);

// Closes the dialog if still open and tells the saved sentence (the reply's message, else the
// fixed one) over the opener.
void p4vCleaningSaved(QWidget *opener, CleaningCaptureDialog *dialog, const boost::json::object &reply);
