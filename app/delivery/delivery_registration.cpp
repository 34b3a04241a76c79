#include "delivery/delivery_registration.h"

#include "shell/home_shell.h"

void p4vRegisterDeliveryPages()
{
}
