// The three catalogue pages on the sandbox's catalogue: what they show, how they navigate, and
// screenshots in both themes (screens/inventory-*.png).
#include "inventory_test_support.h"

#include <QFileInfo>
#include <QLineEdit>

#include "core/icons.h"
#include "core/readers.h"
#include "core/theme.h"
#include "core/buttons.h"
#include "core/network_image.h"
#include "inventory/article_editor.h"
#include "inventory/articles_site_tab.h"
#include "inventory/rayon_editor.h"
#include "inventory/inventory_registration.h"
#include "inventory/inventory_view_kit.h"
#include "inventory/inventory_modal_kit.h"
#include "inventory/option_editor.h"
#include "inventory/option_group_editor.h"
#include "inventory/options_tab.h"
#include "inventory/rayons_tab.h"
#include "sandbox/sandbox_server.h"
#include "shell/home_shell.h"

using namespace p4v::test;

namespace {

// Runs the catalogue pages and their editors as real widgets against a sandbox server, in the
// light and dark themes. Set-up loads the fixtures, starts the server, logs a client in and sets
// the theme; a test then shows a page, clicks where needed and polls with a time limit until the
// expected state appears. The lookup helpers return null while a widget is absent, which lets them
// serve as polling conditions. Screenshots are checked for file size only, not for content. The
// registration test at the end uses none of this.
class InventoryScreens : public ::testing::TestWithParam<P4VBrightness> {
protected:
    void SetUp() override
    {
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        QString error;
        // A failed ASSERT in SetUp also keeps the test body from running, so no test goes on
        // without a loaded, listening server.
        ASSERT_TRUE(sandbox.loadFixtures(p4v::sandbox::SandboxServer::defaultDataDir(), &error)) << error.toStdString();
        // Port 0 lets the system pick a free port, which is why the address is asked from the
        // server afterwards.
        ASSERT_TRUE(sandbox.listen(0, &error)) << error.toStdString();
        client = std::make_shared<P4VMobileApiClient>(sandbox.apiBaseUrl().toString());
        p4vSetImageBaseUrl(sandbox.apiBaseUrl().toString());
        runTask(client->login(QStringLiteral("admin@maison-lumiere.test"), QStringLiteral("platevora-demo")));
        // The pages below are built with 1 and the sandbox is queried with 1, so the login must
        // have selected that number.
        ASSERT_EQ(client->entreprise(), 1);
        p4vThemeController().setBrightness(GetParam());
    }
    void TearDown() override
    {
        // The page goes first so that it doesn't react to the changes that follow. The theme and
        // the image address are shared by the whole process and would otherwise carry over into
        // the next test.
        window.reset();
        p4vThemeController().setBrightness(P4VBrightness::dark);
        p4vSetImageBaseUrl(QString());
    }

