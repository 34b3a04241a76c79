#include <gtest/gtest.h>

#include "orders/orders_test_support.h"
#include "orders/rules/order_merge.h"

using p4v::test::orderFrom;

namespace {

// The order page's copy: in preparation, unpaid, with a customer and a finished kitchen timing
// that is not yet complete.
const char *const kScreen = R"({
    "id": 41, "uuid": "u-41", "reference": "C-41", "reference_display": "#41", "client_short": "Ana",
    "customer": "Ana Dupont", "customer_id": 5, "mode": "sp", "type": "uber", "status_code": 0,
    "status_preparation": 1, "payment_status": 0, "prepare_priority": 1, "cover_count": 3,
    "table_number": "T4", "paid_product_ids": [9], "integrator_id": 2, "platform_client": "Ana P.",
    "restaurant_uuid": "r-1", "restaurant_name": "Chez Ana", "platform_label": "Uber Eats",
    "support_phone": "0102030405", "support_pin_code": "123", "delivery_phone": "0607080910",
    "delivery_pin_code": "456", "driver_name": "Sam", "driver_photo_url": "https://x/sam.jpg",
    "photo_ready_url": "https://x/ready.jpg", "vat_lines": [{"rate": 10, "amount": 1.5}],
    "payment_lines": [{"id": 3, "label": "CB", "amount": 5}], "note": "sans oignon",
    "adresse": "1 rue A", "zip": "75001", "city": "Paris", "phone": "0611223344",
    "created_at": "2024-05-10 11:00:00", "date_envoi": "2024-05-10 11:02:00",
    "rayon_display_mode": "grid", "article_display_mode": "simple", "logo_url": "https://x/logo.png",
    "amount": 15, "items": [{"id": 1, "name": "Burger", "unit_price": 15}]
})";

// The answer to a line added: new content and money, a status the screen has not shown yet,
// and every part the server may leave out left out or empty.
const char *const kCartAnswer = R"({
    "id": 41, "reference": "C-41", "customer": "Ana Dupont", "customer_id": 5, "mode": "sp",
    "type": "uber", "status_code": 2, "status_preparation": 0, "payment_status": 1, "cover_count": 0,
    "payment_lines": [], "vat_lines": [], "note": "", "adresse": "", "amount": 19.5,
    "items": [{"id": 1, "name": "Burger", "unit_price": 15}, {"id": 2, "name": "Frites", "unit_price": 4.5}]
})";

} // namespace

