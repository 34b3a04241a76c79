// The fallback catalogue sources of the articles page, and their cascade.
#include "inventory_test_support.h"

#include "inventory/articles_site_state.h"

using namespace p4v::test;

namespace {

// Checks how the articles page fills itself when its main source fails: from the catalogue API,
// from the HTML articles list, or from the catalogue inside an order. Most tests set the server's
// replies, run one loader to its end with runTask and compare the resulting rayons, written by
// namesOf as "name/count". Articles are then asked for by rayon id, with 0 standing for those
// without a rayon. The cascade tests go through loadRayons or openRayon instead, where the loaders
// are tried in a fixed order. Replies have to be in place before the task runs.
QStringList namesOf(const QList<InventoryRayon> &rayons)
{
    QStringList names;
    for (const InventoryRayon &rayon : rayons)
        names << rayon.nom + QLatin1Char('/') + QString::number(rayon.articlesCount);
    return names;
}

QStringList namesOf(const QList<InventoryArticle> &articles)
{
    QStringList names;
    for (const InventoryArticle &article : articles)
        names << article.nom;
    return names;
}

// The quotes come out already escaped as \" because listPage puts the row inside a JSON string.
// For the same reason a name given here must not contain a quote or a backslash.
QByteArray articleRow(int id, int rayon, const char *name)
{
    return QStringLiteral("<tr class=\\\"article-draggable-row\\\" data-article-id=\\\"%1\\\" data-rayon-id=\\\"%2\\\">"
                          "<td><span class=\\\"second fs-13\\\">%3</span></td></tr>")
        .arg(id)
        .arg(rayon)
        .arg(QString::fromUtf8(name))
        .toUtf8();
}

// Escaped like articleRow, but the title is read as Latin-1, so accented UTF-8 titles would come
// out garbled. Keep these titles plain ASCII.
QByteArray groupRow(int rayon, const char *title)
{
    return QStringLiteral("<tr class=\\\"article-group-row\\\" data-group-rayon-id=\\\"%1\\\"><td>"
                          "<span class=\\\"article-group-title\\\">%2</span></td></tr>")
        .arg(rayon)
        .arg(QLatin1String(title))
        .toUtf8();
}

// Inserts the HTML as it is, without escaping, so it must already be valid inside a JSON string.
FakeResponse listPage(const QByteArray &html, int totalPages)
{
    return FakeResponse::json(R"({"success":true,"total_pages":)" + QByteArray::number(totalPages) + R"(,"html":")" + html
                              + "\"}");
}

class FallbackSources : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        state = std::make_unique<InventoryArticlesSiteTabState>(client, 7);
    }
    // The main load tries two endpoints, one after the other, and both have to fail before a
    // fallback gets its turn.
    void mainSourceFails()
    {
        server.onJson("GET", "/inventory_articles.php", R"({"ok":false,"message":"coupe"})", 503);
        ajax[QStringLiteral("ajax_articles_grid_data.php")] = [](const RecordedRequest &) {
            return answer("{'success':false,'message':'coupe'}");
        };
    }
    void catalogFails() { server.onJson("GET", "/inventory_catalog.php", R"({"ok":false,"message":"non"})", 500); }
    void listFails()
    {
        ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &) {
            return answer("{'success':false,'message':'liste coupee'}");
        };
    }
    // Returns a reference to the live fields, so each call after a task sees what that task left.
    const InventoryArticlesSiteFields &f() const { return state->fields(); }

    std::unique_ptr<InventoryArticlesSiteTabState> state;
};

