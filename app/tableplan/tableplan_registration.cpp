#include "tableplan/tableplan_registration.h"

#include <QPointer>

#include "shell/home_shell.h"
#include "tableplan/tableplan_config_dialog.h"
#include "tableplan/tableplan_tab.h"

namespace {

constexpr int kTablePlanPage = 24;

// Opens an order in the order page; on its own copies, since the page that asks goes away.
QCoro::Task<> openOrderInShell(QPointer<HomeShell> shell, std::int64_t orderId)
{
    if (!shell)
        co_return;
    co_await shell->openOrderByIdInTestApp(orderId);
}

// The shell's refresh of the page (F5 and the menu's refresh): a load that shows its error.
QCoro::Task<> refreshTablePlan(QPointer<TablePlanTab> page)
{
    if (!page)
        co_return;
    co_await page->refresh(false);
}

QWidget *buildTablePlanPage(int, HomeShell &shell)
{
    const QPointer<HomeShell> owner(&shell);
    auto *page = new TablePlanTab(shell.sharedClient(), [owner](std::int64_t orderId) {
        return openOrderInShell(owner, orderId);
    });
    const QPointer<TablePlanTab> shown(page);
    shell.setPageRefresh(kTablePlanPage, page, [shown] { return refreshTablePlan(shown); });
    return page;
}

} // namespace

void p4vRegisterTablePlanPages()
{
    HomeShell::registerPage(kTablePlanPage, buildTablePlanPage);
    p4vInstallTablePlanEditor();
}
