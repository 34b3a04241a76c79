// The call board inside a real shell on the fake server: the board's loads and their failures,
// the ready flash and the call-ready sound by their rules, taps passed to the server, the live
// loop and the pull, and the public call screen opened from page 6, which locks the shell when
// it is left.
#include <memory>

#include <QTest>
#include <QUrlQuery>

#include "core/dialogs.h"
#include "core/notice.h"
#include "core/theme.h"
#include "kitchen/call_board_state.h"
#include "kitchen/call_board_tab.h"
#include "kitchen/kitchen_registration.h"
#include "kitchen/public_call_screen_page.h"
#include "call_screen_test_support.h"
#include "kitchen_page_support.h"
#include "shell/home_shell.h"
#include "shell/shell_test_support.h"
#include "support/coro.h"

namespace p4v::test {
namespace {

// A query value as a form reads it ("+" is a blank).
QString formText(const RecordedRequest &request, const char *key)
{
    // FullyDecoded resolves percent escapes but leaves "+" alone, hence the replace. Decoding
    // comes first, so an escaped "%2B" ends as a blank too.
    return request.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' '));
}

// Fixture for a real HomeShell with its board clock, sounds and server answers under the test's
// control. A test calls serve(), then makeShell(), then openBoard(); later boards come through
// serve() and refresh().
class CallBoardShell : public ShellTestBase {
protected:
    void SetUp() override
    {
        ShellTestBase::SetUp();
        // The page registry is shared by the whole process, so it is emptied before the kitchen
        // pages go in, and again in TearDown.
        HomeShell::clearRegistry();
        p4vRegisterKitchenPages();
        HomeShell::setHostMessenger(&messenger);
        // The alert sound is a process-wide function reached by reference. It is kept here and put
        // back in TearDown, because the counting lambda points into this fixture.
        previousAlert = p4vSystemAlertSound();
        p4vSystemAlertSound() = [this] { ++beeps; };
        // Answers are taken in order and the last one repeats: with boards A and B queued, the
        // first load gets A, the second and later ones B. With nothing queued the board is empty.
        server.on("GET", "/admin/ajax.php", [this](const RecordedRequest &) {
            if (boards.isEmpty())
                return FakeResponse::json(callBoardJson({}, {}));
            return boards.size() > 1 ? boards.takeFirst() : boards.first();
        });
        server.on("POST", "/admin/ajax.php", [this](const RecordedRequest &) { return actionReply; });
    }
    void TearDown() override
    {
        // The shell must go first. It is declared before the messenger, so leaving it to the
        // destructor would destroy the messenger while the shell still lives.
        shell.reset();
        // A page that was already closed has left a null QPointer here, and deleting null does
        // nothing.
        for (const QPointer<QWidget> &page : navigator.pages)
            delete page.data();
        HomeShell::clearRegistry();
        HomeShell::setHostMessenger(nullptr);
        p4vSystemAlertSound() = previousAlert;
        p4vDismissNotice();
        ShellTestBase::TearDown();
    }

