// The new-order checkout against the fake server: every road of the wizard (mode, covers, table,
// customer form), the request id kept across retries, the mode change of an existing order, and
// the covers dialog on its own.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include "api/mobile_api_client.h"
#include "core/dialogs.h"
#include "core/buttons.h"
#include "core/notice.h"
#include "core/site_dialog.h"
#include "orders/checkout_customer_form.h"
#include "orders/checkout_wizard.h"
#include "orders/orders_test_support.h"
#include "support/coro.h"
#include "support/widget_helpers.h"
#include "tableplan/table_assign_dialog.h"

using namespace p4v::test;
namespace json = boost::json;

namespace {

// Plays the checkout as a person would, by tapping cards and filling fields, then compares the
// JSON bodies the fake server recorded. A run starts in start(), which keeps the coroutine in a
// member and waits for the wizard; the step helpers wait for their page, and the end of the run
// sets result and done. The server's handlers read options and failures when a request arrives, so
// a test changes behaviour by setting these members before the request. The covers dialog's tests
// reuse the same window and helpers but launch the dialog without the wizard.
json::object bodyOf(const RecordedRequest &request)
{
    return json::parse(request.body.toStdString()).as_object();
}

class CheckoutWizardTest : public ::testing::Test {
public:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->restoreToken(QStringLiteral("tok"));
        // Reads options at the time of the request, so one test can run several checkouts with
        // different settings. With options {"checkout_ask_covers":1} the answer is
        // {"ok":true,"checkout":{"checkout_ask_covers":1}}.
        server.on("GET", "/settings.php", [this](const RecordedRequest &) {
            return FakeResponse::json(QByteArray(R"({"ok":true,"checkout":)") + options + "}");
        });
        server.on("POST", "/order_new.php", [this](const RecordedRequest &request) {
            // Queued failures go out first, one per request; once the list is empty, creations
            // succeed. A single entry therefore makes the first try fail and the retry pass.
            if (!failures.isEmpty())
                return failures.takeFirst();
            const json::object checkout = bodyOf(request).at("checkout").as_object();
            // The order echoes the mode that was sent and has the fixed id 501, which the tests
            // look for in result.
            json::object order{{"id", 501}, {"mode", checkout.at("mode")}, {"reference", "C501"}};
            // at() throws on a missing key, and roads without a table send none.
            if (checkout.contains("table_number"))
                order["table_number"] = checkout.at("table_number");
            return FakeResponse::json(QByteArray::fromStdString(json::serialize(json::object{{"ok", true}, {"order", order}})));
        });
        // Echoes the id and mode, so result shows the new mode only if the right one was sent.
        server.on("POST", "/order_mode.php", [](const RecordedRequest &request) {
            const json::object body = bodyOf(request);
            json::object order{{"id", body.at("order_id")}, {"mode", body.at("mode")}};
            return FakeResponse::json(QByteArray::fromStdString(json::serialize(json::object{{"ok", true}, {"order", order}})));
        });
    }
    void TearDown() override
    {
        // Deleting the window first ends a checkout that a failed assertion left open; the wait
        // then lets its coroutine reach the end while the client and server are alive. It is
        // bounded to one second and its outcome is ignored.
        window.reset();
        if (running)
            waitFor([&] { return done; }, 1000);
    }

    // Can be called again in the same test once the previous run is done. Returns when the wizard
    // exists, not when a step is ready, so the helpers do their own waiting.
    void start(std::optional<Order> existing = std::nullopt)
    {
        // Cleared before the launch: a leftover true from the previous run would make the wait for
        // the end succeed immediately.
        done = false;
        result.reset();
        // The fixture and the order are parameters, hence copied into the coroutine frame;
        // captures of this temporary lambda would dangle after the first suspension.
        running = [](CheckoutWizardTest *self, std::optional<Order> order) -> QCoro::Task<> {
            self->result = co_await p4vRunNewCheckout(self->window.get(), self->client, order, QStringLiteral("05:00:00"));
            self->done = true;
        }(this, std::move(existing));
        ASSERT_TRUE(waitFor([&] { return wizard() != nullptr; }));
    }

