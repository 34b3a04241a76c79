// The table assignment dialog against the fake server, opened full-screen over a window as the
// order page and the checkout open it.
#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "core/dialogs.h"
#include "core/site_dialog.h"
#include "tableplan/table_assign_dialog.h"
#include "tableplan/tableplan_drawing.h"
#include "tableplan_test_support.h"

namespace p4v::test {
namespace {

// Key under which the fake server scripts, holds and records the assignment request; kGet plays
// the same part for loading the plan.
const QString kAssign = QStringLiteral("ajax_order_assign_table.php");

// Runs the dialog as a coroutine over a shown window: open() starts it, tests tap tables by their
// number, and result and closed tell how it ended. result is empty both while the dialog is open
// and after it closed without a table, so a test must wait for closed before it reads anything
// from an empty result.
class AssignDialogTest : public TablePlanServerTest {
protected:
    void SetUp() override
    {
        TablePlanServerTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1100, 720);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // Deleting the window first takes an open dialog with it, which lets the waiting coroutine
        // reach its end. That coroutine writes to this fixture through self, so it has to finish
        // before the fixture goes.
        window.reset();
        // The opener hears of its route's end from the event loop: let it finish while the test lives.
        if (running)
            waitFor([&] { return closed; }, 1000);
        TablePlanServerTest::TearDown();
    }

    // Opens the dialog; the result lands in result once it closes.
    void open(std::int64_t orderId, P4VTableAssignCallback onAssign = {})
    {
        // Reset before starting, since a test may open the dialog twice: a closed left true by the
        // first run would end the second wait at once.
        closed = false;
        result.reset();
        // The lambda captures nothing and receives everything as parameters. A coroutine keeps its
        // parameters in its own frame, while captures would die with this temporary lambda at the
        // end of the statement, before the dialog closes.
        running = [](AssignDialogTest *self, std::shared_ptr<P4VMobileApiClient> client, std::int64_t id,
                     P4VTableAssignCallback assign) -> QCoro::Task<> {
            QWidget *context = self->window.get();
            self->result = co_await p4vOpenOrderTablePlanAssignDialog(context, client, id, assign);
            // Set after result, so whoever has waited for closed can read the final result.
            self->closed = true;
        }(this, client, orderId, std::move(onAssign));
        // Waits for the dialog widget, not for its plan: tests go on to wait for a table before
        // they tap one.
        ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    }

    // Looked up at each call instead of stored, so it is null until the dialog has been built.
    OrderTablePlanAssignDialog *dialog() const { return window->findChild<OrderTablePlanAssignDialog *>(); }
    // Needs an open dialog, as the pointer is used unchecked. These are the drawn views, so tables
    // of a zone that is not shown are missing here.
    QList<P4VTablePlanPreviewTable *> shown() const
    {
        QList<P4VTablePlanPreviewTable *> out;
        for (TablePlanTableView *view : dialog()->tableViews())
            out << qobject_cast<P4VTablePlanPreviewTable *>(view);
        return out;
    }
    // Matches the number as the view reports it and returns the first hit, or null when the table
    // is not drawn.
    P4VTablePlanPreviewTable *table(const QString &number) const
    {
        for (P4VTablePlanPreviewTable *view : shown()) {
            if (view->tableNumber() == number)
                return view;
        }
        return nullptr;
    }
    bool waitForTable(const QString &number) { return waitFor([&] { return table(number) != nullptr; }); }
    // Clicks the middle of the drawn table rather than of the widget around it. The ASSERT ends
    // this helper alone; the calling test runs on with the failure recorded.
    void tap(const QString &number)
    {
        P4VTablePlanPreviewTable *view = table(number);
        ASSERT_NE(view, nullptr) << number.toStdString();
        QTest::mouseClick(view, Qt::LeftButton, {}, view->tableRect().center());
    }

