// The business settings page's cycle: load, apply, one save per section, the logo and the
// time-clock settings. The cards themselves are built in settings_business_cards.cpp.
#include "settings/settings_business_tab.h"

#include "api/mobile_api_client.h"
#include "core/notice.h"
#include "core/settings_kit.h"
#include "settings/settings_page_parts.h"
#include "timeclock/pointage_rules.h"

namespace json = boost::json;

namespace {

// Moves the settings between the API and the page's members and fields. load() reads an answer,
// apply() spreads its "business" object over the form, and the ...Data() functions turn the form
// back into one request per section for save(). A single m_saving flag covers the whole page, so
// sections are saved one at a time. The time-clock values come from a separate request and keep a
// loaded copy beside the current one, to tell whether they changed. Coroutines check a guarded
// pointer after each wait, because the page can be destroyed meanwhile.
const char16_t kLoadFailure[] = u"Chargement impossible.";
const char16_t kSaveFailure[] = u"Enregistrement impossible.";
const char16_t kSaved[] = u"Paramètres entreprise mis à jour.";
const char16_t kPointageFailure[] = u"Réglage du pointage indisponible.";

std::map<SettingsBusinessSlot, SettingsBusinessTab::CardFactory> &cardRegistry()
{
    // A function-local static is created at its first use, so a card can be registered from
    // another file's static initialisation whatever the order of the files.
    static std::map<SettingsBusinessSlot, SettingsBusinessTab::CardFactory> registry;
    return registry;
}

json::string text(const QString &value)
{
    return P4VMobileApiClient::jsonText(value);
}

QString textOf(const json::object &map, std::string_view key, const QString &fallback = {})
{
    return p4vString(p4vMember(map, key), fallback);
}

using settings::Outcome;
using settings::outcomeOf;

} // namespace

void SettingsBusinessTab::registerCard(SettingsBusinessSlot slot, CardFactory factory)
{
    // Registering a slot again replaces its factory for cards still to be made; slotCard() keeps
    // returning a card a page already has.
    cardRegistry()[slot] = std::move(factory);
}

void SettingsBusinessTab::clearCards()
{
    cardRegistry().clear();
}

