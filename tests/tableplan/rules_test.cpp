// The table plan's rules without widgets: rows as the live page draws them, strip states and
// their actions, the events that reload, colours and where the boards place the tables.
#include <gtest/gtest.h>

#include "tableplan/tableplan_rules.h"

namespace {

// Takes its size from the covers, so the expected geometry below follows from them: 2 covers give
// 80 x 100, 4 give 80 x 115 and 6 give 80 x 130.
P4VTablePlanTable tableAt(double x, double y, std::int64_t covers = 2)
{
    P4VTablePlanTable table;
    table.posX = x;
    table.posY = y;
    table.covers = covers;
    const QSize size = p4vTablePlanDefaultSize(covers);
    table.widthPx = size.width();
    table.heightPx = size.height();
    return table;
}

// Works on a copy and returns it, so the helpers can be nested. An order record is attached even
// for id 0, which is not the same as a table without an order.
P4VTablePlanTable withOrder(P4VTablePlanTable table, std::int64_t orderId, const QString &badge,
                            std::int64_t preparation = 0)
{
    P4VTablePlanOrder order;
    order.id = orderId;
    order.badgeLabel = badge;
    order.statusPreparation = preparation;
    table.order = order;
    return table;
}

// The tone defaults to a fixed value because the strip tests look only at the label.
P4VTablePlanTable labelled(P4VTablePlanTable table, const QString &label, const QString &tone = QStringLiteral("second"))
{
    table.status = {label, tone};
    return table;
}

TEST(TablePlanRows, AreDrawnAtTheSizeOfTheirCoversWithANumberAndAnUprightRotation)
{
    struct Case {
        std::int64_t covers;
        std::int64_t width;
        QString number;
        std::int64_t rotation;
        qsizetype index;
        std::int64_t wantCovers;
        QSize wantSize;
        QString wantNumber;
        std::int64_t wantRotation;
    };
    // Odd covers drop to the even size below: 3 becomes 2, hence 80 x 100. The number is trimmed,
    // and a blank one becomes the index plus one, so index 3 gives "4". Rotations are brought into
    // one turn: -90 + 360 = 270 and 450 - 360 = 90.
    const Case cases[] = {
        {4, 200, QStringLiteral("5"), 0, 0, 4, {80, 115}, QStringLiteral("5"), 0},
        {3, 80, QStringLiteral(" 12 "), 90, 0, 2, {80, 100}, QStringLiteral("12"), 90},
        {10, 1, QStringLiteral("   "), -90, 3, 10, {80, 163}, QStringLiteral("4"), 270},
        {6, 80, QString(), 450, 0, 6, {80, 130}, QStringLiteral("1"), 90},
    };
    for (const Case &c : cases) {
        P4VTablePlanTable table;
        table.covers = c.covers;
        table.widthPx = c.width;
        // A height that no case expects, so a row that kept its stored height would fail; the
        // stored widths of 200 and 1 serve the same purpose.
        table.heightPx = 999;
        table.tableNumber = c.number;
        table.rotationDeg = c.rotation;
        const P4VTablePlanTable row = p4vNormalizeTablePlanRow(table, c.index);
        EXPECT_EQ(row.covers, c.wantCovers) << c.covers;
        EXPECT_EQ(QSize(int(row.widthPx), int(row.heightPx)), c.wantSize) << c.covers;
        EXPECT_EQ(row.tableNumber, c.wantNumber) << c.index;
        EXPECT_EQ(row.rotationDeg, c.wantRotation) << c.rotation;
    }
}

TEST(TablePlanStrip, OffersTheActionOfTheTablesStateAndNothingWhileItRuns)
{
    using Tap = P4VTablePlanStripTap;
    struct Case {
        const char *label;
        bool order;
        std::int64_t preparation;
        Tap tap;
        bool ready;
    };
    // Labels match whatever their case, accents or underscores. The label alone is not enough: "En
    // préparation" offers its action at preparation 1 but not at 0, and "PRETE" offers none
    // without an order. "Disponible" offers none even with one.
    const Case cases[] = {
        {"En préparation", true, 1, Tap::markStatus, true},
        {"en_preparation", true, 0, Tap::none, false}, // the kitchen has not taken it
        {"Prête", true, 2, Tap::markStatus, false},     // served
        {"PRETE", false, 2, Tap::none, false},          // no order to serve
        {"Servie", true, 2, Tap::markAvailable, false},
        {"Disponible", true, 2, Tap::none, false},
        {"   ", false, 0, Tap::none, false},
    };
    for (const Case &c : cases) {
        P4VTablePlanTable table = labelled(tableAt(0, 0), QString::fromUtf8(c.label));
        // Preparation lives on the order, so in a case without an order its number never reaches
        // the table.
        if (c.order)
            table = withOrder(table, 9, {}, c.preparation);
        const P4VTablePlanStatusView view = p4vTablePlanStatusView(table);
        // The two lists hold the order ids whose calls are running, first for markStatus, then for
        // markAvailable. Both empty means nothing is busy.
        const P4VTablePlanStrip strip = p4vTablePlanStrip(view, {}, {});
        EXPECT_EQ(strip.tap, c.tap) << c.label;
        EXPECT_EQ(strip.ready, c.ready) << c.label;
        EXPECT_FALSE(strip.busy) << c.label;
        // Order 9 makes the strip busy only when it is in the list of the action the strip offers;
        // in the other list it changes nothing.
        if (c.tap == Tap::markStatus) {
            EXPECT_TRUE(p4vTablePlanStrip(view, {9}, {}).busy) << c.label;
            EXPECT_FALSE(p4vTablePlanStrip(view, {}, {9}).busy) << c.label;
        }
        if (c.tap == Tap::markAvailable) {
            EXPECT_TRUE(p4vTablePlanStrip(view, {}, {9}).busy) << c.label;
            EXPECT_FALSE(p4vTablePlanStrip(view, {9}, {}).busy) << c.label;
        }
    }
    // A blank label is read as "disponible", so the view always has a text to show here.
    const P4VTablePlanStatusView blank = p4vTablePlanStatusView(labelled(tableAt(0, 0), QStringLiteral("  ")));
    EXPECT_EQ(blank.label, QStringLiteral("disponible"));
    // A hyphen is accepted between the words too, and a table without an order reports order id 0.
    const P4VTablePlanStatusView waiting = p4vTablePlanStatusView(labelled(tableAt(0, 0), QStringLiteral("En-Attente")));
    EXPECT_TRUE(waiting.waiting);
    EXPECT_EQ(waiting.orderId, 0);
}

TEST(TablePlanEvents, ReloadOnOrderChangesAndOnReasonsTouchingTablesInAnyCase)
{
    struct Case {
        const char *name;
        const char *reason;
        bool reloads;
    };
    // Names and reasons are trimmed and compared without case. Some names reload on their own,
    // such as "orders_changed", "snapshot" and "hello"; under other names the reason decides, so
    // "order_payment" reloads and "created" does not.
    const Case cases[] = {
        {"ping", nullptr, false},
        {"ping", "", false},
        {" Orders_Changed ", nullptr, true},
        {"SNAPSHOT", nullptr, true},
        {"hello", nullptr, true},
        {"message", "  ORDER_STATUS ", true},
        {"message", "order_table_assign", true},
        {"other", "Table_Plan_Mark_Served", true},
        {"other", "table_plan_mark_available", true},
        {"other", "order_payment", true},
        {"other", "created", false},
    };
    for (const Case &c : cases) {
        P4VRealtimeEvent event{QString::fromUtf8(c.name), {}};
        // A null reason leaves the key out of the payload, while "" puts in an empty one; the two
        // ping cases cover both.
        if (c.reason)
            event.payload["reason"] = c.reason;
        EXPECT_EQ(p4vTablePlanEventReloads(event), c.reloads) << c.name << " / " << (c.reason ? c.reason : "-");
    }
}

TEST(TablePlanZones, AVanishedZoneFallsBackToTheFirst)
{
    const QList<P4VTablePlanZone> zones{{1, QStringLiteral("Salle")}, {2, QStringLiteral("Terrasse")}};
    // A zone that still exists is kept, an unknown id gives the first zone, and an empty list
    // gives 0.
    EXPECT_EQ(p4vTablePlanShownZone(zones, 2), 2);
    EXPECT_EQ(p4vTablePlanShownZone(zones, 7), 1);
    EXPECT_EQ(p4vTablePlanShownZone({}, 7), 0);
}

TEST(TablePlanLoadOrder, DropsAnAnswerOlderThanOneAlreadyTaken)
{
    P4VTablePlanLoadOrder loads;
    // Numbers are handed out when loads start, but answers can come back in another order. Once
    // the second is taken, the first is refused, and its failure does not count either, so a late
    // error cannot spoil the newer plan.
    const int first = loads.start();
    const int second = loads.start();
    EXPECT_TRUE(loads.take(second));
    EXPECT_FALSE(loads.take(first));
    EXPECT_FALSE(loads.failureCounts(first));
    EXPECT_TRUE(loads.take(second)) << "the same load again is not older";
}

TEST(TablePlanColours, FrameStripAndPaymentFollowTheStateAndTone)
{
    // The last colour is left invalid on purpose, to reach the fallback for a theme without a
    // variant.
    const P4VTablePlanColors dark = p4vTablePlanColors(true, QColor(1, 2, 3), Qt::white, QColor());
    const QColor green = QColor::fromRgba(0xFF2DC702), orange = QColor::fromRgba(0xFFFF8903), red = QColor::fromRgba(0xFFFF4242);
    EXPECT_EQ(dark.tableFill, QColor::fromRgba(0xFF06070B));
    EXPECT_EQ(dark.onSurfaceVariant, QColor(Qt::white)) << "on-surface when the theme has no variant";
    EXPECT_EQ(p4vTablePlanColors(false, Qt::white, Qt::black, Qt::gray).tableFill, QColor::fromRgba(0xFFF7F7F7));

    // Either flag outranks the tone: "success" turns red with the second flag and orange with the
    // first. Only with both off does the tone decide, and it is trimmed and compared without case.
    EXPECT_EQ(assignedTablePlanColor({QStringLiteral("x"), QStringLiteral("success")}, false, true), red);
    EXPECT_EQ(assignedTablePlanColor({QStringLiteral("x"), QStringLiteral("success")}, true, false), orange);
    EXPECT_EQ(assignedTablePlanColor({QStringLiteral("x"), QStringLiteral(" Success ")}, false, false), green);
    EXPECT_EQ(assignedTablePlanColor({QStringLiteral("x"), QStringLiteral("defaut")}, false, false), orange);
    EXPECT_EQ(assignedTablePlanColor({QStringLiteral("x"), QStringLiteral("second")}, false, false), red);

    // "defaut": the card colour on the live page, the table fill in the preview.
    EXPECT_EQ(p4vTablePlanToneColors(QStringLiteral("defaut"), true, dark), (P4VTablePlanStripColors{QColor(1, 2, 3), Qt::white}));
    EXPECT_EQ(p4vTablePlanToneColors(QStringLiteral("defaut"), false, dark).background, dark.tableFill);
    // The preview strip for "success" is the text's own green at a tenth of its opacity, so the
    // expected colour is built the same way.
    QColor tint = green;
    tint.setAlphaF(0.1f);
    EXPECT_EQ(p4vTablePlanToneColors(QStringLiteral("success"), false, dark), (P4VTablePlanStripColors{tint, green}));
    // A waiting table with the tone "warning" blinks red and the table fill, on-surface text.
    EXPECT_EQ(p4vTablePlanStripColors(QStringLiteral("warning"), false, true, true, true, dark),
              (P4VTablePlanStripColors{red, Qt::white}));
    // Differs from the check above only in the blink phase: on gives red, off gives the table
    // fill, and the text stays white in both.
    EXPECT_EQ(p4vTablePlanStripColors(QStringLiteral("warning"), false, true, false, true, dark),
              (P4VTablePlanStripColors{dark.tableFill, Qt::white}));
    EXPECT_EQ(p4vTablePlanStripColors(QStringLiteral("danger"), true, false, true, false, dark).background, orange);

    EXPECT_EQ(p4vTablePlanPaymentColor(1), green);
    EXPECT_EQ(p4vTablePlanPaymentColor(2), orange);
    EXPECT_EQ(p4vTablePlanPaymentColor(3), red);
}

TEST(TablePlanBoard, AWideBadgeAddsItsMarginAndTheBoardNeverGrows)
{
    // A 2-cover table with a badge keeps (112 - 80) / 2 = 16 on each side.
    const P4VTablePlanTable badged = withOrder(tableAt(100, 50), 4, QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(p4vTablePlanBadgeMargin(badged), 16);
    // Without a badge text nothing sticks out beside the table, so no margin is kept.
    EXPECT_DOUBLE_EQ(p4vTablePlanBadgeMargin(withOrder(tableAt(100, 50), 4, QString())), 0);
    EXPECT_DOUBLE_EQ(p4vTablePlanBadgeMargin(withOrder(tableAt(100, 50), 0, QStringLiteral("2"))), 16)
        << "any order record with a badge text keeps room";

    const P4VFittedTablePlanLayout one = p4vFitTablePlanBoard({badged}, QSizeF(600, 400));
    // The bounds include what surrounds the table: left is 100 - 16 = 84, width 80 + 2 * 16 = 112.
    // Above the table 10 units are added and none below, so top is 50 - 10 = 40 and height 100 +
    // 10 = 110.
    EXPECT_DOUBLE_EQ(one.left, 84);
    EXPECT_DOUBLE_EQ(one.top, 40);
    EXPECT_DOUBLE_EQ(one.width, 112);
    EXPECT_DOUBLE_EQ(one.height, 110);
    // The space of 560 x 360 would allow a scale above 3, but the scale stops at 1.
    EXPECT_DOUBLE_EQ(one.scale, 1) << "never enlarged";
    // Centred in the space inside a padding of 20: the table sits 16 + 10 into the board.
    EXPECT_EQ(one.tables.first(), QRectF(20 + (560 - 112) / 2.0 + 16, 20 + (360 - 110) / 2.0 + 10, 80, 100));
}

TEST(TablePlanBoard, AZoneTwiceTooWideIsDrawnAtHalfSize)
{
    // Two tables spanning 1120 units across 560 available.
    const QList<P4VTablePlanTable> tables{tableAt(0, 10), tableAt(1040, 10)};
    const P4VFittedTablePlanLayout layout = p4vFitTablePlanBoard(tables, QSizeF(600, 400));
    EXPECT_DOUBLE_EQ(layout.width, 1120);
    // The tighter side decides: 560 / 1120 = 0.5 across, while a height of 110 would fit into 360
    // at full size.
    EXPECT_DOUBLE_EQ(layout.scale, 0.5);
    // Offsets shrink along with the tables: 1040 becomes 520, the 10 units above become 5, and the
    // 110 high board is centred as 55.
    EXPECT_EQ(layout.tables.at(1), QRectF(20 + 520, 20 + (360 - 55) / 2.0 + 5, 40, 50));

    // The padding of 20 on each side takes 40 from a space of 30, and the negative rest gives
    // scale 0 rather than a negative one.
    EXPECT_DOUBLE_EQ(p4vFitTablePlanBoard(tables, QSizeF(30, 30)).scale, 0) << "no room: nothing drawn";
    EXPECT_TRUE(p4vFitTablePlanBoard({}, QSizeF(600, 400)).tables.isEmpty());
}

TEST(TablePlanBoard, RotatedTablesSwapTheirSides)
{
    // Six covers give 80 x 130, and a quarter turn makes that 130 x 80. The view is large enough
    // for scale 1, so the size can be compared directly.
    P4VTablePlanTable table = tableAt(0, 0, 6);
    table.rotationDeg = 90;
    const P4VFittedTablePlanLayout layout = p4vFitTablePlanBoard({table}, QSizeF(1000, 1000));
    EXPECT_EQ(layout.tables.first().size(), QSizeF(130, 80));
}

TEST(TablePlanBoard, PhoneBoardsScrollAtFullSize)
{
    const QList<P4VTablePlanTable> tables{tableAt(40, 30), tableAt(500, 300, 4)};
    const P4VTablePlanScrollLayout live = p4vLiveTablePlanPhoneLayout(tables, 360);
    // The furthest right and bottom edges set the size, plus fixed room: 500 + 80 + 32 = 612 wide
    // and 300 + 115 + 10 + 42 = 467 high. Tables keep their x and move down by 10, so the first
    // goes from y 30 to 40.
    EXPECT_EQ(live.size, QSizeF(500 + 80 + 32, 300 + 115 + 10 + 42));
    EXPECT_EQ(live.tables.first(), QRectF(40, 40, 80, 100));
    // A small plan still fills the view: 80 + 32 = 112 is raised to the given width of 360, and
    // 100 + 10 + 42 = 152 to the minimum height of 260.
    EXPECT_EQ(p4vLiveTablePlanPhoneLayout({tableAt(0, 0)}, 360).size, QSizeF(360, 260));

    // Unlike the live board, the dialog drops the empty space before the first table: the smallest
    // x and y, 40 and 30, are subtracted and a border of 8 added. The second table thus starts at
    // 8 + 460 and 8 + 270, making the board 556 x 401.
    const P4VTablePlanScrollLayout dialog = p4vDialogTablePlanPhoneLayout(tables);
    EXPECT_EQ(dialog.tables.first(), QRectF(8, 8, 80, 100));
    EXPECT_EQ(dialog.size, QSizeF(8 + 460 + 80 + 8, 8 + 270 + 115 + 8));
}

} // namespace
