// The fake vendor server: a hand-written HTTP/1.1 loop on a QTcpServer, so tests decide exactly
// when each byte leaves, and WebSocket upgrades on the same port handed to a QWebSocketServer.
#include "support/fake_server.h"

#include "http1/http1.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <variant>

namespace p4v::test {

namespace {

// Limit of 262144 bytes on data that still holds no blank line ending a head; beyond it the client
// gets a 400.
constexpr qsizetype maxHeadBytes = 256 * 1024;

// Fills method, target, path, query and headers of a record from a parsed head.
RecordedRequest recordFromHead(const http1::RequestHead &head)
{
    // Example: the target "/a%20b?x=1#f" gives the path "/a b" and the query x=1, while rawTarget
    // keeps the text as sent.
    RecordedRequest record;
    record.method = head.method;
    record.rawTarget = head.target;
    record.headers = head.headers;
    QByteArray pathPart = head.target;
    QByteArray queryPart;
    if (!pathPart.startsWith('/')) {
        // Absolute form (a proxy-style request): keep only path and query.
        const QUrl url = QUrl::fromEncoded(pathPart);
        pathPart = url.path(QUrl::FullyEncoded).toUtf8();
        queryPart = url.query(QUrl::FullyEncoded).toUtf8();
    } else {
        const qsizetype question = pathPart.indexOf('?');
        if (question >= 0) {
            queryPart = pathPart.mid(question + 1);
            pathPart = pathPart.left(question);
        }
    }
    const qsizetype hash = queryPart.indexOf('#');
    if (hash >= 0)
        queryPart.truncate(hash);
    record.path = QUrl::fromPercentEncoding(pathPart);
    record.query = QUrlQuery(QString::fromLatin1(queryPart));
    return record;
}

FakeResponse notFoundResponse()
{
    return FakeResponse::json(R"({"ok":false,"message":"Not found"})", 404);
}

} // namespace

struct FakeServer::Impl {
    using Route = std::variant<Handler, DeferredHandler>;

    class Connection;
    class ConnectionResponder;

    // Bridges the gap between reading an upgrade head and the WebSocket server finishing its
    // handshake. The finished QWebSocket does not carry the record or the handler, so they wait
    // here and are found again by peer port or, failing that, by raw target.
    struct PendingHandshake {
        quint16 peerPort = 0;
        QByteArray rawTarget;
        RecordedRequest record;
        SocketHandler handler;
    };

    FakeServer *q = nullptr;
    QTcpServer server;
    quint16 listenedPort = 0; // kept across close() so the server can come back on it
    // Never listens itself: sockets reach it through handleConnection() in upgrade().
    QWebSocketServer webSocketServer{QStringLiteral("fake-server"), QWebSocketServer::NonSecureMode};
    // Keyed by upper-case method, or "*", and the decoded path without its query.
    QMap<QPair<QByteArray, QString>, Route> routes;
    QMap<QString, SocketHandler> socketRoutes;
    Handler fallback = [](const RecordedRequest &) { return notFoundResponse(); };
    QList<RecordedRequest> recorded;
    // Sockets delete themselves after disconnecting, so entries here and in sockets can turn null
    // and must be tested before use.
    QList<QPointer<QTcpSocket>> connections;
    QList<QPointer<QWebSocket>> sockets;
    QList<PendingHandshake> pendingHandshakes;
    int nextConnectionId = 1;

    explicit Impl(FakeServer *owner) : q(owner) {}

    const Route *findRoute(const QByteArray &method, const QString &path) const
    {
        // An exact method wins over "*". The pointer returned is good only until routes changes,
        // which is why dispatch() copies what it points to.
        auto it = routes.constFind({method, path});
        if (it == routes.constEnd())
            it = routes.constFind({QByteArray("*"), path});
        return it == routes.constEnd() ? nullptr : &it.value();
    }

