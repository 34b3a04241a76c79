// Catalogue and its platform links, table plan, dispatch map, driver positions and the stores on
// the delivery platforms.
#include <QDateTime>


#include "api/ajax_success.h"
#include "api/delivery_records.h"
#include "api/mobile_api_client.h"
#include "api/tableplan_records.h"
#include "api/virtual_restaurant.h"
#include "core/readers.h"

namespace {

// Shared by the list call, which puts its action in the query string, and by the sync, pause and
// play calls, which put theirs in the JSON body.
const QString kVirtualRestaurantsPath = QStringLiteral("/virtual_restaurants.php");

// Cache defeater: milliseconds since the epoch.
QString nowMs()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Cleans the UTF-16 before trimming, so the emptiness tests in the callers see the text that would
// really be sent.
QString cleaned(const QString &text)
{
    return p4vTrim(P4VMobileApiClient::sanitizeUtf16(text));
}

// Takes the object by value and moves it into the options, so callers can pass a temporary without
// a copy of the JSON tree.
P4VRequestOptions jsonBody(boost::json::object body)
{
    P4VRequestOptions options;
    options.body = std::move(body);
    return options;
}

// A reply without the key gives an empty list, not an error. Callers that must tell a refusal from
// an empty result run requireAjaxSuccess first.
std::vector<boost::json::object> mapListOf(const boost::json::object &reply, std::string_view key)
{
    const boost::json::value *items = reply.if_contains(key);
    return items ? p4vMapList(*items) : std::vector<boost::json::object>{};
}

} // namespace

QCoro::Task<boost::json::object> P4VMobileApiClient::fetchInventoryCatalog()
{
    const auto result = co_await request(QStringLiteral("GET"), QStringLiteral("/inventory_catalog.php?_ts=") + nowMs());
    co_return asMap(result.data);
}

// Asks the mobile route first and the admin grid second. The second request runs when the first
// one throws or when its reply is an empty object, so a failure of the mobile route never reaches
// the caller; only an error from the grid does.
QCoro::Task<boost::json::object> P4VMobileApiClient::fetchInventoryArticlesData(QString mode, std::int64_t rayonId)
{
    const QString key = p4vTrim(mode).toLower();
    const bool articles = key == QLatin1String("articles");
    // Checked on the trimmed, lower-cased key, so " Articles " passes as "articles". Any other
    // mode throws before a request leaves.
    if (!articles && key != QLatin1String("rayons"))
        throw P4VApiException(QStringLiteral("Mode inventaire invalide."));
    // Negative ids are raised to 0: -5 is sent as "0". The value is used in articles mode alone; a
    // rayons request carries no rayon_id on either route.
    const QString rayon = QString::number(std::max<std::int64_t>(rayonId, 0));

    // The mobile file first; the back-office grid answers the same question for older servers.
    try {
        QString path = QStringLiteral("/inventory_articles.php?mode=") + p4vEncodeQueryComponent(key)
            + QStringLiteral("&_ts=") + nowMs();
        if (articles)
            path += QStringLiteral("&rayon_id=") + rayon;
        const auto result = co_await request(QStringLiteral("GET"), path);
        boost::json::object reply = asMap(result.data);
        // An empty object counts as no answer and falls through to the grid. A non-empty reply is
        // returned as it stands, without a success check here, so the caller has to read its
        // status.
        if (!reply.empty())
            co_return reply;
    } catch (...) {
    }
    // The second attempt sits after the try block because C++ does not allow co_await inside a
    // catch handler. Moving it into the handler would not compile.
    P4VForm query{{QStringLiteral("mode"), key}};
    if (articles)
        query.emplace_back(QStringLiteral("rayon_id"), rayon);
    boost::json::object fallback = co_await adminAjaxGet(QStringLiteral("ajax_articles_grid_data.php"), std::move(query));
    // Unlike the mobile reply, this one must pass the success check, since no further route is
    // left to try.
    requireAjaxSuccess(fallback, QStringLiteral("Erreur inventaire."));
    co_return fallback;
}

