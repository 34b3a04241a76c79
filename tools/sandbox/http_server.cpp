/*
 * Accepts TCP clients and wraps each socket in a Connection, a child of the server that parses
 * requests from a buffer, checks them with refusal() and passes them to the handler with a Reply.
 * The first request chooses the mode: an upgrade moves the socket to the QWebSocketServer,
 * otherwise processBuffer() takes over. One request is outstanding at a time: m_waiting stops
 * parsing until the Reply is answered, possibly much later, and m_serial ties each Reply to its
 * own request. Once m_failed is set, the connection just discards what still arrives.
 */
#include "sandbox/http_server.h"

#include "http1/http1.h"

#include <optional>

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace p4v::sandbox {

namespace {

// The sandbox serves origin-form targets only ("/path?query").
std::optional<http1::RequestHead> originFormHead(const QByteArray &text)
{
    std::optional<http1::RequestHead> head = http1::parseRequestHead(text);
    if (head && !head->target.startsWith('/'))
        return std::nullopt;
    return head;
}

HttpResponse refusedWith(int status, const char *code, const QString &message)
{
    // The code and message enter the JSON text unescaped, so pass texts without quotes,
    // backslashes or line breaks.
    return HttpResponse::json(R"({"ok":false,"status":")" + QByteArray(code) + R"(","message":")" + message.toUtf8() + R"("})",
                              status);
}

// The status line, Content-Type and Content-Length of an answer.
QByteArray statusHead(const HttpResponse &response)
{
    // Stops after the Content-Length line: the caller adds further header lines and the blank line
    // that ends the head. The length is that of the whole body, even when answerCut() sends half
    // of it.
    return "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + http1::reasonPhrase(response.status) + "\r\nContent-Type: "
        + response.contentType + "\r\nContent-Length: " + QByteArray::number(response.body.size()) + "\r\n";
}

// "application/json; charset=utf-8" → "application/json".
QByteArray mediaType(const QByteArray &contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

QString decodeComponent(QByteArray text)
{
    // Plus signs are replaced before percent-decoding, so an encoded plus survives: "a%2Bb+c"
    // becomes "a+b c".
    text.replace('+', ' ');
    return QUrl::fromPercentEncoding(text);
}

} // namespace

QList<QPair<QString, QString>> decodeFormText(QByteArrayView text)
{
    QList<QPair<QString, QString>> items;
    // Splitting comes before decoding, so an encoded "%26" or "%3D" stays inside its item.
    // "a=1&&b&c=x=y" gives a → "1", b → empty and c → "x=y": empty pieces are skipped and the
    // first "=" divides name from value.
    for (const QByteArray &pair : QByteArray(text.data(), text.size()).split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            items.append({decodeComponent(pair), QString()});
        else
            items.append({decodeComponent(pair.left(equals)), decodeComponent(pair.mid(equals + 1))});
    }
    return items;
}

// Tells "?key" from a missing key, which queryValue() reports alike as an empty string.
bool HttpRequest::hasQueryItem(const QString &key) const
{
    for (const auto &item : query)
        if (item.first == key)
            return true;
    return false;
}

QString HttpRequest::queryValue(const QString &key) const
{
    for (const auto &item : query)
        if (item.first == key)
            return item.second;
    return {};
}

// One client connection: reads requests one at a time and answers them in order.
class HttpServer::Connection : public QObject {
public:
    Connection(HttpServer *server, QTcpSocket *socket) : QObject(server), m_server(server), m_socket(socket)
    {
        // The socket now belongs to the Connection and is deleted with it, unless takeSocket()
        // releases it first.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { finish(); });
    }

    // Gives the socket away: its signals no longer reach this object, its parent is cleared so
    // deleting the Connection leaves it alive, and the null m_socket makes later calls here do
    // nothing. The caller must take ownership.
    QTcpSocket *takeSocket()
    {
        QTcpSocket *socket = m_socket;
        socket->disconnect(this);
        socket->setParent(nullptr);
        m_socket = nullptr;
        return socket;
    }

    bool isOpen(quint64 serial) const
    {
        // The serial keeps a late Reply from answering a newer request: once request 4 is being
        // served, a Reply made for request 3 is closed.
        return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_waiting && serial == m_serial;
    }

    void answer(quint64 serial, const HttpResponse &response)
    {
        if (!isOpen(serial))
            return;
        QByteArray out = statusHead(response);
        out += "Cache-Control: no-store\r\n";
        for (const auto &[name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        out += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += "\r\n";
        out += response.body;
        m_socket->write(out);
        // Cleared before the signal, so slots already see the request as answered and a second
        // send() stops at isOpen().
        m_waiting = false;
        Q_EMIT m_server->requestAnswered(m_method, m_path, response.status);
        if (!m_keepAlive) {
            m_socket->disconnectFromHost();
            return;
        }
        // A handler answering at once is still inside processBuffer(), whose loop goes on by
        // itself. A later answer must restart parsing for requests already buffered; the timer
        // does so from the event loop, outside the caller's stack, and is dropped if the
        // Connection is deleted.
        if (!m_processing)
            QTimer::singleShot(0, this, [this] { processBuffer(); });
    }

    // The head and half the body, then the connection closes: the client sees a body cut short.
    void answerCut(quint64 serial, const HttpResponse &response)
    {
        if (!isOpen(serial))
            return;
        QByteArray out = statusHead(response) + "\r\n";
        // Integer halving: a 7-byte body sends 3 bytes under "Content-Length: 7", which is how the
        // client notices the cut.
        out += response.body.left(response.body.size() / 2);
        m_socket->write(out);
        m_waiting = false;
        m_failed = true;
        m_buffer.clear();
        m_socket->disconnectFromHost();
    }

    void dropConnection(quint64 serial)
    {
        if (!isOpen(serial))
            return;
        // The state is settled before abort(), which can emit disconnected and run finish() before
        // it returns.
        m_waiting = false;
        m_failed = true;
        m_buffer.clear();
        m_socket->abort();
    }

    bool isWaiting() const { return m_socket && m_waiting; }

private:
    // The handler may keep this longer than the connection lives. The QPointer turns null when the
    // Connection is deleted, and from then on the calls do nothing.
    class Reply : public HttpReply {
    public:
        Reply(Connection *connection, quint64 serial) : m_connection(connection), m_serial(serial) {}
        void send(const HttpResponse &response) override
        {
            if (m_connection)
                m_connection->answer(m_serial, response);
        }
        bool isOpen() const override { return m_connection && m_connection->isOpen(m_serial); }
        void sendCut(const HttpResponse &response) override
        {
            if (m_connection)
                m_connection->answerCut(m_serial, response);
        }
        void drop() override
        {
            if (m_connection)
                m_connection->dropConnection(m_serial);
        }

    private:
        QPointer<Connection> m_connection;
        quint64 m_serial;
    };

    void onReadyRead()
    {
        if (!m_socket)
            return;
        if (m_failed) {
            // Bytes arriving after a failure are read and thrown away, so they don't pile up in
            // the socket.
            m_socket->readAll();
            return;
        }
        if (!m_modeKnown) {
            // The first request decides: an upgrade leaves every byte to the WebSocket server.
            const QByteArray peeked = m_socket->peek(m_socket->bytesAvailable());
            const qsizetype headEnd = peeked.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (peeked.size() > maxHeadBytes)
                    fail(431);
                return;
            }
            const std::optional<http1::RequestHead> head = originFormHead(peeked.left(headEnd));
            if (head && http1::isWebSocketUpgrade(*head)) {
                // Upgrades pass the same Host and Origin checks before the socket is handed over.
                // The path is left empty because it matters just for form bodies.
                if (const std::optional<HttpResponse> refused = m_server->refusal(head->headers, QString(), false)) {
                    fail(*refused);
                    return;
                }
                m_server->upgrade(this);
                return;
            }
            // An unparsable first head also gets here, and processBuffer() answers it with 400.
            m_modeKnown = true;
        }
        m_buffer += m_socket->readAll();
        // Bytes keep arriving while an answer is awaited, so this bounds the memory of a client
        // that sends ahead: 64 KiB + 2 × 16 MiB = 33,619,968 bytes.
        if (m_buffer.size() > maxPendingBytes) {
            fail(413);
            return;
        }
        processBuffer();
    }

    // Serves buffered requests until one is incomplete, fails or is left waiting for its answer.
    // An incomplete request stays in m_buffer and is parsed again from its head when more bytes
    // arrive.
    void processBuffer()
    {
        m_processing = true;
        while (m_socket && !m_waiting && !m_failed) {
            const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (m_buffer.size() > maxHeadBytes)
                    fail(431);
                break;
            }
            const std::optional<http1::RequestHead> head = originFormHead(m_buffer.left(headEnd));
            // An upgrade is accepted as the first request alone; after ordinary HTTP has begun it
            // is a bad request.
            if (!head || http1::isWebSocketUpgrade(*head)) {
                fail(400);
                break;
            }
            const qsizetype bodyStart = headEnd + 4;
            QByteArray body;
            // With neither chunked encoding nor a Content-Length the body is empty, and the next
            // request starts right after the head.
            qsizetype end = bodyStart;
            // Chunked encoding is tested first, so it wins over a Content-Length sent along with
            // it.
            if (head->headers.value("transfer-encoding").toLower().contains("chunked")) {
                const http1::BodyStatus status = http1::decodeChunked(m_buffer, bodyStart, body, end, HttpServer::maxBodyBytes);
                if (status == http1::BodyStatus::Incomplete)
                    break;
                if (status != http1::BodyStatus::Complete) {
                    fail(status == http1::BodyStatus::TooLarge ? 413 : 400);
                    break;
                }
            } else if (head->headers.contains("content-length")) {
                bool ok = false;
                const qlonglong length = head->headers.value("content-length").toLongLong(&ok);
                // The conversion also fails for text and for numbers too large for 64 bits, so
                // those get 400 rather than 413.
                if (!ok || length < 0) {
                    fail(400);
                    break;
                }
                // Judged on the declared length, before the body has arrived. Exactly 16 MiB still
                // passes.
                if (length > maxBodyBytes) {
                    fail(413);
                    break;
                }
                if (m_buffer.size() - bodyStart < length)
                    break;
                body = m_buffer.mid(bodyStart, length);
                end = bodyStart + length;
            }
            // The request leaves the buffer before the handler runs, so parsing resumes at the
            // next one whenever the answer comes.
            m_buffer.remove(0, end);

            HttpRequest request;
            request.method = head->method;
            request.headers = head->headers;
            request.body = body;
            QByteArray target = head->target;
            // The fragment goes first, then the query is split off, and the path is decoded last:
            // "/a%3Fb?x=1#t" gives the path "/a?b" and the item x → "1".
            if (const qsizetype hash = target.indexOf('#'); hash >= 0)
                target.truncate(hash);
            const qsizetype question = target.indexOf('?');
            request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
            if (question >= 0)
                request.query = decodeFormText(QByteArrayView(target).sliced(question + 1));

            const QByteArray connection = head->headers.value("connection").toLower();
            // HTTP/1.0 closes unless the client asks for keep-alive; later versions stay open
            // unless it asks for close.
            m_keepAlive = head->version == "HTTP/1.0" ? connection.contains("keep-alive") : !connection.contains("close");
            // Kept for requestAnswered, which may be emitted long after this local request is
            // gone.
            m_method = request.method;
            m_path = request.path;
            // Both must be set before the Reply is used: a handler may answer inside the call, and
            // isOpen() checks the two.
            m_waiting = true;
            ++m_serial;
            auto reply = std::make_shared<Reply>(this, m_serial);
            // A refusal goes out through the Reply like any answer, so it is reported by
            // requestAnswered and a keep-alive connection carries on.
            if (const std::optional<HttpResponse> refused = m_server->refusal(request.headers, request.path, !body.isEmpty()))
                reply->send(*refused);
            else if (m_server->m_handler)
                m_server->m_handler(request, reply);
            else
                reply->send(HttpResponse::json(R"({"ok":false,"message":"Service indisponible."})", 503));
        }
        m_processing = false;
    }

    void fail(int status) { fail(refusedWith(status, "bad_request", QStringLiteral("Requête invalide."))); }

    // Answers and closes the connection; nothing more is read from it.
    void fail(const HttpResponse &response)
    {
        // Writes straight to the socket instead of using answer(), since there may be no parsed
        // request to answer; requestAnswered is therefore not emitted. disconnectFromHost() closes
        // after the pending bytes are written.
        m_failed = true;
        m_buffer.clear();
        if (!m_socket)
            return;
        m_socket->write(statusHead(response) + "Connection: close\r\n\r\n" + response.body);
        m_socket->disconnectFromHost();
    }

    void finish()
    {
        m_waiting = false;
        // Deletion is deferred because this runs inside a signal of the socket, which is a child
        // of this object.
        deleteLater();
    }

    HttpServer *m_server;
    QTcpSocket *m_socket;
    // Bytes received and not yet consumed as a request.
    QByteArray m_buffer;
    QByteArray m_method;
    QString m_path;
    // Number of the latest request; the first one gets 1.
    quint64 m_serial = 0;
    // Set once the first head has been found not to be an upgrade.
    bool m_modeKnown = false;
    bool m_waiting = false;
    bool m_processing = false;
    bool m_keepAlive = true;
    bool m_failed = false;
};

HttpServer::HttpServer(QObject *parent)
    : QObject(parent), m_webSockets(QStringLiteral("platevora-sandbox"), QWebSocketServer::NonSecureMode)
{
    connect(&m_tcp, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
    connect(&m_webSockets, &QWebSocketServer::newConnection, this, [this] {
        // This server never listens itself here: its sockets come from upgrade(). Each is made a
        // child of HttpServer, where closeConnections() looks for it.
        while (QWebSocket *socket = m_webSockets.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            Q_EMIT webSocketConnected(socket);
        }
    });
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_tcp.listen(address, port);
}

void HttpServer::close()
{
    // Listening stops first, so no new client is accepted while the existing ones are dropped.
    m_tcp.close();
    closeConnections();
}

void HttpServer::closeConnections()
{
    // Connection has no meta-object of its own: findChildren<Connection *> would also return the
    // upgraded WebSockets (any QObject child), deleting them through the wrong type.
    QList<Connection *> connections;
    // Collected before deleting, because each deletion changes the children() list being walked.
    for (QObject *child : children()) {
        if (auto *connection = dynamic_cast<Connection *>(child))
            connections << connection;
    }
    for (Connection *connection : std::as_const(connections))
        delete connection;
    const auto sockets = findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly);
    for (QWebSocket *socket : sockets) {
        // Cuts the slots on the server's side before abort() can emit disconnected. If that posts
        // a deleteLater(), the direct delete removes the event with the object.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

int HttpServer::connectionCount() const
{
    int count = 0;
    // A closed Connection still counts until its deferred deletion runs, while unansweredCount()
    // drops it as soon as finish() clears m_waiting.
    for (QObject *child : children())
        count += dynamic_cast<Connection *>(child) != nullptr;
    return count;
}

int HttpServer::unansweredCount() const
{
    int count = 0;
    for (QObject *child : children())
        if (auto *connection = dynamic_cast<Connection *>(child))
            count += connection->isWaiting();
    return count;
}

void HttpServer::acceptConnections()
{
    // One signal may stand for several clients, so the queue is drained. The server is the parent
    // and owns each Connection.
    while (QTcpSocket *socket = m_tcp.nextPendingConnection())
        new Connection(this, socket);
}

// Checks Host (421), then Origin (403), then the body's type (415); the first failure is returned.
std::optional<HttpResponse> HttpServer::refusal(const QMap<QByteArray, QByteArray> &headers, const QString &path,
                                                bool hasBody) const
{
    // Read from the listening socket at each call, so it holds for a port the system picked. On
    // port 8080 "localhost:8080" passes, while "localhost" alone is refused.
    const QByteArray port = QByteArray::number(this->port());
    const QByteArray host = headers.value("host").toLower();
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return refusedWith(421, "misdirected_request",
                           QStringLiteral("Hôte refusé : le bac à sable ne répond qu’à 127.0.0.1 et localhost sur son port."));
    // A missing Origin passes, as clients other than browsers usually send none; "null" is
    // refused.
    if (headers.contains("origin")) {
        const QByteArray origin = headers.value("origin").toLower();
        if (origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port)
            return refusedWith(403, "forbidden_origin", QStringLiteral("Origine refusée."));
    }
    // A body without a Content-Type has an empty type and gets 415. A Content-Type is checked even
    // when the body is empty.
    if (hasBody || headers.contains("content-type")) {
        const QByteArray type = mediaType(headers.value("content-type"));
        const bool form = type == "application/x-www-form-urlencoded"
            && (m_formPaths.contains(path) || (m_formPolicy && m_formPolicy(path)));
        if (type != "application/json" && !form)
            return refusedWith(415, "unsupported_media_type",
                               QStringLiteral("Type de contenu refusé : le corps doit être du JSON (application/json)."));
    }
    return std::nullopt;
}

void HttpServer::upgrade(Connection *connection)
{
    // The socket must be taken before the Connection is deleted, or it would go with it. Deletion
    // is deferred because the caller is still running inside that Connection.
    QTcpSocket *socket = connection->takeSocket();
    connection->deleteLater();
    m_webSockets.handleConnection(socket);
}

} // namespace p4v::sandbox
