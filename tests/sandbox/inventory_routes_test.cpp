// The sandbox's catalogue: the inventory grid, the catalogue API, the back office's list pages and
// option groups, the switch that cuts sources off, and the checks of data/inventory.json.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "sandbox/kitchen_state.h"
#include "sandbox/route_helpers.h"
#include "sandbox_test_support.h"

namespace {

using namespace p4v::sandbox;
using namespace p4v::test;

// Calls the sandbox's inventory routes over HTTP and checks the JSON and HTML they answer and,
// after saves, the server's own state as well. The same data is reached by two ways: api() for the
// mobile routes and ajax() for the back office's handlers, which report refusals differently. The
// fixture signs in once per test and keeps the token for both. The editor tests add form posts,
// and read each change back through other routes to see that it arrived everywhere. The last test
// needs no running server: it loads copies of the data directory, each with one entry altered, and
// expects the load to fail.
class InventoryRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        token = signIn(QStringLiteral("admin@maison-lumiere.test"));
        // The tests open this page with an account's token before that account's first ajax.php
        // call; KioskAndStores does the same for its second account.
        send("GET", QStringLiteral("/admin/mobile_api/ticket_x_print_view.php"), token);
    }
    // The argument is appended as it stands, so further parameters start with "&":
    // "ajax_article_get.php&id=1" becomes /admin/ajax.php?f=ajax_article_get.php&id=1. Values that
    // need encoding must arrive encoded.
    Answer ajax(const QString &handlerAndQuery) { return send("GET", QStringLiteral("/admin/ajax.php?f=") + handlerAndQuery, token); }
    // Passes an empty token, since the switch is expected to answer without a sign-in.
    Answer cut(const QByteArray &body) { return send("POST", QStringLiteral("/__sandbox/inventory"), {}, body); }

    QByteArray token;
};

// Keeps the order of the items and gives one entry for each, so comparing the result with a list
// also checks order and count.
QStringList texts(const json::array &items, const char *key)
{
    QStringList out;
    for (const json::value &item : items)
        out << textOf(member(item, key));
    return out;
}

TEST_F(InventoryRoutes, TheGridAnswersRayonsAndTheArticlesOfARayonTwice)
{
    // Both rounds run the same checks on the rayons and on the articles, so the mobile route and
    // the back office's handler cannot drift apart unnoticed.
    for (const bool mobile : {true, false}) {
        const Answer rayons = mobile ? api("GET", QStringLiteral("/inventory_articles.php?mode=rayons&_ts=1"), token)
                                     : ajax(QStringLiteral("ajax_articles_grid_data.php&mode=rayons"));
        ASSERT_EQ(rayons.status, 200) << rayons.body.toStdString();
        const json::array list = arrayOf(member(rayons.json, "rayons"));
        EXPECT_EQ(texts(list, "nom"), (QStringList{"Burgers", "Pizzas", "Salades", "Desserts", "Boissons"}));
        EXPECT_EQ(textOf(member(list[0], "couleur")), "orange-bg");
        EXPECT_EQ(intOf(member(list[1], "articles_count")), 3);
        // The two answers differ here on purpose of the check: the handler's carries "success":
        // true, and the mobile one must not have the field, which boolOf reports as nullopt.
        EXPECT_EQ(boolOf(member(rayons.json, "success")), mobile ? std::nullopt : std::optional<bool>(true));

        const Answer articles = mobile ? api("GET", QStringLiteral("/inventory_articles.php?mode=articles&rayon_id=11"), token)
                                       : ajax(QStringLiteral("ajax_articles_grid_data.php&mode=articles&rayon_id=11"));
        const json::array rows = arrayOf(member(articles.json, "articles"));
        EXPECT_EQ(texts(rows, "nom"), (QStringList{"Pizza Margherita", "Pizza Regina", "Pizza 4 fromages"}));
        EXPECT_EQ(textOf(member(rows[0], "prix_label")), "10.00");
        EXPECT_EQ(textOf(member(rows[0], "couleur")), "rouge-bg");
        // The third pizza has a stock of 0, and the class has to agree with that number.
        EXPECT_EQ(textOf(member(rows[2], "stock_class")), "alert-danger");
        EXPECT_EQ(intOf(member(rows[2], "stock")), 0);
    }
    // An unknown mode is refused rather than treated as one of the two known ones.
    EXPECT_EQ(api("GET", QStringLiteral("/inventory_articles.php?mode=autre"), token).status, 422);
}

