// The live table plan page against the fake server: loads and their order, the strip actions,
// opening a table's order, the event loop, the blink and the editor's entry.
#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "core/buttons.h"
#include "core/dialogs.h"
#include "tableplan/tableplan_tab.h"
#include "tableplan_test_support.h"

namespace p4v::test {
namespace {

// Tests set the answers first, call open(), then wait on what the page shows or on the calls the
// server has recorded. Taps go through real mouse clicks on the table views, while reloads call
// refresh() directly because the base fixture makes the periodic load too rare to matter. What
// must not happen is checked after a short fixed wait, since there is nothing to wait for.
class TablePlanTabTest : public TablePlanServerTest {
protected:
    void TearDown() override
    {
        // The page goes first, so that its blink, polls and loads have stopped before the factory
        // is cleared and the limits are put back.
        page.reset();
        p4vSetTablePlanConfigDialogFactory({});
        TablePlanServerTest::TearDown();
    }

    // Returns while the first load is still running, so each test has to wait for it. Answers,
    // held handlers, limits and the editor factory are set before this call. The fixture keeps
    // ownership; the returned pointer is valid until the page is replaced or TearDown runs.
    TablePlanTab *open()
    {
        page = std::make_unique<TablePlanTab>(client, [this](std::int64_t orderId) -> QCoro::Task<> {
            // The callback only notes the order id and finishes at once, so an opening ends as
            // soon as the server has answered.
            openedOrders.append(orderId);
            co_return;
        });
        page->resize(1100, 700);
        page->show();
        return page.get();
    }

    // Keeps the order of tableViews(), and the tests compare whole lists, so a wrong order fails
    // as well as a wrong table.
    QStringList shownNumbers() const
    {
        QStringList numbers;
        for (TablePlanTableView *view : page->tableViews())
            numbers << view->tableNumber();
        return numbers;
    }
    // Searches afresh on each call, so tests need not carry a view pointer across a reload. Gives
    // null when the shown zone has no such table.
    TablePlanTableView *view(const QString &number) const
    {
        for (TablePlanTableView *candidate : page->tableViews()) {
            if (candidate->tableNumber() == number)
                return candidate;
        }
        return nullptr;
    }
    bool waitForNumbers(const QStringList &numbers)
    {
        return waitFor([&] { return shownNumbers() == numbers; });
    }
    // ASSERT_NE leaves only this helper when the table is missing; the calling test carries on
    // after the recorded failure.
    void tapStrip(const QString &number)
    {
        TablePlanTableView *table = view(number);
        ASSERT_NE(table, nullptr) << number.toStdString();
        QTest::mouseClick(table, Qt::LeftButton, {}, table->stripRect().center());
    }
    void tapTable(const QString &number)
    {
        TablePlanTableView *table = view(number);
        ASSERT_NE(table, nullptr) << number.toStdString();
        // Clicks 8 pixels below the top edge at the middle of the width, not at the centre as
        // tapStrip() does. With a table rectangle that starts at y 20, the click lands at y 28.
        QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(table->tableRect().center().x(), table->tableRect().top() + 8));
    }
    QWidget *button(const QString &name) const
    {
        for (auto *candidate : page->findChildren<QAbstractButton *>()) {
            // Hidden buttons are passed over, so a null result means absent or not visible. Tests
            // use that to prove that an entry is not offered. Buttons without text are found by
            // their accessible name.
            if (candidate->isVisible() && (candidate->text() == name || candidate->accessibleName() == name))
                return candidate;
        }
        return nullptr;
    }

