#include "dashboard/dashboard_registration.h"

#include "dashboard/dashboard_tab.h"
#include "shell/home_shell.h"

void p4vRegisterDashboardPages()
{
    // The home page; the shell builds it once per key and it follows the live data from then on.
    HomeShell::registerPage(0, [](int, HomeShell &shell) -> QWidget * { return new DashboardTab(shell); });
}
