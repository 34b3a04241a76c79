// The shell's frame on real widgets: layouts, sidebar and drawer, top bar, establishment switch,
// start chooser, store sync, new-order check, logo cache; screenshots in both layouts and themes
// with the establishment's logo and the user's avatar served from the server in use.
#include <chrono>
#include <memory>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include "api/mobile_api_client.h"
#include "entry/root_navigator.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/theme.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "shell/app_lock_storage.h"
#include "shell/frame_widgets.h"
#include "shell/home_shell.h"
#include "shell/restaurant_identity.h"
#include "shell/virtual_sync.h"
#include "recording_navigator.h"
#include "shell_test_support.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using namespace std::chrono_literals;
using p4v::test::FakeServer;
using p4v::test::RecordedRequest;

namespace {

// A dialog button found by its accessible name (the painted buttons have no text).
QAbstractButton *buttonNamed(QWidget *root, const QString &name)
{
    // Only visible buttons count, so one left in a closed or hidden dialog can't match. Either the
    // accessible name or the text may match, and the first hit in child order wins. Null means no
    // match, which some tests use as the condition they wait on.
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && (button->accessibleName() == name || button->text() == name))
            return button;
    }
    return nullptr;
}

// Returns every visible match instead of the first, so a test can assert that a label appears
// exactly once or not at all.
QList<P4VTopBarButton *> topBarButtons(QWidget *root, const QString &label)
{
    QList<P4VTopBarButton *> found;
    for (P4VTopBarButton *button : root->findChildren<P4VTopBarButton *>()) {
        if (button->isVisible() && button->label() == label)
            found << button;
    }
    return found;
}

// Shared setup for the tests that need a real HomeShell on a fake server. Each test builds its
// shell through makeShell and holds it in a local, so the shell is destroyed before TearDown runs
// and before the navigator, client and session it was given.
class Frame : public ShellTestBase {
protected:
    void SetUp() override
    {
        // The base setup has to come first, since the lines below work on its server, client and
        // session.
        ShellTestBase::SetUp();
        server.onJson("GET", "/multi_restaurant.php", establishmentsJson);
        P4VApiLimits limits;
        // Two seconds per connection and request is below the 3000 ms and 5000 ms the tests wait
        // for the establishment list, so a stuck request ends before the wait does.
        limits.connect = 2000ms;
        limits.request = 2000ms;
        client->setLimits(limits);
        session.firstName = QStringLiteral("Camille");
        session.lastName = QStringLiteral("Durand");
        session.role = QStringLiteral("1");
        session.companyName = QStringLiteral("Le Comptoir");
    }
    void TearDown() override
    {
        // The brightness and the image base address are reached through global functions, so a
        // value set by one test would carry over into the next. Both are put back here even if the
        // test changed neither.
        ShellTestBase::TearDown();
        p4vThemeController().setBrightness(P4VBrightness::dark);
        p4vSetImageBaseUrl(QString());
    }

    // Builds and shows a shell of the given size, then waits until it has restored its lock state.
    // Without a source of its own a test gets the quiet one; a test that passes a source can
    // record what the shell asks for.
    std::unique_ptr<HomeShell> makeShell(QSize size, bool pickStartPage = false,
                                         std::optional<P4VShellDataSource> source = std::nullopt)
    {
        HomeShell::Options options;
        options.dataSource = source ? *source : quietShellSource();
        // With no animation time, a test can check positions and visibility right after processing
        // events.
        options.limits.frameAnimation = 0ms;
        auto shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false,
                                                 pickStartPage, nullptr, std::move(options));
        shell->resize(size);
        shell->show();
        // EXPECT is used because the ASSERT macros return without a value and so don't compile in
        // a function that returns a pointer. After a timeout the shell is still handed back, with
        // the failure recorded.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored(); }, 3000));
        return shell;
    }

    // The default answer has one ready establishment. A test that needs two changes this text and
    // registers the route again before it builds its shell.
    QByteArray establishmentsJson = R"({"can_add":true,"establishments":[{"id":4,"name":"Le Comptoir","address":"12 rue des Halles, Lyon","ready":true,"logo_url":""}]})";
};

} // namespace

