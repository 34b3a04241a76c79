// What the shared transport refuses: redirects that leave the server's origin, and replies too
// large to hold. Real servers on 127.0.0.1.
#include <QTcpServer>
#include <QTcpSocket>

#include "api_test_support.h"

using namespace p4v::test;

namespace {

// Runs a real client against loopback servers and checks that a redirect to another origin and a
// reply past the byte cap both end in an API failure with a fixed sentence. Each fixture builds
// its server first and then a client bound to it. A test registers replies, lets a call run to its
// end, and then reads the failure, the returned data or the requests the server recorded. The last
// test talks to a bare TCP server instead, because it needs a reply whose head gives no length.
FakeResponse redirectTo(int status, const QUrl &target)
{
    FakeResponse response;
    response.status = status;
    // The target is written as given: /new.php yields a relative Location, a full URL one that
    // names its host and port.
    response.headers.append({"location", target.toEncoded()});
    return response;
}

class Redirects : public ::testing::Test {
protected:
    FakeServer server;
    FakeServer elsewhere; // same host, another port: another origin
    // Must stay below server, whose address the initializer needs. The token is the one the
    // same-origin test looks for after a redirect.
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok-secret"), 7);
};

TEST_F(Redirects, ToAnotherOriginNothingIsSentThereAndTheCallFailsLikeALostConnection)
{
    // A redirect that was followed would succeed here, so it would show both as a call that does
    // not fail and as a recorded request.
    elsewhere.setFallback([](const RecordedRequest &) { return FakeResponse::json(R"({"ok":true})"); });
    // Reaches the same listener on the same port, so only the host name in the URL differs from
    // the client's base address.
    const QString localhost = QStringLiteral("http://localhost:%1/x.php").arg(server.port());
    struct Case {
        const char *name;
        int status;
        QUrl target;
    } cases[] = {
        {"302 to another port", 302, elsewhere.url(QStringLiteral("/orders.php"))},
        {"307 to another port", 307, elsewhere.url(QStringLiteral("/login.php"))},
        {"308 to another host name", 308, QUrl(localhost)},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        server.setFallback([&](const RecordedRequest &) { return redirectTo(row.status, row.target); });
        EXPECT_EQ(apiFailureOf(client->request("GET", "/orders.php")).message, QStringLiteral("Connexion API impossible."));
        // The sign-in: its e-mail and password must not be sent again elsewhere.
        const auto signIn = apiFailureOf(client->login(QStringLiteral("ana@example.fr"), QStringLiteral("pw-123")));
        EXPECT_EQ(signIn.message, QStringLiteral("Connexion API impossible."));
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    // Only the original requests reached the server; localhost is the same machine but was not followed.
    EXPECT_EQ(server.requests().size(), 6);
}

TEST_F(Redirects, WithinTheOriginTheyAreFollowedWithTheSession)
{
    // One Location is relative and the other is absolute with the server's own port; both must
    // count as the same origin.
    server.on("GET", "/old.php", [](const RecordedRequest &) { return redirectTo(302, QUrl(QStringLiteral("/new.php"))); });
    server.on("GET", "/older.php", [&](const RecordedRequest &) { return redirectTo(301, server.url(QStringLiteral("/new.php"))); });
    server.onJson("GET", "/new.php", R"({"ok":true,"moved":1})");

    for (const char *path : {"/old.php", "/older.php"}) {
        EXPECT_EQ(text(runTask(client->request("GET", QString::fromLatin1(path))).data), R"({"ok":true,"moved":1})") << path;
        // The server keeps the requests of earlier passes, so last() picks the hop made by this
        // one.
        EXPECT_EQ(server.requestsTo(QStringLiteral("/new.php")).last().header("authorization"), "Bearer tok-secret");
    }
}

// ---- Reply size ------------------------------------------------------------------------------

class ReplySize : public ::testing::Test {
protected:
    // A JSON object of exactly `size` bytes.
    static QByteArray jsonOfSize(qsizetype size)
    {
        // The opening takes 6 bytes and the closing 2, so size must be at least 8. For 4096 the
        // filler is 4096 - 6 - 2 = 4088 bytes.
        QByteArray body = R"({"a":")";
        body += QByteArray(size - body.size() - 2, 'x');
        body += R"("})";
        return body;
    }

    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok"), 7);
};

TEST_F(ReplySize, AJsonReplyPastTheCapIsRefused)
{
    const QString tooLarge = QStringLiteral("Réponse du serveur trop volumineuse.");
    // The default cap: 32 MiB.
    EXPECT_EQ(client->limits().replyBytes, qint64(32) << 20);
    server.on("GET", "/huge.php", [](const RecordedRequest &) { return FakeResponse::json(jsonOfSize((32 << 20) + 1)); });
    EXPECT_EQ(apiFailureOf(client->request("GET", "/huge.php")).message, tooLarge);

    // A copy of the current limits, so only the reply cap changes. At 4096 bytes both sides of the
    // boundary can be tested with small bodies.
    auto limits = client->limits();
    limits.replyBytes = 4096;
    client->setLimits(limits);
    server.on("GET", "/at-cap.php", [](const RecordedRequest &) { return FakeResponse::json(jsonOfSize(4096)); });
    // Registered for "*" because the plain GET and the form call below both ask for this path.
    server.on("*", "/past-cap.php", [](const RecordedRequest &) { return FakeResponse::json(jsonOfSize(4097)); });
    // The value is what remains after 8 bytes of wrapping, which shows that a reply of exactly the
    // cap arrives whole.
    EXPECT_EQ(runTask(client->request("GET", "/at-cap.php")).data.as_object().at("a").as_string().size(), 4096u - 8u);
    EXPECT_EQ(apiFailureOf(client->request("GET", "/past-cap.php")).message, tooLarge);
    // The form pipeline to an address shares the cap and its sentence.
    EXPECT_EQ(apiFailureOf(client->requestFormUri({{QStringLiteral("a"), QStringLiteral("1")}},
                                                  server.url(QStringLiteral("/past-cap.php"))))
                  .message,
              tooLarge);
}

TEST_F(ReplySize, AnUnannouncedBodyIsCutAtTheCap)
{
    // No length in the head: the body runs until the server closes.
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
    qint64 written = 0;
    QObject::connect(&raw, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = raw.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &written] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[");
            const QByteArray chunk(64 * 1024, ' ');
            // 64 chunks of 64 KiB make 4 MiB, sixteen times the cap set below. With the brackets
            // around them the spaces are a valid JSON array, so only the size can cause the
            // refusal.
            for (int i = 0; i < 64 && socket->state() == QAbstractSocket::ConnectedState; ++i)
                written += socket->write(chunk);
            socket->write("]");
            socket->disconnectFromHost();
        });
    });
    P4VMobileApiClient endless(QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort()));
    auto limits = shortLimits();
    limits.replyBytes = 256 * 1024;
    endless.setLimits(limits);
    endless.restoreToken(QStringLiteral("t"));
    EXPECT_EQ(apiFailureOf(endless.request("GET", "/x.php")).message, QStringLiteral("Réponse du serveur trop volumineuse."));
    // More than the cap was handed to the socket, so the body was not one that would have fitted.
    EXPECT_GT(written, limits.replyBytes);
}

} // namespace
