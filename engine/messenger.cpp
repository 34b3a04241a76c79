/*
 * Delivers each message by calling the channel's handler directly inside send(), so a reply may
 * arrive before send() returns.
 */
#include "messenger.h"

namespace p4v::engine {

void LocalMessenger::send(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    const auto it = m_handlers.find(channel);
    if (it == m_handlers.end()) {
        if (reply)
            reply(std::nullopt);
        return;
    }
    // A copy: the handler may replace itself while it runs.
    BinaryHandler handler = it->second;
    // A no-op stands in for an empty reply, so handlers can call it without testing it.
    handler(message, reply ? std::move(reply) : BinaryReply([](std::optional<QByteArray>) {}));
}

void LocalMessenger::setMessageHandler(const QString &channel, BinaryHandler handler)
{
    if (handler)
        m_handlers[channel] = std::move(handler);
    else
        m_handlers.erase(channel);
}

} // namespace p4v::engine