    std::unique_ptr<QWidget> window;
    // Empty until the first open(), which is why TearDown checks it before waiting for closed.
    std::optional<QCoro::Task<>> running;
    std::optional<QString> result;
    bool closed = false;
};

const json::array kTwoZones = zonesJson({{1, "Salle"}, {2, "Terrasse"}});

// Table 1 stands alone in the first zone. The second zone holds the cases that matter to order 42:
// table 20 has another order (77), 21 has order 42 itself, 22 has an order record with id 0, and
// the last has a blank number.
QByteArray twoZonePlan()
{
    return planJson(4, kTwoZones,
                    {{.id = 1, .zone = 1, .number = QStringLiteral("1"), .x = 0},
                     {.id = 2, .zone = 2, .number = QStringLiteral("20"), .x = 0, .orderId = 77, .badge = QStringLiteral("2"),
                      .badgeHasCovers = true},
                     {.id = 3, .zone = 2, .number = QStringLiteral("21"), .x = 120, .orderId = 42},
                     {.id = 4, .zone = 2, .number = QStringLiteral("22"), .x = 240, .orderId = 0, .badge = QStringLiteral("x")},
                     {.id = 5, .zone = 2, .number = QStringLiteral("  "), .x = 360}});
}

// Order 42 sits at table 21 in zone 2, so zone 2 must open although zone 1 comes first in the
// list. Tapping the table the order already has still sends the request and closes the dialog.
TEST_F(AssignDialogTest, OpensOnTheZoneOfTheOrdersTableWithThatTableChosenAndAssignsItAgain)
{
    answerPlan(twoZonePlan());
    answer(kAssign, R"({"ok":true,"table_number":"21"})");
    open(42);
    ASSERT_TRUE(waitForTable(QStringLiteral("21")));
    EXPECT_EQ(dialog()->selectedZoneId(), 2);
    EXPECT_EQ(dialog()->currentTableNumber(), QStringLiteral("21"));
    EXPECT_TRUE(table(QStringLiteral("21"))->selected());
    EXPECT_FALSE(table(QStringLiteral("20"))->selected());
    EXPECT_EQ(window->findChildren<TablePlanZoneButton *>().size(), 2);
    EXPECT_NE(findWidgetByText<QLabel>(window.get(), QStringLiteral("Choix de la table")), nullptr);

    tap(QStringLiteral("21"));
    ASSERT_TRUE(waitFor([&] { return closed; }));
    // Comparing the optional with a plain string also fails when the optional is empty, so no
    // separate has_value() check is needed.
    EXPECT_EQ(result, QStringLiteral("21"));
    ASSERT_EQ(ajaxCalls(kAssign).size(), 1);
    EXPECT_EQ(formValue(ajaxCalls(kAssign).at(0), QStringLiteral("order_id")), QStringLiteral("42"));
    EXPECT_EQ(formValue(ajaxCalls(kAssign).at(0), QStringLiteral("table_number")), QStringLiteral("21"));
}

// The server is scripted to accept, so the refusal can come from the dialog alone: table 20 holds
// order 77 and the dialog was opened for 42.
TEST_F(AssignDialogTest, ATableHoldingAnotherOrderIsRefusedAndABlankNumberCannotBeChosen)
{
    answerPlan(twoZonePlan());
    answer(kAssign, R"({"ok":true})");
    open(42);
    ASSERT_TRUE(waitForTable(QStringLiteral("20")));
    tap(QStringLiteral("20"));
    ASSERT_TRUE(waitFor([&] { return dialog()->notice() == QStringLiteral("Cette table est déjà occupée."); }));
    EXPECT_NE(findWidgetByText<QLabel>(window.get(), QStringLiteral("Cette table est déjà occupée.")), nullptr);
    // The table given with two spaces as its number is found under the empty string.
    tap(QString());
    // A tap that does nothing leaves no sign to wait for, so a short fixed wait gives an unwanted
    // request time to show up.
    QTest::qWait(50);
    EXPECT_TRUE(ajaxCalls(kAssign).isEmpty());
    EXPECT_FALSE(closed);

    // An order record with id 0 leaves the table free; the answer without a number returns the chosen one.
    tap(QStringLiteral("22"));
    ASSERT_TRUE(waitFor([&] { return closed; }));
    EXPECT_EQ(result, QStringLiteral("22"));
    EXPECT_EQ(ajaxCalls(kAssign).size(), 1);
}

TEST_F(AssignDialogTest, TheServersTableNumberWinsAndAFailureKeepsTheDialogOpen)
{
    answerPlan(twoZonePlan());
    // A held request stays unanswered until the test responds by hand, which keeps the dialog in
    // its assigning state for the checks below.
    held.insert(kAssign);
    open(42);
    ASSERT_TRUE(waitForTable(QStringLiteral("22")));
    tap(QStringLiteral("22"));
    ASSERT_TRUE(waitForPending(kAssign, 1));
    // While the table is being assigned it is chosen and dimmed, and nothing closes the dialog.
    EXPECT_TRUE(dialog()->assigning());
    EXPECT_EQ(dialog()->currentTableNumber(), QStringLiteral("22"));
    EXPECT_FALSE(dialog()->step()->closeButton()->isEnabled());
    // pop() returning false shows that the route itself refuses to close, not just that its close
    // button is disabled.
    EXPECT_FALSE(P4VDialogRoute::of(dialog())->pop());
    for (TablePlanZoneButton *zone : window->findChildren<TablePlanZoneButton *>())
        EXPECT_FALSE(zone->isEnabled());
    tap(QStringLiteral("20"));
    QTest::qWait(50);
    EXPECT_EQ(pending[kAssign].size(), 1);
    EXPECT_TRUE(dialog()->notice().isEmpty()) << "taps do nothing while a table is being assigned";

    // The refusal arrives as status 409, and the message in its body is what the dialog shows.
    pending[kAssign].first()->respond(FakeResponse::json(R"({"ok":false,"message":"Table bloquée."})", 409));
    ASSERT_TRUE(waitFor([&] { return !dialog()->assigning(); }));
    EXPECT_EQ(dialog()->notice(), QStringLiteral("Table bloquée."));
    EXPECT_EQ(dialog()->currentTableNumber(), QStringLiteral("22")) << "the highlight stays until the next load";
    EXPECT_TRUE(dialog()->step()->closeButton()->isEnabled());
    EXPECT_FALSE(closed);

    // With the hold still in place the retry would hang, so it is lifted before the new answer is
    // scripted.
    held.clear();
    // The number differs from the tapped 22 and carries spaces: the result must be the server's
    // 22B, trimmed.
    answer(kAssign, R"({"ok":true,"table_number":" 22B "})");
    tap(QStringLiteral("22"));
    ASSERT_TRUE(waitFor([&] { return closed; }));
    EXPECT_EQ(result, QStringLiteral("22B"));
}

// With a callback the dialog leaves the request to it, so no answer is scripted for kAssign here.
// Order id 0 means there is no order yet, hence no current table.
TEST_F(AssignDialogTest, OnAssignReplacesTheRequestAndItsAnswerIsReturned)
{
    answerPlan(twoZonePlan());
    QStringList asked;
    // asked is captured by reference and lives in the test body, which waits for the dialog to
    // close before it reads the list.
    open(0, [&asked](QString number) -> QCoro::Task<QString> {
        asked << number;
        co_return QStringLiteral("T-") + number;
    });
    ASSERT_TRUE(waitForTable(QStringLiteral("1")));
    EXPECT_EQ(dialog()->selectedZoneId(), 1) << "no order yet: the first zone";
    EXPECT_TRUE(dialog()->currentTableNumber().isEmpty());
    tap(QStringLiteral("1"));
    ASSERT_TRUE(waitFor([&] { return closed; }));
    EXPECT_EQ(result, QStringLiteral("T-1"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("1")});
    EXPECT_TRUE(ajaxCalls(kAssign).isEmpty());

    // Second run in the same window, this time with a callback that answers an empty string.
    open(0, [](QString) -> QCoro::Task<QString> { co_return QString(); });
    ASSERT_TRUE(waitForTable(QStringLiteral("1")));
    tap(QStringLiteral("1"));
    ASSERT_TRUE(waitFor([&] { return closed; }));
    EXPECT_EQ(result, QStringLiteral("1")) << "an empty answer returns the chosen number";
}

// Order 42 is at no table of this plan, and the dialog still opens on its one zone.
TEST_F(AssignDialogTest, ClosingWithoutChoosingGivesNothingAndASingleZoneHasNoButtons)
{
    answerPlan(planJson(1, zonesJson({{5, "Salle"}}), {{.id = 1, .zone = 5, .number = QStringLiteral("1")}}));
    open(42);
    ASSERT_TRUE(waitForTable(QStringLiteral("1")));
    EXPECT_TRUE(window->findChildren<TablePlanZoneButton *>().isEmpty());
    click(dialog()->step()->closeButton());
    ASSERT_TRUE(waitFor([&] { return closed; }));
    // closed is already true here, so the empty result means no table was chosen rather than not
    // finished yet.
    EXPECT_FALSE(result.has_value());
}

TEST_F(AssignDialogTest, AnEventFailureReloadsAfterTheDelayAndStartsTheLoopAgain)
{
    answerPlan(twoZonePlan());
    open(42);
    ASSERT_TRUE(waitForTable(QStringLiteral("21")));
    // The counts below are taken once an events request is waiting, so that later growth can be
    // put down to the failure.
    ASSERT_TRUE(waitForPolls(1));
    const int loads = int(ajaxCalls(kGet).size());
    const int polled = int(server.requestsTo(QStringLiteral("/orders_events.php")).size());
    // Taken out of the list before it is answered, so that the next waitForPolls(1) looks for a
    // new request.
    polls.takeFirst()->respond(FakeResponse::json(R"({"ok":false,"message":"Accès refusé"})", 403));
    ASSERT_TRUE(waitFor([&] { return dialog()->retryPending(); }));
    ASSERT_TRUE(waitForCalls(kGet, loads + 1));
    EXPECT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/orders_events.php")).size() > polled; }));

    // Events that touch tables reload; others do not.
    ASSERT_TRUE(waitForPolls(1));
    sendEvent("ping", "{}");
    ASSERT_TRUE(waitForPolls(1));
    // The ping caused no load: the count is still the one reached by the retry.
    EXPECT_EQ(ajaxCalls(kGet).size(), loads + 1);
    sendEvent("message", R"({"reason":"order_table_assign"})");
    EXPECT_TRUE(waitForCalls(kGet, loads + 2));
}

// A failed first load shows its error in place of the plan, and a later load that succeeds does
// not remove it.
TEST_F(AssignDialogTest, AFirstLoadErrorStaysWhileLaterLoadsUpdateThePlanBehindIt)
{
    answer(kGet, R"({"ok":false,"message":"Plan indisponible."})", 503);
    open(42);
    ASSERT_TRUE(waitFor([&] { return dialog()->error() == QStringLiteral("Plan indisponible."); }));
    EXPECT_NE(findWidgetByText<QLabel>(window.get(), QStringLiteral("Plan indisponible.")), nullptr);
    answerPlan(twoZonePlan());
    ASSERT_TRUE(waitForPolls(1));
    sendEvent("orders_changed", R"({"cursor":"9"})");
    // tables() is the loaded data and shown() the drawn views. Five in the one and none in the
    // other prove that the load worked while the error stayed in front.
    ASSERT_TRUE(waitFor([&] { return dialog()->tables().size() == 5; }));
    EXPECT_EQ(dialog()->error(), QStringLiteral("Plan indisponible."));
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(AssignDialogTest, ALoadStartedEarlierButAnsweredLaterIsDropped)
{
    held.insert(kGet);
    open(42);
    ASSERT_TRUE(waitForPending(kGet, 1));
    // Starts a second load while the first is still unanswered, so two requests are pending at
    // once.
    dialog()->refresh(true);
    ASSERT_TRUE(waitForPending(kGet, 2));
    // The newer request, at index 1, is answered first. Both answers describe table id 1 in zone
    // 1, so the number alone tells which load won.
    pending[kGet].at(1)->respond(FakeResponse::json(planJson(2, kTwoZones, {{.id = 1, .zone = 1, .number = QStringLiteral("new")}})));
    ASSERT_TRUE(waitForTable(QStringLiteral("new")));
    pending[kGet].at(0)->respond(FakeResponse::json(planJson(1, kTwoZones, {{.id = 1, .zone = 1, .number = QStringLiteral("old")}})));
    // Gives the late answer time to replace the plan if it were wrongly accepted.
    QTest::qWait(100);
    EXPECT_NE(table(QStringLiteral("new")), nullptr);
    EXPECT_EQ(table(QStringLiteral("old")), nullptr);
}

} // namespace
} // namespace p4v::test