TEST_F(Frame, LayoutFollowsTheWidthAndKeepsTheFlags)
{
    // 1322 is the last narrow width and 1323 the first desktop one; testing both sides pins the
    // limit to the pixel.
    auto shell = makeShell({1322, 860});
    EXPECT_FALSE(shell->usesDesktopShell());
    shell->resize(1323, 860);
    QApplication::processEvents();
    EXPECT_TRUE(shell->usesDesktopShell());

    // Desktop start: folded sidebar, "Menu" unfolds it and disappears; "Fermer le menu" folds it.
    EXPECT_FALSE(shell->desktopSidebarShown());
    ASSERT_EQ(topBarButtons(shell.get(), QStringLiteral("Menu")).size(), 1);
    p4v::test::click(topBarButtons(shell.get(), QStringLiteral("Menu")).first());
    QApplication::processEvents();
    EXPECT_TRUE(shell->desktopSidebarShown());
    EXPECT_TRUE(topBarButtons(shell.get(), QStringLiteral("Menu")).isEmpty());
    auto *sidebar = shell->findChild<QWidget *>(QStringLiteral("design-sidebar"));
    ASSERT_TRUE(sidebar && sidebar->isVisible());
    // The expected left edge is margin, sidebar and gap, 8 + 248 + 8 = 264 before scaling, moved
    // left by the scaled shadow room.
    EXPECT_EQ(shell->findChild<QWidget *>(QStringLiteral("design-workspace"))->x(),
              p4vScaledPx(8 + 248 + 8) - p4vScaledPx(P4VFrameSurface::shadowRoom()));

    // A group opened in the sidebar is open in the drawer after a resize.
    auto *kitchen = p4v::test::findWidgetByText<P4VSidebarEntry>(shell.get(), QStringLiteral("Cuisine"));
    ASSERT_NE(kitchen, nullptr);
    p4v::test::click(kitchen);
    QApplication::processEvents();
    EXPECT_TRUE(shell->groupOpen(P4VMenuGroup::kitchen));
    // 1000 is well under 1323, so the shell goes back to the narrow layout. The open group and the
    // unfolded sidebar are both flags of the shell and must outlive the switch.
    shell->resize(1000, 760);
    QApplication::processEvents();
    EXPECT_FALSE(shell->usesDesktopShell());
    shell->openMobileMenu();
    QApplication::processEvents();
    EXPECT_NE(p4v::test::findWidgetByText<P4VSidebarEntry>(shell.get(), QString::fromUtf16(u"Préparation")), nullptr);
    EXPECT_TRUE(shell->desktopSidebarShown()); // untouched by the resize

    // A selection from the drawer closes it.
    p4v::test::click(p4v::test::findWidgetByText<P4VSidebarEntry>(shell.get(), QString::fromUtf16(u"Préparation")));
    QApplication::processEvents();
    EXPECT_EQ(shell->page(), 5);
    EXPECT_FALSE(shell->mobileMenuOpen());
    auto *scrim = shell->findChild<P4VSidebarScrim *>();
    ASSERT_NE(scrim, nullptr);
    // The flag drops at once, but the scrim gets up to two seconds to hide. Checking the flag
    // alone would miss a scrim that still covers the page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scrim->isVisible(); }, 2000)) << "the page stays behind the scrim";
}

TEST_F(Frame, TopBarActionsAndSessionRow)
{
    auto shell = makeShell({1500, 900});
    // The whole list is compared, so a missing, extra or reordered action fails, and the joined
    // labels are printed to show which one.
    const QStringList actions = shell->topBarActionLabels();
    EXPECT_EQ(actions, (QStringList{"Mode clair", "Commandes", "Plan de tables", QString::fromUtf16(u"Période principale"),
                                    "Nouvelle commande"}))
        << actions.join(", ").toStdString();
    p4v::test::click(topBarButtons(shell.get(), QStringLiteral("Mode clair")).first());
    // The shell hands the theme change to its navigator. The recording navigator counts the call,
    // which proves the button is wired.
    EXPECT_EQ(navigator.themeToggles, 1);
    auto *user = shell->findChild<QWidget *>(QStringLiteral("top-bar-user"));
    ASSERT_NE(user, nullptr);
    auto *avatar = shell->findChild<P4VTopBarAvatar *>(QStringLiteral("desktop-top-bar-avatar"));
    ASSERT_NE(avatar, nullptr);
    // The initials come from the session names set in SetUp: Camille Durand gives CD.
    EXPECT_EQ(avatar->initials(), QStringLiteral("CD"));
}

