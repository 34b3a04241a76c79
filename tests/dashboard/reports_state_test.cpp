// The reports' loads against the fake server, with short limits: pages and their offsets,
// duplicates, the listing's fallback and cut-off, the full records' retries and cut-off, a whole
// refresh, a period handed over during a refresh, and the breakdowns.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <boost/json.hpp>
#include <QElapsedTimer>
#include <QTest>

#include "api/mobile_api_client.h"
#include "dashboard/reports_state.h"
#include "support/coro.h"
#include "support/fake_server.h"

using namespace std::chrono_literals;

namespace p4v::test {
namespace {

// Builds one page of the listing with consecutive ids from firstId and uuids of the form "u<id>".
// Each order holds a single item priced at the order's amount, so ordersJson(300, 2, 1, 25) gives
// orders 300 and 301 at 25 each. By default the orders are paid, at 10.
QByteArray ordersJson(int firstId, int count, std::int64_t paymentStatus = 1, double amount = 10)
{
    boost::json::array orders;
    for (int i = 0; i < count; ++i) {
        const int id = firstId + i;
        orders.push_back(boost::json::object{{"id", id},
                                             {"uuid", "u" + std::to_string(id)},
                                             {"amount", amount},
                                             {"payment_status", paymentStatus},
                                             {"type", "caisse"},
                                             {"items", boost::json::array{boost::json::object{
                                                           {"name", "Burger"}, {"quantity", 1}, {"unit_price", amount}}}}});
    }
    return QByteArray::fromStdString(boost::json::serialize(boost::json::object{{"ok", true}, {"orders", orders}}));
}

// The full record is deliberately thinner than the listed one: its amount is fixed at 10 and it
// has no items. Tests use both differences to tell which of the two copies a figure or a name came
// from.
QByteArray orderJson(int id, const char *preparation)
{
    return QByteArray::fromStdString(boost::json::serialize(boost::json::object{
        {"ok", true}, {"order", boost::json::object{{"id", id}, {"uuid", "u" + std::to_string(id)}, {"amount", 10},
                                                    {"payment_status", 1}, {"preparation_duration", preparation}}}}));
}

// A query value as the server reads it: "+" is a space.
QString queryValue(const RecordedRequest &request, const char *key)
{
    // QUrlQuery decodes percent escapes but leaves "+" alone, hence the replacement after
    // decoding. Without it a start such as "2024-05-10 04:00:00" could arrive with a "+" in the
    // middle and match none of the expected strings.
    return request.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' '));
}

int offsetOf(const RecordedRequest &request)
{
    // A missing offset reads as an empty string, which toInt turns into 0, so a request without
    // one counts as the first page.
    return request.query.queryItemValue(QStringLiteral("offset")).toInt();
}

// Gives each test its own server, client and limits. Tests copy or change the limits before a call
// to provoke one cut-off at a time.
class ReportsLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->restoreToken(QStringLiteral("tok"));
        // These two limits are far above what the fake server needs when it does not delay, so
        // only tests that lower them meet a cut-off.
        limits.listingLimit = 1500ms;
        limits.detailLimit = 1500ms;
        // The waits between attempts are multiples of this step. At 1 ms an order that fails all
        // its attempts costs tens of milliseconds, not the length of a real back-off.
        limits.retryStep = 1ms;
    }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    ReportsLimits limits;
    // A service day runs from 04:00 to 03:59:59 the next morning, so the range touches two
    // calendar dates.
    const ReportRangeSql range{QStringLiteral("2024-05-10 04:00:00"), QStringLiteral("2024-05-11 03:59:59")};
};

} // namespace

