// The order event channel: the event-stream long poll, the shared orders WebSocket with its
// keep-alive and ping watchdog, and the establishment watch.
#include "api/realtime_events.h"

#include <algorithm>
#include <coroutine>

#include <boost/json/parse.hpp>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QWebSocket>

#include "api/mobile_api_client.h"
#include "api/pending_attempt.h"
#include "core/readers.h"
#include "engine/signal_wait.h"

using namespace p4v::detail;

namespace {

// Takes the error-code overload of the parser, so malformed text gives an empty optional instead
// of an exception. The UTF-8 copy stays in a local because the view handed to the parser points
// into it.
std::optional<boost::json::value> parseJson(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    boost::system::error_code error;
    boost::json::value value = boost::json::parse(boost::json::string_view(bytes.constData(), bytes.size()), error);
    if (error)
        return std::nullopt;
    return value;
}

// Both transports clamp through here, so a call waits by the same rule whichever one serves it: 0
// becomes 5 and 60 becomes 30.
int clampWaitSeconds(int seconds)
{
    return std::clamp(seconds, 5, 30);
}

enum class OpenOutcome { Connected, SocketError, TimedOut };

// Resumes when the socket connects, fails or the limit passes; everything lives on the socket.
class SocketOpenAwaiter {
public:
    SocketOpenAwaiter(QWebSocket *socket, std::chrono::milliseconds limit) : m_socket(socket), m_limit(limit) {}

    bool await_ready() const { return false; }

    // A handshake can end in any of four ways, and each callback reports to resume(), where the
    // first one wins. A disconnection before the connected signal counts as a socket error.
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_connections.push_back(QObject::connect(m_socket, &QWebSocket::connected, m_socket,
                                                 [this] { resume(OpenOutcome::Connected); }));
        m_connections.push_back(QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                                                 m_socket, [this] { resume(OpenOutcome::SocketError); }));
        m_connections.push_back(QObject::connect(m_socket, &QWebSocket::disconnected, m_socket,
                                                 [this] { resume(OpenOutcome::SocketError); }));
        m_timer = new QTimer(m_socket);
        m_timer->setSingleShot(true);
        m_connections.push_back(
            QObject::connect(m_timer, &QTimer::timeout, m_socket, [this] { resume(OpenOutcome::TimedOut); }));
        m_timer->start(m_limit);
    }

    OpenOutcome await_resume() const { return m_outcome; }

private:
    void resume(OpenOutcome outcome)
    {
        if (!m_handle)
            return;
        m_outcome = outcome;
        // The callbacks hold a pointer to this awaiter, which is gone once the coroutine moves on,
        // so they are cut before it is resumed.
        for (const auto &connection : m_connections)
            QObject::disconnect(connection);
        m_timer->stop();
        // This may run inside the timer's own timeout signal, so the deletion is left to the event
        // loop.
        m_timer->deleteLater();
        // The handle is emptied first, so a second call returns at the top. Resuming may destroy
        // the awaiter, so this must stay the last statement.
        std::exchange(m_handle, {}).resume();
    }

    QWebSocket *m_socket;
    std::chrono::milliseconds m_limit;
    std::coroutine_handle<> m_handle;
    std::vector<QMetaObject::Connection> m_connections;
    QTimer *m_timer = nullptr;
    OpenOutcome m_outcome = OpenOutcome::SocketError;
};

// Qt accepts messages of up to 2 GiB by default; a longer one than the limit closes the socket
// (close code 1009), which its owner sees as a dropped connection.
void limitIncoming(QWebSocket *socket, qint64 maxMessageBytes)
{
    // A negative limit becomes 0; converted directly, -1 would turn into the largest unsigned
    // value and lift the limit. Frames and whole messages are both bounded, since one message may
    // span several frames.
    const auto limit = quint64(std::max<qint64>(maxMessageBytes, 0));
    socket->setMaxAllowedIncomingFrameSize(limit);
    socket->setMaxAllowedIncomingMessageSize(limit);
}

// Drops a socket without a closing handshake. The receiver is disconnected first so that the
// signals raised by abort() do not reach it, and deletion is deferred because the caller may be
// running inside one of the socket's signals.
void discardSocket(QWebSocket *socket, QObject *receiver)
{
    if (!socket)
        return;
    socket->disconnect(receiver);
    socket->abort();
    socket->deleteLater();
}

} // namespace

