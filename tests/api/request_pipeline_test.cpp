// The JSON and form pipelines against a real HTTP server on 127.0.0.1.
#include <limits>

#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include "api/realtime_events.h"
#include "api/tableplan_records.h"
#include "core/readers.h"
#include "api_test_support.h"

using namespace p4v::test;
using namespace std::chrono_literals;

namespace {

// Calls go through a client to a local server, and the tests check both what was sent and what the
// caller gets back. A request passes the token, address and number checks first, then the
// connection, then the wait for the head and for the body, and finally the rule that turns a reply
// into data or an exception. A failure in an early stage must leave the server's request list
// empty. The tests after the pipeline ones call the encoding, text and address helpers directly,
// and most of those need no server.
class RequestPipeline : public ::testing::Test {
protected:
    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok-123"), 7);
};

TEST_F(RequestPipeline, JsonCallSendsHeadersAndCleanedBody)
{
    // The value 12.0 comes back as 1.2E1, which shows that it stays a floating-point number and
    // does not turn into the integer 12.
    server.onJson("POST", "/thing.php", R"({"ok":true,"value":12.0})");
    P4VRequestOptions options;
    // A high surrogate with no low one after it has no UTF-8 form; the next line holds a complete
    // pair, which becomes one four-byte character.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    const QString pair = QStringLiteral("x") + QChar(0xD83D) + QChar(0xDE00);
    // "z" is put before "a" on purpose: a body sorted by key would fail the comparison below.
    options.body = boost::json::object{{"z", P4VMobileApiClient::jsonText(lone)},
                                       {"a", boost::json::array{P4VMobileApiClient::jsonText(pair), 1, nullptr}}};
    const auto result = runTask(client->request("POST", "/thing.php", options));
    EXPECT_EQ(text(result.data), R"({"ok":true,"value":1.2E1})");

    const auto request = server.lastRequest().value();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.header("x-p4v-client"), "desktop");
    EXPECT_EQ(request.header("authorization"), "Bearer tok-123");
    EXPECT_EQ(request.header("x-mobile-token"), "tok-123");
    EXPECT_EQ(request.header("content-type"), "application/json; charset=utf-8");
    // Key order kept, lone surrogate replaced, the pair intact.
    EXPECT_EQ(request.body, QByteArray("{\"z\":\"a\xEF\xBF\xBD" "b\",\"a\":[\"x\xF0\x9F\x98\x80\",1,null]}"));
}

TEST_F(RequestPipeline, WithoutAuthNoSessionHeadersButClientHeader)
{
    server.onJson("GET", "/public.php", R"({})");
    P4VRequestOptions options;
    // The client does hold a token, so the absent headers come from this option and not from an
    // empty session.
    options.requiresAuth = false;
    runTask(client->request("GET", "/public.php", options));
    const auto request = server.lastRequest().value();
    EXPECT_FALSE(request.headers.contains("authorization"));
    EXPECT_FALSE(request.headers.contains("x-mobile-token"));
    EXPECT_EQ(request.header("x-p4v-client"), "desktop");
}

