#pragma once
// What the routes of every area share: the success envelope ({"ok": true, …}), the failure
// envelope ({"ok": false, "status": code, "message": French text}) and the request readers.

#include <optional>
#include <utility>

#include <QDateTime>
#include <QStringList>

#include "sandbox/json_values.h"
#include "sandbox/route_table.h"

namespace p4v::sandbox {

HttpResponse envelope(int status, const char *code, const QString &message);
// body with "ok": true in front.
HttpResponse ok(json::object body);
HttpResponse unauthorized();
HttpResponse notFound(const QString &message);
HttpResponse invalid(const QString &message);
// 405 with the "Allow" header naming the methods the path takes.
HttpResponse methodNotAllowed(const QList<QByteArray> &allowed);

// The request's JSON object (an empty body reads as {}); otherwise answers 400 and gives nothing.
std::optional<json::object> jsonBody(const HttpRequest &request, const Reply &reply);

// The period of two query keys in the server's "YYYY-MM-DD HH:MM:SS" form: both or neither,
// the end not before the start.
std::optional<std::pair<QDateTime, QDateTime>> requestedPeriod(const HttpRequest &request, const char *startKey, const char *endKey);
// The ESC/POS bytes of a plain text ticket: the printer reset, the lines (Latin-1), a feed and a cut.
QByteArray escposTicket(const QStringList &lines);
// A day of a query key (YYYY-MM-DD), none when absent or malformed.
std::optional<QDate> queryDay(const HttpRequest &request, const char *key);

} // namespace p4v::sandbox