TEST_F(InventoryRoutes, ListPagesWriteTheBackOfficesRows)
{
    const Answer first = ajax(QStringLiteral("ajax_articles_list.php&page=1"));
    ASSERT_EQ(first.status, 200);
    // The page size is the "articles": 6 of data/inventory.json. The catalogue's 11 products
    // therefore take two pages, six rows on the first and five on the second.
    EXPECT_EQ(intOf(member(first.json, "total_pages")), 2);
    const QString html = textOf(member(first.json, "html"));
    EXPECT_EQ(html.count(QLatin1String("article-draggable-row")), 6);
    // Group rows come on top of the six article rows and do not use up the page size.
    EXPECT_EQ(html.count(QLatin1String("article-group-row")), 3);
    // The page writes the price with a decimal comma and the euro sign, where the JSON of the same
    // article has "12.50".
    EXPECT_TRUE(html.contains(QStringLiteral("<td style=\"width:100px\"><span class=\"fs-13\">12,50 \u20AC</span></td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Salade C\u00e9sar")));
    // A page past the end is brought back to the last one, so 99 answers as page 2.
    EXPECT_EQ(intOf(member(ajax(QStringLiteral("ajax_articles_list.php&page=99")).json, "current_page")), 2);

    const Answer rayons = ajax(QStringLiteral("ajax_rayons_list.php&page=2"));
    EXPECT_EQ(intOf(member(rayons.json, "current_page")), 2);
    EXPECT_TRUE(textOf(member(rayons.json, "html")).contains(QLatin1String("<span class=\"fw-400 defaut fs-14\">Boissons</span>")));
    // The list of possible parents is not paged: all five rayons come with page 2 as well.
    EXPECT_EQ(arrayOf(member(rayons.json, "parents")).size(), 5u);

    const Answer groups = ajax(QStringLiteral("ajax_option_groups_values.php"));
    EXPECT_EQ(texts(arrayOf(member(groups.json, "groups")), "nom"), (QStringList{"Cuisson", "Suppl\u00e9ments", "Sauce", "Format", "Retraits"}));
    const Answer options = ajax(QStringLiteral("ajax_options_list.php&group_id=101&page=2&page_size=2"));
    // Group 101 shows three options in pages of two: two on the first page and one on the second,
    // which is the row counted next.
    EXPECT_EQ(intOf(member(options.json, "total_pages")), 2);
    EXPECT_EQ(textOf(member(options.json, "html")).count(QLatin1String("data-option-id=")), 1);
    EXPECT_EQ(boolOf(member(ajax(QStringLiteral("ajax_options_list.php&group_id=200")).json, "success")), false)
        << "another establishment's group";
}

TEST_F(InventoryRoutes, TheSwitchCutsSourcesOff)
{
    EXPECT_EQ(cut(R"({"failing":["main","catalog","list"]})").status, 200);
    // A source that is cut off shows in two ways: the mobile routes answer 503, while the back
    // office's handlers say "success": false in their JSON.
    EXPECT_EQ(api("GET", QStringLiteral("/inventory_articles.php?mode=rayons"), token).status, 503);
    EXPECT_EQ(boolOf(member(ajax(QStringLiteral("ajax_articles_grid_data.php&mode=rayons")).json, "success")), false);
    EXPECT_EQ(api("GET", QStringLiteral("/inventory_catalog.php"), token).status, 503);
    EXPECT_EQ(boolOf(member(ajax(QStringLiteral("ajax_articles_list.php")).json, "success")), false);
    EXPECT_EQ(boolOf(member(ajax(QStringLiteral("ajax_rayons_list.php")).json, "success")), false);

    // "tout" is not a known source. The whole change is refused, so the three sources named before
    // must still be cut off.
    EXPECT_EQ(cut(R"({"failing":["tout"]})").status, 422);
    const Answer state = send("GET", QStringLiteral("/__sandbox/inventory"));
    EXPECT_EQ(arrayOf(member(state.json, "failing")).size(), 3u) << "a refused change changes nothing";

    // The list replaces the previous one rather than adding to it, so an empty list brings every
    // source back.
    EXPECT_EQ(cut(R"({"failing":[]})").status, 200);
    const Answer catalogue = api("GET", QStringLiteral("/inventory_catalog.php"), token);
    EXPECT_EQ(catalogue.status, 200);
    EXPECT_EQ(arrayOf(member(catalogue.json, "products")).size(), 11u);
}

