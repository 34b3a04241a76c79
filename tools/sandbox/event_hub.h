#pragma once
// Order events of each establishment: a cursor that grows with every change, long polls that
// wait for the next change, and the WebSocket listeners of "/ws/orders".

#include <map>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "sandbox/http_server.h"
#include "sandbox/json_values.h"

class QTimer;
class QWebSocket;

namespace p4v::sandbox {

class EventHub : public QObject {
    Q_OBJECT
public:
    explicit EventHub(QObject *parent = nullptr);
    ~EventHub() override;

    QString cursor(int entreprise) const;

    // Answers a long poll: at once when the cursor is behind (orders_changed), empty (hello) or
    // unknown (snapshot); otherwise at the next change, or with a ping after timeoutSeconds.
    void waitForEvent(int entreprise, const QString &cursor, int timeoutSeconds, std::shared_ptr<HttpReply> reply);

    // Takes a connected "/ws/orders" socket (owned by the HTTP server) for an establishment.
    void addListener(QWebSocket *socket, int entreprise);

    // Announces a change of the orders of an establishment to every waiter and listener.
    void publishOrdersChanged(int entreprise, int orderId, const QString &reason);

    // A restart: every cursor handed out is unknown from now on, and the WebSockets are closed.
    void forgetCursors();
    // Closes every "/ws/orders" listener (the clients reconnect).
    void closeListeners();

    int waiterCount(int entreprise) const;
    int listenerCount(int entreprise) const;

Q_SIGNALS:
    void published(int entreprise, const QString &cursor);

private:
    struct Waiter {
        int entreprise = 0;
        std::shared_ptr<HttpReply> reply;
        QTimer *timer = nullptr;
    };
    struct Listener {
        int entreprise = 0;
        QPointer<QWebSocket> socket;
    };

    static HttpResponse eventResponse(const QString &name, const json::object &payload);
    json::object basePayload(int entreprise) const;
    void expire(QTimer *timer);
    void dropClosed();

    std::map<int, qint64> m_counters;
    std::vector<Waiter> m_waiters;
    std::vector<Listener> m_listeners;
};

} // namespace p4v::sandbox
