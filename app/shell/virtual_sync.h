#pragma once
// The background synchronisation of the establishment's delivery-platform stores: a first run
// some seconds after the shell starts, then one run per period. When a run is due is a pure
// rule of "now" (p4vNextVirtualSync); the timer only wakes the check.

#include <functional>
#include <optional>

#include <boost/json/object.hpp>
#include <QDateTime>
#include <QObject>

#include <QCoroTask>

#include "shell/frame_rules.h"

class QTimer;

class P4VVirtualRestaurantsSync : public QObject {
    Q_OBJECT
public:
    explicit P4VVirtualRestaurantsSync(QObject *parent = nullptr);
    ~P4VVirtualRestaurantsSync() override;

    // The server call; its reply's "changed" says whether the stores moved.
    std::function<QCoro::Task<boost::json::object>()> sync;
    // The silent dashboard refresh shared with the live-data loop (skips while one runs).
    std::function<QCoro::Task<>()> refreshDashboard;
    // The clock of the schedule; tests move it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    void setLimits(const P4VVirtualSyncLimits &limits) { m_limits = limits; }
    const P4VVirtualSyncLimits &limits() const { return m_limits; }

    // Arms the schedule; only the first call counts.
    void start();
    // Runs what is due at now() and re-arms the timer.
    QCoro::Task<> onTimer();
    // One run; returns at once while another runs. Failures are swallowed.
    QCoro::Task<> syncSilently();

    bool started() const { return m_started; }
    bool busy() const { return m_busy; }
    bool periodic() const { return m_periodicSince.has_value(); }
    QDateTime nextDue() const { return m_nextDue; }
    int runs() const { return m_runs; }
    bool timerActive() const;

private:
    void arm();

    P4VVirtualSyncLimits m_limits;
    bool m_started = false;
    bool m_busy = false;
    bool m_firstRunning = false;
    int m_runs = 0;
    QDateTime m_startedAt;
    std::optional<QDateTime> m_periodicSince;
    QDateTime m_nextDue;
    QTimer *m_timer = nullptr;
};
