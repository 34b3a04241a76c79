// Page 27 inside the shell: built from the registry with the shell's arguments and the kitchen's
// zones card, told after a save, read again by F5.
#include <QPointer>
#include <QPushButton>
#include <QSettings>

#include "engine/plugins.h"
#include "settings/establishment_card.h"
#include "settings/settings_registration.h"
#include "settings_test_support.h"
#include "settings/settings_permissions_tab.h"
#include "settings/settings_users_tab.h"
#include "shell/app_lock_storage.h"
#include "shell/home_shell.h"
#include "shell/quiet_data_source.h"
#include "shell/recording_navigator.h"

namespace p4v::test {
namespace {

// Runs a real HomeShell against the fake server. The page registry is static and outlives a test,
// so it is emptied on both sides of each one.
class SettingsShellTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Emptied before registering, so that pages left by another test can't mix with the
        // settings pages added next.
        HomeShell::clearRegistry();
        p4vRegisterSettingsPages();
        // The lock state is kept in QSettings, which lasts beyond a test; a leftover value would
        // otherwise be restored by the next shell.
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
        // The order events request is never answered: keeping its responder in held leaves it
        // pending for as long as the fixture lives.
        server.onDeferred("GET", "/orders_events.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; });
        // One ready establishment and the right to add more; tests that need another list replace
        // this answer later.
        server.onJson("GET", "/multi_restaurant.php",
                      R"({"ok":true,"can_add":true,"establishments":[{"id":1,"name":"Bastille","ready":true}]})");
        session.token = QStringLiteral("tok");
        session.entreprise = 1;
        session.userId = 1;
        session.role = QStringLiteral("1");
    }
    void TearDown() override
    {
        HomeShell::clearRegistry();
        SettingsTest::TearDown();
    }

    // Builds and shows a shell, and returns it once its lock state is restored. The shell takes a
    // raw pointer to the navigator, so it must be destroyed before the fixture, which holds when
    // the test keeps it in a local variable.
    std::unique_ptr<HomeShell> makeShell()
    {
        HomeShell::Options options;
        options.dataSource = p4vQuietShellDataSource();
        // The plugin registry and its file selector are wired before the shell is built; the first
        // test checks that this same selector reaches the page.
        navigator.pluginRegistry = &plugins;
        plugins.fileSelector = &files;
        auto shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                                 std::move(options));
        shell->resize(1400, 900);
        shell->show();
        // The lock state is restored asynchronously, so pages are selected only after it, with 3 s
        // as the limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored(); }, 3000));
        return shell;
    }

    P4VMobileSession session;
    RecordingNavigator navigator;
    engine::PluginRegistry plugins;
    QList<std::shared_ptr<Responder>> held;
};

