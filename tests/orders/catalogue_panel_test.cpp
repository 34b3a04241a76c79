// The catalogue panel, the options dialog, the line editor and the custom article on a real order
// page against the fake server, and their screenshots in both themes.
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "api/mobile_api_client.h"
#include "core/article_zone_checks.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/network_image.h"
#include "core/notice.h"
#include "core/settings_kit.h"
#include "orders/catalog_image_preloader.h"
#include "orders/catalogue_panel.h"
#include "orders/checkout_actions.h"
#include "orders/custom_item_dialog.h"
#include "orders/money_controls.h"
#include "orders/order_catalogue_actions.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_line_editor.h"
#include "orders/order_page_test_support.h"
#include "orders/order_panel.h"
#include "orders/product_options_dialog.h"
#include "orders/text_controller.h"
#include "shell/shell_test_support.h"
#include "support/coro.h"
#include "support/widget_helpers.h"

using namespace p4v::test;

namespace {

// Order 640: Burgers (10), Boissons (14) with Softs (15) under it; a burger with options (one
// group only for the editor), a soft drink, a product without rayon. Lines: a burger with its
// options, a custom article, and a line of a product gone from the catalogue.
QByteArray catalogueOrderJson(int status = 1, const QString &displayMode = QString())
{
    // The two arg calls fill %1 with the status and %2 with the display mode, in that order. In
    // the lines, product_id (6401 to 6403) identifies the line itself and is what an update sends
    // back, while article_id points into the catalogue: 1 is the Burger Smash, 0 belongs to the
    // custom article and 77 matches no product.
    return QStringLiteral(R"({"id":640,"uuid":"u-640","reference":"C640","reference_display":"#40","type":"caisse",
      "mode":"sp","status_code":%1,"payment_status":0,"amount":30,"article_display_mode":"%2",
      "catalog_rayons":[{"id":10,"name":"Burgers","couleur":"orange","parent_id":0},
        {"id":14,"name":"Boissons","couleur":"bleu-royal","parent_id":0},
        {"id":15,"name":"Softs","couleur":"vert","parent_id":14}],
      "catalog_products":[
        {"id":1,"name":"Burger Smash","price":12.5,"rayon_ids":[10],"has_options":true,
         "image_url":"/shared_restaurants/images/products/burger-smash.png","stock_label":"disponible","stock_state":"success",
         "option_groups":[
           {"id":100,"name":"Cuisson","type":1,"required":true,"options":[
              {"id":1001,"name":"Saignant","price":0,"uuid":"c-1"},{"id":1002,"name":"À point","price":0,"uuid":"c-2"}]},
           {"id":101,"name":"Suppléments","type":2,"max_choices":3,"options":[
              {"id":1011,"name":"Cheddar","price":1.0,"uuid":"s-1"},{"id":1012,"name":"Bacon","price":1.5,"uuid":"s-2"}]},
           {"id":104,"name":"Retraits","type":3,"edit_only":true,"options":[
              {"id":1041,"name":"Sans oignon","price":0,"uuid":"r-1"}]}]},
        {"id":2,"name":"Burger Veggie","price":11.9,"rayon_ids":[10],"has_options":true,
         "image_url":"/shared_restaurants/images/products/burger-veggie.png","stock_label":"2 restants","stock_state":"warning",
         "option_groups":[{"id":104,"name":"Retraits","type":3,"edit_only":true,"options":[
              {"id":1041,"name":"Sans oignon","price":0,"uuid":"r-1"}]}]},
        {"id":9,"name":"Coca-Cola","price":3.5,"rayon_ids":[15],
         "image_url":"/shared_restaurants/images/products/soda-cola.png","stock_label":"épuisé","stock_state":"danger"},
        {"id":11,"name":"Bière pression","price":5,"rayon_ids":[14],"image_url":"/shared_restaurants/images/products/biere.png"},
        {"id":30,"name":"Pain maison","price":1,"rayon_ids":[]}],
      "items":[
        {"product_id":6401,"article_id":1,"quantity":2,"name":"Burger Smash","unit_price":12.5,
         "options":[{"option_id":1002,"uuid_option":"c-2","base":"Cuisson","value":"À point","price":0},
                    {"option_id":1011,"uuid_option":"s-1","base":"Suppléments","value":"Cheddar","price":1.0}],"note":"Bien chaud"},
        {"product_id":6402,"article_id":0,"quantity":3,"name":"Menu enfant","unit_price":8,"is_custom":true,"note":""},
        {"product_id":6403,"article_id":77,"quantity":1,"name":"Ancien dessert","unit_price":5,
         "options":[{"option_id":7001,"base":"Coulis","value":"Fraise","price":0.5}]}]})")
        .arg(status)
        .arg(displayMode)
        .toUtf8();
}

