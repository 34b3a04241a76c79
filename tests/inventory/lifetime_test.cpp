// The catalogue editors when their window goes first (the shell closed by a logout or a switch)
// while a request waits: the answers then arrive to nobody. Run under AddressSanitizer in CI.
#include "editor_test_support.h"

#include <QLineEdit>

#include "inventory/article_editor.h"
#include "inventory/option_editor.h"
#include "inventory/options_tab.h"
#include "inventory/rayon_editor.h"

using namespace p4v::test;

namespace {

// Each test follows the same path: bring a request to the point where the server holds its answer,
// destroy the window, then release the answer and let the event loop run. The responders are kept
// by the test, so it alone decides when the answer comes.
class InventoryEditorLifetime : public EditorTest {
protected:
    void SetUp() override
    {
        // The base goes first because the handlers below are added to the server and map it
        // prepares.
        EditorTest::SetUp();
        ajax[QStringLiteral("ajax_option_groups_values.php")] = [](const RecordedRequest &) { return answer("{'groups':[]}"); };
        ajax[QStringLiteral("ajax_article_get.php")] = [](const RecordedRequest &) { return answer("{'article':{'id':9,'nom':'Burger'}}"); };
        ajax[QStringLiteral("ajax_rayon_get.php")] = [](const RecordedRequest &) { return answer("{'rayon':{'id':12}}"); };
        server.onJson("GET", "/settings.php", R"({"ok":true,"zones":[]})");
        server.onJson("GET", "/virtual_restaurants.php", R"({"ok":true,"items":[]})");
        // "configured" must be true and a product must be listed, because the kiosk test waits for
        // the first and picks "Smash" from the second.
        server.onJson("GET", "/inventory_quivane.php",
                      R"({"ok":true,"configured":true,"product_id":"","products":[{"id":"q1","name":"Smash"}]})");
    }
    // Every POST of the back office waits until the test answers it.
    void holdPosts()
    {
        // This takes over the POST route from the ajax map, while GET requests still reach the map
        // and let the editors load. Only the latest responder is kept, so a test should have one
        // POST waiting at a time.
        server.onDeferred("POST", "/admin/ajax.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = std::move(responder); });
    }
    void dropWindowThenAnswer(const std::shared_ptr<Responder> &responder, const char *json)
    {
        // The order matters: the window must be gone before the answer is sent, or the editor
        // would still be there to receive it.
        window.reset();
        // Objects given to deleteLater() normally wait for the event loop. Sending their
        // DeferredDelete events now destroys them before the answer comes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_NE(responder, nullptr);
        responder->respond(FakeResponse::json(json));
        QTest::qWait(100);
        // The opening coroutine must still finish after its window has gone, and must report
        // false, even when the server's answer says the save succeeded.
        ASSERT_TRUE(waitFor([&] { return result().has_value(); }));
        EXPECT_FALSE(*result());
    }
    InventoryArticle article() const
    {
        InventoryArticle a;
        a.id = 9;
        return a;
    }

    std::shared_ptr<Responder> held;
};

TEST_F(InventoryEditorLifetime, ArticleSavePendingWhenTheWindowGoes)
{
    holdPosts();
    start(openInventoryArticleEditor(window.get(), client, 7, article(), {}, 0, picker()));
    InventoryArticleEditor *editor = nullptr;
    // The editor isn't necessarily there as soon as the opening starts, so the condition looks
    // again on each try and keeps the pointer it finds.
    ASSERT_TRUE(waitFor([&] { return (editor = window->findChild<InventoryArticleEditor *>()) != nullptr; }));
    editor->save();
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    dropWindowThenAnswer(held, R"({"success":true})");
}

TEST_F(InventoryEditorLifetime, ArticleReadPendingWhenTheWindowGoes)
{
    std::shared_ptr<Responder> read;
    // This replaces the map for every GET of the back office. Just the article read is held; the
    // others get an empty group list at once, so they don't keep the editor waiting.
    server.onDeferred("GET", "/admin/ajax.php", [&](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
        if (request.query.queryItemValue(QStringLiteral("f")) == QLatin1String("ajax_article_get.php"))
            read = std::move(responder);
        else
            responder->respond(answer("{'groups':[]}"));
    });
    start(openInventoryArticleEditor(window.get(), client, 7, article(), {}, 0, picker()));
    ASSERT_TRUE(waitFor([&] { return read != nullptr; }));
    dropWindowThenAnswer(read, R"({"article":{"id":9}})");
}

TEST_F(InventoryEditorLifetime, KioskSavePendingWhenTheWindowGoes)
{
    std::shared_ptr<Responder> kiosk;
    server.onDeferred("POST", "/inventory_quivane.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { kiosk = std::move(responder); });
    start(openInventoryArticleEditor(window.get(), client, 7, article(), {}, 0, picker()));
    InventoryArticleEditor *editor = nullptr;
    // The product can be picked only once the kiosk settings have arrived, so finding the editor
    // isn't enough.
    ASSERT_TRUE(waitFor([&] {
        editor = window->findChild<InventoryArticleEditor *>();
        return editor && editor->fields().quivaneConfigured;
    }));
    // Picking the product sends the POST by itself, with no call to save(). It goes to a route of
    // its own, which is why holdPosts() isn't used here.
    pick(editor, QStringLiteral("Article Quivane lié"), QStringLiteral("Smash"));
    ASSERT_TRUE(waitFor([&] { return kiosk != nullptr; }));
    dropWindowThenAnswer(kiosk, R"({"ok":true})");
}

TEST_F(InventoryEditorLifetime, RayonSavePendingWhenTheWindowGoes)
{
    holdPosts();
    InventoryRayon rayon;
    rayon.id = 12;
    rayon.nom = QStringLiteral("Pizzas");
    // The rayon is handed over by value with its id and name, and the read that follows is
    // answered by the SetUp handler for the same id, 12.
    start(openInventoryRayonEditor(window.get(), client, 7, rayon, {}, picker()));
    InventoryRayonEditor *editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = window->findChild<InventoryRayonEditor *>()) != nullptr; }));
    editor->save();
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    dropWindowThenAnswer(held, R"({"success":true})");
}

