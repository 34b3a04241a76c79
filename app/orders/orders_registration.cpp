#include "orders/orders_registration.h"

#include "shell/home_shell.h"

void p4vRegisterOrdersPages()
{
}
