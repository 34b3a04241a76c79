// The customer form against the fake server (also standing in for the places service): its live
// customer search, the address completion after its pause, the delivery quote's debounce, late
// answers dropped, the telephone field and the save.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <QLabel>
#include <QTest>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/notice.h"
#include "orders/checkout_customer_form.h"
#include "orders/orders_test_support.h"
#include "support/widget_helpers.h"

using namespace p4v::test;
namespace json = boost::json;

namespace {

// Shows the customer form in a window, over a local server that parks searches and quotes
// unanswered until the test responds, so answers can be given in any order. The fixture sets up
// server, client and window; open() then runs the form as a coroutine and returns the widget.
// Tests call the form or type into its fields, then compare its state with the recorded requests
// and with what the save and update callbacks collected. The fixture's closed flag turns true once
// the form's coroutine has ended.
const char *kSophie = R"({"id":1,"first_name":"Sophie","last_name":"Martin","phone":"+33 6 12 34 56 78","adresse":"5 rue Keller","zip":"75011","city":"Paris"})";
const char *kKarim = R"({"id":2,"first_name":"Karim","last_name":"Benali","phone":"06 98 76 54 32"})";

// Pastes the customer in as raw JSON, unescaped, so the argument must be one complete object; the
// answer then lists exactly that customer.
FakeResponse customers(const char *customer)
{
    return FakeResponse::json(QByteArray(R"({"ok":true,"customers":[)") + customer + "]}");
}

class CustomerFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so both values are set before a form is
        // opened and removed again in TearDown, or they would leak into later tests.
        qputenv("P4V_PLACES_BASE_URL", server.baseUrl().toString().toUtf8());
        qputenv("P4V_PLACES_API_KEY", "test-key");
        window = std::make_unique<QWidget>();
        window->resize(1100, 800);
        window->show();
        // isVisible() is true only when the ancestors are shown too, so the visibility checks
        // below depend on this window being up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        // Puts a token in place without a sign-in request, which keeps the server's record down to
        // what the form itself asks.
        client->restoreToken(QStringLiteral("tok"));
        // Responders are stored in order of arrival, so searches.at(n) belongs to request n + 1.
        // Tests wait for the request count before they index the list.
        server.onDeferred("GET", "/customer_search.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> r) { searches.append(r); });
        server.onDeferred("POST", "/delivery_quote.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> r) { quotes.append(r); });
        // Answered at once, with the same single prediction whatever text was asked.
        server.onJson("GET", "/maps/api/place/autocomplete/json",
                      R"({"status":"OK","predictions":[{"place_id":"p1","description":"5 rue Keller, 75011 Paris, France",)"
                      R"("structured_formatting":{"main_text":"5 rue Keller","secondary_text":"75011 Paris, France"}}]})");
        // House number and street come as separate parts, and the route is written "Rue" where the
        // prediction says "rue". A street filled from the details can thus be told from one copied
        // out of the prediction.
        server.onJson("GET", "/maps/api/place/details/json",
                      R"({"status":"OK","result":{"formatted_address":"5 rue Keller, 75011 Paris, France","address_components":[)"
                      R"({"long_name":"5","types":["street_number"]},{"long_name":"Rue Keller","types":["route"]},)"
                      R"({"long_name":"75011","types":["postal_code"]},{"long_name":"Paris","types":["locality"]},)"
                      R"({"long_name":"France","types":["country"]}]}})");
    }
    void TearDown() override
    {
        // Deleting the window takes the form with it, which lets the waiting coroutine finish. It
        // writes to this fixture through self, so it gets up to a second to end while the members
        // still exist.
        window.reset();
        if (running)
            waitFor([&] { return closed; }, 1000);
        qunsetenv("P4V_PLACES_BASE_URL");
        qunsetenv("P4V_PLACES_API_KEY");
    }

    // Returns null when no form appears before the wait gives up, so callers assert on the result
    // first. Without a save of its own, a test gets one that records the map and succeeds with
    // order 42.
    CheckoutCustomerForm *open(const char *orderJson, CheckoutCustomerForm::SaveCallback save = {})
    {
        if (!save)
            save = [this](json::object customer) -> QCoro::Task<Order> {
                savedMaps.append(customer);
                co_return orderFrom(R"({"id":42,"customer":"Zoé Marin"})");
            };
        closed = false;
        // The lambda captures nothing on purpose: captures would live in this temporary closure,
        // gone at the end of the statement, while parameters are copied into the coroutine's frame
        // and last across the suspension.
        running = [](CustomerFormTest *self, Order order, CheckoutCustomerForm::SaveCallback s) -> QCoro::Task<> {
            co_await p4vShowCheckoutCustomerForm(self->window.get(), self->client, false, order, s, QString(),
                                                 [self](const Order &updated) { self->onSaved.append(updated); });
            // Reached only after the form has closed, so a false value means that it is still
            // open.
            self->closed = true;
        }(this, orderFrom(orderJson), std::move(save));
        waitFor([&] { return form() != nullptr; });
        return form();
    }
    // Looked up afresh on each call, so it gives null rather than a stale pointer once the form or
    // the window is gone.
    CheckoutCustomerForm *form() const { return window ? window->findChild<CheckoutCustomerForm *>() : nullptr; }
    QString notice() const { return p4vCurrentNotice() ? p4vCurrentNotice()->message() : QString(); }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    std::unique_ptr<QWidget> window;
    QList<std::shared_ptr<Responder>> searches;
    QList<std::shared_ptr<Responder>> quotes;
    QList<json::object> savedMaps;
    QList<Order> onSaved;
    // Empty until open() is called, which is how TearDown knows whether there is a coroutine to
    // wait for.
    std::optional<QCoro::Task<>> running;
    bool closed = false;
};

TEST_F(CustomerFormTest, LateSearchAnswersAreDroppedAndAPickedCustomerFillsTheForm)
{
    CheckoutCustomerForm *f = open(R"({"id":42,"mode":"del","customer_id":9})");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(findWidgetByText<QLabel>(f, QStringLiteral("Client")), nullptr);
    f->runSearch(QStringLiteral("Sop"));
    // Supersedes the search for "Sop" while that one is still unanswered. The blanks are trimmed
    // before the request, hence "Kar" below.
    f->runSearch(QStringLiteral(" Kar "));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/customer_search.php"), 2));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/customer_search.php")).at(1).query.queryItemValue(QStringLiteral("q")),
              QStringLiteral("Kar"));
    EXPECT_TRUE(f->searching());
    searches.at(1)->respond(customers(kKarim));
    ASSERT_TRUE(waitFor([&] { return !f->searching(); }));
    // The older search is answered last; if answers were taken in order of arrival, Sophie would
    // replace Karim here.
    searches.at(0)->respond(customers(kSophie));
    // A dropped answer changes nothing that could be waited for, so a fixed pause gives it time to
    // arrive.
    QTest::qWait(50);
    ASSERT_EQ(f->results().size(), 1);
    EXPECT_EQ(f->results().first().firstName, QStringLiteral("Karim"));
    EXPECT_TRUE(f->resultsList()->isVisible());

    // An empty text clears at once; the answer still on its way finds its number gone.
    f->runSearch(QStringLiteral("Soph"));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/customer_search.php"), 3));
    // Blanks alone count as empty and send no request, which is why the next search is the fourth
    // and not the fifth.
    f->runSearch(QStringLiteral("  "));
    EXPECT_TRUE(f->results().isEmpty());
    EXPECT_FALSE(f->searching());
    searches.at(2)->respond(customers(kSophie));
    QTest::qWait(50);
    EXPECT_TRUE(f->results().isEmpty());

    // A failure is said under the field.
    f->runSearch(QStringLiteral("Soph"));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/customer_search.php"), 4));
    searches.at(3)->respond(FakeResponse::json(R"({"ok":false,"message":"Recherche refusée."})", 403));
    ASSERT_TRUE(waitFor([&] { return !f->searching(); }));
    // The server's own message is shown here, unlike a refused quote, which gets a fixed sentence.
    EXPECT_EQ(f->searchError(), QStringLiteral("Recherche refusée."));

    // A customer in international form gets the national number, which passes the save check.
    f->pickCustomer(AppCustomer::fromApiJson(json::parse(kSophie)));
    // The order was opened with customer 9; the pick replaces that id, and the saved map carries
    // 1.
    EXPECT_EQ(f->customerId(), 1);
    EXPECT_EQ(f->searchField()->text(), QStringLiteral("Sophie Martin"));
    EXPECT_EQ(f->phoneField()->text(), QStringLiteral("06 12 34 56 78"));
    EXPECT_EQ(f->addressField()->text(), QStringLiteral("5 rue Keller"));
    EXPECT_TRUE(f->results().isEmpty());
    // The pick brings in an address, so on a delivery order a quote becomes due.
    EXPECT_TRUE(f->quotePending());
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/customer_search.php")).size(), 4); // filling searched nothing
    f->saveCustomer();
    ASSERT_TRUE(waitFor([&] { return closed; }));
    ASSERT_EQ(savedMaps.size(), 1);
    // Compared as text, so the order of the keys counts as well. Fields left blank are sent as
    // empty strings, and the country is France though neither the order nor the customer names
    // one.
    EXPECT_EQ(json::serialize(savedMaps[0]),
              R"({"client_id":1,"prenom":"Sophie","nom":"Martin","phone":"06 12 34 56 78","adresse":"5 rue Keller","complement":"","zip":"75011","city":"Paris","pays":"France","note":""})");
    ASSERT_EQ(onSaved.size(), 1);
    EXPECT_EQ(onSaved[0].id, 42);
    // Closed with a quote still due: none is asked.
    QTest::qWait(CheckoutCustomerForm::quoteDelayMs + 150);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/delivery_quote.php")).isEmpty());
}

