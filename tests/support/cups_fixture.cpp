/*
 * Builds a throwaway folder with its own configuration, spool and program directory, runs cupsd in
 * it as a child process and sends print jobs to plain files. A test calls start, adds queues,
 * prints, waits until the scheduler is idle and then reads the captured bytes, all before stop
 * deletes the folder. Queue and job calls go through the CUPS command-line tools, which are given
 * this server's address explicitly. CUPS_SERVER is changed for the whole process, so two of these
 * should not overlap.
 */
#include "support/cups_fixture.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace p4v::test {

namespace {

constexpr const char *kCupsLib = "/usr/lib/cups";

// The backend every queue prints to: without arguments it names itself (device discovery); a job
// is appended to the file named by the queue's device address.
constexpr const char *kCaptureBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Test capture"'; exit 0; fi
path="${DEVICE_URI#capture:}"
if [ -n "$6" ]; then cat "$6" >> "$path"; else cat >> "$path"; fi
)";

bool writeFile(const QString &path, const QByteArray &content, QString *error)
{
    QFile file(path);
    // A short write counts as a failure too. The error pointer must not be null here; start sees
    // to that.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes on return, which frees the number for cupsd
    // to bind. A result of 0 means that no port was found.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Only a connection is tried and no request is sent. A refused one returns early, so 200 ms is
    // the upper limit.
    return socket.waitForConnected(200);
}

} // namespace

CupsFixture::CupsFixture() = default;

CupsFixture::~CupsFixture()
{
    stop();
}

QString CupsFixture::server() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

bool CupsFixture::running() const
{
    return m_daemon && m_daemon->state() == QProcess::Running;
}

