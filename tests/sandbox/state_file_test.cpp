// What the sandbox keeps across restarts: sessions and added orders in a state file of the user's
// data folder, never the fixtures and never a usable token; --fresh starts from the fixtures.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "sandbox/sandbox_server.h"

using namespace p4v::sandbox;

namespace {

// An order as it would arrive from outside, for establishment 1. The accent in the first name also
// shows that text survives the trip through the state file: the two name parts come back joined as
// "Zoé Marin".
constexpr const char *kInjected = R"({"entreprise":1,"channel":"uber","customer":{"first_name":"Zoé","last_name":"Marin"},
                                      "items":[{"article_id":1,"quantity":2}]})";

// Hashes the name and then the content of each fixture file, so an edited, renamed, added or
// removed file changes the result. Sorting by name keeps the digest the same from one call to the
// next.
QByteArray fixturesDigest()
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const QDir dir(SandboxServer::defaultDataDir());
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        // A plain expectation, because the fatal ASSERT macros of GoogleTest can't be used in a
        // function that returns a value.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        digest.addData(name.toUtf8());
        digest.addData(file.readAll());
    }
    return digest.result();
}

// Stands for a newly started sandbox: the fixtures are read and no state file is in use until the
// test calls useStateFile. Each call gives a separate restaurant, so nothing passes from one to
// the next in memory.
std::unique_ptr<Restaurant> loaded()
{
    auto restaurant = std::make_unique<Restaurant>();
    QString error;
    EXPECT_TRUE(restaurant->load(SandboxServer::defaultDataDir(), &error)) << error.toStdString();
    return restaurant;
}

// Looks only among the orders of establishment 1 and answers null when the id is not there, which
// the tests use to show that an order was forgotten.
const StoredOrder *findOrder(Restaurant &restaurant, int id)
{
    for (const StoredOrder *order : restaurant.ordersOf(1))
        if (order->id == id)
            return order;
    return nullptr;
}

// Four restaurants open the same path one after the other: the first fills the file, the second
// resumes from it, the third starts fresh, and the fourth shows that the fresh start also emptied
// what is on disk.
TEST(SandboxState, SessionsAndAddedOrdersOutliveARestartAndFreshForgetsThem)
{
    QTemporaryDir home;
    // The temporary folder starts empty, so the platevora-sandbox folder has to be created along
    // with the file.
    const QString path = home.filePath(QStringLiteral("platevora-sandbox/state.json"));
    // Taken before anything is changed and compared at the very end, to show that no step wrote to
    // the fixtures.
    const QByteArray fixtures = fixturesDigest();
    QByteArray token;
    int orderId = 0;
    {
        // The block ends this restaurant's life before the second one reads the file, as a restart
        // would.
        auto first = loaded();
        QString error;
        ASSERT_TRUE(first->useStateFile(path, false, &error)) << error.toStdString();
        token = first->openSession(*first->userByEmail(QStringLiteral("admin@maison-lumiere.test")), 1).token;
        const QByteArray revoked =
            first->openSession(*first->userByEmail(QStringLiteral("manager@maison-lumiere.test")), 1).token;
        first->revokeSession(revoked);
        StoredOrder *order = first->addOrder(json::parse(kInjected).as_object(), QDateTime::currentDateTime(), &error);
        ASSERT_NE(order, nullptr) << error.toStdString();
        orderId = order->id;
        // The order changes after it was added, so the restart has to bring back its latest
        // status, 4, and not the one it was created with.
        ASSERT_TRUE(first->setOrderState(*order, 4, -1, QDateTime::currentDateTime(), &error));
    }

    // The file is the user's alone and holds no token that would open a session.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Masking leaves only the two read bits in question; an empty result means that neither the
    // group nor others can read the file.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // The second restaurant still recognises this token from the same file, so the file must hold
    // something the token can be matched against, but not the token as it is sent.
    EXPECT_FALSE(file.readAll().contains(token));
    file.close();

    auto second = loaded();
    QString error;
    ASSERT_TRUE(second->useStateFile(path, false, &error)) << error.toStdString();
    const Session *resumed = second->session(token);
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(resumed->entreprise, 1);
    // The payload gives the client its own token back even though the file does not hold it in
    // plain form.
    EXPECT_EQ(second->sessionPayload(*resumed).at("token").as_string(), token.constData());
    // A token that was not issued finds no session, so a resumed state does not accept just
    // anything.
    EXPECT_EQ(second->session(QByteArray(64, 'a')), nullptr);
    const StoredOrder *kept = findOrder(*second, orderId);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(intOf(member(kept->json, "status_code")), 4);
    EXPECT_EQ(textOf(member(kept->json, "platform_client")), QString::fromUtf16(u"Zoé Marin"));
    // Only the added order is kept: the fixture orders come back from the fixtures, once.
    EXPECT_EQ(second->ordersOf(1).size(), loaded()->ordersOf(1).size() + 1);

    // A new start with --fresh: the fixtures alone, and the file says so from then on.
    auto fresh = loaded();
    ASSERT_TRUE(fresh->useStateFile(path, true, &error)) << error.toStdString();
    EXPECT_EQ(fresh->session(token), nullptr);
    EXPECT_EQ(findOrder(*fresh, orderId), nullptr);
    // Opened without the fresh flag on purpose: if the start before had only ignored the file in
    // memory, the old session would come back here.
    auto after = loaded();
    ASSERT_TRUE(after->useStateFile(path, false, &error));
    EXPECT_EQ(after->session(token), nullptr);
    EXPECT_EQ(fixturesDigest(), fixtures);
}