    // Call serve() and set the server handlers before this. A failed ASSERT leaves this helper but
    // not the test that called it.
    void makeShell()
    {
        HomeShell::Options options;
        options.dataSource = quietShellSource();
        shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                            std::move(options));
        shell->resize(1400, 900);
        shell->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored(); }, 3000));
        // The lambda reads the member at each call, so a test moves the board's time by assigning
        // now. It is set before openBoard() because the first request's dates come from this
        // clock.
        state().now = [this] { return now; };
        // Real time, unlike now: long enough to look at the flash, short enough to wait for its
        // end.
        state().flashHold = std::chrono::milliseconds(1500);
    }
    // The state belongs to the shell: do not call this before makeShell() or after shell.reset().
    CallBoardState &state() { return shell->attachment<CallBoardState>(); }
    // Null while no board page is visible, which is why waiting conditions test tab() before using
    // it. Ask again after a wait rather than keep the pointer.
    CallBoardTab *tab() const
    {
        for (CallBoardTab *page : shell->findChildren<CallBoardTab *>()) {
            if (page->isVisible())
                return page;
        }
        return nullptr;
    }
    CallReadyFlashOverlay *overlay() const { return shell->findChild<CallReadyFlashOverlay *>(); }
    // Opens page 6 and waits for its first board.
    void openBoard()
    {
        // The path serves board loads and order actions alike, and the count includes earlier
        // requests, so the wait is for one more than now.
        const int before = int(server.requestsTo(QStringLiteral("/admin/ajax.php")).size());
        shell->selectPage(6);
        ASSERT_TRUE(server.waitForRequests(QStringLiteral("/admin/ajax.php"), before + 1));
        // A received request does not mean an applied answer; both flags must fall before a test
        // reads the board.
        ASSERT_TRUE(waitFor([&] { return !state().loading() && !state().refreshRunning(); }));
    }
    // Replaces the whole queue with one board, which then answers each load until the next
    // serve(). An extra load in between therefore changes nothing.
    void serve(const QByteArray &board) { boards = {FakeResponse::json(board)}; }
    // Runs the load to its end, so the state can be checked on the next line without waiting.
    void refresh(bool silent = true) { runTask(state().refreshCallBoard(silent)); }
    int sounds() const { return audio.count("playCallReadySound"); }

    StackNavigator navigator;
    std::unique_ptr<HomeShell> shell;
    p4v::engine::LocalMessenger messenger;
    RecordingAudioHost audio{&messenger};
    int beeps = 0;
    std::function<void()> previousAlert;
    QList<FakeResponse> boards;
    // Requests left unanswered by the deferred handlers, whatever their path or method, in order
    // of arrival. A test answers them when it chooses to.
    QList<std::shared_ptr<Responder>> boardHeld;
    FakeResponse actionReply = FakeResponse::json(R"({"ok":true})");
    QDateTime now = kKitchenNow;
};

} // namespace

TEST_F(CallBoardShell, FirstBoardOnlyRecordsThenTheFirstNewReadyOrderFlashesAndSounds)
{
    serve(callBoardJson({callOrder(1, 1)}, {callOrder(2, 2, "#  12")}));
    makeShell();
    openBoard();
    // The request: the establishment, this device's id, the service day of now.
    const RecordedRequest request = server.requestsTo(QStringLiteral("/admin/ajax.php")).last();
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("f")), "ajax_orders_call_board.php");
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("entreprise")), "4");
    EXPECT_TRUE(request.query.queryItemValue(QStringLiteral("ecran_id")).startsWith(QLatin1String("screen_")));
    // A service day runs from 04:00:00 to 03:59:59 on the next date, not from midnight.
    EXPECT_EQ(formText(request, "start_sql"), "2024-05-14 04:00:00");
    EXPECT_EQ(formText(request, "end_sql"), "2024-05-15 03:59:59");
    EXPECT_EQ(request.header("authorization"), "Bearer tok");
    ASSERT_NE(tab(), nullptr);
    EXPECT_EQ(tab()->rows().size(), 2);
    // Order 2 is ready, but it was so on the first board: it is recorded as seen and stays quiet.
    EXPECT_FALSE(state().flashVisible());
    EXPECT_EQ(sounds(), 0);

    // Two new ready orders at once: the first in the server's order flashes, once.
    serve(callBoardJson({}, {callOrder(2, 2), callOrder(5, 2, "", "ae"), callOrder(3, 2, "#7")}));
    refresh();
    EXPECT_TRUE(state().flashVisible());
    // Order 2 is known, so 5 and 3 are the new ones, and 5 is listed first although its id is
    // higher. Its number is empty, so the flash shows "R5".
    EXPECT_EQ(state().flashNumber(), "R5");
    EXPECT_EQ(state().flashLabel(), "A emporter");
    // The sound goes through the host messenger and may arrive after refresh() has returned, so it
    // is waited for.
    ASSERT_TRUE(waitFor([&] { return sounds() == 1; }));
    ASSERT_TRUE(waitFor([&] { return overlay() && overlay()->isVisible(); }));
    EXPECT_EQ(overlay()->geometry(), QRect(QPoint(0, 0), shell->size()));

    // Another within 900 ms: the flash starts again with its number, the sound is skipped.
    now = now.addMSecs(500);
    serve(callBoardJson({}, {callOrder(2, 2), callOrder(5, 2), callOrder(3, 2), callOrder(0, 2), callOrder(8, 2, "#8")}));
    refresh();
    // Order 0 is listed before 8 and was not on the earlier boards either, yet 8 flashes: an id of
    // 0 is passed over.
    EXPECT_EQ(state().flashNumber(), "8");
    // Gives an unwanted sound time to arrive; checked at once, the count could be right merely
    // because it was read too early.
    QTest::qWait(50);
    EXPECT_EQ(sounds(), 1);

    // The flash goes at the end of its time.
    ASSERT_TRUE(waitFor([&] { return !state().flashVisible() && !overlay()->isVisible(); }, 5000));

    // A dialog over the shell: nothing flashes nor sounds, and the order counts as seen.
    now = now.addSecs(5);
    P4VDialogRoute *dialog = p4vPushDialog(shell.get(), [] { return new QWidget(); });
    serve(callBoardJson({}, {callOrder(8, 2), callOrder(9, 2)}));
    refresh();
    EXPECT_FALSE(state().flashVisible());
    dialog->pop();
    ASSERT_TRUE(waitFor([&] { return P4VDialogRoute::routesOf(shell.get()).isEmpty(); }));
    // The same board again with the dialog gone: order 9 was recorded while covered, so it does
    // not flash late.
    refresh();
    EXPECT_FALSE(state().flashVisible());
    EXPECT_TRUE(state().tracker().seen().contains(9));

    // On another page neither.
    shell->selectPage(1);
    serve(callBoardJson({}, {callOrder(8, 2), callOrder(9, 2), callOrder(10, 2)}));
    refresh();
    EXPECT_FALSE(state().flashVisible());
    QTest::qWait(50);
    EXPECT_EQ(sounds(), 1);

    // The host cannot play: the system's alert sound stands in.
    shell->selectPage(6);
    // Lets a load started by the page change finish first, so that the flash below comes from the
    // refresh() with order 11.
    ASSERT_TRUE(waitFor([&] { return !state().refreshRunning(); }));
    audio.fails = true;
    now = now.addSecs(5);
    serve(callBoardJson({}, {callOrder(11, 2)}));
    refresh();
    EXPECT_TRUE(state().flashVisible());
    ASSERT_TRUE(waitFor([&] { return beeps == 1; }));
}

