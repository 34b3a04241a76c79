// The staff settings end to end against the sandbox: the administrator adds an employee, makes
// them a manager, deletes them after the confirmation, then unticks the orders page for the
// manager role, saves, and finds the untick again after reopening the program.
#include <QLineEdit>
#include <QTest>

#include "e2e/e2e_fixture.h"

namespace p4v::test {
namespace {

// Checks each change to the staff settings twice, on the screen and in the sandbox's own data. A
// fixture records the status of each answered save, and its helpers find rows, cells and dialogs
// by the names they show, returning null when nothing visible matches. The single test runs as a
// chain: the user added first is the one promoted and then deleted, and the permission saved last
// is what the restarted app must show. A dialog has to be gone before the page beneath is used
// again.
const QString kSettingsGroup = QString::fromUtf16(u"Paramètres");
const QString kNewEmail = QStringLiteral("nora@maison-lumiere.test");

class UsersEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        // Recording starts after the base set-up and before the test starts the app, so saves
        // holds the answers from the first one on.
        recordAnswers("POST", QStringLiteral("/settings.php"), saves);
    }

    // Gives null for an unknown address, which is how the test proves a deletion. It is asked
    // again after each save instead of keeping an earlier pointer.
    const sandbox::User *sandboxUser(const QString &email) { return sandbox.restaurant().userByEmail(email); }

    // A visible row of the users list, by the name it shows.
    QWidget *userRow(QWidget *page, const QString &name) const
    {
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("settingsUserRow")))
            if (row->isVisible() && row->accessibleName() == name)
                return row;
        return nullptr;
    }

    // The widget of that class shown over the page (a dialog), once it takes taps.
    QWidget *dialog(const char *className, const QString &objectName = {})
    {
        QWidget *found = nullptr;
        waitFor([&] {
            // Cleared on each pass, so a dialog that vanished between two passes is not returned.
            // When several match, the last one found wins.
            found = nullptr;
            for (QWidget *widget : view->findChildren<QWidget *>()) {
                if (widget->isVisible() && widget->inherits(className)
                    && (objectName.isEmpty() || widget->objectName() == objectName))
                    found = widget;
            }
            return found != nullptr;
        }, 5000);
        QTest::qWait(250); // the dialog rises
        return found;
    }

    // True once no dialog covers the page any more (it fades, then its route goes).
    bool dialogGone()
    {
        return waitFor([&] {
            // Visibility is not asked here: a route that is hidden but still exists counts as a
            // dialog that has not gone.
            for (QWidget *widget : view->findChildren<QWidget *>())
                if (widget->inherits("P4VDialogRoute"))
                    return false;
            return true;
        }, 5000);
    }

    // Presses a button and waits for the sandbox's answer to the POST it sends.
    void pressAndWait(QWidget *button, const char *what)
    {
        ASSERT_NE(button, nullptr) << what;
        // The count is taken before the click, so an answer to an earlier save cannot end the
        // wait. With two answers recorded, for example, it waits for a third and then expects that
        // one to be 200.
        const qsizetype before = saves.size();
        click(button);
        ASSERT_TRUE(waitFor([&] { return saves.size() > before; }, 5000)) << what;
        EXPECT_EQ(saves.last(), 200) << what;
    }

    QWidget *openPage(const QString &entry, const char *className)
    {
        openMenuEntry(shown("HomeShell"), kSettingsGroup, entry);
        if (!waitForShown(className))
            return nullptr;
        return shown(className);
    }

    // A cell is named after its page and its role, as in "Commandes — Manager". The result is a
    // plain QWidget, so callers cast it back to read its tick.
    QWidget *permissionCell(QWidget *page, const QString &name) const
    {
        for (QAbstractButton *box : page->findChildren<QAbstractButton *>())
            if (box->isVisible() && box->accessibleName() == name)
                return box;
        return nullptr;
    }

    // Narrows the search for a save button to one card, picked by its title property rather than
    // its accessible name.
    QWidget *permissionCard(QWidget *page, const QString &title) const
    {
        for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("settingsPermissionCard")))
            if (card->isVisible() && card->property("cardTitle").toString() == title)
                return card;
        return nullptr;
    }

    // HTTP statuses of the answers to POST requests on /settings.php, oldest first; it only grows
    // during a test.
    QList<int> saves;
};

