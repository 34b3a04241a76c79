#pragma once
// The HTTP/1.1 request reading shared by our own local servers (the sandbox and the tests' fake
// vendor server): request heads, chunked bodies, status lines.

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>

namespace p4v::http1 {

struct RequestHead {
    QByteArray method;
    QByteArray target; // as sent: origin form "/path?query" or absolute form
    QByteArray version;
    QMap<QByteArray, QByteArray> headers; // names lower-cased; repeated headers joined with ", "
};

// "METHOD target HTTP/1.x" and the header lines (the head without its final blank line).
std::optional<RequestHead> parseRequestHead(const QByteArray &head);

bool isWebSocketUpgrade(const RequestHead &head);
// Connection: close, or HTTP/1.0 without keep-alive.
bool wantsClose(const RequestHead &head);

enum class BodyStatus { Complete, Incomplete, Invalid, TooLarge };

// At most 15 hex digits: every size stays below 2^60, so no sum of sizes and offsets overflows.
inline constexpr qsizetype kMaxChunkSizeDigits = 15;

// The size of a chunk-size line (its extension after ";" ignored): 1 to 15 hex digits, then
// optional spaces or tabs. No sign, no "0x", no leading space. Empty when malformed.
std::optional<qint64> parseChunkSize(QByteArrayView line);

// Decodes a chunked body that starts at data[from]; when complete, sets body and the offset just
// past it. maxBytes < 0: no limit.
BodyStatus decodeChunked(const QByteArray &data, qsizetype from, QByteArray &body, qsizetype &end,
                         qsizetype maxBytes = -1);

QByteArray reasonPhrase(int status);

} // namespace p4v::http1
