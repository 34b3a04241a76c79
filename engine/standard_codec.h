#pragma once
// The standard method codec shared by the host program and the application:
// typed values, method calls and replies, to and from bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QString>

namespace p4v::engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
// Maps keep their entries in insertion order; keys may be any value.
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;
using ByteList = std::vector<std::uint8_t>;

using EncodableVariant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double,
                                      std::string, ByteList, EncodableList, EncodableMap>;

class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;
    EncodableValue() = default;
    EncodableValue(const char *text) : EncodableVariant(std::string(text)) {}
    EncodableValue(const QString &text) : EncodableVariant(text.toStdString()) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    template <typename T> bool is() const { return std::holds_alternative<T>(*this); }
    template <typename T> const T *get() const { return std::get_if<T>(this); }

    // Looks a text key up in a map value; null when absent or not a map.
    const EncodableValue *find(const std::string &key) const;

    bool operator==(const EncodableValue &other) const;
};

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

enum class ReplyKind { Success, Error, NotImplemented, Missing };

struct MethodReply {
    ReplyKind kind = ReplyKind::NotImplemented;
    EncodableValue value;     // the result on success
    std::string errorCode;    // error envelope
    std::string errorMessage;
    EncodableValue errorDetails;

    static MethodReply success(EncodableValue value = {}) { return {ReplyKind::Success, std::move(value), {}, {}, {}}; }
    static MethodReply error(std::string code, std::string message = {}, EncodableValue details = {})
    {
        return {ReplyKind::Error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodReply notImplemented() { return {}; }
    static MethodReply missing() { return {ReplyKind::Missing, {}, {}, {}, {}}; }

    bool isSuccess() const { return kind == ReplyKind::Success; }
};

// Thrown by the decoders for malformed bytes; never escapes the channel layer.
struct CodecError {
    std::string what;
};

namespace StandardCodec {
QByteArray encodeValue(const EncodableValue &value);
// Whole-buffer decode: trailing bytes are an error.
std::optional<EncodableValue> decodeValue(const QByteArray &bytes);

QByteArray encodeMethodCall(const MethodCall &call);
std::optional<MethodCall> decodeMethodCall(const QByteArray &bytes);

// An empty buffer is the not-implemented reply.
QByteArray encodeReply(const MethodReply &reply);
// Malformed bytes decode to an error reply with the code "malformed_reply".
MethodReply decodeReply(const QByteArray &bytes);
} // namespace StandardCodec

} // namespace p4v::engine