    std::unique_ptr<TablePlanTab> page;
    QList<std::int64_t> openedOrders;
};

// Zone 1 comes first in the list, so it is the one shown after a first load.
const json::array kTwoZones = zonesJson({{1, "Salle"}, {2, "Terrasse"}});

TEST_F(TablePlanTabTest, ShowsTheShownZonesTablesAtTheSizeOfTheirCovers)
{
    // Table 1 asks for a width of 200, which its covers must override, and the last table has a
    // number made of blanks only.
    answerPlan(planJson(3, kTwoZones,
                        {{.id = 1, .zone = 1, .number = QStringLiteral("1"), .x = 0, .covers = 4, .widthPx = 200},
                         {.id = 2, .zone = 2, .number = QStringLiteral("T1")},
                         {.id = 3, .zone = 1, .number = QStringLiteral("2"), .x = 120},
                         {.id = 4, .zone = 1, .number = QStringLiteral("  "), .x = 240}}));
    open();
    // The blank number is replaced by the table's id: the last entry has id 4 and shows as "4".
    // The table with id 2 is missing because it belongs to zone 2.
    ASSERT_TRUE(waitForNumbers({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}));
    EXPECT_FALSE(page->loading());
    EXPECT_EQ(page->selectedZoneId(), 1);
    EXPECT_EQ(page->lastRevision(), 3);
    // Four covers give 80 by 115, whatever width the server sent.
    EXPECT_EQ(view(QStringLiteral("1"))->table().widthPx, 80);
    EXPECT_EQ(view(QStringLiteral("1"))->table().heightPx, 115);

    const auto zoneButtons = page->findChildren<TablePlanZoneButton *>();
    ASSERT_EQ(zoneButtons.size(), 2);
    click(zoneButtons.at(1));
    // No new answer is set up for the second zone: its table came with the same plan.
    ASSERT_TRUE(waitForNumbers({QStringLiteral("T1")}));
    EXPECT_EQ(page->selectedZoneId(), 2);
    EXPECT_EQ(button(QStringLiteral("Configurer")), nullptr) << "no editor: no entry";
}

// Both answers carry revision 5, and an equal revision is accepted, so the revision cannot be what
// rejects the late one. Only the order in which the loads were started can.
TEST_F(TablePlanTabTest, AnAnswerOfAnEarlierLoadArrivingLastIsDropped)
{
    // Held before the page opens, so that even the very first load stays unanswered.
    held.insert(kGet);
    open();
    ASSERT_TRUE(waitForPending(kGet, 1));
    // The task is not awaited, since it could not finish while its answer is held.
    page->refresh(true);
    ASSERT_TRUE(waitForPending(kGet, 2));
    // Position 1 is the second request. It is answered first, which turns the order of arrival
    // round.
    pending[kGet].at(1)->respond(FakeResponse::json(planJson(5, kTwoZones, {{.id = 1, .number = QStringLiteral("later")}})));
    ASSERT_TRUE(waitForNumbers({QStringLiteral("later")}));
    pending[kGet].at(0)->respond(FakeResponse::json(planJson(5, kTwoZones, {{.id = 1, .number = QStringLiteral("earlier")}})));
    // A dropped answer leaves no sign to wait for, so the page gets 100 ms in which it could
    // wrongly apply it.
    QTest::qWait(100);
    EXPECT_EQ(shownNumbers(), QStringList{QStringLiteral("later")});
    EXPECT_EQ(page->lastAppliedRequest(), 2);
}

// The revisions come in as 5, 4, 5. The 4 is below the last one applied and is dropped; the second
// 5 is not below it, so its tables replace the first ones.
TEST_F(TablePlanTabTest, AnOlderRevisionLeavesThePlanAndAnEqualOneApplies)
{
    answerPlan(planJson(5, kTwoZones, {{.id = 1, .number = QStringLiteral("five")}}));
    open();
    ASSERT_TRUE(waitForNumbers({QStringLiteral("five")}));
    answerPlan(planJson(4, kTwoZones, {{.id = 1, .number = QStringLiteral("four")}}));
    // runTask() comes back when the load is over, so the checks after it need no waiting.
    runTask(page->refresh(true));
    EXPECT_EQ(shownNumbers(), QStringList{QStringLiteral("five")});
    EXPECT_EQ(page->lastRevision(), 5);
    answerPlan(planJson(5, kTwoZones, {{.id = 1, .number = QStringLiteral("again")}}));
    runTask(page->refresh(true));
    EXPECT_EQ(shownNumbers(), QStringList{QStringLiteral("again")});
}

TEST_F(TablePlanTabTest, AVanishedZoneShowsTheFirstAndAnEmptyZoneSaysSo)
{
    answerPlan(planJson(1, kTwoZones, {{.id = 1, .zone = 2, .number = QStringLiteral("T1")}}));
    open();
    // The first zone has no tables, so the list of numbers is empty both before and after the
    // load. Only the loading flag tells the two apart.
    ASSERT_TRUE(waitFor([&] { return !page->loading(); }));
    EXPECT_TRUE(shownNumbers().isEmpty());
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QStringLiteral("Aucune table configurée.")), nullptr);
    // Switches at once from the plan already held, which is why the next line checks without
    // waiting.
    page->selectZone(2);
    EXPECT_EQ(shownNumbers(), QStringList{QStringLiteral("T1")});

    // Zone 2, selected just before, is not in this list. The page falls back to zone 1, the first
    // one, instead of showing a zone that no longer exists.
    answerPlan(planJson(2, zonesJson({{1, "Salle"}, {3, "Bar"}}), {{.id = 1, .zone = 1, .number = QStringLiteral("1")}}));
    runTask(page->refresh(true));
    EXPECT_EQ(page->selectedZoneId(), 1);
    EXPECT_EQ(shownNumbers(), QStringList{QStringLiteral("1")});
    // The editor's zone wins after it closes.
    runTask(page->refresh(true, 3));
    EXPECT_EQ(page->selectedZoneId(), 3);
}

