/*
 * Sends one method call to the host and, unless the reply is a Success, runs a replaceable
 * fallback that beeps by default. Without a messenger it goes straight to the fallback.
 */
#include "kitchen/kitchen_sounds.h"

#include <memory>

#include <QApplication>

#include "engine/method_channel.h"

// Returns a reference to a static, so assigning through it changes the sound for the whole
// process.
std::function<void()> &p4vSystemAlertSound()
{
    static std::function<void()> sound = [] { QApplication::beep(); };
    return sound;
}

QCoro::Task<> p4vPlayKitchenSound(p4v::engine::BinaryMessenger *messenger, QString method)
{
    bool played = false;
    if (messenger) {
        // The channel lives in this frame; the call is made before the await (g++ 12 and
        // temporaries of an awaited expression).
        auto channel = std::make_shared<p4v::engine::MethodChannel>(messenger, QString::fromLatin1(kP4VAudioChannel));
        std::string name = method.toStdString();
        p4v::engine::EncodableValue arguments;
        QCoro::Task<p4v::engine::MethodReply> call = channel->invokeMethod(std::move(name), std::move(arguments));
        const p4v::engine::MethodReply reply = co_await call;
        played = reply.kind == p4v::engine::ReplyKind::Success;
    }
    if (!played) {
        // The copy stays valid even if the shared function is replaced while it runs.
        const std::function<void()> fallback = p4vSystemAlertSound();
        try {
            if (fallback)
                fallback();
        } catch (...) {
        }
    }
}
