// The order page's rules without widgets: the kitchen button, line editing, the mode lock, the
// self-update question, the figures and their pills, the totals, the cart rows, the layout by
// width, the action bar's rows and the request id.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "orders/checkout_frame.h"
#include "orders/order_page_test_support.h"
#include "orders/rules/order_page_rules.h"

using namespace p4v::test;

namespace {

// Every field not set here keeps the default of OrderLineItem, so a test built on this helper
// depends on the id, the quantity and the pending flag alone.
OrderLineItem line(std::int64_t id, std::int64_t quantity, bool pending = false)
{
    OrderLineItem item;
    item.productId = id;
    item.quantity = quantity;
    item.preparationPending = pending;
    return item;
}

// The id is 5 because payment selection refuses an order whose id is 0. Type, payment status and
// payment lines stay at their defaults until a test sets them.
Order orderWith(std::int64_t status, std::int64_t preparation)
{
    Order order;
    order.id = 5;
    order.statusCode = status;
    order.statusPreparation = preparation;
    return order;
}

// The button's text and its enabled state come from two separate functions, so each row feeds both
// the same order and lines. A change to one that forgets the other shows up here.
TEST(OrderPageKitchen, LabelAndEnabling)
{
    struct Case {
        const char *name;
        std::int64_t status, preparation;
        QList<OrderLineItem> lines;
        QString label;
        bool enabled;
    };
    // The text follows the preparation value: 0, 1 and 2 give the three accented labels, and a
    // pending line turns state 1 into "Envoyer la suite". Enabling also looks at quantities and
    // status: a pending line of quantity 0 changes the text but leaves the button off, and
    // statuses 3, 7 and 9 keep it off although the order has a line to send.
    const Case cases[] = {
        {"new order with one line", 0, 0, {line(1, 1)}, QString::fromUtf16(u"Préparer"), true},
        {"new order with only empty lines", 0, 0, {line(1, 0)}, QString::fromUtf16(u"Préparer"), false},
        {"in the kitchen, nothing pending", 2, 1, {line(1, 2)}, QString::fromUtf16(u"En préparation"), false},
        {"in the kitchen with a pending line", 2, 1, {line(1, 2), line(2, 1, true)}, QStringLiteral("Envoyer la suite"), true},
        {"a pending line of quantity 0", 2, 1, {line(2, 0, true)}, QStringLiteral("Envoyer la suite"), false},
        {"kitchen state without status 2", 4, 1, {line(1, 1)}, QString::fromUtf16(u"En préparation"), false},
        {"prepared, nothing pending", 4, 2, {line(1, 1)}, QString::fromUtf16(u"Préparée"), false},
        {"cancelled by the customer", 3, 0, {line(1, 1)}, QString::fromUtf16(u"Préparer"), false},
        {"cancelled by the restaurant", 7, 0, {line(1, 1, true)}, QString::fromUtf16(u"Préparer"), false},
        {"missed", 9, 0, {line(1, 1)}, QString::fromUtf16(u"Préparer"), false},
    };
    // The row's name is streamed into each check because a failure inside a loop would otherwise
    // not say which case broke.
    for (const Case &c : cases) {
        const Order order = orderWith(c.status, c.preparation);
        EXPECT_EQ(p4vCheckoutKitchenLabel(order, c.lines), c.label) << c.name;
        EXPECT_EQ(p4vCanSendCheckoutToKitchen(order, c.lines), c.enabled) << c.name;
    }
}

// Editing is refused as soon as one condition fails: a cancelled status, a payment status other
// than 0, a recorded payment line, or a marketplace type. Each refused row departs from the first,
// editable one in a single field, so a failure points at one condition.
TEST(OrderPageCart, EditingNeedsAnOpenUnpaidCounterOrder)
{
    struct Case {
        const char *name;
        std::int64_t status, paymentStatus;
        bool payment;
        const char *type;
        bool editable;
    };
    // The type is compared without regard to case or outer spaces, as " Deliveroo " shows. A "web"
    // order stays editable, so the rule excludes marketplaces and does not demand "caisse".
    const Case cases[] = {
        {"open counter order", 2, 0, false, "caisse", true},
        {"cancelled by the customer", 3, 0, false, "caisse", false},
        {"cancelled by the restaurant", 7, 0, false, "caisse", false},
        {"paid", 2, 1, false, "caisse", false},
        {"partly paid", 2, 2, false, "caisse", false},
        {"unpaid with a payment line", 2, 0, true, "caisse", false},
        {"payment status 3", 2, 3, false, "caisse", false},
        {"Uber Eats", 2, 0, false, "uber", false},
        {"Deliveroo, any case", 2, 0, false, " Deliveroo ", false},
        {"web order", 2, 0, false, "web", true},
    };
    for (const Case &c : cases) {
        Order order = orderWith(c.status, 0);
        order.paymentStatus = c.paymentStatus;
        order.type = QString::fromLatin1(c.type);
        // The payment status stays 0 while a payment of 5 is recorded. The rule must therefore
        // read the payment lines too, and not rely on the status alone.
        if (c.payment)
            order.paymentLines = {OrderPaymentLine{1, QStringLiteral("CB"), 5, false}};
        EXPECT_EQ(p4vCanEditCartItem(order), c.editable) << c.name;
    }
}

// Two independent causes lock the mode: an integrator id other than 0, which locks even a "caisse"
// order, and a type naming an outside platform.
TEST(OrderPageMode, LockedForIntegratorsAndPlatforms)
{
    struct Case {
        const char *type;
        std::int64_t integrator;
        bool locked;
    };
    // Types match after trimming and ignoring case, but the separator counts: "Uber_Eats" and
    // "uber eats" are locked, "uber-eats" is not.
    const Case cases[] = {
        {"caisse", 0, false}, {"web", 0, false},     {"caisse", 5, true},      {"Uber_Eats", 0, true},
        {"uber eats", 0, true}, {" DELIVEROO ", 0, true}, {"externe", 0, true}, {"external", 0, true},
        {"quivane", 0, true},   {"uber-eats", 0, false},
    };
    for (const Case &c : cases) {
        Order order;
        order.type = QString::fromLatin1(c.type);
        order.integratorId = c.integrator;
        EXPECT_EQ(p4vCheckoutModeLocked(order), c.locked) << c.type << " " << c.integrator;
    }
    // The mode is trimmed and lowercased before it is compared. "dbu" and a null string both come
    // back as "del", so a caller gets a usable mode even from an order that has none.
    EXPECT_EQ(p4vCheckoutMode(QStringLiteral(" SP ")), "sp");
    EXPECT_EQ(p4vCheckoutMode(QStringLiteral("ae")), "ae");
    EXPECT_EQ(p4vCheckoutMode(QStringLiteral("dbu")), "del");
    EXPECT_EQ(p4vCheckoutMode(QString()), "del");
}

// A restart would lose work in progress, so three things block it separately: a busy flag, lines
// ticked for payment, and a cart with content on an order that is not fully paid.
TEST(OrderPageRestart, WaitsForBusyWorkSelectionsAndUnpaidCarts)
{
    struct Case {
        const char *name;
        P4VOrderPageBusy busy;
        bool selectionEmpty;
        std::int64_t paymentStatus;
        bool cartEmpty;
        bool mayRestart;
    };
    // The pointer to member lets a row raise exactly one flag, which proves that this flag blocks
    // the restart by itself. A flag added to P4VOrderPageBusy needs its own row below.
    const auto busyWith = [](bool P4VOrderPageBusy::*flag) {
        P4VOrderPageBusy busy;
        busy.*flag = true;
        return busy;
    };
    // The busy rows use a paid order, an empty cart and no ticked lines, a state that would
    // otherwise allow the restart. "lines ticked for payment" differs from "paid cart" only in the
    // selection.
    const Case cases[] = {
        {"empty cart on an unpaid order", {}, true, 0, true, true},
        {"unpaid cart", {}, true, 0, false, false},
        {"partly paid cart", {}, true, 2, false, false},
        {"paid cart", {}, true, 1, false, true},
        {"lines ticked for payment", {}, false, 1, false, false},
        {"kitchen send or deletion", busyWith(&P4VOrderPageBusy::orderAction), true, 1, true, false},
        {"line change", busyWith(&P4VOrderPageBusy::cartMutation), true, 1, true, false},
        {"print", busyWith(&P4VOrderPageBusy::printing), true, 1, true, false},
        {"opening the payment", busyWith(&P4VOrderPageBusy::openingPayment), true, 1, true, false},
        {"saving a payment", busyWith(&P4VOrderPageBusy::savingPayment), true, 1, true, false},
        {"new order", busyWith(&P4VOrderPageBusy::creatingOrder), true, 1, true, false},
    };
    for (const Case &c : cases) {
        Order order;
        order.paymentStatus = c.paymentStatus;
        EXPECT_EQ(p4vCanRestartForDesktopUpdate(c.busy, c.selectionEmpty, order, c.cartEmpty), c.mayRestart) << c.name;
    }
}

// The percentage is taken of the order's own total, not of the 16 euros: 20 gives (20 − 16) / 20 =
// +20%, and 8 gives (8 − 16) / 8 = −100%. The count pill shows items minus 2, with the singular
// for a difference of one.
TEST(OrderPageFigures, PillsMeasuredAgainstSixteenEurosAndTwoItems)
{
    struct Case {
        double total;
        std::int64_t items;
        QString trend;
        QRgb trendColor;
        QString count;
        QRgb countColor;
    };
    // An empty text means the pill is hidden, yet its colour is still defined and checked. A total
    // of 0 cannot be divided by, so it has its own row and expects the success colour.
    const Case cases[] = {
        {16, 2, {}, kP4VSuccessRgb, {}, kP4VSuccessRgb},
        {20, 2, QStringLiteral("+20%"), kP4VSuccessRgb, {}, kP4VSuccessRgb},
        {8, 1, QStringLiteral("-100%"), kP4VDangerRgb, QStringLiteral("-1 article"), kP4VDangerRgb},
        {16, 3, {}, kP4VSuccessRgb, QStringLiteral("+1 article"), kP4VSuccessRgb},
        {16, 4, {}, kP4VSuccessRgb, QStringLiteral("+2 articles"), kP4VSuccessRgb},
        {16, 5, {}, kP4VSuccessRgb, QStringLiteral("+3 articles"), kP4VSuccessRgb},
        // An empty cart shows neither pill, whatever the fees.
        {2.5, 0, {}, kP4VDangerRgb, {}, kP4VDangerRgb},
        {0, 0, {}, kP4VSuccessRgb, {}, kP4VDangerRgb},
        // Halves away from zero: (16.5 − 16) / 16.5 = 3.03 %; (15.92 − 16) / 15.92 = −0.5 %.
        {16.5, 2, QStringLiteral("+3%"), kP4VSuccessRgb, {}, kP4VSuccessRgb},
        {15.92, 2, QStringLiteral("-1%"), kP4VDangerRgb, {}, kP4VSuccessRgb},
    };
    for (const Case &c : cases) {
        // Only the order total and the item count are filled in, so the cards must get both
        // figures and both pills from these two.
        P4VOrderPageTotals totals;
        totals.orderTotal = c.total;
        totals.itemCount = c.items;
        // The order of the cards is part of the contract: the amount comes first and the item
        // count second.
        const auto cards = p4vLabTopStatCards(totals);
        EXPECT_EQ(cards[0].label, "montant total");
        EXPECT_EQ(cards[0].value, QString::number(c.total, 'f', 2) + QChar(0x20AC));
        EXPECT_EQ(cards[0].trend, c.trend) << c.total;
        EXPECT_EQ(cards[0].trendColor, c.trendColor) << c.total;
        EXPECT_EQ(cards[1].label, "nombre d'articles");
        EXPECT_EQ(cards[1].value, QString::number(c.items));
        EXPECT_EQ(cards[1].trend, c.count) << c.items;
        EXPECT_EQ(cards[1].trendColor, c.countColor) << c.items;
    }
}

// The items total is 27.00 + 4.50 + 6.50 = 38.00. The order total then takes off the promotion of
// 1.50 and gives 36.50.
TEST(OrderPageFigures, TotalsLeaveDiscountsAndMarketplaceFeesOut)
{
    Order order = fullOrder();
    // Lines 2 × (12.50 + 1.00), 4.50 (its 0.50 discount not taken off) and 6.50.
    P4VOrderPageTotals totals = p4vOrderPageTotals(order, order.items);
    EXPECT_DOUBLE_EQ(totals.itemsTotal, 38.0);
    EXPECT_DOUBLE_EQ(totals.orderTotal, 36.5);
    EXPECT_EQ(totals.itemCount, 4);
    // On the order's own type the platform fee is charged to the customer: 36.50 + 4.20 = 40.70.
    // Switching the type to a marketplace drops the same fee from the total again.
    order.platformFee = 4.2;
    EXPECT_DOUBLE_EQ(p4vOrderPageTotals(order, order.items).orderTotal, 40.7);
    order.type = QStringLiteral("uber");
    EXPECT_DOUBLE_EQ(p4vOrderPageTotals(order, order.items).orderTotal, 36.5);
}

TEST(OrderPageTotals, RowsFollowTheOrdersOwnModeAndVatLines)
{
    // Joining label and value lets one list comparison check which rows exist, their order and
    // their exact text.
    const auto labels = [](const QList<P4VTotalsRow> &rows) {
        QStringList out;
        for (const P4VTotalsRow &row : rows)
            out << row.label + u'=' + row.value;
        return out;
    };
    Order order = fullOrder();
    // The VAT rows only inform, since the VAT is already contained in the prices: 38.00 − 1.50 is
    // the full 36.50.
    EXPECT_EQ(labels(p4vOrderTotalsRows(order, order.items)),
              (QStringList{QString::fromUtf16(u"Sous-total=38.00€"), QString::fromUtf16(u"Promotion=-1.50€"),
                           QString::fromUtf16(u"TVA 10%=2.91€"), QString::fromUtf16(u"TVA 20%=0.73€"),
                           QString::fromUtf16(u"Total TTC=36.50€")}));
    // "dpd" is Deliveroo's delivery; a marketplace shows its fee as an estimate; no VAT lines: one
    // row of the order's VAT total.
    order.mode = QStringLiteral("dpd");
    order.type = QStringLiteral("deliveroo");
    order.deliveryFee = 2.5;
    order.platformFee = 3;
    order.promotion = 0;
    order.vatLines.clear();
    order.vatTotal = 3.2;
    // The total is 38.00 + 2.50 = 40.50, so the estimated platform fee is displayed but not added.
    // A promotion of 0 leaves no row behind.
    EXPECT_EQ(labels(p4vOrderTotalsRows(order, order.items)),
              (QStringList{QString::fromUtf16(u"Sous-total=38.00€"), QString::fromUtf16(u"Frais de livraison=2.50€"),
                           QString::fromUtf16(u"Frais de plateforme=≈3.00€"), QString::fromUtf16(u"TVA=3.20€"),
                           QString::fromUtf16(u"Total TTC=40.50€")}));
    // The delivery fee is still 2.50 here. The row has to vanish because of the mode, not because
    // the amount is zero.
    order.mode = QStringLiteral("ae");
    EXPECT_FALSE(labels(p4vOrderTotalsRows(order, order.items)).join(u'|').contains(QStringLiteral("livraison")));
}

TEST(OrderPageTotals, VatRateTexts)
{
    EXPECT_EQ(p4vVatRateText(20), "20");
    EXPECT_EQ(p4vVatRateText(5.5), "5.5");
    EXPECT_EQ(p4vVatRateText(10.25), "10.25");
    EXPECT_EQ(p4vVatRateText(2.10), "2.1");
    EXPECT_EQ(p4vVatRateText(0), "0");
    EXPECT_EQ(p4vVatRateText(7.004), "7");
}

TEST(OrderPageCart, RowsShowNewestFirstWithTheirAmounts)
{
    // Each line covers a different case: one with options and a note, one already paid and
    // discounted, and one without a product id.
    Order order = orderFrom(R"({"id":4,"type":"caisse","payment_status":0,"paid_product_ids":[12],"items":[
        {"product_id":11,"quantity":3,"name":"Frites","unit_price":2,"note":"  bien cuites ",
         "options":[{"base":"Sauce","value":"Mayo","price":0.5},{"base":"Sel","value":"Sans","price":0}]},
        {"product_id":12,"quantity":1,"name":"Eau","unit_price":1.5,"discount_amount":0.2},
        {"product_id":0,"quantity":1,"name":"Libre","unit_price":3}]})");
    // All three ids are passed as selected, so a row that is not selectable must be refused by the
    // payment rule and not by absence from the selection.
    const QList<P4VCartRowModel> rows = p4vCartRowModels(order, order.items, {11, 12, 0});
    ASSERT_EQ(rows.size(), 3);
    // The last line at the top; a line without id is keyed by its position.
    EXPECT_EQ(rows[0].key, -3);
    // The rows are reversed but the index still points into the order's own items: the top row is
    // item 2. The key −3 is that third position negated, which keeps it apart from positive
    // product ids.
    EXPECT_EQ(rows[0].index, 2);
    EXPECT_FALSE(rows[0].selectable);
    EXPECT_EQ(rows[1].title, "1 x Eau");
    // The order's payment status is 0, so this line counts as paid only through paid_product_ids.
    EXPECT_TRUE(rows[1].paid);
    EXPECT_FALSE(rows[1].selectable);
    EXPECT_EQ(rows[1].discount, QString::fromUtf16(u"-0.20€"));
    // A single item has no unit text, because it would only repeat the total.
    EXPECT_EQ(rows[1].unit, QString());
    const P4VCartRowModel &fries = rows[2];
    EXPECT_EQ(fries.title, "3 x Frites");
    // An option with a price shows it in brackets, and a free one shows only its name and value.
    EXPECT_EQ(fries.options, (QStringList{QString::fromUtf16(u"Sauce : Mayo (+0.50€)"), QStringLiteral("Sel : Sans")}));
    EXPECT_EQ(fries.note, "Note : bien cuites");
    // Option prices count per unit: 3 × (2.00 + 0.50) = 7.50.
    EXPECT_EQ(fries.total, QString::fromUtf16(u"7.50€"));
    EXPECT_EQ(fries.unit, QString::fromUtf16(u"3 x 2.50€"));
    EXPECT_TRUE(fries.selectable);
    EXPECT_TRUE(fries.selected);
    EXPECT_TRUE(fries.editable);
}

