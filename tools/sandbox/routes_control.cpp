// The control surface under "/__sandbox/" for tests and demos (no session: the server only
// listens on 127.0.0.1).
#include <QTimer>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Builds the snapshot from live values at the moment of the call. waiting_polls and websockets
// show how many clients are attached to an establishment, so a test can check that its client is
// listening before it injects an order.
void state(SandboxServer &server, const Reply &reply)
{
    json::array establishments;
    for (const Establishment &est : server.restaurant().establishments()) {
        json::object entry;
        entry["id"] = est.id;
        entry["name"] = jsonString(est.name);
        entry["cursor"] = jsonString(server.events().cursor(est.id));
        entry["orders"] = server.restaurant().ordersOf(est.id).size();
        entry["waiting_polls"] = server.events().waiterCount(est.id);
        entry["websockets"] = server.events().listenerCount(est.id);
        establishments.push_back(std::move(entry));
    }
    json::object out;
    out["api_base_url"] = jsonString(server.apiBaseUrl().toString());
    out["data_dir"] = jsonString(server.restaurant().dataDir());
    out["establishments"] = std::move(establishments);
    reply->send(ok(std::move(out)));
}

void addOrder(SandboxServer &server, const HttpRequest &request, const Reply &reply)
{
    // jsonBody gets the reply so that it can answer a bad body itself. An empty result therefore
    // just ends the handler, and sending again here would answer twice. The other POST handlers
    // that read a body follow the same rule.
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    QString error;
    std::optional<json::object> order = server.injectOrder(*body, &error);
    if (!order)
        return reply->send(invalid(error));
    json::object out;
    out["order"] = std::move(*order);
    reply->send(ok(std::move(out)));
}

// Moves an order's status, its preparation status or both. An absent field goes down as -1:
// {"order_id": 7, "status": 3} becomes changeOrderState(7, 3, -1).
void changeState(SandboxServer &server, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    const std::optional<qint64> status = intOf(member(*body, "status"));
    const std::optional<qint64> preparation = intOf(member(*body, "status_preparation"));
    if (!status && !preparation)
        return reply->send(invalid(QStringLiteral("Indiquez \"status\" et/ou \"status_preparation\".")));
    // The ranges are tested before the casts to int below. They also keep a client from sending
    // -1, which stands for an absent field in the call that follows.
    if ((status && (*status < 0 || *status > 10)) || (preparation && (*preparation < 0 || *preparation > 2)))
        return reply->send(invalid(QStringLiteral("Statut invalide.")));
    QString error;
    std::optional<json::object> order = server.changeOrderState(int(intOf(member(*body, "order_id")).value_or(0)),
                                                                int(status.value_or(-1)), int(preparation.value_or(-1)), &error);
    // The kind of failure is told apart by the message text alone. This literal must stay
    // identical to the one changeOrderState sets for an unknown order, or the answer changes from
    // not found to invalid.
    if (!order)
        return reply->send(error == QLatin1String("Commande introuvable.") ? notFound(error) : invalid(error));
    json::object out;
    out["order"] = std::move(*order);
    reply->send(ok(std::move(out)));
}

// {"required": true} makes the establishments' summary wait for the e-mail confirmation.
void verification(SandboxServer &server, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    // The value must be a real JSON boolean. An absent key, 1 or "true" is refused before the
    // server's setting is touched.
    const json::value *required = member(*body, "required");
    if (!required || !required->is_bool())
        return reply->send(invalid(QStringLiteral("Indiquez \"required\" (true ou false).")));
    server.setVerificationRequired(required->get_bool());
    json::object out;
    out["verification_required"] = server.verificationRequired();
    reply->send(ok(std::move(out)));
}

// A failed reload answers 500 and carries the loader's own message, so whoever edits the fixtures
// sees what was rejected.
void reload(SandboxServer &server, const Reply &reply)
{
    QString error;
    if (!server.reloadFixtures(&error))
        return reply->send(envelope(500, "fixtures_invalid", error));
    reply->send(ok({}));
}

// Joins the injector's own report with two counters held by the server. The fault routes that
// answer with a report share it, so a client reads one shape whether it asks, starts or stops.
json::object faultsReport(SandboxServer &server)
{
    json::object out = server.faults().report();
    out["connections"] = server.connectionCount();
    out["unanswered"] = server.unansweredCount();
    return out;
}

