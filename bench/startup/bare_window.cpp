// The yardstick of the start-up benchmark: a bare full-screen Qt Widgets window, shown the way the
// program shows its own, reporting its first frame and its memory in the program's words.
#include <cstdio>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "engine/first_frame.h"

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    // Closes at its first frame with the program's own hook; stays open otherwise (to look at it).
    if (qEnvironmentVariable("P4V_EXIT_AFTER_FIRST_FRAME") == QLatin1String("1"))
        p4v::engine::notifyFirstFrame(&window, [&window] {
            std::printf("first-frame-rss-kb=%lld\nfirst-frame visible=%d window=%dx%d\n", p4v::engine::residentMemoryKb(),
                        int(window.isVisible()), window.width(), window.height());
            std::fflush(stdout);
            window.close();
        });
    // As the program does: without a window manager (Xvfb) the full-screen state alone leaves the
    // window at its default size, so the geometry covers the screen first.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->geometry());
    QTimer::singleShot(0, &window, [&window] { window.showFullScreen(); });
    return application.exec();
}
