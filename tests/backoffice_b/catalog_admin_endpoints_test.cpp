// Catalogue, table-plan, delivery and store endpoints, and the records they answer with.
#include <functional>

#include "api/delivery_records.h"
#include "api/tableplan_records.h"
#include "api/virtual_restaurant.h"
#include "backoffice_b_support.h"

using namespace p4v::test;

namespace {

// Adds nothing to the base fixture beyond its own suite name. The priming answer, the recorded
// requests and the signed-in client for company 7 come from BackOfficeFixture.
class CatalogAdminEndpoints : public BackOfficeFixture {};

// Awaits a call and discards its object, so calls with different results fit the single task type
// of the table below. The task is taken by value, which keeps it alive in this coroutine's frame
// until it finishes.
QCoro::Task<> drop(QCoro::Task<boost::json::object> task) { co_await std::move(task); }

// The query with its `_ts` checked (digits near now) and removed.
QByteArray withoutTimestamp(QByteArray query)
{
    const int at = query.indexOf("_ts=");
    // Returning the query unchanged lets the caller's comparison run as well, after the failure
    // has been recorded.
    if (at < 0) {
        ADD_FAILURE() << "no _ts in " << query.toStdString();
        return query;
    }
    // The value ends at the next & or, for the last parameter, at the end of the query.
    int end = query.indexOf('&', at);
    if (end < 0)
        end = query.size();
    // The 4 skips "_ts=". Text that is not a number converts to 0, which is far from now and fails
    // the check below.
    const qint64 ms = query.mid(at + 4, end - at - 4).toLongLong();
    // Allows one minute, in milliseconds, between building the request and checking it.
    EXPECT_LT(std::llabs(ms - QDateTime::currentMSecsSinceEpoch()), 60000);
    // The separator after the value goes too, when there is one: "a=1&_ts=5&b=2" becomes
    // "a=1&b=2". When _ts comes last, the separator before it is left over and is chopped below.
    query.remove(at, end - at + (end < query.size() ? 1 : 0));
    if (query.endsWith('&'))
        query.chop(1);
    return query;
}

TEST_F(CatalogAdminEndpoints, JsonRequestShapes)
{
    // The extra "x" keeps the reply from being an empty answer. The articles call turns to the
    // admin grid when its first try brings back nothing, and the last request would then be a
    // different one.
    server.setFallback([](const RecordedRequest &) { return FakeResponse::json(R"({"ok":true,"x":1})"); });
    struct Case {
        const char *name;
        // The lambdas capture nothing and receive the client by reference. That suits coroutines
        // here, because runTask finishes each one while the client is still alive.
        std::function<QCoro::Task<>(P4VMobileApiClient &)> call;
        const char *method;
        const char *target; // _ts removed
        // An empty string requires an empty body; a null pointer leaves the body unchecked.
        const char *body;
    };
    // The mode is trimmed and lower-cased and a negative rayon becomes 0, while "rayons" sends no
    // rayon_id even when given 8. The kiosk product id keeps its spaces, unlike the store uuid,
    // which is trimmed. Doubles appear in the JSON library's exponent form, so 48.85 is written
    // 4.885E1.
    const std::vector<Case> cases{
        {"catalog", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.fetchInventoryCatalog()); }, "GET", "/inventory_catalog.php?", ""},
        {"articles", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.fetchInventoryArticlesData(QStringLiteral(" Articles"), -4)); },
         "GET", "/inventory_articles.php?mode=articles&rayon_id=0", ""},
        {"rayons", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.fetchInventoryArticlesData(QStringLiteral("rayons"), 8)); },
         "GET", "/inventory_articles.php?mode=rayons", ""},
        {"kiosk link", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.fetchQuivaneArticleLink(15)); }, "GET", "/inventory_quivane.php?article_id=15", nullptr},
        {"kiosk save", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await c.saveQuivaneArticleLink(15, QStringLiteral(" p-9 ")); },
         "POST", "/inventory_quivane.php", R"({"article_id":15,"product_id":" p-9 "})"},
        {"driver", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.sendDriverLocation(31, 48.85, 2.35, 5.0, 3.5, 90.0)); },
         "POST", "/driver_location.php",
         R"({"order_id":31,"latitude":4.885E1,"longitude":2.35E0,"accuracy":5E0,"speed":3.5E0,"heading":9E1,"source":"mobile"})"},
        {"stores sync", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.syncVirtualRestaurants()); },
         "POST", "/virtual_restaurants.php", R"({"action":"sync"})"},
        {"store state", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             co_await drop(c.setVirtualRestaurantState(QStringLiteral(" PAUSE "), QStringLiteral(" Deliveroo "), QStringLiteral(" u-1 ")));
         }, "POST", "/virtual_restaurants.php", R"({"action":"pause","uuid":"u-1","marque":"deliveroo"})"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Makes sure the last request belongs to this case and not to the one before.
        server.clearRequests();
        runTask(testCase.call(*client));
        const auto request = server.lastRequest().value();
        EXPECT_EQ(request.method, QByteArray(testCase.method));
        // Not every endpoint sends a timestamp, so a target without one is compared whole.
        const QByteArray target = request.rawTarget.contains("_ts=") ? withoutTimestamp(request.rawTarget) : request.rawTarget;
        EXPECT_EQ(target, QByteArray(testCase.target));
        if (testCase.body)
            EXPECT_EQ(request.body, QByteArray(testCase.body));
    }
}

