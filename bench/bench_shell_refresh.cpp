// From an "orders_changed" event answered on the order channel to the shell's orders list holding
// the new order, on loopback against the sandbox server running in this process. The reported
// time is what the path takes beyond the server's own answer: the path less a bare GET of the
// same orders list made at the same moment (target: under 16 ms, one frame).
#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <optional>

#include <boost/json.hpp>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "api/mobile_api_client.h"
#include "api/mobile_session.h"
#include "sandbox/sandbox_server.h"
#include "shell/live_data.h"
#include "bench_main.h"

namespace {

using p4v::sandbox::SandboxServer;

// Runs a coroutine to its end from ordinary code by spinning a local event loop. An exception is
// stored inside the coroutine and rethrown here, after the loop has ended, so the caller can catch
// it as if the call were synchronous.
template <typename T> T runTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto wrap = [&]() -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrap();
    // A task that finishes without suspending has already called quit, which does nothing to a
    // loop not yet running. Entering exec then would wait forever, hence the flag.
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

// Unlike the overload above, this one drops an exception: failure ends the wait just as success
// does.
void runTask(QCoro::Task<> task)
{
    bool done = false;
    QEventLoop loop;
    auto wrap = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
        }
        done = true;
        loop.quit();
    };
    auto running = wrap();
    if (!done)
        loop.exec();
}

// The condition is tested before each round of events and once more at the end, so one met during
// the last round still counts after the time is up.
bool waitUntil(const std::function<bool()> &cond, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return cond();
}

qint64 bareGet(QNetworkAccessManager &nam, const QUrl &url, const QString &token)
{
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    benchmark::DoNotOptimize(reply->readAll());
    const qint64 elapsed = clock.nsecsElapsed();
    reply->deleteLater();
    return elapsed;
}

void BM_ShellOrdersRefreshAfterEvent(benchmark::State &state)
{
    SandboxServer sandbox;
    QString error;
    // The second call runs only if the first succeeds, so error holds the message of the step that
    // failed.
    if (!sandbox.loadFixtures(SandboxServer::defaultDataDir(), &error) || !sandbox.listen(0, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    auto client = std::make_shared<P4VMobileApiClient>(sandbox.apiBaseUrl().toString());
    P4VMobileSession session;
    try {
        session = runTask(client->login(QStringLiteral("admin@maison-lumiere.test"), QStringLiteral("platevora-demo")));
    } catch (...) {
        state.SkipWithError("sign-in refused by the sandbox");
        return;
    }
    client->restoreToken(session.token);
    client->setEntreprise(session.entreprise);

    // It is given a bare pointer, so the client must outlive it; being declared later, it is
    // destroyed first.
    P4VShellLiveData live(client.get(), p4vClientDataSource(client.get()));
    runTask(live.refreshOrders(false));
    live.startOrdersRealtime();

    QUrl ordersUrl(sandbox.apiBaseUrl().toString() + QStringLiteral("/orders.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("200"));
    ordersUrl.setQuery(query);
    QNetworkAccessManager nam;
    bareGet(nam, ordersUrl, session.token); // connection warmed like the client's

    QElapsedTimer clock;
    qint64 publishedAt = -1;
    qint64 refreshedAt = -1;
    qint64 wanted = 0;
    QObject::connect(&sandbox.events(), &p4v::sandbox::EventHub::published, &live,
                     [&](int, const QString &) { publishedAt = clock.nsecsElapsed(); });
    QObject::connect(&live, &P4VShellLiveData::changed, &live, [&] {
        // Only the first change that shows the wanted order is stamped; later ones in the same
        // round leave the time alone.
        if (refreshedAt >= 0)
            return;
        for (const Order &order : live.orders()) {
            if (order.id == wanted) {
                refreshedAt = clock.nsecsElapsed();
                return;
            }
        }
    });

    const boost::json::object description =
        boost::json::parse(R"({"entreprise":1,"channel":"uber","items":[{"article_id":1,"quantity":2}]})").as_object();
    double pathNs = 0, serverNs = 0, worstBeyondNs = 0;
    int rounds = 0;
    for (auto _ : state) {
        // The loop is parked on the channel again (its previous round's reloads done).
        if (!waitUntil([&] { return sandbox.events().waiterCount(session.entreprise) > 0; })) {
            state.SkipWithError("the live-data loop does not wait on the event channel");
            break;
        }
        const qint64 server = bareGet(nam, ordersUrl, session.token);
        // The stamps are cleared after the GET because its event loop can still deliver changes.
        // Cleared earlier, a late one could be stamped against the previous round's id.
        publishedAt = refreshedAt = -1;
        clock.start();
        const auto injected = sandbox.injectOrder(description, &error);
        if (!injected) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        // The id must be stored before the wait below runs events, since the change handler
        // compares the orders with it.
        wanted = injected->at("id").to_number<qint64>();
        // A list that holds the order without a published event has no starting point, so that
        // round is refused as well.
        if (!waitUntil([&] { return refreshedAt >= 0; }) || publishedAt < 0) {
            state.SkipWithError("the new order never reached the shell's list");
            break;
        }
        const double path = double(refreshedAt - publishedAt);
        // With a path of 9 ms and a bare GET of 6 ms, 3 ms are reported, passed on as 0.003 s. A
        // path shorter than the GET counts as 0, never as a negative time.
        const double beyond = std::max(0.0, path - double(server));
        state.SetIterationTime(beyond / 1e9);
        pathNs += path;
        serverNs += double(server);
        worstBeyondNs = std::max(worstBeyondNs, beyond);
        ++rounds;
    }
    live.stopOrdersRealtime();
    // A failure in the first round leaves no rounds to divide by.
    if (rounds > 0) {
        state.counters["path_ms"] = pathNs / rounds / 1e6;
        state.counters["server_answer_ms"] = serverNs / rounds / 1e6;
        // This mean is not clamped, so it can fall below the reported time: rounds of 9 and 5 ms
        // against 6 ms each give 1 ms here and 1.5 ms there.
        state.counters["beyond_server_ms"] = (pathNs - serverNs) / rounds / 1e6;
        state.counters["worst_beyond_ms"] = worstBeyondNs / 1e6;
    }
}
// Manual time makes the library use the value set in each round instead of its own clock. Each
// round adds an order to the sandbox, so the fixed count also limits how far the list grows.
BENCHMARK(BM_ShellOrdersRefreshAfterEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char **argv)
{
    return p4vRunBenchmarks<QApplication>(argc, argv);
}
