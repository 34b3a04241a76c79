#pragma once
// Faults for soak tests: while on, the requests of the mobile API meet, on a fixed schedule drawn
// from a seed, the troubles of a real network and server: a connection dropped in the middle of
// a body, 500/502/503, an answer stalled past the client's read limits, garbage lines on the
// event stream, the orders WebSockets closed, a 401 once, and a restart (connections and event
// cursors lost; the sessions too when asked). The control routes under "/__sandbox/faults" drive it.

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "sandbox/http_server.h"
#include "sandbox/json_values.h"

class QTimer;

namespace p4v::sandbox {

enum class FaultKind { None, Cut, Status500, Status502, Status503, Stall, Garbage, CloseSockets, Unauthorized, Restart };
inline constexpr int kFaultKindCount = 10;

const char *faultName(FaultKind kind);

// The schedule alone: which fault the next request meets. Pure, so a seed always gives the same
// sequence of draws.
class FaultSchedule {
public:
    struct Settings {
        std::uint32_t seed = 1;
        double rate = 0.3;         // share of requests that meet a fault
        bool restarts = true;      // restarts are drawn too (sessions kept)
    };

    explicit FaultSchedule(Settings settings);

    // The fault for a request; eventStream tells the long poll of the event channel apart. The
    // event stream never meets the 401 (it ends the program's live loop for good by design) and
    // only it meets garbage lines; one 401 in a schedule.
    FaultKind next(bool eventStream);

    // `lines` lines of garbage in event-stream form, from the same draws.
    QByteArray garbage(int lines);

private:
    Settings m_settings;
    std::mt19937 m_random;
    bool m_unauthorizedSent = false;
};

class SandboxServer;

class FaultInjector : public QObject {
    Q_OBJECT
public:
    struct Settings {
        FaultSchedule::Settings schedule;
        int stallMs = 25000; // past the client's 20 s read limit
    };

    FaultInjector(SandboxServer &server, QObject *parent = nullptr);
    ~FaultInjector() override;

    void start(const Settings &settings);
    // Stops the schedule; stalled answers are dropped (their connections close).
    void stop();
    bool active() const { return m_schedule != nullptr; }

    // Answers the request when it meets a fault (true), else leaves it to the routes.
    bool intercept(const HttpRequest &request, const std::shared_ptr<HttpReply> &reply);

    // The next API request answers 401 once (any path, the event stream too).
    void unauthorizedOnce() { m_unauthorizedOnce = true; }

    // What was injected so far, by fault name, plus the settings in use.
    json::object report() const;

private:
    struct Stalled {
        std::shared_ptr<HttpReply> reply;
        QTimer *timer = nullptr;
    };
    void release(QTimer *timer);

    SandboxServer &m_server;
    Settings m_settings;
    std::unique_ptr<FaultSchedule> m_schedule;
    std::vector<Stalled> m_stalled;
    std::array<qint64, kFaultKindCount> m_counts{};
    qint64 m_requests = 0;
    bool m_unauthorizedOnce = false;
};

} // namespace p4v::sandbox
