#include "settings/settings_registration.h"

#include "shell/home_shell.h"

void p4vRegisterSettingsPages()
{
}
