// The fault schedule of soak tests: the same seed draws the same faults, each fault reaches the
// client as a real network would show it, and stopping it leaves the server as it was.
#include "sandbox_test_support.h"

#include <QNetworkReply>
#include <QTcpSocket>

namespace p4v::test {
namespace {

using sandbox::FaultKind;
using sandbox::FaultSchedule;

TEST(FaultSchedule, SameSeedSameDrawsAndOneUnauthorizedAtMost)
{
    FaultSchedule first({42, 0.5, true});
    FaultSchedule second({42, 0.5, true});
    FaultSchedule other({43, 0.5, true});
    int unauthorized = 0;
    bool differs = false;
    std::array<int, sandbox::kFaultKindCount> seen{};
    for (int i = 0; i < 2000; ++i) {
        const bool stream = i % 3 == 0;
        const FaultKind kind = first.next(stream);
        ASSERT_EQ(kind, second.next(stream)) << "draw " << i;
        differs = differs || kind != other.next(stream);
        unauthorized += kind == FaultKind::Unauthorized;
        ++seen[int(kind)];
        if (stream)
            EXPECT_NE(kind, FaultKind::Unauthorized);
        else
            EXPECT_NE(kind, FaultKind::Garbage);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(unauthorized, 1);
    for (int kind = 0; kind < sandbox::kFaultKindCount; ++kind)
        EXPECT_GT(seen[kind], 0) << sandbox::faultName(FaultKind(kind));
    EXPECT_EQ(first.garbage(20), second.garbage(20));
}

class FaultRoutes : public SandboxServerTest {};

TEST_F(FaultRoutes, EveryFaultReachesTheClientAndStoppingEndsThem)
{
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    // Every request meets a fault; short stalls.
    Answer started = send("POST", QStringLiteral("/__sandbox/faults"), {}, R"({"active":true,"seed":7,"rate":1,"stall_ms":200,"restarts":false})");
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    EXPECT_EQ(member(started.json, "active")->as_bool(), true);

    QSet<int> statuses;
    int broken = 0;
    for (int i = 0; i < 60; ++i) {
        const Answer answer = api("GET", QStringLiteral("/orders.php"), token);
        statuses.insert(answer.status);
        // A body cut in the middle or no answer at all.
        broken += answer.status == 0 || (answer.status == 200 && answer.json.is_null());
    }
    EXPECT_GT(broken, 0);
    EXPECT_TRUE(statuses.contains(500));
    EXPECT_TRUE(statuses.contains(502));
    EXPECT_TRUE(statuses.contains(503));
    const Answer report = send("GET", QStringLiteral("/__sandbox/faults"));
    ASSERT_EQ(report.status, 200);
    const json::object &injected = member(report.json, "injected")->as_object();
    EXPECT_GT(injected.at("stall").to_number<qint64>(), 0);
    EXPECT_GT(injected.at("cut").to_number<qint64>(), 0);
    // The network client sends a request again once when its kept connection closed under it.
    EXPECT_GE(report.json.as_object().at("requests").to_number<qint64>(), 60);

    // Stopped: the routes answer again, and no connection waits.
    ASSERT_EQ(send("POST", QStringLiteral("/__sandbox/faults"), {}, R"({"active":false})").status, 200);
    EXPECT_EQ(api("GET", QStringLiteral("/orders.php"), token).status, 200);
    EXPECT_TRUE(waitFor([&] { return server.unansweredCount() == 0; }));

    // A 401 once, then the session works again.
    ASSERT_EQ(send("POST", QStringLiteral("/__sandbox/faults/unauthorized")).status, 200);
    EXPECT_EQ(api("GET", QStringLiteral("/orders.php"), token).status, 401);
    EXPECT_EQ(api("GET", QStringLiteral("/orders.php"), token).status, 200);

    EXPECT_EQ(send("POST", QStringLiteral("/__sandbox/faults"), {}, R"({"active":true,"rate":2})").status, 422);
    EXPECT_EQ(send("POST", QStringLiteral("/__sandbox/faults"), {}, R"({"rate":0.5})").status, 422);
}

TEST_F(FaultRoutes, GarbageOnTheEventStream)
{
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    server.faults().start({{3, 1.0, false}, 100});
    bool garbage = false;
    for (int i = 0; i < 40 && !garbage; ++i) {
        const Answer answer = api("GET", QStringLiteral("/orders_events.php?timeout=1&cursor=0"), token);
        garbage = answer.status == 200 && answer.contentType.startsWith("text/event-stream") && !answer.body.contains("\"cursor\":\"");
    }
    EXPECT_TRUE(garbage);
    server.faults().stop();
}

TEST_F(FaultRoutes, RestartLosesCursorsAndWhenAskedSessions)
{
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    const quint16 port = server.port();
    QString error;
    ASSERT_TRUE(server.injectOrder(json::parse(R"({"entreprise":1,"channel":"web","items":[{"article_id":1}]})").as_object(), &error));
    const QString cursor = server.events().cursor(1);
    ASSERT_NE(cursor, QStringLiteral("0"));

    ASSERT_EQ(send("POST", QStringLiteral("/__sandbox/faults/restart"), {}, R"({"sessions_lost":false})").status, 200);
    ASSERT_TRUE(waitFor([&] { return server.events().cursor(1) == QStringLiteral("0"); }));
    EXPECT_EQ(server.port(), port);
    const Answer snapshot = api("GET", QStringLiteral("/orders_events.php?timeout=1&cursor=") + cursor, token);
    EXPECT_EQ(snapshot.status, 200);
    EXPECT_TRUE(snapshot.body.startsWith("event: snapshot")) << snapshot.body.toStdString();

    ASSERT_TRUE(server.restart(true, &error)) << error.toStdString();
    EXPECT_EQ(api("GET", QStringLiteral("/orders.php"), token).status, 401);
}

// The port is never let go during a restart: were it free for a moment, another socket of the
// machine could take it and the sandbox could not listen again (the soak then lost its server).
// A connection the system accepted just before the restart, not yet taken, is served after it.
TEST_F(FaultRoutes, RestartKeepsListeningForAConnectionQueuedMeanwhile)
{
    QTcpSocket queued;
    queued.connectToHost(QHostAddress::LocalHost, server.port());
    // Blocking: the handshake ends in the system's queue, the server's event loop has not run.
    ASSERT_TRUE(queued.waitForConnected(5000)) << queued.errorString().toStdString();
    QString error;
    ASSERT_TRUE(server.restart(false, &error)) << error.toStdString();

    queued.write("GET /__sandbox/faults HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n\r\n");
    QByteArray head;
    EXPECT_TRUE(waitFor([&] {
        head += queued.readAll();
        return head.contains("\r\n\r\n") || queued.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << head.left(200).toStdString();
}

} // namespace
} // namespace p4v::test
