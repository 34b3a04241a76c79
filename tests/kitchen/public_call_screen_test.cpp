// The public call screen on the fake server and its WebSocket, with a recording audio host and
// its second shortened to 20 ms: polling and cursors, failures and their back-off, the size caps,
// the announcements with chime and voice, the category filter, the pause, and the warm-ups.
#include <memory>

#include <gtest/gtest.h>
#include <boost/json.hpp>
#include <QElapsedTimer>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

#include "kitchen_test_support.h"
#include "kitchen/public_call_screen_page.h"
#include "call_screen_test_support.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

namespace p4v::test {
namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

QString cursor(char c)
{
    return QString(64, QLatin1Char(c));
}

// A board order with its key, reference and category, its resources on this screen.
QByteArray publicOrder(const char *key, const char *category = "")
{
    return QStringLiteral(R"({"key":"%1","reference":"%1","platform":"Sur place","category":"%2",)"
                          R"("warmup":"/ecran-appel?ecran=%3&format=warmup&order=%1",)"
                          R"("audio":"/ecran-appel?ecran=%3&format=audio&order=%1"})")
        .arg(QString::fromLatin1(key), QString::fromLatin1(category), kKey)
        .toUtf8();
}

QByteArray publicBoard(const QList<QByteArray> &prepa, const QList<QByteArray> &ready, const char *extra = "")
{
    return "{\"ok\":true,\"prepa\":[" + prepa.join(',') + "],\"ready\":[" + ready.join(',') + "]" + extra + "}";
}

class PublicCallScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.on("GET", "/ecran-appel", [this](const RecordedRequest &request) {
            const QString format = request.query.queryItemValue(QStringLiteral("format"));
            if (format == QLatin1String("audio"))
                return FakeResponse{200, voice, "audio/wav", {}, 0, 0, false};
            if (boards.isEmpty())
                return FakeResponse::json(publicBoard({}, {}));
            return boards.size() > 1 ? boards.takeFirst() : boards.first();
        });
        server.on("POST", "/ecran-appel", [this](const RecordedRequest &request) {
            warmups << request.query.queryItemValue(QStringLiteral("order"));
            return warmupFails ? FakeResponse::text("x") : FakeResponse::text("", 204);
        });
        server.onWebSocket(QStringLiteral("/ws/orders"), [this](QWebSocket *socket, const RecordedRequest &handshake) {
            handshakes << handshake;
            if (refuseSockets)
                socket->close();
            else
                sockets << socket;
        });
    }
    void TearDown() override { delete page; }

    void makePage()
    {
        P4VPublicCallScreen screen;
        screen.restaurantName = QStringLiteral("Maison Lumière");
        screen.boardUri = server.url(QStringLiteral("/ecran-appel?ecran=%1&format=json").arg(kKey));
        screen.socketUri = QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/orders?start_sql=%2&end_sql=call-screen")
                                    .arg(server.port())
                                    .arg(kKey));
        PublicCallScreenLimits limits;
        limits.second = std::chrono::milliseconds(20);
        page = new PublicCallScreenPage(screen, &messenger, limits);
        page->resize(1280, 800);
        page->show();
        QObject::connect(page, &PublicCallScreenPage::announcementChanged, page, [this] {
            if (page->announced())
                announced << page->announced()->key;
        });
    }
    void send(const QString &frame)
    {
        ASSERT_TRUE(waitFor([&] { return !sockets.isEmpty() && sockets.last(); }));
        sockets.last()->sendTextMessage(frame);
    }
    QString frame(const QString &cursorText, const QByteArray &board = QByteArray())
    {
        return board.isEmpty() ? QStringLiteral(R"({"cursor":"%1"})").arg(cursorText)
                               : QStringLiteral(R"({"cursor":"%1","signal":%2})").arg(cursorText, QString::fromUtf8(board));
    }
    // A board as the socket would bring it; the polls bring it too from now on.
    void apply(const QByteArray &board)
    {
        boards = {FakeResponse::json(board)};
        page->applyBoard(kitchen::PublicCallBoard::fromJson(boost::json::parse(board.toStdString()).as_object(),
                                                            page->screen()));
    }
    int boardRequests() const
    {
        int count = 0;
        for (const RecordedRequest &r : server.requestsTo(QStringLiteral("/ecran-appel")))
            count += r.method == "GET" && r.query.queryItemValue(QStringLiteral("format")) == QLatin1String("json");
        return count;
    }
    QStringList readyKeys() const
    {
        QStringList keys;
        for (const auto &order : page->board().ready)
            keys << order.key;
        return keys;
    }

    FakeServer server;
    p4v::engine::LocalMessenger messenger;
    RecordingAudioHost audio{&messenger};
    PublicCallScreenPage *page = nullptr;
    QList<FakeResponse> boards;
    QByteArray voice = wavBytes(16000, 160); // 10 ms
    QStringList warmups;
    bool warmupFails = false;
    bool refuseSockets = false;
    QList<QPointer<QWebSocket>> sockets;
    QList<RecordedRequest> handshakes;
    QStringList announced;
    QList<std::shared_ptr<Responder>> held;
};

} // namespace

