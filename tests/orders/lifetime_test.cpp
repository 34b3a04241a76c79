// Owners of the orders page's waits deleted while they wait: the page during a page load, the
// shell during a ready photo's choice and its upload. The answers arrive afterwards.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTemporaryDir>

#include "api/mobile_api_client.h"
#include "core/dialogs.h"
#include "orders/custom_item_dialog.h"
#include "orders/loyalty_dialog.h"
#include "orders/order_loyalty.h"
#include "orders/order_catalogue_actions.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_page_test_support.h"
#include "orders/order_panel.h"
#include "orders/orders_shell_fixture.h"
#include "orders/orders_test_support.h"
#include "orders/ready_photo_uploads.h"
#include "orders/text_controller.h"
#include "support/coro.h"
#include "support/widget_helpers.h"

using namespace p4v::test;

namespace {

// The tests share one pattern: start an action that waits, make sure the wait has begun, delete
// its owner, then let the answer come and run the event loop. Waits are held by a Gate when the
// test supplies the callback, or by Responder objects kept from the fake server's deferred routes.
// A coroutine that touched its deleted owner would crash or show in a memory checker; where
// possible a counter or the recorded requests also prove that nothing was done afterwards.
// Deleting the owner before answering is essential, as the reverse order would test an ordinary
// completion.
const char *kUberOrder = R"({"id":42,"type":"uber","mode":"dbu","status_code":2})";

TEST(OrdersListLifetime, PageDeletedWhileItsPageLoads)
{
    Gate gate;
    int loads = 0;
    P4VOrdersCallbacks callbacks;
    // Counts its calls and then hangs on the gate; the order it finally returns arrives for a list
    // that no longer exists.
    callbacks.loadPage = [&](int) -> QCoro::Task<QList<Order>> {
        ++loads;
        co_await gate.wait();
        co_return QList<Order>{orderFrom(R"({"id":9})")};
    };
    QList<Order> held;
    // 20 orders are held while the stats announce 40, so page 2 is not at hand and showPage(2)
    // must call loadPage once.
    for (int i = 0; i < 20; ++i)
        held.append(orderFrom(QStringLiteral(R"({"id":%1})").arg(i + 1).toStdString()));
    P4VOrdersStats stats;
    stats.hasData = true;
    stats.orders.value = 40;
    auto tab = std::make_unique<OrdersTab>(held, stats, true, callbacks);
    tab->list()->showPage(2);
    ASSERT_EQ(loads, 1);
    tab.reset();
    // The order matters: the gate opens after the tab is gone, so the load resumes without its
    // owner.
    gate.open();
    QCoreApplication::processEvents();
}

// The order page's catalogue changes: the page (and its dialog) deleted while the server answers.
const char *kOpenOrder = R"({"id":812,"type":"caisse","mode":"sp","status_code":1,"payment_status":0,
    "items":[{"product_id":301,"article_id":1,"quantity":1,"name":"Burger Smash","unit_price":12.5}]})";

// The three catalogue changes are held by one handler, so a test starts its change and leaves the
// rest to answer().
class CatalogueLifetime : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = shellClientOn(server);
        server.onJson("GET", "/order.php", QByteArray("{\"ok\":true,\"order\":") + kOpenOrder + "}");
        server.onJson("GET", "/settings.php", R"({"ok":true,"zones":[{"id":3,"name":"Cuisine"}]})");
        // The routes share pending, which is enough because a test here sends one change.
        for (const char *route : {"/order_item_add.php", "/order_item_update.php", "/order_custom_item_add.php"})
            server.onDeferred("POST", QLatin1String(route), [this](const RecordedRequest &, std::shared_ptr<Responder> r) { pending = r; });
        // Registered before the page is used, since openCustomItem() needs the dialog to be in
        // place.
        p4vRegisterOrderCatalogueDialogs();
        OrderLayoutLabPage::Inputs inputs;
        inputs.order = orderFrom(kOpenOrder);
        inputs.client = client;
        inputs.canAddCustomItem = true;
        page = std::make_unique<OrderLayoutLabPage>(inputs);
        page->resize(1200, 800);
        page->show();
        page->redrawNow();
    }
    // Waits until the change has reached the server, deletes the page, then sends a successful
    // answer. Success matters: it carries an order, which the resumed code would want to show on
    // the page.
    void answer()
    {
        ASSERT_TRUE(waitFor([&] { return pending != nullptr; }));
        page.reset();
        pending->respond(FakeResponse::json(QByteArray("{\"ok\":true,\"order\":") + kOpenOrder + "}"));
        // Time for the answer to travel through the socket and wake the waiting coroutine.
        QTest::qWait(100);
    }

    FakeServer server;
    OrderPageDialogsReset reset;
    std::shared_ptr<P4VMobileApiClient> client;
    // Declared after the server and client, hence destroyed before them if a test ends early.
    std::unique_ptr<OrderLayoutLabPage> page;
    std::shared_ptr<Responder> pending;
};

