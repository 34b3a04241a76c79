// The shell's waits when what they belong to goes first: the shell replaced or closed during a
// logout, a switch or a new order, the temperature timer replaced during its refresh, a page
// closed under a waiting action. Run under AddressSanitizer in CI.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "shell/app_lock_storage.h"
#include "shell/home_shell.h"
#include "shell/live_data.h"
#include "recording_navigator.h"
#include "shell_test_support.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"

using namespace std::chrono_literals;
using p4v::test::FakeResponse;
using p4v::test::FakeServer;
using p4v::test::Gate;
using p4v::test::RecordedRequest;
using p4v::test::Responder;
using p4v::test::runTask;

namespace {

// Replaces the shown page as the program's navigator does: the old one is deleted later.
struct ReplacingNavigator : RecordingNavigator {
    void openHome(std::shared_ptr<P4VMobileApiClient> client, P4VMobileSession session, P4VMobileAppConfig config,
                  bool showStartupOverlay, bool pickStartPage) override
    {
        // The base class records the arguments first, and the tests read them there. The
        // replacement comes second, as in openLogin.
        RecordingNavigator::openHome(std::move(client), session, config, showStartupOverlay, pickStartPage);
        replaceShown();
    }
    void openLogin(bool restoreStoredSession, P4VMobileAppConfig config) override
    {
        RecordingNavigator::openLogin(restoreStoredSession, config);
        replaceShown();
    }
    void push(QWidget *page) override { pushed = page; }
    // The call comes from within the shell's own coroutine, so the shell must not be deleted on
    // the spot; deleteLater waits for the event loop. If the shell is already gone the pointer is
    // null and nothing happens.
    void replaceShown()
    {
        if (shown)
            shown->deleteLater();
    }

    QPointer<QWidget> shown;
    QPointer<QWidget> pushed;
};

class ShellLifetime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A lock flag left by an earlier test would make the new shell start locked.
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
        P4VMobileSessionStorage::setSecureStorage(&store);
        // The live request is never answered, which keeps the loop quietly waiting and out of the
        // way of these tests.
        server.onDeferred("GET", "/orders_events.php", [](const RecordedRequest &, std::shared_ptr<Responder>) {});
        server.onJson("GET", "/multi_restaurant.php", R"({"ok":true,"establishments":[]})");
        client = shellClientOn(server);
        session.token = QStringLiteral("tok");
        session.entreprise = 4;
        session.userId = 2;
    }
    void TearDown() override
    {
        // The pages go first, while the server and the store still exist. The static store
        // pointers are reset afterwards, as they must not outlast the fixture's store. Deleting a
        // null pointer is harmless, so tests may have removed the pages themselves.
        delete navigator.shown.data();
        delete navigator.pushed.data();
        P4VMobileSessionStorage::setSecureStorage(nullptr);
        P4VDevicePrintSettingsStore::setSecureStorage(nullptr);
        QSettings().remove(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey));
    }

    // The shell has no parent and is not owned by the returned pointer: a test, the navigator or
    // TearDown deletes it. The QPointer turns null when that happens. The call returns once the
    // lock flag has been read.
    QPointer<HomeShell> makeShell()
    {
        HomeShell::Options options;
        options.dataSource = quietShellSource();
        options.limits.startupOverlay = 0ms;
        options.limits.revoke = 200ms;
        auto *shell = new HomeShell(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                    std::move(options));
        shell->resize(900, 600);
        shell->show();
        navigator.shown = shell;
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored(); }, 3000));
        return shell;
    }

    FakeServer server;
    p4v::test::FakeSecureStorage store;
    std::shared_ptr<P4VMobileApiClient> client;
    P4VMobileSession session;
    ReplacingNavigator navigator;
};

} // namespace

TEST_F(ShellLifetime, LogoutRefusesAnEstablishmentSwitchAnsweredMeanwhile)
{
    runTask(P4VMobileSessionStorage::save(client->baseUrl(), session));
    std::shared_ptr<Responder> switchAnswer;
    server.onDeferred("POST", "/multi_restaurant.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { switchAnswer = responder; });
    server.onDeferred("POST", "/logout.php", [](const RecordedRequest &, std::shared_ptr<Responder>) {});
    QPointer<HomeShell> shell = makeShell();
    // The switch runs up to its request and waits there. Logout starts while that answer is held
    // and waits in turn for a revoke that never comes, so the switch is answered in the middle of
    // the logout.
    auto switching = shell->resumeEstablishmentOnboarding(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return switchAnswer != nullptr; }, 3000));
    auto loggingOut = shell->logout();
    switchAnswer->respond(FakeResponse::json(R"({"token":"t5","user":{"id":2,"entreprise":5}})"));
    runTask(std::move(switching));
    QTest::qWait(20); // a replaced shell would be deleted now
    runTask(std::move(loggingOut));
    // The late session for establishment 5 neither opens a home page nor reaches the store. Had it
    // been accepted, the user would be signed in again after logging out.
    EXPECT_EQ(navigator.homeOpened, 0);
    EXPECT_EQ(navigator.loginOpened, 1);
    EXPECT_TRUE(store.values.isEmpty()); // neither session survives the logout
    EXPECT_FALSE(client->hasToken());
}

