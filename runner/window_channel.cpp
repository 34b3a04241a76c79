/*
 * Answers "toggleFullscreen" on the window channel by flipping the main window's state, and any
 * other method as not implemented.
 */
#include "window_channel.h"

namespace p4v::runner {

WindowChannel::WindowChannel(engine::BinaryMessenger *messenger, WindowService *window)
    : m_channel(messenger, QString::fromLatin1(kWindowChannel)), m_window(window)
{
    m_channel.setMethodCallHandler([this](const engine::MethodCall &call, std::shared_ptr<engine::MethodResultSink> result) {
        handle(call, std::move(result));
    });
}

void WindowChannel::handle(const engine::MethodCall &call, std::shared_ptr<engine::MethodResultSink> result)
{
    if (call.method != "toggleFullscreen") {
        result->notImplemented();
        return;
    }
    // Asked of the window on each call, so a switch made elsewhere is taken into account.
    if (m_window->isFullScreen())
        m_window->leaveFullScreen();
    else
        m_window->enterFullScreen();
    result->success();
}

} // namespace p4v::runner
