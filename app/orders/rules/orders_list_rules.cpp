/*
 * Works out what the orders list shows: four statistic figures, the paging of the table and the
 * model of one row. Figures and count come from P4VOrdersStats when hasData is set and from the
 * orders held otherwise. The larger of that count and the number held is the total that page count
 * and load offset work from, and the page itself is cut from the orders held. Row models take
 * their texts from the order vocabulary and add the customer's short form, payment dot and logo
 * choice.
 */
#include "orders/rules/orders_list_rules.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>

#include "api/order.h"
#include "api/orders_result.h"
#include "core/comparison_badge.h"
#include "core/theme.h"

namespace {

constexpr QRgb kGreen = kP4VSuccessRgb;
constexpr QRgb kOrange = kP4VWarningRgb;
constexpr QRgb kRed = kP4VDangerRgb;
constexpr QRgb kMuted = kP4VMutedInkRgb;

// A figure the server sent, never NaN or infinite on screen.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// To the nearest integer, halves away from zero.
QString roundedText(double value)
{
    return QString::number(std::round(finiteOrZero(value)), 'f', 0);
}

// The codes that p4vOrderStatusLook words as cancelled by the customer, cancelled by the
// restaurant and missed or rejected; keep both in step.
bool isCancelledStatus(std::int64_t status)
{
    return status == 3 || status == 7 || status == 9;
}

// The first character of a word, a whole code point.
QString firstCharacter(const QString &word)
{
    if (word.size() >= 2 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate())
        return word.left(2);
    return word.left(1);
}

} // namespace

// The arrow comes from trendClass and the number's sign is dropped, so "+12,4 %" with "up" becomes
// 12.4 and reads "↑12%". An unreadable figure keeps its own text, without its signs, in front of
// the "%".
QString p4vOrdersTrendLabel(const QString &trendClass, const QString &percentage)
{
    const QString trend = trendClass.trimmed().toLower();
    const QString given = percentage.trimmed();
    QString number = given;
    number.remove(u'%');
    number.replace(u',', u'.');
    number.replace(QChar(0x2212), u'-');
    number.remove(u'+');
    number = number.trimmed();
    bool readable = false;
    double value = number.toDouble(&readable);
    readable = readable && std::isfinite(value);

    const bool zero = (readable && std::fabs(value) < 0.0001) || given.isEmpty() || given == u"0" || given == u"0.0"
        || given == u"0%";
    if (trend == u"vide" || zero)
        return {};
    QString magnitude;
    if (readable)
        magnitude = QString::number(std::round(std::fabs(value)), 'f', 0);
    else
        magnitude = QString(number).remove(u'-');
    if (trend == u"up")
        return QChar(0x2191) + magnitude + u'%';
    if (trend == u"down")
        return QChar(0x2193) + magnitude + u'%';
    return magnitude + u'%';
}

QList<P4VOrdersStatFigure> p4vOrdersStatFigures(const QList<Order> &orders, const P4VOrdersStats &stats)
{
    QList<P4VOrdersStatFigure> figures{
        {QStringLiteral("Ventes totales"), {}, {}, 0},
        {QStringLiteral("Commandes totales"), {}, {}, 0},
        {QString::fromUtf16(u"En préparation"), {}, {}, 0},
        {QStringLiteral("Annulation"), {}, {}, 0},
    };
    if (stats.hasData) {
        // The order must match the titles above, since both loops pair them by index; the sales
        // value is written apart because it is money, not a count.
        const P4VOrdersStat *sources[] = {&stats.sales, &stats.orders, &stats.preparation, &stats.cancellation};
        figures[0].value = p4vMoneyText(stats.sales.value);
        for (int i = 1; i < 4; ++i)
            figures[i].value = roundedText(sources[i]->value);
        for (int i = 0; i < 4; ++i) {
            figures[i].trend = p4vOrdersTrendLabel(sources[i]->trendClass, sources[i]->trendPct);
            figures[i].trendColor = p4vTrendColor(sources[i]->trendClass).rgba();
        }
        return figures;
    }
    double sales = 0;
    int preparation = 0;
    int cancelled = 0;
    for (const Order &order : orders) {
        sales += order.amount;
        if (order.statusCode == 2)
            ++preparation;
        if (isCancelledStatus(order.statusCode))
            ++cancelled;
    }
    figures[0].value = p4vMoneyText(sales);
    figures[1].value = QString::number(orders.size());
    figures[2].value = QString::number(preparation);
    figures[3].value = QString::number(cancelled);
    // Without server figures the first two cards show a fixed "100%", and the other two keep an
    // empty trend, which means no badge.
    for (int i = 0; i < 2; ++i) {
        figures[i].trend = QStringLiteral("100%");
        figures[i].trendColor = kGreen;
    }
    return figures;
}

