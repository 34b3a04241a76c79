// The article and rayon editors against the fake server: what they open with, what their saves
// send, refusals that keep the panel open, the kiosk and Uber Eats links, and the side panel.
#include "editor_test_support.h"

#include "core/page_title.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPlainTextEdit>

#include "core/theme.h"
#include "inventory/article_editor.h"
#include "inventory/delivery_links_section.h"
#include "inventory/inventory_modal_kit.h"
#include "inventory/rayon_editor.h"
#include "inventory/rayon_photo_fields.h"

using namespace p4v::test;

namespace {

// Drives the article editor, the rayon editor and the side panel through their own widgets and
// checks the forms they post. The fixtures' SetUp gives each endpoint a default reply, and a test
// replaces the reply it cares about. Replies to reads have to be replaced before the editor opens,
// replies to saves before the click. An open() helper starts the coroutine that shows the panel
// and waits for the editor widget. After that result() stays empty while the panel is open and
// holds true after a save or false after a cancel or a failed read.
const char *const kGroups = "{'success':true,'groups':[{'id':100,'nom':'Cuisson'},{'id':101,'nom':'Sauce'}]}";
// The stored link names product "old", which the menu served for s1 does not list, so tests can
// tell a stored link from one found on the menu. The article uses rayon 12, option 100 and zone 2,
// ids that also exist in the lists served or passed beside it.
const char *const kArticle = "{'success':true,'article':{'id':9,'uuid':'u-9','nom':'Burger','prix':'12.50','tva':'10',"
                             "'image':'images/burger.png','stock':1,'rayon1':12,'option1':100,'couleur':'orange-bg',"
                             "'preparation_zone_ids':[2]},"
                             "'links':[{'brand_uuid':'s1','product_id':'old','product_nom':'Ancien burger'}]}";

InventoryRayon namedRayon(std::int64_t id, const char *name)
{
    InventoryRayon rayon;
    rayon.id = id;
    rayon.nom = QString::fromUtf8(name);
    return rayon;
}

class ArticleEditorTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ajax[QStringLiteral("ajax_option_groups_values.php")] = [](const RecordedRequest &) { return answer(kGroups); };
        ajax[QStringLiteral("ajax_article_get.php")] = [](const RecordedRequest &) { return answer(kArticle); };
        ajax[QStringLiteral("ajax_article_save.php")] = [](const RecordedRequest &) { return answer("{'success':true}"); };
        // Only s1 has a menu. Another store's request is refused, so one editor holds both a store
        // that loaded and one that did not. The product with an empty id is there as an entry that
        // cannot be linked.
        ajax[QStringLiteral("ajax_uber_brand_products.php")] = [](const RecordedRequest &request) {
            return request.query.queryItemValue(QStringLiteral("brand_uuid")) == QLatin1String("s1")
                       ? answer("{'success':true,'products':[{'id':'p1','nom':'Smash'},{'id':'','nom':'Sans id'}]}")
                       : answer("{'success':false,'message':'Marque inconnue'}");
        };
        // The article already holds zone 2 ("Froid"), so a click on "Grill" adds zone 1 to a list
        // that is not empty.
        server.onJson("GET", "/settings.php", R"({"ok":true,"zones":[{"id":1,"name":"Grill"},{"id":2,"name":"Froid"}]})");
        // The name of s2 is a single blank, which makes the editor fall back to a general label,
        // and d1 belongs to another platform and must not appear among the Uber stores.
        server.onJson("GET", "/virtual_restaurants.php",
                      R"({"ok":true,"items":[{"uuid":"s1","name":"Bastille","platform":"uber"},)"
                      R"({"uuid":"s2","name":" ","platform":"uber"},{"uuid":"d1","name":"Deliveroo","platform":"deliveroo"}]})");
        // The read and the save share one path and are registered by HTTP method, so a test can
        // make the POST fail while the GET still works.
        server.onJson("GET", "/inventory_quivane.php",
                      R"({"ok":true,"configured":true,"product_id":"q1","products":[{"id":"q1","name":"Smash","category":"Burgers"},)"
                      R"({"id":"q2","name":"Veggie","category":"Burgers"}]})");
        server.onJson("POST", "/inventory_quivane.php", R"({"ok":true})");
    }

    // GoogleTest's ASSERT macros need a function returning void, so this one uses EXPECT and
    // returns null when the editor does not appear in time. Callers have to check the pointer
    // before they use it.
    InventoryArticleEditor *open(std::optional<InventoryArticle> article, std::int64_t openedRayon = 0)
    {
        const QList<InventoryRayon> rayons{namedRayon(12, "Pizzas"), namedRayon(14, "Desserts")};
        start(openInventoryArticleEditor(window.get(), client, 7, article, rayons, openedRayon, picker()));
        InventoryArticleEditor *editor = nullptr;
        // The condition also assigns: each poll stores what findChild returns, so editor is set as
        // soon as the wait succeeds.
        EXPECT_TRUE(waitFor([&] { return (editor = window->findChild<InventoryArticleEditor *>()) != nullptr; }));
        return editor;
    }
    // Carries nothing but the id. Whatever else the editor shows for this article, such as the
    // name "Burger", therefore comes from the ajax_article_get.php reply and not from the list.
    static InventoryArticle listed(std::int64_t id)
    {
        InventoryArticle article;
        article.id = id;
        return article;
    }
    // Returns once one more save request has reached the server, which is before the editor has
    // handled the reply. A test that checks the outcome has to wait for saving() to turn false or
    // for result() to be filled. The count is taken before the click, so the helper works for
    // second and third saves too.
    void save(InventoryArticleEditor *editor)
    {
        const int before = ajaxCalls(QStringLiteral("ajax_article_save.php")).size();
        click(named(editor, editor->fields().isNew() ? QStringLiteral("Ajouter") : QStringLiteral("Modifier")));
        ASSERT_TRUE(waitFor([&] { return ajaxCalls(QStringLiteral("ajax_article_save.php")).size() == before + 1; }));
    }
};

