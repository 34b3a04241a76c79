// The print relay agent against the fake server's WebSocket, with a recording spooler: the hello
// frame, the job rules and journal, registration, stopping and the printer inventory.
#include <memory>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <QHostInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include "api/mobile_api_client.h"
#include "desktop/desktop_print_relay.h"
#include "support/coro.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using namespace std::chrono_literals;
using p4v::test::FakeResponse;
using p4v::test::FakeServer;
using p4v::test::RecordedRequest;
using p4v::test::runTask;
using p4v::test::waitFor;
namespace json = boost::json;

// One line per frame, readable in failure messages.
std::string lines(const QStringList &frames)
{
    return frames.join(QLatin1Char('\n')).toStdString();
}

namespace {

// The same 7 appears in the agent id, the journal key and the default enterprise id of jobFrame(),
// so these have to change together.
constexpr int kCompany = 7;
// 32 lower-case hex digits, the form deviceId() keeps. A value of another form would be replaced
// by a drawn one and kAgent would no longer match.
const QString kDevice = QStringLiteral("0123456789abcdef0123456789abcdef");
// Uses kDevice, so it has to stay below it: constants of one source file are initialised from top
// to bottom.
const QString kAgent = QStringLiteral("desktop-7-") + kDevice;
const QString kJournalKey = QStringLiteral("p4v_printed_relay_jobs_7");

// Records what would have gone to the spooler; fails like CUPS for a queue it does not hold.
class RecordingPrinters : public PrinterBackend {
public:
    QCoro::Task<QStringList> listDesktopPrinters() override
    {
        ++listCalls;
        const QStringList names = printers; // QCoro moves from a non-const lvalue it returns
        co_return names;
    }
    QCoro::Task<> spoolDesktopPrint(QString printer, QByteArray bytes) override
    {
        // Checked before recording, so spooled holds just the prints that were accepted.
        if (!printers.contains(printer))
            throw DesktopPrintStateError(QString::fromUtf16(u"Cette imprimante n’est plus installée."));
        spooled.append({printer, bytes});
        co_return;
    }