SettingsBusinessTab::SettingsBusinessTab(std::shared_ptr<P4VMobileApiClient> client,
                                         SettingsBusinessTabArguments arguments, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_arguments(std::move(arguments))
{
    // Must come first: slotCard() parents its cards to m_grid, and render() and load() write to
    // the widgets made here.
    buildView();
    // The print and support cards start their own reads beside the settings load.
    slotCard(SettingsBusinessSlot::print);
    slotCard(SettingsBusinessSlot::support);
    render();
    load();
}

SettingsBusinessTab::~SettingsBusinessTab() = default;

void SettingsBusinessTab::setArguments(SettingsBusinessTabArguments arguments)
{
    // Slot cards and a zones card already made are kept. The new arguments decide at once whether
    // the zones and establishment cards are shown.
    m_arguments = std::move(arguments);
    render();
}

bool SettingsBusinessTab::isAdmin() const
{
    // Reads the last complete answer, so the value follows each load and each save that returns
    // the settings.
    return p4vBool(p4vMember(m_lastAnswer, "is_admin"));
}

QWidget *SettingsBusinessTab::slotCard(SettingsBusinessSlot slot)
{
    // One card per slot and page. An entry whose card has become null falls through and is made
    // again.
    if (const auto made = m_slotCards.find(slot); made != m_slotCards.end() && made->second)
        return made->second;
    const auto factory = cardRegistry().find(slot);
    if (factory == cardRegistry().end() || !factory->second)
        return nullptr;
    // Copied so that a factory which changes the registry while it runs does not destroy the
    // function being executed.
    const CardFactory make = factory->second;
    QWidget *card = make(*this);
    // A null card is not stored, so the factory is asked again at the next layout.
    if (card) {
        // The page owns it; the grid shows it when its place comes.
        card->setParent(m_grid);
        card->hide();
        m_slotCards[slot] = card;
    }
    return card;
}

// ---- load and apply ----------------------------------------------------------------------------

QCoro::Task<> SettingsBusinessTab::load()
{
    QPointer<SettingsBusinessTab> self(this);
    m_loadError.clear();
    render();
    // The coroutine holds its own share of the client, which keeps the client alive for the
    // request if the page goes away during the wait.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QCoro::Task<json::object> request = client->fetchSettingsBusiness();
    const Outcome outcome = co_await outcomeOf(std::move(request), QString::fromUtf16(kLoadFailure));
    if (!self)
        co_return;
    if (outcome.failure) {
        m_loading = false;
        m_loadError = *outcome.failure;
        render();
        co_return;
    }
    const json::object &answer = outcome.answer;
    apply(answer);
    // Set before render(), whose layout depends on isAdmin().
    m_lastAnswer = answer;
    m_loading = false;
    render();
    // Asked for after the form is already on display, and only for admins. Its failure goes to
    // m_pointageError and leaves the form usable.
    if (p4vBool(p4vMember(answer, "is_admin")))
        loadPointageSettings();
}

void SettingsBusinessTab::apply(const json::object &answer)
{
    // The fields below are filled from this copy, which render() also reads later for the logo
    // address, the WhatsApp note and the delivery average. The time-clock values and a picked logo
    // are not touched here.
    m_business = p4vMap(p4vMember(answer, "business"));
    const json::object &b = m_business;
    // Information
    m_name->setText(textOf(b, "nom"));
    m_legalName->setText(textOf(b, "denomination_juridique"));
    m_contactEmail->setText(textOf(b, "contact_email"));
    m_contactPhone->setText(textOf(b, "contact_phone"));
    m_siret->setText(textOf(b, "siret"));
    m_vat->setText(textOf(b, "tva"));
    m_address->setText(textOf(b, "adresse"));
    m_zip->setText(textOf(b, "zip"));
    m_city->setText(textOf(b, "city"));
    m_country->setText(textOf(b, "pays", QStringLiteral("France")));
    // Hygiene, print, WhatsApp
    m_haccpStart->setText(textOf(b, "haccp_temp_debut_service"));
    m_haccpMiddle->setText(textOf(b, "haccp_temp_milieu_service"));
    m_haccpEnd->setText(textOf(b, "haccp_temp_fin_service"));
    m_oilChange = textOf(b, "haccp_huile_changement", QStringLiteral("never"));
    m_printOnPreparation = settings::oneOrZero(p4vMember(b, "print_on_preparation"));
    m_kitchenTicketType = textOf(b, "preparation_ticket_type", QStringLiteral("caisse"));
    m_whatsapp->setText(textOf(b, "ticket_z_whatsapp_phone"));
    // Service
    m_endOfService->setText(textOf(b, "dbt_service", QStringLiteral("04:00")));
    m_prepNormal = settings::secondsText(p4vMember(b, "duree_preparation_normal"), 400);
    m_prepLate = settings::secondsText(p4vMember(b, "duree_preparation_retard"), 500);
    m_referenceMode = textOf(b, "reference_mode", QStringLiteral("reference"));
    m_tablePriority = p4vBool(p4vMember(b, "reference_table_priority"));
    m_articleDisplay = textOf(b, "affichage_rayon_produit", QStringLiteral("simple"));
    // Built afresh from the table of known flags, so the map holds just those keys and
    // serviceData() sends the same set back.
    P4VBoolMap flags;
    for (const auto &[key, label] : settings::checkoutFlags())
        flags.insert(key, p4vBool(p4vMember(b, key.toStdString())));
    m_checkoutFlags = flags;
    m_scanPrefix->setText(textOf(b, "checkout_scan_prefix"));
    m_profitability->setText(settings::profitabilityText(p4vMember(b, "rentabilite")));
    m_lockDelay = textOf(b, "verouillage", QStringLiteral("24h"));
    m_autoOpen = settings::oneOrZero(p4vMember(b, "ouverture"));
    m_autoClose = settings::oneOrZero(p4vMember(b, "cloture"));
    // Delivery
    m_deliveryAddress->setText(textOf(b, "delivery_address"));
    m_zones = settings::readDeliveryZones(p4vMember(b, "delivery_zones"));
    // The rows are made from m_zones, so they are rebuilt whenever the vector is replaced.
    rebuildZoneRows();
}

// ---- save --------------------------------------------------------------------------------------

void SettingsBusinessTab::startSave(const QString &section, json::object data)
{
    save(section, std::move(data));
}

// The parameters are taken by value because they live on in the coroutine after the caller has
// returned; a reference to the caller's section name could dangle after the wait.
QCoro::Task<> SettingsBusinessTab::save(QString section, json::object data)
{
    // A second save is dropped, not queued, whatever its section. The edits stay in the form and
    // can be saved afterwards.
    if (m_saving)
        co_return;
    QPointer<SettingsBusinessTab> self(this);
    m_saving = true;
    render();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QCoro::Task<json::object> request = client->saveSettingsBusinessSection(std::move(data), section);
    const Outcome outcome = co_await outcomeOf(std::move(request), QString::fromUtf16(kSaveFailure));
    if (!self)
        co_return;
    if (outcome.failure) {
        // The form keeps the user's edits.
        m_saving = false;
        render();
        p4vShowNotice(this, *outcome.failure, P4VNoticeTone::danger);
        co_return;
    }
    const json::object &answer = outcome.answer;
    // An answer without the settings would blank the form (and a later save would write the blanks
    // back): the form stays as it is and is read again.
    const json::value *business = answer.if_contains("business");
    // An answer such as {"message": "OK"} is a success but not complete: the notice is shown, the
    // form is left alone and load() runs at the end.
    const bool complete = business && business->is_object();
    if (complete) {
        apply(answer);
        m_lastAnswer = answer;
    }
    m_saving = false;
    // The values just sent become the loaded ones, so the next save of this section leaves them
    // out unless they change again. Changes made during the save were refused, so the current
    // values are those that were sent.
    if (section == QLatin1String("service")) {
        m_loadedPointageMode = m_pointageMode;
        m_loadedDeviceAuthorized = m_deviceAuthorized;
    } else if (section == QLatin1String("info")) {
        // The picture has been sent: clearing it keeps the next save from sending it again and
        // lets the tile show the address from the settings.
        m_logoBytes.reset();
        m_logoDataUrl.clear();
    }
    render();
    const QString message = p4vString(p4vMember(answer, "message"), QString::fromUtf16(kSaved));
    p4vShowNotice(this, message, P4VNoticeTone::success);
    if (m_arguments.onSaved) {
        // The callback may replace the page's arguments, and with them the stored function, so a
        // copy is run.
        const auto onSaved = m_arguments.onSaved;
        onSaved();
    }
    // Checked again because the callback may have destroyed the page.
    if (self && !complete)
        load();
}

json::object SettingsBusinessTab::infoData() const
{
    json::object data;
    data["nom"] = text(m_name->text());
    data["denomination_juridique"] = text(m_legalName->text());
    data["contact_email"] = text(m_contactEmail->text());
    data["contact_phone"] = text(m_contactPhone->text());
    data["siret"] = text(m_siret->text());
    data["tva"] = text(m_vat->text());
    data["adresse"] = text(m_address->text());
    data["zip"] = text(m_zip->text());
    data["city"] = text(m_city->text());
    data["pays"] = text(m_country->text());
    // The key is present only when a new picture was picked since the last successful save of this
    // section.
    if (!m_logoDataUrl.isEmpty())
        data["logo_base64"] = text(m_logoDataUrl);
    return data;
}

json::object SettingsBusinessTab::haccpData() const
{
    json::object data;
    data["haccp_temp_debut_service"] = text(m_haccpStart->text());
    data["haccp_temp_milieu_service"] = text(m_haccpMiddle->text());
    data["haccp_temp_fin_service"] = text(m_haccpEnd->text());
    data["haccp_huile_changement"] = text(m_oilChange);
    return data;
}

json::object SettingsBusinessTab::printData() const
{
    json::object data;
    data["preparation_ticket_type"] = text(m_kitchenTicketType);
    data["print_on_preparation"] = text(m_printOnPreparation);
    return data;
}

json::object SettingsBusinessTab::serviceData() const
{
    json::object data;
    // Empty until loadPointageSettings() has stored a value, and sent only when changed. With
    // "classic" loaded, choosing "qr" sends "qr"; going back to "classic" before saving leaves the
    // key out.
    if (m_pointageMode && m_pointageMode != m_loadedPointageMode)
        data["pointage_mode"] = text(*m_pointageMode);
    // The first test asks whether a value is held, not whether it is true, so a change to false is
    // sent as well.
    if (m_deviceAuthorized && m_deviceAuthorized != m_loadedDeviceAuthorized)
        data["pointage_device_authorized"] = *m_deviceAuthorized;
    data["dbt_service"] = text(m_endOfService->text());
    data["duree_preparation_normal"] = text(m_prepNormal);
    data["duree_preparation_retard"] = text(m_prepLate);
    data["reference_mode"] = text(m_referenceMode);
    data["reference_table_priority"] = m_tablePriority;
    data["affichage_rayon_produit"] = text(m_articleDisplay);
    for (const auto &[key, flag] : m_checkoutFlags.entries())
        data[key.toStdString()] = flag;
    // Spaces around the prefix are removed on sending; the field itself keeps what was typed.
    data["checkout_scan_prefix"] = text(m_scanPrefix->text().trimmed());
    data["rentabilite"] = text(m_profitability->text());
    data["verouillage"] = text(m_lockDelay);
    data["ouverture"] = text(m_autoOpen);
    data["cloture"] = text(m_autoClose);
    return data;
}

json::object SettingsBusinessTab::deliveryData() const
{
    json::object data;
    data["delivery_address"] = text(m_deliveryAddress->text());
    // The list is sent under "zones", although apply() reads it from "delivery_zones".
    data["zones"] = settings::deliveryZonesJson(m_zones);
    return data;
}

json::object SettingsBusinessTab::whatsappData() const
{
    json::object data;
    data["ticket_z_whatsapp_phone"] = text(m_whatsapp->text());
    return data;
}

void SettingsBusinessTab::savePrint()
{
    startSave(QStringLiteral("print"), printData());
}

// ---- logo ----------------------------------------------------------------------------------------

QCoro::Task<> SettingsBusinessTab::pickLogo()
{
    // Allows one file choice at a time; a tap while one is pending does nothing.
    if (m_pickingLogo)
        co_return;
    QPointer<SettingsBusinessTab> self(this);
    m_pickingLogo = true;
    const std::optional<settings::PickedLogo> logo =
        co_await settings::pickLogo(this, m_arguments.fileSelector, QStringLiteral("Choisir un fichier"));
    if (!self)
        co_return;
    // Lowered before the test for a cancelled choice, so that the logo can be picked again after a
    // cancel.
    m_pickingLogo = false;
    if (!logo)
        co_return;
    // The same picture in two forms: the bytes for the tile, the data URL for infoData().
    // Cancelling keeps an earlier pick.
    m_logoBytes = logo->bytes;
    m_logoDataUrl = logo->dataUrl;
    render();
}

// ---- time clock ----------------------------------------------------------------------------------

QCoro::Task<> SettingsBusinessTab::loadPointageSettings()
{
    if (m_pointageLoading)
        co_return;
    QPointer<SettingsBusinessTab> self(this);
    m_pointageLoading = true;
    m_pointageError.clear();
    render();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QCoro::Task<json::object> request = client->pointageQr(QStringLiteral("state"));
    const Outcome outcome = co_await outcomeOf(std::move(request), QString::fromUtf16(kPointageFailure));
    if (!self)
        co_return;
    // Lowered before the failure branch, so that a failed read can be tried again.
    m_pointageLoading = false;
    if (outcome.failure) {
        m_pointageError = *outcome.failure;
        render();
        co_return;
    }
    const PointageQrState state = PointageQrState::fromApi(outcome.answer);
    // Without this right the values are left as they were. If they were never set, the setters
    // below do nothing and serviceData() sends neither key.
    if (state.canManageDevice) {
        // Current and loaded values are set together, so nothing counts as changed after a read. A
        // state with qrDisabled true gives "classic" for both.
        m_pointageMode = m_loadedPointageMode = state.qrDisabled ? QStringLiteral("classic") : QStringLiteral("qr");
        m_deviceAuthorized = m_loadedDeviceAuthorized = state.deviceAuthorized;
    }
    render();
}

void SettingsBusinessTab::setPointageMode(const QString &mode)
{
    // A choice that arrives while a save runs is dropped.
    if (m_saving || !m_pointageMode)
        return;
    m_pointageMode = mode;
    render();
}

void SettingsBusinessTab::toggleDeviceAuthorized()
{
    if (m_saving || !m_deviceAuthorized)
        return;
    m_deviceAuthorized = !(*m_deviceAuthorized == true);
    render();
}

// ---- delivery --------------------------------------------------------------------------------

void SettingsBusinessTab::addDeliveryZone()
{
    // The new zone is derived from the existing ones, so it is computed before being appended.
    // Nothing is sent until the delivery section is saved.
    m_zones.push_back(settings::nextDeliveryZone(m_zones));
    rebuildZoneRows();
    render();
}

void SettingsBusinessTab::removeDeliveryZone(int index)
{
    // With three zones only 0 to 2 pass; any other index is ignored.
    if (index < 0 || index >= int(m_zones.size()))
        return;
    m_zones.erase(m_zones.begin() + index);
    // The later zones move down by one, so the rows are rebuilt to match: after removing index 1
    // of three, the former index 2 is index 1.
    rebuildZoneRows();
    render();
}

void SettingsBusinessTab::notifyZones(std::vector<PreparationZone> zones)
{
    // Called by the zones card's callback. It stores the list and signals the change without a
    // render() pass.
    m_preparationZones = std::move(zones);
    emit stateChanged();
}
