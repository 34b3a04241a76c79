// The role permission matrix against the fake server: how cells read, what a save sends (the
// whole matrix, changed cells as booleans, untouched ones as sent), the saving state, refusals,
// who may edit, and the cards' forms.
#include <QScrollArea>

#include "core/check_box.h"
#include "users_test_support.h"

namespace p4v::test {
namespace {

// Each call parses a new object, so a test may erase or add keys without touching another test's
// answer. The cells mix booleans, the number 1, the texts "0" and "no", and missing keys; role 3
// has an empty object.
json::object sampleMatrix()
{
    // One object per role holds the cells of the three sections together, without naming the
    // section. That is why a lookup in the tab takes a section, while a sent value is found by
    // role and key.
    return json::parse(R"({
        "roles": {"1": "Admin", "2": "Manager", "3": "Employé"},
        "pages": {"page_dashboard": "Accueil", "page_orders": "Commandes", "page_users": "Utilisateurs"},
        "modules": {"module_order_refund": "Rembourser", "module_home_stats": "Statistiques"},
        "notifications": {"notif_new_order": "Nouvelle commande"},
        "matrix": {"1": {"page_dashboard": true, "page_orders": 1, "module_order_refund": "0"},
                   "2": {"page_dashboard": false, "page_orders": "no"},
                   "3": {}},
        "can_edit": true
    })").as_object();
}

class PermissionsTabTest : public UsersTest {
protected:
    // Set staff.permissions before calling this: the matrix is read while the helper waits. A
    // refused load also ends loading(), so the helper serves for failures too.
    std::unique_ptr<SettingsPermissionsTab> permissionsTab(QSize size = QSize(1200, 900))
    {
        auto tab = std::make_unique<SettingsPermissionsTab>(client, [this] { ++savedCalls; });
        tab->resize(size);
        tab->show();
        // ASSERT_TRUE needs a function returning void, so a timeout is recorded here and the tab
        // is still returned.
        EXPECT_TRUE(waitFor([&] { return !tab->loading(); })) << "the matrix did not load";
        return tab;
    }

    static json::object sentMatrix(const json::object &body) { return body.at("matrix").as_object(); }

