// The real program started offscreen with a server address it cannot use: it refuses at once
// with one line on standard error, a non-zero status and no window.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QStringList errorLines; // the program's own lines ("platevora: …")
};

ProgramRun runProgram(const QStringList &arguments)
{
    QTemporaryDir home; // settings, data and the runtime folder stay out of the user's own
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A program that starts anyway shows its first frame, says so and closes.
    environment.insert(QStringLiteral("P4V_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess process;
    process.setProcessEnvironment(environment);
    // The update checker reads a local address that refuses, never the vendor's feed. First: an
    // option left without its value at the end must stay so.
    process.start(QStringLiteral(P4V_PROGRAM),
                  QStringList{QStringLiteral("--update-feed-url=http://127.0.0.1:9/downloads/desktop/windows-v2.xml")} + arguments);
    ProgramRun run;
    run.finished = process.waitForFinished(30000);
    if (!run.finished)
        process.kill();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    for (const QByteArray &line : process.readAllStandardError().split('\n')) {
        if (line.startsWith("platevora:"))
            run.errorLines << QString::fromUtf8(line);
    }
    return run;
}

TEST(ServerAddressArgument, UnusableAddressStopsTheStartWithOneLine)
{
    const struct {
        QStringList arguments;
        const char *shown;
    } cases[] = {
        {{QStringLiteral("--api-base-url=")}, "\"\""},
        {{QStringLiteral("--api-base-url=notaurl")}, "\"notaurl\""},
        {{QStringLiteral("--api-base-url=ftp://files.test/api")}, "\"ftp://files.test/api\""},
        {{QStringLiteral("--api-base-url=http://")}, "\"http://\""},
        {{QStringLiteral("--api-base-url")}, "\"\""},
        {{QStringLiteral("--api-base-url"), QStringLiteral("/admin/mobile_api")}, "\"/admin/mobile_api\""},
    };
    for (const auto &c : cases) {
        const ProgramRun run = runProgram(c.arguments);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(run.finished) << name;
        EXPECT_NE(run.exitCode, 0) << name;
        EXPECT_FALSE(run.out.contains("first-frame")) << name << ": a window was shown";
        ASSERT_EQ(run.errorLines.size(), 1) << name;
        EXPECT_TRUE(run.errorLines.first().contains(QStringLiteral("--api-base-url"))) << name;
        EXPECT_TRUE(run.errorLines.first().endsWith(QString::fromLatin1(c.shown))) << run.errorLines.first().toStdString();
    }
}

TEST(ServerAddressArgument, UsableAddressStarts)
{
    const ProgramRun run = runProgram({QStringLiteral("--api-base-url=http://127.0.0.1:9")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("first-frame visible=1")) << run.out.toStdString();
    EXPECT_TRUE(run.errorLines.isEmpty()) << run.errorLines.join(QLatin1Char('\n')).toStdString();
}

} // namespace
