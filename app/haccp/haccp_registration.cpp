#include "haccp/haccp_registration.h"

#include "shell/home_shell.h"

void p4vRegisterHaccpPages()
{
}
