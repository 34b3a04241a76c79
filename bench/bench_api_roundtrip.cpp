// One JSON call round trip on loopback through the client (headers, envelope, Boost.JSON
// decoding, limits) against the same GET made with a bare QNetworkAccessManager. The last
// benchmark reports the client's overhead as a ratio (target: at most 1.20).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include "api/mobile_api_client.h"
#include "bench_main.h"

namespace {

const QByteArray kBody = R"({"ok":true,"orders_count":12,"cursor":"c-4812","items":[{"id":1,"label":"Burger"},{"id":2,"label":"Frites"}]})";

// A keep-alive HTTP/1.1 server answering every request with the same JSON.
class LoopbackServer : public QObject {
public:
    // No port is given to listen, so the system picks a free one and base() reads it back.
    LoopbackServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so they are taken
            // until none is left.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Each connection has its own buffer, kept alive by the handler that captures it.
                // It is needed because TCP may deliver a request in pieces.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
                    *buffer += socket->readAll();
                    qsizetype end;
                    // A blank line ends a request, which holds for these GET calls since they have
                    // no body. Two requests in one read get two answers, and half a request stays
                    // in the buffer until the rest arrives.
                    while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                        buffer->remove(0, end + 4);
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                      + QByteArray::number(kBody.size()) + "\r\n\r\n" + kBody);
                    }
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// Created at the first call and then shared by all three benchmarks, so they talk to the same
// port.
LoopbackServer *server()
{
    static LoopbackServer instance;
    return &instance;
}

// The server lives in the same thread, so the local event loop drives both ends of the call; a
// wait that blocked the thread would leave the request unanswered.
void bareCall(QNetworkAccessManager &nam, const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    request.setRawHeader("authorization", "Bearer bench-token");
    QNetworkReply *reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    benchmark::DoNotOptimize(reply->readAll());
    // Without this the replies would stay with the manager until it is destroyed, one more for
    // each call.
    reply->deleteLater();
}

void clientCall(P4VMobileApiClient &client)
{
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        auto result = co_await client.request(QStringLiteral("GET"), QStringLiteral("/bench.php"));
        benchmark::DoNotOptimize(result.data);
        done = true;
        loop.quit();
    };
    auto task = run();
    // The coroutine may finish before run() returns. Its quit() would then have come before
    // exec(), and the loop would wait forever, so done is checked first.
    if (!done)
        loop.exec();
}

void BM_BareQNetworkAccessManager(benchmark::State &state)
{
    QNetworkAccessManager nam;
    const QUrl url(server()->base() + QStringLiteral("/bench.php"));
    for (auto _ : state)
        bareCall(nam, url);
}
BENCHMARK(BM_BareQNetworkAccessManager)->Unit(benchmark::kMicrosecond);

void BM_ClientJsonCall(benchmark::State &state)
{
    P4VMobileApiClient client(server()->base());
    client.restoreToken(QStringLiteral("bench-token"));
    for (auto _ : state)
        clientCall(client);
}
BENCHMARK(BM_ClientJsonCall)->Unit(benchmark::kMicrosecond);

// Interleaved rounds of both, so that machine noise hits both sides alike.
void BM_ClientOverheadRatio(benchmark::State &state)
{
    QNetworkAccessManager nam;
    const QUrl url(server()->base() + QStringLiteral("/bench.php"));
    P4VMobileApiClient client(server()->base());
    client.restoreToken(QStringLiteral("bench-token"));
    // One call of each kind before the clock is used keeps first-use costs, such as opening the
    // connection, out of the sums.
    bareCall(nam, url);
    clientCall(client);
    qint64 bareNs = 0, clientNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            clock.start();
            bareCall(nam, url);
            bareNs += clock.nsecsElapsed();
            clock.start();
            clientCall(client);
            clientNs += clock.nsecsElapsed();
        }
    }
    // The ratio is taken over the sums of 1,000 pairs (20 iterations of 50), not averaged pair by
    // pair: 230 ms against 200 ms gives 1.15. The test on zero avoids a division by zero.
    state.counters["ratio"] = bareNs > 0 ? double(clientNs) / double(bareNs) : 0.0;
}
BENCHMARK(BM_ClientOverheadRatio)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return p4vRunBenchmarks<QCoreApplication>(argc, argv);
}
