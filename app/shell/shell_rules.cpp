/*
 * Works out business days, display periods, refresh delays and lock-code input from its arguments
 * alone, with no state kept between calls. The business-day functions build on each other: the
 * service start of a date decides which business day a moment falls in, that day supplies the
 * default period, and the period is then turned into texts. The current time is passed in, so one
 * calculation sees a single "now" throughout.
 */
#include "shell/shell_rules.h"

#include <algorithm>
#include <limits>

#include <QStringList>

#include "core/readers.h"

namespace {

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit would also accept digits of other scripts; here only 0 to 9 count.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

// Blank, malformed and int-overflowing texts all give nullopt, so each caller picks its own
// default. A sign is accepted.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QDateTime p4vServiceStartForDay(const QDate &day, const QString &serviceTime)
{
    const QStringList parts = serviceTime.trimmed().split(QLatin1Char(':'));
    // Splitting a blank text still yields one empty part, so a blank service time starts at
    // 04:00:00.
    const int hour = wholeNumber(parts.value(0)).value_or(4);
    const int minute = parts.size() > 1 ? wholeNumber(parts.at(1)).value_or(0) : 0;
    const int second = parts.size() > 2 ? wholeNumber(parts.at(2)).value_or(0) : 0;
    // Carry over as wall-clock arithmetic (25:00 is the next day at 01:00). Counting elapsed
    // seconds from midnight would move the start by an hour on clock-change days.
    const qint64 total = static_cast<qint64>(hour) * 3600 + static_cast<qint64>(minute) * 60 + second;
    qint64 days = total / 86400;
    qint64 rest = total % 86400;
    // Division truncates toward zero, so a negative total borrows a day: "-1:00" gives -3600, days
    // 0 and rest -3600, which becomes 82800 on the previous day, at 23:00.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    return QDateTime(day.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest * 1000)));
}

QDate p4vServiceBusinessDayAnchor(const QDateTime &moment, const QString &serviceTime)
{
    const QDate date = moment.date();
    // The start itself belongs to the new day: with 04:00, 03:59 on the 10th gives the 9th and
    // 04:00 gives the 10th.
    return moment < p4vServiceStartForDay(date, serviceTime) ? date.addDays(-1) : date;
}

QString p4vEffectiveServiceTime(const QString &dashboardServiceTime, const QString &shellServiceTime)
{
    if (!dashboardServiceTime.trimmed().isEmpty())
        return dashboardServiceTime.trimmed();
    if (!shellServiceTime.trimmed().isEmpty())
        return shellServiceTime.trimmed();
    return QStringLiteral("04:00:00");
}

P4VShellPeriod p4vShellPeriod(const QDateTime &now, const QString &serviceTime, const QString &startSql,
                              const QString &endSql)
{
    const QDate anchor = p4vServiceBusinessDayAnchor(now, serviceTime);
    P4VShellPeriod period;
    const QDateTime start = p4vParseSqlDateTime(startSql);
    const QDateTime end = p4vParseSqlDateTime(endSql);
    // Each bound falls back on its own, so a stored start can be paired with a computed end. The
    // computed end is inclusive: for the 10th at 04:00 it is the 11th at 03:59:59, whose business
    // day is still the 10th.
    period.start = start.isValid() ? start : p4vServiceStartForDay(anchor, serviceTime);
    period.end = end.isValid() ? end : p4vServiceStartForDay(anchor.addDays(1), serviceTime).addSecs(-1);
    period.endBusinessDay = p4vServiceBusinessDayAnchor(period.end, serviceTime);
    return period;
}

std::pair<QString, QString> p4vShellPeriodTexts(const QDateTime &now, const QString &serviceTime, const QString &startSql,
                                                const QString &endSql)
{
    const P4VShellPeriod period = p4vShellPeriod(now, serviceTime, startSql, endSql);
    return {p4vToSqlDateTime(period.start), p4vToSqlDateTime(QDateTime(period.endBusinessDay, QTime(0, 0)))};
}

std::optional<int> p4vTemperatureRefreshDelayMs(std::int64_t dueMs, std::int64_t nowMs)
{
    if (dueMs <= 0)
        return std::nullopt;
    const std::int64_t remaining = dueMs - nowMs;
    // Due exactly now is not yet late: a remainder of 0 waits 250 ms, while -1 waits 30 seconds.
    if (remaining < 0)
        return 30000;
    // A QTimer holds an int of milliseconds; a later due time fires early and re-arms.
    return static_cast<int>(std::min<std::int64_t>(remaining + 250, std::numeric_limits<int>::max()));
}

P4VRealtimeStep p4vRealtimeStepFor(const QString &eventName)
{
    if (eventName == QLatin1String("ping"))
        return P4VRealtimeStep::Ping;
    if (eventName == QLatin1String("orders_changed") || eventName == QLatin1String("snapshot"))
        return P4VRealtimeStep::Refresh;
    return P4VRealtimeStep::Pause;
}

int p4vClampIdleLockSeconds(std::int64_t seconds)
{
    if (seconds <= 0)
        return 600;
    // Clamping in 64 bits before the cast keeps a huge setting from wrapping.
    return static_cast<int>(std::clamp<std::int64_t>(seconds, 30, 86400));
}

bool p4vPointerActivityCounts(const QDateTime &lastPointerAt, const QDateTime &now)
{
    // An invalid last time means no activity was recorded yet, so the first one counts.
    return !lastPointerAt.isValid() || lastPointerAt.msecsTo(now) >= 250;
}

bool p4vIdleDelayReached(const QDateTime &since, const QDateTime &now, int idleLockSeconds)
{
    // The setting is clamped here too, so a raw 0 means 600 seconds and not an immediate lock.
    return since.secsTo(now) >= p4vClampIdleLockSeconds(idleLockSeconds);
}

std::optional<QString> p4vLockCodeAfterKey(const QString &code, const QString &key)
{
    // The size test comes first because at(0) needs a non-empty key.
    if (key.size() != 1 || !isAsciiDigit(key.at(0)) || code.size() >= 6)
        return std::nullopt;
    return code + key;
}

bool p4vIsCompleteUnlockCode(const QString &code)
{
    return code.size() == 6 && allDigits(code);
}
