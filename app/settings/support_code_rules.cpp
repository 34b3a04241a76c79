/*
 * Does the arithmetic of the support code's countdown and cleans the number to dial, holding no
 * state: the caller supplies both clock readings.
 */
#include "settings/support_code_rules.h"

#include <algorithm>

namespace settings::support {

std::int64_t clampedRemainingSeconds(std::int64_t seconds)
{
    return std::clamp<std::int64_t>(seconds, 0, kCodeLifetimeSeconds);
}

std::int64_t secondsLeft(std::int64_t nowMs, std::int64_t expiryMs)
{
    const std::int64_t left = expiryMs - nowMs;
    // Rounding up keeps the last second on display until expiry: 1 ms left gives 1, 1000 gives 1
    // and 1001 gives 2.
    return left <= 0 ? 0 : (left + 999) / 1000;
}

QString timerLabel(std::int64_t remainingSeconds)
{
    // A negative count shows as 00:00; 65 gives 01:05.
    const std::int64_t seconds = std::max<std::int64_t>(remainingSeconds, 0);
    return QStringLiteral("Temps restant : %1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QUrl> telUrl(const QString &phone)
{
    QString kept;
    // Spaces, points and letters are dropped, and so are digits outside ASCII.
    for (const QChar c : phone)
        if ((c >= u'0' && c <= u'9') || c == u'+')
            kept.append(c);
    if (kept.isEmpty())
        return std::nullopt;
    return QUrl(QStringLiteral("tel:") + kept);
}

} // namespace settings::support
