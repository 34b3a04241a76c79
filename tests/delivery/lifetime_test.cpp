// The dispatch map and the delivery list when their page goes first: deleted while a reload, a
// geocoding lookup, a route rebuild, an assignment, the live loop, a details fetch or a card action
// waits, then the answer arrives; the driver-location sync when its shell goes mid-cycle. Run
// under AddressSanitizer in CI.
#include <gtest/gtest.h>

#include <QTest>

#include <QSettings>
#include <QTemporaryFile>

#include "core/notice.h"
#include "delivery/delivery_map_panel.h"
#include "delivery/delivery_registration.h"
#include "delivery/delivery_tab.h"
#include "delivery/driver_location_sync.h"
#include "shell/app_lock_storage.h"
#include "shell/quiet_data_source.h"
#include "shell/recording_navigator.h"
#include "delivery_test_support.h"
#include "shell/home_shell.h"
#include "support/fake_plugins.h"

using namespace p4v::test;

namespace {

// Adds a way to let everything left over from a deleted page run. Each of the five rounds first
// carries out pending deleteLater deletions and then runs the event loop for 20 ms, so work that
// one round sets off, such as a resumed coroutine or another deletion, gets its turn in the next.
class DeliveryMapLifetime : public MapTabFixture {
protected:
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QTest::qWait(20);
        }
    }
};

} // namespace

TEST_F(DeliveryMapLifetime, PageGoesWhileItsReloadWaits)
{
    // The kept responder leaves the first load unanswered, so the page can be deleted at a known
    // point of its reload.
    std::shared_ptr<Responder> reply;
    server.onDeferred("GET", "/admin/ajax.php", [&](const RecordedRequest &, std::shared_ptr<Responder> r) { reply = r; });
    open();
    ASSERT_TRUE(waitFor([&] { return reply != nullptr; }));
    tab.reset();
    // The order is added after the page went, so the late answer carries real content that a
    // surviving handler would try to show.
    map.order(1, "A", std::make_pair(48.85, 2.35));
    reply->respond(FakeResponse::json(map.json()));
    settle();
    // The live loop's wait ends after the page; nothing is asked again.
    held.first()->respond(eventReply("orders_changed", R"({"cursor":"9"})"));
    settle();
    // Still the one wait from before the deletion: a loop that had outlived its page would have
    // asked for the next events after this answer.
    EXPECT_EQ(held.size(), 1);
}

TEST_F(DeliveryMapLifetime, PageGoesWhileGeocodingWaitsAndTheCacheStillLearns)
{
    useMapProvider(server.baseUrl().toString(), QStringLiteral("pk.test"));
    // The path is registered in its plain form, with blanks, although the request itself is sent
    // percent-encoded.
    std::shared_ptr<Responder> lookup;
    server.onDeferred("GET", QStringLiteral("/geocoding/v5/mapbox.places/5 rue Keller.json"),
                      [&](const RecordedRequest &, std::shared_ptr<Responder> r) { lookup = r; });
    // The order has an address but no coordinates, which is what makes the page look the address
    // up.
    map.order(1, "A", std::nullopt, 0, 0, "5 rue Keller");
    open();
    ASSERT_TRUE(waitFor([&] { return lookup != nullptr; }));
    tab.reset();
    lookup->respond(FakeResponse::json(R"({"features":[{"center":[2.37,48.85]}]})"));
    // The cache is static and does not belong to the page, so it can be read after the page is
    // gone. The lookup has to finish its work and store the result without touching the page that
    // started it.
    EXPECT_TRUE(waitFor([&] { return DeliveryMapTab::addressCoordsCache().contains(QStringLiteral("5 rue Keller")); }));
    settle();
}

