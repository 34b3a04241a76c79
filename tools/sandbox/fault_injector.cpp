/*
 * Decides from a seeded generator whether an API request meets a fault, and carries that fault
 * out. The schedule only draws; the injector turns the draw into a cut body, an error status, a
 * held reply, garbage, or an action on the server. When intercept returns true the request is
 * taken and the routes must leave it alone; false lets it go on, even after the WebSockets were
 * closed. Starting a run first stops the earlier one, and stalled replies stay in a list until
 * their timer or a stop drops them.
 */
#include "sandbox/fault_injector.h"

#include <algorithm>

#include <QTimer>

#include "sandbox/route_helpers.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

// These names are the keys of the report. The switch has no default, so compilers can warn when a
// new kind lacks a name; the last return covers values outside the enum.
const char *faultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::None: return "none";
    case FaultKind::Cut: return "cut";
    case FaultKind::Status500: return "status_500";
    case FaultKind::Status502: return "status_502";
    case FaultKind::Status503: return "status_503";
    case FaultKind::Stall: return "stall";
    case FaultKind::Garbage: return "garbage";
    case FaultKind::CloseSockets: return "close_websockets";
    case FaultKind::Unauthorized: return "unauthorized";
    case FaultKind::Restart: return "restart";
    }
    return "none";
}

FaultSchedule::FaultSchedule(Settings settings) : m_settings(settings), m_random(settings.seed) {}

FaultKind FaultSchedule::next(bool eventStream)
{
    // Always two draws per request, so the sequence does not depend on which paths were asked.
    const double roll = std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
    const int pick = std::uniform_int_distribution<int>(0, 99)(m_random);
    // With a rate of 0.3, a roll of 0.42 passes the request through, while 0.1 goes on to the
    // weights; a rate of 0 never gives a fault.
    if (roll >= m_settings.rate)
        return FaultKind::None;
    // Weights out of 100: cut 20, 500/502/503 10 each, stall 8, garbage 20, close sockets 10,
    // 401 5, restart 7.
    if (pick < 20)
        return FaultKind::Cut;
    // The bounds are running totals of the weights: a pick of 34 is past 20 and 30 but under 40,
    // so it gives a 502.
    if (pick < 30)
        return FaultKind::Status500;
    if (pick < 40)
        return FaultKind::Status502;
    if (pick < 50)
        return FaultKind::Status503;
    if (pick < 58)
        return FaultKind::Stall;
    // Off the event stream this share becomes more cuts, which brings them to 40 of 100 there.
    if (pick < 78)
        return eventStream ? FaultKind::Garbage : FaultKind::Cut;
    if (pick < 88)
        return FaultKind::CloseSockets;
    if (pick < 93) {
        // A 401 that may not be given turns into a 503, so the share of faulty requests stays the
        // same. A pick on the event stream does not use up the single 401.
        if (eventStream || m_unauthorizedSent)
            return FaultKind::Status503;
        m_unauthorizedSent = true;
        return FaultKind::Unauthorized;
    }
    return m_settings.restarts ? FaultKind::Restart : FaultKind::Status502;
}

// One pass adds one shape, and some shapes span several lines, so the output can hold more lines
// than asked for. Zero or less gives an empty array.
QByteArray FaultSchedule::garbage(int lines)
{
    static const char *const shapes[] = {
        "event: orders_changed\ndata: {\"cursor\":",
        "data: {\"cursor\": [1, 2, {\"x\": null}]}",
        "event:\ndata:",
        "event: \xff\xfe bad\ndata: \x01\x02",
        "data: {\"cursor\":\"999999999999999999999999\",\"entreprise\":\"x\"}",
        ": a comment line",
        "event: snapshot\ndata: null",
        "retry: -5\nid: \x7f",
        "data: {\"order_id\": 1e999, \"reason\": 12}",
        "\r\r\n\n",
    };
    QByteArray out;
    for (int i = 0; i < lines; ++i) {
        const int index = std::uniform_int_distribution<int>(0, int(std::size(shapes)) - 1)(m_random);
        out += shapes[index];
        // Tied to the position of the invalid-bytes shape in the table, so reordering the table
        // means changing this index. The length is explicit because the bytes begin with a NUL,
        // which would end a C string at once.
        if (index == 3)
            out += QByteArray("\x00\xff", 2);
        out += '\n';
        // About one pass in ten adds a line of 4096 characters, to try the reader's handling of
        // long lines.
        if (std::uniform_int_distribution<int>(0, 9)(m_random) == 0)
            out += QByteArray(4096, 'z') + '\n';
    }
    return out;
}

FaultInjector::FaultInjector(SandboxServer &server, QObject *parent) : QObject(parent), m_server(server) {}

FaultInjector::~FaultInjector()
{
    for (const Stalled &stalled : m_stalled)
        delete stalled.timer;
}

