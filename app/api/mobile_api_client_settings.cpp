// Settings pages, ordering site and call screen: one document per page, saved a section at a time.
#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "api/preparation_zone.h"
#include "api/public_call_screen.h"
#include "core/readers.h"

namespace {

// Reads put their action in the query, while most saves put it in the JSON body, so one path
// serves both.
const QString kSettingsPath = QStringLiteral("/settings.php");
const QString kSiteCommandPath = QStringLiteral("/site_commande.php");
const QString kCallScreenPath = QStringLiteral("/call_screen.php");

// The other options keep their defaults; in particular requiresAuth is not switched off for these
// calls.
P4VRequestOptions jsonBody(boost::json::object body)
{
    P4VRequestOptions options;
    options.body = std::move(body);
    return options;
}

// print_mode must match in full, the other two as prefixes: impression_ip_1 counts as a device
// key, print_model does not.
bool isDevicePrintKey(std::string_view key)
{
    return key == "print_mode" || key.starts_with("impression_ip_") || key.starts_with("impression_expedy_");
}

} // namespace

// Besides reading, this can fill the device's own print settings as a side effect. The server's
// reply is returned whole either way.
QCoro::Task<boost::json::object> P4VMobileApiClient::fetchSettingsBusiness()
{
    const auto result = co_await request(QStringLiteral("GET"), kSettingsPath + QStringLiteral("?action=business_get"));
    boost::json::object reply = asMap(result.data);
    // A device without print settings of its own starts from the establishment's.
    QPointer<P4VMobileApiClient> self(this);
    // The client may be destroyed while this is suspended. The QPointer then turns null, and
    // throwIfGone ends the coroutine instead of letting it go on with a dead object.
    const boost::json::object stored = co_await devicePrintSettings();
    throwIfGone(self);
    // A single stored key is enough to skip the seeding, so choices made on this device are not
    // overwritten by the establishment's.
    if (stored.empty()) {
        boost::json::object seed;
        // A missing business, or one that is not an object, leaves the seed empty. From name,
        // print_mode and impression_ip_1 only the last two are copied.
        if (const boost::json::value *business = reply.if_contains("business"); business && business->is_object()) {
            for (const auto &entry : business->get_object()) {
                if (isDevicePrintKey(entry.key()))
                    seed[entry.key()] = entry.value();
            }
        }
        // An empty seed is not written, so a later fetch can still fill the store once the
        // establishment has print settings.
        if (!seed.empty())
            co_await P4VDevicePrintSettingsStore::save(std::move(seed));
    }
    co_return reply;
}

// Sends one section of the page. Additions go into copy while data stays as the caller gave it, so
// the tests below read the original values.
QCoro::Task<boost::json::object> P4VMobileApiClient::saveSettingsBusinessSection(boost::json::object data, QString section)
{
    boost::json::object copy = data;
    // Set on each print save, replacing any value the caller put under the same key.
    if (section == QLatin1String("print")) {
        copy["device_settings"] = true;
    } else if (section == QLatin1String("service")) {
        // Only a real boolean counts. If the key is missing, or holds a text such as "true", no
        // device identifier is looked up and the section goes out as given.
        if (const boost::json::value *authorized = data.if_contains("pointage_device_authorized");
            authorized && authorized->is_bool()) {
            QPointer<P4VMobileApiClient> self(this);
            // The boolean is passed on because the answer depends on it. This is another
            // suspension, so the client is checked again before it is used for the request.
            const QString device = co_await pointageDevice(authorized->get_bool());
            throwIfGone(self);
            copy["pointage_device"] = jsonText(device);
        }
    }
    // The section name travels beside the data, not inside it. copy is moved because this is its
    // last use.
    P4VRequestOptions options = jsonBody(boost::json::object{{"action", "business_save"},
                                                   {"section", jsonText(section)},
                                                   {"data", std::move(copy)}});
    const auto result = co_await request(QStringLiteral("POST"), kSettingsPath,
                                         std::move(options));
    co_return asMap(result.data);
}