    QStringList printers{QStringLiteral("Bar"), QStringLiteral("Cuisine")};
    QList<QPair<QString, QByteArray>> spooled;
    int listCalls = 0;
};

// Gives an empty object for text that is not JSON or whose top level is not an object, so a bad
// text shows up as a failed comparison instead of an exception. Boost.JSON compares objects by key
// and value without regard to order, so comparisons through here do not check the order of the
// keys.
json::object parsed(const QString &text)
{
    boost::system::error_code error;
    json::value value = json::parse(text.toStdString(), error);
    return error || !value.is_object() ? json::object() : value.as_object();
}

// The defaults describe a job the agent accepts, so a test changes just the field it is about. The
// enterprise id is sent as a string here; the JOB-9-9 frame written out by hand sends it as a
// number.
QString jobFrame(const QString &jobId, const QByteArray &bytes, const QString &protocol = QStringLiteral("escpos"),
                 const QString &printer = QStringLiteral("Cuisine"), const QString &agent = kAgent,
                 const QString &enterprise = QStringLiteral("7"))
{
    json::object job;
    job["job_id"] = jobId.toStdString();
    job["agent_id"] = agent.toStdString();
    job["enterprise_id"] = enterprise.toStdString();
    job["protocol"] = protocol.toStdString();
    job["raw_base64"] = bytes.toBase64().toStdString();
    job["printer"] = printer.toStdString();
    json::object frame;
    frame["type"] = "print_job";
    frame["job"] = std::move(job);
    return QString::fromStdString(json::serialize(frame));
}

// The acknowledgement is compared as text, so the order of the keys matters here. The message is
// inserted without JSON escaping, which suits only messages free of quotes and backslashes.
QString ackFrame(const QString &jobId, const char *status, const QString &message)
{
    return QStringLiteral(R"({"type":"job_ack","job_id":"%1","status":"%2","message":"%3"})")
        .arg(jobId, QLatin1String(status), message);
}

const QString kHelloAck = QStringLiteral(R"({"type":"hello_ack","ok":true,"agent_id":"%1"})").arg(kAgent);

// Joins a real relay agent to a fake server in one event loop. The agent fetches its proof by
// POST, then opens the WebSocket; the server side stores each socket in sockets and each text
// frame in received. The tests play the server: they send frames to the newest socket and look at
// what came back, what was spooled and what the journal holds.
class PrintRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        // A fixed device id makes the agent id predictable; without it the agent would draw one of
        // its own.
        QSettings().setValue(QStringLiteral("p4v_desktop_print_device_v1"), kDevice);
        // The spaces around both values are deliberate. The agent id is expected trimmed, while
        // the proof has to come back in the hello exactly as received, spaces included.
        proofReply = QStringLiteral(R"({"ok":true,"agent_id":" %1 ","proof":" signed-proof ","expires_at":1767225600})")
                         .arg(kAgent)
                         .toUtf8();
        // Status and body are read from the fixture at request time, so a test can change them
        // after SetUp(), as long as it does so before start().
        server.on("POST", "/settings.php", [this](const RecordedRequest &) { return FakeResponse::json(proofReply, proofStatus); });
        server.onWebSocket("/print-relay/ws", [this](QWebSocket *socket, const RecordedRequest &) {
            sockets << socket;
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [this](const QString &text) { received << text; });
        });
        client->restoreToken(QStringLiteral("tok"));
        relay = std::make_shared<DesktopPrintRelay>(client, kCompany, printers);
        relay->address = QUrl(QStringLiteral("ws://127.0.0.1:%1/print-relay/ws").arg(server.port()));
        // Short enough for a test to see a reconnection without a long wait.
        relay->limits.retry = 30ms;
        relay->limits.connect = 3000ms;
    }

    void TearDown() override
    {
        // run() reports its end through pointers into this fixture, so it has to finish before the
        // fixture is destroyed.
        relay->close();
        waitFor([&] { return finished; }, 3000);
        QSettings().clear();
    }

    void start()
    {
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine's frame, whereas captures would vanish with the temporary lambda at
        // the end of this statement, while run() is still suspended. The shared pointer also keeps
        // the agent alive until run() ends.
        [](std::shared_ptr<DesktopPrintRelay> agent, bool *done, QString *failure) -> QCoro::Task<> {
            try {
                co_await agent->run();
            } catch (const DesktopPrintStateError &error) {
                *failure = error.message;
            }
            *done = true;
        }(relay, &finished, &runFailure);
    }

    // Starts the agent and waits for its hello on the socket.
    void connect()
    {
        start();
        // The hello is the first frame the agent sends, so any received text will do.
        ASSERT_TRUE(waitFor([&] { return !received.isEmpty(); })) << "no agent_hello";
    }

    void sendToAgent(const QString &text)
    {
        ASSERT_FALSE(sockets.isEmpty());
        // The entry is a QPointer and is null if the server has already deleted that socket.
        ASSERT_TRUE(sockets.last());
        sockets.last()->sendTextMessage(text);
    }

    // Sends the frames and a ping, and collects what the agent answered to them: frames are
    // handled in order, so the pong comes last.
    QStringList exchange(const QStringList &frames)
    {
        const QString pong = QStringLiteral(R"({"type":"pong"})");
        const qsizetype before = received.size();
        // Counted before sending, so that a pong left from an earlier exchange is not taken for
        // the answer to this ping.
        const qsizetype pongs = received.count(pong);
        for (const QString &frame : frames)
            sendToAgent(frame);
        sendToAgent(QStringLiteral(R"({"type":"ping"})"));
        EXPECT_TRUE(waitFor([&] { return received.count(pong) > pongs; })) << "the agent stopped answering";
        // Starts after the frames already known, so the hello and earlier answers stay out. The
        // pong is only the end marker and is removed below.
        QStringList answers = received.mid(before);
        answers.removeAll(pong);
        return answers;
    }

    void connectAndRegister()
    {
        connect();
        // Does not wait for the agent to handle the frame. Frames are handled in order, so a
        // following exchange(), even an empty one, returns with the registration done.
        sendToAgent(kHelloAck);
    }

    // Reads the stored settings anew at each call, so it shows what was saved and not what the
    // agent holds in memory.
    json::object journal() const { return parsed(QSettings().value(kJournalKey).toString()); }

    // Comes before client, whose initialiser asks it for its address.
    FakeServer server;
    QByteArray proofReply;
    int proofStatus = 200;
    std::shared_ptr<P4VMobileApiClient> client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
    std::shared_ptr<RecordingPrinters> printers = std::make_shared<RecordingPrinters>();
    std::shared_ptr<DesktopPrintRelay> relay;
    // One entry per connection, oldest first, and entries stay after a socket closes, so the size
    // counts connections.
    QList<QPointer<QWebSocket>> sockets;
    QStringList received;
    bool finished = false;
    QString runFailure;
};

} // namespace

