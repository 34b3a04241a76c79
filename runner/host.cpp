#include "host.h"

#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLibrary>
#include <QScreen>
#include <QStringDecoder>
#include <QTimer>

#include "audio_channel.h"
#include "engine/app_entry.h"
#include "engine/first_frame.h"
#include "host_window.h"
#include "installer_channel.h"
#include "plugins/file_selector_plugin.h"
#include "plugins/full_screen_plugin.h"
#include "plugins/geolocation_plugin.h"
#include "plugins/media_plugins.h"
#include "plugins/secure_storage_plugin.h"
#include "plugins/url_launcher_plugin.h"
#include "plugins/web_view_plugin.h"
#include "window_channel.h"

namespace p4v::runner {

QStringList collectArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(argv[i], qsizetype(std::strlen(argv[i]))));
        arguments << (decoder.hasError() ? QString() : text);
    }
    return arguments;
}

Host::Host(HostOptions options) : m_options(std::move(options)) {}

Host::~Host()
{
    release();
    // The application's widgets go before the channels and plug-ins they may still reach.
    m_window.reset();
}

template <typename T> static T *keep(std::vector<std::shared_ptr<void>> &owned, T *plugin)
{
    owned.push_back(std::shared_ptr<T>(plugin));
    return plugin;
}

bool Host::start()
{
    m_assetsPath = QDir(m_options.dataDir).filePath(QStringLiteral("app_assets"));
    m_window = std::make_unique<HostWindow>();
    // Full screen before it is ever shown.
    m_window->enterFullScreen();

    auto media = std::make_shared<MediaLibrary>(QDir(m_options.dataDir).filePath(QStringLiteral("libp4v_media.so")));
    m_registry.camera = keep(m_plugins, new LazyCameraPlugin(media));
    m_registry.fileSelector = keep(m_plugins, new QtFileSelectorPlugin);
    m_registry.secureStorage = keep(m_plugins, new KeychainSecureStoragePlugin);
    m_registry.fullScreen = keep(m_plugins, new WindowFullScreenPlugin(m_window.get()));
    m_registry.geolocation = keep(m_plugins, new QtGeolocationPlugin);
    m_registry.urlLauncher = keep(m_plugins, new DesktopUrlLauncherPlugin);
    m_registry.webView = keep(m_plugins, new LazyWebViewPlugin(QDir(m_options.dataDir).filePath(QStringLiteral("libp4v_webview.so"))));

    m_audioBackend = std::make_unique<LazyAudioBackend>(media);
    m_trust = std::make_unique<OsslsigncodeTrustChecker>(TrustSettings::fromEnvironment(m_assetsPath));
    m_launcher = std::make_unique<ExecInstallerLauncher>();
    m_windowChannel = std::make_unique<WindowChannel>(&m_messenger, m_window.get());
    m_audioChannel = std::make_unique<AudioChannel>(&m_messenger, m_audioBackend.get(),
                                                    QCoreApplication::applicationDirPath().isEmpty() ? QString() : m_assetsPath);
    HostWindow *window = m_window.get();
    m_installerChannel = std::make_unique<InstallerChannel>(&m_messenger, m_trust.get(), m_launcher.get(), [window] {
        // After the reply has gone out: the window closes and the program ends.
        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    });
    m_window->setOnClosed([this] {
        release();
        // The main window's end is the program's end, even with another window of the
        // application still open (an installer may be about to replace the program).
        QCoreApplication::quit();
    });

    QLibrary library(QDir(m_options.dataDir).filePath(QStringLiteral("app.so")));
    auto entry = reinterpret_cast<engine::AppEntryFunction>(library.resolve(engine::kAppEntrySymbol));
    if (!entry) {
        std::fprintf(stderr, "platevora: %s\n", qPrintable(library.errorString()));
        return false;
    }
    engine::AppStartContext context;
    context.messenger = &m_messenger;
    context.plugins = &m_registry;
    context.arguments = m_options.arguments;
    context.view = m_window->view();
    context.assetsPath = m_assetsPath;
    if (!entry(&context))
        return false;

    if (m_options.exitAfterFirstFrame)
        engine::notifyFirstFrame(m_window->view(), [this] { reportFirstFrame(); });
    // Qt draws a widget window's whole content before its first flush to the screen, so showing
    // it on the loop's first turn, after the application's start-up work, brings up its first frame.
    QTimer::singleShot(0, m_window.get(), [window] { window->show(); });
    return true;
}

void Host::reportFirstFrame()
{
    HostWindow *window = m_window.get();
    // Memory and time are taken first: the check below grabs a full-size picture of the view.
    std::printf("first-frame-rss-kb=%lld\n", engine::residentMemoryKb());
    std::fflush(stdout);
    const QImage frame = window->view()->grab().toImage();
    bool drawn = false;
    for (int y = 0; y < frame.height() && !drawn; y += 2)
        for (int x = 0; x < frame.width() && !drawn; x += 2)
            drawn = frame.pixel(x, y) != frame.pixel(0, 0);
    const QRect g = window->geometry();
    const QRect s = window->screen() ? window->screen()->geometry() : QRect();
    std::printf("first-frame visible=%d fullscreen=%d state-fullscreen=%d drawn=%d window=%d,%d,%dx%d screen=%d,%d,%dx%d\n",
                int(window->isVisible()), int(window->isFullScreen()), int(window->windowState().testFlag(Qt::WindowFullScreen)),
                int(drawn), g.x(), g.y(), g.width(), g.height(), s.x(), s.y(), s.width(), s.height());
    std::fflush(stdout);
    window->close();
}

void Host::release()
{
    // The memory sound stops and the installer is let go first, then the channels go, the file
    // sound player with the sound channel last; the application goes with the window.
    if (m_audioChannel)
        m_audioChannel->stopMemorySound();
    if (m_installerChannel)
        m_installerChannel->release();
    m_windowChannel.reset();
    m_installerChannel.reset();
    if (m_audioBackend)
        m_audioBackend->stopFile();
    m_audioChannel.reset();
    m_audioBackend.reset();
}

} // namespace p4v::runner
