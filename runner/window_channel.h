#pragma once
// The "platevora/desktop_window" channel: switches the main window in and out of full screen.

#include <memory>

#include "engine/method_channel.h"

namespace p4v::runner {

// What the window channel and the full-screen plug-in need from the main window.
class WindowService {
public:
    virtual ~WindowService() = default;
    virtual bool isFullScreen() const = 0;
    // Borderless over the whole screen that holds most of the window.
    virtual void enterFullScreen() = 0;
    // Back to the geometry the window had before, with its frame.
    virtual void leaveFullScreen() = 0;
};

inline constexpr const char *kWindowChannel = "platevora/desktop_window";

class WindowChannel {
public:
    WindowChannel(engine::BinaryMessenger *messenger, WindowService *window);
    void handle(const engine::MethodCall &call, std::shared_ptr<engine::MethodResultSink> result);

private:
    engine::MethodChannel m_channel;
    WindowService *m_window;
};

} // namespace p4v::runner
