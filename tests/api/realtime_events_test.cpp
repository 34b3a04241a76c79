// The order event channel: event-stream parsing, the long poll, the shared orders WebSocket and
// the establishment watch, against real HTTP and WebSocket on 127.0.0.1.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include "api_test_support.h"

using namespace p4v::test;
using namespace std::chrono_literals;

namespace {

// The tests follow an order event from raw text to the caller. The first two check the parsers
// alone, and the fixture then runs a client against a local server that records each socket and
// its handshake. A wait first tries the long poll and moves to the shared WebSocket when that
// fails, except when the session is rejected. The later tests cover the life of that socket and of
// the separate establishment watch. Limits are copied, changed and set back before the connection
// or wait they are meant for.
TEST(EventStreamParsing, Replies)
{
    struct Case {
        const char *name;
        QString body;
        QString event;
        const char *payload;
    } cases[] = {
        {"event and data", "event: orders_changed\ndata: {\"cursor\":\"c9\"}\n\n", "orders_changed", R"({"cursor":"c9"})"},
        {"no event line", "data: {\"a\":1}\n", "message", R"({"a":1})"},
        {"later event line wins, CRLF and CR", "event: a\r\nevent: hello\rdata: {}\r\n", "hello", "{}"},
        {"two data lines joined", "data: {\"a\":\ndata: 2}\n", "message", R"({"a":2})"},
        {"comments and ids ignored", ": keep\nid: 4\nevent: ping\ndata:\n", "ping", "{}"},
        {"data that is not JSON", "data: hello there\n", "message", R"({"raw":"hello there"})"},
        {"a JSON list reads as an empty map", "data: [1,2]\n", "message", "{}"},
        {"prefix must start the line", " event: x\ndata: {}\n", "message", "{}"},
    };
    // Payloads are compared in serialized form, so the expected text has no spaces and keeps the
    // key order.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const P4VRealtimeEvent event = p4vParseEventStreamReply(row.body);
        EXPECT_EQ(event.name, row.event);
        EXPECT_EQ(text(event.payload), row.payload);
    }
    // A reply needs a data line to count: an event line alone fails, whereas the empty "data:" of
    // the ping row above gives an empty map. The failure carries 503 although no HTTP reply is
    // involved here.
    for (const QString body : {QStringLiteral(": only a comment\n\n"), QString(), QStringLiteral("event: x\n")}) {
        try {
            p4vParseEventStreamReply(body);
            ADD_FAILURE() << "no failure for " << body.toStdString();
        } catch (const P4VApiException &error) {
            EXPECT_EQ(error.message, QStringLiteral("Canal temps réel indisponible"));
            EXPECT_EQ(error.statusCode, 503);
        }
    }
}

// The type is trimmed and lowercased before it is matched, so "HELLO " is a hello and comes out as
// "snapshot". Frames without a usable type give an event with an empty name, which stands for
// nothing to deliver.
TEST(OrdersSocketFrames, WhatIsDelivered)
{
    struct Case {
        QString frame;
        QString name; // empty: not delivered
    } cases[] = {
        {R"({"type":"HELLO ","cursor":"1"})", "snapshot"},
        {R"({"type":"orders_changed","cursor":"2"})", "orders_changed"},
        {R"({"type":"connected"})", ""},
        {R"({"type":"  "})", ""},
        {R"({"cursor":"3"})", ""},
        {"not json", ""},
        {"[1]", ""},
        {"   ", ""},
    };
    for (const auto &row : cases)
        EXPECT_EQ(p4vOrdersSocketFrameEvent(row.frame).name, row.name) << row.frame.toStdString();
    // Only the event's name is translated; the payload still says "hello", as the server sent it.
    EXPECT_EQ(text(p4vOrdersSocketFrameEvent(R"({"type":"hello","cursor":"1"})").payload),
              R"({"type":"hello","cursor":"1"})");
}

class EventChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both lists grow together, one entry for each accepted connection, so the handshake count
        // is also the number of connections made.
        server.onWebSocket("/ws/orders", [this](QWebSocket *socket, const RecordedRequest &handshake) {
            serverSockets << socket;
            handshakes << handshake;
        });
    }

    // Null before the first connection, and again once the last socket object has been deleted.
    QWebSocket *lastServerSocket() { return serverSockets.isEmpty() ? nullptr : serverSockets.last().data(); }

    FakeServer server;
    // The space in the token shows the difference between the encoded query ("tok+en") and the raw
    // headers ("tok en").
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok en"), 12);
    QList<QPointer<QWebSocket>> serverSockets;
    QList<RecordedRequest> handshakes;
};

TEST_F(EventChannel, LongPollRequestAndClampedTimeout)
{
    server.on("GET", "/orders_events.php", [](const RecordedRequest &) {
        return FakeResponse::text("event: orders_changed\ndata: {\"cursor\":\"c2\"}\n\n");
    });
    // The cursor is trimmed to "c1" and the 2 seconds are raised to the minimum of 5.
    const auto event = runTask(client->waitForOrdersEvent(QStringLiteral("  c1 "), 2));
    EXPECT_EQ(event.name, QStringLiteral("orders_changed"));
    EXPECT_EQ(text(event.payload), R"({"cursor":"c2"})");
    const auto request = server.lastRequest().value();
    EXPECT_EQ(request.rawTarget, "/orders_events.php?timeout=5&cursor=c1&token=tok+en");
    EXPECT_EQ(request.header("accept"), "text/event-stream");
    EXPECT_EQ(request.header("authorization"), "Bearer tok en");
    EXPECT_EQ(request.header("x-mobile-token"), "tok en");
    EXPECT_EQ(request.header("x-p4v-client"), "desktop");

    // 60 seconds are lowered to 30, and an empty cursor drops the parameter instead of sending it
    // blank.
    runTask(client->waitForOrdersEvent(QString(), 60));
    EXPECT_EQ(server.lastRequest()->rawTarget, "/orders_events.php?timeout=30&token=tok+en");
    EXPECT_TRUE(handshakes.isEmpty());
}

// 401 and 403 must not fall back to the socket, or the caller would never learn that its session
// was refused. The error's message is the whole reply body, not the "message" field taken out of
// it.
TEST_F(EventChannel, RejectedSessionReachesTheCaller)
{
    for (const int status : {401, 403}) {
        server.onJson("GET", "/orders_events.php", R"({"ok":false,"message":"Session expirée"})", status);
        const auto error = apiFailureOf(client->waitForOrdersEvent(QString(), 6));
        EXPECT_EQ(error.statusCode, status);
        EXPECT_EQ(error.message, QStringLiteral(R"({"ok":false,"message":"Session expirée"})"));
    }
    EXPECT_TRUE(handshakes.isEmpty());
}

TEST_F(EventChannel, OtherLongPollFailuresFallBackToTheSocket)
{
    struct Case {
        const char *name;
        FakeResponse response;
    };
    FakeResponse comments = FakeResponse::text(": nothing\n\n");
    FakeResponse silent = FakeResponse::text("data: {}\n");
    silent.delayHeadMs = 5000; // a proxy that holds the reply: the read limit ends it
    const Case cases[] = {{"500", FakeResponse::text("boom", 500)}, {"only comments", comments}, {"silent proxy", silent}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Without this the later rows would reuse the open socket, and the handshake checked below
        // would be the one of an earlier row.
        client->closeOrdersWs();
        server.on("GET", "/orders_events.php", [&](const RecordedRequest &) { return row.response; });
        QElapsedTimer clock;
        clock.start();
        const auto event = runTask(client->waitForOrdersEvent(QStringLiteral("c7"), 5));
        EXPECT_EQ(event.name, QStringLiteral("ping")); // the socket wait's own time-out
        // The bound lies under the 5000 ms delay of the silent row, so that row passes only if the
        // client stops waiting for the reply by itself.
        EXPECT_LT(clock.elapsed(), 2500);
        ASSERT_FALSE(handshakes.isEmpty());
        EXPECT_EQ(handshakes.last().rawTarget,
                  "/ws/orders?entreprise=12&with_items=1&with_products=1&with_fiscal=1&cursor=c7");
        // The socket names the establishment in its address and, unlike the long poll, sends no
        // authorization header.
        EXPECT_TRUE(handshakes.last().header("authorization").isEmpty());
    }
}

