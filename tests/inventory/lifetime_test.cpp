// The catalogue editors when their window goes first (the shell closed by a logout or a switch)
// while a request waits: the answers then arrive to nobody. Run under AddressSanitizer in CI.
#include "editor_test_support.h"

#include "inventory/article_editor.h"
#include "inventory/rayon_editor.h"

using namespace p4v::test;

namespace {

class InventoryEditorLifetime : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ajax[QStringLiteral("ajax_option_groups_values.php")] = [](const RecordedRequest &) { return answer("{'groups':[]}"); };
        ajax[QStringLiteral("ajax_article_get.php")] = [](const RecordedRequest &) { return answer("{'article':{'id':9,'nom':'Burger'}}"); };
        ajax[QStringLiteral("ajax_rayon_get.php")] = [](const RecordedRequest &) { return answer("{'rayon':{'id':12}}"); };
        server.onJson("GET", "/settings.php", R"({"ok":true,"zones":[]})");
        server.onJson("GET", "/virtual_restaurants.php", R"({"ok":true,"items":[]})");
        server.onJson("GET", "/inventory_quivane.php",
                      R"({"ok":true,"configured":true,"product_id":"","products":[{"id":"q1","name":"Smash"}]})");
    }
    // Every POST of the back office waits until the test answers it.
    void holdPosts()
    {
        server.onDeferred("POST", "/admin/ajax.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = std::move(responder); });
    }
    void dropWindowThenAnswer(const std::shared_ptr<Responder> &responder, const char *json)
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_NE(responder, nullptr);
        responder->respond(FakeResponse::json(json));
        QTest::qWait(100);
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
    ASSERT_TRUE(waitFor([&] { return (editor = window->findChild<InventoryArticleEditor *>()) != nullptr; }));
    editor->save();
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    dropWindowThenAnswer(held, R"({"success":true})");
}

TEST_F(InventoryEditorLifetime, ArticleReadPendingWhenTheWindowGoes)
{
    std::shared_ptr<Responder> read;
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
    ASSERT_TRUE(waitFor([&] {
        editor = window->findChild<InventoryArticleEditor *>();
        return editor && editor->fields().quivaneConfigured;
    }));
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
    start(openInventoryRayonEditor(window.get(), client, 7, rayon, {}, picker()));
    InventoryRayonEditor *editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = window->findChild<InventoryRayonEditor *>()) != nullptr; }));
    editor->save();
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    dropWindowThenAnswer(held, R"({"success":true})");
}

} // namespace