// Folds the whole reply into one event: blank lines do not separate events, and lines with other
// prefixes are ignored. For example "event: orders" followed by "data: {"id":7}" gives the name
// "orders" and a payload with id 7.
P4VRealtimeEvent p4vParseEventStreamReply(const QString &body)
{
    // The two-character break comes first in the alternation, so a CRLF counts as one line end
    // rather than two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString name = QStringLiteral("message");
    QStringList dataLines;
    for (const QString &line : body.split(lineBreak)) {
        if (line.startsWith(QLatin1String("event:")))
            name = p4vTrim(line.mid(6));
        else if (line.startsWith(QLatin1String("data:")))
            dataLines << p4vTrim(line.mid(5));
    }
    if (dataLines.isEmpty())
        throw P4VApiException(QStringLiteral("Canal temps réel indisponible"), 503);
    const QString data = p4vTrim(dataLines.join(QLatin1Char('\n')));
    P4VRealtimeEvent event{name, {}};
    // A data line with nothing after it is a valid event with an empty payload; only a reply
    // without data lines is an error.
    if (data.isEmpty())
        return event;
    if (const auto value = parseJson(data))
        event.payload = P4VMobileApiClient::asMap(*value);
    else
        event.payload["raw"] = P4VMobileApiClient::jsonText(data);
    return event;
}

// The type is lowercased for the event name only; the payload is the complete object, its own
// "type" entry unchanged.
P4VRealtimeEvent p4vOrdersSocketFrameEvent(const QString &frame)
{
    const QString text = p4vTrim(frame);
    if (text.isEmpty())
        return {};
    const auto value = parseJson(text);
    // get_object() requires an object, so arrays, numbers and malformed text must be turned away
    // before it.
    if (!value || !value->is_object())
        return {};
    const boost::json::object &map = value->get_object();
    const auto *typeValue = map.if_contains("type");
    const QString type = typeValue ? p4vString(*typeValue).toLower() : QString();
    if (type.isEmpty() || type == QLatin1String("connected"))
        return {};
    return {type == QLatin1String("hello") ? QStringLiteral("snapshot") : type, map};
}

// ---- Establishment watch --------------------------------------------------------------------

P4VEstablishmentWatch::P4VEstablishmentWatch(QUrl uri, std::chrono::milliseconds connectLimit,
                                             std::chrono::milliseconds silenceLimit, qint64 maxMessageBytes,
                                             QObject *parent)
    : QObject(parent), m_uri(std::move(uri)), m_connectLimit(connectLimit), m_silenceLimit(silenceLimit),
      m_maxMessageBytes(maxMessageBytes)
{
}

// stop() emits nothing, so destroying a running watch does not call its listeners.
P4VEstablishmentWatch::~P4VEstablishmentWatch()
{
    stop();
}

// Works once per watch: m_started is not cleared by stop(), so a stopped watch cannot be
// restarted.
void P4VEstablishmentWatch::start()
{
    if (m_started)
        return;
    m_started = true;
    Q_EMIT changed();
    // changed() runs its directly connected listeners at once, and one of them may have called
    // stop(). The check keeps a stopped watch from opening a socket.
    if (m_finished)
        return;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    limitIncoming(m_socket, m_maxMessageBytes);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // One timer serves two limits in turn: the connection limit until the socket is up, then the
    // silence limit, restarted by each message.
    connect(m_timer, &QTimer::timeout, this, [this] { fail(QStringLiteral("Canal WebSocket hors délai")); });
    connect(m_socket, &QWebSocket::connected, this, [this] {
        m_connected = true;
        m_timer->start(m_silenceLimit);
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        // Restarted before the frame is handled, so a listener that stops the watch from changed()
        // leaves the timer stopped. Frames that onFrame() ignores still count as a sign of life.
        m_timer->start(m_silenceLimit);
        onFrame(text);
    });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this] { m_timer->start(m_silenceLimit); });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        fail(m_connected ? QStringLiteral("Canal WebSocket indisponible")
                         : QStringLiteral("Connexion WebSocket impossible."));
    });
    // Losing an established connection is a normal end, reported by finished() alone; losing it
    // before it was established is a failure.
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        if (m_connected)
            finish();
        else
            fail(QStringLiteral("Connexion WebSocket impossible."));
    });
    m_timer->start(m_connectLimit);
    m_socket->open(m_uri);
}

