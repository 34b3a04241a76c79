// The shell's registry: pages, frame hooks set member by member, start hooks, per-shell
// attachments, F5 on pages with and without a refresh of their own, live revisions.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include "api/mobile_api_client.h"
#include "engine/plugins.h"
#include "shell/app_lock_storage.h"
#include "shell/home_shell.h"
#include "recording_navigator.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"

using namespace std::chrono_literals;
using p4v::test::FakeServer;
using p4v::test::RecordedRequest;

namespace {

// Answers the shell's loads at once, without the server, and writes the name of every load but
// fetchOrder into sequence, so a test can tell which loads a refresh ran. The fixture hands
// source() to the shells it builds; the tests register pages and hooks, open a shell and read back
// what it did with them. Orders and delivery both return order 41 while preparation comes back
// empty, which lets a test see one edit reach two lists and leave the third alone.
struct Loads {
    QStringList sequence;
    // The lambdas capture this, so the Loads object must stay at its address and outlive the
    // shells that use the source.
    P4VShellDataSource source()
    {
        P4VShellDataSource s;
        s.fetchOrders = [this](int, QString, QString) -> QCoro::Task<P4VOrdersResult> {
            sequence << QStringLiteral("orders");
            P4VOrdersResult result;
            Order order;
            order.id = 41;
            result.orders << order;
            co_return result;
        };
        s.fetchPreparationOrders = [this]() -> QCoro::Task<P4VOrdersResult> {
            sequence << QStringLiteral("preparation");
            co_return P4VOrdersResult{};
        };
        s.fetchDeliveryOrders = [this]() -> QCoro::Task<P4VOrdersResult> {
            sequence << QStringLiteral("delivery");
            P4VOrdersResult result;
            Order order;
            order.id = 41;
            result.orders << order;
            co_return result;
        };
        s.fetchDashboard = [this](QString, QString, QString) -> QCoro::Task<P4VDashboardResult> {
            sequence << QStringLiteral("dashboard");
            co_return P4VDashboardResult{};
        };
        // Echoes the id asked for and leaves sequence unchanged, so opening a single order does
        // not disturb a check on the list loads.
        s.fetchOrder = [](std::int64_t id, QString) -> QCoro::Task<Order> {
            Order order;
            order.id = id;
            co_return order;
        };
        s.fetchPerte = [this](QString, QString) -> QCoro::Task<P4VPerteResult> {
            sequence << QStringLiteral("perte");
            co_return P4VPerteResult{};
        };
        return s;
    }
};

// Per-shell state of an imaginary area.
struct CounterState {
    // Taking the shell as its argument lets attachment<CounterState>() build the state for the
    // shell it is called on.
    explicit CounterState(HomeShell &owner) : shell(&owner) {}
    ~CounterState() { ++destroyed; }
    QPointer<HomeShell> shell;
    int count = 0;
    // Static, so it can still be read once the counted instances are gone. The test sets it to 0
    // before it builds its shells.
    static inline int destroyed = 0;
};

// Registrations are static on HomeShell and would leak from one test into the next, so they are
// cleared on both sides of a test. Shells are locals of the test bodies and therefore end before
// TearDown() and before the navigator, client and loads they refer to.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        HomeShell::clearRegistry();
        // A lock preference left in the settings by an earlier run would otherwise reach the
        // shell.
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
        P4VMobileSessionStorage::setSecureStorage(&store);
        // Keeping the responder without using it leaves the event request open, so no live event
        // reaches a shell while a test counts loads or revisions.
        server.onDeferred("GET", "/orders_events.php",
                          [this](const RecordedRequest &, std::shared_ptr<p4v::test::Responder> responder) {
                              held << responder;
                          });
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        // Client and session carry the token separately, so both have to be given it.
        client->restoreToken(QStringLiteral("tok"));
        session.token = QStringLiteral("tok");
        session.entreprise = 4;
        session.userId = 2;
    }
    void TearDown() override
    {
        HomeShell::clearRegistry();
        // The store is a member of the fixture; the static pointer to it must be withdrawn before
        // the fixture goes.
        P4VMobileSessionStorage::setSecureStorage(nullptr);
    }

    // Uses the fixture's members as they stand at the call, so a test that wants other rights
    // changes session first and then builds its shell.
    std::unique_ptr<HomeShell> makeShell()
    {
        HomeShell::Options options;
        options.dataSource = loads.source();
        auto shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false,
                                                 nullptr, std::move(options));
        shell->resize(900, 600);
        shell->show();
        // The lock state may still be loading when the constructor returns; waiting up to 3 s
        // gives the tests a settled shell. EXPECT is needed here because gtest's ASSERT macros
        // return nothing and do not compile in a function with a return value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored(); }, 3000));
        return shell;
    }

    FakeServer server;
    p4v::test::FakeSecureStorage store;
    std::shared_ptr<P4VMobileApiClient> client;
    P4VMobileSession session;
    RecordingNavigator navigator;
    Loads loads;
    QList<std::shared_ptr<p4v::test::Responder>> held;
};

