// The loyalty customer, rewards and discounts of the order page: their rules on tables, then the
// block, the loads and the "Remise" dialog on a real page against the fake server.
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/notice.h"
#include "core/theme.h"
#include "orders/loyalty_dialog.h"
#include "orders/money_controls.h"
#include "orders/order_catalogue_actions.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_loyalty.h"
#include "orders/order_page_test_support.h"
#include "orders/order_panel.h"
#include "orders/orders_registration.h"
#include "orders/product_options_dialog.h"
#include "orders/rules/loyalty_rules.h"
#include "orders/text_controller.h"
#include "shell/shell_test_support.h"
#include "support/coro.h"
#include "support/widget_helpers.h"

using namespace p4v::test;

namespace {

// Order 700 at the counter: one line (id 71); extra is spliced into the object.
QByteArray loyaltyOrderJson(const QString &extra = QString(), int id = 700)
{
    // The extra text follows the amount directly, so it must be empty or begin with a comma. It is
    // inserted before the id, so a percent sign followed by a digit inside it would be taken for a
    // marker by the second arg(). The id fills three places: the id, the uuid and the reference.
    return QStringLiteral(R"({"id":%2,"uuid":"u-%2","reference":"C%2","reference_display":"#70","type":"caisse",
      "mode":"sp","status_code":1,"payment_status":0,"amount":10%1,
      "items":[{"product_id":71,"article_id":1,"quantity":1,"name":"Burger","unit_price":10}]})")
        .arg(extra)
        .arg(id)
        .toUtf8();
}

// The same order with a second line (id 72): what the page holds after a line add.
QByteArray twoLineOrderJson()
{
    // The rewards test edits this text by exact match, so a change of spacing or key order here
    // would turn its replacements into no-ops.
    return QByteArray(R"({"id":700,"uuid":"u-700","reference":"C700","type":"caisse","mode":"sp","status_code":1,
      "payment_status":0,"amount":14,"items":[{"product_id":71,"article_id":1,"quantity":1,"name":"Burger","unit_price":10},
      {"product_id":72,"article_id":2,"quantity":1,"name":"Frites","unit_price":4}]})");
}

// A bare array: callers put the "suggestions" key in front. It holds three entries because the
// block shows two, so the limit can be seen.
const char *const kSuggestions = R"([{"id":7,"name":"Tiramisu","price":5.5},{"id":8,"name":"Fondant","price":6},
                                     {"id":9,"name":"Cookie","price":2}])";

// A loyalty answer: the order (none: no order object), the customer, points and the rest raw.
QByteArray loyaltyReply(const QByteArray &order, int customerId = 0, const QByteArray &more = "")
{
    // A customer id of 0 stands for no linked customer. The id is written beside the order, not
    // into it, so an order that should carry a customer needs its own customer_id.
    QByteArray reply = "{\"ok\":true,\"customer_id\":" + QByteArray::number(customerId) + ",\"points\":150";
    // An empty order leaves the key out altogether, which the page treats differently from an
    // order it can apply.
    if (!order.isEmpty())
        reply += ",\"order\":" + order;
    // The comma is added here, so the extra members come without one, unlike those given to
    // loyaltyOrderJson().
    if (!more.isEmpty())
        reply += "," + more;
    return reply + "}";
}

boost::json::object bodyOf(const RecordedRequest &request)
{
    // parse() throws on a body that is not JSON, so a malformed request fails the test by itself.
    return boost::json::parse(request.body.toStdString()).as_object();
}

QList<RecordedRequest> posts(const FakeServer &server, const char *action)
{
    QList<RecordedRequest> found;
    // The loyalty actions share one path and differ only in the "action" member. The method is
    // checked first because a GET has no JSON body to parse.
    for (const RecordedRequest &request : server.requestsTo(QStringLiteral("/order_loyalty.php")))
        if (request.method == "POST" && bodyOf(request).at("action").as_string() == action)
            found.append(request);
    return found;
}

int loads(const FakeServer &server)
{
    int count = 0;
    // On this path a GET is a load of the loyalty data and a POST is an action, so counting GETs
    // counts loads.
    for (const RecordedRequest &request : server.requestsTo(QStringLiteral("/order_loyalty.php")))
        count += request.method == "GET" ? 1 : 0;
    return count;
}

} // namespace

// ---- Rules ----------------------------------------------------------------------------------------