TEST_F(EventChannel, OneSharedConnectionAndBroadcastEvents)
{
    // Both waits start before any connection exists, so they have to share a single attempt; the
    // handshake count of 1 below proves it.
    auto first = client->waitForOrdersEventViaWebSocket(QStringLiteral("c1"), 30);
    auto second = client->waitForOrdersEventViaWebSocket(QStringLiteral("c1"), 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastServerSocket() != nullptr; }, 3000));
    QTest::qWait(50); // both waiters listening
    // Neither this frame nor the next may wake a waiter. If one did, the names and payload checked
    // below would not be those of the third frame.
    lastServerSocket()->sendTextMessage(R"({"type":"connected"})");
    lastServerSocket()->sendTextMessage("garbage");
    lastServerSocket()->sendTextMessage(R"({"type":"Orders_Changed","cursor":"c2"})");
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));
    EXPECT_EQ(a.name, QStringLiteral("orders_changed"));
    EXPECT_EQ(b.name, QStringLiteral("orders_changed"));
    EXPECT_EQ(text(b.payload), R"({"type":"Orders_Changed","cursor":"c2"})");
    EXPECT_EQ(handshakes.size(), 1);

    // A later wait reuses the open socket.
    auto third = client->waitForOrdersEventViaWebSocket(QStringLiteral("c2"), 30);
    QTest::qWait(50);
    lastServerSocket()->sendTextMessage(R"({"type":"hello"})");
    EXPECT_EQ(runTask(std::move(third)).name, QStringLiteral("snapshot"));
    EXPECT_EQ(handshakes.size(), 1);
}

// Two waits share one refused attempt. The first receives the 503 failure, while the second
// neither fails nor tries again: it runs to its own limit of 5 × 40 = 200 ms and answers "ping".
// The single request recorded confirms that there was no second attempt.
TEST_F(EventChannel, FailedSharedAttempt)
{
    FakeServer other; // no WebSocket route: the handshake is refused
    auto lonely = clientOn(other, QStringLiteral("t"), 3);
    auto first = lonely->waitForOrdersEventViaWebSocket(QString(), 5);
    auto second = lonely->waitForOrdersEventViaWebSocket(QString(), 5);
    const auto error = apiFailureOf(std::move(first));
    EXPECT_EQ(error.message, QStringLiteral("Connexion WebSocket impossible."));
    EXPECT_EQ(error.statusCode, 503);
    EXPECT_EQ(runTask(std::move(second)).name, QStringLiteral("ping"));
    EXPECT_EQ(other.requestsTo("/ws/orders").size(), 1);
}

// A missing token and an establishment of 0 each give their own message, and neither case gets as
// far as a handshake.
TEST_F(EventChannel, SocketPreconditions)
{
    auto noToken = clientOn(server, QString(), 12);
    EXPECT_EQ(apiFailureOf(noToken->waitForOrdersEvent(QString(), 5)).message, QStringLiteral("Session API absente."));
    auto noCompany = clientOn(server, QStringLiteral("t"), 0);
    EXPECT_EQ(apiFailureOf(noCompany->waitForOrdersEvent(QString(), 5)).message,
              QStringLiteral("Entreprise API absente."));
    EXPECT_TRUE(handshakes.isEmpty());
}