// Compares the whole text of a label, not a part of it. isVisibleTo(root) asks whether the label
// would show if root did, so a label on a hidden page is passed over even though it is still a
// child.
bool showsText(const QWidget *root, const QString &text)
{
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root) && label->text() == text)
            return true;
    }
    return false;
}

} // namespace

TEST_F(Registry, RegisteredPagesOpenWithTheirWidgetOthersKeepThePlaceholder)
{
    // Counts factory calls, which tells a page that was kept from one that was built again.
    int built = 0;
    HomeShell::registerPage(12, [&](int page, HomeShell &) -> QWidget * {
        ++built;
        auto *label = new QLabel(QStringLiteral("Page %1 de test").arg(page));
        label->setObjectName(QStringLiteral("areaPage"));
        return label;
    });
    // A factory that returns null still counts as registered, so 13 is in the list below although
    // it has no widget to show.
    HomeShell::registerPage(13, [](int, HomeShell &) -> QWidget * { return nullptr; });
    EXPECT_EQ(HomeShell::registeredPages(), (std::vector<int>{12, 13}));

    auto shell = makeShell();
    shell->selectPage(12);
    QApplication::processEvents();
    EXPECT_TRUE(showsText(shell.get(), QStringLiteral("Page 12 de test")));
    EXPECT_EQ(built, 1);
    // Live data moving on does not rebuild a page whose key is unchanged.
    QPointer<QWidget> page = shell->findChild<QWidget *>(QStringLiteral("areaPage"));
    shell->liveData().setDashboardChartPeriod(QStringLiteral("week"));
    // Delivers pending deleteLater() calls. Without this a replaced page could still be alive, and
    // the null check would miss the rebuild.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page.isNull());
    EXPECT_EQ(built, 1);

    // A factory that gives nothing, and a page nobody registered: the placeholder.
    for (int other : {13, 15}) {
        shell->selectPage(other);
        QApplication::processEvents();
        EXPECT_TRUE(showsText(shell.get(), QString::fromUtf16(u"Page en préparation."))) << other;
    }
}

TEST_F(Registry, AreasSetTheirOwnHookMembersWithoutErasingOthers)
{
    // Two separate updates, as two areas would make them. Both work on the same hooks object: if
    // the second started from an empty one, orderDisplayReference would be unset below.
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.orderDisplayReference = [](const Order &order) { return QStringLiteral("#%1").arg(order.id); };
    });
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        // This hook is checked for being set but is not called, so no widget is made.
        hooks.pointageQrBadge = [](HomeShell &) { return new QWidget(); };
    });
    const P4VShellFrameHooks &hooks = HomeShell::frameHooks();
    // ASSERT ends the test here if the hook is missing, before the call further down would use an
    // empty function.
    ASSERT_TRUE(hooks.orderDisplayReference);
    ASSERT_TRUE(hooks.pointageQrBadge);
    Order order;
    order.id = 7;
    EXPECT_EQ(hooks.orderDisplayReference(order), QStringLiteral("#7"));
}