TEST(LoyaltyRules, PhoneForSearchAndTheFieldFilter)
{
    // Each row gives the typed text, the cleaned text that is sent, and whether that text may be
    // searched. "+33612345678" swaps its 33 for a 0 and is grouped in pairs; a number that is not
    // French comes back as typed and fails the validity check.
    const struct {
        const char *typed;
        const char *sent;
        bool valid;
    } searches[] = {
        {" 06 1234 56  78 ", "06 12 34 56 78", true},
        {"+33612345678", "06 12 34 56 78", true},
        {"+33 6 12 34 56 78", "06 12 34 56 78", true},
        {"+330612345678", "+330612345678", false}, // a 0 after 33 is no French number
        {"+447911123456", "+447911123456", false},
        {"061234567", "06 12 34 56 7", false},     // nine digits
        {"", "", false},
    };
    for (const auto &c : searches) {
        // Validity is asked of the cleaned text, not of the typed one, which is the order the
        // search has to follow too.
        const QString sent = p4vCartPhoneForSearch(QString::fromUtf8(c.typed));
        EXPECT_EQ(sent, QString::fromUtf8(c.sent)) << c.typed;
        EXPECT_EQ(p4vIsLoyaltySearchPhone(sent), c.valid) << c.typed;
    }

    // The filter either refuses the whole edit or returns what the field keeps. Too many digits or
    // a wrong character refuse it, while mere length is cut: the last row has ten digits but
    // nineteen characters, and its first fourteen stay.
    const struct {
        const char *edit;
        const char *kept; // nullptr: refused
    } edits[] = {
        {"06 12 34 56 78", "06 12 34 56 78"},
        {"+33612345678", "+33612345678"},
        {"+336123456789", nullptr},  // a twelfth digit after the plus
        {"06123456789", nullptr},    // eleven digits
        {"06+12", nullptr},          // a plus only first
        {"++33", nullptr},
        {"06a1", nullptr},
        {"0 6 1 2 3 4 5 6 7 8", "0 6 1 2 3 4 5 "}, // fourteen characters at most
    };
    for (const auto &c : edits) {
        const std::optional<QString> kept = p4vCartPhoneFieldEdit(QString::fromUtf8(c.edit));
        // The placeholder makes an unexpected refusal show up as a plain text mismatch, instead of
        // reading an empty optional.
        if (c.kept)
            EXPECT_EQ(kept.value_or(QStringLiteral("<refused>")), QString::fromUtf8(c.kept)) << c.edit;
        else
            EXPECT_FALSE(kept.has_value()) << c.edit;
    }
    // After a plus the blanks go and no pairs are formed; otherwise digits are grouped by two, and
    // an odd last digit stands alone.
    EXPECT_EQ(p4vCartPhoneFieldFormat(QStringLiteral("+33 6 12")), QStringLiteral("+33612"));
    EXPECT_EQ(p4vCartPhoneFieldFormat(QStringLiteral("0612345")), QStringLiteral("06 12 34 5"));
}

TEST(LoyaltyRules, DiscountValueAndArticle)
{
    // Text that is no number gives 0, the value the dialog refuses, so unreadable and zero amounts
    // end the same way. A comma is read as the decimal point, and 150 is not capped here.
    const struct {
        const char *typed;
        double value;
    } values[] = {{"0", 0}, {"0.00", 0}, {"", 0}, {"abc", 0}, {"12,5", 12.5}, {"150", 150}, {"7.25", 7.25}};
    for (const auto &c : values)
        EXPECT_DOUBLE_EQ(p4vDiscountValue(QString::fromUtf8(c.typed)), c.value) << c.typed;
    // The article counts only for the product scope. For the whole order it becomes 0, even if one
    // is still chosen in the dialog.
    EXPECT_EQ(p4vDiscountProductId(kP4VDiscountScopeOrder, 71), 0);
    EXPECT_EQ(p4vDiscountProductId(kP4VDiscountScopeProduct, 71), 71);
    EXPECT_EQ(p4vDiscountProductId(kP4VDiscountScopeProduct, 0), 0);
}

// ---- On the page ----------------------------------------------------------------------------------

class LoyaltyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = shellClientOn(server);
        // The two handlers read orderJson and loadReply when a request arrives, so a test can
        // change the answers without registering them again.
        server.on("GET", "/order.php", [this](const RecordedRequest &) {
            return FakeResponse::json("{\"ok\":true,\"order\":" + orderJson + "}");
        });
        server.on("GET", "/order_loyalty.php", [this](const RecordedRequest &) { return FakeResponse::json(loadReply); });
        p4vRegisterOrdersPages();
    }
    void TearDown() override
    {
        closeDialogs();
        // Lets the event loop run after the dialogs are told to close, while the page they belong
        // to still exists; only then is the window destroyed.
        QTest::qWait(250);
        root.reset();
        // The notice does not belong to the window, so the next test could otherwise read this
        // one's message.
        p4vDismissNotice();
    }

    // Opens the page on an order and returns once its first loads are over, with the recorded
    // requests and updates emptied. Tests can then count from zero: one load after a step is the
    // load of that step.
    OrderLayoutLabPage *open(const QByteArray &json)
    {
        orderJson = json;
        updated.clear();
        server.clearRequests();
        // A test that needs rewards, suggestions or cart items sets loadReply before calling
        // open(); only an empty one is filled in here.
        if (loadReply.isEmpty())
            loadReply = loyaltyReply(json);
        OrderLayoutLabPage::Inputs given;
        given.order = orderFrom(json.toStdString());
        given.client = client;
        given.onOrderUpdated = [this](const Order &order) { updated.append(order); };
        page = openPageInWindow(given, root);
        // Two loads at the start: the page's own, then the one after its reload from the server.
        EXPECT_TRUE(waitFor([&] { return loads(server) >= 2 && !updated.isEmpty(); }));
        QTest::qWait(50);
        // Draws what the loads brought at once, so the test does not look at a block that is about
        // to be redrawn.
        page->redrawNow();
        updated.clear();
        server.clearRequests();
        return page.data();
    }

    // Searched again at each call, so a block replaced by a redraw is not returned by mistake.
    // open() must have run, and the result is null when the page shows no block.
    OrderLoyaltyCartBlock *block() const { return page->findChild<OrderLoyaltyCartBlock *>(); }

    template <typename T> T *openedDialog()
    {
        T *dialog = nullptr;
        // A timeout only records a failure and null is returned, so callers check the pointer
        // before using it.
        EXPECT_TRUE(waitFor([&] { return (dialog = topDialog<T>()) != nullptr; }));
        return dialog;
    }

    // Declared before the client and the window, so it is destroyed after them and the page does
    // not outlive its server.
    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    OrderPageDialogsReset reset;
    std::unique_ptr<QWidget> root;
    // Becomes null by itself when the window deletes the page.
    QPointer<OrderLayoutLabPage> page;
    QByteArray orderJson;
    QByteArray loadReply;
    // The orders the page reported through onOrderUpdated since the last clear. Its being empty is
    // how the tests prove that an answer was not applied to the order.
    QList<Order> updated;
};

// Follows a customer from the typed number to the linked block and back. The refused numbers come
// first, so that the request list is still empty when it is checked.
TEST_F(LoyaltyTest, LinkByPhoneThenUnlink)
{
    open(loyaltyOrderJson());
    ASSERT_NE(block(), nullptr);
    ASSERT_NE(block()->phoneField(), nullptr);
    const QByteArray linked = loyaltyOrderJson(QStringLiteral(R"(,"customer_id":5,"customer":"Sophie Martin")"));
    server.onJson("POST", "/order_loyalty.php", loyaltyReply(linked, 5, QByteArray("\"suggestions\":") + kSuggestions));

    // Nine digits and a foreign number: refused before any request.
    for (const char *typed : {"06 12 34 56 7", "+447911123456"}) {
        page->loyaltyPhoneController()->setText(QString::fromUtf8(typed));
        // Runs the search to its end, so the notice read next belongs to this number.
        runTask(p4vConnectLoyaltyCustomerFromPhone(page.data()));
        EXPECT_EQ(shownNotice(), QString::fromUtf16(u"Numéro de téléphone invalide.")) << typed;
    }
    EXPECT_TRUE(posts(server, "connect_customer").isEmpty());

    // The keypad types into the field; its confirm key searches.
    page->loyaltyPhoneController()->setText(QString());
    CartPhoneField *field = block()->phoneField();
    field->showPopover();
    ASSERT_TRUE(field->isPopoverShown());
    // The plus goes in through the controller and the digits as key presses; both write to the
    // same text, which the field must show.
    for (const char *key : {"+", "3", "3", "6", "1", "2", "3", "4", "5", "6", "7", "8"}) {
        if (QString::fromLatin1(key) == u"+")
            page->loyaltyPhoneController()->setText(QStringLiteral("+"));
        else
            field->keypad()->press(QString::fromLatin1(key));
    }
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("+33612345678"));
    // The confirm key closes the popover and starts the search with the cleaned number, so the
    // server gets "06 12 34 56 78" and not the text in the field.
    field->keypad()->press(QStringLiteral("submit"));
    EXPECT_FALSE(field->isPopoverShown());
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_loyalty.php"), 1));
    EXPECT_EQ(bodyOf(posts(server, "connect_customer").first()).at("phone").as_string(), "06 12 34 56 78");
    // Waits for both the redrawn block and the end of the task, because the checks below read what
    // each of them leaves behind.
    ASSERT_TRUE(waitFor([&] { return block()->showsLinkedCustomer() && !page->loyaltyBusy(); }));
    EXPECT_EQ(page->order().customerId, 5);
    // A successful link empties the field; the refusal tested further down keeps the number.
    EXPECT_EQ(page->loyaltyPhoneController()->text(), QString());
    EXPECT_EQ(shownNotice(), QString::fromUtf16(u"Client connecté."));
    ASSERT_FALSE(updated.isEmpty());
    EXPECT_EQ(updated.last().customerId, 5);
    // Three suggestions: the first two only.
    ASSERT_TRUE(waitFor([&] { return block()->suggestionTiles().size() == 2; }));
    EXPECT_EQ(block()->suggestionTiles()[0]->accessibleName(), QStringLiteral("Tiramisu"));

    // Unlinked: the answer's message is not used, the tone is danger.
    server.onJson("POST", "/order_loyalty.php", loyaltyReply(loyaltyOrderJson(), 0, R"("message":"ignoré")"));
    click(block()->unlinkButton());
    ASSERT_TRUE(waitFor([&] { return !block()->showsLinkedCustomer(); }));
    EXPECT_EQ(shownNotice(), QString::fromUtf16(u"Client déconnecté."));
    ASSERT_NE(p4vCurrentNotice(), nullptr);
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
}

