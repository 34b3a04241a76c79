#pragma once
// Method calls over a named channel with the standard codec.

#include <functional>
#include <memory>

#include <QCoroTask>
#include <QString>

#include "messenger.h"
#include "standard_codec.h"

namespace p4v::engine {

// Answers one call exactly once. A sink dropped without an answer replies not-implemented,
// so a caller never waits forever.
class MethodResultSink {
public:
    explicit MethodResultSink(BinaryReply reply);
    MethodResultSink(MethodResultSink &&) = default;
    MethodResultSink &operator=(MethodResultSink &&) = default;
    MethodResultSink(const MethodResultSink &) = delete;
    MethodResultSink &operator=(const MethodResultSink &) = delete;
    ~MethodResultSink();

    void success(EncodableValue value = {});
    void error(const std::string &code, const std::string &message = {}, EncodableValue details = {});
    void notImplemented();
    void reply(const MethodReply &reply);
    bool answered() const { return !m_reply; }

private:
    std::shared_ptr<BinaryReply> m_reply;
};

using MethodCallHandler = std::function<void(const MethodCall &call, std::shared_ptr<MethodResultSink> result)>;

class MethodChannel {
public:
    MethodChannel(BinaryMessenger *messenger, QString name);
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const QString &name() const { return m_name; }

    // Host side. Malformed call bytes get the error reply "malformed_call".
    void setMethodCallHandler(MethodCallHandler handler);

    // Application side: the reply, or ReplyKind::Missing when nobody listens on the channel.
    QCoro::Task<MethodReply> invokeMethod(std::string method, EncodableValue arguments = {});

private:
    BinaryMessenger *m_messenger;
    QString m_name;
    bool m_handlerSet = false;
};

} // namespace p4v::engine