// The order is spliced in as raw bytes, so it must already be a complete JSON object. The same
// envelope answers both the page's GET and the add and update requests.
QByteArray withOrder(const QByteArray &order)
{
    return "{\"ok\":true,\"order\":" + order + "}";
}

// A body that is not valid JSON, or not an object, throws here and so fails the running test. The
// object is returned by value because the parsed document is a temporary.
boost::json::object bodyOf(const RecordedRequest &request)
{
    return boost::json::parse(request.body.toStdString()).as_object();
}

// SetUp wires the fake server, then each test may change orderJson or register more answers before
// it calls open(), which builds the page and waits for its first refresh. Requests recorded by the
// server and the orders collected in updated are then checked against what the widgets show. Tests
// that open no page cannot use panel() or shownProducts(), as both go through page.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        serveSandboxPictures(server);
        // The fixture's image_url values are relative paths, so this base sends picture loads to
        // the fake server. It is global state, which is why TearDown puts it back to an empty
        // string.
        p4vSetImageBaseUrl(server.url(QStringLiteral("/admin/mobile_api")).toString());
        client = shellClientOn(server);
        // The handler reads orderJson at the time of each request, so a test that changes it
        // before open() gets the same order in the page's inputs and in the refresh.
        server.on("GET", "/order.php", [this](const RecordedRequest &) { return FakeResponse::json(withOrder(orderJson)); });
        server.onJson("GET", "/settings.php",
                      R"({"ok":true,"zones":[{"id":3,"name":"Cuisine"},{"id":4,"name":"Bar"}]})");
        p4vRegisterOrderCatalogueDialogs();
    }
    void TearDown() override
    {
        // Dialogs go first and get 250 ms to disappear while the page they were opened from still
        // exists.
        closeDialogs();
        QTest::qWait(250);
        // The page is destroyed here and not left to the fixture's destructor, because its update
        // callback appends to updated. That member is declared after page and would therefore be
        // destroyed before it.
        page.reset();
        p4vDismissNotice();
        p4vSetImageBaseUrl(QString());
    }

    // Returns a pointer that the fixture keeps owning. The checks inside are EXPECT and not
    // ASSERT, since a fatal gtest assertion can only stand in a function that returns void.
    OrderLayoutLabPage *open(QSize size = QSize(1380, 860))
    {
        OrderLayoutLabPage::Inputs given;
        given.order = orderFrom(orderJson.toStdString());
        given.client = client;
        given.canAddCustomItem = true;
        // Each order the page reports is kept, so updated.last() is the newest one and a non-empty
        // list shows that the first refresh has arrived.
        given.onOrderUpdated = [this](const Order &order) { updated.append(order); };
        page = std::make_unique<OrderLayoutLabPage>(given);
        page->resize(size);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // Waiting for the refresh lets a test start from the server's order, so that this first
        // answer does not land in the middle of its steps.
        EXPECT_TRUE(waitFor([&] { return !updated.isEmpty(); }));
        page->redrawNow();
        return page.get();
    }

    // Gives null when the page's catalogue panel is of another type, and needs a page that is
    // already open.
    OrderCataloguePanel *panel() const { return qobject_cast<OrderCataloguePanel *>(page->cataloguePanel()); }

    // Keeps the order of the cards in the grid, so comparing with a list checks the sorting as
    // well as the content.
    QList<qint64> shownProducts() const
    {
        QList<qint64> ids;
        for (CatalogProductCard *card : panel()->grid()->cards())
            ids.append(card->productId());
        return ids;
    }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    OrderPageDialogsReset reset;
    std::unique_ptr<OrderLayoutLabPage> page;
    // Takes effect only if changed before open(), which parses it into the page's first order.
    QByteArray orderJson = catalogueOrderJson();
    QList<Order> updated;
};

