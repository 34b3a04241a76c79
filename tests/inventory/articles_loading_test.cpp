// The articles page's loads against the fake server: rayons, the articles of a rayon, list pages,
// the refresh entry and the back office's success rule.
#include "inventory_test_support.h"

#include <QPointer>
#include <tuple>

#include "api/ajax_success.h"
#include "api/api_exception.h"
#include "inventory/articles_site_state.h"

using namespace p4v::test;

namespace {

// Drives the page's state directly, without a widget. Most tests set the fake replies, run one
// load to its end with runTask and then read the fields through f().
class ArticlesLoading : public InventoryTest {
protected:
    void SetUp() override
    {
        // The base comes first because it prepares what the state is built on. The 7 is sent as
        // "entreprise" with the list pages. start() is not called here, so no load runs until a
        // test asks for one.
        InventoryTest::SetUp();
        state = std::make_unique<InventoryArticlesSiteTabState>(client, 7);
    }
    // Every fallback source fails.
    void failFallbacks()
    {
        // The sources fail in different ways: the catalogue and the orders with HTTP 500, the
        // article list through its success flag. A test can replace the failure of a single source
        // by setting it again afterwards.
        server.onJson("GET", "/inventory_catalog.php", R"({"ok":false,"message":"non"})", 500);
        ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &) {
            return answer("{'success':false,'message':'liste coupee'}");
        };
        server.onJson("GET", "/orders.php", R"({"ok":false,"message":"non"})", 500);
    }
    // Returns a reference to the live fields, so a check after a load sees the new values. A rayon
    // or article needed across a load must be copied.
    const InventoryArticlesSiteFields &f() const { return state->fields(); }

    // Held by pointer so that a test can destroy the state while a request is still open.
    std::unique_ptr<InventoryArticlesSiteTabState> state;
};

TEST(InventorySelectionRule, KeepsAnOpenedRayonOnlyWhileTheListHoldsIt)
{
    InventoryRayon twelve;
    twelve.id = 12;
    twelve.nom = QStringLiteral("Pizzas");
    InventoryRayon none = inventorySansRayon(0);
    const QList<InventoryRayon> rayons{twelve, none};
    // In turn: a rayon still listed takes its new name; id 0 is an ordinary id and is found like
    // the others; id 13 is gone, so an opened rayon falls back to the rayon list with id 0 and no
    // name; outside "articles" mode the selection is left as it was, even if its id is not listed.
    struct Case {
        InventorySelection current;
        InventorySelection expected;
    } cases[] = {
        {{12, QStringLiteral("Ancien"), QStringLiteral("articles")}, {12, QStringLiteral("Pizzas"), QStringLiteral("articles")}},
        {{0, QString(), QStringLiteral("articles")}, {0, QStringLiteral("Sans rayon"), QStringLiteral("articles")}},
        {{13, QStringLiteral("Autre"), QStringLiteral("articles")}, {0, QString(), QStringLiteral("rayons")}},
        {{13, QStringLiteral("Autre"), QStringLiteral("rayons")}, {13, QStringLiteral("Autre"), QStringLiteral("rayons")}},
    };
    for (const Case &c : cases) {
        const InventorySelection kept = inventoryKeepSelection(rayons, c.current);
        EXPECT_EQ(kept.selectedRayonId, c.expected.selectedRayonId);
        EXPECT_EQ(kept.selectedRayonName, c.expected.selectedRayonName);
        EXPECT_EQ(kept.mode, c.expected.mode);
    }
}