// ---- The editors' routes

class InventoryEditorRoutes : public InventoryRoutes {
protected:
    Answer post(const QString &handler, const QByteArray &form)
    {
        // The form type is given explicitly because these handlers take URL-encoded fields, not
        // JSON.
        return send("POST", QStringLiteral("/admin/ajax.php?f=") + handler, token, form, 5000,
                    {{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}});
    }
    // An article form as the editor sends it (values already encoded).
    static QByteArray articleForm(const QByteArray &id, const QByteArray &name, const QByteArray &extra = {})
    {
        // An empty id asks for a new article. The tests alter this text by replacing exact pieces
        // such as "rayon1=11", "prix=13.5" and "%5B2%2C3%5D" (the list [2,3]). If one of them is
        // changed here, those replacements find nothing and the tests send an unaltered form.
        return "id=" + id + "&uuid=u-test&nom=" + name + "&description=Maison&prix=13.5&tva=5.5&image=" + extra
               + "&rayon1=11&rayon2=&rayon3=14&option1=&option2=100&option3=&option4=&option5=&option6=&couleur="
               + "&preparation_zone_ids=%5B2%2C3%5D&article_dispo_mode=today"
               + "&virtual_links_json=%5B%7B%22brand_uuid%22%3A%22a3d9e6f1-74c2-4b8e-8f05-6c1b2d3e4f50%22%2C%22product_id%22%3A%22lb-2%22%2C%22product_nom%22%3A%22Le%20Veggie%22%7D%5D"
               + "&entreprise=1";
    }
};

