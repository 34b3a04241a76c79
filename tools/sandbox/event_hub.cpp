/*
 * Keeps one change counter per establishment and tells clients when it moves, over long polls
 * answered as server-sent events and over WebSockets. A poll whose cursor differs from the counter
 * is answered at once; one that is up to date is parked with a one-shot timer, and a published
 * change or the timer, whichever comes first, takes it off the list and answers it. Publishing
 * raises the counter before building the payload, so clients receive the cursor to send in their
 * next poll.
 */
#include "sandbox/event_hub.h"

#include <algorithm>

#include <QTimer>
#include <QWebSocket>

namespace p4v::sandbox {

EventHub::EventHub(QObject *parent) : QObject(parent) {}

EventHub::~EventHub() = default;

// Reads with find, not operator[], so asking about an establishment without a counter gives "0"
// and adds no entry.
QString EventHub::cursor(int entreprise) const
{
    const auto found = m_counters.find(entreprise);
    return QString::number(found == m_counters.end() ? 0 : found->second);
}

json::object EventHub::basePayload(int entreprise) const
{
    json::object payload;
    payload["cursor"] = jsonString(cursor(entreprise));
    payload["entreprise"] = entreprise;
    return payload;
}

// The blank line at the end closes the event; without it an event-stream parser keeps waiting for
// more fields.
HttpResponse EventHub::eventResponse(const QString &name, const json::object &payload)
{
    HttpResponse response;
    response.contentType = "text/event-stream; charset=utf-8";
    response.body = "event: " + name.toUtf8() + "\ndata: " + toBytes(payload) + "\n\n";
    return response;
}

void EventHub::waitForEvent(int entreprise, const QString &cursorText, int timeoutSeconds, std::shared_ptr<HttpReply> reply)
{
    dropClosed();
    const qint64 current = m_counters[entreprise];
    const QString trimmed = cursorText.trimmed();
    // Without a cursor the wait starts from now: the client keeps no cursor from a "hello".
    bool ok = trimmed.isEmpty();
    const qint64 known = trimmed.isEmpty() ? current : trimmed.toLongLong(&ok);
    // With the counter at 5, "7", "-1" and "abc" get a snapshot, "3" gets the missed change, and
    // "5" or an empty cursor waits.
    if (!ok || known > current || known < 0) {
        // A cursor from before a restart: the client reloads everything.
        reply->send(eventResponse(QStringLiteral("snapshot"), basePayload(entreprise)));
        return;
    }
    if (known < current) {
        json::object payload = basePayload(entreprise);
        payload["reason"] = "missed";
        reply->send(eventResponse(QStringLiteral("orders_changed"), payload));
        return;
    }
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] { expire(timer); });
    // The clamp turns 0 into a wait of 1 second and 90 into 30 seconds.
    timer->start(std::clamp(timeoutSeconds, 1, 30) * 1000);
    m_waiters.push_back({entreprise, std::move(reply), timer});
}

void EventHub::expire(QTimer *timer)
{
    const auto found = std::find_if(m_waiters.begin(), m_waiters.end(), [timer](const Waiter &w) { return w.timer == timer; });
    if (found == m_waiters.end())
        return;
    // Copied because erase invalidates the iterator; the copy also keeps the reply alive until the
    // ping is sent.
    const Waiter waiter = *found;
    m_waiters.erase(found);
    timer->deleteLater();
    waiter.reply->send(eventResponse(QStringLiteral("ping"), basePayload(waiter.entreprise)));
}

void EventHub::dropClosed()
{
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (it->reply->isOpen()) {
            ++it;
            continue;
        }
        // Should the timer still fire before it is deleted, expire finds no matching waiter and
        // does nothing.
        it->timer->deleteLater();
        it = m_waiters.erase(it);
    }
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(), [](const Listener &l) { return l.socket.isNull(); }),
                      m_listeners.end());
}

void EventHub::addListener(QWebSocket *socket, int entreprise)
{
    dropClosed();
    // Keeps an existing count; only a new establishment starts at 0.
    m_counters.try_emplace(entreprise, 0);
    m_listeners.push_back({entreprise, socket});
    json::object connected;
    connected["type"] = "connected";
    socket->sendTextMessage(QString::fromUtf8(toBytes(connected)));
    json::object hello;
    hello["type"] = "hello";
    for (const auto &entry : basePayload(entreprise))
        hello[entry.key()] = entry.value();
    socket->sendTextMessage(QString::fromUtf8(toBytes(hello)));
}

void EventHub::publishOrdersChanged(int entreprise, int orderId, const QString &reason)
{
    dropClosed();
    // Raised first: a poll waiting at 5 is answered with cursor 6, and polling again with 6 waits
    // instead of reporting the same change twice.
    ++m_counters[entreprise];
    json::object payload = basePayload(entreprise);
    payload["order_id"] = orderId;
    payload["reason"] = jsonString(reason);

    // Matching waiters leave m_waiters before any reply is sent, so code run by a send never meets
    // a half-walked list.
    std::vector<Waiter> woken;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (it->entreprise == entreprise) {
            woken.push_back(*it);
            it = m_waiters.erase(it);
        } else {
            ++it;
        }
    }
    for (const Waiter &waiter : woken) {
        waiter.timer->stop();
        waiter.timer->deleteLater();
        waiter.reply->send(eventResponse(QStringLiteral("orders_changed"), payload));
    }

    // A WebSocket message has no event name, so the name travels as "type" beside the same fields.
    json::object frame;
    frame["type"] = "orders_changed";
    for (const auto &entry : payload)
        frame[entry.key()] = entry.value();
    const QString text = QString::fromUtf8(toBytes(frame));
    for (const Listener &listener : m_listeners)
        if (listener.entreprise == entreprise && listener.socket)
            listener.socket->sendTextMessage(text);
    Q_EMIT published(entreprise, cursor(entreprise));
}

void EventHub::forgetCursors()
{
    // Counters start again from 0: a cursor from before is ahead of them and answers "snapshot".
    m_counters.clear();
    closeListeners();
}

void EventHub::closeListeners()
{
    dropClosed();
    // The list is emptied before closing starts, so anything a close sets off sees no listeners.
    // Each QPointer is still tested, as a socket may be destroyed meanwhile.
    const std::vector<Listener> listeners = std::move(m_listeners);
    m_listeners.clear();
    for (const Listener &listener : listeners)
        if (listener.socket)
            listener.socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("closed by the sandbox"));
}

// Being const, it cannot sweep closed replies, so it leaves them out of the count instead.
int EventHub::waiterCount(int entreprise) const
{
    return int(std::count_if(m_waiters.begin(), m_waiters.end(),
                             [entreprise](const Waiter &w) { return w.entreprise == entreprise && w.reply->isOpen(); }));
}

int EventHub::listenerCount(int entreprise) const
{
    return int(std::count_if(m_listeners.begin(), m_listeners.end(),
                             [entreprise](const Listener &l) { return l.entreprise == entreprise && l.socket; }));
}

} // namespace p4v::sandbox
