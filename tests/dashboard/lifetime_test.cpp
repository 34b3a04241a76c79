// The reports' and losses' waits when what they belong to goes first: the reports page closed
// while its orders, full records and breakdowns are awaited, and the shell closed under the losses
// period dialog; the accounting page closed while its records load, while a print is dispatched
// and under a receipt's detail. Run under AddressSanitizer in CI.
#include "dashboard/dashboard_fixture.h"

#include <QPointer>

#include "api/compta_records.h"
#include "core/dialogs.h"
#include "core/notice.h"
#include "core/site_dialog.h"
#include "dashboard/comptabilite_tab.h"
#include "dashboard/reports_tab.h"

namespace p4v::test {

// Each route these tests care about is deferred: the handler stores the responder instead of
// answering, so a test decides when a reply arrives, in particular after the page that asked has
// been deleted.
class ReportsLifetime : public DashboardShellTest {
protected:
    void SetUp() override
    {
        DashboardShellTest::SetUp();
        // The list shares ownership of the responder, so the request can still be answered once
        // the page is gone. A test waits for the list to fill before it calls first().
        server.onDeferred("GET", "/orders.php", [this](const RecordedRequest &, std::shared_ptr<Responder> responder) {
            heldOrders << responder;
        });
        server.onDeferred("GET", "/reports.php", [this](const RecordedRequest &, std::shared_ptr<Responder> responder) {
            heldBreakdowns << responder;
        });
        server.onDeferred("GET", "/order.php", [this](const RecordedRequest &, std::shared_ptr<Responder> responder) {
            heldOrder << responder;
        });
        server.onJson("GET", "/virtual_restaurants.php", R"({"ok":true,"items":[]})");
    }

    // The period is one business day with both ends included, from 04:00:00 to 03:59:59 the next
    // morning.
    ReportsTab::Params params()
    {
        ReportsTab::Params p;
        p.client = client;
        p.startSql = QStringLiteral("2025-03-01 04:00:00");
        p.endSql = QStringLiteral("2025-03-02 03:59:59");
        return p;
    }

    QList<std::shared_ptr<Responder>> heldOrders;
    QList<std::shared_ptr<Responder>> heldBreakdowns;
    QList<std::shared_ptr<Responder>> heldOrder;
};

TEST_F(ReportsLifetime, PageClosedWhileItsListingAndBreakdownsWait)
{
    auto *tab = new ReportsTab(params());
    // Both requests must have reached the server before the delete; otherwise the page would not
    // be waiting on them and first() below would read an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heldOrders.isEmpty() && !heldBreakdowns.isEmpty(); }, 3000));
    delete tab;
    heldBreakdowns.first()->respond(FakeResponse::json(R"({"ok":true,"payload":{"columns":[],"rayons":[],"activity":{"days":[],"slots":[],"counts":[]}}})"));
    heldOrders.first()->respond(FakeResponse::json(R"({"ok":true,"orders":[{"id":1,"uuid":"u1","amount":5,"payment_status":1}]})"));
    // Runs the event loop so the late replies reach the waiting code. A use of the deleted page
    // would happen here.
    QTest::qWait(100);
    // The work left behind stops at its next request.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/orders.php")).size(), 1);
}

TEST_F(ReportsLifetime, PageClosedWhileAFullRecordWaits)
{
    // Unlike in the set-up, the listing is answered at once, so the load goes on to the full
    // records and stops at the deferred /order.php.
    server.onJson("GET", "/orders.php", R"({"ok":true,"orders":[{"id":1,"uuid":"u1","amount":5,"payment_status":1},{"id":2,"uuid":"u2","amount":6,"payment_status":1}]})");
    QPointer<ReportsTab> tab = new ReportsTab(params());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heldOrder.isEmpty(); }, 3000));
    delete tab.data();
    heldOrder.first()->respond(FakeResponse::json(R"({"ok":true,"order":{"id":1,"uuid":"u1","amount":5,"payment_status":1}})"));
    QTest::qWait(100);
    // Two orders were listed but one record was asked for: the late reply for the first must not
    // lead to a request for the second.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order.php")).size(), 1);
}

TEST_F(ReportsLifetime, PageClosedUnderTheOptionGroupPicker)
{
    // The two options have different bases, Sauces and Cuisson, which gives the two option groups
    // awaited below. The same text serves as the listing's entry and as the full record.
    const char *order = R"({"id":1,"uuid":"u1","amount":5,"payment_status":1,"items":[{"name":"Burger","quantity":1,"unit_price":5,
        "options":[{"uuid_option":"o1","base":"Sauces","value":"Cheddar","price":1},{"uuid_option":"o2","base":"Cuisson","value":"Bleu","price":0}]}]})";
    server.onJson("GET", "/orders.php", QByteArray(R"({"ok":true,"orders":[)") + order + "]}");
    server.onJson("GET", "/order.php", QByteArray(R"({"ok":true,"order":)") + order + "}");
    QWidget window;
    window.resize(900, 700);
    // The page is a child of the window because the picker's route is looked up on that window.
    QPointer<ReportsTab> tab = new ReportsTab(params(), true, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->state().loading() && tab->state().optionGroups().size() == 2; }, 5000));
    // The task is kept, not awaited, so the test can go on while the picker is open. It is run to
    // its end further down.
    QCoro::Task<> picking = tab->openOptionGroupPicker();
    P4VDialogRoute *route = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<P4VDialogRoute *> routes = P4VDialogRoute::routesOf(&window);
        // The condition also stores what it finds: the route stays null, and the wait goes on,
        // until the window has at least one.
        return (route = routes.isEmpty() ? nullptr : routes.last()) != nullptr;
    }, 3000));
    // The page goes first and the route is answered afterwards, so the picker's coroutine resumes
    // with a choice and no page to apply it to.
    delete tab.data();
    route->pop(QVariant(QStringLiteral("Sauces")));
    // Drives the resumed coroutine to its end, so a wait that hangs or touches the deleted page
    // shows up in this test.
    runTask(std::move(picking));
    EXPECT_TRUE(tab.isNull());
}

