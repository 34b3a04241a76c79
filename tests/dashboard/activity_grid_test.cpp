// The activity grid: the days it draws, its column widths, counts, heat levels and labels, the
// painted grid's accessible cells, and the affluence card of the home page drawing it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QScrollArea>

#include "core/display_scale.h"
#include "core/theme.h"
#include "dashboard/activity_grid_rules.h"
#include "dashboard/report_activity_grid.h"
#include "dashboard/statistics_cards.h"
#include "support/widget_helpers.h"

namespace {

// Day d holds d orders in the first slot and d + 1 in the second, so an expected count follows
// from the day index: day 7, slot 1 gives 8. gridStart and gridMax are passed on unchecked, which
// lets the tests set them out of step with the days.
ReportActivity activityOf(int days, int gridStart, std::int64_t gridMax)
{
    ReportActivity activity;
    for (int d = 0; d < days; ++d) {
        activity.days.append(QDate(2025, 2, 22).addDays(d).startOfDay());
        activity.counts.append({d, d + 1});
    }
    activity.slotLabels = {QStringLiteral("10h-12h"), QStringLiteral("12h-14h")};
    activity.gridStart = gridStart;
    activity.gridMax = gridMax;
    return activity;
}

} // namespace

TEST(ActivityGrid, LevelsWidthsDaysAndLabels)
{
    const struct {
        std::int64_t count, gridMax;
        // With a maximum of 8, a count of 2 is exactly a quarter and stays at level 1, while 3
        // moves to level 2. The last cases are the edges: a count over a zero maximum or above the
        // maximum takes level 4, a negative count level 0.
        int level;
    } levels[] = {{0, 8, 0}, {1, 8, 1}, {2, 8, 1}, {3, 8, 2}, {8, 8, 4}, {1, 0, 4}, {20, 8, 4}, {-2, 8, 0}};
    for (const auto &c : levels)
        EXPECT_EQ(activityGridLevel(c.count, c.gridMax), c.level) << c.count << "/" << c.gridMax;

    // These widths fit 90 px set aside beside the columns: (790 - 90) / 7 is 100, while (300 - 90)
    // / 7 is 30 and rises to the 32 px floor. Zero days count as one, giving the whole 700 instead
    // of a division by zero.
    EXPECT_DOUBLE_EQ(activityGridDayWidth(300, 7), 32);
    EXPECT_DOUBLE_EQ(activityGridDayWidth(790, 7), 100);
    EXPECT_DOUBLE_EQ(activityGridDayWidth(790, 0), 700);

    // 14 days from 22 February 2025, the first 7 left out: column j reads day 7 + j.
    const ReportActivity activity = activityOf(14, 7, 8);
    EXPECT_EQ(activityGridShownDays(activity), 7);
    EXPECT_EQ(activityGridDay(activity, 0).date(), QDate(2025, 3, 1));
    EXPECT_EQ(activityGridWeekday(QDate(2025, 3, 1)), QStringLiteral("Sam."));
    EXPECT_EQ(activityGridWeekday(QDate(2025, 3, 3)), QStringLiteral("Lun."));
    EXPECT_EQ(activityGridCount(activity, 0, 1), 8);
    // A missing day list or count reads as 0.
    ReportActivity ragged = activity;
    // Nine lists remain for 14 days, so with gridStart 7 column 1 reads day 8, now holding one
    // slot, and column 4 reads day 11, which has no list.
    ragged.counts.resize(9);
    ragged.counts[8] = {5};
    EXPECT_EQ(activityGridCount(ragged, 1, 0), 5);
    EXPECT_EQ(activityGridCount(ragged, 1, 1), 0);
    EXPECT_EQ(activityGridCount(ragged, 4, 0), 0);
    // A start beyond the 14 days must give 0 shown days, not -26.
    ragged.gridStart = 40;
    EXPECT_EQ(activityGridShownDays(ragged), 0);
    EXPECT_EQ(activityGridCellLabel(QDate(2025, 3, 1), QStringLiteral("10h-12h"), 3),
              QStringLiteral("01/03/2025, 10h-12h, 3 commandes"));
}

TEST(ActivityGrid, PaintedCellsCarryTheirLabels)
{
    ReportActivityGrid grid(activityOf(14, 7, 8), 790, true);
    grid.resize(p4vScaledPx(790), grid.sizeHint().height());
    grid.show();
    QCoreApplication::processEvents();
    EXPECT_NEAR(grid.dayWidth(), 100, 0.5);
    EXPECT_NE(p4v::test::findWidgetByText(&grid, QStringLiteral("Commandes payées par créneau de 2 h")), nullptr);
    QAccessibleInterface *strip = QAccessible::queryAccessibleInterface(grid.strip());
    ASSERT_NE(strip, nullptr);
    // Seven shown days of two slots make 14 cells. The slots of a day follow each other, so child
    // 1 is the first day's second slot, whose count is 7 + 1 = 8.
    ASSERT_EQ(strip->childCount(), 14);
    EXPECT_EQ(strip->child(1)->text(QAccessible::Name), QStringLiteral("01/03/2025, 12h-14h, 8 commandes"));
    EXPECT_EQ(strip->indexOfChild(strip->child(3)), 3);
    // A narrow grid keeps its 32 px columns and scrolls sideways.
    grid.resize(p4vScaledPx(300), grid.height());
    QCoreApplication::processEvents();
    // 300 px would leave 30 px a day, under the floor.
    EXPECT_DOUBLE_EQ(grid.dayWidth(), 32);
    EXPECT_GT(grid.strip()->width(), grid.scrollArea()->viewport()->width());
    grid.setAutoFillBackground(true);
    QPalette palette = grid.palette();
    palette.setColor(QPalette::Window, p4vTheme().surface);
    grid.setPalette(palette);
    p4v::test::saveScreenshot(&grid, QStringLiteral("reports-activity-grid-narrow"));
}

TEST(ActivityGrid, TheAffluenceCardDrawsTheGrid)
{
    std::unique_ptr<QWidget> card(dashboardAffluenceCard(activityOf(7, 0, 6), 400));
    card->resize(p4vScaledPx(430), 400);
    card->show();
    QCoreApplication::processEvents();
    // The grid is found by its type inside the card, which the unique_ptr owns.
    auto *grid = card->findChild<ReportActivityGrid *>();
    ASSERT_NE(grid, nullptr);
    // Without its subtitle on the home page.
    EXPECT_EQ(p4v::test::findWidgetByText(card.get(), QStringLiteral("Commandes payées par créneau de 2 h")), nullptr);
    EXPECT_EQ(grid->shownDays(), 7);
}