TEST_F(ArticleEditorTest, NewArticleSendsEmptySlotsAndNoZonesWhenZonesFailed)
{
    // Replaced before open(), because the zones are read while the editor opens.
    server.onJson("GET", "/settings.php", R"({"ok":false,"message":"non"})", 500);
    InventoryArticleEditor *editor = open(std::nullopt, 12);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(named(editor, QStringLiteral("Zones de préparation")), nullptr);
    EXPECT_EQ(named(editor, QStringLiteral("Article Quivane lié")), nullptr) << "no kiosk block for a new article";
    // A new article has no id yet to ask the kiosk link for, so the request itself must be
    // missing, not just the block.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/inventory_quivane.php")).isEmpty());
    EXPECT_EQ(editor->priceField()->text(), "0.00");
    ASSERT_TRUE(waitFor([&] { return !editor->uberLoading(); }));
    // Emptied first, so that the uuid found afterwards can only come from the click on "copier".
    QGuiApplication::clipboard()->clear();
    click(named(editor, QStringLiteral("copier")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), editor->fields().uuid);
    typeText(editor->nameField(), QStringLiteral("Tarte"));
    save(editor);
    const QUrlQuery form = lastForm(QStringLiteral("ajax_article_save.php"));
    EXPECT_EQ(value(form, "id"), "");
    EXPECT_EQ(value(form, "nom"), "Tarte");
    EXPECT_EQ(value(form, "prix"), "0.00");
    // The test never touches the VAT field: "20" is what a new article starts with.
    EXPECT_EQ(value(form, "tva"), "20");
    EXPECT_EQ(value(form, "uuid"), editor->fields().uuid);
    EXPECT_EQ(value(form, "rayon1"), "12") << "the rayon open on the page";
    EXPECT_EQ(value(form, "rayon2"), "");
    EXPECT_EQ(value(form, "option1"), "");
    EXPECT_EQ(value(form, "couleur"), "");
    // value() gives "<absent>" for a field that is not in the form, as against "" for one sent
    // empty. When the zones could not be read the field is left out, which is different from
    // sending an empty list.
    EXPECT_EQ(value(form, "preparation_zone_ids"), "<absent>");
    EXPECT_EQ(value(form, "virtual_links_json"), "[]");
    EXPECT_EQ(value(form, "article_dispo_mode"), "available");
    EXPECT_EQ(value(form, "entreprise"), "7");
    ASSERT_TRUE(waitFor([&] { return result().has_value(); }));
    EXPECT_TRUE(*result());
}

