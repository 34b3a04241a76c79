/*
 * Turns method calls and replies into messenger bytes and back. invokeMethod encodes a call and
 * waits for its reply; on the other side, the handler set on the same channel name decodes the
 * call and answers through a sink, which encodes the reply.
 */
#include "method_channel.h"

#include <QCoroSignal>
#include <QObject>

namespace p4v::engine {

namespace {
// Carries one reply from the messenger's callback to the awaiting coroutine.
class PendingReply : public QObject {
    Q_OBJECT
public:
    bool done = false;
    MethodReply reply;
Q_SIGNALS:
    void finished();
};
} // namespace

MethodResultSink::MethodResultSink(BinaryReply reply) : m_reply(std::make_shared<BinaryReply>(std::move(reply))) {}

MethodResultSink::~MethodResultSink()
{
    // Null once answered or moved from, so only a sink still owing a reply sends one here.
    if (m_reply)
        notImplemented();
}

void MethodResultSink::reply(const MethodReply &r)
{
    if (!m_reply)
        return;
    // Emptied before sending, so a second answer, even one made during the send, does nothing.
    auto send = std::move(m_reply);
    m_reply.reset();
    if (*send)
        (*send)(StandardCodec::encodeReply(r));
}

void MethodResultSink::success(EncodableValue value) { reply(MethodReply::success(std::move(value))); }

void MethodResultSink::error(const std::string &code, const std::string &message, EncodableValue details)
{
    reply(MethodReply::error(code, message, std::move(details)));
}

void MethodResultSink::notImplemented() { reply(MethodReply::notImplemented()); }

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name) : m_messenger(messenger), m_name(std::move(name)) {}

MethodChannel::~MethodChannel()
{
    // A channel used only for calling must not remove a handler that another channel object set
    // under the same name.
    if (m_handlerSet && m_messenger)
        m_messenger->setMessageHandler(m_name, {});
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        m_handlerSet = false;
        return;
    }
    m_handlerSet = true;
    m_messenger->setMessageHandler(m_name, [handler = std::move(handler)](const QByteArray &message, BinaryReply reply) {
        // Shared so that the handler can keep the sink and answer later.
        auto sink = std::make_shared<MethodResultSink>(std::move(reply));
        const auto call = StandardCodec::decodeMethodCall(message);
        if (!call) {
            sink->error("malformed_call", "Appel illisible.");
            return;
        }
        handler(*call, sink);
    });
}

QCoro::Task<MethodReply> MethodChannel::invokeMethod(std::string method, EncodableValue arguments)
{
    // Shared with the callback, so a late reply still has somewhere to land if the coroutine is
    // gone.
    auto pending = std::make_shared<PendingReply>();
    m_messenger->send(m_name, StandardCodec::encodeMethodCall({std::move(method), std::move(arguments)}),
                      [pending](std::optional<QByteArray> bytes) {
                          pending->reply = bytes ? StandardCodec::decodeReply(*bytes) : MethodReply::missing();
                          pending->done = true;
                          Q_EMIT pending->finished();
                      });
    // The reply may already have come during send(); waiting then would miss the signal and never
    // resume.
    if (!pending->done)
        co_await qCoro(pending.get(), &PendingReply::finished);
    co_return pending->reply;
}

} // namespace p4v::engine

#include "method_channel.moc"
