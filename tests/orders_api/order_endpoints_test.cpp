// The order endpoints against the fake server: the request each one sends, the checks made
// before any request, how replies are read and the prints that follow an order change.
#include <QDeadlineTimer>
#include <QSettings>

#include "api/order_endpoints_types.h"
#include "api/preparation_zone.h"
#include "api/api_test_support.h"
#include "support/print_test_support.h"

using namespace p4v::test;
using namespace std::chrono_literals;

namespace {

// Lists and objects built outside the awaited expressions (g++ 12 rejects brace lists there).
template <typename... T> QList<std::int64_t> ids(T... values)
{
    // The cast is needed because a brace list refuses narrowing from a non-constant int type that
    // does not fit. ids() without arguments gives an empty list.
    return QList<std::int64_t>{static_cast<std::int64_t>(values)...};
}

// Throws when the text is not valid JSON or not an object, so a mistyped literal fails its test at
// once.
inline boost::json::object object(const char *json)
{
    return boost::json::parse(json).as_object();
}

using Call = std::function<QCoro::Task<>(P4VMobileApiClient &)>;

// One row of a request table: the call to make and the exact request it must produce. The call
// takes the client as a parameter, so a table can be built without binding to one.
struct RequestCase {
    const char *name;
    Call call;
    QByteArray method;
    QByteArray target; // path and query exactly as sent
    QByteArray body;   // JSON (compared in key order) or a urlencoded form
};

// Gives each test its own server and a client with the token "tok" and entreprise 7. That number
// appears in the admin addresses and in the key of the stored preparation zone.
class OrderEndpoints : public ::testing::Test {
protected:
    OrderEndpoints()
    {
        // One reply has to satisfy calls that read different keys, so it carries an order with id
        // 5, an order_id of 8 and a plain id of 11. Tests that care about the reply register their
        // own for the path.
        server.setFallback([](const RecordedRequest &) {
            return FakeResponse::json(R"({"ok":true,"order":{"id":5,"uuid":"u-5"},"order_id":8,"id":11})");
        });
    }
    // The zone is kept in QSettings, which outlives the fixture. Without this removal, zone 3
    // saved by the list test would change the zone 0 expected in a later run.
    ~OrderEndpoints() override { QSettings().remove(PreparationZonesClient::preferenceKey(7)); }

    // Compares one recorded request with its row. The first character of the expected body selects
    // the comparison: '{' means JSON, anything else, including an empty body, is compared byte for
    // byte.
    void expectRequest(const RequestCase &c, const RecordedRequest &request)
    {
        EXPECT_EQ(request.method, c.method) << c.name;
        EXPECT_EQ(request.rawTarget, c.target) << c.name;
        if (c.body.startsWith('{')) {
            // Parsing and serializing both sides removes differences in spacing but keeps the key
            // order, so a reordered body fails.
            EXPECT_EQ(text(parseJson(request.body)), text(parseJson(c.body))) << c.name;
            EXPECT_EQ(request.header("content-type"), "application/json; charset=utf-8") << c.name;
        } else {
            EXPECT_EQ(request.body, c.body) << c.name;
        }
    }