TEST_F(LoyaltyTest, LinkedWithoutSuggestionsShowsTheCustomer)
{
    // open() builds the answer with a top-level customer id of 0, so the block must take the
    // customer from the order itself. No suggestions come with it, and the name is shown alone.
    open(loyaltyOrderJson(QStringLiteral(R"(,"customer_id":5,"customer":"Sophie Martin")")));
    ASSERT_TRUE(waitFor([&] { return block()->showsLinkedCustomer(); }));
    EXPECT_TRUE(block()->suggestionTiles().isEmpty());
    EXPECT_EQ(block()->customerText(), QStringLiteral("Sophie Martin"));
}

// A 404 means the number is unknown and opens the customer form. The form is replaced by a
// coroutine that waits on a gate, so the test decides how long it stays open and can look at the
// page meanwhile.
TEST_F(LoyaltyTest, UnknownNumberOpensTheFormThenReloads)
{
    open(loyaltyOrderJson());
    server.onJson("POST", "/order_loyalty.php", R"({"ok":false,"message":"Inconnu"})", 404);
    Gate formClosed;
    QStringList prefills;
    p4vOrderPageDialogs().customerForm = [&](QWidget *, std::shared_ptr<P4VMobileApiClient>, bool, Order, auto, QString prefill,
                                             auto) -> QCoro::Task<> {
        // Keeps the number the form was opened with, and its size tells how often the form opened.
        prefills.append(prefill);
        co_await formClosed.wait();
    };
    page->loyaltyPhoneController()->setText(QStringLiteral("0612345678"));
    block()->phoneField()->search();
    ASSERT_TRUE(waitFor([&] { return prefills.size() == 1; }));
    // The form gets the cleaned, grouped number and not the raw digits set above.
    EXPECT_EQ(prefills.first(), QStringLiteral("06 12 34 56 78"));
    // The page stays busy for as long as the form is open, not just during the request.
    EXPECT_TRUE(page->loyaltyBusy());
    // While the form is open the search does nothing.
    page->redrawNow();
    ASSERT_TRUE(waitFor([&] { return !block()->phoneField()->canSearch(); }));
    block()->phoneField()->search();
    QTest::qWait(50);
    EXPECT_EQ(posts(server, "connect_customer").size(), 1);
    // The reload must wait for the form to close; a load now would fetch the data too early.
    EXPECT_EQ(loads(server), 0);

    formClosed.open();
    // Closing the form ends the busy state and starts exactly one load, which brings in whatever
    // the form changed.
    ASSERT_TRUE(waitFor([&] { return !page->loyaltyBusy() && loads(server) == 1; }));
    EXPECT_EQ(shownNotice(), QString()) << "a 404 has no notice of its own";

    // Any other refusal: the server's sentence, the number kept.
    server.onJson("POST", "/order_loyalty.php", R"({"ok":false,"message":"Programme fermé."})", 422);
    page->loyaltyPhoneController()->setText(QStringLiteral("0612345678"));
    runTask(p4vConnectLoyaltyCustomerFromPhone(page.data()));
    EXPECT_EQ(shownNotice(), QStringLiteral("Programme fermé."));
    // The number stays for another try, rewritten in pairs.
    EXPECT_EQ(page->loyaltyPhoneController()->text(), QStringLiteral("06 12 34 56 78"));
    EXPECT_FALSE(page->loyaltyBusy());
}