TEST_F(DeliveryMapLifetime, PageGoesWhileARouteRebuildWaits)
{
    useMapProvider(server.baseUrl().toString(), QStringLiteral("pk.test"));
    // A list, because the page may ask for the road more than once. The first request is the one
    // answered after the deletion.
    QList<std::shared_ptr<Responder>> roads;
    server.onDeferred("GET", QStringLiteral("/directions/v5/mapbox/driving/2.35,48.85;2.0,48.9"),
                      [&](const RecordedRequest &, std::shared_ptr<Responder> r) { roads << r; });
    // Driver 7's position and the order assigned to him give the two ends of the route. They are
    // given here latitude first and appear in the path longitude first: 48.85, 2.35 becomes
    // 2.35,48.85.
    map.driver(7, "Yanis").order(1, "A", std::make_pair(48.9, 2.0), 7, 1).position(7, 1, 48.85, 2.35);
    open();
    ASSERT_TRUE(waitFor([&] { return !roads.isEmpty(); }));
    tab.reset();
    roads.first()->respond(FakeResponse::json(R"({"routes":[{"geometry":{"coordinates":[[2.35,48.85],[2.0,48.9]]}}]})"));
    settle();
}

TEST_F(DeliveryMapLifetime, PageGoesWhileAnAssignmentAndAGuessWait)
{
    QList<std::shared_ptr<Responder>> answers;
    server.onDeferred("POST", "/admin/ajax.php", [&](const RecordedRequest &, std::shared_ptr<Responder> r) { answers << r; });
    // Order 5 has no driver and can be dropped on one. Orders 6 and 8 already belong to driver 7,
    // so the route reset has stops to work on.
    map.driver(7, "Yanis").order(5, "E").order(6, "F", std::make_pair(48.8, 2.3), 7, 1).order(8, "H", std::make_pair(48.9, 2.4), 7, 2);
    open();
    DeliveryDriverSection *target = nullptr;
    // The driver's section appears after the first load, hence the wait. Sections that exist but
    // are not visible are passed over, as the drop needs one on screen.
    ASSERT_TRUE(waitFor([&] {
        for (DeliveryDriverSection *s : tab->findChildren<DeliveryDriverSection *>())
            if (s->isVisible() && s->driverUserId() == 7)
                target = s;
        return target != nullptr;
    }));
    // The drop and the route reset each lead to a POST. Both must be waiting before the page goes,
    // so that neither finishes while it is alive.
    ASSERT_TRUE(dropOn(target, 5));
    tab->resetFastestRouteForDriver(7);
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    tab.reset();
    // Refusals are used because a failure with a message is what could raise a notice. Both arrive
    // after the deletion and must stay silent.
    for (const auto &answer : std::as_const(answers))
        answer->respond(FakeResponse::json(R"({"ok":false,"message":"Refusé."})", 422));
    settle();
    EXPECT_EQ(p4vCurrentNotice(), nullptr) << "no notice once the page went away";
}

TEST(DeliveryShellLifetime, ShellGoesWhileItsMapPageLoads)
{
    // The page registry is shared by the whole process, so it is emptied before registering and
    // again at the end, to keep this test's pages out of the others.
    HomeShell::clearRegistry();
    p4vRegisterDeliveryPages();
    FakeSecureStorage store;
    // The session storage keeps a pointer to this local object. It is set back to null at the end,
    // before the object goes out of scope.
    P4VMobileSessionStorage::setSecureStorage(&store);
    FakeServer server;
    server.onJson("GET", "/ticket_x_print_view.php", "{}");
    QList<std::shared_ptr<Responder>> maps;
    // Several calls share this address and differ by the query item f. The map's own loads are
    // held, while the rest are answered at once so that the shell can carry on.
    server.onDeferred("GET", "/admin/ajax.php", [&](const RecordedRequest &request, std::shared_ptr<Responder> r) {
        if (request.query.queryItemValue(QStringLiteral("f")) == QLatin1String("ajax_livraison_carte_live.php"))
            maps << r;
        else
            r->respond(FakeResponse::json("{}"));
    });
    // Never answers, so no live event can trigger a further load and upset the count of held
    // requests.
    server.onDeferred("GET", "/orders_events.php", [](const RecordedRequest &, std::shared_ptr<Responder>) {});
    auto client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
    client->restoreToken(QStringLiteral("tok"));
    client->setEntreprise(1);
    P4VMobileSession session;
    session.token = QStringLiteral("tok");
    session.entreprise = 1;
    session.role = QStringLiteral("1");
    // A plain pointer, because the test itself deletes the shell at a chosen moment, while two
    // loads are waiting.
    auto *shell = new HomeShell(nullptr, client, session, P4VMobileAppConfig{}, false, false);
    shell->resize(1200, 800);
    shell->show();
    shell->selectPage(23);
    ASSERT_TRUE(waitFor([&] { return shell->findChild<DeliveryMapTab *>() != nullptr && maps.size() == 1; }));
    // F5 reaches the page's own refresh.
    shell->refreshCurrentPage();
    // The refresh sends its own request while the first load is still open, so two answers come
    // back after the shell has gone.
    ASSERT_TRUE(waitFor([&] { return maps.size() == 2; }));
    delete shell;
    // The test gives up its share of the client as well, so the late answers cannot lean on one
    // that the test keeps alive.
    client.reset();
    for (const auto &reply : std::as_const(maps))
        reply->respond(FakeResponse::json(R"({"orders":[],"drivers":[],"drivers_pool":[]})"));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }
    P4VMobileSessionStorage::setSecureStorage(nullptr);
    HomeShell::clearRegistry();
}

