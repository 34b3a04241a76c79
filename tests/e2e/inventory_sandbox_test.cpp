// The catalogue pages of the whole program against the sandbox: the rayons and a rayon's articles,
// the fallback sources taking over one after the other as the sandbox cuts its sources off, then
// the rayons and options pages.
#include "e2e/e2e_fixture.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace p4v::test {
namespace {

class InventoryEndToEnd : public EndToEndTest {
protected:
    // The sandbox's switch: the catalogue sources it answers with failures until changed again.
    void cutSources(const QByteArray &failing)
    {
        QNetworkRequest request(QUrl(sandbox.baseUrl().toString() + QStringLiteral("/__sandbox/inventory")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = network.post(request, R"({"failing":)" + failing + "}");
        ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
    }

    // Opens a page of the menu's "Inventaire" group.
    void openInventoryPage(const QString &label)
    {
        QWidget *shell = shown("HomeShell");
        ASSERT_NE(shell, nullptr);
        // The menu slides in over the page; a tap while the shell still settles may be undone.
        QElapsedTimer sinceTap;
        const bool grouped = waitFor([&] {
            if (control(shell, QStringLiteral("Inventaire")))
                return true;
            if (!sinceTap.isValid() || sinceTap.elapsed() > 1000) {
                if (QWidget *menu = control(shell, QStringLiteral("Menu"))) {
                    click(menu);
                    sinceTap.start();
                }
            }
            return false;
        }, 6000);
        ASSERT_TRUE(grouped);
        if (!control(shell, label))
            click(control(shell, QStringLiteral("Inventaire")));
        ASSERT_TRUE(waitFor([&] { return control(shell, label) != nullptr; }));
        click(control(shell, label));
        // The drawer stays over the page until a tap beside it.
        if (QWidget *scrim = shown("P4VSidebarScrim")) {
            QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(scrim->width() - 20, scrim->height() / 2));
            waitFor([&] { return shown("P4VSidebarScrim") == nullptr; }, 2000);
        }
    }

    // F5, as a person refreshes the page.
    void pressF5()
    {
        view->activateWindow();
        (void)QTest::qWaitForWindowActive(view.get(), 1000); // F5 goes to the active window
        QTest::keyClick(view.get(), Qt::Key_F5);
    }

    static QStringList strings(QWidget *page, const char *property) { return page->property(property).toStringList(); }

    QNetworkAccessManager network;
};

TEST_F(InventoryEndToEnd, TheCataloguePagesLoadThroughEverySource)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    ASSERT_TRUE(waitFor([&] { return !shellOrderIds().isEmpty(); }, 5000)) << "the shell settles";

    openInventoryPage(QStringLiteral("Articles"));
    ASSERT_TRUE(waitForShown("InventoryArticlesSiteTab"));
    QWidget *page = shown("InventoryArticlesSiteTab");
    const QStringList rayons{"Burgers", "Pizzas", "Salades", "Desserts", "Boissons"};
    ASSERT_TRUE(waitFor([&] { return strings(page, "rayonNames") == rayons; }, 5000)) << strings(page, "rayonNames").join(',').toStdString();
    EXPECT_FALSE(page->property("usingFallbackCatalog").toBool());

    const QStringList burgers{"Burger Smash", "Burger Veggie"};
    ASSERT_TRUE(waitFor([&] { return control(page, QStringLiteral("Burgers")) != nullptr; }));
    click(control(page, QStringLiteral("Burgers")));
    ASSERT_TRUE(waitFor([&] { return strings(page, "articleNames") == burgers && !page->property("loading").toBool(); }, 5000));
    EXPECT_EQ(page->property("mode").toString(), "articles");
    waitFor([&] { return page->findChild<QWidget *>(QStringLiteral("inventoryArticleRow")) != nullptr; }, 1000);
    saveScreenshot(view.get(), QStringLiteral("e2e_inventory_rayon"));

    // The main source fails: the catalogue API fills the grid, the opened rayon stays.
    struct Step {
        const char *failing;
        QStringList rayons;
    } steps[] = {
        {R"(["main"])", rayons + QStringList{"Sans rayon"}},
        {R"(["main","catalog"])", {"Boissons", "Burgers", "Desserts", "Pizzas", "Salades", "Sans rayon"}}, // list pages, sorted
        {R"(["main","catalog","list"])", rayons + QStringList{"Sans rayon"}},                               // an order's catalogue
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.failing);
        cutSources(step.failing);
        pressF5();
        ASSERT_TRUE(waitFor([&] {
            return page->property("usingFallbackCatalog").toBool() && strings(page, "rayonNames") == step.rayons
                   && !page->property("loading").toBool();
        }, 8000)) << strings(page, "rayonNames").join(',').toStdString();
        EXPECT_EQ(page->property("mode").toString(), "articles");
        EXPECT_EQ(strings(page, "articleNames"), burgers);
        EXPECT_TRUE(page->property("errorText").toString().isEmpty());
    }
    saveScreenshot(view.get(), QStringLiteral("e2e_inventory_fallback"));

    cutSources("[]");
    pressF5();
    ASSERT_TRUE(waitFor([&] { return !page->property("usingFallbackCatalog").toBool() && strings(page, "rayonNames") == rayons; }, 5000));

    openInventoryPage(QStringLiteral("Rayons"));
    ASSERT_TRUE(waitForShown("InventoryRayonsTab"));
    QWidget *rayonsPage = shown("InventoryRayonsTab");
    ASSERT_TRUE(waitFor([&] { return strings(rayonsPage, "rayonNames") == rayons.mid(0, 4); }, 5000));
    EXPECT_EQ(rayonsPage->property("totalPages").toInt(), 2);

    openInventoryPage(QStringLiteral("Options"));
    ASSERT_TRUE(waitForShown("InventoryOptionsTab"));
    QWidget *optionsPage = shown("InventoryOptionsTab");
    ASSERT_TRUE(waitFor([&] { return !strings(optionsPage, "optionNames").isEmpty(); }, 5000));
    EXPECT_EQ(strings(optionsPage, "groupNames"), (QStringList{"Cuisson", QString::fromUtf8("Suppléments"), "Sauce", "Format", "Retraits"}));
    EXPECT_EQ(strings(optionsPage, "optionNames"), (QStringList{"Saignant", QString::fromUtf8("À point"), "Bien cuit"}));
}

} // namespace
} // namespace p4v::test