TEST_F(Registry, StartHooksRunForEachShellAndAttachmentsLiveWithIt)
{
    QList<HomeShell *> started;
    HomeShell::addShellStartHook([&](HomeShell &shell) {
        started << &shell;
        // The first attachment<T>() for a shell creates the state, and later calls return that
        // same object, as the address checks below confirm.
        ++shell.attachment<CounterState>().count;
    });
    CounterState::destroyed = 0;
    auto first = makeShell();
    auto second = makeShell();
    // One entry for each shell, in the order they were built.
    EXPECT_EQ(started, (QList<HomeShell *>{first.get(), second.get()}));
    ASSERT_NE(first->findAttachment<CounterState>(), nullptr);
    EXPECT_EQ(first->findAttachment<CounterState>()->shell, first.get());
    EXPECT_EQ(&first->attachment<CounterState>(), first->findAttachment<CounterState>());
    EXPECT_NE(&first->attachment<CounterState>(), &second->attachment<CounterState>());
    // The lookup goes by type and creates nothing: a type that was not attached gives null.
    EXPECT_EQ(first->findAttachment<QString>(), nullptr);
    first.reset();
    // Only the first shell has ended, so one state is destroyed and the second shell's is still
    // alive.
    EXPECT_EQ(CounterState::destroyed, 1);
}

TEST_F(Registry, ShellReachesTheHostPlugins)
{
    p4v::engine::PluginRegistry plugins;
    // Its answers do not matter; the test compares its address to see that the shell hands out
    // this very object.
    struct Launcher : p4v::engine::UrlLauncherPlugin {
        QCoro::Task<bool> launch(QUrl) override { co_return false; }
        bool canLaunch(const QUrl &) const override { return false; }
    } launcher;
    plugins.urlLauncher = &launcher;
    // The plugins reach the shell through its navigator, so they are put there before the shell is
    // built.
    navigator.pluginRegistry = &plugins;
    auto shell = makeShell();
    EXPECT_EQ(shell->plugins().urlLauncher, &launcher);
    EXPECT_EQ(shell->navigator(), &navigator);
}

TEST_F(Registry, F5RunsThePageRefreshOrThePullOfAnyPage)
{
    auto shell = makeShell();
    shell->activateWindow();
    // Key events need an active window, and activation can take a few turns of the event loop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));

    // Page 12 reloads its own state: its refresh runs.
    int own = 0;
    // Stands for the object a refresh belongs to. Its end withdraws the refresh, which the last
    // part of the test relies on.
    auto owner = std::make_unique<QObject>();
    shell->setPageRefresh(12, owner.get(), [&]() -> QCoro::Task<> {
        ++own;
        co_return;
    });
    shell->selectPage(12);
    QApplication::processEvents();
    QTest::keyClick(shell.get(), Qt::Key_F5);
    // The key press may return before the refresh has run, so the test waits for the counter
    // instead of reading it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return own == 1; }, 2000));

    // A page's own refresh wins over its pull action.
    shell->setPageRefresh(1, owner.get(), [&]() -> QCoro::Task<> {
        ++own;
        co_return;
    });
    shell->selectPage(1);
    QApplication::processEvents();
    // Opening page 1 may load orders by itself; clearing the log leaves only what the refresh
    // adds.
    loads.sequence.clear();
    // Runs the refresh to its end, so both counters are final when read: own goes from 1 to 2 and
    // no load is logged.
    p4v::test::runTask(shell->refreshCurrentPage());
    EXPECT_EQ(own, 2);
    EXPECT_TRUE(loads.sequence.isEmpty());
    // Once its owner is gone the pull runs again.
    owner.reset();
    p4v::test::runTask(shell->refreshCurrentPage());
    // With its owner gone the callback for page 1 is dropped, and the refresh falls back to the
    // page's pull, which loads the orders once.
    EXPECT_EQ(loads.sequence, QStringList{QStringLiteral("orders")});
}