// A token of spaces counts as no token. The error has neither status nor code, since no reply
// exists to take them from.
TEST_F(RequestPipeline, MissingTokenFailsBeforeSending)
{
    for (const QString token : {QString(), QStringLiteral("   ")}) {
        client->restoreToken(token);
        const auto error = apiFailureOf(client->request("GET", "/x.php"));
        EXPECT_EQ(error.message, QStringLiteral("Session API absente."));
        EXPECT_FALSE(error.statusCode.has_value());
        EXPECT_TRUE(error.code.isEmpty());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(RequestPipeline, BaseUrlLosesTrailingSlashes)
{
    // All three trailing slashes go, so appending "/x.php" gives exactly one slash at the join.
    P4VMobileApiClient slashed(server.baseUrl().toString() + QStringLiteral("/admin/mobile_api///"));
    EXPECT_EQ(slashed.baseUrl(), server.baseUrl().toString() + QStringLiteral("/admin/mobile_api"));
    server.onJson("GET", "/admin/mobile_api/x.php", R"({"a":1})");
    P4VRequestOptions options;
    options.requiresAuth = false;
    runTask(slashed.request("GET", "/x.php", options));
    EXPECT_EQ(server.lastRequest()->path, QStringLiteral("/admin/mobile_api/x.php"));
}

// One reply and its expected outcome. The ok field selects which of the others are read: data on
// success, message and code on failure.
struct EnvelopeCase {
    const char *name;
    int status;
    QByteArray body;
    bool ok;
    const char *data;          // success: the decoded value
    const char *message;       // failure
    const char *code;
};

// A reply fails when its HTTP status is an error or when "ok" is the JSON value false; the number
// 0 and the text "false" do not count. A body that is not JSON is wrapped as {"message": ...} on
// success and used as the message on failure. With nothing to quote, the text is "Erreur API" or
// "Erreur API HTTP 502".
TEST_F(RequestPipeline, EnvelopeRule)
{
    const EnvelopeCase cases[] = {
        {"ok false without message", 200, R"({"ok":false})", false, "", "Erreur API", ""},
        {"ok false padded message and status", 200, R"({"ok":false,"message":"  Refusé  ","status":"closed"})", false,
         "", "Refusé", "closed"},
        {"ok number 0 is success", 200, R"({"ok":0,"n":1})", true, R"({"ok":0,"n":1})", "", ""},
        {"ok text false is success", 201, R"({"ok":"false"})", true, R"({"ok":"false"})", "", ""},
        {"empty body", 200, "", true, "{}", "", ""},
        {"blank body", 200, "  \n ", true, "{}", "", ""},
        {"text body", 200, "OK", true, R"({"message":"OK"})", "", ""},
        {"list stays a list", 200, "[1,2]", true, "[1,2]", "", ""},
        {"500 plain text", 500, "Panne serveur", false, "", "Panne serveur", ""},
        {"502 empty", 502, "", false, "", "Erreur API HTTP 502", ""},
        {"403 envelope", 403, R"({"ok":false,"message":"Interdit","status":"forbidden"})", false, "", "Interdit",
         "forbidden"},
        {"404 envelope without ok", 404, R"({"message":"Absent"})", false, "", "Absent", ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Registered again for each row, because the handler answers with the row it refers to.
        server.on("GET", "/env.php", [&](const RecordedRequest &) {
            FakeResponse response = FakeResponse::json(row.body, row.status);
            return response;
        });
        if (row.ok) {
            const auto result = runTask(client->request("GET", "/env.php"));
            EXPECT_EQ(text(result.data), row.data);
        } else {
            const auto error = apiFailureOf(client->request("GET", "/env.php"));
            EXPECT_EQ(error.message, QString::fromUtf8(row.message));
            // A refusal inside a successful reply keeps the HTTP status it came with, so the first
            // row expects 200.
            EXPECT_EQ(error.statusCode, row.status);
            EXPECT_EQ(error.code, QString::fromUtf8(row.code));
        }
    }
}

TEST_F(RequestPipeline, MalformedUtf8BecomesReplacementCharacters)
{
    // The byte C3 announces a two-byte character, but a space follows. Only that byte is replaced
    // and the space survives. The text is not JSON, so it is read back from "message".
    server.on("GET", "/bad.php", [](const RecordedRequest &) { return FakeResponse::text("caf\xC3 ok"); });
    const auto result = runTask(client->request("GET", "/bad.php"));
    const QString message = QString::fromUtf8(result.data.at("message").as_string().c_str());
    EXPECT_EQ(message, QStringLiteral("caf\uFFFD ok"));
}

TEST_F(RequestPipeline, RefusedConnection)
{
    // Listening once and closing again yields a port number on which nothing answers, without
    // fixing one in the test.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    P4VMobileApiClient closed(QStringLiteral("http://127.0.0.1:%1").arg(port));
    closed.restoreToken(QStringLiteral("t"));
    const auto error = apiFailureOf(closed.request("GET", "/x.php"));
    EXPECT_EQ(error.message, QStringLiteral("Connexion API impossible."));
    EXPECT_FALSE(error.statusCode.has_value());
}

// The connection is made and then lost before any reply, and the caller sees the same message as
// for a refused connection.
TEST_F(RequestPipeline, DroppedConnectionIsASocketError)
{
    server.on("GET", "/drop.php", [](const RecordedRequest &) {
        FakeResponse response;
        response.closeWithoutResponse = true;
        return response;
    });
    EXPECT_EQ(apiFailureOf(client->request("GET", "/drop.php")).message, QStringLiteral("Connexion API impossible."));
}

TEST_F(RequestPipeline, TlsHandshakeFailure)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    // A plain HTTP server answering a TLS client.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = plain.nextPendingConnection();
        // The first bytes to arrive are the client's TLS greeting. The plain-text answer is no TLS
        // record, so the handshake fails on a connection that was itself established.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    P4VMobileApiClient tls(QStringLiteral("https://127.0.0.1:%1").arg(plain.serverPort()));
    tls.setLimits(shortLimits());
    tls.restoreToken(QStringLiteral("t"));
    EXPECT_EQ(apiFailureOf(tls.request("GET", "/x.php")).message, QStringLiteral("Connexion SSL/TLS impossible."));
}

// The connect limit also covers the TLS handshake: TCP is accepted at once, yet the call ends
// after 300 ms. It is reported as a failed connection, neither as a TLS error nor as a slow API.
TEST_F(RequestPipeline, ConnectLimitSurfacesAsSocketError)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    // Accepts the TCP connection but never answers the TLS handshake.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    // The accepted socket is kept open and never written to, so the client is left waiting and
    // does not see a closed connection.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    P4VMobileApiClient stalled(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()));
    auto limits = shortLimits();
    limits.connect = 300ms;
    stalled.setLimits(limits);
    stalled.restoreToken(QStringLiteral("t"));
    EXPECT_EQ(apiFailureOf(stalled.request("GET", "/x.php")).message, QStringLiteral("Connexion API impossible."));
}

TEST_F(RequestPipeline, HeadAndBodyLimitsAreSeparate)
{
    auto limits = shortLimits();
    limits.request = 300ms;
    client->setLimits(limits);

    server.on("GET", "/slow-head.php", [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(R"({"a":1})");
        // 900 ms exceed the 300 ms limit but fit in the 2000 ms that the last call of this test
        // asks for.
        response.delayHeadMs = 900;
        return response;
    });
    EXPECT_EQ(apiFailureOf(client->request("GET", "/slow-head.php")).message, QStringLiteral("API hors délai."));

    server.on("GET", "/stalled-body.php", [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(R"({"a":"0123456789"})");
        // The head arrives here and the body does not complete, so the limit on the body has to
        // end the call.
        response.stallBodyMs = -1;
        return response;
    });
    EXPECT_EQ(apiFailureOf(client->request("GET", "/stalled-body.php")).message, QStringLiteral("API hors délai."));

    // Head after 200 ms and body 200 ms later: each phase within its own 300 ms.
    server.on("GET", "/both.php", [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(R"({"a":"0123456789"})");
        // The two delays add up to 400 ms, so a single limit of 300 ms over the whole reply would
        // fail this call.
        response.delayHeadMs = 200;
        response.stallBodyMs = 200;
        return response;
    });
    EXPECT_EQ(text(runTask(client->request("GET", "/both.php")).data), R"({"a":"0123456789"})");

    // A caller's own limit replaces the default one.
    P4VRequestOptions longer;
    // The client's own limit is still 300 ms; the slow route that timed out above succeeds because
    // of this option alone.
    longer.requestTimeout = 2000ms;
    EXPECT_EQ(text(runTask(client->request("GET", "/slow-head.php", longer)).data), R"({"a":1})");
}

// An unsupported scheme, a missing host and a token with line breaks all end in an exception
// before anything is sent. Only the start of each message is compared, as the rest is detail. The
// token case has a different prefix because the address is usable and the header is what cannot be
// built.
TEST_F(RequestPipeline, AddressesThatCannotBeUsed)
{
    P4VMobileApiClient ftp(QStringLiteral("ftp://example.invalid/api"));
    ftp.restoreToken(QStringLiteral("t"));
    EXPECT_TRUE(apiFailureOf(ftp.request("GET", "/x.php")).message.startsWith(QStringLiteral("Erreur requête API: ")));

    P4VMobileApiClient hostless(QStringLiteral("http://"));
    hostless.restoreToken(QStringLiteral("t"));
    EXPECT_TRUE(apiFailureOf(hostless.request("GET", "/x.php")).message.startsWith(QStringLiteral("Erreur requête API: ")));

    // A token that would break the header block is refused, not sent.
    client->restoreToken(QStringLiteral("abc\r\nX-Evil: 1"));
    EXPECT_TRUE(apiFailureOf(client->request("GET", "/x.php")).message.startsWith(QStringLiteral("Erreur API inattendue: ")));
    EXPECT_TRUE(server.requests().isEmpty());
}

// NaN and the infinities have no JSON form, so the body is searched before sending and the message
// gives the place of the bad number. Member names are joined with dots and list positions count
// from 0 in brackets: in "lines[1].price" the first line's 1.5 is fine and the second line's price
// is not. A bare number has no place to name.
TEST_F(RequestPipeline, BodyWithNumberJsonCannotWriteFailsAndSendsNothing)
{
    server.onJson("POST", "/thing.php", R"({"ok":true})");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QString prefix = QStringLiteral("Erreur API inattendue: nombre non représentable en JSON ");
    struct Case {
        const char *name;
        boost::json::value body;
        QString message;
    };
    const Case cases[] = {
        {"NaN member", boost::json::object{{"a", 1}, {"amount", nan}}, prefix + QStringLiteral("(NaN) dans « amount »")},
        {"+inf in a nested object",
         boost::json::object{{"order", boost::json::object{{"id", 3}, {"total", inf}}}},
         prefix + QStringLiteral("(+infini) dans « order.total »")},
        {"-inf in a list of objects",
         boost::json::object{{"lines", boost::json::array{boost::json::object{{"price", 1.5}},
                                                          boost::json::object{{"price", -inf}}}}},
         prefix + QStringLiteral("(-infini) dans « lines[1].price »")},
        {"list in a list", boost::json::array{1, boost::json::array{"x", nan}}, prefix + QStringLiteral("(NaN) dans « [1][1] »")},
        {"bare number", boost::json::value(inf), prefix + QStringLiteral("(+infini)")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        P4VRequestOptions options;
        options.body = row.body;
        const auto error = apiFailureOf(client->request("POST", "/thing.php", options));
        EXPECT_EQ(error.message, row.message);
        // Nothing was received, so there is no status to report.
        EXPECT_FALSE(error.statusCode.has_value());
        EXPECT_TRUE(error.code.isEmpty());
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // Finite numbers, extremes included, still go out.
    P4VRequestOptions fine;
    // The largest double and negative zero are both finite, so the check must let them pass.
    fine.body = boost::json::object{{"max", std::numeric_limits<double>::max()}, {"zero", -0.0}};
    runTask(client->request("POST", "/thing.php", fine));
    // Exactly one request in total: this one, with none left over from the refused bodies.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(RequestPipeline, EndpointsRefuseNumbersTheyCannotSend)
{
    server.onJson("POST", "/driver_location.php", R"({"ok":true})");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A JSON body, a JSON text inside a form (admin AJAX: not even the web session is primed), and
    // an amount written as text in a form.
    EXPECT_EQ(apiFailureOf(client->sendDriverLocation(5, 48.8, 2.3, 4.0, 0.0, nan)).message,
              QStringLiteral("Erreur API inattendue: nombre non représentable en JSON (NaN) dans « heading »"));
    // The first table of the list has the bad position, hence "[0].pos_x" in the message.
    P4VTablePlanTable table;
    table.posX = -inf;
    EXPECT_EQ(apiFailureOf(client->saveTablePlan(1, {table}, {})).message,
              QStringLiteral("Erreur API inattendue: nombre non représentable en JSON (-infini) dans « [0].pos_x »"));
    // This amount is turned into form text on its own, outside any JSON value, so the message has
    // no place to give.
    EXPECT_EQ(apiFailureOf(client->saveSelectedPayment(9, {1}, QStringLiteral("k"), QStringLiteral("cb"), inf, 0.0)).message,
              QStringLiteral("Erreur API inattendue: nombre non représentable (+infini)"));
    EXPECT_TRUE(server.requests().isEmpty());
}

// A space becomes "+" and a literal "+" becomes "%2B", which keeps the two apart for the reader.
// Other characters are escaped byte by byte in UTF-8: "é" takes two bytes and "€" three. A lone
// surrogate is replaced first and then escaped as EF BF BD.
TEST(FormEncoding, Components)
{
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("abc XYZ 019"), QStringLiteral("abc+XYZ+019")},
        {QStringLiteral("-_.!~*'()"), QStringLiteral("-_.!~*'()")},
        {QStringLiteral("a+b&c=d/e?f#g%"), QStringLiteral("a%2Bb%26c%3Dd%2Fe%3Ff%23g%25")},
        {QStringLiteral("é€"), QStringLiteral("%C3%A9%E2%82%AC")},
        {QString(QChar(0xDC00)), QStringLiteral("%EF%BF%BD")},
    };
    for (const auto &row : cases)
        EXPECT_EQ(p4vEncodeQueryComponent(row.in), row.out) << row.in.toStdString();
    // Fields stay in the order given, "b" before "a", and an empty value still sends its name with
    // "=".
    EXPECT_EQ(p4vEncodeForm({{QStringLiteral("b"), QStringLiteral("1 2")}, {QStringLiteral("a"), QString()}}),
              QStringLiteral("b=1+2&a="));
}

TEST_F(RequestPipeline, RequestFormSendsUrlencodedBodyWithSession)
{
    server.onJson("POST", "/form.php", R"({"ok":false,"message":"Non","status":"bad"})");
    // The first value holds "+", "/" and "=", as Base64 text can. Sent unescaped, its "+" would be
    // read as a space and the data would be damaged.
    const auto error = apiFailureOf(client->requestForm(
        {{QStringLiteral("photo"), QStringLiteral("aGk+Lw==")}, {QStringLiteral("nom"), QStringLiteral("Café crème")}},
        QStringLiteral("/form.php")));
    // A form sent this way reports the envelope's "status" as the error's code, like a JSON call
    // does.
    EXPECT_EQ(error.code, QStringLiteral("bad"));
    const auto request = server.lastRequest().value();
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(request.header("authorization"), "Bearer tok-123");
    EXPECT_EQ(request.body, "photo=aGk%2BLw%3D%3D&nom=Caf%C3%A9+cr%C3%A8me");
}

// This variant takes a complete address and leaves out the token and client headers, although the
// client has a token. The envelope rule still applies, since a 200 reply with "ok" false fails,
// but its "status" is not passed on: the code stays empty despite "taken".
TEST_F(RequestPipeline, RequestFormUriSendsNoSessionAndNoEnvelopeCode)
{
    server.onJson("POST", "/admin/register.php", R"({"ok":false,"message":"Pris","status":"taken"})", 200);
    const auto error = apiFailureOf(
        client->requestFormUri({{QStringLiteral("action"), QStringLiteral("check_email")}}, server.url("/admin/register.php")));
    EXPECT_EQ(error.message, QStringLiteral("Pris"));
    EXPECT_EQ(error.statusCode, 200);
    EXPECT_TRUE(error.code.isEmpty());
    const auto request = server.lastRequest().value();
    EXPECT_FALSE(request.headers.contains("authorization"));
    EXPECT_FALSE(request.headers.contains("x-mobile-token"));
    EXPECT_FALSE(request.headers.contains("x-p4v-client"));
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.body, "action=check_email");

    P4VMobileApiClient ftp(QStringLiteral("ftp://example.invalid"));
    EXPECT_TRUE(apiFailureOf(ftp.requestFormUri({}, QUrl(QStringLiteral("ftp://example.invalid/x"))))
                    .message.startsWith(QStringLiteral("Erreur requête API: ")));
}

// Each unpaired surrogate is exchanged for one replacement character, so positions in the text do
// not move. In the row low, high, low, high, the middle two form a pair and stay, while the first
// and last are replaced.
TEST(TextHelpers, SanitizeUtf16KeepsLengthAndPairs)
{
    const QChar hi(0xD83D), lo(0xDE00), fffd(QChar::ReplacementCharacter);
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QString("a") + hi + "b", QString("a") + fffd + "b"},
        {QString("a") + lo + "b", QString("a") + fffd + "b"},
        {QString(hi) + lo, QString(hi) + lo},
        {QString(hi), QString(fffd)},
        {QString(lo) + hi + lo + hi, QString(fffd) + hi + lo + fffd},
        {QStringLiteral("plain"), QStringLiteral("plain")},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(P4VMobileApiClient::sanitizeUtf16(row.in), row.out);
        EXPECT_EQ(P4VMobileApiClient::sanitizeUtf16(row.in).size(), row.in.size());
    }
}

