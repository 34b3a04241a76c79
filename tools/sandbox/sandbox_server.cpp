/*
 * Ties the HTTP listener, the in-memory restaurant, the event hub and the route tables together. A
 * request first passes the fault injector, then is looked up by method and key, authenticated if
 * its route asks for it, and handed to the route's handler. WebSockets take a separate path: exact
 * routes first, then the registered forms of the orders channel, then the plain establishment
 * form. Order commands change the restaurant before they publish an event, so listeners that fetch
 * again see the new state. Fixtures load in two phases, reading everything before installing, and
 * readers must be added before the load that should run them.
 */
#include "sandbox/sandbox_server.h"

#include <QUrlQuery>
#include <QWebSocket>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"

namespace p4v::sandbox {

namespace {

// The 404 text says which part of the server was asked.
HttpResponse unknownAddress(const QString &path)
{
    const QString api = QLatin1String(SandboxServer::apiBasePath);
    // The slash is part of the test: "/admin/mobile_api/foo" is reported as "/foo", while
    // "/admin/mobile_apix" falls through to the general text.
    if (path.startsWith(api + QLatin1Char('/')))
        return notFound(QStringLiteral("Route inconnue du bac à sable : %1").arg(path.mid(api.size())));
    if (path == QLatin1String("/__sandbox") || path.startsWith(QLatin1String("/__sandbox/")))
        return notFound(QStringLiteral("Commande de contrôle inconnue."));
    return notFound(QStringLiteral("Adresse inconnue du bac à sable."));
}

} // namespace

SandboxServer::SandboxServer(QObject *parent) : QObject(parent)
{
    // Fills the tables before the listener gets its callbacks, which look routes up at each
    // request.
    registerSandboxRoutes(m_routes, *this);
    m_http.setFormPolicy([this](const QString &path) { return m_routes.takesForms(path); });
    m_http.setHandler([this](const HttpRequest &request, std::shared_ptr<HttpReply> reply) { handle(request, reply); });
    connect(&m_http, &HttpServer::webSocketConnected, this, &SandboxServer::acceptWebSocket);
    connect(&m_http, &HttpServer::requestAnswered, this, &SandboxServer::requestAnswered);
}

SandboxServer::~SandboxServer()
{
    // Members are destroyed in reverse order, so m_http goes last; closing it first ends its
    // connections while the tables and data its callbacks use still exist.
    m_http.close();
}

QString SandboxServer::defaultDataDir()
{
    return QStringLiteral(P4V_SANDBOX_DATA_DIR);
}

bool SandboxServer::loadFixtures(const QString &dir, QString *error)
{
    return loadAll(dir, error);
}

void SandboxServer::addFixtures(FixtureReader reader)
{
    m_fixtureReaders.push_back(std::move(reader));
}

bool SandboxServer::loadAll(const QString &dir, QString *error)
{
    std::vector<std::function<void()>> installs;
    // Runs inside the restaurant's load, with the new data not yet in place. If the load fails,
    // the collected closures are dropped unrun and the areas keep their former data.
    const bool loaded = m_restaurant.load(dir, error, [&](const Restaurant &next) {
        for (const FixtureReader &read : m_fixtureReaders)
            if (std::function<void()> install = read(dir, next))
                installs.push_back(std::move(install));
    });
    if (!loaded)
        return false;
    for (const std::function<void()> &install : installs)
        install();
    return true;
}

bool SandboxServer::listen(quint16 port, QString *error)
{
    if (m_http.listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = m_http.errorString();
    return false;
}

void SandboxServer::close()
{
    m_http.close();
}

quint16 SandboxServer::port() const
{
    return m_http.port();
}

// Built from the port at the time of the call, so it is only useful once listen has succeeded.
QUrl SandboxServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl SandboxServer::apiBaseUrl() const
{
    return QUrl(baseUrl().toString() + QLatin1String(apiBasePath));
}

std::optional<json::object> SandboxServer::injectOrder(const json::object &description, QString *error)
{
    // A copy, so the default status is not written into the caller's object; a status_code that
    // was given is kept.
    json::object source = description;
    if (!source.contains("status_code"))
        source["status_code"] = 2; // a new order goes straight to the kitchen, as accepted platform orders do
    StoredOrder *order = m_restaurant.addOrder(source, now(), error);
    if (!order)
        return std::nullopt;
    m_events.publishOrdersChanged(order->entreprise, order->id, QStringLiteral("created"));
    return order->json;
}

std::optional<json::object> SandboxServer::changeOrderState(int orderId, int status, int statusPreparation, QString *error)
{
    StoredOrder *order = m_restaurant.orderAnywhere(orderId);
    if (!order) {
        if (error)
            *error = QStringLiteral("Commande introuvable.");
        return std::nullopt;
    }
    // A refused change returns before the publish below, so no event is sent for it.
    if (!m_restaurant.setOrderState(*order, status, statusPreparation, now(), error))
        return std::nullopt;
    m_events.publishOrdersChanged(order->entreprise, order->id, QStringLiteral("status"));
    return order->json;
}

bool SandboxServer::reloadFixtures(QString *error)
{
    // Reads the directory of the last load again. On failure no event goes out; on success each
    // establishment of the new data gets one, with 0 in place of an order id.
    if (!loadAll(m_restaurant.dataDir(), error))
        return false;
    for (const Establishment &est : m_restaurant.establishments())
        m_events.publishOrdersChanged(est.id, 0, QStringLiteral("reload"));
    return true;
}


bool SandboxServer::restart(bool sessionsLost, QString *error)
{
    // The listening socket stays. Freed even for a moment, its port could become another socket's
    // (every outgoing connection of the machine takes a port of the same range) and the sandbox
    // could not listen on it again. Connections still queued in it are taken after the restart,
    // as if they had come just after it.
    m_http.closeConnections();
    m_events.forgetCursors();
    if (sessionsLost)
        m_restaurant.dropSessions();
    // Normally the socket is still listening and this is simply true; listen is only tried when it
    // was not.
    return m_http.isListening() || listen(m_http.port(), error);
}

void SandboxServer::handle(const HttpRequest &request, const Reply &reply)
{
    // When it returns true the injector has taken over the request, so nothing else may reply.
    if (m_faults.intercept(request, reply))
        return;
    dispatch(m_routes, request.path, request, reply, unknownAddress(request.path));
}

void SandboxServer::dispatch(const RouteTable &table, const QString &key, const HttpRequest &request, const Reply &reply,
                             const HttpResponse &unknown)
{
    RouteTable::Lookup found = table.find(request.method, key);
    if (!found.route) {
        // A key known under another method gives 405: a POST to "users_list", registered for GET
        // only, gets it, with the allowed methods. A wholly unknown key gets the caller's own 404.
        reply->send(found.allowed.isEmpty() ? unknown : methodNotAllowed(found.allowed));
        return;
    }
    // Copied: a handler may add routes or revoke the session it was called with.
    const RouteHandler handler = found.route->handler;
    std::optional<Session> session;
    if (found.route->access != RouteAccess::Open) {
        const Session *known = authenticate(request, found.route->access == RouteAccess::SessionOrQueryToken, reply);
        if (!known)
            return;
        session = *known;
    }
    // The session pointer refers to the local copy and is valid only during this call; a handler
    // that answers later must keep its own copy of what it needs.
    handler(RouteCall{request, reply, session ? &*session : nullptr, std::move(found.params)});
}

const Session *SandboxServer::authenticate(const HttpRequest &request, bool allowQueryToken, const Reply &reply)
{
    QByteArray token;
    bool mismatch = false;
    // Tokens may come from several places but must agree: "abc" twice is accepted, "abc" and "abd"
    // mark a mismatch and end in 401. Empty ones are ignored.
    auto take = [&](const QByteArray &candidate) {
        if (candidate.isEmpty())
            return;
        if (!token.isEmpty() && token != candidate)
            mismatch = true;
        token = candidate;
    };
    // A header of another scheme is refused at once, even beside a good x-mobile-token. "Bearer"
    // with only spaces after it is trimmed to the bare word and refused too.
    const QByteArray authorization = request.header("authorization").trimmed();
    if (!authorization.isEmpty()) {
        if (!authorization.startsWith("Bearer ")) {
            reply->send(unauthorized());
            return nullptr;
        }
        take(authorization.mid(7).trimmed());
    }
    take(request.header("x-mobile-token").trimmed());
    // On other routes the query token is not read at all, so it neither opens them nor causes a
    // mismatch.
    if (allowQueryToken)
        take(request.queryValue(QStringLiteral("token")).trimmed().toUtf8());
    const Session *session = token.isEmpty() || mismatch ? nullptr : m_restaurant.session(token);
    if (!session)
        reply->send(unauthorized());
    return session;
}

void SandboxServer::addWebSocketRoute(const QString &path, WebSocketHandler handler)
{
    // Adding the same path again replaces the earlier handler.
    m_webSocketRoutes.insert(path, std::move(handler));
}

void SandboxServer::acceptWebSocket(QWebSocket *socket)
{
    const QUrl url = socket->requestUrl();
    if (const auto route = m_webSocketRoutes.constFind(url.path()); route != m_webSocketRoutes.constEnd()) {
        route.value()(socket);
        return;
    }
    if (url.path() == QLatin1String("/ws/orders")) {
        // Tried in the order they were added; the first to take the socket ends the search, so a
        // form must answer false for queries that are not its own.
        for (const OrdersSocketForm &form : m_ordersSocketForms) {
            if (form(socket))
                return;
        }
    }
    const QUrlQuery query(url);
    bool numeric = false;
    const int entreprise = query.queryItemValue(QStringLiteral("entreprise")).toInt(&numeric);
    // Unknown paths end here too, as do an entreprise that is missing or not a number, like "12a",
    // and one that does not exist.
    if (url.path() != QLatin1String("/ws/orders") || !numeric || !m_restaurant.establishment(entreprise)) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown channel"));
        return;
    }
    m_events.addListener(socket, entreprise);
}

} // namespace p4v::sandbox

