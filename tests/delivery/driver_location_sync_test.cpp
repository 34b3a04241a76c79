// The driver-location sync against the fake server and a scripted location service: what it sends
// and in what order, when it runs, stops and tells.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <QWidget>

#include "api/mobile_api_client.h"
#include "core/notice.h"
#include "delivery/driver_location_sync.h"
#include "delivery_test_support.h"
#include "shell/shell_test_support.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

namespace {

using namespace p4v::test;
using p4v::engine::GeoPosition;
using p4v::engine::LocationPermission;

// Parses the JSON a request carried. It returns by value because the parsed document is a
// temporary, and it throws if the body is malformed or is not an object, so a wrongly built
// request shows up as an exception in the test.
boost::json::object bodyOf(const RecordedRequest &request)
{
    return boost::json::parse(request.body.toStdString()).as_object();
}

// The sync takes raw pointers and callbacks into this fixture, so the fields they reach must
// outlive it. Being declared last, it would go first even without TearDown.
class DriverLocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The answer depends on the order id in the body, and failingOrders is looked up at the
        // time of the request. A test can therefore make one order fail in the middle of a cycle:
        // with 17 in the set, 17 gets a 404 while 10 still gets ok.
        server.on("POST", "/driver_location.php", [this](const RecordedRequest &request) {
            const std::int64_t id = bodyOf(request).at("order_id").as_int64();
            if (failingOrders.contains(id))
                return FakeResponse::json(R"({"ok":false,"message":"Commande introuvable."})", 404);
            return FakeResponse::json(R"({"ok":true})");
        });
        client = shellClientOn(server);
        window.resize(400, 300);
        window.show();
        DriverLocationHost host;
        // The callbacks read the fixture's fields when they are called. A test that assigns orders
        // or locked changes what the sync sees at its next evaluation, without building it again.
        host.deliveryOrders = [this] { return orders; };
        host.locked = [this] { return locked; };
        host.client = client;
        host.geolocation = &geolocation;
        host.noticeContext = &window;
        DriverLocationLimits limits2;
        // With an hour between ticks the timer can be seen as active without firing during a test,
        // so request counts stay exact. The timer test lowers this value for itself.
        limits2.pushInterval = std::chrono::hours(1); // cycles are driven by the tests
        sync = std::make_unique<DriverLocationSync>(host, limits2);
    }
    void TearDown() override
    {
        // The sync goes first, while the service, window and lists it refers to still exist. The
        // notice is dismissed afterwards because it is not part of the fixture and would otherwise
        // be found by the next test.
        sync.reset();
        p4vDismissNotice();
    }
    // Reads the ids back from the recorded requests. as_int64 throws on a string or a fraction, so
    // this also checks that the id is sent as a JSON integer.
    QList<std::int64_t> postedOrderIds() const
    {
        QList<std::int64_t> ids;
        for (const RecordedRequest &request : server.requestsTo(QStringLiteral("/driver_location.php")))
            ids.append(bodyOf(request).at("order_id").as_int64());
        return ids;
    }
    // Gives 1 or 0 so that a loop can add the results up. It looks at the notice currently shown,
    // not at a history, so a caller that counts has to dismiss the notice before the next cycle or
    // the same one is counted twice.
    int notices(const QString &text)
    {
        P4VNotice *notice = p4vCurrentNotice();
        return notice && notice->message() == text ? 1 : 0;
    }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    FakeGeolocation geolocation;
    QWidget window;
    QList<Order> orders;
    QSet<std::int64_t> failingOrders;
    bool locked = false;
    std::unique_ptr<DriverLocationSync> sync;
};

} // namespace