TEST_F(CustomerFormTest, AddressesAreSearchedFromThreeCharactersAfterTheirPauseThenQuoted)
{
    CheckoutCustomerForm *f = open(R"({"id":42,"mode":"del","customer":"Zoé"})");
    ASSERT_NE(f, nullptr);
    // Two characters at most, below the three a search needs, so nothing starts to load.
    typeText(f->addressField()->lineEdit(), QStringLiteral("5 "));
    EXPECT_FALSE(f->addressLoading());
    typeText(f->addressField()->lineEdit(), QStringLiteral("rue"));
    // Typing adds to the text, now "5 rue". Loading is reported from the keystroke on, before the
    // pause has passed and any request has gone out.
    EXPECT_TRUE(f->addressLoading());
    EXPECT_NE(findWidgetByText<QLabel>(f, QStringLiteral("Recherche...")), nullptr);
    ASSERT_TRUE(waitFor([&] { return !f->suggestions().isEmpty(); }));
    const QList<RecordedRequest> asked = server.requestsTo(QStringLiteral("/maps/api/place/autocomplete/json"));
    ASSERT_EQ(asked.size(), 1); // only the last text, once its pause passed
    // A form encodes blanks as "+".
    EXPECT_EQ(asked[0].query.queryItemValue(QStringLiteral("input"), QUrl::FullyDecoded), QStringLiteral("5+rue"));
    EXPECT_TRUE(f->suggestionsBox()->isVisible());

    f->pickGoogleAddress(f->suggestions().first());
    // The pick fetches the details first, so the fields fill only when that answer arrives; the
    // postcode serves as the sign of it.
    ASSERT_TRUE(waitFor([&] { return f->zipField()->text() == QStringLiteral("75011"); }));
    EXPECT_EQ(f->addressField()->text(), QStringLiteral("5 Rue Keller"));
    EXPECT_EQ(f->cityField()->text(), QStringLiteral("Paris"));
    EXPECT_TRUE(f->suggestions().isEmpty());
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/delivery_quote.php"), 1));
    // Writing the picked street into the field must not count as typing, or a second completion
    // request would follow.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/maps/api/place/autocomplete/json")).size(), 1);
    // Two quotes in flight: only the later one's answer shows.
    f->refreshDeliveryQuote();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/delivery_quote.php"), 2));
    quotes.at(1)->respond(FakeResponse::json(R"({"ok":true,"message":"Livraison 1,90 €"})"));
    // The first quote is still unanswered and the text still empty, so only the later answer can
    // end this wait.
    ASSERT_TRUE(waitFor([&] { return !f->quoteText().isEmpty(); }));
    quotes.at(0)->respond(FakeResponse::json(R"({"ok":true,"message":"Ancien devis"})"));
    QTest::qWait(50);
    EXPECT_EQ(f->quoteText(), QString::fromUtf16(u"Livraison 1,90 €"));
    EXPECT_TRUE(f->quoteOk());
    EXPECT_TRUE(f->quoteLabel()->isVisible());
    // A refusal of the request shows the fixed sentence, not the server's.
    f->refreshDeliveryQuote();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/delivery_quote.php"), 3));
    quotes.at(2)->respond(FakeResponse::json(R"({"ok":false,"message":"Hors zone"})", 422));
    ASSERT_TRUE(waitFor([&] { return !f->quoteOk(); }));
    EXPECT_EQ(f->quoteText(), QStringLiteral("Impossible de calculer la distance de livraison."));
    // Editing the postcode alone asks nothing.
    typeText(f->zipField()->lineEdit(), QStringLiteral("1"));
    EXPECT_FALSE(f->quotePending());
}

