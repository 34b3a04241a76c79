#pragma once
// Events of the order event channel and the establishment watch socket.

#include <chrono>

#include <boost/json/object.hpp>
#include <QObject>
#include <QString>
#include <QUrl>

#include "api/api_exception.h"

class QTimer;
class QWebSocket;

struct P4VRealtimeEvent {
    QString name;
    boost::json::object payload;

    static P4VRealtimeEvent ping() { return {QStringLiteral("ping"), {}}; }
};
Q_DECLARE_METATYPE(P4VRealtimeEvent)

// Reads one event-stream reply: the last "event:" line names it ("message" without one), the
// "data:" lines joined by line feeds are its JSON payload ({"raw": text} when not JSON). A reply
// without any data line fails with "Canal temps réel indisponible" (503).
P4VRealtimeEvent p4vParseEventStreamReply(const QString &body);

// The event an orders WebSocket frame stands for, or an event with an empty name when the frame
// is not delivered ("connected", no type, not a JSON object). "hello" becomes "snapshot".
P4VRealtimeEvent p4vOrdersSocketFrameEvent(const QString &frame);

// One listener's watch of another establishment's orders: changed() once at start(), then once
// per "connected", "hello" or "orders_changed" frame. failed() then finished() end it on a
// connection failure or a silence longer than the limit; finished() alone when the socket ends.
// Destroying or stopping the watch closes its socket.
class P4VEstablishmentWatch : public QObject {
    Q_OBJECT
public:
    // A message longer than maxMessageBytes ends the watch like a closed connection.
    P4VEstablishmentWatch(QUrl uri, std::chrono::milliseconds connectLimit, std::chrono::milliseconds silenceLimit,
                          qint64 maxMessageBytes, QObject *parent = nullptr);
    ~P4VEstablishmentWatch() override;

    void start();
    void stop();
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void changed();
    void failed(const P4VApiException &error);
    void finished();

private:
    void onFrame(const QString &text);
    void fail(const QString &message);
    void finish();

    QUrl m_uri;
    std::chrono::milliseconds m_connectLimit;
    std::chrono::milliseconds m_silenceLimit;
    qint64 m_maxMessageBytes;
    QWebSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    bool m_connected = false;
    bool m_started = false;
    bool m_finished = false;
};
