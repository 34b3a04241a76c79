// The order page against the fake server: inside a live shell (new copies, the customer save,
// the restart gate) and on its own (the reload, the kitchen button, deletion, the swipe, taps,
// covers, table and new order).
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "api/mobile_api_client.h"
#include "core/dialogs.h"
#include "core/notice.h"
#include "orders/checkout_actions.h"
#include "orders/checkout_frame.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_page_test_support.h"
#include "orders/order_panel.h"
#include "orders/orders_shell_fixture.h"
#include "orders/text_controller.h"
#include "support/coro.h"
#include "support/widget_helpers.h"

using namespace p4v::test;

namespace {

// Drives the order page through its methods, its widgets or the live data, then checks what
// reached the fake server, what the page holds and what it reported back. Both fixtures answer
// /order.php from the text in reloaded, read when the request comes in, so a test changes that
// text before the step that reloads. Dialogs are replaced through p4vOrderPageDialogs() before the
// action that opens them. On its own, the page reports through callbacks that fill updated,
// created and deleted, and open() takes an entry in updated as the sign that the reload is in.
std::optional<P4VNoticeTone> shownTone()
{
    // With no notice up the tone is empty, so a test that expects one fails in its comparison
    // instead of reading through a null pointer.
    if (!p4vCurrentNotice())
        return std::nullopt;
    return p4vCurrentNotice()->tone();
}

// Works for JSON bodies alone: parse() throws on other text and as_object() throws on a JSON value
// that is not an object. The customer save posts a form body, so its test compares the raw text.
boost::json::object bodyOf(const RecordedRequest &request)
{
    return boost::json::parse(request.body.toStdString()).as_object();
}

// The order is spliced in as text, without escaping, so it must already be JSON: {"id":5} becomes
// {"ok":true,"order":{"id":5}}.
QByteArray withOrder(const QByteArray &order)
{
    return "{\"ok\":true,\"order\":" + order + "}";
}

// Keeps the order of the lines, so a comparison with {301, 302, 303} fails on a moved line as well
// as on a missing one.
QList<std::int64_t> lineIds(const QList<OrderLineItem> &items)
{
    QList<std::int64_t> ids;
    for (const OrderLineItem &item : items)
        ids.append(item.productId);
    return ids;
}

// ---- Inside the shell ---------------------------------------------------------------------------

class OrderPageShellTest : public OrdersShellTest {
protected:
    void SetUp() override
    {
        OrdersShellTest::SetUp();
        session.role = QStringLiteral("1");
        // The handler reads reloaded at the time of the request, so a test can change what the
        // next reload brings without registering the route again.
        server.on("GET", "/order.php", [this](const RecordedRequest &) { return FakeResponse::json(withOrder(reloaded)); });
    }

    // The shell shows the order without its uuid: the page's reload brings it back.
    std::unique_ptr<HomeShell> openOrder(Order order)
    {
        order.uuid.clear();
        listed = {order};
        auto shell = makeShell();
        shell->showOrderInCart(order);
        // EXPECT and not ASSERT in this helper: a fatal assertion needs a function that returns
        // void. After a failed wait the shell is still returned, and page() may then be null for
        // the caller.
        EXPECT_TRUE(waitFor([&] { return page(*shell) != nullptr; }));
        EXPECT_TRUE(server.waitForRequests(QStringLiteral("/order.php"), 1));
        // The reload's answer is in.
        EXPECT_TRUE(waitFor([&] { return page(*shell) && !page(*shell)->order().uuid.isEmpty(); }));
        return shell;
    }

    // Takes the first visible page and skips hidden ones, giving null when none is visible. The
    // tests also compare its result with an earlier pointer to prove that the page object was kept
    // and not rebuilt. The page belongs to the shell, so the pointer is good only while the shell
    // lives.
    static OrderLayoutLabPage *page(HomeShell &shell)
    {
        for (OrderLayoutLabPage *candidate : shell.findChildren<OrderLayoutLabPage *>())
            if (candidate->isVisible())
                return candidate;
        return nullptr;
    }