// Counts and draws begin afresh, so equal settings start from the same generator state. A pending
// one-time 401 is not cleared.
void FaultInjector::start(const Settings &settings)
{
    stop();
    m_settings = settings;
    m_settings.stallMs = std::clamp(m_settings.stallMs, 0, 120000);
    m_settings.schedule.rate = std::clamp(m_settings.schedule.rate, 0.0, 1.0);
    m_schedule = std::make_unique<FaultSchedule>(m_settings.schedule);
    m_counts.fill(0);
    m_requests = 0;
}

void FaultInjector::stop()
{
    m_schedule.reset();
    // Taken out of the member before any drop, so code run by a drop finds no stalled entries
    // left.
    const std::vector<Stalled> stalled = std::move(m_stalled);
    m_stalled.clear();
    for (const Stalled &entry : stalled) {
        delete entry.timer;
        entry.reply->drop();
    }
}

void FaultInjector::release(QTimer *timer)
{
    const auto found = std::find_if(m_stalled.begin(), m_stalled.end(), [timer](const Stalled &s) { return s.timer == timer; });
    if (found == m_stalled.end())
        return;
    const std::shared_ptr<HttpReply> reply = found->reply;
    m_stalled.erase(found);
    // Deleted later because this runs inside the timer's own timeout signal.
    timer->deleteLater();
    reply->drop();
}

bool FaultInjector::intercept(const HttpRequest &request, const std::shared_ptr<HttpReply> &reply)
{
    // The added slash keeps out paths that merely begin with the same letters as the base path.
    const QString api = QLatin1String(SandboxServer::apiBasePath) + QLatin1Char('/');
    if (!request.path.startsWith(api))
        return false;
    // Tested before the schedule, so it works with no run active. It adds to the 401 count but not
    // to the request count.
    if (m_unauthorizedOnce) {
        m_unauthorizedOnce = false;
        ++m_counts[int(FaultKind::Unauthorized)];
        reply->send(unauthorized());
        return true;
    }
    if (!m_schedule)
        return false;
    ++m_requests;
    const bool eventStream = request.path.endsWith(QLatin1String("/orders_events.php"));
    const FaultKind kind = m_schedule->next(eventStream);
    ++m_counts[int(kind)];
    switch (kind) {
    case FaultKind::None:
        return false;
    case FaultKind::Cut: {
        // A body long enough to be cut in the middle of a JSON value.
        const HttpResponse full = HttpResponse::json(R"({"ok":true,"orders":[{"id":1,"reference":"coupé au milieu"}],"total":1})");
        reply->sendCut(full);
        return true;
    }
    case FaultKind::Status500:
        reply->send(envelope(500, "server_error", QStringLiteral("Erreur interne (panne simulée).")));
        return true;
    case FaultKind::Status502:
        reply->send(HttpResponse{502, QByteArrayLiteral("<html><body>Bad Gateway</body></html>"), "text/html", {}});
        return true;
    case FaultKind::Status503:
        reply->send(HttpResponse{503, QByteArray(), "text/plain", {{"Retry-After", "1"}}});
        return true;
    // Nothing is sent; the stored pointer keeps the reply alive until release or stop drops it. A
    // stall of 0 ends on a following pass of the event loop.
    case FaultKind::Stall: {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, timer] { release(timer); });
        timer->start(m_settings.stallMs);
        m_stalled.push_back({reply, timer});
        return true;
    }
    case FaultKind::Garbage: {
        HttpResponse response;
        response.contentType = "text/event-stream; charset=utf-8";
        response.body = m_schedule->garbage(6);
        reply->send(response);
        return true;
    }
    // The fault hits the listeners, not this request, which still gets its normal answer from the
    // routes.
    case FaultKind::CloseSockets:
        m_server.events().closeListeners();
        return false;
    case FaultKind::Unauthorized:
        reply->send(unauthorized());
        return true;
    case FaultKind::Restart:
        // After this call: the restart closes the connection this request came on.
        QTimer::singleShot(0, &m_server, [server = &m_server] { server->restart(false); });
        return true;
    }
    return false;
}

json::object FaultInjector::report() const
{
    json::object counts;
    // Starts at 1 to leave out None, whose count is of requests that passed untouched. The loop
    // needs kFaultKindCount to match the enum.
    for (int i = 1; i < kFaultKindCount; ++i)
        counts[faultName(FaultKind(i))] = m_counts[i];
    json::object out;
    out["active"] = active();
    out["seed"] = m_settings.schedule.seed;
    out["rate"] = m_settings.schedule.rate;
    out["stall_ms"] = m_settings.stallMs;
    out["requests"] = m_requests;
    out["injected"] = std::move(counts);
    // Replies held at this moment, unlike the stall count above, which covers the whole run.
    out["stalled"] = m_stalled.size();
    return out;
}

} // namespace p4v::sandbox
