#include "desktop/desktop_registration.h"

#include "shell/home_shell.h"

void p4vRegisterDesktopServices()
{
}