TEST_F(DriverLocationTest, OnlyRestaurantDeliveriesOnTheirWayAreTracked)
{
    // Two of the seven pass. Order 1 fails on status 4, orders 2 and 3 on their mode, order 0 on
    // its id, and order 5 on its last argument. Order 4 passes because " DBR " is compared without
    // its blanks and without regard to case.
    orders = {delivery(1, 4), delivery(2, 6, QStringLiteral("dbu")), delivery(3, 6, QStringLiteral("dbp")),
              delivery(0, 6), delivery(4, 6, QStringLiteral(" DBR ")), delivery(5, 6, QStringLiteral("del"), 1),
              delivery(6, 6)};
    QList<std::int64_t> ids;
    for (const Order &order : sync->runningDeliveryOrdersForLocation())
        ids.append(order.id);
    EXPECT_EQ(ids, (QList<std::int64_t>{4, 6}));

    // Nothing on its way: no position read, no request, and a running sync goes off.
    orders = {delivery(6, 6)};
    sync->updateDriverLocationSyncState();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/driver_location.php"), 1));
    EXPECT_TRUE(sync->timerActive());
    EXPECT_TRUE(sync->subscribed());
    orders = {delivery(1, 4), delivery(2, 6, QStringLiteral("dbu")), delivery(0, 6)};
    // The count is taken before the list loses its running order, so the later comparison shows
    // that neither the evaluation nor the explicit push read a position.
    const int reads = geolocation.positionReads;
    sync->updateDriverLocationSyncState();
    runTask(sync->pushDriverLocation(std::nullopt));
    EXPECT_FALSE(sync->timerActive());
    EXPECT_FALSE(sync->subscribed());
    // Checked on the service as well as on the sync: forgetting the subscription without
    // cancelling it would leave the stream running.
    EXPECT_EQ(geolocation.liveSubscriptions(), 0);
    EXPECT_EQ(geolocation.positionReads, reads);
    EXPECT_EQ(postedOrderIds(), (QList<std::int64_t>{6}));
}

TEST_F(DriverLocationTest, ACycleSendsOnePositionPerDeliveryInListOrderAndStopsAtTheFirstFailure)
{
    // Order 3 has status 4 and is left out. The ids are deliberately not ascending, so sending 17
    // before 10 proves list order rather than sorting.
    orders = {delivery(17, 6), delivery(3, 4), delivery(10, 6)};
    runTask(sync->pushDriverLocation(std::nullopt));
    ASSERT_EQ(postedOrderIds(), (QList<std::int64_t>{17, 10}));
    const QList<RecordedRequest> sent = server.requestsTo(QStringLiteral("/driver_location.php"));
    for (const RecordedRequest &request : sent) {
        const boost::json::object body = bodyOf(request);
        // as_double throws on a JSON integer, so whole values such as 12 and 90 must also be
        // written in floating form.
        EXPECT_DOUBLE_EQ(body.at("latitude").as_double(), 48.8566);
        EXPECT_DOUBLE_EQ(body.at("longitude").as_double(), 2.3522);
        EXPECT_DOUBLE_EQ(body.at("accuracy").as_double(), 12);
        EXPECT_DOUBLE_EQ(body.at("heading").as_double(), 90);
        EXPECT_DOUBLE_EQ(body.at("speed").as_double(), 3.5);
        EXPECT_EQ(body.at("source").as_string(), "mobile");
        EXPECT_EQ(request.header("authorization"), "Bearer tok");
    }
    EXPECT_EQ(geolocation.positionReads, 1) << "one position for the whole cycle";
    EXPECT_FALSE(sync->pushInFlight());

    server.clearRequests();
    // The failing order comes first in the list, so a cycle that carried on would show 10 as well.
    // The in-flight mark must be cleared on this path too, or later pushes would be dropped.
    failingOrders = {17};
    runTask(sync->pushDriverLocation(std::nullopt));
    EXPECT_EQ(postedOrderIds(), (QList<std::int64_t>{17})) << "the cycle ends at the failing request";
    EXPECT_FALSE(sync->pushInFlight());
    EXPECT_EQ(p4vCurrentNotice(), nullptr) << "a failed cycle says nothing";

    // A position of the stream is used as it is; unknown values go out as numbers.
    server.clearRequests();
    failingOrders.clear();
    // JSON has no NaN or infinity. The unknown accuracy becomes 0, while the unknown heading and
    // the infinite speed become -1.
    GeoPosition moved{48.86, 2.37, qQNaN(), qQNaN(), qInf()};
    runTask(sync->pushDriverLocation(moved));
    ASSERT_EQ(postedOrderIds(), (QList<std::int64_t>{17, 10}));
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/driver_location.php")).first());
    EXPECT_DOUBLE_EQ(body.at("latitude").as_double(), 48.86);
    EXPECT_DOUBLE_EQ(body.at("accuracy").as_double(), 0);
    EXPECT_DOUBLE_EQ(body.at("heading").as_double(), -1);
    EXPECT_DOUBLE_EQ(body.at("speed").as_double(), -1);
    // Still two reads, one from each earlier cycle: a push that is handed a position does not ask
    // the service for one.
    EXPECT_EQ(geolocation.positionReads, 2);
}

