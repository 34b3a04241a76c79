/*
 * Turns typed values, method calls and replies into bytes and back. Writer::value puts a tag byte
 * first, then the payload if the type has one, and recurses through lists and maps; Reader::value
 * branches on the same tags, so the two must change together. Both measure alignment from the
 * start of the message, which is why a call or reply goes through a single Writer or Reader from
 * first byte to last. Reader throws on bad bytes, and the decode functions turn that into an empty
 * optional or an error reply.
 */
#include "standard_codec.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace p4v::engine {

namespace {

// Part of the byte format, so the numbers must match on both sides. A byte not listed, such as 5,
// makes Reader::value throw.
enum Tag : std::uint8_t {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt32 = 3,
    TagInt64 = 4,
    TagDouble = 6,
    TagString = 7,
    TagBytes = 8,
    TagList = 12,
    TagMap = 13,
};

// First byte of every non-empty reply; it sits outside the tagged values but still counts towards
// their alignment.
constexpr std::uint8_t kEnvelopeSuccess = 0;
constexpr std::uint8_t kEnvelopeError = 1;
// Deepest nesting accepted when decoding, so hostile bytes cannot exhaust the stack.
constexpr int kMaxDepth = 256;
// Items reserved ahead for a list or map: a count is only a claim until its items are read, and
// every open level reserves at once, so a larger count grows with what actually arrives.
constexpr std::size_t kMaxReserve = 1024;

class Writer {
public:
    QByteArray out;

    void byte(std::uint8_t b) { out.append(char(b)); }
    // Copies the value's bytes in the machine's own byte order; memcpy is used because the
    // position in the buffer may be unaligned for T.
    template <typename T> void raw(T v)
    {
        char buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));
        out.append(buf, sizeof(T));
    }
    // Counts take one, three or five bytes. 253 is the single byte 253, while 300 is the marker
    // 254 followed by a 16-bit 300, since 254 and 255 are reserved as markers.
    void size(std::size_t n)
    {
        if (n < 254) {
            byte(std::uint8_t(n));
        } else if (n <= 0xffff) {
            byte(254);
            raw<std::uint16_t>(std::uint16_t(n));
        } else {
            byte(255);
            raw<std::uint32_t>(std::uint32_t(n));
        }
    }
    // Pads with zeros up to a multiple of to, counted from the start of out. A double in a success
    // reply follows the envelope and its tag, so at size 2 six zeros are added and the number
    // starts at offset 8.
    void align(int to)
    {
        while (out.size() % to != 0)
            byte(0);
    }
    void value(const EncodableValue &v)
    {
        std::visit(
            [this](const auto &x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    byte(TagNull);
                } else if constexpr (std::is_same_v<T, bool>) {
                    byte(x ? TagTrue : TagFalse);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    byte(TagInt32);
                    raw(x);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    byte(TagInt64);
                    raw(x);
                } else if constexpr (std::is_same_v<T, double>) {
                    byte(TagDouble);
                    // The padding comes after the tag, so the reader knows that a double follows
                    // before it skips any bytes.
                    align(8);
                    raw(x);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    byte(TagString);
                    size(x.size());
                    out.append(x.data(), qsizetype(x.size()));
                } else if constexpr (std::is_same_v<T, ByteList>) {
                    byte(TagBytes);
                    size(x.size());
                    out.append(reinterpret_cast<const char *>(x.data()), qsizetype(x.size()));
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    byte(TagList);
                    size(x.size());
                    for (const auto &item : x)
                        value(item);
                } else if constexpr (std::is_same_v<T, EncodableMap>) {
                    byte(TagMap);
                    size(x.size());
                    // Entries go out in stored order, key before value, and the count is of pairs,
                    // not of values.
                    for (const auto &[k, item] : x) {
                        value(k);
                        value(item);
                    }
                }
            },
            static_cast<const EncodableVariant &>(v));
    }
};

class Reader {
public:
    explicit Reader(const QByteArray &bytes) : m_data(bytes) {}

    bool atEnd() const { return m_pos == m_data.size(); }

    // This and the other reads check the remaining length before touching the data, so a short
    // buffer throws instead of being read past its end.
    std::uint8_t byte()
    {
        need(1);
        return std::uint8_t(m_data[m_pos++]);
    }
    template <typename T> T raw()
    {
        need(sizeof(T));
        T v;
        std::memcpy(&v, m_data.constData() + m_pos, sizeof(T));
        m_pos += qsizetype(sizeof(T));
        return v;
    }
    std::size_t size()
    {
        const std::uint8_t b = byte();
        if (b < 254)
            return b;
        if (b == 254)
            return raw<std::uint16_t>();
        return raw<std::uint32_t>();
    }
    // Mirrors Writer::align, using the read position in place of the written size. The skipped
    // bytes may hold anything, but they must exist.
    void align(int to)
    {
        while (m_pos % to != 0) {
            need(1);
            ++m_pos;
        }
    }
    // Reads one tagged value and leaves m_pos just behind it, so calls in sequence read
    // consecutive values. An item inside 256 nested lists is read at depth 256 and accepted; one
    // level deeper throws.
    EncodableValue value(int depth = 0)
    {
        if (depth > kMaxDepth)
            throw CodecError{"nesting too deep"};
        switch (byte()) {
        case TagNull:
            return {};
        case TagTrue:
            return true;
        case TagFalse:
            return false;
        case TagInt32:
            return raw<std::int32_t>();
        case TagInt64:
            return raw<std::int64_t>();
        case TagDouble:
            align(8);
            return raw<double>();
        case TagString: {
            const std::size_t n = size();
            // Checked before the string is built, so a false length neither reads outside the
            // buffer nor allocates memory for it.
            need(n);
            std::string s(m_data.constData() + m_pos, n);
            m_pos += qsizetype(n);
            return s;
        }
        case TagBytes: {
            const std::size_t n = size();
            need(n);
            const auto *p = reinterpret_cast<const std::uint8_t *>(m_data.constData() + m_pos);
            ByteList b(p, p + n);
            m_pos += qsizetype(n);
            return b;
        }
        case TagList: {
            const std::size_t n = size();
            // Every item takes at least one byte: refuse counts the buffer cannot hold.
            need(n);
            EncodableList list;
            list.reserve(std::min(n, kMaxReserve));
            for (std::size_t i = 0; i < n; ++i)
                list.push_back(value(depth + 1));
            return list;
        }
        case TagMap: {
            const std::size_t n = size();
            // Each entry is a key and a value of at least one byte each: a count of 3 with only 5
            // bytes left is refused before any entry is read.
            need(n * 2);
            EncodableMap map;
            map.reserve(std::min(n, kMaxReserve));
            for (std::size_t i = 0; i < n; ++i) {
                // Key and value are read in separate statements because the order of evaluation of
                // function arguments is not fixed.
                EncodableValue k = value(depth + 1);
                EncodableValue v = value(depth + 1);
                map.emplace_back(std::move(k), std::move(v));
            }
            return map;
        }
        default:
            throw CodecError{"unknown type tag"};
        }
    }

private:
    // Compares with what is left rather than adding n to m_pos, so a huge n cannot overflow the
    // sum. m_pos never passes the end, which keeps the difference from going negative.
    void need(std::size_t n) const
    {
        if (n > std::size_t(m_data.size() - m_pos))
            throw CodecError{"truncated message"};
    }

