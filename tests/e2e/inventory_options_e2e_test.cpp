// The options page of the whole program against the sandbox: a group and two options are
// created, the second option is dragged onto the first with the mouse, the page reloads the
// order the sandbox kept, and an option is linked to an option of a sandbox Uber Eats store.
#include "e2e/e2e_fixture.h"

#include <functional>

#include <QLineEdit>
#include <QMouseEvent>

namespace p4v::test {
namespace {

// Builds its own group and options, so that the order checked after the drag owes nothing to the
// fixtures. The page reloads after each change and may replace its rows, so the helpers look for a
// widget just before using it and repeat a tap that had no effect. Results are read from two
// sides: the page's properties say what is shown, the sandbox's groups say what was stored. The
// later steps rely on the earlier ones, as the drag needs both options and the link is put on one
// of them.
class InventoryOptionsEndToEnd : public EndToEndTest {
protected:
    // The select picker on screen (earlier ones may still be fading out, hidden).
    QWidget *openPicker() const
    {
        for (QWidget *picker : view->findChildren<QWidget *>(QStringLiteral("p4vSelectPicker"))) {
            if (picker->isVisible())
                return picker;
        }
        return nullptr;
    }
    // The side panel's editor once it has slid in.
    QWidget *editor(const char *className)
    {
        QWidget *found = nullptr;
        waitFor([&] {
            found = shown(className);
            if (!found || found->property("uberLoading").toBool())
                return false;
            // The panel moves while it slides in, so its box is taken in the view's coordinates
            // and must lie wholly inside the view. The height test leaves out a panel that has no
            // real size yet. After 5 seconds the last widget found is returned anyway, or null,
            // which the callers check.
            const QRect box(found->mapTo(view.get(), QPoint(0, 0)), found->size());
            return found->height() > 100 && view->rect().contains(box);
        }, 5000);
        return found;
    }
    // Types the name (and price) and adds the item; the panel closes after the save.
    void fillAndAdd(QWidget *panel, const QString &name, const QString &price, const char *className)
    {
        ASSERT_NE(panel, nullptr);
        auto *nameField = qobject_cast<QLineEdit *>(control(panel, QStringLiteral("Nom")));
        ASSERT_NE(nameField, nullptr);
        typeText(nameField, name);
        // An empty price means the form is filled without one, as for a group.
        if (!price.isEmpty()) {
            retype(panel, QString::fromUtf8("Prix (€)"), price);
        }
        click(control(panel, QStringLiteral("Ajouter")));
        // The panel stays open when the save is refused; its form error then goes into the
        // message.
        ASSERT_TRUE(waitFor([&] { return shown(className) == nullptr; }, 5000))
            << shown(className)->property("formError").toString().toStdString();
    }
    QWidget *rowAction(QWidget *page, const char *rowName, const char *actionName, const QString &name) const
    {
        for (QWidget *row : page->findChildren<QWidget *>(QLatin1String(rowName))) {
            // Rows are told apart by their accessible name. With a null actionName the row itself
            // is returned, which the drag needs; otherwise the result is the named child, or null
            // if the row lacks it.
            if (row->accessibleName() == name && row->isVisible())
                return actionName ? row->findChild<QWidget *>(QLatin1String(actionName)) : row;
        }
        return nullptr;
    }
    // Taps what find gives until the editor shows: a tap during a reload opens nothing.
    void openWith(QWidget *page, const std::function<QWidget *()> &find, const char *className)
    {
        // Stops as soon as the editor shows, after three taps at most. A last failed attempt
        // raises nothing here; it comes out in the caller's null check on editor().
        for (int attempt = 0; attempt < 3 && !shown(className); ++attempt) {
            QWidget *button = nullptr;
            // find() runs on each pass and only when the page is not loading, so the click goes to
            // a button of the current drawing.
            ASSERT_TRUE(waitFor([&] { return !page->property("loading").toBool() && (button = find()); }, 5000));
            click(button);
            waitForShown(className, 1500);
        }
    }
    QStringList sandboxOptions(const QString &groupName)
    {
        // The names keep the sandbox's stored order, so comparing the list also checks the order.
        // An unknown group gives an empty list.
        QStringList names;
        for (const sandbox::OptionGroup &group : sandbox.restaurant().optionGroups()) {
            if (group.entreprise == 1 && group.name == groupName) {
                for (const sandbox::OptionItem &option : group.options)
                    names << option.name;
            }
        }
        return names;
    }
};

TEST_F(InventoryOptionsEndToEnd, NewOptionsAreReorderedByDraggingAndLinkedToAnUberOption)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    ASSERT_TRUE(waitFor([&] { return !shellOrderIds().isEmpty(); }, 5000)) << "the shell settles";
    openMenuEntry(shown("HomeShell"), QStringLiteral("Inventaire"), QStringLiteral("Options"));
    if (QWidget *scrim = shown("P4VSidebarScrim"))
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(scrim->width() - 20, scrim->height() / 2));
    ASSERT_TRUE(waitForShown("InventoryOptionsTab"));
    QWidget *page = shown("InventoryOptionsTab");
    const auto options = [&] { return page->property("optionNames").toStringList(); };
    const auto loading = [&] { return page->property("loading").toBool(); };
    ASSERT_TRUE(waitFor([&] { return !loading() && page->findChild<QWidget *>(QStringLiteral("inventoryAddGroup")); }, 5000));

