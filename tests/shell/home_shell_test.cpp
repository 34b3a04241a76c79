// The shell widget: start-up order, first page, placeholders, teardown, permissions re-read,
// idle lock, unlock and user switch, logout.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoroTimer>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "api/mobile_api_client.h"
#include "entry/root_navigator.h"
#include "core/theme.h"
#include "shell/app_lock_storage.h"
#include "shell/app_lock_view.h"
#include "shell/home_shell.h"
#include "recording_navigator.h"
#include "shell_test_support.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using namespace std::chrono_literals;
using p4v::test::FakeResponse;
using p4v::test::FakeServer;
using p4v::test::RecordedRequest;

namespace {

// Each loader appends its name to sequence and finishes without suspending, so a test reads the
// list to see which loads a shell action started and in what order. The lambdas capture this: the
// recorder must stay at the same address and outlive the shells that use its source. The knobs
// below are read at call time, so a test may change them between two loads.
struct RecordingSource {
    QStringList sequence;
    P4VShellDataSource source()
    {
        P4VShellDataSource s;
        s.fetchOrders = [this](int, QString, QString) -> QCoro::Task<P4VOrdersResult> {
            sequence << QStringLiteral("orders");
            co_return P4VOrdersResult{};
        };
        s.fetchPreparationOrders = [this]() -> QCoro::Task<P4VOrdersResult> {
            sequence << QStringLiteral("preparation");
            co_return P4VOrdersResult{};
        };
        s.fetchDeliveryOrders = [this]() -> QCoro::Task<P4VOrdersResult> {
            sequence << QStringLiteral("delivery");
            co_return P4VOrdersResult{};
        };
        // The lock delay reaches the shell through the dashboard answer. A test that wants another
        // delay must set lockSeconds before it builds the shell, because the first dashboard load
        // runs during construction.
        s.fetchDashboard = [this](QString, QString, QString) -> QCoro::Task<P4VDashboardResult> {
            sequence << QStringLiteral("dashboard");
            P4VDashboardResult result;
            result.lockSeconds = lockSeconds;
            co_return result;
        };
        s.fetchOrder = [this](std::int64_t id, QString) -> QCoro::Task<Order> {
            sequence << QStringLiteral("order");
            Order order;
            order.id = id;
            co_return order;
        };
        // The steps are ordered: the range is noted first, so a failing load is recorded too, then
        // duringPerte runs as if something happened while the request was under way, and only then
        // is the failure or the answer produced.
        s.fetchPerte = [this](QString start, QString end) -> QCoro::Task<P4VPerteResult> {
            sequence << QStringLiteral("perte");
            perteRanges << start + QLatin1Char('|') + end;
            if (duringPerte)
                duringPerte();
            // Thrown inside a coroutine, the exception is kept in the task and comes out where the
            // caller awaits it, as a network failure would.
            if (perteFails)
                throw std::runtime_error("offline");
            P4VPerteResult result;
            result.serviceTime = QStringLiteral("05:00:00");
            // A given range is echoed in the answer, which lets a test tell which request the
            // shown losses came from. An empty bound becomes 2024-06-01.
            result.period.start = start.isEmpty() ? QStringLiteral("2024-06-01") : start;
            result.period.end = end.isEmpty() ? QStringLiteral("2024-06-01") : end;
            co_return result;
        };
        return s;
    }
    // With the fixture's 2 ms idle second, 600 means about 1.2 s of real time before the idle
    // lock, long enough for tests that need an unlocked shell for a few event-loop turns.
    long long lockSeconds = 600;
    QStringList perteRanges;
    bool perteFails = false;
    std::function<void()> duringPerte;
};

// Looks only at QLabel descendants and wants the exact text, so button captions and partial
// matches do not count. isVisibleTo ignores whether root itself is on screen but rejects a label
// hidden by itself or by a parent in between.
bool showsText(const QWidget *root, const QString &text)
{
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root) && label->text() == text)
            return true;
    }
    return false;
}

