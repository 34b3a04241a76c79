// Page 22 and the driver-location sync as a shell builds and drives them: the page follows the
// shell's delivery list as it changes in place, and the sync starts, locks and ends with the shell.
#include <gtest/gtest.h>

#include <QSettings>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/notice.h"
#include "delivery/delivery_card.h"
#include "delivery/delivery_registration.h"
#include "delivery/delivery_tab.h"
#include "delivery/driver_location_sync.h"
#include "shell/app_lock_storage.h"
#include "shell/home_shell.h"
#include "shell/quiet_data_source.h"
#include "shell/recording_navigator.h"
#include "delivery_test_support.h"
#include "shell/shell_test_support.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using namespace p4v::test;
using p4v::engine::GeoPosition;

namespace {

// Runs a whole HomeShell over a fake server, with a quiet data source whose delivery list is the
// deliveryList member. Tests set that list, call open(), then hand orders back or reload, and look
// at the location sync attached to the shell or at page 22. In these tests an order with status 6
// makes the sync run, while 4 and 5 do not. The delivery pages must be registered before open(),
// and the registry is process-wide, so it is cleared before and after a test.
class DeliveryShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSettings outlives a test: a lock preference left behind could change how the next shell
        // starts.
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
        HomeShell::clearRegistry();
        p4vRegisterDeliveryPages();
        server.onJson("POST", "/driver_location.php", R"({"ok":true})");
        // Echoes the requested id with status 6 and phone 0611. A request without an id, such as
        // one made by uuid, gets 0, which keeps the reply valid JSON.
        server.on("GET", "/order.php", [](const RecordedRequest &request) {
            const QByteArray id = request.query.queryItemValue(QStringLiteral("id")).toUtf8();
            return FakeResponse::json(R"({"ok":true,"order":{"id":)" + (id.isEmpty() ? QByteArray("0") : id)
                                      + R"(,"mode":"del","status_code":6,"status_preparation":2,"phone":"0611"}})");
        });
        // Event requests are kept open without an answer, so no event disturbs a test; TearDown
        // answers them.
        server.onDeferred("GET", "/orders_events.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> r) { held << r; });
        client = shellClientOn(server);
        session.token = QStringLiteral("tok");
        session.entreprise = 4;
        session.userId = 2;
        plugins.geolocation = &geolocation;
        navigator.pluginRegistry = &plugins;
    }
    void TearDown() override
    {
        // The shell is destroyed before the held requests are answered, so it cannot react to the
        // 503 replies.
        shell.reset();
        for (const auto &responder : std::as_const(held))
            responder->respond(FakeResponse::json("{}", 503));
        HomeShell::clearRegistry();
        p4vDismissNotice();
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
    }
    HomeShell *open()
    {
        HomeShell::Options options;
        P4VShellDataSource source = p4vQuietShellDataSource();
        // Reads deliveryList when the fetch runs, not when the shell is built: a test changes the
        // member and reloads to play a new server list.
        source.fetchDeliveryOrders = [this]() -> QCoro::Task<P4VOrdersResult> {
            P4VOrdersResult result;
            result.orders = deliveryList;
            co_return result;
        };
        options.dataSource = source;
        shell.reset(new HomeShell(&navigator, client, session, P4VMobileAppConfig{true}, false, false, nullptr, options));
        shell->resize(1200, 800);
        shell->show();
        return shell.get();
    }
    int posted() const { return int(server.requestsTo(QStringLiteral("/driver_location.php")).size()); }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    P4VMobileSession session;
    FakeGeolocation geolocation;
    p4v::engine::PluginRegistry plugins;
    RecordingNavigator navigator;
    QList<Order> deliveryList;
    QList<std::shared_ptr<Responder>> held;
    // Declared last so that it is destroyed first: the shell works with the navigator, and through
    // it with the plugins and the geolocation above.
    std::unique_ptr<HomeShell> shell;
};

} // namespace

TEST_F(DeliveryShellTest, TheShellStartsLocksUnlocksAndEndsTheSync)
{
    deliveryList = {delivery(17, 6)};
    HomeShell *home = open();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/driver_location.php"), 1)) << "after the first delivery list";
    DriverLocationSync *sync = home->findAttachment<DriverLocationSync>();
    ASSERT_NE(sync, nullptr);
    // The first push must be over before the lock, or its request could blur the count taken
    // below.
    ASSERT_TRUE(waitFor([&] { return sync->subscribed() && !sync->pushInFlight(); }));
    EXPECT_TRUE(sync->timerActive());

    runTask(home->lockSession(true));
    EXPECT_FALSE(sync->timerActive());
    EXPECT_FALSE(sync->subscribed());
    const int before = posted();
    // A position reported while locked must cause no request. Absence cannot be waited for, so the
    // test leaves 50 ms for a wrong one to show.
    geolocation.report(GeoPosition{48.9, 2.4, 5, 0, 0});
    settle(50);
    EXPECT_EQ(posted(), before);

    // The last delivery handed back as delivered turns the sync off.
    home->didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_FALSE(sync->timerActive()) << "still locked";
    Order delivered = delivery(17, 5);
    // Handing back an order during the lock must not start the timer either.
    home->onOrderUpdated(delivered);
    EXPECT_FALSE(sync->timerActive());

    // Destroying the shell has to release its position subscriptions; one left open would outlive
    // its listener.
    shell.reset();
    EXPECT_EQ(geolocation.liveSubscriptions(), 0);
}

