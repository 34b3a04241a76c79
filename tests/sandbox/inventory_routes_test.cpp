// The sandbox's catalogue: the inventory grid, the catalogue API, the back office's list pages and
// option groups, the switch that cuts sources off, and the checks of data/inventory.json.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "sandbox/route_helpers.h"
#include "sandbox_test_support.h"

namespace {

using namespace p4v::sandbox;
using namespace p4v::test;

class InventoryRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        token = signIn(QStringLiteral("admin@maison-lumiere.test"));
        send("GET", QStringLiteral("/admin/mobile_api/ticket_x_print_view.php"), token);
    }
    Answer ajax(const QString &handlerAndQuery) { return send("GET", QStringLiteral("/admin/ajax.php?f=") + handlerAndQuery, token); }
    Answer cut(const QByteArray &body) { return send("POST", QStringLiteral("/__sandbox/inventory"), {}, body); }

    QByteArray token;
};

QStringList texts(const json::array &items, const char *key)
{
    QStringList out;
    for (const json::value &item : items)
        out << textOf(member(item, key));
    return out;
}

TEST_F(InventoryRoutes, TheGridAnswersRayonsAndTheArticlesOfARayonTwice)
{
    for (const bool mobile : {true, false}) {
        const Answer rayons = mobile ? api("GET", QStringLiteral("/inventory_articles.php?mode=rayons&_ts=1"), token)
                                     : ajax(QStringLiteral("ajax_articles_grid_data.php&mode=rayons"));
        ASSERT_EQ(rayons.status, 200) << rayons.body.toStdString();
        const json::array list = arrayOf(member(rayons.json, "rayons"));
        EXPECT_EQ(texts(list, "nom"), (QStringList{"Burgers", "Pizzas", "Salades", "Desserts", "Boissons"}));
        EXPECT_EQ(textOf(member(list[0], "couleur")), "orange-bg");
        EXPECT_EQ(intOf(member(list[1], "articles_count")), 3);
        EXPECT_EQ(boolOf(member(rayons.json, "success")), mobile ? std::nullopt : std::optional<bool>(true));

        const Answer articles = mobile ? api("GET", QStringLiteral("/inventory_articles.php?mode=articles&rayon_id=11"), token)
                                       : ajax(QStringLiteral("ajax_articles_grid_data.php&mode=articles&rayon_id=11"));
        const json::array rows = arrayOf(member(articles.json, "articles"));
        EXPECT_EQ(texts(rows, "nom"), (QStringList{"Pizza Margherita", "Pizza Regina", "Pizza 4 fromages"}));
        EXPECT_EQ(textOf(member(rows[0], "prix_label")), "10.00");
        EXPECT_EQ(textOf(member(rows[0], "couleur")), "rouge-bg");
        EXPECT_EQ(textOf(member(rows[2], "stock_class")), "alert-danger");
        EXPECT_EQ(intOf(member(rows[2], "stock")), 0);
    }
    EXPECT_EQ(api("GET", QStringLiteral("/inventory_articles.php?mode=autre"), token).status, 422);
}

TEST_F(InventoryRoutes, ListPagesWriteTheBackOfficesRows)
{
    const Answer first = ajax(QStringLiteral("ajax_articles_list.php&page=1"));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(intOf(member(first.json, "total_pages")), 2);
    const QString html = textOf(member(first.json, "html"));
    EXPECT_EQ(html.count(QLatin1String("article-draggable-row")), 6);
    EXPECT_EQ(html.count(QLatin1String("article-group-row")), 3);
    EXPECT_TRUE(html.contains(QStringLiteral("<td style=\"width:100px\"><span class=\"fs-13\">12,50 \u20AC</span></td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Salade C\u00e9sar")));
    EXPECT_EQ(intOf(member(ajax(QStringLiteral("ajax_articles_list.php&page=99")).json, "current_page")), 2);

    const Answer rayons = ajax(QStringLiteral("ajax_rayons_list.php&page=2"));
    EXPECT_EQ(intOf(member(rayons.json, "current_page")), 2);
    EXPECT_TRUE(textOf(member(rayons.json, "html")).contains(QLatin1String("<span class=\"fw-400 defaut fs-14\">Boissons</span>")));
    EXPECT_EQ(arrayOf(member(rayons.json, "parents")).size(), 5u);

    const Answer groups = ajax(QStringLiteral("ajax_option_groups_values.php"));
    EXPECT_EQ(texts(arrayOf(member(groups.json, "groups")), "nom"), (QStringList{"Cuisson", "Suppl\u00e9ments", "Sauce", "Format", "Retraits"}));
    const Answer options = ajax(QStringLiteral("ajax_options_list.php&group_id=101&page=2&page_size=2"));
    EXPECT_EQ(intOf(member(options.json, "total_pages")), 2);
    EXPECT_EQ(textOf(member(options.json, "html")).count(QLatin1String("data-option-id=")), 1);
    EXPECT_EQ(boolOf(member(ajax(QStringLiteral("ajax_options_list.php&group_id=200")).json, "success")), false)
        << "another establishment's group";
}

TEST_F(InventoryRoutes, TheSwitchCutsSourcesOff)
{
    EXPECT_EQ(cut(R"({"failing":["main","catalog","list"]})").status, 200);
    EXPECT_EQ(api("GET", QStringLiteral("/inventory_articles.php?mode=rayons"), token).status, 503);
    EXPECT_EQ(boolOf(member(ajax(QStringLiteral("ajax_articles_grid_data.php&mode=rayons")).json, "success")), false);
    EXPECT_EQ(api("GET", QStringLiteral("/inventory_catalog.php"), token).status, 503);
    EXPECT_EQ(boolOf(member(ajax(QStringLiteral("ajax_articles_list.php")).json, "success")), false);
    EXPECT_EQ(boolOf(member(ajax(QStringLiteral("ajax_rayons_list.php")).json, "success")), false);

    EXPECT_EQ(cut(R"({"failing":["tout"]})").status, 422);
    const Answer state = send("GET", QStringLiteral("/__sandbox/inventory"));
    EXPECT_EQ(arrayOf(member(state.json, "failing")).size(), 3u) << "a refused change changes nothing";

    EXPECT_EQ(cut(R"({"failing":[]})").status, 200);
    const Answer catalogue = api("GET", QStringLiteral("/inventory_catalog.php"), token);
    EXPECT_EQ(catalogue.status, 200);
    EXPECT_EQ(arrayOf(member(catalogue.json, "products")).size(), 11u);
}

TEST(InventoryFixtures, AWrongEntryNamesTheFileAndTheEntry)
{
    struct Case {
        QByteArray from;
        QByteArray to;
        const char *error;
    } cases[] = {
        {R"("article": 3,)", R"("article": 999,)", "inventory.json: article_colours: article 999 does not exist"},
        {R"("colour": "rose")", R"("colour": "fuchsia")", "inventory.json: article 7: unknown colour \"fuchsia\""},
        {R"("mode": "today")", R"("mode": "demain")", "inventory.json: option 1012: mode must be"},
        {R"("articles": 6)", R"("articles": 0)", "inventory.json: list_page_size.articles must lie within"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QDir from(SandboxServer::defaultDataDir());
        QDirIterator files(from.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString target = dir.filePath(from.relativeFilePath(path));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(path, target);
        }
        QFile file(dir.filePath(QStringLiteral("inventory.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        ASSERT_TRUE(text.contains(c.from)) << c.from.toStdString();
        text.replace(c.from, c.to);
        QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        SandboxServer server;
        QString error;
        EXPECT_FALSE(server.loadFixtures(dir.path(), &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }
}

} // namespace