    // The client's initializer uses the server, so the server must stay declared first. Members
    // are built in this order and destroyed in reverse.
    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok"), 7);
};

TEST_F(OrderEndpoints, ListsAndReadsSendTheirQueries)
{
    // The first row passes a blank start, which drops the end date as well, and an offset of -5,
    // which becomes 0. A complete period is trimmed before it is encoded. For a single order a
    // non-blank uuid replaces the id, while a blank one falls back to id=42.
    const RequestCase cases[] = {
        {"orders without period", [](auto &c) -> QCoro::Task<> { co_await c.fetchOrders(20, QStringLiteral("  "), QStringLiteral("2024-01-01 00:00:00"), -5); },
         "GET", "/orders.php?limit=20&offset=0", ""},
        {"orders with period", [](auto &c) -> QCoro::Task<> { co_await c.fetchOrders(200, QStringLiteral("2024-01-01 04:00:00"), QStringLiteral(" 2024-01-02 04:00:00 "), 40); },
         "GET", "/orders.php?limit=200&offset=40&start_sql=2024-01-01+04%3A00%3A00&end_sql=2024-01-02+04%3A00%3A00", ""},
        {"order by id", [](auto &c) -> QCoro::Task<> { co_await c.fetchOrder(42, QStringLiteral("   ")); },
         "GET", "/order.php?id=42", ""},
        {"order by uuid", [](auto &c) -> QCoro::Task<> { co_await c.fetchOrder(42, QStringLiteral(" ab c/é ")); },
         "GET", "/order.php?uuid=ab+c%2F%C3%A9", ""},
        {"kitchen without zone", [](auto &c) -> QCoro::Task<> { co_await c.fetchPreparationOrders(); },
         "GET", "/prepare.php?limit=200&preparation_zone_id=0", ""},
        {"delivery", [](auto &c) -> QCoro::Task<> { co_await c.fetchDeliveryOrders(); },
         "GET", "/livraison.php?limit=200", ""},
        {"checkout options", [](auto &c) -> QCoro::Task<> { co_await c.fetchCheckoutOptions(); },
         "GET", "/settings.php?action=checkout_get", ""},
        {"customer search", [](auto &c) -> QCoro::Task<> { co_await c.searchCustomers(QStringLiteral(" Du pont ")); },
         "GET", "/customer_search.php?q=Du+pont&limit=8", ""},
        {"timeline", [](auto &c) -> QCoro::Task<> { co_await c.fetchOrderTimeline(9); },
         "GET", "/order_timeline.php?order_id=9&limit=300", ""},
        {"loyalty", [](auto &c) -> QCoro::Task<> { co_await c.fetchOrderLoyalty(9); },
         "GET", "/order_loyalty.php?order_id=9", ""},
    };
    for (const auto &c : cases) {
        // Clearing before each call makes the count below belong to this row alone. A call that
        // sent two requests, or none, would fail by name.
        server.clearRequests();
        runTask(c.call(*client));
        ASSERT_EQ(server.requests().size(), 1) << c.name;
        // value(0) returns a default request instead of failing on an empty list, though the
        // assertion above has already checked the size.
        expectRequest(c, server.requests().value(0));
    }

    // The same call as the "kitchen without zone" row, now with zone 3 saved for entreprise 7. The
    // query changes from 0 to 3 without any argument, so the zone is read at call time.
    PreparationZonesClient::setDevicePreparationZone(7, 3);
    server.clearRequests();
    runTask(client->fetchPreparationOrders());
    EXPECT_EQ(server.lastRequest()->rawTarget, "/prepare.php?limit=200&preparation_zone_id=3");
}

// Covers the JSON and form bodies of calls that change an order or ask for a quote. The optional
// print callbacks are left empty, as the print behaviour has its own fixture.
TEST_F(OrderEndpoints, ChangesSendTheirBodies)
{
    // Trimming differs by field and the table fixes it. The note "  sans sel " is sent as "sans
    // sel" and the payment words are also lowercased, but the cancel reason " Rupture " and the
    // price " 12,50" go out unchanged. Leaving out the options sends an empty list, while
    // std::nullopt sends preserve_options instead. Both "DBU " and "dpd" become the mode "del".
    // Photos are sent as data addresses, where "abc" encodes to YWJj, and a file name without an
    // extension counts as JPEG.
    const RequestCase cases[] = {
        {"status", [](auto &c) -> QCoro::Task<> { co_await c.updateOrderStatus(9, 3, {}); },
         "POST", "/order_status.php", R"({"order_id":9,"status":3})"},
        {"preparation", [](auto &c) -> QCoro::Task<> { co_await c.updateOrderPreparation(9); },
         "POST", "/order_status.php", R"({"order_id":9,"preparation_only":1,"status_preparation":2})"},
        {"zone done", [](auto &c) -> QCoro::Task<> { co_await c.completeOrderPreparationZone(9, 4); },
         "POST", "/order_status.php", R"({"order_id":9,"status":4,"preparation_zone_id":4})"},
        {"priority", [](auto &c) -> QCoro::Task<> { co_await c.setPreparePriority(9, true); },
         "POST", "/order_prepare_priority.php", R"({"order_id":9,"priority":1})"},
        {"delay", [](auto &c) -> QCoro::Task<> { co_await c.delayOrder(9, 15); },
         "POST", "/order_delay.php", R"({"order_id":9,"delay_minutes":15})"},
        {"prepared line", [](auto &c) -> QCoro::Task<> { co_await c.toggleOrderPreparedItem(9, 31, false); },
         "POST", "/order_item_prepare.php", R"({"order_id":9,"product_id":31,"prepared":0})"},
        {"uber cancel", [](auto &c) -> QCoro::Task<> { co_await c.cancelUberOrder(9, QStringLiteral(" Rupture ")); },
         "POST", "/order_uber_cancel.php", R"({"order_id":9,"reason":" Rupture "})"},
        {"ready photo", [](auto &c) -> QCoro::Task<> { co_await c.uploadOrderReadyPhoto(9, "abc", QStringLiteral("image/jpeg")); },
         "POST", "/order_ready_photo.php", R"({"order_id":9,"photo_base64":"data:image/jpeg;base64,YWJj"})"},
        {"delivery photo", [](auto &c) -> QCoro::Task<> { co_await c.uploadOrderDeliveryPhoto(9, "abc", QStringLiteral("image/png")); },
         "POST", "/order_ready_photo.php", R"({"order_id":9,"photo_kind":"delivery","photo_base64":"data:image/png;base64,YWJj"})"},
        {"add line", [](auto &c) -> QCoro::Task<> { co_await c.addOrderItem(9, 12, 2, ids(4, 5), QStringLiteral("  sans sel "), {}); },
         "POST", "/order_item_add.php", R"({"order_id":9,"article_id":12,"quantity":2,"option_ids":[4,5],"note":"sans sel"})"},
        {"update line, options default", [](auto &c) -> QCoro::Task<> { co_await c.updateOrderItem(9, 31, 3, QStringLiteral(" x ")); },
         "POST", "/order_item_update.php", R"({"order_id":9,"product_id":31,"quantity":3,"option_ids":[],"note":"x"})"},
        {"update line, options kept", [](auto &c) -> QCoro::Task<> { co_await c.updateOrderItem(9, 31, 3, QStringLiteral("x"), std::nullopt); },
         "POST", "/order_item_update.php", R"({"order_id":9,"product_id":31,"quantity":3,"preserve_options":true,"note":"x"})"},
        {"custom line", [](auto &c) -> QCoro::Task<> { co_await c.addCustomOrderItem(9, QStringLiteral(" Menu "), QStringLiteral(" 12,50"), QStringLiteral("10"), 1, ids(2, 3), {}); },
         "POST", "/order_custom_item_add.php", R"({"order_id":9,"name":"Menu","price":" 12,50","vat":"10","quantity":1,"preparation_zone_ids":[2,3]})"},
        {"delete line", [](auto &c) -> QCoro::Task<> { co_await c.deleteOrderItem(9, 31, {}); },
         "POST", "/order_item_delete.php", R"({"order_id":9,"product_id":31})"},
        {"payment", [](auto &c) -> QCoro::Task<> { co_await c.saveOrderPayment(9, QStringLiteral(" Pay "), QStringLiteral(" CB "), QStringLiteral("Total"), 12.5); },
         "POST", "/order_payment.php", R"({"order_id":9,"operation":"pay","payment_method":"cb","amount_type":"total","amount":12.5,"amount_given":0.0})"},
        {"customer", [](auto &c) -> QCoro::Task<> { co_await c.updateOrderCustomer(9, 4, QStringLiteral(" Ana "), QStringLiteral("Dupont"), QStringLiteral("06 12"), QStringLiteral("1 rue A&B"), QString(), QStringLiteral("75001"), QStringLiteral("Paris"), QStringLiteral("France"), QStringLiteral("porte 2 ")); },
         "POST", "/order_customer_update.php", "order_id=9&customer_id=4&first_name=Ana&last_name=Dupont&phone=06+12&adresse=1+rue+A%26B&complement=&zip=75001&city=Paris&pays=France&note=porte+2"},
        {"covers", [](auto &c) -> QCoro::Task<> { co_await c.updateOrderCovers(9, 4); },
         "POST", "/order_covers.php", R"({"order_id":9,"cover_count":4})"},
        {"mode dbu", [](auto &c) -> QCoro::Task<> { co_await c.updateOrderMode(9, QStringLiteral("DBU "), object(R"({"request_id":"r"})")); },
         "POST", "/order_mode.php", R"({"order_id":9,"mode":"del","checkout":{"request_id":"r"}})"},
        {"mode dpd", [](auto &c) -> QCoro::Task<> { co_await c.updateOrderMode(9, QStringLiteral("dpd"), {}); },
         "POST", "/order_mode.php", R"({"order_id":9,"mode":"del","checkout":{}})"},
        {"mode sp", [](auto &c) -> QCoro::Task<> { co_await c.updateOrderMode(9, QStringLiteral(" SP"), {}); },
         "POST", "/order_mode.php", R"({"order_id":9,"mode":"sp","checkout":{}})"},
        {"new order, blank service start", [](auto &c) -> QCoro::Task<> { co_await c.createNewOrder(object(R"({"request_id":"r","mode":"sp"})"), QStringLiteral("   ")); },
         "POST", "/order_new.php", R"({"dbt_service":"04:00:00","checkout":{"request_id":"r","mode":"sp"}})"},
        {"new order, service start", [](auto &c) -> QCoro::Task<> { co_await c.createNewOrder({}, QStringLiteral("05:30:00")); },
         "POST", "/order_new.php", R"({"dbt_service":"05:30:00","checkout":{}})"},
        {"scan png", [](auto &c) -> QCoro::Task<> { co_await c.scanNewOrder(QStringLiteral("req"), QStringLiteral("TICKET.PNG"), "abc"); },
         "POST", "/order_new.php", R"({"scan":{"request_id":"req","photo_base64":"data:image/png;base64,YWJj"}})"},
        {"scan without extension", [](auto &c) -> QCoro::Task<> { co_await c.scanNewOrder(QStringLiteral("req"), QStringLiteral("ticket"), "abc"); },
         "POST", "/order_new.php", R"({"scan":{"request_id":"req","photo_base64":"data:image/jpeg;base64,YWJj"}})"},
        {"scan webp", [](auto &c) -> QCoro::Task<> { co_await c.scanNewOrder(QStringLiteral("req"), QStringLiteral("a.b.WebP"), "abc"); },
         "POST", "/order_new.php", R"({"scan":{"request_id":"req","photo_base64":"data:image/webp;base64,YWJj"}})"},
        {"delivery quote", [](auto &c) -> QCoro::Task<> { co_await c.fetchDeliveryQuote(QStringLiteral(" 1 rue "), QStringLiteral("75001"), QStringLiteral(" Paris"), QStringLiteral("France")); },
         "POST", "/delivery_quote.php", "adresse=1+rue&zip=75001&city=Paris&pays=France"},
        {"merge choices", [](auto &c) -> QCoro::Task<> { co_await c.orderMergeChoices(9); },
         "POST", "/order_merge.php", R"({"action":"destinations","source_id":9})"},
        {"merge", [](auto &c) -> QCoro::Task<> { co_await c.mergeOrder(9, 10); },
         "POST", "/order_merge.php", R"({"action":"merge","source_id":9,"destination_id":10})"},
        {"delete", [](auto &c) -> QCoro::Task<> { co_await c.deleteOrder(9); },
         "POST", "/order_delete.php", R"({"order_id":9})"},
        {"loyalty connect", [](auto &c) -> QCoro::Task<> { co_await c.connectOrderLoyaltyCustomer(9, QStringLiteral(" 0612345678 ")); },
         "POST", "/order_loyalty.php", R"({"action":"connect_customer","order_id":9,"phone":"0612345678"})"},
        {"loyalty disconnect", [](auto &c) -> QCoro::Task<> { co_await c.disconnectOrderLoyaltyCustomer(9); },
         "POST", "/order_loyalty.php", R"({"action":"disconnect_customer","order_id":9})"},
        {"loyalty discount", [](auto &c) -> QCoro::Task<> { co_await c.saveOrderLoyaltyDiscount(9, QStringLiteral("percent"), QStringLiteral("product"), 31, 10.0); },
         "POST", "/order_loyalty.php", R"({"action":"discount","order_id":9,"discount_type":"percent","scope":"product","product_id":31,"value":10.0})"},
        {"loyalty discount removal", [](auto &c) -> QCoro::Task<> { co_await c.deleteOrderLoyaltyDiscount(9, 77); },
         "POST", "/order_loyalty.php", R"({"action":"delete_discount","order_id":9,"discount_id":77})"},
        {"loyalty reward", [](auto &c) -> QCoro::Task<> { co_await c.redeemOrderLoyaltyReward(9, 5, ids(1), {}); },
         "POST", "/order_loyalty.php", R"({"action":"redeem_reward","order_id":9,"reward_id":5,"option_ids":[1]})"},
    };
    for (const auto &c : cases) {
        server.clearRequests();
        runTask(c.call(*client));
        ASSERT_EQ(server.requests().size(), 1) << c.name;
        // The fallback reply lets each of these calls succeed, so what is tested here is the
        // request and not how its answer is read.
        expectRequest(c, server.requests().value(0));
    }
}

// These actions go through the admin page with a form body. The action is chosen by the f
// parameter, and the entreprise number travels in the address.
TEST_F(OrderEndpoints, AdminAjaxActionsSendTheirForms)
{
    // Item lists are sent as JSON text inside the form, so [31,32] is encoded as %5B31%2C32%5D.
    // Amounts get two decimals: 12.5 becomes 12.50 and 20 becomes 20.00. The route drops the 0
    // from 12, 0, 15, 12 but keeps the repeated 12 and the order. Driver 0 is accepted, whereas -1
    // is refused by the local checks.
    const RequestCase cases[] = {
        {"quote", [](auto &c) -> QCoro::Task<> { co_await c.quoteSelectedPayment(9, ids(31, 32)); },
         "POST", "/admin/ajax.php?f=ajax_order_payment_save.php&entreprise=7", "commande=9&operation=quote_items&selected_items=%5B31%2C32%5D"},
        {"selected payment", [](auto &c) -> QCoro::Task<> { co_await c.saveSelectedPayment(9, ids(31), QStringLiteral("k1"), QStringLiteral("cb"), 12.5, 20); },
         "POST", "/admin/ajax.php?f=ajax_order_payment_save.php&entreprise=7", "commande=9&operation=payment&amount_type=items&selected_items=%5B31%5D&payment_request_key=k1&payment_method=cb&amount_specific=12.50&amount_given=20.00"},
        {"driver", [](auto &c) -> QCoro::Task<> { co_await c.assignDeliveryOrderDriver(9, 0); },
         "POST", "/admin/ajax.php?f=ajax_livraison_assign_driver.php&entreprise=7", "order_id=9&driver_user_id=0"},
        {"route", [](auto &c) -> QCoro::Task<> { co_await c.reorderDeliveryDriverOrders(3, ids(12, 0, 15, 12)); },
         "POST", "/admin/ajax.php?f=ajax_livraison_assign_driver.php&entreprise=7", "driver_user_id=3&order_ids=12%2C15%2C12"},
        {"table free", [](auto &c) -> QCoro::Task<> { co_await c.markTablePlanOrderAvailable(9); },
         "POST", "/admin/ajax.php?f=ajax_table_plan_mark_available.php&entreprise=7", "order_id=9"},
        {"table served", [](auto &c) -> QCoro::Task<> { co_await c.markTablePlanOrderServed(9); },
         "POST", "/admin/ajax.php?f=ajax_table_plan_mark_served.php&entreprise=7", "order_id=9"},
        {"table ready", [](auto &c) -> QCoro::Task<> { co_await c.markTablePlanOrderReady(9); },
         "POST", "/admin/ajax.php?f=ajax_table_plan_mark_served.php&entreprise=7", "order_id=9&target=ready"},
        {"table open", [](auto &c) -> QCoro::Task<> { co_await c.openTablePlanOrder(4); },
         "POST", "/admin/ajax.php?f=ajax_table_plan_open_order.php&entreprise=7", "table_id=4"},
        {"table assign", [](auto &c) -> QCoro::Task<> { co_await c.assignOrderToTable(9, QStringLiteral(" 12 ")); },
         "POST", "/admin/ajax.php?f=ajax_order_assign_table.php&entreprise=7", "order_id=9&table_number=12"},
    };
    for (const auto &c : cases) {
        server.clearRequests();
        runTask(c.call(*client));
        // Filtered by path, unlike the two tests above, so a request to another path during the
        // call would not disturb the count.
        const auto sent = server.requestsTo(QStringLiteral("/admin/ajax.php"));
        ASSERT_EQ(sent.size(), 1) << c.name;
        expectRequest(c, sent.value(0));
    }
}

// These arguments can be judged without the server. The test pairs each one with its sentence and
// then proves that nothing was sent during the whole series.
TEST_F(OrderEndpoints, LocalChecksFailBeforeAnyRequest)
{
    struct Case {
        const char *name;
        Call call;
        const char *message;
    };
    // The limits are tested just outside the valid range: one byte above 5 MiB, driver -1, and
    // order or driver 0. The route list holds 0 and -4, so it is not empty as passed but has
    // nothing left after the invalid ids are dropped.
    const Case cases[] = {
        {"web mode", [](auto &c) -> QCoro::Task<> { co_await c.updateOrderMode(9, QStringLiteral("web"), {}); }, "Mode de commande invalide."},
        {"scan too big", [](auto &c) -> QCoro::Task<> { co_await c.scanNewOrder(QStringLiteral("r"), QStringLiteral("a.jpg"), QByteArray(5 * 1024 * 1024 + 1, 'x')); }, "La photo du ticket dépasse 5 Mo."},
        {"driver order 0", [](auto &c) -> QCoro::Task<> { co_await c.assignDeliveryOrderDriver(0, 3); }, "Paramètres d’assignation invalides."},
        {"driver -1", [](auto &c) -> QCoro::Task<> { co_await c.assignDeliveryOrderDriver(9, -1); }, "Paramètres d’assignation invalides."},
        {"route driver 0", [](auto &c) -> QCoro::Task<> { co_await c.reorderDeliveryDriverOrders(0, ids(1)); }, "Livreur invalide."},
        {"route empty", [](auto &c) -> QCoro::Task<> { co_await c.reorderDeliveryDriverOrders(3, ids(0, -4)); }, "Aucune commande à réorganiser."},
        {"free 0", [](auto &c) -> QCoro::Task<> { co_await c.markTablePlanOrderAvailable(0); }, "Commande invalide."},
        {"served 0", [](auto &c) -> QCoro::Task<> { co_await c.markTablePlanOrderServed(0); }, "Commande invalide."},
        {"ready -2", [](auto &c) -> QCoro::Task<> { co_await c.markTablePlanOrderReady(-2); }, "Commande invalide."},
        {"table blank", [](auto &c) -> QCoro::Task<> { co_await c.assignOrderToTable(9, QStringLiteral("  ")); }, "Paramètres invalides."},
        {"table order 0", [](auto &c) -> QCoro::Task<> { co_await c.assignOrderToTable(0, QStringLiteral("12")); }, "Paramètres invalides."},
    };
    for (const auto &c : cases) {
        const auto error = apiFailureOf(c.call(*client));
        EXPECT_EQ(error.message, QString::fromUtf8(c.message)) << c.name;
        // A status code would mean that a server had answered. Its absence marks the failure as
        // local.
        EXPECT_FALSE(error.statusCode.has_value()) << c.name;
    }
    // A blank search is not an error: it gives an empty list, also without a request.
    EXPECT_TRUE(runTask(client->searchCustomers(QStringLiteral("   "))).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());

    // Exactly 5 MiB is accepted.
    runTask(client->scanNewOrder(QStringLiteral("r"), QStringLiteral("a.jpg"), QByteArray(5 * 1024 * 1024, 'x')));
    // No request was recorded up to here, so 1 is the accepted scan itself. Together with the
    // refused row this fixes the limit between 5,242,880 and 5,242,881 bytes.
    EXPECT_EQ(server.requests().size(), 1);
}

// Odd but usable replies are read as far as possible, while an answer that lacks what the caller
// needs must fail even though its status is successful.
TEST_F(OrderEndpoints, RepliesAreReadLeniently)
{
    // One reply serves both actions of this path: the choices read the destinations and the merge
    // reads the id, here given as text.
    server.onJson("POST", "/order_merge.php",
                  R"({"ok":true,"destinations":[{"id":3,"label":"T3"},4],"source_block_reason":"Payée","id":"12"})");
    const auto choices = runTask(client->orderMergeChoices(9));
    ASSERT_EQ(choices.destinations.size(), 2u);
    EXPECT_EQ(text(choices.destinations[0]), R"({"id":3,"label":"T3"})");
    // The entry 4 is not an object, but it keeps its place as an empty one, so the list still has
    // two entries.
    EXPECT_TRUE(choices.destinations[1].empty());
    EXPECT_EQ(choices.sourceBlockReason, QStringLiteral("Payée"));
    // The text "12" is read as the number 12.
    EXPECT_EQ(runTask(client->mergeOrder(9, 3)), 12);

    server.onJson("GET", "/customer_search.php", R"({"ok":true,"customers":[{"id":4,"first_name":"Ana"},"x",null]})");
    // Unlike the destinations, customers that are not objects are dropped: of three entries one
    // remains.
    EXPECT_EQ(runTask(client->searchCustomers(QStringLiteral("ana"))).size(), 1);
    // Events given as an object where a list is expected count as no events.
    server.onJson("GET", "/order_timeline.php", R"({"ok":true,"events":{"a":1}})");
    EXPECT_TRUE(runTask(client->fetchOrderTimeline(9)).isEmpty());

    // A reply without an order gives an Order with id 0 instead of an exception, so callers of
    // fetchOrder() cannot take a returned order as proof that it exists.
    server.onJson("GET", "/order.php", R"({"ok":true})");
    EXPECT_EQ(runTask(client->fetchOrder(42)).id, 0);
    // This call uses /order_status.php, which has no reply of its own here, so the id 5 comes from
    // the fallback.
    EXPECT_EQ(runTask(client->updateOrderPreparation(9)).id, 5);

    server.onJson("GET", "/settings.php", R"({"ok":true,"checkout":{"checkout_ask_table":true}})");
    // The nested checkout object is returned, not the reply around it.
    EXPECT_EQ(text(runTask(client->fetchCheckoutOptions())), R"({"checkout_ask_table":true})");

    // Answers that look successful but are not.
    server.onJson("POST", "/admin/ajax.php", R"({"ok":1,"payment_id":3})");
    // The payment_id in the reply does not make it a payment: this call reports an invalid answer,
    // so a caller never counts such a payment as done.
    EXPECT_EQ(apiFailureOf(client->saveSelectedPayment(9, ids(31), "k", "cb", 1, 1)).message,
              QStringLiteral("Réponse de paiement invalide."));
    server.onJson("POST", "/admin/ajax.php", R"({"ok":true})");
    // Opening a table is useful only with an order number, so {"ok":true} alone is a failure. The
    // next reply shows that the number may be text: "17" gives 17.
    EXPECT_EQ(apiFailureOf(client->openTablePlanOrder(4)).message, QStringLiteral("Commande introuvable."));
    server.onJson("POST", "/admin/ajax.php", R"({"ok":true,"order_id":"17"})");
    EXPECT_EQ(runTask(client->openTablePlanOrder(4)), 17);
}

// The client remembers the quote of the last successful creation together with its order id.
// Keeping the two together lets a caller check that the quote belongs to the order it is showing.
TEST_F(OrderEndpoints, EachCreationKeepsItsDeliveryQuoteWithItsOrder)
{
    // Before any creation the id is 0 and the quote is empty.
    EXPECT_EQ(client->lastCreatedOrderQuote().orderId, 0);
    EXPECT_TRUE(client->lastCreatedOrderQuote().quote.empty());
    server.onJson("POST", "/order_new.php",
                  R"({"ok":true,"order":{"id":31},"delivery_quote":{"ok":true,"message":"Livraison 3.50 €"}})");
    // A blank service start is replaced by 04:00:00, which the next line reads from the body that
    // was sent.
    EXPECT_EQ(runTask(client->createNewOrder(boost::json::object(), QStringLiteral(" "))).id, 31);
    EXPECT_EQ(parseJson(server.lastRequest()->body).at("dbt_service").as_string(), "04:00:00");
    EXPECT_EQ(client->lastCreatedOrderQuote().orderId, 31);
    // The quote object is kept whole, including its own ok and message.
    EXPECT_EQ(text(client->lastCreatedOrderQuote().quote), R"({"ok":true,"message":"Livraison 3.50 €"})");
    // The next creation replaces it, also with none.
    server.onJson("POST", "/order_new.php", R"({"ok":true,"order":{"id":32},"delivery_quote":"none"})");
    runTask(client->createNewOrder(boost::json::object(), QStringLiteral("05:00:00")));
    // The id moves on to 32 although this reply has no usable quote: "none" is text and not an
    // object, so the quote becomes empty. Keeping the old one would attach order 31's quote to
    // order 32.
    EXPECT_EQ(client->lastCreatedOrderQuote().orderId, 32);
    EXPECT_TRUE(client->lastCreatedOrderQuote().quote.empty());
    // A refused creation leaves the last one as it was.
    server.onJson("POST", "/order_new.php", R"({"ok":false,"message":"Caisse fermée"})", 409);
    // The reply with status 409 fails with the server's sentence, and the stored id must still be
    // 32 afterwards.
    EXPECT_EQ(apiFailureOf(client->createNewOrder(boost::json::object(), QString())).message, QStringLiteral("Caisse fermée"));
    EXPECT_EQ(client->lastCreatedOrderQuote().orderId, 32);
}

// Order changes whose reply asks for a kitchen ticket start it without waiting; a print failure
// reaches onPrintNotice only.
class PrintAfterChange : public OrderEndpoints {
protected:
    // Kept in the fixture because the port is used twice: in the print plan, and in the expected
    // failure message. It is declared before the constructor body runs, which reads it.
    const int refused = refusedPort();

