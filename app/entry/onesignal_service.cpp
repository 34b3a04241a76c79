/*
 * Answers a constant false through a coroutine that never suspends.
 */
#include "entry/onesignal_service.h"

QCoro::Task<bool> P4VOneSignalService::requestPermission()
{
    co_return false;
}
