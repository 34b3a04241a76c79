/*
 * Works out what the call board shows for an order and which order has just become ready, without
 * touching any widget. The fallback picture and source line look at the order's type first and at
 * its service mode second, while the flash label starts from the mode; the labels share one mode
 * table. The ready tracker is the part that remembers something between calls, so it must be given
 * the boards in the order they were loaded.
 */
#include "kitchen/call_board_rules.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <sodium.h>
#include <QDateTime>
#include <QEasingCurve>
#include <QRegularExpression>

#include "core/readers.h"
#include "orders/rules/order_vocabulary.h"
#include "shell/shell_rules.h"

namespace kitchen {

namespace {

// Trimming and lower-casing make " Uber " and "uber" choose the same branch. The mode gets no such
// treatment and must match its code exactly.
QString lowerType(const P4VCallBoardOrder &order)
{
    return p4vTrim(order.type).toLower();
}

bool isOneOf(const QString &value, std::initializer_list<const char *> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char *word) { return value == QLatin1String(word); });
}

// The label of a service mode, none for a mode outside the table.
std::optional<QString> modeLabel(const QString &mode)
{
    if (mode == QLatin1String("sp"))
        return QStringLiteral("Sur place");
    if (mode == QLatin1String("ae"))
        return QStringLiteral("A emporter");
    if (isOneOf(mode, {"del", "dbr"}))
        return QStringLiteral("Livraison par le restaurant");
    if (mode == QLatin1String("dbu"))
        return QStringLiteral("Livraison par Uber Eats");
    if (mode == QLatin1String("dbd"))
        return QStringLiteral("Livraison par Deliveroo");
    if (mode == QLatin1String("dbp"))
        return QStringLiteral("Livraison par la plateforme");
    return std::nullopt;
}

} // namespace

std::pair<QString, QString> callBoardRangeSql(const QDateTime &now, const QString &serviceTime)
{
    const QDate anchor = p4vServiceBusinessDayAnchor(now, serviceTime);
    const QDateTime start = p4vServiceStartForDay(anchor, serviceTime);
    // The second is taken off the next day's start, so two neighbouring days share no instant:
    // with starts at 06:00:00 the range ends at 05:59:59.
    const QDateTime end = p4vServiceStartForDay(anchor.addDays(1), serviceTime).addSecs(-1);
    return {p4vToSqlDateTime(start), p4vToSqlDateTime(end)};
}

QString callBoardNumber(const P4VCallBoardOrder &order)
{
    QString number = p4vTrim(order.displayReference);
    if (number.isEmpty())
        number = p4vTrim(order.reference);
    if (number.isEmpty())
        number = QString::number(order.id);
    // The pattern is anchored at the start and takes a single "#", so "# 42" becomes "42" and
    // "##42" becomes "#42". A "#" further inside the number stays.
    static const QRegularExpression leadingHash(QStringLiteral("^\\s*#\\s*"));
    const QRegularExpressionMatch match = leadingHash.match(number);
    if (match.hasMatch())
        number.remove(0, match.capturedLength());
    return number;
}

// The platform's own label is consulted only when the mode is outside the table; "Commande" is the
// fallback handed to the normaliser.
QString callModeLabel(const P4VCallBoardOrder &order)
{
    if (const std::optional<QString> label = modeLabel(order.mode))
        return *label;
    return p4vNormalizePlatformDeliveryLabel(order.platformLabel, QStringLiteral("Commande"));
}

// The type is tested before the mode, so an "uber" order with mode "del" gets the Uber logo and
// not the general delivery picture. An unknown type with an unknown mode ends at the product
// picture.
QString callBoardFallbackLogoAsset(const P4VCallBoardOrder &order)
{
    const QString type = lowerType(order);
    if (type == QLatin1String("uber"))
        return QStringLiteral("assets/images/logo-uber.png");
    if (type == QLatin1String("deliveroo"))
        return QStringLiteral("assets/images/logo-deliveroo.png");
    if (type == QLatin1String("web"))
        return QStringLiteral("assets/images/logo-web.png");
    if (order.mode == QLatin1String("sp"))
        return QStringLiteral("assets/images/sp.png");
    if (order.mode == QLatin1String("ae"))
        return QStringLiteral("assets/images/ae.png");
    if (isOneOf(order.mode, {"del", "dbr", "dbu", "dbd", "dbp"}))
        return QStringLiteral("assets/images/del.png");
    return QStringLiteral("assets/images/product.png");
}