    PrintAfterChange()
    {
        // The plan sends the ticket to a printer that refuses the connection.
        const QByteArray plan = QByteArrayLiteral(R"({"ok":true,"mode":"ip","escpos_base64":"QUJD","ip_printers":[{"host":"127.0.0.1","port":)")
            + QByteArray::number(refused) + QByteArrayLiteral(R"(,"name":"Cuisine"}]})");
        // The plan is built by hand around the port, since a raw string literal cannot contain a
        // value known at run time.
        server.onJson("POST", "/order_print.php", plan);
    }

    // Returns the parsed bodies of the print requests recorded since the last clearing. It does
    // not wait, so call it after waitForNotice() when a print is expected.
    QList<boost::json::object> printRequests()
    {
        QList<boost::json::object> bodies;
        for (const auto &request : server.requestsTo(QStringLiteral("/order_print.php")))
            bodies << parseJson(request.body).as_object();
        return bodies;
    }

    // Drives the event loop until a notice arrived.
    bool waitForNotice(int timeoutMs = 10000)
    {
        // The print continues on this thread's event loop after the order call has returned, so
        // the loop has to be driven here in slices of up to 20 ms. A notice already in the list
        // ends the wait at once, which is why a repeated wait needs notices.clear() first.
        QDeadlineTimer deadline(timeoutMs);
        while (notices.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // False means that the deadline passed without a notice, and the calling test then stops
        // at its ASSERT_TRUE.
        return !notices.isEmpty();
    }

    P4VPrintNoticeCallback recorder()
    {
        // The callback captures the fixture and can run after the order call has finished. Tests
        // that start a print wait for its notice, so that it does not arrive after the fixture is
        // gone.
        return [this](const QString &message, P4VNoticeTone tone) { notices.append({message, tone}); };
    }

    RawPrintPolicyScope policy;
    QList<std::pair<QString, P4VNoticeTone>> notices;
};

TEST_F(PrintAfterChange, StatusReplyAskingForThePreparationTicketPrintsItAndReportsTheFailure)
{
    // Both reasons to print are present. The full preparation ticket wins, and the change number
    // 12 is neither sent along nor printed separately.
    server.onJson("POST", "/order_status.php",
                  R"({"ok":true,"order":{"id":9},"print_on_preparation":true,"preparation_change_print":{"id":12}})");
    const Order order = runTask(client->updateOrderStatus(9, 2, recorder()));
    // The order is returned normally although its print is going to fail: the failure reaches the
    // callback and is not thrown from the status change.
    EXPECT_EQ(order.id, 9);
    // The notice comes at the end of the print attempt, so once it is there the print request has
    // been recorded.
    ASSERT_TRUE(waitForNotice());
    const auto bodies = printRequests();
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(p4vString(bodies[0].at("context")), QStringLiteral("preparation"));
    // With context "preparation" and no change id, the request asks for the whole ticket and not
    // for one change.
    EXPECT_FALSE(bodies[0].contains("preparation_change_id"));
    EXPECT_EQ(p4vInt(bodies[0].at("order_id")), 9);
    // The message starts with the printer's name from the plan and ends with the port that
    // refused.
    EXPECT_EQ(notices.value(0).first,
              QStringLiteral("Cuisine — Connexion refusée sur le port ") + QString::number(refused) + QLatin1Char('.'));
    EXPECT_EQ(notices.value(0).second, P4VNoticeTone::danger);
}

// The counterpart of the test above: the number 1 in place of true is not accepted as the flag.
// The reply then falls through to its change number, and ticket 12 is requested.
TEST_F(PrintAfterChange, OnlyATrueFlagAsksForThePreparationTicket)
{
    server.onJson("POST", "/order_status.php",
                  R"({"ok":true,"order":{"id":9},"print_on_preparation":1,"preparation_change_print":{"id":12}})");
    runTask(client->updateOrderStatus(9, 2, recorder()));
    ASSERT_TRUE(waitForNotice());
    const auto bodies = printRequests();
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(p4vInt(bodies[0].at("preparation_change_id")), 12);
}

// Four calls that alter an order's lines share one rule: a change id above 0 prints that change,
// and 0 prints nothing. Each case is run with both replies.
TEST_F(PrintAfterChange, ChangeTicketsFollowThePreparationChangeId)
{
    struct Case {
        const char *name;
        Call call;
        QByteArray path;
    };
    // recorder() is called inside each lambda, so each run passes a fresh callback that writes to
    // the same list.
    const Case cases[] = {
        {"add", [this](auto &c) -> QCoro::Task<> { co_await c.addOrderItem(9, 1, 1, ids(), {}, recorder()); }, "/order_item_add.php"},
        {"custom", [this](auto &c) -> QCoro::Task<> { co_await c.addCustomOrderItem(9, "x", "1", "10", 1, ids(), recorder()); }, "/order_custom_item_add.php"},
        {"delete", [this](auto &c) -> QCoro::Task<> { co_await c.deleteOrderItem(9, 1, recorder()); }, "/order_item_delete.php"},
        {"reward", [this](auto &c) -> QCoro::Task<> { co_await c.redeemOrderLoyaltyReward(9, 1, ids(), recorder()); }, "/order_loyalty.php"},
    };
    for (const auto &c : cases) {
        // No change to print: no print request at all.
        server.onJson("POST", QString::fromLatin1(c.path), R"({"ok":true,"order":{"id":9},"preparation_change_print":{"id":0}})");
        server.clearRequests();
        runTask(c.call(*client));
        // Lets events already queued run before the check, since a print is started without
        // waiting and might not show directly after the call.
        QCoreApplication::processEvents();
        EXPECT_TRUE(printRequests().isEmpty()) << c.name;

        server.onJson("POST", QString::fromLatin1(c.path), R"({"ok":true,"order":{"id":9},"preparation_change_print":{"id":"12"}})");
        // Both records are cleared between the two halves, so the notice and the single request
        // found below come from the second reply.
        notices.clear();
        server.clearRequests();
        runTask(c.call(*client));
        ASSERT_TRUE(waitForNotice()) << c.name;
        const auto bodies = printRequests();
        ASSERT_EQ(bodies.size(), 1) << c.name;
        // The id arrived as the text "12" and is compared as a number, so the text form must also
        // count as a change to print.
        EXPECT_EQ(p4vInt(bodies[0].at("preparation_change_id")), 12) << c.name;
        // The danger tone shows that the failed print was reported through this call's callback,
        // even though the order change itself succeeded.
        EXPECT_EQ(notices.value(0).second, P4VNoticeTone::danger) << c.name;
    }
}

} // namespace
