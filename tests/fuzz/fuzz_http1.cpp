// The local server's HTTP/1.1 reader: request heads, chunk sizes and chunked bodies, any bytes.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "http1/http1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    // Input without a blank line is parsed whole as a head, so short inputs reach the parser too.
    const QByteArray head = headEnd < 0 ? bytes : bytes.left(headEnd);
    if (const auto request = p4v::http1::parseRequestHead(head)) {
        (void)p4v::http1::isWebSocketUpgrade(*request);
        (void)p4v::http1::wantsClose(*request);
    }
    const qsizetype lineEnd = bytes.indexOf("\r\n");
    (void)p4v::http1::parseChunkSize(QByteArrayView(bytes).first(lineEnd < 0 ? bytes.size() : lineEnd));
    // A body exists only behind the blank line. It starts at headEnd + 4, past the four bytes of
    // the two line ends.
    if (headEnd >= 0) {
        QByteArray body;
        qsizetype end = 0;
        (void)p4v::http1::decodeChunked(bytes, headEnd + 4, body, end, 1 << 20);
    }
    return 0;
}
