// The revenue chart card as drawn: bars and their floor, colours, tooltips, the threshold and
// comparison overlays, the empty chart, the animation between results and the period menu.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>

#include "core/display_scale.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/chart_card.h"
#include "support/widget_helpers.h"

namespace {

// Bars share the same 50 and 10 percentages, so any colour difference between them comes from
// their values. Without a comparison argument the optional stays empty.
P4VDashboardChartBar bar(double value, const char *label, std::optional<double> comparison = std::nullopt)
{
    P4VDashboardChartBar b;
    b.value = value;
    b.label = QString::fromUtf8(label);
    b.comparisonValue = comparison;
    b.thresholdPct = 50;
    b.orangePct = 10;
    return b;
}

// On a scale of 200 the four bars cover the height cases: 100 is half, 0 needs the floor, 400
// overflows and 50 lies in the future. The second has no label but a day number, which its tooltip
// falls back on.
P4VDashboardChart chart()
{
    P4VDashboardChart c;
    c.totalValue = 0.29;
    c.scaleMax = 200;
    c.rentabiliteBase = 100;
    c.comparisonLabel = QStringLiteral("mars 2025");
    c.bars = {bar(100, "1 avril", 80.0), bar(0, ""), bar(400, "3 avril"), bar(50, "4 avril")};
    c.bars[1].day = 2;
    c.bars[0].comparisonLabel = QStringLiteral("1 mars");
    c.bars[3].isFuture = true;
    return c;
}

} // namespace

TEST(DashboardChartCard, BarsOverlaysAndTooltips)
{
    DashboardChartCard card({});
    card.resize(700, 420);
    card.setChart(chart());
    card.show();
    // Heights change while the bars animate, so they are measured once the field is at rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.barField()->animating(); }, 2000));
    // 0.29 * 100 is 28.999999999999996 in floating point, so plainly cutting the decimals would
    // show 0.28.
    EXPECT_EQ(card.amountText(), "0.29€");
    DashboardBarField *field = card.barField();
    ASSERT_EQ(field->barCount(), 4);
    const double h = field->height();
    EXPECT_NEAR(field->valueRect(0).height(), h / 2, 1);
    EXPECT_NEAR(field->valueRect(1).height(), p4vScaled(3), 0.01); // 0 keeps its floor
    EXPECT_NEAR(field->valueRect(2).height(), h, 0.01);            // above the scale: full
    EXPECT_TRUE(field->valueRect(3).isEmpty());                     // future: the track only
    EXPECT_FALSE(field->trackRect(3).isEmpty());
    EXPECT_NEAR(field->trackRect(0).width(), p4vScaled(7), 0.01);
    EXPECT_EQ(field->barColor(0).rgba(), kDashboardGreen);
    EXPECT_EQ(field->barColor(1).rgba(), kDashboardRed);

    // The pointer is placed on the track, not the value bar, so the future day still answers
    // although its value rectangle is empty. The bar's own comparison label, "1 mars", wins over
    // the chart's "mars 2025".
    EXPECT_EQ(field->toolTipAt(field->trackRect(0).center().toPoint()), "1 avril · 100.00€\nComparaison 1 mars · 80.00€");
    EXPECT_EQ(field->toolTipAt(field->trackRect(1).center().toPoint()), "2 · 0.00€");
    EXPECT_EQ(field->toolTipAt(field->trackRect(3).center().toPoint()), "4 avril · 50.00€");

    // The threshold at half the field; the comparison line over everything.
    QWidget *threshold = field->findChild<QWidget *>(QStringLiteral("dashboard-profitability-threshold"));
    ASSERT_NE(threshold, nullptr);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to reach its edge.
    EXPECT_NEAR(threshold->geometry().bottom() + 1, h / 2, 1.5);
    EXPECT_TRUE(field->comparison()->isVisibleTo(&card));

    P4VDashboardChart flat = chart();
    // One bar with a comparison value is enough to show the overlay, so all of them are cleared.
    for (P4VDashboardChartBar &b : flat.bars)
        b.comparisonValue.reset();
    card.setChart(flat);
    EXPECT_FALSE(field->comparison()->isVisibleTo(&card));
    // Without a base every bar takes the primary colour.
    flat.rentabiliteBase = 0;
    card.setChart(flat);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->animating(); }, 2000));
    EXPECT_EQ(field->barColor(0), p4vTheme().primary);
}