TEST_F(Frame, AvatarTripleTapTogglesFullScreenThroughTheHostChannel)
{
    // Declared before the shell, so it is destroyed after it and the shell never holds a dead
    // messenger.
    p4v::engine::LocalMessenger messenger;
    int toggles = 0;
    p4v::engine::MethodChannel host(&messenger, QStringLiteral("platevora/desktop_window"));
    // Stands in for the host window. It answers every call with success but counts only the
    // full-screen one, so other calls on the channel can't upset the total.
    host.setMethodCallHandler([&](const p4v::engine::MethodCall &call, std::shared_ptr<p4v::engine::MethodResultSink> result) {
        if (call.method == "toggleFullscreen")
            ++toggles;
        result->success();
    });
    // Set before the shell is built. The setting is static and would outlast the local messenger,
    // so the test clears it at its end.
    HomeShell::setHostMessenger(&messenger);
    auto shell = makeShell({1500, 900});
    // The start-up loads have answered: live data that changes nothing shown keeps the bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->establishments().empty(); }, 5000));
    QTest::qWait(20);
    // A QPointer turns null when its widget is destroyed. If a refresh rebuilt the top bar, the
    // asserts before each tap would report it instead of the test using a dangling pointer.
    QPointer<P4VTopBarAvatar> avatar = shell->findChild<P4VTopBarAvatar *>(QStringLiteral("desktop-top-bar-avatar"));
    ASSERT_NE(avatar, nullptr);
    // Two forced reloads that bring nothing new must leave the avatar widget in place; replacing
    // it would lose a tap count in progress.
    p4v::test::runTask(shell->liveData().refreshOrders(true));
    p4v::test::runTask(shell->liveData().refreshDashboard(true));
    ASSERT_FALSE(avatar.isNull());
    std::int64_t clock = 1000;
    // The avatar now reads this counter instead of real time, so the gaps between taps are exact
    // whatever the speed of the machine.
    avatar->nowMs = [&clock] { return clock; };
    ASSERT_FALSE(avatar.isNull());
    // The taps fall at 1000, 1200, 1800, 1900 and 2000. The 600 gap discards the first two, so the
    // third tap is number one of a new series and only the fifth completes three.
    avatar->handleTap();
    clock += 200;
    ASSERT_FALSE(avatar.isNull());
    avatar->handleTap();
    clock += 600; // a pause: the count starts again
    ASSERT_FALSE(avatar.isNull());
    avatar->handleTap();
    // The condition is never true, so the wait just runs the event loop for 30 ms and returns
    // false. The result then rests on toggles being 0, after a wrongly sent message has had time
    // to arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return false; }, 30) || toggles == 0);
    clock += 100;
    ASSERT_FALSE(avatar.isNull());
    avatar->handleTap();
    clock += 100;
    ASSERT_FALSE(avatar.isNull());
    avatar->handleTap();
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggles == 1; }, 1000));
    HomeShell::setHostMessenger(nullptr);
}

TEST_F(Frame, StartChooserOpensTheMultiEstablishmentPageOnce)
{
    // Two ready establishments are what makes the chooser relevant; the route is registered again
    // to replace the single one from SetUp.
    establishmentsJson = R"({"establishments":[{"id":4,"ready":true},{"id":9,"ready":true}]})";
    server.onJson("GET", "/multi_restaurant.php", establishmentsJson);
    auto shell = makeShell({1500, 900}, true);
    // The choice of start page waits for the establishment list, so the page can't be checked
    // before this flag drops.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->startChooserPending(); }, 3000));
    EXPECT_EQ(shell->page(), 35);
    EXPECT_TRUE(shell->hasMultipleReadyEstablishments());
    shell->handleDetailTopBarBack();
    EXPECT_EQ(shell->page(), 0);
    const QList<P4VMenuRow> rows = shell->navigationMenuItems();
    ASSERT_FALSE(rows.isEmpty());
    // With several ready establishments the menu also gets its own row for them, placed first, so
    // the page can be reached again after going back.
    EXPECT_EQ(rows.first().entry.label, QStringLiteral("Multi-restaurants"));
}