// A partly paid order still lets its lines be selected, so the rest can be paid, although the same
// payment status forbids editing the cart.
TEST(OrderPageCart, SelectableLinesOfRealOpenUnpaidOrders)
{
    const OrderLineItem item = line(8, 1);
    struct Case {
        const char *name;
        std::int64_t id, status, paymentStatus;
        const char *type;
        bool selectable;
    };
    const Case cases[] = {
        {"open", 3, 2, 0, "caisse", true},     {"partly paid", 3, 2, 2, "caisse", true},
        {"no id", 0, 2, 0, "caisse", false},   {"paid", 3, 2, 1, "caisse", false},
        {"status 3", 3, 3, 0, "caisse", false}, {"status 7", 3, 7, 0, "caisse", false},
        {"uber", 3, 2, 0, "ubereats", false},
    };
    for (const Case &c : cases) {
        Order order = orderWith(c.status, 0);
        order.id = c.id;
        order.paymentStatus = c.paymentStatus;
        order.type = QString::fromLatin1(c.type);
        EXPECT_EQ(p4vCanSelectPaymentItem(order, item), c.selectable) << c.name;
    }
    Order order = orderWith(2, 0);
    // The order itself qualifies here. The line is refused because product id 0 gives a payment
    // nothing to refer to.
    EXPECT_FALSE(p4vCanSelectPaymentItem(order, line(0, 1)));
    // The order stays open and unpaid, so the paid list alone must stop product 8 from being
    // selected a second time.
    order.paidProductIds = QList<std::int64_t>{8};
    EXPECT_TRUE(p4vIsPaidCartItem(order, item));
    EXPECT_FALSE(p4vCanSelectPaymentItem(order, item));
}

