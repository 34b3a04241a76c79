#include "dashboard/dashboard_registration.h"

#include "shell/home_shell.h"

void p4vRegisterDashboardPages()
{
}