TEST_F(Frame, EstablishmentSwitchBuildsANewClientAndShell)
{
    auto shell = makeShell({1500, 900});
    server.onJson("POST", "/multi_restaurant.php",
                  R"({"token":"t9","user":{"id":2,"entreprise":9,"first_name":"Camille"}})");
    // Locked on purpose beforehand, so the unlocked state checked below can only come from the
    // switch.
    P4VAppLockStorage::setLocked(true);
    p4v::test::runTask(shell->resumeEstablishmentOnboarding(9));
    ASSERT_EQ(navigator.homeOpened, 1);
    // The new shell gets a separate client for the same server address. Its establishment number,
    // 9, comes from the user object in the POST answer.
    EXPECT_NE(navigator.homeClient.get(), client.get());
    EXPECT_EQ(navigator.homeClient->baseUrl(), client->baseUrl());
    EXPECT_EQ(navigator.homeClient->entreprise(), 9);
    EXPECT_TRUE(navigator.homeClient->hasToken());
    EXPECT_EQ(navigator.homeSession.entreprise, 9);
    EXPECT_FALSE(navigator.homeOverlay);
    EXPECT_FALSE(navigator.homePickStartPage);
    EXPECT_FALSE(P4VAppLockStorage::isLocked());
    // The switch must also write to the store, not only change the state in memory.
    EXPECT_FALSE(store.values.isEmpty());
    // The old shell is still alive here, held by the local pointer, so its live connection has to
    // be stopped explicitly and not by its destruction.
    EXPECT_FALSE(shell->liveData().realtimeRunning());

    // The establishment already open: page 0, no new shell.
    shell->selectPage(2);
    p4v::test::runTask(shell->openEstablishment(session));
    // Page 2 was selected just before, so page 0 shows that the call moved the shell. The counter
    // staying at 1 shows that no second shell was opened.
    EXPECT_EQ(shell->page(), 0);
    EXPECT_EQ(navigator.homeOpened, 1);
}

TEST_F(Frame, NewOrderStopsOnAClosedRegister)
{
    auto shell = makeShell({1500, 900});
    // The request itself succeeds and the state is the text "0", so the shell must read is_open as
    // a closed register and not stop at ok.
    server.onJson("POST", "/dashboard_caisse.php", R"({"ok":true,"state":{"is_open":"0"}})");
    p4v::test::runTask(shell->handleNewOrderFromHeader());
    ASSERT_NE(p4vCurrentNotice(), nullptr);
    EXPECT_EQ(p4vCurrentNotice()->message(),
              QStringLiteral("Vous devez d'abord ouvrir la caisse (ticket Z) avant de créer une commande."));
    // The busy flag has to be released on a refusal too, since the same shell is asked again
    // below.
    EXPECT_FALSE(shell->newOrderBusy());
    p4vDismissNotice();

    // The second way a closed register is reported is an HTTP 409. It must lead to the shell's own
    // wording, not to the server's short message.
    server.onJson("POST", "/dashboard_caisse.php", R"({"ok":false,"message":"Caisse fermée"})", 409);
    p4v::test::runTask(shell->handleNewOrderFromHeader());
    ASSERT_NE(p4vCurrentNotice(), nullptr);
    EXPECT_TRUE(p4vCurrentNotice()->message().startsWith(QStringLiteral("Vous devez d'abord")));
    // Dismissed after each case, so a leftover notice can't satisfy a later check.
    p4vDismissNotice();
}

TEST_F(Frame, OrdersPeriodAppliesBoundsAndReloads)
{
    // The reloads carry the new bounds; the stored texts survive them intact.
    QStringList ordersAsked;
    // The source lambdas refer to these lists, which are declared before the shell and so outlive
    // it.
    QStringList dashboardAsked;
    P4VShellDataSource source = quietShellSource();
    // The texts are taken by value because a coroutine may still run after its caller's arguments
    // are gone; references could dangle.
    source.fetchOrders = [&](int, QString from, QString to) -> QCoro::Task<P4VOrdersResult> {
        ordersAsked << from + QLatin1Char('|') + to;
        co_return P4VOrdersResult{};
    };
    source.fetchDashboard = [&](QString from, QString to, QString) -> QCoro::Task<P4VDashboardResult> {
        dashboardAsked << from + QLatin1Char('|') + to;
        co_return P4VDashboardResult{};
    };
    auto shell = makeShell({1500, 900}, false, source);
    QApplication::processEvents();
    // The start-up loads may already have been recorded. Emptying the lists leaves only the
    // requests caused by the period change.
    ordersAsked.clear();
    dashboardAsked.clear();
    const int revision = shell->liveData().ordersPeriodRevision();
    p4v::test::runTask(shell->applyOrdersPeriod(QDate(2024, 5, 1), QDate(2024, 5, 7), QStringLiteral("custom"),
                                                QStringLiteral("04:00:00")));
    // A business day starts at 04:00, so 7 May lasts until one second before 04:00 on 8 May.
    // Comparing with a one-element list also proves that each reload runs once.
    const QString bounds = QStringLiteral("2024-05-01 04:00:00|2024-05-08 03:59:59");
    EXPECT_EQ(ordersAsked, QStringList{bounds});
    EXPECT_EQ(dashboardAsked, QStringList{bounds});
    EXPECT_EQ(shell->liveData().ordersPeriodStartSql(), QStringLiteral("2024-05-01 04:00:00"));
    EXPECT_EQ(shell->liveData().ordersPeriodEndSql(), QStringLiteral("2024-05-08 03:59:59"));
    EXPECT_EQ(shell->liveData().ordersPeriodRevision(), revision + 1);
    // The label shows the days picked, ending on 7 May, although the stored end falls on 8 May.
    EXPECT_EQ(shell->ordersPeriodLabel(), QString::fromUtf16(u"01/05/2024 → 07/05/2024"));
    // A second reload reads the same texts again.
    p4v::test::runTask(shell->liveData().refreshOrders(true));
    // QStringList::value gives an empty text when there is no second entry, so a missing reload
    // fails the comparison instead of reading out of range.
    EXPECT_EQ(ordersAsked.value(1), bounds);
}

