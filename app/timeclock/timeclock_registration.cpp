/*
 * Builds the time-clock page on demand for the shell and keeps it fed. Registration stores
 * factories; the page one takes a first snapshot of the shell's live data, then takes a new one on
 * each change signal. Refreshes run both ways: the page can ask the shell for a silent dashboard
 * reload, and the shell can ask the page to reread states and history.
 */
#include "timeclock/timeclock_registration.h"

#include <tuple>

#include <QPointer>

#include "api/mobile_api_client.h"
#include "core/readers.h"
#include "engine/plugins.h"
#include "shell/home_shell.h"
#include "shell/shell_rules.h"
#include "timeclock/pointage_qr.h"
#include "timeclock/pointages_tab.h"

namespace {

constexpr int kTimeClockPage = 13;

// The guard is taken by value so the coroutine frame owns its copy; a destroyed shell makes this a
// no-op.
QCoro::Task<> refreshDashboardSilently(QPointer<HomeShell> shell)
{
    if (shell)
        co_await shell->refreshDashboard(true);
}

QCoro::Task<> refreshPage(QPointer<PointagesTab> page)
{
    if (page)
        co_await page->refreshAll(true);
}

} // namespace

PointagesTabArguments p4vPointagesTabArguments(const P4VShellLiveData &data, const QDateTime &now)
{
    PointagesTabArguments arguments;
    // Without a dashboard the employee list stays empty, while the period is still filled in.
    if (const auto &dashboard = data.dashboard())
        arguments.users = dashboard->pointageUsers;
    arguments.serviceTime = data.dashboardServiceTime();
    std::tie(arguments.startSql, arguments.endSql)
        = p4vShellPeriodTexts(now, data.serviceTime(), data.ordersPeriodStartSql(), data.ordersPeriodEndSql());
    return arguments;
}

void p4vRegisterTimeClockPages()
{
    HomeShell::registerPage(kTimeClockPage, [](int, HomeShell &shell) -> QWidget * {
        const QPointer<HomeShell> owner(&shell);
        auto *page = new PointagesTab(shell.sharedClient(), p4vPointagesTabArguments(shell.liveData(), shell.now()),
                                      [owner] { return refreshDashboardSilently(owner); },
                                      shell.plugins().urlLauncher);
        // The shell keeps the page while its key holds: the page follows the shell's values itself.
        QObject::connect(&shell.liveData(), &P4VShellLiveData::changed, page, [owner, page] {
            if (owner)
                page->setArguments(p4vPointagesTabArguments(owner->liveData(), owner->now()));
        });
        const QPointer<PointagesTab> shown(page);
        shell.setPageRefresh(kTimeClockPage, page, [shown] { return refreshPage(shown); });
        return page;
    });
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.pointageQrBadge = [](HomeShell &shell) -> QWidget * { return new PointageQrBadge(shell.sharedClient()); };
    });
}
