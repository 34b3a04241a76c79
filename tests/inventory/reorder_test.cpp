// The catalogue's reorders: the local moves and layout rules, the long-press drag, and the posts
// of the articles and rayons pages against the fake server (forms, refusals, the mended rules).
#include "inventory_test_support.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "inventory/articles_site_state.h"
#include "inventory/inventory_drag.h"
#include "inventory/inventory_reorder.h"
#include "inventory/rayons_state.h"

using namespace p4v::test;

namespace {

// A field of a posted form (keys like "ids[0]" arrive percent-encoded).
QString formField(const QByteArray &body, const QString &key)
{
    // Names are decoded before the comparison, so callers ask for ids[0] in plain form. The plus
    // signs become spaces before the percent codes are decoded; the other way round, an encoded
    // plus (%2B) would end up as a space. The first matching pair wins.
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = QByteArray::fromPercentEncoding(pair.left(equals).replace('+', ' '));
        if (QString::fromUtf8(name) == key)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1).replace('+', ' ')));
    }
    // A marker rather than an empty string, so that a missing key can't pass for a key sent with
    // an empty value.
    return QStringLiteral("<absent>");
}

// The name follows from the id, so rayon(3) is called "R3", which the group name checks rely on. A
// parent of 0 puts the rayon at the top level.
InventoryRayon rayon(std::int64_t id, std::int64_t parent = 0, bool isVirtual = false)
{
    InventoryRayon r;
    r.id = id;
    r.nom = QStringLiteral("R%1").arg(id);
    r.parentId = parent;
    r.isVirtual = isVirtual;
    return r;
}

InventoryArticle article(std::int64_t id, std::int64_t rayon1 = 0)
{
    InventoryArticle a;
    a.id = id;
    a.nom = QStringLiteral("A%1").arg(id);
    a.rayon1 = rayon1;
    return a;
}

QList<std::int64_t> idsOf(const QList<InventoryRayon> &rayons)
{
    QList<std::int64_t> ids;
    for (const InventoryRayon &r : rayons)
        ids.append(r.id);
    return ids;
}

QList<std::int64_t> idsOf(const QList<InventoryArticle> &articles)
{
    QList<std::int64_t> ids;
    for (const InventoryArticle &a : articles)
        ids.append(a.id);
    return ids;
}

// ---- Rules

TEST(InventoryReorderRules, LocalMovesKeepSiblingsAndUseThePreRemovalIndex)
{
    // One flat list holds both levels: 1, 2 and 3 are siblings at the top, 4 and 5 are children of
    // 1, and the virtual rayon with id 0 closes it.
    const QList<InventoryRayon> rayons{rayon(1), rayon(2), rayon(3), rayon(4, 1), rayon(5, 1), rayon(0, 0, true)};
    // The dragged row is put at the index the target had before the removal. For 1 onto 3 that
    // index is 2: taking 1 out leaves 2, 3, and inserting at 2 gives 2, 3, 1, so a forward move
    // lands after the target. Backward, 3 onto 1 uses index 0 and lands before it.
    struct Case {
        std::int64_t dragged, target;
        bool moved;
        QList<std::int64_t> order;
    } cases[] = {
        {1, 3, true, {2, 3, 1, 4, 5, 0}},  // forward: takes the target's place
        {3, 1, true, {3, 1, 2, 4, 5, 0}},  // backward
        {1, 4, false, {1, 2, 3, 4, 5, 0}}, // another parent
        {2, 2, false, {1, 2, 3, 4, 5, 0}},
        {0, 1, false, {1, 2, 3, 4, 5, 0}}, // the virtual rayon never moves
        {9, 1, false, {1, 2, 3, 4, 5, 0}},
        {5, 4, true, {1, 2, 3, 5, 4, 0}},
    };
    for (const Case &c : cases) {
        // Each case needs a fresh copy because a move edits the list in place. The order is
        // compared after refusals as well, since a refused move must leave the list as it was.
        QList<InventoryRayon> copy = rayons;
        EXPECT_EQ(inventoryMoveRayonLocally(copy, c.dragged, c.target), c.moved) << c.dragged << "->" << c.target;
        EXPECT_EQ(idsOf(copy), c.order) << c.dragged << "->" << c.target;
    }

    QList<InventoryArticle> articles{article(5), article(3), article(9)};
    EXPECT_TRUE(inventoryMoveArticleLocally(articles, 9, 5));
    EXPECT_EQ(idsOf(articles), (QList<std::int64_t>{9, 5, 3}));
    EXPECT_FALSE(inventoryMoveArticleLocally(articles, 9, 9));

    // The list: both rows of the carried rayon (0 stands for none, negative ids included).
    QList<InventoryArticle> rows{article(1, 3), article(2, 3), article(3, 5), article(4, -1), article(5, 0)};
    EXPECT_FALSE(inventoryMoveListArticleLocally(rows, 1, 3, 3)) << "a row of another rayon";
    // Article 5 has rayon 0 and article 4 has rayon -1. Both count as having no rayon, so they
    // share a group and 5 may take the place of 4.
    EXPECT_TRUE(inventoryMoveListArticleLocally(rows, 5, 0, 4));
    EXPECT_EQ(idsOf(rows), (QList<std::int64_t>{1, 2, 3, 5, 4}));
}

