/*
 * Checks how a newer order is completed from an older one with withFallbackDataFrom, and how
 * copyWith replaces single fields. Most cases read a short JSON reply into an order, merge it with
 * the full order from olderCopy() and look at which side each field came from. The outcome depends
 * on the field: some are filled when missing, some keep the newer value even when it is empty, and
 * for several lists a stated empty one differs from one left out. olderCopy() builds a new order
 * on each call, so no state passes between tests.
 */
#include <functional>

#include <gtest/gtest.h>

#include "api/order.h"
#include "records/records_fixtures.h"

using p4v::test::json;

namespace {

// A full copy as the order page holds it.
Order olderCopy()
{
    // A field checked after a merge needs a value here that differs from what a bare reply reads
    // as, or its source could not be told. The mode is "del" here, for instance, and "sp" when a
    // reply leaves it out. The list sizes count too: three items, and one entry in each of the
    // other lists.
    return Order::fromApiJson(json(R"({
        "id": 77, "uuid": "u-77", "reference": "R77", "reference_display": "B7",
        "customer": "Ana", "mode": "del", "status_code": 2, "payment_status": 1,
        "cover_count": 3, "table_number": "T4", "paid_product_ids": [5],
        "integrator_id": 2, "platform_client": "Ana P.", "restaurant_uuid": "ru",
        "restaurant_name": "Resto", "platform_label": "Uber Eats",
        "has_ready_photo": true, "has_delivery_photo": true, "show_camera_button": true,
        "photo_ready_url": "https://x/r.jpg", "photo_delivery_url": "https://x/d.jpg",
        "amount": 20, "vat_lines": [{"rate": 10, "amount": 1.8}],
        "payment_lines": [{"id": 1, "amount": 20}], "order_discounts": [{"amount": 1}],
        "note": "old note", "delivery_instructions": "3e", "url_tracking": "https://t",
        "support_phone": "01", "support_pin_code": "12", "delivery_phone": "02",
        "delivery_pin_code": "34", "driver_name": "Sam", "driver_photo_url": "https://p",
        "platform_ready_at": "2024-01-01 10:00:00", "platform_estimation": "2024-01-01 10:30:00",
        "created_at": "2024-01-01 09:00:00", "date_envoi": "2024-01-01 09:01:00",
        "date_preparation": "2024-01-01 09:20:00", "delivery_started_at": "2024-01-01 09:40:00",
        "address": "1 rue A", "logo_asset": "assets/images/del.png", "logo_url": "https://l",
        "article_display_mode": "simple", "rayon_display_mode": "grid",
        "items": [{"id": 1, "name": "A"}, {"id": 2, "name": "B"}, {"id": 3, "name": "C"}],
        "catalog_rayons": [{"id": 1, "name": "Plats"}], "catalog_products": [{"id": 9}]
    })"));
}

} // namespace