TEST_F(ReportsLifetime, ShellClosedUnderTheLossesPeriodDialog)
{
    auto shell = makeShell();
    QPointer<HomeShell> watched(shell.get());
    HomeShell::frameHooks().openPertePeriodModal(*shell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->findChild<QWidget *>(QStringLiteral("perte-period")) != nullptr; }, 3000));
    // The dialog was found among the shell's children, so destroying the shell takes the dialog
    // with it while its opener may still be waiting for an answer.
    shell.reset();
    QTest::qWait(50);
    EXPECT_TRUE(watched.isNull());
}

// Works as the reports' fixture does: the records and the print dispatch are held until a test
// answers them.
class AccountingLifetime : public DashboardShellTest {
protected:
    void SetUp() override
    {
        DashboardShellTest::SetUp();
        server.onDeferred("GET", "/comptabilite.php", [this](const RecordedRequest &, std::shared_ptr<Responder> responder) {
            heldRecords << responder;
        });
        server.onDeferred("POST", "/comptabilite_print_dispatch.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> responder) { heldDispatch << responder; });
    }
    void TearDown() override
    {
        // The current notice is reached through free functions, not through a window, so one left
        // showing could be seen by the next test.
        p4vDismissNotice();
        DashboardShellTest::TearDown();
    }

    ComptabiliteTab::Params params()
    {
        ComptabiliteTab::Params p;
        p.client = client;
        p.start = QStringLiteral("2025-03-01 04:00:00");
        p.end = QStringLiteral("2025-03-01 00:00:00");
        p.serviceTime = QStringLiteral("04:00:00");
        return p;
    }

    QList<std::shared_ptr<Responder>> heldRecords;
    QList<std::shared_ptr<Responder>> heldDispatch;
};

TEST_F(AccountingLifetime, PageClosedWhileItsRecordsLoad)
{
    auto *tab = new ComptabiliteTab(params());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heldRecords.isEmpty(); }, 3000));
    delete tab;
    heldRecords.first()->respond(FakeResponse::json(R"({"ok":true,"tickets_caisse":[{"ticket_no":1}]})"));
    QTest::qWait(100);
    // The late reply holds a ticket, yet the count stays at one: nothing left behind loads the
    // records again.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/comptabilite.php")).size(), 1);
}

TEST_F(AccountingLifetime, PageClosedWhileAPrintIsDispatched)
{
    QWidget window;
    auto *tab = new ComptabiliteTab(params(), false, &window);
    window.show();
    // The returned task stays suspended on the held POST, which is the moment at which the page is
    // deleted.
    auto printing = tab->openPrint(server.baseUrl().toString() + QStringLiteral("/ticket_caisse_print_view.php?id=1"),
                                   QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heldDispatch.isEmpty(); }, 3000));
    delete tab;
    heldDispatch.first()->respond(FakeResponse::json(R"({"ok":true,"mode":"agent"})"));
    // The reply reports success, so a page still open could have something to announce. The task
    // has to finish without it.
    runTask(std::move(printing));
    // Nobody is left to tell.
    EXPECT_EQ(p4vCurrentNotice(), nullptr);
}

TEST_F(AccountingLifetime, PageClosedUnderAReceiptsDetail)
{
    QWidget window;
    window.resize(900, 700);
    auto *tab = new ComptabiliteTab(params(), false, &window);
    // The window has no layout, so the page would not take its size by itself.
    tab->resize(window.size());
    window.show();
    P4VComptaTicketCaisseRow receipt;
    receipt.ticketNo = 4;
    auto detail = tab->openTicketDetail(receipt);
    // The search starts at the window and not at the page, since the detail has to be found again
    // after the page is deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<QWidget *>(QStringLiteral("comptaDetail")) != nullptr; }, 3000));
    delete tab;
    // The detail belongs to the window: it stays until closed, then its wait ends.
    auto *frame = window.findChild<WhiteSiteDialog *>(QStringLiteral("comptaDetail"));
    ASSERT_NE(frame, nullptr);
    click(frame->closeButton());
    // Closing the frame is what lets this task end. The page that started it is already gone by
    // then.
    runTask(std::move(detail));
}

} // namespace p4v::test
