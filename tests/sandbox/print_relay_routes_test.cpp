// The sandbox's print relay: proofs for users with the business right, the agents' socket, and
// jobs sent and sent again from the control routes with the acknowledgements recorded.
#include <QRegularExpression>
#include <QWebSocket>

#include "sandbox/print_relay_hub.h"
#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// Plays a print agent against the sandbox's relay: it obtains a proof over HTTP, presents it in a
// hello on a WebSocket, then receives jobs and acknowledges them. proofFor() must come before
// connectAgent(), which copies the proof and its expiry into the hello. Frames from the server
// pile up in arrival order and are checked by position, and the hub inside the server is read
// directly to see what it recorded. Since the socket works asynchronously, the checks wait for a
// state or a frame count first.
const QString kDevice = QStringLiteral("00112233445566778899aabbccddeeff");

// One fixture holds one agent connection, and both helpers leave the choice of user and agent id
// to the case.
class PrintRelayRoutes : public SandboxServerTest {
protected:
    // Returns the whole answer, also for a refusal, so a case that only cares about the status can
    // ignore the result.
    json::object proofFor(const QByteArray &token, const QString &device = kDevice, int expectedStatus = 200)
    {
        const Answer answer = api("POST", QStringLiteral("/settings.php"), token,
                                  QStringLiteral(R"({"action":"printer_directory","data":{"action":"relay_connect","device_id":"%1"}})")
                                      .arg(device)
                                      .toUtf8());
        EXPECT_EQ(answer.status, expectedStatus) << answer.body.toStdString();
        return objectOf(&answer.json);
    }

    // An agent's connection: sends its hello and collects the server's frames.
    void connectAgent(const json::object &proof, const QString &agentId)
    {
        // Connected before open() so that no early frame can be missed.
        QObject::connect(&agent, &QWebSocket::textMessageReceived, [this](const QString &text) { frames.append(text); });
        agent.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/print-relay/ws").arg(server.port())));
        // open() returns at once; the hello may only be sent when the socket is connected.
        ASSERT_TRUE(waitFor([&] { return agent.state() == QAbstractSocket::ConnectedState; }));
        json::object hello;
        hello["type"] = "agent_hello";
        hello["agent_id"] = jsonString(agentId);
        // Expiry and proof are passed on exactly as received. A missing one is sent as null, which
        // keeps the key in the hello.
        hello["expires_at"] = proof.contains("expires_at") ? proof.at("expires_at") : json::value();
        hello["proof"] = proof.contains("proof") ? proof.at("proof") : json::value();
        hello["label"] = "caisse-1";
        hello["platform"] = "windows";
        // Bar stands first; the job sent later without a printer is expected to go to it.
        hello["printers"] = json::array{"Bar", "Cuisine"};
        agent.sendTextMessage(QString::fromUtf8(toBytes(hello)));
        // Waits for the answer to the hello, so the cases can read the first frame straight away.
        ASSERT_TRUE(waitFor([&] { return !frames.isEmpty(); }));
    }

    QWebSocket agent;
    // Position 0 is the answer to the hello, 1 the first delivery of a job and 2 its second
    // delivery.
    QStringList frames;
};

} // namespace

TEST_F(PrintRelayRoutes, ProofGoesToUsersWithTheBusinessRightForAWellFormedDevice)
{
    const QByteArray admin = signIn(QStringLiteral("admin@maison-lumiere.test"));
    const json::object proof = proofFor(admin);
    EXPECT_EQ(textOf(member(proof, "agent_id")), QStringLiteral("desktop-1-") + kDevice);
    EXPECT_EQ(textOf(member(proof, "proof")).size(), 64);
    EXPECT_TRUE(parseSqlDateTime(textOf(member(proof, "expires_at"))).has_value());
    // The same device id in capital letters is refused: its hexadecimal digits must be lower case.
    proofFor(admin, QStringLiteral("00112233445566778899AABBCCDDEEFF"), 422);
    proofFor(signIn(QStringLiteral("cuisine@maison-lumiere.test")), kDevice, 403);
    // An empty token means nobody is signed in, hence 401; the kitchen user above is known but
    // lacks the right, hence 403.
    proofFor({}, kDevice, 401);
}