    const QString group = QString::fromUtf8("Glaces");
    openWith(page, [&] { return page->findChild<QWidget *>(QStringLiteral("inventoryAddGroup")); }, "InventoryGroupEditor");
    // Typed with spaces around it but looked up as "Glaces" from here on, so the name must be
    // trimmed on the way.
    fillAndAdd(editor("InventoryGroupEditor"), QStringLiteral("  Glaces  "), QString(), "InventoryGroupEditor");
    QWidget *show = nullptr;
    ASSERT_TRUE(waitFor([&] { return !loading() && (show = rowAction(page, "inventoryGroupRow", "inventoryGroupShow", group)); }, 5000));
    click(show);
    // A new group has no options, so an empty list shows that the page has moved on to it.
    ASSERT_TRUE(waitFor([&] { return !loading() && options().isEmpty(); }, 5000));
    for (const char *name : {"Vanille", "Chocolat"}) {
        openWith(page, [&] { return page->findChild<QWidget *>(QStringLiteral("inventoryAddOption")); }, "InventoryOptionEditor");
        fillAndAdd(editor("InventoryOptionEditor"), QString::fromUtf8(name), QStringLiteral("1,5"), "InventoryOptionEditor");
        // Waiting for each option before adding the next fixes the starting order, Vanille then
        // Chocolat.
        ASSERT_TRUE(waitFor([&] { return !loading() && options().contains(QString::fromUtf8(name)); }, 5000));
    }
    ASSERT_EQ(options(), (QStringList{"Vanille", "Chocolat"}));
    EXPECT_EQ(sandboxOptions(group), (QStringList{"Vanille", "Chocolat"}));