TEST_F(FallbackSources, CatalogueApiWithProductsOnly)
{
    // There are no rayon records, so rayons have to be derived from the products. Product 1 has a
    // padded name, a decimal comma and a repeated rayon. Product 2 has no name and no rayon. The
    // last two have ids that cannot be used and are dropped.
    server.onJson("GET", "/inventory_catalog.php", R"({"products":[
        {"id":1,"name":" Tarte ","price":"4,5","rayon_ids":[3,5,3],"image":"/b.png"},
        {"id":2,"name":"","price":2,"rayon_ids":[],"image_url":"/a.png","image":"/b.png"},
        {"id":0,"name":"Sans id"},
        {"id":"x","name":"Id illisible"}]})");
    EXPECT_TRUE(runTask(state->loadFromInventoryCatalogApi()));
    EXPECT_TRUE(f().usingFallbackCatalog);
    // This source puts a product only in the first of its rayons: "Tarte" lists 3, 5 and 3 but
    // counts once, in 3. Rayon 5 still appears, empty, named after its id.
    EXPECT_EQ(namesOf(f().rayons), (QStringList{"Rayon #3/1", "Rayon #5/0", "Sans rayon/1"}));
    EXPECT_TRUE(f().rayons.last().isVirtual);
    EXPECT_EQ(namesOf(state->fallbackArticlesForRayon(3)), QStringList{"Tarte"});
    EXPECT_TRUE(state->fallbackArticlesForRayon(5).isEmpty());
    const QList<InventoryArticle> none = state->fallbackArticlesForRayon(0);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].nom, "Article #2");
    // When both are given, image_url wins over image.
    EXPECT_EQ(none[0].image, "/a.png");
    EXPECT_EQ(none[0].prix, "2.00");
    const InventoryArticle tarte = state->fallbackArticlesForRayon(3).first();
    // The text "4,5" is read with its decimal comma and written with two decimals, just as the
    // number 2 became "2.00" above.
    EXPECT_EQ(tarte.prix, "4.50");
    EXPECT_EQ(tarte.image, "/b.png");
    EXPECT_EQ(tarte.rayon1, 3);
    EXPECT_EQ(tarte.tva, "20");
    EXPECT_TRUE(tarte.couleur.isEmpty() && tarte.uuid.isEmpty());
}

TEST_F(FallbackSources, CatalogueApiStockStatesAndRayonRecords)
{
    // Rayon 4 has both "name" and "nom", rayon 6 only "nom", rayon 7 neither, and id 0 is not
    // usable. Rayon 9 has no record and is known only through product 4.
    server.onJson("GET", "/inventory_catalog.php", R"({
        "rayons":[{"id":4,"name":"Plats","nom":"Ignoré","image":"/p.png","parent_id":2,"parent_name":"Carte","has_children":1},
                  {"id":0,"name":"Zéro"},{"id":6,"nom":"Vins"},{"id":7}],
        "products":[
        {"id":1,"name":"A","rayon_ids":[4],"stock_state":"warning","stock_label":"Indisponible aujourd'hui"},
        {"id":2,"name":"B","rayon_ids":[4],"stock_state":"danger","stock_label":"Rupture"},
        {"id":3,"name":"C","rayon_ids":[4],"stock_state":"DANGER"},
        {"id":4,"name":"D","rayon_ids":[9],"stock_state":" warning "}]})");
    EXPECT_TRUE(runTask(state->loadFromInventoryCatalogApi()));
    // Rayons with a record come first, in the order received, then those found through products.
    // "Sans rayon" closes the list even when it is empty.
    EXPECT_EQ(namesOf(f().rayons), (QStringList{"Plats/3", "Vins/0", "Rayon #7/0", "Rayon #9/1", "Sans rayon/0"}));
    EXPECT_EQ(f().rayons[0].image, "/p.png");
    EXPECT_EQ(f().rayons[0].parentId, 2);
    EXPECT_EQ(f().rayons[0].parentName, "Carte");
    EXPECT_TRUE(f().rayons[0].hasChildren);
    EXPECT_EQ(f().rayons[0].couleur, "second-bg");

    const QList<InventoryArticle> plats = state->fallbackArticlesForRayon(4);
    ASSERT_EQ(plats.size(), 3);
    EXPECT_EQ(plats[0].stockMode, "today");
    EXPECT_EQ(plats[0].stockClass, "alert-warning");
    EXPECT_EQ(plats[0].stock, 0);
    EXPECT_EQ(plats[1].stockMode, "indefinite");
    EXPECT_EQ(plats[1].stockClass, "alert-danger");
    // "DANGER" does not count as "danger": the state is trimmed, as product 4 shows, but its case
    // matters. An unknown state means available.
    EXPECT_EQ(plats[2].stockMode, "available");
    EXPECT_EQ(plats[2].stockClass, "alert-success");
    EXPECT_EQ(plats[2].stockLabel, "disponible");
    EXPECT_EQ(state->fallbackArticlesForRayon(9).first().stockClass, "alert-warning") << "the state is trimmed";
}

