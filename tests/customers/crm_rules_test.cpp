// The customers pages' rules: grid columns, the spending bar, the product choice, the points
// fields and the texts of tiles and history lines.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "api/crm_records.h"
#include "customers/crm_rules.h"

namespace p4v::crm {
namespace {

CatalogProduct product(std::int64_t id, const QString &name)
{
    CatalogProduct out;
    out.id = id;
    out.name = name;
    return out;
}

TEST(CrmRulesTest, GridColumnsAndTileWidths)
{
    const std::pair<double, int> cases[] = {{300, 2}, {619, 2}, {620, 3}, {1023, 3}, {1024, 4}, {1600, 4}};
    for (const auto &[width, columns] : cases)
        EXPECT_EQ(gridColumns(width), columns) << width;
    EXPECT_DOUBLE_EQ(tileWidth(620, 3), 200);
    EXPECT_DOUBLE_EQ(tileWidth(1030, 4), 250);
}

TEST(CrmRulesTest, SpendingBarRatio)
{
    EXPECT_EQ(spendingRatio(40, 0), 0);   // no max_spent in the answer
    EXPECT_EQ(spendingRatio(40, -5), 0);
    EXPECT_EQ(spendingRatio(250, 100), 1); // above the biggest spender: a full bar
    EXPECT_EQ(spendingRatio(-3, 100), 0);
    EXPECT_DOUBLE_EQ(spendingRatio(25, 100), 0.25);
}

TEST(CrmRulesTest, TileAndHistoryTexts)
{
    const P4VCustomersResult result = P4VCustomersResult::fromApiJson(
        boost::json::parse(R"({"customers":[{"id":7,"orders":1,"spent":"12,5","points":3}, 4]})").as_object());
    ASSERT_EQ(result.customers.size(), 1);
    EXPECT_EQ(result.customers[0].displayName(), QStringLiteral("Client #7"));
    EXPECT_EQ(result.maxSpent, 0);
    EXPECT_EQ(ordersAndSpentText(1, 12.5), QString::fromUtf16(u"1 commandes • 12.50€"));
    EXPECT_EQ(historyPointsText(0), QStringLiteral("+0 pts"));
    EXPECT_EQ(historyPointsText(-50), QStringLiteral("-50 pts"));
    EXPECT_EQ(historyPointsText(12), QStringLiteral("+12 pts"));
}

TEST(CrmRulesTest, ProductChoiceShownAndHeld)
{
    const QList<CatalogProduct> products{product(4, QStringLiteral("Tiramisu")), product(9, QStringLiteral("Coca"))};
    EXPECT_EQ(effectiveProductId(9, products), 9);
    EXPECT_EQ(effectiveProductId(0, products), 4);  // none held: the first is shown
    EXPECT_EQ(effectiveProductId(77, products), 4); // gone from the list: the first is shown
    EXPECT_EQ(effectiveProductId(4, {}), std::nullopt);
    // After an answer the held choice follows what the picker shows, so nothing unseen is sent.
    EXPECT_EQ(heldChoiceAfterAnswer(9, products), 9);
    EXPECT_EQ(heldChoiceAfterAnswer(77, products), 4);
    EXPECT_EQ(heldChoiceAfterAnswer(77, {}), 0);
}

TEST(CrmRulesTest, PointsFieldAs64BitInteger)
{
    EXPECT_EQ(parsePoints(QStringLiteral(" 120 ")), 120);
    EXPECT_EQ(parsePoints(QString()), 0);
    EXPECT_EQ(parsePoints(QStringLiteral("abc")), 0);
    EXPECT_EQ(parsePoints(QStringLiteral("9223372036854775807")), 9223372036854775807LL);
    EXPECT_EQ(parsePoints(QStringLiteral("9223372036854775808")), 0); // too large: not a number
    EXPECT_EQ(parsePoints(QStringLiteral("5000000000")), 5000000000LL);
}

} // namespace
} // namespace p4v::crm