TEST(InventoryReorderRules, ListGroupsFollowRunsAndARayonMoveRegroupsByRank)
{
    // Rayon 3 comes up twice, on either side of rayon 5. Groups follow neighbouring rows and not
    // distinct ids, so this page gives three: articles 1 and 2, article 3, then article 4.
    const QList<InventoryArticle> page{article(1, 3), article(2, 3), article(3, 5), article(4, 3)};
    InventoryRayonNames names;
    names.insert(5, QStringLiteral("  Listé  "));
    QList<InventoryRayon> rayons{rayon(3), rayon(5), rayon(7)};
    const QList<InventoryListGroup> groups = inventoryListGroups(page, rayons, names);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].articles.size(), 2);
    EXPECT_EQ(groups[1].rayonId, 5);
    EXPECT_EQ(groups[2].articles.size(), 1);
    EXPECT_EQ(groups[0].name, "R3");
    // With no rayon in the list the name is taken from the names map and trimmed. A negative id
    // reads as no rayon, and an id found in neither place is shown by its number.
    EXPECT_EQ(inventoryListGroupName(5, {}, names), QString::fromUtf8("Listé"));
    EXPECT_EQ(inventoryListGroupName(-2, {}, {}), "Sans rayon");
    EXPECT_EQ(inventoryListGroupName(8, {}, {}), "Rayon #8");

    // 5 before 3: the page is regrouped, the two runs of 3 become one; unknown rayons rank last.
    QList<InventoryArticle> rows = page;
    // Article 6 points to rayon 99, which is absent from the rayon list, and article 7 has no
    // rayon, which matches the virtual one appended below.
    rows.append(article(6, 99));
    rows.append(article(7, 0));
    rayons.append(rayon(0, 0, true));
    EXPECT_TRUE(inventoryMoveListRayonLocally(rayons, rows, 5, 3));
    // 5 takes the index of 3, so the ranks become 5, 3, 7, 0. The rows are then ordered by rank
    // and keep their relative order inside a rayon: 3, then 1, 2, 4, then 7 for rayon 0, and 6 at
    // the end.
    EXPECT_EQ(idsOf(rayons), (QList<std::int64_t>{5, 3, 7, 0}));
    EXPECT_EQ(idsOf(rows), (QList<std::int64_t>{3, 1, 2, 4, 7, 6}));
}