TEST_F(PrintRelay, ProvesItselfThenSaysHelloWithThisComputersPrinters)
{
    connect();
    const RecordedRequest proof = server.requestsTo(QStringLiteral("/settings.php")).first();
    // Compared as parsed objects, so the order of the keys in the request is free.
    EXPECT_EQ(parsed(QString::fromUtf8(proof.body)),
              parsed(QStringLiteral(R"({"action":"printer_directory","data":{"action":"relay_connect","device_id":"%1"}})")
                         .arg(kDevice)));
    // Compared as text, unlike the proof request: key order, the number for expires_at and the
    // untrimmed proof all have to match.
    EXPECT_EQ(received.first(),
              QStringLiteral(R"({"type":"agent_hello","agent_id":"%1","expires_at":1767225600,"proof":" signed-proof ",)"
                             R"("label":"%2","platform":"windows","printers":["Bar","Cuisine"]})")
                  .arg(kAgent, QHostInfo::localHostName()));
    EXPECT_EQ(relay->agentId(), kAgent);
}

// Twelve frames bring nine answers. The first three, with lower-case hex in the id, another agent
// or another enterprise, are dropped without an answer or a journal entry. A job that is the
// agent's own but invalid is answered as failed and recorded.
TEST_F(PrintRelay, HandlesEachJobAtMostOnceAndAnswersOnlyItsOwn)
{
    // A job still marked as printing was interrupted with its outcome unknown. It may already be
    // on paper, so it is answered as failed with the advice to check the queue, and is not spooled
    // again.
    QSettings().setValue(kJournalKey, QStringLiteral(R"({"JOB-5-A":"printing"})"));
    // The length is given because the ticket ends in a zero byte, which a plain C string would
    // lose: 12 bytes and that zero make 13.
    const QByteArray ticket("\x1b@Table 4\n\x1d" "V\x00", 13);
    // 524288 bytes is the largest size accepted. JOB-4-AB12 carries 524289, one byte more, and is
    // refused.
    const QByteArray largest(524288, 'Z');
    const QString invalid = QString::fromUtf16(u"Données d’impression invalides.");
    connectAndRegister();
    const QStringList answers = exchange(
        {
            jobFrame(QStringLiteral("JOB-1-ab12"), ticket), // lower-case hex digits
            jobFrame(QStringLiteral("JOB-1-AB12"), ticket, QStringLiteral("escpos"), QStringLiteral("Cuisine"),
                     QStringLiteral("desktop-7-other")),
            jobFrame(QStringLiteral("JOB-1-AB12"), ticket, QStringLiteral("escpos"), QStringLiteral("Cuisine"), kAgent,
                     QStringLiteral("8")),
            jobFrame(QStringLiteral("JOB-2-AB12"), ticket, QStringLiteral("ESCPOS")),
            jobFrame(QStringLiteral("JOB-3-AB12"), QByteArray()),
            jobFrame(QStringLiteral("JOB-4-AB12"), QByteArray(524289, 'Z'), QStringLiteral("zpl")),
            jobFrame(QStringLiteral("JOB-5-A"), ticket),
            jobFrame(QStringLiteral("JOB-6-F00"), ticket, QStringLiteral("tspl"), QStringLiteral("Terrasse")),
            jobFrame(QStringLiteral("JOB-7-C0DE"), ticket),
            jobFrame(QStringLiteral("JOB-7-C0DE"), ticket), // delivered again after a reconnection
            jobFrame(QStringLiteral("JOB-8-B"), largest, QStringLiteral("zpl"), QStringLiteral("Bar")),
            QStringLiteral(R"({"type":"print_job","job":{"job_id":"JOB-9-9","agent_id":"%1","enterprise_id":7,)"
                           R"("protocol":"escpos","raw_base64":"***","printer":"Bar"}})")
                .arg(kAgent),
        });
    EXPECT_EQ(lines(answers), lines(QStringList{
                           ackFrame(QStringLiteral("JOB-2-AB12"), "failed", invalid),
                           ackFrame(QStringLiteral("JOB-3-AB12"), "failed", invalid),
                           ackFrame(QStringLiteral("JOB-4-AB12"), "failed", invalid),
                           ackFrame(QStringLiteral("JOB-5-A"), "failed",
                                    QString::fromUtf16(u"Vérifiez la file de l’imprimante avant de relancer.")),
                           ackFrame(QStringLiteral("JOB-6-F00"), "failed",
                                    QString::fromUtf16(u"Cette imprimante n’est plus installée.")),
                           ackFrame(QStringLiteral("JOB-7-C0DE"), "printed", QString()),
                           ackFrame(QStringLiteral("JOB-7-C0DE"), "printed", QString()),
                           ackFrame(QStringLiteral("JOB-8-B"), "printed", QString()),
                           ackFrame(QStringLiteral("JOB-9-9"), "failed", QStringLiteral("Impression impossible.")),
                       }));
    // Three acknowledgements say printed but two prints were made: the second JOB-7-C0DE was
    // answered from the journal.
    ASSERT_EQ(printers->spooled.size(), 2);
    EXPECT_EQ(printers->spooled[0], qMakePair(QStringLiteral("Cuisine"), ticket));
    EXPECT_EQ(printers->spooled[1], qMakePair(QStringLiteral("Bar"), largest));
    // JOB-5-A keeps its printing mark although it was answered as failed, and no JOB-1 entry
    // appears. The order of recording is not checked here, since parsed objects compare without
    // order.
    EXPECT_EQ(journal(), parsed(QStringLiteral(R"({"JOB-5-A":"printing","JOB-2-AB12":"failed","JOB-3-AB12":"failed",)"
                                               R"("JOB-4-AB12":"failed","JOB-6-F00":"failed","JOB-7-C0DE":"printed",)"
                                               R"("JOB-8-B":"printed","JOB-9-9":"failed"})")));
}

