#include "customers/customers_registration.h"

#include "shell/home_shell.h"

void p4vRegisterCustomersPages()
{
}
