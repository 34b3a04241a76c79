// The call board's main road against the sandbox: "Appel" lists the kitchen's orders; an order set
// ready flashes its number over the shell with the call-ready sound; the public call screen opens
// from the top bar, takes the next board from its own socket and announces the newly ready order
// on the host's audio channel; leaving it shows the lock.
#include "e2e/e2e_fixture.h"

#include <memory>

#include <QTest>

#include <boost/json.hpp>

#include "sandbox/callscreen_state.h"

namespace p4v::test {
namespace {

namespace json = boost::json;

class CallBoardEndToEnd : public SoundRecordingTest {
protected:
    // The call board's rows by their order id.
    bool rowShown(qint64 orderId) const
    {
        for (QWidget *row : visible(view.get(), "CallBoardOrderRow"))
            if (row->property("orderId").toLongLong() == orderId)
                return true;
        return false;
    }
    qint64 inject(const char *description)
    {
        QString error;
        const auto order = sandbox.injectOrder(json::parse(description).as_object(), &error);
        EXPECT_TRUE(order) << error.toStdString();
        return order ? order->at("id").to_number<qint64>() : 0;
    }
    bool setReady(qint64 id)
    {
        QString error;
        const bool done = sandbox.changeOrderState(int(id), 4, 2, &error).has_value();
        EXPECT_TRUE(done) << error.toStdString();
        return done;
    }
};

} // namespace

TEST_F(CallBoardEndToEnd, AReadyOrderFlashesThePublicScreenAnnouncesTheNextAndLeavingLocks)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    QWidget *shell = shown("HomeShell");
    openMenuEntry(shell, QStringLiteral("Cuisine"), QStringLiteral("Appel"));
    ASSERT_TRUE(waitForShown("CallBoardTab")) << "the call board did not show";
    ASSERT_TRUE(waitFor([&] { return sandbox.events().waiterCount(1) > 0; }, 5000));

    // A new counter order reaches the board in preparation, then is set ready by the kitchen.
    const qint64 first = inject(R"({"entreprise":1,"channel":"counter","mode":"ae","items":[{"article_id":1}]})");
    ASSERT_TRUE(waitFor([&] { return rowShown(first); }, 5000)) << "order " << first << " never reached the board";
    ASSERT_TRUE(setReady(first));
    ASSERT_TRUE(waitFor([&] { return shown("CallReadyFlashOverlay") != nullptr; }, 5000)) << "no flash";
    const QString number = shown("CallReadyFlashOverlay")->property("flashNumber").toString();
    EXPECT_FALSE(number.isEmpty());
    EXPECT_NE(number, "----");
    EXPECT_TRUE(waitFor([&] { return sounds.contains(QStringLiteral("playCallReadySound")); }, 3000));
    saveScreenshot(view.get(), QStringLiteral("e2e_call_board_flash"));

    // The public screen, opened from the top bar, stands over the shell.
    QWidget *open = nullptr;
    ASSERT_TRUE(waitFor([&] { return (open = control(shown("HomeShell"), QString::fromUtf16(u"Ouvrir l’écran d’appel public"))); }));
    click(open);
    ASSERT_TRUE(waitForShown("PublicCallScreenPage")) << "the public screen did not open";
    QWidget *screen = shown("PublicCallScreenPage");
    // Its socket is listening: the next board comes from it.
    auto *screens = sandbox.findChild<sandbox::SandboxCallScreens *>();
    ASSERT_NE(screens, nullptr);
    ASSERT_TRUE(waitFor([&] { return screens->openListeners() == 1; }, 5000)) << "the screen's socket did not connect";
    QTest::qWait(200); // the first board is the baseline

    const qint64 second = inject(R"({"entreprise":1,"channel":"counter","mode":"sp","items":[{"article_id":1}]})");
    ASSERT_TRUE(setReady(second));
    EXPECT_TRUE(waitFor([&] { return sounds.contains(QStringLiteral("playPublicCallSound")); }, 5000))
        << "the newly ready order was not announced";
    EXPECT_TRUE(waitFor([&] { return screens->voices.contains(int(second)); }, 5000)) << "no voice clip asked for";
    saveScreenshot(view.get(), QStringLiteral("e2e_public_call_screen"));

    // Leaving the customers' screen locks the shell behind it.
    QWidget *leave = control(screen, QString::fromUtf16(u"Revenir à l’écran d’appel interne"));
    ASSERT_NE(leave, nullptr);
    click(leave);
    EXPECT_TRUE(waitFor([&] { return shown("PublicCallScreenPage") == nullptr; }, 5000));
    EXPECT_TRUE(waitForShown("P4VAppLockView")) << "the shell was not locked";
}

} // namespace p4v::test