TEST_F(InventoryEditorRoutes, ArticleReadThenSavedWithAPhoto)
{
    const Answer read = ajax(QStringLiteral("ajax_article_get.php&id=1"));
    ASSERT_EQ(read.status, 200) << read.body.toStdString();
    const json::value *article = member(read.json, "article");
    EXPECT_EQ(textOf(member(*article, "nom")), "Burger Smash");
    EXPECT_EQ(textOf(member(*article, "prix")), "12.50");
    EXPECT_EQ(textOf(member(*article, "couleur")), "orange-bg");
    // The article starts in rayon 10; the save below moves it to 11 and 14.
    EXPECT_EQ(intOf(member(*article, "rayon1")), 10);
    EXPECT_EQ(intOf(member(*article, "option3")), 102);
    EXPECT_EQ(toBytes(*member(*article, "preparation_zone_ids")), "[1]");
    EXPECT_EQ(textOf(member(arrayOf(member(read.json, "links"))[0], "product_id")), "ub-101");
    EXPECT_EQ(boolOf(member(ajax(QStringLiteral("ajax_article_get.php&id=21")).json, "success")), false) << "another establishment's";

    // A PNG whose base64 holds "+", sent percent-encoded.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0afbf8003f");
    ASSERT_TRUE(png.toBase64().contains('+'));
    // In a URL-encoded form a bare "+" means a space. Left unescaped it would damage the base64
    // text, and the picture read back would not equal png.
    const QByteArray dataUrl = "data%3Aimage%2Fpng%3Bbase64%2C" + png.toBase64().replace("+", "%2B").replace("/", "%2F");
    const Answer saved = post(QStringLiteral("ajax_article_save.php"), articleForm("1", "Smash%20XL", dataUrl));
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(boolOf(member(saved.json, "success")), true) << saved.body.toStdString();
    const Article *stored = server.restaurant().article(1, 1);
    EXPECT_EQ(stored->name, "Smash XL");
    EXPECT_DOUBLE_EQ(stored->price, 13.5);
    // The form sends rayon1=11, an empty rayon2 and rayon3=14. The stored list holds just the two
    // real ids.
    EXPECT_EQ(stored->rayonIds, (QList<int>{11, 14}));
    // article_dispo_mode=today is stored as the state "warning" and comes back as the stock_mode
    // "today" when the article is read again.
    EXPECT_EQ(stored->stockState, "warning");
    // The data URL is turned into a file address, which must then serve the same bytes with the
    // type image/png.
    ASSERT_TRUE(stored->imageUrl.startsWith(QLatin1String("/shared_restaurants/images/uploads/article-1-")));
    const Answer picture = send("GET", stored->imageUrl);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/png");
    EXPECT_EQ(picture.body, png);

    const Answer again = ajax(QStringLiteral("ajax_article_get.php&id=1"));
    const json::value *changed = member(again.json, "article");
    EXPECT_EQ(textOf(member(*changed, "description")), "Maison");
    // The empty slot keeps its place: rayon2 reads 0 and 14 stays in rayon3 instead of moving up,
    // although the stored list has no gap.
    EXPECT_EQ(intOf(member(*changed, "rayon2")), 0);
    EXPECT_EQ(intOf(member(*changed, "rayon3")), 14);
    EXPECT_EQ(textOf(member(*changed, "stock_mode")), "today");
    EXPECT_EQ(toBytes(*member(*changed, "preparation_zone_ids")), "[2,3]");
    EXPECT_EQ(textOf(member(arrayOf(member(again.json, "links"))[0], "product_nom")), "Le Veggie");
    // Rayon 11 did not hold this article before the save, so the grid has to follow the new rayon
    // as well as the new name.
    const Answer grid = ajax(QStringLiteral("ajax_articles_grid_data.php&mode=articles&rayon_id=11"));
    EXPECT_TRUE(texts(arrayOf(member(grid.json, "articles")), "nom").contains(QStringLiteral("Smash XL")));

    // A new article takes the next id; refusals name what is wrong and change nothing.
    const Answer created = post(QStringLiteral("ajax_article_save.php"), articleForm("", "Cookie", "images%2Fcookie.png"));
    EXPECT_EQ(intOf(member(created.json, "id")), 24);
    // An image value that is a plain path is stored as it is, once decoded, and not treated as an
    // upload.
    EXPECT_EQ(server.restaurant().article(1, 24)->imageUrl, "images/cookie.png");
    // Each form has a single fault, so the message shows which check refused it. In the image row,
    // %25%25 decodes to "%%", which is not base64; article 77 does not exist.
    struct Refusal {
        QByteArray form;
        const char *message;
    } refusals[] = {
        {articleForm("1", ""), "Le nom de l’article est obligatoire."},
        {articleForm("1", "X").replace("rayon1=11", "rayon1=20"), "Rayon inconnu : 20."},
        {articleForm("1", "X").replace("prix=13.5", "prix=abc"), "Prix invalide."},
        {articleForm("1", "X", "data%3Aimage%2Fpng%3Bbase64%2C%25%25"), "Image invalide."},
        {articleForm("77", "X"), "Article introuvable."},
    };
    for (const Refusal &r : refusals) {
        const Answer refused = post(QStringLiteral("ajax_article_save.php"), r.form);
        EXPECT_EQ(boolOf(member(refused.json, "success")), false) << r.message;
        EXPECT_EQ(textOf(member(refused.json, "message")), QString::fromUtf8(r.message));
    }
    // Most of the refused forms carry the name "X" or none for article 1. The old name shows that
    // nothing was written before the check failed.
    EXPECT_EQ(server.restaurant().article(1, 1)->name, "Smash XL");
}