// The remaining amount is optional. It has a value only once a payment that is not a refund exists
// on an order outside the marketplaces, so callers must test it before reading it.
TEST(OrderPageCart, RemainingOnceSomethingWasPaid)
{
    Order order = orderFrom(R"({"id":4,"type":"caisse","promotion":1,"delivery_fee":2.5,"platform_fee":3,"items":[
        {"product_id":1,"article_id":3,"quantity":2,"unit_price":10},
        {"product_id":2,"article_id":0,"quantity":1,"name":"Remise fidélité","unit_price":-3}]})");
    EXPECT_FALSE(p4vOrderRemainingPayment(order, order.items));
    order.paymentLines = {OrderPaymentLine{1, QStringLiteral("Remboursement"), 5, true}};
    EXPECT_FALSE(p4vOrderRemainingPayment(order, order.items)) << "a refund alone is no payment";
    order.paymentLines.append(OrderPaymentLine{2, QStringLiteral("CB"), 10, false});
    // Goods 20 (the "Remise " line left out), less 1, plus 2.50 (no platform fee): 21.50; paid
    // 10 − 5 = 5.
    ASSERT_TRUE(p4vOrderRemainingPayment(order, order.items));
    // 21.50 due less the net 5.00 paid leaves 16.50.
    EXPECT_DOUBLE_EQ(*p4vOrderRemainingPayment(order, order.items), 16.5);
    // Here 10 − 15 = −5 is held at 0. Without that floor the remaining amount would rise to 26.50,
    // more than the order is worth.
    order.paymentLines = {OrderPaymentLine{2, QStringLiteral("CB"), 10, false}, OrderPaymentLine{3, QString(), 15, true}};
    EXPECT_DOUBLE_EQ(*p4vOrderRemainingPayment(order, order.items), 21.5) << "a net refund counts as nothing paid";
    order.type = QStringLiteral("uber");
    EXPECT_FALSE(p4vOrderRemainingPayment(order, order.items));
}

