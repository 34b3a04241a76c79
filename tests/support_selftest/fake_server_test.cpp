// The fake server seen from real Qt clients: what it records, how its timing knobs look on the
// wire, keep-alive, deferred answers and WebSockets on the same port.
#include "support/fake_server.h"
#include "support/widget_helpers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace p4v::test;

namespace {

// What the client saw of one exchange. Times are milliseconds since send() started, and -1 means
// the event never came. A status of 0 means no HTTP status was received.
struct ClientResult {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool finished = false;
    qint64 headAtMs = -1;        // when the status line and headers arrived
    qint64 firstChunkAtMs = -1;  // when the first body bytes arrived
    QByteArray firstChunk;
    qint64 finishedAtMs = -1;
};

// Sends one request and blocks in a nested event loop until the reply finishes or timeoutMs
// passes. Timers and signals set up by a test keep firing during the call, which is how several
// tests act in the middle of a request. On a timeout, finished stays false and the result holds
// whatever had arrived.
ClientResult send(QNetworkAccessManager &manager, const QNetworkRequest &request, const QByteArray &verb = "GET",
                  const QByteArray &body = {}, int timeoutMs = 5000)
{
    ClientResult result;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        // The signal can come more than once for a reply, so only the first time is kept.
        if (result.headAtMs < 0)
            result.headAtMs = clock.elapsed();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Only the first batch is read here. Later bytes stay buffered in the reply and are added
        // after the loop, so firstChunk shows exactly what was available before any pause in the
        // body.
        if (result.firstChunkAtMs < 0) {
            result.firstChunkAtMs = clock.elapsed();
            result.firstChunk = reply->readAll();
            result.body = result.firstChunk;
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        result.finished = true;
        result.finishedAtMs = clock.elapsed();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Without a status line the attribute is an invalid QVariant, and toInt() turns it into 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->rawHeader("Content-Type");
    result.body += reply->readAll();
    result.error = reply->error();
    // abort() emits finished() at once, which would run the lambda above and mark a timed-out
    // request as finished. The disconnection therefore has to come first. The error was also read
    // earlier, so it does not show the cancellation made here.
    if (!result.finished) {
        reply->disconnect(&loop);
        reply->abort();
    }
    reply->deleteLater();
    return result;
}

// Every test gets its own server and client, so recorded requests start from none. Members are
// destroyed in reverse order: the manager goes before the server it talks to.
class FakeServerTest : public ::testing::Test {
protected:
    FakeServer server;
    QNetworkAccessManager manager;
};

TEST_F(FakeServerTest, RecordsEverythingTheClientSentAndAnswersJson)
{
    // The route is registered with the decoded path, while the client below sends "caf%C3%A9". The
    // match shows that routing works on decoded text; rawTarget must still hold the encoded form.
    server.on("POST", QStringLiteral("/api/commandes/café"), [](const RecordedRequest &request) {
        // The body goes between the quotes unescaped, so the result is valid JSON only for simple
        // text such as "bonjour".
        return FakeResponse::json(R"({"ok":true,"echo":")" + request.body + R"("})", 201);
    });
    QNetworkRequest request(server.url(QStringLiteral("/api/commandes/caf%C3%A9?id=12&note=a%20b&plus=1+1")));
    request.setRawHeader("X-Token", "secret-jeton");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");

    const ClientResult result = send(manager, request, "POST", "bonjour");

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.error, QNetworkReply::NoError);
    EXPECT_EQ(result.status, 201);
    EXPECT_EQ(result.body, R"({"ok":true,"echo":"bonjour"})");
    EXPECT_EQ(result.contentType, "application/json; charset=utf-8");

    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest received = *server.lastRequest();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path, QStringLiteral("/api/commandes/café"));
    EXPECT_EQ(received.rawTarget, "/api/commandes/caf%C3%A9?id=12&note=a%20b&plus=1+1");
    EXPECT_EQ(received.query.queryItemValue(QStringLiteral("id")), QStringLiteral("12"));
    EXPECT_EQ(received.query.queryItemValue(QStringLiteral("note"), QUrl::FullyDecoded), QStringLiteral("a b"));
    // A plus sign in a query is kept as it is, not turned into a space: "1+1" stays "1+1", whereas
    // "a%20b" decodes to "a b".
    EXPECT_EQ(received.query.queryItemValue(QStringLiteral("plus")), QStringLiteral("1+1"));
    EXPECT_EQ(received.header("X-Token"), "secret-jeton");
    // The map is keyed by lower-case names, while header() accepts either spelling, as the lookups
    // around this line show.
    EXPECT_EQ(received.headers.value("x-token"), "secret-jeton");
    EXPECT_EQ(received.header("content-type"), "text/plain");
    EXPECT_EQ(received.body, "bonjour");
    EXPECT_EQ(server.requestsTo(QStringLiteral("/api/commandes/café")).size(), 1);
}