TEST_F(InventoryEditorRoutes, RayonReadAndSave)
{
    const Answer read = ajax(QStringLiteral("ajax_rayon_get.php&id=13"));
    const json::value *rayon = member(read.json, "rayon");
    EXPECT_EQ(textOf(member(*rayon, "couleur")), "rose-clair-bg");
    // False before the sub-rayon is created and true afterwards; the first refusal below depends
    // on that change.
    EXPECT_EQ(boolOf(member(*rayon, "has_children")), false);
    EXPECT_EQ(textOf(member(*rayon, "uuid")).size(), 36);

    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000");
    // Ten bytes leave one over after groups of three, so the base64 ends in "==", which has to be
    // escaped too. Unlike the article's image, the photo is sent as bare base64 without a data:
    // prefix.
    const QByteArray photo = png.toBase64().replace("+", "%2B").replace("/", "%2F").replace("=", "%3D");
    const Answer sub = post(QStringLiteral("ajax_rayon_save.php"),
                            "id=&uuid=u-new&nom=Glaces&rayon_photo_base64=" + photo
                                + "&parent_id=13&couleur=bleu-bg&apply_color_all=0&entreprise=1");
    EXPECT_EQ(boolOf(member(sub.json, "success")), true) << sub.body.toStdString();
    // If the answer has no id this becomes 0, and the checks on the created rayon then fail.
    const int id = int(intOf(member(sub.json, "id")).value_or(0));
    const Answer created = ajax(QStringLiteral("ajax_rayon_get.php&id=%1").arg(id));
    EXPECT_EQ(textOf(member(*member(created.json, "rayon"), "uuid")), "u-new");
    EXPECT_EQ(textOf(member(*member(created.json, "rayon"), "couleur")), "bleu-bg");
    EXPECT_EQ(intOf(member(*member(created.json, "rayon"), "parent_id")), 13);
    EXPECT_EQ(send("GET", textOf(member(*member(created.json, "rayon"), "image"))).body, png);
    EXPECT_EQ(boolOf(member(*member(ajax(QStringLiteral("ajax_rayon_get.php&id=13")).json, "rayon"), "has_children")), true);

    // Rayons nest one level deep: a rayon cannot go under itself or under a sub-rayon, nor become
    // a sub-rayon while it has its own. The name %20 is a single space and counts as empty. AAAA
    // is valid base64 for three zero bytes, so it is refused for not being an image.
    struct Refusal {
        QByteArray form;
        const char *message;
    } refusals[] = {
        {"id=13&nom=Desserts&parent_id=10&couleur=", "Rayon parent invalide."},        // has a sub-rayon now
        {"id=10&nom=Burgers&parent_id=10&couleur=", "Rayon parent invalide."},         // itself
        {"id=10&nom=Burgers&parent_id=" + QByteArray::number(id) + "&couleur=", "Rayon parent invalide."}, // a sub-rayon
        {"id=10&nom=%20&parent_id=0&couleur=", "Le nom du rayon est obligatoire."},
        {"id=10&nom=Burgers&parent_id=0&couleur=&rayon_photo_base64=AAAA", "Photo du rayon invalide."},
    };
    for (const Refusal &r : refusals) {
        const Answer refused = post(QStringLiteral("ajax_rayon_save.php"), r.form);
        EXPECT_EQ(textOf(member(refused.json, "message")), QString::fromUtf8(r.message)) << r.form.toStdString();
    }
    // The colour may also be sent as a CSS variable: var(--danger) comes back from the grid as the
    // class rouge-bg.
    const Answer renamed = post(QStringLiteral("ajax_rayon_save.php"), "id=10&uuid=&nom=Burgers%20maison&parent_id=0&couleur=var(--danger)");
    EXPECT_EQ(boolOf(member(renamed.json, "success")), true);
    const json::array rayons = arrayOf(member(ajax(QStringLiteral("ajax_articles_grid_data.php&mode=rayons")).json, "rayons"));
    EXPECT_EQ(textOf(member(rayons[0], "nom")), "Burgers maison");
    EXPECT_EQ(textOf(member(rayons[0], "couleur")), "rouge-bg");
}

