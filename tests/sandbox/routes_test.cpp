// The sandbox's route table: lookups, the JSON answers for unknown routes and methods, an area's
// own routes, the back office's AJAX route as the client uses it, and the pictures.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "api/api_test_support.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox_test_support.h"

namespace {

using namespace p4v::sandbox;
using namespace p4v::test;

// The page the client opens to get its back-office web session. Until it has been fetched with a
// token, the AJAX route answers that token with 403.
constexpr const char *primingPath = "/admin/mobile_api/ticket_x_print_view.php";
constexpr const char *managerEmail = "manager@maison-lumiere.test";

// What a later area's routes_<area>.cpp does: it adds its routes and back-office AJAX handlers to
// the server and edits nothing else.
void registerTestAreaRoutes(RouteTable &routes, SandboxServer &server)
{
    // Session access means that a request without a session is answered with 401 before the
    // handler runs, so the handler can read call.session without testing it.
    routes.add("GET", apiRoute("/tables/{id}"), RouteAccess::Session, [](const RouteCall &call) {
        json::object out;
        out["table"] = jsonString(call.param(QStringLiteral("id")));
        out["entreprise"] = call.session->entreprise;
        call.reply->send(ok(std::move(out)));
    });
    // This second table is keyed by the bare handler name, the value of "f" in the query, and not
    // by a path. GET and POST of one name are two separate entries.
    server.adminAjax().add("GET", QStringLiteral("ajax_test_tables.php"), RouteAccess::Session, [](const RouteCall &call) {
        json::object out;
        out["success"] = true;
        // The establishment is echoed from the query and not taken from the session, so a test can
        // see what the client itself put in the address.
        out["entreprise"] = jsonString(call.request.queryValue(QStringLiteral("entreprise")));
        out["tables"] = json::array{"Salle 1", "Terrasse"};
        call.reply->send(ok(std::move(out)));
    });
    server.adminAjax().add("POST", QStringLiteral("ajax_test_tables.php"), RouteAccess::Session, [](const RouteCall &call) {
        json::object out;
        // The raw body is sent back untouched, which shows how the client encoded its form.
        out["saved"] = jsonString(QString::fromUtf8(call.request.body));
        call.reply->send(ok(std::move(out)));
    });
}

TEST(RouteTable, FindsLiteralsBeforePatternsAndNamesTheMethodsOfAKnownPath)
{
    RouteTable table;
    const auto none = [](const RouteCall &) {};
    // The literal path also fits the pattern "/a/{name}" added below. The cases check that the
    // literal wins, even for a method that it does not have.
    table.add("GET", QStringLiteral("/a/list.php"), RouteAccess::Open, none);
    table.add("POST", QStringLiteral("/a/list.php"), RouteAccess::Session, none);
    table.add("GET", QStringLiteral("/a/{id}/view"), RouteAccess::Open, none);
    table.add("GET", QStringLiteral("/a/{name}"), RouteAccess::Open, none);
    // The star lets a parameter take all the remaining segments, slashes included:
    // "/files/images/x.png" gives "images/x.png". It needs at least one character, so "/files/"
    // matches nothing.
    table.add("GET", QStringLiteral("/files/{rest*}"), RouteAccess::Open, none);
    table.add("GET", QStringLiteral("handler.php"), RouteAccess::Open, none); // keys need not be paths (the AJAX table)

    using Params = QHash<QString, QString>;
    // Each case expects one of three outcomes: a route with its parameters, a known path with the
    // methods it accepts, or neither of them.
    struct Case {
        QByteArray method;
        QString path;
        QString pattern; // empty: no route
        Params params;
        QList<QByteArray> allowed;
    } cases[] = {
        {"GET", "/a/list.php", "/a/list.php", {}, {}},
        {"POST", "/a/list.php", "/a/list.php", {}, {}},
        {"DELETE", "/a/list.php", {}, {}, {"GET", "POST"}}, // not handed to "/a/{name}"
        {"GET", "/a/42/view", "/a/{id}/view", {{"id", "42"}}, {}},
        {"GET", "/a/other", "/a/{name}", {{"name", "other"}}, {}},
        {"POST", "/a/other", {}, {}, {"GET"}},
        {"GET", "/a//view", {}, {}, {}},
        {"GET", "/a/list.php/", {}, {}, {}},
        {"GET", "/files/images/x.png", "/files/{rest*}", {{"rest", "images/x.png"}}, {}},
        {"GET", "/files/", {}, {}, {}},
        {"GET", "/files", {}, {}, {}},
        {"GET", "handler.php", "handler.php", {}, {}},
        {"GET", "/nowhere", {}, {}, {}},
    };
    for (const Case &c : cases) {
        const RouteTable::Lookup found = table.find(c.method, c.path);
        const std::string what = (c.method + ' ' + c.path.toUtf8()).toStdString();
        // A failed lookup has a null route, which is turned into an empty pattern so that one
        // comparison covers found and not found alike.
        EXPECT_EQ(found.route ? found.route->pattern : QString(), c.pattern) << what;
        EXPECT_EQ(found.params, c.params) << what;
        EXPECT_EQ(found.allowed, c.allowed) << what;
    }
    // A method and path can be registered only once. A second handler is an error at registration
    // and does not silently replace the first.
    EXPECT_THROW(table.add("GET", QStringLiteral("/a/list.php"), RouteAccess::Open, none), std::logic_error);
    // A starred parameter must be the last segment. The path is new to the table, so the exception
    // cannot come from a duplicate.
    EXPECT_THROW(table.add("GET", QStringLiteral("/b/{rest*}/c"), RouteAccess::Open, none), std::logic_error);
}

TEST_F(SandboxServerTest, UnknownRoutesAnswerJson404AndOtherMethodsJson405WithAllow)
{
    // An empty "allow" goes with the 404 cases: the header is expected only where the path exists
    // under another method.
    struct Case {
        QByteArray method;
        QString path;
        int status;
        QByteArray allow;
    } cases[] = {
        {"GET", "/nowhere", 404, {}},
        {"GET", "/admin/mobile_api/nothing.php", 404, {}},
        {"POST", "/__sandbox/unknown", 404, {}},
        {"GET", "/admin/mobile_api/login.php", 405, "POST"}, // before any session check
        {"DELETE", "/admin/mobile_api/multi_restaurant.php", 405, "GET, POST"},
        {"PUT", "/admin/ajax.php", 405, "GET, POST"},
        {"POST", "/__sandbox/state", 405, "GET"},
        {"POST", "/shared_restaurants/images/logos/bastille.png", 405, "GET"},
    };
    for (const Case &c : cases) {
        const Answer answer = send(c.method, c.path);
        const std::string what = (c.method + ' ' + c.path.toUtf8()).toStdString();
        EXPECT_EQ(answer.status, c.status) << what;
        EXPECT_TRUE(answer.contentType.startsWith("application/json")) << what;
        EXPECT_EQ(boolOf(member(answer.json, "ok")), false) << what;
        // The status word is derived from the code, with anything but 404 read as 405, so a case
        // with a third code would need this line changed.
        EXPECT_EQ(textOf(member(answer.json, "status")), c.status == 404 ? QStringLiteral("not_found") : QStringLiteral("method_not_allowed"))
            << what;
        EXPECT_FALSE(textOf(member(answer.json, "message")).isEmpty()) << what;
        EXPECT_EQ(answer.allow, c.allow) << what;
    }
    // The message names the path as seen from the API's base: "/admin/mobile_api/nothing.php" is
    // reported as "/nothing.php".
    EXPECT_EQ(textOf(member(send("GET", QStringLiteral("/admin/mobile_api/nothing.php")).json, "message")),
              QStringLiteral("Route inconnue du bac à sable : /nothing.php"));
}

TEST_F(SandboxServerTest, AnAreasOwnRoutesAnswerThroughTheTable)
{
    registerTestAreaRoutes(server.routes(), server);
    const QByteArray token = signIn(QLatin1String(managerEmail));
    const Answer table = api("GET", QStringLiteral("/tables/7"), token);
    ASSERT_EQ(table.status, 200) << table.body.toStdString();
    EXPECT_EQ(textOf(member(table.json, "table")), QStringLiteral("7"));
    EXPECT_EQ(intOf(member(table.json, "entreprise")), 1);
    // The path is the one that just answered 200, so the missing token is the only difference.
    EXPECT_EQ(api("GET", QStringLiteral("/tables/7")).status, 401) << "the route asks for a session";
    EXPECT_EQ(api("POST", QStringLiteral("/tables/7"), token).status, 405);
    // A path parameter cannot be empty, so the address without an id is unknown and answers 404,
    // not 200 with an empty table.
    EXPECT_EQ(api("GET", QStringLiteral("/tables/"), token).status, 404);
}

TEST_F(SandboxServerTest, TheClientOpensTheBackOfficeSessionOnceThenReachesTheAjaxHandlers)
{
    registerTestAreaRoutes(server.routes(), server);
    // Collects the status codes given for each path, in the order they were answered. Paths are
    // recorded without their query, so all AJAX calls gather under one key whatever handler they
    // name.
    QMap<QString, QList<int>> answered;
    QObject::connect(&server, &SandboxServer::requestAnswered,
                     [&](const QByteArray &, const QString &path, int status) { answered[path].append(status); });
    const QByteArray token = signIn(QLatin1String(managerEmail));
    P4VMobileApiClient client(server.apiBaseUrl().toString());
    client.setLimits(shortLimits());
    // The client is handed the token of a session opened by the test, so it does not sign in
    // itself and the web session is the only one left for it to open.
    client.restoreToken(QString::fromLatin1(token));
    client.setEntreprise(1);

    // This first call makes the client fetch the priming page before the AJAX route. The second
    // one below has to reuse that web session.
    const boost::json::object listed = runTask(client.adminAjaxGet(QStringLiteral("ajax_test_tables.php")));
    EXPECT_EQ(textOf(member(listed, "entreprise")), QStringLiteral("1"));
    EXPECT_EQ(arrayOf(member(listed, "tables")).size(), 2u);
    P4VForm form{{QStringLiteral("name"), QStringLiteral("Terrasse")}};
    const boost::json::object saved = runTask(client.adminAjaxPost(QStringLiteral("ajax_test_tables.php"), form));
    // The body that arrived is the form in its encoded shape, name=Terrasse, and not JSON.
    EXPECT_EQ(textOf(member(saved, "saved")), QStringLiteral("name=Terrasse"));
    EXPECT_EQ(answered.value(QLatin1String(primingPath)), QList<int>{200}) << "the web session opens once";
    EXPECT_EQ(answered.value(QStringLiteral("/admin/ajax.php")), (QList<int>{200, 200}));

    // An unknown handler reads as the route missing, which the client answers with its second route.
    const P4VApiException missing = apiFailureOf(client.adminAjaxGet(QStringLiteral("ajax_missing.php")));
    EXPECT_EQ(missing.statusCode, 404);
    EXPECT_TRUE(missing.message.contains(QLatin1String("ajax_not_found"))) << missing.message.toStdString();
    EXPECT_TRUE(P4VMobileApiClient::isRetryableAdminAjaxError(missing));
    // The failed call must not make the client open the web session again: a 404 means that the
    // handler is unknown, not that the session was lost.
    EXPECT_EQ(answered.value(QLatin1String(primingPath)).size(), 1);
}

TEST_F(SandboxServerTest, TheAjaxRouteNeedsTheWebSessionOfItsTokenAndAPlainHandlerName)
{
    registerTestAreaRoutes(server.routes(), server);
    const QByteArray token = signIn(QLatin1String(managerEmail));
    const QString tables = QStringLiteral("/admin/ajax.php?f=ajax_test_tables.php&entreprise=1");
    // Two separate doors are tested in order: no token at all gives 401, then a valid token whose
    // web session is not open yet gives 403.
    EXPECT_EQ(send("GET", tables).status, 401);
    const Answer closed = send("GET", tables, token);
    EXPECT_EQ(closed.status, 403);
    EXPECT_EQ(textOf(member(closed.json, "status")), QStringLiteral("web_session_required"));

    // Fetching this page with the token is what opens the web session. The very request refused
    // above succeeds right after it.
    const Answer page = send("GET", QLatin1String(primingPath) + QStringLiteral("?autoprint=0&dbt_service=04:00:00&_ts=1"), token);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.contentType.startsWith("text/html")) << page.contentType.toStdString();
    EXPECT_EQ(send("GET", tables, token).status, 200);
    // Another user's token has a web session of its own to open.
    EXPECT_EQ(send("GET", tables, signIn(QStringLiteral("compta@maison-lumiere.test"))).status, 403);