TEST_F(LoyaltyTest, AnswersForAnotherOrderOrWithoutOrder)
{
    open(loyaltyOrderJson());
    const Order before = page->order();
    // Complete data for order 701 while the page shows 700. It has a customer and three
    // suggestions, so anything taken from it by mistake would be visible.
    P4VOrderLoyaltyData other = P4VOrderLoyaltyData::fromApiJson(
        boost::json::parse(loyaltyReply(loyaltyOrderJson(QStringLiteral(R"(,"customer_id":9)"), 701), 9,
                                        QByteArray("\"suggestions\":") + kSuggestions)
                               .toStdString()));
    p4vApplyOrderLoyaltyData(*page, other);
    EXPECT_EQ(page->order(), before);
    EXPECT_TRUE(page->loyaltySuggestions().isEmpty()) << "not even the suggestions";
    EXPECT_TRUE(updated.isEmpty());

    // The same data without its order has no id that could conflict, so the suggestions are taken.
    // The page's order stays as it was and no update is reported.
    P4VOrderLoyaltyData bare = other;
    bare.order.reset();
    p4vApplyOrderLoyaltyData(*page, bare);
    EXPECT_EQ(page->order(), before);
    // The page keeps all three; the limit of two applies only to the tiles in the block.
    EXPECT_EQ(page->loyaltySuggestions().size(), 3);
    EXPECT_TRUE(updated.isEmpty());
}

// Two rules are checked in turn: an answer counts only if no newer load has started, and its order
// counts only if the cart has not changed since that load started.
TEST_F(LoyaltyTest, OnlyTheLatestLoadLandsAndNeverOverALaterCart)
{
    open(loyaltyOrderJson());
    // Each load is parked here unanswered, in order of arrival, so the test can answer them
    // whenever it likes.
    QList<std::shared_ptr<Responder>> held;
    server.onDeferred("GET", "/order_loyalty.php", [&](const RecordedRequest &, std::shared_ptr<Responder> responder) {
        held.append(std::move(responder));
    });
    server.on("POST", "/order_item_add.php", [](const RecordedRequest &) {
        return FakeResponse::json("{\"ok\":true,\"order\":" + twoLineOrderJson() + "}");
    });
    // A load starts, then a line is added: the add starts a second load.
    page->loadOrderLoyalty();
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    CatalogProduct fries;
    fries.id = 2;
    fries.name = QStringLiteral("Frites");
    // The line add runs to its end, including its own answer with two lines, while the first load
    // still hangs.
    runTask(p4vAddProductToOrder(page.data(), fries, 1, {}, QString()));
    ASSERT_EQ(page->cartItems().size(), 2);
    ASSERT_TRUE(waitFor([&] { return held.size() == 2; }));
    // The add itself reported an update; it is removed so that the checks below see only what the
    // loads cause.
    updated.clear();

    // The first load answers last-but-one with the older cart: dropped whole.
    held[0]->respond(FakeResponse::json(loyaltyReply(loyaltyOrderJson(), 0, R"("suggestions":[{"id":1,"name":"Ancien"}])")));
    // There is no event to wait for when nothing should happen, so the answer gets a fixed time to
    // do harm.
    QTest::qWait(100);
    EXPECT_EQ(page->cartItems().size(), 2);
    EXPECT_TRUE(page->loyaltySuggestions().isEmpty());
    EXPECT_TRUE(updated.isEmpty());

    // The latest load started before a live copy changed the cart: its suggestions only.
    Order live = page->order();
    // A copy of the first line under product id 73 makes three lines, while the waiting answer
    // still has two. Taking its order would drop the new line.
    live.items.append(live.items.first());
    live.items.last().productId = 73;
    page->adoptOrder(live);
    held[1]->respond(FakeResponse::json(loyaltyReply(twoLineOrderJson(), 0, QByteArray("\"suggestions\":") + kSuggestions)));
    ASSERT_TRUE(waitFor([&] { return page->loyaltySuggestions().size() == 3; }));
    EXPECT_EQ(page->cartItems().size(), 3);
    EXPECT_TRUE(updated.isEmpty());

    // A load with nothing changed meanwhile takes its order.
    page->loadOrderLoyalty();
    ASSERT_TRUE(waitFor([&] { return held.size() == 3; }));
    // The server's two lines now replace the three on the page, with a single update, because
    // nothing touched the cart between this load's start and its answer.
    held[2]->respond(FakeResponse::json(loyaltyReply(twoLineOrderJson())));
    ASSERT_TRUE(waitFor([&] { return page->cartItems().size() == 2; }));
    ASSERT_EQ(updated.size(), 1);
}

