#pragma once
// Calls a host channel the way the application does: through the messenger and the codec.

#include <optional>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "engine/messenger.h"
#include "engine/standard_codec.h"

namespace p4v::test {

using engine::EncodableValue;
using engine::MethodReply;
using engine::ReplyKind;

// The reply bytes as they arrive, nothing while no reply has come.
struct PendingCall {
    std::shared_ptr<std::optional<QByteArray>> bytes = std::make_shared<std::optional<QByteArray>>();
    bool replied() const { return bytes->has_value(); }
    MethodReply reply() const { return engine::StandardCodec::decodeReply(bytes->value_or(QByteArray())); }

    // Runs the event loop until the reply came or timeoutMs passed.
    bool wait(int timeoutMs = 10000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!replied() && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        return replied();
    }
};

inline PendingCall sendRaw(engine::BinaryMessenger &messenger, const char *channel, const QByteArray &bytes)
{
    PendingCall pending;
    messenger.send(QString::fromLatin1(channel), bytes, [bytes = pending.bytes](std::optional<QByteArray> reply) {
        *bytes = reply.value_or(QByteArray("missing"));
    });
    return pending;
}

inline PendingCall send(engine::BinaryMessenger &messenger, const char *channel, std::string method,
                        EncodableValue arguments = {})
{
    return sendRaw(messenger, channel, engine::StandardCodec::encodeMethodCall({std::move(method), std::move(arguments)}));
}

// For handlers that answer before returning.
inline MethodReply call(engine::BinaryMessenger &messenger, const char *channel, std::string method,
                        EncodableValue arguments = {})
{
    const PendingCall pending = send(messenger, channel, std::move(method), std::move(arguments));
    pending.wait();
    return pending.reply();
}

inline engine::ByteList bytesOf(const QByteArray &data) { return engine::ByteList(data.begin(), data.end()); }

} // namespace p4v::test
