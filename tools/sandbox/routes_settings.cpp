// "/settings.php": one route for every settings action, dispatched on the action (the query's
// `action`, else the body's of a POST) through SandboxServer::settingsActions(), which the
// areas fill. This area serves the business settings: "business_get" and "business_save" of each
// section, kept per establishment in memory (seeded from settings.json and company.json at every
// load), with the logos sent by the info section served under "/uploads/logos/".
#include <map>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// The key by which businessFlag finds the store among the server's children; the constructor and
// that lookup must use the same name.
const QString kStoreName = QStringLiteral("sandboxSettings");
// 2 MiB, the limit given to pictureFromDataUrl; the refusal text in applyInfo states it as 2 Mo,
// so the two change together.
constexpr qsizetype kMaxLogoBytes = 2 * 1024 * 1024;
// Used both to build logo URLs in applyInfo and to register the route that serves them, so a saved
// URL leads back to serveLogo.
constexpr const char *kLogoPath = "/uploads/logos/";

// Holds the settings and uploaded logos in memory. It is a QObject so that the server owns it as a
// child and businessFlag can reach it by name without a pointer being passed around.
class SettingsStore : public QObject {
public:
    explicit SettingsStore(QObject *parent) : QObject(parent) { setObjectName(kStoreName); }

    // Replaces everything at a fixture load. Uploaded logos go too, since the freshly loaded
    // settings no longer point at them.
    void install(std::map<int, json::object> businesses)
    {
        m_business = std::move(businesses);
        m_logos.clear();
    }
    // Creates an empty object for an id not seen before, so callers need no null check, but even a
    // read can add an entry.
    json::object &business(int entreprise) { return m_business[entreprise]; }
    std::map<QString, DataUrlPicture> &logos() { return m_logos; }
    // The counter is not reset by install(), so a file name is not reused after a reload: a client
    // that cached logo-1-1.png cannot mistake it for a later upload.
    int nextLogo() { return ++m_logoCount; }

private:
    std::map<int, json::object> m_business;
    std::map<QString, DataUrlPicture> m_logos;
    int m_logoCount = 0;
};

// ---- the sections' checks -------------------------------------------------------------------