TEST_F(Frame, PeriodDialogPresetsDaysAndApply)
{
    QStringList ordersAsked;
    P4VShellDataSource source = quietShellSource();
    source.fetchOrders = [&](int, QString from, QString to) -> QCoro::Task<P4VOrdersResult> {
        ordersAsked << from + QLatin1Char('|') + to;
        co_return P4VOrdersResult{};
    };
    auto shell = makeShell({1500, 900}, false, source);
    // A fixed noon on 10 June 2024 makes the presets predictable, and it is well past the 04:00
    // start of the business day.
    shell->now = [] { return QDateTime(QDate(2024, 6, 10), QTime(12, 0)); };
    QApplication::processEvents();

    // Opens the dialog and waits for it to show. After a timeout it returns the last thing seen:
    // null when no panel exists, otherwise the hidden one.
    auto openPanel = [&]() -> QWidget * {
        shell->openOrdersPeriodModal();
        QWidget *panel = nullptr;
        (void)QTest::qWaitFor([&] {
            panel = shell->findChild<QWidget *>(QStringLiteral("orders-period"));
            return panel && panel->isVisible();
        }, 2000);
        return panel;
    };

    // "7 jours" then "Appliquer": the last seven business days from the service start.
    QWidget *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(shell->topBarDialogOpen());
    // One shell dialog at a time: a second opening does nothing.
    shell->openOrdersPeriodModal();
    EXPECT_EQ(shell->findChildren<QWidget *>(QStringLiteral("orders-period")).size(), 1);
    p4v::test::click(buttonNamed(panel, QStringLiteral("7 jours")));
    QApplication::processEvents();
    ordersAsked.clear();
    p4v::test::click(buttonNamed(panel, QStringLiteral("Appliquer")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ordersAsked.isEmpty(); }, 2000));
    // Today counts as one of the seven days: 10 June minus 6 gives 4 June, and the last day ends
    // on 11 June at 03:59:59.
    EXPECT_EQ(ordersAsked.first(), QStringLiteral("2024-06-04 04:00:00|2024-06-11 03:59:59"));
    EXPECT_EQ(shell->liveData().ordersPeriodPreset(), QStringLiteral("last7"));
    EXPECT_EQ(shell->ordersPeriodLabel(), QStringLiteral("7 derniers jours"));
    // The dialog must be fully closed before the next opening, because an opening is ignored while
    // one is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->topBarDialogOpen(); }, 2000));

    // A start day picked after the end day moves the end with it.
    panel = openPanel();
    ASSERT_NE(panel, nullptr);
    QAbstractButton *startTile = nullptr;
    for (QAbstractButton *button : panel->findChildren<QAbstractButton *>()) {
        // The tile's name contains its current date, so only the prefix is matched.
        if (button->isVisible() && button->accessibleName().startsWith(QStringLiteral("Du ")))
            startTile = button;
    }
    ASSERT_NE(startTile, nullptr);
    p4v::test::click(startTile);
    QCalendarWidget *calendar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        calendar = shell->findChild<QCalendarWidget *>(QStringLiteral("period-date-picker"));
        return calendar && calendar->isVisible();
    }, 2000));
    // Sending the calendar's own signal picks the day without having to find its cell or turn to
    // the right month.
    Q_EMIT calendar->clicked(QDate(2024, 6, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttonNamed(panel, QStringLiteral("Du 20/06/2024")) != nullptr; }, 2000));
    // The end was 10 June, before the new start. It follows to 20 June, so the range is never
    // reversed.
    EXPECT_NE(buttonNamed(panel, QStringLiteral("Au 20/06/2024")), nullptr);
    ordersAsked.clear();
    p4v::test::click(buttonNamed(panel, QStringLiteral("Appliquer")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ordersAsked.isEmpty(); }, 2000));
    // Start and end on the same day still cover a full business day, from 04:00 to 03:59:59 the
    // next morning. A hand-picked day also turns the preset into custom.
    EXPECT_EQ(ordersAsked.first(), QStringLiteral("2024-06-20 04:00:00|2024-06-21 03:59:59"));
    EXPECT_EQ(shell->liveData().ordersPeriodPreset(), QStringLiteral("custom"));
}

