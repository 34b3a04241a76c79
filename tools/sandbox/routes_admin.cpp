// The back office: the page whose fetch opens a web session for a token (the client fetches it
// once per token and establishment before its first AJAX call) and "/admin/ajax.php", whose
// handlers the areas add to SandboxServer::adminAjax(), keyed by the handler file in the query key "f".
#include <memory>

#include <QRegularExpression>
#include <QSet>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Tokens whose web session is open.
using WebSessions = QSet<QByteArray>;

void openWebSession(SandboxServer &server, WebSessions &web, const RouteCall &call)
{
    // Tokens that ended (logout, switch, reload) leave with the next opening.
    web.removeIf([&server](const QByteArray &token) { return !server.restaurant().session(token); });
    web.insert(call.session->token);
    const Establishment *est = server.restaurant().establishment(call.session->entreprise);
    const QString name = est ? est->name : QString();
    HttpResponse page;
    page.contentType = "text/html; charset=utf-8";
    page.body = QStringLiteral("<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Ticket X</title></head>\n"
                               "<body><h1>Ticket X</h1><p>%1</p><p>%2</p></body></html>\n")
                    .arg(name.toHtmlEscaped(), server.now().toString(QStringLiteral("dd/MM/yyyy HH:mm")))
                    .toUtf8();
    call.reply->send(page);
}

void adminAjax(SandboxServer &server, const WebSessions &web, const RouteCall &call)
{
    const QString handler = call.request.queryValue(QStringLiteral("f")).trimmed();
    static const QRegularExpression fileName(QStringLiteral("^[A-Za-z0-9_-]+\\.php$"));
    if (!fileName.match(handler).hasMatch())
        return call.reply->send(envelope(400, "invalid_ajax_route", QStringLiteral("Route AJAX invalide (invalid_ajax_route).")));
    if (!web.contains(call.session->token) && !server.takesMobileToken(handler))
        return call.reply->send(envelope(403, "web_session_required",
                                         QStringLiteral("Session du back-office absente : ouvrez d’abord une page du back-office.")));
    server.dispatch(server.adminAjax(), handler, call.request, call.reply,
                    envelope(404, "ajax_not_found", QStringLiteral("Action AJAX inconnue : %1 (ajax_not_found).").arg(handler)));
}

} // namespace

void registerAdminRoutes(RouteTable &routes, SandboxServer &server)
{
    auto web = std::make_shared<WebSessions>();
    routes.add("GET", apiRoute("/ticket_x_print_view.php"), RouteAccess::Session,
               [&server, web](const RouteCall &call) { openWebSession(server, *web, call); });
    for (const QByteArray method : {"GET", "POST"})
        routes.add(method, QStringLiteral("/admin/ajax.php"), RouteAccess::Session,
                   [&server, web](const RouteCall &call) { adminAjax(server, *web, call); });
    routes.acceptForms(QStringLiteral("/admin/ajax.php"));
}

} // namespace p4v::sandbox