// Follows one page through three stages: failure with nothing to show, recovery, then failure with
// tables on screen. Only the first stage replaces the board with the message and the retry button.
TEST_F(TablePlanTabTest, AFailedFirstLoadOffersRetryUntilALaterLoadSucceeds)
{
    answer(kGet, R"({"ok":false,"message":"Plan indisponible."})", 503);
    open();
    // The text comes from the message field of the answer, although the status is 503.
    ASSERT_TRUE(waitFor([&] { return page->error() == QStringLiteral("Plan indisponible."); }));
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QStringLiteral("Plan indisponible.")), nullptr);
    ASSERT_NE(button(QStringLiteral("Réessayer")), nullptr);

    // "Réessayer" loads again (and fails again, showing the same text).
    const int before = int(ajaxCalls(kGet).size());
    click(button(QStringLiteral("Réessayer")));
    // Waits for the request only, not for the end of the load. The count is compared with the one
    // taken before the click, as the first load is already in it.
    ASSERT_TRUE(waitForCalls(kGet, before + 1));

    // The periodic load is silent, but its success clears the error.
    answerPlan(planJson(1, kTwoZones, {{.id = 1, .number = QStringLiteral("1")}}));
    runTask(page->refresh(true));
    EXPECT_TRUE(page->error().isEmpty());
    EXPECT_EQ(shownNumbers(), QStringList{QStringLiteral("1")});

    // Once tables are known a failure changes nothing visible, silent or not.
    answer(kGet, R"({"ok":false,"message":"Panne."})", 500);
    // Not silent, yet the tables stay. error() still takes the new text, so it alone does not tell
    // whether the page shows an error.
    runTask(page->refresh(false));
    EXPECT_EQ(page->error(), QStringLiteral("Panne."));
    EXPECT_EQ(shownNumbers(), QStringList{QStringLiteral("1")});
    EXPECT_EQ(button(QStringLiteral("Réessayer")), nullptr);
}