TEST_F(PublicCallScreen, PollsUntilALiveCursorThenFollowsTheSocket)
{
    boards = {FakeResponse::json(publicBoard({publicOrder("P1")}, {}))};
    makePage();
    ASSERT_TRUE(waitFor([&] { return page->board().prepa.size() == 1; }));
    // No session travels: the board request carries no token.
    const RecordedRequest first = server.requestsTo(QStringLiteral("/ecran-appel")).first();
    EXPECT_TRUE(first.header("authorization").isEmpty());
    EXPECT_TRUE(first.header("x-mobile-token").isEmpty());
    ASSERT_TRUE(waitFor([&] { return page->pollSeconds() == 4; }));
    ASSERT_TRUE(waitFor([&] { return boardRequests() >= 2; })); // polled again without a cursor
    ASSERT_TRUE(waitFor([&] { return page->socketOpen(); }));
    EXPECT_EQ(handshakes.first().query.queryItemValue(QStringLiteral("start_sql")), kKey);

    // A valid cursor with a board: applied at once, and the polling stops.
    send(frame(cursor('a'), publicBoard({}, {publicOrder("R1")})));
    ASSERT_TRUE(waitFor([&] { return readyKeys() == QStringList{"R1"}; }));
    EXPECT_EQ(page->cursor(), cursor('a'));
    EXPECT_FALSE(page->pollSeconds());
    const int polls = boardRequests();

    // The same cursor again changes nothing.
    send(frame(cursor('a'), publicBoard({}, {publicOrder("R2")})));
    QTest::qWait(150);
    EXPECT_EQ(readyKeys(), QStringList{"R1"});
    EXPECT_EQ(boardRequests(), polls);

    // A new cursor without a usable board: one poll, and no polling afterwards.
    boards = {FakeResponse::json(publicBoard({}, {publicOrder("R1"), publicOrder("R3")}))};
    send(frame(cursor('b')));
    ASSERT_TRUE(waitFor([&] { return readyKeys().size() == 2; }));
    QTest::qWait(150);
    EXPECT_EQ(boardRequests(), polls + 1);

    // A poll answer that arrives after a socket board is dropped.
    // Board answers wait for the test; voice clips answer at once.
    server.onDeferred("GET", "/ecran-appel", [this](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
        if (request.query.queryItemValue(QStringLiteral("format")) == QLatin1String("json"))
            held << responder;
        else
            responder->respond(FakeResponse{200, voice, "audio/wav", {}, 0, 0, false});
    });
    send(frame(cursor('c')));
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    send(frame(cursor('d'), publicBoard({}, {publicOrder("R9")})));
    ASSERT_TRUE(waitFor([&] { return readyKeys() == QStringList{"R9"}; }));
    held.takeFirst()->respond(FakeResponse::json(publicBoard({}, {publicOrder("OLD")})));
    QTest::qWait(100);
    EXPECT_EQ(readyKeys(), QStringList{"R9"});

    // "unavailable" empties the cursor and polling every 4 s resumes.
    send(frame(QStringLiteral("unavailable")));
    ASSERT_TRUE(waitFor([&] { return page->cursor().isEmpty() && held.size() == 1; }));
    held.takeFirst()->respond(FakeResponse::json(publicBoard({}, {publicOrder("R9")})));
    ASSERT_TRUE(waitFor([&] { return page->pollSeconds() == 4; }));
    // "unavailable" without a cursor is ignored.
    const int asked = int(server.requestsTo(QStringLiteral("/ecran-appel")).size());
    page->receive(QStringLiteral(R"({"cursor":"unavailable"})"));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/ecran-appel")).size(), asked);
}

