#pragma once
// A small HTTP/1.1 server on a QTcpServer: keep-alive, Content-Length and chunked bodies,
// replies that may be sent later (long polls), and WebSocket upgrades on the same port handed
// to a QWebSocketServer.
//
// A web page in the user's browser must not be able to drive it: requests must name the
// server itself in Host (127.0.0.1 or localhost with its port, against DNS rebinding), an
// Origin header must be the server's own, and a body must be JSON sent as application/json
// (a form only on the paths that take forms), which a cross-site form cannot send.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QWebSocketServer>

class QWebSocket;

namespace p4v::sandbox {

struct HttpRequest {
    QByteArray method;
    QString path;                          // percent-decoded, without the query
    QList<QPair<QString, QString>> query;  // decoded items in order ("+" read as a space)
    QMap<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    bool hasQueryItem(const QString &key) const;
    QString queryValue(const QString &key) const; // first value, empty when absent
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers; // more header lines (e.g. "Allow")

    static HttpResponse json(const QByteArray &body, int status = 200) { return {status, body}; }
};

// One request's answer; may be kept and sent later. Sending twice or after the client left does nothing.
class HttpReply {
public:
    virtual ~HttpReply() = default;
    virtual void send(const HttpResponse &response) = 0;
    virtual bool isOpen() const = 0;
    // Faults: the head and only the first half of the body, then the connection closes.
    virtual void sendCut(const HttpResponse &response) { send(response); }
    // Faults: the connection closes without an answer.
    virtual void drop() {}
};

// Decodes an urlencoded query or form text.
QList<QPair<QString, QString>> decodeFormText(QByteArrayView text);

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const HttpRequest &, std::shared_ptr<HttpReply>)>;

    static constexpr qsizetype maxHeadBytes = 64 * 1024;
    static constexpr qsizetype maxBodyBytes = 16 * 1024 * 1024;
    // Unanswered bytes a connection may hold: one request with room for chunk framing. More is
    // answered 413 and the connection closed.
    static constexpr qsizetype maxPendingBytes = maxHeadBytes + 2 * maxBodyBytes;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    bool isListening() const { return m_tcp.isListening(); }
    QString errorString() const { return m_tcp.errorString(); }
    quint16 port() const { return m_tcp.serverPort(); }
    void close();
    // Closes every client connection and WebSocket; the listening socket stays.
    void closeConnections();

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Bodies sent to this path may also be urlencoded forms.
    void acceptFormsOn(const QString &path) { m_formPaths.insert(path); }
    // The same for every path the policy accepts (the route table's form routes).
    void setFormPolicy(std::function<bool(const QString &path)> policy) { m_formPolicy = std::move(policy); }

    // Open client connections (WebSockets apart) and those of them waiting for their answer.
    int connectionCount() const;
    int unansweredCount() const;

Q_SIGNALS:
    // A WebSocket was accepted; the server owns the socket (it is deleted when it disconnects).
    void webSocketConnected(QWebSocket *socket);
    void requestAnswered(const QByteArray &method, const QString &path, int status);

private:
    class Connection;
    friend class Connection;

    void acceptConnections();
    void upgrade(Connection *connection);
    // The answer to a request a page in a browser could have sent; none for an acceptable one.
    std::optional<HttpResponse> refusal(const QMap<QByteArray, QByteArray> &headers, const QString &path,
                                        bool hasBody) const;

    QTcpServer m_tcp;
    QWebSocketServer m_webSockets;
    Handler m_handler;
    QSet<QString> m_formPaths;
    std::function<bool(const QString &path)> m_formPolicy;
};

} // namespace p4v::sandbox