// Gives the whole list; fetchSettingsUser reads one entry by its id.
QCoro::Task<boost::json::object> P4VMobileApiClient::fetchSettingsUsers()
{
    const auto result = co_await request(QStringLiteral("GET"), kSettingsPath + QStringLiteral("?action=users_list"));
    co_return asMap(result.data);
}

// The id is a number, so it can be appended to the query without encoding.
QCoro::Task<boost::json::object> P4VMobileApiClient::fetchSettingsUser(std::int64_t userId)
{
    const auto result = co_await request(QStringLiteral("GET"),
                                         kSettingsPath + QStringLiteral("?action=user_get&id=") + QString::number(userId));
    co_return asMap(result.data);
}

// No id is added here, so data itself has to say which user is meant. Nothing is returned:
// finishing without an exception is the sign of success.
QCoro::Task<> P4VMobileApiClient::saveSettingsUser(boost::json::object data)
{
    P4VRequestOptions options = jsonBody(boost::json::object{{"action", "user_save"}, {"data", std::move(data)}});
    co_await request(QStringLiteral("POST"), kSettingsPath, std::move(options));
}

// The id sits at the top level of the body, unlike user_save, which wraps its fields in data.
QCoro::Task<> P4VMobileApiClient::deleteSettingsUser(std::int64_t userId)
{
    P4VRequestOptions options = jsonBody(boost::json::object{{"action", "user_delete"}, {"id", userId}});
    co_await request(QStringLiteral("POST"), kSettingsPath, std::move(options));
}

QCoro::Task<boost::json::object> P4VMobileApiClient::fetchSettingsPermissions()
{
    const auto result = co_await request(QStringLiteral("GET"), kSettingsPath + QStringLiteral("?action=permissions_get"));
    co_return asMap(result.data);
}

// The matrix is sent together with the section it belongs to, and the caller gets the server's
// reply rather than its own matrix back.
QCoro::Task<boost::json::object> P4VMobileApiClient::saveSettingsPermissions(boost::json::object matrix, QString section)
{
    P4VRequestOptions options = jsonBody(boost::json::object{{"action", "permissions_save"},
                                                   {"section", jsonText(section)},
                                                   {"matrix", std::move(matrix)}});
    const auto result = co_await request(QStringLiteral("POST"), kSettingsPath,
                                         std::move(options));
    co_return asMap(result.data);
}

