// The sandbox's HTTP layer against requests a browser page or a broken client could send, over
// real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include "http1/http1.h"
#include "sandbox/http_server.h"
#include "sandbox/sandbox_server.h"

using namespace p4v;
using namespace p4v::sandbox;

namespace {

// Feeds byte strings straight to the chunked-body decoder, then sends raw HTTP over loopback
// sockets to a server that each HttpLayer test starts on a free port. exchangeRaw opens a
// connection, writes the bytes and reads until the server closes it, so the requests that go
// through it ask for Connection: close. The handler installed in SetUp notes the path of each
// request it receives in handled, which lets a test tell a refusal made before the handler from an
// answer the handler gave. The last test sends a sign-in to the complete sandbox through the same
// helper.
TEST(ChunkedBodies, ChunkSizesAreOneToFifteenHexDigits)
{
    // The number of digits counts as well as the value: 00000000000000f has fifteen digits and
    // means 15, so the decoder waits for data, while 0000000000000003 means 3 and is still refused
    // for its sixteen digits.
    struct Case {
        const char *name;
        QByteArray data;
        http1::BodyStatus status;
        // Empty in the Incomplete and Invalid rows, so a decoder that stopped with an error but
        // had already handed out "abc" would fail too.
        QByteArray body;
    } cases[] = {
        {"plain", "3\r\nabc\r\n0\r\n\r\n", http1::BodyStatus::Complete, "abc"},
        {"upper hex, extension, space before it", "A ;x=1\r\n0123456789\r\n0\r\n\r\n", http1::BodyStatus::Complete, "0123456789"},
        {"15 digits, never sent", "00000000000000f\r\n", http1::BodyStatus::Incomplete, ""},
        {"16 digits", "0000000000000003\r\nabc\r\n0\r\n\r\n", http1::BodyStatus::Invalid, ""},
        {"16 digits that overflow", "ffffffffffffffff\r\nabc\r\n0\r\n\r\n", http1::BodyStatus::Invalid, ""},
        {"largest signed 64-bit", "7fffffffffffffff\r\nabc\r\n0\r\n\r\n", http1::BodyStatus::Invalid, ""},
        {"0x prefix", "0x3\r\nabc\r\n0\r\n\r\n", http1::BodyStatus::Invalid, ""},
        {"plus sign", "+3\r\nabc\r\n0\r\n\r\n", http1::BodyStatus::Invalid, ""},
        {"minus sign", "-3\r\nabc\r\n0\r\n\r\n", http1::BodyStatus::Invalid, ""},
        {"leading space", " 3\r\nabc\r\n0\r\n\r\n", http1::BodyStatus::Invalid, ""},
        {"no digits", ";x\r\nabc\r\n0\r\n\r\n", http1::BodyStatus::Invalid, ""},
        {"not hex", "3g\r\nabc\r\n0\r\n\r\n", http1::BodyStatus::Invalid, ""},
    };
    for (const auto &row : cases) {
        QByteArray body;
        qsizetype end = 0;
        EXPECT_EQ(http1::decodeChunked(row.data, 0, body, end), row.status) << row.name;
        EXPECT_EQ(body, row.body) << row.name;
    }
    // The largest size against a limit: refused without arithmetic overflow.
    QByteArray body;
    qsizetype end = 0;
    EXPECT_EQ(http1::decodeChunked("fffffffffffffff\r\nabc\r\n", 0, body, end, 1024), http1::BodyStatus::TooLarge);
    // The oversized chunk comes second here, after two decoded bytes. No data follows its size
    // line, so the refusal has to come from the announced size rather than from waiting for the
    // bytes.
    EXPECT_EQ(http1::decodeChunked("2\r\nab\r\nfffffffffffffff\r\n", 0, body, end, 1024), http1::BodyStatus::TooLarge);
}

// Everything the server sends until it closes the connection.
QByteArray readUntilClosed(QTcpSocket &socket, int timeoutMs = 5000)
{
    QByteArray received;
    // qWaitFor keeps the event loop running. The server lives in the test's own process and needs
    // those events to read the request and answer it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs));
    // Takes what is still buffered when the wait ends. After a timeout the expectation above has
    // failed, but the partial text still reaches the caller's failure message.
    return received + socket.readAll();
}

// Sends raw bytes on a new connection to port and reads until the server closes it.
QByteArray exchangeRaw(quint16 port, const QByteArray &bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // This blocking wait needs no event loop, since the system completes the TCP handshake for a
    // listening port by itself. On failure the empty result becomes status 0 in request().
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(bytes);
    return readUntilClosed(socket);
}

struct RawAnswer {
    // Stays 0 when the reply does not begin with an HTTP/1.1 status line, a value no row expects.
    int status = 0;
    QByteArray body;
};

class HttpLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, so the tests have to ask server.port() for
        // the real one.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        server.acceptFormsOn(QStringLiteral("/form.php"));
        server.setHandler([this](const HttpRequest &request, std::shared_ptr<HttpReply> reply) {
            // Noted before any answer is given, so a request whose reply is held back shows up as
            // well.
            handled << request.path;
            if (request.path == QLatin1String("/hold"))
                held << reply; // never answered: the connection stays busy
            else
                reply->send(HttpResponse::json(R"({"ok":true})"));
        });
    }

    QByteArray own() const { return "127.0.0.1:" + QByteArray::number(server.port()); }

    RawAnswer request(const QByteArray &method, const QByteArray &path, const QList<QByteArray> &headers,
                      const QByteArray &body = {})
    {
        // No Host header is added here: the caller passes it in headers, which lets a row send a
        // foreign one or none. Connection: close matters because HTTP/1.1 otherwise keeps the
        // connection open and the read would run into its timeout.
        QByteArray bytes = method + ' ' + path + " HTTP/1.1\r\nConnection: close\r\n";
        for (const QByteArray &header : headers)
            bytes += header + "\r\n";
        // Without a body there is no Content-Length either, so the rows with {} send a request
        // that carries headers alone.
        if (!body.isEmpty())
            bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        const QByteArray received = exchangeRaw(server.port(), bytes + "\r\n" + body);
        RawAnswer answer;
        // "HTTP/1.1 " is nine characters long, so in "HTTP/1.1 421 ..." the three digits start at
        // index 9.
        if (received.startsWith("HTTP/1.1 "))
            answer.status = received.mid(9, 3).toInt();
        answer.body = received.mid(received.indexOf("\r\n\r\n") + 4);
        return answer;
    }

    HttpServer server;
    QStringList handled;
    QList<std::shared_ptr<HttpReply>> held;
};