TEST_F(EventChannel, WaitTimeoutAndKeepAliveGivePing)
{
    // Nothing received, keep-alive far away: "ping" at the end of the clamped wait (5 × 40 ms).
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runTask(client->waitForOrdersEventViaWebSocket(QString(), 2)).name, QStringLiteral("ping"));
    // The wait lasts 200 ms; 180 leaves room for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), 180);

    // Keep-alive beat well before the end of the wait.
    auto limits = client->limits();
    limits.ordersKeepAlive = 100ms;
    client->setLimits(limits);
    // The open connection began under the old keep-alive of 6000 ms, so it is replaced by one made
    // after the change.
    client->closeOrdersWs();
    runTask(client->ensureOrdersWsConnected(QString()));
    clock.restart();
    EXPECT_EQ(runTask(client->waitForOrdersEventViaWebSocket(QString(), 30)).name, QStringLiteral("ping"));
    // 30 seconds last 30 × 40 = 1200 ms here, so a "ping" within 800 ms can only come from the
    // keep-alive beat.
    EXPECT_LT(clock.elapsed(), 800);
}

TEST_F(EventChannel, ChangingEstablishmentClosesTheSocket)
{
    runTask(client->ensureOrdersWsConnected(QStringLiteral("a")));
    ASSERT_TRUE(client->hasOrdersSocket());
    client->setEntreprise(12); // same establishment: untouched
    EXPECT_TRUE(client->hasOrdersSocket());
    // The socket is forgotten inside the call itself, as the next line checks without running the
    // event loop. The server needs the loop to notice, hence the wait after it.
    client->setEntreprise(13);
    EXPECT_FALSE(client->hasOrdersSocket());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.webSockets().isEmpty(); }, 3000));
    runTask(client->ensureOrdersWsConnected(QStringLiteral("b")));
    EXPECT_EQ(handshakes.size(), 2);
    EXPECT_EQ(handshakes.last().rawTarget,
              "/ws/orders?entreprise=13&with_items=1&with_products=1&with_fiscal=1&cursor=b");
}

// The client learns of the closure only when its events run, so the test polls for it. The next
// connect must then open a new connection instead of taking the dead one for usable.
TEST_F(EventChannel, ServerClosingTheSocketForgetsIt)
{
    runTask(client->ensureOrdersWsConnected(QString()));
    ASSERT_TRUE(client->hasOrdersSocket());
    lastServerSocket()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->hasOrdersSocket(); }, 3000));
    runTask(client->ensureOrdersWsConnected(QString()));
    EXPECT_EQ(handshakes.size(), 2);
}

TEST_F(EventChannel, AMessagePastTheCapDropsTheConnection)
{
    // The default cap is 16 × 1,048,576 = 16,777,216 bytes.
    EXPECT_EQ(client->limits().socketMessageBytes, qint64(16) << 20);
    auto limits = client->limits();
    limits.socketMessageBytes = 1024;
    client->setLimits(limits);
    runTask(client->ensureOrdersWsConnected(QString()));
    // The pointer turns null when the server's socket object is deleted, which is how the end of
    // the test sees the connection disappear.
    QPointer<QWebSocket> serverSide = lastServerSocket();
    ASSERT_TRUE(serverSide);
    // Builds a valid frame of exactly the given number of bytes. The opening text has 32 bytes and
    // the closing quote and brace 2, so 1024 needs 1024 - 32 - 2 = 990 letters of padding. The
    // text is ASCII, so characters and bytes count the same.
    const auto frameOfSize = [](qsizetype size) {
        QByteArray frame = R"({"type":"orders_changed","pad":")";
        frame += QByteArray(size - frame.size() - 2, 'x');
        return QString::fromLatin1(frame + R"("})");
    };

    // At the cap: delivered.
    auto first = client->waitForOrdersEventViaWebSocket(QString(), 30);
    QTest::qWait(50);
    serverSide->sendTextMessage(frameOfSize(1024));
    EXPECT_EQ(runTask(std::move(first)).name, QStringLiteral("orders_changed"));

    // Past it: not delivered, and the socket is dropped as if the connection had gone.
    int events = 0;
    // Connected after the first frame was delivered, so the counter sees only what the oversized
    // frame causes.
    QObject::connect(client.get(), &P4VMobileApiClient::realtimeEvent, client.get(), [&] { ++events; });
    serverSide->sendTextMessage(frameOfSize(1025));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->hasOrdersSocket(); }, 3000));
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !serverSide; }, 3000));
    runTask(client->ensureOrdersWsConnected(QString()));
    EXPECT_EQ(handshakes.size(), 2);
}

