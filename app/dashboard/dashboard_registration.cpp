/*
 * Ties shell page keys 0, 7, 8 and 12 to the functions that build their widgets for a given shell,
 * and sets the hook that opens the loss period dialog.
 */
#include "dashboard/dashboard_registration.h"

#include "dashboard/comptabilite_tab.h"
#include "dashboard/dashboard_tab.h"
#include "dashboard/perte_period_dialog.h"
#include "dashboard/perte_tab.h"
#include "dashboard/reports_tab.h"
#include "shell/home_shell.h"

void p4vRegisterDashboardPages()
{
    // The pages are built once per key and follow the live data from then on.
    HomeShell::registerPage(0, [](int, HomeShell &shell) -> QWidget * { return new DashboardTab(shell); });
    HomeShell::registerPage(7, [](int, HomeShell &shell) -> QWidget * { return ReportsTab::forShell(shell); });
    HomeShell::registerPage(8, [](int, HomeShell &shell) -> QWidget * { return PerteTab::forShell(shell); });
    HomeShell::registerPage(12, [](int, HomeShell &shell) -> QWidget * { return ComptabiliteTab::forShell(shell); });
    // Assigns this one field only; the other hooks are left as the lambda receives them.
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) { hooks.openPertePeriodModal = p4vOpenPertePeriodModal; });
}