TEST(OrderMerge, SameOrder)
{
    struct Case {
        const char *a, *b;
        bool same;
    };
    const Case cases[] = {
        {R"({"id": 12, "uuid": "x"})", R"({"id": 12, "uuid": "y"})", true},
        // Two ids decide alone, even when the uuids agree.
        {R"({"id": 12, "uuid": "u"})", R"({"id": 13, "uuid": "u"})", false},
        {R"({"id": 0, "uuid": "u"})", R"({"id": 7, "uuid": "u"})", true},
        {R"({"id": 0, "uuid": "u"})", R"({"id": 7, "uuid": "v"})", false},
        {R"({"id": 0, "reference": "R1"})", R"({"id": 7, "reference": "R1"})", true},
        {R"({"id": 0, "reference": ""})", R"({"id": 7, "reference": ""})", false},
        {R"({"id": 0, "uuid": "u", "reference": "R1"})", R"({"id": 0, "reference": "R1"})", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p4vIsSameOrder(orderFrom(c.a), orderFrom(c.b)), c.same) << c.a << " / " << c.b;
}

TEST(OrderMerge, CartAnswerTakesContentAndMoneyKeepsProgressAndContact)
{
    const Order screen = orderFrom(kScreen);
    const Order merged = p4vMergeOrderAfterItemMutation(screen, orderFrom(kCartAnswer));

    // The server's content and money.
    EXPECT_EQ(merged.items.size(), 2);
    EXPECT_TRUE(merged.itemsStated);
    EXPECT_DOUBLE_EQ(merged.amount, 19.5);
    // The screen's progress, note and address.
    EXPECT_EQ(merged.statusCode, 0);
    EXPECT_EQ(merged.statusPreparation, 1);
    EXPECT_EQ(merged.paymentStatus, 0);
    EXPECT_EQ(merged.note, QStringLiteral("sans oignon"));
    EXPECT_EQ(merged.adresse, QStringLiteral("1 rue A"));
    EXPECT_EQ(merged.phone, QStringLiteral("0611223344"));
    EXPECT_EQ(merged.dateEnvoi, QStringLiteral("2024-05-10 11:02:00"));
    // None (cover count 0 reads as none) and empty parts keep the screen's.
    EXPECT_EQ(merged.coverCount, 3);
    EXPECT_EQ(merged.tableNumber, QStringLiteral("T4"));
    EXPECT_EQ(merged.paidProductIds, QList<std::int64_t>{9});
    EXPECT_EQ(merged.referenceDisplay, QStringLiteral("#41"));
    EXPECT_EQ(merged.clientShort, QStringLiteral("Ana"));
    EXPECT_EQ(merged.logoUrl, QStringLiteral("https://x/logo.png"));
    EXPECT_EQ(merged.paymentLines, screen.paymentLines);
    EXPECT_EQ(merged.vatLines, screen.vatLines);
    EXPECT_EQ(merged.photoReadyUrl, QStringLiteral("https://x/ready.jpg"));
    EXPECT_EQ(merged.createdAt, QStringLiteral("2024-05-10 11:00:00"));
    EXPECT_EQ(merged.rayonDisplayMode, QStringLiteral("grid"));
    EXPECT_EQ(merged.articleDisplayMode, QStringLiteral("simple"));
    // The open fields: the current copy stands in for what the answer leaves out.
    EXPECT_EQ(merged.uuid, QStringLiteral("u-41"));
    EXPECT_EQ(merged.preparePriority, 1);
    EXPECT_EQ(merged.integratorId, 2);
    EXPECT_EQ(merged.platformClient, QStringLiteral("Ana P."));
    EXPECT_EQ(merged.restaurantUuid, QStringLiteral("r-1"));
    EXPECT_EQ(merged.restaurantName, QStringLiteral("Chez Ana"));
    EXPECT_EQ(merged.platformLabel, QStringLiteral("Uber Eats"));
    EXPECT_EQ(merged.supportPhone, QStringLiteral("0102030405"));
    EXPECT_EQ(merged.supportPinCode, QStringLiteral("123"));
    EXPECT_EQ(merged.deliveryPhone, QStringLiteral("0607080910"));
    EXPECT_EQ(merged.deliveryPinCode, QStringLiteral("456"));
    EXPECT_EQ(merged.driverName, QStringLiteral("Sam"));
    EXPECT_EQ(merged.driverPhotoUrl, QStringLiteral("https://x/sam.jpg"));
}

TEST(OrderMerge, CartAnswerValuesWinWhenSent)
{
    const Order screen = orderFrom(kScreen);
    const Order server = orderFrom(R"({
        "id": 41, "uuid": "u-new", "prepare_priority": 0, "driver_name": "Lou", "cover_count": 5,
        "reference_display": "#42", "payment_lines": [{"id": 4, "amount": 19.5}], "table_number": "",
        "customer": "", "address": "", "order_discounts": [], "has_ready_photo": false
    })");
    const Order merged = p4vMergeOrderAfterItemMutation(screen, server);
    EXPECT_EQ(merged.uuid, QStringLiteral("u-new"));
    EXPECT_EQ(merged.driverName, QStringLiteral("Lou"));
    EXPECT_EQ(merged.coverCount, 5);
    EXPECT_EQ(merged.referenceDisplay, QStringLiteral("#42"));
    EXPECT_EQ(merged.paymentLines, server.paymentLines);
    // A table number sent empty is not none: it clears the table.
    EXPECT_EQ(merged.tableNumber, QString());
    // Sent as is, empty included.
    EXPECT_EQ(merged.customer, QString());
    // A priority of 0 is the empty value: the screen's priority stays.
    EXPECT_EQ(merged.preparePriority, 1);
}