TEST_F(FakeServerTest, RoutesByMethodWithWildcardAndFallsBackTo404)
{
    server.onJson("GET", QStringLiteral("/r"), R"({"m":"get"})");
    // The exact method wins over the wildcard: GET /r gets "get", and DELETE /r falls through to
    // "any".
    server.onJson("*", QStringLiteral("/r"), R"({"m":"any"})");
    server.onJson("get", QStringLiteral("/replaced"), R"({"v":1})");
    // Method names are compared without regard to case, and a second registration replaces the
    // first. GET /replaced must therefore give 202 with "v":2.
    server.onJson("GET", QStringLiteral("/replaced"), R"({"v":2})", 202);

    struct Case { QByteArray verb; QString path; int status; QByteArray body; };
    const QList<Case> cases = {
        {"GET", QStringLiteral("/r"), 200, R"({"m":"get"})"},
        {"DELETE", QStringLiteral("/r"), 200, R"({"m":"any"})"},
        {"GET", QStringLiteral("/replaced"), 202, R"({"v":2})"},
        {"GET", QStringLiteral("/absent"), 404, R"({"ok":false,"message":"Not found"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verb.toStdString() + " " + c.path.toStdString());
        const ClientResult result = send(manager, QNetworkRequest(server.url(c.path)), c.verb);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
    }

    // The fallback takes over from the built-in 404 for requests that match no route.
    server.setFallback([](const RecordedRequest &request) { return FakeResponse::text("nothing at " + request.rawTarget, 410); });
    const ClientResult result = send(manager, QNetworkRequest(server.url(QStringLiteral("/gone"))));
    EXPECT_EQ(result.status, 410);
    EXPECT_EQ(result.body, "nothing at /gone");
    EXPECT_EQ(result.contentType, "text/plain; charset=utf-8");
    // Four table cases plus /gone make five: requests without a route are recorded too.
    EXPECT_EQ(server.requests().size(), 5);
}

TEST_F(FakeServerTest, ExtraHeadersAndEmptyStatusesReachTheClient)
{
    server.on("GET", QStringLiteral("/h"), [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::text("x");
        // A Content-Type set by the handler must win over the text/plain that FakeResponse::text()
        // otherwise leads to.
        response.headers = {{"Content-Type", "image/png"}, {"X-Version", "1.0.8"}};
        return response;
    });
    server.on("DELETE", QStringLiteral("/empty"), [](const RecordedRequest &) { return FakeResponse::json("", 204); });

    const ClientResult headers = send(manager, QNetworkRequest(server.url(QStringLiteral("/h"))));
    EXPECT_EQ(headers.contentType, "image/png");
    // A 204 answer has no body, so the client must finish on the headers alone rather than wait
    // for content until the timeout.
    const ClientResult empty = send(manager, QNetworkRequest(server.url(QStringLiteral("/empty"))), "DELETE");
    EXPECT_TRUE(empty.finished);
    EXPECT_EQ(empty.status, 204);
    EXPECT_TRUE(empty.body.isEmpty());
}

TEST_F(FakeServerTest, DelayHeadHoldsBackTheWholeAnswer)
{
    server.on("GET", QStringLiteral("/slow"), [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(R"({"ok":true})");
        response.delayHeadMs = 200;
        return response;
    });
    const ClientResult result = send(manager, QNetworkRequest(server.url(QStringLiteral("/slow"))));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 200);
    // The limit sits 20 ms under the 200 ms delay, which leaves room for timer and clock rounding.
    EXPECT_GE(result.headAtMs, 180);
    EXPECT_EQ(result.body, R"({"ok":true})");
}

