#pragma once
// The sandbox server: the in-memory restaurant behind the routes of the vendor server's mobile
// API (base path "/admin/mobile_api"), the order event channel ("orders_events.php" long poll and
// the "/ws/orders" WebSocket) and a small control surface under "/__sandbox/" for tests and demos.
// It listens on 127.0.0.1 only.

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include "sandbox/event_hub.h"
#include "sandbox/http_server.h"
#include "sandbox/restaurant.h"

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

    // The command surface, also reached over HTTP under "/__sandbox/".
    // Adds an order as if it came from a channel; answers the order as the API sends it.
    std::optional<json::object> injectOrder(const json::object &description, QString *error = nullptr);
    // Changes an order's status and/or kitchen state (-1 leaves it); emits "orders_changed".
    std::optional<json::object> changeOrderState(int orderId, int status, int statusPreparation, QString *error = nullptr);
    bool reloadFixtures(QString *error = nullptr);

    // The moment replies count from (tests pin it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock(); }

Q_SIGNALS:
    void requestAnswered(const QByteArray &method, const QString &path, int status);

private:
    using Reply = std::shared_ptr<HttpReply>;

    void handle(const HttpRequest &request, Reply reply);
    void handleApi(const QString &route, const HttpRequest &request, const Reply &reply);
    void handleControl(const QString &route, const HttpRequest &request, const Reply &reply);
    void acceptWebSocket(QWebSocket *socket);

    const Session *authenticate(const HttpRequest &request, bool allowQueryToken, const Reply &reply);
    std::optional<json::object> jsonBody(const HttpRequest &request, const Reply &reply);

    void login(const HttpRequest &request, const Reply &reply);
    void unlock(const Session &session, const HttpRequest &request, const Reply &reply);
    void multiRestaurant(const Session &session, const HttpRequest &request, const Reply &reply);
    void ordersList(const Session &session, const HttpRequest &request, const Reply &reply);
    void oneOrder(const Session &session, const HttpRequest &request, const Reply &reply);
    void preparationList(const Session &session, const HttpRequest &request, const Reply &reply);
    void deliveryList(const Session &session, const Reply &reply);
    void orderStatus(const Session &session, const HttpRequest &request, const Reply &reply);
    void dashboard(const Session &session, const HttpRequest &request, const Reply &reply);
    void cashRegister(const Session &session, const HttpRequest &request, const Reply &reply);
    void losses(const Session &session, const HttpRequest &request, const Reply &reply);

    json::object listReply(int entreprise, const QList<const StoredOrder *> &orders, const QDateTime &start, const QDateTime &end) const;

    HttpServer m_http;
    Restaurant m_restaurant;
    EventHub m_events;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
};

} // namespace p4v::sandbox