TEST_F(CatalogueTest, RayonsSearchAndSubRayons)
{
    open();
    ASSERT_NE(panel(), nullptr);
    // Nothing has been selected yet, so the panel falls back to the first rayon without a parent,
    // which is Burgers.
    EXPECT_EQ(panel()->activeRayonId(), 10);
    EXPECT_EQ(shownProducts(), (QList<qint64>{1, 2}));
    CheckoutRayonBar *bar = panel()->rayonBar();
    // Three rayons exist, but Softs has parent 14 and is not offered until the user is inside
    // Boissons.
    ASSERT_EQ(bar->rayonButtons().size(), 2);
    EXPECT_EQ(bar->rayonButtons()[0]->objectName(), "catalog-rayon-10");
    EXPECT_TRUE(bar->rayonButtons()[0]->isSelectedRayon());
    EXPECT_EQ(bar->backButton(), nullptr);

    // Boissons offers its sub-rayon; inside it "Rayon précédent" goes back.
    click(bar->rayonButtons()[1]);
    page->redrawNow();
    // A parent rayon lists only the products placed directly in it. Coca-Cola belongs to Softs
    // (15), so Boissons shows the beer alone.
    EXPECT_EQ(shownProducts(), (QList<qint64>{11}));
    // The two top-level rayons stay and Softs joins them as the third button, which is why index 2
    // is clicked next.
    ASSERT_EQ(bar->rayonButtons().size(), 3);
    click(bar->rayonButtons()[2]);
    page->redrawNow();
    EXPECT_EQ(page->selectedRayonId(), 15);
    // The cola is marked as out of stock in the fixture and is still listed: the stock state does
    // not hide a card.
    EXPECT_EQ(shownProducts(), (QList<qint64>{9}));
    ASSERT_NE(bar->backButton(), nullptr);
    CatalogProductCard *cola = panel()->grid()->card(9);
    ASSERT_NE(cola, nullptr);
    EXPECT_TRUE(widgetHasText(cola, QString()) || cola->priceText() == QString::fromUtf16(u"3.50€"));

    // The search ignores rayons; a rayon tap clears it.
    click(bar->searchToggle());
    EXPECT_TRUE(bar->searchOpen());
    EXPECT_EQ(bar->searchToggle()->toolTip(), "Fermer la recherche");
    // Typed in capitals to show that the page keeps the query in lower case and still finds both
    // burgers.
    typeText(bar->searchField(), QStringLiteral("BURGER"));
    page->redrawNow();
    EXPECT_EQ(page->searchQuery(), "burger");
    // Softs (15) is still the selected rayon and holds neither burger, so these two results prove
    // that the search looks beyond it.
    EXPECT_EQ(shownProducts(), (QList<qint64>{1, 2}));
    // Going back counts as a rayon tap: it moves from 15 to its parent 14 and empties the query in
    // the same step.
    click(bar->backButton());
    page->redrawNow();
    EXPECT_EQ(page->searchQuery(), "");
    EXPECT_EQ(page->selectedRayonId(), 14);
    // Clearing the query left the search field open, so this click on the toggle closes it.
    click(bar->searchToggle());
    EXPECT_FALSE(bar->searchOpen());
    EXPECT_EQ(bar->searchToggle()->toolTip(), "Rechercher un article");

    // Cards are kept by id across redraws.
    CatalogProductCard *beer = panel()->grid()->card(11);
    page->setSelectedRayonId(10);
    page->redrawNow();
    page->setSelectedRayonId(14);
    page->redrawNow();
    EXPECT_EQ(panel()->grid()->card(11), beer);
}

TEST_F(CatalogueTest, GridUsesFourColumnsWhenWideAndTextTilesInSimpleMode)
{
    // This has to come before open(), as the page takes its first order from orderJson when it is
    // built.
    orderJson = catalogueOrderJson(1, QStringLiteral("simple"));
    open();
    EXPECT_EQ(panel()->grid()->metrics().columns, 4);
    for (CatalogProductCard *card : panel()->grid()->cards())
        EXPECT_FALSE(card->showsPhoto());
    // Pending and active loads are added up so that a photo whose load has already begun would be
    // noticed too.
    EXPECT_EQ(panel()->preloader()->pendingCount() + panel()->preloader()->activeCount(), 0) << "no photos, nothing warmed";
}