TEST(InventoryReorderRules, OrderFormsSendOnlyRealIds)
{
    const QList<InventoryRayon> page{rayon(12), rayon(0, 0, true), rayon(7, 12), rayon(30)};
    // Dropping the virtual rayon keeps the page order of the others, and the child 7 stays between
    // the two top-level rows.
    EXPECT_EQ(inventoryRayonOrderIds(page), (QList<std::int64_t>{12, 7, 30}));
    const P4VForm rayons = inventoryRayonOrderForm({12, 7, 30});
    // The number in each key is the id's position in the given list, counted from 0.
    EXPECT_EQ(rayons, (P4VForm{{"ids[0]", "12"}, {"ids[1]", "7"}, {"ids[2]", "30"}}));
    // The whole order travels as one JSON object, with the rayon id as key and the article ids in
    // their new order.
    EXPECT_EQ(inventoryArticleOrderForm(12, {5, 3, 9}, 7),
              (P4VForm{{"groups_json", R"({"12":[5,3,9]})"}, {"entreprise", "7"}}));
    // A negative rayon id is sent as 0, so it joins the same group as articles without a rayon.
    // Reading it with front() relies on groups_json being the first pair.
    EXPECT_EQ(inventoryArticleOrderForm(-4, {1, 2}, 7).front().second, R"({"0":[1,2]})");
}

TEST(InventoryReorderRules, StockColourColumnsAndSizes)
{
    // rgba() packs a colour as alpha, red, green, blue, so the expected values begin with FF for
    // full opacity.
    auto stock = [](const char *tone, std::int64_t count, const char *mode) {
        InventoryArticle a;
        a.stockClass = QLatin1String(tone);
        a.stock = count;
        a.stockMode = QLatin1String(mode);
        return inventoryArticleStockColor(a).rgba();
    };
    // A warning or danger tone settles the colour even with 5 in stock, and the tone is matched
    // without regard to case.
    EXPECT_EQ(stock("alert-warning", 5, "available"), 0xFFFF8903u);
    EXPECT_EQ(stock("ALERT-DANGER", 5, "available"), 0xFFFF4242u);
    // Under a success tone, a stock of 0 makes the mode decide: "today" gives the warning colour
    // and "indefinite" the danger one.
    EXPECT_EQ(stock("alert-success", 0, "today"), 0xFFFF8903u);
    EXPECT_EQ(stock("alert-success", 0, "indefinite"), 0xFFFF4242u);
    EXPECT_EQ(stock("alert-success", 3, "available"), 0xFF2DC702u);

    // A first width of 599 gives 2 columns however large the second value is here. At 700 the
    // second value matters, with the step from 4 to 5 columns exactly at 800.
    EXPECT_EQ(inventoryGridColumns(599, 1200), 2);
    EXPECT_EQ(inventoryGridColumns(700, 799), 4);
    EXPECT_EQ(inventoryGridColumns(700, 800), 5);
    EXPECT_EQ(inventoryGridCardHeight(inventoryGridCardWidth(100, 2)), 96);

    EXPECT_EQ(inventoryScreenCardHeight(std::nullopt, 900, 0), 880);
    // The height is held between a floor and the second argument: 100 is raised to 260, and 5000
    // is cut to 900 below. When the second argument is only 200, it lies under the floor and still
    // wins, and a NaN must not come through.
    EXPECT_EQ(inventoryScreenCardHeight(100.0, 900, 0), 260);
    EXPECT_EQ(inventoryScreenCardHeight(std::numeric_limits<double>::quiet_NaN(), 200, 0), 200) << "the screen wins";
    EXPECT_EQ(inventoryScreenCardHeight(5000.0, 900, 0), 900);

    const InventoryListColumns narrow = inventoryListColumns(500);
    // The table doesn't shrink to the 500 on offer; it stays at 770, wider than its room.
    EXPECT_EQ(narrow.table, 770);
    EXPECT_EQ(narrow.article, 220);
    const InventoryListColumns wide = inventoryListColumns(1070);
    // 1070 is 300 more than the narrow table. The article column takes 138 of that, 220 + 138 =
    // 358, and the other columns share the rest so that together they fill the width.
    EXPECT_DOUBLE_EQ(wide.article, 358);
    EXPECT_DOUBLE_EQ(wide.article + wide.price + wide.vat + wide.stock + wide.actions, 1070);
    const InventoryRayonsColumns rayonsTable = inventoryRayonsColumns(400);
    EXPECT_EQ(rayonsTable.table, 540);
    EXPECT_EQ(inventoryRayonColorLabel(QStringLiteral("second-bg")), QString::fromUtf8("Défaut"));
    EXPECT_EQ(inventoryRayonColorLabel(QStringLiteral("rouge-bg")), "Rouge");
}

