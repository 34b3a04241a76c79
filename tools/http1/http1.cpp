/*
 * Reads HTTP/1.x messages out of byte arrays and holds no state between calls. A caller parses the
 * head first, then passes the result to the upgrade and close checks, which depend on the header
 * names having been lower-cased there. Chunked bodies are decoded from the start on each call,
 * with the size lines read by parseChunkSize(), so a caller short of data calls again with a
 * longer buffer.
 */
#include "http1/http1.h"

#include <QList>

namespace p4v::http1 {

std::optional<RequestHead> parseRequestHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    // Exactly one space between the three parts: a doubled space yields an empty fourth part and
    // the head is refused.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty()
        || !requestLine[2].startsWith("HTTP/1."))
        return std::nullopt;
    RequestHead parsed{requestLine[0], requestLine[1], requestLine[2], {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon as well as one that starts with it, which would have no
        // name.
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated headers are joined in order of arrival: "a" and then "b" become "a, b".
        if (parsed.headers.contains(name))
            parsed.headers[name] += ", " + value;
        else
            parsed.headers.insert(name, value);
    }
    return parsed;
}

bool isWebSocketUpgrade(const RequestHead &head)
{
    return head.headers.value("upgrade").toLower().contains("websocket");
}

bool wantsClose(const RequestHead &head)
{
    const QByteArray connection = head.headers.value("connection").toLower();
    if (connection.contains("close"))
        return true;
    // HTTP/1.0 closes unless keep-alive is asked for, later versions stay open unless told to
    // close; an explicit close has already won above.
    return head.version == "HTTP/1.0" && !connection.contains("keep-alive");
}

std::optional<qint64> parseChunkSize(QByteArrayView line)
{
    // Drops a chunk extension, so "1A;x=1" is read as "1A", which is 1 × 16 + 10 = 26.
    if (const qsizetype semicolon = line.indexOf(';'); semicolon >= 0)
        line = line.first(semicolon);
    while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
        line.chop(1);
    // The loop below does not check for overflow and relies on this limit on digits.
    if (line.isEmpty() || line.size() > kMaxChunkSizeDigits)
        return std::nullopt;
    qint64 size = 0;
    for (const char c : line) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        size = size * 16 + digit;
    }
    return size;
}

BodyStatus decodeChunked(const QByteArray &data, qsizetype from, QByteArray &body, qsizetype &end, qsizetype maxBytes)
{
    // body may hold part of the data after an Incomplete result, and end is set only on Complete.
    body.clear();
    qsizetype pos = from;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return data.size() - pos > 1024 ? BodyStatus::Invalid : BodyStatus::Incomplete;
        const std::optional<qint64> parsed = parseChunkSize(QByteArrayView(data).sliced(pos, lineEnd - pos));
        if (!parsed)
            return BodyStatus::Invalid;
        const qint64 size = *parsed;
        // Checked before the chunk has arrived, and a negative maxBytes means no limit. With a
        // limit of 10 and 8 bytes decoded, a chunk of 3 exceeds the 2 left.
        if (maxBytes >= 0 && size > maxBytes - body.size())
            return BodyStatus::TooLarge;
        pos = lineEnd + 2;
        if (size == 0) {
            // Optional trailers, then the blank line.
            if (data.size() - pos < 2)
                return BodyStatus::Incomplete;
            // Without trailers the blank line comes at once, and the search for a double line
            // break below would miss it.
            if (data.mid(pos, 2) == "\r\n") {
                end = pos + 2;
                return BodyStatus::Complete;
            }
            const qsizetype trailersEnd = data.indexOf("\r\n\r\n", pos);
            if (trailersEnd < 0)
                return BodyStatus::Incomplete;
            end = trailersEnd + 4;
            return BodyStatus::Complete;
        }
        // The chunk's closing line break must be there too, so 5 bytes of data need 7.
        if (size + 2 > data.size() - pos)
            return BodyStatus::Incomplete;
        if (data.mid(pos + size, 2) != "\r\n")
            return BodyStatus::Invalid;
        body += data.mid(pos, size);
        pos += size + 2;
    }
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

} // namespace p4v::http1