// Adds the recorder and a shell factory to the shared base, from which the navigator, client,
// session, server, store and held live requests come. Tests keep the shell in a local variable, so
// it is gone before loads is destroyed.
class Shell : public ShellTestBase {
protected:
    // Builds and shows a shell with shortened delays. Session permissions, server answers, the
    // stored lock flag and loads must be prepared before the call, since the constructor already
    // starts loading.
    std::unique_ptr<HomeShell> makeShell(bool overlay = false)
    {
        HomeShell::Options options;
        options.dataSource = loads.source();
        options.limits.startupOverlay = 50ms;
        options.limits.idleSecond = 2ms; // the clamp's 30 s minimum lasts 60 ms
        // Bounds how long a logout waits for the server to revoke the session; the test with a
        // server that never answers relies on it to finish.
        options.limits.revoke = 200ms;
        auto shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, overlay, true,
                                                 nullptr, std::move(options));
        shell->resize(900, 600);
        shell->show();
        return shell;
    }

    // Runs the event loop until the condition holds and returns false at the timeout. The
    // condition is evaluated repeatedly, so it should only read state.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 3000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    RecordingSource loads;
};

} // namespace

TEST_F(Shell, StartUpOrderFirstPageAndPlaceholder)
{
    // Zeroed so that the next check proves the constructor put the session's establishment back on
    // the client.
    client->setEntreprise(0);
    auto shell = makeShell(true);
    EXPECT_EQ(client->entreprise(), 4);
    // Checked before any wait: the recorder never suspends, so all five loads have been started by
    // the time makeShell returns, and the list is their exact order.
    EXPECT_EQ(loads.sequence, (QStringList{"orders", "preparation", "delivery", "dashboard", "perte"}));
    EXPECT_TRUE(shell->startupOverlayVisible());
    // Until the lock flag is read only the spinner shows.
    EXPECT_FALSE(shell->lockStateRestored());
    EXPECT_FALSE(showsText(shell.get(), QStringLiteral("Accueil")));
    ASSERT_TRUE(waitFor([&] { return shell->lockStateRestored(); }));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/orders_events.php"), 1));
    ASSERT_TRUE(waitFor([&] { return !shell->startupOverlayVisible(); }));
    // The start chooser waits for the establishments, which may answer after the overlay went.
    ASSERT_TRUE(waitFor([&] { return !shell->startChooserPending(); }));
    EXPECT_EQ(shell->page(), 0);
    EXPECT_TRUE(showsText(shell.get(), QStringLiteral("Accueil")));
    // A page added to the shown frame becomes visible on the next event-loop turn.
    EXPECT_TRUE(waitFor([&] { return showsText(shell.get(), QString::fromUtf16(u"Page en préparation.")); }));
    EXPECT_TRUE(shell->idleLockTimerActive());
}

TEST_F(Shell, FirstPagePerPermissionsAndRefusedSelection)
{
    // Both have to be refused for the start to fall through to page 5: the dashboard is page 0 and
    // the orders are page 1.
    session.permissions.insert(QStringLiteral("page_dashboard"), false);
    session.permissions.insert(QStringLiteral("page_orders"), false);
    auto shell = makeShell();
    EXPECT_EQ(shell->page(), 5);
    ASSERT_TRUE(waitFor([&] { return shell->lockStateRestored(); }));
    // A refused selection is dropped without moving elsewhere, so the shell stays on page 5. The
    // next selection, which is permitted, shows that selecting still works.
    shell->selectPage(1);
    EXPECT_EQ(shell->page(), 5);
    shell->selectPage(2);
    EXPECT_EQ(shell->page(), 2);
    EXPECT_TRUE(showsText(shell.get(), QStringLiteral("Tickets")));

    // A re-read session of the same establishment decides the pages; another one is ignored.
    server.onJson("GET", "/session.php",
                  R"({"token":"tok","user":{"id":2,"entreprise":4,"permissions":{"page_orders":true}}})");
    p4v::test::runTask(shell->refreshPermissions());
    EXPECT_TRUE(shell->canOpenPage(1));
}