TEST_F(FallbackSources, CatalogueApiWithNothingUsableFails)
{
    // Three ways to have nothing to show: members of the wrong type, a product whose id is 0, and
    // an array where an object is expected. Each must end in false so that the cascade goes on.
    for (const char *json : {R"({"rayons":"non","products":{}})", R"({"rayons":[],"products":[{"id":0}]})", "[1,2]"}) {
        server.onJson("GET", "/inventory_catalog.php", json);
        EXPECT_FALSE(runTask(state->loadFromInventoryCatalogApi())) << json;
    }
    catalogFails();
    EXPECT_FALSE(runTask(state->loadFromInventoryCatalogApi()));
    EXPECT_FALSE(f().usingFallbackCatalog);
    EXPECT_TRUE(f().loading) << "a source that fails leaves the page as it was";
}

TEST_F(FallbackSources, ArticlesListWithHeadersOnlyOrRowsOnly)
{
    ajax[QStringLiteral("ajax_articles_list.php")]
        = [](const RecordedRequest &) { return listPage(groupRow(12, "Pizzas") + groupRow(0, "Vrac"), 1); };
    // Group headers alone are enough for success, and the rayons then count 0 articles. The header
    // for rayon 0 lends its own title, "Vrac", to what would otherwise be "Sans rayon".
    EXPECT_TRUE(runTask(state->loadFromArticlesListEndpoint()));
    EXPECT_EQ(namesOf(f().rayons), (QStringList{"Pizzas/0", "Vrac/0"}));

    ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &) {
        return listPage(articleRow(1, 12, "Regina") + articleRow(2, 3, "César") + articleRow(3, 20, "Tiramisu")
                            + articleRow(4, 12, "Calzone") + articleRow(5, -1, "Pain"),
                        1);
    };
    EXPECT_TRUE(runTask(state->loadFromArticlesListEndpoint()));
    // Names made from ids are sorted as text, so "Rayon #20" comes before "Rayon #3". The row with
    // rayon -1 is filed under 0.
    EXPECT_EQ(namesOf(f().rayons), (QStringList{"Rayon #12/2", "Rayon #20/1", "Rayon #3/1", "Sans rayon/1"}));
    EXPECT_EQ(namesOf(state->fallbackArticlesForRayon(12)), (QStringList{"Regina", "Calzone"}));
    EXPECT_EQ(namesOf(state->fallbackArticlesForRayon(0)), QStringList{"Pain"});
    // This source fills the articles by rayon directly and leaves the flat product list empty. The
    // order catalogue does the opposite.
    EXPECT_TRUE(f().fallbackProducts.isEmpty());

    ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &) { return listPage("", 1); };
    EXPECT_FALSE(runTask(state->loadFromArticlesListEndpoint()));
}

