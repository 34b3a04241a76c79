// The reports' and losses' waits when what they belong to goes first: the reports page closed
// while its orders, full records and breakdowns are awaited, and the shell closed under the losses
// period dialog. Run under AddressSanitizer in CI.
#include "dashboard/dashboard_fixture.h"

#include <QPointer>

#include "dashboard/reports_tab.h"

namespace p4v::test {

class ReportsLifetime : public DashboardShellTest {
protected:
    void SetUp() override
    {
        DashboardShellTest::SetUp();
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heldOrders.isEmpty() && !heldBreakdowns.isEmpty(); }, 3000));
    delete tab;
    heldBreakdowns.first()->respond(FakeResponse::json(R"({"ok":true,"payload":{"columns":[],"rayons":[],"activity":{"days":[],"slots":[],"counts":[]}}})"));
    heldOrders.first()->respond(FakeResponse::json(R"({"ok":true,"orders":[{"id":1,"uuid":"u1","amount":5,"payment_status":1}]})"));
    QTest::qWait(100);
    // The work left behind stops at its next request.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/orders.php")).size(), 1);
}

TEST_F(ReportsLifetime, PageClosedWhileAFullRecordWaits)
{
    server.onJson("GET", "/orders.php", R"({"ok":true,"orders":[{"id":1,"uuid":"u1","amount":5,"payment_status":1},{"id":2,"uuid":"u2","amount":6,"payment_status":1}]})");
    QPointer<ReportsTab> tab = new ReportsTab(params());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heldOrder.isEmpty(); }, 3000));
    delete tab.data();
    heldOrder.first()->respond(FakeResponse::json(R"({"ok":true,"order":{"id":1,"uuid":"u1","amount":5,"payment_status":1}})"));
    QTest::qWait(100);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order.php")).size(), 1);
}

TEST_F(ReportsLifetime, ShellClosedUnderTheLossesPeriodDialog)
{
    auto shell = makeShell();
    QPointer<HomeShell> watched(shell.get());
    HomeShell::frameHooks().openPertePeriodModal(*shell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->findChild<QWidget *>(QStringLiteral("perte-period")) != nullptr; }, 3000));
    shell.reset();
    QTest::qWait(50);
    EXPECT_TRUE(watched.isNull());
}

} // namespace p4v::test
