#pragma once
// Named binary channels between the host program and the application.

#include <functional>
#include <map>
#include <optional>

#include <QByteArray>
#include <QString>

namespace p4v::engine {

// Called once with the reply bytes, or with nothing when no handler is set on the channel.
using BinaryReply = std::function<void(std::optional<QByteArray>)>;
using BinaryHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    virtual void send(const QString &channel, const QByteArray &message, BinaryReply reply) = 0;
    // An empty handler removes the channel.
    virtual void setMessageHandler(const QString &channel, BinaryHandler handler) = 0;
};

// Both sides live on the one UI thread: messages are handed over directly.
class LocalMessenger final : public BinaryMessenger {
public:
    void send(const QString &channel, const QByteArray &message, BinaryReply reply) override;
    void setMessageHandler(const QString &channel, BinaryHandler handler) override;
    bool hasHandler(const QString &channel) const { return m_handlers.count(channel) != 0; }

private:
    std::map<QString, BinaryHandler> m_handlers;
};

} // namespace p4v::engine