TEST(InventoryAjaxSuccess, OnlyTheBooleanFalseFails)
{
    // Turns the rule's result into text, so that each case fits on one line. JSON is written with
    // single quotes, which become double quotes before parsing. A null fallback calls the rule
    // without one, to reach its built-in message.
    const auto outcome = [](const char *json, const char *fallback) -> QString {
        try {
            const boost::json::object payload = boost::json::parse(QByteArray(json).replace('\'', '"').toStdString()).as_object();
            if (fallback)
                requireAjaxSuccess(payload, QString::fromLatin1(fallback));
            else
                requireAjaxSuccess(payload);
        } catch (const P4VApiException &error) {
            // A refusal inside a readable answer carries neither an HTTP status nor an error code,
            // just the message.
            EXPECT_FALSE(error.statusCode.has_value());
            EXPECT_TRUE(error.code.isEmpty());
            return QStringLiteral("fails: ") + error.message;
        }
        return QStringLiteral("passes");
    };
    EXPECT_EQ(outcome("{}", "F"), "passes");
    // The text 'false', the number 0, null and a missing key all pass, so an answer without the
    // flag counts as a success.
    EXPECT_EQ(outcome("{'success':'false','message':'m'}", "F"), "passes");
    EXPECT_EQ(outcome("{'success':0}", "F"), "passes");
    EXPECT_EQ(outcome("{'success':null}", "F"), "passes");
    // The server's message is trimmed and wins if anything is left. A blank or missing one gives
    // way to the caller's fallback, and without that to "Erreur serveur".
    EXPECT_EQ(outcome("{'success':false,'message':' Refus '}", "F"), "fails: Refus");
    EXPECT_EQ(outcome("{'success':false,'message':'  '}", "F"), "fails: F");
    EXPECT_EQ(outcome("{'success':false}", "F"), "fails: F");
    EXPECT_EQ(outcome("{'success':false}", nullptr), "fails: Erreur serveur");
}

TEST_F(ArticlesLoading, RayonsComeAsTheServerSendsThem)
{
    // A new state already counts as loading, before any request has gone out.
    EXPECT_TRUE(f().loading);
    EXPECT_TRUE(f().blockingLoad);
    EXPECT_EQ(f().mode, "rayons");
    server.on("GET", "/inventory_articles.php", [](const RecordedRequest &) {
        // The entry 'x' is not an object and is skipped, leaving two of three. Id 14 stays ahead
        // of 10, so the list is not sorted. 'name' serves where 'nom' is missing, and the number 1
        // counts as true for is_virtual.
        return answer("{'ok':true,'rayons':[{'id':14,'nom':'Boissons'},'x',{'id':10,'name':'Burgers','is_virtual':1}]}");
    });
    runTask(state->loadRayons());
    ASSERT_EQ(f().rayons.size(), 2);
    EXPECT_EQ(f().rayons[0].nom, "Boissons");
    EXPECT_EQ(f().rayons[1].nom, "Burgers");
    EXPECT_TRUE(f().rayons[1].isVirtual);
    EXPECT_FALSE(f().loading);
    EXPECT_FALSE(f().blockingLoad);
    EXPECT_TRUE(f().error.isEmpty());
    EXPECT_FALSE(f().usingFallbackCatalog);
    EXPECT_EQ(queryValue(server.requestsTo("/inventory_articles.php").first(), "mode"), "rayons");
}

TEST_F(ArticlesLoading, NoRayonAndNoFallbackRunsTheCascadeTwiceThenSaysSo)
{
    // A successful answer with no rayon is not taken as final: it leads to the fallback sources
    // just as a failure does.
    server.onJson("GET", "/inventory_articles.php", R"({"ok":true,"rayons":[]})");
    failFallbacks();
    runTask(state->loadRayons());
    EXPECT_EQ(f().error, QString::fromUtf8("Aucun rayon trouvé. Vérifiez la configuration inventaire."));
    EXPECT_FALSE(f().loading);
    EXPECT_FALSE(f().blockingLoad);
    // Two requests to each source show that the whole cascade ran twice. The error shown is the
    // page's own sentence, not one of the sources' messages.
    EXPECT_EQ(server.requestsTo("/inventory_catalog.php").size(), 2);
    EXPECT_EQ(server.requestsTo("/orders.php").size(), 2);
}

