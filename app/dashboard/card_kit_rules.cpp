/*
 * Turns raw dashboard values into what the cards show: trend badges, colours, glyphs, euro amounts
 * and sizes. Keys are trimmed and lower-cased before they are compared, and an unknown key ends in
 * a default instead of an error. Both money formats take decimal digits from text, build a whole
 * count of cents and hand it to one helper that writes sign, point and euro sign. Amounts from
 * 1e15 up skip that path, which keeps the cent count inside long long.
 */
#include "dashboard/card_kit_rules.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include <QRegularExpression>

namespace {

// A decimal number as the server writes one ("12.4", "-7", ".5", "1e3"); none for anything else,
// for a value that is not finite and for one too large to round to a whole number.
std::optional<double> trendNumber(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // 9.2e18 lies just under the largest 64-bit integer, so the llround in dashboardTrendText
    // cannot overflow.
    if (!ok || !std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return std::nullopt;
    return value;
}

// "<whole>.<cents>€" from a count of cents, with the sign of the amount.
QString centsText(long long cents, bool negative)
{
    // cents is a magnitude and the sign comes apart from it, so -0.001, which gives 0 cents, reads
    // "0.00€" without a minus.
    QString text = negative && cents > 0 ? QStringLiteral("-") : QString();
    text += QString::number(cents / 100) + QLatin1Char('.') + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    return text + QStringLiteral("€");
}

// Amounts this large have no cents worth computing digit by digit.
constexpr double kPlainFormatLimit = 1e15;

} // namespace

QString dashboardTrendText(const QString &trendClass, const QString &percentText)
{
    const QString t = percentText.trimmed();
    QString n = t;
    // Worked case for "up" and "+12,4 %": the signs go, the comma becomes a point, the second trim
    // drops the space left by "%", 12.4 rounds to 12 and the badge reads "↑12%".
    n.remove(QLatin1Char('%')).remove(QLatin1Char('+'));
    n.replace(QLatin1Char(','), QLatin1Char('.')).replace(QChar(0x2212), QLatin1Char('-'));
    n = n.trimmed();
    const std::optional<double> value = trendNumber(n);
    if (t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("0.0") || t == QLatin1String("0%"))
        return {};
    if (value && std::fabs(*value) < 0.0001)
        return {};
    // The arrow comes from trendClass alone, so the figure loses its sign: -7 is written 7. Text
    // that is no number is kept as it stands, without its hyphens.
    const QString figure = value ? QString::number(std::llround(std::fabs(*value))) : QString(n).remove(QLatin1Char('-'));
    const QString kind = trendClass.trimmed().toLower();
    if (kind == QLatin1String("up"))
        return QStringLiteral("↑") + figure + QLatin1Char('%');
    if (kind == QLatin1String("down"))
        return QStringLiteral("↓") + figure + QLatin1Char('%');
    return figure + QLatin1Char('%');
}

QColor dashboardTrendColor(const QString &trendClass)
{
    const QString kind = trendClass.trimmed().toLower();
    if (kind == QLatin1String("up"))
        return QColor::fromRgba(kDashboardGreen);
    if (kind == QLatin1String("down"))
        return QColor::fromRgba(kDashboardRed);
    return QColor::fromRgba(kDashboardNeutral);
}

QColor dashboardTrendColorInverted(const QString &trendClass)
{
    const QString kind = trendClass.trimmed().toLower();
    if (kind == QLatin1String("up"))
        return QColor::fromRgba(kDashboardRed);
    if (kind == QLatin1String("down"))
        return QColor::fromRgba(kDashboardGreen);
    return QColor::fromRgba(kDashboardNeutral);
}

QColor dashboardToneColor(const QString &tone)
{
    const QString kind = tone.trimmed().toLower();
    if (kind == QLatin1String("success") || kind == QLatin1String("up"))
        return QColor::fromRgba(kDashboardGreen);
    if (kind == QLatin1String("danger") || kind == QLatin1String("down"))
        return QColor::fromRgba(kDashboardRed);
    return QColor::fromRgba(kDashboardOrange);
}

P4VGlyph dashboardIcon(const QString &key)
{
    struct Entry {
        const char *key;
        char32_t codePoint;
    };
    static constexpr Entry kIcons[] = {
        {"trending-up", 0xE070},    {"trending-down", 0xE06F}, {"thermometer", 0xE06A}, {"filter", 0xE031},
        {"x-circle", 0xE01F},       {"alert-triangle", 0xE002}, {"check-circle", 0xE016}, {"pie-chart", 0xE015},
        {"package", 0xE045},        {"settings", 0xE05F},      {"download", 0xE02B},    {"file-text", 0xE030},
        {"tag", 0xE069},            {"camera", 0xE013},        {"check-square", 0xE017},
    };
    const QString wanted = key.trimmed().toLower();
    for (const Entry &entry : kIcons) {
        if (wanted == QLatin1String(entry.key))
            return p4vOutlineIcon(entry.codePoint);
    }
    return p4vOutlineIcon(0xE001);
}

QString dashboardMoney(double amount)
{
    if (!std::isfinite(amount))
        amount = 0.0;
    if (std::fabs(amount) >= kPlainFormatLimit)
        return QString::number(amount, 'f', 2) + QStringLiteral("€");
    // The exact decimal expansion of the double, rounded at the third decimal: a true tie
    // (0.125) goes away from zero, and 1.005, which is stored just below, goes down.
    char digits[160];
    // Below 1e15 this takes at most 15 digits, the point, 100 decimals and the terminator, 117
    // characters in all, so the buffer holds it.
    std::snprintf(digits, sizeof digits, "%.100f", std::fabs(amount));
    const char *dot = std::strchr(digits, '.');
    const long long whole = std::atoll(digits);
    // Rounding adds to the whole count, so it carries into the euros: 1.996 gives 100 + 90 + 9 + 1
    // = 200 cents, "2.00€".
    const long long cents = whole * 100 + (dot[1] - '0') * 10 + (dot[2] - '0') + (dot[3] >= '5' ? 1 : 0);
    return centsText(cents, amount < 0);
}

QString dashboardMoneyNoRound(double amount)
{
    if (!std::isfinite(amount))
        amount = 0.0;
    if (std::fabs(amount) >= kPlainFormatLimit)
        return QString::number(std::trunc(amount * 100.0) / 100.0, 'f', 2) + QStringLiteral("€");
    // The shortest decimal that reads back as the same double ("0.29", not 0.28999…), cut after
    // the second decimal.
    char digits[64];
    // to_chars writes no terminator; one byte is held back for it because strchr and atoll read up
    // to it.
    const auto written = std::to_chars(digits, digits + sizeof digits - 1, std::fabs(amount), std::chars_format::fixed);
    *written.ptr = '\0';
    const char *dot = std::strchr(digits, '.');
    const long long whole = std::atoll(digits);
    int first = 0;
    int second = 0;
    // A whole amount is written without a point and 12.5 with one decimal, so absent digits stay
    // 0: 12.5 gives 1200 + 50 + 0 cents, "12.50€", and 12.999 is cut to "12.99€".
    if (dot) {
        if (dot[1] >= '0' && dot[1] <= '9') {
            first = dot[1] - '0';
            if (dot[2] >= '0' && dot[2] <= '9')
                second = dot[2] - '0';
        }
    }
    return centsText(whole * 100 + first * 10 + second, amount < 0);
}

DashboardSizeClass dashboardSizeClassFor(bool tabletStats, bool compact)
{
    if (tabletStats)
        return DashboardSizeClass::tablet;
    return compact ? DashboardSizeClass::compact : DashboardSizeClass::regular;
}

double dashboardCardRadius(DashboardSizeClass sizeClass)
{
    return dashboardPick(sizeClass, 16.0, 13.0, 16.0);
}

double dashboardTapRadius(DashboardSizeClass sizeClass)
{
    return dashboardPick(sizeClass, 10.0, 8.0, 10.0);
}

double dashboardAlertIconSize(DashboardSizeClass sizeClass)
{
    return dashboardPick(sizeClass, 20.0, 16.0, 20.0);
}