    OrderPageDialogsReset reset;
    QByteArray reloaded = fullOrderJson();
};

TEST_F(OrderPageShellTest, ANewCopyOfTheSameOrderIsMergedWithoutARequest)
{
    auto shell = openOrder(fullOrder());
    OrderLayoutLabPage *shown = page(*shell);
    shown->toggleSelectedPaymentLine(301);
    // The blanks and capitals are there on purpose: the query is expected back trimmed and in
    // lower case, as "bur".
    shown->searchController()->setText(QStringLiteral(" BUR "));
    // Counted before the copy arrives, so that the equal count further down proves the merge made
    // no reload.
    const int reloads = int(server.requestsTo(QStringLiteral("/order.php")).size());

    // The live data brings a copy with one more line.
    Order copy = fullOrder();
    OrderLineItem added;
    added.productId = 304;
    added.name = QStringLiteral("Café");
    added.unitPrice = 2;
    copy.items.append(added);
    shell->onOrderUpdated(copy);
    ASSERT_TRUE(waitFor([&] { return shown->cartItems().size() == 4; }));
    EXPECT_EQ(page(*shell), shown) << "the same page state";
    EXPECT_EQ(shown->selectedPaymentLineIds(), (QSet<std::int64_t>{301}));
    EXPECT_EQ(shown->searchQuery(), "bur");
    // A request that must not happen cannot be waited for, so the test leaves 50 ms in which a
    // stray one would show up.
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order.php")).size(), reloads);
    shown->redrawNow();
    EXPECT_EQ(shown->panel()->cartRows().size(), 4);
    // Rows run from the last item to the first, so the line appended as the fourth item is the top
    // row.
    EXPECT_EQ(shown->panel()->cartRows().first()->model().title, QString::fromUtf16(u"1 x Café"));
}

// The id stays 812 while the reference goes from C812 to C999. That must count as another order:
// the ticked line, the search, the chosen rayon and the loyalty phone are all cleared, although
// the page object is the same.
TEST_F(OrderPageShellTest, TheSameIdUnderAnotherReferenceStartsAgain)
{
    auto shell = openOrder(fullOrder());
    OrderLayoutLabPage *shown = page(*shell);
    shown->toggleSelectedPaymentLine(301);
    shown->searchController()->setText(QStringLiteral("bur"));
    shown->setSelectedRayonId(3);
    shown->loyaltyPhoneController()->setText(QStringLiteral("06 12"));
    Order other = fullOrder();
    other.reference = QStringLiteral("C999");
    // The reload has to carry the new reference too, or its answer would bring C812 back.
    // replace() changes nothing when the pattern is not found, so the pattern must match the text
    // of fullOrderJson() to the letter, here and in the tests below.
    reloaded = fullOrderJson().replace("\"reference\":\"C812\"", "\"reference\":\"C999\"");
    shell->liveData().setSelectedOrder(other, QStringLiteral("order"));
    ASSERT_TRUE(waitFor([&] { return shown->order().reference == "C999"; }));
    EXPECT_EQ(page(*shell), shown);
    EXPECT_TRUE(shown->selectedPaymentLineIds().isEmpty());
    EXPECT_EQ(shown->searchQuery(), QString());
    EXPECT_EQ(shown->searchController()->text(), QString());
    EXPECT_FALSE(shown->selectedRayonId());
    EXPECT_EQ(shown->loyaltyPhoneController()->text(), QString());
    EXPECT_TRUE(server.waitForRequests(QStringLiteral("/order.php"), 2)) << "the other order is loaded";
}

TEST_F(OrderPageShellTest, ACustomerAnswerWithoutLinesKeepsTheCartOnThePageAndInTheShell)
{
    // The form saves at once and reports the order the server answered.
    p4vOrderPageDialogs().customerForm = [](QWidget *, std::shared_ptr<P4VMobileApiClient>, bool, Order,
                                            std::function<QCoro::Task<Order>(boost::json::object)> save, QString,
                                            std::function<void(const Order &)> onSaved) -> QCoro::Task<> {
        boost::json::object customer;
        customer["client_id"] = 0;
        customer["prenom"] = " Inès ";
        customer["nom"] = "Garnier";
        customer["phone"] = "06 12 34 56 78";
        customer["note"] = "Sans noix";
        const Order updated = co_await save(customer);
        onSaved(updated);
    };
    // The answer has no items. Taken as it is, it would empty the cart, so the page has to put its
    // own three lines into it before it passes the order on to the shell.
    server.on("POST", "/order_customer_update.php", [](const RecordedRequest &) {
        return FakeResponse::json(withOrder(R"({"id":812,"reference":"C812","customer":"Inès Garnier","note":"Sans noix"})"));
    });
    auto shell = openOrder(fullOrder());
    OrderLayoutLabPage *shown = page(*shell);
    runTask(shown->openClientModal());
    const RecordedRequest request = server.requestsTo(QStringLiteral("/order_customer_update.php")).first();
    // The form's keys are renamed on the way out: client_id goes as customer_id, prenom as
    // first_name, nom as last_name. The name is also trimmed and percent-encoded as UTF-8, so "
    // Inès " becomes In%C3%A8s.
    EXPECT_TRUE(request.body.startsWith("order_id=812&customer_id=0&first_name=In%C3%A8s&last_name=Garnier"))
        << request.body.toStdString();
    EXPECT_EQ(lineIds(shown->cartItems()), (QList<std::int64_t>{301, 302, 303}));
    ASSERT_TRUE(shell->liveData().selectedOrder());
    EXPECT_EQ(lineIds(shell->liveData().selectedOrder()->items), (QList<std::int64_t>{301, 302, 303}))
        << "the shell got the completed copy";
    EXPECT_EQ(shown->order().note, "Sans noix");
    // The next live copy is that completed one: the cart stays.
    QTest::qWait(20);
    EXPECT_EQ(shown->cartItems().size(), 3);
    EXPECT_EQ(shownNotice(), "Client mis à jour");
}

// Two things hold the restart here: lines on an order with payment status 2, and a ticked payment
// line even at status 1. Status 1 with nothing ticked lets it through, although the cart still has
// its lines.
TEST_F(OrderPageShellTest, TheRestartGateAsksThePageShown)
{
    auto shell = openOrder(fullOrder());
    OrderLayoutLabPage *shown = page(*shell);
    // Lines on a partly paid order hold the update.
    EXPECT_FALSE(shell->mayRestartForUpdate());
    Order paid = fullOrder();
    paid.paymentStatus = 1;
    // Kept in step with the live copy, so that a reload could not set the status back to 2.
    reloaded = fullOrderJson().replace("\"payment_status\":2", "\"payment_status\":1");
    shell->onOrderUpdated(paid);
    ASSERT_TRUE(waitFor([&] { return shown->order().paymentStatus == 1; }));
    EXPECT_TRUE(shell->mayRestartForUpdate());
    shown->toggleSelectedPaymentLine(301);
    EXPECT_FALSE(shell->mayRestartForUpdate());
}

// ---- On its own ---------------------------------------------------------------------------------

class OrderPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = shellClientOn(server);
        server.on("GET", "/order.php", [this](const RecordedRequest &request) {
            const QString id = request.query.queryItemValue(QStringLiteral("id"));
            const QString uuid = request.query.queryItemValue(QStringLiteral("uuid"));
            // The order may be asked for by uuid or by id, so either one selects order 900. Any
            // other request gets reloaded, whatever id it names.
            return FakeResponse::json(withOrder(uuid == "u-900" || id == "900" ? fullOrderJson(900) : reloaded));
        });
    }
    void TearDown() override
    {
        // The page goes before the lists its callbacks write to. Members are destroyed in reverse
        // order of declaration, so without this line updated, created and deleted would be gone
        // while the page still lived.
        page.reset();
        // The current notice is not part of the fixture, so it is taken down here to keep it from
        // being read by the next test.
        p4vDismissNotice();
    }

    // canDelete is read when the inputs are built, so a test sets it before open(). The callbacks
    // capture the fixture, which therefore has to outlive the page.
    OrderLayoutLabPage::Inputs inputs(std::optional<Order> order)
    {
        OrderLayoutLabPage::Inputs given;
        given.order = std::move(order);
        given.client = client;
        given.canDeleteOrder = canDelete;
        given.canMergeOrders = given.canRefund = given.canAddCustomItem = true;
        given.onOrderUpdated = [this](const Order &order) { updated.append(order); };
        given.onShowCreatedOrder = [this](const Order &order) { created.append(order); };
        // Merged orders land in created as well, so that list does not tell a merge from a new
        // order.
        given.onShowMergedOrder = given.onShowCreatedOrder;
        given.onOrderDeleted = [this](std::int64_t id) { deleted.append(id); };
        return given;
    }

    // Replaces the page of an earlier call and keeps ownership; the returned pointer is good until
    // the next open() or page.reset(). Pass false for waitForReload when the answer is held back
    // or no reload is expected.
    OrderLayoutLabPage *open(std::optional<Order> order, bool waitForReload = true)
    {
        page = std::make_unique<OrderLayoutLabPage>(inputs(std::move(order)));
        page->resize(1380, 860);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // The wait ends as soon as updated has an entry. A test that opens a second page and needs
        // its reload must clear the list first, or an old entry ends the wait at once. An order
        // without a positive id is not waited for.
        if (waitForReload && page->order().id > 0) {
            EXPECT_TRUE(waitFor([&] { return !updated.isEmpty(); }));
        }
        page->redrawNow();
        return page.get();
    }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    OrderPageDialogsReset reset;
    std::unique_ptr<OrderLayoutLabPage> page;
    bool canDelete = true;
    QByteArray reloaded = fullOrderJson();
    // In the order the page reported them, so last() is the newest state. The lists grow until a
    // test clears them.
    QList<Order> updated;
    QList<Order> created;
    QList<std::int64_t> deleted;
};