TEST_F(LoyaltyTest, DiscountValuesScopeAndLateAnswer)
{
    // Set before open(), which keeps an answer that is already there. The cart item is what the
    // dialog can offer as the discounted article.
    loadReply = loyaltyReply(loyaltyOrderJson(), 0, R"("cart_items":[{"product_id":71,"article_id":1,"quantity":1,"name":"Burger","unit_price":10}])");
    open(loyaltyOrderJson());
    // The task lasts as long as the dialog, so it is kept and not waited for; waiting here would
    // stop the test before it could use the dialog.
    auto running = p4vOpenLoyaltyModal(page.data());
    OrderLoyaltyDialog *dialog = openedDialog<OrderLoyaltyDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->rewardGrid(), nullptr) << "no customer: only the discount";
    EXPECT_EQ(dialog->discountType(), kP4VDiscountAmount);
    // The preselected article is the line's product id 71, not its article id 1.
    EXPECT_EQ(dialog->articleId(), 71);

    // An empty field and both forms of zero come out as 0, so they are refused before a request is
    // made.
    for (const char *typed : {"", "0", "0.00"}) {
        dialog->valueController()->setText(QString::fromUtf8(typed));
        runTask(dialog->saveDiscount());
        EXPECT_EQ(shownNotice(), QStringLiteral("Valeur de remise invalide.")) << typed;
    }
    EXPECT_TRUE(posts(server, "discount").isEmpty());

    // Held answer: the close button stays active, the late answer is applied and noticed.
    std::shared_ptr<Responder> held;
    // The request stays open until the test answers it, which leaves time to look at the saving
    // state and to close the dialog.
    server.onDeferred("POST", "/order_loyalty.php", [&](const RecordedRequest &, std::shared_ptr<Responder> responder) {
        held = std::move(responder);
    });
    dialog->setDiscountType(kP4VDiscountPercent);
    // The article picker exists only while the scope is the product. Going back to the order
    // removes it, and the article still chosen must not be sent.
    dialog->setScope(kP4VDiscountScopeProduct);
    ASSERT_NE(dialog->discountFields()->articlePicker(), nullptr);
    dialog->setScope(kP4VDiscountScopeOrder);
    EXPECT_EQ(dialog->discountFields()->articlePicker(), nullptr);
    dialog->valueController()->setText(QStringLiteral("12,5"));
    auto saving = dialog->saveDiscount();
    // Once the server holds the request, saving has begun and closing the dialog can no longer
    // prevent it.
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    EXPECT_TRUE(dialog->saving());
    EXPECT_EQ(dialog->footerButton()->options().label, QStringLiteral("Ajout..."));
    EXPECT_FALSE(dialog->discountFields()->valueField()->isEnabled());
    ASSERT_TRUE(dialog->closeButton()->isEnabled());
    click(dialog->closeButton());
    ASSERT_TRUE(waitFor([] { return topDialog<OrderLoyaltyDialog>() == nullptr; }));
    const boost::json::object body = bodyOf(posts(server, "discount").first());
    EXPECT_EQ(body.at("discount_type").as_string(), "percent");
    EXPECT_EQ(body.at("scope").as_string(), "order");
    EXPECT_EQ(body.at("product_id").as_int64(), 0) << "the article is sent only for the scope product";
    // The comma typed in the field reaches the server as the number 12.5.
    EXPECT_DOUBLE_EQ(body.at("value").to_number<double>(), 12.5);
    // Answered only after the dialog has gone, so the discount has to reach the page without it.
    held->respond(FakeResponse::json(loyaltyReply(
        loyaltyOrderJson(QStringLiteral(R"(,"order_discounts":[{"id":5,"label":"Remise 12,5 %","amount":1.25}])")))));
    ASSERT_TRUE(waitFor([&] { return page->order().orderDiscounts.size() == 1; }));
    EXPECT_EQ(shownNotice(), QString::fromUtf16(u"Remise ajoutée."));
    // The order changes first and the panel is redrawn from it afterwards, so the row needs a wait
    // of its own.
    ASSERT_TRUE(waitFor([&] { return page->panel() && page->panel()->discountRows().size() == 1; }));
}