// The full customer name wins over the short one, and outer spaces are trimmed. A QString that is
// null equals an empty one, so the first check accepts either.
TEST(OrderPageCart, CustomerLabelOfTheHeader)
{
    Order order;
    EXPECT_EQ(p4vCartHeaderCustomerLabel(order), QString());
    order.clientShort = QStringLiteral(" Léa D. ");
    EXPECT_EQ(p4vCartHeaderCustomerLabel(order), QString::fromUtf16(u"Léa D."));
    // A lone em dash stands for "no name" and must not hide the short name behind it.
    order.platformClient = QString(QChar(0x2014));
    EXPECT_EQ(p4vCartHeaderCustomerLabel(order), QString::fromUtf16(u"Léa D."));
    order.customer = QStringLiteral("Léa Dupont");
    EXPECT_EQ(p4vCartHeaderCustomerLabel(order), QString::fromUtf16(u"Léa Dupont"));
}

// Its line can't be chosen for payment for two reasons, the id of 0 and the paid status, so
// changing one of them alone would not open it.
TEST(OrderPagePlaceholder, ADemoOrderThatNeverReachesTheServer)
{
    const Order &order = p4vOrderPagePlaceholder();
    EXPECT_EQ(order.id, 0);
    EXPECT_EQ(order.reference, "A7K9Q");
    EXPECT_EQ(order.mode, "DEL");
    EXPECT_EQ(order.paymentStatus, 1);
    ASSERT_EQ(order.items.size(), 1);
    EXPECT_EQ(order.items.first().name, "Burger Smash");
    EXPECT_EQ(order.items.first().quantity, 2);
    EXPECT_DOUBLE_EQ(order.items.first().total(), 24.0);
    EXPECT_FALSE(p4vCanSelectPaymentItem(order, order.items.first()));
}