// Status, line removal, deletion and the customer form are tried in turn on an order the server
// does not know. The request list is not cleared on the way, so finding it empty at the end covers
// the opening of the page as well as the four actions.
TEST_F(OrderPageTest, WithoutAnOrderTheBuiltInOneNeverReachesTheServer)
{
    open(std::nullopt, false);
    EXPECT_EQ(page->order().reference, "A7K9Q");
    EXPECT_EQ(page->modeKey(), "DEL");
    ASSERT_EQ(page->cartItems().size(), 1);
    EXPECT_EQ(page->cartItems().first().name, "Burger Smash");
    runTask(page->setOrderStatus());
    EXPECT_EQ(shownNotice(), "Commande invalide: statut impossible.");
    EXPECT_FALSE(runTask(page->removeCartItem(0)));
    EXPECT_EQ(shownNotice(), QString::fromUtf16(u"Suppression locale désactivée. Ouvre une commande réelle."));
    runTask(page->deleteOrderCompletely());
    // Its customer form says "API indisponible pour ce client.", which the notice never shows.
    runTask(page->openClientModal());
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(updated.isEmpty());
}

// Plays a race: the reload of 812 is held back, the page moves on to 900, and the answer for 812
// comes last. If the page took it, the order shown would jump back and updated would get an entry
// with id 812.
TEST_F(OrderPageTest, AReloadForAnOrderNoLongerShownIsDropped)
{
    std::shared_ptr<Responder> late;
    server.onDeferred("GET", "/order.php", [&](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
        if (request.query.queryItemValue(QStringLiteral("uuid")) == "u-812")
            late = responder;
        else
            responder->respond(FakeResponse::json(withOrder(fullOrderJson(900))));
    });
    open(fullOrder(812), false);
    // The request for 812 must have reached the server before the switch, otherwise there is no
    // late answer to send.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order.php"), 1));
    page->setInputs(inputs(fullOrder(900)));
    ASSERT_TRUE(waitFor([&] { return !updated.isEmpty(); }));
    ASSERT_TRUE(late);
    late->respond(FakeResponse::json(withOrder(fullOrderJson(812))));
    // Time for the late answer to arrive and do harm, since a dropped answer gives no signal to
    // wait for.
    QTest::qWait(100);
    EXPECT_EQ(page->order().id, 900);
    for (const Order &order : std::as_const(updated))
        EXPECT_EQ(order.id, 900);
}