TEST_F(CatalogueTest, TwoQuickTapsAddOnceAndTheAnswerReplacesTheCart)
{
    // The answer is held back for 150 ms so that the second click surely falls while the first
    // request is still running.
    server.onDeferred("POST", "/order_item_add.php", [this](const RecordedRequest &, std::shared_ptr<Responder> responder) {
        QTimer::singleShot(150, [this, responder] {
            QByteArray order = catalogueOrderJson();
            // Puts a fourth line in front of the three existing ones. The page must show this
            // order from the server, so its cart goes from three lines to four.
            order.replace("\"items\":[", R"("items":[{"product_id":6404,"article_id":11,"quantity":1,"name":"Bière pression","unit_price":5},)");
            responder->respond(FakeResponse::json(withOrder(order)));
        });
    });
    open();
    page->setSelectedRayonId(14);
    page->redrawNow();
    CatalogProductCard *beer = panel()->grid()->card(11);
    ASSERT_NE(beer, nullptr);
    click(beer);
    // The busy flag has to be up as soon as the click returns, without waiting for the server,
    // because it is what makes the page ignore the second click.
    EXPECT_TRUE(page->cartMutationBusy());
    click(beer);
    ASSERT_TRUE(waitFor([&] { return !page->cartMutationBusy(); }));
    ASSERT_EQ(server.requestsTo(QStringLiteral("/order_item_add.php")).size(), 1);
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_item_add.php")).first());
    EXPECT_EQ(body.at("article_id").as_int64(), 11);
    EXPECT_EQ(body.at("quantity").as_int64(), 1);
    // A product without options still sends option_ids, as an empty array.
    EXPECT_TRUE(body.at("option_ids").as_array().empty());
    EXPECT_EQ(page->cartItems().size(), 4);
    EXPECT_EQ(updated.last().items.size(), 4);
}

TEST_F(CatalogueTest, AddRefusalsAndFailures)
{
    server.onJson("POST", "/order_item_add.php", R"({"ok":false,"message":"Stock épuisé."})", 409);
    open();
    page->setSelectedRayonId(14);
    page->redrawNow();
    // runTask drives the coroutine to its end, so the checks below need no waiting.
    runTask(p4vOnTapProduct(page.get(), panel()->grid()->card(11)->product()));
    EXPECT_EQ(shownNotice(), QString::fromUtf16(u"Stock épuisé."));
    // A refusal must release the busy flag, or the cart would accept no further change.
    EXPECT_FALSE(page->cartMutationBusy());
    EXPECT_EQ(page->cartItems().size(), 3);

    // An edit-only group alone: added at once, without a dialog.
    page->setSelectedRayonId(10);
    page->redrawNow();
    // Forgets the refused beer request so that the count below covers this tap alone.
    server.clearRequests();
    runTask(p4vOnTapProduct(page.get(), panel()->grid()->card(2)->product()));
    // The server still answers with the refusal registered above. What counts here is that one
    // request left at once, although the product has has_options set.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order_item_add.php")).size(), 1);
    EXPECT_EQ(topDialog<ProductOptionsDialog>(), nullptr);

    // A marketplace order sends nothing.
    Order uber = page->order();
    uber.type = QStringLiteral("uber");
    page->adoptOrder(uber);
    server.clearRequests();
    // Calls the add function directly instead of tapping a card, which shows that the refusal is
    // made there, before a request is built.
    runTask(p4vAddProductToOrder(page.get(), uber.catalogProducts.first(), 1, {}, QString()));
    EXPECT_EQ(shownNotice(), "Impossible d'ajouter un produit d'une commande Uber Eats.");
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/order_item_add.php")).isEmpty());
}

TEST_F(CatalogueTest, OptionsDialogAddsTheChosenOptions)
{
    server.on("POST", "/order_item_add.php", [](const RecordedRequest &) { return FakeResponse::json(withOrder(catalogueOrderJson())); });
    open();
    click(panel()->grid()->card(1));
    ProductOptionsDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<ProductOptionsDialog>()) != nullptr; }));
    // The burger has three groups. Retraits is edit_only and is left out, which leaves Cuisson at
    // index 0 and Suppléments at index 1.
    ASSERT_EQ(dialog->groupCards().size(), 2) << "edit-only groups are not offered when adding";
    EXPECT_EQ(dialog->addButton()->options().label, QString::fromUtf16(u"Ajouter • 12.50€"));

    // The required group blocks the add.
    dialog->submit();
    // With nothing chosen in the required group, submit only shows a notice. The dialog stays open
    // and the test goes on with it.
    EXPECT_EQ(shownNotice(), "Choisis une option pour Cuisson.");
    click(dialog->groupCards()[0]->tiles()[1]);
    // Bacon is tapped twice because a type 2 group counts repeats: each tap adds one, giving 2 of
    // the 3 allowed.
    click(dialog->groupCards()[1]->tiles()[1]);
    click(dialog->groupCards()[1]->tiles()[1]);
    EXPECT_EQ(dialog->groupCards()[1]->counterText(), "2 / 3 choix");
    click(dialog->quantitySelector()->plusButton());
    // The options are priced per piece before the quantity applies: (12.50 + 1.50 + 1.50) x 2 =
    // 31.00.
    EXPECT_EQ(dialog->addButton()->options().label, QString::fromUtf16(u"Ajouter • 31.00€"));
    typeText(dialog->noteField()->lineEdit(), QStringLiteral("  Sans sel "));
    dialog->submit();
    // submit returns before the request has reached the server, so the test waits for it to be
    // recorded.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_item_add.php"), 1));
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_item_add.php")).first());
    EXPECT_EQ(body.at("quantity").as_int64(), 2);
    // An option taken twice is sent as its id twice, and the ids follow the order of the groups: À
    // point, then Bacon and Bacon.
    EXPECT_EQ(boost::json::serialize(body.at("option_ids")), "[1002,1012,1012]");
    // The spaces typed around the note are trimmed before it is sent.
    EXPECT_EQ(body.at("note").as_string(), "Sans sel");
}

