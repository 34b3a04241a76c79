/*
 * Checks how a whole orders reply becomes a P4VOrdersResult: the time window, preparation
 * thresholds, figures and kitchen changes around the orders themselves. The reply kind passed to
 * fromApiJson matters, since the same fixture yields figures for Orders and none for Delivery.
 * Kitchen data is gathered from the orders into maps keyed by order id. Replies of the wrong shape
 * are expected to give defaults and not to throw.
 */
#include <gtest/gtest.h>

#include "api/orders_result.h"
#include "records/records_fixtures.h"

using p4v::test::json;
using p4v::test::loadFixture;

TEST(OrdersResultReading, OrdersReplyWindowThresholdsAndFigures)
{
    const P4VOrdersResult result =
        P4VOrdersResult::fromApiJson(loadFixture("orders_page.json"), P4VOrdersReplyKind::Orders);
    EXPECT_EQ(result.startSql, "2024-05-14 04:00:00");
    EXPECT_EQ(result.endSql, "2024-05-15 03:59:59");
    EXPECT_EQ(result.prepNormalSeconds, 420);
    EXPECT_EQ(result.prepLateSeconds, 600);
    EXPECT_TRUE(result.stats.hasData);
    EXPECT_DOUBLE_EQ(result.stats.sales.value, 1284.5);
    EXPECT_EQ(result.stats.sales.trendClass, "up");
    EXPECT_DOUBLE_EQ(result.stats.orders.value, 57.0);
    EXPECT_EQ(result.stats.preparation.trendClass, "vide");
    EXPECT_EQ(result.stats.preparation.trendPct, "0");
    // One figure may be left at its default while the stats as a whole still have data.
    EXPECT_EQ(result.stats.cancellation, P4VOrdersStat{});
    EXPECT_TRUE(result.preparationChanges.isEmpty());

    // Same JSON, other kind: the five orders are still read, but the figures are left out.
    const P4VOrdersResult delivery =
        P4VOrdersResult::fromApiJson(loadFixture("orders_page.json"), P4VOrdersReplyKind::Delivery);
    EXPECT_EQ(delivery.orders.size(), 5);
    EXPECT_FALSE(delivery.stats.hasData);
}

TEST(OrdersResultReading, DefaultsAndStrayShapes)
{
    // The first two replies are not objects at all; the others put an object or an array where the
    // opposite shape is expected. The outcome is the same defaults for the four of them.
    for (const char *reply : {"null", "[]", R"({"orders":{"id":1}})", R"({"stats":[1]})"}) {
        SCOPED_TRACE(reply);
        const P4VOrdersResult result = P4VOrdersResult::fromApiJson(json(reply), P4VOrdersReplyKind::Preparation);
        EXPECT_TRUE(result.orders.isEmpty());
        EXPECT_EQ(result.dbtService, "04:00:00");
        EXPECT_EQ(result.prepNormalSeconds, 400);
        EXPECT_EQ(result.prepLateSeconds, 500);
        EXPECT_EQ(result.preparationZoneId, 0);
        EXPECT_TRUE(result.preparationLineIds.isEmpty());
        EXPECT_FALSE(result.stats.hasData);
    }
    const P4VOrdersResult zero = P4VOrdersResult::fromApiJson(
        json(R"({"prep_normal_seconds":0,"prep_late_seconds":"x"})"), P4VOrdersReplyKind::Delivery);
    // A stated 0 is a valid threshold and is kept, whereas the unreadable "x" falls back to the
    // default of 500.
    EXPECT_EQ(zero.prepNormalSeconds, 0);
    EXPECT_EQ(zero.prepLateSeconds, 500);
}

TEST(OrdersResultReading, StatsNeedAtLeastOneFigureObject)
{
    EXPECT_FALSE(P4VOrdersStats::fromApiJson(json("{}")).hasData);
    // A bare number or text is not a figure. An empty object is enough, as the next line shows,
    // even though it carries no value.
    EXPECT_FALSE(P4VOrdersStats::fromApiJson(json(R"({"sales":12,"orders":"3"})")).hasData);
    EXPECT_TRUE(P4VOrdersStats::fromApiJson(json(R"({"cancellation":{}})")).hasData);
}