TEST(TextHelpers, SanitizeForJsonAndAsMap)
{
    boost::json::object bad;
    // These three bytes are the UTF-8 pattern of U+D800, which valid UTF-8 does not allow.
    bad["k"] = boost::json::string("x\xED\xA0\x80y"); // an encoded lone surrogate
    bad["list"] = boost::json::array{boost::json::string("ok"), 3.5, true};
    const auto cleaned = P4VMobileApiClient::sanitizeForJson(bad);
    // Only the presence of a replacement character is checked, not how many stand for the three
    // bytes.
    EXPECT_EQ(QString::fromUtf8(cleaned.at("k").as_string().c_str()).contains(QChar(QChar::ReplacementCharacter)), true);
    EXPECT_EQ(text(cleaned.at("list")), R"(["ok",3.5E0,true])");

    // A value that is not an object reads as an empty map instead of failing, so callers need no
    // type check first.
    EXPECT_TRUE(P4VMobileApiClient::asMap(boost::json::array{1}).empty());
    EXPECT_TRUE(P4VMobileApiClient::asMap(nullptr).empty());
    EXPECT_EQ(P4VMobileApiClient::asMap(bad).size(), 2u);
    EXPECT_EQ(P4VMobileApiClient::readResponseBody(QByteArray()), QString());
}