TEST_F(ArticlesLoading, AFailedLoadKeepsWhatWasShownWithTheClientsMessage)
{
    server.onJson("GET", "/inventory_articles.php", R"({"ok":true,"rayons":[{"id":3,"nom":"Pizzas"}]})");
    runTask(state->loadRayons());
    ASSERT_EQ(f().rayons.size(), 1);
    // Setting the same path again replaces the earlier reply, so the second load meets failures on
    // every source while the fields still hold the first load's rayon.
    server.onJson("GET", "/inventory_articles.php", R"({"ok":false,"message":"Panne."})", 500);
    ajax[QStringLiteral("ajax_articles_grid_data.php")] = [](const RecordedRequest &) {
        return answer("{'success':false,'message':'Grille indisponible.'}");
    };
    failFallbacks();
    runTask(state->loadRayons());
    // Of the several failures, the grid's message is the one shown, not "Panne." from the first
    // request nor those of the fallbacks.
    EXPECT_EQ(f().error, "Grille indisponible.");
    EXPECT_EQ(f().rayons.size(), 1);
    EXPECT_FALSE(f().loading);
}

TEST_F(ArticlesLoading, AReloadKeepsTheOpenedRayonOnlyWhileItExists)
{
    // The handler reads this variable by reference, so assigning to it changes what the next load
    // receives.
    QByteArray rayons = R"({"ok":true,"rayons":[{"id":12,"nom":"Pizzas"},{"id":3,"nom":"Salades"}]})";
    server.on("GET", "/inventory_articles.php", [&](const RecordedRequest &request) {
        if (request.query.queryItemValue("mode") == "articles")
            return answer("{'ok':true,'articles':[{'id':1,'nom':'Regina','prix_label':'12.00','rayon1':12}]}");
        return FakeResponse::json(rayons);
    });
    runTask(state->loadRayons());
    // A copy, because a load replaces the list that f().rayons[0] refers to.
    InventoryRayon twelve = f().rayons[0];
    runTask(state->openRayon(twelve));
    EXPECT_EQ(f().mode, "articles");
    ASSERT_EQ(f().articles.size(), 1);
    EXPECT_EQ(queryValue(server.requestsTo("/inventory_articles.php").last(), "rayon_id"), "12");

    // Id 12 is still there under a new name: the rayon stays open, its title follows the server
    // and its article remains.
    rayons = R"({"ok":true,"rayons":[{"id":12,"nom":"Pizzas au feu de bois"}]})";
    runTask(state->loadRayons());
    EXPECT_EQ(f().mode, "articles");
    EXPECT_EQ(f().selectedRayonName, "Pizzas au feu de bois");
    EXPECT_EQ(f().articles.size(), 1);

    // Id 12 is gone, so the page returns to the rayons, and the selected id, the name and the
    // articles are cleared together.
    rayons = R"({"ok":true,"rayons":[{"id":3,"nom":"Salades"}]})";
    runTask(state->loadRayons());
    EXPECT_EQ(f().mode, "rayons");
    EXPECT_EQ(f().selectedRayonId, 0);
    EXPECT_TRUE(f().selectedRayonName.isEmpty());
    EXPECT_TRUE(f().articles.isEmpty());
}

TEST_F(ArticlesLoading, ArticlesOfRayonZeroTheInnerListAndNegativeIds)
{
    // The articles may stand at the top or inside 'data'. A missing or null outer value lets the
    // inner list count. Any other value hides it, so the text 'aucun' gives 0 articles although
    // 'data' holds one. In the last case the 7 is not an object and is skipped, leaving 2.
    struct Case {
        const char *json;
        qsizetype count;
    } cases[] = {
        {"{'ok':true,'data':{'articles':[{'id':4},{'id':5}]}}", 2},
        {"{'ok':true,'articles':null,'data':{'articles':[{'id':4}]}}", 1},
        {"{'ok':true,'articles':'aucun','data':{'articles':[{'id':4}]}}", 0},
        {"{'ok':true,'articles':[{'id':4},7,{'id':8}]}", 2},
    };
    for (const Case &c : cases) {
        server.on("GET", "/inventory_articles.php", [&](const RecordedRequest &) { return answer(c.json); });
        runTask(state->openRayon(inventorySansRayon(0)));
        EXPECT_EQ(f().articles.size(), c.count) << c.json;
        // Zero is a real rayon id and is sent to the server as it is, unlike the negative id
        // below.
        EXPECT_EQ(queryValue(server.requestsTo("/inventory_articles.php").last(), "rayon_id"), "0");
    }
    server.clearRequests();
    // The selection is forced to a negative id, which the load must refuse without sending
    // anything.
    state->update([](InventoryArticlesSiteFields &fields) { fields.selectedRayonId = -3; });
    runTask(state->loadArticlesForSelected());
    EXPECT_TRUE(server.requestsTo("/inventory_articles.php").isEmpty());
}