    // The web session is open by now, so each 400 is about the name: empty, with a parent folder,
    // with an encoded slash, or with an ending other than .php.
    for (const char *name : {"", "../ajax_test_tables.php", "ajax%2Ftest.php", "ajax_test_tables.txt"}) {
        const Answer refused = send("GET", QStringLiteral("/admin/ajax.php?f=") + QLatin1String(name), token);
        EXPECT_EQ(refused.status, 400) << name;
        EXPECT_TRUE(textOf(member(refused.json, "message")).contains(QLatin1String("invalid_ajax_route"))) << name;
    }
    EXPECT_EQ(send("DELETE", tables, token).status, 405);
}

// Sends one request with exactly that target (no client-side clean-up) and answers status and body.
std::pair<int, QByteArray> rawGet(quint16 port, const QByteArray &target)
{
    QTcpSocket socket;
    QByteArray text;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        // The target goes on the wire byte for byte, whereas a URL class could resolve its dots or
        // change its escapes. "Connection: close" asks the server to hang up after the answer,
        // which is what ends the wait.
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                     + "\r\nConnection: close\r\n\r\n");
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { text += socket.readAll(); });
    // The loop ends in one of three ways: the server hangs up, the socket reports an error, or
    // five seconds pass. Without the timer a server that stays silent would block the whole test
    // run.
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    // The connection is started only once every handler is in place, so none of its signals can be
    // missed.
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    // Takes what is still in the socket's buffer in case the loop was left before the last bytes
    // had been read.
    text += socket.readAll();
    // In "HTTP/1.1 200 OK" the second word is the code. When no answer came the line has a single
    // empty word and the status is reported as 0, which none of the callers expects.
    const QList<QByteArray> statusLine = text.left(text.indexOf("\r\n")).split(' ');
    return {statusLine.size() > 1 ? statusLine[1].toInt() : 0, text.mid(text.indexOf("\r\n\r\n") + 4)};
}

