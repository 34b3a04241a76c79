#include "sandbox/http_server.h"

#include <optional>

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace p4v::sandbox {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

struct Head {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QMap<QByteArray, QByteArray> headers;
};

std::optional<Head> parseHead(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || first[0].isEmpty() || !first[1].startsWith('/') || !first[2].startsWith("HTTP/1."))
        return std::nullopt;
    Head head{first[0], first[1], first[2], {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (head.headers.contains(name))
            head.headers[name] += ", " + value;
        else
            head.headers.insert(name, value);
    }
    return head;
}

bool isUpgrade(const Head &head)
{
    return head.headers.value("upgrade").toLower().contains("websocket");
}

enum class Body { Complete, Incomplete, Invalid, TooLarge };

Body decodeChunked(const QByteArray &data, qsizetype from, QByteArray &body, qsizetype &end)
{
    body.clear();
    qsizetype pos = from;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return data.size() - pos > 1024 ? Body::Invalid : Body::Incomplete;
        QByteArray sizeText = data.mid(pos, lineEnd - pos);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return Body::Invalid;
        if (body.size() + size > HttpServer::maxBodyBytes)
            return Body::TooLarge;
        pos = lineEnd + 2;
        if (size == 0) {
            const qsizetype trailersEnd = data.indexOf("\r\n", pos);
            if (trailersEnd < 0)
                return Body::Incomplete;
            if (trailersEnd == pos) {
                end = pos + 2;
                return Body::Complete;
            }
            const qsizetype blank = data.indexOf("\r\n\r\n", pos);
            if (blank < 0)
                return Body::Incomplete;
            end = blank + 4;
            return Body::Complete;
        }
        if (data.size() - pos < size + 2)
            return Body::Incomplete;
        if (data.mid(pos + size, 2) != "\r\n")
            return Body::Invalid;
        body += data.mid(pos, size);
        pos += size + 2;
    }
}

QString decodeComponent(QByteArray text)
{
    text.replace('+', ' ');
    return QUrl::fromPercentEncoding(text);
}

} // namespace

QList<QPair<QString, QString>> decodeFormText(QByteArrayView text)
{
    QList<QPair<QString, QString>> items;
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
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { finish(); });
    }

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
        return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_waiting && serial == m_serial;
    }

    void answer(quint64 serial, const HttpResponse &response)
    {
        if (!isOpen(serial))
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        out += "Content-Type: " + response.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += "Cache-Control: no-store\r\n";
        out += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += "\r\n";
        out += response.body;
        m_socket->write(out);
        m_waiting = false;
        Q_EMIT m_server->requestAnswered(m_method, m_path, response.status);
        if (!m_keepAlive) {
            m_socket->disconnectFromHost();
            return;
        }
        if (!m_processing)
            QTimer::singleShot(0, this, [this] { processBuffer(); });
    }

private:
    class Reply : public HttpReply {
    public:
        Reply(Connection *connection, quint64 serial) : m_connection(connection), m_serial(serial) {}
        void send(const HttpResponse &response) override
        {
            if (m_connection)
                m_connection->answer(m_serial, response);
        }
        bool isOpen() const override { return m_connection && m_connection->isOpen(m_serial); }

    private:
        QPointer<Connection> m_connection;
        quint64 m_serial;
    };

    void onReadyRead()
    {
        if (!m_socket)
            return;
        if (!m_modeKnown) {
            // The first request decides: an upgrade leaves every byte to the WebSocket server.
            const QByteArray peeked = m_socket->peek(m_socket->bytesAvailable());
            const qsizetype headEnd = peeked.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (peeked.size() > maxHeadBytes)
                    fail(431);
                return;
            }
            const std::optional<Head> head = parseHead(peeked.left(headEnd));
            if (head && isUpgrade(*head)) {
                m_server->upgrade(this);
                return;
            }
            m_modeKnown = true;
        }
        m_buffer += m_socket->readAll();
        processBuffer();
    }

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
            const std::optional<Head> head = parseHead(m_buffer.left(headEnd));
            if (!head || isUpgrade(*head)) {
                fail(400);
                break;
            }
            const qsizetype bodyStart = headEnd + 4;
            QByteArray body;
            qsizetype end = bodyStart;
            if (head->headers.value("transfer-encoding").toLower().contains("chunked")) {
                const Body status = decodeChunked(m_buffer, bodyStart, body, end);
                if (status == Body::Incomplete)
                    break;
                if (status != Body::Complete) {
                    fail(status == Body::TooLarge ? 413 : 400);
                    break;
                }
            } else if (head->headers.contains("content-length")) {
                bool ok = false;
                const qlonglong length = head->headers.value("content-length").toLongLong(&ok);
                if (!ok || length < 0) {
                    fail(400);
                    break;
                }
                if (length > maxBodyBytes) {
                    fail(413);
                    break;
                }
                if (m_buffer.size() - bodyStart < length)
                    break;
                body = m_buffer.mid(bodyStart, length);
                end = bodyStart + length;
            }
            m_buffer.remove(0, end);

            HttpRequest request;
            request.method = head->method;
            request.headers = head->headers;
            request.body = body;
            QByteArray target = head->target;
            if (const qsizetype hash = target.indexOf('#'); hash >= 0)
                target.truncate(hash);
            const qsizetype question = target.indexOf('?');
            request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
            if (question >= 0)
                request.query = decodeFormText(QByteArrayView(target).sliced(question + 1));

            const QByteArray connection = head->headers.value("connection").toLower();
            m_keepAlive = head->version == "HTTP/1.0" ? connection.contains("keep-alive") : !connection.contains("close");
            m_method = request.method;
            m_path = request.path;
            m_waiting = true;
            ++m_serial;
            auto reply = std::make_shared<Reply>(this, m_serial);
            if (m_server->m_handler)
                m_server->m_handler(request, reply);
            else
                reply->send(HttpResponse::json(R"({"ok":false,"message":"Service indisponible."})", 503));
        }
        m_processing = false;
    }

    void fail(int status)
    {
        m_failed = true;
        if (!m_socket)
            return;
        const QByteArray body = R"({"ok":false,"status":"bad_request","message":"Requête invalide."})";
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                        + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        m_socket->disconnectFromHost();
    }

    void finish()
    {
        m_waiting = false;
        deleteLater();
    }

    HttpServer *m_server;
    QTcpSocket *m_socket;
    QByteArray m_buffer;
    QByteArray m_method;
    QString m_path;
    quint64 m_serial = 0;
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
    m_tcp.close();
    const auto connections = findChildren<Connection *>(Qt::FindDirectChildrenOnly);
    for (Connection *connection : connections)
        delete connection;
    const auto sockets = findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly);
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void HttpServer::acceptConnections()
{
    while (QTcpSocket *socket = m_tcp.nextPendingConnection())
        new Connection(this, socket);
}

void HttpServer::upgrade(Connection *connection)
{
    QTcpSocket *socket = connection->takeSocket();
    connection->deleteLater();
    m_webSockets.handleConnection(socket);
}

} // namespace p4v::sandbox