TEST_F(FakeServerTest, StallBodySendsHeadAndHalfTheBodyThenWaits)
{
    server.on("GET", QStringLiteral("/stall"), [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::text("abcdefghij");
        response.stallBodyMs = 250;
        return response;
    });
    const ClientResult result = send(manager, QNetworkRequest(server.url(QStringLiteral("/stall"))));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 200);
    // Half of the ten bytes is five, so the first read must stop at "abcde".
    EXPECT_EQ(result.firstChunk, "abcde");
    // The head must not share the 250 ms stall, so it has to arrive clearly earlier.
    EXPECT_LT(result.headAtMs, 200);
    // Measured from the first chunk rather than from the start, so connection time does not count
    // towards the pause.
    EXPECT_GE(result.finishedAtMs - result.firstChunkAtMs, 200);
    EXPECT_EQ(result.body, "abcdefghij");
}

TEST_F(FakeServerTest, ForeverStallAndClientLeavingMidWaitDoNotHurtTheServer)
{
    server.on("GET", QStringLiteral("/forever"), [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::text("0123456789");
        // A stall of -1 never ends: the second half of the body is not sent, and the client has to
        // give up by itself.
        response.stallBodyMs = -1;
        return response;
    });
    server.on("GET", QStringLiteral("/late"), [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::text("late");
        response.delayHeadMs = 100;
        response.stallBodyMs = 50;
        return response;
    });
    server.onJson("GET", QStringLiteral("/ok"), R"({"ok":true})");

    const ClientResult stalled = send(manager, QNetworkRequest(server.url(QStringLiteral("/forever"))), "GET", {}, 300);
    EXPECT_FALSE(stalled.finished);
    EXPECT_EQ(stalled.firstChunk, "01234");

    // The client gives up while the server still waits to send its head.
    const ClientResult late = send(manager, QNetworkRequest(server.url(QStringLiteral("/late"))), "GET", {}, 30);
    EXPECT_FALSE(late.finished);
    // Runs past the 100 ms head delay and the 50 ms stall, so that the server's waits come due for
    // a client that has already gone before the next request checks that it still answers.
    QTest::qWait(200);

    const ClientResult ok = send(manager, QNetworkRequest(server.url(QStringLiteral("/ok"))));
    EXPECT_EQ(ok.status, 200);
    // The two abandoned requests count as well, since recording does not depend on the answer
    // being delivered.
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(FakeServerTest, DeferredHandlerAnswersLater)
{
    std::shared_ptr<Responder> pending;
    server.onDeferred("GET", QStringLiteral("/poll"), [&](const RecordedRequest &, std::shared_ptr<Responder> responder) {
        // Keeping the responder lets the handler return without an answer; the request stays open
        // until respond() is called on it.
        pending = std::move(responder);
    });
    // The timer must be armed before send(), which blocks. It fires inside the event loop that
    // send() runs.
    QTimer::singleShot(150, [&] {
        // A failed ASSERT leaves only this lambda, not the test; it still prevents the null
        // dereference below.
        ASSERT_TRUE(pending);
        EXPECT_TRUE(pending->isConnected());
        pending->respond(FakeResponse::json(R"({"events":[1]})"));
        pending->respond(FakeResponse::json(R"({"events":[2]})")); // a second answer is ignored
    });
    const ClientResult result = send(manager, QNetworkRequest(server.url(QStringLiteral("/poll"))));
    ASSERT_TRUE(result.finished);
    // The answer is given at 150 ms, so a head seen before 130 ms would mean that the server
    // replied without waiting for the responder.
    EXPECT_GE(result.headAtMs, 130);
    EXPECT_EQ(result.body, R"({"events":[1]})");

    // The next request on the kept-alive connection is read normally after a deferred answer.
    pending.reset();
    server.onJson("GET", QStringLiteral("/after"), R"({"ok":true})");
    EXPECT_EQ(send(manager, QNetworkRequest(server.url(QStringLiteral("/after")))).status, 200);
}

TEST_F(FakeServerTest, DeferredAnswerAfterTheClientLeftIsDropped)
{
    std::shared_ptr<Responder> pending;
    server.onDeferred("GET", QStringLiteral("/poll"), [&](const RecordedRequest &, std::shared_ptr<Responder> responder) {
        pending = std::move(responder);
    });
    // The client gives up after 100 ms, while the test still holds the responder.
    const ClientResult result = send(manager, QNetworkRequest(server.url(QStringLiteral("/poll"))), "GET", {}, 100);
    EXPECT_FALSE(result.finished);
    ASSERT_TRUE(pending);
    // The server learns of the departure through the event loop, so isConnected() changes a little
    // after send() returns.
    EXPECT_TRUE(waitFor([&] { return !pending->isConnected(); }, 1000));
    // A responder may outlive its connection. Answering must do no harm, either here, with the
    // client gone, or below, once the server itself is closed.
    pending->respond(FakeResponse::json("{}"));

    server.close();
    pending->respond(FakeResponse::json("{}"));
}

TEST_F(FakeServerTest, KeepAliveServesSeveralRequestsOnOneConnection)
{
    server.onJson("GET", QStringLiteral("/a"), R"({"n":1})");
    server.onJson("POST", QStringLiteral("/b"), R"({"n":2})");
    // send() returns after the first reply is complete, so the connection is idle and the manager
    // can reuse it for the POST.
    EXPECT_EQ(send(manager, QNetworkRequest(server.url(QStringLiteral("/a")))).body, R"({"n":1})");
    EXPECT_EQ(send(manager, QNetworkRequest(server.url(QStringLiteral("/b"))), "POST", "x=1").body, R"({"n":2})");
    const QList<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // Without this check, two ids left at 0 would pass as the same connection.
    EXPECT_NE(requests[0].connectionId, 0);
    EXPECT_EQ(requests[0].connectionId, requests[1].connectionId);
}

TEST_F(FakeServerTest, PipelinedRequestsWithChunkedBodyAreAnsweredInOrder)
{
    server.on("*", QStringLiteral("/echo"), [](const RecordedRequest &request) {
        return FakeResponse::text("[" + request.body + "]");
    });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // One write carries three requests, so the server must find where each ends. The first ends by
    // Content-Length. The second is chunked: "wor" and "ld" join to "world", and the chunk
    // extension and the trailer must be skipped. The third asks for the connection to be closed,
    // which ends the wait below.
    socket.write("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
                 "PUT /echo?x=1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "3\r\nwor\r\n2;ext=1\r\nld\r\n0\r\nTrailer: t\r\n\r\n"
                 "GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray received;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    EXPECT_TRUE(waitFor([&] {
        // Reading inside the condition collects the answers as they arrive; the read after the
        // wait takes what came in with the disconnection.
        received += socket.readAll();
        return closed;
    }));
    received += socket.readAll();
    const qsizetype first = received.indexOf("[hello]");
    const qsizetype second = received.indexOf("[world]");
    const qsizetype third = received.indexOf("[]");
    // Each answer wraps its request body in brackets, so the positions give the order. "[]"
    // belongs to the final GET, which has no body.
    EXPECT_TRUE(first >= 0 && second > first && third > second) << received.toStdString();
    EXPECT_EQ(received.count("HTTP/1.1 200 OK"), 3);
    EXPECT_TRUE(received.contains("Connection: close"));
    const QList<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].body, "world");
    EXPECT_EQ(requests[1].query.queryItemValue(QStringLiteral("x")), QStringLiteral("1"));
}

