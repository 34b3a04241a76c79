// The time clock inside the shell: page 13 from the registry, the page following the shell's
// dashboard and period while it stays shown, F5, and the top bar's QR badge.
#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include "engine/plugins.h"
#include "shell/app_lock_storage.h"
#include "shell/home_shell.h"
#include "shell/quiet_data_source.h"
#include "shell/recording_navigator.h"
#include "timeclock/pointage_qr.h"
#include "timeclock/pointages_tab.h"
#include "timeclock/timeclock_registration.h"
#include "timeclock_test_support.h"

namespace p4v::test {
namespace {

const QString kPage = QStringLiteral("/pointage_page.php");

P4VDashboardPointageUser employee(std::int64_t id, const QString &name)
{
    P4VDashboardPointageUser user;
    user.id = id;
    user.name = name;
    return user;
}

class TimeClockShellTest : public TimeClockTest {
protected:
    void SetUp() override
    {
        TimeClockTest::SetUp();
        // The registry belongs to the class, not to one shell. It is cleared before registering so
        // that earlier entries do not mix in, and again in TearDown() so that later tests do not
        // inherit the time-clock pages.
        HomeShell::clearRegistry();
        p4vRegisterTimeClockPages();
        // QSettings outlives a test run, so a lock preference stored earlier could otherwise
        // decide how the shell starts.
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
        // The event request is never answered; keeping its responder in held leaves it pending for
        // the whole test.
        server.onDeferred("GET", "/orders_events.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; });
        // One fixed answer for every action, history and clock actions included. It has no rows,
        // so the tests here look at requests and arguments, not at displayed hours.
        server.onJson("POST", kPage, R"({"success":true,"state":{"running":false}})");
        server.onJson("POST", "/pointage_qr.php", R"({"mode":"qr"})");
        session.token = QStringLiteral("tok");
        session.entreprise = 1;
        session.userId = 1;
        dashboard.serviceTime = QStringLiteral("05:00:00");
        dashboard.pointageQrAvailable = true;
        dashboard.pointageUsers = {employee(3, QStringLiteral("Inès Garnier")), employee(5, QStringLiteral("Lucas Bernard"))};
    }
    void TearDown() override
    {
        HomeShell::clearRegistry();
        TimeClockTest::TearDown();
    }

    std::unique_ptr<HomeShell> makeShell()
    {
        P4VShellDataSource source = p4vQuietShellDataSource();
        // Each load is counted and returns the fixture's dashboard as it is at that moment, so a
        // test changes what the shell sees by editing dashboard and then refreshing. The shell is
        // a local of each test and goes before the fixture it points to.
        source.fetchDashboard = [this](QString, QString, QString) -> QCoro::Task<P4VDashboardResult> {
            ++dashboardLoads;
            P4VDashboardResult answer = dashboard; // a copy: the fixture's stays as it is
            co_return answer;
        };
        HomeShell::Options options;
        options.dataSource = source;
        navigator.pluginRegistry = &plugins;
        plugins.urlLauncher = &launcher;
        auto shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                                 std::move(options));
        shell->resize(1280, 800);
        shell->show();
        // EXPECT and not ASSERT, because a googletest ASSERT can only be used in a function
        // returning void.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored(); }, 3000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->liveData().dashboard().has_value(); }, 3000));
        return shell;
    }