TEST(OrderMerge, PartialReplyTakesTheOlderCopysMissingParts)
{
    const Order older = olderCopy();
    // Copied ahead of the merge, so that the last check has a reference the merge never received.
    const Order before = older;
    // The reply states only the id and has_ready_photo, so the other values in the result are
    // either defaults or come from the older copy.
    const Order merged = Order::fromApiJson(json(R"({"id": 77, "has_ready_photo": false})"))
                             .withFallbackDataFrom(older);

    // Taken from the older copy.
    EXPECT_EQ(merged.uuid, "u-77");
    EXPECT_EQ(merged.referenceDisplay, QStringLiteral("B7"));
    EXPECT_EQ(merged.coverCount, 3);
    EXPECT_EQ(merged.tableNumber, QStringLiteral("T4"));
    EXPECT_EQ(merged.paidProductIds, QList<std::int64_t>{5});
    EXPECT_EQ(merged.integratorId, 2);
    EXPECT_EQ(merged.platformClient, "Ana P.");
    EXPECT_EQ(merged.restaurantUuid, "ru");
    EXPECT_EQ(merged.restaurantName, "Resto");
    EXPECT_EQ(merged.platformLabel, "Uber Eats");
    EXPECT_TRUE(merged.hasDeliveryPhoto);
    // The photo address is filled on its own, whatever the flag says: hasReadyPhoto stays false
    // further down while the older address is taken.
    EXPECT_EQ(merged.photoReadyUrl, "https://x/r.jpg");
    EXPECT_EQ(merged.photoDeliveryUrl, "https://x/d.jpg");
    EXPECT_EQ(merged.vatLines, older.vatLines);
    EXPECT_EQ(merged.paymentLines, older.paymentLines);
    EXPECT_EQ(merged.items.size(), 3);
    EXPECT_EQ(merged.deliveryInstructions, "3e");
    EXPECT_EQ(merged.urlTracking, "https://t");
    EXPECT_EQ(merged.supportPhone, "01");
    EXPECT_EQ(merged.supportPinCode, "12");
    EXPECT_EQ(merged.deliveryPhone, "02");
    EXPECT_EQ(merged.deliveryPinCode, "34");
    EXPECT_EQ(merged.driverName, "Sam");
    EXPECT_EQ(merged.driverPhotoUrl, "https://p");
    EXPECT_EQ(merged.platformReadyAt, "2024-01-01 10:00:00");
    EXPECT_EQ(merged.platformEstimation, "2024-01-01 10:30:00");
    EXPECT_EQ(merged.dateEnvoi, "2024-01-01 09:01:00");
    EXPECT_EQ(merged.datePreparation, "2024-01-01 09:20:00");
    EXPECT_EQ(merged.deliveryStartedAt, "2024-01-01 09:40:00");
    EXPECT_EQ(merged.logoAsset, QStringLiteral("assets/images/del.png"));
    EXPECT_EQ(merged.logoUrl, QStringLiteral("https://l"));
    // The older mode must win over the "image" an unknown mode would give, because the reply did
    // not mention a display mode.
    EXPECT_EQ(merged.articleDisplayMode, "simple");
    EXPECT_EQ(merged.rayonDisplayMode, "grid");
    EXPECT_EQ(merged.catalogRayons.size(), 1);
    EXPECT_EQ(merged.catalogProducts.size(), 1);

    // Always this order's own, even empty or zero.
    EXPECT_EQ(merged.reference, "");
    EXPECT_EQ(merged.customer, "");
    EXPECT_EQ(merged.mode, "sp");
    EXPECT_EQ(merged.statusCode, 0);
    EXPECT_EQ(merged.paymentStatus, 0);
    EXPECT_DOUBLE_EQ(merged.amount, 0.0);
    // Discounts do not follow the rule for items, VAT lines and payments: the older copy has one,
    // yet a reply without the key ends up with none.
    EXPECT_TRUE(merged.orderDiscounts.isEmpty());
    EXPECT_EQ(merged.note, "");
    EXPECT_EQ(merged.createdAt, "");
    EXPECT_EQ(merged.address, "");
    EXPECT_FALSE(merged.hasReadyPhoto);
    EXPECT_FALSE(merged.showCameraButton);

    // The merge returns a new order and must leave its argument as it was.
    EXPECT_EQ(older, before);
}