TEST_F(ArticlesLoading, AnAnswerForARayonNoLongerOpenIsDropped)
{
    std::shared_ptr<Responder> first;
    // The request for rayon 1 is kept open while others are answered at once, so the two answers
    // arrive in the reverse of the order asked.
    server.onDeferred("GET", "/inventory_articles.php", [&](const RecordedRequest &request, std::shared_ptr<Responder> r) {
        if (request.query.queryItemValue("rayon_id") == "1")
            first = r;
        else
            r->respond(answer("{'ok':true,'articles':[{'id':20,'nom':'Tiramisu'}]}"));
    });
    InventoryRayon one;
    one.id = 1;
    InventoryRayon two;
    two.id = 2;
    // Started but not awaited: waiting for its end here would block, since its answer is still
    // held. The wait that follows makes sure the request has reached the server before rayon 2 is
    // opened.
    state->openRayon(one);
    ASSERT_TRUE(waitFor([&] { return first != nullptr; }));
    runTask(state->openRayon(two));
    ASSERT_EQ(f().articles.size(), 1);
    // The late answer is valid, so only the change of rayon can keep it out. The pause gives it
    // time to be handled. A state that did not compare rayons would now show "Pizza" under rayon
    // 2.
    first->respond(answer("{'ok':true,'articles':[{'id':10,'nom':'Pizza'}]}"));
    QTest::qWait(100);
    ASSERT_EQ(f().articles.size(), 1);
    EXPECT_EQ(f().articles[0].nom, "Tiramisu");
    EXPECT_EQ(f().selectedRayonId, 2);
}

TEST_F(ArticlesLoading, AFailedArticlesLoadOnAFallbackCatalogShowsTheFallbackArticles)
{
    // Both the article service and the grid fail, so the rayons can come only from the catalogue,
    // which marks the state as running on a fallback.
    server.onJson("GET", "/inventory_articles.php", R"({"ok":false,"message":"coupe"})", 503);
    ajax[QStringLiteral("ajax_articles_grid_data.php")] = [](const RecordedRequest &) {
        return answer("{'success':false,'message':'coupe'}");
    };
    server.onJson("GET", "/inventory_catalog.php",
                  R"({"rayons":[{"id":3,"name":"Pizzas"}],"products":[{"id":9,"name":"Regina","price":12,"rayon_ids":[3]}]})");
    runTask(state->loadRayons());
    ASSERT_TRUE(f().usingFallbackCatalog);
    // Counted after the first load, so that the check at the end covers the opening of the rayon
    // alone.
    const qsizetype catalogCalls = server.requestsTo("/inventory_catalog.php").size();
    runTask(state->openRayon(f().rayons[0]));
    // "Regina" comes from the catalogue already loaded, where its rayon_ids hold 3. The failed
    // article request leaves no error because there is something to show.
    ASSERT_EQ(f().articles.size(), 1);
    EXPECT_EQ(f().articles[0].nom, "Regina");
    EXPECT_TRUE(f().error.isEmpty());
    EXPECT_FALSE(f().loading);
    EXPECT_EQ(server.requestsTo("/inventory_catalog.php").size(), catalogCalls) << "no cascade on a fallback catalogue";
}