TEST_F(DeliveryShellTest, AnOrderHandedBackStartsTheSyncAndItsDeliveryStopsIt)
{
    deliveryList = {delivery(17, 4)};
    HomeShell *home = open();
    // Nothing signals that the sync stayed off, so the first list gets 100 ms to arrive before the
    // checks.
    settle(100);
    DriverLocationSync *sync = home->findAttachment<DriverLocationSync>();
    ASSERT_NE(sync, nullptr);
    EXPECT_FALSE(sync->timerActive());
    EXPECT_EQ(posted(), 0);

    // Status 4 becomes 6: the timer runs as soon as the call returns, while the first post follows
    // through the event loop.
    home->onOrderUpdated(delivery(17, 6));
    EXPECT_TRUE(sync->timerActive());
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/driver_location.php"), 1));
    ASSERT_TRUE(waitFor([&] { return !sync->pushInFlight(); }));

    home->onOrderUpdated(delivery(17, 5));
    EXPECT_FALSE(sync->timerActive());
    EXPECT_FALSE(sync->subscribed());
}

TEST_F(DeliveryShellTest, ThePageFollowsTheShellsListAsItChangesInPlace)
{
    deliveryList = {delivery(17, 6), delivery(18, 4)};
    HomeShell *home = open();
    home->selectPage(22);
    DeliveryTab *tab = nullptr;
    // The poll also assigns tab, which stays null until the shell has built the page.
    ASSERT_TRUE(waitFor([&] { return (tab = home->findChild<DeliveryTab *>()) && tab->cards().size() == 2; }));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order.php"), 2));
    ASSERT_TRUE(waitFor([&] { return tab->ordersById().value(17).phone == QStringLiteral("0611"); }));

    // An order handed back replaces the shell's entry in place: same page, new synchronisation.
    const int fetched = int(server.requestsTo(QStringLiteral("/order.php")).size());
    const int revision = home->liveData().revisions().deliveryList;
    home->onOrderUpdated(delivery(18, 5));
    EXPECT_EQ(home->liveData().revisions().deliveryList, revision + 1);
    EXPECT_EQ(home->findChild<DeliveryTab *>(), tab) << "the page stays";
    // Order 18 is now at status 5 and leaves the page; 17 keeps its card.
    ASSERT_TRUE(waitFor([&] { return tab->cards().size() == 1 && tab->cards().first()->model().orderId == 17; }));
    EXPECT_TRUE(server.waitForRequests(QStringLiteral("/order.php"), fetched + 1));

    // A reload from the server with a new order.
    deliveryList = {delivery(17, 6), delivery(19, 4)};
    runTask(home->liveData().refreshDeliveryOrders(true));
    ASSERT_TRUE(waitFor([&] { return tab->cards().size() == 2 && tab->ordersById().contains(19); }));
}

TEST_F(DeliveryShellTest, AFailedFirstLoadShowsTheShellsError)
{
    HomeShell::Options options;
    P4VShellDataSource source = p4vQuietShellDataSource();
    source.fetchDeliveryOrders = []() -> QCoro::Task<P4VOrdersResult> {
        throw P4VApiException(QStringLiteral("Livraisons indisponibles."), 500);
        // Not reached, but a co_return makes the lambda a coroutine, so the exception is delivered
        // through the task instead of leaving the call itself.
        co_return P4VOrdersResult{};
    };
    options.dataSource = source;
    // Built here instead of through open(), which would install the fetch that succeeds.
    shell.reset(new HomeShell(&navigator, client, session, P4VMobileAppConfig{true}, false, false, nullptr, options));
    shell->resize(1200, 800);
    shell->show();
    shell->selectPage(22);
    runTask(shell->liveData().refreshDeliveryOrders(false));
    EXPECT_TRUE(waitFor([&] { return findWidgetByText(shell.get(), QStringLiteral("Livraisons indisponibles.")) != nullptr; }));
    // A page waiting for deleteLater() is still found by findChild(), so it must be gone before
    // the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell->findChild<DeliveryTab *>(), nullptr) << "the error stands in the page's place";
}