TEST_F(CallBoardShell, LoadFailuresShowOnlyOnAnEmptyBoard)
{
    serve(R"({"ok":false,"message":"Service d'appel en pause."})");
    makeShell();
    openBoard();
    ASSERT_NE(tab(), nullptr);
    EXPECT_EQ(state().error(), "Service d'appel en pause.");
    ASSERT_NE(findWidgetByText(tab(), QStringLiteral("Service d'appel en pause.")), nullptr);
    QAbstractButton *retry = findWidgetByText<QAbstractButton>(tab(), QString::fromUtf16(u"Réessayer"));
    ASSERT_NE(retry, nullptr);

    // "Réessayer" clears the error at once: the empty cards show until the answer.
    server.onDeferred("GET", "/admin/ajax.php", [this](const RecordedRequest &, std::shared_ptr<Responder> r) {
        boardHeld << r;
    });
    click(retry);
    ASSERT_TRUE(waitFor([&] { return boardHeld.size() == 1; }));
    EXPECT_TRUE(state().error().isEmpty());
    ASSERT_TRUE(waitFor([&] { return tab() && tab()->cards().size() == 2; }));
    EXPECT_NE(findWidgetByText(tab(), QStringLiteral("Aucune commande prête")), nullptr);
    boardHeld.takeFirst()->respond(FakeResponse::json(callBoardJson({callOrder(4, 1)}, {})));
    ASSERT_TRUE(waitFor([&] { return state().board().prepa.size() == 1; }));

    // With orders on the board a silent failure changes nothing; a failure not silent is kept
    // but the rows stay.
    server.on("GET", "/admin/ajax.php", [](const RecordedRequest &) { return FakeResponse::json("oops", 500); });
    refresh(true);
    EXPECT_TRUE(state().error().isEmpty());
    refresh(false);
    EXPECT_EQ(state().error(), "oops");
    EXPECT_EQ(state().board().prepa.size(), 1);
    EXPECT_TRUE(waitFor([&] { return tab() && tab()->rows().size() == 1; }));
}

TEST_F(CallBoardShell, TapsSendTheOrdersStateOnceAndRefresh)
{
    // One order of each kind: 7 in preparation (1), 6 listed with them but in state 0, and 9 ready
    // (2).
    serve(callBoardJson({callOrder(7, 1), callOrder(6, 0)}, {callOrder(9, 2)}));
    makeShell();
    openBoard();
    server.onDeferred("POST", "/admin/ajax.php", [this](const RecordedRequest &, std::shared_ptr<Responder> r) {
        boardHeld << r;
    });
    const int loadsBefore = int(server.requestsTo(QStringLiteral("/admin/ajax.php")).size());
    // The rows are rebuilt after the answer lands: wait for them rather than the state.
    CallBoardOrderRow *row = nullptr;
    // The row found is clicked straight away, before another rebuild can delete it.
    ASSERT_TRUE(waitFor([&] {
        for (CallBoardOrderRow *candidate : tab()->rows()) {
            if (candidate->orderId() == 7)
                row = candidate;
        }
        return row != nullptr;
    }));
    click(row);
    ASSERT_TRUE(waitFor([&] { return boardHeld.size() == 1; }));
    // Busy: the row is drawn dimmed and takes no tap; a second tap sends nothing.
    state().onCallBoardOrderTap(state().board().prepa.first());
    ASSERT_TRUE(waitFor([&] {
        for (CallBoardOrderRow *r : tab()->rows()) {
            if (r->orderId() == 7)
                return r->busy() && r->graphicsEffect() != nullptr;
        }
        return false;
    }));
    // An order that is neither in preparation nor ready: nothing is sent.
    state().onCallBoardOrderTap(state().board().prepa.last());
    QTest::qWait(50);
    const QList<RecordedRequest> posts = [&] {
        QList<RecordedRequest> list;
        for (const RecordedRequest &r : server.requestsTo(QStringLiteral("/admin/ajax.php")))
            if (r.method == "POST")
                list << r;
        return list;
    }();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].query.queryItemValue(QStringLiteral("f")), "ajax_orders_call_action.php");
    // The tap sends the state the order has now, 1, and not the one it moves to; the server
    // decides the next.
    EXPECT_EQ(posts[0].body, "order_id=7&status_preparation=1");

    // Served before the tap is answered, because that answer starts the reload, which would
    // otherwise bring the old board.
    serve(callBoardJson({}, {callOrder(9, 2), callOrder(7, 2)}));
    boardHeld.takeFirst()->respond(FakeResponse::json(R"({"ok":true})"));
    // The id stays busy until the reload has ended too, so the board can be read below without
    // another wait.
    ASSERT_TRUE(waitFor([&] { return state().busyIds().isEmpty(); }));
    // The POST itself accounts for one request on this path; anything above that is a board load.
    EXPECT_GT(server.requestsTo(QStringLiteral("/admin/ajax.php")).size(), loadsBefore + 1);
    EXPECT_EQ(state().board().ready.size(), 2);

    // The server refuses: its message is shown.
    server.on("POST", "/admin/ajax.php", [](const RecordedRequest &) {
        return FakeResponse::json(R"({"ok":false,"message":"Commande déjà remise."})", 409);
    });
    runTask(state().onCallBoardOrderTap(state().board().ready.first()));
    ASSERT_NE(p4vCurrentNotice(), nullptr);
    EXPECT_EQ(p4vCurrentNotice()->message(), QString::fromUtf16(u"Commande déjà remise."));
}