    P4VMobileSession session;
    P4VDashboardResult dashboard;
    RecordingNavigator navigator;
    engine::PluginRegistry plugins;
    FakeUrlLauncher launcher;
    int dashboardLoads = 0;
    QList<std::shared_ptr<Responder>> held;
};

TEST_F(TimeClockShellTest, PageThirteenFollowsTheShellWhileItStaysShown)
{
    auto shell = makeShell();
    shell->selectPage(13);
    // A QPointer turns null when its object is destroyed, so a page that was replaced shows up as
    // a failed check below instead of a dangling pointer.
    QPointer<PointagesTab> page;
    ASSERT_TRUE(waitFor([&] { return (page = shell->findChild<PointagesTab *>()) != nullptr; }));
    EXPECT_EQ(page->arguments().users.size(), 2);
    EXPECT_EQ(page->arguments().serviceTime, QStringLiteral("05:00:00"));
    EXPECT_EQ(page->arguments(), p4vPointagesTabArguments(shell->liveData(), shell->now()));
    ASSERT_TRUE(waitFor([&] { return page->historyShown() && !page->refreshing(); }));

    // A dashboard with another employee reaches the same page, which reads every state again.
    dashboard.pointageUsers.append(employee(7, QStringLiteral("Nina Roux")));
    const int states = int(actionRequests(server, kPage, QStringLiteral("state")).size());
    runTask(shell->refreshDashboard(true));
    ASSERT_TRUE(waitFor([&] { return page && page->users().size() == 3; }));
    EXPECT_EQ(shell->findChild<PointagesTab *>(), page.data()) << "the page was built again";
    // At least three more, one per employee now in the team.
    EXPECT_TRUE(waitFor([&] { return int(actionRequests(server, kPage, QStringLiteral("state")).size()) >= states + 3; }));

    // F5 on page 13 runs the page's own refresh.
    ASSERT_TRUE(waitFor([&] { return !page->refreshing(); }));
    const int before = int(actionRequests(server, kPage, QStringLiteral("state")).size());
    runTask(shell->refreshCurrentPage());
    EXPECT_EQ(actionRequests(server, kPage, QStringLiteral("state")).size(), before + 3);

    // A clock action asks the shell for a silent dashboard refresh.
    const int loads = dashboardLoads;
    page->togglePointage(page->users().first());
    EXPECT_TRUE(waitFor([&] { return dashboardLoads > loads; }));
}

TEST_F(TimeClockShellTest, ThePeriodHandedToThePage)
{
    // No dashboard has been loaded into this data, so there are no employees and the service time
    // falls back to 04:00:00.
    P4VShellLiveData data(client.get(), p4vClientDataSource(client.get()));
    // No period chosen: the business day of now, which at 02:00 is still the day before.
    const QDateTime night(QDate(2024, 5, 3), QTime(2, 0));
    PointagesTabArguments arguments = p4vPointagesTabArguments(data, night);
    EXPECT_TRUE(arguments.users.isEmpty());
    EXPECT_EQ(arguments.serviceTime, QStringLiteral("04:00:00"));
    EXPECT_EQ(arguments.startSql, QStringLiteral("2024-05-02 04:00:00"));
    EXPECT_EQ(arguments.endSql, QStringLiteral("2024-05-02 00:00:00"));

    // A chosen period: its start, and the business day holding its end.
    data.applyOrdersPeriod(QStringLiteral("2024-04-01 04:00:00"), QStringLiteral("2024-04-08 03:59:59"),
                           QStringLiteral("custom"), true);
    arguments = p4vPointagesTabArguments(data, night);
    EXPECT_EQ(arguments.startSql, QStringLiteral("2024-04-01 04:00:00"));
    EXPECT_EQ(arguments.endSql, QStringLiteral("2024-04-07 00:00:00"));
}

TEST_F(TimeClockShellTest, TheTopBarShowsTheBadgeAndRefreshesTheDashboardAfterwards)
{
    auto shell = makeShell();
    ASSERT_TRUE(HomeShell::frameHooks().pointageQrBadge);
    EXPECT_TRUE(shell->topBarActionLabels().contains(QStringLiteral("QR de pointage")));
    const int loads = dashboardLoads;
    shell->openPointageQrFromHeader();
    PointageQrBadge *badge = nullptr;
    ASSERT_TRUE(waitFor([&] { return (badge = shell->window()->findChild<PointageQrBadge *>()) != nullptr; }));
    // The badge's own request is awaited first, so that it is closed after it has started loading.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/pointage_qr.php"), 1));
    badge->closeButton()->click();
    // loads was read before the badge opened; closing it should make the shell load the dashboard
    // again.
    EXPECT_TRUE(waitFor([&] { return dashboardLoads > loads; }));
}

} // namespace
} // namespace p4v::test