TEST_F(ArticleEditorTest, PickedPhotoArrivesByteIdentical)
{
    // A picture whose base64 holds "+" and "/": neither may change on the way.
    QByteArray bytes;
    QString path;
    // Tries small pictures until the encoded file holds both characters. The search runs on the
    // file's real bytes because the PNG encoder decides them, so the right pixels cannot simply be
    // written down here.
    for (int seed = 0; seed < 500; ++seed) {
        QImage image(3, 2, QImage::Format_ARGB32);
        // Walks the 3 by 2 picture row by row: i = 4 is column 4 % 3 = 1, row 4 / 3 = 1. The seed
        // shifts the colours, so with seed 0 and i = 1 the pixel is (91, 17, 1).
        for (int i = 0; i < 6; ++i)
            image.setPixel(i % 3, i / 3, qRgba((seed * 37 + i * 91) % 256, (seed * 53 + i * 17) % 256, (seed * 11 + i) % 256, 255));
        path = pictureFile(QStringLiteral("Photo%1.PNG").arg(seed), image);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
        if (bytes.toBase64().contains('+') && bytes.toBase64().contains('/'))
            break;
    }
    // If no seed matched, bytes still holds the last picture tried. The test stops here in that
    // case, since the check for "%2B" at the end needs a "+" to escape.
    ASSERT_TRUE(bytes.toBase64().contains('+'));
    files.answer = path;

    InventoryArticleEditor *editor = open(listed(9));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameField()->text(), "Burger");
    click(named(editor, QStringLiteral("Choisir une photo")));
    // The photo is read after the click returns, so the test waits for the data URL to arrive in
    // the fields before it saves.
    ASSERT_TRUE(waitFor([&] { return editor->fields().image.startsWith(QLatin1String("data:image/png;base64,")); }));
    EXPECT_EQ(files.openCalls.size(), 1);
    ASSERT_TRUE(waitFor([&] { return !editor->uberLoading(); }));
    save(editor);
    const QString image = value(lastForm(QStringLiteral("ajax_article_save.php")), "image");
    ASSERT_TRUE(image.startsWith(QLatin1String("data:image/png;base64,")));
    // The prefix "data:image/png;base64," is 22 characters long, and what follows it must decode
    // to exactly the file on disk. An editor that decoded the picture and encoded it again could
    // fail here even with the same pixels.
    EXPECT_EQ(QByteArray::fromBase64(image.mid(22).toLatin1()), bytes);
    // Looks at the raw body because QUrlQuery leaves a bare "+" alone, while form decoding on a
    // server reads it as a space. The parsed value above would look right even if the "+" had been
    // sent unescaped.
    EXPECT_TRUE(ajaxCalls(QStringLiteral("ajax_article_save.php")).last().body.contains("%2B"));
}

TEST_F(ArticleEditorTest, ExistingArticleSavesItsSlotsZonesAndLinks)
{
    InventoryArticleEditor *editor = open(listed(9));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitFor([&] { return !editor->uberLoading(); }));
    EXPECT_TRUE(showsText(editor, QStringLiteral("Rayon 1"), QString::fromUtf8("Pizzas")));
    pick(editor, QStringLiteral("Rayon 3"), QStringLiteral("Pizzas")); // moves it out of "Rayon 1"
    // The option slots follow the same rule as the rayon slots. "Cuisson" is option 100, stored in
    // slot 1, so choosing it in slot 4 empties slot 1, which the form shows below as option1 ""
    // and option4 "100".
    pick(editor, QStringLiteral("Option 4"), QStringLiteral("Cuisson"));
    pick(editor, QStringLiteral("TVA"), QStringLiteral("5.5%"));
    pick(editor, QStringLiteral("Disponibilite"), QStringLiteral("Indisponible aujourd'hui"));
    click(named(editor, QStringLiteral("Grill")));
    // The order counts: the stored zone 2 stays first and the clicked zone 1 is added after it,
    // and the form sends them as "[2,1]".
    ASSERT_TRUE(waitFor([&] { return editor->fields().selectedZoneIds == QList<std::int64_t>({2, 1}); }));
    EXPECT_TRUE(showsText(editor, QStringLiteral("Rayon 1"), QString::fromUtf8("Aucun rayon")));
    // The stored Uber link is no longer on the store's menu: kept, shown and sent again.
    EXPECT_TRUE(showsText(editor, QStringLiteral("Bastille"), QString::fromUtf8("Ancien burger")));
    EXPECT_TRUE(showsText(editor, QStringLiteral("Uber Eats"), QStringLiteral("Aucun article"))) << "a store without a name";
    EXPECT_EQ(named(editor, QStringLiteral("Deliveroo")), nullptr);

    save(editor);
    const QUrlQuery form = lastForm(QStringLiteral("ajax_article_save.php"));
    EXPECT_EQ(value(form, "id"), "9");
    EXPECT_EQ(value(form, "rayon1"), "");
    EXPECT_EQ(value(form, "rayon3"), "12");
    EXPECT_EQ(value(form, "option1"), "");
    EXPECT_EQ(value(form, "option4"), "100");
    // The label "5.5%" is for display; the form carries the bare number.
    EXPECT_EQ(value(form, "tva"), "5.5");
    EXPECT_EQ(value(form, "couleur"), "orange-bg");
    // With no new photo picked, the stored path goes back as it was read, not as a data URL.
    EXPECT_EQ(value(form, "image"), "images/burger.png");
    EXPECT_EQ(value(form, "article_dispo_mode"), "today");
    EXPECT_EQ(value(form, "preparation_zone_ids"), "[2,1]");
    // Store s2 has no product chosen and adds no entry, so the list holds the s1 link alone.
    EXPECT_EQ(value(form, "virtual_links_json"), R"([{"brand_uuid":"s1","product_id":"old","product_nom":"Ancien burger"}])");
    ASSERT_TRUE(waitFor([&] { return result().has_value(); }));
}