TEST(OrderMerge, FieldRules)
{
    const Order older = olderCopy();
    struct Case {
        const char *newer;
        std::function<void(const Order &)> check;
    };
    // Each row merges one small reply into the same older copy. What counts as missing varies by
    // field: null leaves items to be filled with the older three, but sets table_number to an
    // empty text. A cover_count of 0 and an integrator_id of -1 give way to the older 3 and 2. An
    // empty paid_product_ids is kept, whereas an empty catalog_products is filled. The unknown
    // display mode "photo" counts as stated and becomes "image" instead of falling back to
    // "simple".
    const Case cases[] = {
        // A stated empty list is the order's state: the last line or payment stays removed.
        {R"({"items": []})", [](const Order &m) { EXPECT_TRUE(m.items.isEmpty()); }},
        {R"({"payment_lines": []})", [](const Order &m) { EXPECT_TRUE(m.paymentLines.isEmpty()); }},
        {R"({"vat_lines": []})", [](const Order &m) { EXPECT_TRUE(m.vatLines.isEmpty()); }},
        {R"({"items": null})", [](const Order &m) { EXPECT_EQ(m.items.size(), 3); }},
        {R"({"items": [{"id": 8}]})", [](const Order &m) {
             // A failed ASSERT returns from this lambda only, so the loop still runs the remaining
             // cases. It also needs the lambda to return void.
             ASSERT_EQ(m.items.size(), 1);
             EXPECT_EQ(m.items[0].productId, 8);
         }},
        {R"({"catalog_products": []})", [](const Order &m) { EXPECT_EQ(m.catalogProducts.size(), 1); }},
        {R"({"table_number": null})", [](const Order &m) { EXPECT_EQ(m.tableNumber, QString("")); }},
        {R"({"cover_count": 0})", [](const Order &m) { EXPECT_EQ(m.coverCount, 3); }},
        {R"({"cover_count": 6})", [](const Order &m) { EXPECT_EQ(m.coverCount, 6); }},
        {R"({"paid_product_ids": []})", [](const Order &m) { EXPECT_EQ(m.paidProductIds, QList<std::int64_t>{}); }},
        {R"({"integrator_id": -1})", [](const Order &m) { EXPECT_EQ(m.integratorId, 2); }},
        {R"({"integrator_id": 9})", [](const Order &m) { EXPECT_EQ(m.integratorId, 9); }},
        {R"({"uuid": "u-new"})", [](const Order &m) { EXPECT_EQ(m.uuid, "u-new"); }},
        {R"({"note": "", "order_discounts": []})", [](const Order &m) {
             EXPECT_EQ(m.note, "");
             EXPECT_TRUE(m.orderDiscounts.isEmpty());
         }},
        {R"({"article_display_mode": "photo"})", [](const Order &m) { EXPECT_EQ(m.articleDisplayMode, "image"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.newer);
        // The newer order is the one the method is called on and the older one is the argument;
        // swapping them would reverse the rules.
        c.check(Order::fromApiJson(json(c.newer)).withFallbackDataFrom(older));
    }
}

TEST(OrderMerge, DeliveryPhotoFlagIsTrueWhenEitherCopyHasIt)
{
    // The flag is checked in both directions because it is combined from the two copies, unlike
    // hasReadyPhoto, which stays the newer order's own. The last check makes sure that two false
    // flags do not add up to true.
    const Order with = Order::fromApiJson(json(R"({"has_delivery_photo": true})"));
    const Order without = Order::fromApiJson(json("{}"));
    EXPECT_TRUE(without.withFallbackDataFrom(with).hasDeliveryPhoto);
    EXPECT_TRUE(with.withFallbackDataFrom(without).hasDeliveryPhoto);
    EXPECT_FALSE(without.withFallbackDataFrom(without).hasDeliveryPhoto);
}

TEST(OrderMerge, BuiltOrdersFollowTheEmptyListRule)
{
    // A record made in code has not stated its lists: an empty one is filled.
    Order built;
    built.id = 77;
    // The items of olderCopy() are taken here, while a reply with "items": [] keeps its empty
    // list. Emptiness alone therefore does not decide; the order must also know whether its list
    // was stated.
    EXPECT_EQ(built.withFallbackDataFrom(olderCopy()).items.size(), 3);
}

TEST(OrderCopyWith, ChangesOnlyTheGivenFields)
{
    const Order order = olderCopy();
    // With no field given, the copy must equal the source.
    EXPECT_EQ(order.copyWith({}), order);

    // nullopt means "leave as is", not "clear": the older 3 and "T4" stay. Passing it cannot be
    // used to remove a table number.
    const Order same = order.copyWith({.coverCount = std::nullopt, .tableNumber = std::nullopt});
    EXPECT_EQ(same.coverCount, 3);
    EXPECT_EQ(same.tableNumber, QStringLiteral("T4"));

    // Designated initialisers must follow the order in which the members are declared, so a new
    // field has to be inserted at its own place. The empty list for items is a given value and
    // replaces the three lines, unlike a nullopt.
    const Order changed = order.copyWith({.coverCount = 5, .items = QList<OrderLineItem>{},
                                          .paymentStatus = 2, .preparePriority = 1,
                                          .tableNumber = QStringLiteral("T9")});
    EXPECT_EQ(changed.coverCount, 5);
    EXPECT_TRUE(changed.items.isEmpty());
    EXPECT_EQ(changed.paymentStatus, 2);
    EXPECT_EQ(changed.preparePriority, 1);
    EXPECT_EQ(changed.tableNumber, QStringLiteral("T9"));
    // Spot checks that a text and a list left out of the call come through unchanged.
    EXPECT_EQ(changed.note, order.note);
    EXPECT_EQ(changed.paymentLines, order.paymentLines);
    // Lines given explicitly count as stated: an emptied cart is not refilled by a merge.
    EXPECT_TRUE(changed.withFallbackDataFrom(order).items.isEmpty());
}
