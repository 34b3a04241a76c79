// The articles page of the whole program against the sandbox: in the "Pizzas" rayon an article
// is dragged onto another with the mouse (a press held half a second); after a reload the page
// shows the new order, which the sandbox keeps.
#include "e2e/e2e_fixture.h"

#include <QMouseEvent>

namespace p4v::test {
namespace {

class InventoryReorderEndToEnd : public EndToEndTest {
protected:
    static QWidget *articleCard(QWidget *page, const QString &name)
    {
        for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("inventoryArticleRow"))) {
            if (card->accessibleName() == name && card->isVisible())
                return card;
        }
        return nullptr;
    }
    QStringList sandboxOrder(int rayonId)
    {
        QStringList names;
        for (const sandbox::Article &article : sandbox.restaurant().articles()) {
            if (article.entreprise == 1 && article.rayonIds.value(0) == rayonId)
                names << article.name;
        }
        return names;
    }
};

TEST_F(InventoryReorderEndToEnd, AnArticleDraggedOntoAnotherKeepsItsPlaceAfterAReload)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    ASSERT_TRUE(waitFor([&] { return !shellOrderIds().isEmpty(); }, 5000)) << "the shell settles";
    openMenuEntry(shown("HomeShell"), QStringLiteral("Inventaire"), QStringLiteral("Articles"));
    if (QWidget *scrim = shown("P4VSidebarScrim"))
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(scrim->width() - 20, scrim->height() / 2));
    ASSERT_TRUE(waitForShown("InventoryArticlesSiteTab"));
    QWidget *page = shown("InventoryArticlesSiteTab");
    const auto names = [&] { return page->property("articleNames").toStringList(); };
    const auto loading = [&] { return page->property("loading").toBool(); };
    ASSERT_TRUE(waitFor([&] { return control(page, QStringLiteral("Pizzas")) != nullptr; }, 5000));
    click(control(page, QStringLiteral("Pizzas")));
    const QStringList before{"Pizza Margherita", "Pizza Regina", "Pizza 4 fromages"};
    ASSERT_TRUE(waitFor([&] {
        return names() == before && !loading() && articleCard(page, QStringLiteral("Pizza 4 fromages"));
    }, 5000));

    const auto dragging = [&] {
        QWidget *image = page->window()->findChild<QWidget *>(QStringLiteral("inventoryDragImage"));
        return image && image->isVisible();
    };
    // A press held 500 ms starts the drag (pressed again when a late redraw replaced the card).
    QWidget *target = nullptr;
    for (int attempt = 0; attempt < 3 && !dragging(); ++attempt) {
        QWidget *dragged = articleCard(page, QStringLiteral("Pizza 4 fromages"));
        target = articleCard(page, QStringLiteral("Pizza Margherita"));
        ASSERT_TRUE(dragged && target);
        const QPoint start(dragged->width() / 2, dragged->height() - 10);
        QTest::mousePress(dragged, Qt::LeftButton, {}, start);
        if (!waitFor(dragging, 2500) && articleCard(page, QStringLiteral("Pizza 4 fromages")) == dragged)
            QTest::mouseRelease(dragged, Qt::LeftButton, {}, start);
    }
    ASSERT_TRUE(dragging()) << "a press held 500 ms";
    QWidget *window = page->window();
    const QPoint over = target->mapTo(window, QPoint(target->width() / 2, target->height() / 2));
    // The pointer moves over the target (as the window system reports a move with the button held).
    for (const QPoint at : {over - QPoint(4, 0), over}) {
        QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(window, &move);
    }
    ASSERT_TRUE(waitFor([&] { return names().first() == QLatin1String("Pizza 4 fromages"); }, 2000))
        << names().join(',').toStdString();
    QMouseEvent release(QEvent::MouseButtonRelease, over, window->mapToGlobal(over), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(window, &release);
    const QStringList after{"Pizza 4 fromages", "Pizza Margherita", "Pizza Regina"};
    ASSERT_TRUE(waitFor([&] { return !dragging() && sandboxOrder(11) == after; }, 5000))
        << sandboxOrder(11).join(',').toStdString();

    // Back to the rayons and into "Pizzas" again: its articles are read from the server anew.
    const auto action = [&](const char *tip) -> QWidget * {
        for (QWidget *widget : page->findChildren<QWidget *>()) {
            if (widget->toolTip() == QLatin1String(tip) && widget->isVisible() && widget->isEnabled())
                return widget;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return action("Retour") != nullptr; }, 5000));
    click(action("Retour"));
    ASSERT_TRUE(waitFor([&] { return page->property("mode").toString() == QLatin1String("rayons") && control(page, QStringLiteral("Pizzas")) != nullptr; }, 5000));
    click(control(page, QStringLiteral("Pizzas")));
    ASSERT_TRUE(waitFor([&] { return names().size() == 3 && !loading(); }, 5000));
    EXPECT_EQ(names(), after);
    saveScreenshot(view.get(), QStringLiteral("e2e_inventory_reorder"));
}

} // namespace
} // namespace p4v::test