TEST_F(PublicCallScreen, FailuresCapsAndTheReconnectionBackOff)
{
    refuseSockets = true;
    // An answer of 1 MiB + 1 byte fails and shows the connection line; the next poll is in 12 s.
    QByteArray big = publicBoard({}, {});
    big.insert(big.size() - 1, ",\"pad\":\"" + QByteArray(1024 * 1024 + 1 - big.size() - 9, 'x') + "\"");
    ASSERT_EQ(big.size(), 1024 * 1024 + 1);
    boards = {FakeResponse::json(big)};
    makePage();
    ASSERT_TRUE(waitFor([&] { return page->failed(); }));
    EXPECT_EQ(page->pollSeconds(), 12);

    // Five refused connections wait 1, 2, 4, 8 and 15 s; the next still 15.
    ASSERT_TRUE(waitFor([&] { return page->reconnectWaits().size() >= 6; }, 5000));
    EXPECT_EQ(page->reconnectWaits().mid(0, 6), (QList<int>{1, 2, 4, 8, 15, 15}));

    // A good board clears the line; a redirect is a failure, never followed.
    boards = {FakeResponse::json(publicBoard({}, {}))};
    ASSERT_TRUE(waitFor([&] { return !page->failed(); }));
    FakeResponse redirect = FakeResponse::text("", 302);
    redirect.headers << qMakePair(QByteArray("Location"), server.url(QStringLiteral("/elsewhere")).toEncoded());
    boards = {redirect};
    ASSERT_TRUE(waitFor([&] { return page->failed(); }));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/elsewhere")).isEmpty());
    boards = {FakeResponse::json(publicBoard({}, {}))};

    // A socket message over 1 MiB closes the socket: a poll runs and the screen reconnects.
    refuseSockets = false;
    ASSERT_TRUE(waitFor([&] { return page->socketOpen(); }, 5000));
    send(frame(cursor('a'), publicBoard({}, {})));
    ASSERT_TRUE(waitFor([&] { return page->cursor() == cursor('a') && page->backoffSeconds() == 1; }));
    const int waits = int(page->reconnectWaits().size());
    const int polls = boardRequests();
    sockets.last()->sendTextMessage(QString(1024 * 1024 + 10, QLatin1Char('x')));
    ASSERT_TRUE(waitFor([&] { return page->reconnectWaits().size() == waits + 1; }));
    EXPECT_EQ(page->reconnectWaits().last(), 1);
    EXPECT_TRUE(page->cursor().isEmpty());
    ASSERT_TRUE(waitFor([&] { return boardRequests() > polls; }));
}

TEST_F(PublicCallScreen, AnnouncesNewReadyOrdersLastFirstWithChimeThenVoice)
{
    boards = {FakeResponse::json(publicBoard({}, {publicOrder("A")}))};
    makePage();
    ASSERT_TRUE(waitFor([&] { return readyKeys() == QStringList{"A"}; }));
    ASSERT_FALSE(page->chime().isEmpty());
    // The first board is the baseline: nothing is announced.
    QTest::qWait(50);
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_TRUE(audio.calls.isEmpty());

    apply(publicBoard({}, {publicOrder("A"), publicOrder("B"), publicOrder("C")}));
    EXPECT_EQ(announced, QStringList{"C"});
    EXPECT_EQ(page->announcedReference(), "C");
    ASSERT_TRUE(waitFor([&] { return announced.size() == 2; }, 3000));
    EXPECT_EQ(announced, (QStringList{"C", "B"}));
    ASSERT_TRUE(waitFor([&] { return !page->announced() && audio.calls.size() == 4; }, 3000));
    // For each: the chime's bytes, then the voice clip's.
    const int chime = int(page->chime().size());
    const int clip = int(voice.size());
    EXPECT_EQ(audio.calls, QStringList(4, QStringLiteral("playPublicCallSound")));
    EXPECT_EQ(audio.sizes, (QList<int>{chime, clip, chime, clip}));
    QStringList voices;
    for (const RecordedRequest &r : server.requestsTo(QStringLiteral("/ecran-appel"))) {
        if (r.query.queryItemValue(QStringLiteral("format")) == QLatin1String("audio")) {
            EXPECT_EQ(r.query.queryItemValue(QStringLiteral("voice")), "1");
            voices << r.query.queryItemValue(QStringLiteral("order"));
        }
    }
    EXPECT_EQ(voices, (QStringList{"C", "B"}));
}