TEST_F(FakeServerTest, MalformedRequestGets400AndIsClosed)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // The line has no target and no HTTP version, so it cannot be parsed as a request.
    socket.write("NONSENSE\r\n\r\n");
    QByteArray received;
    EXPECT_TRUE(waitFor([&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    received += socket.readAll();
    EXPECT_TRUE(received.startsWith("HTTP/1.1 400")) << received.toStdString();
    // A request that cannot be parsed is answered but never recorded.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FakeServerTest, CloseWithoutResponseIsANetworkErrorForTheClient)
{
    server.on("GET", QStringLiteral("/drop"), [](const RecordedRequest &) {
        FakeResponse response;
        response.closeWithoutResponse = true;
        return response;
    });
    const ClientResult result = send(manager, QNetworkRequest(server.url(QStringLiteral("/drop"))));
    ASSERT_TRUE(result.finished);
    EXPECT_NE(result.error, QNetworkReply::NoError);
    // The connection ended before any status line, so the status keeps the value 0.
    EXPECT_EQ(result.status, 0);
    // The request was received in full before the drop, so it still counts as an arrival.
    EXPECT_TRUE(server.waitForRequests(QStringLiteral("/drop"), 1, 100));
}

TEST_F(FakeServerTest, CloseDropsPendingRequestsAndStopsListeningUntilListenAgain)
{
    server.onDeferred("GET", QStringLiteral("/poll"), [](const RecordedRequest &, std::shared_ptr<Responder>) {});
    // Nothing answers the request, so this close has to end it. The error must reach the client
    // well before the 5 second limit in send().
    QTimer::singleShot(100, &server, [&] { server.close(); });
    const ClientResult pending = send(manager, QNetworkRequest(server.url(QStringLiteral("/poll"))));
    ASSERT_TRUE(pending.finished);
    EXPECT_NE(pending.error, QNetworkReply::NoError);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    EXPECT_FALSE(socket.waitForConnected(500) && socket.waitForReadyRead(200));

    // The server comes back on the same address and answers again.
    const QUrl before = server.baseUrl();
    ASSERT_TRUE(server.listenAgain());
    // An equal base URL includes the port, so addresses handed out before the close stay valid.
    EXPECT_EQ(server.baseUrl(), before);
    // Replaces the deferred handler of the same method and path; otherwise this request would go
    // unanswered like the first.
    server.onJson("GET", QStringLiteral("/poll"), R"({"back":true})");
    EXPECT_EQ(send(manager, QNetworkRequest(server.url(QStringLiteral("/poll")))).status, 200);
}

TEST_F(FakeServerTest, WaitForRequestsCountsArrivalsOnAPath)
{
    // Nothing has been sent yet, so this runs out its 50 ms and returns false.
    EXPECT_FALSE(server.waitForRequests(QStringLiteral("/x"), 1, 50));
    QNetworkReply *first = manager.get(QNetworkRequest(server.url(QStringLiteral("/x"))));
    // The query is not part of the path: "/x?again=1" counts as a second arrival on "/x".
    QNetworkReply *second = manager.get(QNetworkRequest(server.url(QStringLiteral("/x?again=1"))));
    EXPECT_TRUE(server.waitForRequests(QStringLiteral("/x"), 2));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/x")).size(), 2);
    server.clearRequests();
    EXPECT_FALSE(server.lastRequest().has_value());
    first->deleteLater();
    second->deleteLater();
}

TEST_F(FakeServerTest, WebSocketOnTheSamePortGetsTheHandshakeAndExchangesFrames)
{
    server.onJson("GET", QStringLiteral("/api/ping"), R"({"ok":true})");
    RecordedRequest handshake;
    QWebSocket *serverSide = nullptr;
    server.onWebSocket(QStringLiteral("/live"), [&](QWebSocket *socket, const RecordedRequest &request) {
        handshake = request;
        serverSide = socket;
        // Using the socket as context ends the echo connection together with the socket.
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                         [socket](const QString &text) { socket->sendTextMessage(QStringLiteral("écho: ") + text); });
    });

    QWebSocket client;
    QString answer;
    // The message can go out only once the handshake is done, so it is sent from the connected
    // signal.
    QObject::connect(&client, &QWebSocket::connected, [&] { client.sendTextMessage(QStringLiteral("commande 12")); });
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString &text) { answer = text; });
    // "%2B" is an encoded plus sign, so the decoded token must read "abc+1".
    QUrl url = server.url(QStringLiteral("/live?token=abc%2B1&device=7"));
    // Only the scheme changes; host and port stay those of the HTTP server.
    url.setScheme(QStringLiteral("ws"));
    client.open(url);

    ASSERT_TRUE(waitFor([&] { return !answer.isEmpty(); }));
    EXPECT_EQ(answer, QStringLiteral("écho: commande 12"));
    EXPECT_EQ(handshake.method, "GET");
    EXPECT_EQ(handshake.path, QStringLiteral("/live"));
    EXPECT_EQ(handshake.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), QStringLiteral("abc+1"));
    EXPECT_EQ(handshake.query.queryItemValue(QStringLiteral("device")), QStringLiteral("7"));
    // The value of the Upgrade header is case-insensitive, so it is lowered before the comparison.
    EXPECT_EQ(handshake.header("upgrade").toLower(), "websocket");
    ASSERT_EQ(server.webSockets().size(), 1);
    EXPECT_EQ(server.webSockets().first(), serverSide);
    ASSERT_EQ(server.requestsTo(QStringLiteral("/live")).size(), 1);

    // Plain HTTP still works beside it.
    EXPECT_EQ(send(manager, QNetworkRequest(server.url(QStringLiteral("/api/ping")))).status, 200);

    // Server-side close reaches the client; the socket leaves the list.
    serverSide->close();
    EXPECT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    // The two ends notice the close separately, so the server's list gets its own wait.
    EXPECT_TRUE(waitFor([&] { return server.webSockets().isEmpty(); }));
}