// The pending line makes the button say "Envoyer la suite" and react. The server's answer has no
// pending line, so the button then goes to "En préparation" and stops reacting. The status sent is
// 2 although the order is in the kitchen already.
TEST_F(OrderPageTest, EveryKitchenPressAsksForStatusTwo)
{
    server.on("POST", "/order_status.php", [](const RecordedRequest &) { return FakeResponse::json(withOrder(fullOrderJson())); });
    // In the kitchen, with a line the kitchen has not seen.
    reloaded = fullOrderJson().replace("\"unit_price\":6.5,", "\"unit_price\":6.5,\"preparation_pending\":true,");
    open(fullOrder());
    page->redrawNow();
    OrderActionButton *kitchen = page->panel()->kitchenButton();
    EXPECT_EQ(kitchen->label(), "Envoyer la suite");
    ASSERT_TRUE(kitchen->reacts());
    click(kitchen);
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_status.php"), 1));
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_status.php")).first());
    EXPECT_EQ(body.at("order_id").to_number<int>(), 812);
    EXPECT_EQ(body.at("status").to_number<int>(), 2);
    ASSERT_TRUE(waitFor([&] { return !page->orderActionBusy(); }));
    page->redrawNow();
    EXPECT_EQ(page->panel()->kitchenButton()->label(), QString::fromUtf16(u"En préparation"));
    EXPECT_FALSE(page->panel()->kitchenButton()->reacts());
    EXPECT_EQ(updated.last().items.size(), 3);
}

