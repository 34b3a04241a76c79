// Call board, accounting export and time-clock endpoints against the fake server.
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "api/api_test_support.h"
#include "api/call_board.h"
#include "api/compta_records.h"
#include "api/mobile_session.h"
#include "support/fake_plugins.h"

using namespace p4v::test;

namespace {

// Checks the requests sent and the failures reported by the call-board, accounting-export and
// time-clock calls, with one fixture for each group. A test registers a reply, runs the client
// call to its end, then inspects the result and the recorded request. Registering the same path
// again replaces the earlier reply, which the table tests rely on. The export tests also write to
// a temporary folder, and the time-clock tests install a process-wide secure store that has to be
// removed before the fixture goes.
class CallBoard : public ::testing::Test {
protected:
    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok"), 7);
};

TEST_F(CallBoard, ReadSendsTheAdminQueryWithoutPriming)
{
    // The two lists differ in length, so a reader that swapped them would be caught.
    server.onJson("GET", "/admin/ajax.php", R"({"prepa":[{"id":3}],"ready":[{"id":4},{"id":5}]})");
    // The end of the period is the first argument and the start is the last, while the query sends
    // the start first. The spaces around the end and the screen name must be gone from the URL.
    const auto board = runTask(client->fetchCallBoard(QStringLiteral(" 2024-05-02 04:00:00 "), 7,
                                                      QStringLiteral(" screen_1 "), QStringLiteral("2024-05-01 04:00:00")));
    EXPECT_EQ(board.prepa.size(), 1);
    EXPECT_EQ(board.ready.size(), 2);
    ASSERT_EQ(server.requests().size(), 1); // no web-session priming
    const auto request = server.lastRequest().value();
    const QString target = QString::fromLatin1(request.rawTarget);
    // Only the beginning is compared, because the value of _ts is not fixed.
    EXPECT_TRUE(target.startsWith(QStringLiteral("/admin/ajax.php?f=ajax_orders_call_board.php&ecran_id=screen_1"
                                                 "&entreprise=7&start_sql=2024-05-01+04%3A00%3A00"
                                                 "&end_sql=2024-05-02+04%3A00%3A00&_ts=")))
        << target.toStdString();
    EXPECT_EQ(request.header("authorization"), "Bearer tok");
    // The token travels twice: after "Bearer" in authorization and bare in this header.
    EXPECT_EQ(request.header("x-mobile-token"), "tok");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_FALSE(request.headers.contains("x-p4v-client"));
}

TEST_F(CallBoard, BadArgumentsFailBeforeAnyRequest)
{
    const QString bad = QStringLiteral("Paramètres d'appel invalides.");
    // A screen name made of spaces counts as missing; the next call has a valid screen but company
    // number 0.
    EXPECT_EQ(apiFailureOf(client->fetchCallBoard({}, 7, QStringLiteral("   "), {})).message, bad);
    EXPECT_EQ(apiFailureOf(client->fetchCallBoard({}, 0, QStringLiteral("s"), {})).message, bad);
    // One value is out of range in each row: state 0, state 3, order 0 and company -1. State 2 is
    // accepted in ActionPostsTheKitchenState.
    struct Case { int entreprise; long long order; int state; } cases[] = {{7, 5, 0}, {7, 5, 3}, {7, 0, 1}, {-1, 5, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(apiFailureOf(client->callBoardAction(c.entreprise, c.order, QStringLiteral("s"), c.state)).message, bad);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CallBoard, RepliesAndTheirFailures)
{
    // The server's own message wins, with status 200 as with 403. Without one, an ok:false reply
    // gets the general sentence and an empty 500 gets a sentence carrying its number.
    struct Case { int status; QByteArray body; QString message; } cases[] = {
        {200, R"({"ok":false})", QStringLiteral("Erreur API d'appel")},
        {200, R"({"ok":false,"message":"Écran inconnu"})", QStringLiteral("Écran inconnu")},
        {500, "", QStringLiteral("Erreur API HTTP 500")},
        {403, R"({"message":"Refusé"})", QStringLiteral("Refusé")},
    };
    for (const auto &c : cases) {
        server.onJson("GET", "/admin/ajax.php", c.body, c.status);
        const auto error = apiFailureOf(client->fetchCallBoard({}, 7, QStringLiteral("s"), {}));
        EXPECT_EQ(error.message, c.message);
        // The status is kept even when it is 200, so a refusal inside a successful HTTP reply
        // still reports 200.
        EXPECT_EQ(error.statusCode, c.status);
        EXPECT_TRUE(error.code.isEmpty());
    }
    // Valid JSON that is not an object is not a failure here: it reads as a board with empty
    // lists.
    server.onJson("GET", "/admin/ajax.php", R"([1,2])");
    EXPECT_TRUE(runTask(client->fetchCallBoard({}, 7, QStringLiteral("s"), {})).prepa.isEmpty());
}

TEST_F(CallBoard, ActionPostsTheKitchenState)
{
    server.onJson("POST", "/admin/ajax.php", R"({"ok":true,"done":1})");
    const auto reply = runTask(client->callBoardAction(7, 42, QStringLiteral("s"), 2));
    // The reply is handed back whole, including the done field.
    EXPECT_EQ(text(reply), R"({"ok":true,"done":1})");
    const auto request = server.lastRequest().value();
    // The screen and company go in the query, while the order and its new state go in the form
    // body.
    EXPECT_TRUE(request.rawTarget.startsWith("/admin/ajax.php?f=ajax_orders_call_action.php&ecran_id=s&entreprise=7&_ts="));
    EXPECT_EQ(request.body, "order_id=42&status_preparation=2");
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
}

// Serves one configurable export reply and checks the file record the client makes of it. The
// record owns a file on disk, so its content has to be saved while the record is alive.
class ComptaCsv : public ::testing::Test {
protected:
    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok"), 7);

    QUrl link(const QString &pathAndQuery) const { return server.url(pathAndQuery); }

    // Saves the export over an existing file and reads back what landed there.
    QByteArray saved(const P4VComptaCsvFile &file)
    {
        // The old text is longer than the 8 bytes of "a;b\n1;2\n", so a save that did not truncate
        // would leave a tail for the comparison to find.
        const QString path = folder.filePath(QStringLiteral("export.csv"));
        QFile old(path);
        if (old.open(QIODevice::WriteOnly))
            old.write("an older, longer file that must go entirely");
        // Closing flushes the old text to disk and releases the path before the export is saved
        // over it.
        old.close();
        EXPECT_TRUE(file.saveTo(path));
        QFile back(path);
        back.open(QIODevice::ReadOnly);
        return back.readAll();
    }

    // The folder and the saved copy in it are deleted when the fixture is destroyed.
    QTemporaryDir folder;

    // Sets the reply of the export path, replacing any earlier one. An empty disposition means
    // that the header is left out, not sent empty.
    void answer(int status, const QByteArray &body, const QByteArray &type, const QByteArray &disposition = {})
    {
        // Captured by copy: the handler runs after this method has returned, when the arguments
        // behind its reference parameters may be gone.
        server.on("GET", "/comptabilite_export.php", [=](const RecordedRequest &) {
            FakeResponse response;
            response.status = status;
            response.body = body;
            response.contentType = type;
            if (!disposition.isEmpty())
                response.headers.append({"content-disposition", disposition});
            return response;
        });
    }
};

TEST_F(ComptaCsv, DownloadsWithHeadersAndWithoutTheLinkToken)
{
    answer(200, "a;b\n1;2\n", "text/csv; charset=utf-8", R"(attachment; filename="Compta_2024-05.CSV")");
    // The link carries an old token between two other parameters. It must be dropped without
    // disturbing the order of the rest, and the session's token goes in the authorization header
    // instead.
    const auto file = runTask(client->fetchComptabiliteCsv(link(QStringLiteral("/comptabilite_export.php?start=2024-05-01&token=old&end=2024-05-31"))));
    EXPECT_EQ(saved(file), "a;b\n1;2\n");
    EXPECT_EQ(file.filename, QStringLiteral("Compta_2024-05.CSV"));
    const auto request = server.lastRequest().value();
    EXPECT_EQ(request.rawTarget, "/comptabilite_export.php?start=2024-05-01&end=2024-05-31");
    EXPECT_EQ(request.header("accept"), "text/csv");
    EXPECT_EQ(request.header("authorization"), "Bearer tok");
}

TEST_F(ComptaCsv, TheExportGoesToAPrivateFileAndStopsAtTheCap)
{
    EXPECT_EQ(client->limits().csvExportBytes, qint64(256) << 20);
    auto limits = client->limits();
    limits.csvExportBytes = 64 * 1024;
    client->setLimits(limits);
    QByteArray rows;
    // A row is 26 bytes, with è taking two in UTF-8, so the loop stops after 2521 rows at 65546
    // bytes. The cut below brings that to exactly 65536, in the middle of a row.
    while (rows.size() < 64 * 1024)
        rows += "2024-05-01;Espèces;12.50\n";
    const QByteArray atCap = rows.left(64 * 1024);

    answer(200, atCap, "text/csv");
    // Declared outside the block so the path can still be tested once the record has been
    // destroyed.
    QString stored;
    {
        const auto file = runTask(client->fetchComptabiliteCsv(link(QStringLiteral("/comptabilite_export.php"))));
        ASSERT_TRUE(file.bytes);
        stored = file.bytes->fileName();
        EXPECT_EQ(file.size, atCap.size());
        // Keeps only the group and other read bits and expects neither to be set.
        EXPECT_EQ(QFile::permissions(stored) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        EXPECT_EQ(saved(file), atCap);
    }
    EXPECT_FALSE(QFile::exists(stored)); // gone with the record

    const QString tooLarge = QStringLiteral("Réponse du serveur trop volumineuse.");
    // 65537 bytes is the smallest size refused; with the accepted 65536 above it shows that the
    // cap itself is allowed.
    answer(200, atCap + "x", "text/csv");
    EXPECT_EQ(apiFailureOf(client->fetchComptabiliteCsv(link(QStringLiteral("/comptabilite_export.php")))).message, tooLarge);
    // Without a length in the head (the body runs until the server closes) the count stops it.
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
    QObject::connect(&raw, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = raw.nextPendingConnection();
        // atCap is copied into the handler, which writes it eight times: 512 KiB against a cap of
        // 64 KiB.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, atCap] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nConnection: close\r\n\r\n");
            for (int i = 0; i < 8; ++i)
                socket->write(atCap);
            socket->disconnectFromHost();
        });
    });
    // This client's base address has a path, and the link below lies under it; a link outside the
    // base path is refused in RefusesForeignLinksWithoutARequest.
    P4VMobileApiClient unannounced(QStringLiteral("http://127.0.0.1:%1/admin/mobile_api").arg(raw.serverPort()));
    unannounced.setLimits(limits);
    unannounced.restoreToken(QStringLiteral("tok"));
    const QUrl rawLink(QStringLiteral("http://127.0.0.1:%1/admin/mobile_api/comptabilite_export.php").arg(raw.serverPort()));
    EXPECT_EQ(apiFailureOf(unannounced.fetchComptabiliteCsv(rawLink)).message, tooLarge);
}

TEST_F(ComptaCsv, RefusesForeignLinksWithoutARequest)
{
    const QString port = QString::number(server.port());
    // Each absolute link differs from an accepted one in a single part: host name, added
    // credentials, path or scheme. The last has no scheme or host at all and is not completed from
    // the base address.
    const QString links[] = {
        QStringLiteral("http://localhost:%1/comptabilite_export.php").arg(port),
        QStringLiteral("http://user:pw@127.0.0.1:%1/comptabilite_export.php").arg(port),
        QStringLiteral("http://127.0.0.1:%1/other/comptabilite_export.php").arg(port),
        QStringLiteral("https://127.0.0.1:%1/comptabilite_export.php").arg(port),
        QStringLiteral("/comptabilite_export.php"),
    };
    for (const QString &text : links)
        EXPECT_EQ(apiFailureOf(client->fetchComptabiliteCsv(QUrl(text))).message, QStringLiteral("Lien d’export CSV invalide."))
            << text.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
    // The link used next is a valid one, so the missing token is what makes the call fail.
    client->clearToken();
    EXPECT_EQ(apiFailureOf(client->fetchComptabiliteCsv(link(QStringLiteral("/comptabilite_export.php")))).message,
              QStringLiteral("Session API absente."));
}

TEST_F(ComptaCsv, UnusableRepliesAndFileNames)
{
    const QString unavailable = QStringLiteral("L’export CSV est indisponible.");
    // The result column holds either a failure sentence or the expected file name. A 200 with CSV
    // content is still refused when its file name is the error one, and an empty body has its own
    // sentence. A missing name, or one with a space, falls back to comptabilite.csv, and the
    // content type matches in capitals too.
    struct Case { int status; QByteArray type; QByteArray disposition; QByteArray body; QString result; } cases[] = {
        {200, "text/csv", R"(attachment; filename="comptabilite_export_error.csv")", "x", unavailable},
        {200, "application/json", {}, "{}", unavailable},
        {500, "text/csv", {}, "x", unavailable},
        {302, "text/csv", {}, "", unavailable},
        {200, "text/csv", {}, "", QStringLiteral("L’export CSV est vide.")},
        {200, "text/csv", "attachment", "x", QStringLiteral("comptabilite.csv")},
        {200, "TEXT/CSV", R"(attachment; filename="bad name.csv")", "x", QStringLiteral("comptabilite.csv")},
    };
    for (const auto &c : cases) {
        answer(c.status, c.body, c.type, c.disposition);
        // Replaces the reply just set by answer, which has no Location. The target is on the same
        // server, so this row shows that an export does not follow even a redirect that an
        // ordinary request would.
        if (c.status == 302) {
            server.on("GET", "/comptabilite_export.php", [&](const RecordedRequest &) {
                FakeResponse response;
                response.status = 302;
                response.headers.append({"location", server.url(QStringLiteral("/elsewhere.csv")).toEncoded()});
                return response;
            });
        }
        // File names end in .csv and the sentences do not, which decides whether the row expects a
        // success or a failure.
        if (c.result.endsWith(QLatin1String(".csv")))
            EXPECT_EQ(runTask(client->fetchComptabiliteCsv(link(QStringLiteral("/comptabilite_export.php")))).filename, c.result);
        else
            EXPECT_EQ(apiFailureOf(client->fetchComptabiliteCsv(link(QStringLiteral("/comptabilite_export.php")))).message, c.result);
    }
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/elsewhere.csv")).isEmpty());
}

TEST_F(ComptaCsv, TimeLimitsAreNotTurnedIntoApiSentences)
{
    auto limits = shortLimits();
    limits.request = std::chrono::milliseconds(200);
    client->setLimits(limits);
    server.on("GET", "/comptabilite_export.php", [](const RecordedRequest &) {
        FakeResponse response;
        response.body = "a;b\n1;2\n";
        response.contentType = "text/csv";
        // The body is held back so that the 200 ms request limit ends the call.
        response.stallBodyMs = -1;
        return response;
    });
    // The call is run directly and must throw a std::runtime_error, as the time limit is not
    // expected to come out as an API sentence.
    EXPECT_THROW(runTask(client->fetchComptabiliteCsv(link(QStringLiteral("/comptabilite_export.php")))), std::runtime_error);
}

class TimeClock : public ::testing::Test {
protected:
    // The store is reached through a static pointer, so each test points it at its own fake.
    void SetUp() override { P4VMobileSessionStorage::setSecureStorage(&storage); }
    // Runs before the members are destroyed, so the static pointer does not outlive the store it
    // refers to.
    void TearDown() override { P4VMobileSessionStorage::setSecureStorage(nullptr); }