TEST_F(InventoryEditorRoutes, AnArticlesZonesAreTheKitchens)
{
    const QString zones = QStringLiteral("/settings.php?action=preparation_zones");
    EXPECT_EQ(toBytes(*member(*member(ajax(QStringLiteral("ajax_article_get.php&id=9")).json, "article"), "preparation_zone_ids")), "[3]");
    // A zone created in the settings takes the article; the kitchen then counts its lines there.
    const Answer created = api("POST", zones, token, R"({"action":"create","name":"Plancha"})");
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    // Takes the new zone to be the last in the answered list; its id is used in the forms and
    // checks below.
    const int plancha = int(intOf(member(arrayOf(member(created.json, "zones")).back(), "id")).value_or(0));
    // Puts the new zone's id in place of [2,3], so the article should end up in that zone alone.
    const QByteArray form = articleForm("9", "Limonade").replace("%5B2%2C3%5D", "%5B" + QByteArray::number(plancha) + "%5D");
    EXPECT_EQ(boolOf(member(post(QStringLiteral("ajax_article_save.php"), form).json, "success")), true);
    // The kitchen's state is read directly here, because the article's zones are kept as article
    // ids on each zone. Saving therefore has to add 9 to the new zone and take it out of zone 3.
    const SandboxKitchen &kitchen = kitchenOf(server);
    EXPECT_TRUE(kitchen.zone(1, plancha)->articleIds.contains(9));
    EXPECT_FALSE(kitchen.zone(1, 3)->articleIds.contains(9));
    EXPECT_EQ(kitchen.articleZones(1, 9), QList<int>{plancha});

    // Without the zones field they stay; a deleted zone leaves the article.
    QByteArray without = articleForm("9", "Limonade");
    // Removing the field is not the same as sending an empty list: without it the save leaves the
    // zones untouched.
    without.replace("&preparation_zone_ids=%5B2%2C3%5D", "");
    EXPECT_EQ(boolOf(member(post(QStringLiteral("ajax_article_save.php"), without).json, "success")), true);
    EXPECT_EQ(kitchen.articleZones(1, 9), QList<int>{plancha});
    // Zone 99 does not exist, so the save is refused with a message instead of ignoring the id.
    EXPECT_EQ(textOf(member(post(QStringLiteral("ajax_article_save.php"), articleForm("9", "X").replace("%5B2%2C3%5D", "%5B99%5D")).json,
                            "message")),
              QString::fromUtf8("Zone de préparation inconnue."));
    EXPECT_EQ(api("POST", zones, token, QStringLiteral(R"({"action":"delete","id":%1})").arg(plancha).toUtf8()).status, 200);
    // The deleted zone was the article's last one, so the list is empty; it does not fall back to
    // zone 3.
    EXPECT_EQ(toBytes(*member(*member(ajax(QStringLiteral("ajax_article_get.php&id=9")).json, "article"), "preparation_zone_ids")), "[]");
}

TEST_F(InventoryEditorRoutes, KioskAndStores)
{
    const Answer kiosk = api("GET", QStringLiteral("/inventory_quivane.php?article_id=1"), token);
    EXPECT_EQ(boolOf(member(kiosk.json, "configured")), true);
    // Checks the JSON type itself, which must be true or false and not a number or a string.
    EXPECT_EQ(member(kiosk.json, "configured")->is_bool(), true);
    EXPECT_EQ(textOf(member(kiosk.json, "product_id")), "q-11");
    EXPECT_EQ(arrayOf(member(kiosk.json, "products")).size(), 4u);
    EXPECT_EQ(api("POST", QStringLiteral("/inventory_quivane.php"), token, R"({"article_id":1,"product_id":"q-12"})").status, 200);
    EXPECT_EQ(textOf(member(api("GET", QStringLiteral("/inventory_quivane.php?article_id=1"), token).json, "product_id")), "q-12");
    // q-99 is not in the kiosk's catalogue. The empty product_id sent next is accepted, because it
    // removes the link.
    EXPECT_EQ(api("POST", QStringLiteral("/inventory_quivane.php"), token, R"({"article_id":1,"product_id":"q-99"})").status, 422);
    EXPECT_EQ(api("POST", QStringLiteral("/inventory_quivane.php"), token, R"({"article_id":1,"product_id":""})").status, 200);
    EXPECT_EQ(textOf(member(api("GET", QStringLiteral("/inventory_quivane.php?article_id=1"), token).json, "product_id")), "");
    // Article 21 belongs to another establishment, so this account gets 404. The canal account
    // asks for the same article at the end and gets an answer, with configured false.
    EXPECT_EQ(api("GET", QStringLiteral("/inventory_quivane.php?article_id=21"), token).status, 404);

    const Answer stores = api("GET", QStringLiteral("/virtual_restaurants.php?action=list"), token);
    const json::array items = arrayOf(member(stores.json, "items"));
    // The order matters below: items[1] is the second Uber store and items[2] the Deliveroo one.
    EXPECT_EQ(texts(items, "platform"), (QStringList{"uber", "uber", "deliveroo"}));
    const Answer menu = ajax(QStringLiteral("ajax_uber_brand_products.php&brand_uuid=") + textOf(member(items[1], "uuid")));
    EXPECT_EQ(texts(arrayOf(member(menu.json, "products")), "nom"), (QStringList{"Le Smash", "Le Veggie", "Frites maison"}));
    EXPECT_EQ(boolOf(member(ajax(QStringLiteral("ajax_uber_brand_products.php&brand_uuid=") + textOf(member(items[2], "uuid"))).json,
                            "success")),
              false) << "Deliveroo has no Uber menu";

    // Canal: no kiosk catalogue, and another establishment's store has no menu for it.
    const QByteArray canal = signIn(QStringLiteral("canal@maison-lumiere.test"));
    send("GET", QStringLiteral("/admin/mobile_api/ticket_x_print_view.php"), canal);
    const Answer otherMenu = send("GET", QStringLiteral("/admin/ajax.php?f=ajax_uber_brand_products.php&brand_uuid=")
                                             + textOf(member(items[1], "uuid")), canal);
    EXPECT_EQ(boolOf(member(otherMenu.json, "success")), false) << otherMenu.status << otherMenu.body.toStdString();
    EXPECT_EQ(boolOf(member(api("GET", QStringLiteral("/inventory_quivane.php?article_id=21"), canal).json, "configured")), false);
}