TEST_F(LoyaltyTest, RewardsGridOptionsAndSecondRound)
{
    const QByteArray linked = loyaltyOrderJson(QStringLiteral(R"(,"customer_id":5,"customer":"Sophie Martin")"));
    // The customer has 150 points. Reward 3 costs 900 and is marked as not affordable, so its tile
    // is locked; reward 1 has an option group, which puts a choice before the request.
    loadReply = loyaltyReply(linked, 5, R"("rewards":[
        {"id":1,"points_required":120,"article":{"id":1,"name":"Burger Smash","option_groups":[
           {"id":100,"name":"Cuisson","type":1,"options":[{"id":1001,"name":"Saignant","price":0},{"id":1002,"name":"À point","price":0}]}]}},
        {"id":2,"points_required":40,"article":{"id":8,"name":"Fondant"}},
        {"id":3,"points_required":900,"affordable":false,"article":{"id":7,"name":"Tiramisu"}}])");
    open(linked);
    auto running = p4vOpenLoyaltyModal(page.data());
    OrderLoyaltyDialog *dialog = openedDialog<OrderLoyaltyDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->pointsText(), QStringLiteral("150 pts"));
    ASSERT_NE(dialog->rewardGrid(), nullptr);
    ASSERT_EQ(dialog->rewardGrid()->tiles().size(), 3);
    EXPECT_EQ(dialog->rewardGrid()->columns(), 2);
    QTest::qWait(50);
    const auto tiles = dialog->rewardGrid()->tiles();
    // In two columns the third tile starts the second row, so it lies one tile height and a scaled
    // gap of 8 below the first.
    EXPECT_EQ(tiles[2]->y(), tiles[0]->y() + tiles[0]->height() + p4vScaledPx(8)) << "three rewards: two rows";
    EXPECT_TRUE(tiles[2]->isLocked());
    click(tiles[2]);
    QTest::qWait(50);
    EXPECT_FALSE(dialog->saving()) << "a locked reward ignores taps";

    // Options first; closed without a choice: nothing sent, the dialog usable again.
    auto first = dialog->redeem(tiles[0]->reward());
    ProductOptionsDialog *options = openedDialog<ProductOptionsDialog>();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(dialog->saving());
    P4VDialogRoute::of(options)->pop();
    ASSERT_TRUE(waitFor([&] { return !dialog->saving(); }));
    EXPECT_TRUE(posts(server, "redeem_reward").isEmpty());

    // The server asks for the options: a second request with the new choice, its answer final.
    int round = 0;
    // The first answer has no order and asks for the options. The second brings the order but asks
    // again, which shows that the exchange ends after two requests whatever the flag says.
    server.on("POST", "/order_loyalty.php", [&](const RecordedRequest &) {
        ++round;
        if (round == 1)
            return FakeResponse::json(loyaltyReply(QByteArray(), 5, R"("has_options":true)"));
        QByteArray gifted = twoLineOrderJson();
        // The customer is added because the answered order replaces the page's order, which has
        // customer 5.
        gifted.replace("\"status_code\":1", "\"status_code\":1,\"customer_id\":5");
        // Turns the second line into the gift: the reward's name, a price of 0 and the reward
        // mark.
        gifted.replace("\"name\":\"Frites\",\"unit_price\":4", "\"name\":\"Burger Smash\",\"unit_price\":0,\"is_loyalty_reward\":true");
        return FakeResponse::json(loyaltyReply(gifted,
            5, R"("has_options":true)"));
    });
    auto second = dialog->redeem(tiles[0]->reward());
    options = openedDialog<ProductOptionsDialog>();
    ASSERT_NE(options, nullptr);
    click(options->groupCards()[0]->tiles()[0]);
    options->submit();
    // The round count shows that the first request was answered, so the dialog found now is the
    // one opened for the second choice.
    ASSERT_TRUE(waitFor([&] { return round == 1 && topDialog<ProductOptionsDialog>() != nullptr; }));
    options = topDialog<ProductOptionsDialog>();
    click(options->groupCards()[0]->tiles()[1]);
    options->submit();
    // A finished gift closes the loyalty dialog without a tap.
    ASSERT_TRUE(waitFor([] { return topDialog<OrderLoyaltyDialog>() == nullptr; }));
    const QList<RecordedRequest> sent = posts(server, "redeem_reward");
    ASSERT_EQ(sent.size(), 2) << "no third round";
    // Each request carries only the choice of its own round: the first tile is option 1001, the
    // second 1002, and they do not add up.
    EXPECT_EQ(boost::json::serialize(bodyOf(sent[0]).at("option_ids")), "[1001]");
    EXPECT_EQ(boost::json::serialize(bodyOf(sent[1]).at("option_ids")), "[1002]");
    EXPECT_EQ(bodyOf(sent[1]).at("reward_id").as_int64(), 1);
    EXPECT_EQ(page->cartItems().size(), 2);
    EXPECT_EQ(shownNotice(), QString::fromUtf16(u"Cadeau ajouté au panier."));
}

