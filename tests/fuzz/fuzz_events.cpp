// The live channel's texts: an event-stream reply body and an orders socket frame, any bytes.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "api/api_exception.h"
#include "api/realtime_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        (void)p4vParseEventStreamReply(text);
    } catch (const P4VApiException &) {
        // A reply without data: the documented failure, which the live loop handles.
    }
    (void)p4vOrdersSocketFrameEvent(text);
    return 0;
}