TEST_F(ArticleEditorTest, RefusedSaveKeepsThePanelWithItsMessage)
{
    // The refusal comes with HTTP 200 and success false in the body, so the editor has to look at
    // the body and not only at the status.
    ajax[QStringLiteral("ajax_article_save.php")] = [](const RecordedRequest &) {
        return FakeResponse::json(R"({"success":false,"message":"Nom déjà utilisé."})");
    };
    InventoryArticleEditor *editor = open(listed(9));
    ASSERT_NE(editor, nullptr);
    // The missing name is caught before anything is sent, hence the check that no save request
    // exists.
    editor->nameField()->clear();
    click(named(editor, QStringLiteral("Modifier")));
    EXPECT_EQ(editor->formError(), QString::fromUtf8("Le nom de l’article est obligatoire."));
    EXPECT_TRUE(ajaxCalls(QStringLiteral("ajax_article_save.php")).isEmpty());
    typeText(editor->nameField(), QStringLiteral("Burger"));
    // Selecting all and pressing Backspace removes the stored price, and the "." typed next is
    // then the whole text. The field accepts it while typing, and the save refuses it.
    editor->priceField()->selectAll();
    QTest::keyClick(editor->priceField(), Qt::Key_Backspace);
    QTest::keyClicks(editor->priceField(), QStringLiteral("."));
    click(named(editor, QStringLiteral("Modifier")));
    EXPECT_EQ(editor->formError(), QString::fromUtf8("Le prix de l’article est obligatoire.")) << "a point alone is no price";

    // Of the two keys only the "5" is taken. The comma counts as a separator just like the point
    // already there, so "." becomes ".5" and not ".5,".
    QTest::keyClicks(editor->priceField(), QStringLiteral("5,"));
    EXPECT_EQ(editor->priceField()->text(), ".5") << "a second separator is refused";
    QTest::keyClicks(editor->priceField(), QStringLiteral("5"));
    EXPECT_EQ(editor->priceField()->text(), ".55") << "the caret stayed at the end";
    save(editor);
    // save() returns when the request arrives, so the message is only read after the editor has
    // finished with the reply.
    ASSERT_TRUE(waitFor([&] { return !editor->saving(); }));
    EXPECT_EQ(editor->formError(), QString::fromUtf8("Nom déjà utilisé."));
    EXPECT_FALSE(result().has_value());
    EXPECT_TRUE(inventoryPanelShown(editor));

    // A refusal without a message must replace the previous text with the general "Erreur
    // serveur"; the older message must not stay on screen.
    ajax[QStringLiteral("ajax_article_save.php")] = [](const RecordedRequest &) { return FakeResponse::json(R"({"success":false})"); };
    save(editor);
    ASSERT_TRUE(waitFor([&] { return !editor->saving(); }));
    EXPECT_EQ(editor->formError(), "Erreur serveur");
    EXPECT_TRUE(named(editor, QStringLiteral("Modifier"))->isEnabled());

    // Here the status is an error too, and the message in the body is still the one shown.
    ajax[QStringLiteral("ajax_article_save.php")] = [](const RecordedRequest &) { return FakeResponse::json(R"({"message":"Panne"})", 500); };
    save(editor);
    ASSERT_TRUE(waitFor([&] { return !editor->saving(); }));
    EXPECT_EQ(editor->formError(), "Panne");
    EXPECT_FALSE(result().has_value());
}