    template <typename Page>
    Page *show(Page *page)
    {
        // The window takes ownership and deletes the page shown before, so pointers into the old
        // page are dead after this call.
        window.reset(page);
        window->resize(1100, 720);
        window->show();
        return page;
    }
    void save(const QString &name)
    {
        QTest::qWait(250); // pictures arrive, the view settles
        const QString path = saveScreenshot(window.get(), QStringLiteral("inventory-") + name
                                                              + (GetParam() == P4VBrightness::dark ? "-dark" : "-light"));
        // Catches a screenshot that was not written, since a missing file has size 0, and one that
        // is nearly empty.
        EXPECT_GT(QFileInfo(path).size(), 1000);
    }
    QWidget *card(const QString &name) const
    {
        for (QWidget *widget : window->findChildren<InventoryTapCard *>()) {
            if (widget->accessibleName() == name && widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    QWidget *action(const QString &tooltip) const
    {
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // Disabled widgets are skipped because a click on one would have no effect.
            if (widget->toolTip() == tooltip && widget->isVisible() && widget->isEnabled())
                return widget;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the server outlives the client and the window
    // that talk to it.
    p4v::sandbox::SandboxServer sandbox;
    std::shared_ptr<P4VMobileApiClient> client;
    std::unique_ptr<QWidget> window;
};

TEST_P(InventoryScreens, ArticlesGridRayonAndList)
{
    auto *page = show(new InventoryArticlesSiteTab(client, 1));
    // Not loading is no proof by itself, as it can also hold before the first load has begun; the
    // names show that an answer was applied.
    ASSERT_TRUE(waitFor([&] { return !page->loading() && !page->rayonNames().isEmpty(); }, 5000));
    EXPECT_EQ(page->rayonNames(), (QStringList{"Burgers", "Pizzas", "Salades", "Desserts", "Boissons"}));
    ASSERT_TRUE(waitFor([&] { return card(QStringLiteral("Burgers")) != nullptr; }));
    save(QStringLiteral("articles-rayons"));

    click(card(QStringLiteral("Pizzas")));
    ASSERT_TRUE(waitFor([&] { return page->articleNames().size() == 3 && !page->loading(); }, 5000));
    EXPECT_EQ(page->mode(), "articles");
    EXPECT_EQ(page->articleNames(), (QStringList{"Pizza Margherita", "Pizza Regina", "Pizza 4 fromages"}));
    save(QStringLiteral("articles-rayon"));

    ASSERT_TRUE(waitFor([&] { return action(QStringLiteral("Liste")) != nullptr; }));
    click(action(QStringLiteral("Liste")));
    // The list view can be switched on before its rows have come, so the wait also asks for names
    // and for the load to be over.
    ASSERT_TRUE(waitFor([&] { return page->listView() && !page->loading() && !page->articleNames().isEmpty(); }, 5000));
    EXPECT_EQ(page->articleNames().size(), 6) << "the sandbox's first list page";
    EXPECT_EQ(page->state()->fields().listTotalPages, 2);
    save(QStringLiteral("articles-list"));

    ASSERT_TRUE(waitFor([&] { return action(QStringLiteral("Grille")) != nullptr; }));
    click(action(QStringLiteral("Grille")));
    ASSERT_TRUE(waitFor([&] { return !page->listView(); }));
    EXPECT_EQ(page->mode(), "articles") << "the rayon that was open is open again";
    ASSERT_TRUE(waitFor([&] { return action(QStringLiteral("Retour")) != nullptr; }));
    click(action(QStringLiteral("Retour")));
    ASSERT_TRUE(waitFor([&] { return page->mode() == "rayons"; }));
}

TEST_P(InventoryScreens, RayonsPage)
{
    auto *page = show(new InventoryRayonsTab(client, 1));
    ASSERT_TRUE(waitFor([&] { return !page->loading() && !page->rayonNames().isEmpty(); }, 5000));
    // This page is paged where the articles page is not: four rayons here out of two pages,
    // against five at once over there.
    EXPECT_EQ(page->rayonNames(), (QStringList{"Burgers", "Pizzas", "Salades", "Desserts"}));
    EXPECT_EQ(page->totalPages(), 2);
    save(QStringLiteral("rayons"));
}

// The edit action of a row (an article or a rayon) of the page.
QWidget *editAction(QWidget *page, const char *rowName, const char *actionName, const QString &name)
{
    // Rows of one kind carry action buttons with the same object name, so the row is found by its
    // accessible name first and the button is searched inside it.
    for (QWidget *row : page->findChildren<QWidget *>(QLatin1String(rowName))) {
        if (row->accessibleName() == name && row->isVisible())
            return row->findChild<QWidget *>(QLatin1String(actionName));
    }
    return nullptr;
}

TEST_P(InventoryScreens, OptionsPage)
{
    auto *page = show(new InventoryOptionsTab(client));
    ASSERT_TRUE(waitFor([&] { return !page->loading() && !page->groupNames().isEmpty(); }, 5000));
    EXPECT_EQ(page->groupNames(), (QStringList{"Cuisson", QString::fromUtf8("Suppléments"), "Sauce", "Format", "Retraits"}));
    // These options are shown without any click, so the first group is selected once the page has
    // loaded.
    EXPECT_EQ(page->optionNames(), (QStringList{"Saignant", QString::fromUtf8("À point"), "Bien cuit"}));
    QWidget *supplements = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The assignment inside the condition keeps the widget that was found, ready for the
        // click.
        return (supplements = editAction(page, "inventoryGroupRow", "inventoryGroupShow", QString::fromUtf8("Suppléments")));
    }));
    click(supplements);
    // The selection may change before the group's options have arrived, so the wait covers both.
    ASSERT_TRUE(waitFor([&] { return page->selectedGroupId() == 101 && !page->loading(); }, 5000));
    EXPECT_EQ(page->optionNames(), (QStringList{"Cheddar", "Bacon", QString::fromUtf8("Œuf")}));
    EXPECT_EQ(page->state()->fields().options[1].dispoMode, "today");
    save(QStringLiteral("options"));
}

TEST_P(InventoryScreens, Editors)
{
    auto *page = show(new InventoryArticlesSiteTab(client, 1));
    ASSERT_TRUE(waitFor([&] { return card(QStringLiteral("Burgers")) != nullptr; }, 5000));
    click(card(QStringLiteral("Burgers")));
    QWidget *edit = nullptr;
    ASSERT_TRUE(waitFor([&] { return (edit = editAction(page, "inventoryArticleRow", "inventoryArticleEdit", QStringLiteral("Burger Smash"))); }, 5000));
    click(edit);
    InventoryArticleEditor *article = nullptr;
    // The editor is on screen before all its data is there. Its fields are read only after
    // uberLoading has ended and quivaneConfigured is set.
    ASSERT_TRUE(waitFor([&] {
        article = window->findChild<InventoryArticleEditor *>();
        return article && !article->uberLoading() && article->fields().quivaneConfigured;
    }, 5000));
    EXPECT_EQ(article->nameField()->text(), "Burger Smash");
    EXPECT_EQ(article->fields().selectedZoneIds, (QList<std::int64_t>{1}));
    auto *photo = article->findChild<P4VNetworkImage *>(QStringLiteral("inventoryArticlePreview"));
    ASSERT_NE(photo, nullptr);
    // The picture is fetched separately through the image address set in SetUp, and without this
    // wait the screenshot could miss it.
    ASSERT_TRUE(waitFor([&] { return photo->pictureShown(); }, 5000));
    save(QStringLiteral("editor-article"));
    // The first outline button of the footer closes the editor; the next line polls because the
    // widget may not vanish at once.
    click(article->findChild<QWidget *>(QStringLiteral("inventory-article-footer"))->findChildren<OutlineSiteBtn *>().value(0));
    ASSERT_TRUE(waitFor([&] { return window->findChild<InventoryArticleEditor *>() == nullptr; }, 3000));

    // Showing the rayons page deletes the articles page, so page, article and photo must not be
    // used from here on.
    auto *rayons = show(new InventoryRayonsTab(client, 1));
    ASSERT_TRUE(waitFor([&] { return (edit = editAction(rayons, "inventoryRayonRow", "inventoryRayonEdit", QStringLiteral("Pizzas"))); }, 5000));
    click(edit);
    InventoryRayonEditor *rayon = nullptr;
    ASSERT_TRUE(waitFor([&] { return (rayon = window->findChild<InventoryRayonEditor *>()) != nullptr; }, 5000));
    EXPECT_EQ(rayon->fields().couleur, "rouge-bg");
    ASSERT_TRUE(waitFor([&] { return rayon->findChild<P4VColorPalette *>() && rayon->isVisible(); }));
    save(QStringLiteral("editor-rayon"));
}

TEST_P(InventoryScreens, OptionEditors)
{
    auto *page = show(new InventoryOptionsTab(client));
    QWidget *edit = nullptr;
    ASSERT_TRUE(waitFor([&] { return (edit = editAction(page, "inventoryGroupRow", "inventoryGroupEdit", QStringLiteral("Sauce"))); }, 5000));
    click(edit);
    InventoryGroupEditor *group = nullptr;
    ASSERT_TRUE(waitFor([&] { return (group = window->findChild<InventoryGroupEditor *>()) && group->isVisible(); }, 5000));
    EXPECT_EQ(group->nameField()->text(), "Sauce");
    save(QStringLiteral("options-group-editor"));
    inventoryClosePanel(group, false);
    // The group editor must be gone before the page's rows are used again for the next editor.
    ASSERT_TRUE(waitFor([&] { return window->findChild<InventoryGroupEditor *>() == nullptr; }, 3000));

    // This local hides the fixture's show() for the rest of the test, so no further page can be
    // opened below it.
    QWidget *show = nullptr;
    ASSERT_TRUE(waitFor([&] { return (show = editAction(page, "inventoryGroupRow", "inventoryGroupShow", QString::fromUtf8("Suppléments"))); }));
    click(show);
    ASSERT_TRUE(waitFor([&] { return (edit = editAction(page, "inventoryOptionRow", "inventoryOptionEdit", QStringLiteral("Bacon"))); }, 5000));
    click(edit);
    InventoryOptionEditor *option = nullptr;
    ASSERT_TRUE(waitFor([&] {
        option = window->findChild<InventoryOptionEditor *>();
        return option && option->isVisible() && !option->uberLoading();
    }, 5000));
    EXPECT_EQ(option->nameField()->text(), "Bacon");
    EXPECT_EQ(option->fields().dispoMode, "today");
    save(QStringLiteral("options-option-editor"));
}

// The red confirmation: "Annuler" deletes nothing, "Supprimer" deletes and the rayon reloads.
TEST_P(InventoryScreens, ArticleDeletionIsConfirmed)
{
    if (GetParam() == P4VBrightness::dark)
        GTEST_SKIP() << "one theme is enough for the road";
    auto *page = show(new InventoryArticlesSiteTab(client, 1));
    ASSERT_TRUE(waitFor([&] { return card(QStringLiteral("Pizzas")) != nullptr; }, 5000));
    click(card(QStringLiteral("Pizzas")));
    QWidget *remove = nullptr;
    // The button is looked up again on each call because the rows may be rebuilt in between, which
    // would leave an older pointer dangling.
    const auto findRemove = [&] {
        return (remove = editAction(page, "inventoryArticleRow", "inventoryArticleDelete", QStringLiteral("Pizza Regina")));
    };
    ASSERT_TRUE(waitFor([&] { return findRemove() != nullptr; }, 5000));
    const auto answer = [&](bool confirm) {
        QWidget *dialog = nullptr;
        EXPECT_TRUE(waitFor([&] { return (dialog = window->findChild<QWidget *>(QStringLiteral("inventoryDeleteConfirm"))) && dialog->isVisible(); }));
        // An EXPECT doesn't stop the function, so a dialog that failed to appear is caught here
        // before it is used.
        if (!dialog)
            return;
        EXPECT_NE(findWidgetByText(dialog, QString::fromUtf8("L’article \"Pizza Regina\" sera supprimé.")), nullptr);
        // The two answers are told apart by button class: the solid one confirms and the outline
        // one cancels.
        if (confirm)
            click(dialog->findChild<SolidSiteBtn *>());
        else
            click(dialog->findChild<OutlineSiteBtn *>());
        EXPECT_TRUE(waitFor([&] { return window->findChild<QWidget *>(QStringLiteral("inventoryDeleteConfirm")) == nullptr; }));
    };
    click(remove);
    answer(false);
    // Gives a deletion sent in spite of the cancel time to reach the sandbox; checked at once, the
    // next line could pass too early.
    QTest::qWait(100);
    // Article 4 is "Pizza Regina", the one named in the dialog. It is still there after the cancel
    // and gone after the confirmation.
    EXPECT_NE(sandbox.restaurant().article(1, 4), nullptr);
    ASSERT_TRUE(waitFor([&] { return findRemove() != nullptr; }));
    click(remove);
    answer(true);
    // The shorter list appears only after the page has reloaded, so by then the sandbox has
    // handled the deletion and can be checked directly.
    ASSERT_TRUE(waitFor([&] { return page->articleNames() == QStringList({"Pizza Margherita", "Pizza 4 fromages"}); }, 5000));
    EXPECT_EQ(sandbox.restaurant().article(1, 4), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Themes, InventoryScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark),
                         [](const ::testing::TestParamInfo<P4VBrightness> &info) {
                             // Gives the runs readable names in place of the default index suffix.
                             return std::string(info.param == P4VBrightness::light ? "Light" : "Dark");
                         });

TEST(InventoryRegistration, PagesNineToElevenAreRegistered)
{
    // The registry is shared by the whole process. Clearing it first makes sure that the pages
    // found come from this registration, and clearing it at the end leaves nothing for other
    // tests.
    HomeShell::clearRegistry();
    p4vRegisterInventoryPages();
    const std::vector<int> pages = HomeShell::registeredPages();
    for (const int page : {9, 10, 11})
        EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page;
    HomeShell::clearRegistry();
}

} // namespace
