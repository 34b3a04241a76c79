#pragma once
// The business settings of the signed-in establishment (page 27): one load fills every card, each
// card saves its own section through the page's one save, guarded by one saving flag; the answer
// of a save fills the whole form again and the shell is told to refresh its data. Cards of other
// parts of the program plug into the page's slots; the kitchen's zones card comes from the
// shell's frame hooks.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "api/preparation_zone.h"
#include "core/readers.h"
#include "core/settings_rules.h"
#include "settings/business_settings_rules.h"

class CardHeaderAction;
class P4VMobileApiClient;
class P4VProgressRing;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SettingsBusinessLogoTile;
class SettingsField;
class SettingsPrintCheck;
class SettingsResponsiveGrid;
class SettingsSaveButton;
class SettingsSectionCard;
class SettingsSelect;
namespace p4v::engine {
class FileSelectorPlugin;
class UrlLauncherPlugin;
class WebViewPlugin;
}

// The zones card of the kitchen: client, may edit, where the zones are reported.
using SettingsZonesCardFactory = std::function<QWidget *(std::shared_ptr<P4VMobileApiClient> client, bool canEdit,
                                                         std::function<void(std::vector<PreparationZone> zones)>)>;

// What the shell hands the page.
struct SettingsBusinessTabArguments {
    std::function<void()> onSaved;
    // Given only when the shell's establishments answer allows adding one.
    std::function<void(QString adminEmail)> onOpenEstablishmentRegistration;
    std::vector<boost::json::object> establishments;
    std::function<void(int establishmentId)> onResumeEstablishmentOnboarding;
    SettingsZonesCardFactory zonesCard; // none: no zones card
    p4v::engine::FileSelectorPlugin *fileSelector = nullptr;
    p4v::engine::UrlLauncherPlugin *urlLauncher = nullptr; // the support card's dialling
    p4v::engine::WebViewPlugin *webView = nullptr; // the ticket layout editor's
};

// Cards that other parts of the program put into the page.
enum class SettingsBusinessSlot {
    print,            // "Impression" (the page's own print fields stand alone until one is given)
    ticketAppearance, // "Personnaliser les tickets", administrators only
    support,          // "Support"
    addEstablishment, // "Ajouter un établissement", only with onOpenEstablishmentRegistration
};

class SettingsBusinessTab : public QWidget {
    Q_OBJECT
public:
    // Builds a slot's card once for a page (the page owns it); nullptr leaves the slot empty. The
    // print and support cards are built with the page, the others when first shown.
    using CardFactory = std::function<QWidget *(SettingsBusinessTab &tab)>;
    static void registerCard(SettingsBusinessSlot slot, CardFactory factory);
    static void clearCards();

    SettingsBusinessTab(std::shared_ptr<P4VMobileApiClient> client, SettingsBusinessTabArguments arguments,
                        QWidget *parent = nullptr);
    ~SettingsBusinessTab() override;

    // The shell's values changed while the page stays shown.
    void setArguments(SettingsBusinessTabArguments arguments);
    const SettingsBusinessTabArguments &arguments() const { return m_arguments; }

    // ---- the page's cycle
    QCoro::Task<> load();
    void apply(const boost::json::object &answer);
    // Sends one section; ignored while any save runs.
    QCoro::Task<> save(QString section, boost::json::object data);
    QCoro::Task<> pickLogo();
    QCoro::Task<> loadPointageSettings();