TEST_F(ReportsLoad, PagesOfThreeHundredWithOffsetsAndNoDuplicates)
{
    server.on("GET", "/orders.php", [](const RecordedRequest &request) {
        // A full first page, then a short one repeating the last order with new content.
        if (offsetOf(request) == 0)
            return FakeResponse::json(ordersJson(1, 300));
        // The second page holds orders 300 and 301. Order 300 was already on the first page at 10
        // and comes back at 25, as happens when the listing shifts between two requests. Two
        // orders are fewer than a page of 300, so paging ends here.
        return FakeResponse::json(ordersJson(300, 2, 1, 25));
    });
    const QList<Order> orders = runTask(ReportsState::fetchAllOrdersInRange(client, range, limits, {}));
    const QList<RecordedRequest> asked = server.requestsTo(QStringLiteral("/orders.php"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(offsetOf(asked[0]), 0);
    // The second offset is the number of orders already asked for, a whole page of 300, and is not
    // reduced by duplicates.
    EXPECT_EQ(offsetOf(asked[1]), 300);
    EXPECT_EQ(asked[1].query.queryItemValue(QStringLiteral("limit")), QStringLiteral("300"));
    EXPECT_EQ(queryValue(asked[1], "start_sql"), range.start);
    // 300 orders plus 2, less the repeated one, leaves 301.
    ASSERT_EQ(orders.size(), 301);
    EXPECT_EQ(orders[299].id, 300);
    EXPECT_EQ(orders[299].amount, 25); // its place, its last content
    EXPECT_EQ(orders[300].id, 301);

    // Never more than the page limit.
    server.clearRequests();
    // Every page is full and brings new ids: offset 0 gives orders 1 and 2, offset 2 gives 3 and
    // 4, offset 4 gives 5 and 6. No short page ever ends the paging, so only the page limit can.
    server.on("GET", "/orders.php", [](const RecordedRequest &request) {
        return FakeResponse::json(ordersJson(offsetOf(request) + 1, 2));
    });
    ReportsLimits small = limits;
    small.pageSize = 2;
    small.maxPages = 3;
    // Three pages of two orders give 6. Reaching the page limit returns what was gathered and does
    // not count as a failure.
    EXPECT_EQ(runTask(ReportsState::fetchAllOrdersInRange(client, range, small, {})).size(), 6);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/orders.php")).size(), 3);
    // No period: nothing asked.
    server.clearRequests();
    EXPECT_TRUE(runTask(ReportsState::fetchAllOrdersInRange(client, ReportRangeSql{}, small, {})).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ReportsLoad, TheListingFallsBackAndLateWorkStops)
{
    // The id 77 is in none of this test's replies, so a result equal to the fallback cannot have
    // come from the server.
    Order shellOrder;
    shellOrder.id = 77;
    const QList<Order> fallback{shellOrder};
    // An empty period and a failure give the fallback.
    server.onJson("GET", "/orders.php", R"({"ok":true,"orders":[]})");
    EXPECT_EQ(runTask(ReportsState::safeFetchRange(client, range, fallback, limits, {})), fallback);
    server.onJson("GET", "/orders.php", R"({"ok":false,"message":"Erreur"})", 500);
    EXPECT_EQ(runTask(ReportsState::safeFetchRange(client, range, fallback, limits, {})), fallback);

    // Past the limit: the fallback at once, and the paging left behind asks no further page.
    server.clearRequests();
    // With a page size of 1, this single order makes a full page, so paging that was still alive
    // would ask for a second one. The 250 ms delay puts the reply well past the 60 ms limit.
    server.on("GET", "/orders.php", [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(ordersJson(1, 1));
        response.delayHeadMs = 250;
        return response;
    });
    ReportsLimits tight = limits;
    tight.pageSize = 1;
    tight.listingLimit = 60ms;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(runTask(ReportsState::safeFetchRange(client, range, fallback, tight, {})), fallback);
    // The bound sits under the 250 ms delay: a call that waited for the reply before giving the
    // fallback would fail here.
    EXPECT_LT(elapsed.elapsed(), 240);
    // Long enough for the late reply to arrive and for a second request to follow it. Counting
    // right after the call would pass even if the abandoned paging carried on.
    QTest::qWait(400);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/orders.php")).size(), 1);
}

TEST_F(ReportsLoad, FullRecordsRetryThenKeepTheListedCopy)
{
    // Order 2 fails its first six attempts and passes in the second pass; order 3 never passes.
    QHash<QString, int> attempts;
    server.on("GET", "/order.php", [&](const RecordedRequest &request) {
        const QString uuid = request.query.queryItemValue(QStringLiteral("uuid"));
        // A uuid seen for the first time starts from 0 in the hash, so its first attempt is number
        // 1. The count includes the current request, which is why "attempt > 6" lets the seventh
        // through.
        const int attempt = ++attempts[uuid];
        if (uuid == QLatin1String("u1"))
            return FakeResponse::json(orderJson(1, "12:00"));
        if (uuid == QLatin1String("u2") && attempt > 6)
            return FakeResponse::json(orderJson(2, "1:00:00"));
        return FakeResponse::json(R"({"ok":false,"message":"Indisponible"})", 503);
    });
    QList<Order> listed;
    // The list mixes the cases: a repeated order, one with neither id nor uuid, one that succeeds
    // late and one that never does. The results must keep these five positions.
    for (const int id : {1, 0, 2, 3, 1}) {
        Order order;
        order.id = id;
        order.uuid = id > 0 ? QStringLiteral("u%1").arg(id) : QString();
        order.items = {OrderLineItem()};
        order.items.first().name = QStringLiteral("Listé %1").arg(id);
        listed << order;
    }
    // The step is raised from 1 ms to 4 ms so that the waits add up to something measurable
    // against the cost of the requests.
    limits.retryStep = 4ms;
    QElapsedTimer elapsed;
    elapsed.start();
    const QList<Order> detailed = runTask(ReportsState::fetchDetailedOrders(client, listed, limits, {}));
    EXPECT_EQ(attempts.value("u1"), 1); // one request per id, the duplicate included
    // Six failures in the first pass, then success on the first attempt of the second.
    EXPECT_EQ(attempts.value("u2"), 7);
    // The first pass allows six attempts and the second eight, so an order that never passes costs
    // 14 requests.
    EXPECT_EQ(attempts.value("u3"), 6 + 8);
    // The checks above read with value(), which inserts nothing, so an empty key could only have
    // been put here by a request.
    EXPECT_FALSE(attempts.contains(QString())); // an order without id is never asked for
    // Waits of (i + 1) steps after every failure: 21 + 36 steps for order 3, 21 for order 2.
    EXPECT_GE(elapsed.elapsed(), (21 + 36 + 21) * 4);
    // The sum is 78 steps, or 312 ms. Order 3 alone accounts for 57 steps, or 228 ms, so the bound
    // also requires the waits of the two orders to follow one another and not overlap.
    ASSERT_EQ(detailed.size(), 5);
    EXPECT_EQ(detailed[0].preparationDuration, QStringLiteral("12:00"));
    EXPECT_EQ(detailed[0].items.first().name, QStringLiteral("Listé 1")); // completed from the listed copy
    EXPECT_EQ(detailed[1].id, 0);
    EXPECT_EQ(detailed[2].preparationDuration, QStringLiteral("1:00:00"));
    EXPECT_TRUE(detailed[3].preparationDuration.isEmpty());
    EXPECT_EQ(detailed[3].items.first().name, QStringLiteral("Listé 3"));
    // The second copy of order 1 gets the record fetched for the first, even though only one
    // request was made.
    EXPECT_EQ(detailed[4].preparationDuration, QStringLiteral("12:00"));
}

TEST_F(ReportsLoad, FullRecordsPastTheLimitKeepTheListedOrders)
{
    server.on("GET", "/order.php", [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(orderJson(1, "10:00"));
        // Four times the 50 ms limit set below, so the limit expires while the first record is
        // still on its way.
        response.delayHeadMs = 200;
        return response;
    });
    QList<Order> paid;
    for (const int id : {1, 2, 3}) {
        Order order;
        order.id = id;
        order.uuid = QStringLiteral("u%1").arg(id);
        paid << order;
    }
    limits.detailLimit = 50ms;
    EXPECT_EQ(runTask(ReportsState::detailedWithinLimit(client, paid, limits, {})), paid);
    // The first record arrives after about 200 ms, inside this wait. A loop that had not been
    // stopped would then ask for orders 2 and 3, and the count would rise above 1.
    QTest::qWait(350);
    // The records left behind stop at the next order.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order.php")).size(), 1);
}

// Adds a state wired to a server that answers by period, so a test can follow which period was
// loaded, in what order, and from which source each figure came.
class ReportsRefresh : public ReportsLoad {
protected:
    void SetUp() override
    {
        ReportsLoad::SetUp();
        // Current period (10 May): two paid orders, one unpaid; previous period (9 May): one paid.
        server.on("GET", "/orders.php", [this](const RecordedRequest &request) {
            // Starts are noted on arrival, before the delayed reply goes out, and repeats are
            // kept. The list is therefore the exact sequence of listings asked for.
            ordersAsked << queryValue(request, "start_sql");
            FakeResponse response;
            const QString start = queryValue(request, "start_sql");
            if (start == QLatin1String("2024-05-10 04:00:00")) {
                QByteArray body = ordersJson(1, 2);
                response = FakeResponse::json(body.replace(R"(]})", R"(,{"id":9,"amount":7,"payment_status":0}]})"));
            } else if (start == QLatin1String("2024-05-09 04:00:00")) {
                response = FakeResponse::json(ordersJson(5, 1, 1, 8));
            } else {
                // Any other period is empty on the server, which is what leads the state to use
                // the shell's orders for the current period.
                response = FakeResponse::json(R"({"ok":true,"orders":[]})");
            }
            // Read at each request, so a test can slow the listing down after SetUp has run.
            response.delayHeadMs = ordersDelayMs;
            return response;
        });
        server.on("GET", "/order.php", [](const RecordedRequest &request) {
            const QString uuid = request.query.queryItemValue(QStringLiteral("uuid"));
            if (uuid.isEmpty())
                return FakeResponse::json(R"({"ok":false,"message":"Commande introuvable"})", 404);
            // Dropping the leading "u" gives the id back: "u5" becomes 5. The record's amount is
            // 10 whatever the listing said.
            return FakeResponse::json(orderJson(uuid.mid(1).toInt(), "10:00"));
        });
        // The percentages come as text in two shapes, "+12 %" and "3", and both must be read as
        // plain numbers.
        server.onJson("GET", "/dashboard.php",
                      R"({"ok":true,"mini_cards":[{"key":"sales","value":99.5,"trend_class":"up","trend_pct":"+12 %"}],
                          "reports":{"has_losses":true,"losses":7,"losses_trend_class":"down","losses_trend_pct":"3"}})");
        server.onJson("GET", "/virtual_restaurants.php",
                      R"({"ok":true,"items":[{"uuid":"b1","platform":"deliveroo","name":"Bastille Burgers"}]})");
        server.onJson("GET", "/reports.php",
                      R"({"ok":true,"payload":{"columns":["Ventes"],"rayons":[],"activity":{"days":["2024-05-10"],"slots":["12h-14h"],"counts":[[2]],"grid_max":2}}})");
        state.setLimits(limits);
        // The clock is pinned to an afternoon inside the 10 May period, so nothing depends on the
        // day the test runs.
        state.nowMs = [] { return QDateTime(QDate(2024, 5, 10), QTime(15, 0)).toMSecsSinceEpoch(); };
        state.setInputs(inputsFor(QStringLiteral("2024-05-10 04:00:00"), QStringLiteral("2024-05-11 03:59:59")));
    }

    // Order 50 stands for what the shell already holds. Its id and its amount of 3 differ from all
    // the server's orders, so it is recognisable when it is used as the fallback. The braces fill
    // the inputs by position, so the order of the values matters.
    ReportsInputs inputsFor(const QString &start, const QString &end)
    {
        Order shellOrder;
        shellOrder.id = 50;
        shellOrder.amount = 3;
        shellOrder.paymentStatus = 1;
        return {{shellOrder}, client, start, end, QStringLiteral("04:00:00")};
    }

    ReportsState state;
    QStringList ordersAsked;
    int ordersDelayMs = 0;
};

TEST_F(ReportsRefresh, AWholeRefresh)
{
    // Loading is already true before the first refresh, so a page built on a fresh state starts
    // with its spinner and not with empty figures.
    EXPECT_TRUE(state.loading());
    runTask(state.refreshReports());
    EXPECT_FALSE(state.loading());
    EXPECT_FALSE(state.refreshing());
    EXPECT_TRUE(state.error().isEmpty());
    // The current period is loaded first. The previous one has the same length and ends where the
    // current one begins, hence 9 May for a one-day period starting on 10 May.
    EXPECT_EQ(ordersAsked, (QStringList{"2024-05-10 04:00:00", "2024-05-09 04:00:00"}));
    EXPECT_EQ(state.currentOrders().size(), 3);
    // The listing holds three orders, but the unpaid order 9 is left out of the count and of the
    // revenue (2 × 10). Its 7 shows up only in the unpaid amount.
    EXPECT_EQ(state.current().orderCount, 2);
    EXPECT_DOUBLE_EQ(state.current().revenue, 20);
    EXPECT_DOUBLE_EQ(state.current().unpaidAmount, 7);
    EXPECT_EQ(state.previous().orderCount, 1);
    EXPECT_DOUBLE_EQ(state.previous().revenue, 10); // the full record's amount
    // The paid orders carry their full records.
    ASSERT_EQ(state.currentPaidOrders().size(), 2);
    EXPECT_EQ(state.currentPaidOrders().first().preparationDuration, QStringLiteral("10:00"));
    // Two records of "10:00" are 600 seconds each, summed to 1200 over 2 orders. Keeping the sum
    // and the count lets an average be worked out later.
    EXPECT_EQ(state.current().prepByPlatform.value("sp"), (ReportPrepAgg{1200, 2}));
    // The server's figures and stores.
    EXPECT_EQ(state.serverFigures().salesValue, 99.5);
    EXPECT_EQ(state.serverFigures().salesTrend, (ReportTrend{"up", 12}));
    EXPECT_EQ(state.serverFigures().lossesValue, 7);
    EXPECT_EQ(state.serverFigures().lossesTrend, (ReportTrend{"down", 3}));
    ASSERT_EQ(state.virtualRestaurants().size(), 1);
    EXPECT_EQ(state.virtualRestaurants().first().platform, QStringLiteral("deliveroo"));
    EXPECT_EQ(state.appliedRange(), (ReportRangeSql{"2024-05-10 04:00:00", "2024-05-11 03:59:59"}));
    const auto dashboardAsked = server.requestsTo(QStringLiteral("/dashboard.php"));
    ASSERT_EQ(dashboardAsked.size(), 1);
    EXPECT_EQ(queryValue(dashboardAsked.first(), "end_sql"),
              QStringLiteral("2024-05-11 03:59:59"));

    // A period with no orders on the server shows the shell's orders; its previous period none.
    ordersAsked.clear();
    state.setInputs(inputsFor(QStringLiteral("2024-06-01 04:00:00"), QStringLiteral("2024-06-02 03:59:59")));
    runTask(state.refreshReports());
    ASSERT_EQ(state.currentOrders().size(), 1);
    EXPECT_EQ(state.currentOrders().first().id, 50);
    // The fallback must not serve the previous period too, or the shell's orders would be compared
    // with themselves.
    EXPECT_TRUE(state.previousOrders().isEmpty());
    EXPECT_DOUBLE_EQ(state.current().revenue, 3);
}

TEST_F(ReportsRefresh, APeriodHandedOverDuringARefreshLoadsAfterIt)
{
    // The delay keeps the first refresh running while the retry and the new period come in.
    ordersDelayMs = 80;
    state.start();
    ASSERT_TRUE(state.refreshing());
    // Waits until the first listing has really reached the server. The period then changes in the
    // middle of a load and not before it.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/orders.php"), 1));
    // A retry meanwhile is ignored; the new period is not dropped.
    runTask(state.refreshReports());
    EXPECT_TRUE(state.refreshing());
    state.setInputs(inputsFor(QStringLiteral("2024-05-09 04:00:00"), QStringLiteral("2024-05-10 03:59:59")));
    state.reloadForNewInputs();
    // Checking both conditions avoids stopping in the gap between the first refresh and the one
    // queued behind it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.completedRefreshes() == 2 && !state.refreshing(); }, 5000));
    // Leaves time for a third refresh to show itself, which the ignored retry or the new period
    // could have queued by mistake.
    QTest::qWait(100);
    EXPECT_EQ(state.completedRefreshes(), 2);
    EXPECT_EQ(state.appliedRange(), (ReportRangeSql{"2024-05-09 04:00:00", "2024-05-10 03:59:59"}));
    EXPECT_EQ(state.current().orderCount, 1);
    // Each refresh makes two listings. The first finishes its own pair, 10 and 9 May, even though
    // the period has changed, then the second loads 9 and 8 May. A retry that had run would add
    // two more.
    EXPECT_EQ(ordersAsked, (QStringList{"2024-05-10 04:00:00", "2024-05-09 04:00:00", "2024-05-09 04:00:00",
                                        "2024-05-08 04:00:00"}));
    // The breakdowns were asked again for the new period at once.
    const auto breakdowns = server.requestsTo(QStringLiteral("/reports.php"));
    // One request came from start() and one from the new period. The ignored retry made none.
    ASSERT_EQ(breakdowns.size(), 2);
    EXPECT_EQ(breakdowns.last().query.queryItemValue(QStringLiteral("start")), QStringLiteral("2024-05-09"));
    EXPECT_EQ(breakdowns.last().query.queryItemValue(QStringLiteral("view")), QStringLiteral("breakdowns"));
}

TEST_F(ReportsRefresh, BreakdownsGiveARecordOrNothing)
{
    state.restartBreakdowns();
    EXPECT_TRUE(state.breakdownsPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.breakdownsPending(); }, 3000));
    ASSERT_TRUE(state.breakdowns().has_value());
    EXPECT_EQ(state.breakdowns()->gridMax, 2);
    const RecordedRequest asked = server.requestsTo(QStringLiteral("/reports.php")).last();
    EXPECT_EQ(asked.query.queryItemValue(QStringLiteral("start")), QStringLiteral("2024-05-10"));
    // The period ends on 11 May at 03:59:59, but that is still before the 04:00 service time, so
    // the last service day sent is 10 May.
    EXPECT_EQ(asked.query.queryItemValue(QStringLiteral("end")), QStringLiteral("2024-05-10"));

    // A missing payload, a payload without activity and a server error. Each one follows a record
    // read earlier in the test, so it also checks that old breakdowns are not kept after a bad
    // reply.
    for (const char *reply : {R"({"ok":true})", R"({"ok":true,"payload":{"columns":[],"rayons":[]}})",
                              R"({"ok":false,"message":"Erreur"})"}) {
        server.onJson("GET", "/reports.php", reply, QByteArray(reply).contains("false") ? 500 : 200);
        state.restartBreakdowns();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.breakdownsPending(); }, 3000));
        EXPECT_FALSE(state.breakdowns().has_value()) << reply;
    }
}

} // namespace p4v::test