TEST_F(SettingsShellTest, PageTwentySevenIsTheBusinessSettings)
{
    // Empty until the hook runs, which tells "never called" apart from "called with false".
    // Declared before the shell, so it outlives the lambda's use of it.
    std::optional<bool> zonesEditable;
    HomeShell::updateFrameHooks([&](P4VShellFrameHooks &hooks) {
        hooks.preparationZonesCard = [&](std::shared_ptr<P4VMobileApiClient>, bool canEdit,
                                         std::function<void(std::vector<PreparationZone>)> onZonesChanged) -> QWidget * {
            zonesEditable = canEdit;
            // Reported while the card is still being built, before the hook has returned it, so
            // the page must accept zones that early.
            onZonesChanged({PreparationZone{2, QStringLiteral("Bar")}});
            return new SettingsSectionCard(QStringLiteral("Zones"), new QWidget);
        };
    });
    auto shell = makeShell();
    // Waits for the establishments first, so that the page is built with the list and the
    // registration callback already there.
    ASSERT_TRUE(waitFor([&] { return shell->canAddEstablishment(); }));
    shell->selectPage(27);
    QPointer<SettingsBusinessTab> page;
    // The page appears some time after selectPage(), so the search is repeated and its result
    // kept. QPointer turns null if the page is destroyed, where a plain pointer would dangle.
    ASSERT_TRUE(waitFor([&] { return (page = shell->findChild<SettingsBusinessTab *>()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !page->loading(); }));
    EXPECT_TRUE(static_cast<bool>(page->arguments().onOpenEstablishmentRegistration));
    EXPECT_EQ(page->arguments().establishments.size(), 1u);
    EXPECT_EQ(page->arguments().fileSelector, &files);
    EXPECT_EQ(zonesEditable, true);
    ASSERT_EQ(page->preparationZones().size(), 1u);
    EXPECT_NE(page->card(QStringLiteral("Zones")), nullptr);

    // A save tells the shell, which reads its establishments again.
    const qsizetype establishmentReads = server.requestsTo(QStringLiteral("/multi_restaurant.php")).size();
    click(saveOf(*page, QString::fromUtf16(u"Hygiène & HACCP")));
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/multi_restaurant.php")).size() > establishmentReads; }));

    // F5 reads the settings again on the same page.
    const qsizetype reads = server.requestsTo(QStringLiteral("/settings.php")).size();
    runTask(shell->refreshCurrentPage());
    EXPECT_GT(server.requestsTo(QStringLiteral("/settings.php")).size(), reads);
    // The same object must remain: a page rebuilt by the refresh would also read the settings, but
    // would lose its state.
    EXPECT_EQ(shell->findChild<SettingsBusinessTab *>(), page.data());
}

TEST_F(SettingsShellTest, UsersAndPermissionsPagesTellTheShell)
{
    // The server's session after the save: the role may no longer open the orders.
    server.onJson("GET", "/session.php",
                  R"({"ok":true,"token":"tok","user":{"id":1,"entreprise":1,"role":"1"},"permissions":{"page_orders":false}})");
    // Both pages read the same address, so the answer depends on the action in the query: the user
    // list for users_list, the permission matrix for anything else.
    server.on("GET", "/settings.php", [](const RecordedRequest &request) {
        if (request.query.queryItemValue(QStringLiteral("action")) == u"users_list")
            return FakeResponse::json(R"({"ok":true,"is_admin":true,"users":[{"id":7,"display_name":"Nina","can_delete":true}]})");
        return FakeResponse::json(R"({"ok":true,"roles":{"1":"Admin"},"pages":{"page_orders":"Commandes"},"matrix":{},"can_edit":true})");
    });
    // The answer to the save: role 1 loses page_orders, in line with the session prepared above.
    server.onJson("POST", "/settings.php",
                  R"({"ok":true,"roles":{"1":"Admin"},"pages":{"page_orders":"Commandes"},"matrix":{"1":{"page_orders":false}},"can_edit":true})");
    auto shell = makeShell();
    shell->selectPage(28);
    QPointer<SettingsUsersTab> users;
    ASSERT_TRUE(waitFor([&] { return (users = shell->findChild<SettingsUsersTab *>()) != nullptr; }));
    // The single row, Nina, shows that page 28 was built and got its list before the test moves
    // on.
    ASSERT_TRUE(waitFor([&] { return users->rows().size() == 1; }));

    shell->selectPage(30);
    QPointer<SettingsPermissionsTab> permissions;
    ASSERT_TRUE(waitFor([&] { return (permissions = shell->findChild<SettingsPermissionsTab *>()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !permissions->loading(); }));
    // Checked before the save: the session answer that refuses the orders is already in place, but
    // the shell hasn't applied it yet. Without this line the later check could pass without any
    // change.
    EXPECT_TRUE(shell->canOpenPage(1));
    runTask(permissions->save(QStringLiteral("pages")));
    // The shell reads the session again and applies the new rights at once.
    ASSERT_TRUE(waitFor([&] { return !shell->canOpenPage(1); }));
    EXPECT_EQ(shell->findChild<SettingsPermissionsTab *>(), permissions.data()) << "the page stays";
}

// Page 27 stays while its key holds, so the establishments card follows the shell's reload.
TEST_F(SettingsShellTest, TheEstablishmentCardFollowsTheShellsReload)
{
    auto shell = makeShell();
    ASSERT_TRUE(waitFor([&] { return shell->canAddEstablishment(); }));
    shell->selectPage(27);
    QPointer<SettingsEstablishmentCard> card;
    ASSERT_TRUE(waitFor([&] { return (card = shell->findChild<SettingsEstablishmentCard *>()) != nullptr; }));
    QPointer<SettingsBusinessTab> page = shell->findChild<SettingsBusinessTab *>();
    // The card shows one badge per establishment, so the badge count stands for the length of the
    // list it was given.
    EXPECT_EQ(card->findChildren<CompanyMenuBadge *>().size(), 1);

    server.onJson("GET", "/multi_restaurant.php", R"({"ok":true,"can_add":true,"establishments":[
        {"id":1,"name":"Bastille","ready":true},{"id":5,"name":"Nation","ready":false}]})");
    shell->refreshAfterUsersChanged();
    // The card is tested first on each pass, since it could be destroyed during the reload and the
    // QPointer would then be null.
    ASSERT_TRUE(waitFor([&] { return card && card->findChildren<CompanyMenuBadge *>().size() == 2; }));
    EXPECT_EQ(shell->findChild<SettingsBusinessTab *>(), page.data()) << "the same page, updated";
    // Only an establishment that isn't ready offers to resume: Nation has the button, Bastille
    // doesn't.
    EXPECT_EQ(card->findChildren<QPushButton *>(QStringLiteral("establishmentResume")).size(), 1);

    // The user may no longer add one: the card goes.
    server.onJson("GET", "/multi_restaurant.php",
                  R"({"ok":true,"can_add":false,"establishments":[{"id":1,"name":"Bastille","ready":true}]})");
    shell->refreshAfterUsersChanged();
    // The right to add reaches the page as a callback, so losing it shows as an empty
    // onOpenEstablishmentRegistration.
    ASSERT_TRUE(waitFor([&] { return page && !page->arguments().onOpenEstablishmentRegistration; }));
    // Destroyed or merely hidden, either counts as gone; the null check comes first because the
    // card may already be deleted.
    EXPECT_TRUE(waitFor([&] { return !card || !card->isVisible(); }));
}

} // namespace
} // namespace p4v::test