TEST_F(Shell, ReplacedShellEndsItsLoopAndTimers)
{
    auto shell = makeShell();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/orders_events.php"), 1));
    ASSERT_TRUE(waitFor([&] { return shell->idleLockTimerActive(); }));
    // Taken before the reset so that it can tell whether the live data died together with the
    // shell, rather than at some later event-loop turn.
    QPointer<P4VShellLiveData> data(&shell->liveData());
    shell.reset();
    EXPECT_TRUE(data.isNull());
    // The held request ends (as at the server's 6 s): nothing asks again.
    const int before = server.requestsTo(QStringLiteral("/orders_events.php")).size();
    // The answer is a regular change event with a cursor, the kind after which a running loop
    // would ask again. The request count taken just before must therefore stay the same over the
    // 200 ms wait.
    for (const auto &responder : held)
        responder->respond(FakeResponse::text("event: orders_changed\ndata: {\"cursor\":\"c1\"}\n\n"));
    QTest::qWait(200);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/orders_events.php")).size(), before);
    // Tearing a shell down is not a lock: the stored flag stays unset, or the next shell would
    // start locked.
    EXPECT_FALSE(QSettings().value(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey)).toBool());
}

TEST_F(Shell, IdleLockUnlockAndWrongCode)
{
    loads.lockSeconds = 10; // clamped to 30 "seconds" of 2 ms
    auto shell = makeShell();
    // No key is touched here; the idle timer alone does it. The delay of 10 is raised to 30, and
    // 30 × 2 ms gives a lock after about 60 ms.
    ASSERT_TRUE(waitFor([&] { return shell->locked(); }));
    EXPECT_EQ(shell->idleLockSeconds(), 30);
    EXPECT_TRUE(P4VAppLockStorage::isLocked());
    EXPECT_TRUE(showsText(shell.get(), QString::fromUtf16(u"Écran verrouillé")));

    // The "x" is ignored, which leaves five digits. That is one short, so the unlock below fails
    // on the spot and no request leaves the device.
    for (const char *key : {"1", "2", "x", "3", "4", "5"})
        shell->lockAddDigit(QString::fromLatin1(key));
    EXPECT_EQ(shell->lockCode(), QStringLiteral("12345"));
    p4v::test::runTask(shell->unlockSession());
    EXPECT_EQ(shell->lockError(), QStringLiteral("Le code doit contenir 6 chiffres."));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/unlock.php")).isEmpty());

    shell->lockAddDigit(QStringLiteral("6"));
    // The code is capped at six digits: the seventh is dropped instead of pushing out an earlier
    // one.
    shell->lockAddDigit(QStringLiteral("7"));
    EXPECT_EQ(shell->lockCode(), QStringLiteral("123456"));
    // On a refusal the server's own sentence is displayed and the typed code is kept, which lets
    // the next attempt below send the same six digits without retyping.
    server.onJson("POST", "/unlock.php", R"({"ok":false,"message":"Code incorrect pour ce restaurant."})", 403);
    p4v::test::runTask(shell->unlockSession());
    EXPECT_TRUE(shell->locked());
    EXPECT_EQ(shell->lockError(), QStringLiteral("Code incorrect pour ce restaurant."));
    EXPECT_EQ(shell->lockCode(), QStringLiteral("123456"));
    EXPECT_TRUE(showsText(shell.get(), QStringLiteral("Code incorrect pour ce restaurant.")));

    // Takes the place of the refusal above. With switched false the same user is back, so the
    // shell unlocks in place, restarts its idle timer and does not ask the navigator for a new
    // home page.
    server.onJson("POST", "/unlock.php", R"({"switched":false})");
    p4v::test::runTask(shell->unlockSession());
    EXPECT_FALSE(shell->locked());
    EXPECT_FALSE(P4VAppLockStorage::isLocked());
    EXPECT_TRUE(shell->lockCode().isEmpty());
    EXPECT_TRUE(shell->idleLockTimerActive());
    EXPECT_EQ(navigator.homeOpened, 0);
}