TEST_F(FakeServerTest, WebSocketToAPathWithoutHandlerIsRefused)
{
    QWebSocket client;
    bool failed = false;
    bool connected = false;
    QObject::connect(&client, &QWebSocket::connected, [&] { connected = true; });
    // The name error is both a getter and a signal in QWebSocket, so the overload has to be
    // picked. Either this signal or disconnected counts as the refusal.
    QObject::connect(&client, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), [&] { failed = true; });
    QObject::connect(&client, &QWebSocket::disconnected, [&] { failed = true; });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/nowhere").arg(server.port())));
    EXPECT_TRUE(waitFor([&] { return failed; }));
    EXPECT_FALSE(connected);
    // The refused handshake is still recorded like other requests.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/nowhere")).size(), 1);
    EXPECT_TRUE(server.webSockets().isEmpty());
}

TEST_F(FakeServerTest, CloseDropsOpenWebSockets)
{
    server.onWebSocket(QStringLiteral("/live"), [](QWebSocket *, const RecordedRequest &) {});
    QWebSocket client;
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(server.port())));
    // Waits on the server's list, so that the socket is certainly registered there before the
    // close.
    ASSERT_TRUE(waitFor([&] { return server.webSockets().size() == 1; }));
    server.close();
    // The list must be empty as soon as close() returns, without a turn of the event loop. The
    // client needs the loop to learn of it, hence the wait that follows.
    EXPECT_TRUE(server.webSockets().isEmpty());
    EXPECT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
