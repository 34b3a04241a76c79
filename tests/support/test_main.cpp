// Shared main of the test executables: an offscreen QApplication around GoogleTest, with
// preferences and caches kept in a throw-away folder so no test reads or writes a real user's
// settings.
#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir settingsDir;
    if (!settingsDir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary settings folder\n");
        return 2;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("PlatevoraTests"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tests.invalid"));
    QCoreApplication::setApplicationName(QStringLiteral("platevora-tests"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, settingsDir.filePath(QStringLiteral("user")));
        QSettings::setPath(format, QSettings::SystemScope, settingsDir.filePath(QStringLiteral("system")));
    }
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The picture cache too stays out of the user's folders.
    qputenv("XDG_CACHE_HOME", settingsDir.filePath(QStringLiteral("cache")).toLocal8Bit());

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Let requests that a test left in flight see their server gone and release their clients
    // while the application still exists.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 100) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
