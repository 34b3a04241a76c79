#pragma once
// The sandbox server: the in-memory restaurant behind the routes of the vendor server's mobile
// API (base path "/admin/mobile_api"), the back office's AJAX route, the pictures, the order
// event channel ("orders_events.php" long poll and the "/ws/orders" WebSocket) and a small
// control surface under "/__sandbox/" for tests and demos. It listens on 127.0.0.1 only.
// Routes live in a table that each area fills from its own routes_<area>.cpp (see routes.h).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QUrl>

#include "sandbox/event_hub.h"
#include "sandbox/fault_injector.h"
#include "sandbox/http_server.h"
#include "sandbox/restaurant.h"
#include "sandbox/route_table.h"

class QWebSocket;

namespace p4v::sandbox {

class SandboxServer : public QObject {
    Q_OBJECT
public:
    static constexpr const char *apiBasePath = "/admin/mobile_api";

    explicit SandboxServer(QObject *parent = nullptr);
    ~SandboxServer() override;

    static QString defaultDataDir();

    bool loadFixtures(const QString &dir, QString *error = nullptr);
    bool listen(quint16 port = 0, QString *error = nullptr);
    void close();

    quint16 port() const;
    QUrl baseUrl() const;    // http://127.0.0.1:<port>
    QUrl apiBaseUrl() const; // http://127.0.0.1:<port>/admin/mobile_api

    Restaurant &restaurant() { return m_restaurant; }
    EventHub &events() { return m_events; }

    // Every HTTP route; the areas fill it when the server is built.
    RouteTable &routes() { return m_routes; }
    // WebSockets other than the orders channel, by exact path; the handler takes the accepted
    // socket (the server deletes it once it disconnects).
    using WebSocketHandler = std::function<void(QWebSocket *socket)>;
    void addWebSocketRoute(const QString &path, WebSocketHandler handler);
    // The back office's AJAX handlers of "/admin/ajax.php", keyed by the handler file in the query key "f".
    RouteTable &adminAjax() { return m_adminAjax; }
    // AJAX handlers that the mobile token opens without a back-office web session.
    void acceptMobileTokenAjax(const QString &handler) { m_mobileTokenAjax.insert(handler); }
    bool takesMobileToken(const QString &handler) const { return m_mobileTokenAjax.contains(handler); }
    // Other forms of the orders WebSocket "/ws/orders", told apart by their query and tried before
    // the establishment form; a form answers true when it took the socket (it owns it then).
    using OrdersSocketForm = std::function<bool(QWebSocket *socket)>;
    void addOrdersSocketForm(OrdersSocketForm form) { m_ordersSocketForms.push_back(std::move(form)); }
    // The actions of "/settings.php" (the query's `action`, else the body's of a POST), each area
    // adding its own: method + action name -> handler.
    RouteTable &settingsActions() { return m_settingsActions; }

    // An area's own fixture files. The reader runs at every load and reload, after the restaurant's
    // files were read and before anything changes; it reads and checks its files (throwing
    // FixtureError names the file and the entry) and answers what installs them.
    using FixtureReader = std::function<std::function<void()>(const QString &dir, const Restaurant &next)>;
    void addFixtures(FixtureReader reader);

    // Answers a request from table under key: 404 unknown (with unknown as the answer), 405 with
    // "Allow" for another method, 401 without the session the route needs, else the route's handler.
    void dispatch(const RouteTable &table, const QString &key, const HttpRequest &request, const Reply &reply,
                  const HttpResponse &unknown);

    // The command surface, also reached over HTTP under "/__sandbox/".
    // Adds an order as if it came from a channel; answers the order as the API sends it.
    std::optional<json::object> injectOrder(const json::object &description, QString *error = nullptr);
    // Changes an order's status and/or kitchen state (-1 leaves it); emits "orders_changed".
    std::optional<json::object> changeOrderState(int orderId, int status, int statusPreparation, QString *error = nullptr);
    bool reloadFixtures(QString *error = nullptr);

    // As a server restart: every connection and WebSocket closes and the event cursors handed out
    // are unknown; with sessionsLost every session ends too. The port is never let go (another
    // socket could take it meanwhile).
    bool restart(bool sessionsLost, QString *error = nullptr);

    // The fault schedule of soak tests (off unless started).
    FaultInjector &faults() { return m_faults; }
    // Open HTTP connections (WebSockets apart) and those waiting for their answer (long polls,
    // stalled answers, requests being served).
    int connectionCount() const { return m_http.connectionCount(); }
    int unansweredCount() const { return m_http.unansweredCount(); }

    // The moment replies count from (tests pin it).
    // Also the moment the next fixture load counts its relative times from.
    void setClock(std::function<QDateTime()> clock)
    {
        m_clock = std::move(clock);
        m_restaurant.setClock(m_clock);
    }
    QDateTime now() const { return m_clock(); }

    // The account's e-mail must be confirmed before the establishments' summary lists anything.
    bool verificationRequired() const { return m_verificationRequired; }
    void setVerificationRequired(bool required) { m_verificationRequired = required; }

Q_SIGNALS:
    void requestAnswered(const QByteArray &method, const QString &path, int status);

private:
    void handle(const HttpRequest &request, const Reply &reply);
    void acceptWebSocket(QWebSocket *socket);
    bool loadAll(const QString &dir, QString *error);
    const Session *authenticate(const HttpRequest &request, bool allowQueryToken, const Reply &reply);

    HttpServer m_http;
    Restaurant m_restaurant;
    EventHub m_events;
    FaultInjector m_faults{*this};
    RouteTable m_routes;
    RouteTable m_adminAjax;
    RouteTable m_settingsActions;
    QHash<QString, WebSocketHandler> m_webSocketRoutes;
    QSet<QString> m_mobileTokenAjax;
    std::vector<OrdersSocketForm> m_ordersSocketForms;
    std::vector<FixtureReader> m_fixtureReaders;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
    bool m_verificationRequired = false;
};

} // namespace p4v::sandbox