    void record(const RecordedRequest &request)
    {
        // Appended before the signal, so slots such as the one in waitForRequests() already count
        // this request. A slot may also close the server and so delete the calling Connection;
        // callers check for that afterwards.
        recorded.append(request);
        Q_EMIT q->requestReceived(request);
    }

    void acceptConnections();
    void acceptWebSockets();
};

// One client connection: reads requests one after another and answers them in order.
class FakeServer::Impl::Connection : public QObject {
public:
    // A child of its socket, so it is destroyed together with it.
    Connection(Impl *impl, QTcpSocket *socket, int id) : QObject(socket), m_impl(impl), m_socket(socket), m_id(id)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
    }

    bool isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    // Sends the answer to request number `sequence`; anything else (client gone, already answered) is ignored.
    void answer(quint64 sequence, const FakeResponse &response)
    {
        // The sequence grows with each request, so a late answer to request 3 is dropped once
        // request 4 has been taken up.
        if (!isOpen() || !m_busy || sequence != m_sequence || m_answered)
            return;
        // Set before any delay, so a second answer given while the first is still scheduled is
        // ignored.
        m_answered = true;
        if (response.delayHeadMs > 0) {
            QPointer<Connection> self(this);
            QTimer::singleShot(response.delayHeadMs, this, [self, response] {
                if (self)
                    self->sendNow(response);
            });
        } else {
            sendNow(response);
        }
    }

    quint64 sequence() const { return m_sequence; }

private:
    void onReadyRead()
    {
        if (!m_socket)
            return;
        // An upgrade is looked for only when the connection is idle with an empty buffer. Bytes
        // that arrive while a request is being answered pile up in m_buffer until processBuffer()
        // runs again.
        if (!m_busy && m_buffer.isEmpty()) {
            // Look at the head without consuming it: an upgrade hands the untouched bytes over.
            const QByteArray peeked = m_socket->peek(m_socket->bytesAvailable());
            const qsizetype headEnd = peeked.indexOf("\r\n\r\n");
            // An incomplete head stays in the socket, and the next readyRead looks at it again
            // from its first byte.
            if (headEnd < 0) {
                if (peeked.size() > maxHeadBytes)
                    fail(400);
                return;
            }
            // A head that cannot be parsed falls through to processBuffer(), which parses it again
            // and answers 400.
            const std::optional<http1::RequestHead> head = http1::parseRequestHead(peeked.left(headEnd));
            if (head && http1::isWebSocketUpgrade(*head)) {
                upgrade(*head);
                return;
            }
        }
        m_buffer += m_socket->readAll();
        if (!m_busy)
            processBuffer();
    }

    void upgrade(const http1::RequestHead &head)
    {
        RecordedRequest request = recordFromHead(head);
        request.connectionId = m_id;
        const SocketHandler handler = m_impl->socketRoutes.value(request.path);
        QPointer<Connection> self(this);
        m_impl->record(request);
        if (!self || !m_socket)
            return;
        // With no route for the path the upgrade is refused as an ordinary 404 and the connection
        // closes. The head was only peeked at, so it has to be read out here.
        if (!handler) {
            m_socket->readAll();
            m_busy = true;
            m_closeAfter = true;
            m_answered = true;
            sendNow(notFoundResponse());
            return;
        }
        // Must be queued before handleConnection() below, because acceptWebSockets() searches this
        // list for the finished socket.
        m_impl->pendingHandshakes.append({m_socket->peerPort(), head.target, request, handler});
        QTcpSocket *socket = m_socket;
        // Stops onReadyRead() from taking bytes that the WebSocket side now has to read.
        socket->disconnect(this);
        // From here the WebSocket side owns the socket's life.
        QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Otherwise close() would abort and delete a socket that is no longer the TCP side's.
        m_impl->connections.removeAll(QPointer<QTcpSocket>(socket));
        // Leaves the socket so as not to share its fate, and goes by deleteLater() because this
        // call still runs inside the object's own readyRead slot.
        setParent(nullptr);
        deleteLater();
        m_impl->webSocketServer.handleConnection(socket);
    }

