// Pages deleted while their request waits: the late answer changes nothing and shows nothing.
#include <QTest>

#include "customers/client_crm_detail_page.h"
#include "customers/clients_crm_tab.h"
#include "customers/help_center_tab.h"
#include "customers/loyalty_tab.h"
#include "customers/support_ticket_detail_page.h"
#include "customers/tickets_tab.h"
#include "customers_test_support.h"

namespace p4v::test {
namespace {

// Checks that pages can be destroyed while their requests are still waiting. Each test stores the
// responders the fake server hands over, destroys the pages, and only then answers, so the answers
// arrive when no page is left. A short wait lets the event loop deliver them; after that the
// notice and the callback counters have to be unchanged, or the process simply has to have
// survived.
class CustomersLifetimeTest : public CustomersTest {};

TEST_F(CustomersLifetimeTest, ASaveAnsweredAfterTheRecordWasLeftAppliesNothing)
{
    // The load is answered at once and the save held, so the record is ready before save() runs.
    server.onJson("GET", kCustomerDetail, kSophieAnswer);
    std::shared_ptr<Responder> held;
    server.onDeferred("POST", kCustomerDetail, [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = responder; });
    int titles = 0;
    auto page = std::make_unique<ClientCrmDetailPage>(client, 1, QString(), [&](QString) { ++titles; });
    page->show();
    ASSERT_TRUE(waitFor([&] { return !page->loading(); }));
    page->save();
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    // Loading may already have reported titles, so later calls are compared with this count, not
    // with zero.
    const int before = titles;
    page.reset();
    held->respond(FakeResponse::json(kSophieAnswer));
    QTest::qWait(100);
    EXPECT_EQ(noticeText(), QString());
    EXPECT_EQ(titles, before);
}

TEST_F(CustomersLifetimeTest, PagesLeftDuringTheirLoadsAndSearches)
{
    // Declared outside the block so the responders outlive the pages.
    QList<std::shared_ptr<Responder>> held;
    auto hold = [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; };
    server.onDeferred("GET", kCustomers, hold);
    server.onDeferred("GET", kLoyalty, hold);
    server.onDeferred("GET", kAutocomplete, hold);
    server.onJson("GET", kCustomerDetail, kSophieAnswer);
    {
        auto grid = std::make_unique<ClientsCrmTab>(client, [](std::optional<QString>) {});
        auto loyalty = std::make_unique<LoyaltyTab>(client);
        auto record = std::make_unique<ClientCrmDetailPage>(client, 1, QStringLiteral("X"), [](QString) {});
        record->show();
        ASSERT_TRUE(waitFor([&] { return !record->loading(); }));
        record->runAddressSearch(QStringLiteral("rue de la"));
        // One call from each page: the grid and the loyalty page start loading without being
        // shown, and the record adds its address search.
        ASSERT_TRUE(waitFor([&] { return held.size() == 3; }));
        EXPECT_NE(record->addressOverlay(), nullptr);
    }
    for (const auto &responder : held)
        responder->respond(FakeResponse::json(R"({"ok":true,"status":"OK","predictions":[]})"));
    // Nothing is asserted after this wait: a continuation touching a deleted page could crash or
    // trip a memory checker.
    QTest::qWait(100);
}

TEST_F(CustomersLifetimeTest, SupportPagesLeftWhileTheirCallsWait)
{
    QList<std::shared_ptr<Responder>> held;
    auto hold = [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; };
    server.onDeferred("GET", QStringLiteral("/support_tickets.php"), hold);
    server.onDeferred("POST", QStringLiteral("/support_tickets.php"), hold);
    server.onDeferred("GET", QStringLiteral("/help_center.php"), hold);
    int changes = 0;
    {
        TicketsTab::Options options;
        auto tab = std::make_unique<TicketsTab>(client, options);
        auto help = std::make_unique<HelpCenterTab>(client);
        P4VSupportTicket ticket;
        ticket.code = QStringLiteral("SUP-1");
        SupportTicketDetailPage::Options pageOptions;
        pageOptions.onChanged = [&changes]() -> QCoro::Task<> {
            ++changes;
            co_return;
        };
        auto detail = std::make_unique<SupportTicketDetailPage>(client, ticket, pageOptions);
        ASSERT_TRUE(waitFor([&] { return held.size() == 3; }));
        detail->changeStatus(QStringLiteral("closed"));
        // Three loads plus the status change, which is the call that could lead to onChanged.
        ASSERT_TRUE(waitFor([&] { return held.size() == 4; }));
    }
    // A success, so a silent onChanged cannot be put down to a refusal.
    for (const auto &responder : held)
        responder->respond(FakeResponse::json(R"({"ok":true})"));
    QTest::qWait(100);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(noticeText(), QString());
}

} // namespace
} // namespace p4v::test