// Three kinds of bad content are tried: text that is not JSON, valid JSON that is an array and not
// an object, and an object whose version is 99. Each gets a new restaurant, so one refusal can't
// affect the next.
TEST(SandboxState, UnreadableStateIsRefusedAndLeftAlone)
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("state.json"));
    for (const QByteArray &content : {QByteArray("{not json"), QByteArray("[]"), QByteArray(R"({"version":99})")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        auto restaurant = loaded();
        QString error;
        EXPECT_FALSE(restaurant->useStateFile(path, false, &error)) << content.toStdString();
        EXPECT_FALSE(error.isEmpty());
        // After a refusal the path is not kept as the state file, and the bytes read back below
        // are the ones written above.
        EXPECT_TRUE(restaurant->stateFile().isEmpty());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content); // the person can still look at it, or start with --fresh
    }
}

// ---- the program -------------------------------------------------------------------------------

class SandboxProgram : public ::testing::Test {
protected:
    // Starts platevora-sandbox with its data folder in the temporary home; the address it listens on.
    QString start(const QStringList &extra = {})
    {
        // The program inherits the normal environment, with only the two folders below replaced.
        // Pointing them at the temporary home keeps a test run away from the sandbox state of the
        // person who runs it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        process.setProcessEnvironment(environment);
        // Port 0 lets the system pick a free port, so runs don't collide; the real address is
        // known only from what the program prints.
        process.start(QStringLiteral(P4V_SANDBOX_PROGRAM), QStringList{"--port", "0", "--quiet"} + extra);
        if (!process.waitForStarted(5000))
            return {};
        QByteArray out;
        // The line can arrive in pieces, so output is gathered until a newline is seen. The wait
        // ends the loop when nothing more comes for five seconds or the program exits.
        while (!out.contains('\n') && process.waitForReadyRead(5000))
            out += process.readAllStandardOutput();
        const QByteArray line = out.left(out.indexOf('\n')).trimmed();
        // "listening on " is 13 characters long, so what follows is the address itself. Any other
        // first line gives an empty string, which the tests take as a failed start.
        return line.startsWith("listening on ") ? QString::fromUtf8(line.mid(13)) : QString();
    }
    // Waits up to five seconds for the program to end, so that the next start does not share the
    // state file with one still running.
    void stop()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
    // Runs even when a failed ASSERT leaves the test early, so the program is not left behind.
    void TearDown() override { stop(); }

    int status(const QString &base, const QByteArray &method, const QString &route, const QByteArray &token = {},
               const QByteArray &body = {}, QByteArray *answer = nullptr)
    {
        // The request is sent and then waited for in a local event loop, which makes the call
        // synchronous for the test. The answer is the HTTP status, or 0 when none arrived in time.
        QNetworkRequest request(QUrl(base + QLatin1String(SandboxServer::apiBasePath) + route));
        if (!token.isEmpty())
            request.setRawHeader("authorization", "Bearer " + token);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timer still pending when this function
        // returns is dropped and does not touch a destroyed loop.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        // A reply that is already finished will not emit its signal again; entering the loop then
        // would wait for the whole timeout.
        if (!reply->isFinished())
            loop.exec();
        if (answer)
            *answer = reply->readAll();
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return code;
    }

    // Declared before the process, so it is destroyed after it: the folder is removed only once
    // the program using it is gone.
    QTemporaryDir home;
    QProcess process;
    QNetworkAccessManager network;
};

// The same behaviour as with the restaurants above, through the real program: three starts share
// one home folder, and the token from the first login is accepted with 200 after a plain restart
// and refused with 401 after --fresh.
TEST_F(SandboxProgram, RestartKeepsTheSessionInTheUsersDataFolderAndFreshDropsIt)
{
    QString base = start();
    ASSERT_FALSE(base.isEmpty());
    QByteArray answer;
    ASSERT_EQ(status(base, "POST", QStringLiteral("/login.php"), {},
                     R"({"email":"admin@maison-lumiere.test","password":"platevora-demo"})", &answer),
              200);
    const std::optional<json::value> login = parseJson(answer);
    ASSERT_TRUE(login);
    const QByteArray token = textOf(member(*login, "token")).toUtf8();
    ASSERT_FALSE(token.isEmpty());
    // Checked while the program still runs: the state is written when the session opens, not just
    // at exit.
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("platevora-sandbox/state.json"))));
    stop();

    // The address must be taken again, as each start may get another port.
    base = start();
    ASSERT_FALSE(base.isEmpty());
    EXPECT_EQ(status(base, "GET", QStringLiteral("/session.php"), token), 200);
    stop();

    base = start({QStringLiteral("--fresh")});
    ASSERT_FALSE(base.isEmpty());
    EXPECT_EQ(status(base, "GET", QStringLiteral("/session.php"), token), 401);
}

} // namespace
