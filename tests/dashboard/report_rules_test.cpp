// The sales reports' pure rules at a fixed now: periods, duplicates, platforms, preparation
// times, option keys, trends, the server's figures and the aggregation of a small fixture.
#include <gtest/gtest.h>

#include "dashboard/reports_state.h"

namespace {

// The uuid, value and base may each be blank; optionStableKey falls from one to the next in that
// order.
OrderLineOption option(const QString &uuid, const QString &base, const QString &value, double price)
{
    OrderLineOption o;
    o.uuidOption = uuid;
    o.base = base;
    o.value = value;
    o.price = price;
    return o;
}

// The quantity and unit price are stored as given, so a test can pass a quantity of 0 to reach the
// rule that counts it as 1.
OrderLineItem line(const QString &name, std::int64_t quantity, double unitPrice, QList<OrderLineOption> options = {},
                   const QString &image = {})
{
    OrderLineItem item;
    item.name = name;
    item.quantity = quantity;
    item.unitPrice = unitPrice;
    item.options = std::move(options);
    item.imageUrl = image;
    return item;
}

// The mode is left empty, which makes an order of the default type count as "sp". The preparation
// time is free text, as parsePrepSeconds reads it.
Order order(std::int64_t id, double amount, std::int64_t paymentStatus, QList<OrderLineItem> items = {},
            const QString &type = QStringLiteral("caisse"), const QString &prep = {})
{
    Order o;
    o.id = id;
    o.amount = amount;
    o.paymentStatus = paymentStatus;
    o.items = std::move(items);
    o.type = type;
    o.preparationDuration = prep;
    return o;
}

} // namespace