TEST(DashboardChartCard, BarsMoveFromTheirLastHeightAndTheComparisonRepaintsOnChange)
{
    DashboardChartCard card({});
    card.resize(700, 420);
    card.show();
    P4VDashboardChart first = chart();
    card.setChart(first);
    DashboardBarField *field = card.barField();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->animating(); }, 2000));
    // Taken once the field is at rest, this count is the reference: setting the same chart, or
    // changing bar values alone, must not add a comparison repaint.
    const int comparisonChanges = field->comparison()->paintCount();
    card.setChart(first);
    EXPECT_FALSE(field->animating());
    EXPECT_EQ(field->comparison()->paintCount(), comparisonChanges);

    P4VDashboardChart second = first;
    // From 100 to 200 on a scale of 200, the bar grows from half the field to its full height.
    second.bars[0].value = 200;
    card.setChart(second);
    EXPECT_TRUE(field->animating());
    EXPECT_EQ(field->comparison()->paintCount(), comparisonChanges); // same comparison values
    // Read before the event loop runs again, so this is the first frame: the bar starts from its
    // old height, not from zero.
    const double start = field->valueRect(0).height();
    EXPECT_NEAR(start, field->height() / 2.0, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->animating(); }, 2000));
    EXPECT_NEAR(field->valueRect(0).height(), field->height(), 0.5);
}

TEST(DashboardChartCard, EmptyChartKeepsItsAmountAndMenu)
{
    DashboardChartCard card({});
    card.resize(500, 300);
    card.show();
    P4VDashboardChart empty;
    // The amount is cut to two decimals, not rounded: 12.349 shows 12.34. The total is kept
    // although there are no bars.
    empty.totalValue = 12.349;
    empty.period = QStringLiteral("week");
    card.setChart(empty);
    EXPECT_TRUE(card.showsNoData());
    EXPECT_FALSE(card.barField()->isVisibleTo(&card));
    EXPECT_EQ(card.amountText(), "12.34€");
    EXPECT_EQ(card.periodMenu()->button()->text(), "Ce mois-ci");
    EXPECT_EQ(card.periodMenu()->button()->toolTip(), "Période du graphique");
}

TEST(DashboardChartCard, PeriodMenuOpensUnderItsButtonAndChooses)
{
    // Declared before the card, whose callback holds a reference to it, so the list outlives the
    // card.
    QStringList chosen;
    DashboardChartCard card([&chosen](const QString &key) { chosen << key; });
    card.resize(600, 360);
    P4VDashboardChart c = chart();
    card.setChart(c);
    card.show();
    DashboardPeriodMenu *menu = card.periodMenu();

    // The expected width is measured with the menu's own font and device, then brought back to
    // logical pixels, so it holds at other display scales and with other fonts.
    const QFontMetricsF metrics(p4vFont(13, 400, menu));
    double widest = 0;
    for (const QString &label : {QStringLiteral("Ce mois-ci"), QStringLiteral("30 derniers jours"), QString::fromUtf16(u"Aujourd’hui")})
        widest = std::max(widest, p4vLogical(metrics.horizontalAdvance(label)));
    EXPECT_EQ(menu->menuWidth(), std::ceil(widest) + 26);

    p4v::test::click(menu->button());
    ASSERT_NE(menu->menu(), nullptr);
    // The menu object exists right after the click but may become visible a moment later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->menu()->isVisible(); }, 1000));
    const QList<DashboardButton *> entries = menu->menu()->findChildren<DashboardButton *>(QStringLiteral("dashboardPeriodEntry"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->look().background, p4vBadgeBackground(p4vTheme().primary)); // the current period
    EXPECT_FALSE(entries[2]->look().background.isValid());
    // Right edges lined up, 4 px below the button (give or take the window frame).
    const QPoint buttonBottomRight = menu->button()->mapToGlobal(QPoint(menu->button()->width(), menu->button()->height()));
    // QRect::right() is the last column inside, hence the + 1 before comparing with the button's
    // edge.
    EXPECT_NEAR(menu->menu()->geometry().right() + 1, buttonBottomRight.x(), 3);
    EXPECT_NEAR(menu->menu()->geometry().top(), buttonBottomRight.y() + p4vScaledPx(4), 3);

    p4v::test::click(entries[2]);
    EXPECT_EQ(chosen, QStringList{"today"});
    // A closed menu is dropped, not hidden: menu() goes back to null, possibly after some turns of
    // the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->menu() == nullptr; }, 1000));

    // The button closes an open menu.
    menu->toggleMenu();
    ASSERT_NE(menu->menu(), nullptr);
    menu->toggleMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->menu() == nullptr; }, 1000));
}