bool isClockTime(const QString &text)
{
    // Two digits are required for the hour: 07:30 and 23:59 pass, 7:30 and 24:00 do not.
    static const QRegularExpression clock(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    return clock.match(text).hasMatch();
}

// The comparison is exact, including case and spaces, so " 7d" or "7D" does not match "7d".
bool oneOf(const QString &value, std::initializer_list<const char *> allowed)
{
    for (const char *option : allowed) {
        if (value == QLatin1String(option))
            return true;
    }
    return false;
}

// A text of the data as sent (untrimmed), or fallback when absent.
QString sentText(const json::object &data, std::string_view key, const QString &fallback = {})
{
    // The fallback stands in for an absent key alone. A key sent as an empty string stays empty,
    // which is how a client clears a field, and values of other types go through textOf.
    const json::value *value = member(data, key);
    if (!value)
        return fallback;
    if (value->is_string())
        return qText(value->get_string());
    return textOf(value, fallback);
}

// Like the other apply functions, returns the refusal text, or nullopt on success. All checks come
// before the first write, because this one also changes the establishment and the logo store,
// which the caller's copy does not cover.
std::optional<QString> applyInfo(SandboxServer &server, SettingsStore &store, int entreprise, const json::object &data,
                                 json::object &business)
{
    const QString name = sentText(data, "nom").trimmed();
    if (name.isEmpty())
        return QStringLiteral("Le nom de l'entreprise est obligatoire.");
    const QString siret = sentText(data, "siret").trimmed();
    // An empty SIRET passes, as does a partial one; letters, inner spaces or a fifteenth digit are
    // refused.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{0,14}$"));
    if (!digits.match(siret).hasMatch())
        return QStringLiteral("SIRET invalide : 14 chiffres au plus.");
    std::optional<DataUrlPicture> logo;
    // No logo, or an empty one, means that the current logo stays; there is no removal through
    // this field.
    if (const QString dataUrl = sentText(data, "logo_base64"); !dataUrl.isEmpty()) {
        logo = pictureFromDataUrl(dataUrl, kMaxLogoBytes);
        if (!logo)
            return QStringLiteral("Logo illisible : envoyez une image PNG ou JPEG de 2 Mo au plus.");
    }
    // Fields missing from the data are stored as empty text, so a client has to send the whole
    // section, not just what changed.
    for (const char *key : {"nom", "denomination_juridique", "contact_email", "contact_phone", "siret", "tva", "adresse",
                            "zip", "city", "pays"})
        business[key] = jsonString(sentText(data, key).trimmed());
    // The establishment carries its own copy of the name, read by the session and establishment
    // routes; without this they would go on showing the old one.
    Establishment *est = server.restaurant().establishment(entreprise);
    if (est)
        est->name = name;
    if (logo) {
        // Each upload gets a new name, for instance logo-1-3.png for establishment 1 when the
        // counter reaches 3. The URL therefore changes with the picture, and a client cache cannot
        // serve the old one under it.
        const QString file = QStringLiteral("logo-%1-%2.%3")
                                 .arg(entreprise)
                                 .arg(store.nextLogo())
                                 .arg(logo->extension());
        store.logos()[file] = *logo;
        const QString url = QLatin1String(kLogoPath) + file;
        business["logo_url"] = jsonString(url);
        if (est)
            est->logoUrl = url;
    }
    return std::nullopt;
}

// The three times are optional, but one that is given must be a valid clock time. They are gone
// through twice: once to check them all, then once to write them, so an error in the last leaves
// the first two unwritten.
std::optional<QString> applyHaccp(const json::object &data, json::object &business)
{
    for (const char *key : {"haccp_temp_debut_service", "haccp_temp_milieu_service", "haccp_temp_fin_service"}) {
        const QString time = sentText(data, key).trimmed();
        if (!time.isEmpty() && !isClockTime(time))
            return QStringLiteral("Horaire de relevé invalide : %1 (HH:MM attendu).").arg(time);
    }
    // An absent frequency means "never", while an empty one is refused, since it is not in the
    // list.
    const QString oil = sentText(data, "haccp_huile_changement", QStringLiteral("never"));
    if (!oneOf(oil, {"never", "7d", "6d", "5d", "4d", "3d", "2d", "1d"}))
        return QStringLiteral("Fréquence de changement des huiles invalide.");
    for (const char *key : {"haccp_temp_debut_service", "haccp_temp_milieu_service", "haccp_temp_fin_service"})
        business[key] = jsonString(sentText(data, key).trimmed());
    business["haccp_huile_changement"] = jsonString(oil);
    return std::nullopt;
}

// Absent fields take the defaults "caisse" and "0", which pass the check below, so an empty
// section is accepted and resets both settings.
std::optional<QString> applyPrint(const json::object &data, json::object &business)
{
    const QString type = sentText(data, "preparation_ticket_type", QStringLiteral("caisse"));
    const QString onPreparation = sentText(data, "print_on_preparation", QStringLiteral("0"));
    if (!oneOf(type, {"caisse", "preparation"}) || !oneOf(onPreparation, {"0", "1"}))
        return QStringLiteral("Réglage d'impression invalide.");
    business["preparation_ticket_type"] = jsonString(type);
    // Checked as text but stored as the number 1 or 0.
    business["print_on_preparation"] = onPreparation == QLatin1String("1") ? 1 : 0;
    return std::nullopt;
}

// Checks everything, then writes to three places: the business copy, the time clock and the
// establishment. The time clock fields are optional and keep their state when absent; most other
// fields fall back to a default instead.
std::optional<QString> applyService(SandboxServer &server, const Session &session, const json::object &data,
                                    json::object &business)
{
    const User *user = server.restaurant().user(session.userId);
    // Roles "1" and "2" may change the time clock. An unknown user counts as neither.
    const bool manager = user && (user->role == QLatin1String("1") || user->role == QLatin1String("2"));
    const json::value *mode = member(data, "pointage_mode");
    const json::value *authorized = member(data, "pointage_device_authorized");
    const QString device = sentText(data, "pointage_device");
    // Merely sending one of these fields asks for the right, even with an unchanged value; other
    // users must leave them out to save the rest of the section.
    if ((mode || authorized) && !manager)
        return QStringLiteral("Vous ne pouvez pas modifier le pointage de cet établissement.");
    if (mode && !oneOf(textOf(mode), {"classic", "qr"}))
        return QStringLiteral("Mode de pointage invalide.");
    static const QRegularExpression deviceForm(QStringLiteral("^[0-9a-f]{64}$"));
    // Authorizing and withdrawing both need a real JSON boolean and a device id of 64 lowercase
    // hexadecimal digits. The device is not looked at when the authorization is absent.
    if (authorized && (!authorized->is_bool() || !deviceForm.match(device).hasMatch()))
        return QStringLiteral("Appareil de pointage inconnu.");
    // Unlike the times in applyHaccp, this one is required: an empty text fails the clock check.
    const QString end = sentText(data, "dbt_service").trimmed();
    if (!isClockTime(end))
        return QStringLiteral("Fin de service invalide : %1 (HH:MM attendu).").arg(end);
    const std::optional<qint64> normal = intOf(member(data, "duree_preparation_normal"));
    const std::optional<qint64> late = intOf(member(data, "duree_preparation_retard"));
    // Both durations are required, in seconds, from 1 up to 86400, which is 24 hours. The bound
    // also keeps the int conversions below within range.
    if (!normal || !late || *normal <= 0 || *late <= 0 || *normal > 86400 || *late > 86400)
        return QStringLiteral("Temps de préparation invalide.");
    const QString lock = sentText(data, "verouillage", QStringLiteral("24h"));
    if (!oneOf(lock, {"2m", "5m", "10m", "20m", "30m", "1h", "2h", "3h", "4h", "5h", "6h", "12h", "24h"}))
        return QStringLiteral("Délai de verrouillage invalide.");
    const QString profitability = sentText(data, "rentabilite").trimmed();
    // Empty is allowed and is stored as 0 further down; text that is not a whole number is refused
    // rather than silently turned into 0.
    if (!profitability.isEmpty() && !intOf(member(data, "rentabilite")))
        return QStringLiteral("Rentabilité invalide.");

    // From here on nothing may be refused: the time clock calls and the establishment are changed
    // directly and would not be undone by a later error.
    if (mode) {
        business["pointage_mode"] = jsonString(textOf(mode));
        setTimeClockMode(server, session.entreprise, textOf(mode));
    }
    if (authorized)
        setTimeClockReader(server, session.entreprise, device, authorized->get_bool());
    business["dbt_service"] = jsonString(end);
    business["duree_preparation_normal"] = *normal;
    business["duree_preparation_retard"] = *late;
    business["reference_mode"] = jsonString(sentText(data, "reference_mode", QStringLiteral("reference")));
    business["reference_table_priority"] = boolOf(member(data, "reference_table_priority")).value_or(false);
    business["affichage_rayon_produit"] = jsonString(sentText(data, "affichage_rayon_produit", QStringLiteral("simple")));
    for (const char *flag : {"checkout_ask_covers", "checkout_ask_table", "checkout_ask_customer",
                             "release_table_after_payment", "checkout_scan_orders"})
        business[flag] = boolOf(member(data, flag)).value_or(false);
    // Trimmed before the cut, so leading spaces do not use up the 24 characters.
    business["checkout_scan_prefix"] = jsonString(sentText(data, "checkout_scan_prefix").trimmed().left(24));
    business["rentabilite"] = intOf(member(data, "rentabilite")).value_or(0);
    business["verouillage"] = jsonString(lock);
    // Stored as 1 for the text "1" and as 0 for other texts or when absent, without a refusal;
    // cloture follows the same rule.
    business["ouverture"] = sentText(data, "ouverture") == QLatin1String("1") ? 1 : 0;
    business["cloture"] = sentText(data, "cloture") == QLatin1String("1") ? 1 : 0;
    if (Establishment *est = server.restaurant().establishment(session.entreprise)) {
        // The establishment keeps the time with seconds: "02:30" becomes "02:30:00". The order and
        // summary code reads these fields, so the new day boundary and preparation times apply at
        // once.
        est->serviceTime = end + QStringLiteral(":00");
        est->prepNormalSeconds = int(*normal);
        est->prepLateSeconds = int(*late);
    }
    return std::nullopt;
}

// Builds the whole list before touching business, so one bad zone refuses the save. The new list
// replaces the old one; zones are not merged.
std::optional<QString> applyDelivery(const json::object &data, json::object &business)
{
    json::array zones;
    int index = 0;
    for (const json::value &entry : arrayOf(member(data, "zones"))) {
        // Raised before the checks, so the messages number the zones from 1: an error in the first
        // entry names zone 1.
        ++index;
        if (!entry.is_object())
            return QStringLiteral("Zone de livraison %1 illisible.").arg(index);
        const std::optional<double> from = doubleOf(member(entry, "km_from"));
        const std::optional<double> to = doubleOf(member(entry, "km_to"));
        const std::optional<double> fee = doubleOf(member(entry, "fee"));
        // Distances may be equal but not reversed: 3 to 3 passes, 5 to 3 is refused. A fee of 0 is
        // valid, a missing one is not. Gaps or overlaps between zones are not checked.
        if (!from || !to || !fee || *from < 0 || *to < *from || *fee < 0)
            return QStringLiteral("Zone de livraison %1 : distances ou frais invalides.").arg(index);
        json::object zone;
        zone["label"] = jsonString(textOf(member(entry, "label")));
        // The delay is optional, unlike the distances and the fee: a missing or unreadable one
        // becomes 0 without refusing the zone.
        zone["eta"] = intOf(member(entry, "eta")).value_or(0);
        zone["km_from"] = roundMoney(*from);
        zone["km_to"] = roundMoney(*to);
        zone["fee"] = roundMoney(*fee);
        zones.push_back(std::move(zone));
    }
    business["delivery_address"] = jsonString(sentText(data, "delivery_address").trimmed());
    business["delivery_zones"] = std::move(zones);
    return std::nullopt;
}

std::optional<QString> applyWhatsapp(const json::object &data, json::object &business)
{
    const QString phone = sentText(data, "ticket_z_whatsapp_phone").trimmed();
    // Checks the characters, not the length or the form of the number. The star lets an empty text
    // through, which clears the number.
    static const QRegularExpression dialable(QStringLiteral("^[0-9+ ().-]*$"));
    if (!dialable.match(phone).hasMatch())
        return QStringLiteral("Numéro WhatsApp invalide.");
    business["ticket_z_whatsapp_phone"] = jsonString(phone);
    return std::nullopt;
}

// ---- the actions ------------------------------------------------------------------------------

// The user may read and change the business settings; otherwise answers 403.
const User *businessUser(SandboxServer &server, const RouteCall &call)
{
    // Callers must stop when this returns null, because the 403 has already been sent. A user no
    // longer found gets the same answer as one without the page_business permission.
    const User *user = server.restaurant().user(call.session->userId);
    if (!user || !boolOf(member(server.restaurant().permissionsOf(*user), "page_business")).value_or(false)) {
        call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
        return nullptr;
    }
    return user;
}

json::object businessAnswer(SettingsStore &store, const User &user, int entreprise)
{
    json::object out;
    // A copy, so the support identifier added below appears in the answer without being stored.
    json::object business = store.business(entreprise);
    if (!business.contains("identifiant_support"))
        business["identifiant_support"] = QStringLiteral("PV-%1").arg(entreprise, 5, 10, QLatin1Char('0')).toStdString();
    out["business"] = std::move(business);
    out["is_admin"] = user.role == QLatin1String("1");
    // The telephone support: Bastille's line is open, the others' closed.
    const bool open = entreprise == 1;
    out["support"] = json::object{{"image_url", "/shared_restaurants/images/logos/channel-web.png"},
                                  {"phone_tel", "+33 (0)1 84 80 12 34"},
                                  {"is_open", open},
                                  {"status_label", open ? "ouvert" : "fermé"}};
    return out;
}

void businessGet(SandboxServer &server, SettingsStore &store, const RouteCall &call)
{
    if (const User *user = businessUser(server, call))
        call.reply->send(ok(businessAnswer(store, *user, call.session->entreprise)));
}

// The checkout's questions, for every user of the establishment (the counter asks at each order).
void checkoutGet(SandboxServer &server, const RouteCall &call)
{
    json::object checkout;
    // Read through businessFlag, which gives false for a missing key, so the three flags are
    // present in the answer even before a first save.
    for (const char *flag : {"checkout_ask_covers", "checkout_ask_table", "checkout_ask_customer"})
        checkout[flag] = businessFlag(server, call.session->entreprise, flag);
    json::object out;
    out["checkout"] = std::move(checkout);
    call.reply->send(ok(std::move(out)));
}

// Parses, checks the right, lets the section's function fill a copy, then stores it. The body
// comes first, so a malformed one is refused before the permission is looked at.
void businessSave(SandboxServer &server, SettingsStore &store, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    const User *user = businessUser(server, call);
    if (!user)
        return;
    const int entreprise = call.session->entreprise;
    // Each section name leads to one apply function. A missing section matches none of them and
    // ends in the last branch as unknown.
    const QString section = textOf(member(*body, "section"));
    const json::object data = objectOf(member(*body, "data"));
    // Changes go to a copy: a refused section changes nothing.
    json::object business = store.business(entreprise);
    std::optional<QString> refused;
    if (section == QLatin1String("info"))
        refused = applyInfo(server, store, entreprise, data, business);
    else if (section == QLatin1String("haccp"))
        refused = applyHaccp(data, business);
    else if (section == QLatin1String("print"))
        refused = applyPrint(data, business);
    else if (section == QLatin1String("service"))
        refused = applyService(server, *call.session, data, business);
    else if (section == QLatin1String("delivery"))
        refused = applyDelivery(data, business);
    else if (section == QLatin1String("ticket_z_whatsapp"))
        refused = applyWhatsapp(data, business);
    else
        refused = QStringLiteral("Section de réglages inconnue : %1.").arg(section);
    if (refused)
        return call.reply->send(invalid(*refused));
    // The single point where the copy replaces the stored settings; it starts from all the
    // sections, so those not being saved keep their values.
    store.business(entreprise) = std::move(business);
    // Built after the store, so the client receives the values as kept, trimmed and with defaults
    // filled in, and not an echo of what it sent.
    json::object out = businessAnswer(store, *user, entreprise);
    out["message"] = "Paramètres enregistrés.";
    call.reply->send(ok(std::move(out)));
}

void serveLogo(SettingsStore &store, const RouteCall &call)
{
    // The name is a key in the in-memory map; no disk path is built from it. After a reload the
    // map is empty and earlier URLs get 404.
    const auto found = store.logos().find(call.param(QStringLiteral("file")));
    if (found == store.logos().end())
        return call.reply->send(notFound(QStringLiteral("Image introuvable.")));
    call.reply->send(pictureResponse(found->second.type, found->second.bytes));
}

// settings.json: each establishment's business settings over what company.json says of it.
std::map<int, json::object> readBusinessFixtures(const QString &dir, const Restaurant &next)
{
    const QString file = QStringLiteral("settings.json");
    // A fixture folder without the file has what company.json says of each establishment.
    const bool present = QFile::exists(QDir(dir).filePath(file));
    const json::object root = present ? readFixture(dir, file) : json::object();
    std::map<int, json::object> given;
    for (const json::value &entry : arrayOf(member(root, "establishments"))) {
        const int id = int(intOf(member(entry, "id")).value_or(0));
        // Ids are checked against next, the data being loaded, not against what the server
        // currently holds.
        if (!next.establishment(id))
            fixtureFail(file + QStringLiteral(": establishment %1 unknown").arg(id));
        const json::value *business = member(entry, "business");
        // The code after this reads through business, so it relies on fixtureFail not returning.
        if (!business || !business->is_object())
            fixtureFail(file + QStringLiteral(": establishment %1: \"business\" must be an object").arg(id));
        // If an id appears twice in the file, the later entry replaces the earlier one entirely.
        given[id] = business->get_object();
    }
    std::map<int, json::object> businesses;
    for (const Establishment &est : next.establishments()) {
        json::object business;
        business["nom"] = jsonString(est.name);
        business["logo_url"] = jsonString(est.logoUrl);
        // The first five characters turn "02:30:00" into "02:30", the form that applyService
        // expects back; it adds the seconds again when saving.
        business["dbt_service"] = jsonString(est.serviceTime.left(5));
        business["duree_preparation_normal"] = est.prepNormalSeconds;
        business["duree_preparation_retard"] = est.prepLateSeconds;
        if (const auto found = given.find(est.id); found != given.end()) {
            // Overrides key by key: a key given in settings.json wins, and the ones it leaves out
            // keep the value from company.json.
            for (const auto &item : found->second)
                business[item.key()] = item.value();
        }
        businesses[est.id] = std::move(business);
    }
    return businesses;
}

// The action of a request: the body's for a POST, the query's otherwise.
QString actionOf(const HttpRequest &request)
{
    // The query names the action when it has one (the zone changes post to
    // "?action=preparation_zones" with an action of their own in the body).
    const QString queried = request.queryValue(QStringLiteral("action")).trimmed();
    // A GET without an action in its query returns empty text here, which the route turns into an
    // error; its body is not read.
    if (!queried.isEmpty() || request.method != "POST")
        return queried;
    const std::optional<json::value> body = parseJson(request.body);
    // A body that is not valid JSON gives an empty action as well, so it is answered as a missing
    // action.
    return body ? textOf(member(*body, "action")) : QString();
}

} // namespace