// ---- The drag

class DragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        auto *column = new QVBoxLayout(window.get());
        for (int i = 0; i < 3; ++i) {
            auto *item = new QLabel(QStringLiteral("item %1").arg(i));
            item->setFixedHeight(60);
            column->addWidget(item);
            items.append(item);
        }
        // The hooks write to one log, so a test can compare the order of the calls and not just
        // their number. willAccept logs before it answers, which makes refused targets visible
        // too, and it turns away an item held over itself. mayStart logs nothing.
        InventoryDragHooks hooks;
        hooks.mayStart = [this](const QVariant &) { return !saving; };
        hooks.started = [this](const QVariant &v) { log << QStringLiteral("start %1").arg(v.toInt()); };
        hooks.willAccept = [this](const QVariant &c, const QVariant &t) {
            log << QStringLiteral("enter %1").arg(t.toInt());
            return c != t;
        };
        hooks.moved = [this](const QVariant &, const QVariant &t) { log << QStringLiteral("move %1").arg(t.toInt()); };
        hooks.left = [this](const QVariant &, const QVariant &t) { log << QStringLiteral("leave %1").arg(t.toInt()); };
        hooks.ended = [this] { log << QStringLiteral("end"); };
        // The controller reads the time through this lambda, so a test passes the long-press delay
        // by changing a number instead of waiting.
        drag = new InventoryDragController(hooks, window.get(), [this] { return now; });
        for (int i = 0; i < items.size(); ++i)
            drag->attach(items[i], i, true, true);
        // The events below carry global positions computed from the labels, so the labels must be
        // laid out on a shown window first.
        window->show();
        QTest::qWaitForWindowExposed(window.get());
    }
    void press(int item)
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(10, 10), items[item]->mapToGlobal(QPointF(10, 10)),
                          Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(items[item], &event);
    }
    void moveTo(int item, int dx = 0)
    {
        // A move has no button of its own but reports the left one as held, which is how Qt
        // describes a drag. dx gives a second move over the same label a different position.
        QMouseEvent event(QEvent::MouseMove, QPointF(10 + dx, 30), items[item]->mapToGlobal(QPointF(10 + dx, 30)),
                          Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(items[item], &event);
    }

    std::unique_ptr<QWidget> window;
    // The window owns the labels through its layout. These are plain pointers, so a test that
    // deletes a label must also take it out of the list.
    QList<QLabel *> items;
    InventoryDragController *drag = nullptr;
    qint64 now = 1000;
    bool saving = false;
    QStringList log;
};