TEST_F(ArticleEditorTest, KioskPickSavesAtOnceAndTheSamePickSendsNothing)
{
    InventoryArticleEditor *editor = open(listed(9));
    ASSERT_NE(editor, nullptr);
    QWidget *kiosk = nullptr;
    // The kiosk block depends on a read of its own and can appear after the editor does, so it is
    // waited for separately.
    ASSERT_TRUE(waitFor([&] { return (kiosk = named(editor, QStringLiteral("Article Quivane lié"))) != nullptr; }));
    EXPECT_EQ(kiosk->property("text").toString(), "Smash");
    // The picker lists a product with its category, "Burgers › Smash", while the closed field
    // shows the name alone.
    pick(editor, QStringLiteral("Article Quivane lié"), QStringLiteral("Burgers › Smash"));
    // A request that must not be sent cannot be waited for, so the test gives it 50 ms to show up.
    // The single request counted next is the read made on opening.
    QTest::qWait(50);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/inventory_quivane.php")).size() == 1) << "the same product: nothing sent";
    pick(editor, QStringLiteral("Article Quivane lié"), QStringLiteral("Burgers › Veggie"));
    // The field takes the new id only once the server has accepted it, so seeing "q2" here also
    // means the POST has been answered.
    ASSERT_TRUE(waitFor([&] { return editor->fields().quivaneProductId == QLatin1String("q2"); }));
    const RecordedRequest saved = server.requestsTo(QStringLiteral("/inventory_quivane.php")).last();
    EXPECT_EQ(saved.method, "POST");
    EXPECT_EQ(saved.body, R"({"article_id":9,"product_id":"q2"})");
    EXPECT_TRUE(showsText(editor, QStringLiteral("Article Quivane lié"), QString::fromUtf8("Veggie")));

    server.onJson("POST", "/inventory_quivane.php", R"({"ok":false,"message":"Quivane indisponible"})", 502);
    // "Aucun article" unlinks the product, which travels as an empty product_id in the same
    // request.
    pick(editor, QStringLiteral("Article Quivane lié"), QStringLiteral("Aucun article"));
    // The error is empty until the reply has been handled, so both conditions are needed to know
    // that this save ended and ended badly.
    ASSERT_TRUE(waitFor([&] { return !editor->fields().quivaneSaving && !editor->fields().quivaneError.isEmpty(); }));
    EXPECT_EQ(editor->fields().quivaneError, "Quivane indisponible");
    // The refused choice is dropped: the editor still holds "q2", the last product the server
    // accepted.
    EXPECT_EQ(editor->fields().quivaneProductId, "q2");
    EXPECT_EQ(server.requestsTo(QStringLiteral("/inventory_quivane.php")).last().body, R"({"article_id":9,"product_id":""})");
}

TEST_F(ArticleEditorTest, KioskBlockOnlyForTheBooleanTrue)
{
    // "configured" is the text "true" and not the JSON boolean, and text must not switch the block
    // on.
    server.onJson("GET", "/inventory_quivane.php", R"({"ok":true,"configured":"true","product_id":"q1","products":[]})");
    InventoryArticleEditor *editor = open(listed(9));
    ASSERT_NE(editor, nullptr);
    // First the request must have arrived, then the reply gets 50 ms to be handled. Without both
    // waits the block would be missing simply because it was too early.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/inventory_quivane.php")).size() == 1; }));
    QTest::qWait(50);
    EXPECT_FALSE(editor->fields().quivaneConfigured);
    EXPECT_EQ(named(editor, QStringLiteral("Article Quivane lié")), nullptr);
}

TEST_F(ArticleEditorTest, SavingWhileTheStoresLoadWaitsAndNeverWipesTheStoredLinks)
{
    // Holds the unanswered request. Until respond() is called on it the store list stays in
    // loading, which makes the order of events certain.
    std::shared_ptr<Responder> stores;
    server.onDeferred("GET", "/virtual_restaurants.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { stores = std::move(responder); });
    InventoryArticleEditor *editor = open(listed(9));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->uberLoading());
    EXPECT_NE(named(editor, QStringLiteral("Chargement...")), nullptr);
    click(named(editor, QStringLiteral("Modifier")));
    // Waits for the store request as well as for saving(), because stores is dereferenced below
    // and is null until that request arrives.
    ASSERT_TRUE(waitFor([&] { return stores != nullptr && editor->saving(); }));
    QTest::qWait(50);
    EXPECT_TRUE(ajaxCalls(QStringLiteral("ajax_article_save.php")).isEmpty()) << "the save waits for the stores";
    // Even a failed store list ends the wait: the pending save goes out now, without a second
    // click.
    stores->respond(FakeResponse::json(R"({"ok":false,"message":"Uber hors ligne"})", 503));
    ASSERT_TRUE(waitFor([&] { return ajaxCalls(QStringLiteral("ajax_article_save.php")).size() == 1; }));
    EXPECT_EQ(value(lastForm(QStringLiteral("ajax_article_save.php")), "virtual_links_json"),
              R"([{"brand_uuid":"s1","product_id":"old","product_nom":"Ancien burger"}])")
        << "the store list failed: the stored links go back unchanged";
}

TEST_F(ArticleEditorTest, StoreListFailureShowsItsMessage)
{
    server.onJson("GET", "/virtual_restaurants.php", R"({"ok":false,"message":"Uber hors ligne"})", 503);
    InventoryArticleEditor *editor = open(std::nullopt);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitFor([&] { return !editor->uberLoading(); }));
    // The error is checked first in the section's own data and then as a visible label.
    EXPECT_EQ(editor->links()->links().error, "Uber hors ligne");
    // A widget put in a shown layout shows at the next turn of the event loop.
    EXPECT_TRUE(waitFor([&] { return named(editor, QStringLiteral("Uber hors ligne")) != nullptr; }));
}

