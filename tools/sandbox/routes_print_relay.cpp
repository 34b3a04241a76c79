// The print relay: the agents' WebSocket and the control commands that send or resend a job to an
// agent. The relay proof is an action of the printer directory (routes_printers.cpp).
#include "sandbox/print_relay_hub.h"
#include "sandbox/restaurant.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

void sendJob(PrintRelayHub &hub, const RouteCall &call, bool again)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    QString error;
    const std::optional<PrintRelayHub::Job> job
        = again ? hub.redeliver(textOf(member(*body, "job_id")), &error) : hub.sendJob(*body, &error);
    if (!job)
        return call.reply->send(notFound(error));
    json::object out;
    out["job"] = PrintRelayHub::jobJson(*job);
    call.reply->send(ok(std::move(out)));
}

} // namespace

void registerPrintRelayRoutes(RouteTable &routes, SandboxServer &server)
{
    auto *hub = new PrintRelayHub(server);
    server.addWebSocketRoute(QLatin1String(PrintRelayHub::socketPath), [hub](QWebSocket *socket) { hub->accept(socket); });
    routes.add("GET", QStringLiteral("/__sandbox/print-relay"), RouteAccess::Open,
               [hub](const RouteCall &call) { call.reply->send(ok(hub->state())); });
    routes.add("POST", QStringLiteral("/__sandbox/print-relay/jobs"), RouteAccess::Open,
               [hub](const RouteCall &call) { sendJob(*hub, call, false); });
    routes.add("POST", QStringLiteral("/__sandbox/print-relay/jobs/redeliver"), RouteAccess::Open,
               [hub](const RouteCall &call) { sendJob(*hub, call, true); });
}

} // namespace p4v::sandbox