TEST_F(OrderPageTest, DeletionChecksTheRightThenThePaymentThenThePlatform)
{
    server.on("POST", "/order_delete.php", [](const RecordedRequest &) {
        return FakeResponse::json(R"({"ok":false,"status":"forbidden","message":"Interdit"})", 403);
    });
    // An empty tone means that the tone is not checked for that case. requests is the number of
    // posts to /order_delete.php, 0 where the page refuses by itself.
    struct Case {
        const char *name;
        bool right;
        QByteArray order;
        QString notice;
        std::optional<P4VNoticeTone> tone;
        int requests;
    };
    // Needed for the last two cases: a paid order would be stopped at the payment check and reach
    // neither the platform check nor the server. The first case keeps the payment, so its notice
    // shows that the missing right is found first. In the last one the server's "Interdit" gives
    // way to the page's own words.
    const QByteArray unpaid = fullOrderJson().replace("\"payment_status\":2", "\"payment_status\":0");
    const Case cases[] = {
        {"no right, even on a paid order", false, fullOrderJson(), QStringLiteral("Vous n'avez pas le droit de supprimer une commande"),
         P4VNoticeTone::danger, 0},
        {"paid", true, fullOrderJson(), QStringLiteral("Suppression impossible: commande payée."), std::nullopt, 0},
        {"Uber Eats", true, QByteArray(unpaid).replace("\"type\":\"caisse\"", "\"type\":\"uber\""),
         QStringLiteral("Impossible de supprimer une commande Uber Eats."), std::nullopt, 0},
        {"refused by the server", true, unpaid, QStringLiteral("Vous n'avez pas le droit de supprimer une commande"),
         P4VNoticeTone::danger, 1},
    };
    for (const Case &c : cases) {
        // Clears the posts of the case before, so the count below belongs to this case alone.
        server.clearRequests();
        canDelete = c.right;
        reloaded = c.order;
        open(orderFrom(c.order.toStdString()));
        runTask(page->deleteOrderCompletely());
        EXPECT_EQ(shownNotice(), c.notice) << c.name;
        if (c.tone) {
            EXPECT_EQ(shownTone(), c.tone) << c.name;
        }
        EXPECT_EQ(server.requestsTo(QStringLiteral("/order_delete.php")).size(), c.requests) << c.name;
        EXPECT_TRUE(deleted.isEmpty()) << c.name;
        EXPECT_FALSE(page->orderActionBusy()) << c.name;
        // Empties the list for the next round, where open() waits for its first entry.
        updated.clear();
    }
}

