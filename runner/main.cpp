// The host program: opens the window and starts the application library data/app.so in it.
#include <QApplication>
#include <QDir>

#include "host.h"

int main(int argc, char **argv)
{
    // Taken before QApplication removes the options it recognises: the application gets them all.
    const QStringList arguments = p4v::runner::collectArguments(argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PLATEVORA"));
    QApplication::setOrganizationName(QStringLiteral("PLATEVORA"));

    p4v::runner::HostOptions options;
    options.dataDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    options.arguments = arguments;
    options.exitAfterFirstFrame = qEnvironmentVariable("P4V_EXIT_AFTER_FIRST_FRAME") == QLatin1String("1");

    p4v::runner::Host host(options);
    if (!host.start())
        return 1;
    return application.exec();
}