TEST_F(PublicCallScreen, TheNextAnnouncementWaitsForTheVoicesOwnLength)
{
    // 128,000 bytes at 16,000 a second: 8 s, here 8 × 20 ms, longer than the 5-unit flash.
    voice = wavBytes(16000, 128000);
    boards = {FakeResponse::json(publicBoard({}, {publicOrder("A")}))};
    makePage();
    ASSERT_TRUE(waitFor([&] { return readyKeys() == QStringList{"A"}; }));
    apply(publicBoard({}, {publicOrder("A"), publicOrder("B"), publicOrder("C")}));
    ASSERT_TRUE(waitFor([&] { return audio.calls.size() == 3; }, 3000));
    // The second order's chime came only once the first order's voice had played its length.
    EXPECT_GE(audio.times[2] - audio.times[1], 150);

    // A voice clip that fails the checks (the header alone) is not played.
    ASSERT_TRUE(waitFor([&] { return !page->announced() && audio.calls.size() == 4; }, 3000));
    voice = wavBytes(16000, 0);
    apply(publicBoard({}, {publicOrder("A"), publicOrder("B"), publicOrder("C"), publicOrder("D")}));
    ASSERT_TRUE(waitFor([&] { return audio.calls.size() == 5; }));
    ASSERT_TRUE(waitFor([&] { return !page->announced(); }));
    QTest::qWait(50);
    EXPECT_EQ(audio.calls.size(), 5);
}

TEST_F(PublicCallScreen, TheCategoryFilterIsThePreviousBoards)
{
    boards = {FakeResponse::json(publicBoard({}, {publicOrder("A")}, R"(,"display_categories":["Y"])"))};
    makePage();
    ASSERT_TRUE(waitFor([&] { return readyKeys() == QStringList{"A"}; }));
    apply(publicBoard({}, {publicOrder("A"), publicOrder("D", "X"), publicOrder("E")}));
    ASSERT_TRUE(waitFor([&] { return !page->announced(); }, 3000));
    EXPECT_EQ(announced, QStringList{"E"});
    // That board had no filter: the next new order of category X is announced.
    apply(publicBoard({}, {publicOrder("A"), publicOrder("D", "X"), publicOrder("E"), publicOrder("F", "X")}));
    ASSERT_TRUE(waitFor([&] { return announced.size() == 2; }, 3000));
    EXPECT_EQ(announced.last(), "F");
}

TEST_F(PublicCallScreen, GoingToTheBackgroundCancelsAndTheReturnIsANewBaseline)
{
    voice = wavBytes(16000, 16000 * 300); // a long clip (under the 6 MiB cap): the screen still waits
    boards = {FakeResponse::json(publicBoard({}, {publicOrder("A")}))};
    makePage();
    ASSERT_TRUE(waitFor([&] { return readyKeys() == QStringList{"A"} && page->socketOpen(); }));
    apply(publicBoard({}, {publicOrder("A"), publicOrder("B"), publicOrder("C")}));
    ASSERT_TRUE(waitFor([&] { return audio.calls.size() == 2; }, 3000));
    page->setBackgrounded(true);
    EXPECT_TRUE(page->paused());
    EXPECT_FALSE(page->socketOpen());
    EXPECT_TRUE(page->queue().isEmpty());
    ASSERT_TRUE(waitFor([&] { return audio.count("stopPublicCallSound") == 1; }));
    ASSERT_TRUE(waitFor([&] { return !page->announced(); }, 3000));
    EXPECT_EQ(announced, QStringList{"C"}); // B was never announced
    EXPECT_FALSE(page->pollSeconds());

    // Back: a poll and a connection; that board sets the baseline and announces nothing.
    boards = {FakeResponse::json(publicBoard({}, {publicOrder("A"), publicOrder("B"), publicOrder("C"), publicOrder("G")}))};
    const int before = boardRequests();
    page->setBackgrounded(false);
    ASSERT_TRUE(waitFor([&] { return boardRequests() > before && readyKeys().size() == 4; }));
    QTest::qWait(50);
    EXPECT_EQ(announced, QStringList{"C"});
    ASSERT_TRUE(waitFor([&] { return page->socketOpen(); }));
}

