#pragma once
// "Nouvelle huile": the staff confirm that the frying oil has just been changed, with an optional
// photo; the dashboard follows with a silent refresh.

#include <functional>
#include <optional>

#include <QString>

#include <QCoroTask>

#include "core/site_dialog.h"
#include "engine/plugins.h"

class HomeShell;
class HygienePhotoField;
class SolidSiteBtn;

class OilChangeDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Nouvelle huile"); }
    static QString questionText() { return QString::fromUtf16(u"Confirmez-vous que l'huile vient d'être changée ?"); }
    static QString cancelLabel() { return QStringLiteral("Annuler"); }
    static QString confirmLabel() { return QStringLiteral("Confirmer"); }
    static QString savedText() { return QString::fromUtf16(u"Changement d'huile enregistré."); }
    static QString saveFailedText() { return QStringLiteral("Impossible d'enregistrer."); }

    // onConfirm: starts the save; the dialog stays saving until saveFailed() or its close.
    OilChangeDialog(const p4v::engine::PluginRegistry &plugins, std::function<void(OilChangeDialog *dialog)> onConfirm,
                    QWidget *parent = nullptr);

    bool saving() const { return m_saving; }
    const std::optional<QString> &photo() const { return m_photo; }
    HygienePhotoField *photoField() const { return m_photoField; }
    SolidSiteBtn *cancelButton() const { return m_cancel; }
    SolidSiteBtn *confirmButton() const { return m_confirm; }

    void confirm();
    // The save failed (its notice is shown by the caller): saving ends, the photo stays.
    void saveFailed();

private:
    struct Parts;
    static Parts makeParts(const p4v::engine::PluginRegistry &plugins);
    OilChangeDialog(Parts parts, std::function<void(OilChangeDialog *)> onConfirm, QWidget *parent);
    void redraw();

    std::function<void(OilChangeDialog *dialog)> m_onConfirm;
    bool m_saving = false;
    std::optional<QString> m_photo;
    HygienePhotoField *m_photoField = nullptr;
    SolidSiteBtn *m_cancel = nullptr;
    SolidSiteBtn *m_confirm = nullptr;
};

// Shows the dialog; completes once it has closed. A second call while one runs does nothing.
QCoro::Task<> openDashboardOilChangeModal(HomeShell &shell);