TEST_F(SandboxServerTest, EveryPictureOfTheFixturesIsServedWithItsType)
{
    QStringList addresses;
    for (const Establishment &est : server.restaurant().establishments())
        addresses.append(est.logoUrl);
    for (const User &user : server.restaurant().users())
        addresses.append(user.avatarUrl);
    for (const Article &article : server.restaurant().articles())
        addresses.append(article.imageUrl);
    // An empty address means that the entry has no picture, and a null QString compares equal to
    // an empty one, so both are dropped here.
    addresses.removeAll(QString());
    // A lower bound for logos, avatars and article pictures, 20 in all. It keeps the loop below
    // from passing because it had little or nothing to check.
    EXPECT_GE(addresses.size(), 2 + 4 + 14);
    for (const QString &address : addresses) {
        ASSERT_TRUE(address.startsWith(QLatin1String("/shared_restaurants/images/"))) << address.toStdString();
        const Answer picture = send("GET", address);
        EXPECT_EQ(picture.status, 200) << address.toStdString();
        EXPECT_EQ(picture.contentType, QByteArray("image/png")) << address.toStdString();
        // The body has to start with the PNG signature, so a wrong file sent with the right type
        // is noticed.
        EXPECT_TRUE(picture.body.startsWith("\x89PNG\r\n\x1a\n")) << address.toStdString();
    }
    // The sign-in payload hands them out as they are in the fixtures.
    const Answer login = api("POST", QStringLiteral("/login.php"), {},
                             QByteArray(R"({"email":"admin@maison-lumiere.test","password":"platevora-demo"})"));
    const json::object user = objectOf(member(login.json, "user"));
    EXPECT_EQ(textOf(member(user, "avatar_url")), QStringLiteral("/shared_restaurants/images/avatars/camille-moreau.png"));
    EXPECT_EQ(textOf(member(user, "company_logo_url")), QStringLiteral("/shared_restaurants/images/logos/bastille.png"));
}

