// The page and the dialog going away while their calls wait, the client then held by nothing but
// the waiting call: the answers that arrive afterwards touch nothing that is gone. Run under
// AddressSanitizer in CI.
#include <QTest>

#include "core/dialogs.h"
#include "tableplan/table_assign_dialog.h"
#include "tableplan/tableplan_config_dialog.h"
#include "tableplan/tableplan_drawing.h"
#include "tableplan/tableplan_tab.h"
#include "tableplan_test_support.h"

namespace p4v::test {
namespace {

using TablePlanLifetime = TablePlanServerTest;

// The single zone behind the plans served here; the tables name zone 1 or leave their zone at its
// default.
const json::array kZones = zonesJson({{1, "Salle"}});

TEST_F(TablePlanLifetime, PageGoneWhileItsLoadAndItsEventPollWait)
{
    // Held before the page exists, because showing it sends the load; held any later, the load
    // could be answered at once.
    held.insert(kGet);
    auto page = std::make_unique<TablePlanTab>(client, [](std::int64_t) -> QCoro::Task<> { co_return; });
    page->show();
    ASSERT_TRUE(waitForPending(kGet, 1));
    // Both calls must be under way before the page goes, or one of them would never be resumed
    // after its owner.
    ASSERT_TRUE(waitForPolls(1));
    page.reset();
    client.reset(); // the waiting calls hold the last references
    pending[kGet].first()->respond(FakeResponse::json(planJson(1, kZones, {{.id = 1, .number = QStringLiteral("1")}})));
    // An event that makes a live page reload, so a poll loop still running would have work to do
    // and would then poll again.
    sendEvent("orders_changed", R"({"cursor":"3"})");
    // Runs the event loop so that the late answers are delivered; without it the test would end
    // before anything could go wrong.
    QTest::qWait(200);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/orders_events.php")).size(), 1) << "the loop ended with its page";
}

TEST_F(TablePlanLifetime, PageGoneWhileAStripCallWaits)
{
    // "Servie" on an order with preparation 2 gives the strip its mark-available action, so the
    // tap below sends the call that is held. The plan itself is answered normally.
    answerPlan(planJson(1, kZones,
                        {{.id = 1, .number = QStringLiteral("1"), .label = QStringLiteral("Servie"), .orderId = 9,
                          .orderStatus = 10, .preparation = 2}}));
    held.insert(QStringLiteral("ajax_table_plan_mark_available.php"));
    auto page = std::make_unique<TablePlanTab>(client, [](std::int64_t) -> QCoro::Task<> { co_return; });
    page->resize(800, 500);
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->tableViews().size() == 1; }));
    page->tapStrip(page->tables().first());
    ASSERT_TRUE(waitForPending(QStringLiteral("ajax_table_plan_mark_available.php"), 1));
    page.reset();
    client.reset();
    pending[QStringLiteral("ajax_table_plan_mark_available.php")].first()->respond(FakeResponse::json(R"({"ok":true})"));
    QTest::qWait(200);
    // The one call is the load from showing the page; a mark-available answer handled by a living
    // page would add a second.
    EXPECT_EQ(ajaxCalls(kGet).size(), 1) << "no reload for a page that is gone";
}

TEST_F(TablePlanLifetime, DialogGoneWhileItAssignsATable)
{
    answerPlan(planJson(1, kZones, {{.id = 1, .zone = 1, .number = QStringLiteral("1")}}));
    held.insert(QStringLiteral("ajax_order_assign_table.php"));
    auto window = std::make_unique<QWidget>();
    window->resize(900, 600);
    window->show();
    bool closed = false;
    // The coroutine takes what it needs as parameters, which are copied into its frame. Captures
    // would belong to the closure, a temporary gone at the end of this statement while the
    // coroutine is still suspended.
    auto running = [](QWidget *context, std::shared_ptr<P4VMobileApiClient> api, bool *done) -> QCoro::Task<> {
        co_await p4vOpenOrderTablePlanAssignDialog(context, api, 5);
        *done = true;
    }(window.get(), client, &closed);
    OrderTablePlanAssignDialog *dialog = nullptr;
    // The dialog is looked up on each try, since it appears as a child of the window only once the
    // route is open, and its table only once the plan has loaded.
    ASSERT_TRUE(waitFor([&] {
        dialog = window->findChild<OrderTablePlanAssignDialog *>();
        return dialog && dialog->tableViews().size() == 1;
    }));
    TablePlanTableView *table = dialog->tableViews().first();
    QTest::mouseClick(table, Qt::LeftButton, {}, table->tableRect().center());
    ASSERT_TRUE(waitForPending(QStringLiteral("ajax_order_assign_table.php"), 1));
    window.reset();
    client.reset();
    // Checked before the answer is sent: the opener must resume because the dialog went away, not
    // because the assignment finished.
    ASSERT_TRUE(waitFor([&] { return closed; })) << "the opener hears the route end";
    pending[QStringLiteral("ajax_order_assign_table.php")].first()->respond(FakeResponse::json(R"({"ok":true})"));
    QTest::qWait(200);
}

TEST_F(TablePlanLifetime, EditorGoneWhileItsSaveWaits)
{
    const QString save = QStringLiteral("ajax_table_plan_save.php");
    held.insert(save);
    auto window = std::make_unique<QWidget>();
    window->resize(1100, 700);
    window->show();
    P4VTablePlanConfigRequest request;
    P4VTablePlanTable table;
    table.id = 1;
    table.zoneId = 1;
    table.tableNumber = QStringLiteral("1");
    request.tables = {table};
    request.zones = {P4VTablePlanZone{1, QStringLiteral("Salle")}};
    request.selectedZoneId = 1;
    // The callback has its own reference to the client, so the editor can save without knowing
    // about the fixture.
    request.save = [api = client](QList<P4VTablePlanTable> tables, QList<P4VTablePlanZone> zones) {
        return api->saveTablePlan(3, std::move(tables), std::move(zones));
    };
    // The factory captures the request by value, so the editor is built from a copy and not from
    // this local.
    P4VDialogRoute *route = p4vPushBlurDialog(window.get(), [request] { return new P4VTablePlanConfigDialog(request); });
    auto *editor = qobject_cast<P4VTablePlanConfigDialog *>(route->content());
    ASSERT_NE(editor, nullptr);
    editor->save();
    ASSERT_TRUE(waitForPending(save, 1));
    window.reset();
    client.reset();
    pending[save].first()->respond(FakeResponse::json(R"({"ok":true})"));
    QTest::qWait(200);
}

} // namespace
} // namespace p4v::test