TEST_F(OrderPageTest, ADoublePressDeletesOnce)
{
    std::shared_ptr<Responder> answer;
    server.onDeferred("POST", "/order_delete.php", [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { answer = responder; });
    reloaded = fullOrderJson().replace("\"payment_status\":2", "\"payment_status\":0");
    open(orderFrom(reloaded.toStdString()));
    click(page->panel()->deleteButton());
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_delete.php"), 1));
    // Calls the method directly, past the button, so the guard inside the page is tested and not
    // just the button's lack of reaction. The first deletion is still waiting for its answer here.
    page->deleteOrderCompletely();
    page->redrawNow();
    EXPECT_FALSE(page->panel()->deleteButton()->reacts()) << "no reaction while it runs";
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order_delete.php")).size(), 1);
    // A message of blanks counts as no message, so the page shows its own "Commande supprimée.".
    answer->respond(FakeResponse::json(R"({"ok":true,"message":"  "})"));
    ASSERT_TRUE(waitFor([&] { return !deleted.isEmpty(); }));
    EXPECT_EQ(deleted, (QList<std::int64_t>{812}));
    EXPECT_EQ(shownNotice(), QString::fromUtf16(u"Commande supprimée."));
}

TEST_F(OrderPageTest, ASwipeOnlyAsksAndTheRowSlidesBack)
{
    // A refusal: the row stays, back in place.
    server.on("POST", "/order_item_delete.php", [](const RecordedRequest &) {
        return FakeResponse::json(R"({"ok":false,"status":"conflict","message":"Ligne déjà préparée."})", 409);
    });
    open(fullOrder());
    OrderCartRow *row = page->panel()->cartRows().at(1); // the lemonade, second from the top
    ASSERT_EQ(row->model().lineId, 302);
    // A negative offset pulls to the left. A fifth of the width is too short to ask for a deletion
    // and 0.6 of it, further down, is enough, so the limit lies between the two.
    row->swipeTo(-row->width() * 0.2);
    row->release();
    QTest::qWait(20);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/order_item_delete.php")).isEmpty()) << "a short pull asks nothing";
    row->swipeTo(-row->width() * 0.6);
    EXPECT_LT(row->offset(), 0);
    row->release();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_item_delete.php"), 1));
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_item_delete.php")).first());
    EXPECT_EQ(body.at("order_id").to_number<int>(), 812);
    EXPECT_EQ(body.at("product_id").to_number<int>(), 302);
    ASSERT_TRUE(waitFor([&] { return shownNotice() == QString::fromUtf16(u"Ligne déjà préparée."); }));
    ASSERT_TRUE(waitFor([&] { return row->offset() == 0; }));
    page->redrawNow();
    EXPECT_EQ(page->panel()->cartRows().size(), 3);

    // Accepted: the line goes with the order that comes back.
    server.on("POST", "/order_item_delete.php", [](const RecordedRequest &) {
        boost::json::object order = boost::json::parse(fullOrderJson().toStdString()).as_object();
        boost::json::array &items = order.at("items").as_array();
        items.erase(items.begin() + 1);
        return FakeResponse::json(withOrder(QByteArray::fromStdString(boost::json::serialize(order))));
    });
    // Looked up again after redrawNow(), so the second swipe does not rely on a row from before
    // the redraw.
    row = page->panel()->cartRows().at(1);
    row->swipeTo(-row->width());
    row->release();
    ASSERT_TRUE(waitFor([&] { return page->cartItems().size() == 2; }));
    EXPECT_EQ(lineIds(updated.last().items), (QList<std::int64_t>{301, 303}));
    page->redrawNow();
    EXPECT_EQ(page->panel()->cartRows().size(), 2);
}

TEST_F(OrderPageTest, ATapTicksALineOnceNoSecondTapCame)
{
    // Without a payment and without payment lines the burger row is expected to be editable, which
    // the double tap needs.
    reloaded = fullOrderJson().replace("\"payment_status\":2", "\"payment_status\":0").replace(R"("payment_lines":[{"id":9001,"label":"Espèces","amount":10,"is_refund":false}],)", "");
    // -1 stands for no edit yet, as 0 is a real index: the burger is the first item although its
    // row is the last.
    int edited = -1;
    p4vOrderPageDialogs().editLine = [&edited](OrderLayoutLabPage &, int index) -> QCoro::Task<> {
        edited = index;
        co_return;
    };
    // The interval belongs to the whole application, so the old value is kept and put back at the
    // end. With 150 ms, the check after 30 ms falls well inside it.
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(150);
    open(orderFrom(reloaded.toStdString()));
    OrderCartRow *burger = page->panel()->cartRows().last();
    ASSERT_EQ(burger->model().lineId, 301);
    ASSERT_TRUE(burger->model().editable);
    click(burger);
    QTest::qWait(30);
    EXPECT_TRUE(page->selectedPaymentLineIds().isEmpty()) << "not before the double-click interval";
    ASSERT_TRUE(waitFor([&] { return page->selectedPaymentLineIds() == QSet<std::int64_t>{301}; }, 1000));
    page->redrawNow();
    burger = page->panel()->cartRows().last();
    EXPECT_TRUE(burger->model().selected);
    // A double tap edits the line and ticks nothing.
    click(burger);
    click(burger);
    ASSERT_TRUE(waitFor([&] { return edited == 0; }, 1000));
    // Longer than the 150 ms interval, so a tick left over from the double tap would have come by
    // now. It would have toggled 301 off and left the selection empty.
    QTest::qWait(200);
    EXPECT_EQ(page->selectedPaymentLineIds(), QSet<std::int64_t>{301});
    QApplication::setDoubleClickInterval(interval);
}

TEST_F(OrderPageTest, CoversAreSavedThenKeptOnThePage)
{
    // The answer carries no order, so the count of 5 and the three lines checked below have to
    // come from the page itself.
    server.onJson("POST", "/order_covers.php", R"({"ok":true})");
    int asked = 0;
    p4vOrderPageDialogs().coversDialog = [&asked](QWidget *, std::optional<std::int64_t> count, QString reference,
                                                  std::function<QCoro::Task<>(int)> save) -> QCoro::Task<> {
        ++asked;
        EXPECT_EQ(count, 2);
        EXPECT_EQ(reference, "#12");
        co_await save(5);
    };
    open(fullOrder());
    QList<P4VCheckoutAction> actions = page->checkoutActions();
    ASSERT_EQ(actions.size(), 9) << "mode, print, customer, history, discount, refund, merge, covers, table";
    runTask(page->openCovers());
    EXPECT_EQ(asked, 1);
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_covers.php")).first());
    EXPECT_EQ(body.at("cover_count").to_number<int>(), 5);
    EXPECT_EQ(page->order().coverCount, 5);
    EXPECT_EQ(updated.last().coverCount, 5);
    EXPECT_EQ(page->cartItems().size(), 3);
    actions = page->checkoutActions();
    // Covers come next to last, before the table: index 7 of the nine actions.
    EXPECT_EQ(actions[actions.size() - 2].tooltip, QStringLiteral("Nombre de couverts : 5"));
}

TEST_F(OrderPageTest, TheTableChosenFullScreenIsAppliedThenReloaded)
{
    p4vOrderPageDialogs().tablePlanAssignDialog = [](std::shared_ptr<P4VMobileApiClient>, std::int64_t orderId) {
        auto *choice = new QWidget();
        choice->setObjectName(QStringLiteral("tableChoice%1").arg(orderId));
        // The widget has no route while this function is still making it, so the choice is popped
        // from the event loop, once the dialog is up. With choice as its context, the timer does
        // not fire after the widget is gone.
        QTimer::singleShot(0, choice, [choice] { P4VDialogRoute::of(choice)->pop(QStringLiteral("9")); });
        return choice;
    };
    open(fullOrder());
    const qsizetype reloads = server.requestsTo(QStringLiteral("/order.php")).size();
    // Drops the entry from opening, so that the two reports of the table change can be counted.
    updated.clear();
    // The server knows the table once assigned.
    reloaded = fullOrderJson().replace("\"table_number\":\"4\"", "\"table_number\":\"9\"");
    runTask(page->openOrderTablePlanModal());
    EXPECT_EQ(page->order().tableNumber, "9");
    ASSERT_EQ(updated.size(), 2) << "the page's copy, then the reloaded one";
    EXPECT_EQ(updated.first().tableNumber, "9");
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order.php")).size(), reloads + 1);
    EXPECT_EQ(shownNotice(), QString::fromUtf16(u"Table assignée."));
}

// The gate keeps the wizard open while the button is pressed a second time. That press must start
// nothing: one entry in created shows that a single order was made. The ticked line belonged to
// 812 and is dropped when 900 takes its place.
TEST_F(OrderPageTest, ANewOrderFromThePageIsShownAndAnnounced)
{
    Gate wizard;
    p4vOrderPageDialogs().runNewCheckout = [&wizard](QWidget *, std::shared_ptr<P4VMobileApiClient>,
                                                     std::optional<Order> existing) -> QCoro::Task<std::optional<Order>> {
        EXPECT_FALSE(existing);
        co_await wizard.wait();
        std::optional<Order> made = fullOrder(900);
        co_return made;
    };
    open(fullOrder());
    page->toggleSelectedPaymentLine(301);
    page->createNewOrderFromCartButton();
    EXPECT_TRUE(page->creatingOrder());
    page->createNewOrderFromCartButton(); // held off
    wizard.open();
    ASSERT_TRUE(waitFor([&] { return !page->creatingOrder(); }));
    EXPECT_EQ(page->order().id, 900);
    EXPECT_TRUE(page->selectedPaymentLineIds().isEmpty());
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().id, 900);
    EXPECT_EQ(shownNotice(), QString::fromUtf16(u"Commande #12 créée."));
    EXPECT_EQ(shownTone(), P4VNoticeTone::success);
    // The new order is reloaded by its uuid, which the fixture's handler answers with order 900.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/order.php")).last().query.queryItemValue(QStringLiteral("uuid")) == "u-900");
}