// The same job is sent before and after the acceptance. A single acknowledgement shows that the
// early frame was dropped, and a printed status with one spooled ticket shows that it left no
// journal entry that would block the later delivery.
TEST_F(PrintRelay, IgnoresJobsUntilTheServerAcceptsItsHello)
{
    const QString job = jobFrame(QStringLiteral("JOB-1-A"), "ticket");
    connect();
    const QStringList answers = exchange({job, kHelloAck, job});
    EXPECT_EQ(lines(answers), lines({ackFrame(QStringLiteral("JOB-1-A"), "printed", QString())}));
    EXPECT_EQ(printers->spooled.size(), 1);
    EXPECT_TRUE(relay->registered());
}

TEST_F(PrintRelay, RefusedHelloOrUnreadableFrameEndsTheConnectionAndTheAgentComesBackWithANewProof)
{
    connect();
    const QStringList endings{
        QStringLiteral(R"({"type":"hello_ack","ok":"true","agent_id":"%1"})").arg(kAgent),
        QStringLiteral(R"({"type":"hello_ack","ok":true,"agent_id":"desktop-7-other"})"),
        QStringLiteral("pas du JSON"),
    };
    for (const QString &frame : endings) {
        const qsizetype connections = sockets.size();
        sendToAgent(frame);
        // A connection brings exactly one frame, its hello, so both lists grow by one. On the
        // first round they go from 1 to 2.
        ASSERT_TRUE(waitFor([&] { return sockets.size() == connections + 1 && received.size() == connections + 1; }))
            << "no new connection after " << frame.toStdString();
        // The former socket may already be deleted or may still exist in a closing state; both
        // count as ended.
        EXPECT_TRUE(sockets[connections - 1].isNull() || sockets[connections - 1]->state() != QAbstractSocket::ConnectedState);
        EXPECT_FALSE(relay->registered());
    }
    // One proof for the first connection and one for each of the three that followed, so an old
    // proof is not used again.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/settings.php")).size(), 4);
    EXPECT_FALSE(finished);
}

// A 403 is final, unlike the 500 in the next test, after which the agent waits to try again.
TEST_F(PrintRelay, ForbiddenProofStopsTheAgentForGood)
{
    proofStatus = 403;
    proofReply = R"({"ok":false,"message":"Accès refusé"})";
    start();
    ASSERT_TRUE(waitFor([&] { return finished; }));
    // With a retry delay of 30 ms, a second request would have arrived about three times over.
    QTest::qWait(100); // several retry periods
    EXPECT_EQ(server.requestsTo(QStringLiteral("/settings.php")).size(), 1);
    EXPECT_TRUE(sockets.isEmpty());
    // run() ended by itself; closed() tells only of a call to close().
    EXPECT_FALSE(relay->closed());
}

