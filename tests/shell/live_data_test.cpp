// The live-data loop against the fake server's event stream, and the loads' stale-answer guards.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include "api/mobile_api_client.h"
#include "shell/live_data.h"
#include "shell_test_support.h"
#include "support/coro.h"
#include "support/fake_server.h"

using namespace std::chrono_literals;
using p4v::test::FakeResponse;
using p4v::test::FakeServer;
using p4v::test::RecordedRequest;

namespace {

// The status defaults to 1, so a test that cares about a change passes another value: the kitchen
// answer uses 2, the single-order answer 5, and the update in the stale test 9.
Order orderWith(std::int64_t id, std::int64_t status = 1)
{
    Order order;
    order.id = id;
    order.statusCode = status;
    return order;
}

P4VOrdersResult answerWith(QList<Order> orders)
{
    P4VOrdersResult result;
    result.orders = std::move(orders);
    return result;
}

// Counts the loads and answers each after a short delay.
struct CountingSource {
    // Calls are counted before the delay, so a load that is later dropped or fails still shows up
    // here and in the sequence.
    int orders = 0, preparation = 0, delivery = 0, dashboard = 0, order = 0;
    QList<QString> sequence;
    std::chrono::milliseconds delay{0};
    // While set, fetchOrder fails with a copy of this after its delay; it stays set, so repeated
    // calls fail until a test replaces it.
    std::optional<P4VApiException> orderFailure;

    // The lambdas capture this, so the struct must outlive the source. They are coroutines that
    // reach their captures through the stored function object, which therefore has to stay alive
    // until a suspended load has finished.
    P4VShellDataSource source()
    {
        P4VShellDataSource s;
        s.fetchOrders = [this](int, QString, QString) -> QCoro::Task<P4VOrdersResult> {
            ++orders;
            sequence << QStringLiteral("orders");
            co_await QCoro::sleepFor(delay);
            co_return answerWith({orderWith(7), orderWith(8)});
        };
        s.fetchPreparationOrders = [this]() -> QCoro::Task<P4VOrdersResult> {
            ++preparation;
            sequence << QStringLiteral("preparation");
            co_await QCoro::sleepFor(delay);
            P4VOrdersResult result = answerWith({orderWith(7, 2)});
            // Zero and 300 are deliberately awkward limits: StaleAnswersAreDropped expects them to
            // come out as a warning at 400 and an alert at 401, one second above the warning.
            result.prepNormalSeconds = 0;
            result.prepLateSeconds = 300;
            co_return result;
        };
        s.fetchDeliveryOrders = [this]() -> QCoro::Task<P4VOrdersResult> {
            ++delivery;
            sequence << QStringLiteral("delivery");
            co_await QCoro::sleepFor(delay);
            co_return answerWith({});
        };
        s.fetchDashboard = [this](QString, QString, QString) -> QCoro::Task<P4VDashboardResult> {
            ++dashboard;
            sequence << QStringLiteral("dashboard");
            co_await QCoro::sleepFor(delay);
            P4VDashboardResult result;
            // The first test expects these 10 seconds to reach the idle lock as 30.
            result.lockSeconds = 10;
            co_return result;
        };
        s.fetchOrder = [this](std::int64_t id, QString) -> QCoro::Task<Order> {
            ++order;
            sequence << QStringLiteral("order");
            co_await QCoro::sleepFor(delay);
            if (orderFailure)
                throw *orderFailure;
            co_return orderWith(id, 5);
        };
        return s;
    }
};

// One server-sent event: the blank line at the end closes it. The cursor is pasted into the JSON
// unescaped, so it must hold no quote or backslash.
QByteArray event(const char *name, const char *cursor)
{
    return QByteArray("event: ") + name + "\ndata: {\"cursor\":\"" + cursor + "\"}\n\n";
}

class LiveLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_unique<P4VMobileApiClient>(server.baseUrl().toString());
        client->setLimits(shortShellTestLimits());
        client->restoreToken(QStringLiteral("tok"));
        client->setEntreprise(3);
        // The live data gets the bare client pointer and lambdas over loads, so both must live
        // longer than it does.
        data = std::make_unique<P4VShellLiveData>(client.get(), loads.source());
        data->setLimits({6, 60ms});
        // The lambda reads the member at call time, so a test may set page after SetUp and still
        // have it count.
        data->currentPage = [this] { return page; };
        data->applyIdleLockSeconds = [this](int seconds) { idleSeconds = seconds; };
    }

    // Answers the event requests in turn with the given replies; the last one repeats.
    void serveEvents(QList<FakeResponse> replies)
    {
        // The replies are copied into the handler, while served and cursors belong to the fixture.
        // The list must not be empty, since the index is capped at its size minus one: with five
        // replies, request 6 gets index 4 again. Calling this a second time does not reset served.
        server.on("GET", "/orders_events.php", [this, replies](const RecordedRequest &request) {
            cursors << request.query.queryItemValue(QStringLiteral("cursor"));
            const int index = std::min<int>(served++, replies.size() - 1);
            return replies.at(index);
        });
    }

    // Members are destroyed in reverse order, so the live data goes before the loads, the client
    // and the server it works with. Keep it declared after them.
    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client;
    CountingSource loads;
    std::unique_ptr<P4VShellLiveData> data;
    int page = 0;
    int idleSeconds = 0;
    int served = 0;
    QStringList cursors;
};

} // namespace

