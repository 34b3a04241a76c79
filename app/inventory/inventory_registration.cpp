#include "inventory/inventory_registration.h"

#include "shell/home_shell.h"

void p4vRegisterInventoryPages()
{
}