TEST_F(CatalogueTest, LineEditorSavesQuantityOptionsAndNote)
{
    server.on("POST", "/order_item_update.php", [](const RecordedRequest &) { return FakeResponse::json(withOrder(catalogueOrderJson())); });
    open();
    page->openEditLine(0);
    OrderLineEditorDialog *editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = topDialog<OrderLineEditorDialog>()) != nullptr; }));
    ASSERT_EQ(editor->groupCards().size(), 3) << "edit-only groups are shown in the editor";
    // The editor starts from the options stored on the line: À point is the second tile of Cuisson
    // and Cheddar the first of Suppléments.
    EXPECT_EQ(editor->groupCards()[0]->tiles()[1]->quantity(), 1);
    EXPECT_EQ(editor->groupCards()[1]->tiles()[0]->quantity(), 1);
    EXPECT_EQ(editor->quantity(), 2);
    click(editor->groupCards()[2]->tiles()[0]);
    click(editor->quantitySelector()->plusButton());
    runTask(editor->save());
    ASSERT_EQ(server.requestsTo(QStringLiteral("/order_item_update.php")).size(), 1);
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_item_update.php")).first());
    // The update names the cart line by its product_id, 6401, and not the catalogue article, which
    // is 1.
    EXPECT_EQ(body.at("product_id").as_int64(), 6401);
    EXPECT_EQ(body.at("quantity").as_int64(), 3);
    // The two options found on the line are sent again together with the newly tapped Sans oignon
    // (1041), because the list describes the whole choice and not just the change.
    EXPECT_EQ(boost::json::serialize(body.at("option_ids")), "[1002,1011,1041]");
    EXPECT_EQ(body.at("note").as_string(), "Bien chaud");
    // The product is still in the catalogue, so the full id list is known and the flag for keeping
    // unknown options is not sent.
    EXPECT_FALSE(body.contains("preserve_options"));
    EXPECT_TRUE(waitFor([] { return topDialog<OrderLineEditorDialog>() == nullptr; }));
}

TEST_F(CatalogueTest, LineOfAVanishedProductKeepsItsOptions)
{
    server.on("POST", "/order_item_update.php", [](const RecordedRequest &) { return FakeResponse::json(withOrder(catalogueOrderJson())); });
    open();
    page->openEditLine(2);
    OrderLineEditorDialog *editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = topDialog<OrderLineEditorDialog>()) != nullptr; }));
    // Article 77 is not in the catalogue and no product is called Ancien dessert, so there are no
    // groups to offer. The stored options appear as tiles that cannot be tapped.
    EXPECT_TRUE(editor->groupCards().isEmpty());
    ASSERT_EQ(editor->readOnlyTiles().size(), 1);
    EXPECT_EQ(editor->readOnlyTiles()[0]->name(), "Coulis: Fraise");
    EXPECT_FALSE(editor->readOnlyTiles()[0]->reactsToTaps());
    runTask(editor->save());
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_item_update.php")).first());
    // Without the product the editor cannot offer a new choice, so it asks for the stored options
    // to be kept instead of sending an id list.
    EXPECT_TRUE(body.at("preserve_options").as_bool());
    EXPECT_FALSE(body.contains("option_ids"));
}