TEST(InventoryFixtures, AWrongEntryNamesTheFileAndTheEntry)
{
    // Each row alters one entry of inventory.json and names the start of the message it must
    // cause. The comma in "article": 3, keeps the text from matching a longer number such as 30.
    struct Case {
        QByteArray from;
        QByteArray to;
        const char *error;
    } cases[] = {
        {R"("article": 3,)", R"("article": 999,)", "inventory.json: article_colours: article 999 does not exist"},
        {R"("colour": "rose")", R"("colour": "fuchsia")", "inventory.json: article 7: unknown colour \"fuchsia\""},
        {R"("mode": "today")", R"("mode": "demain")", "inventory.json: option 1012: mode must be"},
        {R"("articles": 6)", R"("articles": 0)", "inventory.json: list_page_size.articles must lie within"},
        {R"({"article": 1, "product": "q-11"})", R"({"article": 999, "product": "q-11"})", "inventory.json: kiosk_links: article 999 does not exist"},
        {R"("store": "a3d9e6f1-74c2-4b8e-8f05-6c1b2d3e4f50")", R"("store": "c41a9e77-0b6d-4f2a-8e3c-5d7f1a2b9c02")",
         "inventory.json: store_menus: \"c41a9e77-0b6d-4f2a-8e3c-5d7f1a2b9c02\" names no Uber Eats store"},
        {R"("entreprise": 1, "products")", R"("entreprise": 9, "products")", "inventory.json: kiosk: establishment 9 does not exist"},
    };
    for (const Case &c : cases) {
        // Every case gets its own copy, removed at the end of the round, so the changes do not add
        // up and the real data stays as it is.
        QTemporaryDir dir;
        const QDir from(SandboxServer::defaultDataDir());
        QDirIterator files(from.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString target = dir.filePath(from.relativeFilePath(path));
            // The iterator goes into subfolders, and QFile::copy does not create them, so the
            // target's folder has to exist first.
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(path, target);
        }
        QFile file(dir.filePath(QStringLiteral("inventory.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // If the data changes and the text is no longer found, replace() would do nothing and the
        // load would be tried on correct data. Stopping here names the row to bring up to date.
        ASSERT_TRUE(text.contains(c.from)) << c.from.toStdString();
        text.replace(c.from, c.to);
        // QFile::copy also copies the permissions, so a read-only source would give a file that
        // cannot be opened for writing.
        QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        SandboxServer server;
        QString error;
        EXPECT_FALSE(server.loadFixtures(dir.path(), &error));
        // Looks for a part of the message, since a row such as "mode must be" gives only its
        // beginning.
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }
}

} // namespace
