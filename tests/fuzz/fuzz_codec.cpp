// The host channel's method codec: any bytes decode to a value or to nothing (an error reply for
// replies), never a crash, an escaped exception or an allocation bigger than the bytes describe.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "engine/standard_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    namespace codec = p4v::engine::StandardCodec;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto value = codec::decodeValue(bytes))
        (void)codec::encodeValue(*value);
    (void)codec::decodeMethodCall(bytes);
    (void)codec::decodeReply(bytes);
    return 0;
}
