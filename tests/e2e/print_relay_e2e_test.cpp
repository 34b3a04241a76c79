// The program as a print agent: signed in against the sandbox, it registers this computer's CUPS
// queues (a private scheduler) with the relay, prints a relayed job once and answers its
// redelivery from the journal without printing again.
#include "e2e/e2e_fixture.h"

#include "sandbox/print_relay_hub.h"
#include "support/cups_fixture.h"

namespace p4v::test {
namespace {

// Runs the program between two ends the test controls: the sandbox's relay hub, which sends jobs
// and collects acknowledgements, and a private CUPS scheduler, which captures what is printed.
// Both must be up before the program starts, as its relay address is passed on the command line.
// The job is then judged from both ends, by the hub's acknowledgements and by the queue's content
// and job count.
class PrintRelayEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        QString error;
        ASSERT_TRUE(cups.start(&error)) << "private CUPS scheduler: " << error.toStdString();
        ASSERT_TRUE(cups.addQueue(QStringLiteral("Cuisine"), &error)) << error.toStdString();
        extraArguments = {QStringLiteral("--print-relay-url=ws://127.0.0.1:%1/print-relay/ws").arg(sandbox.port())};
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the scheduler stops last.
        EndToEndTest::TearDown();
        cups.stop();
    }

    CupsFixture cups;
};

} // namespace

TEST_F(PrintRelayEndToEnd, RelayedJobPrintsOnceAndItsRedeliveryPrintsNothing)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    auto *hub = sandbox.findChild<sandbox::PrintRelayHub *>();
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(waitFor([&] { return hub->agents().size() == 1 && hub->agents().first().socket; }, 10000))
        << "the program never registered as a print agent";
    const sandbox::PrintRelayHub::Agent agent = hub->agents().first();
    EXPECT_TRUE(agent.agentId.startsWith(QLatin1String("desktop-1-"))) << agent.agentId.toStdString();
    EXPECT_EQ(agent.printers, QStringList{QStringLiteral("Cuisine")});

    static const char kTicketBytes[] = "\x1b@Table 4\n2 x Burger\n\x1d" "V\x00";
    // The explicit length keeps that zero byte, which a length found by strlen would drop; the
    // minus 1 leaves out only the literal's own terminator.
    const QByteArray ticket(kTicketBytes, sizeof kTicketBytes - 1); // the cut command ends in a zero byte
    sandbox::json::object description;
    description["printer"] = "Cuisine";
    description["raw_base64"] = ticket.toBase64().toStdString();
    QString error;
    const auto job = hub->sendJob(description, &error);
    ASSERT_TRUE(job) << error.toStdString();
    // Asks the hub again at each call, so acknowledgements that arrive after sendJob returned are
    // seen.
    const auto acks = [&] { return hub->job(job->jobId)->acks; };
    ASSERT_TRUE(waitFor([&] { return acks().size() == 1; }, 10000)) << "no acknowledgement";
    EXPECT_EQ(acks()[0].status, QStringLiteral("printed"));
    EXPECT_EQ(acks()[0].message, QString());
    ASSERT_TRUE(cups.waitUntilIdle());
    EXPECT_EQ(cups.captured(QStringLiteral("Cuisine")), ticket);

    ASSERT_TRUE(hub->redeliver(job->jobId, &error)) << error.toStdString();
    ASSERT_TRUE(waitFor([&] { return acks().size() == 2; }, 10000)) << "the redelivery got no answer";
    EXPECT_EQ(acks()[1].status, QStringLiteral("printed"));
    EXPECT_EQ(acks()[1].message, QString());
    // Waiting for the queue to settle first lets a wrongly repeated print reach the count below.
    ASSERT_TRUE(cups.waitUntilIdle());
    EXPECT_EQ(cups.completedJobs(QStringLiteral("Cuisine")), 1);
    EXPECT_EQ(cups.captured(QStringLiteral("Cuisine")), ticket);
}

} // namespace p4v::test