TEST_F(CatalogueTest, EditorSaveChecksTheLineIsStillTheSame)
{
    open();
    page->openEditLine(0);
    OrderLineEditorDialog *editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = topDialog<OrderLineEditorDialog>()) != nullptr; }));
    // A refresh moved the lines meanwhile: the dialog closes without a request.
    Order moved = page->order();
    std::swap(moved.items[0], moved.items[1]);
    page->adoptOrder(moved);
    runTask(editor->save());
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/order_item_update.php")).isEmpty());
    EXPECT_TRUE(waitFor([] { return topDialog<OrderLineEditorDialog>() == nullptr; }));
}

TEST_F(CatalogueTest, CustomArticleAddsForTheChosenZone)
{
    server.on("POST", "/order_custom_item_add.php", [](const RecordedRequest &) { return FakeResponse::json(withOrder(catalogueOrderJson())); });
    open();
    page->openCustomItem();
    CustomCartItemDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<CustomCartItemDialog>()) != nullptr; }));
    // zones() stays empty until the settings answer arrives, and the preselected zone comes with
    // that answer.
    ASSERT_TRUE(waitFor([&] { return dialog->zones().has_value(); }));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/settings.php")).first().query.queryItemValue("action"), "preparation_zones");
    EXPECT_EQ(dialog->selectedZoneIds(), (QList<std::int64_t>{3})) << "the first zone is preselected";
    ASSERT_NE(dialog->zoneChecks(), nullptr);

    // The price keeps its pattern: a fifth digit is refused.
    typeText(dialog->nameField()->lineEdit(), QStringLiteral("Menu du jour"));
    // The price pattern allows four digits before the decimal mark, so pressing 5 leaves 1234 in
    // the field.
    for (const char *key : {"1", "2", "3", "4", "5"})
        dialog->keypad()->press(QLatin1String(key));
    EXPECT_EQ(dialog->priceController()->text(), "1234");
    // A price that ends in its decimal mark is still accepted. The comma becomes a point, so the
    // text "12," is sent as "12.".
    dialog->priceController()->setText(QStringLiteral("12,"));
    runTask(dialog->save());
    ASSERT_EQ(server.requestsTo(QStringLiteral("/order_custom_item_add.php")).size(), 1) << dialog->errorText().toStdString();
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_custom_item_add.php")).first());
    EXPECT_EQ(body.at("order_id").as_int64(), 640);
    EXPECT_EQ(body.at("name").as_string(), "Menu du jour");
    // Price and VAT rate travel as strings, in the form the user chose, and not as JSON numbers.
    EXPECT_EQ(body.at("price").as_string(), "12.");
    EXPECT_EQ(body.at("vat").as_string(), "10");
    EXPECT_EQ(boost::json::serialize(body.at("preparation_zone_ids")), "[3]");
    // No note was typed, so the field is left out of the body altogether.
    EXPECT_FALSE(body.contains("note"));
}

TEST_F(CatalogueTest, CustomArticleSavesAndReportsFailures)
{
    int answers = 0;
    // The first request is refused and later ones succeed, which allows the same dialog to be
    // tried twice.
    server.on("POST", "/order_custom_item_add.php", [&answers](const RecordedRequest &) {
        return ++answers == 1 ? FakeResponse::json(R"({"ok":false,"message":"Zone inconnue."})", 400)
                              : FakeResponse::json(withOrder(catalogueOrderJson()));
    });
    open();
    page->openCustomItem();
    CustomCartItemDialog *dialog = nullptr;
    // Waits for the zones as well as the dialog: the toggle below is meant to uncheck zone 3,
    // which must already be preselected.
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<CustomCartItemDialog>()) != nullptr && dialog->zones(); }));
    // Setting the text directly bypasses the keypad's limit, so it is save() that has to reject
    // the five digits.
    dialog->priceController()->setText(QStringLiteral("12345"));
    runTask(dialog->save());
    EXPECT_EQ(dialog->errorText(), QString::fromUtf16(u"Saisissez un prix entre 0 et 9 999,99 € avec deux décimales maximum."));
    dialog->priceController()->setText(QStringLiteral(",5"));
    // Zone 3 was the only one checked, so this leaves none. The price is valid by now, which lets
    // the zone message come up.
    dialog->toggleZone(3);
    runTask(dialog->save());
    EXPECT_EQ(dialog->errorText(), QString::fromUtf16(u"Choisissez au moins une zone de préparation."));
    dialog->toggleZone(4);
    dialog->setVat(QStringLiteral("5.5"));
    // The rate is stored with a point and shown with a comma.
    EXPECT_EQ(dialog->vatField()->shownLabel(), "5,5 %");

    // Another change of the order is running.
    page->setCartMutationBusy(true);
    runTask(dialog->save());
    EXPECT_EQ(dialog->errorText(), QString::fromUtf16(u"Une modification est déjà en cours."));
    // None of the three refused saves so far may have reached the server.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/order_custom_item_add.php")).isEmpty());
    page->setCartMutationBusy(false);

    runTask(dialog->save());
    // The server's message appears inside the dialog, which stays open with its entries so that
    // the next save can send them again.
    EXPECT_EQ(dialog->errorText(), "Zone inconnue.");
    EXPECT_FALSE(dialog->saving());
    runTask(dialog->save());
    // One refused and one accepted request. The body is read from the last, after the dialog
    // recovered from the failure.
    ASSERT_EQ(server.requestsTo(QStringLiteral("/order_custom_item_add.php")).size(), 2);
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_custom_item_add.php")).last());
    EXPECT_EQ(body.at("price").as_string(), ".5");
    EXPECT_EQ(body.at("vat").as_string(), "5.5");
    EXPECT_EQ(body.at("quantity").as_int64(), 1);
    EXPECT_EQ(boost::json::serialize(body.at("preparation_zone_ids")), "[4]");
    EXPECT_TRUE(waitFor([] { return topDialog<CustomCartItemDialog>() == nullptr; }));
    EXPECT_FALSE(page->cartMutationBusy());
}