    // Raised by the tab's saved callback, and shared by the tabs one test opens. Tests wait on it
    // to know that a save was accepted, not merely received.
    int savedCalls = 0;
};

// A cell is refused for false, "0" or "no". A missing key reads as allowed: role 3 has no keys at
// all, yet its page_orders is ticked.
TEST_F(PermissionsTabTest, CellsReadAsAllowedUnlessTheValueSaysNo)
{
    staff.permissions = sampleMatrix();
    auto tab = permissionsTab();
    const QString pages = QStringLiteral("pages");
    struct Case {
        const char *section, *role, *key;
        bool ticked;
    } cases[] = {
        {"pages", "1", "page_dashboard", true},  {"pages", "2", "page_dashboard", false},
        {"pages", "1", "page_orders", true},     {"pages", "2", "page_orders", false},
        {"pages", "3", "page_orders", true},     {"pages", "1", "page_users", true},
        {"pages", "2", "page_users", true},      {"modules", "1", "module_order_refund", false},
        {"modules", "2", "module_home_stats", true}, {"notifications", "3", "notif_new_order", true},
    };
    for (const Case &c : cases) {
        P4VCheckBox *box = tab->cell(QLatin1String(c.section), QLatin1String(c.role), QLatin1String(c.key));
        // The next lines dereference the box, so a missing cell has to end the test here.
        ASSERT_NE(box, nullptr) << c.key;
        EXPECT_EQ(box->isChecked(), c.ticked) << c.role << " " << c.key;
        EXPECT_TRUE(box->isEnabled());
    }
    EXPECT_NE(tab->card(QStringLiteral("Notifications")), nullptr);
}

TEST_F(PermissionsTabTest, ASaveSendsTheWholeMatrixUnderItsSection)
{
    staff.permissions = sampleMatrix();
    auto tab = permissionsTab();
    // A page cell unticked, then the modules card saved: the page cell goes too.
    click(tab->cell(QStringLiteral("pages"), QStringLiteral("2"), QStringLiteral("page_users")));
    EXPECT_FALSE(tab->cell(QStringLiteral("pages"), QStringLiteral("2"), QStringLiteral("page_users"))->isChecked());
    click(tab->saveButton(QStringLiteral("modules")));
    // The request's arrival comes before the tab has dealt with the answer. The body can be
    // checked now, the tab's own state after the wait on savedCalls.
    ASSERT_TRUE(waitFor([&] { return staff.permissionSaves.size() == 1; }));
    const json::object body = staff.permissionSaves.first();
    EXPECT_EQ(textAt(body, "section"), QStringLiteral("modules"));
    const json::object matrix = sentMatrix(body);
    // Role 2 has no page_users in the sample. The missing key read as ticked, so the click
    // unticked it and added the key as false.
    EXPECT_EQ(matrix.at("2").at("page_users"), json::value(false)) << "a changed cell is a JSON boolean";
    EXPECT_EQ(matrix.at("2").at("page_orders"), json::value("no")) << "untouched cells go as sent";
    EXPECT_EQ(matrix.at("1").at("module_order_refund"), json::value("0"));
    // Boost.JSON does not hold true equal to 1, so this fails if the tab turns untouched values
    // into booleans.
    EXPECT_EQ(matrix.at("1").at("page_orders"), json::value(1));
    EXPECT_FALSE(matrix.at("1").as_object().contains("page_users")) << "an untouched missing key stays missing";
    EXPECT_TRUE(matrix.at("3").as_object().empty());

    ASSERT_TRUE(waitFor([&] { return savedCalls == 1; }));
    EXPECT_EQ(noticeText(), QStringLiteral("Permissions mises à jour."));
    EXPECT_FALSE(tab->saving());
    EXPECT_FALSE(tab->cell(QStringLiteral("pages"), QStringLiteral("2"), QStringLiteral("page_users"))->isChecked());

    // The answer replaces local ticks it does not carry.
    click(tab->cell(QStringLiteral("pages"), QStringLiteral("3"), QStringLiteral("page_dashboard")));
    json::object answer = sampleMatrix();
    answer["ok"] = true;
    // Queued before the press so that it is there when the request arrives. It is the plain
    // sample, which has neither of the two cells unticked in this test.
    staff.permissionSaveAnswers.append(FakeResponse::json(toBytes(answer)));
    click(tab->saveButton(QStringLiteral("notifications")));
    ASSERT_TRUE(waitFor([&] { return savedCalls == 2; }));
    EXPECT_EQ(textAt(staff.permissionSaves.last(), "section"), QStringLiteral("notifications"));
    // Role 3 is {} in the answer, so the cell unticked just before is missing again and reads as
    // allowed. Role 2's page_users, unticked in the first save, comes back the same way.
    EXPECT_TRUE(tab->cell(QStringLiteral("pages"), QStringLiteral("3"), QStringLiteral("page_dashboard"))->isChecked());
    EXPECT_TRUE(tab->cell(QStringLiteral("pages"), QStringLiteral("2"), QStringLiteral("page_users"))->isChecked());
}

TEST_F(PermissionsTabTest, WhileSavingNothingReactsAndARefusalKeepsTheTicks)
{
    staff.permissions = sampleMatrix();
    auto tab = permissionsTab();
    click(tab->cell(QStringLiteral("modules"), QStringLiteral("3"), QStringLiteral("module_home_stats")));
    FakeResponse refused = FakeResponse::json(R"({"ok":false,"message":"Droits insuffisants."})", 403);
    // The delay keeps the save pending while the busy state is checked; an immediate refusal could
    // be over before saving() is seen.
    refused.delayHeadMs = 300;
    staff.permissionSaveAnswers.append(refused);
    click(tab->saveButton(QStringLiteral("pages")));
    ASSERT_TRUE(waitFor([&] { return tab->saving(); }));
    // The press was on the pages card. The busy state belongs to the whole tab, so the other
    // card's button shows it too.
    EXPECT_TRUE(tab->saveButton(QStringLiteral("modules"))->isBusy());
    EXPECT_FALSE(tab->cell(QStringLiteral("pages"), QStringLiteral("1"), QStringLiteral("page_orders"))->isEnabled());
    // Calling save() directly goes past the busy button, so the tab itself has to turn down a
    // second save.
    tab->save(QStringLiteral("modules"));
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Droits insuffisants."); }));
    EXPECT_EQ(staff.permissionSaves.size(), 1) << "one save at a time";
    EXPECT_FALSE(tab->saving());
    EXPECT_EQ(savedCalls, 0);
    EXPECT_FALSE(tab->cell(QStringLiteral("modules"), QStringLiteral("3"), QStringLiteral("module_home_stats"))->isChecked());
    EXPECT_TRUE(tab->cell(QStringLiteral("pages"), QStringLiteral("1"), QStringLiteral("page_orders"))->isEnabled());

    // A second press sends the same ticks again.
    click(tab->saveButton(QStringLiteral("pages")));
    ASSERT_TRUE(waitFor([&] { return staff.permissionSaves.size() == 2; }));
    // Role 3 was sent as {} by the server, so this false can come only from the tick kept through
    // the refusal.
    EXPECT_EQ(sentMatrix(staff.permissionSaves.last()).at("3").at("module_home_stats"), json::value(false));
}

TEST_F(PermissionsTabTest, OnlyEditorsChangeCells)
{
    json::object answer = sampleMatrix();
    // With can_edit gone, is_admin decides: false locks the tab here, true brings the save button
    // back below.
    answer.erase("can_edit");
    answer["is_admin"] = false;
    staff.permissions = answer;
    auto tab = permissionsTab();
    EXPECT_FALSE(tab->editable());
    EXPECT_EQ(tab->saveButton(QStringLiteral("pages")), nullptr);
    P4VCheckBox *box = tab->cell(QStringLiteral("pages"), QStringLiteral("1"), QStringLiteral("page_dashboard"));
    EXPECT_FALSE(box->isEnabled());
    click(box);
    // The click tries the disabled box, this call the method behind it. Both must leave the tick
    // and the stored value alone.
    tab->setChecked(QStringLiteral("1"), QStringLiteral("page_dashboard"), false);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(tab->matrix().at("1").at("page_dashboard"), json::value(true));

    answer["is_admin"] = true;
    staff.permissions = answer;
    auto admin = permissionsTab();
    EXPECT_NE(admin->saveButton(QStringLiteral("pages")), nullptr);
}

TEST_F(PermissionsTabTest, Forms)
{
    // Without roles: the label column only; without notifications: two cards.
    json::object answer = sampleMatrix();
    answer.erase("roles");
    // An empty array in place of the object means no notifications, and the card is left out.
    answer["notifications"] = json::array();
    staff.permissions = answer;
    auto bare = permissionsTab();
    EXPECT_TRUE(bare->findChildren<P4VCheckBox *>().isEmpty());
    // Three pages and two modules make five rows; the labels stay even though no role gives them a
    // cell.
    EXPECT_EQ(bare->findChildren<QWidget *>(QStringLiteral("settingsPermissionRow")).size(), 5);
    EXPECT_EQ(bare->card(QStringLiteral("Notifications")), nullptr);
    EXPECT_NE(bare->card(QStringLiteral("Actions & Modules")), nullptr);

    // 900 px: two cards of 445 px, normal; 880 px: 435 px, compact; a phone: never compact.
    staff.permissions = sampleMatrix();
    auto wide = permissionsTab(QSize(p4vScaledPx(900), 900));
    EXPECT_FALSE(wide->compact());
    // The same tab is resized, so compact() has to follow the width and not the size at creation.
    // With a gap of 10, (880 - 10) / 2 gives the 435.
    wide->resize(p4vScaledPx(880), 900);
    EXPECT_TRUE(wide->compact());
    auto phone = permissionsTab(QSize(420, 800));
    EXPECT_FALSE(phone->compact());
    auto *table = phone->card(QStringLiteral("Pages"))->findChild<QWidget *>(QStringLiteral("settingsPermissionTable"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->width(), p4vScaledPx(520));
    // A QScrollArea puts its widget inside a viewport, so the area is two parents up. The 520 wide
    // table does not fit the 420 wide phone.
    EXPECT_NE(qobject_cast<QScrollArea *>(table->parentWidget()->parentWidget()), nullptr) << "scrolls sideways";

    // A failed load shows the message and no retry.
    staff.permissions = json::object();
    // Put in place after the other tabs have loaded, since it changes how the page's read is
    // answered from here on.
    server.onJson("GET", "/settings.php", R"({"ok":false,"message":"Accès refusé."})", 403);
    auto failed = permissionsTab();
    auto *error = failed->findChild<QLabel *>(QStringLiteral("settingsPermissionsError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Accès refusé."));
    EXPECT_EQ(findWidgetByText<QAbstractButton>(failed.get(), QString::fromUtf16(u"Réessayer")), nullptr);
}

TEST_F(PermissionsTabTest, AnAnswerWithoutTheMatrixIsReadAgain)
{
    staff.permissions = sampleMatrix();
    auto tab = permissionsTab();
    click(tab->cell(QStringLiteral("pages"), QStringLiteral("1"), QStringLiteral("page_users")));
    staff.permissionSaveAnswers.append(FakeResponse::json(R"({"ok":true,"message":"ok"})"));
    // Counted before the press: the save and the new read both go to this path, hence two more.
    const qsizetype reads = server.requestsTo(QStringLiteral("/settings.php")).size();
    click(tab->saveButton(QStringLiteral("pages")));
    ASSERT_TRUE(waitFor([&] { return savedCalls == 1; }));
    // Not every cell ticked by default: the page reads the matrix again.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/settings.php")).size() == reads + 2; }));
    // The cell is looked up on each turn and may be null while the matrix is read again. Role 2's
    // page_dashboard is false on the server; an empty matrix would show it ticked.
    ASSERT_TRUE(waitFor([&] {
        P4VCheckBox *box = tab->cell(QStringLiteral("pages"), QStringLiteral("2"), QStringLiteral("page_dashboard"));
        return box && !box->isChecked();
    }));
}

} // namespace
} // namespace p4v::test