TEST(ClientBase, AdminWebViewUrlKeepsOriginAndCarriesToken)
{
    P4VMobileApiClient client(QStringLiteral("https://api.example.test:8443/admin/mobile_api"));
    // The method is an ordinary function that throws at once, while the helper expects a task. The
    // co_return makes the lambda a coroutine, which stores the exception in its task until the
    // helper runs it.
    EXPECT_EQ(apiFailureOf([&]() -> QCoro::Task<> {
                  client.adminWebViewUrl();
                  co_return;
              }())
                  .message,
              QStringLiteral("Session API absente."));
    client.restoreToken(QStringLiteral("t k"));
    // Scheme, host and port come from the base address and its path is replaced. The token "t k"
    // is form-encoded to "t+k".
    const QUrl url(client.adminWebViewUrl());
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.host(), QStringLiteral("api.example.test"));
    EXPECT_EQ(url.port(), 8443);
    EXPECT_EQ(url.path(), QStringLiteral("/admin/integrations.php"));
    // The comparison stops at "_ts=" because the value after it is not fixed.
    EXPECT_TRUE(url.query(QUrl::FullyEncoded).startsWith(QStringLiteral("app=1&token=t+k&_ts=")));
}

// Only 2 and 3 are kept; any other number in the table, including 0 and negatives, becomes channel
// 1, which is also the starting value.
TEST(ClientBase, PrintChannelIsNormalised)
{
    P4VMobileApiClient client(QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(client.printChannel(), 1);
    for (const auto &[in, out] : {std::pair{2, 2}, {3, 3}, {0, 1}, {4, 1}, {-2, 1}, {1, 1}}) {
        client.setPrintChannel(in);
        EXPECT_EQ(client.printChannel(), out) << in;
    }
}

// An address without a path gets "/admin/mobile_api" added, whereas one with its own path keeps it
// and only loses the trailing slashes. The option may be written with "=" or with its value as the
// next argument.
TEST(ClientBase, BaseUrlFromArguments)
{
    EXPECT_EQ(p4vApiBaseUrlFromArguments({QStringLiteral("--api-base-url=http://127.0.0.1:8080/")}),
              QStringLiteral("http://127.0.0.1:8080/admin/mobile_api"));
    EXPECT_EQ(p4vApiBaseUrlFromArguments({QStringLiteral("--x"), QStringLiteral("--api-base-url"),
                                          QStringLiteral("https://h.test/custom/api//")}),
              QStringLiteral("https://h.test/custom/api"));
    // An empty value gives the same result as no option at all.
    const QString fallback = p4vApiBaseUrlFromArguments({QStringLiteral("--api-base-url=")});
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("/admin/mobile_api")));
    EXPECT_EQ(fallback, p4vApiBaseUrlFromArguments({}));
}