    void processBuffer()
    {
        // One request at a time keeps answers in request order. After an immediate answer m_busy
        // is false again and the loop takes the next pipelined request itself; after a deferred or
        // delayed one it ends, and the timer in finish() comes back here.
        while (!m_busy && m_socket) {
            const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (m_buffer.size() > maxHeadBytes)
                    fail(400);
                return;
            }
            const std::optional<http1::RequestHead> head = http1::parseRequestHead(m_buffer.left(headEnd));
            if (!head) {
                fail(400);
                return;
            }
            // Skips the four bytes of the blank line: a head ending at 40 has its body at 44.
            const qsizetype bodyStart = headEnd + 4;
            QByteArray body;
            qsizetype end = bodyStart;
            // Chunked encoding takes precedence over a Content-Length. With neither header the
            // body is empty and end stays at bodyStart.
            if (head->headers.value("transfer-encoding").toLower().contains("chunked")) {
                const http1::BodyStatus status = http1::decodeChunked(m_buffer, bodyStart, body, end);
                if (status == http1::BodyStatus::Invalid) {
                    fail(400);
                    return;
                }
                // Nothing has been removed from m_buffer, so decoding starts over from bodyStart
                // when more data comes.
                if (status == http1::BodyStatus::Incomplete) {
                    sendContinueOnce(*head);
                    return;
                }
            } else if (head->headers.contains("content-length")) {
                bool ok = false;
                const qlonglong length = head->headers.value("content-length").toLongLong(&ok);
                if (!ok || length < 0) {
                    fail(400);
                    return;
                }
                // With the body at 44 and a length of 10, a buffer of 50 bytes holds only 6 of
                // them, so the request waits for more.
                if (m_buffer.size() - bodyStart < length) {
                    sendContinueOnce(*head);
                    return;
                }
                body = m_buffer.mid(bodyStart, length);
                end = bodyStart + length;
            }
            // Takes away exactly this request; what remains is the start of the next pipelined
            // one.
            m_buffer.remove(0, end);
            m_continueSent = false;

            RecordedRequest request = recordFromHead(*head);
            request.body = body;
            request.connectionId = m_id;
            // All of this must be set before dispatch(), since a handler may answer at once and
            // answer() insists on a busy connection, an unanswered request and the current
            // sequence.
            m_busy = true;
            m_answered = false;
            m_closeAfter = http1::wantsClose(*head);
            m_headRequest = head->method == "HEAD";
            const quint64 sequence = ++m_sequence;
            QPointer<Connection> self(this);
            dispatch(request, sequence);
            if (!self)
                return; // the test closed the server from a handler
        }
    }

    void dispatch(const RecordedRequest &request, quint64 sequence);

    void sendContinueOnce(const http1::RequestHead &head)
    {
        // Called each time a body turns out incomplete, but writes at most once per request, as
        // the flag is reset only when a request is complete. A client whose body is already there
        // gets no 100.
        if (m_continueSent || head.headers.value("expect").toLower() != "100-continue")
            return;
        m_continueSent = true;
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }

    void fail(int status)
    {
        // After malformed input the start of the next request is unknown, so the rest is dropped
        // and the connection closes. Such input never reaches record(), so requests() does not
        // show it.
        m_buffer.clear();
        m_busy = true;
        m_answered = true;
        m_closeAfter = true;
        m_headRequest = false;
        sendNow(FakeResponse::text(http1::reasonPhrase(status), status));
    }

    void sendNow(const FakeResponse &response)
    {
        if (!isOpen())
            return;
        if (response.closeWithoutResponse) {
            // Drops the connection with nothing written for this request.
            m_socket->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + http1::reasonPhrase(response.status) + "\r\n";
        bool hasContentType = false;
        // A first pass over the headers, because the choice of content type and of the Connection
        // line must be settled before the head is put together.
        for (const auto &[name, value] : response.headers) {
            if (name.toLower() == "content-type")
                hasContentType = true;
            if (name.toLower() == "connection" && value.toLower().contains("close"))
                m_closeAfter = true;
        }
        if (!hasContentType && !response.contentType.isEmpty())
            head += "Content-Type: " + response.contentType + "\r\n";
        // A HEAD answer still announces the length of the body it leaves out: 120 bytes give
        // "Content-Length: 120" and no body. A 204 or 304 carries neither.
        const bool noBody = m_headRequest || response.status == 204 || response.status == 304;
        if (response.status != 204 && response.status != 304)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto &[name, value] : response.headers) {
            // Both are worked out here from the body and m_closeAfter; passing on the test's own
            // would send them twice or contradict them.
            if (name.toLower() == "content-length" || name.toLower() == "connection")
                continue;
            head += name + ": " + value + "\r\n";
        }
        head += m_closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";
        const QByteArray body = noBody ? QByteArray() : response.body;

        if (response.stallBodyMs == 0) {
            m_socket->write(head + body);
            finish();
            return;
        }
        // A 5-byte body goes out as 2 bytes now and 3 after the stall. The head announces 5, so
        // the client knows that more is due.
        const qsizetype half = body.size() / 2;
        m_socket->write(head + body.left(half));
        // Pushes the first half towards the client now instead of when the event loop next writes.
        m_socket->flush();
        if (response.stallBodyMs < 0)
            return; // stays busy: nothing more is ever sent on this connection
        QPointer<Connection> self(this);
        const QByteArray rest = body.mid(half);
        QTimer::singleShot(response.stallBodyMs, this, [self, rest] {
            if (!self || !self->isOpen())
                return;
            self->m_socket->write(rest);
            self->finish();
        });
    }

    void finish()
    {
        m_busy = false;
        if (m_closeAfter) {
            m_buffer.clear();
            m_busy = true; // no more requests on a closing connection
            // Unlike abort(), this lets the written answer go out before the connection closes.
            m_socket->disconnectFromHost();
            return;
        }
        // Next pipelined request later, not inside a handler's call stack.
        QPointer<Connection> self(this);
        QTimer::singleShot(0, this, [self] {
            // By the time the timer fires, the loop in processBuffer() or new data may already
            // have started another request.
            if (self && !self->m_busy)
                self->processBuffer();
        });
    }

    Impl *m_impl;
    QPointer<QTcpSocket> m_socket;
    int m_id;
    QByteArray m_buffer;
    bool m_busy = false;       // a request is being answered
    bool m_answered = false;   // its answer has started (or is scheduled)
    bool m_closeAfter = false;
    bool m_headRequest = false;
    bool m_continueSent = false;
    // Number of the latest request taken up, 1 for the first. It stays the same after the answer.
    quint64 m_sequence = 0;
};