TEST_F(CatalogueTest, ZonesRetryAfterAFailedLoad)
{
    int calls = 0;
    // Registered after SetUp's answer for the same path and used in its place. It must be set
    // before the dialog opens, since opening starts the load.
    server.on("GET", "/settings.php", [&calls](const RecordedRequest &) {
        return ++calls == 1 ? FakeResponse::json(R"({"ok":false,"error":"Indisponible"})", 500)
                            : FakeResponse::json(R"({"ok":true,"zones":[]})");
    });
    open();
    page->openCustomItem();
    CustomCartItemDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<CustomCartItemDialog>()) != nullptr && dialog->zoneLoadFailed(); }));
    ASSERT_NE(dialog->retryButton(), nullptr);
    // While the zones are unknown the article cannot be saved. The retry button is the way out.
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    click(dialog->retryButton());
    ASSERT_TRUE(waitFor([&] { return dialog->zones().has_value(); }));
    // An empty list is a successful load, unlike the failed one: zones() has a value, no checks
    // are built and saving is allowed again.
    EXPECT_EQ(dialog->zoneChecks(), nullptr) << "no zones: nothing shown";
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
}

TEST_F(CatalogueTest, EditedCustomLineSendsEmptyOptionsAndNeverLoadsZones)
{
    server.on("POST", "/order_item_update.php", [](const RecordedRequest &) { return FakeResponse::json(withOrder(catalogueOrderJson())); });
    open();
    page->openEditLine(1);
    CustomCartItemDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<CustomCartItemDialog>()) != nullptr; }));
    EXPECT_FALSE(dialog->isNewArticle());
    EXPECT_EQ(dialog->quantity(), 3);
    typeText(dialog->noteField()->lineEdit(), QStringLiteral("Sans sauce"));
    click(dialog->quantitySelector()->minusButton());
    runTask(dialog->save());
    // Zones are chosen only when an article is created, so editing must not ask for them.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/settings.php")).isEmpty());
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_item_update.php")).first());
    EXPECT_EQ(body.at("quantity").as_int64(), 2);
    // A custom article has no options to keep, so an explicit empty list is sent, whereas a line
    // whose product has vanished sends preserve_options.
    EXPECT_EQ(boost::json::serialize(body.at("option_ids")), "[]");
    EXPECT_FALSE(body.contains("preserve_options"));
    EXPECT_EQ(body.at("note").as_string(), "Sans sauce");
}

TEST_F(CatalogueTest, QuantityOfACustomArticleStaysWithinBounds)
{
    open();
    page->openCustomItem();
    CustomCartItemDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<CustomCartItemDialog>()) != nullptr; }));
    // A new article starts at quantity 1, where the minus button has no tap handler at all.
    EXPECT_FALSE(dialog->quantitySelector()->minusButton()->hasOnTap());
    // Going from 1 to 99 takes 98 clicks, so 120 rounds try to pass the limit. The inner check
    // skips the click once the plus button has lost its handler.
    for (int i = 0; i < 120; ++i)
        if (dialog->quantitySelector()->plusButton()->hasOnTap())
            click(dialog->quantitySelector()->plusButton());
    EXPECT_EQ(dialog->quantity(), 99);
}

