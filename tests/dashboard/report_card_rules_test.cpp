// The rules of the reports page's cards: sales channels and preparation times, the product and
// option tables, the rayon cells, the losses chart's geometry and the vendor site of the logo.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "core/vendor_site.h"
#include "dashboard/report_losses_chart.h"
#include "dashboard/reports_state.h"

namespace {

// Only the fields the channel rules read are set. Paid defaults to 1, the status counted as
// revenue, so a test passes 0 to get an order that must stay out of it.
Order channelOrder(std::int64_t id, const QString &type, const QString &mode, double amount, std::int64_t paid = 1)
{
    Order o;
    o.id = id;
    o.type = type;
    o.mode = mode;
    o.amount = amount;
    o.paymentStatus = paid;
    return o;
}

// An id of 0 or a blank uuid is allowed on purpose: it shows what the rules fall back on to
// identify the store.
P4VVirtualRestaurant store(std::int64_t id, const QString &uuid, const QString &name, const QString &platform = "uber")
{
    P4VVirtualRestaurant s;
    s.id = id;
    s.brandUuid = uuid;
    s.name = name;
    s.platform = platform;
    return s;
}

// Keeps the order of the rows, so comparing the result with a list checks the sort as well as the
// content.
QStringList labels(const QList<ReportPlatformCardRow> &rows)
{
    QStringList out;
    for (const ReportPlatformCardRow &row : rows)
        out << row.visual.label;
    return out;
}

// The pointer goes into the caller's rows and is valid only as long as they live. It is null when
// no row has that key, and the tests below dereference it directly, so they must ask for a key
// that exists.
const ReportPlatformCardRow *rowOf(const ReportPlatformAndPrepRows &rows, const QString &key)
{
    for (const ReportPlatformCardRow &row : rows.platforms) {
        if (row.visual.key == key)
            return &row;
    }
    return nullptr;
}

// Same lifetime rule as rowOf. Here null is also an expected answer: PreparationRows uses it to
// show that a row was cut.
const ReportPrepCardRow *prepOf(const ReportPlatformAndPrepRows &rows, const QString &key)
{
    for (const ReportPrepCardRow &row : rows.preparation) {
        if (row.visual.key == key)
            return &row;
    }
    return nullptr;
}

} // namespace

TEST(ReportCardRules, DurationsAndTimesOfDay)
{
    // Minutes never roll over into hours: 4500 s is 75 × 60, so it reads "75m00s". Seconds are
    // padded to two digits and a negative duration is shown as zero.
    const struct {
        std::int64_t seconds;
        const char *text;
    } durations[] = {{-3, "0m00s"}, {0, "0m00s"}, {545, "9m05s"}, {4500, "75m00s"}, {86280, "1438m00s"}};
    for (const auto &d : durations)
        EXPECT_EQ(ReportsState::formatDuration(d.seconds), QString::fromLatin1(d.text)) << d.seconds;

    // A bare time of day borrows the anchor's date. With the anchor at noon, 12:09 stays on May 1,
    // while 11:58 and 9:05:30 fall before noon and move to May 2.
    const QDateTime anchor(QDate(2024, 5, 1), QTime(12, 0));
    // A full date and time needs no anchor.
    EXPECT_EQ(ReportsState::parseDateOrTimeWithAnchor("2024-05-02 08:00:00", std::nullopt),
              QDateTime(QDate(2024, 5, 2), QTime(8, 0)));
    EXPECT_EQ(ReportsState::parseDateOrTimeWithAnchor(" 12:09 ", anchor), QDateTime(QDate(2024, 5, 1), QTime(12, 9)));
    EXPECT_EQ(ReportsState::parseDateOrTimeWithAnchor("11:58", anchor), QDateTime(QDate(2024, 5, 2), QTime(11, 58)));
    EXPECT_EQ(ReportsState::parseDateOrTimeWithAnchor("9:05:30", anchor), QDateTime(QDate(2024, 5, 2), QTime(9, 5, 30)));
    // "12:5" is refused because minutes need two digits, and "25:00" because the hour is out of
    // range.
    for (const char *none : {"", "midi", "25:00", "12:5"})
        EXPECT_FALSE(ReportsState::parseDateOrTimeWithAnchor(QString::fromLatin1(none), anchor)) << none;
    // Without an anchor a bare time has no date to attach to, so nothing is returned rather than a
    // guess at today.
    EXPECT_FALSE(ReportsState::parseDateOrTimeWithAnchor("12:00", std::nullopt));

    Order o;
    // dateEnvoi is the start and also the anchor of a bare datePreparation: 12:00 to 12:09 is 9 ×
    // 60 = 540 s.
    o.dateEnvoi = "2024-05-01 12:00:00";
    o.datePreparation = "12:09";
    EXPECT_EQ(ReportsState::prepSecondsFromOrderDates(o), 540);
    o.datePreparation = "11:58";
    // 11:58 is read as the next day, so the span is a full day less two minutes: 86400 - 120 =
    // 86280.
    EXPECT_EQ(ReportsState::prepSecondsFromOrderDates(o), 86280);
    // A full date is taken as written and is not moved to the next day, so the negative span gives
    // no duration.
    o.datePreparation = "2024-05-01 11:00:00"; // before the start
    EXPECT_FALSE(ReportsState::prepSecondsFromOrderDates(o));
    o.dateEnvoi = "12:00"; // a time of day alone has no anchor
    o.datePreparation = "12:09";
    EXPECT_FALSE(ReportsState::prepSecondsFromOrderDates(o));
}