class FakeServer::Impl::ConnectionResponder : public Responder {
public:
    // A deferred handler may keep this longer than the connection lives; the QPointer then turns
    // null and respond() does nothing.
    ConnectionResponder(Connection *connection, quint64 sequence) : m_connection(connection), m_sequence(sequence) {}

    void respond(const FakeResponse &response) override
    {
        if (m_connection)
            m_connection->answer(m_sequence, response);
    }

    bool isConnected() const override
    {
        // Turns false when the client leaves and also when the connection moves on to a later
        // request. Answering alone does not change it.
        return m_connection && m_connection->isOpen() && m_connection->sequence() == m_sequence;
    }

private:
    QPointer<Connection> m_connection;
    quint64 m_sequence;
};

void FakeServer::Impl::Connection::dispatch(const RecordedRequest &request, quint64 sequence)
{
    QPointer<Connection> self(this);
    const Route *route = m_impl->findRoute(request.method, request.path);
    // Copy the handler first: the test may replace routes from inside requestReceived.
    std::optional<Route> chosen;
    if (route)
        chosen = *route;
    // Copied for the same reason as the route: a slot of requestReceived may call setFallback().
    const Handler fallback = m_impl->fallback;
    m_impl->record(request);
    if (!self)
        return;
    if (!chosen) {
        // An empty fallback gives the standard 404.
        answer(sequence, fallback ? fallback(request) : notFoundResponse());
        return;
    }
    if (const auto *handler = std::get_if<Handler>(&*chosen)) {
        const FakeResponse response = (*handler)(request);
        // The handler may have closed the server, which deletes this connection.
        if (self)
            answer(sequence, response);
        return;
    }
    const auto &deferred = std::get<DeferredHandler>(*chosen);
    // The handler may return without answering. The connection then stays busy, and later requests
    // wait in m_buffer until the responder is used.
    deferred(request, std::make_shared<ConnectionResponder>(this, sequence));
}