TEST_F(PublicCallScreen, WarmsUpLastFirstOnceEachAndRetriesAFailure)
{
    warmupFails = true;
    boards = {FakeResponse::json(publicBoard({publicOrder("P1"), publicOrder("P2"), publicOrder("P3")}, {}))};
    makePage();
    ASSERT_TRUE(waitFor([&] { return warmups.size() >= 2; }));
    // An answer with a body is a failure: the same one again after 3 s.
    EXPECT_EQ(warmups.mid(0, 2), (QStringList{"P3", "P3"}));
    EXPECT_TRUE(page->warmed().isEmpty());
    warmupFails = false;
    ASSERT_TRUE(waitFor([&] { return page->warmed().size() == 3; }));
    EXPECT_EQ(warmups.mid(warmups.lastIndexOf(QStringLiteral("P3"))), (QStringList{"P3", "P2", "P1"}));
    // A new board keeps the warmed orders still in preparation and warms only the new one.
    const int sent = int(warmups.size());
    apply(publicBoard({publicOrder("P2"), publicOrder("P4")}, {publicOrder("P1")}));
    ASSERT_TRUE(waitFor([&] { return page->warmed().size() == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(warmups.mid(sent), QStringList{"P4"});
}

TEST_F(PublicCallScreen, ClosedWhileItsDownloadsAndTheHostWaitChangesNothingWhenTheyAnswer)
{
    boards = {FakeResponse::json(publicBoard({publicOrder("P")}, {publicOrder("A")}))};
    std::shared_ptr<p4v::engine::MethodResultSink> playing;
    audio.channel.setMethodCallHandler([&](const p4v::engine::MethodCall &, std::shared_ptr<p4v::engine::MethodResultSink> r) {
        playing = std::move(r);
    });
    makePage();
    ASSERT_TRUE(waitFor([&] { return readyKeys() == QStringList{"A"}; }));
    // A newly ready order: its chime is being played by the host; the board, the warm-up and
    // the voice clip are held by the server.
    server.onDeferred("GET", "/ecran-appel", [this](const RecordedRequest &, std::shared_ptr<Responder> r) { held << r; });
    server.onDeferred("POST", "/ecran-appel", [this](const RecordedRequest &, std::shared_ptr<Responder> r) { held << r; });
    apply(publicBoard({publicOrder("Q")}, {publicOrder("A"), publicOrder("B")}));
    ASSERT_TRUE(waitFor([&] { return playing != nullptr; }));
    page->refresh();
    ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); }));
    delete page;
    page = nullptr;
    playing->success();
    for (const std::shared_ptr<Responder> &r : std::exchange(held, {}))
        r->respond(FakeResponse::json(publicBoard({}, {})));
    QTest::qWait(50);
}

namespace {

using PublicCallScreens = InBothThemes<PublicCallScreen>;

} // namespace

TEST_P(PublicCallScreens, BoardWithAnAnnouncement)
{
    QList<QByteArray> prepa;
    for (const char *key : {"12", "W1004", "31", "D-5521", "9B1C", "35", "W1015"})
        prepa << publicOrder(key);
    boards = {FakeResponse::json(publicBoard(prepa, {publicOrder("7"), publicOrder("4F2A")}))};
    makePage();
    ASSERT_TRUE(waitFor([&] { return readyKeys().size() == 2; }));
    QTest::qWait(100);
    EXPECT_FALSE(saveScreenshot(page, screenName("public")).isEmpty());

    // An order becomes ready: its flash over the board.
    page->animationsOff = true;
    apply(publicBoard(prepa.mid(1), {publicOrder("7"), publicOrder("4F2A"), publicOrder("12")}));
    ASSERT_EQ(page->announcedReference(), "12");
    QTest::qWait(50);
    EXPECT_FALSE(saveScreenshot(page, screenName("public-flash")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Themes, PublicCallScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace p4v::test