TEST_F(Shell, LockedFlagIsRestoredAtStart)
{
    // Stored before the shell exists, as a previous run that ended locked would have left it. The
    // idle timer must then stay off, there being nothing left to lock.
    P4VAppLockStorage::setLocked(true);
    auto shell = makeShell();
    ASSERT_TRUE(waitFor([&] { return shell->lockStateRestored(); }));
    EXPECT_TRUE(shell->locked());
    EXPECT_FALSE(shell->idleLockTimerActive());
}

TEST_F(Shell, UserSwitchKeepsTheClient)
{
    auto shell = makeShell();
    ASSERT_TRUE(waitFor([&] { return shell->lockStateRestored(); }));
    // Locks directly instead of waiting for the idle delay.
    p4v::test::runTask(shell->lockSession());
    server.onJson("POST", "/unlock.php",
                  R"({"switched":true,"token":"u2","user":{"id":9,"entreprise":4,"first_name":"Léa"}})");
    for (const QChar c : QStringLiteral("654321"))
        shell->lockAddDigit(QString(c));
    p4v::test::runTask(shell->unlockSession());
    ASSERT_EQ(navigator.homeOpened, 1);
    // The very same client object is passed on, not a new one for the same address, and the new
    // home page opens without the start-up overlay.
    EXPECT_EQ(navigator.homeClient.get(), client.get());
    EXPECT_EQ(navigator.homeSession.userId, 9);
    EXPECT_FALSE(navigator.homeOverlay);
    EXPECT_FALSE(P4VAppLockStorage::isLocked());
    EXPECT_FALSE(store.values.isEmpty()); // the new user's session is the stored one
}

TEST_F(Shell, LogoutClearsTheStoredSessionEvenWhenTheServerIsUnreachable)
{
    // Saved first so that the empty store at the end proves a deletion; the lock flag is set for
    // the same reason. A flag left behind would lock the next user's shell at start.
    p4v::test::runTask(P4VMobileSessionStorage::save(client->baseUrl(), session));
    ASSERT_FALSE(store.values.isEmpty());
    P4VAppLockStorage::setLocked(true);
    // The revoke never answers: the limit lets the logout go on.
    server.onDeferred("POST", "/logout.php", [](const RecordedRequest &, std::shared_ptr<p4v::test::Responder>) {});
    auto shell = makeShell();
    p4v::test::runTask(shell->logout());
    EXPECT_EQ(navigator.loginOpened, 1);
    // The store was emptied, so the login page may look for a stored session: it finds none. The
    // next test covers the opposite case.
    EXPECT_TRUE(navigator.loginRestore);
    EXPECT_FALSE(navigator.loginConfig.showRegistrationAndSubscription);
    EXPECT_FALSE(client->hasToken());
    EXPECT_TRUE(store.values.isEmpty());
    EXPECT_FALSE(P4VAppLockStorage::isLocked());
    EXPECT_FALSE(shell->loggingOut());
}

TEST_F(Shell, LogoutWithAnUnclearableStoreDoesNotOfferTheOldSession)
{
    p4v::test::runTask(P4VMobileSessionStorage::save(client->baseUrl(), session));
    // The order matters: the session is saved while the store works, and only then does the store
    // fail, so the entry is still there when logout tries to remove it.
    store.setAvailable(false);
    server.onJson("POST", "/logout.php", "{}");
    auto shell = makeShell();
    p4v::test::runTask(shell->logout());
    EXPECT_EQ(navigator.loginOpened, 1);
    // Since the old session could not be removed, the login page is told not to restore it;
    // otherwise logging out would sign the same user straight back in. The token is dropped from
    // the client all the same.
    EXPECT_FALSE(navigator.loginRestore);
    EXPECT_FALSE(client->hasToken());
}

