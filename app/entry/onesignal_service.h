#pragma once
// Push-notification permission. The desktop program has no push service: the request answers
// false at once and asks nothing of the operating system.

#include <QCoroTask>

class P4VOneSignalService {
public:
    static QCoro::Task<bool> requestPermission();
};