    FakeSecureStorage storage;
    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok"), 7);
};

TEST_F(TimeClock, ReadRetriedOnceOnAFreshConnection)
{
    int calls = 0;
    server.on("POST", "/pointage_page.php", [&](const RecordedRequest &) {
        ++calls;
        FakeResponse response;
        // True for the first arrival only: that one is closed unanswered and the next gets the
        // body below.
        response.closeWithoutResponse = calls == 1;
        response.body = R"({"success":true,"users":[]})";
        return response;
    });
    const auto reply = runTask(client->pointagePageAction({{QStringLiteral("action"), QStringLiteral("state")},
                                                           {QStringLiteral("user_key"), QStringLiteral("3")}}));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(text(reply), R"({"success":true,"users":[]})");
    // The repeated request carries the same fields in the same order.
    EXPECT_EQ(server.lastRequest()->body, "action=state&user_key=3");
}

// Makes the time-clock path close each request unanswered. The server still records those
// requests, and the tests below count them.
void dropEveryConnection(FakeServer &server)
{
    server.on("POST", "/pointage_page.php", [](const RecordedRequest &) {
        FakeResponse response;
        response.closeWithoutResponse = true;
        return response;
    });
}

TEST_F(TimeClock, ReadThatKeepsFailingAsksForARefresh)
{
    dropEveryConnection(server);
    EXPECT_EQ(apiFailureOf(client->pointagePageAction({{QStringLiteral("action"), QStringLiteral("history")}})).message,
              QStringLiteral("Connexion interrompue. Réessayez d’actualiser le pointage."));
    // A lower bound, since the HTTP layer may add resends to the two attempts.
    EXPECT_GE(server.requestsTo(QStringLiteral("/pointage_page.php")).size(), 2);
}

TEST_F(TimeClock, WriteIsNeverRetried)
{
    dropEveryConnection(server);
    // After a dropped write the client cannot know whether the server applied it, so the sentence
    // asks the user to check instead of trying again.
    EXPECT_EQ(apiFailureOf(client->pointagePageAction({{QStringLiteral("action"), QStringLiteral("manual_start")}})).message,
              QStringLiteral("Connexion interrompue. Actualisez le pointage pour vérifier si l’action a été enregistrée."));
    // Qt's HTTP layer may resend once on a dropped connection; the action adds no attempt of its
    // own, where a read makes a second one.
    const auto writes = server.requestsTo(QStringLiteral("/pointage_page.php")).size();
    server.clearRequests();
    auto reader = clientOn(server, QStringLiteral("tok"), 7);
    apiFailureOf(reader->pointagePageAction({{QStringLiteral("action"), QStringLiteral("state")}}));
    // Comparing with the write's count cancels out Qt's own resends: if an attempt reaches the
    // server twice, the write gives 2 and the read 4; if it arrives once, they give 1 and 2.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/pointage_page.php")).size(), 2 * writes);
}

TEST_F(TimeClock, ServerAnswersAreNotRetried)
{
    server.onJson("POST", "/pointage_page.php", R"({"message":"Panne"})", 500);
    EXPECT_EQ(apiFailureOf(client->pointagePageAction({{QStringLiteral("action"), QStringLiteral("manual_start")}})).message,
              QStringLiteral("Panne"));
    server.onJson("POST", "/pointage_page.php", R"({"success":false})");
    const auto refused = apiFailureOf(client->pointagePageAction({{QStringLiteral("action"), QStringLiteral("state")}}));
    EXPECT_EQ(refused.message, QStringLiteral("Erreur pointage."));
    // A refusal marked by success:false carries no status, unlike the call board, where ok:false
    // keeps its 200.
    EXPECT_FALSE(refused.statusCode.has_value());
    // Two calls gave two requests. The second was a read, so even a read is not repeated once the
    // server has answered.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/pointage_page.php")).size(), 2);
}

TEST_F(TimeClock, QrBodyAndDeviceId)
{
    server.onJson("POST", "/pointage_qr.php", R"({"ok":true,"code":"abc"})");
    // This action sends no code or device, and the check on storage shows that no device id was
    // created for it.
    runTask(client->pointageQr(QStringLiteral("scan")));
    EXPECT_EQ(server.lastRequest()->body, R"({"action":"scan"})");
    EXPECT_TRUE(storage.values.isEmpty());

    // The first action that needs the device id creates it and puts it in the secure store; the
    // body must carry the stored value.
    runTask(client->pointageQr(QStringLiteral("authorize_device"), QStringLiteral("C1")));
    const QString id = storage.values.value(QStringLiteral("platevora_pointage_device"));
    // 64 lowercase hex digits, which is 32 bytes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(QString::fromUtf8(server.lastRequest()->body),
              QStringLiteral(R"({"action":"authorize_device","code":"C1","device":"%1"})").arg(id));