TEST_F(CallBoardShell, TheLiveLoopRefreshesSilentlyAndThePullNot)
{
    serve(callBoardJson({callOrder(1, 1)}, {}));
    makeShell();
    openBoard();
    // The pull (F5) is not silent: a failure shows even with orders on the board.
    serve(R"({"ok":false,"message":"Indisponible."})");
    runTask(shell->refreshCurrentPage());
    EXPECT_EQ(state().error(), QString::fromUtf16(u"Indisponible."));

    // An "orders_changed" event brings the board again, silently.
    serve(callBoardJson({}, {callOrder(1, 2)}));
    const int before = int(server.requestsTo(QStringLiteral("/admin/ajax.php")).size());
    // The base fixture's list, not boardHeld: it holds the shell's waiting live request. The blank
    // line closing the reply is what ends an event in the stream format.
    ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); }));
    held.takeFirst()->respond(FakeResponse::text("event: orders_changed\ndata: {\"cursor\":\"5\"}\n\n"));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/admin/ajax.php"), before + 1));
    ASSERT_TRUE(waitFor([&] { return state().board().ready.size() == 1; }));
    // The error left by the pull is gone: a silent load that succeeds clears it, though one that
    // fails would not set it.
    EXPECT_TRUE(state().error().isEmpty());
}