TEST_F(Frame, RestaurantSelectorListsEstablishmentsAndSwitches)
{
    establishmentsJson = R"({"establishments":[{"id":4,"name":"Le Comptoir","address":"12 rue des Halles, Lyon","ready":true},{"id":9,"name":"La Cantine","address":"3 quai Est, Lyon","ready":true}]})";
    server.onJson("GET", "/multi_restaurant.php", establishmentsJson);
    server.onJson("POST", "/multi_restaurant.php",
                  R"({"token":"t9","user":{"id":2,"entreprise":9,"first_name":"Camille"}})");
    auto shell = makeShell({1500, 900});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->hasMultipleReadyEstablishments(); }, 3000));
    // The selector card sits in the sidebar, which is folded when a desktop shell starts.
    shell->setDesktopSidebarShown(true);
    QApplication::processEvents();

    // Clicks the card and waits for a visible popup; null if there is no card or nothing opens.
    auto openPopup = [&]() -> QWidget * {
        auto *card = shell->findChild<QWidget *>(QStringLiteral("sidebar-restaurant-selector"));
        if (!card)
            return nullptr;
        p4v::test::click(card);
        QWidget *popup = nullptr;
        (void)QTest::qWaitFor([&] {
            // Reset on every poll, since popups closed earlier may still be children of the shell;
            // only a visible one counts.
            popup = nullptr;
            for (QWidget *candidate : shell->findChildren<QWidget *>(QStringLiteral("establishment-selector")))
                if (candidate->isVisible())
                    popup = candidate;
            return popup != nullptr;
        }, 3000);
        return popup;
    };

    // Both establishments, the open one first marked; choosing it again asks nothing.
    QWidget *popup = openPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(shell->restaurantSelectorOpen()); // the list has arrived
    ASSERT_NE(popup->findChild<QWidget *>(QStringLiteral("establishment-item-4")), nullptr);
    ASSERT_NE(popup->findChild<QWidget *>(QStringLiteral("establishment-item-9")), nullptr);
    // The list is read with GET and a switch is sent with POST on the same path, so counting POST
    // requests alone detects a switch.
    auto posts = [&] {
        int count = 0;
        for (const RecordedRequest &request : server.requests())
            count += request.method == "POST" ? 1 : 0;
        return count;
    };
    const int postsBefore = posts();
    p4v::test::click(popup->findChild<QWidget *>(QStringLiteral("establishment-item-4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 2000));
    // There is no event to wait for when nothing should happen, so an unwanted request gets 20 ms
    // to show up before the count is compared.
    QTest::qWait(20);
    EXPECT_EQ(posts(), postsBefore);
    EXPECT_EQ(navigator.homeOpened, 0);

    // Escape closes it without a choice.
    popup = openPopup();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 2000));
    EXPECT_EQ(navigator.homeOpened, 0);

    // Another establishment: a new client and shell for it.
    popup = openPopup();
    ASSERT_NE(popup, nullptr);
    p4v::test::click(popup->findChild<QWidget *>(QStringLiteral("establishment-item-9")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.homeOpened == 1; }, 3000));
    EXPECT_EQ(navigator.homeSession.entreprise, 9);
    EXPECT_EQ(navigator.homeClient->entreprise(), 9);
}

