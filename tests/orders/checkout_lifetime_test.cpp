// The checkout's pages deleted with their window while an answer is on its way; the answers then
// arrive and find nothing to touch.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "api/mobile_api_client.h"
#include "orders/checkout_customer_form.h"
#include "orders/checkout_wizard.h"
#include "orders/orders_test_support.h"
#include "orders/ticket_scan.h"
#include "support/widget_helpers.h"

using namespace p4v::test;

namespace {

// Deletes the window under a running checkout page, then delivers the answers that page was
// waiting for. Each test starts its page as a coroutine, waits until the server has received the
// request, resets the window and only then calls answerAll(). Waiting first matters: without a
// request in flight, the late answer would not be exercised. A test passes when nothing crashes
// and done turns true, which shows that the awaiting coroutine ended although its page was deleted
// rather than closed.
class CheckoutLifetime : public ::testing::Test {
public:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->restoreToken(QStringLiteral("tok"));
        // One list serves all four paths, so pending holds the responders in order of arrival,
        // whatever was asked.
        for (const char *path : {"/settings.php", "/customer_search.php", "/delivery_quote.php", "/order_new.php"})
            server.onDeferred(QByteArray(path) == "/settings.php" || QByteArray(path) == "/customer_search.php" ? "GET" : "POST",
                              QString::fromLatin1(path),
                              [this](const RecordedRequest &, std::shared_ptr<Responder> r) { pending.append(r); });
    }
    // Gives every parked request the same body, so a test with several in flight merges the keys
    // they need into one object. The pause runs the event loop long enough for the answers to be
    // delivered.
    void answerAll(const QByteArray &json)
    {
        for (const auto &responder : pending)
            responder->respond(FakeResponse::json(json));
        QTest::qWait(80);
    }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    std::unique_ptr<QWidget> window;
    QList<std::shared_ptr<Responder>> pending;
    std::optional<QCoro::Task<>> running;
    bool done = false;
};

TEST_F(CheckoutLifetime, WizardGoneWhileItsOptionsLoad)
{
    running = [](CheckoutLifetime *self) -> QCoro::Task<> {
        co_await p4vRunNewCheckout(self->window.get(), self->client, std::nullopt);
        self->done = true;
    }(this);
    CheckoutWizard *wizard = nullptr;
    ASSERT_TRUE(waitFor([&] { return (wizard = window->findChild<CheckoutWizard *>()) != nullptr; }));
    wizard->chooseMode(QStringLiteral("sp"));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/settings.php"), 1));
    // Deletes the wizard as a child of the window, so the raw pointer above must not be used from
    // here on.
    window.reset();
    answerAll(R"({"ok":true,"checkout":{}})");
    EXPECT_TRUE(waitFor([&] { return done; }, 1000));
    // The wizard went before its last step, so no order may have been created.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/order_new.php")).isEmpty());
}

TEST_F(CheckoutLifetime, CustomerFormGoneWhileItsSearchAndQuoteRun)
{
    running = [](CheckoutLifetime *self) -> QCoro::Task<> {
        const Order order = orderFrom(R"({"id":1,"mode":"del","adresse":"5 rue Keller","zip":"75011","city":"Paris"})");
        co_await p4vShowCheckoutCustomerForm(self->window.get(), self->client, false, order,
                                             [](boost::json::object) -> QCoro::Task<Order> { co_return Order(); }, QString(), {});
        self->done = true;
    }(this);
    CheckoutCustomerForm *form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = window->findChild<CheckoutCustomerForm *>()) != nullptr; }));
    form->runSearch(QStringLiteral("Sophie"));
    form->refreshDeliveryQuote();
    // Unlike the two calls before it, this search may still be in its pause when the window goes,
    // so it covers a timer rather than an answer.
    form->runAddressSearch(QStringLiteral("5 rue Keller"));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/customer_search.php"), 1));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/delivery_quote.php"), 1));
    window.reset();
    answerAll(R"({"ok":true,"customers":[],"message":"ok"})");
    // Goes past the address pause, so a timer that outlived the form would fire while the test is
    // still watching.
    QTest::qWait(CheckoutCustomerForm::addressDelayMs + 50);
    EXPECT_TRUE(waitFor([&] { return done; }, 1000));
}

TEST_F(CheckoutLifetime, TicketPageGoneWhileItsRequestRuns)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ticket.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    // Closing flushes the bytes to disk before the scan reads the file. The folder is a local of
    // the test and stays until the test ends.
    file.close();
    running = [](CheckoutLifetime *self, QString photo) -> QCoro::Task<> {
        // The picker is a local of the outer coroutine, so its captured path lives in that frame
        // for as long as the scan is awaited.
        const P4VTicketPhotoSource pick = [photo](QWidget *, int, std::optional<double>) -> QCoro::Task<std::optional<QString>> {
            co_return photo;
        };
        co_await p4vRunDashboardTicketScan(self->window.get(), self->client, pick);
        self->done = true;
    }(this, path);
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_new.php"), 1));
    window.reset();
    answerAll(R"({"ok":true,"order":{"id":5}})");
    EXPECT_TRUE(waitFor([&] { return done; }, 1000));
}

} // namespace
