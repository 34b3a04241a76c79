// "/settings.php": one address for many settings actions, as on the real server. The action is
// the query key "action" (the lists and the zone changes), else the JSON body's "action" (the
// printer directory); each area adds its actions to SandboxServer::settingsActions().
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

void settingsAction(SandboxServer &server, const RouteCall &call)
{
    QString action = call.request.queryValue(QStringLiteral("action")).trimmed();
    if (action.isEmpty() && call.request.method == "POST") {
        const std::optional<json::object> body = jsonBody(call.request, call.reply);
        if (!body)
            return;
        action = textOf(member(*body, "action"));
    }
    // A plain word: the table's keys are single path segments.
    if (action.isEmpty() || action.contains(QLatin1Char('/')))
        return call.reply->send(invalid(QStringLiteral("Action de réglages manquante.")));
    server.dispatch(server.settingsActions(), action, call.request, call.reply,
                    notFound(QStringLiteral("Action de réglages inconnue du bac à sable : %1").arg(action)));
}

} // namespace

void registerSettingsRoutes(RouteTable &routes, SandboxServer &server)
{
    for (const QByteArray method : {"GET", "POST"})
        routes.add(method, apiRoute("/settings.php"), RouteAccess::Session,
                   [&server](const RouteCall &call) { settingsAction(server, call); });
}

} // namespace p4v::sandbox