TEST_F(Registry, RestartChecksHoldAnUpdateWhileTheirOwnerSaysSo)
{
    auto shell = makeShell();
    EXPECT_TRUE(shell->mayRestartForUpdate());
    auto page = std::make_unique<QObject>();
    auto upload = std::make_unique<QObject>();
    bool pageBusy = true;
    bool uploading = false;
    // The checks read the flags by reference when asked, so changing a flag changes the answer
    // without setting the check again.
    shell->setRestartCheck(page.get(), [&] { return !pageBusy; });
    shell->setRestartCheck(upload.get(), [&] { return !uploading; });
    // One refusal is enough: the upload agrees here, but the page is busy.
    EXPECT_FALSE(shell->mayRestartForUpdate());
    pageBusy = false;
    EXPECT_TRUE(shell->mayRestartForUpdate());
    uploading = true;
    EXPECT_FALSE(shell->mayRestartForUpdate());
    // A new check replaces the owner's; an empty one removes it.
    shell->setRestartCheck(upload.get(), [] { return true; });
    // uploading is still true, so this answer shows that the replaced check is no longer asked.
    EXPECT_TRUE(shell->mayRestartForUpdate());
    shell->setRestartCheck(upload.get(), {});
    pageBusy = true;
    // Removing the upload's check leaves the page's in force.
    EXPECT_FALSE(shell->mayRestartForUpdate());
    // The owner's end removes its check.
    page.reset();
    // pageBusy is still true; only the removal of the check can turn the answer to yes.
    EXPECT_TRUE(shell->mayRestartForUpdate());
}

TEST_F(Registry, TheOrderPageHoldsAnUpdateUntilItsOwnStateAnswers)
{
    // Page 4 whose widget gives no check of its own: the update waits.
    QPointer<QWidget> built;
    bool orderPageMayRestart = true;
    bool withCheck = false;
    HomeShell::registerPage(4, [&](int, HomeShell &shell) -> QWidget * {
        auto *page = new QWidget();
        // The check belongs to a child of the page, not to the page widget itself, and still
        // counts as the page's own answer.
        auto *inner = new QWidget(page);
        if (withCheck)
            shell.setRestartCheck(inner, [&] { return orderPageMayRestart; });
        built = page;
        return page;
    });
    auto shell = makeShell();
    // Lets the first load finish, so its arrival does not fall between the steps below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->liveData().orders().isEmpty(); }, 3000));
    EXPECT_TRUE(shell->mayRestartForUpdate());
    shell->selectPage(4);
    ASSERT_TRUE(built);
    EXPECT_FALSE(shell->mayRestartForUpdate());
    shell->selectPage(1);
    // The hold applies while page 4 is open; leaving it lets the update go ahead.
    EXPECT_TRUE(shell->mayRestartForUpdate());

    // With the page's own check, its answer decides.
    withCheck = true;
    // Another order than the loaded 41. Showing it opens page 4 anew, and since withCheck is now
    // true the factory sets the check this time.
    Order other;
    other.id = 77;
    shell->showOrderInCart(other);
    ASSERT_EQ(shell->page(), 4);
    EXPECT_TRUE(shell->mayRestartForUpdate());
    orderPageMayRestart = false;
    EXPECT_FALSE(shell->mayRestartForUpdate());
}