    // Null once the window is deleted or the run has closed its wizard, which is how the roads
    // check that nothing stays open.
    CheckoutWizard *wizard() const { return window ? window->findChild<CheckoutWizard *>() : nullptr; }
    template <typename T> T *shown() const
    {
        for (T *widget : window->findChildren<T *>())
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // Finds the card by its key, not its position. A failed assertion here leaves this helper but
    // not the calling test, which then fails at its next wait.
    void tapMode(const QString &key)
    {
        ASSERT_TRUE(waitFor([&] { return shown<CheckoutModeChoices>() != nullptr; }));
        for (CheckoutModeCard *card : shown<CheckoutModeChoices>()->cards()) {
            if (card->key() == key) {
                // A click on a disabled card would do nothing and show up later as an unexplained
                // timeout.
                ASSERT_TRUE(card->isEnabled());
                click(card);
                // Needed before FAIL(), and also because the click may change the page whose cards
                // are being walked.
                return;
            }
        }
        FAIL() << "no card " << key.toStdString();
    }
    // The wait's outcome is dropped on purpose of the null return: on a timeout the caller gets
    // nullptr and can assert on it.
    OrderCoversDialog *coversStep()
    {
        waitFor([&] { return shown<OrderCoversDialog>() != nullptr; });
        return shown<OrderCoversDialog>();
    }
    OrderTablePlanAssignDialog *tableStep()
    {
        waitFor([&] { return shown<OrderTablePlanAssignDialog>() != nullptr; });
        return shown<OrderTablePlanAssignDialog>();
    }
    // Calls the dialog's assignTable() with a table that has nothing but its number, so no table
    // plan has to be served.
    void pickTable(const QString &number)
    {
        OrderTablePlanAssignDialog *dialog = tableStep();
        ASSERT_NE(dialog, nullptr);
        P4VTablePlanTable table;
        table.tableNumber = number;
        dialog->assignTable(table);
    }
    // The bodies are parsed copies, so a list taken here survives a later clearRequests().
    QList<json::object> sent(const QString &path) const
    {
        QList<json::object> out;
        for (const RecordedRequest &request : server.requestsTo(path))
            out.append(bodyOf(request));
        return out;
    }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    std::unique_ptr<QWidget> window;
    // The JSON object placed under "checkout" in the settings answer; the default asks for no
    // extra step.
    QByteArray options = "{}";
    QList<FakeResponse> failures;
    std::optional<QCoro::Task<>> running;
    std::optional<Order> result;
    bool done = false;
};

// One road: the checkout options, what the person does, and the checkout body sent.
struct Road {
    const char *name;
    QByteArray options;
    // Receives the fixture as an argument, so the drives can be lambdas without captures that use
    // its public helpers.
    std::function<void(CheckoutWizardTest &)> drive;
    const char *checkout; // without its request id; nullptr: nothing created
    // Whether the settings are loaded during the road; take-away is the one road here that creates
    // its order without asking for them.
    bool asksOptions = true;
};

TEST_F(CheckoutWizardTest, RoadsOfANewOrder)
{
    // The options use different spellings for a flag: 1, "1", true and "yes" turn a step on, 0 and
    // "no" turn it off. The two delivery roads without a form also show that covers and table
    // steps belong to on-site orders.
    const std::vector<Road> roads = {
        {"take-away", R"({"checkout_ask_covers":1})", [](CheckoutWizardTest &t) { t.tapMode(QStringLiteral("ae")); },
         R"({"mode":"ae"})", false},
        {"on site, neither", R"({"checkout_ask_covers":0,"checkout_ask_table":"no"})",
         [](CheckoutWizardTest &t) { t.tapMode(QStringLiteral("sp")); }, R"({"mode":"sp"})"},
        {"on site, covers", R"({"checkout_ask_covers":"yes"})",
         [](CheckoutWizardTest &t) {
             t.tapMode(QStringLiteral("sp"));
             ASSERT_NE(t.coversStep(), nullptr);
             // The order must not exist yet while its covers are still being asked.
             EXPECT_EQ(t.server.requestsTo(QStringLiteral("/order_new.php")).size(), 0);
             // Cards count from one: index 3 is four covers, hence "cover_count":4 below.
             click(t.coversStep()->choiceCards().at(3));
         },
         R"({"mode":"sp","cover_count":4})"},
        {"on site, table", R"({"checkout_ask_table":true})",
         [](CheckoutWizardTest &t) {
             t.tapMode(QStringLiteral("sp"));
             t.pickTable(QStringLiteral("7"));
         },
         R"({"mode":"sp","table_number":"7"})"},
        {"on site, covers then table", R"({"checkout_ask_covers":true,"checkout_ask_table":"1"})",
         [](CheckoutWizardTest &t) {
             t.tapMode(QStringLiteral("sp"));
             click(t.coversStep()->choiceCards().at(1));
             // The covers only stored the count.
             ASSERT_NE(t.tableStep(), nullptr);
             EXPECT_EQ(t.server.requestsTo(QStringLiteral("/order_new.php")).size(), 0);
             t.pickTable(QStringLiteral("9"));
         },
         R"({"mode":"sp","cover_count":2,"table_number":"9"})"},
        {"delivery without customer", R"({"checkout_ask_covers":true,"checkout_ask_table":true})",
         [](CheckoutWizardTest &t) { t.tapMode(QStringLiteral("del")); }, R"({"mode":"del"})"},
        {"delivery with customer", R"({"checkout_ask_customer":true})",
         [](CheckoutWizardTest &t) {
             t.tapMode(QStringLiteral("del"));
             ASSERT_TRUE(waitFor([&] { return t.shown<CheckoutCustomerForm>() != nullptr; }));
             CheckoutCustomerForm *form = t.shown<CheckoutCustomerForm>();
             EXPECT_NE(findWidgetByText<QLabel>(form, QStringLiteral("Information du client")), nullptr);
             form->firstNameField()->setText(QStringLiteral("Zoé"));
             // Typed as bare digits, while the expected body has the formatted number, 06 12 34 56
             // 78.
             typeText(form->phoneField()->lineEdit(), QStringLiteral("0612345678"));
             form->saveCustomer();
         },
         R"({"mode":"del","customer":{"client_id":0,"prenom":"Zoé","nom":"","phone":"06 12 34 56 78","adresse":"","complement":"","zip":"","city":"","pays":"France","note":""}})"},
        {"delivery, form left", R"({"checkout_ask_customer":true})",
         [](CheckoutWizardTest &t) {
             t.tapMode(QStringLiteral("del"));
             ASSERT_TRUE(waitFor([&] { return t.shown<CheckoutCustomerForm>() != nullptr; }));
             // Leaving the form abandons the checkout: the run ends without a result and without a
             // creation.
             P4VDialogRoute::of(t.shown<CheckoutCustomerForm>())->pop();
         },
         nullptr},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        // Request counts are checked per road, so those of the previous road must go first.
        server.clearRequests();
        options = road.options;
        start();
        road.drive(*this);
        ASSERT_TRUE(waitFor([&] { return done; })) << road.name;
        EXPECT_EQ(server.requestsTo(QStringLiteral("/settings.php")).size(), road.asksOptions ? 1 : 0);
        const QList<json::object> created = sent(QStringLiteral("/order_new.php"));
        if (!road.checkout) {
            EXPECT_TRUE(created.isEmpty());
            EXPECT_FALSE(result);
            // With nothing created there is no body to examine below.
            continue;
        }
        ASSERT_EQ(created.size(), 1);
        EXPECT_EQ(created[0].at("dbt_service"), "05:00:00");
        json::object checkout = created[0].at("checkout").as_object();
        // The request id leads the body.
        ASSERT_FALSE(checkout.empty());
        // A boost::json object iterates in insertion order, so begin() is the first key that was
        // written.
        EXPECT_EQ(checkout.begin()->key(), "request_id");
        const QString id = QString::fromStdString(std::string(checkout.at("request_id").as_string()));
        // 32 lowercase hexadecimal digits; the value changes from run to run, so only its shape
        // can be checked.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch());
        // The body is copied without its id, to be compared with a fixed text. Copying keeps the
        // order of the keys, whereas erase() on a boost::json object may move the last one into
        // the gap.
        json::object rest;
        for (const auto &item : checkout)
            if (item.key() != "request_id")
                rest[item.key()] = item.value();
        // Compared as text, so key order and types count too: table "7" has to stay a string and a
        // cover count a number.
        EXPECT_EQ(json::serialize(rest), road.checkout);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->id, 501);
        EXPECT_EQ(wizard(), nullptr);
    }
}