// ---- Delivery list and driver-location sync -----------------------------------------------------

namespace {

// A delivery list page over a fake server whose every answer the test holds.
class DeliveryListLifetime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The three card actions that post are held, as are the details and photo downloads below.
        // Since they share one list, a test can wait on its size alone.
        for (const char *path : {"/order_status.php", "/order_item_prepare.php", "/order_ready_photo.php"})
            server.onDeferred("POST", QString::fromLatin1(path),
                              [this](const RecordedRequest &, std::shared_ptr<Responder> r) { held << r; });
        server.onDeferred("GET", "/order.php", [this](const RecordedRequest &, std::shared_ptr<Responder> r) { held << r; });
        server.onDeferred("GET", "/photo.png", [this](const RecordedRequest &, std::shared_ptr<Responder> r) { held << r; });
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->restoreToken(QStringLiteral("tok"));
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        DeliveryTabHost host;
        host.client = client;
        // Counts the orders the page hands to the shell; after the page went, it must still be 0.
        host.onOrderUpdated = [this](const Order &) { ++handedBack; };
        // Stands in for the picker by returning the temporary file's name at once. The captured
        // pointer lives in the lambda object, not in the coroutine frame, so it is read before the
        // coroutine could suspend.
        host.pickPhoto = [this](QWidget *, P4VImageSource, int, std::optional<double>) -> QCoro::Task<std::optional<QString>> {
            co_return photo.fileName();
        };
        DeliveryTabInputs inputs;
        inputs.deliveryOrders = {order};
        tab = new DeliveryTab(host, inputs, window.get());
        tab->setGeometry(window->rect());
        window->show();
        // A QTemporaryFile has no name until it is opened, so this must come before an upload asks
        // for it. The flush puts the bytes on disk for a reader that opens the file by name.
        ASSERT_TRUE(photo.open());
        photo.write("\xff\xd8\xff photo");
        photo.flush();
    }
    void answerAllAfterThePageWent()
    {
        // Deleting the tab takes it out of its parent, so the window does not delete it a second
        // time.
        delete tab;
        window.reset();
        // The same body answers each held request, whatever it was for. It gives order 4 status 5
        // where the page had 6, a change that a live page could hand back to the shell.
        const QByteArray answer = R"({"ok":true,"order":{"id":4,"mode":"del","status_code":5,"status_preparation":2}})";
        for (const auto &reply : std::as_const(held))
            reply->respond(FakeResponse::json(answer));
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QTest::qWait(20);
        }
        EXPECT_EQ(handedBack, 0) << "nothing reaches the shell once the page went";
        p4vDismissNotice();
    }

    // Built in a lambda because the line item has to be added after the order is made. The item
    // gives the prepared toggle something to act on.
    Order order = [] {
        Order o = delivery(4, 6);
        OrderLineItem line;
        line.productId = 9;
        o.items = {line};
        return o;
    }();
    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its parent, so a test that stops early still gets it deleted
    // with the window.
    DeliveryTab *tab = nullptr;
    QList<std::shared_ptr<Responder>> held;
    QTemporaryFile photo;
    int handedBack = 0;
};

} // namespace

TEST_F(DeliveryListLifetime, PageGoesWhileItsDetailsWait)
{
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    answerAllAfterThePageWent();
}