TEST_F(ArticlesLoading, ListPagesClampTheirCountsAndNameEveryGroup)
{
    server.onJson("GET", "/inventory_articles.php", R"({"ok":true,"rayons":[{"id":3,"nom":"Salades"},{"id":0,"nom":"Vrac"},{"id":-4,"nom":"Ignore"}]})");
    runTask(state->loadRayons());
    // One row for each way a name is found: 8 from the group heading in the page, 3 from the
    // loaded rayons, 9 from neither and so "Rayon #9", and -1 counted as 0, which is "Vrac". The
    // counts are out of range on purpose: page 0 becomes 1 and 5000 pages become 1000.
    QByteArray page = R"({"success":true,"current_page":0,"total_pages":5000,"html":"<tr class=\"article-group-row\" data-group-rayon-id=\"8\"><td><span class=\"article-group-title\">Desserts</span></td></tr><tr class=\"article-draggable-row\" data-article-id=\"1\" data-rayon-id=\"8\"></tr><tr class=\"article-draggable-row\" data-article-id=\"2\" data-rayon-id=\"3\"></tr><tr class=\"article-draggable-row\" data-article-id=\"3\" data-rayon-id=\"9\"></tr><tr class=\"article-draggable-row\" data-article-id=\"4\" data-rayon-id=\"-1\"></tr>"})";
    ajax[QStringLiteral("ajax_articles_list.php")] = [&](const RecordedRequest &) { return FakeResponse::json(page); };
    runTask(state->openListView());
    EXPECT_TRUE(f().listView);
    EXPECT_EQ(f().listPage, 1);
    EXPECT_EQ(f().listTotalPages, 1000);
    ASSERT_EQ(f().listArticles.size(), 4);
    EXPECT_EQ(f().listRayonNames.value(8), "Desserts");
    EXPECT_EQ(f().listRayonNames.value(3), "Salades");
    EXPECT_EQ(f().listRayonNames.value(9), "Rayon #9");
    EXPECT_EQ(f().listRayonNames.value(0), "Vrac") << "ids below 1 count as 0";
    EXPECT_FALSE(f().listLoading);
    EXPECT_EQ(queryValue(ajaxCalls("ajax_articles_list.php").last(), "page"), "1");
    EXPECT_EQ(queryValue(ajaxCalls("ajax_articles_list.php").last(), "entreprise"), "7");

    // No current page: the page asked. A later page never removes a name.
    page = R"({"success":true,"total_pages":"3","html":""})";
    // The page count comes as the text "3" and is read as a number. The html is empty, yet the
    // name of rayon 8 from the earlier page remains.
    runTask(state->changeListPage(2));
    EXPECT_EQ(f().listPage, 2);
    EXPECT_EQ(f().listTotalPages, 3);
    EXPECT_EQ(f().listRayonNames.value(8), "Desserts");
    // Outside the pages, or while a page loads: refused.
    server.clearRequests();
    // With 3 pages known, 4 lies past the end and 0 before the start; neither reaches the server.
    runTask(state->changeListPage(4));
    runTask(state->changeListPage(0));
    EXPECT_TRUE(ajaxCalls("ajax_articles_list.php").isEmpty());

    // A refusal without a message gives the list's own default error. It goes to listError, and
    // the loading flag still has to come down.
    page = R"({"success":false})";
    runTask(state->loadArticlesListPage(3, true));
    EXPECT_EQ(f().listError, "Erreur chargement liste articles");
    EXPECT_FALSE(f().listLoading);

    state->closeListView();
    EXPECT_FALSE(f().listView);
    EXPECT_TRUE(f().listError.isEmpty());
    EXPECT_EQ(f().mode, "rayons");
}

