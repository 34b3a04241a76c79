// Pages 25 and 26 inside the shell: built from the registry in place of the placeholder, the
// open customer's name in the top bar, and the back action returning to the grid.
#include <QPointer>
#include <QSettings>
#include <QTest>

#include "customers/client_crm_detail_page.h"
#include "customers/clients_crm_tab.h"
#include "customers/customers_model.h"
#include "customers/customers_registration.h"
#include "customers/help_center_tab.h"
#include "customers/tickets_tab.h"
#include "customers/loyalty_tab.h"
#include "customers_test_support.h"
#include "engine/plugins.h"
#include "shell/app_lock_storage.h"
#include "shell/home_shell.h"
#include "shell/quiet_data_source.h"
#include "shell/recording_navigator.h"

namespace p4v::test {
namespace {

// Runs the customers and support pages inside a HomeShell that talks to the fake server. SetUp
// fills the static page registry before a shell exists, makeShell returns a shell whose lock state
// has been restored, and a test then selects a page by number and finds its widget with findChild.
// The title travels from the page up to detailTopBarTitle, and handleDetailTopBarBack travels down
// to the page. Pages are held in QPointer, so a page the shell deletes shows up as null.
class CustomersShellTest : public CustomersTest {
protected:
    void SetUp() override
    {
        // The base comes first because it creates the client that makeShell passes to the shell.
        CustomersTest::SetUp();
        // The registry is static and outlives a test, so it is emptied here and again in TearDown.
        HomeShell::clearRegistry();
        p4vRegisterCustomersPages();
        // Drops a lock preference left in QSettings by an earlier run, so the lock state restores
        // from nothing stored.
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
        server.onDeferred("GET", "/orders_events.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; });
        server.onJson("GET", kCustomers, kCustomersAnswer);
        server.onJson("GET", kCustomerDetail, kSophieAnswer);
        server.onJson("GET", kLoyalty, kLoyaltyAnswer);
        session.token = QStringLiteral("tok");
        session.entreprise = 1;
        session.userId = 1;
    }
    void TearDown() override
    {
        HomeShell::clearRegistry();
        CustomersTest::TearDown();
    }

    std::unique_ptr<HomeShell> makeShell()
    {
        HomeShell::Options options;
        options.dataSource = p4vQuietShellDataSource();
        navigator.pluginRegistry = &plugins;
        auto shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                                 std::move(options));
        shell->resize(1280, 800);
        shell->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored(); }, 3000));
        return shell;
    }

    P4VMobileSession session;
    RecordingNavigator navigator;
    engine::PluginRegistry plugins;
    QList<std::shared_ptr<Responder>> held;
};

TEST_F(CustomersShellTest, TheRecordsNameInTheTopBarAndBackToTheGrid)
{
    auto shell = makeShell();
    shell->selectPage(26);
    QPointer<ClientsCrmTab> page;
    ASSERT_TRUE(waitFor([&] { return (page = shell->findChild<ClientsCrmTab *>()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return page->gridShown(); }));
    EXPECT_EQ(shell->detailTopBarTitle(), std::nullopt);

    // Row 0 is Sophie, id 1. The title is checked without waiting, so it has to come from the
    // summary rather than from the detail answer.
    page->openClient(page->model()->summary(0));
    EXPECT_EQ(shell->detailTopBarTitle(), QStringLiteral("Sophie Martin"));
    ASSERT_TRUE(waitFor([&] { return page->detailPage() && !page->detailPage()->loading(); }));
    EXPECT_EQ(shell->detailTopBarTitle(), QStringLiteral("Sophie Martin"));
    EXPECT_EQ(shell->findChild<ClientsCrmTab *>(), page.data()) << "the page was built again";

    // F5 on the record reloads the record, not the grid.
    const qsizetype lists = server.requestsTo(kCustomers).size();
    // Opening the record made the first detail request and this refresh makes the second.
    runTask(shell->refreshCurrentPage());
    EXPECT_EQ(server.requestsTo(kCustomerDetail).size(), 2);

    shell->handleDetailTopBarBack();
    EXPECT_EQ(shell->detailTopBarTitle(), std::nullopt);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->openCustomerId().has_value());
    // The count was taken before the record was refreshed, so exactly one more grid request is the
    // reload made by going back.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(kCustomers).size() == lists + 1; }));
    EXPECT_TRUE(page->gridShown());
}

TEST_F(CustomersShellTest, PageTwentyFiveIsTheLoyaltyPage)
{
    auto shell = makeShell();
    shell->selectPage(25);
    QPointer<LoyaltyTab> page;
    ASSERT_TRUE(waitFor([&] { return (page = shell->findChild<LoyaltyTab *>()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !page->loading(); }));
    runTask(shell->refreshCurrentPage());
    EXPECT_EQ(server.requestsTo(kLoyalty).size(), 2);
}

} // namespace
} // namespace p4v::test

namespace p4v::test {
namespace {

TEST_F(CustomersShellTest, SupportPagesTicketTitleBackAndTheFallbackPage)
{
    // The padded code " SUP-5 " has to reach the top bar trimmed.
    server.onJson("GET", QStringLiteral("/support_tickets.php"), R"({"ok":true,"tickets":[{"code":" SUP-5 ","subject":"A"}]})");
    server.onJson("GET", QStringLiteral("/help_center.php"), R"({"ok":true,"topics":[]})");
    auto shell = makeShell();
    shell->selectPage(2);
    QPointer<TicketsTab> tab;
    ASSERT_TRUE(waitFor([&] { return (tab = shell->findChild<TicketsTab *>()) && tab->tickets().size() == 1; }));
    tab->openTicketPreview(tab->tickets().first());
    EXPECT_EQ(shell->detailTopBarTitle(), QStringLiteral("SUP-5"));
    shell->handleDetailTopBarBack();
    // Back replaces the tab instead of resetting it: the QPointer goes null first, then a new tab
    // without an open ticket appears.
    ASSERT_TRUE(waitFor([&] { return !tab; })) << "back keeps the conversation";
    ASSERT_TRUE(waitFor([&] { return (tab = shell->findChild<TicketsTab *>()) && !tab->openTicket(); }));
    EXPECT_EQ(shell->detailTopBarTitle(), std::nullopt);

    shell->selectPage(3);
    ASSERT_TRUE(waitFor([&] { return shell->findChild<HelpCenterTab *>() != nullptr; }));
    // A number the shell does not know shows the help centre too.
    shell->selectPage(99);
    // The help centre may still exist from page 3, so finding it proves little; it must also be
    // visible while page() keeps the unknown number 99.
    ASSERT_TRUE(waitFor([&] {
        auto *help = shell->findChild<HelpCenterTab *>();
        return help && help->isVisible() && shell->page() == 99;
    }));
    EXPECT_EQ(shell->findChild<QWidget *>(QStringLiteral("shellPlaceholderPage")), nullptr);
}

} // namespace
} // namespace p4v::test