TEST(ReportCardRules, PlatformClientNames)
{
    // The cases fix the order of the lookup: the top-level name comes before display_name, then
    // the customer object is searched, where display_name serves once name and full_name are
    // empty. A blank string counts as missing and the result is trimmed. Text that is malformed or
    // has another shape gives an empty name, not an error.
    const struct {
        const char *json;
        const char *name;
    } cases[] = {
        {R"({"name":" Léa ","display_name":"X"})", "Léa"},
        {R"({"name":"","display_name":"Bastille"})", "Bastille"},
        {R"({"name":"  ","customer":{"full_name":" Canal Wok "}})", "Canal Wok"},
        {R"({"customer":{"name":"","full_name":"","display_name":"Nom"}})", "Nom"},
        {R"({"customer":"Léa"})", ""},
        {R"(["Léa"])", ""},
        {"{broken", ""},
        {"   ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReportsState::extractPlatformClientName(QString::fromUtf8(c.json)), QString::fromUtf8(c.name)) << c.json;
}

// One fixture covers each way an order reaches a row: by mode, by type, by store uuid, by client
// name, by integrator, or not at all.
TEST(ReportCardRules, ChannelRowsSharesTrendsAndBrands)
{
    // The first store can be found by id and uuid, the second only by its name.
    const QList<P4VVirtualRestaurant> stores{store(3, "UUID-B", "Bastille Burgers", "deliveroo"),
                                             store(0, " ", "Canal Wok"), store(0, "", " ")};
    QList<Order> current{channelOrder(1, "caisse", "ae", 30), channelOrder(2, "caisse", "sp", 30),
                         channelOrder(3, "ubereats", "dbu", 10), channelOrder(4, "web", "del", 10),
                         channelOrder(5, "quivane", "sp", 5)};
    Order deliveroo = channelOrder(6, "deliveroo", "dbd", 20);
    // Padding and lower case differ from the store's "UUID-B", so the match has to trim and ignore
    // case.
    deliveroo.restaurantUuid = " uuid-b ";
    Order byClient = channelOrder(7, "uber", "dbu", 8);
    // No uuid here: the store is found through the name inside the client JSON, again whatever the
    // case.
    byClient.platformClient = R"({"customer":{"full_name":"CANAL WOK"}})";
    Order unmatched = channelOrder(8, "uber", "dbu", 40);
    // A name that fits no store keeps the order out of the brand rows.
    unmatched.restaurantName = "Ailleurs";
    Order integrator = channelOrder(9, "externe", "sp", 12);
    integrator.integratorId = 7;
    integrator.logoUrl = " https://cdn.example/i7.png ";
    // The last order is unpaid. If its 99 were counted, the "ae" row would hold 129 instead of 30
    // and its share below would not be 18.
    current << deliveroo << byClient << unmatched << integrator << channelOrder(10, "caisse", "ae", 99, 0);
    double revenue = 0;
    // Paid amounts only: 30 + 30 + 10 + 10 + 5 + 20 + 8 + 40 + 12 = 165, the divisor of every
    // share.
    for (const Order &o : current)
        revenue += o.paymentStatus == 1 ? o.amount : 0;
    // Half of the current "ae" revenue and exactly the current "sp" revenue, which gives one rise
    // and one unchanged row.
    const QList<Order> previous{channelOrder(20, "caisse", "ae", 15), channelOrder(21, "caisse", "sp", 30)};

    // The first pair of lists feeds the revenue and the second the preparation times. They are the
    // same here; PreparationRows passes different ones.
    const ReportPlatformAndPrepRows rows = ReportsState::buildPlatformAndPrepRows(
        revenue, current, previous, current, previous, stores, "https://site.example/shared_restaurants/images/logo-uber.png");
    // Five channels, two stores (the third has no identity), one integrator; sorted by share,
    // revenue, then label.
    EXPECT_EQ(labels(rows.platforms),
              (QStringList{"A emporter", "Sur place", "Uber Eats \"Bastille Burgers\"", QString::fromUtf16(u"Intégration #7"),
                           "Livraison", "Site de commandes", "Uber Eats \"Canal Wok\"", "Borne de commandes"}));
    // "ubereats" goes by its mode; the unmatched Uber order is in no row but in the revenue.
    EXPECT_DOUBLE_EQ(rowOf(rows, "livraison")->revenue, 10);
    EXPECT_EQ(rowOf(rows, "ae")->share, 18); // 30 / 165
    // 30 against 15 is a rise of 100 %.
    EXPECT_EQ(rowOf(rows, "ae")->trend, (ReportTrend{"up", 100}));
    // 30 in both periods: an unchanged amount gives an empty trend, not a zero one.
    EXPECT_EQ(rowOf(rows, "sp")->trend, ReportTrend{});
    // A brand key ends with the store's id, or with its name when the id is 0 and the uuid is
    // blank, as for Canal Wok.
    EXPECT_DOUBLE_EQ(rowOf(rows, "brand_3")->revenue, 20);
    EXPECT_DOUBLE_EQ(rowOf(rows, "brand_Canal Wok")->revenue, 8);
    // The logo address passed as the last argument reaches the brand rows, which also carry the
    // path of a bundled image.
    EXPECT_EQ(rowOf(rows, "brand_3")->visual.imageUrl, "https://site.example/shared_restaurants/images/logo-uber.png");
    EXPECT_EQ(rowOf(rows, "brand_3")->visual.asset, "assets/images/logo-uber.png");
    // An integrator's row takes its logo from the order, trimmed.
    EXPECT_EQ(rowOf(rows, "external_7")->visual.imageUrl, "https://cdn.example/i7.png");
    std::int64_t shares = 0;
    for (const ReportPlatformCardRow &row : rows.platforms)
        shares += row.share;
    // The rows hold 125 of the 165, since the unmatched 40 belongs to none of them, so the shares
    // cannot add up to 100.
    EXPECT_LT(shares, 100);

    // Equal share and revenue: by label.
    const ReportPlatformAndPrepRows empty = ReportsState::buildPlatformAndPrepRows(0, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(labels(empty.platforms), (QStringList{"A emporter", "Borne de commandes", "Livraison", "Site de commandes", "Sur place"}));
    EXPECT_EQ(empty.preparation.size(), 5);
}

// Unpaid orders count for preparation times although they bring no revenue, and the preparation
// list is capped while the platform list is not.
TEST(ReportCardRules, PreparationRows)
{
    Order unpaid = channelOrder(1, "caisse", "sp", 10, 0);
    unpaid.dateEnvoi = "2024-05-01 12:00:00";
    // Anchored on the start above, this gives 540 s; the paid order below gives 601 s.
    unpaid.datePreparation = "12:09";
    Order paid = channelOrder(2, "caisse", "sp", 10);
    paid.dateEnvoi = "2024-05-01 13:00:00";
    paid.datePreparation = "2024-05-01 13:10:01";
    Order before = channelOrder(3, "caisse", "ae", 10);
    before.dateEnvoi = "2024-04-30 12:00:00";
    // 300 s in the previous period, on another channel than the current orders.
    before.datePreparation = "12:05";
    QList<P4VVirtualRestaurant> stores;
    // Forty brands fill the preparation list by themselves, which leaves no place for the
    // channels.
    for (int i = 1; i <= 40; ++i)
        stores << store(i, QStringLiteral("u%1").arg(i), QStringLiteral("Store %1").arg(i));
    // The unpaid order is only in the second pair of lists, the one read for preparation.
    const ReportPlatformAndPrepRows rows
        = ReportsState::buildPlatformAndPrepRows(10, {paid}, {before}, {unpaid, paid}, {before}, stores, {});
    // Brands first, at most 40 rows; every platform row stays.
    ASSERT_EQ(rows.preparation.size(), 40);
    EXPECT_EQ(rows.preparation.first().visual.key, "brand_1");
    // "sp" has real times in this period and is still cut, because brands go first.
    EXPECT_EQ(prepOf(rows, "sp"), nullptr);
    // 40 brands and 5 channels.
    EXPECT_EQ(rows.platforms.size(), 45);

    // The same orders without stores, so the channel rows become visible.
    const ReportPlatformAndPrepRows few = ReportsState::buildPlatformAndPrepRows(10, {paid}, {before}, {unpaid, paid}, {before}, {}, {});
    EXPECT_EQ(prepOf(few, "sp")->average, 571); // (540 + 601) / 2 = 570.5
    // The change is a difference in seconds, not a percentage. "sp" has no time in the previous
    // period, which counts as 0: 571 - 0.
    EXPECT_EQ(prepOf(few, "sp")->change, 571);
    // No current order has a time on this channel, so the average is 0 and the change is 0 - 300.
    EXPECT_EQ(prepOf(few, "ae")->average, 0);
    EXPECT_EQ(prepOf(few, "ae")->change, -300); // shown "-5m00s"
}

TEST(ReportCardRules, ProductTablesTopFortyAndShares)
{
    ReportAggregate current;
    ReportAggregate previous;
    // 45 products worth 100 to 144, named P00 to P44 so that the name tells the rank. Together
    // they are worth 5490.
    for (int i = 0; i < 45; ++i) {
        ReportProductAgg product;
        product.quantity = 1;
        product.value = 100 + i;
        product.valueByBucket["caisse"] = 100 + i;
        product.quantityByBucket["caisse"] = 1;
        current.products.insert(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), product);
        current.itemsTotal += product.value;
    }
    // Sold through a bucket that has no column of its own in the table.
    ReportProductAgg web;
    web.quantity = 3;
    web.value = 500;
    web.valueByBucket["web"] = 500;
    web.quantityByBucket["web"] = 3;
    current.products.insert("Web seul", web);
    current.itemsTotal += 500;
    // Half of the value sits in "external", which also has no column: it counts in the total of
    // 400 but not in the divisor of the bucket shares.
    ReportProductAgg mixed;
    mixed.quantity = 4;
    mixed.value = 400;
    mixed.valueByBucket["caisse"] = 100;
    mixed.valueByBucket["uber"] = 100;
    mixed.valueByBucket["external"] = 200;
    mixed.quantityByBucket["caisse"] = 1;
    current.products.insert("Mixte", mixed);
    current.itemsTotal += 400;
    // The same product with the same figures, but in a period worth 400 in all: its amounts do not
    // move while its share of the period does.
    ReportProductAgg mixedBefore = mixed;
    previous.products.insert("Mixte", mixedBefore);
    previous.itemsTotal = 400;

    const QList<ReportProductRow> rows = ReportsState::productRows(current, previous);
    // 47 products are cut to 40 after sorting by value: the two below plus 38 of the numbered
    // ones, P44 down to P07.
    ASSERT_EQ(rows.size(), 40);
    EXPECT_EQ(rows[0].name, "Web seul");
    EXPECT_EQ(rows[1].name, "Mixte");
    EXPECT_EQ(rows[2].name, "P44");
    // Column 0 is the overall figure, and columns 1 to 3 are caisse, uber and deliveroo.
    EXPECT_EQ(rows.last().name, "P07"); // P00..P06 left out
    // Sold only on the ordering site: real totals, nothing in the shown buckets.
    EXPECT_EQ(rows[0].totals[0].text, "500.00€");
    // A product absent from the previous period counts as a rise of 100 %.
    EXPECT_EQ(rows[0].totals[0].trend, (ReportTrend{"up", 100}));
    EXPECT_EQ(rows[0].totals[1], (ReportCell{{}, "0.00€"}));
    EXPECT_EQ(rows[0].quantities[2], (ReportCell{{}, "0"}));
    EXPECT_EQ(rows[0].percentages[3], (ReportCell{{}, "0%"}));
    // Bucket shares over caisse + uber + deliveroo; the total over the period's items value.
    EXPECT_EQ(rows[1].percentages[1].text, "50%");
    EXPECT_EQ(rows[1].percentages[2].text, "50%");
    EXPECT_EQ(rows[1].percentages[3].text, "0%");
    EXPECT_EQ(rows[1].percentages[1].trend, ReportTrend{}); // same share as before: no badge
    EXPECT_EQ(rows[1].totals[0].trend, ReportTrend{});
    // 400 of 6390 is 6.26 %, shown as 6 %. It was 100 % of the previous period, hence the downward
    // trend.
    const std::int64_t total = ReportsState::roundedWhole(400 / current.itemsTotal * 100);
    EXPECT_EQ(rows[1].percentages[0].text, QString::number(total) + "%");
    EXPECT_EQ(rows[1].percentages[0].trend.trendClass, "down");

    EXPECT_TRUE(ReportsState::productRows({}, {}).isEmpty());
    // Halves round away from zero on both sides.
    EXPECT_EQ(ReportsState::roundedWhole(12.5), 13);
    EXPECT_EQ(ReportsState::roundedWhole(-2.5), -3);
}

TEST(ReportCardRules, OptionsOfAGroup)
{
    ReportAggregate current;
    ReportAggregate previous;
    // Each entry holds a label, a quantity and a value. The values add up to 6.00, the divisor of
    // the shares.
    current.optionsByGroup["Sauces"] = {{"uuid:a", {"Ketchup", 3, 1.5}},
                                        {"uuid:b", {"  ", 3, 3.0}},
                                        {"uuid:c", {"Mayo", 3, 1.5}},
                                        {"uuid:d", {"Aïoli", 5, 0.0}}};
    previous.optionsByGroup["Sauces"] = {{"uuid:a", {"Ketchup", 1, 1.5}}};
    previous.optionsByGroup["Cuisson"] = {{"val:bleu", {"Bleu", 1, 0}}};
    const QList<ReportOptionRow> rows = ReportsState::optionRows(current, previous, "Sauces");
    ASSERT_EQ(rows.size(), 4);
    // Rows go by quantity first, so Aïoli leads although it is worth nothing.
    EXPECT_EQ(rows[0], (ReportOptionRow{QString::fromUtf16(u"x5 Aïoli"), {}, "0.00€", "0%"}));
    // A blank label is shown as "Option". With a quantity of 3 like the next two rows, its higher
    // value puts it ahead; 3.00 of 6.00 is 50 %.
    EXPECT_EQ(rows[1], (ReportOptionRow{"x3 Option", {"up", 100}, "3.00€", "50%"}));
    EXPECT_EQ(rows[2].text, "x3 Ketchup"); // equal quantity and value: by key
    // The trend compares values, not quantities: 1.50 both times, although three were sold instead
    // of one.
    EXPECT_EQ(rows[2].trend, ReportTrend{});
    EXPECT_EQ(rows[2].share, "25%");
    EXPECT_EQ(rows[3].text, "x3 Mayo");
    // A group with options only in the previous period, or no group: no rows.
    EXPECT_TRUE(ReportsState::optionRows(current, previous, "Cuisson").isEmpty());
    EXPECT_TRUE(ReportsState::optionRows(current, previous, "").isEmpty());
    // All worth 0: every share 0 %.
    current.optionsByGroup["Zero"] = {{"a", {"A", 1, 0}}, {"b", {"B", 2, 0}}};
    for (const ReportOptionRow &row : ReportsState::optionRows(current, previous, "Zero"))
        EXPECT_EQ(row.share, "0%");
}

TEST(ReportCardRules, RayonCells)
{
    // Values come as text or as numbers, and the fixture also holds an entry that is no object and
    // a metric that is no list.
    const boost::json::object rayon = boost::json::parse(R"({
        "name":"Burgers","color":"rouge",
        "sales":[{"value":"12.346","direction":"up","change":"+12 %"},{"value":0,"direction":"flat","change":"5"},7],
        "share":[{"value":12.5,"direction":"danger","change":"3"}],
        "qty":"broken"})").as_object();
    const QList<ReportCell> sales = ReportsState::rayonCells(rayon, "sales", 3);
    ASSERT_EQ(sales.size(), 3);
    // The text "12.346" is read as a number and rounded to cents, and only the whole number of
    // "+12 %" is kept.
    EXPECT_EQ(sales[0], (ReportCell{{"up", 12}, "12.35€"}));
    // A "flat" direction drops the badge whatever the change says.
    EXPECT_EQ(sales[1], (ReportCell{{}, "0.00€"}));
    EXPECT_EQ(sales[2], (ReportCell{{}, "0.00€"})); // not a map: an empty one
    // "danger" is read as a fall, and 12.5 rounds up to 13.
    EXPECT_EQ(ReportsState::rayonCells(rayon, "share", 1), (QList<ReportCell>{{{"down", 3}, "13%"}}));
    // A missing or malformed list: one blank cell per column.
    EXPECT_EQ(ReportsState::rayonCells(rayon, "qty", 3), QList<ReportCell>(3));
    EXPECT_EQ(ReportsState::rayonCells(boost::json::object{}, "qty", 2), QList<ReportCell>(2));
    // Quantities are whole numbers without a unit; 2.5 rounds up.
    EXPECT_EQ(ReportsState::rayonMetricCell("qty", boost::json::parse(R"({"value":2.5})")).text, "3");
}

TEST(ReportCardRules, LossesChartGeometry)
{
    // The numbers of amounts and of days are separate arguments, so that a test can make them
    // disagree. The days run from March 1, 2025.
    const auto breakdownsOf = [](QList<double> losses, qsizetype days, std::int64_t periodDays) {
        ReportBreakdowns b;
        b.losses = std::move(losses);
        for (qsizetype i = 0; i < days; ++i)
            b.days << QDateTime(QDate(2025, 3, 1).addDays(i), QTime(0, 0));
        b.lossPeriodDays = periodDays;
        return b;
    };
    // Not usable: absent, 0 days, fewer than 2n amounts, days of another length.
    ReportBreakdowns absent = breakdownsOf({}, 14, 7);
    // An absent list is not the same as an empty one, so the optional itself is cleared.
    absent.losses.reset();
    EXPECT_FALSE(ReportLossesChart::of(absent).usable);
    EXPECT_FALSE(ReportLossesChart::of(breakdownsOf(QList<double>(14, 1), 14, 0)).usable);
    EXPECT_FALSE(ReportLossesChart::of(breakdownsOf(QList<double>(13, 1), 13, 7)).usable);
    EXPECT_FALSE(ReportLossesChart::of(breakdownsOf(QList<double>(14, 1), 15, 7)).usable);

    // 16 days with a period of 7: the last seven, 9 to 15, are the current period, 2 to 8 the
    // previous one, and 0 and 1 belong to neither.
    QList<double> amounts(16, 0.0);
    amounts[0] = 999; // before both periods: out of the scale
    amounts[9] = 10;  // current period, day 0
    amounts[15] = 2;
    amounts[4] = 40;  // previous period, day 2
    const ReportLossesChart chart = ReportLossesChart::of(breakdownsOf(amounts, 16, 7));
    ASSERT_TRUE(chart.usable);
    EXPECT_EQ(chart.current, 9);
    // One scale serves both periods, so the 40 of the previous one sets it, and the 999 outside
    // them does not.
    EXPECT_DOUBLE_EQ(chart.scaleMax, 40);
    // The total covers the current period only: 10 + 2.
    EXPECT_DOUBLE_EQ(chart.total, 12);
    // 24 px at the bottom go to the labels, which leaves 100 px for the bars.
    const QList<ReportLossesChart::Bar> bars = chart.bars(QSizeF(700, 124));
    ASSERT_EQ(bars.size(), 14);
    // Bars come in pairs, previous then current: day d has its bars at 2d and 2d + 1.
    EXPECT_EQ(bars[0].index, 2);
    EXPECT_EQ(bars[1].index, 9);
    // 10 / 40 of the 100 px.
    EXPECT_DOUBLE_EQ(bars[1].rect.height(), 100 * 0.25);
    EXPECT_DOUBLE_EQ(bars[4].rect.height(), 100); // day 2 of the previous period: the maximum
    EXPECT_DOUBLE_EQ(bars[5].rect.height(), 5);
    // 5 px by proportion, raised to the minimum for a day with a loss so that it stands out from
    // the 5 px stub of a day without one.
    EXPECT_DOUBLE_EQ(bars[13].rect.height(), 12); // 2 / 40 is under 12 %
    EXPECT_DOUBLE_EQ(bars[2].rect.height(), 5);   // no loss: a stub
    // Bars stand on the top edge of the label strip.
    EXPECT_DOUBLE_EQ(bars[1].rect.bottom(), 100);
    // The gap is 2 px when a day has 100 px, as here, or 20 px, as on the next line, and narrows
    // to 1.8 px when a day has only 10.
    EXPECT_DOUBLE_EQ(chart.gap(700), 2);
    EXPECT_DOUBLE_EQ(ReportLossesChart::of(breakdownsOf(QList<double>(60, 0), 60, 30)).gap(600), 2);
    EXPECT_DOUBLE_EQ(chart.gap(70), 1.8);
    // Seven days: a label over five days naming the third, one over two naming the last.
    const QList<ReportLossesChart::Label> labels = chart.labels(QSizeF(700, 124));
    ASSERT_EQ(labels.size(), 2);
    // Each day is 100 px wide. The first label covers 500 px and names index 9 + 2 = 11; the
    // second takes the remaining 200 px and names index 15.
    EXPECT_EQ(labels[0], (ReportLossesChart::Label{11, QRectF(0, 100, 500, 24)}));
    EXPECT_EQ(labels[1], (ReportLossesChart::Label{15, QRectF(500, 100, 200, 24)}));
    // The index counts from the first day received, so 9 is March 1 plus nine days.
    EXPECT_EQ(chart.tooltip(9), QString::fromUtf16(u"10/03/2025 · 10.00€"));
    // All zero: 2n stubs of 5 px.
    for (const auto &bar : ReportLossesChart::of(breakdownsOf(QList<double>(14, 0), 14, 7)).bars(QSizeF(300, 208)))
        EXPECT_DOUBLE_EQ(bar.rect.height(), 5);
}

TEST(ReportCardRules, TheLogoComesFromTheVendorSite)
{
    // A value inherited from the environment would replace the address derived from the API, so it
    // is cleared first.
    qunsetenv("P4V_VENDOR_SITE_URL");
    // Scheme, host and port are kept, while the API's own path and query are dropped.
    EXPECT_EQ(p4vVendorSitePage("https://api.example:8443/admin/mobile_api?x=1", "/shared_restaurants/images/logo-uber.png"),
              QUrl("https://api.example:8443/shared_restaurants/images/logo-uber.png"));
    // The variable wins over the API address. It is trimmed, its path is kept, and its final slash
    // does not double the one that starts the page.
    qputenv("P4V_VENDOR_SITE_URL", " https://www.example/site/ ");
    EXPECT_EQ(p4vVendorSitePage("https://api.example/admin", "/cgu"), QUrl("https://www.example/site/cgu"));
    // The environment belongs to the whole process, so it is cleared again for the tests that run
    // after this one.
    qunsetenv("P4V_VENDOR_SITE_URL");
}
