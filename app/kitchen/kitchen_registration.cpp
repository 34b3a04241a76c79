#include "kitchen/kitchen_registration.h"

#include "shell/home_shell.h"

void p4vRegisterKitchenPages()
{
}