TEST_F(SandboxServerTest, PicturePathsCannotLeaveTheMediaFolder)
{
    // A proper address sent the same raw way gives 200 first, so the 404 answers below are due to
    // the paths and not to rawGet().
    ASSERT_EQ(rawGet(server.port(), "/shared_restaurants/images/logos/bastille.png").first, 200);
    // The targets try plain and escaped dots, slashes and backslashes, a doubled slash and a zero
    // byte. The one with "/./" would lead to an existing picture if it were tidied up, and it too
    // must give 404: such paths are refused, not resolved.
    for (const char *target : {"/shared_restaurants/images/../../users.json", "/shared_restaurants/%2e%2e/%2E%2E/users.json",
                               "/shared_restaurants/images/logos/..%2f..%2f..%2fcompany.json",
                               "/shared_restaurants/images/logos%5c..%5c..%5c..%5cusers.json", "/shared_restaurants//etc/passwd",
                               "/shared_restaurants/./images/logos/bastille.png", "/shared_restaurants/images/logos/bastille.png%00.json"}) {
        const auto [status, body] = rawGet(server.port(), target);
        EXPECT_EQ(status, 404) << target;
        EXPECT_TRUE(body.contains("\"ok\":false")) << target;
        // These words come from the files that the targets point to, so their content would be
        // noticed in the body whatever the status said.
        EXPECT_FALSE(body.contains("establishments") || body.contains("roles") || body.contains("root:")) << target;
    }
}