TEST(FrameStoreSyncTimer, FirstAfterTheDelayThenEveryPeriod)
{
    // Needs no shell or server: the clock, the request and the dashboard refresh are all replaced,
    // and the test calls onTimer itself. Due times can therefore be checked to the second without
    // waiting.
    P4VVirtualRestaurantsSync sync;
    QDateTime clock(QDate(2024, 6, 1), QTime(12, 0));
    sync.now = [&clock] { return clock; };
    int calls = 0;
    int refreshes = 0;
    // The number of changes arrives as text. "2" leads to a dashboard refresh; "abc", used later,
    // is no number and must lead to none.
    QByteArray answer = R"({"changed":"2"})";
    bool fail = false;
    sync.sync = [&]() -> QCoro::Task<boost::json::object> {
        // Counted before the possible throw, so failed attempts show in the total. The exception
        // is kept in the task and reaches whoever awaits it.
        ++calls;
        if (fail)
            throw std::runtime_error("offline");
        co_return boost::json::parse(answer.constData()).as_object();
    };
    sync.refreshDashboard = [&]() -> QCoro::Task<> {
        ++refreshes;
        co_return;
    };
    sync.start();
    EXPECT_EQ(sync.nextDue(), clock.addSecs(15));
    clock = clock.addSecs(14);
    // At 14 of 15 seconds the tick comes too early and must do nothing.
    p4v::test::runTask(sync.onTimer());
    EXPECT_EQ(calls, 0);
    clock = clock.addSecs(1);
    p4v::test::runTask(sync.onTimer());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(sync.periodic());
    // After the first run the interval changes from 15 to 60 seconds, counted from the moment of
    // that run.
    EXPECT_EQ(sync.nextDue(), clock.addSecs(60));

    answer = R"({"changed":"abc"})";
    // One second short of the period, the tick is ignored and must not push the due time back: a
    // single second more is enough for the second call.
    clock = clock.addSecs(59);
    p4v::test::runTask(sync.onTimer());
    EXPECT_EQ(calls, 1);
    clock = clock.addSecs(1);
    p4v::test::runTask(sync.onTimer());
    QApplication::processEvents();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(refreshes, 1);
    // A failure is silent and the next tick tries again.
    fail = true;
    clock = clock.addSecs(60);
    p4v::test::runTask(sync.onTimer());
    QApplication::processEvents();
    EXPECT_EQ(calls, 3);
    // If a failure left the busy mark set, the following ticks would have no chance to run; the
    // fourth call below confirms that they do.
    EXPECT_FALSE(sync.busy());
    fail = false;
    clock = clock.addSecs(60);
    p4v::test::runTask(sync.onTimer());
    QApplication::processEvents();
    EXPECT_EQ(calls, 4);
}

TEST(FrameLogoCache, SixtyFifthUrlEvictsTheFirst)
{
    // The cache is static, so entries left by earlier tests would spoil the counts.
    P4VLogoShapeCache::clear();
    for (int i = 0; i < 64; ++i)
        P4VLogoShapeCache::shapeFor(QStringLiteral("file:///nonexistent/logo-%1.png").arg(i));
    EXPECT_EQ(P4VLogoShapeCache::size(), 64);
    // Asking for the oldest entry again must not make it newer. If it did, logo-1 would be evicted
    // below instead of logo-0.
    const auto first = P4VLogoShapeCache::shapeFor(QStringLiteral("file:///nonexistent/logo-0.png"));
    EXPECT_EQ(P4VLogoShapeCache::size(), 64); // a read neither adds nor refreshes
    P4VLogoShapeCache::shapeFor(QStringLiteral("file:///nonexistent/logo-64.png"));
    EXPECT_EQ(P4VLogoShapeCache::size(), 64);
    EXPECT_FALSE(P4VLogoShapeCache::contains(QStringLiteral("file:///nonexistent/logo-0.png")));
    // An unloadable picture answers "not round".
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->done(); }, 3000));
    // The handle was taken before the eviction and still delivers its answer: dropping an entry
    // from the cache doesn't cancel a check that someone holds.
    EXPECT_FALSE(first->round());
    P4VLogoShapeCache::clear();
}