// The server's list can only empty if destroying the client also ends its connection; no explicit
// close is called.
TEST_F(EventChannel, DestroyedClientClosesItsSocket)
{
    runTask(client->ensureOrdersWsConnected(QString()));
    ASSERT_EQ(server.webSockets().size(), 1);
    client.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.webSockets().isEmpty(); }, 3000));
}

// The watch has its own connection, for establishment 44 while the client is set to 12, and its
// address asks for no items and carries no cursor. The spies are attached before start() because
// the first "changed" is emitted inside that call.
TEST_F(EventChannel, EstablishmentWatch)
{
    auto watch = client->watchEstablishmentChanges(44);
    QSignalSpy changed(watch.get(), &P4VEstablishmentWatch::changed);
    QStringList failures;
    QObject::connect(watch.get(), &P4VEstablishmentWatch::failed,
                     [&](const P4VApiException &error) { failures << error.message; });
    QSignalSpy finished(watch.get(), &P4VEstablishmentWatch::finished);
    watch->start();
    EXPECT_EQ(changed.count(), 1); // before any connection
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastServerSocket() != nullptr; }, 3000));
    EXPECT_EQ(handshakes.last().rawTarget, "/ws/orders?entreprise=44&with_products=1&with_fiscal=1");
    for (const char *frame : {R"({"type":"connected"})", R"({"type":"Hello"})", "nope", R"({"type":"orders_changed"})",
                              R"({"type":" hello"})", R"({"type":"hello"})"})
        lastServerSocket()->sendTextMessage(QString::fromUtf8(frame));
    // One signal from start() plus three from the six frames makes 4. The pause after it gives a
    // surplus signal time to arrive, so the second count proves that there is none.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() == 4; }, 3000));
    QTest::qWait(50);
    EXPECT_EQ(changed.count(), 4);
    // An orderly close by the server ends the watch with "finished" and no failure.
    lastServerSocket()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 3000));
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(EventChannel, EstablishmentWatchEndsOnAMessagePastTheCap)
{
    auto limits = client->limits();
    limits.socketMessageBytes = 512;
    client->setLimits(limits);
    auto watch = client->watchEstablishmentChanges(44);
    QSignalSpy changed(watch.get(), &P4VEstablishmentWatch::changed);
    QSignalSpy finished(watch.get(), &P4VEstablishmentWatch::finished);
    watch->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastServerSocket() != nullptr; }, 3000));
    // 600 letters of padding alone exceed the cap of 512 bytes.
    lastServerSocket()->sendTextMessage(QStringLiteral(R"({"type":"orders_changed","pad":"%1"})").arg(QString(600, u'x')));
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 3000));
    EXPECT_EQ(changed.count(), 1); // only the one before any connection
}

// The server accepts the connection and then sends nothing. After 200 ms the watch reports one
// failure and closes its socket, so a connection that is silently dead cannot pass for a quiet
// establishment.
TEST_F(EventChannel, EstablishmentWatchEndsOnSilence)
{
    auto limits = client->limits();
    limits.establishmentWatchSilence = 200ms;
    client->setLimits(limits);
    auto watch = client->watchEstablishmentChanges(44);
    QStringList failures;
    QObject::connect(watch.get(), &P4VEstablishmentWatch::failed,
                     [&](const P4VApiException &error) { failures << error.message; });
    watch->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() == 1; }, 3000));
    EXPECT_EQ(failures.first(), QStringLiteral("Canal WebSocket hors délai"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.webSockets().isEmpty(); }, 3000));
}

} // namespace
