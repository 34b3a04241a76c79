/*
 * Checks how API JSON becomes Order, OrderLineItem and OrderTimelineEvent objects, and the totals
 * and refund test computed from them. The OrderFixture tests read one page of five orders, parsed
 * once and shared, and mostly pick orders by id. The other tests build short JSON payloads in
 * place, so a rule on aliases, defaults or bad values stands next to its expected result. A
 * recurring rule for numbers is that a stated, readable value wins, even 0, while null or
 * unreadable text passes on to the alias or the default.
 */
#include <gtest/gtest.h>

#include "api/order.h"
#include "api/orders_result.h"
#include "records/records_fixtures.h"

using p4v::test::json;
using p4v::test::loadFixture;

namespace {

// The reference points into result.orders, so the result must outlive it. An unknown id records a
// non-fatal failure and yields an empty order, and the calling test then goes on against defaults.
const Order &orderById(const P4VOrdersResult &result, std::int64_t id)
{
    for (const Order &order : result.orders) {
        if (order.id == id)
            return order;
    }
    // Static, so that the reference returned after a miss stays valid once the function has ended.
    static const Order none;
    ADD_FAILURE() << "no order " << id;
    return none;
}

class OrderFixture : public ::testing::Test {
protected:
    // Google Test runs this once, before the first test of the suite, so page is filled when a
    // test body reads it. A test that changed page would alter what later tests see.
    static void SetUpTestSuite()
    {
        page = P4VOrdersResult::fromApiJson(loadFixture("orders_page.json"), P4VOrdersReplyKind::Orders);
    }
    static inline P4VOrdersResult page;
};

} // namespace

