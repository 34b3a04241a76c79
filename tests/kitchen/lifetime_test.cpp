// The kitchen's waits when what they belong to goes first: the preparation page closed while a
// card action, a details load, a cancellation or a ready photo waits for the server, and the
// shell closed while the new-order sound waits for the host. Run under AddressSanitizer in CI.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "kitchen/preparation_dialogs.h"
#include "kitchen/preparation_sound.h"
#include "kitchen_page_support.h"
#include "shell/home_shell.h"
#include "shell/shell_test_support.h"

namespace p4v::test {
namespace {

using K = kitchen::PrepControlKind;

class KitchenLifetime : public KitchenPageTest {
protected:
    // Every route of the server waits until the test answers.
    void holdEverything()
    {
        // Only /order.php is read with GET; the other routes are posted to. Call this before
        // makePage, because the page starts loading details on its own.
        for (const char *path : {"/order.php", "/order_status.php", "/order_prepare_priority.php", "/order_item_prepare.php",
                                 "/order_delay.php", "/order_uber_cancel.php", "/order_ready_photo.php"})
            server.onDeferred(qstrcmp(path, "/order.php") == 0 ? "GET" : "POST", QString::fromLatin1(path),
                              [this](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; });
    }
    void answerAll(const QByteArray &order)
    {
        // The list is emptied before the first answer, so a request that arrives in the meantime
        // is held in a new list instead of changing the one being walked. Every route gets the
        // same order as its reply.
        for (const std::shared_ptr<Responder> &responder : std::exchange(held, {}))
            responder->respond(FakeResponse::json(orderReply(order)));
        // Runs the event loop so the replies reach the client and the waiting code resumes, which
        // is when a use of a deleted page would show.
        QTest::qWait(50);
    }
    QList<std::shared_ptr<Responder>> held;
};

} // namespace

TEST_F(KitchenLifetime, PageClosedWhileItsActionsWaitChangesNothingWhenTheyAnswer)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("p.jpg"));
    // The upload gets a path, so a real file has to be there; the temporary directory lives until
    // the test ends.
    QImage(8, 8, QImage::Format_RGB32).save(photo, "JPG");
    pickedPhoto = photo;
    holdEverything();
    const QByteArray order = kitchenOrderJson(80, 2, "uber", 3);
    makePage({order});
    click(control(80, K::prepared));
    page->togglePriority(orderFrom(order.toStdString()));
    page->togglePreparedItem(orderFrom(order.toStdString()), cardOf(80)->model().lines.first().line);
    page->delayOrder(orderFrom(order.toStdString()), 5, true);
    page->uploadReadyPhoto(orderFrom(order.toStdString()), P4VImageSource::gallery);
    page->fetchOrderDetails(80, false);
    // The click and the five direct calls account for six; the page's own details load may add
    // another, hence at least.
    ASSERT_TRUE(waitFor([&] { return held.size() >= 6; }));
    delete page;
    // Without this, TearDown would delete the page a second time.
    page = nullptr;
    answerAll(order);
    // Both lists are filled only by the page's callbacks, so an entry would mean that an action
    // went on after the page was gone.
    EXPECT_TRUE(updated.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
}

TEST_F(KitchenLifetime, PageClosedWhileTheCancelDialogWaits)
{
    holdEverything();
    const QByteArray order = kitchenOrderJson(81, 2, "uber", 3);
    makePage({order});
    answerAll(order); // the sync's details
    click(control(81, K::cancel));
    ASSERT_TRUE(waitFor([&] { return page->findChild<PreparationCancelDialog *>() != nullptr; }));
    click(page->findChild<PreparationCancelDialog *>()->findChild<QWidget *>(QStringLiteral("cancelOrderButton")));
    // The details were answered earlier, so what is held now should be the cancellation.
    ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); }));
    delete page; // the dialog goes with the window
    page = nullptr;
    answerAll(order);
    EXPECT_TRUE(updated.isEmpty());
}

class KitchenShellLifetime : public ShellTestBase {};

TEST_F(KitchenShellLifetime, ShellClosedWhileTheNewOrderSoundWaitsForTheHost)
{
    p4v::engine::LocalMessenger messenger;
    p4v::engine::MethodChannel host(&messenger, QString::fromLatin1(kP4VAudioChannel));
    std::shared_ptr<p4v::engine::MethodResultSink> pending;
    host.setMethodCallHandler([&](const p4v::engine::MethodCall &, std::shared_ptr<p4v::engine::MethodResultSink> result) {
        // Keeping the sink without answering leaves the sound call open for as long as the test
        // wants.
        pending = std::move(result);
    });
    // Set before the shell is made, and cleared at the end because the messenger is a local that
    // dies with the test.
    HomeShell::setHostMessenger(&messenger);
    HomeShell::Options options;
    options.dataSource = quietShellSource();
    auto shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                             std::move(options));
    PreparationNewOrderSound &sound = shell->attachment<PreparationNewOrderSound>();
    sound.playPrepareNewOrderSound();
    ASSERT_TRUE(waitFor([&] { return pending != nullptr; }));
    // From here the sound reference must not be used. The answer below arrives for a call whose
    // shell no longer exists, and the short wait lets anything still listening run.
    shell.reset();
    pending->success();
    QTest::qWait(20);
    HomeShell::setHostMessenger(nullptr);
}

} // namespace p4v::test