QCoro::Task<boost::json::object> P4VMobileApiClient::fetchQuivaneArticleLink(std::int64_t articleId)
{
    const auto result = co_await request(QStringLiteral("GET"),
                                         QStringLiteral("/inventory_quivane.php?article_id=") + QString::number(articleId));
    co_return asMap(result.data);
}

// The product id is sent as given, neither trimmed nor checked for emptiness. The reply is
// dropped, so a caller learns of a failure only through an exception.
QCoro::Task<> P4VMobileApiClient::saveQuivaneArticleLink(std::int64_t articleId, QString productId)
{
    P4VRequestOptions options
        = jsonBody(boost::json::object{{"article_id", articleId}, {"product_id", jsonText(productId)}});
    co_await request(QStringLiteral("POST"), QStringLiteral("/inventory_quivane.php"), std::move(options));
}

// An empty result has more than one cause: a blank uuid, which sends no request, or a successful
// reply whose "products" list is absent or empty.
QCoro::Task<std::vector<boost::json::object>> P4VMobileApiClient::fetchUberBrandProducts(QString brandUuid)
{
    const QString uuid = cleaned(brandUuid);
    if (uuid.isEmpty()) {
        std::vector<boost::json::object> none;
        co_return none;
    }
    P4VForm query{{QStringLiteral("brand_uuid"), uuid}};
    const auto reply = co_await adminAjaxGet(QStringLiteral("ajax_uber_brand_products.php"), std::move(query));
    // Must come before the list is read: mapListOf turns a missing key into an empty list, so an
    // error reply would otherwise look like a brand without products.
    requireAjaxSuccess(reply, QStringLiteral("Chargement des produits Uber impossible."));
    co_return mapListOf(reply, "products");
}

// Same steps as fetchUberBrandProducts, with the options file and the "options" key: a blank uuid
// ends early and the success check precedes the reading.
QCoro::Task<std::vector<boost::json::object>> P4VMobileApiClient::fetchUberBrandOptions(QString brandUuid)
{
    const QString uuid = cleaned(brandUuid);
    if (uuid.isEmpty()) {
        std::vector<boost::json::object> none;
        co_return none;
    }
    P4VForm query{{QStringLiteral("brand_uuid"), uuid}};
    const auto reply = co_await adminAjaxGet(QStringLiteral("ajax_uber_brand_options.php"), std::move(query));
    requireAjaxSuccess(reply, QStringLiteral("Chargement des options Uber impossible."));
    co_return mapListOf(reply, "options");
}

QCoro::Task<P4VTablePlanResult> P4VMobileApiClient::fetchTablePlanLive()
{
    P4VForm query{{QStringLiteral("with_zones"), QStringLiteral("1")}, {QStringLiteral("_ts"), nowMs()}};
    const auto reply = co_await adminAjaxGet(QStringLiteral("ajax_table_plan_get.php"), std::move(query));
    // The whole reply goes to the record parser with no success check here, so what an error reply
    // turns into is decided in P4VTablePlanResult.
    co_return P4VTablePlanResult::fromApiJson(reply);
}

// Sends the full lists of tables and zones along with the revision the caller holds. The reply
// comes back unexamined by this method, so the caller must look at it before treating the plan as
// saved.
QCoro::Task<boost::json::object> P4VMobileApiClient::saveTablePlan(std::int64_t revision, QList<P4VTablePlanTable> tables,
                                                                   QList<P4VTablePlanZone> zones)
{
    boost::json::array tableList;
    tableList.reserve(static_cast<std::size_t>(tables.size()));
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const P4VTablePlanTable &table = tables.at(i);
        QString number = p4vTrim(table.tableNumber);
        // A blank number is replaced by the table's position counted from 1: the third table (i =
        // 2) becomes "3". The order of the list therefore matters for unnumbered tables.
        if (number.isEmpty())
            number = QString::number(i + 1);
        tableList.push_back(boost::json::object{{"id", table.id},
                                                {"zone_id", table.zoneId},
                                                {"table_number", jsonText(number)},
                                                {"covers", table.covers},
                                                {"pos_x", table.posX},
                                                {"pos_y", table.posY},
                                                {"rotation_deg", table.rotationDeg},
                                                {"width_px", table.widthPx},
                                                {"height_px", table.heightPx}});
    }
    // Zones build their own JSON through toApiJson, while the table fields are spelled out above;
    // a new table field has to be added there by hand.
    boost::json::array zoneList;
    for (const P4VTablePlanZone &zone : zones)
        zoneList.push_back(zone.toApiJson());
    // The request is a form, so both lists travel as JSON text inside a single field each. Empty
    // lists are still sent, as empty arrays.
    P4VForm form{{QStringLiteral("tables"), p4vEncodeJsonForForm(tableList)},
                 {QStringLiteral("zones"), p4vEncodeJsonForForm(zoneList)},
                 {QStringLiteral("revision"), QString::number(revision)}};
    co_return co_await adminAjaxPost(QStringLiteral("ajax_table_plan_save.php"), std::move(form));
}

