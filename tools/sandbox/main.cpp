// platevora-sandbox: runs the sandbox server on 127.0.0.1 until interrupted.
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "sandbox/sandbox_server.h"

// Starts up in a fixed order: options, fixtures, saved state, then the port, so nothing can
// connect before the data is loaded. A bad port number ends with exit code 2, a failed start with
// 1, and otherwise the event loop's result is returned.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must come before the state file's path is built, because Qt puts the application name into
    // AppDataLocation.
    QCoreApplication::setApplicationName(QStringLiteral("platevora-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in of the PLATEVORA server for demos and end-to-end tests."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 = any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Fixture folder."), QStringLiteral("DIR"),
                                        p4v::sandbox::SandboxServer::defaultDataDir());
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not log requests on stderr."));
    const QCommandLineOption freshOption(QStringLiteral("fresh"),
                                         QStringLiteral("Start from the fixtures alone: forget the sessions and added orders kept from earlier runs."));
    parser.addOptions({portOption, dataOption, quietOption, freshOption});
    // For --help or an unknown option, process prints its message and ends the program itself.
    parser.process(app);

    bool numeric = false;
    const uint port = parser.value(portOption).toUInt(&numeric);
    // The upper bound protects the cast to quint16 below: 65536 would wrap to 0 and mean any free
    // port. Texts such as "abc" or "-1" already fail toUInt.
    if (!numeric || port > 65535) {
        std::fprintf(stderr, "platevora-sandbox: --port needs a number from 0 to 65535\n");
        return 2;
    }

    p4v::sandbox::SandboxServer server;
    QString error;
    const QString dataDir = QDir(parser.value(dataOption)).absolutePath();
    if (!server.loadFixtures(dataDir, &error)) {
        std::fprintf(stderr, "platevora-sandbox: fixtures in %s: %s\n", qPrintable(dataDir), qPrintable(error));
        return 1;
    }
    // Sessions and added orders outlive a restart, as on the real server; the fixtures stay as they are.
    const QString stateFile = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                  .filePath(QStringLiteral("state.json"));
    // With --fresh the flag is passed on here, and the error text names that option as the way out
    // of an unusable state file.
    if (!server.restaurant().useStateFile(stateFile, parser.isSet(freshOption), &error)) {
        std::fprintf(stderr, "platevora-sandbox: state file %s: %s (--fresh starts again from the fixtures)\n",
                     qPrintable(stateFile), qPrintable(error));
        return 1;
    }
    if (!server.listen(quint16(port), &error)) {
        std::fprintf(stderr, "platevora-sandbox: cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(error));
        return 1;
    }
    // Connected only when wanted, so --quiet silences the request lines but not the errors or the
    // start messages.
    if (!parser.isSet(quietOption)) {
        // Path only: queries may carry a session token.
        QObject::connect(&server, &p4v::sandbox::SandboxServer::requestAnswered, [](const QByteArray &method, const QString &path, int status) {
            std::fprintf(stderr, "%s %s -> %d\n", method.constData(), qPrintable(path), status);
        });
    }

    std::printf("listening on %s\n", qPrintable(server.baseUrl().toString()));
    // A piped stdout is buffered and exec keeps running, so without the flush a program waiting
    // for this line would not see it. The log goes to stderr and stays out of its way.
    std::fflush(stdout);
    std::fprintf(stderr, "API base: %s  (fixtures: %s, state: %s)\n", qPrintable(server.apiBaseUrl().toString()),
                 qPrintable(dataDir), qPrintable(stateFile));
    return app.exec();
}
