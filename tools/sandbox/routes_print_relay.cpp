// The print relay: the relay proof of the printer directory (the action "printer_directory" of
// "/settings.php"), the agents' WebSocket and the control commands that send or resend a job to an agent.
#include "sandbox/print_relay_hub.h"
#include "sandbox/restaurant.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

void printerDirectory(SandboxServer &server, PrintRelayHub &hub, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    const json::object data = objectOf(member(*body, "data"));
    if (textOf(member(data, "action")) != QLatin1String("relay_connect"))
        return call.reply->send(invalid(QStringLiteral("Action non prise en charge par le bac à sable.")));
    const User *user = server.restaurant().user(call.session->userId);
    if (!user || !boolOf(member(server.restaurant().permissionsOf(*user), "page_business")).value_or(false))
        return call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
    QString error;
    std::optional<json::object> proof = hub.issueProof(*call.session, textOf(member(data, "device_id")), &error);
    if (!proof)
        return call.reply->send(invalid(error));
    call.reply->send(ok(std::move(*proof)));
}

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
    server.settingsActions().add("POST", QStringLiteral("printer_directory"), RouteAccess::Session,
                                 [&server, hub](const RouteCall &call) { printerDirectory(server, *hub, call); });
    server.addWebSocketRoute(QLatin1String(PrintRelayHub::socketPath), [hub](QWebSocket *socket) { hub->accept(socket); });
    routes.add("GET", QStringLiteral("/__sandbox/print-relay"), RouteAccess::Open,
               [hub](const RouteCall &call) { call.reply->send(ok(hub->state())); });
    routes.add("POST", QStringLiteral("/__sandbox/print-relay/jobs"), RouteAccess::Open,
               [hub](const RouteCall &call) { sendJob(*hub, call, false); });
    routes.add("POST", QStringLiteral("/__sandbox/print-relay/jobs/redeliver"), RouteAccess::Open,
               [hub](const RouteCall &call) { sendJob(*hub, call, true); });
}

} // namespace p4v::sandbox
