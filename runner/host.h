#pragma once
// The host program: the main window, the plug-ins, the three channels and the application.

#include <memory>

#include <QString>
#include <QStringList>

#include "engine/messenger.h"
#include "engine/plugins.h"

namespace p4v::runner {

class AudioBackend;
class AudioChannel;
class HostWindow;
class InstallerChannel;
class InstallerLauncher;
class TrustChecker;
class WindowChannel;

// The program's arguments as the application gets them: without the program path, each one
// decoded as UTF-8; one that is not valid UTF-8 arrives as empty text in its place.
QStringList collectArguments(int argc, char **argv);

struct HostOptions {
    QString dataDir;       // the folder "data" beside the program
    QStringList arguments; // passed on to the application
    // Environment hook P4V_EXIT_AFTER_FIRST_FRAME=1: print the window's state after the first
    // frame and close (used by the start-up test).
    bool exitAfterFirstFrame = false;
};

class Host {
public:
    explicit Host(HostOptions options);
    ~Host();

    // Creates the window full screen, registers the plug-ins, opens the channels and starts the
    // application; the window shows at the first frame. False when the window or the
    // application cannot be created.
    bool start();

    HostWindow *window() const { return m_window.get(); }

private:
    void release();
    void reportFirstFrame();

    HostOptions m_options;
    std::unique_ptr<HostWindow> m_window;
    engine::LocalMessenger m_messenger;
    engine::PluginRegistry m_registry;
    std::vector<std::shared_ptr<void>> m_plugins;
    std::unique_ptr<AudioBackend> m_audioBackend;
    std::unique_ptr<TrustChecker> m_trust;
    std::unique_ptr<InstallerLauncher> m_launcher;
    std::unique_ptr<WindowChannel> m_windowChannel;
    std::unique_ptr<AudioChannel> m_audioChannel;
    std::unique_ptr<InstallerChannel> m_installerChannel;
    QString m_assetsPath;
};

} // namespace p4v::runner