TEST_F(DragTest, APressStartsADragAt500MsNotBefore)
{
    press(0);
    // One millisecond short of the delay. The timeout must then do nothing yet keep the press
    // pending, since one more millisecond starts the drag without a new press.
    now += 499;
    drag->pressTimeout();
    EXPECT_FALSE(drag->dragging());
    now += 1;
    drag->pressTimeout();
    ASSERT_TRUE(drag->dragging());
    ASSERT_NE(drag->dragImage(), nullptr);
    // The picture travels under the pointer; if it took mouse events itself, the labels beneath
    // would not get them.
    EXPECT_TRUE(drag->dragImage()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The first move onto a label enters it and only the next one inside it is logged as a move.
    // Going on to label 2 leaves label 1 first, and Esc leaves label 2 before the end is reported.
    moveTo(1);
    moveTo(1, 3);
    moveTo(2);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(drag->dragging());
    EXPECT_EQ(log, (QStringList{"start 0", "enter 1", "move 1", "leave 1", "enter 2", "leave 2", "end"}));
}

TEST_F(DragTest, EveryEndIsReportedOnceAndNoDragStartsWhileSaving)
{
    // The press is long enough at 600 ms, so only the mayStart hook can be what holds this drag
    // back.
    saving = true;
    press(0);
    now += 600;
    drag->pressTimeout();
    EXPECT_FALSE(drag->dragging());
    saving = false;

    // Release, Esc and focus loss together: one end.
    press(1);
    now += 600;
    drag->pressTimeout();
    ASSERT_TRUE(drag->dragging());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), items[1]->mapToGlobal(QPointF(1, 1)),
                        Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(items[1], &release);
    // The release has already ended the drag, so Esc and finish() must find nothing left to end.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    drag->finish();
    EXPECT_EQ(log.count(QStringLiteral("end")), 1);

    // The source deleted mid-drag (its list rebuilt): the drag ends.
    log.clear();
    press(2);
    now += 600;
    drag->pressTimeout();
    ASSERT_TRUE(drag->dragging());
    // takeLast() removes the pointer before the delete, so the list keeps no dangling entry. The
    // log then has no "leave" because no target had been entered.
    delete items.takeLast();
    EXPECT_FALSE(drag->dragging());
    EXPECT_EQ(log, (QStringList{"start 2", "end"}));
}

// ---- The articles page's posts

class ArticlesReorder : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        server.on("GET", "/inventory_articles.php", [this](const RecordedRequest &request) {
            // One address serves both lists, told apart by the mode parameter.
            const bool articles = request.query.queryItemValue(QStringLiteral("mode")) == QLatin1String("articles");
            return FakeResponse::json(articles ? articlesAnswer : rayonsAnswer);
        });
        // The handlers read the reply when a request comes in, so a test can change reorderReply
        // between two drags.
        ajax[QStringLiteral("ajax_rayon_reorder.php")] = [this](const RecordedRequest &) { return FakeResponse::json(reorderReply); };
        ajax[QStringLiteral("ajax_article_reorder_by_rayon.php")] = [this](const RecordedRequest &) {
            return FakeResponse::json(reorderReply);
        };
        // The 7 given here is what the posts are later expected to carry as entreprise.
        state = std::make_unique<InventoryArticlesSiteTabState>(client, 7);
    }
    QString form(const QString &handler, const char *key) const
    {
        // Reads the latest call to the handler, so at least one must have been recorded.
        return formField(ajaxCalls(handler).last().body, QLatin1String(key));
    }

    // Three siblings at the top, then 41 as a child of 12. The fake server answers with this same
    // order even after an accepted post, so a reload shows up as 12, 7, 30, 41.
    QByteArray rayonsAnswer = R"({"ok":true,"rayons":[{"id":12,"nom":"Pizzas","parent_id":0},{"id":7,"nom":"Burgers","parent_id":0},
        {"id":30,"nom":"Desserts","parent_id":0},{"id":41,"nom":"Sous","parent_id":12}]})";
    QByteArray articlesAnswer = R"({"ok":true,"articles":[{"id":5,"nom":"Margherita","rayon1":12},
        {"id":3,"nom":"Reine","rayon1":12},{"id":9,"nom":"Calzone","rayon1":12}]})";
    QByteArray reorderReply = R"({"success":true})";
    std::unique_ptr<InventoryArticlesSiteTabState> state;
};

