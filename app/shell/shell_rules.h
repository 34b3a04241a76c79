#pragma once
// Timing and business-day rules of the shell as pure functions of "now", so tests call them
// directly and the timers only wire them.

#include <cstdint>
#include <optional>
#include <utility>

#include <QDate>
#include <QDateTime>
#include <QString>

#include "orders/rules/preparation_timing.h"

// ---- Business day -------------------------------------------------------------------------

// The service start of a day: "HH[:MM[:SS]]" trimmed; an hour that is not a whole number gives 4,
// a missing or malformed minute or second gives 0. Out-of-range values carry over.
QDateTime p4vServiceStartForDay(const QDate &day, const QString &serviceTime);

// The calendar date of the moment's business day: the previous date before that day's service
// start.
QDate p4vServiceBusinessDayAnchor(const QDateTime &moment, const QString &serviceTime);

// The dashboard's service time when not blank, else the shell's, else "04:00:00".
QString p4vEffectiveServiceTime(const QString &dashboardServiceTime, const QString &shellServiceTime);

// The orders period shown to the period pages: the stored window when it reads as server
// date-times, else the business day of now.
struct P4VShellPeriod {
    QDateTime start;
    QDateTime end;
    QDate endBusinessDay;
};
P4VShellPeriod p4vShellPeriod(const QDateTime &now, const QString &serviceTime, const QString &startSql,
                              const QString &endSql);
// The same as the pages receive it: the start as a server date-time, and the business day that
// holds the end, at midnight, as a server date-time.
std::pair<QString, QString> p4vShellPeriodTexts(const QDateTime &now, const QString &serviceTime, const QString &startSql,
                                                const QString &endSql);

// ---- Kitchen thresholds --------------------------------------------------------------------

// P4VPrepThresholds and p4vPrepThresholds come with the kitchen's timing rules.

// ---- Temperature-due timer -----------------------------------------------------------------

// Milliseconds until the temperature refresh, none when nothing is due (due <= 0): 30 s when the
// due time has passed, else the remaining time plus 250 ms (clamped to what a timer can hold).
std::optional<int> p4vTemperatureRefreshDelayMs(std::int64_t dueMs, std::int64_t nowMs);

// ---- Live-data events ----------------------------------------------------------------------

enum class P4VRealtimeStep {
    Pause,   // an event of another name: the cursor is not taken, the loop pauses
    Ping,    // keep-alive: preparation on page 5, dashboard on page 0
    Refresh, // "orders_changed" or "snapshot": every list is refreshed
};
P4VRealtimeStep p4vRealtimeStepFor(const QString &eventName);

// ---- App lock ------------------------------------------------------------------------------

// 0 or less gives 600, below 30 gives 30, above 86,400 gives 86,400.
int p4vClampIdleLockSeconds(std::int64_t seconds);

// Pointer activity counts once per 250 ms.
bool p4vPointerActivityCounts(const QDateTime &lastPointerAt, const QDateTime &now);

// Whole seconds since the last activity reached the (clamped) idle delay.
bool p4vIdleDelayReached(const QDateTime &since, const QDateTime &now, int idleLockSeconds);

// The code after a keypad key: one decimal digit appended while fewer than six are typed; none
// when the key is refused.
std::optional<QString> p4vLockCodeAfterKey(const QString &code, const QString &key);

// Exactly six decimal digits.
bool p4vIsCompleteUnlockCode(const QString &code);
