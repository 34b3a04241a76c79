#pragma once
// The sandbox's routes: method + path pattern -> handler. Each area of the vendor server fills the
// table from its own routes_<area>.cpp; the server looks every request up here and answers an
// unknown path (404) or a known path asked with another method (405) itself.

#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "sandbox/http_server.h"

namespace p4v::sandbox {

struct Session;

using Reply = std::shared_ptr<HttpReply>;

// Who may call a route.
enum class RouteAccess {
    Open,                // anyone
    Session,             // a session token in "authorization: Bearer" and/or "X-Mobile-Token"
    SessionOrQueryToken, // the same, or in the query key "token" (the long poll)
};

// One request as a handler sees it.
struct RouteCall {
    const HttpRequest &request;
    const Reply &reply;
    const Session *session = nullptr; // set on session routes; a copy, so a handler may revoke the token
    QHash<QString, QString> params;   // what the pattern's {name} parts matched

    QString param(const QString &name) const { return params.value(name); }
};

using RouteHandler = std::function<void(const RouteCall &)>;

class RouteTable {
public:
    struct Route {
        QByteArray method;
        QString pattern;
        RouteAccess access = RouteAccess::Open;
        RouteHandler handler;
        QStringList segments; // the pattern split at "/"
        bool literal = true;  // no {name} part
    };

    // What a method and a path found: the route, or the methods the path takes (none: unknown path).
    struct Lookup {
        const Route *route = nullptr;
        QHash<QString, QString> params;
        QList<QByteArray> allowed;
    };

    // pattern: a path matched as is, where a segment "{name}" matches one non-empty segment and a
    // last segment "{name*}" matches the rest (one segment or more). A literal route wins over a
    // pattern. The same method and pattern twice is a programming error (std::logic_error).
    void add(const QByteArray &method, const QString &pattern, RouteAccess access, RouteHandler handler);

    Lookup find(const QByteArray &method, const QString &path) const;

    // Paths (same patterns as routes) whose bodies may be urlencoded forms, as on the real server;
    // every other body must be JSON.
    void acceptForms(const QString &pattern);
    bool takesForms(const QString &path) const;
    bool isEmpty() const { return m_routes.empty(); }

private:
    static bool matches(const Route &route, const QStringList &segments, QHash<QString, QString> *params);

    std::vector<Route> m_routes;
    std::vector<Route> m_formPatterns;
};

} // namespace p4v::sandbox