TEST_F(DeliveryListLifetime, PageGoesWhileEveryActionWaits)
{
    // The details request starts on its own once the page is built. Waiting for it first gives a
    // known base: one request plus four actions makes the five expected below.
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    tab->setStatus(order, 5);
    tab->togglePreparedItem(order, order.items.first());
    tab->uploadDeliveryPhoto(order, P4VImageSource::gallery);
    // A copy with a photo address on the fake server, so the preview starts a download that the
    // test can hold.
    Order withPhoto = order;
    withPhoto.photoDeliveryUrl = server.url(QStringLiteral("/photo.png")).toString();
    tab->openDeliveryPhotoPreview(withPhoto);
    ASSERT_TRUE(waitFor([&] { return held.size() == 5; }));
    answerAllAfterThePageWent();
}

TEST(DriverLocationLifetime, ShellGoesWhileAPushWaits)
{
    // A stored lock preference left in the settings could lock the new shell, and a locked shell
    // sends no positions.
    QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
    HomeShell::clearRegistry();
    p4vRegisterDeliveryPages();
    FakeServer server;
    QList<std::shared_ptr<Responder>> pushes;
    server.onDeferred("POST", "/driver_location.php", [&](const RecordedRequest &, std::shared_ptr<Responder> r) { pushes << r; });
    server.onDeferred("GET", "/orders_events.php", [](const RecordedRequest &, std::shared_ptr<Responder>) {});
    auto client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
    client->restoreToken(QStringLiteral("tok"));
    FakeGeolocation geolocation;
    // The shell reaches the fake location service through the navigator's registry. These are
    // plain pointers to locals, declared before the shell and still alive after it is deleted.
    p4v::engine::PluginRegistry plugins;
    plugins.geolocation = &geolocation;
    RecordingNavigator navigator;
    navigator.pluginRegistry = &plugins;
    P4VMobileSession session;
    session.token = QStringLiteral("tok");
    session.entreprise = 1;
    HomeShell::Options options;
    P4VShellDataSource source = p4vQuietShellDataSource();
    source.fetchDeliveryOrders = []() -> QCoro::Task<P4VOrdersResult> {
        P4VOrdersResult result;
        // The same order appears twice, so one cycle has two pushes to send. When the first is
        // answered after the shell has gone, a cycle that went on would send the second.
        result.orders = {delivery(17, 6), delivery(17, 6)};
        co_return result;
    };
    options.dataSource = source;
    auto *shell = new HomeShell(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr, options);
    shell->show();
    ASSERT_TRUE(waitFor([&] { return pushes.size() == 1; }));
    delete shell;
    client.reset();
    for (const auto &reply : std::as_const(pushes))
        reply->respond(FakeResponse::json(R"({"ok":true})"));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }
    EXPECT_EQ(server.requestsTo(QStringLiteral("/driver_location.php")).size(), 1) << "the cycle ends with its shell";
    // Deleting the shell must also cancel the location stream, since the service outlives it here.
    EXPECT_EQ(geolocation.liveSubscriptions(), 0);
    HomeShell::clearRegistry();
}

TEST(DriverLocationLifetime, SyncGoesWhileItsPositionIsRead)
{
    FakeServer server;
    auto client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
    FakeGeolocation geolocation;
    // Closed before the evaluation, so the position read starts but cannot finish until the test
    // opens the gate.
    geolocation.positionGate.close();
    const Order running = delivery(17, 6);
    DriverLocationHost host;
    host.deliveryOrders = [running] { return QList<Order>{running}; };
    host.client = client;
    host.geolocation = &geolocation;
    auto sync = std::make_unique<DriverLocationSync>(host, DriverLocationLimits{});
    sync->updateDriverLocationSyncState();
    ASSERT_TRUE(waitFor([&] { return geolocation.positionReads == 1; }));
    // The sync goes while its coroutine is waiting for the position. Opening the gate resumes that
    // coroutine, which must notice that its owner is gone and stop. The client is still alive, so
    // the missing request cannot be put down to a missing client.
    sync.reset();
    geolocation.positionGate.open();
    QTest::qWait(50);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/driver_location.php")).isEmpty());
}