TEST_F(ArticleEditorTest, FailedReadsOpenNothing)
{
    ajax[QStringLiteral("ajax_article_get.php")] = [](const RecordedRequest &) { return FakeResponse::json("{}", 500); };
    // Calls start() directly because the open() helper expects an editor to appear, and here none
    // may. The coroutine still has to finish, with false, so that its caller is not left waiting.
    start(openInventoryArticleEditor(window.get(), client, 7, listed(9), {}, 0, picker()));
    ASSERT_TRUE(waitFor([&] { return result().has_value(); }));
    EXPECT_FALSE(*result());
    EXPECT_EQ(window->findChild<InventoryArticleEditor *>(), nullptr);
}

// ---- Rayon editor

class RayonEditorTest : public EditorTest {
protected:
    // By default the editor reads rayon 12, a top-level rayon with sub-rayons and no photo. The
    // reply carries no "nom", unlike the rayon from the list that is handed to open().
    void SetUp() override
    {
        EditorTest::SetUp();
        ajax[QStringLiteral("ajax_rayon_get.php")] = [](const RecordedRequest &) {
            return answer("{'success':true,'rayon':{'id':12,'uuid':'u-12','image':'','couleur':'second-bg','parent_id':0,'has_children':true}}");
        };
        ajax[QStringLiteral("ajax_rayon_save.php")] = [](const RecordedRequest &) { return answer("{'success':true}"); };
    }
    InventoryRayonEditor *open(std::optional<InventoryRayon> rayon)
    {
        start(openInventoryRayonEditor(window.get(), client, 7, rayon, parents(), picker()));
        InventoryRayonEditor *editor = nullptr;
        EXPECT_TRUE(waitFor([&] { return (editor = window->findChild<InventoryRayonEditor *>()) != nullptr; }));
        return editor;
    }
    // Tests take entries by position, so the order matters: index 0 is "Burgers" (10) and index 1
    // is "Pizzas" (12).
    static QList<InventoryRayon> parents() { return {namedRayon(10, "Burgers"), namedRayon(12, "Pizzas")}; }
};

TEST_F(RayonEditorTest, NewRayonWithParentColourAndPhoto)
{
    // Larger than what is sent: the editor scales it by 0.48, so 2000 x 1000 arrives as 960 x 480.
    // It is also stored as a JPEG, while the upload must be a PNG.
    QImage photo(2000, 1000, QImage::Format_RGB32);
    photo.fill(Qt::darkRed);
    files.answer = pictureFile(QStringLiteral("large.jpg"), photo);
    InventoryRayonEditor *editor = open(std::nullopt);
    ASSERT_NE(editor, nullptr);
    // 32 hexadecimal digits and 4 hyphens make 36, so the uuid comes without braces.
    EXPECT_EQ(editor->fields().uuid.size(), 36);
    EXPECT_TRUE(showsText(editor, QStringLiteral("Rayon parent"), QString::fromUtf8("Rayon principal")));
    auto *palette = editor->findChild<P4VColorPalette *>();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->selectedKey(), "") << "\"Défaut\"";

    click(named(editor, QStringLiteral("Ajouter")));
    EXPECT_EQ(editor->formError(), "Le nom du rayon est obligatoire.");
    EXPECT_TRUE(ajaxCalls(QStringLiteral("ajax_rayon_save.php")).isEmpty());

    typeText(editor->photoFields()->nameField(), QStringLiteral("Desserts"));
    pick(editor, QStringLiteral("Rayon parent"), QStringLiteral("Burgers"));
    EXPECT_TRUE(showsText(editor, QStringLiteral("Rayon parent"), QStringLiteral("Burgers")));
    // Finds the colour by its label, so the test does not depend on the order of the palette.
    for (P4VColorSwatch *swatch : palette->swatches()) {
        if (swatch->option().label == QLatin1String("Rouge"))
            click(swatch);
    }
    EXPECT_EQ(editor->fields().couleur, "rouge-bg");
    click(named(editor, QStringLiteral("Choisir une photo")));
    ASSERT_TRUE(waitFor([&] { return editor->fields().newPhoto.has_value(); }));
    click(named(editor, QStringLiteral("Ajouter")));
    ASSERT_TRUE(waitFor([&] { return result().has_value(); }));
    EXPECT_TRUE(*result());

    const QUrlQuery form = lastForm(QStringLiteral("ajax_rayon_save.php"));
    EXPECT_EQ(value(form, "id"), "");
    EXPECT_EQ(value(form, "uuid"), editor->fields().uuid);
    EXPECT_EQ(value(form, "nom"), "Desserts");
    EXPECT_EQ(value(form, "parent_id"), "10");
    EXPECT_EQ(value(form, "couleur"), "rouge-bg");
    EXPECT_EQ(value(form, "apply_color_all"), "0");
    EXPECT_EQ(value(form, "entreprise"), "7");
    // Unlike the article's image, this field holds bare base64 with no data URL prefix, so the
    // whole value is decoded and must begin with the PNG signature.
    const QByteArray png = QByteArray::fromBase64(value(form, "rayon_photo_base64").toLatin1());
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(QImage::fromData(png).size(), QSize(960, 480));
}