TEST_F(CatalogAdminEndpoints, AdminRequestShapes)
{
    // The 3 among the products is dropped, leaving one, and options sent as text count as an empty
    // list.
    server.onJson("GET", "/admin/ajax.php", R"({"ok":true,"products":[{"id":"a"},3],"options":"none"})");
    server.onJson("POST", "/admin/ajax.php", R"({"ok":true})");
    EXPECT_EQ(runTask(client->fetchUberBrandProducts(QStringLiteral(" b-1 "))).size(), 1u);
    EXPECT_TRUE(runTask(client->fetchUberBrandOptions(QStringLiteral("b-1"))).empty());
    runTask(client->fetchTablePlanLive());
    runTask(client->fetchDeliveryMapLive());
    // Covers, width and height are left untouched, so the saved JSON also shows the record's
    // defaults.
    P4VTablePlanTable first;
    first.id = 4;
    first.zoneId = 2;
    first.tableNumber = QStringLiteral(" 12 ");
    first.posX = 10.5;
    P4VTablePlanTable third = first;
    // A blank number is replaced at saving by the table's place in the list, counted from 1. It
    // comes third, so "3" is expected and cannot be confused with its id, 4.
    third.tableNumber = QStringLiteral("   ");
    third.rotationDeg = 90;
    runTask(client->saveTablePlan(17, {first, first, third}, {{2, QStringLiteral("Terrasse")}}));

    const auto requests = to(QStringLiteral("/admin/ajax.php"));
    // The requests are checked by index in call order. Admin priming uses another path, so it is
    // not counted.
    ASSERT_EQ(requests.size(), 5);
    // The brand id is trimmed, and the company number comes from the client, not from the caller.
    EXPECT_EQ(queryOf(requests[0]), "f=ajax_uber_brand_products.php&brand_uuid=b-1&entreprise=7");
    EXPECT_EQ(queryOf(requests[1]), "f=ajax_uber_brand_options.php&brand_uuid=b-1&entreprise=7");
    // The two live reads must carry a current timestamp; withoutTimestamp reports a failure if it
    // is absent.
    EXPECT_EQ(withoutTimestamp(queryOf(requests[2])), "f=ajax_table_plan_get.php&with_zones=1&entreprise=7");
    EXPECT_EQ(withoutTimestamp(queryOf(requests[3])), "f=ajax_livraison_carte_live.php&entreprise=7");
    EXPECT_EQ(queryOf(requests[4]), "f=ajax_table_plan_save.php&entreprise=7");
    // The tables travel as JSON inside a form field, so the form encoding is undone before
    // parsing.
    const auto tables = parseJson(decoded(requests[4].body, QStringLiteral("tables")).toUtf8()).as_array();
    ASSERT_EQ(tables.size(), 3u);
    // Compared as text to fix key order and number form as well: 10.5 is written 1.05E1 and an
    // unset position 0E0.
    EXPECT_EQ(text(tables[0]), R"({"id":4,"zone_id":2,"table_number":"12","covers":2,"pos_x":1.05E1,"pos_y":0E0,"rotation_deg":0,"width_px":80,"height_px":100})");
    EXPECT_EQ(text(tables[2].at("table_number")), R"("3")");
    EXPECT_EQ(decoded(requests[4].body, QStringLiteral("zones")), QStringLiteral(R"([{"id":2,"name":"Terrasse"}])"));
    // Together with the next check this fixes the field order, with the tables first and the
    // revision last.
    EXPECT_TRUE(requests[4].body.startsWith("tables="));
    EXPECT_TRUE(requests[4].body.endsWith("&revision=17"));
}