TEST_F(FallbackSources, ArticlesListSortsNamedRayonsAndReadsEveryPage)
{
    // Rayon 5 gets a title on each page and the later one wins. "Eau" arrives a page after its
    // header, and "Truc" stands below the header of rayon 5 but belongs to 7, so the row's own
    // rayon id decides, not its position.
    ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &request) {
        const int page = request.query.queryItemValue("page").toInt();
        if (page == 1)
            return listPage(groupRow(5, "desserts") + articleRow(1, 5, "Flan") + groupRow(2, "Boissons"), 2);
        return listPage(articleRow(2, 2, "Eau") + groupRow(5, "Desserts maison") + articleRow(3, 7, "Truc"), 2);
    };
    EXPECT_TRUE(runTask(state->loadFromArticlesListEndpoint()));
    EXPECT_EQ(ajaxCalls("ajax_articles_list.php").size(), 2);
    EXPECT_EQ(namesOf(f().rayons), (QStringList{"Boissons/1", "Desserts maison/1", "Rayon #7/1", "Sans rayon/0"}));
}

TEST_F(FallbackSources, AnAllPagesReadStopsAfterAHundredPages)
{
    // Announces 250 pages with one article each, whose id is the page number. 100 articles
    // therefore mean that 100 pages were read before the limit stopped the loop.
    ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &request) {
        return listPage(articleRow(request.query.queryItemValue("page").toInt(), 1, "A"), 250);
    };
    const QList<InventoryArticle> articles = runTask(state->loadArticlesListFallbackAllPages());
    EXPECT_EQ(articles.size(), 100);
    EXPECT_EQ(ajaxCalls("ajax_articles_list.php").size(), 100);
    EXPECT_EQ(queryValue(ajaxCalls("ajax_articles_list.php").last(), "page"), "100");

    // Without a page count, the first page is the last.
    server.clearRequests();
    ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &) {
        return answer("{'success':true,'html':''}");
    };
    runTask(state->loadArticlesListFallbackAllPages());
    EXPECT_EQ(ajaxCalls("ajax_articles_list.php").size(), 1);
}

// An order whose detail carries the catalogue.
void serveOrderCatalogue(FakeServer &server, const QByteArray &catalogue)
{
    server.onJson("GET", "/orders.php", R"({"ok":true,"orders":[{"id":77,"uuid":"u-77"}]})");
    // The catalogue text is a run of JSON members without outer braces, placed after a comma. It
    // must not be empty, or the reply would not be valid JSON.
    server.onJson("GET", "/order.php", R"({"ok":true,"order":{"id":77,"uuid":"u-77",)" + catalogue + "}}");
}