TEST_F(ArticlesReorder, RayonDragPostsTheSiblingsOnceAndARefusalBringsTheServerOrderBack)
{
    runTask(state->loadRayons());
    ASSERT_EQ(state->fields().rayons.size(), 4);
    state->rayonDragStarted(30);
    EXPECT_FALSE(state->rayonDragEnter(30, 30));
    // The list changes while the pointer is still over the target: 30 takes index 0 at once. The
    // end of the drag only has to post the order already shown.
    EXPECT_TRUE(state->rayonDragEnter(30, 12));
    state->rayonDragEnter(30, 41); // another parent: refused by the move, nothing changes
    EXPECT_EQ(idsOf(state->fields().rayons), (QList<std::int64_t>{30, 12, 7, 41}));
    runTask(state->finishRayonDrag());
    runTask(state->finishRayonDrag()); // a second end report sends nothing
    ASSERT_EQ(ajaxCalls(QStringLiteral("ajax_rayon_reorder.php")).size(), 1);
    EXPECT_EQ(form(QStringLiteral("ajax_rayon_reorder.php"), "ids[0]"), "30");
    // The siblings go out as 30, 12, 7, which puts 7 at position 2.
    EXPECT_EQ(form(QStringLiteral("ajax_rayon_reorder.php"), "ids[2]"), "7");
    // The rayon order is sent without entreprise, unlike the article order, which carries it.
    EXPECT_FALSE(ajaxCalls(QStringLiteral("ajax_rayon_reorder.php")).last().body.contains("entreprise"));
    EXPECT_FALSE(state->fields().savingRayonOrder);

    QStringList notices;
    QObject::connect(state.get(), &InventoryArticlesSiteTabState::notice, [&](const QString &m) { notices << m; });
    reorderReply = R"({"success":false,"message":"Ordre refusé"})";
    // 7 onto 30 is a real move between siblings, so there is an order to post. The server's own
    // message is then passed on as the notice.
    state->rayonDragStarted(7);
    state->rayonDragEnter(7, 30);
    runTask(state->finishRayonDrag());
    EXPECT_EQ(notices, QStringList{"Ordre refusé"});
    EXPECT_EQ(idsOf(state->fields().rayons), (QList<std::int64_t>{12, 7, 30, 41})) << "the server's order";

    // Released before any move: nothing is sent.
    const qsizetype posts = ajaxCalls(QStringLiteral("ajax_rayon_reorder.php")).size();
    state->rayonDragStarted(7);
    runTask(state->finishRayonDrag());
    EXPECT_EQ(ajaxCalls(QStringLiteral("ajax_rayon_reorder.php")).size(), posts);
}

TEST_F(ArticlesReorder, ArticleDragPostsTheOpenedRayonsGroupsJson)
{
    runTask(state->loadRayons());
    runTask(state->openRayon(state->fields().rayons[0]));
    ASSERT_EQ(state->fields().articles.size(), 3);
    // The argument is the rayon that holds the articles, not the article being dragged.
    state->articleDragStarted(12);
    EXPECT_TRUE(state->articleDragEnter(9, 5));
    EXPECT_EQ(idsOf(state->fields().articles), (QList<std::int64_t>{9, 5, 3}));
    runTask(state->finishArticleDrag());
    EXPECT_EQ(form(QStringLiteral("ajax_article_reorder_by_rayon.php"), "groups_json"), R"({"12":[9,5,3]})");
    EXPECT_EQ(form(QStringLiteral("ajax_article_reorder_by_rayon.php"), "entreprise"), "7");

    // While a post runs no drop is taken.
    state->update([](InventoryArticlesSiteFields &f) { f.savingArticleOrder = true; });
    EXPECT_FALSE(state->articleDragEnter(5, 3));
}

TEST_F(ArticlesReorder, ASecondDuplicateOrDeleteDuringItsCallIsIgnored)
{
    int duplicates = 0;
    ajax[QStringLiteral("ajax_article_duplicate.php")] = [&](const RecordedRequest &) {
        ++duplicates;
        FakeResponse slow = FakeResponse::json(R"({"success":true})");
        // Holding the answer back for 150 ms keeps the first call open while the second one is
        // tried.
        slow.delayHeadMs = 150;
        return slow;
    };
    runTask(state->loadRayons());
    const InventoryArticle margherita = article(5, 12);
    // The task is kept and not waited for. The call is already marked as running before anything
    // waits on it, which is what lets the second one be turned away.
    auto first = state->duplicateArticle(margherita);
    EXPECT_TRUE(state->articleActionRunning(5));
    runTask(state->duplicateArticle(margherita));
    // Only once the first call has ended is the article free again, so this wait must come before
    // the count and the flag are checked.
    runTask(std::move(first));
    EXPECT_EQ(duplicates, 1);
    EXPECT_FALSE(state->articleActionRunning(5));
    EXPECT_EQ(form(QStringLiteral("ajax_article_duplicate.php"), "entreprise"), "7");
}