TEST_F(LiveLoop, EventsRefreshKeepTheCursorAndEndOnRefusedSession)
{
    // Five replies make five requests. The first three set the cursor to nothing, then c1, then
    // nothing new; the snapshot moves it to c2, and the 401 ends the loop.
    serveEvents({FakeResponse::text(event("hello", "h1")), FakeResponse::text(event("orders_changed", "c1")),
                 FakeResponse::text(event("ping", "")), FakeResponse::text(event("snapshot", "c2")),
                 FakeResponse::json(R"({"ok":false,"message":"Session expirée"})", 401)});
    // The spy is connected before the loop starts, so the end signal cannot slip past it.
    QSignalSpy ended(data.get(), &P4VShellLiveData::realtimeEnded);
    data->startOrdersRealtime();
    ASSERT_TRUE(ended.wait(5000));
    // The signal carries the whole reply body, not the message taken out of the JSON.
    EXPECT_EQ(ended.first().first().toString(), QStringLiteral(R"({"ok":false,"message":"Session expirée"})"));

    // "hello" moves nothing; an empty cursor keeps the previous one.
    EXPECT_EQ(cursors, (QStringList{QString(), QString(), QStringLiteral("c1"), QStringLiteral("c1"),
                                    QStringLiteral("c2")}));
    EXPECT_EQ(data->realtimeCursor(), QStringLiteral("c2"));
    // Two refreshing events, each in the fixed order; the ping on page 0 only the dashboard.
    EXPECT_EQ(loads.orders, 2);
    EXPECT_EQ(loads.delivery, 2);
    EXPECT_EQ(loads.dashboard, 3);
    const QStringList oneRefresh{"orders", "preparation", "delivery", "order", "dashboard"};
    EXPECT_EQ(loads.sequence.mid(0, 5), oneRefresh);
    EXPECT_EQ(loads.sequence.mid(5, 1), QStringList{"dashboard"});
    // Taking the rest of the list, not just five entries, also proves that nothing was loaded
    // after the second refresh: 5 + 1 + 5 loads in all.
    EXPECT_EQ(loads.sequence.mid(6), oneRefresh);
    EXPECT_EQ(data->orders().size(), 2);
    EXPECT_EQ(idleSeconds, 30);

    // The loop does not come back in this shell.
    EXPECT_FALSE(data->realtimeLoopActive());
    // The last reply repeats, so a restarted loop would get another 401 and raise served to 6.
    data->startOrdersRealtime();
    QTest::qWait(100);
    EXPECT_EQ(served, 5);
}

TEST_F(LiveLoop, PreparationPageAndPingRules)
{
    page = 5;
    // A 403 ends the loop just as a 401 does.
    serveEvents({FakeResponse::text(event("orders_changed", "c1")), FakeResponse::text(event("ping", "c2")),
                 FakeResponse::json(R"({"message":"Accès refusé"})", 403)});
    QSignalSpy ended(data.get(), &P4VShellLiveData::realtimeEnded);
    data->startOrdersRealtime();
    ASSERT_TRUE(ended.wait(5000));
    // On page 5 the kitchen list goes first; the ping refreshes it again and not the dashboard.
    EXPECT_EQ(loads.sequence,
              (QStringList{"preparation", "orders", "delivery", "order", "dashboard", "preparation"}));

    page = 8;
    // The counter picks the reply, so without this reset the new list would start at its last
    // entry, the 401, and the ping would go untested.
    served = 0;
    cursors.clear();
    loads.sequence.clear();
    // The loop in data has ended and does not restart, so page 8 needs a fresh object. It shares
    // the client and the counters.
    auto other = std::make_unique<P4VShellLiveData>(client.get(), loads.source());
    other->setLimits({6, 60ms});
    other->currentPage = [this] { return page; };
    serveEvents({FakeResponse::text(event("ping", "p1")), FakeResponse::json("{}", 401)});
    QSignalSpy otherEnded(other.get(), &P4VShellLiveData::realtimeEnded);
    other->startOrdersRealtime();
    ASSERT_TRUE(otherEnded.wait(5000));
    // On page 8 a ping starts no load at all, neither a list nor the dashboard.
    EXPECT_TRUE(loads.sequence.isEmpty());
}