TEST_F(Shell, ResumeAfterTheIdleDelayLocks)
{
    auto shell = makeShell();
    ASSERT_TRUE(waitFor([&] { return shell->lockStateRestored(); }));
    QDateTime clock = QDateTime::currentDateTime();
    // Replaces the shell's clock, so that long absences are simulated by moving a variable.
    shell->now = [&clock] { return clock; };
    server.onJson("GET", "/session.php", R"({"token":"tok","user":{"id":2,"entreprise":4}})");

    // Several notifications in a row: only the last moment counts.
    shell->didChangeAppLifecycleState(Qt::ApplicationInactive);
    clock = clock.addSecs(100);
    shell->didChangeAppLifecycleState(Qt::ApplicationHidden);
    // Now 699 s after the first notification but 599 s after the second. Counting from the first
    // would exceed the 600 s delay and lock; counting from the latest leaves one second to spare.
    clock = clock.addSecs(599);
    // Emptied right before the resume, so that the list holds only what the resume itself loads.
    loads.sequence.clear();
    shell->didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_FALSE(shell->locked());
    EXPECT_EQ(loads.sequence, QStringList{"dashboard"});
    EXPECT_TRUE(server.waitForRequests(QStringLiteral("/session.php"), 1));

    shell->didChangeAppLifecycleState(Qt::ApplicationSuspended);
    // Exactly the delay: the limit is inclusive, so 600 s locks where 599 s did not. A resume that
    // locks loads nothing.
    clock = clock.addSecs(600);
    loads.sequence.clear();
    shell->didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_TRUE(shell->locked());
    EXPECT_TRUE(loads.sequence.isEmpty());
}

TEST_F(Shell, LiveLoopEndShowsTheServersSentence)
{
    auto shell = makeShell();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/orders_events.php"), 1));
    // Connected before the answer is sent; the signal could otherwise be missed.
    QSignalSpy ended(&shell->liveData(), &P4VShellLiveData::realtimeEnded);
    ASSERT_FALSE(held.isEmpty());
    // Answers the most recent live request with a 401, which ends the loop for good instead of
    // leading to a new request.
    held.last()->respond(FakeResponse::json(R"({"ok":false,"message":"Session expirée"})", 401));
    ASSERT_TRUE(ended.wait(3000));
    // The sentence may appear in a window of its own, so the search covers the visible top-level
    // widgets and not just the shell.
    EXPECT_TRUE(waitFor([&] {
        for (const QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && showsText(widget, QString::fromUtf16(u"Session expirée")))
                return true;
        }
        return false;
    }));
}

TEST_F(Shell, LossesLoadAtStartKeepTheirRangeAndDropStaleAnswers)
{
    auto shell = makeShell();
    P4VShellLiveData &data = shell->liveData();
    ASSERT_TRUE(waitFor([&] { return data.perte().has_value(); }));
    // Today's business day, asked as its two days.
    ASSERT_EQ(loads.perteRanges.size(), 1);
    // The recorder joins the two bounds with a bar. Two empty bounds would also be equal, hence
    // the separate check that the day is not empty.
    const QStringList days = loads.perteRanges.first().split(QLatin1Char('|'));
    EXPECT_FALSE(days.first().isEmpty());
    EXPECT_EQ(days.first(), days.last());
    EXPECT_FALSE(data.perteLoading());
    EXPECT_EQ(data.perteServiceTime(), QStringLiteral("05:00:00"));

    // A chosen range is asked for and labelled.
    data.applyPertePeriod(QStringLiteral("custom"), QStringLiteral("2024-05-01"), QStringLiteral("2024-05-07"));
    p4v::test::runTask(data.refreshPerte(false));
    EXPECT_EQ(loads.perteRanges.last(), QStringLiteral("2024-05-01|2024-05-07"));
    EXPECT_EQ(data.pertePeriodLabel(), QString::fromUtf16(u"01/05/2024 → 07/05/2024"));

    // An answer for a range changed meanwhile is dropped.
    loads.duringPerte = [&] {
        data.applyPertePeriod(QStringLiteral("custom"), QStringLiteral("2024-04-01"), QStringLiteral("2024-04-02"));
    };
    p4v::test::runTask(data.refreshPerte(false));
    // Cleared, or the refreshes below would move the range again.
    loads.duringPerte = nullptr;
    // The chosen range is already April, while the losses on display still carry the May start, as
    // nothing has been loaded for April yet.
    EXPECT_EQ(data.perteStartYmd(), QStringLiteral("2024-04-01"));
    EXPECT_EQ(data.perte()->period.start, QStringLiteral("2024-05-01"));

    // Failures: silent with losses shown changes nothing; otherwise the page gets the message.
    loads.perteFails = true;
    // The argument asks for a silent refresh: with losses on display a failure leaves no message.
    // The same failure in the refresh below sets one, and even then the old losses are kept.
    p4v::test::runTask(data.refreshPerte(true));
    EXPECT_TRUE(data.perteError().isEmpty());
    p4v::test::runTask(data.refreshPerte(false));
    EXPECT_EQ(data.perteError(), QStringLiteral("Chargement des pertes impossible."));
    EXPECT_TRUE(data.perte().has_value());
}

