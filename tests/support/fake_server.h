#pragma once
// A fake vendor server on 127.0.0.1 (port chosen by the system): HTTP/1.1 and WebSocket on the
// same port, handlers set per method and path, every request recorded for assertions.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

class QWebSocket;

namespace p4v::test {

struct RecordedRequest {
    QByteArray method;                   // "GET", "POST", …
    QString path;                        // decoded path, without the query
    QUrlQuery query;                     // the raw query as received
    QByteArray rawTarget;                // the request target exactly as sent
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
    int connectionId = 0;                 // same number for requests that came over one connection

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct FakeResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers
    int delayHeadMs = 0;   // wait before anything is sent
    int stallBodyMs = 0;   // after the head and the first half of the body, wait this long (-1: forever)
    bool closeWithoutResponse = false; // drop the connection, no bytes

    static FakeResponse json(const QByteArray &body, int status = 200) { FakeResponse r; r.status = status; r.body = body; return r; }
    static FakeResponse text(const QByteArray &body, int status = 200)
    {
        FakeResponse r; r.status = status; r.body = body; r.contentType = "text/plain; charset=utf-8"; return r;
    }
};

// Lets a handler answer later (long polls). Answering after the client went away does nothing.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void respond(const FakeResponse &response) = 0;
    virtual bool isConnected() const = 0;
};

class FakeServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const RecordedRequest &)>;
    using DeferredHandler = std::function<void(const RecordedRequest &, std::shared_ptr<Responder>)>;
    // Called for each WebSocket accepted on path; the server owns the socket.
    using SocketHandler = std::function<void(QWebSocket *socket, const RecordedRequest &handshake)>;

    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    quint16 port() const; // also after close()
    QUrl baseUrl() const;             // http://127.0.0.1:<port>
    QUrl url(const QString &pathAndQuery) const;

    // Exact path match; method "*" matches any method. A later handler for the same key replaces it.
    void on(const QByteArray &method, const QString &path, Handler handler);
    void onDeferred(const QByteArray &method, const QString &path, DeferredHandler handler);
    void onJson(const QByteArray &method, const QString &path, const QByteArray &json, int status = 200);
    void onWebSocket(const QString &path, SocketHandler handler);
    // Unmatched requests get this (default: 404 with {"ok":false,"message":"Not found"}).
    void setFallback(Handler handler);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QString &path) const;
    std::optional<RecordedRequest> lastRequest() const;
    void clearRequests();
    // Drives the event loop until count requests have arrived on path (any method) or timeoutMs passes.
    bool waitForRequests(const QString &path, int count, int timeoutMs = 5000);

    QList<QWebSocket *> webSockets() const; // the currently open server-side sockets

    // Stops listening and drops every connection (a server that went away).
    void close();
    // Listens again on the same port after close() (the server came back); false when it cannot.
    bool listenAgain();

Q_SIGNALS:
    void requestReceived(const p4v::test::RecordedRequest &request);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace p4v::test
