#include "timeclock/timeclock_registration.h"

#include "shell/home_shell.h"

void p4vRegisterTimeClockPages()
{
}