TEST_F(CatalogueLifetime, PageDeletedWhileAProductIsAdded)
{
    p4vAddProductToOrder(page.get(), CatalogProduct(), 1, {}, QString());
    answer();
}

TEST_F(CatalogueLifetime, PageDeletedWhileALineIsChanged)
{
    p4vUpdateCartItem(page.get(), 0, QStringLiteral("x"), std::nullopt, 2);
    answer();
}

TEST_F(CatalogueLifetime, PageAndDialogDeletedWhileTheCustomArticleSaves)
{
    page->openCustomItem();
    CustomCartItemDialog *dialog = nullptr;
    // Polls until the top route holds the dialog and its zones have come from settings.php. The
    // cast gives null for other contents, so dialog ends up describing the last route in the list.
    ASSERT_TRUE(waitFor([&] {
        for (P4VDialogRoute *route : P4VDialogRoute::routesOf(page.get()))
            dialog = qobject_cast<CustomCartItemDialog *>(route->content());
        return dialog && dialog->zones();
    }));
    dialog->priceController()->setText(QStringLiteral("4"));
    dialog->save();
    // Deleting the page takes its open dialog along, so the save loses both at once.
    answer();
}

// Adds nothing to the shell fixture; the separate name groups these tests in a suite of their own.
class OrdersShellLifetime : public OrdersShellTest {};

TEST_F(OrdersShellLifetime, ShellDeletedWhileTheReadyPhotoIsChosen)
{
    auto shell = makeShell();
    Gate gate;
    P4VReadyPhotoUploads &uploads = P4VReadyPhotoUploads::of(*shell);
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("a.png"));
    QImage(8, 8, QImage::Format_RGB32).save(photo, "PNG");
    // Replaces the photo chooser with one that waits on the gate, so the shell can be deleted
    // between the request for a photo and its choice.
    uploads.pickPhoto = [&](QWidget *, P4VImageSource, int, std::optional<double>) -> QCoro::Task<std::optional<QString>> {
        co_await gate.wait();
        co_return photo;
    };
    uploads.uploadOrderReadyPhotoFromOrders(orderFrom(kUberOrder), P4VImageSource::camera);
    // From here on uploads must not be used: it was obtained from the shell that has just been
    // deleted.
    shell.reset();
    gate.open();
    QCoreApplication::processEvents();
    // The photo was chosen after the shell had gone, so it must not be sent.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/order_ready_photo.php")).isEmpty());
}

TEST_F(OrdersShellLifetime, ShellDeletedWhileTheReadyPhotoUploads)
{
    std::shared_ptr<Responder> pending;
    server.onDeferred("POST", "/order_ready_photo.php", [&](const RecordedRequest &, std::shared_ptr<Responder> r) { pending = r; });
    auto shell = makeShell();
    P4VReadyPhotoUploads &uploads = P4VReadyPhotoUploads::of(*shell);
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("a.png"));
    QImage(8, 8, QImage::Format_RGB32).save(photo, "PNG");
    // Chooses at once, unlike the previous test, so the wait falls on the upload itself.
    uploads.pickPhoto = [&](QWidget *, P4VImageSource, int, std::optional<double>) -> QCoro::Task<std::optional<QString>> {
        co_return photo;
    };
    uploads.uploadOrderReadyPhotoFromOrders(orderFrom(kUberOrder), P4VImageSource::camera);
    // The request has to be received before the deletion; otherwise there would be no responder to
    // answer with.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_ready_photo.php"), 1));
    shell.reset();
    ASSERT_TRUE(pending);
    pending->respond(FakeResponse::json(R"({"ok":true,"order":{"id":42,"has_ready_photo":1}})"));
    QTest::qWait(50);
}