bool CupsFixture::start(QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    // Makes a repeated start a restart with a new folder and port.
    stop();
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/cupsd")) || !QFileInfo(QString::fromLatin1(kCupsLib)).isDir()) {
        *error = QStringLiteral("cupsd is not installed (scripts/setup installs cups-daemon and cups-client)");
        return false;
    }

    const QString base = QStringLiteral(P4V_BUILD_DIR "/cups");
    QDir().mkpath(base);
    // The X's are replaced by random characters, so parallel runs get separate folders.
    // QTemporaryDir creates its folder for the owner alone, which is why the modes are widened
    // below.
    m_root = std::make_unique<QTemporaryDir>(base + QStringLiteral("/run-XXXXXX"));
    if (!m_root->isValid()) {
        *error = QStringLiteral("cannot create a folder under ") + base;
        return false;
    }
    const QString root = m_root->path();
    // The scheduler's helpers run as another user: they must reach into the folder.
    ::chmod(QFile::encodeName(root).constData(), 0755);
    ::chmod(QFile::encodeName(base).constData(), 0755);

    // cupsd refuses to run its helpers as root: as root they run as lp, in folders lp owns.
    const bool asRoot = ::geteuid() == 0;
    QString user;
    QString groupName;
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (asRoot) {
        const passwd *lp = ::getpwnam("lp");
        if (!lp) {
            *error = QStringLiteral("no user lp to run the scheduler's helpers");
            return false;
        }
        // The ids are copied out at once because getpwnam returns a pointer to static storage that
        // later lookups may overwrite.
        user = QStringLiteral("lp");
        groupName = QStringLiteral("lp");
        uid = lp->pw_uid;
        gid = lp->pw_gid;
    } else {
        const passwd *me = ::getpwuid(uid);
        const struct group *mine = ::getgrgid(gid);
        // An id without an account entry, as can happen in a container, is written as a number:
        // "1000" instead of a name.
        user = me ? QString::fromLocal8Bit(me->pw_name) : QString::number(uid);
        groupName = mine ? QString::fromLocal8Bit(mine->gr_name) : QString::number(gid);
    }
    // "spool" is listed apart from "spool/tmp" because mkpath would create the parent without
    // changing its owner. Without root, the chown only sets the user's own ids, which is allowed.
    for (const char *folder : {"conf", "spool", "spool/tmp", "cache", "state", "log", "capture"}) {
        const QString path = root + QLatin1Char('/') + QLatin1String(folder);
        if (!QDir().mkpath(path) || ::chown(QFile::encodeName(path).constData(), uid, gid) != 0
            || ::chmod(QFile::encodeName(path).constData(), 0755) != 0) {
            *error = QStringLiteral("cannot prepare ") + path;
            return false;
        }
    }

    // The scheduler's programs: the system's, and our capture backend alone under backend/.
    const QString bin = root + QStringLiteral("/bin");
    // backend/ is a real folder while the other entries are links to the system's. That way the
    // scheduler finds no device program but the capture one.
    QDir().mkpath(bin + QStringLiteral("/backend"));
    const QStringList entries = QDir(QString::fromLatin1(kCupsLib)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry != QLatin1String("backend"))
            QFile::link(QString::fromLatin1(kCupsLib) + QLatin1Char('/') + entry, bin + QLatin1Char('/') + entry);
    }
    // The file name is the scheme of the device address, so "capture:" leads here. CUPS runs a
    // backend that everyone may execute as the unprivileged user, and that user owns the capture
    // folder.
    const QString backend = bin + QStringLiteral("/backend/capture");
    if (!writeFile(backend, kCaptureBackend, error))
        return false;
    ::chmod(QFile::encodeName(backend).constData(), 0755);

    m_port = freePort();
    if (m_port == 0) {
        *error = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    // PreserveJobHistory keeps finished jobs listed, which completedJobs relies on. The policy has
    // no deny rule and no authentication, so lpadmin can add queues without a password prompt.
    const QByteArray cupsdConf = QStringLiteral(
        "Listen 127.0.0.1:%1\n"
        "LogLevel warn\n"
        "Browsing No\n"
        "WebInterface No\n"
        "DefaultAuthType None\n"
        "DefaultEncryption Never\n"
        "PreserveJobHistory Yes\n"
        "<Policy default>\n"
        "  <Limit All>\n"
        "    Order deny,allow\n"
        "  </Limit>\n"
        "</Policy>\n").arg(m_port).toUtf8();
    // The three values are filled in by one arg call, by number and not by position: %1 is the
    // folder, %2 the user and %3 the group. ServerBin must name the bin folder built above, or the
    // system's own backends would be used.
    const QByteArray filesConf = QStringLiteral(
        "User %2\n"
        "Group %3\n"
        "ServerRoot %1/conf\n"
        "RequestRoot %1/spool\n"
        "TempDir %1/spool/tmp\n"
        "CacheDir %1/cache\n"
        "StateDir %1/state\n"
        "ServerBin %1/bin\n"
        "AccessLog %1/log/access_log\n"
        "ErrorLog %1/log/error_log\n"
        "PageLog %1/log/page_log\n"
        "Printcap %1/state/printcap\n").arg(root, user, groupName).toUtf8();
    if (!writeFile(root + QStringLiteral("/cupsd.conf"), cupsdConf, error)
        || !writeFile(root + QStringLiteral("/cups-files.conf"), filesConf, error))
        return false;

    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    m_daemon->setStandardOutputFile(root + QStringLiteral("/log/cupsd_output"));
    // With -f cupsd stays in the foreground, so the child process is the scheduler itself and its
    // state can be watched and ended through m_daemon. The other options name the two files
    // written above.
    m_daemon->start(QStringLiteral("/usr/sbin/cupsd"),
                    {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                     root + QStringLiteral("/cups-files.conf")});
    if (!m_daemon->waitForStarted(5000)) {
        *error = QStringLiteral("cupsd did not start: ") + m_daemon->errorString();
        m_daemon.reset();
        return false;
    }
    // A started process is not yet listening, so the port is polled for about ten seconds. The
    // loop gives up early if cupsd has exited, for instance over a bad configuration.
    const QDeadlineTimer deadline(10000);
    while (!answers(m_port)) {
        if (m_daemon->state() != QProcess::Running || deadline.hasExpired()) {
            *error = QStringLiteral("cupsd did not answer on ") + server() + QStringLiteral(": ") + logTail();
            // Comes after the message is built, because it deletes the logs that logTail reads.
            stop();
            return false;
        }
        QTest::qWait(20);
    }

    // The flag is needed beside the value: qgetenv gives an empty result both for an unset
    // variable and for one set to nothing, and stop has to tell them apart.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_previousServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", server().toLatin1());
    return true;
}

