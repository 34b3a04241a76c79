// The home page's rules without widgets: trend and money texts, module switches, widths and
// grids, mini cards, alert pieces, card texts, chart geometry and the ticket print plan.
#include <gtest/gtest.h>

#include <cmath>

#include <boost/json.hpp>

#include "dashboard/card_kit_rules.h"
#include "dashboard/chart_rules.h"
#include "dashboard/dashboard_actions.h"
#include "dashboard/dashboard_rules.h"

namespace json = boost::json;

namespace {

// Keys go through fromLatin1, so they must stay plain ASCII. An empty list gives an empty map, and
// the cases below rely on that: an absent switch is not the same as one set to false.
P4VBoolMap flags(std::initializer_list<std::pair<const char *, bool>> entries)
{
    P4VBoolMap map;
    for (const auto &[key, value] : entries)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

// Fills just the three fields the tests vary; the rest keep their defaults, so a test that needs a
// trend class sets it on the returned card itself.
P4VDashboardMiniCard mini(const char *key, double value = 0, const char *label = "")
{
    P4VDashboardMiniCard card;
    card.key = QString::fromUtf8(key);
    card.value = value;
    card.label = QString::fromUtf8(label);
    return card;
}

// Flattens a line to its texts in order, so a whole split compares in one go. Emphasis and tap
// actions are lost here and are checked by index where they matter.
QStringList pieceTexts(const DashboardAlertLine &line)
{
    QStringList texts;
    for (const DashboardAlertPiece &piece : line.pieces)
        texts << piece.text;
    return texts;
}

} // namespace

TEST(DashboardKit, TrendTexts)
{
    struct Case {
        const char *trendClass;
        const char *percent;
        const char *expected;
    };
    // The arrow comes from the class alone and the sign of the figure is dropped: "-2.5" with
    // "down" becomes 2.5, rounds to 3 and reads ↓3%. A comma counts as the decimal point, so "12,4
    // %" is 12.4 and gives 12. A figure of zero, or as good as zero, gives no text at all, not
    // even an arrow. "1e3" is read as 1000, while "1e30" stays as written.
    const Case cases[] = {
        {"up", "12,4 %", "↑12%"},
        {"down", "−7.5", "↓8%"}, // typographic minus
        {"flat", "3", "3%"},
        {" UP ", "+2.5%", "↑3%"}, // halves away from zero
        {"down", "-2.5", "↓3%"},
        {"up", "0,00004", ""},
        {"up", "0%", ""},
        {"up", "0.0", ""},
        {"up", "", ""},
        {"up", "n/a", "↑n/a%"},
        // Not numbers: the text as written, its minus signs dropped.
        {"up", "inf", "↑inf%"},
        {"down", "-Infinity", "↓Infinity%"},
        {"up", "NaN", "↑NaN%"},
        {"up", "1e30", "↑1e30%"},
        {"up", "1e3", "↑1000%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dashboardTrendText(QString::fromUtf8(c.trendClass), QString::fromUtf8(c.percent)), QString::fromUtf8(c.expected))
            << c.trendClass << " " << c.percent;
}

TEST(DashboardKit, ColoursAndIcons)
{
    // Class names match whatever their case and surrounding spaces. The comparison uses rgba()
    // because the constants are raw colour values.
    EXPECT_EQ(dashboardTrendColor(QStringLiteral(" Up")).rgba(), kDashboardGreen);
    EXPECT_EQ(dashboardTrendColor(QStringLiteral("down")).rgba(), kDashboardRed);
    EXPECT_EQ(dashboardTrendColor(QStringLiteral("flat")).rgba(), kDashboardNeutral);
    // The inverted colours serve figures where a rise is bad news, such as the losses mini card
    // checked further down.
    EXPECT_EQ(dashboardTrendColorInverted(QStringLiteral("up")).rgba(), kDashboardRed);
    EXPECT_EQ(dashboardTrendColorInverted(QStringLiteral("DOWN")).rgba(), kDashboardGreen);
    EXPECT_EQ(dashboardToneColor(QStringLiteral("success")).rgba(), kDashboardGreen);
    EXPECT_EQ(dashboardToneColor(QStringLiteral("down")).rgba(), kDashboardRed);
    EXPECT_EQ(dashboardToneColor(QStringLiteral("info")).rgba(), kDashboardOrange);
    // Icon names are trimmed and matched without regard to case. A name that is not known still
    // gets a glyph, 0xE001, so a card is never left without an icon code.
    EXPECT_EQ(dashboardIcon(QStringLiteral(" X-Circle ")).codePoint, 0xE01F);
    EXPECT_EQ(dashboardIcon(QStringLiteral("thermometer")).codePoint, 0xE06A);
    EXPECT_EQ(dashboardIcon(QStringLiteral("unknown")).codePoint, 0xE001);
    EXPECT_EQ(dashboardAlertIconSize(dashboardSizeClassFor(false, true)), 16);
    EXPECT_EQ(dashboardAlertIconSize(dashboardSizeClassFor(true, true)), 20);
    EXPECT_EQ(dashboardCardRadius(dashboardSizeClassFor(false, true)), 13);
}

TEST(DashboardKit, Money)
{
    struct Case {
        double amount;
        const char *rounded;
        const char *cut;
    };
    // Each amount runs through both the rounding and the cutting formatter. For 0.999 they part:
    // 1.00€ against 0.99€. Cutting 100 × 0.29 directly would yield 28 cents, so the cut has to
    // allow for binary error. An amount that ends at zero carries no minus sign, as -0.001 shows,
    // and NaN or infinity prints as 0.00€ instead of reaching the page.
    const Case cases[] = {
        {12.5, "12.50€", "12.50€"},
        {0.999, "1.00€", "0.99€"},
        {0.29, "0.29€", "0.29€"}, // 100 × 0.29 is 28.999… in binary
        {0.125, "0.13€", "0.12€"}, // a true tie goes away from zero
        {-0.125, "-0.13€", "-0.12€"},
        {1.005, "1.00€", "1.00€"}, // stored just below 1.005
        {12.349, "12.35€", "12.34€"},
        {-12.349, "-12.35€", "-12.34€"},
        {0.0, "0.00€", "0.00€"},
        {-0.001, "0.00€", "0.00€"},
        {1234567.891, "1234567.89€", "1234567.89€"},
        {std::nan(""), "0.00€", "0.00€"},
        {INFINITY, "0.00€", "0.00€"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dashboardMoney(c.amount), QString::fromUtf8(c.rounded)) << c.amount;
        EXPECT_EQ(dashboardMoneyNoRound(c.amount), QString::fromUtf8(c.cut)) << c.amount;
    }
}

TEST(DashboardRules, ModuleSwitchesTheResultOverridesTheUser)
{
    const QString key = QStringLiteral("module_pointage");
    struct Case {
        P4VBoolMap result;
        P4VBoolMap user;
        bool allowed;
    };
    // The result's entry decides when it has one, then the user's, and with neither the module is
    // on. The last row shows that a switch for another module has no effect.
    const Case cases[] = {
        {flags({{"module_pointage", false}}), flags({{"module_pointage", true}}), false},
        {flags({{"module_pointage", true}}), flags({{"module_pointage", false}}), true},
        {flags({}), flags({{"module_pointage", false}}), false},
        {flags({}), flags({}), true},
        {flags({{"module_other", false}}), flags({}), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dashboardModuleAllowed(c.result, c.user, key), c.allowed);

    // Two switches must both be on: module_haccp, looked up in the result and then the user's map,
    // and page_hygiene. Each counts as on when absent, so empty maps allow the cards.
    EXPECT_TRUE(dashboardHaccpCardsAllowed(flags({}), flags({})));
    EXPECT_FALSE(dashboardHaccpCardsAllowed(flags({{"module_haccp", true}}), flags({{"page_hygiene", false}})));
    // page_hygiene is read from the user's map only.
    EXPECT_TRUE(dashboardHaccpCardsAllowed(flags({{"page_hygiene", false}}), flags({})));
    EXPECT_FALSE(dashboardHaccpCardsAllowed(flags({{"module_haccp", false}}), flags({{"module_haccp", true}})));
}

TEST(DashboardRules, WidthClassesAndGrids)
{
    // 768 itself is still narrow, and 940 is already wide. The flag forces narrow whatever the
    // width, even at 1400.
    EXPECT_EQ(dashboardWidthClass(700, false), DashboardWidthClass::narrow);
    EXPECT_EQ(dashboardWidthClass(768, false), DashboardWidthClass::narrow);
    EXPECT_EQ(dashboardWidthClass(800, false), DashboardWidthClass::medium);
    EXPECT_EQ(dashboardWidthClass(940, false), DashboardWidthClass::wide);
    EXPECT_EQ(dashboardWidthClass(1400, true), DashboardWidthClass::narrow);

    // Three columns leave two gaps of 8, so 984 is shared out: one fifth (196.8) to the KPI and
    // two fifths (393.6) each to the mini cards and the chart.
    const DashboardStatsColumns withMini = dashboardWideStatsColumns(1000, true);
    EXPECT_NEAR(withMini.kpi, 196.8, 1e-9);
    EXPECT_NEAR(withMini.mini, 393.6, 1e-9);
    EXPECT_NEAR(withMini.chart, 1000 - 196.8 - 393.6 - 16, 1e-9);
    // Without mini cards there is one gap of 8, leaving 992. The first check pins the exact
    // fraction, the second the resulting pixel width, about 320.94.
    const DashboardStatsColumns alone = dashboardWideStatsColumns(1000, false);
    EXPECT_NEAR(alone.kpi, 0.3235294117647059 * 992, 1e-9);
    EXPECT_NEAR(alone.kpi, 320.9, 0.05);
    EXPECT_EQ(alone.mini, 0);

    using L = DashboardOperationalLayout;
    // Two-then-one appears just for three cards at medium width. Two cards fit one row there, and
    // a single card is stacked.
    EXPECT_EQ(dashboardOperationalLayout(DashboardWidthClass::medium, 3), L::twoThenOne);
    EXPECT_EQ(dashboardOperationalLayout(DashboardWidthClass::narrow, 3), L::stacked);
    EXPECT_EQ(dashboardOperationalLayout(DashboardWidthClass::wide, 2), L::row);
    EXPECT_EQ(dashboardOperationalLayout(DashboardWidthClass::wide, 3), L::row);
    EXPECT_EQ(dashboardOperationalLayout(DashboardWidthClass::medium, 2), L::row);
    EXPECT_EQ(dashboardOperationalLayout(DashboardWidthClass::medium, 1), L::stacked);

    struct LossCase {
        int count;
        double width;
        bool phone;
        int columns;
    };
    // Each row holds count, width, phone flag and expected columns. Three cards need 940 for three
    // columns and drop to two at 939. Four stay at two columns even at 1200, which makes full rows
    // of 2 + 2 instead of 3 + 1.
    const LossCase losses[] = {
        {1, 1200, false, 1}, {2, 1200, false, 2}, {2, 1200, true, 1}, {3, 940, false, 3}, {3, 939, false, 2},
        {4, 1200, false, 2}, {5, 1200, false, 3}, {5, 800, false, 2},
    };
    for (const LossCase &c : losses)
        EXPECT_EQ(dashboardLossGridColumns(c.count, c.width, c.phone), c.columns) << c.count << " " << c.width;

    EXPECT_EQ(dashboardMiniGridColumns(DashboardWidthClass::wide, false), 2);
    EXPECT_EQ(dashboardMiniGridColumns(DashboardWidthClass::medium, false), 4);
    EXPECT_EQ(dashboardMiniGridColumns(DashboardWidthClass::narrow, true), 2);

    // A percentage from 0 to 100 maps to an alignment from -1 to 1, so 50 lands on 0. Values
    // outside are clamped: 130 would give 1.6 and -5 would give -1.1, both beyond the bar.
    EXPECT_EQ(dashboardKpiMarkerAlignment(130), 1.0);
    EXPECT_EQ(dashboardKpiMarkerAlignment(-5), -1.0);
    EXPECT_EQ(dashboardKpiMarkerAlignment(50), 0.0);
}

TEST(DashboardRules, MiniCardsChannelsFirstByTableOthersInOrder)
{
    P4VDashboardResult result;
    // The input is mixed on purpose: channels and other cards alternate, "web" comes twice, and
    // the Uber key has spaces and a capital.
    result.miniCards = {mini(" Uber ", 3), mini("sales", 120), mini("web", 1), mini("losses", 8, "Pertes"),
                        mini("web", 2), mini("caisse", 5), mini("orders", 12)};
    DashboardMiniCardSets sets = dashboardMiniCards(result);
    // Seven cards go in and six come out, because the two "web" cards share one channel slot. The
    // channels follow the table's order, not the order of arrival, and take their labels from the
    // table, since these cards were built with none. ASSERT stops the test here if the size is
    // wrong, before the indexing below.
    ASSERT_EQ(sets.channels.size(), 3);
    EXPECT_EQ(sets.channels[0].label, "Caisse");
    EXPECT_EQ(sets.channels[1].label, "Site de commandes");
    EXPECT_EQ(sets.channels[1].card.value, 2); // the later of the two
    EXPECT_EQ(sets.channels[2].label, "Uber Eats");
    EXPECT_EQ(sets.channels[2].logo, "assets/images/logo-uber.png");
    ASSERT_EQ(sets.others.size(), 3);
    EXPECT_EQ(sets.others[0].card.key, "sales");
    EXPECT_EQ(sets.others[1].card.key, "losses");
    EXPECT_EQ(sets.others[2].card.key, "orders");

    // The average basket comes from its own field, not from the card list, and goes ahead of the
    // other cards.
    result.averageBasket = mini("average_basket", 14.5, "Panier moyen");
    sets = dashboardMiniCards(result);
    EXPECT_EQ(sets.others[0].card.key, "average_basket");

    EXPECT_TRUE(dashboardMiniCards(P4VDashboardResult{}).isEmpty());

    // Money keys print with two decimals and the euro sign, other keys as a rounded whole number,
    // so 12.5 orders read 13. This lookup does not trim: " sales" misses the money key and prints
    // a bare 120, unlike the channel lookup above, which accepts " Uber ".
    EXPECT_EQ(dashboardMiniCardValue(mini("sales", 120)), "120.00€");
    EXPECT_EQ(dashboardMiniCardValue(mini("orders", 12.5)), "13");
    EXPECT_EQ(dashboardMiniCardValue(mini(" sales", 120)), "120"); // the key as received
    P4VDashboardMiniCard losses = mini("losses", 3);
    losses.trendClass = QStringLiteral("up");
    EXPECT_EQ(dashboardMiniCardTrendColor(losses).rgba(), kDashboardRed);
    // Either the key or the text passed beside it is enough to open the losses; the key may have
    // spaces and capitals.
    EXPECT_TRUE(dashboardMiniCardOpensLosses(mini(" Losses "), QString()));
    EXPECT_TRUE(dashboardMiniCardOpensLosses(mini("day"), QStringLiteral("Pertes du jour")));
    EXPECT_FALSE(dashboardMiniCardOpensLosses(mini("sales"), QStringLiteral("Ventes")));
}

TEST(DashboardRules, CardTexts)
{
    // French keeps the singular for 0 as well as 1, so the plural starts at 2.
    EXPECT_EQ(dashboardUnpaidLabel(0), "0 commande non validée");
    EXPECT_EQ(dashboardUnpaidLabel(1), "1 commande non validée");
    EXPECT_EQ(dashboardUnpaidLabel(2), "2 commandes non validées");
    EXPECT_EQ(dashboardPaymentCountText(0), "0 paiement");
    EXPECT_EQ(dashboardPaymentCountText(1), "1 paiement");
    EXPECT_EQ(dashboardPaymentCountText(3), "3 paiements");

    // One user is changed step by step, so the order of these lines matters. noWorkToday is not
    // set before it is turned off below, and the "n'a pas travaillé" result shows it starts as
    // true; a running user is nevertheless reported as started, so running is decided first. A
    // missing start or end time reads --h--.
    P4VDashboardPointageUser user;
    user.running = true;
    user.startHm = QStringLiteral("08:15");
    EXPECT_EQ(dashboardPointageStatus(user), "a commencé à 08:15");
    user.startHm.clear();
    EXPECT_EQ(dashboardPointageStatus(user), "a commencé à --h--");
    user.running = false;
    EXPECT_EQ(dashboardPointageStatus(user), "n'a pas travaillé aujourd'hui");
    user.noWorkToday = false;
    EXPECT_EQ(dashboardPointageStatus(user), "a terminé à --h--");
    user.lastEndHm = QStringLiteral("17:40");
    EXPECT_EQ(dashboardPointageStatus(user), "a terminé à 17:40");

    // With no amount set the badge is empty even though a prefix is there, so the amount decides
    // whether anything shows. Once there is one, the prefix goes in front untrimmed, its two
    // spaces included.
    P4VDashboardLossAlert alert;
    alert.prefix = QStringLiteral("  ");
    EXPECT_EQ(dashboardLossBadgeText(alert), "");
    alert.amount = 12.5;
    EXPECT_EQ(dashboardLossBadgeText(alert), "  12.50€");
    alert.prefix = QStringLiteral("-");
    EXPECT_EQ(dashboardLossBadgeText(alert), "-12.50€");
    EXPECT_EQ(dashboardLossIconSize(QStringLiteral("X-circle"), true), 16);
    EXPECT_EQ(dashboardLossIconSize(QStringLiteral("tag"), true), 10);
    EXPECT_EQ(dashboardLossIconSize(QStringLiteral("tag"), false), 12);
}

TEST(DashboardRules, AlertPieces)
{
    // The action says temperature, but the text also asks for cleaning. Such an alert becomes a
    // combined line, where two pieces each carry their own action and the line as a whole cannot
    // be tapped.
    P4VDashboardAlert alert;
    alert.action = QStringLiteral("temperature_due");
    alert.slotKey = QStringLiteral("midi");
    alert.text = QStringLiteral("Il faut relever la température et nettoyer 3 éléments depuis hier.");
    DashboardAlertLine line = dashboardAlertLine(alert);
    EXPECT_TRUE(line.combined);
    EXPECT_FALSE(line.tappable);
    // The pieces of a combined line are built without outer spaces, so whoever lays them out must
    // supply the gaps. The ordinary lines further down keep their spaces inside the pieces.
    EXPECT_EQ(pieceTexts(line), (QStringList{QStringLiteral("Il faut"), QStringLiteral("relever la température"),
                                             QStringLiteral("et"), QStringLiteral("nettoyer 3 éléments"),
                                             QStringLiteral("depuis hier.")}));
    EXPECT_EQ(line.pieces[1].tapAction, "temperature_due");
    EXPECT_EQ(line.pieces[3].tapAction, "cleaning_due");
    EXPECT_TRUE(line.pieces[0].tapAction.isEmpty());
    // The alert is rebuilt for the tapped piece. The slot belongs to the temperature reading, so
    // it is kept for that action and cleared for cleaning; the text stays the same for both.
    const P4VDashboardAlert temperature = dashboardAlertForPiece(alert, line.pieces[1].tapAction);
    EXPECT_EQ(temperature.slotKey, "midi");
    const P4VDashboardAlert cleaning = dashboardAlertForPiece(alert, line.pieces[3].tapAction);
    EXPECT_EQ(cleaning.action, "cleaning_due");
    EXPECT_TRUE(cleaning.slotKey.isEmpty());
    EXPECT_EQ(cleaning.text, alert.text);

    // Without a date phrase, "aujourd'hui"; without a count, the word "nettoyer"; a dated phrase as written.
    alert.text = QStringLiteral("Relever la température puis nettoyer");
    line = dashboardAlertLine(alert);
    EXPECT_EQ(pieceTexts(line).last(), "aujourd'hui.");
    EXPECT_EQ(line.cleaningWords, "nettoyer");
    alert.text = QStringLiteral("relever la température, Nettoyer 12 élément Depuis le 03/02/2026.");
    line = dashboardAlertLine(alert);
    // The cleaning words match in any case and with "élément" in the singular, and keep the
    // spelling of the text. The date phrase is stored without its full stop, which is part of the
    // last piece instead, as in "aujourd'hui." above.
    EXPECT_EQ(line.cleaningWords, "Nettoyer 12 élément");
    EXPECT_EQ(line.datePhrase, "Depuis le 03/02/2026");

    // Temperature alone: an ordinary line, tappable as a whole, with emphasis on the words.
    alert.action = QStringLiteral(" Temperature_Due ");
    alert.text = QStringLiteral("Pensez à relever la Température du frigo.");
    line = dashboardAlertLine(alert);
    EXPECT_FALSE(line.combined);
    EXPECT_TRUE(line.tappable);
    ASSERT_EQ(line.pieces.size(), 3);
    // Comparing the whole piece also proves that its tap action is empty: here the tap belongs to
    // the line.
    EXPECT_EQ(line.pieces[1], (DashboardAlertPiece{QStringLiteral("relever la Température"), true, {}}));

    alert.action.clear();
    alert.text = QStringLiteral("2 commandes pour 12,50€ et 7€ à encaisser");
    line = dashboardAlertLine(alert);
    EXPECT_FALSE(line.tappable);
    // Only figures followed by the euro sign are split off, so the leading "2" stays in the plain
    // text. Joining the pieces gives back the original text exactly.
    EXPECT_EQ(pieceTexts(line), (QStringList{QStringLiteral("2 commandes pour "), QStringLiteral("12,50€"),
                                             QStringLiteral(" et "), QStringLiteral("7€"), QStringLiteral(" à encaisser")}));
    alert.text.clear();
    line = dashboardAlertLine(alert);
    // Even an empty text yields one piece, so code that reads the first piece has something to
    // read.
    ASSERT_EQ(line.pieces.size(), 1);
    EXPECT_TRUE(line.pieces[0].text.isEmpty());
}

TEST(DashboardChart, BarsThresholdAndTooltips)
{
    // 20 bars in 600 px have 30 px each and are drawn 7 wide; 60 bars have 10 px each and get 4.4.
    // No bars gives 0 and not a division by zero.
    EXPECT_DOUBLE_EQ(dashboardBarWidth(600, 20), 7);
    EXPECT_NEAR(dashboardBarWidth(600, 60), 4.4, 1e-9);
    EXPECT_EQ(dashboardBarWidth(600, 0), 0);

    // A maximum of 0 is replaced by 1, so the heights can divide by it.
    EXPECT_EQ(dashboardChartScaleMax(0), 1);
    EXPECT_EQ(dashboardChartScaleMax(250), 250);
    EXPECT_DOUBLE_EQ(dashboardBarHeight(0.5, 100, 0), 50);  // scales against 1
    // Heights stay within the chart: 900 on a scale of 200 stops at 100. Zero and NaN still show a
    // 3 px bar, unless the chart itself is lower, as with 2 px.
    EXPECT_DOUBLE_EQ(dashboardBarHeight(900, 100, 200), 100);
    EXPECT_DOUBLE_EQ(dashboardBarHeight(0, 100, 200), 3);
    EXPECT_DOUBLE_EQ(dashboardBarHeight(0, 2, 200), 2);
    EXPECT_DOUBLE_EQ(dashboardBarHeight(std::nan(""), 100, 200), 3);

    P4VDashboardChartBar bar;
    bar.value = 0;
    EXPECT_EQ(dashboardBarTone(bar, 500), DashboardBarTone::red);
    EXPECT_EQ(dashboardBarTone(bar, 0), DashboardBarTone::primary);
    // The tone follows the percentages stored on the bar, not its value against the 500. Green is
    // tried first, so 50 and 50 give green; with thresholdPct at 150 the orange percentage
    // decides, and at 101 that fails too and the bar is red.
    bar.value = 50;
    bar.thresholdPct = 50;
    bar.orangePct = 50;
    EXPECT_EQ(dashboardBarTone(bar, 500), DashboardBarTone::green);
    bar.thresholdPct = 150;
    EXPECT_EQ(dashboardBarTone(bar, 500), DashboardBarTone::orange);
    bar.orangePct = 101;
    EXPECT_EQ(dashboardBarTone(bar, 500), DashboardBarTone::red);

    // 50 on a scale of 200 is a quarter of the 100 px height. A threshold above the scale stops
    // 1.5 px short of the top, so its line stays inside the chart.
    EXPECT_DOUBLE_EQ(dashboardThresholdBottom(100, 0, 200), 0);
    EXPECT_DOUBLE_EQ(dashboardThresholdBottom(100, 50, 200), 25);
    EXPECT_DOUBLE_EQ(dashboardThresholdBottom(100, 300, 200), 98.5); // along the top edge

    P4VDashboardChartBar day;
    day.day = 14;
    day.value = 120;
    // Without a label the day number stands in for it. The comparison line appears once a
    // comparison value is set.
    EXPECT_EQ(dashboardBarTooltip(day), "14 · 120.00€");
    day.label = QStringLiteral("Mar. 14");
    day.comparisonValue = 80.5;
    day.comparisonLabel = QStringLiteral("mars 2025");
    EXPECT_EQ(dashboardBarTooltip(day), "Mar. 14 · 120.00€\nComparaison mars 2025 · 80.50€");

    EXPECT_EQ(dashboardChartPeriodLabel(QStringLiteral("last30")), "30 derniers jours");
    // This label has the typographic apostrophe, unlike the straight one in the alert texts, so
    // the two strings are not interchangeable.
    EXPECT_EQ(dashboardChartPeriodLabel(QStringLiteral("today")), QString::fromUtf16(u"Aujourd’hui"));
    // A period key without a label of its own falls back to the current month.
    EXPECT_EQ(dashboardChartPeriodLabel(QStringLiteral("week")), "Ce mois-ci");
}

TEST(DashboardChart, ComparisonRunsAndDashes)
{
    // Five values over 500 px have their centres at 50, 150, 250, 350 and 450. On a scale of 200
    // and a height of 100, the value 80 lies at 100 - 40 = 60. A missing value ends the run
    // instead of being bridged or drawn as zero.
    const std::vector<std::optional<double>> values{std::nullopt, 100.0, std::nullopt, 80.0, 90.0};
    const QList<QList<QPointF>> runs = dashboardComparisonRuns(values, 200, 500, 100);
    ASSERT_EQ(runs.size(), 2);
    // A lone value has no neighbour to connect to, so it is stretched 4 px to the right to give a
    // line that can be seen.
    EXPECT_EQ(runs[0], (QList<QPointF>{QPointF(150, 50), QPointF(154, 50)}));
    EXPECT_EQ(runs[1], (QList<QPointF>{QPointF(350, 60), QPointF(450, 55)}));

    // A value of 0 rests on the 0.75 px limit, one above the scale on the top limit.
    const QList<QList<QPointF>> edges = dashboardComparisonRuns({0.0, 500.0}, 200, 200, 100);
    ASSERT_EQ(edges.size(), 1);
    EXPECT_DOUBLE_EQ(edges[0][0].y(), 99.25);
    EXPECT_DOUBLE_EQ(edges[0][1].y(), 0.75);
    EXPECT_TRUE(dashboardComparisonRuns({}, 200, 200, 100).isEmpty());

    // 4 on, 4 off along the run, across its corners, the last piece cut at its end.
    const QList<QLineF> dashes = dashboardDashes({QPointF(0, 0), QPointF(10, 0), QPointF(10, 6)});
    ASSERT_EQ(dashes.size(), 3);
    EXPECT_EQ(dashes[0], QLineF(QPointF(0, 0), QPointF(4, 0)));
    EXPECT_EQ(dashes[1], QLineF(QPointF(8, 0), QPointF(10, 0)));
    EXPECT_EQ(dashes[2], QLineF(QPointF(10, 0), QPointF(10, 2)));
    // The 4 px stub made for a lone value is exactly one dash, so it survives the dashing whole.
    // Changing either length alone would break that match.
    const QList<QLineF> stub = dashboardDashes({QPointF(150, 50), QPointF(154, 50)});
    ASSERT_EQ(stub.size(), 1);
    EXPECT_EQ(stub[0].length(), 4);
}

TEST(DashboardActions, TicketPlanFromTheReply)
{
    // The ticket holds both print_mode and mode, and the plan's mode is taken from print_mode. The
    // message comes from the reply itself, not from the ticket.
    const json::object reply = json::parse(R"({"message":"Ticket X","ticket_x":{"print_mode":"agent","mode":"x","print_url":"u"}})").as_object();
    const json::object plan = p4vDashboardTicketPlan(reply, false);
    EXPECT_EQ(plan.at("mode"), json::value("agent"));
    EXPECT_EQ(plan.at("message"), json::value("Ticket X"));
    EXPECT_EQ(plan.at("print_url"), json::value("u"));

    // No ticket object: only the mode (none) and the message.
    const json::object bare = p4vDashboardTicketPlan(reply, true);
    EXPECT_EQ(bare.size(), 2u);
    EXPECT_TRUE(bare.at("mode").is_null());
    // A ticket that is not an object, here the number 3, is treated like an absent one, and a
    // reply without a message yields null.
    const json::object silent = p4vDashboardTicketPlan(json::object{{"ticket_z", 3}}, true);
    EXPECT_TRUE(silent.at("message").is_null());
}