// The page is fixed at 1; the details of one entry come from fetchSettingsFacture.
QCoro::Task<boost::json::object> P4VMobileApiClient::fetchSettingsFactures()
{
    const auto result
        = co_await request(QStringLiteral("GET"), kSettingsPath + QStringLiteral("?action=factures_list&page=1"));
    co_return asMap(result.data);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::fetchSettingsFacture(std::int64_t factureId)
{
    const auto result = co_await request(QStringLiteral("GET"), kSettingsPath + QStringLiteral("?action=facture_detail&id=")
                                                                    + QString::number(factureId));
    co_return asMap(result.data);
}

// The ordering site has its own path, with the action in the query for reading and in the body for
// saving.
QCoro::Task<boost::json::object> P4VMobileApiClient::fetchSettingsSiteCommand()
{
    const auto result = co_await request(QStringLiteral("GET"), kSiteCommandPath + QStringLiteral("?action=get"));
    co_return asMap(result.data);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::saveSettingsSiteCommand(boost::json::object data)
{
    P4VRequestOptions options = jsonBody(boost::json::object{{"action", "save"}, {"data", std::move(data)}});
    const auto result = co_await request(QStringLiteral("POST"), kSiteCommandPath, std::move(options));
    co_return asMap(result.data);
}

// Reviews have their own action and key, so they can be saved without resending the rest of the
// site's settings. The array is sent whole.
QCoro::Task<boost::json::object> P4VMobileApiClient::saveSettingsSiteCommandReviews(boost::json::array reviews)
{
    P4VRequestOptions options = jsonBody(boost::json::object{{"action", "save_reviews"}, {"reviews", std::move(reviews)}});
    const auto result = co_await request(QStringLiteral("POST"), kSiteCommandPath,
                                         std::move(options));
    co_return asMap(result.data);
}

// The three shorter forms fill the missing arguments with nullopt and end in the four-argument
// one. They are not coroutines themselves: they return its task, and since it takes its parameters
// by value, the moved texts live in its own frame until the request ends.
QCoro::Task<boost::json::object> P4VMobileApiClient::requestSettingsSiteDomain(QString step)
{
    return requestSettingsSiteDomain(std::move(step), std::nullopt, std::nullopt, std::nullopt);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::requestSettingsSiteDomain(QString step,
                                                                               std::optional<QString> domain)
{
    return requestSettingsSiteDomain(std::move(step), std::move(domain), std::nullopt, std::nullopt);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::requestSettingsSiteDomain(QString step,
                                                                               std::optional<QString> domain,
                                                                               std::optional<QString> quote)
{
    return requestSettingsSiteDomain(std::move(step), std::move(domain), std::move(quote), std::nullopt);
}

// The step completes the action name: a step of check gives domain_check. No list of steps is kept
// here, so an unknown one is sent as well.
QCoro::Task<boost::json::object> P4VMobileApiClient::requestSettingsSiteDomain(QString step, std::optional<QString> domain,
                                                                               std::optional<QString> quote,
                                                                               std::optional<QString> consent)
{
    // The quote and consent texts go back exactly as the server gave them.
    boost::json::object body{{"action", jsonText(QStringLiteral("domain_") + step)}};
    // nullopt leaves the key out, whereas an empty text sends the key with an empty value; the
    // same holds for quote and consent. With only a domain, the body has just action and domain.
    if (domain)
        body["domain"] = jsonText(*domain);
    if (quote)
        body["quote"] = jsonText(*quote);
    if (consent)
        body["consent"] = jsonText(*consent);
    const auto result = co_await request(QStringLiteral("POST"), kSiteCommandPath, jsonBody(std::move(body)));
    co_return asMap(result.data);
}

// Reads the zones, while the overload with an argument changes them. Both replies hold the list
// under zones, so the caller can replace its list after either.
QCoro::Task<QList<PreparationZone>> P4VMobileApiClient::preparationZones()
{
    const auto result = co_await request(QStringLiteral("GET"), kSettingsPath + QStringLiteral("?action=preparation_zones"));
    // Kept in a named variable so that the member taken from it is still alive while the zones are
    // read.
    const boost::json::object reply = asMap(result.data);
    QList<PreparationZone> zones = PreparationZone::fromPayload(p4vMember(reply, "zones"));
    co_return zones;
}

// The action stays in the query even for this POST, so change is sent as given and needs no action
// key.
QCoro::Task<QList<PreparationZone>> P4VMobileApiClient::preparationZones(boost::json::object change)
{
    const auto result = co_await request(QStringLiteral("POST"), kSettingsPath + QStringLiteral("?action=preparation_zones"),
                                         jsonBody(std::move(change)));
    const boost::json::object reply = asMap(result.data);
    QList<PreparationZone> zones = PreparationZone::fromPayload(p4vMember(reply, "zones"));
    co_return zones;
}

// Needs no action: a plain GET on this path returns the settings.
QCoro::Task<boost::json::object> P4VMobileApiClient::fetchCallScreenSettings()
{
    const auto result = co_await request(QStringLiteral("GET"), kCallScreenPath);
    co_return asMap(result.data);
}

// Same path and method as openPublicCallScreen, told apart only by the body. Nothing is added to
// it here, so the caller supplies all the keys.
QCoro::Task<boost::json::object> P4VMobileApiClient::saveCallScreenSettings(boost::json::object body)
{
    const auto result = co_await request(QStringLiteral("POST"), kCallScreenPath, jsonBody(std::move(body)));
    co_return asMap(result.data);
}

QCoro::Task<P4VPublicCallScreen> P4VMobileApiClient::openPublicCallScreen()
{
    P4VRequestOptions options = jsonBody(boost::json::object{{"action", "open"}});
    const auto result = co_await request(QStringLiteral("POST"), kCallScreenPath, std::move(options));
    // fromResponse is given no client, so the base address the client works with is passed along
    // with the reply.
    co_return P4VPublicCallScreen::fromResponse(QUrl(m_baseUrl), asMap(result.data));
}