TEST_F(Shell, PullRefreshRunsThePageAction)
{
    auto shell = makeShell();
    ASSERT_TRUE(waitFor([&] { return shell->lockStateRestored() && !shell->startChooserPending(); }));
    // Each row names a page and the exact loads, in order, that a pull on it must start; an empty
    // list means that the pull starts none.
    const struct {
        int page;
        QStringList loads;
    } cases[] = {
        {1, {"orders"}},
        {0, {"dashboard"}},
        {5, {"preparation"}},
        {22, {"delivery"}},
        {8, {"perte"}},
        {7, {"orders", "dashboard"}},
        {27, {}}, // waits only
        {12, {}}, // not wrapped
        {9, {}},  // its page state is not built
    };
    for (const auto &c : cases) {
        shell->selectPage(c.page);
        ASSERT_EQ(shell->page(), c.page);
        // Lets the work queued by the page change run before the list is emptied, so that it is
        // not counted as part of the pull.
        QApplication::processEvents();
        loads.sequence.clear();
        p4v::test::runTask(shell->refreshActiveTabFromPull());
        EXPECT_EQ(loads.sequence, c.loads) << "page " << c.page;
    }

    // A page that refreshes its own state does it while it lives.
    int ownRefreshes = 0;
    auto owner = std::make_unique<QObject>();
    // The action is tied to the owner object, not to the page number alone. Once the owner is
    // deleted the shell must skip it, as it may refer to state that went with the owner; the
    // counter staying at 1 shows that it does.
    shell->setPageRefresh(9, owner.get(), [&]() -> QCoro::Task<> {
        ++ownRefreshes;
        co_return;
    });
    shell->selectPage(9);
    p4v::test::runTask(shell->refreshActiveTabFromPull());
    EXPECT_EQ(ownRefreshes, 1);
    owner.reset();
    p4v::test::runTask(shell->refreshActiveTabFromPull());
    EXPECT_EQ(ownRefreshes, 1);

    // On the desktop F5 is the pull.
    shell->selectPage(1);
    QApplication::processEvents();
    loads.sequence.clear();
    shell->activateWindow();
    // Key events go by window activation, so the shortcut is tried only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    QTest::keyClick(shell.get(), Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return loads.sequence.contains(QStringLiteral("orders")); }));
}