// ---- Screenshots

class CatalogueScreens : public ThemedScreens {
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, around everything this class builds
        // on its server.
        ThemedScreens::SetUp();
        client = shellClientOn(server);
        server.on("GET", "/order.php", [](const RecordedRequest &) { return FakeResponse::json(withOrder(catalogueOrderJson())); });
        server.onJson("GET", "/settings.php", R"({"ok":true,"zones":[{"id":3,"name":"Cuisine"},{"id":4,"name":"Bar"}]})");
        p4vRegisterOrderCatalogueDialogs();
        root = pageBackdrop(QSize(1380, 860));
        OrderLayoutLabPage::Inputs inputs;
        inputs.order = orderFrom(catalogueOrderJson().toStdString());
        inputs.client = client;
        inputs.canAddCustomItem = true;
        // The page is a child of root, which deletes it. The member is therefore a plain pointer
        // that is valid only until root.reset().
        page = new OrderLayoutLabPage(inputs, root.get());
        page->resize(root->size());
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        page->redrawNow();
    }
    void TearDown() override
    {
        closeDialogs();
        QTest::qWait(250);
        root.reset();
        ThemedScreens::TearDown();
    }
    // Waits up to two seconds for at least two pictures. The result of that wait is deliberately
    // not checked, so a view with fewer photos is still captured, just later.
    void shoot(const char *name)
    {
        waitFor([&] {
            int shown = 0;
            for (P4VNetworkImage *image : root->findChildren<P4VNetworkImage *>())
                shown += image->pictureShown();
            return shown >= 2;
        }, 2000);
        QTest::qWait(300);
        // The file name joins the view's name and the theme's suffix, so both runs keep their own
        // picture. An empty result means that nothing was saved.
        EXPECT_FALSE(saveScreenshot(root.get(), QStringLiteral("orders-catalogue-") + QLatin1String(name) + suffix()).isEmpty());
    }

    std::shared_ptr<P4VMobileApiClient> client;
    OrderPageDialogsReset reset;
    std::unique_ptr<QWidget> root;
    OrderLayoutLabPage *page = nullptr;
};

TEST_P(CatalogueScreens, PanelAndDialogs)
{
    shoot("panel");
    auto *panel = qobject_cast<OrderCataloguePanel *>(page->cataloguePanel());
    ASSERT_NE(panel, nullptr);
    click(panel->grid()->card(1));
    ProductOptionsDialog *options = nullptr;
    ASSERT_TRUE(waitFor([&] { return (options = topDialog<ProductOptionsDialog>()) != nullptr; }));
    // Picks Cheddar so that the picture shows a chosen option as well as free ones.
    click(options->groupCards()[1]->tiles()[0]);
    shoot("options");
    closeDialogs();
    // Gives the closed dialog time to go, so that it neither shows in the next picture nor counts
    // as the top dialog.
    QTest::qWait(250);

    page->openEditLine(0);
    ASSERT_TRUE(waitFor([&] { return topDialog<OrderLineEditorDialog>() != nullptr; }));
    shoot("line-editor");
    closeDialogs();
    QTest::qWait(250);

    page->openCustomItem();
    CustomCartItemDialog *custom = nullptr;
    ASSERT_TRUE(waitFor([&] { return (custom = topDialog<CustomCartItemDialog>()) != nullptr && custom->zones(); }));
    shoot("custom-article");
}

TEST_P(CatalogueScreens, Phone)
{
    // The window shrinks after the page was built for 1380 pixels, so this also covers the switch
    // of a living page to the phone layout.
    root->resize(390, 844);
    page->resize(root->size());
    QTest::qWait(50);
    page->redrawNow();
    auto *panel = qobject_cast<OrderCataloguePanel *>(page->cataloguePanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(page->phoneLayout());
    EXPECT_EQ(panel->grid()->metrics().columns, 2);
    // The extra pixel allows for rounding: half of 844 is 422, and 423 still passes.
    EXPECT_LE(panel->height(), root->height() / 2 + 1) << "held to half the window on phones";
    shoot("phone");
}

// Runs each screen test once per theme. The lambda turns the parameter into a readable ending for
// the test name, Dark or Light.
INSTANTIATE_TEST_SUITE_P(Themes, CatalogueScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark),
                         [](const auto &info) { return info.param == P4VBrightness::dark ? "Dark" : "Light"; });

} // namespace