TEST_F(ArticlesLoading, RefreshReloadsTheLastListPageThatExistsAndIgnoresRunningLoads)
{
    server.onJson("GET", "/inventory_articles.php", R"({"ok":true,"rayons":[{"id":3,"nom":"Salades"}]})");
    runTask(state->loadRayons());
    ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &) {
        return answer("{'success':true,'total_pages':3,'html':''}");
    };
    runTask(state->openListView());
    // Puts the page number past the end, as when the list has shrunk. The refresh must ask for
    // page 3, the last that exists, instead of 4.
    state->update([](InventoryArticlesSiteFields &fields) {
        fields.listPage = 4;
        fields.listTotalPages = 3;
    });
    server.clearRequests();
    runTask(state->refreshCurrentInventoryView());
    ASSERT_EQ(ajaxCalls("ajax_articles_list.php").size(), 1);
    EXPECT_EQ(queryValue(ajaxCalls("ajax_articles_list.php").first(), "page"), "3");
    EXPECT_EQ(server.requestsTo("/inventory_articles.php").size(), 1) << "the rayons first";

    server.clearRequests();
    // Each of the two loading flags is tried alone and must stop the refresh by itself. The check
    // at the end covers both attempts.
    state->update([](InventoryArticlesSiteFields &fields) { fields.loading = true; });
    runTask(state->refreshCurrentInventoryView());
    state->update([](InventoryArticlesSiteFields &fields) {
        fields.loading = false;
        fields.listLoading = true;
    });
    runTask(state->refreshCurrentInventoryView());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ArticlesLoading, RefreshInARayonLoadsItsArticlesThenTheRayonsWhichLoadThemAgain)
{
    QStringList sequence;
    server.on("GET", "/inventory_articles.php", [&](const RecordedRequest &request) {
        sequence << request.query.queryItemValue("mode");
        // One answer serves both modes: it holds the rayons and the articles, and each load reads
        // its own part. The mode noted above tells which load asked.
        return answer("{'ok':true,'rayons':[{'id':5,'nom':'Cinq'}],'articles':[]}");
    });
    runTask(state->loadRayons());
    runTask(state->openRayon(f().rayons[0]));
    sequence.clear();
    runTask(state->refreshCurrentInventoryView());
    // The first "articles" is the refresh itself. The rayons follow, and as rayon 5 is still
    // listed and open, their load asks for its articles again.
    EXPECT_EQ(sequence, (QStringList{"articles", "rayons", "articles"}));
}

TEST_F(ArticlesLoading, AfterAnArticleChangesThePageLoadsAgainInItsOrder)
{
    QStringList sequence;
    server.on("GET", "/inventory_articles.php", [&](const RecordedRequest &request) {
        sequence << request.query.queryItemValue("mode");
        return answer("{'ok':true,'rayons':[{'id':5,'nom':'Cinq'}],'articles':[]}");
    });
    runTask(state->loadRayons());
    sequence.clear();
    runTask(state->refreshAfterArticleMutation());
    // No rayon is open here, yet the articles are asked for first. The rayons' load adds no third
    // request, because the page is not in "articles" mode.
    EXPECT_EQ(sequence, (QStringList{"articles", "rayons"})) << "the grid: the rayon's articles, then the rayons";

    ajax[QStringLiteral("ajax_articles_list.php")] = [&](const RecordedRequest &request) {
        sequence << QStringLiteral("list:") + request.query.queryItemValue("page");
        return answer("{'success':true,'total_pages':3,'html':''}");
    };
    runTask(state->openListView());
    // The page asked is the current one held within 1 and the total: 3 of 3 stays 3, 5 of 3
    // becomes 3, and 2 of 0 becomes 1, since an unknown total still leaves a first page.
    for (const auto &[page, total, asked] : {std::tuple{3, 3, "list:3"}, {5, 3, "list:3"}, {2, 0, "list:1"}}) {
        state->update([page = page, total = total](InventoryArticlesSiteFields &fields) {
            fields.listPage = page;
            fields.listTotalPages = total;
        });
        // Also drops what openListView noted before the first round, so that each round sees its
        // own requests.
        sequence.clear();
        runTask(state->refreshAfterArticleMutation());
        // In the list view the order is the reverse of the grid's: the rayons come first, then the
        // page of the list.
        EXPECT_EQ(sequence, (QStringList{"rayons", QString::fromLatin1(asked)})) << page << "/" << total;
        EXPECT_FALSE(f().listBlockingLoad) << "the rows stay while the page loads";
    }
}

TEST_F(ArticlesLoading, ResultsArrivingAfterThePageClosedAreDropped)
{
    std::shared_ptr<Responder> held;
    server.onDeferred("GET", "/inventory_articles.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> r) { held = std::move(r); });
    // A QPointer turns null when its object is destroyed, which shows below that the open request
    // did not keep the state alive.
    QPointer<InventoryArticlesSiteTabState> watched(state.get());
    state->start();
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    // The page closes while its first request is still unanswered.
    state.reset();
    // On a live page an empty rayon list would start the fallback cascade. After the pause, the
    // missing catalogue request therefore proves that the answer was dropped.
    held->respond(answer("{'ok':true,'rayons':[]}"));
    QTest::qWait(150);
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(server.requestsTo("/inventory_catalog.php").isEmpty()) << "no fallback for a closed page";
}

} // namespace