// The order's state decides what a strip tap sends, and the busy sets are keyed by order id. Each
// step waits for its set to empty before the next tap, or the counts of later steps would mix with
// calls still running.
TEST_F(TablePlanTabTest, StripTapsMarkReadyServedOrFreeAndIgnoreASecondTapWhileBusy)
{
    // Order 11 has preparation 1 and goes to ready. Order 12 has preparation 2 and goes to served.
    // Order 13 has preparation 2 and order status 10, so its table is freed. Order 14 has
    // preparation 0, and table 5 has no order at all.
    answerPlan(planJson(1, kTwoZones,
                        {{.id = 1, .number = QStringLiteral("1"), .x = 0, .label = QStringLiteral("En préparation"),
                          .tone = QStringLiteral("warning"), .orderId = 11, .preparation = 1},
                         {.id = 2, .number = QStringLiteral("2"), .x = 120, .label = QStringLiteral("Prête"),
                          .tone = QStringLiteral("warning"), .orderId = 12, .preparation = 2},
                         {.id = 3, .number = QStringLiteral("3"), .x = 240, .label = QStringLiteral("Servie"),
                          .tone = QStringLiteral("success"), .orderId = 13, .orderStatus = 10, .preparation = 2},
                         {.id = 4, .number = QStringLiteral("4"), .x = 360, .label = QStringLiteral("En préparation"),
                          .orderId = 14, .preparation = 0},
                         {.id = 5, .number = QStringLiteral("5"), .x = 480}}));
    answer(QStringLiteral("ajax_table_plan_mark_served.php"), R"({"ok":true})");
    answer(QStringLiteral("ajax_table_plan_mark_available.php"), R"({"ok":true})");
    open();
    ASSERT_TRUE(waitFor([&] { return shownNumbers().size() == 5; }));

    const QString served = QStringLiteral("ajax_table_plan_mark_served.php");
    const QString available = QStringLiteral("ajax_table_plan_mark_available.php");
    tapStrip(QStringLiteral("1"));
    ASSERT_TRUE(waitForCalls(served, 1));
    EXPECT_EQ(formValue(ajaxCalls(served).at(0), QStringLiteral("order_id")), QStringLiteral("11"));
    EXPECT_EQ(formValue(ajaxCalls(served).at(0), QStringLiteral("target")), QStringLiteral("ready"));
    ASSERT_TRUE(waitFor([&] { return page->busyStatusOrderIds().isEmpty(); }));

    tapStrip(QStringLiteral("2"));
    ASSERT_TRUE(waitForCalls(served, 2));
    EXPECT_EQ(formValue(ajaxCalls(served).at(1), QStringLiteral("order_id")), QStringLiteral("12"));
    // Looks at the raw body because formValue() gives an empty text both for a missing key and for
    // an empty value.
    EXPECT_FALSE(QString::fromUtf8(ajaxCalls(served).at(1).body).contains(QLatin1String("target")));

    tapStrip(QStringLiteral("3"));
    ASSERT_TRUE(waitForCalls(available, 1));
    EXPECT_EQ(formValue(ajaxCalls(available).at(0), QStringLiteral("order_id")), QStringLiteral("13"));

    // The kitchen has not taken order 14; table 5 is free: their strips do nothing.
    ASSERT_TRUE(waitFor([&] { return page->busyAvailableOrderIds().isEmpty() && page->busyStatusOrderIds().isEmpty(); }));
    // Counted only after both busy sets are empty, so that the comparison below is about the two
    // idle taps alone.
    const int loads = int(ajaxCalls(kGet).size());
    tapStrip(QStringLiteral("4"));
    tapStrip(QStringLiteral("5"));
    QTest::qWait(100);
    EXPECT_EQ(ajaxCalls(served).size(), 2);
    EXPECT_EQ(ajaxCalls(kGet).size(), loads);

    // While a call runs its strip turns and takes no tap.
    held.insert(served);
    // Order 11 can be tapped again because the plan answer never changes: every reload still gives
    // it preparation 1.
    tapStrip(QStringLiteral("1"));
    ASSERT_TRUE(waitForPending(served, 1));
    // The view is checked for null first, since it is looked up anew on each try.
    ASSERT_TRUE(waitFor([&] { return view(QStringLiteral("1")) && view(QStringLiteral("1"))->stripBusy(); }));
    tapStrip(QStringLiteral("1"));
    QTest::qWait(100);
    EXPECT_EQ(pending[served].size(), 1);
    // Two calls came from orders 11 and 12 earlier, and the held one is the third. The server
    // records held requests too, so a second tap that got through would show here as a fourth.
    EXPECT_EQ(ajaxCalls(served).size(), 3);
    // A refusal has to end the busy state just as a success does; otherwise the strip would take
    // no further taps.
    pending[served].first()->respond(FakeResponse::json(R"({"ok":false,"message":"Commande verrouillée."})", 409));
    ASSERT_TRUE(waitFor([&] { return page->busyStatusOrderIds().isEmpty(); }));
    EXPECT_EQ(page->notice(), QStringLiteral("Commande verrouillée."));
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QStringLiteral("Commande verrouillée.")), nullptr);
    EXPECT_FALSE(view(QStringLiteral("1"))->stripBusy());
}