// The server can only recognise a repeated creation if the id is unchanged, so the id belongs to
// the run and not to the request.
TEST_F(CheckoutWizardTest, ARetryAfterAFailureSendsTheSameRequestId)
{
    options = R"({"checkout_ask_covers":true})";
    failures = {FakeResponse::json(R"({"ok":false,"message":"Caisse occupée."})", 409)};
    start();
    tapMode(QStringLiteral("sp"));
    OrderCoversDialog *covers = coversStep();
    ASSERT_NE(covers, nullptr);
    // Index 2 means three covers; this request takes the queued 409.
    click(covers->choiceCards().at(2));
    ASSERT_TRUE(waitFor([&] { return covers->error().has_value(); }));
    EXPECT_EQ(*covers->error(), QStringLiteral("Caisse occupée."));
    // Saving has to be over again, or the second card could not be clicked.
    EXPECT_FALSE(covers->saving());
    EXPECT_TRUE(covers->errorLabel()->isVisible());
    // A different count, five, shows that the id stays even when the rest of the body changes.
    click(covers->choiceCards().at(4));
    ASSERT_TRUE(waitFor([&] { return done; }));
    const QList<json::object> created = sent(QStringLiteral("/order_new.php"));
    ASSERT_EQ(created.size(), 2);
    EXPECT_EQ(created[0].at("checkout").at("request_id"), created[1].at("checkout").at("request_id"));
    EXPECT_EQ(created[1].at("checkout").at("cover_count"), 5);
    ASSERT_TRUE(result);

    // A new run makes a new id.
    server.clearRequests();
    options = "{}";
    start();
    tapMode(QStringLiteral("ae"));
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_EQ(sent(QStringLiteral("/order_new.php")).size(), 1);
    // created still holds the first run's bodies, since sent() returned copies.
    EXPECT_NE(sent(QStringLiteral("/order_new.php"))[0].at("checkout").at("request_id"), created[0].at("checkout").at("request_id"));
}

