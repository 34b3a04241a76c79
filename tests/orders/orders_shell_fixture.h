/*
 * Starts a HomeShell whose orders come from fields the test fills in. SetUp registers the orders
 * pages, and makeShell replaces the source's fetchOrders, shows the shell and selects page 1. Each
 * fetch notes its period in periods and answers with listed and stats as they are then, so fill
 * them before makeShell and change them before a reload. The shell must go before the fixture,
 * whose fields the fetch uses.
 */
#pragma once
// A signed-in shell on the fake server whose orders list answers what the test holds, with the
// orders area registered: page 1 is the orders page.

#include <memory>

#include <QTest>

#include "orders/orders_registration.h"
#include "orders/orders_tab.h"
#include "shell/home_shell.h"
#include "shell/shell_test_support.h"

class OrdersShellTest : public ShellTestBase {
protected:
    void SetUp() override
    {
        ShellTestBase::SetUp();
        // The registry is static and outlives a test, so it is emptied before registering and
        // again in TearDown.
        HomeShell::clearRegistry();
        p4vRegisterOrdersPages();
        navigator.pluginRegistry = &plugins;
    }
    void TearDown() override
    {
        HomeShell::clearRegistry();
        ShellTestBase::TearDown();
    }

    // The shell on page 1 once its first orders arrived.
    std::unique_ptr<HomeShell> makeShell()
    {
        HomeShell::Options options;
        options.dataSource = quietShellSource();
        options.dataSource->fetchOrders = [this](int, QString startSql, QString endSql) -> QCoro::Task<P4VOrdersResult> {
            periods << startSql + u'|' + endSql;
            P4VOrdersResult result;
            result.orders = listed;
            result.stats = stats;
            co_return result;
        };
        auto shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false,
                                                 nullptr, std::move(options));
        shell->resize(1280, 800);
        shell->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored(); }, 3000));
        shell->selectPage(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ordersTab(*shell) != nullptr; }, 3000));
        return shell;
    }

    static OrdersTab *ordersTab(HomeShell &shell)
    {
        // Null until a tab is visible, which makeShell polls for.
        for (OrdersTab *tab : shell.findChildren<OrdersTab *>()) {
            if (tab->isVisible())
                return tab;
        }
        return nullptr;
    }

    QList<Order> listed;
    P4VOrdersStats stats;
    QStringList periods;
    p4v::engine::PluginRegistry plugins;
};
