/*
 * Both coroutines finish without suspending, so awaiting them adds no delay.
 */
#include "core/onesignal_service.h"

QCoro::Task<bool> P4VOneSignalService::requestPermission()
{
    co_return false;
}

QCoro::Task<> P4VOneSignalService::applyPreferences(QMap<QString, bool>)
{
    co_return;
}