// {"active": true, "seed", "rate", "stall_ms", "restarts"} starts the schedule (again from its
// seed); {"active": false} stops it.
void faults(SandboxServer &server, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    const json::value *active = member(*body, "active");
    if (!active || !active->is_bool())
        return reply->send(invalid(QStringLiteral("Indiquez \"active\" (true ou false).")));
    // Stopping needs no other field, so seed, rate and the rest are not even validated on this
    // path.
    if (!active->get_bool()) {
        server.faults().stop();
        return reply->send(ok(faultsReport(server)));
    }
    FaultInjector::Settings settings;
    const std::optional<qint64> seed = intOf(member(*body, "seed"));
    // An absent key takes the default, while a key that is present but unreadable leaves the
    // optional empty and is refused below. Without the outer test, a mistyped rate would quietly
    // run at 0.3.
    const std::optional<double> rate = member(*body, "rate") ? doubleOf(member(*body, "rate")) : std::optional<double>(0.3);
    const std::optional<qint64> stall = member(*body, "stall_ms") ? intOf(member(*body, "stall_ms")) : std::optional<qint64>(25000);
    const json::value *restarts = member(*body, "restarts");
    // The emptiness tests come before the dereferences. The seed may be missing, but a given one
    // must fit the 32 bits it is cast to: 4294967295 passes and 4294967296 is refused.
    if ((member(*body, "seed") && (!seed || *seed < 0 || *seed > 0xffffffffLL)) || !rate || *rate < 0 || *rate > 1 || !stall
        || *stall < 0 || *stall > 120000 || (restarts && !restarts->is_bool()))
        return reply->send(invalid(QStringLiteral("Réglages de pannes invalides.")));
    settings.schedule.seed = std::uint32_t(seed.value_or(1));
    settings.schedule.rate = *rate;
    settings.schedule.restarts = restarts ? restarts->get_bool() : true;
    settings.stallMs = int(*stall);
    // Reached once the whole request is valid, so a refused one leaves a running schedule as it
    // was. The report is taken after the start and describes the new schedule.
    server.faults().start(settings);
    reply->send(ok(faultsReport(server)));
}

void unauthorizedOnce(SandboxServer &server, const Reply &reply)
{
    server.faults().unauthorizedOnce();
    reply->send(ok(faultsReport(server)));
}

// {"sessions_lost": bool}: answered first, then the server restarts (this connection closes too).
void restart(SandboxServer &server, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    const json::value *lost = member(*body, "sessions_lost");
    if (lost && !lost->is_bool())
        return reply->send(invalid(QStringLiteral("Indiquez \"sessions_lost\" (true ou false).")));
    // An absent key means false: the sessions are kept unless their loss is asked for.
    const bool sessionsLost = lost && lost->get_bool();
    // The restart runs from a timer, after this handler has returned, hence the copy of
    // sessionsLost in the lambda. Passing the server as the timer's context drops the call if the
    // server is destroyed within the 100 ms.
    reply->send(ok({}));
    // Once the answer has left.
    QTimer::singleShot(100, &server, [&server, sessionsLost] { server.restart(sessionsLost); });
}

} // namespace

// The handlers hold the server by reference, so it must outlive the route table. The loop variable
// path is not captured, which lets the three spellings of the state route share one handler.
void registerControlRoutes(RouteTable &routes, SandboxServer &server)
{
    for (const char *path : {"/__sandbox", "/__sandbox/", "/__sandbox/state"})
        routes.add("GET", QLatin1String(path), RouteAccess::Open, [&server](const RouteCall &call) { state(server, call.reply); });
    routes.add("POST", QStringLiteral("/__sandbox/orders"), RouteAccess::Open,
               [&server](const RouteCall &call) { addOrder(server, call.request, call.reply); });
    routes.add("POST", QStringLiteral("/__sandbox/orders/state"), RouteAccess::Open,
               [&server](const RouteCall &call) { changeState(server, call.request, call.reply); });
    routes.add("POST", QStringLiteral("/__sandbox/verification"), RouteAccess::Open,
               [&server](const RouteCall &call) { verification(server, call.request, call.reply); });
    routes.add("GET", QStringLiteral("/__sandbox/faults"), RouteAccess::Open,
               [&server](const RouteCall &call) { call.reply->send(ok(faultsReport(server))); });
    routes.add("POST", QStringLiteral("/__sandbox/faults"), RouteAccess::Open,
               [&server](const RouteCall &call) { faults(server, call.request, call.reply); });
    routes.add("POST", QStringLiteral("/__sandbox/faults/unauthorized"), RouteAccess::Open,
               [&server](const RouteCall &call) { unauthorizedOnce(server, call.reply); });
    routes.add("POST", QStringLiteral("/__sandbox/faults/restart"), RouteAccess::Open,
               [&server](const RouteCall &call) { restart(server, call.request, call.reply); });
    routes.add("POST", QStringLiteral("/__sandbox/reload"), RouteAccess::Open,
               [&server](const RouteCall &call) { reload(server, call.reply); });
}

} // namespace p4v::sandbox