TEST_F(CatalogAdminEndpoints, LocalRefusalsAndBlankUuids)
{
    EXPECT_EQ(apiFailureOf(client->fetchInventoryArticlesData(QStringLiteral("produits"))).message,
              QStringLiteral("Mode inventaire invalide."));
    // The first pair has a usable uuid, so its action is what gets refused; the second fails on
    // its blank uuid.
    for (const auto &[action, uuid] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("Resume"), QStringLiteral("u-1")}, {QStringLiteral("play"), QStringLiteral("  ")}}) {
        const auto error = apiFailureOf(client->setVirtualRestaurantState(action, QStringLiteral("uber"), uuid));
        EXPECT_EQ(error.message, QStringLiteral("Paramètres restaurant invalides."));
        // No HTTP exchange took place, so the error carries no status code.
        EXPECT_FALSE(error.statusCode.has_value());
    }
    // A blank brand is not an error here: the answer is simply empty.
    EXPECT_TRUE(runTask(client->fetchUberBrandProducts(QStringLiteral("  "))).empty());
    EXPECT_TRUE(runTask(client->fetchUberBrandOptions(QString())).empty());
    // Looks at all requests, priming included, so the refusals happen before the admin session is
    // even prepared.
    EXPECT_TRUE(server.requests().isEmpty());
}

// The inventory endpoint is tried first and the admin grid second. An empty object, an HTTP error
// and a reply that is not an object all lead to the second try.
TEST_F(CatalogAdminEndpoints, ArticlesFallBackToTheGridOnEmptyOrFailedFirstTry)
{
    server.onJson("GET", "/admin/ajax.php", R"({"ok":true,"success":true,"rayons":[]})");
    for (const auto &[status, body] : std::vector<std::pair<int, QByteArray>>{{200, "{}"}, {500, "oops"}, {200, "[1]"}}) {
        SCOPED_TRACE(body.toStdString());
        server.clearRequests();
        server.onJson("GET", "/inventory_articles.php", body, status);
        const auto reply = runTask(client->fetchInventoryArticlesData(QStringLiteral("articles"), 5));
        EXPECT_TRUE(reply.contains("rayons"));
        // value(0) gives an empty request when none was made, so a missing fallback shows up as a
        // failed comparison, not a crash.
        EXPECT_EQ(queryOf(to(QStringLiteral("/admin/ajax.php")).value(0)), "f=ajax_articles_grid_data.php&mode=articles&rayon_id=5&entreprise=7");
    }
    // The inventory path still answers "[1]" from the last round of the loop, so both calls below
    // reach the grid. Its message is used unless blank, in which case the general sentence stands
    // in.
    server.onJson("GET", "/admin/ajax.php", R"({"success":false,"message":"  "})");
    EXPECT_EQ(apiFailureOf(client->fetchInventoryArticlesData(QStringLiteral("rayons"))).message, QStringLiteral("Erreur inventaire."));
    server.onJson("GET", "/admin/ajax.php", R"({"success":false,"message":"Rayon inconnu"})");
    EXPECT_EQ(apiFailureOf(client->fetchInventoryArticlesData(QStringLiteral("rayons"))).message, QStringLiteral("Rayon inconnu"));
}

// Products and options share one admin path but have separate sentences, used when the refusal
// brings no message of its own.
TEST_F(CatalogAdminEndpoints, BrandCatalogueRefusalUsesItsSentence)
{
    server.onJson("GET", "/admin/ajax.php", R"({"success":false})");
    EXPECT_EQ(apiFailureOf(client->fetchUberBrandProducts(QStringLiteral("b"))).message,
              QStringLiteral("Chargement des produits Uber impossible."));
    EXPECT_EQ(apiFailureOf(client->fetchUberBrandOptions(QStringLiteral("b"))).message,
              QStringLiteral("Chargement des options Uber impossible."));
}