TEST_F(FallbackSources, OrderCatalogueServesAProductInEachOfItsRayons)
{
    // Rayon 3 comes twice: the second record replaces the name and adds an image, but the rayon
    // keeps its first place. Rayon 8 names 3 as its parent, and the record with id 0 is skipped.
    serveOrderCatalogue(server, R"("catalog_rayons":[{"id":3,"name":"Plats"},{"id":8,"name":"Desserts","parent_id":3},
                                   {"id":0,"name":"Zéro"},{"id":3,"name":"Plats du jour","image_url":"/r.png"}],
                        "catalog_products":[
                          {"id":1,"name":"Menu","price":15,"rayon_ids":[3,5],"stock_label":"Indisponible aujourd'hui"},
                          {"id":2,"name":"Pain","price":1.2,"stock_label":"today only"},
                          {"id":3,"name":"Vin","price":6,"rayon_ids":[5],"stock_label":"Indisponible"}])");
    EXPECT_TRUE(runTask(state->loadCatalogFallbackFromMobileApi()));
    const RecordedRequest detail = server.requestsTo("/order.php").first();
    EXPECT_EQ(queryValue(detail, "uuid"), "u-77");
    // A single order is enough, because the catalogue travels in its detail. The start date far in
    // the past keeps recent inactivity from leaving the list empty.
    EXPECT_EQ(queryValue(server.requestsTo("/orders.php").first(), "limit"), "1");
    EXPECT_TRUE(queryValue(server.requestsTo("/orders.php").first(), "start_sql").startsWith("2000-01-01"));

    // "Menu" counts in both of its rayons here, 3 and 5, unlike with the catalogue API. Rayon 5
    // therefore has 2 articles, "Menu" and "Vin", from a list of three products.
    EXPECT_EQ(namesOf(f().rayons), (QStringList{"Plats du jour/1", "Desserts/0", "Rayon #5/2", "Sans rayon/1"}));
    EXPECT_EQ(f().rayons[0].image, "/r.png");
    // No record says so: it follows from rayon 8 naming 3 as its parent.
    EXPECT_TRUE(f().rayons[0].hasChildren);
    EXPECT_EQ(f().rayons[1].parentName, "Plats du jour");
    EXPECT_EQ(f().fallbackProducts.size(), 3);
    EXPECT_TRUE(f().fallbackArticlesByRayon.isEmpty());

    const QList<InventoryArticle> inThree = state->fallbackArticlesForRayon(3);
    const QList<InventoryArticle> inFive = state->fallbackArticlesForRayon(5);
    ASSERT_EQ(inThree.size(), 1);
    // The product is stored once and turned into an article for the rayon asked for, so rayon1 is
    // 3 here and 5 in the other list.
    EXPECT_EQ(inThree[0].rayon1, 3);
    EXPECT_EQ(inThree[0].stockMode, "today");
    EXPECT_EQ(inThree[0].stockClass, "alert-warning");
    EXPECT_EQ(inThree[0].prix, "15.00");
    EXPECT_EQ(namesOf(inFive), (QStringList{"Menu", "Vin"}));
    EXPECT_EQ(inFive[0].rayon1, 5);
    EXPECT_EQ(inFive[1].stockMode, "indefinite");
    const QList<InventoryArticle> none = state->fallbackArticlesForRayon(0);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].rayon1, 0);
    EXPECT_EQ(none[0].stockMode, "available") << "\"today\" without \"indispo\" is available";
    EXPECT_EQ(none[0].stockLabel, "today only");
}

TEST_F(FallbackSources, OrderWithoutCatalogueReadsEveryListPage)
{
    server.onJson("GET", "/orders.php", R"({"ok":true,"orders":[]})");
    ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &) {
        return listPage(articleRow(1, 10, "Smash") + articleRow(2, 10, "Veggie") + articleRow(3, 0, "Pain"), 1);
    };
    // The rayons come in two shapes, as records on page 1 and as HTML rows on page 2, and both
    // have to be read and merged.
    ajax[QStringLiteral("ajax_rayons_list.php")] = [](const RecordedRequest &request) {
        if (request.query.queryItemValue("page") == "1")
            return answer("{'success':true,'total_pages':2,'rayons':[{'id':10,'nom':'Burgers','articles_count':99},{'id':11,'nom':'Pizzas'}]}");
        return FakeResponse::json(R"({"success":true,"total_pages":2,"html":"<tr class=\"rayon-row\" data-rayon-id=\"11\"><td><span class=\"fw-400 defaut fs-14\">Pizzas au feu</span></td></tr>"})");
    };
    EXPECT_TRUE(runTask(state->loadCatalogFallbackFromMobileApi()));
    EXPECT_TRUE(server.requestsTo("/order.php").isEmpty());
    // The count of 99 sent by the server is ignored in favour of the two articles actually read.
    // The name from page 2 replaces the "Pizzas" of page 1.
    EXPECT_EQ(namesOf(f().rayons), (QStringList{"Burgers/2", "Pizzas au feu/0", "Sans rayon/1"}));
    EXPECT_EQ(namesOf(state->fallbackArticlesForRayon(10)), (QStringList{"Smash", "Veggie"}));
}