// The width 768 still counts as narrow, and 769 is the first with two columns. The stacked cards
// share the row with a gap of 10: (768 − 10) / 2 = 379.
TEST(OrderPageLayout, ColumnsAndPanelHeightsByWidth)
{
    const P4VOrderPageColumns narrow = p4vOrderPageColumns(768);
    EXPECT_TRUE(narrow.narrow);
    EXPECT_DOUBLE_EQ(narrow.catalogueWidth, 768);
    EXPECT_DOUBLE_EQ(narrow.panelWidth, 768);
    EXPECT_DOUBLE_EQ(narrow.cardWidth, 379);
    EXPECT_FALSE(narrow.stretchBar);
    const P4VOrderPageColumns wide = p4vOrderPageColumns(769);
    EXPECT_FALSE(wide.narrow);
    // The gap of 10 comes off before the split: 769 − 10 = 759, shared 60 to 40.
    EXPECT_DOUBLE_EQ(wide.catalogueWidth, 759 * 0.6);
    EXPECT_DOUBLE_EQ(wide.panelWidth, 759 * 0.4);
    EXPECT_DOUBLE_EQ(wide.barWidth, wide.catalogueWidth);
    EXPECT_DOUBLE_EQ(wide.cardWidth, (759 * 0.4 - 10) / 2);
    EXPECT_TRUE(wide.stretchBar);

    // Stacked panels share the height left after the gap, 510 − 10 = 500, which gives 260 and 240.
    // Side by side, each one takes the full 510.
    const P4VOrderPagePanelHeights stacked = p4vOrderPagePanelHeights(true, 510);
    EXPECT_DOUBLE_EQ(stacked.catalogue, 0.52 * 500);
    EXPECT_DOUBLE_EQ(stacked.panel, 0.48 * 500);
    const P4VOrderPagePanelHeights side = p4vOrderPagePanelHeights(false, 510);
    EXPECT_DOUBLE_EQ(side.catalogue, 510);
    EXPECT_DOUBLE_EQ(side.panel, 510);
    // A height of 4 is less than the gap, and the result must be 0, not a negative height.
    EXPECT_DOUBLE_EQ(p4vOrderPagePanelHeights(true, 4).panel, 0);
}