TEST_F(ArticlesReorder, ListRowsReorderInsideTheirRayonAndARefusalReloadsThePage)
{
    // The rows arrive as HTML inside the JSON, with the article and rayon ids in data attributes.
    // The third row has rayon -1, and the drag below passes it as 0.
    ajax[QStringLiteral("ajax_articles_list.php")] = [](const RecordedRequest &) {
        return answer("{'success':true,'html':'"
                      "<tr class=\\'article-draggable-row\\' data-article-id=\\'5\\' data-rayon-id=\\'12\\'><td><span class=\\'second fs-13\\'>A</span></td></tr>"
                      "<tr class=\\'article-draggable-row\\' data-article-id=\\'3\\' data-rayon-id=\\'12\\'><td><span class=\\'second fs-13\\'>B</span></td></tr>"
                      "<tr class=\\'article-draggable-row\\' data-article-id=\\'8\\' data-rayon-id=\\'-1\\'><td><span class=\\'second fs-13\\'>C</span></td></tr>'}");
    };
    runTask(state->loadRayons());
    runTask(state->openListView());
    ASSERT_EQ(idsOf(state->fields().listArticles), (QList<std::int64_t>{5, 3, 8}));
    state->articleDragStarted(12);
    EXPECT_FALSE(state->listArticleDragEnter(5, 12, 8, 0)) << "a row of another rayon";
    EXPECT_TRUE(state->listArticleDragEnter(3, 12, 5, 12));
    EXPECT_EQ(idsOf(state->fields().listArticles), (QList<std::int64_t>{3, 5, 8}));
    runTask(state->finishListArticleDrag());
    // Only the rows of the carried rayon are posted: article 8 is on the page but not in the
    // group.
    EXPECT_EQ(form(QStringLiteral("ajax_article_reorder_by_rayon.php"), "groups_json"), R"({"12":[3,5]})");

    QStringList notices;
    QObject::connect(state.get(), &InventoryArticlesSiteTabState::notice, [&](const QString &m) { notices << m; });
    // This refusal has no message, so the notice falls back to the page's own text.
    reorderReply = R"({"success":false})";
    state->articleDragStarted(12);
    state->listArticleDragEnter(5, 12, 3, 12);
    runTask(state->finishListArticleDrag());
    EXPECT_EQ(notices, QStringList{"Impossible de sauvegarder les articles."});
    EXPECT_EQ(idsOf(state->fields().listArticles), (QList<std::int64_t>{5, 3, 8})) << "the page again";
    // A failed post must clear these as well. While savingArticleOrder is set, entering a target
    // is refused, so a flag left behind would block later drags.
    EXPECT_FALSE(state->fields().savingArticleOrder);
    EXPECT_FALSE(state->fields().listDragRayonId.has_value());
}

// ---- The rayons page

class RayonsReorder : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        ajax[QStringLiteral("ajax_rayons_list.php")] = [this](const RecordedRequest &) {
            // pages is a queue with one scripted answer for each load. When it is empty the
            // default page is sent without delay.
            FakeResponse reply = FakeResponse::json(pages.value(0, page));
            if (!pages.isEmpty()) {
                // The delay is read before either list loses its first entry, which keeps answers
                // and delays paired. An empty delays list gives 0.
                reply.delayHeadMs = delays.value(0);
                pages.removeFirst();
                if (!delays.isEmpty())
                    delays.removeFirst();
            }
            return reply;
        };
        ajax[QStringLiteral("ajax_rayon_reorder.php")] = [this](const RecordedRequest &) { return FakeResponse::json(reorderReply); };
        ajax[QStringLiteral("ajax_rayon_delete.php")] = [](const RecordedRequest &) { return FakeResponse::json("{}"); };
        state = std::make_unique<InventoryRayonsTabState>(client, 7);
    }

    // The virtual rayon sits at index 1 and rayon 7 at index 2, which the deletions below count
    // on; 50 is a child of 12.
    QByteArray page = R"({"success":true,"rayons":[{"id":12,"nom":"A","parent_id":0},{"id":0,"nom":"Sans rayon","is_virtual":true},
        {"id":7,"nom":"B","parent_id":0},{"id":30,"nom":"C","parent_id":0},{"id":50,"nom":"D","parent_id":12}]})";
    QList<QByteArray> pages;
    QList<int> delays;
    QByteArray reorderReply = R"({"success":true})";
    std::unique_ptr<InventoryRayonsTabState> state;
};