TEST_F(CallBoardShell, ThePublicScreenOpensFromPageSixAndLeavingItLocksTheShell)
{
    serve(callBoardJson({}, {callOrder(2, 2)}));
    server.on("POST", "/call_screen.php", [](const RecordedRequest &) {
        return FakeResponse::json(
            R"({"ok":true,"restaurant":"Maison Lumière","board_url":"/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=json",)"
            R"("websocket_url":"/ws/orders?start_sql=0123456789abcdef0123456789abcdef&end_sql=call-screen"})");
    });
    server.on("GET", "/ecran-appel", [](const RecordedRequest &) {
        return FakeResponse::json(R"({"ok":true,"prepa":[],"ready":[]})");
    });
    makeShell();
    EXPECT_FALSE(shell->topBarActionLabels().contains(QString::fromUtf16(u"Ouvrir l’écran d’appel public")));
    openBoard();
    EXPECT_TRUE(shell->topBarActionLabels().contains(QString::fromUtf16(u"Ouvrir l’écran d’appel public")));

    // Started without runTask, so the checks can go on while the screen shows.
    state().openPublicCallScreen();
    ASSERT_TRUE(waitFor([&] { return navigator.pages.size() == 1; }));
    auto *screen = qobject_cast<PublicCallScreenPage *>(navigator.pages.first().data());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->screen().restaurantName, QString::fromUtf16(u"Maison Lumière"));
    // The reply gives a path without a host; it is resolved against the server the client talks
    // to.
    EXPECT_EQ(screen->screen().boardUri.host(), "127.0.0.1");
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/ecran-appel"), 1));
    // The public board is fetched without the session's token, unlike the board in the shell.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/ecran-appel")).first().header("authorization"), QByteArray());
    // A second opening while it shows does nothing.
    state().openPublicCallScreen();
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/call_screen.php")).size(), 1);
    // The screen covers the shell: a newly ready order does not flash behind it.
    serve(callBoardJson({}, {callOrder(2, 2), callOrder(3, 2)}));
    refresh();
    EXPECT_FALSE(state().flashVisible());

    // Counted before closing, because leaving the screen loads the shell's board again even though
    // the shell locks.
    const int loads = int(server.requestsTo(QStringLiteral("/admin/ajax.php")).size());
    click(screen->closeControl());
    ASSERT_TRUE(waitFor([&] { return shell->locked(); }));
    EXPECT_TRUE(navigator.pages.isEmpty());
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/admin/ajax.php"), loads + 1));
    ASSERT_TRUE(waitFor([&] { return !state().publicScreenOpening(); }));
}

TEST_F(CallBoardShell, AnUnusableOpenReplyIsRefusedWithANotice)
{
    serve(callBoardJson({}, {}));
    // These ids differ from those in the usable reply further down by their capital A to F.
    server.on("POST", "/call_screen.php", [](const RecordedRequest &) {
        return FakeResponse::json(
            R"({"ok":true,"board_url":"/ecran-appel?ecran=0123456789ABCDEF0123456789abcdef&format=json",)"
            R"("websocket_url":"/ws/orders?start_sql=0123456789ABCDEF0123456789abcdef&end_sql=call-screen"})");
    });
    makeShell();
    openBoard();
    runTask(state().openPublicCallScreen());
    EXPECT_TRUE(navigator.pages.isEmpty());
    ASSERT_NE(p4vCurrentNotice(), nullptr);
    EXPECT_EQ(p4vCurrentNotice()->message(), QString::fromUtf16(u"Écran d’appel indisponible."));
    // The flag must fall after a refusal too, or the next opening would be ignored as a second
    // one.
    EXPECT_FALSE(state().publicScreenOpening());
    // Elsewhere than page 6 the opening answers too late: nothing shows.
    server.on("POST", "/call_screen.php", [](const RecordedRequest &) {
        return FakeResponse::json(
            R"({"ok":true,"board_url":"/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=json",)"
            R"("websocket_url":"/ws/orders?start_sql=0123456789abcdef0123456789abcdef&end_sql=call-screen"})");
    });
    state().openPublicCallScreen();
    // The page changes before the event loop runs again, so the answer finds the shell on page 1.
    shell->selectPage(1);
    ASSERT_TRUE(waitFor([&] { return !state().publicScreenOpening(); }));
    EXPECT_TRUE(navigator.pages.isEmpty());
}

