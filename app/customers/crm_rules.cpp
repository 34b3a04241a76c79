/*
 * Turns numbers and ids into what the customers and loyalty pages show: column counts, tile
 * widths, bar ratios, product choices and short texts. Each function works from its arguments
 * alone, except failureMessage, which reads the exception being handled.
 */
#include "customers/crm_rules.h"

#include <algorithm>
#include <limits>

#include "api/api_exception.h"

namespace p4v::crm {

int gridColumns(double width)
{
    if (width >= 1024)
        return 4;
    if (width >= 620)
        return 3;
    return 2;
}

double tileWidth(double width, int columns)
{
    // At least one column, so the division below cannot be by zero. Width 620 with 3 columns gives
    // (620 - 20) / 3 = 200.
    columns = std::max(1, columns);
    return std::max(0.0, (width - (columns - 1) * kGridGap) / columns);
}

double spendingRatio(double spent, double maxSpent)
{
    // Written as negations so that NaN in either argument gives 0; std::clamp would let NaN
    // through to the painter.
    if (!(maxSpent > 0) || !(spent == spent))
        return 0;
    return std::clamp(spent / maxSpent, 0.0, 1.0);
}

std::optional<std::int64_t> effectiveProductId(std::int64_t selectedId, const QList<CatalogProduct> &products)
{
    for (const CatalogProduct &product : products)
        if (product.id == selectedId)
            return selectedId;
    if (!products.isEmpty())
        return products.first().id;
    return std::nullopt;
}

std::int64_t heldChoiceAfterAnswer(std::int64_t held, const QList<CatalogProduct> &articles)
{
    return effectiveProductId(held, articles).value_or(0);
}

std::int64_t parsePoints(const QString &text)
{
    bool numeric = false;
    const qlonglong value = text.trimmed().toLongLong(&numeric);
    return numeric ? std::int64_t(value) : 0;
}

QString failureMessage(const QString &fallback)
{
    return p4vFailureText(std::current_exception(), fallback);
}

QString euros(double amount)
{
    return QString::number(amount, 'f', 2) + QStringLiteral("€");
}

QString ordersAndSpentText(std::int64_t orders, double spent)
{
    return QString::number(orders) + QString::fromUtf16(u" commandes • ") + euros(spent);
}

QString historyPointsText(std::int64_t points)
{
    // Only the plus is added here, since QString::number already writes the minus.
    return (points >= 0 ? QStringLiteral("+") : QString()) + QString::number(points) + QStringLiteral(" pts");
}

} // namespace p4v::crm
