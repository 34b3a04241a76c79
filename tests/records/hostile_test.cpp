/*
 * Runs the record readers on malformed JSON. The first test only asks that reading, merging and
 * the derived calls finish without an exception, while the second pins the value each field falls
 * back to. Both load hostile.json for themselves, and the second picks its payloads by position,
 * so the order of entries in that fixture matters.
 */
#include <gtest/gtest.h>

#include "api/catalog.h"
#include "api/customer.h"
#include "api/loyalty.h"
#include "api/order.h"
#include "api/orders_result.h"
#include "records/records_fixtures.h"

using p4v::test::json;
using p4v::test::loadFixture;

// Every reader takes any value and gives a record: never a throw, never a crash.
TEST(HostileRecords, AnyValueReadsAsARecord)
{
    // The entries are copied into a vector so that bare scalars and arrays can be added. They
    // cover a top-level value that is not an object, the one shape a reader cannot look keys up
    // in.
    const boost::json::value payloads = loadFixture("hostile.json");
    std::vector<boost::json::value> values(payloads.as_array().begin(), payloads.as_array().end());
    for (const char *scalar : {"null", "0", "-1.5", "true", R"("texte")", "[]", "[{}]"})
        values.push_back(json(scalar));
    for (const boost::json::value &value : values) {
        // The trace names the failing value, cut to 80 characters so that a large payload does not
        // flood the output.
        SCOPED_TRACE(boost::json::serialize(value).substr(0, 80));
        // Methods such as total() and displayName() are called too, since a record can be built
        // without trouble and still fail when used. The whole block is one macro argument, so a
        // comma added here must stand inside parentheses.
        EXPECT_NO_THROW({
            Order::fromApiJson(value).withFallbackDataFrom(Order::fromApiJson(value)).hasRefundablePayment();
            OrderLineItem::fromApiJson(value).total();
            OrderTimelineEvent::fromApiJson(value);
            CatalogProduct::fromApiJson(value).additionOptionGroups();
            CatalogRayon::fromApiJson(value);
            AppCustomer::fromApiJson(value).displayName();
            P4VOrderLoyaltyData::fromApiJson(value);
            P4VLoyaltyReward::fromApiJson(value);
            PreparationLineChange::fromJson(value);
            P4VOrdersStats::fromApiJson(value);
            for (auto kind : {P4VOrdersReplyKind::Orders, P4VOrdersReplyKind::Preparation})
                P4VOrdersResult::fromApiJson(value, kind);
        });
    }
}

TEST(HostileRecords, WrongTypesFallBackToTheDefaults)
{
    // The array is held by value because the temporary returned by loadFixture ends with this
    // statement.
    const boost::json::array payloads = loadFixture("hostile.json").as_array();
    const Order order = Order::fromApiJson(payloads[1]);
    EXPECT_EQ(order.id, 0);
    EXPECT_EQ(order.uuid, "42");
    EXPECT_EQ(order.referenceDisplay, std::nullopt);
    EXPECT_EQ(order.customerId, 0);
    EXPECT_EQ(order.customerOrderCount, 0);
    EXPECT_EQ(order.mode, "sp");
    EXPECT_EQ(order.statusCode, 3);
    EXPECT_EQ(order.statusPreparation, 0); // a bool is not a number
    EXPECT_EQ(order.preparePriority, 1);
    EXPECT_EQ(order.paymentStatus, 0);
    // Optional fields fall back to nullopt, which keeps "not given" apart from a real zero or an
    // empty list. Plain numbers such as customerOrderCount can only fall back to 0.
    EXPECT_EQ(order.coverCount, std::nullopt);
    EXPECT_EQ(order.paidProductIds, std::nullopt);
    EXPECT_EQ(order.type, "caisse");
    EXPECT_EQ(order.integratorId, 7);
    EXPECT_FALSE(order.hasReadyPhoto);
    EXPECT_DOUBLE_EQ(order.amount, 0.0);
    EXPECT_DOUBLE_EQ(order.vatTotal, 1.5); // unreadable vat_total: the one object line's 1,5
    ASSERT_EQ(order.vatLines.size(), 1);
    EXPECT_DOUBLE_EQ(order.vatLines[0].rate, 0.0);
    EXPECT_TRUE(order.paymentLines.isEmpty());
    // An empty list does not show whether the payload stated it, so the flag is checked as well.
    EXPECT_FALSE(order.paymentLinesStated);
    EXPECT_TRUE(order.orderDiscounts.isEmpty());
    EXPECT_TRUE(order.items.isEmpty());
    EXPECT_EQ(order.zip, "--"); // not zero-like: kept as sent
    EXPECT_EQ(order.pinCode, "");
    EXPECT_EQ(order.articleDisplayMode, "image");
    EXPECT_EQ(order.createdAt, "20240514");
    ASSERT_EQ(order.catalogRayons.size(), 1);
    EXPECT_EQ(order.catalogRayons[0].name, "Rayon #12");
    ASSERT_EQ(order.catalogProducts.size(), 1);
    EXPECT_EQ(order.catalogProducts[0].rayonIds, QList<std::int64_t>{3});
    EXPECT_FALSE(order.catalogProducts[0].hasOptions);

    const Order lines = Order::fromApiJson(payloads[2]);
    ASSERT_EQ(lines.items.size(), 2);
    EXPECT_EQ(lines.items[0].quantity, 4);
    EXPECT_DOUBLE_EQ(lines.items[0].unitPrice, 2.5);
    EXPECT_EQ(lines.items[0].name, "Article");
    EXPECT_TRUE(lines.items[0].options.isEmpty());
    EXPECT_EQ(lines.items[1].quantity, 1);
    ASSERT_EQ(lines.items[1].options.size(), 2);
    EXPECT_DOUBLE_EQ(lines.items[1].options[0].price, 1.0);
    EXPECT_EQ(lines.items[1].options[1].optionId, 9);
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(lines.paidProductIds, (QList<std::int64_t>{3, 4}));
}
