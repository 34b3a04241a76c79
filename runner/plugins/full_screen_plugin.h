#pragma once
// Full screen for the application: the host's main window.

#include "engine/plugins.h"
#include "window_channel.h"

namespace p4v::runner {

class WindowFullScreenPlugin final : public engine::FullScreenPlugin {
public:
    explicit WindowFullScreenPlugin(WindowService *window) : m_window(window) {}
    bool isFullScreen() const override { return m_window->isFullScreen(); }
    void setFullScreen(bool on) override
    {
        if (on)
            m_window->enterFullScreen();
        else
            m_window->leaveFullScreen();
    }

private:
    WindowService *m_window;
};

} // namespace p4v::runner