TEST(OrderMerge, RealtimeCopyWithSameStatesMergesLikeACartAnswer)
{
    const Order screen = orderFrom(kScreen);
    Order incoming = orderFrom(kScreen);
    incoming.note = QStringLiteral("changé ailleurs");
    incoming.amount = 30;
    const Order merged = p4vMergeOrderForRealtimeSync(screen, incoming);
    EXPECT_EQ(merged.note, QStringLiteral("sans oignon"));
    EXPECT_DOUBLE_EQ(merged.amount, 30);
}

TEST(OrderMerge, RealtimeCopyWithChangedStateReplacesTheScreenCopy)
{
    const Order screen = orderFrom(kScreen);
    const std::pair<const char *, int> changes[] = {
        {"status_code", 8}, {"status_preparation", 2}, {"payment_status", 1}, {"preparation_state", 2}};
    for (const auto &[field, value] : changes) {
        SCOPED_TRACE(field);
        // The screen's four states, then one of them changed.
        boost::json::object json = boost::json::parse(kCartAnswer).as_object();
        json["status_code"] = 0;
        json["status_preparation"] = 1;
        json["payment_status"] = 0;
        json["preparation_state"] = 0;
        json[field] = value;
        const Order merged = p4vMergeOrderForRealtimeSync(screen, Order::fromApiJson(json));
        // The incoming copy wins whole: note and address included.
        EXPECT_EQ(merged.note, QString());
        EXPECT_EQ(merged.adresse, QString());
        EXPECT_TRUE(merged.paymentLines.isEmpty());
        EXPECT_EQ(merged.uuid, QString());
        // Except a missing cover count, table number, paid-product list and display modes.
        EXPECT_EQ(merged.coverCount, 3);
        EXPECT_EQ(merged.tableNumber, QStringLiteral("T4"));
        EXPECT_EQ(merged.paidProductIds, QList<std::int64_t>{9});
        EXPECT_EQ(merged.rayonDisplayMode, QStringLiteral("grid"));
        EXPECT_EQ(merged.articleDisplayMode, QStringLiteral("simple"));
    }
}

TEST(OrderMerge, RealtimeCopyOfAnotherOrderPassesThroughTheDurationFix)
{
    const Order screen = orderFrom(kScreen);
    const Order other = orderFrom(R"({
        "id": 42, "status_code": 2, "status_preparation": 1, "preparation_duration": "Temps de préparation élevé : 07:00",
        "preparation_state": 2, "note": "autre"
    })");
    const Order merged = p4vMergeOrderForRealtimeSync(screen, other);
    EXPECT_EQ(merged.id, 42);
    EXPECT_EQ(merged.note, QStringLiteral("autre"));
    EXPECT_FALSE(merged.coverCount.has_value());
    // Back in preparation: the fixed duration is cleared.
    EXPECT_EQ(merged.preparationDuration, QString());
    EXPECT_EQ(merged.preparationState, 0);

    const Order withoutId = orderFrom(R"({"uuid": "u-41", "note": "x"})");
    EXPECT_EQ(p4vMergeOrderForRealtimeSync(screen, withoutId).note, QStringLiteral("x"));
}

TEST(OrderMerge, RealtimeFinishedCopyGetsItsDurationFromTheScreenCopy)
{
    Order screen = orderFrom(R"({
        "id": 50, "status_code": 4, "status_preparation": 2, "date_envoi": "2024-05-10 12:00:00",
        "date_preparation": "2024-05-10 12:06:39", "preparation_duration": "Commande préparée dans les temps : 06:39",
        "preparation_state": 1
    })");
    Order incoming = screen;
    incoming.preparationDuration.clear();
    incoming.preparationState = 0;
    incoming.paymentStatus = 1;
    // The states differ (payment, preparation state): the incoming copy is taken and its duration
    // text comes back from the screen's finished copy.
    const Order merged = p4vMergeOrderForRealtimeSync(screen, incoming);
    EXPECT_EQ(merged.preparationDuration, QStringLiteral("Commande préparée dans les temps : 06:39"));
    EXPECT_EQ(merged.preparationState, 1);
    EXPECT_EQ(merged.paymentStatus, 1);
}