TEST_F(FallbackSources, AFailedOrdersRequestFailsTheOrderSourceAtOnce)
{
    server.onJson("GET", "/orders.php", R"({"ok":false,"message":"non"})", 500);
    // The list would answer well, so the false below can only come from the failed orders request.
    // An empty order list leads on to this endpoint, an error does not.
    ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &) { return listPage(articleRow(1, 2, "A"), 1); };
    EXPECT_FALSE(runTask(state->loadCatalogFallbackFromMobileApi()));
    EXPECT_TRUE(ajaxCalls("ajax_articles_list.php").isEmpty());
    EXPECT_FALSE(f().usingFallbackCatalog);
}

TEST_F(FallbackSources, TheCascadeTriesEachSourceInOrderAndStopsAtTheFirstThatFills)
{
    mainSourceFails();
    catalogFails();
    listFails();
    serveOrderCatalogue(server, R"("catalog_rayons":[{"id":3,"name":"Plats"}],"catalog_products":[{"id":1,"name":"Menu","rayon_ids":[3]}])");
    QStringList order;
    QObject::connect(&server, &FakeServer::requestReceived, &server, [&](const RecordedRequest &request) {
        // The ajax endpoints are told apart by the query item "f" and the others by their path, so
        // each request is noted under whichever name it has.
        const QString f = request.query.queryItemValue("f");
        order << (f.isEmpty() ? request.path : f);
    });
    runTask(state->loadRayons());
    // This request is not one of the catalogue sources, so it is taken out before the order is
    // compared.
    order.removeAll(QStringLiteral("/ticket_x_print_view.php"));
    EXPECT_EQ(order, (QStringList{"/inventory_articles.php", "ajax_articles_grid_data.php", "/inventory_catalog.php",
                                  "ajax_articles_list.php", "/orders.php", "/order.php"}));
    EXPECT_TRUE(f().usingFallbackCatalog);
    EXPECT_EQ(namesOf(f().rayons), (QStringList{"Plats/1", "Sans rayon/0"}));
    EXPECT_FALSE(f().loading);
    EXPECT_TRUE(f().error.isEmpty());

    // The first source that works wins; a later main answer turns the fallback off again.
    server.onJson("GET", "/inventory_catalog.php", R"({"rayons":[{"id":4,"name":"Salades"}],"products":[]})");
    // The recorded requests are emptied, so that the check on "/orders.php" covers the second load
    // only.
    server.clearRequests();
    runTask(state->loadRayons());
    EXPECT_EQ(namesOf(f().rayons), (QStringList{"Salades/0", "Sans rayon/0"}));
    EXPECT_TRUE(server.requestsTo("/orders.php").isEmpty());

    server.onJson("GET", "/inventory_articles.php", R"({"ok":true,"rayons":[{"id":4,"nom":"Salades"}]})");
    runTask(state->loadRayons());
    EXPECT_FALSE(f().usingFallbackCatalog);
    EXPECT_TRUE(f().fallbackArticlesByRayon.isEmpty());
    // Rayons from the main source come without the added "Sans rayon" entry, which belongs to the
    // fallbacks.
    EXPECT_EQ(namesOf(f().rayons), QStringList{"Salades/0"});
}

TEST_F(FallbackSources, AFallbackKeepsTheOpenedRayonAndShowsItsArticles)
{
    mainSourceFails();
    server.onJson("GET", "/inventory_catalog.php",
                  R"({"rayons":[{"id":3,"name":"Plats"}],"products":[{"id":1,"name":"Menu","rayon_ids":[3]}]})");
    // The rayon passed in carries an outdated name. It is matched by its id 3, and the name shown
    // afterwards is the one from the fallback.
    InventoryRayon plats;
    plats.id = 3;
    plats.nom = QStringLiteral("Ancien nom");
    runTask(state->openRayon(plats));
    EXPECT_EQ(f().mode, "articles");
    EXPECT_EQ(f().selectedRayonName, "Plats");
    EXPECT_EQ(namesOf(f().articles), QStringList{"Menu"});
    EXPECT_EQ(namesOf(state->currentArticles()), QStringList{"Menu"});
}

} // namespace