TEST_F(RayonsReorder, TheWholePageIsPostedAndReloadedAndARefusalShowsANotice)
{
    runTask(state->loadPage(1));
    state->dragStarted();
    EXPECT_FALSE(state->dragEnter(12, 50)) << "another parent";
    EXPECT_TRUE(state->dragEnter(30, 12));
    runTask(state->finishRayonDrag());
    const QByteArray sent = ajaxCalls(QStringLiteral("ajax_rayon_reorder.php")).last().body;
    // Three separators mean four pairs. After the move the page reads 30, 12, 0, 7, 50, and
    // leaving out the virtual row puts the child 50 at position 3.
    EXPECT_EQ(sent.count('&'), 3) << "every real row of the page, none virtual";
    EXPECT_EQ(formField(sent, QStringLiteral("ids[0]")), "30");
    EXPECT_EQ(formField(sent, QStringLiteral("ids[3]")), "50");
    EXPECT_EQ(ajaxCalls(QStringLiteral("ajax_rayons_list.php")).size(), 2) << "reloaded";

    QStringList notices;
    QObject::connect(state.get(), &InventoryRayonsTabState::notice, [&](const QString &m) { notices << m; });
    reorderReply = R"({"success":false})";
    state->dragStarted();
    state->dragEnter(7, 12);
    runTask(state->finishRayonDrag());
    EXPECT_EQ(notices, QStringList{"Impossible de sauvegarder les rayons."});
    // The local move had put 7 first, so finding 12 here shows that the page was loaded again.
    EXPECT_EQ(state->fields().rayons[0].id, 12) << "the server's order back";
    EXPECT_FALSE(state->fields().savingRayonOrder);

    runTask(state->deleteRayon(state->fields().rayons[1]));
    EXPECT_TRUE(ajaxCalls(QStringLiteral("ajax_rayon_delete.php")).isEmpty()) << "the virtual rayon";
    runTask(state->deleteRayon(state->fields().rayons[2]));
    // Both values are 7 for different reasons: id is the deleted rayon, entreprise the number
    // given to the state.
    const QUrlQuery deleted(QString::fromUtf8(ajaxCalls(QStringLiteral("ajax_rayon_delete.php")).last().body));
    EXPECT_EQ(deleted.queryItemValue(QStringLiteral("id")), "7");
    EXPECT_EQ(deleted.queryItemValue(QStringLiteral("entreprise")), "7");
}

TEST_F(RayonsReorder, OnlyTheLatestPageLoadIsApplied)
{
    pages = {R"({"success":true,"rayons":[{"id":1,"nom":"Ancienne"}]})", R"({"success":true,"rayons":[{"id":2,"nom":"Récente"}]})"};
    // Answers are handed out in the order of the requests, so the first load gets the older rows
    // after 300 ms and the second gets its rows at once.
    delays = {300, 0};
    auto older = state->loadPage(1, true);
    runTask(state->loadPage(1, true));
    // Waiting for the older load to end is the point of the test: its answer has to arrive late
    // and be dropped, not merely be still on its way.
    runTask(std::move(older));
    ASSERT_EQ(state->fields().rayons.size(), 1);
    EXPECT_EQ(state->fields().rayons[0].nom, QString::fromUtf8("Récente"));
    // The flag must be down even though the last load to finish was the outdated one.
    EXPECT_FALSE(state->fields().loading);
}

} // namespace