TEST_F(PrintRelayRoutes, RefusesAHelloWithoutItsProof)
{
    json::object proof = proofFor(signIn(QStringLiteral("admin@maison-lumiere.test")));
    // Only the proof is altered; agent id and expiry stay as issued, so the refusal can only come
    // from the proof.
    proof["proof"] = "forged";
    connectAgent(proof, QStringLiteral("desktop-1-") + kDevice);
    // Compares the start of the frame alone, leaving the rest of the refusal open.
    EXPECT_TRUE(frames.first().startsWith(QLatin1String(R"({"type":"hello_ack","ok":false,)"))) << frames.first().toStdString();
    // After the refusal the server ends the connection, and the hub must not have kept the agent.
    EXPECT_TRUE(waitFor([&] { return agent.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(server.findChild<PrintRelayHub *>()->agents().isEmpty());
}

TEST_F(PrintRelayRoutes, SendsAndResendsJobsAndRecordsWhatTheAgentAnswers)
{
    const QString agentId = QStringLiteral("desktop-1-") + kDevice;
    connectAgent(proofFor(signIn(QStringLiteral("admin@maison-lumiere.test"))), agentId);
    EXPECT_EQ(frames.first(), QStringLiteral(R"({"type":"hello_ack","ok":true,"agent_id":"%1"})").arg(agentId));

    const Answer sent = send("POST", QStringLiteral("/__sandbox/print-relay/jobs"), {}, R"({"text":"Table 4\n"})");
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    const json::object job = objectOf(member(sent.json, "job"));
    const QString jobId = textOf(member(job, "job_id"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^JOB-[0-9]+-[A-F0-9]+$")).match(jobId).hasMatch()) << jobId.toStdString();
    ASSERT_TRUE(waitFor([&] { return frames.size() == 2; }));
    // The whole frame is compared as text, so the key order counts too. The posted text travels as
    // Base64: its 8 bytes, newline included, become 12 characters.
    EXPECT_EQ(frames[1], QStringLiteral(R"({"type":"print_job","job":{"job_id":"%1","agent_id":"%2","enterprise_id":1,)"
                                        R"("protocol":"escpos","raw_base64":"VGFibGUgNAo=","printer":"Bar"}})")
                             .arg(jobId, agentId));

    // The inventory is sent before the acknowledgement on purpose. One socket delivers in order,
    // so once the acknowledgement is recorded the inventory has been handled too and needs no wait
    // of its own.
    agent.sendTextMessage(QStringLiteral(R"({"type":"printer_inventory","printers":["Cuisine"]})"));
    agent.sendTextMessage(QStringLiteral(R"({"type":"job_ack","job_id":"%1","status":"printed","message":""})").arg(jobId));
    PrintRelayHub *hub = server.findChild<PrintRelayHub *>();
    // The job is looked up and tested for null before its acknowledgements are counted.
    ASSERT_TRUE(waitFor([&] { return hub->job(jobId) && hub->job(jobId)->acks.size() == 1; }));
    // The new inventory replaces the list from the hello instead of adding to it: Bar is gone.
    EXPECT_EQ(hub->agent(agentId)->printers, QStringList{QStringLiteral("Cuisine")});

    const Answer again = send("POST", QStringLiteral("/__sandbox/print-relay/jobs/redeliver"), {},
                              QStringLiteral(R"({"job_id":"%1"})").arg(jobId).toUtf8());
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    ASSERT_TRUE(waitFor([&] { return frames.size() == 3; }));
    // The second delivery is the same frame to the letter. It still names Bar, although the agent
    // no longer reports that printer, so the job keeps its first target.
    EXPECT_EQ(frames[2], frames[1]);
    const Answer state = send("GET", QStringLiteral("/__sandbox/print-relay"));
    const json::array jobs = arrayOf(member(state.json, "jobs"));
    // Sending again adds no job; it raises the delivery count of the existing one to 2.
    ASSERT_EQ(jobs.size(), 1u);
    const json::object recorded = objectOf(&jobs.at(0));
    EXPECT_EQ(intOf(member(recorded, "deliveries")), 2);
    // Still one acknowledgement, because the agent did not answer the second delivery.
    EXPECT_EQ(toBytes(*member(recorded, "acks")), R"([{"status":"printed","message":""}])");

    EXPECT_EQ(send("POST", QStringLiteral("/__sandbox/print-relay/jobs"), {}, R"({"entreprise":2,"text":"x"})").status, 404);
}

} // namespace p4v::test