// The main check is that nothing crashes: each waiting task gets its answer after the shell and
// its state are gone.
TEST_F(CallBoardShell, ShellClosedWhileTheBoardAndATapWaitChangesNothingWhenTheyAnswer)
{
    serve(callBoardJson({callOrder(7, 1)}, {}));
    makeShell();
    openBoard();
    const auto hold = [this](const RecordedRequest &, std::shared_ptr<Responder> r) { boardHeld << r; };
    server.onDeferred("GET", "/admin/ajax.php", hold);
    server.onDeferred("POST", "/admin/ajax.php", hold);
    state().onCallBoardOrderTap(state().board().prepa.first());
    ASSERT_TRUE(waitFor([&] { return boardHeld.size() == 1; }));
    // Accepting the tap moves it on to its reload, which the same handler holds in turn.
    boardHeld.takeFirst()->respond(FakeResponse::json(R"({"ok":true})"));
    // The tap's own refresh of the board now waits, and so does the public screen's opening.
    ASSERT_TRUE(waitFor([&] { return boardHeld.size() == 1; }));
    server.onDeferred("POST", "/call_screen.php", hold);
    state().openPublicCallScreen();
    ASSERT_TRUE(waitFor([&] { return boardHeld.size() == 2; }));
    shell.reset();
    // The exchange empties the list before the first answer, so a request arriving meanwhile
    // cannot alter the list being walked.
    for (const std::shared_ptr<Responder> &r : std::exchange(boardHeld, {}))
        r->respond(FakeResponse::json(callBoardJson({}, {callOrder(7, 2)})));
    QTest::qWait(50);
    EXPECT_TRUE(navigator.pages.isEmpty());
}

namespace {

using CallBoardScreens = InBothThemes<CallBoardShell>;

} // namespace

TEST_P(CallBoardScreens, BoardAndReadyFlash)
{
    // Several number forms and order types, one without a number, so the screenshot shows how each
    // is drawn.
    const QList<QByteArray> prepa{callOrder(21, 1, "#12"), callOrder(22, 1, "#W1004", "ae"), callOrder(23, 1, "", "del"),
                                  callOrder(24, 1, "#D-5521", "dbd")};
    serve(callBoardJson(prepa, {callOrder(31, 2, "#7"), callOrder(32, 2, "## 4F2A", "dbu")}));
    makeShell();
    openBoard();
    ASSERT_TRUE(waitFor([&] { return tab() && tab()->rows().size() == 6; }));
    QTest::qWait(100);
    EXPECT_FALSE(saveScreenshot(shell.get(), screenName("callboard")).isEmpty());

    // Longer than the 900 ms wait below, so the flash is still up when the screenshot is taken,
    // even on a slow machine.
    state().flashHold = std::chrono::milliseconds(10000);
    // Order 21 moves from preparation to ready. Orders 31 and 32 were on the first board, so 21 is
    // the one that flashes.
    serve(callBoardJson(prepa.mid(1), {callOrder(21, 2, "#12"), callOrder(31, 2, "#7"), callOrder(32, 2, "## 4F2A", "dbu")}));
    refresh();
    ASSERT_TRUE(waitFor([&] { return overlay() && overlay()->isVisible(); }));
    QTest::qWait(900); // the pulse at its greenest
    EXPECT_FALSE(saveScreenshot(shell.get(), screenName("flash")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Themes, CallBoardScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace p4v::test