    // Held by reference: the buffer must outlive the Reader.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

} // namespace

// Scans the entries in order, so with duplicate keys the first wins; keys that are not text are
// skipped. The result points into this map and is valid only while the map stays unchanged.
const EncodableValue *EncodableValue::find(const std::string &key) const
{
    const auto *map = get<EncodableMap>();
    if (!map)
        return nullptr;
    for (const auto &[k, v] : *map) {
        if (const auto *s = k.get<std::string>(); s && *s == key)
            return &v;
    }
    return nullptr;
}

bool EncodableValue::operator==(const EncodableValue &other) const
{
    // The casts select the variant's own comparison; without them this operator would call itself.
    // The held type counts, so a 32-bit 1 differs from a 64-bit 1, and maps with the same entries
    // in another order are unequal.
    return static_cast<const EncodableVariant &>(*this) == static_cast<const EncodableVariant &>(other);
}

namespace StandardCodec {

QByteArray encodeValue(const EncodableValue &value)
{
    Writer w;
    w.value(value);
    return w.out;
}

std::optional<EncodableValue> decodeValue(const QByteArray &bytes)
{
    try {
        Reader r(bytes);
        EncodableValue v = r.value();
        if (!r.atEnd())
            return std::nullopt;
        return v;
    } catch (const CodecError &) {
        return std::nullopt;
    } catch (const std::exception &) {
        // Out of memory or a length the library refuses: the bytes cannot be decoded.
        return std::nullopt;
    }
}

QByteArray encodeMethodCall(const MethodCall &call)
{
    // Name and arguments are two values back to back with no count around them; decodeMethodCall
    // relies on this order.
    Writer w;
    w.value(call.method);
    w.value(call.arguments);
    return w.out;
}

std::optional<MethodCall> decodeMethodCall(const QByteArray &bytes)
{
    try {
        Reader r(bytes);
        EncodableValue name = r.value();
        const auto *method = name.get<std::string>();
        // A well-formed value that is not text cannot be a method name, so the whole call is
        // refused.
        if (!method)
            return std::nullopt;
        EncodableValue args = r.value();
        if (!r.atEnd())
            return std::nullopt;
        return MethodCall{*method, std::move(args)};
    } catch (const CodecError &) {
        return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QByteArray encodeReply(const MethodReply &reply)
{
    Writer w;
    switch (reply.kind) {
    case ReplyKind::Success:
        w.byte(kEnvelopeSuccess);
        w.value(reply.value);
        break;
    case ReplyKind::Error:
        w.byte(kEnvelopeError);
        w.value(reply.errorCode);
        // An empty message travels as null, and decodeReply turns null back into empty text.
        w.value(reply.errorMessage.empty() ? EncodableValue() : EncodableValue(reply.errorMessage));
        w.value(reply.errorDetails);
        break;
    // Both kinds leave the buffer empty, so a Missing reply decodes as NotImplemented.
    case ReplyKind::NotImplemented:
    case ReplyKind::Missing:
        break;
    }
    return w.out;
}

MethodReply decodeReply(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return MethodReply::notImplemented();
    try {
        Reader r(bytes);
        const std::uint8_t envelope = r.byte();
        if (envelope == kEnvelopeSuccess) {
            EncodableValue v = r.value();
            if (r.atEnd())
                return MethodReply::success(std::move(v));
        } else if (envelope == kEnvelopeError) {
            EncodableValue code = r.value();
            EncodableValue message = r.value();
            EncodableValue details = r.value();
            const auto *c = code.get<std::string>();
            const auto *m = message.get<std::string>();
            // The code must be text, the message text or null, and nothing may follow the details;
            // otherwise control falls through to the malformed reply.
            if (r.atEnd() && c && (m || message.isNull()))
                return MethodReply::error(*c, m ? *m : std::string(), std::move(details));
        }
    } catch (const CodecError &) {
    } catch (const std::exception &) {
    }
    // Reached by an unknown envelope byte, trailing bytes, wrong types and both caught exceptions,
    // so a caller gets a reply in every one of these cases.
    return MethodReply::error("malformed_reply", "Réponse illisible.");
}

} // namespace StandardCodec
} // namespace p4v::engine
