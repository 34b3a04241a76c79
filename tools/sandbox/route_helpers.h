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

// The digits of a text (a phone number), in order.
QString digitsOf(const QString &text);

// The request's JSON object (an empty body reads as {}); otherwise answers 400 and gives nothing.
std::optional<json::object> jsonBody(const HttpRequest &request, const Reply &reply);

// An urlencoded form field of the request's body, trimmed ("" when absent).
QString formValue(const HttpRequest &request, const char *key);
// The trimmed value of the first field named key of a decoded form, empty when absent.
QString formValue(const QList<QPair<QString, QString>> &form, const QString &key);
// Whether the form has a field named key.
bool hasFormField(const QList<QPair<QString, QString>> &form, const QString &key);

// The period of two query keys in the server's "YYYY-MM-DD HH:MM:SS" form: both or neither,
// the end not before the start.
std::optional<std::pair<QDateTime, QDateTime>> requestedPeriod(const HttpRequest &request, const char *startKey, const char *endKey);
// The ESC/POS bytes of a plain text ticket: the printer reset, the lines (Latin-1), a feed and a cut.
QByteArray escposTicket(const QStringList &lines);
// A day of a query key (YYYY-MM-DD), none when absent or malformed.
std::optional<QDate> queryDay(const HttpRequest &request, const char *key);

// A picture sent as "data:image/png;base64,…" (or image/jpeg, image/webp) whose bytes really are of
// that kind, at most maxBytes: its type and bytes; nothing otherwise.
struct DataUrlPicture {
    QByteArray type;
    QByteArray bytes;
    // "png", "webp" or "jpg".
    QString extension() const;
};
std::optional<DataUrlPicture> pictureFromDataUrl(const QString &text, qsizetype maxBytes);

// A stored picture served as it is, its type never sniffed.
HttpResponse pictureResponse(const QByteArray &type, const QByteArray &bytes);

} // namespace p4v::sandbox