TEST_F(OrderFixture, CounterOrderWithOptionsPaymentsRefundDiscountsAndVat)
{
    // Size checks use ASSERT because indexing past the end of a QList is undefined; value checks
    // use EXPECT, so one mismatch does not hide the next.
    ASSERT_EQ(page.orders.size(), 5);
    const Order &order = orderById(page, 10231);
    EXPECT_EQ(order.referenceDisplay, QStringLiteral("A12"));
    EXPECT_EQ(order.clientShort, std::nullopt);
    EXPECT_EQ(order.type, "caisse");
    EXPECT_EQ(order.coverCount, 4);
    EXPECT_EQ(order.tableNumber, QStringLiteral("12"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(order.paidProductIds, (QList<std::int64_t>{55012, 55013}));
    EXPECT_DOUBLE_EQ(order.vatTotal, 5.76);
    ASSERT_EQ(order.vatLines.size(), 2);
    EXPECT_DOUBLE_EQ(order.vatLines[1].amount, 0.66);
    ASSERT_EQ(order.paymentLines.size(), 3);
    EXPECT_EQ(order.paymentLines[1].label, QStringLiteral("Espèces"));
    EXPECT_DOUBLE_EQ(order.paymentLines[1].amount, 10.0);
    EXPECT_TRUE(order.paymentLines[2].isRefund);
    // The refund line above does not rule out a further refund: what counts is the net amount
    // still paid over the payment lines.
    EXPECT_TRUE(order.hasRefundablePayment());
    ASSERT_EQ(order.orderDiscounts.size(), 2);
    EXPECT_EQ(order.orderDiscounts[1].label, "Remise commande");
    EXPECT_EQ(order.zip, "");
    EXPECT_EQ(order.pinCode, "");
    EXPECT_EQ(order.articleDisplayMode, "image");
    EXPECT_EQ(order.rayonDisplayMode, "grid");

    ASSERT_EQ(order.items.size(), 4);
    const OrderLineItem &burger = order.items[0];
    ASSERT_EQ(burger.options.size(), 3);
    EXPECT_EQ(burger.options[0].value, QStringLiteral("À point"));
    EXPECT_EQ(burger.options[2].value, "Bacon");
    EXPECT_DOUBLE_EQ(burger.optionsTotal(), 3.5);
    EXPECT_DOUBLE_EQ(burger.total(), 30.0); // (11.5 + 3.5) x 2, the line discount left aside
    EXPECT_EQ(burger.imageAsset, p4vAppLogoAsset());
    EXPECT_EQ(order.items[1].quantity, 3);
    EXPECT_EQ(order.items[1].name, "Frites maison");
    EXPECT_DOUBLE_EQ(order.items[1].unitPrice, 3.9);
    EXPECT_EQ(order.items[2].productId, 55014);
    EXPECT_TRUE(order.items[2].isCustom);
    EXPECT_DOUBLE_EQ(order.items[2].discountAmount, 2.0);
    EXPECT_TRUE(order.items[3].isLoyaltyReward);
    EXPECT_TRUE(order.items[3].preparationPending);
}

TEST_F(OrderFixture, SiteKioskAndMarketplaceOrders)
{
    const Order &site = orderById(page, 10232);
    EXPECT_EQ(site.uuid, "b5e1a2c3-0000-4f00-8000-00000000beef");
    EXPECT_EQ(site.statusCode, 1); // null status_code falls through to status
    EXPECT_EQ(site.customerOrderCount, 7);
    EXPECT_EQ(site.mode, "del");
    EXPECT_EQ(site.zip, "69003");
    EXPECT_DOUBLE_EQ(site.vatTotal, 3.54); // no vat_total: the VAT lines' sum
    EXPECT_EQ(site.tableNumber, std::nullopt);
    EXPECT_EQ(site.logoUrl, QStringLiteral("https://cdn.example.org/logos/site.png"));
    EXPECT_EQ(site.logoAsset, std::nullopt);
    EXPECT_EQ(site.items[0].productId, 56001);

    const Order &kiosk = orderById(page, 10233);
    EXPECT_EQ(kiosk.type, "quivane");
    EXPECT_EQ(kiosk.statusCode, 0);
    // An optional that holds an empty string differs from nullopt, which the site order above
    // gives; a plain check for emptiness would not tell them apart.
    EXPECT_EQ(kiosk.tableNumber, QString(""));
    EXPECT_EQ(kiosk.articleDisplayMode, "simple");
    EXPECT_EQ(kiosk.items[0].options[0].optionId, 3);
    EXPECT_FALSE(kiosk.hasRefundablePayment());

    const Order &uber = orderById(page, 10234);
    EXPECT_EQ(uber.integratorId, 4);
    EXPECT_EQ(uber.platformClient, "Karim");
    EXPECT_EQ(uber.restaurantUuid, "e9b7-44c1");
    EXPECT_EQ(uber.restaurantName, "Le Comptoir - Uber");
    EXPECT_DOUBLE_EQ(uber.platformFee, 4.1);
    EXPECT_EQ(uber.supportPinCode, "552 901");
    EXPECT_EQ(uber.deliveryPinCode, "");
    EXPECT_EQ(uber.platformReadyAt, "2024-05-14 19:25:00");
    EXPECT_EQ(uber.platformEstimation, "2024-05-14 19:40:00");
    EXPECT_EQ(uber.createdAt, "2024-05-14 19:10:42");
    EXPECT_TRUE(uber.hasDeliveryPhoto);
    EXPECT_TRUE(uber.showCameraButton);

    const Order &deliveroo = orderById(page, 10235);
    EXPECT_EQ(deliveroo.mode, "dbd");
    EXPECT_DOUBLE_EQ(deliveroo.vatTotal, 0.0); // a stated 0 wins over the lines' sum
    EXPECT_DOUBLE_EQ(deliveroo.promotion, 2.5);
    EXPECT_FALSE(deliveroo.hasRefundablePayment());
    EXPECT_DOUBLE_EQ(deliveroo.items[0].unitTotal(), 14.0);
}

TEST_F(OrderFixture, TimelineEntries)
{
    // Timeline entries are read from the raw JSON, by position in the file and not by id. The
    // reply needs its own variable because timeline refers into it; a reference into a temporary
    // would dangle.
    const boost::json::value reply = loadFixture("orders_page.json");
    const boost::json::array &timeline = reply.at("orders").at(4).at("timeline").as_array();
    const OrderTimelineEvent first = OrderTimelineEvent::fromApiJson(timeline[0]);
    EXPECT_EQ(first.actionLabel, QStringLiteral("Commande reçue"));
    EXPECT_EQ(first.tone, "success");
    EXPECT_EQ(first.icon, "check");
    const OrderTimelineEvent second = OrderTimelineEvent::fromApiJson(timeline[1]);
    EXPECT_EQ(second.actionLabel, "Action");
    EXPECT_EQ(second.userName, "Nora");
    EXPECT_EQ(second.tone, "warning");
    EXPECT_EQ(second.icon, "clock");
}

TEST(OrderReading, EmptyObjectGivesTheDefaults)
{
    const Order order = Order::fromApiJson(json("{}"));
    EXPECT_EQ(order.id, 0);
    EXPECT_EQ(order.mode, "sp");
    EXPECT_EQ(order.type, "caisse");
    EXPECT_EQ(order.paymentStatus, 0);
    EXPECT_EQ(order.coverCount, std::nullopt);
    EXPECT_EQ(order.tableNumber, std::nullopt);
    EXPECT_EQ(order.paidProductIds, std::nullopt);
    EXPECT_TRUE(order.items.isEmpty());
    EXPECT_TRUE(order.catalogProducts.isEmpty());
    // With no mode given the field stays empty, whereas an unknown mode such as "liste" reads as
    // "image" in the next test.
    EXPECT_EQ(order.articleDisplayMode, "");
    // This flag is also false when items is present but is not an array, a case that the list,
    // empty either way, does not show.
    EXPECT_FALSE(order.itemsStated);
}

TEST(OrderReading, AliasesAndConversions)
{
    // A payload and the check to run on the order read from it. The checks use EXPECT because an
    // ASSERT inside a lambda would leave the lambda and not the test.
    struct Case {
        const char *payload;
        std::function<void(const Order &)> check;
    };
    // Status "x" passes on to the alias and gives 3, but 0 stands. Cover counts of 0 or "-2" give
    // no count, and "4" gives 4. The paid ids [3,"4",0,-1,3,"x"] become {3, 4}: numeric text is
    // converted, while values below 1, repeats and unreadable entries are dropped. Anything but an
    // array, even "3,4", gives no list. VAT amounts 1.5 and 2.25, the second under its alias, add
    // up to 3.75 unless a total is stated.
    const Case cases[] = {
        {R"({"status_code":"x","status":3})", [](const Order &o) { EXPECT_EQ(o.statusCode, 3); }},
        {R"({"status_code":0,"status":3})", [](const Order &o) { EXPECT_EQ(o.statusCode, 0); }},
        {R"({"cover_count":0})", [](const Order &o) { EXPECT_EQ(o.coverCount, std::nullopt); }},
        {R"({"cover_count":"-2"})", [](const Order &o) { EXPECT_EQ(o.coverCount, std::nullopt); }},
        {R"({"cover_count":"4"})", [](const Order &o) { EXPECT_EQ(o.coverCount, 4); }},
        {R"({"table_number":null})", [](const Order &o) { EXPECT_EQ(o.tableNumber, QString("")); }},
        {R"({"paid_product_ids":[3,"4",0,-1,3,"x"]})",
         [](const Order &o) { EXPECT_EQ(o.paidProductIds, (QList<std::int64_t>{3, 4})); }},
        {R"({"paid_product_ids":3})", [](const Order &o) { EXPECT_EQ(o.paidProductIds, std::nullopt); }},
        {R"({"paid_product_ids":"3,4"})", [](const Order &o) { EXPECT_EQ(o.paidProductIds, std::nullopt); }},
        {R"({"article_display_mode":" SIMPLE "})", [](const Order &o) { EXPECT_EQ(o.articleDisplayMode, "simple"); }},
        {R"({"article_display_mode":"liste"})", [](const Order &o) { EXPECT_EQ(o.articleDisplayMode, "image"); }},
        {R"({"vat_lines":[{"amount":1.5},{"tva":2.25}]})", [](const Order &o) { EXPECT_DOUBLE_EQ(o.vatTotal, 3.75); }},
        {R"({"vat_total":0,"vat_lines":[{"amount":1.5}]})", [](const Order &o) { EXPECT_DOUBLE_EQ(o.vatTotal, 0.0); }},
        {R"({"mode":"DPD"})", [](const Order &o) { EXPECT_EQ(o.mode, "dbd"); }},
        {R"({"mode":"  "})", [](const Order &o) { EXPECT_EQ(o.mode, "sp"); }},
        {R"({"zip":" 0 0-00 "})", [](const Order &o) { EXPECT_EQ(o.zip, ""); }},
        {R"({"zip":" 75011 ","delivery_pin_code":"000"})", [](const Order &o) {
             // Surrounding spaces go and a real code is kept, while a code made up of zeros alone
             // reads as empty.
             EXPECT_EQ(o.zip, "75011");
             EXPECT_EQ(o.deliveryPinCode, "");
         }},
        {R"({"uuid":"  ","uuid_order":"u-2"})", [](const Order &o) { EXPECT_EQ(o.uuid, "u-2"); }},
        {R"({"integrator_id":0,"integrateur":5})", [](const Order &o) { EXPECT_EQ(o.integratorId, 0); }},
        {R"({"items":[1,"x",{"name":"A"}]})", [](const Order &o) { EXPECT_EQ(o.items.size(), 1); }},
        {R"({"items":{"name":"A"}})", [](const Order &o) {
             // A lone object is not taken as a list of one item. In an array, as in the case
             // above, entries that are not objects are skipped and the others are kept.
             EXPECT_TRUE(o.items.isEmpty());
             EXPECT_FALSE(o.itemsStated);
         }},
    };
    for (const Case &c : cases) {
        // The cases share the same source line, so the payload is attached to a failure to tell
        // which one broke. The trace ends with the loop pass.
        SCOPED_TRACE(c.payload);
        c.check(Order::fromApiJson(json(c.payload)));
    }
}

TEST(OrderLineReading, QuantityAliasesAndTotals)
{
    // The alias counts when quantity is missing or unreadable. A stated 0 is kept, and with
    // neither key the line counts as 1.
    EXPECT_EQ(OrderLineItem::fromApiJson(json(R"({"quantite":3})")).quantity, 3);
    EXPECT_EQ(OrderLineItem::fromApiJson(json(R"({})")).quantity, 1);
    EXPECT_EQ(OrderLineItem::fromApiJson(json(R"({"quantity":0,"quantite":5})")).quantity, 0);
    EXPECT_EQ(OrderLineItem::fromApiJson(json(R"({"quantity":"x","quantite":5})")).quantity, 5);

    // The options add 1.5 and 0.5, the latter written with a decimal comma, so a unit costs 10 + 2
    // = 12 and three cost 36. The discount of 4 is not taken off the total.
    const OrderLineItem line = OrderLineItem::fromApiJson(json(
        R"({"unit_price":10.0,"quantity":3,"discount_amount":4,
            "options":[{"price":1.5},{"prix":"0,5"},"stray"]})"));
    // The stray string is skipped, which leaves the two option objects.
    EXPECT_EQ(line.options.size(), 2);
    EXPECT_DOUBLE_EQ(line.unitTotal(), 12.0);
    EXPECT_DOUBLE_EQ(line.total(), 36.0);
    EXPECT_EQ(line.name, "Article");
}

TEST(OrderRefundable, NetPaidAboveTheThreshold)
{
    struct Case {
        const char *lines;
        bool refundable;
    };
    // Refund amounts are given as positive numbers and are subtracted: 20 - 20 = 0 leaves nothing
    // to refund, 20 - 19 = 1 does. A net of 0.0001 falls below the threshold, which keeps rounding
    // residue from counting as money paid. The text "1" marks a refund as true does, and "NaN"
    // counts as no payment.
    const Case cases[] = {
        {R"([])", false},
        {R"([{"amount":20},{"amount":20,"is_refund":true}])", false},
        {R"([{"amount":0.0001}])", false},
        {R"([{"amount":20},{"amount":19,"is_refund":"1"}])", true},
        {R"([{"amount":"NaN"}])", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        const Order order = Order::fromApiJson(json(std::string(R"({"payment_lines":)") + c.lines + "}"));
        EXPECT_EQ(order.hasRefundablePayment(), c.refundable);
    }
}
