// The plan editor's rules without widgets: the magnet, the canvas, the next table number, where a
// new table goes and the rows the editor holds.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tableplan/tableplan_editor_rules.h"

namespace {

// The size follows from the covers, and the expected values below build on it: 2 covers give 80 by
// 100, 6 give 80 by 130 and 10 give 80 by 163. A rotation of 90 swaps the two on the plan, but
// widthPx and heightPx stay unturned.
P4VTablePlanTable tableAt(double x, double y, std::int64_t covers = 2, std::int64_t rotation = 0)
{
    P4VTablePlanTable table;
    table.posX = x;
    table.posY = y;
    table.covers = covers;
    table.rotationDeg = rotation;
    const QSize size = p4vTablePlanDefaultSize(covers);
    table.widthPx = size.width();
    table.heightPx = size.height();
    return table;
}

// Sets nothing but the number, the one field that the numbering cases vary.
P4VTablePlanTable numbered(const QString &number)
{
    P4VTablePlanTable table;
    table.tableNumber = number;
    return table;
}

// The order of the candidates is part of the rule, because a tie goes to the earlier one. When
// nothing lies within 10 the value comes back unrounded.
TEST(TablePlanSnapNearest, TakesTheEarliestNearestCandidateWithinTenAndSkipsNonFiniteOnes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QList<double> candidates;
        double value;
        double want;
    };
    const Case cases[] = {
        {{0, 100, 10}, 5, 0},           // 0 and 10 equally near: the first wins
        {{100, 20, 10}, 14, 10},        // the nearest, not the first
        {{0}, 10, 0},                   // a distance of 10 counts
        {{0}, 10.0001, 10.0001},        // just beyond: the value itself
        {{nan, inf, -inf, 42}, 40, 42}, // non-finite candidates never win
        {{}, 7.5, 7.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(p4vTablePlanSnapNearest(c.candidates, c.value), c.want);
    }
}

TEST(TablePlanMagnet, SnapsEachAxisToTheEdgesTheGridAndTheOtherTablesLines)
{
    const QSizeF canvas(1000, 800);
    struct Case {
        const char *what;
        QList<P4VTablePlanTable> rows; // the dragged table is the first
        // The wanted place of the dragged table's top left corner, passed separately from the
        // position stored in its row.
        double x;
        double y;
        QPointF want;
    };
    const Case cases[] = {
        {"grid in an empty zone", {tableAt(0, 0)}, 123, 47, {120, 50}},
        {"0 comes before the grid point at the same distance", {tableAt(0, 0)}, 5, 300, {0, 300}},
        {"beyond the left edge", {tableAt(0, 0)}, -30, -4, {0, 0}},
        {"the grid is nearer than the other table", {tableAt(0, 0), tableAt(203, 600)}, 201, 300, {200, 300}},
        {"the other table is nearer than the grid", {tableAt(0, 0), tableAt(203, 600)}, 202.6, 300, {203, 300}},
        {"at equal distance the grid wins", {tableAt(0, 0), tableAt(205, 600)}, 202.5, 300, {200, 300}},
        {"touching the other table's right side", {tableAt(0, 0), tableAt(103, 400)}, 185, 100, {183, 100}},
        {"centres aligned on y", {tableAt(0, 0, 2), tableAt(500, 300, 10)}, 700, 334, {700, 331.5}},
        {"rounding halves away from zero", {tableAt(0, 0)}, 125, 335, {130, 340}},
        {"a rotated table snaps with its swapped footprint", {tableAt(0, 0, 6, 90), tableAt(303, 500)}, 172, 300, {173, 300}},
        {"the far edge of the canvas", {tableAt(0, 0)}, 915, 300, {920, 300}},
        {"clamped into the canvas", {tableAt(0, 0)}, 5000, 5000, {920, 700}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Index 0 names the dragged row; the rows after it are the ones that offer their lines.
        EXPECT_EQ(p4vTablePlanApplyMagnet(c.rows, 0, c.x, c.y, canvas), c.want);
    }
    // An unknown index is only kept off the negative side.
    EXPECT_EQ(p4vTablePlanApplyMagnet({}, 0, -3, 17.5, canvas), QPointF(0, 17.5));
}

TEST(TablePlanMagnet, OtherRotatedTablesOfferTheirSwappedLines)
{
    // A 6-cover table at 90° is 130 wide: its right side is at 333, not 283.
    const QList<P4VTablePlanTable> rows{tableAt(0, 0), tableAt(203, 400, 6, 90)};
    EXPECT_EQ(p4vTablePlanApplyMagnet(rows, 0, 336, 100, QSizeF(1000, 800)), QPointF(333, 100));
}

TEST(TablePlanCanvas, CoversTheAreaAndKeepsRoomPastTheFarthestTable)
{
    // Without tables the canvas is the area itself.
    EXPECT_EQ(p4vTablePlanCanvasSize(QSizeF(600, 400), {}), QSizeF(600, 400));
    // A phone's board area is smaller than the smallest canvas.
    EXPECT_EQ(p4vTablePlanCanvasSize(QSizeF(280, 220), {}), QSizeF(320, 240));
    EXPECT_EQ(p4vTablePlanCanvasSize(QSizeF(600, 400), {tableAt(700.2, 10), tableAt(20, 300.5, 10)}),
              QSizeF(861, 544)); // 700.2 + 80 + 80 and 300.5 + 163 + 80, rounded up
    // Turned by 90 the table is 130 wide and 80 high: 500 + 130 + 80 = 710 across, while the 160
    // it needs downwards is less than the area's 260.
    EXPECT_EQ(p4vTablePlanCanvasSize(QSizeF(320, 260), {tableAt(500, 0, 6, 90)}), QSizeF(710, 260));
    // While dragging, 90 past the wanted place, never smaller than before.
    EXPECT_EQ(p4vTablePlanCanvasForDrag(QSizeF(600, 400), tableAt(0, 0), 700, 20), QSizeF(870, 400));
    // The drag needs 10 + 80 + 90 = 180 across, less than the 600 already there, so the canvas
    // keeps its size.
    EXPECT_EQ(p4vTablePlanCanvasForDrag(QSizeF(600, 400), tableAt(0, 0), 10, 20), QSizeF(600, 400));
}

// Digits count wherever they stand in a number, and a number may hold several runs: 3b7 offers 3
// and 7. Without a usable run the largest is 0, so the first table becomes 1.
TEST(TablePlanNextNumber, IsOneMoreThanTheLargestRunOfDigits)
{
    struct Case {
        QStringList numbers;
        QString want;
    };
    const Case cases[] = {
        {{QStringLiteral("1"), QStringLiteral("T12"), QStringLiteral("3b7")}, QStringLiteral("13")},
        {{QStringLiteral("4"), QStringLiteral("12b")}, QStringLiteral("13")},
        {{}, QStringLiteral("1")},
        {{QStringLiteral("Bar"), QString()}, QStringLiteral("1")},
        {{QStringLiteral("007")}, QStringLiteral("8")},
        // Too long for 64 bits: counts 0 (leading zeros do not make a run too long).
        {{QStringLiteral("99999999999999999999"), QStringLiteral("2")}, QStringLiteral("3")},
        {{QStringLiteral("000000000000000000000005")}, QStringLiteral("6")},
        {{QStringLiteral("9223372036854775807")}, QStringLiteral("9223372036854775808")},
        // Only ASCII digits count.
        {{QStringLiteral("٣٤"), QStringLiteral("x2")}, QStringLiteral("3")},
    };
    for (const Case &c : cases) {
        // The failing list is printed as one comma separated string, since the cases have no
        // names.
        SCOPED_TRACE(c.numbers.join(QLatin1Char(',')).toStdString());
        QList<P4VTablePlanTable> tables;
        for (const QString &number : c.numbers)
            tables.append(numbered(number));
        EXPECT_EQ(p4vTablePlanNextTableNumber(tables), c.want);
    }
}

TEST(TablePlanEditorRows, AreStaggeredAndNormalisedAsTheEditorShowsThem)
{
    // The place starts at 28, 28 and moves by 32 across and 26 down for each index: index 3 gives
    // 28 + 96 = 124 and 28 + 78 = 106.
    EXPECT_EQ(p4vTablePlanStaggeredPosition(0), QPointF(28, 28));
    EXPECT_EQ(p4vTablePlanStaggeredPosition(1), QPointF(60, 54));
    EXPECT_EQ(p4vTablePlanStaggeredPosition(3), QPointF(124, 106));
    // The vertical offset starts over after five tables, so index 10 is back at 28 while x has
    // gone on to 28 + 320 = 348.
    EXPECT_EQ(p4vTablePlanStaggeredPosition(10), QPointF(348, 28));
    // Here x has wrapped as well: 28 + 14 * 32 would be 476, but the result is 56. The y is the
    // fifth step, 28 + 4 * 26 = 132.
    EXPECT_EQ(p4vTablePlanStaggeredPosition(14), QPointF(56, 132));

    // Starts from values the editor does not keep: 3 covers, a size of 90 by 90, a rotation of
    // -90, a blank number, a status and an order.
    P4VTablePlanTable given = tableAt(12.5, 40, 3, -90);
    given.id = 9;
    given.zoneId = 4;
    given.orderIndex = 7;
    given.widthPx = 90;
    given.heightPx = 90;
    given.tableNumber = QStringLiteral("   ");
    given.status = {QStringLiteral("Servie"), QStringLiteral("success")};
    given.order = P4VTablePlanOrder{.id = 31};
    // The second argument is the row's index from zero, which supplies the blank number: index 4
    // gives 5.
    const P4VTablePlanTable row = p4vTablePlanEditorRow(given, 4);
    EXPECT_EQ(row.covers, 2);
    EXPECT_EQ(QSize(int(row.widthPx), int(row.heightPx)), QSize(80, 100));
    EXPECT_EQ(row.tableNumber, QStringLiteral("5"));
    EXPECT_EQ(row.rotationDeg, 270);
    EXPECT_EQ(row.status, P4VTablePlanStatus());
    EXPECT_FALSE(row.order.has_value());
    // Identity, zone, place and order index pass through unchanged; the place is not snapped to
    // the grid, so 12.5 stays.
    EXPECT_EQ(std::tuple(row.id, row.zoneId, row.posX, row.posY, row.orderIndex), std::tuple(9, 4, 12.5, 40.0, 7));

    // One turn left from 0 must give 270 and one turn right from 270 must give 0, so the result
    // stays within 0 to 359 for both buttons.
    EXPECT_EQ(p4vTablePlanWrapRotation(0 - 90), 270);
    EXPECT_EQ(p4vTablePlanWrapRotation(270 + 90), 0);
}

} // namespace