TEST_F(CatalogAdminEndpoints, StoreListAndItsReader)
{
    // The text entry is dropped, while the object with a numeric platform is kept as a store.
    server.onJson("GET", "/virtual_restaurants.php", R"({"ok":true,"token_error":" Jeton expiré ","items":[
        {"id":"3","uuid":" ","brand_uuid":"b-9","marque":"Deliveroo_FR","nom":"Burger","status":"Ouvert","action":" PAUSE "},
        "x",{"platform":12}]})");
    const auto status = runTask(client->fetchVirtualRestaurantsStatus());
    EXPECT_EQ(server.lastRequest()->rawTarget, "/virtual_restaurants.php?action=list");
    EXPECT_EQ(status.tokenError, QStringLiteral("Jeton expiré"));
    ASSERT_EQ(status.items.size(), 2);
    const P4VVirtualRestaurant &store = status.items[0];
    EXPECT_EQ(store.id, 3);
    EXPECT_EQ(store.brandUuid, QStringLiteral("b-9"));
    // The platform is derived from the brand text: "Deliveroo_FR" is reduced to the plain
    // lower-case name. The status label, by contrast, keeps its case.
    EXPECT_EQ(store.platform, QStringLiteral("deliveroo"));
    EXPECT_EQ(store.name, QStringLiteral("Burger"));
    EXPECT_EQ(store.statusLabel, QStringLiteral("Ouvert"));
    EXPECT_EQ(store.action, QStringLiteral("pause"));
    // A platform of 12 is not recognised, which leaves a store identical to a default one.
    EXPECT_EQ(status.items[1], P4VVirtualRestaurant());
    // The shorter call returns the same stores without the token error.
    EXPECT_EQ(runTask(client->fetchVirtualRestaurants()), status.items);

    server.onJson("GET", "/virtual_restaurants.php", R"({"ok":true,"items":{"a":{}}})");
    EXPECT_TRUE(runTask(client->fetchVirtualRestaurants()).isEmpty());
}

TEST(TablePlanRecords, TablesAreNormalised)
{
    struct Case {
        const char *json;
        std::int64_t covers, rotation, width, height;
    };
    // Covers of 3 or unreadable text fall back to 2, and the default height grows with the covers:
    // 100 for 2, 130 for 6, 163 for 10. An explicit width of 0 is kept. Angles are brought into 0
    // to 359, so -90 gives 270, 450 gives 90 and "360" gives 0, while 45 is not snapped to a right
    // angle.
    const std::vector<Case> cases{
        {R"({"covers":3})", 2, 0, 80, 100},        {R"({"covers":"6"})", 6, 0, 80, 130},
        {R"({"covers":"abc"})", 2, 0, 80, 100},    {R"({"covers":10,"width_px":0})", 10, 0, 0, 163},
        {R"({"rotation_deg":-90})", 2, 270, 80, 100}, {R"({"rotation_deg":450})", 2, 90, 80, 100},
        {R"({"rotation_deg":"360"})", 2, 0, 80, 100}, {R"({"rotation_deg":45})", 2, 45, 80, 100},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.json);
        const auto table = P4VTablePlanTable::fromApiJson(parseJson(testCase.json).as_object());
        EXPECT_EQ(table.covers, testCase.covers);
        EXPECT_EQ(table.rotationDeg, testCase.rotation);
        EXPECT_EQ(table.widthPx, testCase.width);
        EXPECT_EQ(table.heightPx, testCase.height);
    }
    const auto turned = P4VTablePlanTable::fromApiJson(parseJson(R"({"covers":6,"rotation_deg":90})").as_object());
    // A quarter turn swaps the sides: 80 by 130 is drawn as 130 by 80.
    EXPECT_EQ(turned.renderedSize(), QSizeF(130, 80));
    // The stored width may be 0, but the drawn size is at least 1.
    EXPECT_EQ(P4VTablePlanTable::fromApiJson(parseJson(R"({"width_px":0})").as_object()).renderedSize(), QSizeF(1, 100));
}