// Answers nullopt where the function above would fall back to the default, so a caller can tell
// whether a server was named.
TEST(ClientBase, ServerGivenOnTheCommandLine)
{
    EXPECT_EQ(p4vGivenApiBaseUrl({}), std::nullopt);
    EXPECT_EQ(p4vGivenApiBaseUrl({QStringLiteral("--api-base-url=")}), std::nullopt);
    EXPECT_EQ(p4vGivenApiBaseUrl({QStringLiteral("--api-base-url=http://127.0.0.1:8787")}),
              QStringLiteral("http://127.0.0.1:8787/admin/mobile_api"));
}

TEST(ClientBase, SameServerComparesSchemeHostPortAndPath)
{
    const QString base = QStringLiteral("http://127.0.0.1:8787/admin/mobile_api");
    const std::pair<const char *, bool> cases[] = {
        {"http://127.0.0.1:8787/admin/mobile_api", true},
        {"http://127.0.0.1:8787/admin/mobile_api///", true},
        {" HTTP://127.0.0.1:8787/admin/mobile_api/ ", true},
        {"http://127.0.0.1:8787/admin/mobile_api?x=1", true},
        {"http://127.0.0.1:8788/admin/mobile_api", false},
        {"https://127.0.0.1:8787/admin/mobile_api", false},
        {"http://localhost:8787/admin/mobile_api", false},
        {"http://127.0.0.1:8787/other/mobile_api", false},
        {"http://127.0.0.1:8787/admin/Mobile_api", false},
        {"http://127.0.0.1:8787", false},
        {"", false},
    };
    for (const auto &[other, same] : cases) {
        EXPECT_EQ(p4vSameApiBase(base, QString::fromLatin1(other)), same) << other;
        // Asked in both directions, because the result must not depend on which address comes
        // first.
        EXPECT_EQ(p4vSameApiBase(QString::fromLatin1(other), base), same) << other;
    }
    // The scheme's own port written out or left out.
    EXPECT_TRUE(p4vSameApiBase(QStringLiteral("https://h.test/api"), QStringLiteral("https://H.test:443/api/")));
    EXPECT_TRUE(p4vSameApiBase(QStringLiteral("http://h.test/api"), QStringLiteral("http://h.test:80/api")));
    // 443 is the standard port of https only; under http it differs from the implied 80.
    EXPECT_FALSE(p4vSameApiBase(QStringLiteral("http://h.test/api"), QStringLiteral("http://h.test:443/api")));
    // Two addresses without a host name no server.
    EXPECT_FALSE(p4vSameApiBase(QStringLiteral("notaurl"), QStringLiteral("notaurl")));
}

