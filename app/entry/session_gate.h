#pragma once
// `SessionGate`: the first page. It shows the loading ring for at least 150 ms while the stored
// session is read (at most 4 s) and, with a usable one, resumed against the server; then it asks
// the root navigator for the signed-in shell or the login page. A session stored for another
// server than the one named on the command line is not resumed.

#include <chrono>
#include <optional>

#include <QCoroTask>
#include <QWidget>

#include "api/app_config.h"

class P4VRootNavigator;

// Time limits of the gate; members so that tests can shorten them.
struct P4VSessionGateTimings {
    std::chrono::milliseconds minimumLoading{150};
    std::chrono::milliseconds loadLimit{4000};
};

class SessionGate : public QWidget {
    Q_OBJECT
public:
    using Timings = P4VSessionGateTimings;

    explicit SessionGate(P4VRootNavigator *navigator, Timings timings = {}, QWidget *parent = nullptr);

    bool isRestoring() const { return m_restoring; }
    const P4VMobileAppConfig &appConfig() const { return m_appConfig; }

private:
    void startRestore();
    QCoro::Task<> restoreSession();

    P4VRootNavigator *m_navigator;
    Timings m_timings;
    P4VMobileAppConfig m_appConfig = P4VMobileAppConfig::fallback();
    bool m_restoring = true;
    bool m_restoreStarted = false;
};