TEST_F(ShellLifetime, LogoutGoesOnWhenItsShellIsClosedDuringTheRevoke)
{
    runTask(P4VMobileSessionStorage::save(client->baseUrl(), session));
    server.onDeferred("POST", "/logout.php", [](const RecordedRequest &, std::shared_ptr<Responder>) {});
    QPointer<HomeShell> shell = makeShell();
    auto loggingOut = shell->logout();
    // Deleted at once, not later, while the logout is suspended in its revoke. From here on the
    // coroutine can no longer use the shell, yet it still has to clear the token and the store.
    delete shell.data();
    runTask(std::move(loggingOut));
    EXPECT_FALSE(client->hasToken());
    EXPECT_TRUE(store.values.isEmpty());
    EXPECT_EQ(navigator.loginOpened, 0); // nothing left to replace
}

TEST_F(ShellLifetime, NewOrderKeepsTheClientAcrossTheKeyringReadOfAClosedShell)
{
    QSettings().setValue(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey),
                         QStringLiteral(R"({"print_mode":"ip","impression_ip_host":"192.168.1.20"})"));
    Gate keyring;
    p4v::test::FakeSecureStorage printStore;
    // The gate stops the keyring read until it is opened, which gives the test a fixed point at
    // which to delete the shell.
    printStore.readGate = &keyring;
    P4VDevicePrintSettingsStore::setSecureStorage(&printStore);
    server.onJson("POST", "/dashboard_caisse.php", R"({"ok":true,"caisse":{"is_open":false}})");
    QPointer<HomeShell> shell = makeShell();
    std::weak_ptr<P4VMobileApiClient> watched = client;
    // The fixture gives up its own reference, so the client lives only as long as the program's
    // code holds it; the weak pointer watches for its end without prolonging it.
    client.reset();
    // Once its start-up loads are over, only the shell (and its store sync) hold the client.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.use_count() <= 2; }, 3000));
    auto creating = shell->handleNewOrderFromHeader();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyring.waiting() == 1; }, 3000));
    // The new-order action is parked in the keyring read, and with the shell a reference to the
    // client goes. The action needs a reference of its own, or the request it makes after the gate
    // opens would use a deleted client.
    delete shell.data();
    keyring.open();
    runTask(std::move(creating));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/dashboard_caisse.php")).size(), 1);
    EXPECT_TRUE(watched.expired()); // released once the call ended
}

TEST_F(ShellLifetime, EstablishmentsReloadOnceTheRegistrationPageIsClosed)
{
    QPointer<HomeShell> shell = makeShell();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/multi_restaurant.php"), 1));
    // The count is taken after the start-up load, so that exactly one further request can be
    // demanded below.
    const qsizetype loads = server.requestsTo(QStringLiteral("/multi_restaurant.php")).size();
    auto registering = shell->openEstablishmentRegistration(QStringLiteral("admin@example.test"));
    ASSERT_NE(navigator.pushed, nullptr);
    // The end of the page is what the waiting action reacts to: it resumes when the widget is
    // destroyed and only then reloads the establishments.
    navigator.pushed->deleteLater(); // the page pops itself
    runTask(std::move(registering), 3000);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/multi_restaurant.php")).size(), loads + 1);
}

TEST(LiveDataLifetime, TemperatureTimerReplacedDuringItsRefresh)
{
    const std::int64_t now = 1'700'000'000'000;
    Gate held;
    bool holdNext = false;
    int loads = 0;
    P4VShellDataSource source = quietShellSource();
    source.fetchDashboard = [&](QString, QString, QString) -> QCoro::Task<P4VDashboardResult> {
        ++loads;
        // Holds one load only. The flag is cleared before the wait, so the overlapping refresh
        // that comes next passes straight through and finishes first.
        if (holdNext) {
            holdNext = false;
            co_await held.wait();
        }
        P4VDashboardResult result;
        P4VHygieneOverviewModule temperatures;
        temperatures.moduleKey = QStringLiteral("temperatures");
        temperatures.refreshAtMs = now; // due now: the timer fires in 250 ms
        result.hygiene.overview.modules << temperatures;
        co_return result;
    };
    P4VMobileApiClient client(QStringLiteral("http://127.0.0.1:9"));
    P4VShellLiveData data(&client, source);
    // A fixed clock keeps the reading due at every refresh, so each finished load arms a new 250
    // ms timer.
    data.nowMs = [now] { return now; };
    runTask(data.refreshDashboard(true));
    ASSERT_TRUE(data.temperatureTimerActive());

    holdNext = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.waiting() == 1; }, 2000)); // the timer's refresh waits
    // Meanwhile the live loop's refresh ends and replaces the timer.
    runTask(data.refreshDashboard(true));
    // The two short waits add up to about 40 ms, well below the 250 ms of the new timer, which
    // therefore cannot add a load of its own.
    QTest::qWait(20);
    held.open();
    QTest::qWait(20);
    // The first refresh, the timer's held one and the overlapping one make three. Replacing the
    // timer must neither cancel nor destroy the refresh it had started, and a timer is still
    // running after the late one ends.
    EXPECT_EQ(loads, 3);
    EXPECT_TRUE(data.temperatureTimerActive());
}