TEST_F(OrdersShellLifetime, ShellDeletedWhileAPageLoadsFromTheServer)
{
    // The list and the totals are filled before makeShell(): 20 held out of 40 makes page 2 a
    // server load.
    for (int i = 0; i < 20; ++i)
        listed.append(orderFrom(QStringLiteral(R"({"id":%1})").arg(i + 1).toStdString()));
    stats.hasData = true;
    stats.orders.value = 40;
    std::shared_ptr<Responder> pending;
    server.onDeferred("GET", "/orders.php", [&](const RecordedRequest &, std::shared_ptr<Responder> r) { pending = r; });
    auto shell = makeShell();
    ordersTab(*shell)->list()->showPage(2);
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/orders.php"), 1));
    shell.reset();
    ASSERT_TRUE(pending);
    // A valid page with a new order, so the late answer takes the successful path.
    pending->respond(FakeResponse::json(R"({"ok":true,"orders":[{"id":99}]})"));
    QTest::qWait(50);
}

// The order page deleted while each of its waits is pending; the answers arrive afterwards.
class OrderPageLifetime : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->restoreToken(QStringLiteral("tok"));
        // Every route here is deferred, including the reload of the order itself, so the page's
        // waits stay open until answerAll().
        for (const char *path : {"/order.php", "/order_status.php", "/order_delete.php", "/order_item_delete.php"})
            server.onDeferred(path == QByteArray("/order.php") ? "GET" : "POST", QString::fromLatin1(path),
                              [this](const RecordedRequest &, std::shared_ptr<Responder> r) { pending.append(r); });
    }

    std::unique_ptr<OrderLayoutLabPage> makePage()
    {
        OrderLayoutLabPage::Inputs inputs;
        inputs.order = fullOrder();
        inputs.order->paymentStatus = 0;
        inputs.client = client;
        inputs.canDeleteOrder = true;
        // Both callbacks raise the same counter, so handed staying at 0 means that neither an
        // update nor a deletion was passed on.
        inputs.onOrderUpdated = [this](const Order &) { ++handed; };
        inputs.onOrderDeleted = [this](std::int64_t) { ++handed; };
        auto page = std::make_unique<OrderLayoutLabPage>(inputs);
        page->resize(1280, 800);
        page->show();
        page->redrawNow();
        return page;
    }

    // Answers whatever has been held so far with a complete order. as_const keeps the loop from
    // detaching the list; the list is not emptied, so a second call would answer the same
    // responders again.
    void answerAll()
    {
        for (const std::shared_ptr<Responder> &responder : std::as_const(pending))
            responder->respond(FakeResponse::json("{\"ok\":true,\"order\":" + fullOrderJson() + "}"));
        QTest::qWait(50);
    }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    QList<std::shared_ptr<Responder>> pending;
    OrderPageDialogsReset reset;
    int handed = 0;
};

TEST_F(OrderPageLifetime, PageDeletedWhileItsReloadAndKitchenSendWait)
{
    auto page = makePage();
    page->setOrderStatus();
    // Makes sure the status change is really under way; the page's reload, if also held, is
    // answered together with it.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_status.php"), 1));
    page.reset();
    answerAll();
    EXPECT_EQ(handed, 0);
}

TEST_F(OrderPageLifetime, PageDeletedWhileTheOrderIsDeleted)
{
    auto page = makePage();
    page->deleteOrderCompletely();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_delete.php"), 1));
    page.reset();
    answerAll();
    // The server did delete the order, yet the caller is not told, as the page that would tell it
    // is gone.
    EXPECT_EQ(handed, 0);
}

TEST_F(OrderPageLifetime, PageDeletedWhileASwipedRowWaits)
{
    auto page = makePage();
    OrderCartRow *row = page->panel()->cartRows().first();
    // Dragged left by its full width and let go, the row asks for its deletion; the request then
    // waits with the row still swiped.
    row->swipeTo(-row->width());
    row->release();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_item_delete.php"), 1));
    page.reset();
    answerAll();
    EXPECT_EQ(handed, 0);
}