void FakeServer::Impl::acceptConnections()
{
    // One newConnection signal may stand for several waiting sockets.
    while (server.hasPendingConnections()) {
        QTcpSocket *socket = server.nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(q);
        connections.append(socket);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // No pointer is kept because the socket, as parent, owns it. Ids count up from 1 in the
        // order of acceptance.
        new Connection(this, socket, nextConnectionId++);
    }
}

void FakeServer::Impl::acceptWebSockets()
{
    while (webSocketServer.hasPendingConnections()) {
        QWebSocket *socket = webSocketServer.nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(q);
        qsizetype match = -1;
        for (qsizetype i = 0; i < pendingHandshakes.size(); ++i) {
            // Clients connected at the same time over loopback have different ports, so the port
            // tells apart two handshakes for the same path.
            if (pendingHandshakes[i].peerPort == socket->peerPort()) {
                match = i;
                break;
            }
        }
        if (match < 0) {
            const QByteArray target = socket->requestUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
            for (qsizetype i = 0; i < pendingHandshakes.size(); ++i) {
                if (pendingHandshakes[i].rawTarget == target) {
                    match = i;
                    break;
                }
            }
        }
        // Without an entry there is no handler to call, for instance when close() has cleared the
        // list in the meantime.
        if (match < 0) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Taken out, so a later client that gets the same port number cannot match an old entry.
        const PendingHandshake pending = pendingHandshakes.takeAt(match);
        sockets.append(socket);
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // Comes last, so the handler already finds the socket in webSockets() and its deletion on
        // disconnect is arranged.
        pending.handler(socket, pending.record);
    }
}

FakeServer::FakeServer(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this))
{
    connect(&d->server, &QTcpServer::newConnection, this, [this] { d->acceptConnections(); });
    connect(&d->webSocketServer, &QWebSocketServer::newConnection, this, [this] { d->acceptWebSockets(); });
    // Port 0 lets the system pick a free one, so several servers can run side by side. A failure
    // only warns, and port() is then 0.
    if (!d->server.listen(QHostAddress::LocalHost, 0))
        qWarning("FakeServer: cannot listen on 127.0.0.1: %s", qPrintable(d->server.errorString()));
    d->listenedPort = d->server.serverPort();
}

FakeServer::~FakeServer()
{
    // Sockets go first, while d is whole; then the two servers are cut off so that no signal
    // reaches a lambda using d during its destruction.
    close();
    d->webSocketServer.disconnect(this);
    d->server.disconnect(this);
}

quint16 FakeServer::port() const { return d->listenedPort; }

bool FakeServer::listenAgain()
{
    // Asks for the same port, so URLs handed out before close() work again. Routes and recorded
    // requests have survived it. False means the port could not be taken again.
    return d->server.isListening() || d->server.listen(QHostAddress::LocalHost, d->listenedPort);
}

QUrl FakeServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

