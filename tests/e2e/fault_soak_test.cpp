// The live loop through server faults: the real program signed in at Bastille while the sandbox,
// on a fixed seeded schedule, cuts bodies, answers 500/502/503, stalls, sends garbage events,
// closes the WebSockets, answers 401 once and restarts, and orders keep coming for both
// establishments. Once the faults stop, the shell holds every order of Bastille once and none of
// Canal, the sandbox holds no stray request, and a restart that lost the sessions ends as the
// program says it does: the live band names the refused session, the shell stays.
//
// About 30 s here; `scripts/soak MINUTES` sets P4V_SOAK_SECONDS, a stall past the 20 s read
// limit, and prints the memory and the request rate. The day of service it runs (orders closed,
// the sandbox's store kept to a window) is in tools/sandbox/README.md, "The soak".
#include "e2e/e2e_fixture.h"

#include <cstdio>
#include <deque>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

namespace p4v::test {
namespace {

namespace json = boost::json;

// Resident memory of this process in KiB (Linux), 0 when unknown.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// ", heap in use N KiB" (glibc's allocator; empty under a sanitizer's or another one): with the
// RSS, it tells live memory from pages the allocator keeps.
std::string heapInUse()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    return ", heap in use " + std::to_string(mallinfo2().uordblks / 1024) + " KiB";
#else
    return {};
#endif
}

// The live data loads the newest 200 orders of the business day.
constexpr qsizetype kLiveOrdersPage = 200;
// A day of service, compressed: an order goes to the kitchen as it comes in, is ready a little
// later and closed a little after that, so the open orders (kitchen, deliveries, platform cards)
// stay at a service's size. The orders of the day live in the server's database, outside the
// program; the sandbox standing in for it here keeps each establishment's newest kKeptOrders
// (more than the live data's page, so the program sees the same day), or its store would be
// counted as the program's memory. The soak starts with that many closed orders of earlier in
// the day, so its lists are full from the first minute.
constexpr qsizetype kKeptOrders = 250;
constexpr qint64 kReadyAfterMs = 10000;
constexpr qint64 kClosedAfterMs = 25000;

class FaultSoak : public EndToEndTest {
protected:
    // A read-only property of the shell's live data.
    QVariant liveData(const char *name) const
    {
        QWidget *shell = shown("HomeShell");
        QObject *data = shell ? shell->findChild<QObject *>(QStringLiteral("shellLiveData")) : nullptr;
        return data ? data->property(name) : QVariant();
    }

    // The ids of the live data as it holds them (unsorted, duplicates kept).
    QList<qint64> heldIds() const { return liveData("orderIds").value<QList<qint64>>(); }
    qint64 selectedOrderId() const { return liveData("selectedOrderId").toLongLong(); }