// Here no save request is waiting: save() is called while the list of stores is still on its way,
// and has to wait for it before sending anything.
TEST_F(InventoryEditorLifetime, OptionSaveWaitingForTheStoresWhenTheWindowGoes)
{
    std::shared_ptr<Responder> stores;
    server.onDeferred("GET", "/virtual_restaurants.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { stores = std::move(responder); });
    InventoryOptionGroup group;
    group.id = 5;
    group.nom = QStringLiteral("Sauces");
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing because its closure is a temporary that dies at the end of this
    // statement, while the coroutine lives on. Parameters taken by value are kept in the
    // coroutine's own frame, and the shared flag outlives whichever side ends first.
    [](QCoro::Task<std::optional<std::int64_t>> opening, std::shared_ptr<bool> out) -> QCoro::Task<> {
        co_await std::move(opening);
        *out = true;
    }(openInventoryOptionEditor(window.get(), client, std::nullopt, 5, {group}), done);
    InventoryOptionEditor *editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = window->findChild<InventoryOptionEditor *>()) != nullptr && stores; }));
    editor->nameField()->setText(QStringLiteral("Ail"));
    editor->save();
    // Proves that the save has begun and is waiting, since the stores are still unanswered;
    // without this the empty call list at the end would prove little.
    ASSERT_TRUE(editor->saving());
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    stores->respond(FakeResponse::json(R"({"ok":true,"items":[]})"));
    ASSERT_TRUE(waitFor([&] { return *done; }));
    EXPECT_TRUE(ajaxCalls(QStringLiteral("ajax_option_save.php")).isEmpty()) << "a save whose panel went sends nothing";
}

TEST_F(InventoryEditorLifetime, OptionOrderPendingWhenThePageGoes)
{
    // Replaces the empty list from SetUp, before the page is created, as an order needs at least
    // two groups.
    ajax[QStringLiteral("ajax_option_groups_values.php")] = [](const RecordedRequest &) {
        return answer("{'groups':[{'id':5,'nom':'Sauces'},{'id':6,'nom':'Cuisson'}]}");
    };
    ajax[QStringLiteral("ajax_options_list.php")] = [](const RecordedRequest &) { return answer("{'html':''}"); };
    holdPosts();
    auto *page = new InventoryOptionsTab(client, window.get());
    // Waiting for both groups makes sure the order is changed on a loaded page.
    ASSERT_TRUE(waitFor([&] { return !page->loading() && page->groupNames().size() == 2; }));
    page->state()->saveOrder(6, true, 5);
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A refusal is sent, so the error path too runs with no page left to show the message.
    held->respond(FakeResponse::json(R"({"success":false,"message":"non"})"));
    // There is no result to check here; the wait gives the late answer time to be handled, and the
    // test passes if nothing touches the destroyed page.
    QTest::qWait(100);
}

} // namespace