TEST(OrdersResultReading, KitchenReplyLineIdsAndChanges)
{
    // A fixed time is passed in so that expiry times can be compared exactly, without depending on
    // the clock.
    const QDateTime now(QDate(2024, 5, 14), QTime(19, 0, 0));
    // Order 7 comes twice, the second time with line ids but no changes. Order 8 has an empty
    // change list and its line ids as text, and order 9 has an object in place of the change list.
    const P4VOrdersResult result = P4VOrdersResult::fromApiJson(json(R"({
        "preparation_zone_id": "3",
        "orders": [
            {"id": 7, "preparation_changes": [
                {"id": 1, "action": "add", "product_id": 501, "remaining_ms": 5000,
                 "item": {"id": 9, "name": "Frites", "quantity": 2,
                          "options": [{"label": " Sel ", "price": 1}, {"price": 2}, "x"]}},
                {"id": 2, "action": "remove", "remaining_ms": -10, "item": {"id": 88, "line_id": 3}},
                "stray"
             ],
             "preparation_line_ids": [11, "12", "mot"]},
            {"id": 8, "preparation_changes": [], "preparation_line_ids": "11"},
            {"id": 9, "preparation_changes": {"id": 1}},
            {"id": 7, "preparation_line_ids": [13]}
        ]
    })"), P4VOrdersReplyKind::Preparation, now);

    EXPECT_EQ(result.preparationZoneId, 3);
    ASSERT_EQ(result.preparationChanges.size(), 2);
    // value() also gives an empty list for a missing key, so it is the size of 2 above that shows
    // order 8 has an entry. The later order 7 states no changes and leaves the earlier ones in
    // place.
    EXPECT_TRUE(result.preparationChanges.value(8).isEmpty());
    EXPECT_FALSE(result.preparationChanges.contains(9));
    const QList<PreparationLineChange> changes = result.preparationChanges.value(7);
    ASSERT_EQ(changes.size(), 2);

    EXPECT_FALSE(changes[0].isRemoval);
    // The remaining time is added to now: 5000 ms gives 19:00:05.
    EXPECT_EQ(changes[0].expiresAt, now.addMSecs(5000));
    // The change's own product_id wins over the item's id, which is 9.
    EXPECT_EQ(changes[0].item.productId, 501);
    EXPECT_EQ(changes[0].item.quantity, 2);
    ASSERT_EQ(changes[0].item.options.size(), 2);
    // The label is trimmed and becomes the value, and the stated price of 1 is ignored. An option
    // without a label is kept with an empty value, while the stray "x" is dropped.
    EXPECT_EQ(changes[0].item.options[0].value, "Sel");
    EXPECT_DOUBLE_EQ(changes[0].item.options[0].price, 0.0);
    EXPECT_EQ(changes[0].item.options[1].value, "");

    EXPECT_TRUE(changes[1].isRemoval);
    // Negative remaining time is not raised to zero: -10 ms puts the expiry just before now, so
    // the change has already expired.
    EXPECT_LT(changes[1].expiresAt, now);
    EXPECT_EQ(changes[1].item.productId, 88); // no product_id: the item's own id

    // A later order with the same id replaces the earlier entry.
    EXPECT_EQ(result.preparationLineIds.value(7), QSet<std::int64_t>{13});
    EXPECT_FALSE(result.preparationLineIds.contains(8));
}

TEST(PreparationLineChangeReading, ActionCaseAndMissingItem)
{
    // The action must match "remove" exactly; another case or a leading space makes it an ordinary
    // change.
    EXPECT_FALSE(PreparationLineChange::fromJson(json(R"({"action":"REMOVE"})")).isRemoval);
    EXPECT_FALSE(PreparationLineChange::fromJson(json(R"({"action":" remove"})")).isRemoval);
    const PreparationLineChange bare = PreparationLineChange::fromJson(json(R"({"id":"4"})"));
    EXPECT_EQ(bare.id, 4);
    EXPECT_EQ(bare.item.name, "Article");
    EXPECT_EQ(bare.item.quantity, 1);
    EXPECT_TRUE(bare.item.options.isEmpty());
}

TEST(OrdersResultReading, KitchenLineIdsCountUnreadableAsZero)
{
    const P4VOrdersResult result = P4VOrdersResult::fromApiJson(
        json(R"({"orders":[{"id":1,"preparation_line_ids":[11,"12","mot"]}]})"), P4VOrdersReplyKind::Preparation);
    // Unreadable "mot" is stored as 0 and not dropped, unlike in an order's paid product ids, so
    // the set has three entries.
    EXPECT_EQ(result.preparationLineIds.value(1), (QSet<std::int64_t>{11, 12, 0}));
}