TEST_F(CheckoutWizardTest, AFailureFromTheModeStepShowsInItsBannerAndTheStepStays)
{
    failures = {FakeResponse::json(R"({"ok":false,"message":"Vous devez d'abord ouvrir la caisse."})", 409)};
    start();
    tapMode(QStringLiteral("ae"));
    // Waits for both the banner and the end of busy(), because the close button clicked below is
    // disabled while a mode is processed.
    ASSERT_TRUE(waitFor([&] {
        CheckoutModeChoices *choices = shown<CheckoutModeChoices>();
        return choices && choices->errorBanner() && !wizard()->busy();
    }));
    EXPECT_EQ(shown<CheckoutModeChoices>()->errorBanner()->text(), QStringLiteral("Vous devez d'abord ouvrir la caisse."));
    // The failed creation must not move the wizard on or end the run.
    EXPECT_EQ(wizard()->step(), QStringLiteral("mode"));
    EXPECT_FALSE(done);
    // "Fermer" leaves with nothing.
    click(shown<CheckoutModeChoices>()->step()->closeButton());
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(result);
}

TEST_F(CheckoutWizardTest, WhileAModeIsProcessedThePageStaysAndOtherTapsAreIgnored)
{
    std::shared_ptr<Responder> pending;
    // Keeps the settings answer back, which freezes the wizard between the tap and the next step
    // for as long as the checks need.
    server.onDeferred("GET", "/settings.php", [&](const RecordedRequest &, std::shared_ptr<Responder> r) { pending = r; });
    start();
    tapMode(QStringLiteral("sp"));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/settings.php"), 1));
    EXPECT_TRUE(wizard()->busy());
    for (CheckoutModeCard *card : shown<CheckoutModeChoices>()->cards())
        EXPECT_FALSE(card->isEnabled());
    // Calls the wizard directly, since a click on a disabled card would prove nothing about its
    // own guard.
    wizard()->chooseMode(QStringLiteral("ae"));
    // The route refuses to close while busy, so pop() returns false.
    EXPECT_FALSE(P4VDialogRoute::of(wizard())->pop());
    EXPECT_FALSE(shown<CheckoutModeChoices>()->step()->closeButton()->isEnabled());
    // An empty checkout object asks for neither covers nor table, so the order is created straight
    // away.
    pending->respond(FakeResponse::json(R"({"ok":true,"checkout":{}})"));
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_EQ(sent(QStringLiteral("/order_new.php")).size(), 1);
    // The first tap wins: "ae" was chosen meanwhile and left no trace.
    EXPECT_EQ(sent(QStringLiteral("/order_new.php"))[0].at("checkout").at("mode"), "sp");
}

TEST_F(CheckoutWizardTest, AnExistingOrderChangesModeWithoutRequestIdAndKeepsItsCovers)
{
    options = R"({"checkout_ask_covers":true})";
    // Three covers on the order must preselect the card at index 2, and not the custom card at
    // index 6.
    start(orderFrom(R"({"id":42,"mode":"ae","cover_count":3})"));
    tapMode(QStringLiteral("sp"));
    OrderCoversDialog *covers = coversStep();
    ASSERT_NE(covers, nullptr);
    EXPECT_TRUE(covers->isCardSelected(2));
    EXPECT_FALSE(covers->isCardSelected(6));
    click(covers->choiceCards().at(2));
    ASSERT_TRUE(waitFor([&] { return done; }));
    // An existing order goes through order_mode.php; a creation here would duplicate it.
    EXPECT_TRUE(sent(QStringLiteral("/order_new.php")).isEmpty());
    const QList<json::object> changed = sent(QStringLiteral("/order_mode.php"));
    ASSERT_EQ(changed.size(), 1);
    // The whole body is compared, which also proves that no request_id is in it.
    EXPECT_EQ(json::serialize(changed[0]), R"({"order_id":42,"mode":"sp","checkout":{"mode":"sp","cover_count":3}})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mode, QStringLiteral("sp"));
}

TEST_F(CheckoutWizardTest, ChoosingTheModeAnOrderAlreadyHasClosesWithNothingSent)
{
    // "dbu" is a delivery: "Livraison" is its mode already.
    start(orderFrom(R"({"id":42,"mode":"dbu","type":"uber"})"));
    tapMode(QStringLiteral("del"));
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(result);
    // Stronger than an absent creation: not even the settings were loaded.
    EXPECT_TRUE(server.requests().isEmpty());
}

// ---- The covers dialog on its own

class CoversDialogTest : public CheckoutWizardTest {
protected:
    // Launches the dialog with a save callback of the test's choosing and waits until it is
    // visible. closed turns true when the dialog's coroutine has returned, whether by a save or by
    // a pop.
    void open(std::optional<std::int64_t> initial, OrderCoversDialog::SaveCallback save)
    {
        closed = false;
        shownTask = [](CoversDialogTest *self, std::optional<std::int64_t> count, OrderCoversDialog::SaveCallback s) -> QCoro::Task<> {
            co_await p4vShowOrderCoversDialog(self->window.get(), count, QStringLiteral("#12"), s);
            self->closed = true;
        }(this, initial, std::move(save));
        ASSERT_TRUE(waitFor([&] { return shown<OrderCoversDialog>() != nullptr; }));
    }
    // Separate from the base class's running, which stays empty here, so TearDown skips its wait.
    std::optional<QCoro::Task<>> shownTask;
    bool closed = false;
    QList<int> saved;
    Gate gate;
};

TEST_F(CoversDialogTest, CustomCountsAreCheckedAndAnInitialCountAboveSixSelectsTheCustomCard)
{
    open(8, [this](int covers) -> QCoro::Task<> {
        saved.append(covers);
        // Makes the lambda a coroutine: without a co_ keyword it would be a plain function that
        // returns no task.
        co_return;
    });
    OrderCoversDialog *dialog = shown<OrderCoversDialog>();
    EXPECT_NE(findWidgetByText<QLabel>(dialog, QStringLiteral("Commande #12")), nullptr);
    // Indexes 0 to 5 are the fixed counts one to six; eight is none of them.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(dialog->isCardSelected(i));
    EXPECT_TRUE(dialog->isCardSelected(6));
    EXPECT_FALSE(dialog->customField()->isVisible());
    click(dialog->choiceCards().at(6));
    ASSERT_TRUE(dialog->customField()->isVisible());
    // Opening the custom card fills the field with the initial count.
    EXPECT_EQ(dialog->customField()->text(), QStringLiteral("8"));
    // Zero, a negative, trailing letters, a number above the 32-bit limit of 2147483647 and an
    // empty text: the callback takes an int, so none may get through.
    for (const char *bad : {"0", "-3", "12abc", "3000000000", ""}) {
        dialog->customField()->setText(QString::fromLatin1(bad));
        click(dialog->saveButton());
        EXPECT_EQ(dialog->error(), p4vInvalidCoversText()) << bad;
    }
    EXPECT_TRUE(saved.isEmpty());
    // Spaces around the number are accepted and 12 is saved; Return does the same work as the save
    // button.
    dialog->customField()->setText(QStringLiteral(" 12 "));
    QTest::keyClick(dialog->customField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return closed; }));
    EXPECT_EQ(saved, QList<int>{12});
}

TEST_F(CoversDialogTest, AsADialogItCanBeClosedWhileSaving)
{
    // The save hangs on the gate until the test opens it, which keeps the dialog in its saving
    // state.
    open(std::nullopt, [this](int) -> QCoro::Task<> { co_await gate.wait(); });
    OrderCoversDialog *dialog = shown<OrderCoversDialog>();
    click(dialog->choiceCards().at(0));
    EXPECT_TRUE(dialog->saving());
    EXPECT_FALSE(dialog->choiceCards().at(1)->isEnabled());
    // Unlike the busy wizard, the standalone dialog lets itself be popped during a save.
    EXPECT_TRUE(P4VDialogRoute::of(dialog)->pop());
    ASSERT_TRUE(waitFor([&] { return closed; }));
    gate.open(); // the late end of the save finds the dialog gone
    // Lets the woken save coroutine run to its end before the window and the gate are destroyed.
    QTest::qWait(20);
}

} // namespace