TEST_F(DriverLocationTest, APositionDuringACycleIsDropped)
{
    orders = {delivery(17, 6)};
    // Keeping the responder leaves the request open until the test answers it, which holds the
    // cycle in flight for as long as needed.
    std::shared_ptr<Responder> held;
    server.onDeferred("POST", "/driver_location.php",
                      [&held](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = responder; });
    sync->updateDriverLocationSyncState();
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    ASSERT_TRUE(sync->subscribed());
    EXPECT_TRUE(sync->pushInFlight());
    // The stream position and the explicit push both arrive while the cycle is marked in flight.
    // The push returns although the server has not answered yet, so it gives up instead of waiting
    // its turn.
    geolocation.report(GeoPosition{48.9, 2.4, 5, 0, 0}); // the stream moves while the server is silent
    runTask(sync->pushDriverLocation(std::nullopt));   // a tick comes too
    held->respond(FakeResponse::json(R"({"ok":true})"));
    ASSERT_TRUE(waitFor([&] { return !sync->pushInFlight(); }));
    // Time for a queued push to appear, had the two positions been kept for later instead of
    // dropped.
    settle(50);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/driver_location.php")).size(), 1);
    // One entry means the stream was asked for once, with a distance filter of 8.
    EXPECT_EQ(geolocation.distanceFilters, (QList<double>{8}));
}

TEST_F(DriverLocationTest, LockingStopsAtOnceAndPositionsAfterItSendNothing)
{
    orders = {delivery(17, 6)};
    sync->updateDriverLocationSyncState();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/driver_location.php"), 1));
    // The first cycle must be over before locking. Otherwise the in-flight mark could be what
    // drops the later positions, and the lock would go untested.
    ASSERT_TRUE(waitFor([&] { return !sync->pushInFlight(); }));
    ASSERT_TRUE(sync->subscribed());
    locked = true;
    sync->stopDriverLocationSync(); // what the shell does as it locks
    EXPECT_FALSE(sync->timerActive());
    EXPECT_FALSE(sync->subscribed());
    // Three ways back in are tried after the stop: a stream position, a direct push and a new
    // evaluation. The request count must stay at 1 for all three.
    geolocation.report(GeoPosition{48.9, 2.4, 5, 0, 0});
    runTask(sync->pushDriverLocation(GeoPosition{48.9, 2.4, 5, 0, 0}));
    sync->updateDriverLocationSyncState();
    settle(50);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/driver_location.php")).size(), 1);
    EXPECT_FALSE(sync->timerActive()) << "a locked shell keeps the sync off";

    locked = false;
    // Clearing the flag does not restart anything by itself here; the evaluation after it starts
    // the timer and leads to the second request.
    sync->updateDriverLocationSyncState();
    EXPECT_TRUE(sync->timerActive());
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/driver_location.php"), 2));
}