QCoro::Task<P4VDeliveryMapResult> P4VMobileApiClient::fetchDeliveryMapLive()
{
    P4VForm query{{QStringLiteral("_ts"), nowMs()}};
    const auto reply = co_await adminAjaxGet(QStringLiteral("ajax_livraison_carte_live.php"), std::move(query));
    co_return P4VDeliveryMapResult::fromApiJson(reply);
}

// Passes the readings on unchanged, with no range check or unit conversion, so the caller supplies
// them in the form the route expects. Only "source" is fixed here.
QCoro::Task<boost::json::object> P4VMobileApiClient::sendDriverLocation(std::int64_t orderId, double latitude,
                                                                        double longitude, double accuracy,
                                                                        double speed, double heading)
{
    P4VRequestOptions options = jsonBody(boost::json::object{{"order_id", orderId},
                                                             {"latitude", latitude},
                                                             {"longitude", longitude},
                                                             {"accuracy", accuracy},
                                                             {"speed", speed},
                                                             {"heading", heading},
                                                             {"source", "mobile"}});
    const auto result = co_await request(QStringLiteral("POST"), QStringLiteral("/driver_location.php"), std::move(options));
    co_return asMap(result.data);
}

QCoro::Task<P4VVirtualRestaurantsStatus> P4VMobileApiClient::fetchVirtualRestaurantsStatus()
{
    const auto result = co_await request(QStringLiteral("GET"), kVirtualRestaurantsPath + QStringLiteral("?action=list"));
    co_return P4VVirtualRestaurantsStatus::fromApiJson(asMap(result.data));
}

// Makes the same single request as fetchVirtualRestaurantsStatus and keeps the items alone. A
// caller that also needs the rest of the status should use that method and avoid a second request.
QCoro::Task<QList<P4VVirtualRestaurant>> P4VMobileApiClient::fetchVirtualRestaurants()
{
    const P4VVirtualRestaurantsStatus status = co_await fetchVirtualRestaurantsStatus();
    co_return status.items;
}

QCoro::Task<boost::json::object> P4VMobileApiClient::syncVirtualRestaurants()
{
    P4VRequestOptions options = jsonBody(boost::json::object{{"action", "sync"}});
    const auto result = co_await request(QStringLiteral("POST"), kVirtualRestaurantsPath, std::move(options));
    co_return asMap(result.data);
}

// Accepts "pause" and "play" in any letter case, with surrounding spaces. The uuid is trimmed but
// keeps its case, whereas the brand is lower-cased.
QCoro::Task<boost::json::object> P4VMobileApiClient::setVirtualRestaurantState(QString action, QString brand, QString uuid)
{
    const QString id = p4vTrim(uuid);
    const QString verb = p4vTrim(action).toLower();
    // Covers the uuid and the verb only. A blank brand is not refused here and goes out as an
    // empty "marque".
    if (id.isEmpty() || (verb != QLatin1String("pause") && verb != QLatin1String("play")))
        throw P4VApiException(QStringLiteral("Paramètres restaurant invalides."));
    P4VRequestOptions options = jsonBody(boost::json::object{
        {"action", jsonText(verb)}, {"uuid", jsonText(id)}, {"marque", jsonText(p4vTrim(brand).toLower())}});
    const auto result = co_await request(QStringLiteral("POST"), kVirtualRestaurantsPath, std::move(options));
    co_return asMap(result.data);
}