TEST(TablePlanRecords, StatusAndWaitingOrders)
{
    const auto read = [](const char *json) { return P4VTablePlanTable::fromApiJson(parseJson(json).as_object()); };
    // A missing, null, non-object or blank-label status all give the default status.
    for (const char *plain : {R"({})", R"({"status":null})", R"({"status":"x"})", R"({"status":{"label":"   "}})"}) {
        EXPECT_EQ(read(plain).status, P4VTablePlanStatus()) << plain;
    }
    EXPECT_EQ(read(R"({"status":{"tone":" Success "}})").status.tone, QStringLiteral("success"));

    // A table marked available that has an order not yet started is shown as waiting instead. The
    // negative checks below each alter one condition: preparation begun, another label, an order
    // status of 10, or an order id of 0.
    const P4VTablePlanStatus waiting{QStringLiteral("en attente"), QStringLiteral("danger")};
    EXPECT_EQ(read(R"({"status":{"label":"Disponible"},"order":{"id":5}})").status, waiting);
    EXPECT_NE(read(R"({"status":{"label":"Disponible"},"order":{"id":5,"status_preparation":1}})").status, waiting);
    EXPECT_NE(read(R"({"status":{"label":"Servie"},"order":{"id":5}})").status, waiting);
    EXPECT_NE(read(R"({"order":{"id":5,"status":10}})").status, waiting);
    EXPECT_NE(read(R"({"order":{"id":0}})").status, waiting);
    // An order sent as a list counts as no order.
    EXPECT_FALSE(read(R"({"order":[1]})").order.has_value());

    // A plan needs zones to place tables in, so the defaults apply when none can be read,
    // including a list that holds no objects.
    for (const char *zones : {R"({})", R"({"zones":"x"})", R"({"zones":[]})", R"({"zones":[1,"a"]})"}) {
        const auto plan = P4VTablePlanResult::fromApiJson(parseJson(zones));
        EXPECT_EQ(plan.zones, p4vDefaultTablePlanZones()) << zones;
        EXPECT_TRUE(plan.tables.isEmpty());
    }
}

TEST(DeliveryRecords, OrdersAndDriversAreRead)
{
    // order_id wins over id when filled, giving 42 rather than 9, while an empty one leaves 15. A
    // missing or blank address is built from zip and city, and a zip of zeros only is left out. A
    // pin made up of zeros and separators becomes empty.
    const auto result = P4VDeliveryMapResult::fromApiJson(parseJson(R"({"orders":[1,
        {"order_id":"","id":15,"zip":"75002","city":"Paris","pin_code":" 0-0 0 ","delivery_lat":"48,8566","delivery_lng":2.35},
        {"order_id":"42","id":9,"address":" ","zip":"00 000","city":"Paris","delivery_lat":null}],
        "drivers":[{"lat":0.0000005,"lng":2}],"drivers_pool":"x"})"));
    ASSERT_EQ(result.orders.size(), 2);
    EXPECT_EQ(result.orders[0].id, 15);
    EXPECT_EQ(result.orders[0].address, QStringLiteral("75002 Paris"));
    EXPECT_TRUE(result.orders[0].pinCode.isEmpty());
    EXPECT_DOUBLE_EQ(result.orders[0].deliveryLat, 48.8566);
    EXPECT_TRUE(result.orders[0].hasCoordinates());
    EXPECT_EQ(result.orders[1].id, 42);
    EXPECT_EQ(result.orders[1].address, QStringLiteral("Paris"));
    EXPECT_FALSE(result.orders[1].hasCoordinates());
    ASSERT_EQ(result.drivers.size(), 1);
    // A latitude this close to zero counts as unset, even though the longitude is 2.
    EXPECT_FALSE(result.drivers[0].hasCoordinates());
    EXPECT_TRUE(result.driversPool.isEmpty());
    // Without a driver user id of its own, the record takes the plain id.
    EXPECT_EQ(P4VDeliveryMapDriverUser::fromApiJson(parseJson(R"({"id":4})").as_object()).driverUserId, 4);
}

} // namespace