// Type wins over mode here too: a "web" order with mode "ae" reads "Commande web", not "A
// emporter".
QString callBoardFallbackPlatformLabel(const P4VCallBoardOrder &order)
{
    const QString type = lowerType(order);
    if (type == QLatin1String("uber"))
        return QStringLiteral("Livraison par Uber Eats");
    if (type == QLatin1String("deliveroo"))
        return QStringLiteral("Livraison par Deliveroo");
    if (type == QLatin1String("web"))
        return QStringLiteral("Commande web");
    if (type == QLatin1String("quivane"))
        return QStringLiteral("Borne de commandes");
    return modeLabel(order.mode).value_or(QStringLiteral("Commande"));
}

QString callBoardSourceLabel(const P4VCallBoardOrder &order)
{
    const QString fallback = callBoardFallbackPlatformLabel(order);
    // A label made of blanks counts as absent, so the fallback is returned without going through
    // the normaliser.
    if (p4vTrim(order.platformLabel).isEmpty())
        return fallback;
    return p4vNormalizePlatformDeliveryLabel(order.platformLabel, fallback);
}

int callBoardRowsPerColumn(std::optional<double> height, int orderCount)
{
    if (!height)
        return std::max(orderCount, 0);
    // Infinity and NaN are settled before the conversion to int below, which is undefined for
    // them. NaN fails the comparison and gives 1 row, as does minus infinity.
    if (!std::isfinite(*height))
        return *height > 0 ? std::max(orderCount, 1) : 1;
    // Partial rows are dropped: 500 px gives 5 rows (5.1 rounded down), and 90 px gives 0, raised
    // to 1 so a column can hold an order.
    return std::max(1, int(std::floor(*height / 98.0)));
}

QString callScreenIdFrom(std::int64_t microsSinceEpoch, std::uint32_t random)
{
    return QStringLiteral("screen_") + QString::number(microsSinceEpoch) + QLatin1Char('_') + QString::number(random);
}

QString newCallScreenId()
{
    // libsodium is initialised once; its generator draws from the system's secure source.
    static const bool ready = sodium_init() >= 0;
    // sodium_init returns 0 or 1 when the library is usable and -1 on failure. After a failure the
    // random part is 0 and the id rests on the clock alone.
    const std::uint32_t random = ready ? randombytes_uniform(999999) : 0;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    return callScreenIdFrom(micros, random);
}

// With 5 and 7 seen before, a ready list of 7, 9, 12 returns 9. Order 12 is recorded in the same
// pass, so it is not announced by the next board.
std::optional<P4VCallBoardOrder> CallBoardReadyTracker::track(const P4VCallBoardResult &board)
{
    QSet<std::int64_t> fresh;
    for (const P4VCallBoardOrder &order : board.ready) {
        if (order.id > 0)
            fresh.insert(order.id);
    }
    if (!m_primed) {
        m_primed = true;
        m_seen = std::move(fresh);
        return std::nullopt;
    }
    std::optional<P4VCallBoardOrder> first;
    for (const P4VCallBoardOrder &order : board.ready) {
        if (order.id > 0 && !m_seen.contains(order.id)) {
            first = order;
            break;
        }
    }
    // Replaced only after the comparison above, and not merged: an order that leaves the ready
    // list and later returns counts as new again.
    m_seen = std::move(fresh);
    return first;
}

double callFlashBlend(double controllerValue)
{
    // The usual ease-in-out: the cubic from (0.42, 0) to (0.58, 1).
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return bezier;
    }();
    // Clamping keeps the share within 0 to 1. The curve is symmetric, so 0.5 stays about 0.5 while
    // values near either end change slowly.
    return curve.valueForProgress(std::clamp(controllerValue, 0.0, 1.0));
}

} // namespace kitchen