TEST_F(RayonEditorTest, RayonWithSubRayonsStaysAtTheTopAndKeepsItsColour)
{
    InventoryRayon pizzas = parents()[1];
    // The list and the read give the colour in two spellings, "var(--second-bg)" and "second-bg",
    // so the saved form reveals which of them was used.
    pizzas.couleur = QStringLiteral("var(--second-bg)");
    InventoryRayonEditor *editor = open(pizzas);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(ajaxCalls(QStringLiteral("ajax_rayon_get.php")).first().query.queryItemValue(QStringLiteral("id")), "12");
    EXPECT_EQ(editor->photoFields()->uuidField()->field()->text(), "u-12");
    auto *parent = qobject_cast<InventoryModalSelectField *>(named(editor, QStringLiteral("Rayon parent")));
    ASSERT_NE(parent, nullptr);
    // A rayon with sub-rayons may not move under another one, so its parent field offers only one
    // choice. The click must leave the side panel as the top route, with no menu above it.
    click(parent);
    QTest::qWait(50);
    EXPECT_EQ(topRoute()->content()->objectName(), "inventorySidePanel") << "a single choice opens nothing";

    ajax[QStringLiteral("ajax_rayon_save.php")] = [](const RecordedRequest &) { return answer("{'success':false}"); };
    click(named(editor, QStringLiteral("Modifier")));
    ASSERT_TRUE(waitFor([&] { return !editor->saving() && !editor->formError().isEmpty(); }));
    EXPECT_EQ(editor->formError(), "Erreur serveur");
    EXPECT_EQ(value(lastForm(QStringLiteral("ajax_rayon_save.php")), "couleur"), "second-bg") << "the value read";
    // No photo was picked, so the field is left out and not sent empty.
    EXPECT_EQ(value(lastForm(QStringLiteral("ajax_rayon_save.php")), "rayon_photo_base64"), "<absent>");
    EXPECT_FALSE(result().has_value());

    click(named(editor, QStringLiteral("Annuler")));
    ASSERT_TRUE(waitFor([&] { return result().has_value(); }));
    // "Annuler" ends with the value false, while a click on the backdrop, tested further down,
    // ends with no value.
    EXPECT_FALSE(*result());
}

TEST_F(RayonEditorTest, ReadFailureOpensWithTheListsValuesButNeverSavesUnderAFreshUuid)
{
    ajax[QStringLiteral("ajax_rayon_get.php")] = [](const RecordedRequest &) { return FakeResponse::json("{}", 500); };
    InventoryRayon burgers = parents()[0];
    // Rayon 40 is not in parents(), so the field cannot show a name and falls back to "Rayon #40".
    burgers.parentId = 40;
    InventoryRayonEditor *editor = open(burgers);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->fields().uuid.size(), 36);
    EXPECT_TRUE(showsText(editor, QStringLiteral("Rayon parent"), QString::fromUtf8("Rayon #40")));

    // The save reads the rayon again; while that fails its message shows and nothing is sent.
    click(named(editor, QStringLiteral("Modifier")));
    ASSERT_TRUE(waitFor([&] { return !editor->saving() && !editor->formError().isEmpty(); }));
    EXPECT_TRUE(ajaxCalls(QStringLiteral("ajax_rayon_save.php")).isEmpty());
    ajax[QStringLiteral("ajax_rayon_get.php")] = [](const RecordedRequest &) { return answer("{'success':false,'message':'Rayon verrouillé'}"); };
    click(named(editor, QStringLiteral("Modifier")));
    // Waits for this exact text, because the message of the first attempt may still be there and a
    // check for any message could pass too early.
    ASSERT_TRUE(waitFor([&] { return editor->formError() == QStringLiteral("Rayon verrouillé") && !editor->saving(); }));
    EXPECT_TRUE(ajaxCalls(QStringLiteral("ajax_rayon_save.php")).isEmpty());

    // The read works now, but its reply has no parent_id. The uuid is taken from it, and the
    // parent stays the 40 that came with the list's rayon.
    ajax[QStringLiteral("ajax_rayon_get.php")] = [](const RecordedRequest &) {
        return answer("{'success':true,'rayon':{'id':10,'uuid':'u-10'}}");
    };
    click(named(editor, QStringLiteral("Modifier")));
    ASSERT_TRUE(waitFor([&] { return result().has_value(); }));
    EXPECT_EQ(value(lastForm(QStringLiteral("ajax_rayon_save.php")), "uuid"), "u-10");
    EXPECT_EQ(value(lastForm(QStringLiteral("ajax_rayon_save.php")), "parent_id"), "40");
}