// Below 360 each button takes half of the width after one gap: (359 − 10) / 2 = 174.5. From 360
// three gaps leave 330, shared 4 to 4 to 1 to 1: 132, 132, 33 and 33.
TEST(OrderPageLayout, PanelButtonsShareOneLineFrom360)
{
    const P4VPanelButtonsLayout two = p4vPanelButtonsLayout(359);
    EXPECT_FALSE(two.oneLine);
    for (double width : two.widths)
        EXPECT_DOUBLE_EQ(width, 174.5);
    const P4VPanelButtonsLayout one = p4vPanelButtonsLayout(360);
    EXPECT_TRUE(one.oneLine);
    EXPECT_DOUBLE_EQ(one.widths[0], 132);
    EXPECT_DOUBLE_EQ(one.widths[1], 132);
    EXPECT_DOUBLE_EQ(one.widths[2], 33);
    EXPECT_DOUBLE_EQ(one.widths[3], 33);
}

// In each expected row the widths and the gaps between them add up to the bar's width. The first
// row of a normal bar gives its first button extra room for the label, and later rows share
// equally.
TEST(OrderPageActionBar, RowsFillTheWidth)
{
    struct Case {
        const char *name;
        double width;
        bool compact;
        double labelWidth;
        int count;
        QList<QList<double>> rows;
    };
    // The short label works out as m = max(84, 10 + 42) = 84 and k = floor((200 − 84) / 52) + 1 =
    // 3, leaving 180 after two gaps. Twice a quarter of that is 90, above 84, so the row is 90,
    // 45, 45. At width 80 the least width does not fit, yet every row must still hold one button,
    // cut to the full width.
    const Case cases[] = {
        // m = max(84, 64 + 42) = 106; k = floor((600 − 106) / 52) + 1 = 10 → all 9; S = 520.
        {"wide bar, nine actions", 600, false, 64, 9, {{106, 51.75, 51.75, 51.75, 51.75, 51.75, 51.75, 51.75, 51.75}}},
        // The mode button keeps its least width when its share is smaller.
        {"leading row at its least width", 400, false, 120, 5, {{162, 49.5, 49.5, 49.5, 49.5}}},
        // A short label: twice the base at least, else twice a share; the next row shares equally.
        {"short label", 200, false, 10, 5, {{90, 45, 45}, {95, 95}}},
        // Compact: no leading row, equal shares, 6 apart.
        {"compact phone bar", 250, true, 64, 9,
         {{220.0 / 6, 220.0 / 6, 220.0 / 6, 220.0 / 6, 220.0 / 6, 220.0 / 6}, {238.0 / 3, 238.0 / 3, 238.0 / 3}}},
        {"too narrow for two", 80, false, 64, 2, {{80}, {80}}},
    };
    for (const Case &c : cases) {
        const QList<P4VActionBarRow> rows = p4vActionBarRows(c.width, c.compact, c.labelWidth, c.count);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
        // Each row must start where the previous one ended, so no action is skipped or placed
        // twice.
        int first = 0;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].first, first) << c.name;
            ASSERT_EQ(rows[r].widths.size(), c.rows[r].size()) << c.name << " row " << r;
            // The widths contain sixths and thirds, which have no exact binary form, so they are
            // compared with a tolerance.
            for (qsizetype i = 0; i < rows[r].widths.size(); ++i)
                EXPECT_NEAR(rows[r].widths[i], c.rows[r][i], 1e-9) << c.name << " row " << r << " button " << i;
            first += int(rows[r].widths.size());
        }
    }
}

// An id is 32 hex digits, the text of 16 bytes. Two calls in a row must differ, since a repeated
// id could not tell two requests apart.
TEST(CheckoutRequestId, ThirtyTwoLowerHexDigits)
{
    // The bytes 05 and 00 check that leading zeros survive. Dropping them would shorten the id and
    // break its fixed length.
    EXPECT_EQ(p4vLowerHex(QByteArray::fromHex("05ff00a0")), "05ff00a0");
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    const QString first = p4vCheckoutRequestId();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, p4vCheckoutRequestId());
}

} // namespace