// The order id comes from the server's answer, not from the plan: neither table here has an order.
TEST_F(TablePlanTabTest, ATapOnATableOpensTheOrderTheServerNames)
{
    answerPlan(planJson(1, kTwoZones,
                        {{.id = 21, .number = QStringLiteral("1"), .x = 0},
                         {.id = 0, .number = QStringLiteral("new"), .x = 120}}));
    const QString openOrder = QStringLiteral("ajax_table_plan_open_order.php");
    // The id is sent as text on purpose of the check: "55" must reach the callback as the number
    // 55.
    answer(openOrder, R"({"ok":true,"order_id":"55"})");
    open();
    ASSERT_TRUE(waitFor([&] { return shownNumbers().size() == 2; }));
    tapTable(QStringLiteral("1"));
    ASSERT_TRUE(waitFor([&] { return openedOrders == QList<std::int64_t>{55}; }));
    EXPECT_EQ(formValue(ajaxCalls(openOrder).at(0), QStringLiteral("table_id")), QStringLiteral("21"));
    // If the first opening were still running, the lack of a call for the next table could be due
    // to that and not to its id of 0.
    ASSERT_TRUE(waitFor([&] { return !page->openingOrder(); }));

    // A table never saved has no order to open.
    tapTable(QStringLiteral("new"));
    QTest::qWait(50);
    EXPECT_EQ(ajaxCalls(openOrder).size(), 1);

    // The answer says ok but names no order. That counts as a failure with a notice, and the
    // callback is not called, so openedOrders keeps its single entry.
    answer(openOrder, R"({"ok":true})");
    tapTable(QStringLiteral("1"));
    ASSERT_TRUE(waitFor([&] { return page->notice() == QStringLiteral("Commande introuvable."); }));
    EXPECT_FALSE(page->openingOrder());
    EXPECT_EQ(openedOrders.size(), 1);
}

TEST_F(TablePlanTabTest, AFailureOfTheOrderPageIsLoggedAndTheTableTapsAgain)
{
    answerPlan(planJson(1, kTwoZones, {{.id = 21, .number = QStringLiteral("1")}}));
    answer(QStringLiteral("ajax_table_plan_open_order.php"), R"({"ok":true,"order_id":5})");
    int opens = 0;
    // Built here and not through open(), because open() installs the callback that records ids.
    page = std::make_unique<TablePlanTab>(client, [&opens](std::int64_t) -> QCoro::Task<> {
        ++opens;
        throw std::runtime_error("order page broken");
        // Never reached, but needed: co_return is what makes the lambda a coroutine. The exception
        // is then kept in the task and rethrown where the page awaits it. Without this line the
        // function would not be a coroutine and would throw straight out of the call.
        co_return;
    });
    page->resize(900, 600);
    page->show();
    ASSERT_TRUE(waitFor([&] { return shownNumbers().size() == 1; }));
    tapTable(QStringLiteral("1"));
    ASSERT_TRUE(waitFor([&] { return opens == 1 && !page->openingOrder(); }));
    // The order page's failure is not shown as a notice, unlike a refusal by the server.
    EXPECT_TRUE(page->notice().isEmpty());
    // Only works if the failure has cleared the opening flag.
    tapTable(QStringLiteral("1"));
    EXPECT_TRUE(waitFor([&] { return opens == 2; }));
}

TEST_F(TablePlanTabTest, TheEventLoopReloadsOnChangesFollowsTheCursorAndSurvivesFailures)
{
    answerPlan(planJson(1, kTwoZones, {{.id = 1, .number = QStringLiteral("1")}}));
    open();
    ASSERT_TRUE(waitFor([&] { return !page->loading(); }));
    // A poll waiting at the server shows that the loop has started. sendEvent() needs one, or it
    // reports a failure.
    ASSERT_TRUE(waitForPolls(1));
    const int loads = int(ajaxCalls(kGet).size());

    sendEvent("ping", R"({"cursor":"c1"})");
    // sendEvent() took the first poll off the list, so a count of 1 here means that the loop has
    // asked again.
    ASSERT_TRUE(waitForPolls(1));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/orders_events.php")).last().query.queryItemValue(QStringLiteral("cursor")),
              QStringLiteral("c1"));
    EXPECT_EQ(ajaxCalls(kGet).size(), loads) << "a ping does not reload";

    // The reason has blanks around it and mixed case, and must still be recognised as a change
    // that calls for a reload.
    sendEvent("message", R"({"cursor":"c2","reason":"  Order_Status "})");
    ASSERT_TRUE(waitForCalls(kGet, loads + 1));

    // A failed poll (401 included) pauses, then the loop goes on.
    const int polled = int(server.requestsTo(QStringLiteral("/orders_events.php")).size());
    ASSERT_TRUE(waitForPolls(1));
    // Takes the waiting poll directly, because sendEvent() can only give a successful event
    // answer.
    polls.takeFirst()->respond(FakeResponse::json(R"({"ok":false,"message":"Session expirée"})", 401));
    // The base fixture cuts the pauses after a failure to 30 and 60 ms, so the next poll comes
    // well within the wait.
    EXPECT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/orders_events.php")).size() > polled; }));
    EXPECT_TRUE(page->eventsRunning());
}

