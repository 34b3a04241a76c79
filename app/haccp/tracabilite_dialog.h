#pragma once
// "Traçabilité": one goods reception. The label photo taken at opening is uploaded and read by
// the server, which pre-fills the empty fields; the staff complete them, choose the product type
// and save. The temperature is compared with the type's range while they type (a warning only).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include "core/site_dialog.h"
#include "engine/plugins.h"
#include "haccp/tracabilite_rules.h"

class HomeShell;
class ModalAlertBanner;
class P4VMobileApiClient;
class QAbstractButton;
class QLineEdit;
class QVariantAnimation;
class SolidSiteBtn;

// How long the label reading may take; tests shorten them. A limit does not cancel the request:
// a later answer is dropped.
struct P4VTracabiliteLimits {
    std::chrono::milliseconds upload{12000};
    std::chrono::milliseconds reading{15000};
};
P4VTracabiliteLimits &p4vTracabiliteLimits();

class DashboardTracabiliteDialog : public WhiteSiteDialog {
    Q_OBJECT
    Q_PROPERTY(bool reading READ reading)
    Q_PROPERTY(bool saving READ saving)
    Q_PROPERTY(QString message READ message)
public:
    // Run after a successful save, before the dialog closes.
    using AfterSave = std::function<QCoro::Task<>()>;

    static QString title() { return QString::fromUtf16(u"Traçabilité"); }
    static QString saveLabel() { return QStringLiteral("Enregistrer"); }
    static QString savedText() { return QString::fromUtf16(u"Traçabilité enregistrée."); }
    static QString saveFailedText() { return QStringLiteral("Erreur enregistrement."); }
    static QString cameraFailedText()
    {
        return QString::fromUtf16(u"Impossible d’ouvrir la caméra. Vous pouvez remplir manuellement.");
    }
    static QString readingFailedText()
    {
        return QStringLiteral("Problème de connexion internet, vous pouvez remplir manuellement.");
    }
    static QString readingCaption() { return QStringLiteral("Analyse IA en cours..."); }
    static QString nonConformText() { return QString::fromUtf16(u"température non conforme"); }
    static constexpr int kScanMs = 1300;

    // photo: the label photo's file, none without one (then nothing is read).
    DashboardTracabiliteDialog(std::shared_ptr<P4VMobileApiClient> client, std::optional<QString> photo,
                               QString initialMessage, AfterSave afterSave, QWidget *parent = nullptr);
    ~DashboardTracabiliteDialog() override;

    bool reading() const { return m_reading; }
    bool saving() const { return m_saving; }
    bool loadingSuppliers() const { return m_loadingSuppliers; }
    QString message() const { return m_message; }
    QString photoReference() const { return m_photoReference; }
    QString productType() const { return m_productType; }
    QString observedAt() const { return m_observedAt; }
    const QStringList &knownSuppliers() const { return m_knownSuppliers; }
    const QStringList &suggestions() const { return m_suggestions; }
    P4VTracabiliteFields fields() const;
    // The warning's state now.
    bool showsNonConformity() const;
    // The scan line's place, 0 (top) to 1 (bottom), and whether it sweeps.
    double scanValue() const;
    bool scanRunning() const;

    QLineEdit *productNameField() const { return m_productName; }
    QLineEdit *lotField() const { return m_lot; }
    QLineEdit *dlcField() const { return m_dlc; }
    QLineEdit *temperatureField() const { return m_temperature; }
    QLineEdit *supplierField() const { return m_supplier; }
    QAbstractButton *signButton() const { return m_sign; }
    P4VLabeledDropdown *typeDropdown() const { return m_type; }
    SolidSiteBtn *saveButton() const { return m_saveButton; }
    QWidget *scanPreview() const { return m_preview; }
    QWidget *form() const { return m_form; }
    // The suggestion lines shown, in order.
    QList<QAbstractButton *> suggestionButtons() const;

    // `_analyzePhoto`: uploads the label photo, has it read and fills the empty fields; never fails.
    QCoro::Task<> analyzePhoto(QString photo);
    QCoro::Task<> loadSuppliers();
    void updateSupplierSuggestions();
    void toggleTempSign();
    void setProductType(const QString &key);
    // A tap on a suggestion.
    void pickSuggestion(const QString &name);
    // "Enregistrer".
    QCoro::Task<> save();

private:
    struct Parts;
    static Parts makeParts(const std::optional<QString> &photo);
    DashboardTracabiliteDialog(Parts parts, std::shared_ptr<P4VMobileApiClient> client, std::optional<QString> photo,
                               QString initialMessage, AfterSave afterSave, QWidget *parent);
    // Open and not closing.
    bool isShown() const;
    void setFields(const P4VTracabiliteFields &fields);
    void stopReading();
    void redraw();

    std::shared_ptr<P4VMobileApiClient> m_client;
    AfterSave m_afterSave;
    QVariantAnimation *m_scanController = nullptr;
    bool m_saving = false;
    bool m_loadingSuppliers = false;
    bool m_reading = false;
    QString m_message;
    QString m_photoReference;
    QString m_productType = QStringLiteral("sec");
    QString m_observedAt;
    QStringList m_knownSuppliers;
    QStringList m_suggestions;

    QWidget *m_preview = nullptr;
    QWidget *m_form = nullptr;
    ModalAlertBanner *m_banner = nullptr;
    QWidget *m_bannerGap = nullptr;
    QLineEdit *m_productName = nullptr;
    QLineEdit *m_lot = nullptr;
    QLineEdit *m_dlc = nullptr;
    QLineEdit *m_temperature = nullptr;
    QLineEdit *m_supplier = nullptr;
    QAbstractButton *m_sign = nullptr;
    P4VLabeledDropdown *m_type = nullptr;
    class SuggestionList;
    SuggestionList *m_suggestionList = nullptr;
    QWidget *m_warning = nullptr;
    SolidSiteBtn *m_saveButton = nullptr;
};

// `_openTracabiliteEntry`: the label photo first (camera, quality 90, at most 1900 wide), then the
// dialog over the context; completes once it has closed (at once when none opens). No photo opens
// nothing; a picker failure opens the dialog empty, saying why.
QCoro::Task<> openTracabiliteEntry(std::shared_ptr<P4VMobileApiClient> client, QPointer<QWidget> context,
                                   p4v::engine::PluginRegistry picker, DashboardTracabiliteDialog::AfterSave afterSave);

// The entry from the dashboard: the shell's client and camera, a silent dashboard refresh after a save.
QCoro::Task<> openDashboardTracabiliteModal(HomeShell &shell);
