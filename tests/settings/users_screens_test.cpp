// Screenshots of the users list, the user dialog and the permission matrix in both themes.
#include "users_test_support.h"

namespace p4v::test {
namespace {

// Fills the fake staff with fixed data so that the pictures stay comparable from run to run. The
// list, the dialog and the matrix each read a different part of it.
class UsersScreens : public UsersTest {
protected:
    void SetUp() override
    {
        // The shared set-up runs first, so nothing it does can undo the staff filled in below.
        UsersTest::SetUp();
        const char *names[] = {"Camille Moreau", "Julien Petit", "Inès Garnier", "Thomas Leroy", "Lucas Bernard"};
        const char *roles[] = {"Administrateur", "Manager", "Employé", "Comptable", "Employé"};
        // The flags vary to put both states in one picture: `pointage` is on for users 2 and 4,
        // user 4 alone delivers, and user 1 cannot be deleted.
        for (int i = 0; i < 5; ++i) {
            json::object user = staffMember(i + 1, QString::fromUtf8(names[i]));
            user["role_label"] = roles[i];
            user["pointage"] = i % 2;
            user["delivery_active"] = i == 3 ? 1 : 0;
            user["can_delete"] = i != 0;
            staff.users.push_back(user);
        }
        // The full record of user 2, the one whose dialog is opened for the second picture.
        staff.details[2] = json::parse(R"({"id": 2, "prenom": "Julien", "nom": "Petit", "email": "manager@lumiere.test",
            "phone": "0623456789", "role": "2", "pointage": 1, "delivery_active": 1, "delivery_color": "#96213B",
            "lock_code": "135790"})").as_object();
        // The matrix lists refusals only, since a missing cell counts as allowed. Role 1 has no
        // entry at all and therefore shows everything allowed.
        staff.permissions = json::parse(R"({
            "roles": {"1": "Administrateur", "2": "Manager", "3": "Employé", "4": "Comptable"},
            "pages": {"page_dashboard": "Accueil", "page_orders": "Commandes", "page_prepare": "Préparation",
                      "page_rapports": "Rapports", "page_users": "Utilisateurs", "page_permissions": "Permissions"},
            "modules": {"module_home_stats": "Statistiques de l'accueil", "module_order_refund": "Rembourser",
                        "module_order_delete": "Supprimer une commande"},
            "notifications": {"notif_new_order": "Nouvelle commande", "notif_order_late": "Commande en retard"},
            "matrix": {"2": {"page_permissions": false, "module_order_delete": false},
                       "3": {"page_dashboard": false, "page_rapports": false, "page_users": false,
                             "page_permissions": false, "module_home_stats": false, "module_order_refund": false,
                             "module_order_delete": false},
                       "4": {"page_orders": false, "page_prepare": false, "page_users": false, "page_permissions": false}},
            "can_edit": true, "is_admin": true})").as_object();
    }

    // The page inside a frame painted with the theme's background.
    void shoot(QWidget *page, QSize size, const QString &name)
    {
        // The theme is switched before the palette is built, because the background is read from
        // the current theme; the other order would paint the previous one.
        for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
            p4vThemeController().setBrightness(brightness);
            QWidget *frame = page->window();
            frame->setAutoFillBackground(true);
            QPalette pal = frame->palette();
            pal.setColor(QPalette::Window, p4vTheme().background);
            frame->setPalette(pal);
            frame->resize(size);
            // Leaves time for the resize and the theme change to be laid out and painted before
            // the picture is taken.
            QTest::qWait(250);
            const QString suffix = brightness == P4VBrightness::light ? QStringLiteral("-light") : QStringLiteral("-dark");
            EXPECT_FALSE(saveScreenshot(frame, name + suffix).isEmpty());
        }
        // The theme controller is shared, so the light theme is put back for whatever runs next.
        p4vThemeController().setBrightness(P4VBrightness::light);
    }
};

TEST_F(UsersScreens, ListDialogAndMatrix)
{
    auto users = usersTab(QSize(1200, 760));
    shoot(users.get(), QSize(1200, 760), QStringLiteral("settings-users-list"));
    users->openUser(staff.users[1]);
    SettingsUserDialog *dialog = openDialog(users.get());
    // A missing dialog stops the test here, before its route is looked up further down.
    ASSERT_NE(dialog, nullptr);
    // The picture is taken of the page's window, where the dialog lies over the list, and is
    // taller than the list's own picture.
    shoot(users.get(), QSize(1200, 860), QStringLiteral("settings-users-dialog"));
    // The dialog is closed through its route, which ends its use before the separate matrix page
    // is built.
    P4VDialogRoute::of(dialog)->pop();

    auto matrix = std::make_unique<SettingsPermissionsTab>(client, [] {});
    matrix->resize(1200, 900);
    matrix->show();
    // The rows come from the server's answer, so a picture taken while loading would not show the
    // matrix.
    ASSERT_TRUE(waitFor([&] { return !matrix->loading(); }));
    shoot(matrix.get(), QSize(1200, 900), QStringLiteral("settings-users-matrix"));
}

} // namespace
} // namespace p4v::test