TEST_F(TablePlanTabTest, TheBlinkRepaintsTheWaitingAndReadyStripsWithoutRebuildingTheBoard)
{
    // Tables 2 and 3 have the same order status and the same preparation, 2 and 2. Their label and
    // tone are what sets the blinking strip apart from the steady one.
    answerPlan(planJson(1, kTwoZones,
                        {{.id = 1, .number = QStringLiteral("1"), .x = 0, .label = QStringLiteral("En attente"),
                          .tone = QStringLiteral("danger"), .orderId = 11, .preparation = 0},
                         {.id = 2, .number = QStringLiteral("2"), .x = 120, .label = QStringLiteral("Prête"),
                          .tone = QStringLiteral("warning"), .orderId = 12, .preparation = 2},
                         {.id = 3, .number = QStringLiteral("3"), .x = 240, .label = QStringLiteral("Servie"),
                          .tone = QStringLiteral("success"), .orderId = 13, .preparation = 2}}));
    // Set before the page opens, in place of the fixture's interval of one hour.
    p4vTablePlanLimits().blinkInterval = std::chrono::milliseconds(20);
    open();
    ASSERT_TRUE(waitFor([&] { return shownNumbers().size() == 3; }));
    const int builds = page->boardBuilds();
    const QColor served = view(QStringLiteral("3"))->stripBackground();
    QList<QColor> waiting, ready;
    // Each check adds the current colours to the lists, so both phases are caught although they
    // are never seen together. The waiting strip must have been red and nearly black at different
    // moments, and the ready strip orange at least once.
    ASSERT_TRUE(waitFor([&] {
        waiting << view(QStringLiteral("1"))->stripBackground();
        ready << view(QStringLiteral("2"))->stripBackground();
        return waiting.contains(QColor::fromRgba(0xFFFF4242)) && waiting.contains(QColor::fromRgba(0xFF06070B))
            && ready.contains(QColor::fromRgba(0xFFFF8903));
    }));
    // Several blink phases have passed by now. An unchanged count shows that they painted existing
    // views and did not build new ones.
    EXPECT_EQ(page->boardBuilds(), builds);
    EXPECT_EQ(view(QStringLiteral("3"))->stripBackground(), served);
}