void copyTree(const QString &from, const QString &to)
{
    // Only files are listed, at every depth, so an empty folder is not recreated in the copy.
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The part below the source folder is kept: "media/images/x.png" under one root lands at
        // the same place under the other.
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        // QFile::copy() does not create missing folders, so the target's folder has to be made
        // first.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(path, target);
    }
}

TEST_F(SandboxServerTest, ALinkOutOfTheMediaFolderOrAFileThatIsNoPictureIsNotServed)
{
    QTemporaryDir dir;
    // The test adds files to the media folder, so it works on a temporary copy and leaves the
    // shipped data as it is.
    copyTree(SandboxServer::defaultDataDir(), dir.path());
    QFile secret(dir.filePath(QStringLiteral("secret.png")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    // The file has the extension and the first bytes of a PNG. Only its place, beside the media
    // folder and not inside it, can be the reason for refusing it.
    secret.write("\x89PNG\r\n\x1a\nsecret");
    secret.close();
    // The link itself lies inside the media folder, so its own path looks right and only following
    // it shows that the file is elsewhere.
    ASSERT_TRUE(QFile::link(secret.fileName(), dir.filePath(QStringLiteral("media/images/escape.png"))));
    QFile notes(dir.filePath(QStringLiteral("media/images/notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    QString error;
    ASSERT_TRUE(server.loadFixtures(dir.path(), &error)) << error.toStdString();

    // A normal picture of the copied folder is served, which shows that the copy is in use and
    // that the 404 answers below concern the single files.
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/images/logos/canal.png")).status, 200);
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/images/escape.png")).status, 404);
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/images/notes.txt")).status, 404);
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/images/logos/none.png")).status, 404);
}

TEST(SandboxFixtures, APictureAddressThatNamesNoFileOfTheMediaFolderIsReported)
{
    struct Case {
        // The three addresses fail in different ways: a file that does not exist, a path outside
        // the served prefix, and a path that climbs to a file which exists but is not in the media
        // folder.
        const char *address;
    } cases[] = {{"/shared_restaurants/images/avatars/nobody.png"}, {"/elsewhere/avatar.png"}, {"/shared_restaurants/../users.json"}};
    for (const Case &c : cases) {
        QTemporaryDir dir;
        copyTree(SandboxServer::defaultDataDir(), dir.path());
        QFile users(dir.filePath(QStringLiteral("users.json")));
        ASSERT_TRUE(users.open(QIODevice::ReadOnly));
        QByteArray text = users.readAll();
        users.close();
        text.replace("/shared_restaurants/images/avatars/camille-moreau.png", c.address);
        // The replaced text can be shorter than the original, so the old content has to be cut off
        // or its tail would remain and break the JSON.
        ASSERT_TRUE(users.open(QIODevice::WriteOnly | QIODevice::Truncate));
        users.write(text);
        users.close();

        SandboxServer server;
        QString error;
        // A good folder is loaded first, so that the failed load afterwards has something it could
        // wrongly replace.
        ASSERT_TRUE(server.loadFixtures(SandboxServer::defaultDataDir(), &error)) << error.toStdString();
        EXPECT_FALSE(server.loadFixtures(dir.path(), &error)) << c.address;
        // The message leads from the file to the entry and then to the field, so that a person
        // editing the fixtures can find the bad address.
        EXPECT_TRUE(error.startsWith(QLatin1String("users.json: user 1: \"avatar_url\""))) << error.toStdString();
        EXPECT_EQ(server.restaurant().dataDir(), SandboxServer::defaultDataDir()) << "the fixtures in use stay";
    }
}

} // namespace
