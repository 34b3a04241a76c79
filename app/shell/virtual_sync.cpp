/*
 * Repeats a background call from a single-shot timer that is armed again after each wake. start()
 * fixes the first due time, onTimer() compares the clock with it, and syncSilently() makes the
 * call and refreshes the dashboard when something changed. The first run is awaited and the
 * periodic schedule counts from its end; later runs are started without waiting, and m_busy keeps
 * them from overlapping.
 */
#include "shell/virtual_sync.h"

#include <algorithm>

#include <QPointer>
#include <QTimer>

#include "core/readers.h"

P4VVirtualRestaurantsSync::P4VVirtualRestaurantsSync(QObject *parent) : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { onTimer(); });
}

P4VVirtualRestaurantsSync::~P4VVirtualRestaurantsSync() = default;

bool P4VVirtualRestaurantsSync::timerActive() const
{
    return m_timer->isActive();
}

void P4VVirtualRestaurantsSync::start()
{
    if (m_started)
        return;
    m_started = true;
    m_startedAt = now();
    m_nextDue = p4vNextVirtualSync(m_startedAt, std::nullopt, m_startedAt, m_limits);
    arm();
}

void P4VVirtualRestaurantsSync::arm()
{
    // An overdue time gives a wait of 0, and one beyond the int range is capped; the early wake
    // then finds nothing due and arms again.
    const qint64 wait = std::clamp<qint64>(now().msecsTo(m_nextDue), 0, 0x7fffffff);
    m_timer->start(static_cast<int>(wait));
}

QCoro::Task<> P4VVirtualRestaurantsSync::onTimer()
{
    if (!m_started || m_firstRunning)
        co_return;
    const QDateTime moment = now();
    if (moment < m_nextDue) {
        arm(); // woke early (or the clock moved back)
        co_return;
    }
    // The object may be destroyed during an await, so members are touched afterwards only if this
    // pointer still holds.
    QPointer<P4VVirtualRestaurantsSync> self(this);
    if (!m_periodicSince) {
        m_firstRunning = true;
        m_timer->stop();
        co_await syncSilently();
        if (!self)
            co_return;
        m_firstRunning = false;
        m_periodicSince = now();
        m_nextDue = p4vNextVirtualSync(m_startedAt, m_periodicSince, *m_periodicSince, m_limits);
        arm();
        co_return;
    }
    // The due time moves on before the run starts, so a slow run does not hold back the schedule.
    m_nextDue = p4vNextVirtualSync(m_startedAt, m_periodicSince, moment, m_limits);
    arm();
    syncSilently(); // each tick starts a run without waiting for it
}

QCoro::Task<> P4VVirtualRestaurantsSync::syncSilently()
{
    if (m_busy || !sync)
        co_return;
    QPointer<P4VVirtualRestaurantsSync> self(this);
    m_busy = true;
    ++m_runs;
    try {
        const boost::json::object reply = co_await sync();
        const auto *changed = reply.if_contains("changed");
        // A reply without "changed" counts as 0 and causes no refresh.
        const std::int64_t count = changed ? p4vInt(*changed, 0) : 0;
        if (self && count >= 1 && refreshDashboard)
            co_await refreshDashboard();
    } catch (...) {
        // Silent: the next tick tries again.
    }
    // Cleared after the refresh too, so a tick during the refresh starts no second run.
    if (self)
        m_busy = false;
}
