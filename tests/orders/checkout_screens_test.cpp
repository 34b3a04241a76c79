// Screenshots of the checkout's pages in both themes: the mode step with its error, the covers
// step, the customer form with a quote and address suggestions, the ticket scan's failure.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "api/mobile_api_client.h"
#include "core/dialogs.h"
#include "orders/checkout_customer_form.h"
#include "orders/checkout_wizard.h"
#include "orders/orders_test_support.h"
#include "orders/ticket_scan.h"
#include "support/widget_helpers.h"

namespace p4v::test {
namespace {

// Each test runs a real checkout coroutine against the fake server, drives it to the state wanted,
// and saves a picture of the whole backdrop. SetUp builds that backdrop and a client with a token;
// the coroutine then puts its pages inside the backdrop, where shown() finds them by type and
// visibility. The order matters: the server's answers are set before the coroutine starts, and the
// coroutine is kept in running while the test clicks. The tests end by popping the route they
// photographed, and TearDown deletes the backdrop before the base class cleans up.
class CheckoutScreens : public ThemedScreens {
public:
    void SetUp() override
    {
        ThemedScreens::SetUp();
        root = pageBackdrop(QSize(1180, 820));
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->restoreToken(QStringLiteral("tok"));
    }
    void TearDown() override
    {
        root.reset();
        // Gives coroutines woken by the deletion of their widgets a turn of the event loop while
        // the server and client still exist.
        QTest::qWait(20);
        ThemedScreens::TearDown();
    }
    // The theme's suffix() is part of the file name, so the light and dark runs of one test do not
    // overwrite each other.
    void shoot(const char *name)
    {
        // Lets pending layouts and paints finish before the grab.
        QTest::qWait(30);
        const QString path = saveScreenshot(root.get(), QStringLiteral("orders-checkout-") + QLatin1String(name) + suffix());
        // Catches a missing file, whose size is 0, as well as a nearly empty picture.
        EXPECT_GT(QFileInfo(path).size(), 1000) << name;
    }
    // Hidden widgets are skipped because a step can exist in the tree without being on screen;
    // null means not shown yet, which the waitFor calls poll on.
    template <typename T> T *shown() const
    {
        for (T *widget : root->findChildren<T *>())
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    std::unique_ptr<QWidget> root;
    std::shared_ptr<P4VMobileApiClient> client;
    // Holds the task for the whole test; a local inside the launching expression would be gone at
    // its end.
    std::optional<QCoro::Task<>> running;
};

TEST_P(CheckoutScreens, ModeAndCoversSteps)
{
    // The 409 keeps the mode step open with its banner, which is the state the first picture
    // needs.
    server.onJson("POST", "/order_new.php", R"({"ok":false,"message":"Vous devez d'abord ouvrir la caisse."})", 409);
    server.onJson("GET", "/settings.php", R"({"ok":true,"checkout":{"checkout_ask_covers":true}})");
    // The lambda takes self as a parameter and captures nothing: parameters are copied into the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    running = [](CheckoutScreens *self) -> QCoro::Task<> {
        co_await p4vRunNewCheckout(self->root.get(), self->client, std::nullopt);
    }(this);
    ASSERT_TRUE(waitFor([&] { return shown<CheckoutModeChoices>() != nullptr; }));
    click(shown<CheckoutModeChoices>()->cards().first());
    ASSERT_TRUE(waitFor([&] { return shown<CheckoutModeChoices>() && shown<CheckoutModeChoices>()->errorBanner(); }));
    shoot("mode");

    click(shown<CheckoutModeChoices>()->cards().at(1));
    ASSERT_TRUE(waitFor([&] { return shown<OrderCoversDialog>() != nullptr; }));
    shown<OrderCoversDialog>()->setCustomMode();
    // Zero is refused as a count, so saveCustom() leaves the dialog open with its error for the
    // picture.
    shown<OrderCoversDialog>()->customField()->setText(QStringLiteral("0"));
    shown<OrderCoversDialog>()->saveCustom();
    shoot("covers");
    P4VDialogRoute::of(shown<OrderCoversDialog>())->pop();
}

TEST_P(CheckoutScreens, CustomerForm)
{
    server.onJson("GET", "/customer_search.php", R"({"ok":true,"customers":[]})");
    server.onJson("POST", "/delivery_quote.php", R"({"ok":true,"message":"Livraison possible (Paris) : frais 1,90 €, environ 10 min."})");
    // Two predictions in the shape of the Places autocomplete answer; the wait below expects
    // exactly these 2 suggestions.
    server.onJson("GET", "/maps/api/place/autocomplete/json",
                  R"({"status":"OK","predictions":[{"place_id":"p1","description":"5 Rue Keller, 75011 Paris, France",)"
                  R"("structured_formatting":{"main_text":"5 Rue Keller","secondary_text":"Paris, France"}},)"
                  R"({"place_id":"p2","description":"5 Rue de la Roquette, 75011 Paris, France",)"
                  R"("structured_formatting":{"main_text":"5 Rue de la Roquette","secondary_text":"Paris, France"}}]})");
    // Points the address search at the fake server, so no request leaves the machine.
    qputenv("P4V_PLACES_BASE_URL", server.baseUrl().toString().toUtf8());
    qputenv("P4V_PLACES_API_KEY", "test-key");
    const Order order = orderFrom(R"({"id":42,"mode":"del","customer":"Sophie Martin","phone":"0612345678",)"
                                  R"("address":"5 rue Keller, 75011 Paris","note":"Sonner deux fois"})");
    running = [](CheckoutScreens *self, Order o) -> QCoro::Task<> {
        co_await p4vShowCheckoutCustomerForm(self->root.get(), self->client, true, o,
                                             [](boost::json::object) -> QCoro::Task<Order> { co_return Order(); }, QString(), {});
    }(this, order);
    ASSERT_TRUE(waitFor([&] { return shown<CheckoutCustomerForm>() != nullptr; }));
    CheckoutCustomerForm *form = shown<CheckoutCustomerForm>();
    // Asked for directly, so the quote does not depend on an edit of the address.
    form->scheduleDeliveryQuote();
    ASSERT_TRUE(waitFor([&] { return !form->quoteText().isEmpty(); }));
    form->runAddressSearch(QStringLiteral("5 rue"));
    const bool suggested = waitFor([&] { return form->suggestions().size() == 2; });
    // Unset before the assertion on suggested, because a failed ASSERT leaves the test at once and
    // would let the variables reach later tests.
    qunsetenv("P4V_PLACES_BASE_URL");
    qunsetenv("P4V_PLACES_API_KEY");
    ASSERT_TRUE(suggested);
    shoot("customer");
    P4VDialogRoute::of(form)->pop();
}

TEST_P(CheckoutScreens, TicketScanFailure)
{
    server.onJson("POST", "/order_new.php", R"({"ok":false,"message":"Ticket illisible : reprenez la photo."})", 422);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ticket.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
    file.close();
    running = [](CheckoutScreens *self, QString photo) -> QCoro::Task<> {
        // The path is captured by value, and pick itself is a local of the coroutine, so it stays
        // alive across the co_await.
        const P4VTicketPhotoSource pick = [photo](QWidget *, int, std::optional<double>) -> QCoro::Task<std::optional<QString>> {
            co_return photo;
        };
        co_await p4vRunDashboardTicketScan(self->root.get(), self->client, pick);
    }(this, path);
    // The page is visible during the upload too; waiting for running() to end makes the picture
    // show the 422 failure.
    ASSERT_TRUE(waitFor([&] { return shown<TicketScanPage>() && !shown<TicketScanPage>()->running(); }));
    shoot("scan");
    P4VDialogRoute::of(shown<TicketScanPage>())->pop();
}

INSTANTIATE_TEST_SUITE_P(Themes, CheckoutScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark),
                         [](const auto &info) { return info.param == P4VBrightness::dark ? "dark" : "light"; });

} // namespace
} // namespace p4v::test