TEST_F(PrintRelay, CloseDuringTheRetryWaitEndsRunWithoutAnotherRequest)
{
    proofStatus = 500;
    // Much longer than the 50 ms below, so close() falls inside the wait. The setting is read by
    // the agent, so it is changed before start().
    relay->limits.retry = 300ms;
    start();
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/settings.php"), 1));
    // Gives the agent time to receive the 500 and begin its retry wait.
    QTest::qWait(50);
    relay->close();
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/settings.php")).size(), 1);
}

TEST_F(PrintRelay, CloseWhileConnectedEndsRun)
{
    connectAndRegister();
    // Sends only a ping. Its pong proves that the acceptance before it was handled, so close()
    // meets a registered agent.
    exchange({});
    relay->close();
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_FALSE(relay->registered());
    EXPECT_TRUE(runFailure.isEmpty());
}

TEST_F(PrintRelay, AnnouncesThePrinterListOnlyWhenItChanged)
{
    connectAndRegister();
    exchange({});
    // The list equals the one in the hello, so this call returns it without sending a frame. A
    // frame sent here would be caught by the final count.
    const json::object same = runTask(relay->localPrinterInventory());
    EXPECT_EQ(same, parsed(QStringLiteral(R"({"agent_id":"%1","label":"Cet ordinateur","printers":["Bar","Cuisine"]})")
                               .arg(kAgent)));
    printers->printers = QStringList{QStringLiteral("Bar")};
    // Asking for the inventory also announces it when it differs from the last announced list,
    // here Bar alone instead of Bar and Cuisine.
    runTask(relay->localPrinterInventory());
    runTask(relay->refreshInventory()); // unchanged again: nothing more
    const QString inventory = QStringLiteral(R"({"type":"printer_inventory","printers":["Bar"]})");
    ASSERT_TRUE(waitFor([&] { return received.contains(inventory); }));
    // Leaves time for a second announcement to arrive before counting.
    QTest::qWait(50);
    EXPECT_EQ(received.count(inventory), 1);
    // Matches any inventory frame whatever its printers, so an announcement of the old list would
    // be caught too.
    EXPECT_EQ(received.filter(QStringLiteral("printer_inventory")).size(), 1);
    EXPECT_EQ(relay->announcedPrinters(), QStringList{QStringLiteral("Bar")});
}

// The journal holds at most 512 jobs and drops the oldest recorded one, not the lowest number.
// JOB-900-A pushes out 512 and JOB-901-A pushes out 511, which leaves 510 old entries and the two
// new ones.
TEST_F(PrintRelay, FullJournalForgetsTheFirstRecordedJob)
{
    // Recorded newest number first, so that recording order and key order differ.
    json::object full;
    for (int i = 512; i >= 1; --i)
        full[QStringLiteral("JOB-%1-A").arg(i).toStdString()] = "printed";
    QSettings().setValue(kJournalKey, QString::fromStdString(json::serialize(full)));
    connectAndRegister();
    exchange({jobFrame(QStringLiteral("JOB-900-A"), "ticket"), jobFrame(QStringLiteral("JOB-901-A"), "ticket")});
    // Boost.JSON keeps keys in insertion order, and the positions checked below rely on it. Its
    // plain erase() moves the last entry into the gap, which would put JOB-1-A in front after the
    // first removal; stable_erase() keeps the order.
    const json::object kept = journal();
    ASSERT_EQ(kept.size(), 512u);
    auto entry = kept.begin();
    EXPECT_EQ(entry->key(), "JOB-510-A"); // 512 and 511 made room, in that order
    EXPECT_EQ((entry + 510)->key(), "JOB-900-A");
    EXPECT_EQ((entry + 511)->key(), "JOB-901-A");
    EXPECT_EQ(printers->spooled.size(), 2);
}