TEST_F(CustomerFormTest, OnlyDeliveriesAreQuoted)
{
    CheckoutCustomerForm *f = open(R"({"id":42,"mode":"sp","adresse":"5 rue Keller","zip":"75011","city":"Paris"})");
    ASSERT_NE(f, nullptr);
    // The order already has a full address and this edit changes it, so the mode alone is left to
    // hold the quote back.
    typeText(f->addressField()->lineEdit(), QStringLiteral("x"));
    // Any delay started by the edit must run out before the requests are counted, or an empty list
    // would prove nothing.
    ASSERT_TRUE(waitFor([&] { return !f->quotePending(); }, 2000));
    QTest::qWait(50);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/delivery_quote.php")).isEmpty());
    EXPECT_FALSE(f->quoteLabel()->isVisible());
}

TEST_F(CustomerFormTest, ThePhoneFieldKeepsPairsAndTheSaveChecksNameAndNumber)
{
    CheckoutCustomerForm *f = open(R"({"id":42,"mode":"del","customer":"Zoé Marin"})");
    ASSERT_NE(f, nullptr);
    typeText(f->phoneField()->lineEdit(), QStringLiteral("0612345678"));
    EXPECT_EQ(f->phoneField()->text(), QStringLiteral("06 12 34 56 78"));
    // An eleventh digit is refused and the ten already there stay as they were.
    typeText(f->phoneField()->lineEdit(), QStringLiteral("9"));
    EXPECT_EQ(f->phoneField()->text(), QStringLiteral("06 12 34 56 78"));

    // Seven digits with a valid first name, so the number alone causes the refusal although the
    // message mentions both. The check comes before the save callback, and savedMaps stays empty.
    f->phoneField()->setText(QStringLiteral("0612345"));
    f->saveCustomer();
    EXPECT_EQ(notice(), QStringLiteral("Prénom et téléphone obligatoires."));
    EXPECT_EQ(f->phoneField()->text(), QStringLiteral("06 12 34 5"));
    EXPECT_TRUE(savedMaps.isEmpty());
    EXPECT_FALSE(closed);
}