QUrl FakeServer::url(const QString &pathAndQuery) const
{
    QString tail = pathAndQuery;
    // "a?b=1" and "/a?b=1" give the same URL.
    if (!tail.startsWith(QLatin1Char('/')))
        tail.prepend(QLatin1Char('/'));
    return QUrl(baseUrl().toString() + tail);
}

void FakeServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    // Immediate and deferred handlers share one map, so the last registration for a method and
    // path replaces an earlier one of either kind.
    d->routes.insert({method.toUpper(), path}, Impl::Route(std::move(handler)));
}

void FakeServer::onDeferred(const QByteArray &method, const QString &path, DeferredHandler handler)
{
    d->routes.insert({method.toUpper(), path}, Impl::Route(std::move(handler)));
}

void FakeServer::onJson(const QByteArray &method, const QString &path, const QByteArray &json, int status)
{
    on(method, path, [json, status](const RecordedRequest &) { return FakeResponse::json(json, status); });
}

void FakeServer::onWebSocket(const QString &path, SocketHandler handler)
{
    // Kept apart from routes, so one path can serve both ordinary requests and upgrades.
    d->socketRoutes.insert(path, std::move(handler));
}

void FakeServer::setFallback(Handler handler) { d->fallback = std::move(handler); }

QList<RecordedRequest> FakeServer::requests() const { return d->recorded; }

QList<RecordedRequest> FakeServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : d->recorded) {
        // Compares the decoded path without its query: "/a b" finds a request sent as
        // "/a%20b?x=1".
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

std::optional<RecordedRequest> FakeServer::lastRequest() const
{
    if (d->recorded.isEmpty())
        return std::nullopt;
    return d->recorded.last();
}

void FakeServer::clearRequests() { d->recorded.clear(); }

bool FakeServer::waitForRequests(const QString &path, int count, int timeoutMs)
{
    // Counts what has been recorded since the last clearRequests(), not just new arrivals. Without
    // this check a count already reached would wait for a further request or the whole timeout.
    if (requestsTo(path).size() >= count)
        return true;
    // A nested loop keeps the server and its sockets working while the caller waits, so handlers
    // and other slots can run before this returns.
    QEventLoop loop;
    const QMetaObject::Connection watch = connect(this, &FakeServer::requestReceived, &loop, [&] {
        if (requestsTo(path).size() >= count)
            loop.quit();
    });
    // Tied to the loop object, so it cannot fire once this function has returned.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(watch);
    // Counted afresh, since the loop ends the same way on success and on timeout.
    return requestsTo(path).size() >= count;
}

QList<QWebSocket *> FakeServer::webSockets() const
{
    QList<QWebSocket *> open;
    for (const QPointer<QWebSocket> &socket : d->sockets) {
        // Leaves out sockets already deleted and those still opening or closing.
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            open.append(socket.data());
    }
    return open;
}

void FakeServer::close()
{
    // Stops listening first, so no new client slips in while the existing ones are torn down.
    d->server.close();
    d->pendingHandshakes.clear();
    // The list is emptied before any abort(), so a slot that runs during it and calls webSockets()
    // or close() does not meet a half-deleted list.
    const QList<QPointer<QWebSocket>> sockets = std::exchange(d->sockets, {});
    for (const QPointer<QWebSocket> &socket : sockets) {
        if (!socket)
            continue;
        socket->abort();
        delete socket.data();
    }
    const QList<QPointer<QTcpSocket>> connections = std::exchange(d->connections, {});
    for (const QPointer<QTcpSocket> &socket : connections) {
        if (!socket)
            continue;
        // Silences the socket before the abort, so neither the deferred deletion nor a test's slot
        // runs. Deleting it also deletes its Connection, possibly one whose handler called
        // close(); the QPointer checks after dispatch() and record() catch that.
        socket->disconnect();
        socket->abort();
        delete socket.data();
    }
}

} // namespace p4v::test
