/*
 * Turns a path received as UTF-8 into a running installer whose signature was checked on the very
 * same bytes. The path is validated first; HeldInstaller::open then copies the file into a sealed
 * memory image, whose descriptor goes to the trust checker and, once trusted, to the launcher. The
 * checker runs an external tool asynchronously and answers through a callback, whereas the
 * launcher blocks until it knows whether the exec succeeded. Both borrow the descriptor without
 * closing it, so the HeldInstaller must stay alive while they work.
 */
#include "installer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStringDecoder>
#include <QTimer>

extern char **environ;

namespace p4v::runner {

QString installerPathFromUtf8(const std::string &utf8)
{
    // A NUL has to be refused because open() takes a C string, which ends there: "a\0b" would open
    // "a".
    if (utf8.empty() || utf8.find('\0') != std::string::npos)
        return {};
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call, so "a" followed by a lone 0xC3 byte is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString path = decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    if (decoder.hasError() || path.contains(QLatin1Char('"')))
        return {};
    return path;
}

namespace {
// Loops because write() may take only part of the data: if 40000 of 65536 bytes are taken, the
// next round writes the other 25536. A return of zero counts as failure, so the loop cannot spin
// without progress.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Reads from the current offset until end of file in pieces of 1 << 16 = 65536 bytes, so the size
// need not be known beforehand. An empty file succeeds with nothing copied.
bool copyAll(int from, int to)
{
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const ssize_t n = ::read(from, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(to, chunk.data(), n))
            return false;
    }
}
} // namespace