// The client remembers the delivery quote of the last order it created, together with that order's
// id, 900. After a customer save on 812 the ids differ and the usual notice is shown; on 900 they
// match and the quote's message takes its place as a warning.
TEST_F(OrderPageTest, TheDeliveryQuoteSpeaksOnlyForItsOrder)
{
    server.onJson("POST", "/order_new.php",
                  R"({"ok":true,"order":{"id":900,"reference":"C900"},"delivery_quote":{"ok":false,"message":"Adresse hors zone"}})");
    server.on("POST", "/order_customer_update.php", [](const RecordedRequest &request) {
        // The body is a form, so the order is recognised by its text; the answer must be for the
        // order that was saved.
        const bool first = request.body.contains("order_id=812");
        return FakeResponse::json(withOrder(first ? fullOrderJson(812) : fullOrderJson(900)));
    });
    p4vOrderPageDialogs().customerForm = [](QWidget *, std::shared_ptr<P4VMobileApiClient>, bool, Order,
                                            std::function<QCoro::Task<Order>(boost::json::object)> save, QString,
                                            std::function<void(const Order &)> onSaved) -> QCoro::Task<> {
        const boost::json::object customer;
        const Order answer = co_await save(customer);
        onSaved(answer);
    };
    runTask(client->createNewOrder(boost::json::object(), QString()));
    EXPECT_EQ(client->lastCreatedOrderQuote().orderId, 900);

    open(fullOrder(812));
    runTask(page->openClientModal());
    EXPECT_EQ(shownNotice(), "Client mis à jour") << "another order's quote is not this one's";

    // The old page goes first, so it cannot add to updated between the clearing and the next
    // open(), which waits for a fresh entry.
    page.reset();
    updated.clear();
    open(fullOrder(900));
    runTask(page->openClientModal());
    EXPECT_EQ(shownNotice(), "Adresse hors zone");
    EXPECT_EQ(shownTone(), P4VNoticeTone::warning);
}

