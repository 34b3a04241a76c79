/*
 * Tests the installer update channel from the method call down to the held file, with the trust
 * check and the launch replaced by fakes. A prepare call opens the file, hands its descriptor to
 * the checker and replies once the check answers; restart then launches what was held, and cancel
 * drops it. The fakes record the bytes they read through the descriptor, which shows whether the
 * checked content is the launched content. The launcher's event list is shared with the close
 * callback, so it also shows their order. The event loop must run for a normal check to answer.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "installer.h"
#include "installer_channel.h"
#include "runner/channel_call.h"

using namespace p4v;
using namespace p4v::runner;
using p4v::test::call;

namespace {

// Reads at explicit offsets, so the descriptor's own position is neither used nor moved and the
// same file can be read again from the start. Reading stops at the end or on an error, with the
// bytes gathered so far.
QByteArray readAllFrom(int fd)
{
    QByteArray bytes;
    char chunk[4096];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(fd, chunk, sizeof chunk, at)) > 0; at += n)
        bytes.append(chunk, n);
    return bytes;
}

// True while this process holds the file open.
bool isHeld(const QString &path)
{
    // The links under /proc/self/fd show resolved paths, so the path is resolved too before
    // comparing.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Without QDir::System the listing would leave out descriptors that do not lead to ordinary
    // files.
    for (const QString &entry : fds.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds.filePath(entry)).symLinkTarget() == canonical)
            return true;
    }
    return false;
}

TEST(InstallerPath, KeepsOnlyCleanUtf8PathsWithoutQuotes)
{
    struct Case {
        std::string text;
        QString path;
    };
    // A refused text gives an empty path. The NUL case passes its length, 6 + 1 + 5 = 12, because
    // a string built from the bare literal would end at the NUL and look like a valid path.
    const Case cases[] = {
        {"/tmp/platevora-desktop-updates/setup.exe", QStringLiteral("/tmp/platevora-desktop-updates/setup.exe")},
        {"/tmp/Mises à jour/setup.exe", QStringLiteral("/tmp/Mises à jour/setup.exe")},
        {"", QString()},
        {std::string("/tmp/a\0b.exe", 12), QString()},
        {"/tmp/\"quoted\".exe", QString()},
        {"/tmp/\xff\xfe.exe", QString()},
        {"/tmp/\xc3.exe", QString()},          // truncated sequence
        {"/tmp/\xed\xa0\x80.exe", QString()},  // encoded surrogate
    };
    for (const Case &c : cases)
        EXPECT_EQ(installerPathFromUtf8(c.text), c.path) << c.text;
}

// Answers later, as the real check does; records what it was given.
class FakeTrust : public TrustChecker {
public:
    // Destroying the pending check is how the caller gives it up. The flag is shared because the
    // callbacks may outlive this object and still need to read it.
    struct Check : PendingCheck {
        ~Check() override { *abandoned = true; }
        std::shared_ptr<bool> abandoned = std::make_shared<bool>(false);
    };
    std::unique_ptr<PendingCheck> check(int imageFd, std::function<void(bool)> done) override
    {
        checkedBytes << readAllFrom(imageFd);
        auto pending = std::make_unique<Check>();
        // A zero timer answers from the event loop, after check() has returned, so the caller
        // already owns the pending check when done runs. The verdict is copied here; changing
        // trusted later does not affect a check under way.
        if (answerAtOnce)
            QTimer::singleShot(0, [done, abandoned = pending->abandoned, trusted = trusted] {
                if (!*abandoned)
                    done(trusted);
            });
        else
            held = [done, abandoned = pending->abandoned](bool ok) {
                if (!*abandoned)
                    done(ok);
            };
        return pending;
    }
    bool trusted = true;
    bool answerAtOnce = true;
    // Filled when answerAtOnce is false, so that the test chooses when the answer arrives. A
    // further check replaces it.
    std::function<void(bool)> held;
    QList<QByteArray> checkedBytes;
};

class FakeLauncher : public InstallerLauncher {
public:
    bool launch(int imageFd, const QString &path, const QStringList &arguments) override
    {
        // Read through the descriptor and not the path, since the file at that path may have
        // changed in the meantime.
        launchedBytes = readAllFrom(imageFd);
        launchedPath = path;
        launchedArguments = arguments;
        events << QStringLiteral("launch");
        return succeeds;
    }
    bool succeeds = true;
    QByteArray launchedBytes;
    QString launchedPath;
    QStringList launchedArguments;
    QStringList events;
};

class InstallerChannelTest : public ::testing::Test {
protected:
    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Runs the event loop until the reply comes. It needs answerAtOnce, otherwise the wait lasts
    // its full timeout and the expectation fails.
    test::PendingCall prepare(const engine::EncodableValue &argument)
    {
        auto pending = test::send(messenger, kUpdatesChannel, "prepareInstaller", argument);
        EXPECT_TRUE(pending.wait());
        return pending;
    }
    void expectUntrusted(const engine::MethodReply &reply)
    {
        EXPECT_EQ(reply.kind, engine::ReplyKind::Error);
        EXPECT_EQ(reply.errorCode, "untrusted_installer");
        EXPECT_EQ(reply.errorMessage, "Signature Windows invalide.");
    }
    // Asks through the channel itself, by trying a restart, so it covers the reply the application
    // would get and not just the internal state.
    void expectNotReady()
    {
        const auto reply = call(messenger, kUpdatesChannel, "restart");
        EXPECT_EQ(reply.errorCode, "update_not_ready");
        EXPECT_EQ(reply.errorMessage, "La mise à jour n’est pas prête.");
    }

    QTemporaryDir dir;
    engine::LocalMessenger messenger;
    FakeTrust trust;
    FakeLauncher launcher;
    // Declared last because it points to the messenger and the fakes: members are built in order
    // and destroyed in reverse, so those outlive the channel.
    InstallerChannel channel{&messenger, &trust, &launcher, [this] { launcher.events << QStringLiteral("closed"); }};
};

TEST_F(InstallerChannelTest, RestartWithNothingPreparedIsNotReady)
{
    expectNotReady(); // before any prepare

    trust.trusted = false;
    expectUntrusted(prepare(makeFile("setup.exe", "MZ unsigned")).reply());
    expectNotReady(); // after a failed prepare

    trust.trusted = true;
    EXPECT_TRUE(prepare(makeFile("setup.exe", "MZ signed")).reply().isSuccess());
    EXPECT_TRUE(call(messenger, kUpdatesChannel, "cancel").isSuccess());
    expectNotReady(); // after cancel
    // The argument 3 is ignored; cancel takes none and can be repeated.
    EXPECT_TRUE(call(messenger, kUpdatesChannel, "cancel", 3).isSuccess()); // nothing prepared: still success
    EXPECT_TRUE(launcher.events.isEmpty());
}

TEST_F(InstallerChannelTest, BadPathsAndArgumentsAreUntrustedWithoutAnyCheck)
{
    // This file exists, so the arguments built from its path are refused for their form and not
    // because nothing is there.
    const QString real = makeFile("setup.exe", "MZ");
    // A named pipe nobody writes to must not hold the window's thread.
    const QString pipe = dir.filePath("pipe.exe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The path with a NUL would name the real file if it were cut at the NUL. The last two carry
    // the right path in the wrong type, a list and raw bytes, which must not be unwrapped.
    const std::vector<engine::EncodableValue> arguments{
        engine::EncodableValue(),
        engine::EncodableValue(""),
        engine::EncodableValue(dir.filePath("missing.exe")),
        engine::EncodableValue(dir.path()), // a folder
        engine::EncodableValue(pipe),
        engine::EncodableValue(std::string(real.toStdString() + '\0' + "x")),
        engine::EncodableValue(std::string(dir.path().toStdString() + "/set\"up.exe")),
        engine::EncodableValue(std::string(dir.path().toStdString() + "/\xff.exe")),
        engine::EncodableValue(engine::EncodableList{engine::EncodableValue(real)}),
        engine::EncodableValue(test::bytesOf(real.toUtf8())),
    };
    for (const auto &argument : arguments)
        expectUntrusted(prepare(argument).reply());
    // The refusals must come before the checker is asked, not from its verdict.
    EXPECT_TRUE(trust.checkedBytes.isEmpty());
    EXPECT_FALSE(channel.isPrepared());
}

TEST_F(InstallerChannelTest, SecondPrepareLetsTheFirstFileGoAndFailingLeavesNothingPrepared)
{
    const QString first = makeFile("first.exe", "MZ first");
    const QString second = makeFile("second.exe", "MZ second");
    ASSERT_TRUE(prepare(first).reply().isSuccess());
    EXPECT_TRUE(isHeld(first));

    trust.trusted = false;
    expectUntrusted(prepare(second).reply());
    // The first installer is let go although the second one fails. Falling back to it would let a
    // restart run a file other than the one last asked for.
    EXPECT_FALSE(isHeld(first));
    EXPECT_FALSE(isHeld(second));
    EXPECT_FALSE(channel.isPrepared());
    expectNotReady();
}

TEST_F(InstallerChannelTest, ACheckOvertakenByANewerCallPreparesNothing)
{
    trust.answerAtOnce = false;
    const auto first = test::send(messenger, kUpdatesChannel, "prepareInstaller", makeFile("a.exe", "MZ a"));
    EXPECT_FALSE(first.replied());
    // Cancelling must also answer the prepare call that is still waiting, with the untrusted
    // error, or its caller would never hear back.
    EXPECT_TRUE(call(messenger, kUpdatesChannel, "cancel").isSuccess());
    ASSERT_TRUE(first.replied());
    expectUntrusted(first.reply());
    trust.held(true); // the abandoned check's late answer changes nothing
    EXPECT_FALSE(channel.isPrepared());
}

TEST_F(InstallerChannelTest, RestartStartsTheCheckedBytesEvenAfterTheFileIsRewritten)
{
    const QByteArray signedBytes("MZ the checked installer");
    const QString path = makeFile("setup.exe", signedBytes);
    ASSERT_TRUE(prepare(path).reply().isSuccess());
    EXPECT_EQ(trust.checkedBytes, QList<QByteArray>{signedBytes});

    // Another process swaps the content after the check.
    {
        // The inner scope closes the file, so the new content has been flushed to disk before the
        // restart.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("MZ something else entirely, and longer");
    }

    const auto reply = call(messenger, kUpdatesChannel, "restart");
    EXPECT_TRUE(reply.isSuccess());
    // The launcher gets the content as it was checked, although the path, still passed along, now
    // leads to other bytes.
    EXPECT_EQ(launcher.launchedBytes, signedBytes);
    EXPECT_EQ(launcher.launchedPath, path);
    EXPECT_EQ(launcher.launchedArguments, (QStringList{"/SILENT", "/SP-", "/NORESTART"}));
    // The reply went out before the window was asked to close; the file stays held until then.
    EXPECT_EQ(launcher.events, (QStringList{"launch", "closed"}));
    EXPECT_TRUE(isHeld(path));
}

TEST_F(InstallerChannelTest, LaunchFailureForgetsTheInstaller)
{
    const QString path = makeFile("setup.exe", "MZ");
    ASSERT_TRUE(prepare(path).reply().isSuccess());
    launcher.succeeds = false;
    const auto reply = call(messenger, kUpdatesChannel, "restart");
    EXPECT_EQ(reply.errorCode, "installer_launch_failed");
    EXPECT_EQ(reply.errorMessage, "Impossible de démarrer le programme d’installation.");
    // No "closed" event: the window stays open when the installer did not start, so the user can
    // see the error.
    EXPECT_EQ(launcher.events, QStringList{"launch"});
    EXPECT_FALSE(isHeld(path));
    expectNotReady();
}

TEST_F(InstallerChannelTest, OtherMethodsAndMalformedCallsChangeNothing)
{
    ASSERT_TRUE(prepare(makeFile("setup.exe", "MZ")).reply().isSuccess());
    // Method names are matched with their exact case, and an unknown one is answered as not
    // implemented.
    for (const char *method : {"Restart", "CANCEL", "prepareinstaller", "install"})
        EXPECT_EQ(call(messenger, kUpdatesChannel, method).kind, engine::ReplyKind::NotImplemented) << method;
    // Bytes that cannot be decoded as a method call still get a reply, an error, and leave the
    // prepared installer in place.
    const auto malformed = test::sendRaw(messenger, kUpdatesChannel, QByteArray("\x07\xff\xff", 3));
    ASSERT_TRUE(malformed.replied());
    EXPECT_EQ(malformed.reply().kind, engine::ReplyKind::Error);
    EXPECT_TRUE(channel.isPrepared());
    EXPECT_TRUE(launcher.events.isEmpty());
}

TEST(HeldInstaller, ImageIsSealedAgainstWrites)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("setup.exe"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("MZ original");
    // Closing flushes the buffered bytes, which open() would otherwise not find in the file.
    file.close();
    auto held = HeldInstaller::open(file.fileName());
    ASSERT_TRUE(held);
    // Both ways of changing the image are tried, overwriting bytes in place and cutting the
    // length.
    EXPECT_EQ(::pwrite(held->imageFd(), "XX", 2, 0), -1);
    EXPECT_NE(::ftruncate(held->imageFd(), 0), 0);
    // Reopened for writing through /proc, the seal still holds.
    const int writable = ::open(QStringLiteral("/proc/self/fd/%1").arg(held->imageFd()).toLatin1().constData(), O_WRONLY);
    // A refused open is fine as well; if it succeeds, the write itself has to fail.
    if (writable >= 0) {
        EXPECT_EQ(::write(writable, "XX", 2), -1);
        ::close(writable);
    }
    // Reads the content back, so that a call which reported failure but changed something would
    // still be noticed.
    EXPECT_EQ(readAllFrom(held->imageFd()), QByteArray("MZ original"));
}

} // namespace