// The default address is shared by the whole process. Pictures given by a path from the root take
// its scheme, host and port and drop "/admin/mobile_api".
TEST(ClientBase, ChosenServerServesRootRelativePictures)
{
    P4VMobileApiClient::setDefaultBaseUrl(QStringLiteral("http://127.0.0.1:8080/admin/mobile_api"));
    EXPECT_EQ(p4vNormalizeImageUrl(QStringLiteral("/media/logo.png")), QStringLiteral("http://127.0.0.1:8080/media/logo.png"));
    // An empty address brings the built-in default back; without this line, later tests in the
    // same process would still see the one set above.
    P4VMobileApiClient::setDefaultBaseUrl(QString());
    EXPECT_EQ(QUrl(p4vNormalizeImageUrl(QStringLiteral("/media/logo.png"))).host(), QUrl(p4vDefaultApiBaseUrl()).host());
}

// The result is the address to reject, or nullopt when there is nothing to object to. An option
// with an empty or missing value is rejected too, with an empty text, so callers must test for a
// value and not for emptiness. Surrounding spaces and capitals in the scheme are accepted.
TEST(ClientBase, OnlyAbsoluteHttpAddressesAreAccepted)
{
    EXPECT_EQ(p4vRejectedApiBaseUrl({}), std::nullopt);
    EXPECT_EQ(p4vRejectedApiBaseUrl({QStringLiteral("--other=x")}), std::nullopt);
    for (const char *good : {"--api-base-url=http://127.0.0.1:8080", "--api-base-url=https://h.test/admin/mobile_api/",
                             "--api-base-url= HTTPS://h.test "}) {
        EXPECT_EQ(p4vRejectedApiBaseUrl({QString::fromLatin1(good)}), std::nullopt) << good;
    }
    const std::pair<QStringList, QString> bad[] = {
        {{QStringLiteral("--api-base-url=")}, QString()},
        {{QStringLiteral("--api-base-url=notaurl")}, QStringLiteral("notaurl")},
        {{QStringLiteral("--api-base-url=ftp://h.test")}, QStringLiteral("ftp://h.test")},
        {{QStringLiteral("--api-base-url=http:///path")}, QStringLiteral("http:///path")},
        {{QStringLiteral("--api-base-url")}, QString()},
        // The second option counts as well, even after a good one.
        {{QStringLiteral("--api-base-url=http://a.test"), QStringLiteral("--api-base-url"), QStringLiteral("b.test")},
         QStringLiteral("b.test")},
    };
    for (const auto &[arguments, rejected] : bad) {
        const std::optional<QString> found = p4vRejectedApiBaseUrl(arguments);
        // Asserted first, since reading an empty optional on the next line would be undefined.
        ASSERT_TRUE(found.has_value()) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(*found, rejected);
    }
}

} // namespace
