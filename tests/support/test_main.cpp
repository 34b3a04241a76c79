// Shared main of the test executables: an offscreen QApplication around GoogleTest, with
// preferences kept in a throw-away folder so no test reads or writes a real user's settings.
#include <QApplication>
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

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