TEST_F(LoyaltyTest, DiscountSwipeWaitsForLineChanges)
{
    // The label is made of blanks only, so the row falls back to "Remise commande".
    const QByteArray discounted = loyaltyOrderJson(QStringLiteral(R"(,"order_discounts":[{"id":5,"label":"  ","amount":2}])"));
    loadReply = loyaltyReply(discounted);
    open(discounted);
    ASSERT_TRUE(waitFor([&] { return page->panel()->discountRows().size() == 1; }));
    EXPECT_EQ(page->panel()->discountRows().first()->labelText(), QStringLiteral("Remise commande"));

    // A line change runs: the swipe sends nothing and the row stays.
    page->setCartMutationBusy(true);
    // A copy, because the page's order is replaced when the removal succeeds.
    OrderDiscountLine line = page->order().orderDiscounts.first();
    // Refused before any request while the page is busy, so a discount cannot be removed in the
    // middle of a line change.
    EXPECT_FALSE(runTask(page->removeOrderDiscount(line)));
    EXPECT_TRUE(posts(server, "delete_discount").isEmpty());
    page->setCartMutationBusy(false);

    server.onJson("POST", "/order_loyalty.php", R"({"ok":false,"message":"Remise verrouillée."})", 409);
    EXPECT_FALSE(runTask(page->removeOrderDiscount(line)));
    EXPECT_EQ(shownNotice(), QStringLiteral("Remise verrouillée."));
    // The removal takes the busy flag for itself and must give it back after a refusal, or the
    // next attempt would send nothing.
    EXPECT_FALSE(page->cartMutationBusy());

    server.onJson("POST", "/order_loyalty.php", loyaltyReply(loyaltyOrderJson()));
    // Even a successful removal returns false: the row goes away because the answered order no
    // longer has the discount, not because of the swipe.
    EXPECT_FALSE(runTask(page->removeOrderDiscount(line)));
    // The refused attempt was sent as well, so the last request is the one that matters.
    EXPECT_EQ(bodyOf(posts(server, "delete_discount").last()).at("discount_id").as_int64(), 5);
    EXPECT_EQ(shownNotice(), QStringLiteral("Remise supprimée."));
    ASSERT_TRUE(waitFor([&] { return page->panel()->discountRows().isEmpty(); }));
}

// Saves pictures of the block and the dialog in both themes. The images are not compared here; the
// test fails only if the block or the dialog does not appear.
TEST_F(LoyaltyTest, Screenshots)
{
    const QByteArray linked = loyaltyOrderJson(QStringLiteral(R"(,"customer_id":5,"customer":"Sophie Martin")"));
    loadReply = loyaltyReply(linked, 5, QByteArray("\"suggestions\":") + kSuggestions + R"(,"rewards":[
        {"id":1,"points_required":120,"article":{"id":1,"name":"Burger Smash"}},
        {"id":3,"points_required":900,"affordable":false,"article":{"id":7,"name":"Tiramisu"}}])");
    for (const bool dark : {false, true}) {
        p4vThemeController().setBrightness(dark ? P4VBrightness::dark : P4VBrightness::light);
        p4vThemeController().applyToApplication();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The page is opened again for each theme, after the theme is applied, so its widgets are
        // built with the right colours. loadReply is already set and serves both rounds.
        open(linked);
        ASSERT_TRUE(waitFor([&] { return block() && block()->suggestionTiles().size() == 2; }));
        QTest::qWait(200);
        saveScreenshot(page->window(), QStringLiteral("orders-loyalty-block-") + theme);
        auto running = p4vOpenLoyaltyModal(page.data());
        ASSERT_NE(openedDialog<OrderLoyaltyDialog>(), nullptr);
        QTest::qWait(300);
        saveScreenshot(page->window(), QStringLiteral("orders-loyalty-dialog-") + theme);
        closeDialogs();
        // The dialog must be gone before the next round opens a new page, or it could be found as
        // the top dialog there.
        ASSERT_TRUE(waitFor([] { return topDialog<OrderLoyaltyDialog>() == nullptr; }));
        QTest::qWait(250);
    }
    // The theme outlives the test, so light is put back for whatever runs next.
    p4vThemeController().setBrightness(P4VBrightness::light);
    p4vThemeController().applyToApplication();
}
