#pragma once
// Push notifications. The desktop program has no push service: the permission request answers
// false at once and asks nothing of the operating system, and the topics a device chose are
// handed over to nothing.

#include <QCoroTask>
#include <QMap>
#include <QString>

class P4VOneSignalService {
public:
    static QCoro::Task<bool> requestPermission();
    // The device's choice of topics (key -> on); completes at once.
    static QCoro::Task<> applyPreferences(QMap<QString, bool> values);
};