TEST(ReportRules, CurrentAndPreviousPeriods)
{
    // 02:30 is before the 04:00 start of the business day, so this moment still belongs to May 9.
    const QDateTime now(QDate(2024, 5, 10), QTime(2, 30));
    // A readable period is kept as it is.
    EXPECT_EQ(ReportsState::effectiveCurrentRange(QStringLiteral(" 2024-05-01 04:00:00 "), QStringLiteral("2024-05-08 03:59:59"),
                                                  QString(), now),
              (ReportRangeSql{"2024-05-01 04:00:00", "2024-05-08 03:59:59"}));
    // An end before the start: the business day of the start's date; no start: the business day of now.
    EXPECT_EQ(ReportsState::effectiveCurrentRange(QStringLiteral("2024-05-03 12:00:00"), QStringLiteral("2024-05-02 12:00:00"),
                                                  QStringLiteral("05:00"), now),
              (ReportRangeSql{"2024-05-03 05:00:00", "2024-05-04 04:59:59"}));
    // An unreadable start counts as no start. With no opening time given the day starts at 04:00,
    // so the result begins on May 9, not May 10.
    EXPECT_EQ(ReportsState::effectiveCurrentRange(QStringLiteral("hier"), QString(), QString(), now),
              (ReportRangeSql{"2024-05-09 04:00:00", "2024-05-10 03:59:59"}));

    // The previous period has the same length and ends one second before the current one starts. A
    // reversed period or a missing bound gives an empty range.
    const struct {
        ReportRangeSql current;
        ReportRangeSql previous;
    } cases[] = {
        {{"2024-05-10 04:00:00", "2024-05-11 03:59:59"}, {"2024-05-09 04:00:00", "2024-05-10 03:59:59"}},
        // Seven business days are compared with the seven before them.
        {{"2024-05-04 04:00:00", "2024-05-11 03:59:59"}, {"2024-04-27 04:00:00", "2024-05-04 03:59:59"}},
        {{"2024-05-11 03:59:59", "2024-05-10 04:00:00"}, {}},
        {{"", "2024-05-10 04:00:00"}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReportsState::previousRangeFor(c.current, QString()), c.previous) << c.current.start.toStdString();

    // The breakdowns ask for the business days of both bounds.
    const auto days = ReportsState::breakdownDays({"2024-05-04 04:00:00", "2024-05-11 03:59:59"}, QString());
    // Stops the test here, because the next lines dereference the optional.
    ASSERT_TRUE(days);
    EXPECT_EQ(days->first, QStringLiteral("2024-05-04"));
    // 03:59:59 on May 11 is the last second of the business day of May 10.
    EXPECT_EQ(days->second, QStringLiteral("2024-05-10"));
    // One unreadable bound is enough to give no days at all.
    EXPECT_FALSE(ReportsState::breakdownDays({"x", "2024-05-11 03:59:59"}, QString()));
}

TEST(ReportRules, PreparationTimesTrendsAndKeys)
{
    // Two groups are minutes and seconds, three are hours, minutes and seconds: 12 × 60 + 34 =
    // 754. The time may end a sentence, and of four groups the last three count: 20:30:40 is
    // 73840. Text without a complete time gives no value, which is different from 0.
    const struct {
        const char *text;
        std::optional<std::int64_t> seconds;
    } prep[] = {{"12:34", 754}, {"1:02:03", 3723}, {"Préparée en 05:30", 330}, {"5 min", std::nullopt},
                {"  ", std::nullopt}, {"12:3", std::nullopt}, {"10:20:30:40", 73840}};
    for (const auto &c : prep)
        EXPECT_EQ(ReportsState::parsePrepSeconds(QString::fromUtf8(c.text)), c.seconds) << c.text;

    // The direction comes from the class alone, where "danger" means down and "success" up; the
    // sign of the percentage is ignored. Decimals are dropped, so 12.7 gives 12. An unknown class,
    // a zero or an unreadable number gives no trend.
    const struct {
        const char *trendClass, *pct;
        ReportTrend expected;
    } server[] = {
        {"up", "12", {"up", 12}},       {" DOWN ", "-8%", {"down", 8}}, {"danger", "5", {"down", 5}},
        {"flat", "9", {}},              {"up", "0", {}},                {"up", "n/a", {}},
        {"success", "3", {"up", 3}},    {"up", "12.7", {"up", 12}},     {"none", "4", {}},
    };
    for (const auto &c : server)
        EXPECT_EQ(ReportsState::trendFromServer(QString::fromUtf8(c.trendClass), QString::fromUtf8(c.pct)), c.expected)
            << c.trendClass << " " << c.pct;

    // Nothing to divide by in the previous period, so any rise from 0 is shown as 100 %.
    EXPECT_EQ(ReportsState::trend(45.5, 0), (ReportTrend{"up", 100}));
    EXPECT_EQ(ReportsState::trend(0, 80), (ReportTrend{"down", 100}));
    // 2.5 % rounds up to 3, unlike the server's percentages above, which are cut.
    EXPECT_EQ(ReportsState::trend(102.5, 100), (ReportTrend{"up", 3}));
    // A difference this small shows no badge.
    EXPECT_EQ(ReportsState::trend(10.0000004, 10), ReportTrend{});
    EXPECT_EQ(ReportsState::trend(0, 0), ReportTrend{});

    // The key uses the first field that is not blank: uuid, then value, then base. It is trimmed
    // and lower-cased so that spelling variants merge, and the prefix keeps a uuid apart from a
    // value with the same text.
    EXPECT_EQ(ReportsState::optionStableKey(option(" ABC ", "Sauces", "Ketchup", 0)), QStringLiteral("uuid:abc"));
    EXPECT_EQ(ReportsState::optionStableKey(option("", "Sauces", " Ketchup ", 0)), QStringLiteral("val:ketchup"));
    EXPECT_EQ(ReportsState::optionStableKey(option("", " Sauces", " ", 0)), QStringLiteral("base:sauces"));
    EXPECT_EQ(ReportsState::optionStableKey(option("", "", "", 0)), QStringLiteral("option"));
}

TEST(ReportRules, PlatformsAndBuckets)
{
    Order o;
    // One order is reused, so all three fields are set on each call and nothing is left over from
    // the previous case.
    const auto key = [&](const QString &type, const QString &mode, std::int64_t integrator) {
        o.type = type;
        o.mode = mode;
        o.integratorId = integrator;
        return ReportsState::platformKey(o);
    };
    // An integrator id comes before the type: this order says "uber" and is still external.
    EXPECT_EQ(key("uber", "sp", 3), QStringLiteral("external"));
    EXPECT_EQ(key(" Deliveroo ", "del", 0), QStringLiteral("deliveroo"));
    // The type "web" comes before the mode, whereas a till order is told apart by its mode.
    EXPECT_EQ(key("web", "ae", 0), QStringLiteral("web"));
    EXPECT_EQ(key("caisse", " AE ", 0), QStringLiteral("ae"));
    EXPECT_EQ(key("caisse", "dpd", 0), QStringLiteral("livraison"));
    EXPECT_EQ(key("caisse", "livraison", 0), QStringLiteral("livraison"));
    EXPECT_EQ(key("kiosk", "sur_place", 0), QStringLiteral("caisse"));
    // The bucket goes by the prefix, so every integrator shares one column.
    EXPECT_EQ(ReportsState::tableBucketFromPlatform(QStringLiteral("external_7")), QStringLiteral("external"));
    EXPECT_EQ(ReportsState::tableBucketFromPlatform(QStringLiteral("web")), QStringLiteral("web"));
    // The till's modes have no bucket of their own in the tables and go back to "caisse".
    EXPECT_EQ(ReportsState::tableBucketFromPlatform(QStringLiteral("livraison")), QStringLiteral("caisse"));
}

TEST(ReportRules, DuplicatesKeepTheFirstPlaceAndTheLastContent)
{
    // Id 1 comes twice with different amounts. Ids of 0 and below identify nothing, so those
    // orders are never merged with others.
    const QList<Order> received{order(1, 10, 1), order(0, 1, 1), order(2, 20, 1), order(1, 11, 1), order(-3, 2, 0)};
    const QList<Order> unique = ReportsState::uniqueOrders(received);
    ASSERT_EQ(unique.size(), 4);
    EXPECT_EQ(unique[0].id, 1);
    // The later copy replaces the content, 11 instead of 10, but keeps the first one's place.
    EXPECT_EQ(unique[0].amount, 11);
    EXPECT_EQ(unique[1].id, 2);
    EXPECT_EQ(unique[2].amount, 1); // without an id: after the others, as received
    EXPECT_EQ(unique[3].id, -3);
}

TEST(ReportRules, AggregationOfPaidOrders)
{
    // Payment statuses 0 to 3 are all present, and only the two orders with status 1 are
    // aggregated.
    const QList<Order> orders{
        order(1, 30, 1,
              {line(QStringLiteral("Burger"), 2, 10, {option("u1", "Sauces", "Ketchup", 0.5), option("U1 ", "Sauces", "Ketchup bis", 0.5)},
                    QStringLiteral(" https://img/b.png ")),
               line(QStringLiteral("  "), 0, 4, {option("", "", "", 1)})},
              QStringLiteral("uber"), QStringLiteral("12:34")),
        order(2, 15, 1, {line(QStringLiteral("Burger"), 1, 10, {option("", "Sauces", "Mayo", 0.2)})}, QStringLiteral("caisse"),
              QStringLiteral("5 min")),
        order(3, 99, 0, {line(QStringLiteral("Frites"), 1, 3)}),
        order(4, 50, 2, {line(QStringLiteral("Frites"), 1, 3)}),
        order(5, 40, 3),
    };
    const ReportAggregate aggregate = ReportsState::buildAggregate(orders);
    EXPECT_EQ(aggregate.orderCount, 2);
    // Taken from the order amounts, 30 + 15, not from the lines, which add up to something else.
    EXPECT_DOUBLE_EQ(aggregate.revenue, 45);
    EXPECT_EQ(aggregate.revenueByPlatform.value("uber"), 30);
    EXPECT_EQ(aggregate.revenueByPlatform.value("sp"), 15); // a till order eaten in
    // Only the readable preparation time counts.
    ASSERT_TRUE(aggregate.prepByPlatform.contains("uber"));
    // "12:34" is 754 s from one order. The "5 min" of the other is unreadable, so its platform
    // gets no entry instead of a zero that would lower an average.
    EXPECT_EQ(aggregate.prepByPlatform.value("uber"), (ReportPrepAgg{754, 1}));
    EXPECT_FALSE(aggregate.prepByPlatform.contains("sp"));
    // Quantity 0 counts as 1; a blank name is "Article".
    EXPECT_EQ(aggregate.itemQuantity, 4);
    const ReportProductAgg burger = aggregate.products.value("Burger");
    EXPECT_EQ(burger.quantity, 3);
    // 3 × 10: the price of the options is not part of the product's value.
    EXPECT_DOUBLE_EQ(burger.value, 30);
    EXPECT_EQ(burger.imageUrl, QStringLiteral("https://img/b.png"));
    EXPECT_EQ(burger.quantityByBucket.value("uber"), 2);
    EXPECT_EQ(burger.quantityByBucket.value("caisse"), 1);
    EXPECT_DOUBLE_EQ(burger.valueByBucket.value("uber"), 20);
    EXPECT_EQ(burger.quantityByBucket.size(), 4); // no "web" until used
    EXPECT_EQ(aggregate.products.value("Article").quantity, 1);
    // Frites appear only in orders with status 0 or 2.
    EXPECT_FALSE(aggregate.products.contains("Frites"));
    // Options: one entry per uuid (first label kept), apart by value without one, "Autres
    // options" and "Option" for blanks; they add to the items total, not to the product.
    const auto sauces = aggregate.optionsByGroup.value("Sauces");
    ASSERT_EQ(sauces.size(), 2);
    // "u1" and "U1 " give the same key. Each counts once per burger of a line of 2, so the
    // quantity is 2 + 2 = 4 and the value 4 × 0.5 = 2.00.
    EXPECT_EQ(sauces.value("uuid:u1"), (ReportOptionAgg{"Ketchup", 4, 2.0}));
    EXPECT_EQ(sauces.value("val:mayo"), (ReportOptionAgg{"Mayo", 1, 0.2}));
    EXPECT_EQ(aggregate.optionsByGroup.value("Autres options").value("option"), (ReportOptionAgg{"Option", 1, 1.0}));
    // Products first, 20 + 4 + 10, then options, 2.0 + 1.0 + 0.2, which makes 37.2.
    EXPECT_DOUBLE_EQ(aggregate.itemsTotal, 20 + 4 + 10 + 2.0 + 1.0 + 0.2);
    // Unpaid: status 0 only.
    EXPECT_DOUBLE_EQ(ReportsState::unpaidAmount(orders), 99);

    ReportAggregate previous;
    // Indexing creates an empty group, and its name alone is enough for the group to be listed.
    previous.optionsByGroup["boissons"];
    previous.optionsByGroup["Sauces"];
    const QStringList groups = ReportsState::optionGroupsOf(aggregate, previous);
    // The groups of both periods, each once, sorted without regard to case: otherwise "boissons"
    // would come after "Sauces".
    EXPECT_EQ(groups, (QStringList{"Autres options", "boissons", "Sauces"}));
    EXPECT_EQ(ReportsState::keptOptionGroup(groups, QStringLiteral("Sauces")), QStringLiteral("Sauces"));
    // A selected group that no longer exists gives way to the first one, and to an empty name when
    // there is none.
    EXPECT_EQ(ReportsState::keptOptionGroup(groups, QStringLiteral("Desserts")), QStringLiteral("Autres options"));
    EXPECT_EQ(ReportsState::keptOptionGroup({}, QStringLiteral("Desserts")), QString());
}

TEST(ReportRules, TheServerFiguresOfTheDashboard)
{
    P4VDashboardResult dashboard;
    // A dashboard without reports or cards leaves every figure unset.
    EXPECT_EQ(ReportsState::serverFiguresOf(dashboard), ReportServerFigures{});

    dashboard.reports.hasLosses = true;
    dashboard.reports.losses = 12.5;
    dashboard.reports.lossesTrendClass = QStringLiteral("down");
    dashboard.reports.lossesTrendPct = QStringLiteral("7");
    ReportServerFigures figures = ReportsState::serverFiguresOf(dashboard);
    EXPECT_EQ(figures.lossesValue, 12.5);
    EXPECT_TRUE(figures.hasLossesTrend);
    // The summary sends the percentage as text, and it goes through the same reading as the cards'
    // trends.
    EXPECT_EQ(figures.lossesTrend, (ReportTrend{"down", 7}));
    // The summary sets only the losses; the sales stay unset, not 0.
    EXPECT_FALSE(figures.salesValue);

    // A "losses" card gives the trend; the summary's value stays first. Later cards override trends.
    dashboard.miniCards = {P4VDashboardMiniCard{" Sales ", "Ventes", 100, "up", "4"},
                           P4VDashboardMiniCard{"losses", "Pertes", 30, "up", "9"},
                           P4VDashboardMiniCard{"sales", "Ventes", 120, "flat", "0"}};
    figures = ReportsState::serverFiguresOf(dashboard);
    // The last sales card wins with 120.
    EXPECT_EQ(figures.salesValue, 120);
    EXPECT_EQ(figures.salesTrend, ReportTrend{});
    // A "flat" card gives an empty trend but still marks it as known, so the flag tells "no
    // change" from "nothing received".
    EXPECT_TRUE(figures.hasSalesTrend);
    // The card's 30 does not replace the summary's 12.5, whereas its trend, up 9, does replace the
    // summary's down 7.
    EXPECT_EQ(figures.lossesValue, 12.5);
    EXPECT_EQ(figures.lossesTrend, (ReportTrend{"up", 9}));
}