TEST_F(OrderPageTest, TheModeChangeKeepsTheNormalisedMode)
{
    p4vOrderPageDialogs().runNewCheckout = [](QWidget *, std::shared_ptr<P4VMobileApiClient>,
                                              std::optional<Order> existing) -> QCoro::Task<std::optional<Order>> {
        EXPECT_TRUE(existing && existing->id == 812);
        std::optional<Order> changed = fullOrder();
        // Blanks and capitals again: the page must keep "ae", since the mode is compared as a
        // plain key afterwards.
        changed->mode = QStringLiteral(" AE ");
        co_return changed;
    };
    open(fullOrder());
    EXPECT_EQ(p4vCheckoutMode(page->modeKey()), "sp");
    runTask(page->openCheckoutMode());
    EXPECT_EQ(page->modeKey(), "ae");
    EXPECT_FALSE(page->modeDialogOpen());
    const QList<P4VCheckoutAction> actions = page->checkoutActions();
    EXPECT_EQ(actions.first().label, QString::fromUtf16(u"À emporter"));
    for (const P4VCheckoutAction &action : actions)
        EXPECT_NE(action.tooltip, QStringLiteral("Plan de table")) << "no table away from the on-site mode";

    // An order of a platform keeps its mode: the button does nothing, in its normal look.
    page.reset();
    // The type is put in the order given to the page and in the reload alike. "Uber_Eats", with
    // capitals and an underscore, has to be recognised as a platform just like the "uber" of the
    // deletion test.
    reloaded = fullOrderJson().replace("\"type\":\"caisse\"", "\"type\":\"Uber_Eats\"");
    open(orderFrom(reloaded.toStdString()));
    EXPECT_FALSE(page->checkoutActions().first().onPressed);
    EXPECT_TRUE(page->checkoutActions().first().active);
}

// ---- The full-screen checkout page --------------------------------------------------------------

TEST(CheckoutFullscreen, FillsTheWindowInItsThemeAndAnswersItsValue)
{
    // Dark on purpose: under the light theme the surface colour could not show whether the
    // opener's theme or the dialogs' light one was used.
    p4vThemeController().setBrightness(P4VBrightness::dark);
    QWidget window;
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Turns null when the widget is deleted, so a check on it after the route has closed would not
    // read freed memory.
    QPointer<QWidget> content;
    bool answered = false;
    std::optional<QString> value;
    // Kept in a named variable because the coroutine goes on using the lambda's captures after
    // co_await; a temporary lambda would be gone by then.
    const auto show = [&]() -> QCoro::Task<> {
        value = co_await p4vShowCheckoutFullscreenAs<QString>(&window, [&] {
            content = new QWidget();
            return content.data();
        });
        answered = true;
    };
    // The coroutine runs at once up to its first wait, so the content exists as soon as this call
    // returns. Dropping the task does not stop it.
    show();
    ASSERT_TRUE(content);
    P4VDialogRoute *route = P4VDialogRoute::of(content);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->options().transitionMs, 0);
    EXPECT_FALSE(route->options().barrierDismissible);
    QTest::qWait(20);
    EXPECT_EQ(route->contentGeometry(), window.rect());
    auto *surface = qobject_cast<CheckoutFullscreenSurface *>(content->parentWidget());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->surfaceColor(), p4vTheme().surface) << "the opener's theme, not the dialogs' light one";
    route->pop(QStringLiteral("12"));
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(value, QStringLiteral("12"));

    // Closed without a value: none.
    answered = false;
    show();
    P4VDialogRoute::of(content)->pop();
    ASSERT_TRUE(waitFor([&] { return answered; }));
    // value still held "12" from the first round, so finding it empty proves that the second
    // answer was written.
    EXPECT_FALSE(value);
    // The theme controller is shared with the other tests, so the light theme is set again before
    // leaving.
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