namespace {

// A round emblem on a clear backdrop, and a portrait-like square.
QByteArray roundLogo()
{
    QImage image(96, 96, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared first. The transparent corners are
    // what sets this logo apart from a square picture.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC0, 0x39, 0x2B));
    // One pixel is left free on each side, so the smoothed edge of the circle isn't cut off.
    painter.drawEllipse(QRectF(1, 1, 94, 94));
    painter.setBrush(QColor(0xF5, 0xE6, 0xCA));
    painter.drawEllipse(QRectF(24, 24, 48, 48));
    return p4v::test::pngBytes(image);
}

QByteArray avatarPicture()
{
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(QColor(0x3A, 0x7C, 0xA5));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF2, 0xC1, 0x9E));
    painter.drawEllipse(QRectF(30, 14, 36, 40));
    // This ellipse reaches down to 118 in a 96 pixel picture; the image edge cuts it off, which
    // gives the shoulders of the portrait.
    painter.drawEllipse(QRectF(14, 58, 68, 60));
    return p4v::test::pngBytes(image);
}

} // namespace

TEST_F(Frame, Screenshots)
{
    // The logo and the avatar come with server-relative addresses, from the server in use.
    server.on("GET", "/media/logo.png", [](const RecordedRequest &) {
        p4v::test::FakeResponse r;
        r.body = roundLogo();
        r.contentType = "image/png";
        return r;
    });
    server.on("GET", "/media/avatar.png", [](const RecordedRequest &) {
        p4v::test::FakeResponse r;
        r.body = avatarPicture();
        r.contentType = "image/png";
        return r;
    });
    // Replaces the default answer before any shell is built, because the list is loaded at
    // start-up.
    server.onJson("GET", "/multi_restaurant.php",
                  R"({"can_add":true,"establishments":[{"id":4,"name":"Le Comptoir","address":"12 rue des Halles, Lyon","ready":true,"logo_url":"/media/logo.png"}]})");
    session.avatarUrl = QStringLiteral("/media/avatar.png");
    // The pictures have paths without a host, so they can only load once this base is set.
    // TearDown clears it again.
    p4vSetImageBaseUrl(server.baseUrl().toString());
    const auto picturesShown = [](QWidget *shell) {
        const auto logos = shell->findChildren<SidebarRestaurantLogo *>();
        const auto avatars = shell->findChildren<P4VTopBarAvatar *>();
        const auto loaded = [](const P4VNetworkImage *image) { return image->state() == P4VNetworkImage::State::loaded; };
        // std::all_of is true for an empty list, so the avatar's presence is checked separately.
        // Having no logo is accepted here; the desktop part asserts its logo on its own.
        return !avatars.isEmpty() && std::all_of(avatars.begin(), avatars.end(), loaded)
            && std::all_of(logos.begin(), logos.end(), loaded);
    };
    for (const bool dark : {false, true}) {
        // Set before the shells are built, so both layouts start in the theme under test.
        p4vThemeController().setBrightness(dark ? P4VBrightness::dark : P4VBrightness::light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            // The block destroys this shell before the narrow one is made, so two shells never
            // share the client and session at once.
            auto shell = makeShell({1500, 900});
            ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->establishments().empty(); }, 3000));
            shell->setDesktopSidebarShown(true);
            shell->toggleGroup(P4VMenuGroup::kitchen);
            EXPECT_TRUE(QTest::qWaitFor([&] { return picturesShown(shell.get()); }, 3000));
            auto *logo = shell->findChild<SidebarRestaurantLogo *>();
            ASSERT_NE(logo, nullptr);
            // The rounder corner depends on the shape check of the picture, which may finish after
            // the picture has loaded, hence a wait of its own.
            EXPECT_TRUE(QTest::qWaitFor([&] { return logo->cornerRadius() == 20; }, 3000)); // a round emblem
            QTest::qWait(50);
            // The helper's result must not be empty; the layout and theme in the name keep the
            // four pictures apart.
            EXPECT_FALSE(p4v::test::saveScreenshot(shell.get(), QStringLiteral("frame_desktop_") + theme).isEmpty());
        }
        {
            auto shell = makeShell({1000, 760});
            ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->establishments().empty(); }, 3000));
            // The group is opened before the drawer, so the drawer must show it unfolded from its
            // first display.
            shell->toggleGroup(P4VMenuGroup::hygiene);
            shell->openMobileMenu();
            EXPECT_TRUE(QTest::qWaitFor([&] { return picturesShown(shell.get()); }, 3000));
            QTest::qWait(50);
            EXPECT_FALSE(p4v::test::saveScreenshot(shell.get(), QStringLiteral("frame_narrow_") + theme).isEmpty());
        }
    }
}