TEST_F(TablePlanTabTest, TheEditorOpensWithThePlanSavesAtItsRevisionAndTheReloadShowsItsZone)
{
    answerPlan(planJson(7, kTwoZones,
                        {{.id = 1, .zone = 1, .number = QStringLiteral("1")}, {.id = 2, .zone = 2, .number = QStringLiteral("T")}}));
    answer(QStringLiteral("ajax_table_plan_save.php"), R"({"ok":true})");
    std::optional<P4VTablePlanConfigRequest> seen;
    // The request is copied out so the test can inspect it and call its save function later. The
    // plain widget takes the editor's place in the route.
    p4vSetTablePlanConfigDialogFactory([&seen](const P4VTablePlanConfigRequest &request) {
        seen = request;
        return new QWidget();
    });
    open();
    ASSERT_TRUE(waitFor([&] { return shownNumbers().size() == 1; }));
    QWidget *configure = button(QStringLiteral("Configurer"));
    ASSERT_NE(configure, nullptr);
    click(configure);
    ASSERT_TRUE(waitFor([&] { return seen.has_value(); }));
    // Stays true for as long as the dialog is open, not just while it is being built.
    EXPECT_TRUE(page->openingConfig());
    // The editor gets the tables of both zones, although the page shows only the one in zone 1.
    EXPECT_EQ(seen->tables.size(), 2);
    EXPECT_EQ(seen->selectedZoneId, 1);
    // Plays the editor's part. The editor passes tables and zones only; the page adds the revision
    // of the plan it holds, here 7.
    runTask(seen->save(seen->tables, seen->zones));
    ASSERT_EQ(ajaxCalls(QStringLiteral("ajax_table_plan_save.php")).size(), 1);
    EXPECT_EQ(formValue(ajaxCalls(QStringLiteral("ajax_table_plan_save.php")).at(0), QStringLiteral("revision")),
              QStringLiteral("7"));

    // Counted after the save, so that the single extra load checked below belongs to the closing
    // of the dialog.
    const int loads = int(ajaxCalls(kGet).size());
    P4VDialogRoute *route = P4VDialogRoute::routesOf(page->window()).value(0);
    ASSERT_NE(route, nullptr);
    // The dialog's result is the zone to show next. The type is spelled out because a bare 2 would
    // be stored as an int and not as a 64-bit value.
    route->pop(QVariant::fromValue<qint64>(2));
    ASSERT_TRUE(waitFor([&] { return !page->openingConfig(); }));
    EXPECT_EQ(ajaxCalls(kGet).size(), loads + 1);
    EXPECT_EQ(page->selectedZoneId(), 2);

    // A broken editor is logged; the page stays usable.
    p4vSetTablePlanConfigDialogFactory([](const P4VTablePlanConfigRequest &) -> QWidget * {
        // Thrown while the dialog is being made, before there is a route to close. The opening
        // flag has to fall all the same, or the entry would stay blocked.
        throw std::runtime_error("editor broken");
    });
    click(button(QStringLiteral("Configurer")));
    ASSERT_TRUE(waitFor([&] { return !page->openingConfig(); }));
    EXPECT_NE(button(QStringLiteral("Configurer")), nullptr);
}

TEST_F(TablePlanTabTest, OnAPhoneTheBoardScrollsAndKeepsItsPlaceAcrossReloads)
{
    // The tables at x 1400 lie far beyond a window 400 wide. Zone 2 has one as well, so its board
    // can scroll too and its position of 0 is not just the result of having no range.
    answerPlan(planJson(1, kTwoZones,
                        {{.id = 1, .zone = 1, .number = QStringLiteral("1"), .x = 0},
                         {.id = 2, .zone = 1, .number = QStringLiteral("far"), .x = 1400},
                         {.id = 3, .zone = 2, .number = QStringLiteral("T1"), .x = 1400}}));
    open();
    page->resize(400, 740); // a phone-sized window
    ASSERT_TRUE(waitFor([&] { return shownNumbers().size() == 2; }));
    // Looks the scroll bar up on each use, so no pointer is kept across a reload or a change of
    // zone. The cast picks the area that holds the board from any others on the page.
    const auto boardScroll = [&]() -> QScrollBar * {
        for (QScrollArea *area : page->findChildren<QScrollArea *>()) {
            if (area->isVisible() && qobject_cast<TablePlanScrollBoard *>(area->widget()))
                return area->horizontalScrollBar();
        }
        return nullptr;
    };
    // A scroll bar cuts a value down to its maximum. Setting 300 before the layout has given it
    // enough range would leave it at a smaller value.
    ASSERT_TRUE(waitFor([&] { return boardScroll() && boardScroll()->maximum() > 300; }));
    boardScroll()->setValue(300);
    runTask(page->refresh(true));
    EXPECT_TRUE(waitFor([&] { return boardScroll() && boardScroll()->value() == 300; })) << "a reload keeps the place";

    page->selectZone(2);
    ASSERT_TRUE(waitFor([&] { return shownNumbers() == QStringList{QStringLiteral("T1")} && boardScroll(); }));
    // Gives a late restoring of the old position time to show itself before the check.
    QTest::qWait(20);
    EXPECT_EQ(boardScroll()->value(), 0) << "another zone starts at its beginning";
}

} // namespace
} // namespace p4v::test