    // ---- what the slot cards read
    const std::shared_ptr<P4VMobileApiClient> &client() const { return m_client; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString loadError() const { return m_loadError; }
    const boost::json::object &lastAnswer() const { return m_lastAnswer; }
    const boost::json::object &business() const { return m_business; }
    bool isAdmin() const;
    const std::vector<PreparationZone> &preparationZones() const { return m_preparationZones; }
    // A card header's "add" action ("ajouter" unless another label is given).
    static QWidget *settingsAddButton(std::function<void()> onTap, const QString &label = QStringLiteral("ajouter"));
    // The two print selects, bound to the page's print values, and the save of the section "print".
    QWidget *buildPrintFields();
    void savePrint();

    // ---- state, for the cards and tests
    QString oilChange() const { return m_oilChange; }
    QString printOnPreparation() const { return m_printOnPreparation; }
    QString kitchenTicketType() const { return m_kitchenTicketType; }
    bool hasPickedLogo() const { return m_logoBytes.has_value(); }
    QString pickedLogoDataUrl() const { return m_logoDataUrl; }
    bool pointageLoading() const { return m_pointageLoading; }
    QString pointageError() const { return m_pointageError; }
    std::optional<QString> pointageMode() const { return m_pointageMode; }
    std::optional<bool> deviceAuthorized() const { return m_deviceAuthorized; }
    const std::vector<settings::DeliveryZone> &deliveryZones() const { return m_zones; }
    QString preparationDelay() const { return m_prepNormal; }
    QString lateDelay() const { return m_prepLate; }
    // The card with that title among the cards shown now, nullptr when absent.
    QWidget *card(const QString &title) const;
    QList<QWidget *> shownCards() const;

    // ---- actions of the cards (also for tests)
    void addDeliveryZone();
    void removeDeliveryZone(int index);
    void setPointageMode(const QString &mode);
    void toggleDeviceAuthorized();

Q_SIGNALS:
    // After every change of the page's state (load, apply, saving flag, a choice): slot cards follow it.
    void stateChanged();

private:
    // Sections' data, keys in the order the server expects.
    boost::json::object infoData() const;
    boost::json::object haccpData() const;
    boost::json::object printData() const;
    boost::json::object serviceData() const;
    boost::json::object deliveryData() const;
    boost::json::object whatsappData() const;
    void startSave(const QString &section, boost::json::object data);

    // View (settings_business_cards.cpp and friends).
    void buildView();
    void render();
    void layoutCards();
    QWidget *slotCard(SettingsBusinessSlot slot);
    SettingsSectionCard *buildInfoCard();
    SettingsSectionCard *buildHaccpCard();
    SettingsSectionCard *buildServiceCard();
    SettingsSectionCard *buildDeliveryCard();
    SettingsSectionCard *buildWhatsappCard();
    QWidget *buildZonesCard();
    SettingsSaveButton *saveButton(std::function<void()> onTap);
    void renderService();
    void rebuildZoneRows();
    QWidget *deliveryZoneField(const QString &label, std::function<void(const QString &)> onEdit, const QString &text,
                               Qt::InputMethodHints keyboardType = Qt::ImhNone,
                               P4VTextInputFormatters inputFormatters = {});
    void notifyZones(std::vector<PreparationZone> zones);

    std::shared_ptr<P4VMobileApiClient> m_client;
    SettingsBusinessTabArguments m_arguments;

    // Page
    bool m_loading = true;
    bool m_saving = false;
    QString m_loadError;
    boost::json::object m_lastAnswer;
    boost::json::object m_business;
    QString m_oilChange = QStringLiteral("never");
    QString m_printOnPreparation = QStringLiteral("0");
    QString m_kitchenTicketType = QStringLiteral("caisse");
    std::optional<QByteArray> m_logoBytes;
    QString m_logoDataUrl;
    std::vector<PreparationZone> m_preparationZones;
    bool m_pickingLogo = false;

    // Service and time clock
    QString m_prepNormal = QStringLiteral("400");
    QString m_prepLate = QStringLiteral("500");
    QString m_referenceMode = QStringLiteral("reference");
    bool m_tablePriority = false;
    QString m_articleDisplay = QStringLiteral("simple");
    P4VBoolMap m_checkoutFlags;
    QString m_lockDelay = QStringLiteral("24h");
    QString m_autoOpen = QStringLiteral("0");
    QString m_autoClose = QStringLiteral("0");
    bool m_pointageLoading = false;
    QString m_pointageError;
    std::optional<QString> m_pointageMode;
    std::optional<QString> m_loadedPointageMode;
    std::optional<bool> m_deviceAuthorized;
    std::optional<bool> m_loadedDeviceAuthorized;

    // Delivery
    std::vector<settings::DeliveryZone> m_zones;

    // Text fields (the page's text controllers, alive as long as the page)
    SettingsField *m_name = nullptr;
    SettingsField *m_legalName = nullptr;
    SettingsField *m_contactEmail = nullptr;
    SettingsField *m_contactPhone = nullptr;
    SettingsField *m_siret = nullptr;
    SettingsField *m_vat = nullptr;
    SettingsField *m_address = nullptr;
    SettingsField *m_zip = nullptr;
    SettingsField *m_city = nullptr;
    SettingsField *m_country = nullptr;
    SettingsField *m_whatsapp = nullptr;
    SettingsField *m_haccpStart = nullptr;
    SettingsField *m_haccpMiddle = nullptr;
    SettingsField *m_haccpEnd = nullptr;
    SettingsField *m_endOfService = nullptr;
    SettingsField *m_scanPrefix = nullptr;
    SettingsField *m_profitability = nullptr;
    SettingsField *m_deliveryAddress = nullptr;

    // Views
    P4VProgressRing *m_spinner = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    SettingsResponsiveGrid *m_grid = nullptr;
    SettingsSectionCard *m_infoCard = nullptr;
    SettingsSectionCard *m_haccpCard = nullptr;
    SettingsSectionCard *m_serviceCard = nullptr;
    SettingsSectionCard *m_deliveryCard = nullptr;
    SettingsSectionCard *m_whatsappCard = nullptr;
    QPointer<QWidget> m_defaultPrintCard;
    QPointer<QWidget> m_zonesCard;
    std::optional<bool> m_zonesCardEditable;
    std::map<SettingsBusinessSlot, QPointer<QWidget>> m_slotCards;
    SettingsBusinessLogoTile *m_logoTile = nullptr;
    QList<SettingsSaveButton *> m_saveButtons;
    QList<QPointer<SettingsSelect>> m_printSelects;
    SettingsSelect *m_oilSelect = nullptr;
    QLabel *m_whatsappNote = nullptr;
    QWidget *m_whatsappNoteRow = nullptr;
    QLabel *m_deliveryNote = nullptr;
    QWidget *m_prefixRow = nullptr;
    QVBoxLayout *m_zoneRows = nullptr;
    // Service card
    QWidget *m_pointageErrorRow = nullptr;
    QLabel *m_pointageErrorLabel = nullptr;
    QWidget *m_pointageBlock = nullptr;
    SettingsSelect *m_modeSelect = nullptr;
    SettingsPrintCheck *m_deviceCheck = nullptr;
    SettingsSelect *m_prepNormalSelect = nullptr;
    SettingsSelect *m_prepLateSelect = nullptr;
    SettingsSelect *m_referenceSelect = nullptr;
    SettingsPrintCheck *m_tablePriorityCheck = nullptr;
    SettingsSelect *m_articleSelect = nullptr;
    QList<SettingsPrintCheck *> m_checkoutChecks;
    SettingsSelect *m_lockSelect = nullptr;
    SettingsSelect *m_openSelect = nullptr;
    SettingsSelect *m_closeSelect = nullptr;
};