TEST_F(RayonEditorTest, ArticlesPageAddsASubRayonOfTheOpenedRayon)
{
    InventoryRayonEditorOptions options;
    options.parentPreset = 12;
    // open() has no parameter for the options, so the editor is started and awaited by hand here.
    start(openInventoryRayonEditor(window.get(), client, 7, std::nullopt, parents(), picker(), options));
    InventoryRayonEditor *editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = window->findChild<InventoryRayonEditor *>()) != nullptr; }));
    ASSERT_NE(editor->findChild<PageTitle *>(), nullptr);
    EXPECT_EQ(editor->findChild<PageTitle *>()->title(), "Ajouter un sous-rayon");
    typeText(editor->photoFields()->nameField(), QStringLiteral("Calzones"));
    click(named(editor, QStringLiteral("Ajouter")));
    ASSERT_TRUE(waitFor([&] { return result().has_value(); }));
    EXPECT_EQ(value(lastForm(QStringLiteral("ajax_rayon_save.php")), "parent_id"), "12");
    // A new rayon without a preset parent gets the plain title, and for an existing rayon the
    // preset makes no difference.
    EXPECT_EQ(inventoryRayonEditorTitle(true, 0), "Ajouter un rayon");
    EXPECT_EQ(inventoryRayonEditorTitle(false, 12), "Modifier un rayon");
}

// ---- Side panel

TEST_F(EditorTest, SidePanelPlacesAndCloses)
{
    // Builds new content on every call, because the same builder serves two panels in turn.
    const auto panel = [] {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(inventoryModalHeader(QStringLiteral("Titre")));
        layout->addStretch();
        return content;
    };
    start(showInventorySideModal(window.get(), panel, false, true));
    ASSERT_TRUE(waitFor([&] { return topRoute() && topRoute()->isOpened(); }));
    const QRect place = topRoute()->content()->geometry();
    // The panel touches the right edge of the 1280 x 800 window and takes its full height. With a
    // scale of 1 it would start at x = 1280 - 560 = 720.
    EXPECT_EQ(place, QRect(1280 - p4vScaledPx(560), 0, p4vScaledPx(560), 800));
    QTest::mouseClick(topRoute(), Qt::LeftButton, {}, QPoint(100, 400)); // beside the panel
    ASSERT_TRUE(waitFor([&] { return result().has_value() || !topRoute(); }));
    // The route can be gone before the coroutine has resumed, so a short wait comes before the
    // claim that no value arrived.
    QTest::qWait(20);
    EXPECT_FALSE(result().has_value()) << "no value from the backdrop";

    bool closedWithFalse = false;
    // The lambda captures nothing and gets all it needs as parameters. Parameters are copied into
    // the coroutine frame, whereas captures would vanish with the temporary lambda at the end of
    // this statement, while the coroutine is still suspended. The flag behind out has to outlive
    // the coroutine, which the wait for it below ensures.
    [](QWidget *window, std::function<QWidget *()> builder, bool *out) -> QCoro::Task<> {
        const std::optional<bool> value = co_await showInventorySideModal(window, builder);
        *out = value.has_value() && !*value;
    }(window.get(), panel, &closedWithFalse);
    ASSERT_TRUE(waitFor([&] { return topRoute() && topRoute()->isOpened(); }));
    click(named(topRoute(), QStringLiteral("Fermer")));
    ASSERT_TRUE(waitFor([&] { return closedWithFalse; }));

    // Phone-sized: a sheet at the bottom, at most 92 % of the height.
    window->resize(560, 640);
    // Content at least 2000 high cannot fit in a window of 640, so the height limit has to act.
    start(showInventorySideModal(window.get(), [] {
        auto *tall = new QWidget;
        tall->setMinimumSize(200, 2000);
        return tall;
    }, true, true));
    ASSERT_TRUE(waitFor([&] { return topRoute() && topRoute()->isOpened(); }));
    const QRect sheet = topRoute()->content()->geometry();
    EXPECT_EQ(sheet.width(), 560);
    // QRect::bottom() is top + height - 1, so a sheet that ends at the lower edge of a 640 high
    // window gives 639.
    EXPECT_EQ(sheet.bottom(), 639);
    // 0.92 * 640 = 588.8, which rounds to 589.
    EXPECT_EQ(sheet.height(), int(std::lround(0.92 * 640)));
}

} // namespace