TEST_F(HttpLayer, OnlyItsOwnHostAndOrigin)
{
    const QByteArray port = QByteArray::number(server.port());
    struct Case {
        const char *name;
        QList<QByteArray> headers;
        int status;
    } cases[] = {
        {"127.0.0.1", {"Host: 127.0.0.1:" + port}, 200},
        {"localhost, any case", {"Host: LocalHost:" + port}, 200},
        {"own origin", {"Host: localhost:" + port, "Origin: http://127.0.0.1:" + port}, 200},
        {"rebound name", {"Host: evil.example:" + port}, 421},
        {"rebound name with the loopback inside", {"Host: 127.0.0.1.evil.example:" + port}, 421},
        {"another port", {"Host: 127.0.0.1:1"}, 421},
        {"no port", {"Host: localhost"}, 421},
        {"no host", {}, 421},
        {"cross-site origin", {"Host: 127.0.0.1:" + port, "Origin: https://evil.example"}, 403},
        {"opaque origin", {"Host: 127.0.0.1:" + port, "Origin: null"}, 403},
    };
    for (const auto &row : cases) {
        handled.clear();
        const RawAnswer answer = request("GET", "/state", row.headers);
        EXPECT_EQ(answer.status, row.status) << row.name;
        // Holds in both directions: a 200 must have reached the handler, and a refused request
        // must not have.
        EXPECT_EQ(handled.isEmpty(), row.status != 200) << row.name;
    }
}

// The declared type decides, not the content: the same JSON text gets 200 as application/json and
// 415 as text/plain. Browsers let a page post forms and plain text to another site without asking
// first, but not application/json. A form type is refused even with an empty body, whereas a
// request with neither body nor type passes.
TEST_F(HttpLayer, ABodyIsJsonUnlessThePathTakesForms)
{
    const QByteArray host = "Host: " + own();
    const QByteArray json = R"({"email":"a@b.fr","password":"x"})";
    struct Case {
        const char *name;
        QByteArray path;
        QList<QByteArray> headers;
        QByteArray body;
        int status;
    } cases[] = {
        {"JSON", "/login.php", {host, "Content-Type: application/json; charset=utf-8"}, json, 200},
        {"JSON as plain text (a cross-site form)", "/login.php", {host, "Content-Type: text/plain"}, json, 415},
        {"JSON as a form", "/login.php", {host, "Content-Type: application/x-www-form-urlencoded"}, json, 415},
        {"multipart form", "/login.php", {host, "Content-Type: multipart/form-data; boundary=x"}, json, 415},
        {"no type", "/login.php", {host}, json, 415},
        {"an empty form post", "/reload", {host, "Content-Type: application/x-www-form-urlencoded"}, {}, 415},
        {"no body, no type", "/logout.php", {host}, {}, 200},
        {"a form where forms are taken", "/form.php", {host, "Content-Type: application/x-www-form-urlencoded"}, "a=1", 200},
        {"plain text there", "/form.php", {host, "Content-Type: text/plain"}, "a=1", 415},
    };
    for (const auto &row : cases) {
        handled.clear();
        EXPECT_EQ(request("POST", row.path, row.headers, row.body).status, row.status) << row.name;
        EXPECT_EQ(handled.isEmpty(), row.status != 200) << row.name;
    }
}

