// The shell as it is used on a counter or office computer: the band that says live updates have
// stopped, no animation left running at rest, the lock's keyboard.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <QAbstractAnimation>
#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/theme.h"
#include "shell/app_lock_storage.h"
#include "shell/app_lock_view.h"
#include "shell/frame_widgets.h"
#include "shell/home_shell.h"
#include "shell/live_updates_band.h"
#include "shell/restaurant_identity.h"
#include "recording_navigator.h"
#include "shell_test_support.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using namespace std::chrono_literals;
using p4v::test::FakeResponse;
using p4v::test::FakeServer;
using p4v::test::RecordedRequest;

namespace {

// Counts the timer events of the whole program while it runs its loop for a while.
int timerEventsDuring(std::chrono::milliseconds span)
{
    // Returning false passes each event on, so the timers being counted still do their work.
    struct Counter : QObject {
        int timers = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Timer)
                ++timers;
            return false;
        }
    } counter;
    // A filter on the application object sees the events of every object in the main thread, so a
    // timer is counted wherever its owner sits, even outside the shell's widget tree.
    qApp->installEventFilter(&counter);
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
    qApp->removeEventFilter(&counter);
    return counter.timers;
}

class DesktopUse : public ShellTestBase {
protected:
    void SetUp() override
    {
        ShellTestBase::SetUp();
        // No establishments by default. A test that needs some registers the route again before
        // makeShell.
        server.onJson("GET", "/multi_restaurant.php", R"({"establishments":[]})");
        // makeShell hands the session to the shell's constructor, so a test changes these fields
        // before calling it.
        session.firstName = QStringLiteral("Camille");
        session.role = QStringLiteral("1");
        session.companyName = QStringLiteral("Le Comptoir");
    }
    void TearDown() override
    {
        ShellTestBase::TearDown();
        // The lock preference and the theme outlive a test: one is in the settings store, the
        // other in a shared controller. Resetting both here also covers a test that an ASSERT
        // stopped in the light theme.
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
        p4vThemeController().setBrightness(P4VBrightness::dark);
    }

    std::unique_ptr<HomeShell> makeShell()
    {
        HomeShell::Options options;
        options.dataSource = quietShellSource();
        options.limits.frameAnimation = 0ms;
        auto shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false,
                                                 nullptr, std::move(options));
        shell->resize(1500, 900);
        shell->show();
        // The lock state is restored after construction; a test acting earlier could see it change
        // underneath. The shell is returned even if this wait fails, as ASSERT cannot be used
        // here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored(); }, 3000));
        return shell;
    }

    static P4VLiveUpdatesBand *band(HomeShell &shell) { return shell.findChild<P4VLiveUpdatesBand *>(); }
    static bool bandShown(HomeShell &shell)
    {
        // A band not yet created and a hidden one both count as not shown. isVisible also needs
        // the shell itself to be shown, which makeShell sees to.
        P4VLiveUpdatesBand *found = band(shell);
        return found && found->isVisible();
    }

};

} // namespace

// ---- live-updates band -------------------------------------------------------------------------