    // The newest page of Bastille's orders in the sandbox, sorted.
    QList<qint64> expectedIds()
    {
        QList<qint64> ids;
        const QList<const sandbox::StoredOrder *> orders = sandbox.restaurant().ordersOf(1); // newest first
        for (qsizetype i = 0; i < std::min<qsizetype>(orders.size(), kLiveOrdersPage); ++i)
            ids.append(orders[i]->id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The sandbox forgets the closed orders past an establishment's newest kKeptOrders, never the
    // one the program has open.
    void keepNewest(int entreprise)
    {
        const QList<const sandbox::StoredOrder *> orders = sandbox.restaurant().ordersOf(entreprise);
        const qint64 open = selectedOrderId();
        QList<int> old;
        for (qsizetype i = kKeptOrders; i < orders.size(); ++i)
            if (orders[i]->id != open && sandbox::statusOf(*orders[i]) == 1)
                old.append(orders[i]->id);
        for (const int id : std::as_const(old))
            if (const sandbox::StoredOrder *order = sandbox.restaurant().order(entreprise, id))
                sandbox.restaurant().removeOrder(*order);
    }

    qint64 inject(int entreprise, int serial, int status = -1)
    {
        static const char *const channels[] = {"web", "uber", "counter", "deliveroo"};
        // Article 1 is Bastille's, 21 Canal's.
        json::object order = json::parse(entreprise == 1 ? R"({"items":[{"article_id":1,"quantity":1}]})"
                                                         : R"({"items":[{"article_id":21,"quantity":2}]})")
                                 .as_object();
        order["entreprise"] = entreprise;
        order["channel"] = channels[serial % 4];
        if (status >= 0)
            order["status_code"] = status;
        QString error;
        const std::optional<json::object> added = sandbox.injectOrder(order, &error);
        EXPECT_TRUE(added) << error.toStdString();
        return added ? added->at("id").to_number<qint64>() : 0;
    }
};

TEST_F(FaultSoak, OrdersSurviveTheFaultsAndTheLoopReturnsToIdle)
{
    const int longSeconds = qEnvironmentVariableIntValue("P4V_SOAK_SECONDS");
    const bool soak = longSeconds > 0;
    const int seconds = soak ? longSeconds : 30;
    qint64 answered = 0;
    QObject::connect(&sandbox, &sandbox::SandboxServer::requestAnswered, &sandbox,
                     [&answered](const QByteArray &, const QString &, int) { ++answered; });

    // Earlier in the day: each establishment's kept orders, closed.
    for (int entreprise : {1, 2})
        for (qsizetype i = 0; i < kKeptOrders; ++i)
            ASSERT_NE(inject(entreprise, int(i), 1), 0);

    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell", 8000));
    ASSERT_TRUE(waitFor([&] { return shellOrderIds() == expectedIds(); }, 20000));
    ASSERT_TRUE(waitFor([&] { return sandbox.events().waiterCount(1) + sandbox.events().listenerCount(1) > 0; }, 8000))
        << "the live loop never waited on the event channel";

    const qint64 rssStart = residentKiB();
    // The short run stalls less than the read limit so that it fits its time; the soak goes past it.
    sandbox::FaultInjector::Settings settings;
    settings.schedule = {20261218u, 0.3, true};
    settings.stallMs = soak ? 25000 : 4000;
    sandbox.faults().start(settings);

    QList<qint64> bastille;
    QSet<qint64> canal;
    struct Arrival {
        qint64 id = 0;
        qint64 atMs = 0;
    };
    std::deque<Arrival> cooking;
    std::deque<Arrival> ready;
    QElapsedTimer clock;
    clock.start();
    qint64 rssAfterFirstMinute = 0;
    qint64 minutesShown = 0;
    int serial = 0;
    while (clock.elapsed() < qint64(seconds) * 1000) {
        const int entreprise = serial % 3 == 2 ? 2 : 1;
        const qint64 id = inject(entreprise, serial);
        ASSERT_NE(id, 0);
        if (entreprise == 1)
            bastille.append(id);
        else
            canal.insert(id);
        cooking.push_back({id, clock.elapsed()});
        QString error;
        while (!cooking.empty() && clock.elapsed() - cooking.front().atMs >= kReadyAfterMs) {
            ASSERT_TRUE(sandbox.changeOrderState(int(cooking.front().id), 4, -1, &error)) << error.toStdString();
            ready.push_back(cooking.front());
            cooking.pop_front();
        }
        while (!ready.empty() && clock.elapsed() - ready.front().atMs >= kClosedAfterMs) {
            ASSERT_TRUE(sandbox.changeOrderState(int(ready.front().id), 1, -1, &error)) << error.toStdString();
            ready.pop_front();
        }
        keepNewest(entreprise);
        ++serial;
        QTest::qWait(250 + (serial * 37) % 400);
        ASSERT_NE(shown("HomeShell"), nullptr) << "the shell went during the faults";
        if (!rssAfterFirstMinute && clock.elapsed() >= 60000)
            rssAfterFirstMinute = residentKiB();
        if (soak && clock.elapsed() / 60000 > minutesShown) {
            minutesShown = clock.elapsed() / 60000;
            std::printf("soak: minute %lld, RSS %lld KiB%s, %lld orders in the sandbox\n",
                        static_cast<long long>(minutesShown), static_cast<long long>(residentKiB()), heapInUse().c_str(),
                        static_cast<long long>(sandbox.restaurant().ordersOf(1).size() + sandbox.restaurant().ordersOf(2).size()));
            std::fflush(stdout);
        }
    }
    const json::object report = sandbox.faults().report();
    sandbox.faults().stop();
    const double minutes = double(clock.elapsed()) / 60000.0;

    // Every order of Bastille once, none of Canal: the newest orders the sandbox holds for
    // Bastille, as many as the live data loads (its first page of 200).
    QElapsedTimer catchUp;
    catchUp.start();
    EXPECT_TRUE(waitFor([&] { return shellOrderIds() == expectedIds(); }, 45000))
        << "the shell holds " << shellOrderIds().size() << " orders, expected " << expectedIds().size();
    const qint64 catchUpMs = catchUp.elapsed();
    const QList<qint64> held = heldIds();
    EXPECT_EQ(QSet<qint64>(held.begin(), held.end()).size(), held.size()) << "an order is held twice";
    const QList<qint64> expected = expectedIds();
    for (const qint64 id : std::as_const(bastille))
        EXPECT_EQ(held.contains(id), expected.contains(id)) << "order " << id << " of Bastille";
    for (const qint64 id : held)
        EXPECT_FALSE(canal.contains(id)) << "order " << id << " of Canal is shown";

    // Back to idle: at most the one long poll waits, no stray connection (the client's pool
    // keeps up to six per host).
    EXPECT_TRUE(waitFor([&] { return sandbox.unansweredCount() <= 1 && sandbox.connectionCount() <= 6; }, 30000))
        << sandbox.unansweredCount() << " unanswered requests, " << sandbox.connectionCount() << " connections";

    const qint64 rssEnd = residentKiB();
    const std::string heapEnd = heapInUse();
    std::printf("soak: %.1f min, %d orders injected, %lld requests (%.0f per minute), faults %s\n", minutes, serial,
                static_cast<long long>(answered), double(answered) / std::max(minutes, 0.01),
                json::serialize(report).c_str());
    std::printf("soak: every order shown %lld ms after the faults stopped\n", static_cast<long long>(catchUpMs));
    std::printf("soak: RSS start %lld KiB, after the first minute %lld KiB, end %lld KiB%s\n",
                static_cast<long long>(rssStart), static_cast<long long>(rssAfterFirstMinute),
                static_cast<long long>(rssEnd), heapEnd.c_str());
    std::fflush(stdout);
    EXPECT_GT(report.at("requests").to_number<qint64>(), 0);
    // A long run holds its memory: the end within 10 % of the first minute's figure.
    if (soak && rssAfterFirstMinute > 0 && minutes >= 2) {
        EXPECT_LE(rssEnd, rssAfterFirstMinute * 11 / 10) << "resident memory grew during the soak";
    }

    // A restart that lost the sessions: the next event wait is refused with 401, and the program
    // says so in its live band; the shell and its stored session stay (it never logs out alone).
    QString error;
    ASSERT_TRUE(sandbox.restart(true, &error)) << error.toStdString();
    EXPECT_TRUE(waitFor([&] {
        QWidget *band = named(shown("HomeShell"), QStringLiteral("live-updates-band"));
        return band && labelShown(band, QStringLiteral("Session expirée ou invalide. Reconnectez-vous."));
    }, 45000)) << "the live band never named the refused session";
    EXPECT_NE(shown("HomeShell"), nullptr);
    EXPECT_EQ(shown("LoginPage"), nullptr);
}

} // namespace
} // namespace p4v::test