void CupsFixture::stop()
{
    // The environment is touched only while there is a daemon, so a second stop cannot overwrite a
    // CUPS_SERVER that was set in between.
    if (m_daemon) {
        if (m_daemon->state() != QProcess::NotRunning) {
            // cupsd sometimes takes a second to leave; its folder goes with it, so nothing is lost.
            m_daemon->terminate();
            // A polite end gets 300 ms before the process is killed. The second wait collects it,
            // so that it is gone before its folder is.
            if (!m_daemon->waitForFinished(300)) {
                m_daemon->kill();
                m_daemon->waitForFinished(2000);
            }
        }
        m_daemon.reset();
        if (m_hadServer)
            qputenv("CUPS_SERVER", m_previousServer);
        else
            qunsetenv("CUPS_SERVER");
    }
    // Deletes the folder with the logs and capture files, so captured() has to be read earlier. It
    // comes last because cupsd works in there.
    m_root.reset();
}

QString CupsFixture::capturePath(const QString &name) const
{
    return m_root ? m_root->path() + QStringLiteral("/capture/") + name + QStringLiteral(".bin") : QString();
}

QByteArray CupsFixture::captured(const QString &name) const
{
    QFile file(capturePath(name));
    // Empty when nothing was printed, but also when the file cannot be opened or no folder exists,
    // so an empty result alone does not prove that a job was empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool CupsFixture::runTool(const QString &program, const QStringList &arguments, QString *output, QString *error) const
{
    QProcess tool;
    // The -h option comes first and names the private server, so the tool does not depend on
    // CUPS_SERVER.
    tool.start(program, QStringList{QStringLiteral("-h"), server()} + arguments);
    const bool finished = tool.waitForFinished(10000);
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError()).trimmed();
    if (output)
        *output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    // Three cases fail: no end within ten seconds (or no start at all), a crash, and a nonzero
    // exit code. The tool's own error text is preferred; without one, QProcess's description is
    // used. The output has been handed over even then.
    if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (error)
            *error = program + QStringLiteral(" failed: ") + (err.isEmpty() ? tool.errorString() : err);
        return false;
    }
    return true;
}

bool CupsFixture::addQueue(const QString &name, QString *error)
{
    // The position of -E matters: after -p it enables the queue and lets it accept jobs, while
    // before it would ask for encryption. The raw model applies no filter, so the bytes arrive
    // unchanged. A queue "ticket" gets the address capture:<folder>/capture/ticket.bin, from which
    // the backend strips the scheme.
    return runTool(QStringLiteral("lpadmin"),
                   {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                    QStringLiteral("capture:") + capturePath(name), QStringLiteral("-m"), QStringLiteral("raw")},
                   nullptr, error);
}

bool CupsFixture::removeQueue(const QString &name, QString *error)
{
    return runTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}, nullptr, error);
}

bool CupsFixture::waitUntilIdle(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QString jobs;
        // A failed lpstat counts as not idle, since its empty output would otherwise look like an
        // empty job list. The question comes before the deadline check, so even a timeout of 0
        // asks once.
        if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-o")}, &jobs, nullptr) && jobs.trimmed().isEmpty())
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
}

int CupsFixture::completedJobs(const QString &name) const
{
    QString jobs;
    if (!runTool(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), name},
                 &jobs, nullptr))
        return -1;
    // lpstat prints one line per job, and the empty piece after the last line break is dropped:
    // "ticket-1 ...\nticket-2 ...\n" gives 2.
    return int(jobs.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

QString CupsFixture::logTail() const
{
    if (!m_root)
        return {};
    QString tail;
    for (const char *log : {"/log/cupsd_output", "/log/error_log"}) {
        QFile file(m_root->path() + QLatin1String(log));
        // Takes at most the last 600 bytes of each log, cupsd's own output first, to keep the
        // error message short. A log that does not exist yet is passed over.
        if (file.open(QIODevice::ReadOnly))
            tail += QString::fromLocal8Bit(file.readAll().right(600)).trimmed() + QLatin1Char(' ');
    }
    return tail.trimmed().isEmpty() ? QStringLiteral("(no log)") : tail.trimmed();
}

} // namespace p4v::test