std::int64_t p4vOrdersStatisticCount(const QList<Order> &orders, const P4VOrdersStats &stats)
{
    if (!stats.hasData)
        return orders.size();
    // Beyond any list the table could page through: a figure that large is not one.
    const double rounded = std::round(finiteOrZero(stats.orders.value));
    // Clamping comes before the cast because converting a double that the integer type cannot hold
    // is undefined; a negative figure becomes 0.
    return static_cast<std::int64_t>(std::clamp(rounded, 0.0, 1e12));
}

std::int64_t p4vOrdersTotal(std::int64_t statisticCount, std::int64_t held)
{
    return std::max(statisticCount, held);
}

int p4vOrdersPageCount(std::int64_t total)
{
    // Division rounded up: 41 orders give (41 + 19) / 20 = 3 pages, and 0 orders give 0, raised to
    // 1.
    const std::int64_t pages = (std::max<std::int64_t>(total, 0) + kP4VOrdersPageSize - 1) / kP4VOrdersPageSize;
    return static_cast<int>(std::clamp<std::int64_t>(pages, 1, 0x7fffffff));
}

std::optional<int> p4vOrdersPageLoadOffset(int page, std::int64_t total, std::int64_t held)
{
    // The page is covered once the orders held reach its end or the total, whichever is smaller.
    // For page 3 of 45 orders that is 45: with 40 held the offset is 40, with 45 held there is
    // nothing to load.
    const std::int64_t end = std::int64_t(std::max(page, 1)) * kP4VOrdersPageSize;
    if (held >= std::min(total, end))
        return std::nullopt;
    return (std::max(page, 1) - 1) * kP4VOrdersPageSize;
}

QList<Order> p4vOrdersPageSlice(const QList<Order> &orders, int page)
{
    const qsizetype first = qsizetype(std::max(page, 1) - 1) * kP4VOrdersPageSize;
    if (first >= orders.size())
        return {};
    return orders.mid(first, kP4VOrdersPageSize);
}

QString p4vOrdersListCustomer(const Order &order)
{
    const QString text = p4vOrderCustomerText(order);
    if (order.clientShort && !order.clientShort->trimmed().isEmpty())
        return text;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = text.split(space, Qt::SkipEmptyParts);
    if (words.size() <= 1)
        return text;
    // Middle words are dropped and the initial is capitalised: "marie de la tour" becomes "marie
    // T."
    return words.first() + u' ' + firstCharacter(words.last()).toUpper() + u'.';
}

// Codes 0 and 3 share one look; code 1 has the stronger halo and is also the code that sets paid
// in the row model.
P4VPaymentDot p4vPaymentDot(std::int64_t paymentStatus)
{
    switch (paymentStatus) {
    case 0:
    case 3:
        return {kRed, 0.1, QString::fromUtf16(u"Paiement non validé")};
    case 1:
        return {kGreen, 0.25, QString::fromUtf16(u"Commande payée")};
    case 2:
        return {kOrange, 0.1, QStringLiteral("Paiement partiel")};
    default:
        return {kMuted, 0.1, QStringLiteral("Statut de paiement inconnu")};
    }
}

// The caller passes now, so rows built with one value agree on which day is today.
P4VOrdersRowModel p4vOrdersRowModel(const Order &order, const QDateTime &now)
{
    P4VOrdersRowModel row;
    row.id = order.id;
    row.reference = p4vOrderPageReference(order);
    row.displayReference = p4vOrderDisplayReference(order);
    row.modeLabel = p4vModeLabel(order.mode, order.type);
    row.customer = p4vOrdersListCustomer(order);
    row.customerOrderCount = order.customerOrderCount;
    row.date = p4vDisplayOrderDate(order.createdAt, now);
    row.amount = p4vMoneyText(order.amount);
    row.paid = order.paymentStatus == 1;
    row.dot = p4vPaymentDot(order.paymentStatus);
    const QString asset = order.logoAsset ? order.logoAsset->trimmed() : QString();
    // A blank asset counts as none, and the row then takes the picture of its service mode.
    row.logoAsset = asset.isEmpty() ? p4vModeAsset(order.mode) : asset;
    row.logoUrl = order.logoUrl ? order.logoUrl->trimmed() : QString();
    const bool marketplace = p4vIsMarketplaceType(order.type);
    row.coverLogo = marketplace;
    row.status = p4vOrderStatusLook(order.statusCode, order.type);
    row.photoButton = marketplace && !order.hasReadyPhoto;
    return row;
}