// The job has to be in the journal before it goes to the spooler. Without a record a second
// delivery could print it twice, so it fails and nothing is spooled.
TEST_F(PrintRelay, JobFailsWhenTheJournalCannotBeStored)
{
    connectAndRegister();
    // A store whose file cannot be written: its folder is a file.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath(QStringLiteral("blocker/prefs.ini"));
    // Replaced only after the hello, so the device id still came from the working store. The path
    // is captured by value because the agent keeps this function after the test body has ended.
    relay->openPreferences = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    const QStringList answers = exchange({jobFrame(QStringLiteral("JOB-1-A"), "ticket")});
    EXPECT_EQ(lines(answers), lines({ackFrame(QStringLiteral("JOB-1-A"), "failed",
                                              QString::fromUtf16(u"Journal d’impression indisponible."))}));
    EXPECT_TRUE(printers->spooled.isEmpty());
}

// The stored id is 32 hex digits but in upper case, so it does not count as well formed and a new
// one is drawn.
TEST(PrintRelayDevice, DeviceIdIsKeptWhenWellFormedElseDrawnAndStored)
{
    QTemporaryDir dir;
    QSettings preferences(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    preferences.setValue(QStringLiteral("p4v_desktop_print_device_v1"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    const QString drawn = DesktopPrintRelay::deviceId(preferences);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-f0-9]{32}$")).match(drawn).hasMatch()) << drawn.toStdString();
    // Read back through a second QSettings on the same file, to show that the new id was stored
    // and not just returned.
    EXPECT_EQ(QSettings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat)
                  .value(QStringLiteral("p4v_desktop_print_device_v1")),
              drawn);
    // Now that a well-formed id is stored, a second call has to return it unchanged.
    EXPECT_EQ(DesktopPrintRelay::deviceId(preferences), drawn);

    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The path runs through a plain file as if it were a folder, so nothing can be written there.
    QSettings unwritable(dir.filePath(QStringLiteral("blocker/prefs.ini")), QSettings::IniFormat);
    // An id that is not stored would differ at the next start, and with it the agent id built from
    // it, so the call has to throw instead of returning one.
    try {
        DesktopPrintRelay::deviceId(unwritable);
        ADD_FAILURE() << "an id that cannot be stored was handed out";
    } catch (const DesktopPrintStateError &error) {
        EXPECT_EQ(error.message, QString::fromUtf16(u"Identifiant d’impression indisponible."));
    }
}

TEST(PrintRelayAddress, ApiHostByDefaultAndOnlyLoopbackOverrides)
{
    auto client = std::make_shared<P4VMobileApiClient>(QStringLiteral("https://app.example.test:8443/admin/mobile_api"));
    // Only the host is taken from the API address: https becomes wss, while the port 8443 and the
    // path /admin/mobile_api are dropped.
    EXPECT_EQ(DesktopPrintRelay(client, 3).address, QUrl(QStringLiteral("wss://app.example.test/print-relay/ws")));

    const struct {
        QStringList arguments;
        std::optional<QUrl> address;
    } cases[] = {
        {{QStringLiteral("--print-relay-url=ws://127.0.0.1:4100/print-relay/ws")},
         QUrl(QStringLiteral("ws://127.0.0.1:4100/print-relay/ws"))},
        {{QStringLiteral("--print-relay-url"), QStringLiteral("ws://localhost:9/r")}, QUrl(QStringLiteral("ws://localhost:9/r"))},
        {{QStringLiteral("--print-relay-url=ws://[::1]:9/r")}, QUrl(QStringLiteral("ws://[::1]:9/r"))},
        {{QStringLiteral("--print-relay-url=wss://relay.example.test/print-relay/ws")}, std::nullopt},
        {{QStringLiteral("--print-relay-url=ws://10.0.0.4/print-relay/ws")}, std::nullopt},
        {{QStringLiteral("--print-relay-url=http://127.0.0.1/print-relay/ws")}, std::nullopt},
        {{QStringLiteral("--print-relay-url=")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto &row : cases)
        EXPECT_EQ(DesktopPrintRelay::addressFromArguments(row.arguments), row.address) << row.arguments.join(' ').toStdString();

    // The override is static and is picked up by relays constructed after it is set.
    DesktopPrintRelay::setAddressOverride(QUrl(QStringLiteral("ws://127.0.0.1:4100/print-relay/ws")));
    EXPECT_EQ(DesktopPrintRelay(client, 3).address, QUrl(QStringLiteral("ws://127.0.0.1:4100/print-relay/ws")));
    // Cleared again, because it would otherwise stay in force for relays built by later tests in
    // the same process.
    DesktopPrintRelay::setAddressOverride(std::nullopt);
}
