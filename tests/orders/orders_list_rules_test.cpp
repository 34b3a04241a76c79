// The orders list without widgets: trend badges, statistic figures, paging and row texts.
#include <gtest/gtest.h>

#include "api/orders_result.h"
#include "orders/orders_test_support.h"
#include "orders/rules/orders_list_rules.h"

using p4v::test::orderFrom;

namespace {

// Takes the class and the percentage as raw server text, so the rules under test have to parse
// them.
P4VOrdersStat stat(double value, const QString &trendClass, const QString &trendPct)
{
    P4VOrdersStat s;
    s.value = value;
    s.trendClass = trendClass;
    s.trendPct = trendPct;
    return s;
}

// n counter orders of 10.25 €, every fifth in preparation and every seventh cancelled.
QList<Order> heldOrders(int n)
{
    QList<Order> orders;
    for (int i = 0; i < n; ++i) {
        // The test for 7 comes first, so index 35, a multiple of both 5 and 7, is cancelled.
        // Cancelled orders alternate between code 9 (even index) and code 3 (odd index), because
        // both codes must be counted. For n = 45 this gives 7 cancelled (0, 7, up to 42) and 7 in
        // preparation (the nine multiples of 5 without 0 and 35).
        const int status = i % 7 == 0 ? (i % 2 ? 3 : 9) : (i % 5 == 0 ? 2 : 4);
        // Ids start at 1, one above the index: the order at index 40 has id 41, which the paging
        // test relies on.
        orders.append(orderFrom(QStringLiteral(R"({"id":%1,"amount":10.25,"status_code":%2})").arg(i + 1).arg(status).toStdString()));
    }
    return orders;
}

// The arrow comes from the class and the number from the percentage text, whose own sign is
// dropped: "−3,5 %" with class down gives "↓4%". Class vide gives no label whatever the text says,
// flat gives the number without an arrow, and a zero or empty percentage gives nothing even with
// class up.
TEST(OrdersListRules, TrendLabel)
{
    struct Case {
        const char16_t *trendClass;
        const char16_t *percentage;
        const char16_t *expected;
    };
    const Case cases[] = {
        {u"up", u"+12,4 %", u"↑12%"},
        {u"down", u"abc", u"↓abc%"},
        {u"up", u"−0,00004", u""},       // U+2212 minus: a zero trend
        {u"flat", u"−0,00004", u""},
        {u"vide", u"25", u""},
        {u"vide", u"abc", u""},
        {u" UP ", u" 3,5 % ", u"↑4%"},    // halves away from zero
        {u"down", u"−3,5 %", u"↓4%"},
        {u"flat", u"7,4", u"7%"},
        {u"up", u"0%", u""},
        {u"up", u"0.0", u""},
        {u"up", u"", u""},
        {u"down", u"-x-y", u"↓xy%"},      // unreadable: the text without its minus signs
        {u"up", u"nan", u"↑nan%"},        // not a number: kept as text, never rounded
    };
    // A failed EXPECT lets the loop go on, so one run reports each bad case with its class and
    // percentage.
    for (const Case &c : cases)
        EXPECT_EQ(p4vOrdersTrendLabel(QString::fromUtf16(c.trendClass), QString::fromUtf16(c.percentage)),
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.trendClass).toStdString() << " / " << QString::fromUtf16(c.percentage).toStdString();
}

// The 45 orders held must not influence these figures: the server's 12.5 wins and shows as 13.
// Counts are rounded to whole numbers with halves away from zero (12.5 to 13, 2.4 to 2, -0.5 to
// -1), while sales keep two decimals.
TEST(OrdersListRules, FiguresFromTheServerStatistics)
{
    P4VOrdersStats stats;
    stats.hasData = true;
    stats.sales = stat(1234.5, QStringLiteral("up"), QStringLiteral("+12,4 %"));
    stats.orders = stat(12.5, QStringLiteral("down"), QString::fromUtf16(u"−8 %"));
    stats.preparation = stat(2.4, QStringLiteral("vide"), QStringLiteral("0"));
    stats.cancellation = stat(-0.5, QStringLiteral("flat"), QStringLiteral("3"));
    const QList<P4VOrdersStatFigure> figures = p4vOrdersStatFigures(heldOrders(45), stats);
    // Stops the test on a wrong size, since the lines below index the list up to 3.
    ASSERT_EQ(figures.size(), 4);
    // The trend colour follows the class: green for up, red for down, and the same translucent ink
    // for vide and flat.
    EXPECT_EQ(figures[0], (P4VOrdersStatFigure{"Ventes totales", QString::fromUtf16(u"1234.50€"), QString::fromUtf16(u"↑12%"), 0xFF2DC702}));
    EXPECT_EQ(figures[1], (P4VOrdersStatFigure{"Commandes totales", "13", QString::fromUtf16(u"↓8%"), 0xFFFF4242}));
    EXPECT_EQ(figures[2], (P4VOrdersStatFigure{QString::fromUtf16(u"En préparation"), "2", "", 0x9906070B}));
    EXPECT_EQ(figures[3], (P4VOrdersStatFigure{"Annulation", "-1", "3%", 0x9906070B}));
    // The table pages by the server's figure even when it holds more or fewer orders.
    EXPECT_EQ(p4vOrdersStatisticCount(heldOrders(45), stats), 13);
}

TEST(OrdersListRules, FiguresCountedFromTheOrdersHeldWithoutStatistics)
{
    const QList<Order> orders = heldOrders(45);
    int preparation = 0, cancelled = 0;
    for (const Order &order : orders) {
        // A true comparison adds 1. The expected counts are taken from the status codes, so they
        // follow heldOrders if its pattern changes.
        preparation += order.statusCode == 2;
        cancelled += order.statusCode == 3 || order.statusCode == 9;
    }
    const QList<P4VOrdersStatFigure> figures = p4vOrdersStatFigures(orders, P4VOrdersStats{});
    ASSERT_EQ(figures.size(), 4);
    // Cancelled orders are part of the sum: without those 7 the figure would be 389.50€.
    EXPECT_EQ(figures[0].value, QString::fromUtf16(u"461.25€")); // 45 × 10.25
    EXPECT_EQ(figures[1].value, "45");
    EXPECT_EQ(figures[2].value, QString::number(preparation));
    EXPECT_EQ(figures[3].value, QString::number(cancelled));
    // With no server trend, sales and orders show "100%" without an arrow, in the green of a rise;
    // the other two figures have no trend.
    EXPECT_EQ(figures[0].trend, "100%");
    EXPECT_EQ(figures[1].trend, "100%");
    EXPECT_EQ(figures[0].trendColor, 0xFF2DC702u);
    EXPECT_TRUE(figures[2].trend.isEmpty());
    EXPECT_TRUE(figures[3].trend.isEmpty());
    EXPECT_EQ(p4vOrdersStatisticCount(orders, P4VOrdersStats{}), 45);
}

// A page has 20 orders, so 200 held orders fill pages 1 to 10. nullopt means the page is cut from
// the list held; a number is the offset to ask the server for, (page - 1) × 20, so page 11 gives
// 10 × 20 = 200.
TEST(OrdersListRules, Paging)
{
    // 230 by the statistics, 200 held: 12 pages, the last two from the server.
    const std::int64_t total = p4vOrdersTotal(230, 200);
    EXPECT_EQ(total, 230);
    EXPECT_EQ(p4vOrdersPageCount(total), 12);
    EXPECT_EQ(p4vOrdersPageLoadOffset(1, total, 200), std::nullopt);
    EXPECT_EQ(p4vOrdersPageLoadOffset(10, total, 200), std::nullopt);
    EXPECT_EQ(p4vOrdersPageLoadOffset(11, total, 200), 200);
    EXPECT_EQ(p4vOrdersPageLoadOffset(12, total, 200), 220);
    // 45 held without statistics: three pages, all cut from the list.
    EXPECT_EQ(p4vOrdersPageCount(p4vOrdersTotal(45, 45)), 3);
    EXPECT_EQ(p4vOrdersPageLoadOffset(3, 45, 45), std::nullopt);
    // Page 3 starts at index 40 and keeps the 5 orders left. A page past the end gives an empty
    // list.
    EXPECT_EQ(p4vOrdersPageSlice(heldOrders(45), 3).size(), 5);
    EXPECT_EQ(p4vOrdersPageSlice(heldOrders(45), 3).first().id, 41);
    EXPECT_TRUE(p4vOrdersPageSlice(heldOrders(45), 4).isEmpty());
    // A statistic below the orders held: the list wins.
    EXPECT_EQ(p4vOrdersTotal(10, 45), 45);
    // Nothing at all still makes one page.
    EXPECT_EQ(p4vOrdersPageCount(0), 1);
    // The boundary: 20 orders fill one page exactly and the 21st opens a second.
    EXPECT_EQ(p4vOrdersPageCount(20), 1);
    EXPECT_EQ(p4vOrdersPageCount(21), 2);
}

// With a blank short form, the customer's name becomes the first word and the capital initial of
// the last, so "Paul" is dropped from the first case. A short form of "0" is not shown itself, but
// it does stop the shortening. A name made only of digits, such as a phone number, gives an empty
// text.
TEST(OrdersListRules, CustomerShortening)
{
    struct Case {
        const char *json;
        const char16_t *expected;
    };
    const Case cases[] = {
        {R"({"client_short":"","customer":"Jean Paul dupont"})", u"Jean D."},
        {R"({"customer":"  élodie   rousseau  "})", u"élodie R."},
        {R"({"client_short":"Léa Dupont","customer":"Léa Marie Dupont"})", u"Léa Dupont"}, // a short form is shown whole
        {R"({"client_short":"0","customer":"Sophie Martin"})", u"Sophie Martin"},         // "0" is not blank
        {R"({"customer":"Marie"})", u"Marie"},
        {R"({"customer":"0612345678"})", u""},
        {R"({"customer":"Zoé 𝒜lbert"})", u"Zoé 𝒜."},                                     // a whole character
    };
    for (const Case &c : cases)
        EXPECT_EQ(p4vOrdersListCustomer(orderFrom(c.json)), QString::fromUtf16(c.expected)) << c.json;
}

// Only status 1 gets the stronger halo of 0.25. Status 3 looks exactly like 0, and an unlisted
// code such as 7 falls back to the neutral colour with its own tooltip.
TEST(OrdersListRules, PaymentDot)
{
    struct Case {
        std::int64_t status;
        QRgb color;
        double halo;
        const char16_t *tooltip;
    };
    const Case cases[] = {
        {0, 0xFFFF4242, 0.1, u"Paiement non validé"}, {1, 0xFF2DC702, 0.25, u"Commande payée"},
        {2, 0xFFFF8903, 0.1, u"Paiement partiel"},    {3, 0xFFFF4242, 0.1, u"Paiement non validé"},
        {7, 0x9906070B, 0.1, u"Statut de paiement inconnu"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p4vPaymentDot(c.status), (P4VPaymentDot{c.color, c.halo, QString::fromUtf16(c.tooltip)})) << c.status;
}

TEST(OrdersListRules, RowModel)
{
    // The same moment dates the order and is passed to the rules, so the order counts as today's
    // even if midnight passes during the test. An order of today shows its time only.
    const QDateTime now = QDateTime::currentDateTime();
    const QString today = now.toString(QStringLiteral("yyyy-MM-dd"));
    const P4VOrdersRowModel uber = p4vOrdersRowModel(
        orderFrom(QStringLiteral(R"({"id":7,"type":"uber","mode":"dbu","reference_display":"## 4F2A","payment_status":1,
            "amount":23.5,"customer":"Léa Dupont","client_short":"","customer_order_count":3,"status_code":2,
            "logo_url":" /shared_restaurants/images/logos/channel-uber.png ","created_at":"%1 12:30:00"})").arg(today).toStdString()),
        now);
    EXPECT_EQ(uber.id, 7);
    EXPECT_EQ(uber.reference, "4F2A");
    EXPECT_EQ(uber.customer, "Léa D.");
    EXPECT_EQ(uber.customerOrderCount, 3);
    EXPECT_EQ(uber.date, "12:30");
    EXPECT_EQ(uber.amount, QString::fromUtf16(u"23.50€"));
    EXPECT_TRUE(uber.paid);
    EXPECT_TRUE(uber.coverLogo);
    EXPECT_TRUE(uber.photoButton);
    EXPECT_EQ(uber.logoUrl, "/shared_restaurants/images/logos/channel-uber.png");

    // A photo already taken removes the camera button, even on a delivery platform's order.
    const P4VOrdersRowModel pictured = p4vOrdersRowModel(orderFrom(R"({"type":"deliveroo","has_ready_photo":1})"), now);
    EXPECT_FALSE(pictured.photoButton);
    // A partial payment (2) does not count as paid. With no logo address the row falls back to the
    // picture of its service mode.
    const P4VOrdersRowModel counter = p4vOrdersRowModel(orderFrom(R"({"type":"caisse","mode":"ae","payment_status":2})"), now);
    EXPECT_FALSE(counter.photoButton);
    EXPECT_FALSE(counter.paid);
    EXPECT_FALSE(counter.coverLogo);
    EXPECT_EQ(counter.logoAsset, p4vModeAsset(QStringLiteral("ae")));
    EXPECT_EQ(counter.dot.tooltip, "Paiement partiel");
}

} // namespace