TEST_F(HttpLayer, WebSocketsFromAnotherSiteAreRefused)
{
    int accepted = 0;
    QObject::connect(&server, &HttpServer::webSocketConnected, [&] { ++accepted; });
    const QString url = QStringLiteral("ws://127.0.0.1:%1/ws/orders").arg(server.port());
    for (const QString &origin : {QStringLiteral("https://evil.example"), QString()}) {
        QWebSocket socket(origin);
        bool ended = false;
        // Either signal ends the wait, so a refused connection need not use up the three seconds;
        // the socket's state then tells the two outcomes apart.
        QObject::connect(&socket, &QWebSocket::connected, [&] { ended = true; });
        QObject::connect(&socket, &QWebSocket::disconnected, [&] { ended = true; });
        socket.open(QUrl(url));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 3000));
        EXPECT_EQ(socket.state() == QAbstractSocket::ConnectedState, origin.isEmpty()) << origin.toStdString();
    }
    // Counted on the server's side: the refused socket must not have been announced through
    // webSocketConnected at all.
    EXPECT_EQ(accepted, 1);
}

TEST_F(HttpLayer, AConnectionHoldsAtMostOneRequestsWorthOfUnansweredBytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("GET /hold HTTP/1.1\r\nHost: " + own() + "\r\n\r\n");
    // The first request has to be in the handler's hands before the filler is sent, so that the
    // filler counts as bytes behind an unanswered request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 1; }, 2000));
    // Pipelined bytes while the first request waits: past the cap the connection is answered and closed.
    const QByteArray filler(1 << 20, 'x');
    // Each round adds 1 MiB. With <= the loop ends after more than maxPendingBytes has been sent,
    // or sooner if the server closes the connection.
    for (qsizetype sent = 0; sent <= HttpServer::maxPendingBytes && socket.state() == QAbstractSocket::ConnectedState;
         sent += filler.size()) {
        socket.write(filler);
        socket.waitForBytesWritten(2000);
        // waitForBytesWritten serves the client socket alone; the server needs this turn of the
        // event loop to read what arrived.
        QCoreApplication::processEvents();
    }
    const QByteArray received = readUntilClosed(socket);
    EXPECT_TRUE(received.startsWith("HTTP/1.1 413 ")) << received.left(80).toStdString();
    // The filler must not have been taken for a second request.
    EXPECT_EQ(handled, QStringList{QStringLiteral("/hold")});
}

TEST(SandboxCrossSite, ASignInSentAsAFormOrPlainTextIsRefused)
{
    SandboxServer sandbox;
    QString error;
    ASSERT_TRUE(sandbox.loadFixtures(SandboxServer::defaultDataDir(), &error)) << error.toStdString();
    ASSERT_TRUE(sandbox.listen(0, &error)) << error.toStdString();
    const QByteArray body = R"({"email":"admin@maison-lumiere.test","password":"platevora-demo"})";
    // Both rounds send the same valid credentials, so the Content-Type alone explains why one gets
    // a token and the other 415.
    for (const QByteArray &type : {QByteArray("text/plain"), QByteArray("application/json")}) {
        const QByteArray received
            = exchangeRaw(sandbox.port(), "POST " + QByteArray(SandboxServer::apiBasePath) + "/login.php HTTP/1.1\r\nHost: 127.0.0.1:"
                                              + QByteArray::number(sandbox.port()) + "\r\nConnection: close\r\nContent-Type: " + type
                                              + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        if (type == "application/json") {
            EXPECT_TRUE(received.startsWith("HTTP/1.1 200 ")) << received.left(80).toStdString();
            EXPECT_TRUE(received.contains("\"token\""));
        } else {
            EXPECT_TRUE(received.startsWith("HTTP/1.1 415 ")) << received.left(80).toStdString();
            EXPECT_FALSE(received.contains("\"token\""));
        }
    }
}

} // namespace
