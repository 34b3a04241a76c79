// The yardstick of the start-up benchmark: a bare full-screen Qt Widgets window, shown the way the
// program shows its own, reporting its first frame and its memory in the program's words.
#include <cstdio>

#include <QApplication>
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
            std::printf("first-frame visible=%d\nfirst-frame-rss-kb=%lld\n", int(window.isVisible()), p4v::engine::residentMemoryKb());
            std::fflush(stdout);
            window.close();
        });
    QTimer::singleShot(0, &window, [&window] { window.showFullScreen(); });
    return application.exec();
}
