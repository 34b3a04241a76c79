// The multi-establishment page with 20 establishments of seven figures each: the summary answer
// read into what the cards show (figures, trends, rows, live ids), and a refresh on loopback
// against a server that answers at once (the page's own time: request, reading, new cards).
// Aim: one frame (16 ms) for the refresh.
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <QApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "api/mobile_api_client.h"
#include "core/readers.h"
#include "customers/multi_restaurant_rules.h"
#include "customers/multi_restaurant_tab.h"
#include "bench_main.h"

namespace {

using namespace p4v::establishments;

// Builds the answer both benchmarks use, as text rather than as a JSON object, so that parsing or
// sending it starts from what a server would deliver. The realtime flag goes on every
// establishment alike: either all 20 are live or none is.
std::string summaryText(bool realtime)
{
    boost::json::array establishments;
    for (int i = 0; i < 20; ++i) {
        boost::json::array metrics;
        // keys and formats are read with the same index, so the two arrays must keep the same
        // order and at least the seven entries the loop below walks.
        const char *keys[] = {"orders", "revenue", "average_basket", "losses", "loss_score", "covers", "margin"};
        const char *formats[] = {"count", "money", "money", "money", "percent", "count", "percent"};
        // Each figure differs a little from the next. For i = 2 and m = 4 the key is loss_score,
        // the value 2 * 13.37 + 4 = 30.74, the format percent, the trend "down" (4 % 3 is 1) and
        // its percentage the text "12".
        for (int m = 0; m < 7; ++m)
            metrics.push_back(boost::json::object{{"key", keys[m]}, {"label", std::string("Figure ") + keys[m]},
                                                  {"value", i * 13.37 + m}, {"format", formats[m]},
                                                  {"trend_class", m % 3 == 0 ? "up" : (m % 3 == 1 ? "down" : "flat")},
                                                  {"trend_pct", std::to_string(m * 3)}});
        establishments.push_back(boost::json::object{{"id", i + 1},
                                                     {"name", "Établissement " + std::to_string(i + 1)},
                                                     {"address", std::to_string(i + 1) + " rue du Faubourg"},
                                                     {"realtime", realtime},
                                                     {"caisse_open", i % 2 == 0},
                                                     {"metrics", std::move(metrics)}});
    }
    return boost::json::serialize(boost::json::object{{"ok", true}, {"verification_required", false},
                                                      {"establishments", std::move(establishments)}});
}

void BM_SummaryAnswerToCards(benchmark::State &state)
{
    // Built before the loop, so writing the JSON is not part of the measured time.
    const std::string text = summaryText(true);
    for (auto _ : state) {
        const boost::json::value answer = boost::json::parse(text);
        const auto summaries = p4vMapList(p4vMember(answer.as_object(), "establishments"));
        // Sums the lengths of everything produced below. The total has no meaning of its own; it
        // makes each result count, so the compiler cannot drop the calls that made it.
        std::size_t shown = liveIds(summaries).size();
        for (const boost::json::object &summary : summaries) {
            const auto [first, second] = metricRows(p4vMapList(p4vMember(summary, "metrics")));
            // Goes through the two rows by address, so neither list is copied just to be looped
            // over.
            for (const auto *row : {&first, &second}) {
                for (const boost::json::object &metric : *row) {
                    shown += metricValueText(p4vDouble(p4vMember(metric, "value")), p4vString(p4vMember(metric, "format"))).size();
                    shown += metricTrendText(p4vString(p4vMember(metric, "trend_class")), p4vString(p4vMember(metric, "trend_pct"))).size();
                    // The tone has no length to add, so its numeric value goes into the total
                    // instead.
                    shown += int(metricTrendTone(p4vString(p4vMember(metric, "key")), p4vString(p4vMember(metric, "trend_class"))));
                }
            }
        }
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_SummaryAnswerToCards)->Unit(benchmark::kMicrosecond);

// A loopback server that answers every request with the same summary at once.
class SummaryServer : public QTcpServer {
public:
    explicit SummaryServer(QByteArray body) : m_body(std::move(body))
    {
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The
        // benchmark asks for the chosen one with serverPort() once the constructor is done.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Several connections may be waiting when the signal arrives, so they are taken until
            // nextPendingConnection() returns null.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // TCP may deliver a request in pieces or two at once, so the bytes are
                    // gathered per socket until the blank line that ends the headers is there.
                    m_pending[socket] += socket->readAll();
                    // One request at a time per connection, without a body (GET).
                    while (m_pending[socket].contains("\r\n\r\n")) {
                        // Removes the request up to and including its blank line, the 4 being the
                        // length of that marker. Bytes after it belong to the next request and
                        // stay, and the loop then looks at them.
                        m_pending[socket].remove(0, m_pending[socket].indexOf("\r\n\r\n") + 4);
                        // The connection is kept open, so Content-Length is what tells the client
                        // where the answer ends. It counts UTF-8 bytes, not letters: the "É" of a
                        // name counts as two.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                      + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    }
                });
                // The entry is removed before the socket goes, so no dead pointer stays as a key.
                // deleteLater() is needed because this runs inside a signal of that same socket.
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_pending.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    ~SummaryServer() override
    {
        // The sockets go with the server, after m_pending: they must not reach it any more.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->disconnect();
    }

private:
    QByteArray m_body;
    // Bytes received from each open connection and not yet answered; at most an unfinished request
    // once readyRead has been handled.
    QHash<QTcpSocket *, QByteArray> m_pending;
};

void BM_SummaryRefreshOnLoopback(benchmark::State &state)
{
    // Not live: no change streams, only the refresh is measured.
    SummaryServer server(QByteArray::fromStdString(summaryText(false)));
    // The server already listens here, so its port is known. Being declared first, it is also
    // destroyed last, after the page and the client that talk to it.
    auto client = std::make_shared<P4VMobileApiClient>(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    client->restoreToken(QStringLiteral("bench"));
    MultiRestaurantTab page(client, {});
    page.resize(1280, 800);
    page.show();
    // Runs the event loop until the page has finished its refresh. Server and page share this
    // thread, so without a running loop the request would never be answered.
    const auto settle = [&page] {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!page.refreshing())
                loop.quit();
        });
        // An interval of 0 fires whenever the loop has handled its waiting events, so the end of a
        // refresh is noticed with next to no delay added to the measured time.
        poll.start(0);
        loop.exec();
    };
    // Lets a load already under way finish first, so that it does not count in the first measured
    // refresh.
    settle();
    for (auto _ : state) {
        page.refresh();
        settle();
        benchmark::DoNotOptimize(page.cards().size());
    }
    // The 20 is the number of establishments summaryText() writes; change both together. Without
    // this check, failed requests would show up as a very fast refresh.
    if (page.cards().size() != 20)
        state.SkipWithError("the cards did not load");
}
BENCHMARK(BM_SummaryRefreshOnLoopback)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return p4vRunBenchmarks<QApplication>(argc, argv, p4vLoadBenchAssets);
}