TEST_F(DriverLocationTest, TheServiceOffNoticeShowsOnceOverTenCycles)
{
    orders = {delivery(17, 6)};
    geolocation.serviceOn = false;
    int shown = 0;
    for (int cycle = 0; cycle < 10; ++cycle) {
        // Dismissing before the push makes a repeated notice count again, so a total of 1 means it
        // was raised in a single cycle out of ten.
        p4vDismissNotice();
        runTask(sync->pushDriverLocation(std::nullopt));
        shown += notices(DriverLocationSync::serviceOffText());
    }
    EXPECT_EQ(shown, 1);
    // The service is still checked in each of the ten cycles, so only the notice is limited, not
    // the check. The cycle ends there, before a position is read.
    EXPECT_EQ(geolocation.serviceChecks, 10);
    EXPECT_EQ(geolocation.positionReads, 0);
    EXPECT_TRUE(postedOrderIds().isEmpty());
    EXPECT_TRUE(sync->serviceNoticeShown());
}

TEST_F(DriverLocationTest, ARefusedPermissionIsAskedAgainEveryCycleAndToldOnce)
{
    orders = {delivery(17, 6)};
    // permission is the state the sync finds, and afterRequest is the outcome of asking. With both
    // denied, three cycles make three requests but show one notice.
    geolocation.permission = LocationPermission::denied;
    geolocation.afterRequest = LocationPermission::denied;
    int shown = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        p4vDismissNotice();
        runTask(sync->pushDriverLocation(std::nullopt));
        shown += notices(DriverLocationSync::deniedText());
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(geolocation.permissionRequests, 3);
    EXPECT_TRUE(postedOrderIds().isEmpty());

    geolocation.afterRequest = LocationPermission::whileInUse; // granted at the next request
    // The grant is used in the same cycle that obtained it: the fourth request is followed at once
    // by the push for order 17.
    runTask(sync->pushDriverLocation(std::nullopt));
    EXPECT_EQ(postedOrderIds(), (QList<std::int64_t>{17}));
    EXPECT_EQ(geolocation.permissionRequests, 4);

    geolocation.permission = LocationPermission::deniedForever;
    runTask(sync->pushDriverLocation(std::nullopt));
    EXPECT_EQ(geolocation.permissionRequests, 4) << "refused for ever is not asked again";
}

TEST_F(DriverLocationTest, AStreamErrorIsForgottenAndTheNextEvaluationSubscribesAgain)
{
    orders = {delivery(17, 6)};
    sync->updateDriverLocationSyncState();
    ASSERT_TRUE(waitFor([&] { return sync->subscribed(); }));
    geolocation.failStream();
    EXPECT_FALSE(sync->subscribed());
    EXPECT_TRUE(sync->timerActive()) << "the timer goes on";
    // The timer is already active at this point, so the evaluation must not take that as a sign
    // that the subscription is there too.
    sync->updateDriverLocationSyncState();
    ASSERT_TRUE(waitFor([&] { return sync->subscribed(); }));
    // Two subscriptions were made in total and one is live, so the failed one was not left behind
    // beside its replacement.
    EXPECT_EQ(geolocation.subscriptions, 2);
    EXPECT_EQ(geolocation.liveSubscriptions(), 1);

    // A stream that cannot be had leaves the field empty; pushes still run.
    sync->stopDriverLocationSync();
    // The stop has dropped the live subscription, so the next evaluation has to subscribe again
    // and meets this failure.
    geolocation.failSubscribe = true;
    sync->updateDriverLocationSyncState();
    settle(50);
    EXPECT_FALSE(sync->subscribed());
    EXPECT_TRUE(sync->timerActive());
}

TEST_F(DriverLocationTest, TheTimerPushesOnItsOwn)
{
    orders = {delivery(17, 6)};
    DriverLocationLimits limits = sync->limits();
    limits.pushInterval = std::chrono::milliseconds(30);
    // Set before the evaluation that starts the timer, since the fixture's interval is an hour. An
    // evaluation alone sends one request, so reaching four takes ticks.
    sync->setLimits(limits);
    sync->updateDriverLocationSyncState();
    EXPECT_TRUE(server.waitForRequests(QStringLiteral("/driver_location.php"), 4));
}

