/*
 * Turns request text into typed values and builds the sandbox's HTTP replies. JSON replies come
 * from two builders, one for successes and one for errors, and the named error helpers fill in the
 * second. The request readers report missing or malformed input as an empty result and leave the
 * reply to the caller, except the JSON body reader, which answers a bad body itself. Pictures
 * arrive as data URLs and must pass a check of their leading bytes before they are accepted.
 * Nothing here keeps state between requests.
 */
#include "sandbox/route_helpers.h"

#include <algorithm>

#include <QRegularExpression>

#include "sandbox/restaurant.h"

namespace p4v::sandbox {

HttpResponse envelope(int status, const char *code, const QString &message)
{
    json::object body;
    body["ok"] = false;
    body["status"] = code;
    body["message"] = jsonString(message);
    return HttpResponse::json(toBytes(body), status);
}

// Writes "ok" first and skips any "ok" in body, so a caller passing {"ok": false, "id": 7} still
// sends {"ok": true, "id": 7}. The values are moved out of body, which is this function's own
// copy.
HttpResponse ok(json::object body)
{
    json::object out;
    out["ok"] = true;
    for (auto &entry : body)
        if (entry.key() != "ok")
            out[entry.key()] = std::move(entry.value());
    return HttpResponse::json(toBytes(out));
}

// The first field of that name wins. An absent field and a blank one both come back empty;
// hasFormField tells them apart.
QString formValue(const QList<QPair<QString, QString>> &form, const QString &key)
{
    for (const auto &[name, value] : form)
        if (name == key)
            return value.trimmed();
    return {};
}

bool hasFormField(const QList<QPair<QString, QString>> &form, const QString &key)
{
    return std::any_of(form.begin(), form.end(), [&key](const auto &field) { return field.first == key; });
}

HttpResponse unauthorized()
{
    return envelope(401, "unauthorized", QStringLiteral("Session expirée ou invalide. Reconnectez-vous."));
}

HttpResponse notFound(const QString &message)
{
    return envelope(404, "not_found", message);
}

HttpResponse invalid(const QString &message)
{
    return envelope(422, "invalid_request", message);
}

HttpResponse methodNotAllowed(const QList<QByteArray> &allowed)
{
    HttpResponse response = envelope(405, "method_not_allowed", QStringLiteral("Méthode non autorisée."));
    QList<QByteArray> methods = allowed;
    // Sorting makes the header independent of the caller's order: {POST, GET} gives "GET, POST".
    std::sort(methods.begin(), methods.end());
    response.headers.append({QByteArrayLiteral("Allow"), methods.join(", ")});
    return response;
}

// An empty or blank body counts as an empty object. On nullopt the 400 has already been sent, so
// the caller must return without replying again.
std::optional<json::object> jsonBody(const HttpRequest &request, const Reply &reply)
{
    if (request.body.trimmed().isEmpty())
        return json::object{};
    std::optional<json::value> value = parseJson(request.body);
    if (!value || !value->is_object()) {
        reply->send(envelope(400, "bad_request", QStringLiteral("Requête invalide : un objet JSON est attendu.")));
        return std::nullopt;
    }
    return std::move(value->get_object());
}

std::optional<std::pair<QDateTime, QDateTime>> requestedPeriod(const HttpRequest &request, const char *startKey, const char *endKey)
{
    const QString startText = request.queryValue(QLatin1String(startKey)).trimmed();
    const QString endText = request.queryValue(QLatin1String(endKey)).trimmed();
    if (startText.isEmpty() || endText.isEmpty())
        return std::nullopt;
    std::optional<QDateTime> start = parseSqlDateTime(startText);
    std::optional<QDateTime> end = parseSqlDateTime(endText);
    // Equal bounds are accepted; a reversed period is treated like a missing one.
    if (!start || !end || *end < *start)
        return std::nullopt;
    return std::pair{*start, *end};
}

QByteArray escposTicket(const QStringList &lines)
{
    QByteArray bytes("\x1b@");
    for (const QString &line : lines)
        bytes += line.toLatin1() + '\n';
    bytes += "\n\n\n\x1dV";
    // Appended on its own because a zero byte inside the literal would end the string there, and
    // the cut command (GS V 0) would lose its argument.
    bytes += char(0);
    return bytes;
}

std::optional<QDate> queryDay(const HttpRequest &request, const char *key)
{
    const QDate day = QDate::fromString(request.queryValue(QString::fromLatin1(key)).trimmed(), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

namespace {

// The image's type when the bytes are really one of the named kind.
QByteArray pictureTypeOf(const QByteArray &declared, const QByteArray &bytes)
{
    if (declared == "image/png" && bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return declared;
    if (declared == "image/jpeg" && bytes.startsWith("\xff\xd8\xff"))
        return declared;
    // A RIFF file holds a four-byte size after its tag, so the format name starts at byte 8.
    if (declared == "image/webp" && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return declared;
    return {};
}

} // namespace

// Decodes the whole body on each call; to read several fields, decode once and use the list
// overload.
QString formValue(const HttpRequest &request, const char *key)
{
    return formValue(decodeFormText(request.body), QLatin1String(key));
}

QString DataUrlPicture::extension() const
{
    return type == "image/png" ? QStringLiteral("png") : type == "image/webp" ? QStringLiteral("webp") : QStringLiteral("jpg");
}

std::optional<DataUrlPicture> pictureFromDataUrl(const QString &text, qsizetype maxBytes)
{
    // "data:" type ";base64," bytes, of a PNG, JPEG or WebP picture.
    static const QRegularExpression dataUrl(QStringLiteral("^data:(image/(?:png|jpeg|webp));base64,([A-Za-z0-9+/=]+)$"));
    const QRegularExpressionMatch parts = dataUrl.match(text);
    if (!parts.hasMatch())
        return std::nullopt;
    // The pattern lets "=" stand anywhere, so the strict decoding is what rejects misplaced
    // padding.
    const auto decoded = QByteArray::fromBase64Encoding(parts.captured(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray type = decoded ? pictureTypeOf(parts.captured(1).toLatin1(), *decoded) : QByteArray();
    // An empty type covers both failed decoding and bytes that don't match the declared type. The
    // limit applies to the decoded size, and a picture of exactly maxBytes passes.
    if (type.isEmpty() || decoded.decoded.size() > maxBytes)
        return std::nullopt;
    return DataUrlPicture{type, decoded.decoded};
}

HttpResponse pictureResponse(const QByteArray &type, const QByteArray &bytes)
{
    HttpResponse response;
    response.contentType = type;
    response.body = bytes;
    response.headers.append({QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff")});
    return response;
}

QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar ch : text)
        if (ch.isDigit())
            out.append(ch);
    return out;
}

} // namespace p4v::sandbox