// May be called repeatedly and from inside the socket's signals. The socket is disconnected from
// the watch before it is closed, otherwise its disconnected signal would come back into finish().
// The timer stays, owned by the watch.
void P4VEstablishmentWatch::stop()
{
    m_finished = true;
    if (m_timer)
        m_timer->stop();
    if (auto *socket = std::exchange(m_socket, nullptr)) {
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

// Only tells listeners that something changed; the payload is dropped. Unlike the order channel,
// "connected" counts here, and the name is compared exactly, so "HELLO" is ignored.
void P4VEstablishmentWatch::onFrame(const QString &text)
{
    const auto value = parseJson(text);
    if (!value)
        return;
    const auto *type = value->is_object() ? value->get_object().if_contains("type") : nullptr;
    if (!type || !type->is_string())
        return;
    const auto &name = type->get_string();
    if (name == "connected" || name == "hello" || name == "orders_changed")
        Q_EMIT changed();
}

// stop() comes before the signals, so listeners already see isFinished() as true, and a later
// error, timeout or disconnection returns at the guard. The end is thus reported once.
void P4VEstablishmentWatch::fail(const QString &message)
{
    if (m_finished)
        return;
    const P4VApiException error(message, 503);
    stop();
    Q_EMIT failed(error);
    Q_EMIT finished();
}

void P4VEstablishmentWatch::finish()
{
    if (m_finished)
        return;
    stop();
    Q_EMIT finished();
}

// ---- Client: order event channel ------------------------------------------------------------

QCoro::Task<P4VRealtimeEvent> P4VMobileApiClient::waitForOrdersEvent(QString cursor, int timeoutSeconds)
{
    try {
        co_return co_await waitForOrdersEventViaSse(cursor, timeoutSeconds);
    } catch (const P4VApiException &error) {
        // A refused session goes straight to the caller. Other failures, such as a 503 for a reply
        // without data, fall through to the WebSocket.
        if (error.statusCode == 401 || error.statusCode == 403)
            throw;
    } catch (...) {
    }
    // Placed after the handlers because co_await is not allowed inside a catch block. The wait
    // starts afresh here, so time already spent on the event stream is not deducted.
    co_return co_await waitForOrdersEventViaWebSocket(cursor, timeoutSeconds);
}

QCoro::Task<P4VRealtimeEvent> P4VMobileApiClient::waitForOrdersEventViaSse(QString cursor, int timeoutSeconds)
{
    // The clamped value goes into both the query and the reply limit: a request for 60 seconds
    // asks the server for 30 and allows 30 wait units plus the margin.
    const int seconds = clampWaitSeconds(timeoutSeconds);
    if (m_token.isEmpty())
        throw P4VApiException(QStringLiteral("Session API absente."));
    // The token also travels in the query: the event stream's server reads it there.
    QString query = QStringLiteral("timeout=") + QString::number(seconds);
    const QString trimmedCursor = p4vTrim(cursor);
    if (!trimmedCursor.isEmpty())
        query += QStringLiteral("&cursor=") + p4vEncodeQueryComponent(trimmedCursor);
    query += QStringLiteral("&token=") + p4vEncodeQueryComponent(m_token);
    try {
        QNetworkRequest request(parseRequestUrl(m_baseUrl + QStringLiteral("/orders_events.php?") + query));
        request.setRawHeader("accept", "text/event-stream");
        setAuthHeaders(request);
        request.setRawHeader("X-P4V-Client", "desktop");
        // A proxy that never ends the reply must not hold the live loop: the whole reply gets
        // the requested wait plus a margin.
        ExchangeLimits limits{m_limits.connect, seconds * m_limits.eventWaitSecond + m_limits.eventStreamMargin, {}, true,
                              m_limits.replyBytes};
        const HttpExchange reply = co_await sendHttp(m_http, request, QByteArrayLiteral("GET"), std::nullopt, limits);
        // The server's own text becomes the message when there is one. The status travels with it
        // because waitForOrdersEvent() decides on the fallback from it.
        if (reply.status < 200 || reply.status > 299) {
            const QString text = p4vTrim(reply.body);
            throw P4VApiException(text.isEmpty() ? QStringLiteral("Erreur API HTTP %1").arg(reply.status) : text,
                                  reply.status);
        }
        co_return p4vParseEventStreamReply(reply.body);
    } catch (...) {
        rethrowAsApiException();
    }
}

// The socket is shared between calls, so the cursor only has an effect when this call is the one
// that opens it.
QCoro::Task<P4VRealtimeEvent> P4VMobileApiClient::waitForOrdersEventViaWebSocket(QString cursor, int timeoutSeconds)
{
    const int seconds = clampWaitSeconds(timeoutSeconds);
    // The client may be destroyed while the coroutine is suspended; the guarded pointer lets this
    // be checked before members are read again.
    QPointer<P4VMobileApiClient> self(this);
    co_await ensureOrdersWsConnected(cursor);
    throwIfGone(self);
    const std::chrono::milliseconds limit = seconds * m_limits.eventWaitSecond;
    auto event = co_await p4v::engine::waitForSignal(this, &P4VMobileApiClient::realtimeEvent, limit);
    // A quiet wait is a success and reads as a ping. A socket lost meanwhile emits no event of its
    // own, and the next call opens a new one.
    if (!event)
        co_return P4VRealtimeEvent::ping();
    co_return std::move(*event);
}

// Keeps only the security, host and port of the base address: https with port 8443 and path /api
// gives wss, port 8443 and /ws/orders. The cursor is sent only together with items, so the
// establishment watch never carries one.
QUrl P4VMobileApiClient::buildOrdersWsUri(const QString &cursor, int entreprise, bool withItems) const
{
    const QUrl base(m_baseUrl);
    QUrl uri;
    uri.setScheme(base.scheme().toLower() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    uri.setHost(base.host());
    if (base.port() != -1)
        uri.setPort(base.port());
    uri.setPath(QStringLiteral("/ws/orders"));
    QString query = QStringLiteral("entreprise=") + QString::number(entreprise);
    if (withItems)
        query += QStringLiteral("&with_items=1");
    query += QStringLiteral("&with_products=1&with_fiscal=1");
    const QString trimmedCursor = p4vTrim(cursor);
    if (withItems && !trimmedCursor.isEmpty())
        query += QStringLiteral("&cursor=") + p4vEncodeQueryComponent(trimmedCursor);
    // The cursor is already percent-encoded, and strict mode does not try to repair the query as
    // the tolerant one would.
    uri.setQuery(query, QUrl::StrictMode);
    return uri;
}

// Reuses the shared socket, joins an attempt under way or opens a new socket. A normal return does
// not guarantee a socket: a joined attempt may have failed or been dropped, and the joining caller
// is not told.
QCoro::Task<> P4VMobileApiClient::ensureOrdersWsConnected(QString cursor)
{
    if (m_token.isEmpty())
        throw P4VApiException(QStringLiteral("Session API absente."));
    if (m_entreprise < 1)
        throw P4VApiException(QStringLiteral("Entreprise API absente."));
    if (m_ordersSocket && m_ordersSocketEntreprise == m_entreprise)
        co_return;
    if (m_ordersSocketConnecting) {
        co_await P4VPendingAttempt::waitFor(m_ordersSocketConnecting);
        co_return;
    }

    auto attempt = std::make_shared<P4VPendingAttempt>();
    // The pointer also identifies this attempt: closeOrdersWs() clears the member, and the
    // comparison after the wait then shows that the attempt is outdated.
    m_ordersSocketConnecting = attempt;
    // Copied because the member may change while the connection is being made.
    const int entreprise = m_entreprise;
    const QUrl uri = buildOrdersWsUri(cursor, entreprise, true);
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    limitIncoming(socket, m_limits.socketMessageBytes);
    // Stays empty when the address is unusable and the socket was never opened, which leads to the
    // last of the three errors below.
    std::optional<OpenOutcome> outcome;
    if (uri.isValid() && !uri.host().isEmpty()) {
        socket->open(uri);
        outcome = co_await SocketOpenAwaiter(socket, m_limits.ordersSocketConnect);
    }

    const bool current = m_ordersSocketConnecting == attempt;
    // Cleared only when still ours: after closeOrdersWs(), another call may have registered a
    // newer attempt that must stay in place.
    if (current)
        m_ordersSocketConnecting.reset();
    if (outcome != OpenOutcome::Connected) {
        discardSocket(socket, this);
        // Ended before throwing, otherwise the callers that joined this attempt would stay
        // suspended.
        attempt->end();
        if (outcome == OpenOutcome::TimedOut)
            throw P4VApiException(QStringLiteral("Canal WebSocket hors délai"), 503);
        if (outcome == OpenOutcome::SocketError)
            throw P4VApiException(QStringLiteral("Connexion WebSocket impossible."), 503);
        throw P4VApiException(QStringLiteral("Canal WebSocket indisponible"), 503);
    }
    if (!current) {
        // The token or the establishment changed while connecting: this socket belongs to a
        // session that is gone. The waiters go on without it.
        discardSocket(socket, this);
        attempt->end();
        co_return;
    }

    // A socket of another establishment is kept until its successor is connected: the one for 3
    // goes only once the one for 4 is up.
    if (auto *previous = std::exchange(m_ordersSocket, nullptr))
        discardSocket(previous, this);
    m_ordersSocket = socket;
    m_ordersSocketEntreprise = entreprise;

    // Ping frames; a peer that stops answering them gets the socket closed.
    auto awaitingPong = std::make_shared<bool>(false);
    auto *pinger = new QTimer(socket);
    // Each tick checks the previous ping before sending the next: a ping sent at the first tick
    // and unanswered at the second aborts the socket. The resulting disconnected signal reaches
    // closeIfCurrent.
    connect(pinger, &QTimer::timeout, socket, [socket, awaitingPong] {
        if (*awaitingPong) {
            socket->abort();
            return;
        }
        *awaitingPong = true;
        socket->ping();
    });
    connect(socket, &QWebSocket::pong, socket, [awaitingPong] { *awaitingPong = false; });
    pinger->start(m_limits.ordersSocketPing);

    if (m_ordersKeepAlive) {
        m_ordersKeepAlive->stop();
        m_ordersKeepAlive->deleteLater();
    }
    m_ordersKeepAlive = new QTimer(this);
    // Sends nothing over the network: it emits a local ping that wakes the waiting calls while the
    // socket is up.
    connect(m_ordersKeepAlive, &QTimer::timeout, this, [this] {
        if (m_ordersSocket)
            Q_EMIT realtimeEvent(P4VRealtimeEvent::ping());
    });
    m_ordersKeepAlive->start(m_limits.ordersKeepAlive);

    // The coroutine resumed inside the connected signal and has not suspended since, so this
    // handler is attached before the socket goes on to deliver frames.
    connect(socket, &QWebSocket::textMessageReceived, this, &P4VMobileApiClient::onOrdersSocketMessage);
    // The comparison keeps a late signal from a replaced socket from closing the newer one.
    const auto closeIfCurrent = [this, socket] {
        if (m_ordersSocket == socket)
            closeOrdersWs();
    };
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, closeIfCurrent);
    connect(socket, &QWebSocket::disconnected, this, closeIfCurrent);
    // Comes last, so that the callers resumed by it find the socket and its handlers in place.
    attempt->end();
}

void P4VMobileApiClient::onOrdersSocketMessage(const QString &frame)
{
    P4VRealtimeEvent event = p4vOrdersSocketFrameEvent(frame);
    if (!event.name.isEmpty())
        Q_EMIT realtimeEvent(event);
}

// Also abandons a connection in progress: clearing the attempt makes ensureOrdersWsConnected()
// discard its socket when it resumes. The establishment goes to 0, which no accepted value equals,
// and the socket is disconnected from the client first so that closing it does not lead back here.
void P4VMobileApiClient::closeOrdersWs()
{
    if (auto *timer = std::exchange(m_ordersKeepAlive, nullptr)) {
        timer->stop();
        timer->deleteLater();
    }
    m_ordersSocketConnecting.reset();
    m_ordersSocketEntreprise = 0;
    if (auto *socket = std::exchange(m_ordersSocket, nullptr)) {
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

// The watch has its own socket, apart from the shared one. The caller owns it and must call
// start(), as nothing is opened here.
std::unique_ptr<P4VEstablishmentWatch> P4VMobileApiClient::watchEstablishmentChanges(int entreprise) const
{
    return std::make_unique<P4VEstablishmentWatch>(buildOrdersWsUri(QString(), entreprise, false),
                                                   m_limits.ordersSocketConnect, m_limits.establishmentWatchSilence,
                                                   m_limits.socketMessageBytes);
}