TEST_F(Shell, OrderAndTicketsPagesStartAfreshForANewOrderOrSelection)
{
    auto shell = makeShell();
    ASSERT_TRUE(waitFor([&] { return shell->lockStateRestored() && !shell->startChooserPending(); }));
    Order first;
    first.id = 5;
    shell->liveData().setSelectedOrder(first, QStringLiteral("order"));
    shell->selectPage(4);
    // Pages are replaced through deleteLater. Flushing those deletions here and after each change
    // makes the later null checks meaningful and stops findChild from returning a page that is on
    // its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int key = shell->orderPageKey();
    QPointer<QWidget> page = shell->findChild<QWidget *>(QStringLiteral("shellPlaceholderPage"));
    ASSERT_NE(page, nullptr);
    // The same order, changed: the page keeps its state.
    first.reference = QStringLiteral("A12");
    // Still order 5, only its reference differs: the page is kept by id, so neither the key nor
    // the widget changes.
    shell->liveData().setSelectedOrder(first, QStringLiteral("order"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell->orderPageKey(), key);
    EXPECT_FALSE(page.isNull());
    // Another order: a new page.
    Order second;
    second.id = 6;
    shell->liveData().setSelectedOrder(second, QStringLiteral("order"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(shell->orderPageKey(), key);
    EXPECT_TRUE(page.isNull());

    // Each selection of the tickets page starts it afresh.
    shell->selectPage(2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int seed = shell->ticketsPageSeed();
    page = shell->findChild<QWidget *>(QStringLiteral("shellPlaceholderPage"));
    // The page is already selected, yet selecting it again raises the seed by one and replaces the
    // widget.
    shell->selectPage(2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell->ticketsPageSeed(), seed + 1);
    EXPECT_TRUE(page.isNull());
}

TEST(AppLockLayout, CardScaleAndKeyWidth)
{
    // Large screens or anything that is not a phone get the larger card.
    EXPECT_EQ(p4vAppLockCardScale({780, 520}, true), 1.0);
    EXPECT_EQ(p4vAppLockCardScale({999, 699}, true), 1.0);
    EXPECT_EQ(p4vAppLockCardScale({1000, 520}, true), 1.3);
    EXPECT_EQ(p4vAppLockCardScale({700, 700}, true), 1.3);
    EXPECT_EQ(p4vAppLockCardScale({780, 620}, false), 1.3);
    // Five keys and four gaps of 6 fill the width, within 42..80.
    EXPECT_DOUBLE_EQ(p4vAppLockKeyWidth(286), 52.4);
    EXPECT_DOUBLE_EQ(p4vAppLockKeyWidth(200), 42);
    EXPECT_DOUBLE_EQ(p4vAppLockKeyWidth(600), 80);
}

TEST_F(Shell, LockCardKeysActionsAndBusyState)
{
    auto shell = makeShell();
    ASSERT_TRUE(waitFor([&] { return shell->lockStateRestored(); }));
    p4v::test::runTask(shell->lockSession());
    QApplication::processEvents();

    auto *key = p4v::test::findWidgetByText<QAbstractButton>(shell.get(), QStringLiteral("7"));
    ASSERT_NE(key, nullptr);
    p4v::test::click(key);
    EXPECT_EQ(shell->lockCode(), QStringLiteral("7"));
    // The view is rebuilt for every change: look the widgets up again.
    p4v::test::click(p4v::test::findWidgetByText<QAbstractButton>(shell.get(), QStringLiteral("3")));
    EXPECT_EQ(shell->lockCode(), QStringLiteral("73"));

    QApplication::processEvents();
    auto *card = shell->findChild<QWidget *>(QStringLiteral("lockCard"));
    ASSERT_NE(card, nullptr);
    // 330 logical pixels at most, at the window's display scale (900 × 600 is phone-sized: scale 1).
    EXPECT_LE(card->width(), p4vScaledPx(330 + 6) + 1);
    EXPECT_GE(card->width(), p4vScaledPx(300));

    auto *unlock = shell->findChild<QAbstractButton *>(QStringLiteral("lockUnlock"));
    ASSERT_NE(unlock, nullptr);
    // Only "73" has been typed, so this fails on length without the server; clearing then removes
    // the code and the message together.
    p4v::test::click(unlock);
    ASSERT_TRUE(waitFor([&] { return !shell->lockError().isEmpty(); }));
    EXPECT_TRUE(showsText(shell.get(), QStringLiteral("Le code doit contenir 6 chiffres.")));

    p4v::test::click(shell->findChild<QAbstractButton *>(QStringLiteral("lockClear")));
    EXPECT_TRUE(shell->lockCode().isEmpty());
    EXPECT_TRUE(shell->lockError().isEmpty());

    // While the server checks the code, the keys and the three actions are disabled.
    std::shared_ptr<p4v::test::Responder> unlockAnswer;
    // Keeps the responder instead of answering, which holds the shell in its checking state for as
    // long as the test needs.
    server.onDeferred("POST", "/unlock.php",
                      [&unlockAnswer](const RecordedRequest &, std::shared_ptr<p4v::test::Responder> r) { unlockAnswer = r; });
    for (const QChar c : QStringLiteral("123456"))
        shell->lockAddDigit(QString(c));
    p4v::test::click(shell->findChild<QAbstractButton *>(QStringLiteral("lockUnlock")));
    ASSERT_TRUE(waitFor([&] { return shell->unlocking(); }));
    // Gives the card time to be rebuilt in its busy form after the state changed.
    QTest::qWait(20);
    EXPECT_NE(p4v::test::findWidgetByText<QAbstractButton>(shell.get(), QStringLiteral("Vérification...")), nullptr);
    EXPECT_FALSE(p4v::test::saveScreenshot(shell.get(), QStringLiteral("app_lock_busy_dark")).isEmpty());
    const QList<QAbstractButton *> buttons = shell->findChild<QWidget *>(QStringLiteral("lockCard"))->findChildren<QAbstractButton *>();
    // Ten digit keys and the three actions. The exact count guards against the loop below passing
    // over an incomplete card.
    EXPECT_EQ(buttons.size(), 13);
    for (QAbstractButton *button : buttons)
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    p4v::test::click(p4v::test::findWidgetByText<QAbstractButton>(shell.get(), QStringLiteral("4")));
    EXPECT_EQ(shell->lockCode(), QStringLiteral("123456"));
    // The busy state begins before the request has reached the server, so the responder may not
    // have been handed over yet.
    ASSERT_TRUE(waitFor([&] { return unlockAnswer != nullptr; }));
    unlockAnswer->respond(FakeResponse::json(R"({"switched":false})"));
    ASSERT_TRUE(waitFor([&] { return !shell->locked(); }));
    EXPECT_EQ(shell->findChild<QWidget *>(QStringLiteral("lockCard")), nullptr);
}

TEST_F(Shell, LockedShellScreenshots)
{
    for (const bool dark : {false, true}) {
        p4vThemeController().setBrightness(dark ? P4VBrightness::dark : P4VBrightness::light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const QSize size : {QSize(900, 600), QSize(1500, 900)}) {
            // A new shell for each theme and size. The lock flag stored by one round is still set
            // in the next, whose shell therefore starts locked.
            auto shell = makeShell();
            shell->resize(size);
            ASSERT_TRUE(waitFor([&] { return shell->lockStateRestored(); }));
            p4v::test::runTask(shell->lockSession());
            for (const QChar c : QStringLiteral("123"))
                shell->lockAddDigit(QString(c));
            // Three digits are too few, so the large variant gets the error line without a
            // request, while the small one shows a partly typed code.
            if (size.width() > 1000)
                p4v::test::runTask(shell->unlockSession()); // shows the error text
            QTest::qWait(50);
            const QString name = QStringLiteral("app_lock_%1_%2").arg(size.width() > 1000 ? "large" : "small", theme);
            EXPECT_FALSE(p4v::test::saveScreenshot(shell.get(), name).isEmpty());
        }
    }
    // The theme controller is shared by the whole process, so the dark theme is put back for the
    // tests that follow.
    p4vThemeController().setBrightness(P4VBrightness::dark);
}
