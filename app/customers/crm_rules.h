#pragma once
// Widget-free rules of the customers and loyalty pages: grid geometry, the spending bar, the
// product choice, the points fields and the texts built from numbers.

#include <cstdint>
#include <optional>

#include <QList>
#include <QString>

#include "api/catalog.h"

namespace p4v::crm {

// Columns of the customers grid for the width it has: 4 from 1024 px, 3 from 620, else 2.
int gridColumns(double width);
// Width of one tile: the width less the 10 px gaps, shared by the columns.
double tileWidth(double width, int columns);
inline constexpr double kGridGap = 10;

// Share of the spending bar: spent / maxSpent within 0..1; 0 when maxSpent is 0 or less.
double spendingRatio(double spent, double maxSpent);

// The product a picker shows: the held id when a product has it, else the first product's id,
// none without products.
std::optional<std::int64_t> effectiveProductId(std::int64_t selectedId, const QList<CatalogProduct> &products);
// The held choice after an answer: kept when it is one of the articles, else the first article's
// id, 0 without articles. A choice the picker never showed is thus never sent.
std::int64_t heldChoiceAfterAnswer(std::int64_t held, const QList<CatalogProduct> &articles);

// A digits field read as a 64-bit integer: trimmed; 0 when empty, not a number or too large.
std::int64_t parsePoints(const QString &text);

// "12 commandes • 45.50€": the word stays plural for one order.
QString ordersAndSpentText(std::int64_t orders, double spent);
// "+0 pts" for zero and above, "-50 pts" below.
QString historyPointsText(std::int64_t points);
// The amount with two decimals and "€".
QString euros(double amount);

// Inside a catch block: the server's message of the failure being handled, else the page's own
// sentence for any other failure.
QString failureMessage(const QString &fallback);

// Pages built by the shell.
inline constexpr int kLoyaltyPage = 25;
inline constexpr int kCustomersPage = 26;

// Cards side by side from these widths.
inline constexpr double kRecordSideBySideWidth = 620;
inline constexpr double kLoyaltySideBySideWidth = 720;

} // namespace p4v::crm