    runTask(client->pointageQr(QStringLiteral("issue"), QStringLiteral("X")));
    EXPECT_EQ(QString::fromUtf8(server.lastRequest()->body), QStringLiteral(R"({"action":"issue","code":"X","device":"%1"})").arg(id));
    EXPECT_EQ(runTask(client->pointageDevice(true)), id); // kept, not renewed
    // One write in all: the issue action and the direct call both reused the id stored by
    // authorize_device.
    EXPECT_EQ(storage.writeCount, 1);
}

TEST_F(TimeClock, SecureStoreFailures)
{
    P4VMobileSessionStorage::setSecureStorage(nullptr);
    // Without a store, passing false gives an empty id, while passing true is a failure.
    EXPECT_EQ(runTask(client->pointageDevice(false)), QString());
    EXPECT_EQ(apiFailureOf(client->pointageDevice(true)).message, QStringLiteral("Impossible de lire le stockage de cet appareil."));
    P4VMobileSessionStorage::setSecureStorage(&storage);
    // A store that is installed but unavailable leads to the sentence about saving, not the one
    // about reading used when there is no store.
    storage.setAvailable(false);
    EXPECT_EQ(apiFailureOf(client->pointageDevice(true)).message, QStringLiteral("Impossible d’enregistrer cet appareil."));
}

TEST_F(TimeClock, ExportLink)
{
    // The empty first argument adds no parameter to the link. Here the token is part of the query,
    // and the colons of the time are percent-encoded.
    const QString url = client->pointageExportUrl(QString(), QStringLiteral("04:00:00"), QStringLiteral("2024-05-01"), 12);
    EXPECT_EQ(url, server.baseUrl().toString()
                       + QStringLiteral("/pointage_page.php?action=export&user_key=12&dbt_service=04%3A00%3A00&start=2024-05-01&token=tok"));
    client->clearToken();
    // The link is built without a task, so the exception comes straight from the call and is
    // caught here instead of through apiFailureOf.
    try {
        client->pointageExportUrl({}, {}, {}, 1);
        ADD_FAILURE() << "no failure";
    } catch (const P4VApiException &error) {
        EXPECT_EQ(error.message, QStringLiteral("Session API absente."));
    }
}

} // namespace