TEST_F(Registry, ListsMoveTheirOwnRevisions)
{
    auto shell = makeShell();
    P4VShellLiveData &data = shell->liveData();
    // Both lists must hold order 41 before the revisions are copied, since a load that ends later
    // would move them too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !data.deliveryOrders().isEmpty() && !data.orders().isEmpty(); }, 3000));
    // A copy, so it keeps the old numbers while the live ones move on.
    const P4VShellRevisions before = data.revisions();
    Order changed;
    changed.id = 41;
    changed.statusCode = 4;
    data.onOrderUpdated(changed);
    // Edited in place: the lists holding it move, the others stay.
    EXPECT_EQ(data.revisions().orders, before.orders + 1);
    EXPECT_EQ(data.revisions().delivery, before.delivery + 1);
    EXPECT_EQ(data.revisions().preparation, before.preparation);
    EXPECT_EQ(data.revisions().losses, before.losses);

    // The orders page is built again when the period changes.
    QPointer<QWidget> page;
    // Registered while the shell is already running; the factory serves the next time page 1 is
    // built.
    HomeShell::registerPage(1, [&](int, HomeShell &) -> QWidget * {
        auto *widget = new QWidget();
        page = widget;
        return widget;
    });
    shell->selectPage(1);
    QApplication::processEvents();
    // The factory overwrites page on each build, so first is what keeps following the old widget.
    QPointer<QWidget> first = page;
    ASSERT_FALSE(first.isNull());
    data.applyOrdersPeriod(QStringLiteral("2024-06-01 04:00:00"), QStringLiteral("2024-06-02 03:59:59"),
                           QStringLiteral("custom"), true);
    // The old widget goes once its deferred deletion is delivered; page then points to its
    // replacement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(page.isNull());
}

namespace {

// Counts the calls, so a relay closed twice can be told from one closed once.
struct CountingRelay : P4VPrintRelay {
    void close() override { ++closes; }
    int closes = 0;
};

} // namespace

TEST_F(Registry, PrintRelayStartsOnlyWithTheBusinessRightAndClosesWithItsShell)
{
    int started = 0;
    std::shared_ptr<CountingRelay> made;
    HomeShell::updateFrameHooks([&](P4VShellFrameHooks &hooks) {
        // The hook puts the relay into the client's slot and also returns it. The shell needs the
        // returned pointer to close its own relay and to see whether the slot still holds that one
        // when it ends.
        hooks.startPrintRelay = [&](HomeShell &shell) -> std::shared_ptr<P4VPrintRelay> {
            ++started;
            EXPECT_EQ(shell.session().entreprise, 4);
            made = std::make_shared<CountingRelay>();
            shell.sharedClient()->setPrintRelay(made);
            return made;
        };
    });

    auto shell = makeShell();
    // ASSERT, because made stays null if the hook did not run and is dereferenced below.
    ASSERT_EQ(started, 1);
    EXPECT_EQ(client->printRelay(), made);
    shell.reset();
    EXPECT_EQ(made->closes, 1);
    EXPECT_EQ(client->printRelay(), nullptr);

    // The slot now holds another shell's relay: this one closes its own and leaves the slot alone.
    shell = makeShell();
    const auto secondRelay = made;
    auto other = std::make_shared<CountingRelay>();
    client->setPrintRelay(other);
    shell.reset();
    EXPECT_EQ(secondRelay->closes, 1);
    // The relay put in by someone else is neither closed nor taken out of the slot.
    EXPECT_EQ(other->closes, 0);
    EXPECT_EQ(client->printRelay(), other);
    client->setPrintRelay(nullptr);

    // Without the right, or without a token: no relay.
    started = 0;
    // The token is still there, so the refused right alone has to stop the relay.
    session.permissions.insert(QStringLiteral("page_business"), false);
    shell = makeShell();
    shell.reset();
    // A fresh session has neither a token nor the refused right, so this case turns on the missing
    // token alone. The establishment is set again so that its absence cannot be the cause.
    session = P4VMobileSession{};
    session.entreprise = 4;
    shell = makeShell();
    shell.reset();
    EXPECT_EQ(started, 0);
}