std::unique_ptr<HeldInstaller> HeldInstaller::open(const QString &path)
{
    // Each early return below destroys this object, and its destructor closes whichever
    // descriptors are open by then.
    std::unique_ptr<HeldInstaller> held(new HeldInstaller);
    held->m_path = path;
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking first: opening a named pipe for reading would otherwise wait for a writer.
    held->m_fileFd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (held->m_fileFd < 0)
        return nullptr;
    struct stat info {};
    // The type is taken from the open descriptor, not from the path, so renaming files meanwhile
    // cannot change what is examined. Directories, pipes and devices are refused.
    if (::fstat(held->m_fileFd, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    const int flags = ::fcntl(held->m_fileFd, F_GETFL);
    if (flags < 0 || ::fcntl(held->m_fileFd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return nullptr;
    held->m_imageFd = ::memfd_create("platevora-installer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (held->m_imageFd < 0 || !copyAll(held->m_fileFd, held->m_imageFd))
        return nullptr;
    // Sealing has to follow the copy, since the write and grow seals would make copyAll fail.
    // Seals cannot be taken off again, so the bytes checked stay the bytes launched.
    if (::fcntl(held->m_imageFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return nullptr;
    // Read permission lets the checker reopen the image through /dev/fd; the execute bit is needed
    // by execveat.
    if (::fchmod(held->m_imageFd, 0500) != 0)
        return nullptr;
    return held;
}

HeldInstaller::~HeldInstaller()
{
    if (m_imageFd >= 0)
        ::close(m_imageFd);
    if (m_fileFd >= 0)
        ::close(m_fileFd);
}

#ifndef P4V_INSTALLER_SIGNER_SHA256
#define P4V_INSTALLER_SIGNER_SHA256 ""
#endif

// Each value falls back on its own, and a variable that is set but empty counts as unset. With
// neither a CA variable nor an assets path, caBundle stays empty and check() answers false.
TrustSettings TrustSettings::fromEnvironment(const QString &assetsPath)
{
    TrustSettings result;
    result.caBundle = qEnvironmentVariable("P4V_INSTALLER_CA_BUNDLE");
    if (result.caBundle.isEmpty() && !assetsPath.isEmpty())
        result.caBundle = QDir(assetsPath).filePath(QString::fromLatin1(kInstallerAuthorityAsset));
    result.signerSha256 = qEnvironmentVariable("P4V_INSTALLER_SIGNER_SHA256");
    if (result.signerSha256.isEmpty())
        result.signerSha256 = QStringLiteral(P4V_INSTALLER_SIGNER_SHA256);
    result.crlFile = qEnvironmentVariable("P4V_INSTALLER_CRL_FILE");
    if (result.crlFile.isEmpty())
        result.crlFile = QSettings().value(QStringLiteral("updates/installerCrlFile")).toString();
    return result;
}

// A non-empty list replaces the system folders instead of extending them. The result is absolute,
// as check() requires.
QString findSystemOsslsigncode(const QStringList &folders)
{
    static const QStringList system{QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/bin")};
    for (const QString &folder : folders.isEmpty() ? system : folders) {
        const QFileInfo candidate(QDir(folder).filePath(QStringLiteral("osslsigncode")));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return {};
}

OsslsigncodeTrustChecker::OsslsigncodeTrustChecker(TrustSettings settings)
    : program(findSystemOsslsigncode()), m_settings(std::move(settings))
{
}

namespace {
// The image is handed to the checker as its descriptor 3.
constexpr int kChildImageFd = 3;

// Holds either a process or the context object of an already queued refusal; deleting that context
// cancels the queued call. The process pointer is a QPointer because the signal handlers in
// check() also schedule its deletion.
class ProcessCheck final : public PendingCheck {
public:
    ~ProcessCheck() override
    {
        if (process) {
            // Signals are cut before the kill, otherwise the resulting finished() would call back
            // for an abandoned check.
            process->disconnect();
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(1000);
            }
            // Possibly inside the process's own signal: deleted later.
            process->deleteLater();
        }
    }
    QPointer<QProcess> process;
    std::unique_ptr<QObject> context;
};
} // namespace

// Trust needs a normal exit with code 0. A crash, a timeout, a failed start or unusable settings
// end in false.
std::unique_ptr<PendingCheck> OsslsigncodeTrustChecker::check(int imageFd, std::function<void(bool trusted)> done)
{
    auto pending = std::make_unique<ProcessCheck>();
    // The expected signer as the tool wants it: 64 hex digits; anything else trusts nothing.
    QString signer = m_settings.signerSha256;
    signer.remove(QLatin1Char(':'));
    signer = signer.trimmed().toLower();
    static const QRegularExpression sha256(QStringLiteral("^[0-9a-f]{64}$"));
    // Emptiness is tested on the raw setting: one made only of colons or blanks cleans down to
    // nothing, yet is refused here instead of dropping the signer requirement.
    const bool signerUsable = m_settings.signerSha256.isEmpty() || sha256.match(signer).hasMatch();
    const QString executable = program;
    if (executable.isEmpty() || !QFileInfo(executable).isAbsolute() || !QFileInfo(m_settings.caBundle).isFile()
        || !signerUsable || imageFd < 0) {
        // Without the checker, its authority or a readable expected signer nothing can be
        // trusted. The answer belongs to the pending check: abandoned before it comes, it never
        // calls back.
        pending->context = std::make_unique<QObject>();
        QTimer::singleShot(0, pending->context.get(), [done = std::move(done)] { done(false); });
        return pending;
    }
    auto *process = new QProcess;
    pending->process = process;
    // Timestamps are checked against the tool's default roots: a public time-stamping authority
    // only vouches for the signing time; the publisher must chain to the vendor's authority.
    QStringList arguments{QStringLiteral("verify"), QStringLiteral("-CAfile"), m_settings.caBundle};
    if (!signer.isEmpty())
        arguments << QStringLiteral("-require-leaf-hash") << QStringLiteral("sha256:") + signer;
    if (!m_settings.crlFile.isEmpty())
        arguments << QStringLiteral("-CRLfile") << m_settings.crlFile;
    // On Linux, opening /dev/fd/3 opens the image anew at offset 0, while the inherited descriptor
    // still stands at the end where copyAll left it.
    arguments << QStringLiteral("-in") << QStringLiteral("/dev/fd/%1").arg(kChildImageFd);
    process->setProgram(executable);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec. dup2 onto the same number changes nothing and would
    // leave close-on-exec set, so that case clears the flag itself.
    process->setChildProcessModifier([imageFd] {
        if (imageFd == kChildImageFd)
            ::fcntl(imageFd, F_SETFD, 0);
        else
            ::dup2(imageFd, kChildImageFd); // the duplicate does not close on exec
    });
    // Shared by the two handlers below. A process that failed to start emits no finished(), so
    // only one of them answers.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    QObject::connect(process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        (*finish)(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash or a kill also ends in finished()
        process->deleteLater();
        (*finish)(false);
    });
    auto *timer = new QTimer(process);
    timer->setSingleShot(true);
    // The kill leads to finished() with CrashExit, which gives the false answer. As a child of the
    // process, the timer dies with it.
    QObject::connect(timer, &QTimer::timeout, process, [process] { process->kill(); });
    timer->start(timeoutMs);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    return pending;
}

bool ExecInstallerLauncher::launch(int imageFd, const QString &path, const QStringList &arguments)
{
    if (imageFd < 0)
        return false;
    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    std::vector<QByteArray> storage;
    // argv will point into these arrays, so they must live until the exec. The path only becomes
    // argv[0]; what runs is the descriptor.
    storage.push_back(QFile::encodeName(path));
    for (const QString &argument : arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    // Both ends close on exec: a successful exec shows as end of file, a failed one sends errno
    // first.
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(status[0]);
        ::close(status[1]);
        return false;
    }
    if (child == 0) {
        // The intermediate child exits at once so the installer is not our child to reap.
        ::setsid();
        const pid_t installer = ::fork();
        if (installer != 0)
            ::_exit(installer < 0 ? 1 : 0);
        // A script reads itself back through its descriptor, so it must survive the exec.
        ::fcntl(imageFd, F_SETFD, 0);
        ::syscall(SYS_execveat, imageFd, "", argv.data(), environ, AT_EMPTY_PATH);
        const int error = errno;
        (void)!::write(status[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(status[1]);
    // The parent's write end had to be closed before this point, or the read below would never see
    // end of file.
    int waitStatus = 0;
    while (::waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    // A failed second fork shows as exit code 1, a failed exec as an errno read with n above 0,
    // and success as exit code 0 with n == 0.
    int error = 0;
    ssize_t n;
    do {
        n = ::read(status[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(status[0]);
    // Nothing read: the pipe closed on a successful exec.
    return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0 && n == 0;
}

} // namespace p4v::runner
