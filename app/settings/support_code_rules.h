#pragma once
// The phone-support code of the business settings' "Support" card: its lifetime, the countdown
// on a monotonic clock and the number dialled.

#include <cstdint>
#include <optional>

#include <QString>
#include <QUrl>

namespace settings::support {

inline constexpr std::int64_t kCodeLifetimeSeconds = 300;
// The answer's remaining seconds limited to 0..300.
std::int64_t clampedRemainingSeconds(std::int64_t seconds);
// Seconds left until expiry on a monotonic clock (milliseconds), rounded up, at least 0.
std::int64_t secondsLeft(std::int64_t nowMs, std::int64_t expiryMs);
// "Temps restant : MM:SS".
QString timerLabel(std::int64_t remainingSeconds);
// "tel:" and the digits and "+" of the number; none when nothing is left.
std::optional<QUrl> telUrl(const QString &phone);

} // namespace settings::support
