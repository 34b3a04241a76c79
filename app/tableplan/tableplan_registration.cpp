#include "tableplan/tableplan_registration.h"

#include "shell/home_shell.h"

void p4vRegisterTablePlanPages()
{
}