TEST_F(LiveLoop, FailuresPauseAndGoOn)
{
    // A broken reply pauses the loop (after the socket fallback fails too) and the next pass works.
    serveEvents({FakeResponse::text("boom", 500), FakeResponse::text(event("orders_changed", "c9")),
                 FakeResponse::json("{}", 401)});
    QSignalSpy ended(data.get(), &P4VShellLiveData::realtimeEnded);
    data->startOrdersRealtime();
    // The wait is longer than in the other tests because the pause and the failed fallback come
    // before the second pass.
    ASSERT_TRUE(ended.wait(8000));
    EXPECT_EQ(loads.orders, 1);
    EXPECT_EQ(data->realtimeCursor(), QStringLiteral("c9"));
}

TEST_F(LiveLoop, DestroyedShellEndsTheLoop)
{
    FakeResponse slow = FakeResponse::text(event("orders_changed", "c1"));
    // The reply is held back for 150 ms so that the reset below happens while the request is still
    // open. The 400 ms wait then leaves time for the late answer to arrive and be ignored.
    slow.delayHeadMs = 150;
    serveEvents({slow});
    data->startOrdersRealtime();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/orders_events.php"), 1));
    data.reset();
    QTest::qWait(400);
    EXPECT_EQ(served, 1);
    EXPECT_EQ(loads.orders, 0);
}

TEST_F(LiveLoop, StaleAnswersAreDropped)
{
    // QCoro tasks start running when called, so a refresh below is already waiting in its fetch
    // when the next line changes the state. The delay keeps that answer in flight.
    loads.delay = 50ms;
    // An orders answer started before a period was applied is dropped, even on success.
    auto orders = data->refreshOrders(false);
    data->applyOrdersPeriod(QStringLiteral("2026-03-01 04:00:00"), QStringLiteral("2026-03-02 03:59:59"),
                            QStringLiteral("custom"), true);
    p4v::test::runTask(std::move(orders));
    EXPECT_TRUE(data->orders().isEmpty());
    // The dropped answer does not end the loading state either.
    EXPECT_TRUE(data->ordersLoading());

    // A dashboard answer started before the chart period changed is dropped.
    auto dashboard = data->refreshDashboard(false);
    data->setDashboardChartPeriod(QStringLiteral("week"));
    p4v::test::runTask(std::move(dashboard));
    EXPECT_FALSE(data->dashboard().has_value());

    // The same load without a change applies.
    p4v::test::runTask(data->refreshOrders(true));
    EXPECT_EQ(data->orders().size(), 2);
    ASSERT_TRUE(data->selectedOrder().has_value());
    // With nothing selected before, the load opens the first order of the list.
    EXPECT_EQ(data->selectedOrder()->id, 7);

    // A status change on the kitchen list makes the kitchen answer in flight stale.
    p4v::test::runTask(data->refreshPreparationOrders(true));
    ASSERT_EQ(data->preparationOrders().size(), 1);
    EXPECT_EQ(data->prepWarnSeconds(), 400);
    EXPECT_EQ(data->prepAlertSeconds(), 401);
    auto preparation = data->refreshPreparationOrders(true);
    // The answer in flight holds order 7 with status 2. Had it been applied, it would overwrite
    // the 9 set here, which must reach both the kitchen list and the orders list.
    data->onOrderUpdated(orderWith(7, 9));
    p4v::test::runTask(std::move(preparation));
    ASSERT_EQ(data->preparationOrders().size(), 1);
    EXPECT_EQ(data->preparationOrders().first().statusCode, 9);
    EXPECT_EQ(data->orders().first().statusCode, 9);
}

TEST_F(LiveLoop, OpenOrderGoneOnTheServer)
{
    p4v::test::runTask(data->refreshOrders(true));
    // The 410 stands for an order that no longer exists: order 7, opened by the load above, is
    // closed and taken out of the list, leaving order 8.
    loads.orderFailure = P4VApiException(QStringLiteral("Commande supprimée"), 410);
    QSignalSpy deleted(data.get(), &P4VShellLiveData::orderDeleted);
    p4v::test::runTask(data->refreshOpenOrder(true));
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.first().first().toLongLong(), 7);
    EXPECT_FALSE(data->selectedOrder().has_value());
    EXPECT_EQ(data->orders().size(), 1);

    // Other failures keep the copy and tell the user only when not silent.
    data->setSelectedOrder(orderWith(8), QStringLiteral(" TABLE "));
    EXPECT_EQ(data->selectedOrderOrigin(), QStringLiteral("table"));
    QStringList notices;
    data->showNotice = [&notices](const QString &message) { notices << message; };
    loads.orderFailure = P4VApiException(QStringLiteral("Serveur indisponible"), 500);
    // The argument means silent: true keeps the failure from the user, false shows its message.
    p4v::test::runTask(data->refreshOpenOrder(true));
    EXPECT_TRUE(notices.isEmpty());
    p4v::test::runTask(data->refreshOpenOrder(false));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Serveur indisponible")});
    ASSERT_TRUE(data->selectedOrder().has_value());
    EXPECT_EQ(data->selectedOrder()->id, 8);
}