TEST(LiveUpdatesRules, InterruptionAfterTheDelayAndItsSentences)
{
    // No start of failure means no interruption. Otherwise the delay is inclusive: 50,000 - 40,001
    // = 9,999 is too short, 50,000 - 40,000 = 10,000 is enough.
    EXPECT_FALSE(p4vRealtimeInterrupted(std::nullopt, 50'000, 10'000));
    EXPECT_FALSE(p4vRealtimeInterrupted(40'001, 50'000, 10'000));
    EXPECT_TRUE(p4vRealtimeInterrupted(40'000, 50'000, 10'000));
    EXPECT_TRUE(p4vRealtimeInterrupted(1'000, 50'000, 10'000));

    // The 59 seconds are cut, not rounded up to 14:33. The instant is built in local time, like
    // the text, so the result does not depend on the machine's time zone.
    const qint64 since = QDateTime(QDate(2024, 6, 3), QTime(14, 32, 59)).toMSecsSinceEpoch();
    EXPECT_EQ(p4vRealtimeRetryingText(since),
              QString::fromUtf16(u"Mises à jour en direct interrompues depuis 14:32 — nouvelle tentative…"));

    // The server's own message wins, taken from JSON or from plain text with its outer spaces
    // removed. JSON without a message and an empty body give the general sentence, while text that
    // only starts like JSON is shown as it came.
    const struct {
        const char *message;
        const char16_t *sentence;
    } refusals[] = {
        {R"({"ok":false,"message":"Session expirée"})", u"Session expirée"},
        {"Accès refusé ", u"Accès refusé"},
        {"{}", u"Mises à jour en direct interrompues : session refusée."},
        {"", u"Mises à jour en direct interrompues : session refusée."},
        {"{broken", u"{broken"},
    };
    for (const auto &refusal : refusals)
        EXPECT_EQ(p4vRealtimeRefusalText(QString::fromUtf8(refusal.message)), QString::fromUtf16(refusal.sentence))
            << refusal.message;
}

TEST_F(DesktopUse, BandWhileTheServerIsDownThenGoneAtTheFirstAnsweredCall)
{
    auto shell = makeShell();
    P4VShellLiveData &data = shell->liveData();
    const qint64 start = QDateTime(QDate(2024, 6, 3), QTime(14, 32, 10)).toMSecsSinceEpoch();
    qint64 now = start;
    // A clock moved by hand lets ten seconds or ten minutes pass without waiting. It must be in
    // place before the server closes, because the start of the failure is read from it.
    data.nowMs = [&now] { return now; };
    data.setLimits({6, 30ms, 10'000ms});
    // The event call must be under way before the server closes, so that the failure hits a
    // running channel and not one that has yet to start.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/orders_events.php"), 1));
    EXPECT_FALSE(bandShown(*shell));

    // The server goes away: the loop keeps retrying; nothing is said for the first 10 s.
    server.close();
    // The clock moves only after the failure has been stamped; moved earlier, the stamp would no
    // longer equal start and the limits tested below would shift.
    ASSERT_TRUE(p4v::test::waitFor([&] { return data.realtimeFailingSinceMs().has_value(); }));
    EXPECT_EQ(*data.realtimeFailingSinceMs(), start);
    now = start + 9'999;
    // Absence cannot be awaited, so the loop gets 150 ms of real time to show the band wrongly
    // while the test clock stands one millisecond short of the delay.
    QTest::qWait(150);
    EXPECT_FALSE(bandShown(*shell));
    now = start + 10'000;
    ASSERT_TRUE(p4v::test::waitFor([&] { return bandShown(*shell); }));
    EXPECT_EQ(band(*shell)->text(),
              QString::fromUtf16(u"Mises à jour en direct interrompues depuis 14:32 — nouvelle tentative…"));
    // A lost connection is retried by the loop itself, so no button is offered; only a refused
    // session shows it.
    EXPECT_FALSE(band(*shell)->reconnectButton()->isVisible());
    // It stays: a band, not a notice that goes away.
    now = start + 600'000;
    QTest::qWait(150);
    EXPECT_TRUE(bandShown(*shell));
    // Further failed attempts keep the first failure's time, so the sentence goes on saying 14:32
    // instead of moving with each retry.
    EXPECT_EQ(*data.realtimeFailingSinceMs(), start);

    // Dark comes last, so the theme ends as TearDown leaves it.
    for (const bool dark : {false, true}) {
        p4vThemeController().setBrightness(dark ? P4VBrightness::dark : P4VBrightness::light);
        QTest::qWait(30);
        EXPECT_FALSE(p4v::test::saveScreenshot(shell.get(), dark ? QStringLiteral("frame_live-interrupted-dark")
                                                                  : QStringLiteral("frame_live-interrupted-light"))
                         .isEmpty());
    }

    // The server is back: the band goes as soon as a call of the event channel is answered.
    held.clear();
    // The list was emptied just above, so whatever it holds next comes from a call made after the
    // server's return.
    ASSERT_TRUE(server.listenAgain());
    ASSERT_TRUE(p4v::test::waitFor([&] { return !held.isEmpty(); }, 5000));
    // Reaching the server is not enough: while the call waits for its answer, the band stays.
    EXPECT_TRUE(bandShown(*shell));
    // A ping is enough to end the interruption; no order event has to arrive.
    held.last()->respond(FakeResponse::text("event: ping\ndata: {\"cursor\":\"c1\"}\n\n"));
    ASSERT_TRUE(p4v::test::waitFor([&] { return !bandShown(*shell); }));
    EXPECT_FALSE(data.realtimeFailingSinceMs().has_value());
    EXPECT_TRUE(data.realtimeLoopActive());
}

TEST_F(DesktopUse, RefusedSessionKeepsTheBandAndReconnectOpensTheLoginPage)
{
    auto shell = makeShell();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/orders_events.php"), 1));
    // Stops the test here if no call is held, since last() on an empty list is undefined.
    ASSERT_FALSE(held.isEmpty());
    held.last()->respond(FakeResponse::json(R"({"ok":false,"message":"Session expirée"})", 401));
    ASSERT_TRUE(p4v::test::waitFor([&] { return bandShown(*shell); }));
    EXPECT_EQ(band(*shell)->text(), QStringLiteral("Session expirée"));
    // Unlike a lost connection, a 401 ends the loop: no retry will remove the band, which is why
    // it carries the reconnect button.
    EXPECT_FALSE(shell->liveData().realtimeLoopActive());
    // The band outlives any notice's time.
    QTest::qWait(200);
    ASSERT_TRUE(bandShown(*shell));

    for (const bool dark : {false, true}) {
        p4vThemeController().setBrightness(dark ? P4VBrightness::dark : P4VBrightness::light);
        QTest::qWait(30);
        EXPECT_FALSE(p4v::test::saveScreenshot(shell.get(), dark ? QStringLiteral("frame_live-refused-dark")
                                                                  : QStringLiteral("frame_live-refused-light"))
                         .isEmpty());
    }

    P4VCardActionButton *reconnect = band(*shell)->reconnectButton();
    ASSERT_TRUE(reconnect->isVisible());
    EXPECT_EQ(reconnect->accessibleName(), QStringLiteral("Se reconnecter"));
    p4v::test::click(reconnect);
    // One click opens the login page exactly once, with restore on and the registration and
    // subscription part off.
    EXPECT_EQ(navigator.loginOpened, 1);
    EXPECT_TRUE(navigator.loginRestore);
    EXPECT_FALSE(navigator.loginConfig.showRegistrationAndSubscription);
}

// ---- at rest -----------------------------------------------------------------------------------

TEST_F(DesktopUse, SignedInIdleShellRunsNoAnimation)
{
    auto shell = makeShell();
    P4VShellLiveData &data = shell->liveData();
    // Loading may rightly animate something, so the rest state is judged only once the orders and
    // the dashboard are in.
    ASSERT_TRUE(p4v::test::waitFor([&] { return !data.ordersLoading() && data.dashboard().has_value(); }));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/orders_events.php"), 1));
    QTest::qWait(50);

    // Hidden covers and spinners included: nothing may tick while nobody looks.
    for (const QAbstractAnimation *animation : shell->findChildren<QAbstractAnimation *>()) {
        // This finds animations owned by the shell's objects, and names the culprit; the timer
        // count below also catches those that live elsewhere. Anything findChildren returns has a
        // parent, so the message can use parent() without a check.
        EXPECT_NE(animation->state(), QAbstractAnimation::Running)
            << "animation under " << animation->parent()->metaObject()->className();
    }
    // One frame animation alone would give about 30 timer events in half a second.
    EXPECT_LT(timerEventsDuring(500ms), 8);
}

// ---- sidebar card ------------------------------------------------------------------------------

TEST_F(DesktopUse, LongEstablishmentNameAndAddressAreCutWithTheWholeTextInTheTooltip)
{
    const QString name = QStringLiteral("Brasserie du Vieux Port et des Quais de Saône Réunis");
    const QString address = QStringLiteral("128 boulevard de la Croix-Rousse, 69004 Lyon, France");
    session.companyName = name;
    // Replaces the empty list set by the fixture, and must come before makeShell so that the
    // shell's first request gets it.
    server.onJson("GET", "/multi_restaurant.php",
                  QStringLiteral(R"({"establishments":[{"id":4,"name":"%1","address":"%2","ready":true}]})")
                      .arg(name, address)
                      .toUtf8());
    auto shell = makeShell();
    shell->setDesktopSidebarShown(true);
    SidebarRestaurantIdentity *identity = nullptr;
    // The address comes only with the server's answer, so its presence shows that the list has
    // been applied. The identity is looked up again on each poll in case it is not there yet or
    // has been replaced.
    ASSERT_TRUE(p4v::test::waitFor([&] {
        identity = shell->findChild<SidebarRestaurantIdentity *>();
        return identity && identity->isVisible() && identity->subtitleLabel()
            && identity->subtitleLabel()->text() == address;
    }));
    QTest::qWait(20);
    // For each line, text() stays whole while shownText() is what gets drawn: it must end in an
    // ellipsis, be shorter than the full text and fit the label's width.
    for (QLabel *line : {identity->nameLabel(), identity->subtitleLabel()}) {
        auto *elided = qobject_cast<P4VElidedLabel *>(line);
        ASSERT_NE(elided, nullptr);
        const QString shown = elided->shownText();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_LT(shown.size(), elided->text().size());
        EXPECT_LE(elided->fontMetrics().horizontalAdvance(shown), elided->width());
    }
    // The pointer goes through the identity to the card, which carries both lines whole.
    QWidget *card = shell->findChild<QWidget *>(QStringLiteral("sidebar-restaurant-selector"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(p4v::test::toolTipAsShown(card->toolTip()), name + QLatin1Char('\n') + address);
}

// ---- the lock's keyboard -----------------------------------------------------------------------

TEST_F(DesktopUse, LockTakesDigitsBackspaceAndEnterFromTheKeyboard)
{
    // Keeping the responder holds the shell in its checking state for as long as the test needs.
    std::shared_ptr<p4v::test::Responder> unlockAnswer;
    server.onDeferred("POST", "/unlock.php",
                      [&](const RecordedRequest &, std::shared_ptr<p4v::test::Responder> r) { unlockAnswer = r; });
    auto shell = makeShell();
    // Without an active window focusWidget() is null, and the keys below would have no target.
    QApplication::setActiveWindow(shell.get());
    p4v::test::runTask(shell->lockSession());
    ASSERT_TRUE(shell->locked());
    // Keys go to whatever has the focus: the lock cover takes it, also after each rebuild.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The target is looked up for each key, because a rebuild of the cover may replace the
        // focused widget. Without one the key goes to the shell, so the failure is reported
        // instead of a null pointer being used.
        QWidget *target = QApplication::focusWidget();
        EXPECT_NE(qobject_cast<P4VAppLockView *>(target), nullptr) << "the lock has no keyboard focus";
        QTest::keyClick(target ? target : shell.get(), key, modifiers);
    };
    ASSERT_TRUE(p4v::test::waitFor([&] { return qobject_cast<P4VAppLockView *>(QApplication::focusWidget()); }));

    press(Qt::Key_1);
    press(Qt::Key_2, Qt::KeypadModifier); // the numeric keypad
    press(Qt::Key_A);                     // not a digit: nothing
    press(Qt::Key_9);
    EXPECT_EQ(shell->lockCode(), QStringLiteral("129"));
    press(Qt::Key_Backspace);
    EXPECT_EQ(shell->lockCode(), QStringLiteral("12"));
    // Two digits out of six: the code typed so far is kept, and the digits below add to it.
    press(Qt::Key_Return); // too short: the keypad's own message, nothing sent
    EXPECT_EQ(shell->lockError(), QStringLiteral("Le code doit contenir 6 chiffres."));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/unlock.php")).isEmpty());
    // Starting from "12", the keys 3 to 6 complete the code and 7 finds it full.
    for (const Qt::Key key : {Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7})
        press(key, Qt::KeypadModifier);
    EXPECT_EQ(shell->lockCode(), QStringLiteral("123456")); // a seventh digit is ignored
    // Typing again clears the message left by the short code.
    EXPECT_TRUE(shell->lockError().isEmpty());

    // The keypad's Enter is a different key from the Return used above; both must submit.
    press(Qt::Key_Enter);
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/unlock.php"), 1));
    EXPECT_TRUE(shell->unlocking());
    // While the code is checked, the keyboard is as idle as the keypad.
    press(Qt::Key_Backspace);
    press(Qt::Key_Return);
    QTest::qWait(50);
    // Neither key had an effect: Backspace would have left five digits, and a second Return would
    // have sent a second request.
    EXPECT_EQ(shell->lockCode(), QStringLiteral("123456"));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/unlock.php")).size(), 1);
    unlockAnswer->respond(FakeResponse::json(R"({"switched":false})"));
    ASSERT_TRUE(p4v::test::waitFor([&] { return !shell->locked(); }));
}