TEST_F(OrderPageLifetime, DialogOutlivesThePage)
{
    Gate gate;
    // The payment dialog is replaced by a coroutine that knows nothing of the page and ends when
    // the gate opens.
    p4vOrderPageDialogs().payment = [&gate](OrderLayoutLabPage &) -> QCoro::Task<> { co_await gate.wait(); };
    auto page = makePage();
    click(page->panel()->payButton());
    // Proves that the click did start the dialog; without a waiter the rest would pass without
    // testing anything.
    ASSERT_EQ(gate.waiting(), 1);
    // The page goes first, so the code after its wait for the dialog resumes with no page behind
    // it.
    page.reset();
    gate.open();
    QCoreApplication::processEvents();
}

// The loyalty loads, link and dialog: the page (and the dialog) deleted while the server answers.
class LoyaltyLifetime : public OrderPageLifetime {
protected:
    void SetUp() override
    {
        // The base comes first because it creates the client and holds the order routes; the
        // loyalty routes are added to these.
        OrderPageLifetime::SetUp();
        // Loads and saves use one path with different methods; both go into the same list and get
        // the same kind of answer.
        server.onDeferred("GET", QStringLiteral("/order_loyalty.php"),
                          [this](const RecordedRequest &, std::shared_ptr<Responder> r) { loyalty.append(r); });
        server.onDeferred("POST", QStringLiteral("/order_loyalty.php"),
                          [this](const RecordedRequest &, std::shared_ptr<Responder> r) { loyalty.append(r); });
        p4vRegisterOrderLoyalty();
    }
    // One body serves loads, links and discounts, as it has both a customer id and an order.
    void answerLoyalty()
    {
        for (const std::shared_ptr<Responder> &responder : std::as_const(loyalty))
            responder->respond(FakeResponse::json("{\"ok\":true,\"customer_id\":3,\"order\":" + fullOrderJson() + "}"));
        QTest::qWait(50);
    }
    QList<std::shared_ptr<Responder>> loyalty;
};

TEST_F(LoyaltyLifetime, PageDeletedWhileItsLoadsAndALinkWait)
{
    auto page = makePage();
    page->loyaltyPhoneController()->setText(QStringLiteral("0612345678"));
    p4vConnectLoyaltyCustomerFromPhone(page.get());
    // Two held requests at least, so the link is not the only wait that loses its page.
    ASSERT_TRUE(waitFor([&] { return loyalty.size() >= 2; }));
    page.reset();
    answerLoyalty();
    // The order's own requests are still held as well and must also come back to a deleted page.
    answerAll();
    EXPECT_EQ(handed, 0);
}

TEST_F(LoyaltyLifetime, PageAndDialogDeletedWhileADiscountSaves)
{
    auto page = makePage();
    ASSERT_TRUE(waitFor([&] { return !loyalty.isEmpty(); }));
    // The page's first loads must finish normally here, as the test is about a later save.
    answerLoyalty();
    // Emptied after answering, so the next wait sees new requests only and no responder is used
    // twice.
    loyalty.clear();
    p4vOpenLoyaltyModal(page.get());
    ASSERT_TRUE(waitFor([&] { return !loyalty.isEmpty(); }));
    answerLoyalty();
    loyalty.clear();
    OrderLoyaltyDialog *dialog = nullptr;
    // The dialog appears after its load has been answered, so it is looked for repeatedly instead
    // of once.
    ASSERT_TRUE(waitFor([&] {
        for (P4VDialogRoute *route : P4VDialogRoute::routesOf(page.get()))
            dialog = qobject_cast<OrderLoyaltyDialog *>(route->content());
        return dialog != nullptr;
    }));
    dialog->valueController()->setText(QStringLiteral("5"));
    dialog->saveDiscount();
    ASSERT_TRUE(waitFor([&] { return !loyalty.isEmpty(); }));
    // Earlier answers came while the page was alive and may have been passed on; the count
    // restarts so that it covers just what follows the deletion.
    handed = 0;
    page.reset();
    answerLoyalty();
    EXPECT_EQ(handed, 0);
}

} // namespace