TEST_F(UsersEndToEnd, AnEmployeeIsAddedPromotedAndDeletedAndARoleLosesAPage)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));

    QWidget *users = openPage(QStringLiteral("Utilisateurs"), "SettingsUsersTab");
    ASSERT_NE(users, nullptr) << "page 28 did not open";
    ASSERT_TRUE(waitFor([&] { return userRow(users, QStringLiteral("Julien Petit")) != nullptr; }, 5000));

    // A new employee.
    QWidget *add = nullptr;
    ASSERT_TRUE(waitFor([&] { return (add = control(users, QStringLiteral("ajouter"))) != nullptr; }));
    click(add);
    QWidget *form = dialog("SettingsUserDialog");
    ASSERT_NE(form, nullptr) << "the user dialog did not open";
    retype(form, QString::fromUtf16(u"Prénom"), QStringLiteral("Nora"));
    retype(form, QStringLiteral("Nom"), QStringLiteral("Blanc"));
    retype(form, QStringLiteral("Email"), kNewEmail);
    retype(form, QString::fromUtf16(u"Téléphone"), QStringLiteral("0611223344"));
    retype(form, QStringLiteral("Mot de passe"), QStringLiteral("bienvenue-nora"));
    retype(form, QStringLiteral("Code verrouillage"), QStringLiteral("482913"));
    pressAndWait(control(form, QStringLiteral("Ajouter")), "the new user's save");
    const sandbox::User *nora = sandboxUser(kNewEmail);
    ASSERT_NE(nora, nullptr);
    // Role "3" is what the form gives when the role is left untouched; choosing Manager below
    // turns it into "2".
    EXPECT_EQ(nora->role, QStringLiteral("3"));
    EXPECT_EQ(nora->phone, QStringLiteral("0611223344"));
    EXPECT_TRUE(nora->deliveryActive) << "a new user starts as a driver";
    ASSERT_TRUE(dialogGone());
    QWidget *row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = userRow(users, QStringLiteral("Nora Blanc"))) != nullptr; }, 5000));

    // Made a manager.
    QWidget *edit = control(row, QStringLiteral("Modifier"));
    ASSERT_NE(edit, nullptr);
    click(edit);
    form = dialog("SettingsUserDialog");
    ASSERT_NE(form, nullptr);
    QWidget *role = control(form, QString::fromUtf16(u"Rôle"));
    ASSERT_NE(role, nullptr);
    click(role);
    QWidget *manager = nullptr;
    // The choice is looked for in the whole view, not in the form, since the picker's entries need
    // not be children of the form.
    ASSERT_TRUE(waitFor([&] { return (manager = control(view.get(), QStringLiteral("Manager"))) != nullptr; }));
    click(manager);
    QTest::qWait(300); // the picker closes
    pressAndWait(control(form, QStringLiteral("Enregistrer")), "the role's save");
    ASSERT_NE(sandboxUser(kNewEmail), nullptr);
    EXPECT_EQ(sandboxUser(kNewEmail)->role, QStringLiteral("2"));
    // The phone was not touched in this edit, so it shows that saving a role keeps the other
    // details.
    EXPECT_EQ(sandboxUser(kNewEmail)->phone, QStringLiteral("0611223344"));
    saveScreenshot(view.get(), QStringLiteral("settings-users-e2e"));

    // Deleted once confirmed.
    ASSERT_TRUE(dialogGone());
    // The row is looked up again because the list may have been rebuilt after the save, which
    // would leave the earlier pointer dangling.
    ASSERT_TRUE(waitFor([&] { return (row = userRow(users, QStringLiteral("Nora Blanc"))) != nullptr; }, 5000));
    click(control(row, QStringLiteral("Supprimer")));
    // The class alone could match another dialog, so the object name singles out the deletion's
    // confirmation.
    QWidget *confirm = dialog("WhiteSiteDialog", QStringLiteral("settingsUserDeleteDialog"));
    ASSERT_NE(confirm, nullptr) << "no confirmation was asked";
    EXPECT_NE(sandboxUser(kNewEmail), nullptr) << "deleted before the confirmation";
    pressAndWait(control(confirm, QStringLiteral("Supprimer")), "the deletion");
    EXPECT_EQ(sandboxUser(kNewEmail), nullptr);
    EXPECT_TRUE(waitFor([&] { return userRow(users, QStringLiteral("Nora Blanc")) == nullptr; }, 5000));

    // The manager role loses the orders page.
    QWidget *permissions = openPage(QStringLiteral("Permissions"), "SettingsPermissionsTab");
    ASSERT_NE(permissions, nullptr) << "page 30 did not open";
    const QString cell = QString::fromUtf16(u"Commandes — Manager");
    QWidget *box = nullptr;
    ASSERT_TRUE(waitFor([&] { return (box = permissionCell(permissions, cell)) != nullptr; }, 5000));
    // The click toggles the box, so it has to start ticked for the click to take the page away.
    ASSERT_TRUE(qobject_cast<QAbstractButton *>(box)->isChecked());
    click(box);
    EXPECT_FALSE(qobject_cast<QAbstractButton *>(box)->isChecked());
    pressAndWait(control(permissionCard(permissions, QStringLiteral("Pages")), QStringLiteral("Enregistrer")),
                 "the pages' save");
    const boost::json::object &managerCells = sandbox.restaurant().rolePermissions().at(QStringLiteral("2"));
    // Checked first because at() throws on a missing key. The value must then be the boolean
    // false; a null or a 0 would not compare equal.
    ASSERT_NE(managerCells.if_contains("page_orders"), nullptr);
    EXPECT_EQ(managerCells.at("page_orders"), boost::json::value(false));
    saveScreenshot(view.get(), QStringLiteral("settings-permissions-e2e"));

    // Reopened: the matrix reads the untick again.
    ASSERT_TRUE(startApp());
    expectResumedWithoutTheLoginPage();
    // The page and its cell are fetched anew, as the pointers from before the restart belong to
    // the earlier run's widgets.
    permissions = openPage(QStringLiteral("Permissions"), "SettingsPermissionsTab");
    ASSERT_NE(permissions, nullptr) << "page 30 did not open again";
    ASSERT_TRUE(waitFor([&] { return (box = permissionCell(permissions, cell)) != nullptr; }, 5000));
    EXPECT_FALSE(qobject_cast<QAbstractButton *>(box)->isChecked());
    // The administrator's tick on the same page shows that the save changed the manager's column
    // and not the whole row.
    QWidget *adminCell = permissionCell(permissions, QString::fromUtf16(u"Commandes — Administrateur"));
    ASSERT_NE(adminCell, nullptr);
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(adminCell)->isChecked());
}

} // namespace
} // namespace p4v::test