// Lets other areas read a setting without knowing the store. False covers several cases: no store
// registered, an absent key, or a value that boolOf cannot read.
bool businessFlag(SandboxServer &server, int entreprise, const char *key)
{
    // SettingsStore has no Q_OBJECT macro, so findChild cannot look for its type; the name
    // identifies it instead. The cast holds as long as no other direct child of the server uses
    // that name.
    auto *store = static_cast<SettingsStore *>(server.findChild<QObject *>(kStoreName, Qt::FindDirectChildrenOnly));
    return store && boolOf(member(store->business(entreprise), key)).value_or(false);
}

// Creates the store, hooks it into fixture loading, then registers the route, its actions and the
// logo path. Call it once per server: a second store would have the same name, and businessFlag
// could find the wrong one.
void registerSettingsRoutes(RouteTable &routes, SandboxServer &server)
{
    // The server is the parent and deletes the store, so the lambdas below may keep the bare
    // pointer while the server lives.
    auto *store = new SettingsStore(&server);
    // Loading has two stages: this reads and checks the files, and the function it returns
    // installs the result. A file that fails therefore leaves the current settings in place.
    server.addFixtures([store](const QString &dir, const Restaurant &next) -> std::function<void()> {
        std::map<int, json::object> businesses = readBusinessFixtures(dir, next);
        // mutable allows the captured map to be moved out, which empties it, so the returned
        // function is meant to be called once.
        return [store, businesses = std::move(businesses)]() mutable { store->install(std::move(businesses)); };
    });
    for (const QByteArray method : {"GET", "POST"}) {
        routes.add(method, apiRoute("/settings.php"), RouteAccess::Session, [&server](const RouteCall &call) {
            const QString action = actionOf(call.request);
            if (action.isEmpty())
                return call.reply->send(invalid(QStringLiteral("Action de réglages manquante.")));
            // The prepared refusal goes along as the answer for an action that no area has
            // registered.
            server.dispatch(server.settingsActions(), action, call.request, call.reply,
                            invalid(QStringLiteral("Action de réglages inconnue du bac à sable : %1.").arg(action)));
        });
    }
    // The method is part of the registration: business_get is added for GET, business_save for
    // POST. Each action states its own access, beside that of the route.
    server.settingsActions().add("GET", QStringLiteral("business_get"), RouteAccess::Session,
                                 [&server, store](const RouteCall &call) { businessGet(server, *store, call); });
    server.settingsActions().add("POST", QStringLiteral("business_save"), RouteAccess::Session,
                                 [&server, store](const RouteCall &call) { businessSave(server, *store, call); });
    server.settingsActions().add("GET", QStringLiteral("checkout_get"), RouteAccess::Session,
                                 [&server](const RouteCall &call) { checkoutGet(server, call); });
    // Open, so an image can be loaded by its plain URL, without the session that the settings
    // actions require.
    routes.add("GET", QLatin1String(kLogoPath) + QStringLiteral("{file}"), RouteAccess::Open,
               [store](const RouteCall &call) { serveLogo(*store, call); });
}

} // namespace p4v::sandbox