    // A press held 500 ms starts the drag (pressed again when a late redraw replaced the row).
    const auto dragging = [&] {
        // Searched from the window, since the drag image need not be a child of the page.
        QWidget *image = page->window()->findChild<QWidget *>(QStringLiteral("inventoryDragImage"));
        return image && image->isVisible();
    };
    QWidget *target = nullptr;
    for (int attempt = 0; attempt < 3 && !dragging(); ++attempt) {
        QWidget *dragged = rowAction(page, "inventoryOptionRow", nullptr, QStringLiteral("Chocolat"));
        target = rowAction(page, "inventoryOptionRow", nullptr, QStringLiteral("Vanille"));
        ASSERT_TRUE(dragged && target);
        const QPoint start(dragged->width() / 3, dragged->height() / 2);
        QTest::mousePress(dragged, Qt::LeftButton, {}, start);
        // If the drag did not start and the row is still the same widget, the button is released
        // so that the next attempt begins with a fresh press. A replaced row is only compared by
        // its address, never used, because it may be deleted.
        if (!waitFor(dragging, 2500) && rowAction(page, "inventoryOptionRow", nullptr, QStringLiteral("Chocolat")) == dragged)
            QTest::mouseRelease(dragged, Qt::LeftButton, {}, start);
    }
    ASSERT_TRUE(dragging()) << "a press held 500 ms";
    QWidget *window = page->window();
    const QPoint over = target->mapTo(window, QPoint(target->width() / 3, target->height() / 2));
    // The moves go straight to the window in its own coordinates: first 4 pixels left of the
    // target point, then onto it. No button changes during a move, so the left one is given only
    // as held.
    for (const QPoint at : {over - QPoint(4, 0), over}) {
        QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(window, &move);
    }
    EXPECT_EQ(options(), (QStringList{"Vanille", "Chocolat"})) << "rows stay still while hovering";
    // The reverse of the moves: the left button is the one that changes and none is held any more.
    // The new order may be saved only from here.
    QMouseEvent release(QEvent::MouseButtonRelease, over, window->mapToGlobal(over), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(window, &release);
    const QStringList after{"Chocolat", "Vanille"};
    // The sandbox is asked, not the page, which could show the new order without having saved it.
    ASSERT_TRUE(waitFor([&] { return !dragging() && sandboxOptions(group) == after; }, 5000))
        << sandboxOptions(group).join(',').toStdString();

    // The options read again from the server keep the order.
    QWidget *refresh = nullptr;
    ASSERT_TRUE(waitFor([&] { return (refresh = control(page, QStringLiteral("Actualiser les options"))) != nullptr; }, 5000));
    click(refresh);
    ASSERT_TRUE(waitFor([&] { return !loading() && options() == after; }, 5000));

    // Vanille linked to an option of the Bastille Uber Eats store.
    const auto editVanille = [&] { return rowAction(page, "inventoryOptionRow", "inventoryOptionEdit", QStringLiteral("Vanille")); };
    openWith(page, editVanille, "InventoryOptionEditor");
    QWidget *panel = editor("InventoryOptionEditor");
    ASSERT_NE(panel, nullptr);
    const QString store = QString::fromUtf8("Maison Lumière Bastille");
    QWidget *select = nullptr;
    // The select is labelled with the store's name and is found by it before and after the pick.
    ASSERT_TRUE(waitFor([&] { return (select = control(panel, store)) != nullptr; }, 5000));
    click(select);
    QWidget *choice = nullptr;
    // While the picker is not open yet the result is null and the wait goes on.
    ASSERT_TRUE(waitFor([&] { return (choice = openPicker() ? control(openPicker(), QString::fromUtf8("Supplément cheddar")) : nullptr); }));
    click(choice);
    ASSERT_TRUE(waitFor([&] {
        QWidget *field = control(panel, store);
        return !openPicker() && field && field->property("text").toString() == QString::fromUtf8("Supplément cheddar");
    }));
    saveScreenshot(view.get(), QStringLiteral("e2e_inventory_options"));
    click(control(panel, QStringLiteral("Modifier")));
    ASSERT_TRUE(waitFor([&] { return shown("InventoryOptionEditor") == nullptr; }, 5000));

    // Opened again, the editor reads the link from the sandbox.
    openWith(page, editVanille, "InventoryOptionEditor");
    panel = editor("InventoryOptionEditor");
    ASSERT_NE(panel, nullptr);
    // The link may arrive after the panel has opened, so its text is waited for instead of read
    // once.
    ASSERT_TRUE(waitFor([&] {
        QWidget *field = control(panel, store);
        return field && field->property("text").toString() == QString::fromUtf8("Supplément cheddar");
    }, 5000));
}

} // namespace
} // namespace p4v::test