TEST_F(CustomerFormTest, AFailedSaveKeepsTheFormOpenWithEverythingTyped)
{
    CheckoutCustomerForm *f = open(R"({"id":42,"mode":"del","customer":"Zoé Marin","phone":"0612345678"})",
                                   [](json::object) -> QCoro::Task<Order> {
                                       throw P4VApiException(QStringLiteral("Client refusé."));
                                       // Never reached, but it makes the lambda a coroutine: the
                                       // exception is then kept in the task and rethrown where the
                                       // form awaits it, instead of escaping from the call itself.
                                       co_return Order();
                                   });
    ASSERT_NE(f, nullptr);
    f->noteField()->setText(QStringLiteral("Code 1234"));
    f->saveCustomer();
    ASSERT_TRUE(waitFor([&] { return !f->saving(); }));
    EXPECT_EQ(notice(), QStringLiteral("Client refusé."));
    EXPECT_EQ(f->noteField()->text(), QStringLiteral("Code 1234"));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(onSaved.isEmpty());
}

TEST_F(CustomerFormTest, AMarketplaceOrderIsOnlyShown)
{
    CheckoutCustomerForm *f = open(R"({"id":42,"mode":"dbr","type":"deliveroo","platform_client":"Léa B.","phone":"+33 7 11 22 33 44"})");
    ASSERT_NE(f, nullptr);
    // The search field is not created at all for such an order, so code that uses it must allow
    // for null.
    EXPECT_EQ(f->searchField(), nullptr);
    EXPECT_TRUE(f->firstNameField()->lineEdit()->isReadOnly());
    EXPECT_TRUE(f->phoneField()->lineEdit()->isReadOnly());
    // The platform's client name is split at the blank: "Léa B." gives the first name "Léa".
    EXPECT_EQ(f->firstNameField()->text(), QStringLiteral("Léa"));
    EXPECT_EQ(f->phoneField()->text(), QStringLiteral("07 11 22 33 44"));
    EXPECT_EQ(f->saveButton()->options().label, QString::fromUtf16(u"Commande passée via Deliveroo"));
    // Called directly, past the read-only fields and the button. A save that went through would
    // close the form, and an address search would show up among the server's requests.
    f->saveCustomer();
    f->runAddressSearch(QStringLiteral("5 rue Keller"));
    QTest::qWait(300);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(closed);
}

} // namespace
