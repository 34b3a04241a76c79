// The installer signature check against a test certificate authority made at test time, and the
// real launch from the held image.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QCryptographicHash>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include "installer.h"
#include "installer_channel.h"
#include "runner/channel_call.h"

using namespace p4v;
using namespace p4v::runner;

namespace {

// A minimal valid PE32+ image: headers and one section holding a `ret`.
QByteArray minimalPe()
{
    // 0x400 bytes: the headers own the first 0x200, the section's raw data the rest. The zero fill
    // matters, since each header field not written below is meant to read as zero, the data
    // directory entries included.
    QByteArray image(0x400, '\0');
    char *d = image.data();
    // Offsets are absolute within the image and are not bounds-checked. Values go out
    // little-endian whatever the host, as the format demands.
    auto u16 = [d](int at, quint16 v) { qToLittleEndian(v, d + at); };
    auto u32 = [d](int at, quint32 v) { qToLittleEndian(v, d + at); };
    auto u64 = [d](int at, quint64 v) { qToLittleEndian(v, d + at); };
    d[0] = 'M', d[1] = 'Z';
    // The field at 0x3c tells a loader where the PE signature sits: 0x40, straight after the
    // 64-byte DOS header. The offsets below build on it: COFF header at 0x44, optional header at
    // 0x58, section header at 0x148.
    u32(0x3c, 0x40);
    memcpy(d + 0x40, "PE\0\0", 4);
    const int coff = 0x44;
    u16(coff, 0x8664);      // machine
    u16(coff + 2, 1);       // sections
    // 112 fixed bytes of a PE32+ optional header plus 16 data directories of 8 bytes. It must
    // agree with the directory count written below and with where the section header is placed.
    u16(coff + 16, 240);    // optional header size
    u16(coff + 18, 0x0022); // executable, large-address aware
    const int opt = coff + 20;
    // The PE32+ magic: it makes the image base below a 64-bit field.
    u16(opt, 0x20b);
    u32(opt + 16, 0x1000);     // entry point
    u64(opt + 24, 0x140000000); // image base
    u32(opt + 32, 0x1000);     // section alignment
    u32(opt + 36, 0x200);      // file alignment
    u16(opt + 40, 6);
    u16(opt + 48, 6);
    // One 0x1000 page for the headers and one for the section, a multiple of the section
    // alignment.
    u32(opt + 56, 0x2000); // image size
    u32(opt + 60, 0x200);  // headers size
    u16(opt + 68, 2);      // GUI subsystem
    u32(opt + 108, 16);    // data directories
    const int section = opt + 240;
    memcpy(d + section, ".text", 5);
    // Virtual size and address, then raw size and file offset. Address 0x1000 maps to file offset
    // 0x200, so the entry point lands on the byte written last.
    u32(section + 8, 0x1000);
    u32(section + 12, 0x1000);
    u32(section + 16, 0x200);
    u32(section + 20, 0x200);
    // Contains code, executable, readable.
    u32(section + 36, 0x60000020);
    image[0x200] = char(0xc3);
    return image;
}

// Gives false on a failed start, a timeout or a non-zero status, and records a test failure with
// the tool's output, so callers can chain steps with && and still see which one broke.
bool run(const QString &program, const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << "\n"
                      << process.readAll().toStdString();
        return false;
    }
    return true;
}

// The keys, certificates and signed files are made once and shared by the tests of the suite,
// because key generation is slow. A test that needs to alter a file writes a copy under another
// name, so that the others still find the originals.
class SignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Leaves s_dir null and s_ready false. SetUp() then skips the tests before file() can
        // dereference the null pointer.
        if (QStandardPaths::findExecutable("osslsigncode").isEmpty() || QStandardPaths::findExecutable("openssl").isEmpty())
            return;
        s_dir = new QTemporaryDir;
        const QString d = s_dir->path();
        // The [leaf] section is picked by name in the x509 step below. It makes the certificate an
        // end-entity one, usable for code signing and unable to issue others.
        QFile ext(d + "/ext.cnf");
        ext.open(QIODevice::WriteOnly);
        ext.write("[leaf]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=codeSigning\n");
        ext.close();
        QFile pe(d + "/unsigned.exe");
        pe.open(QIODevice::WriteOnly);
        pe.write(minimalPe());
        pe.close();
        // Self-signed, with -nodes so that the key has no passphrase and nothing prompts. The
        // relative file names work because run() sets the working directory to the suite's folder.
        auto makeCa = [&](const QString &name) {
            return run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                                   name + ".pem", "-subj", "/CN=" + name, "-days", "2", "-addext",
                                   "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                       d);
        };
        // Order matters: request, certificate issued by the authority, signature over
        // unsigned.exe, then a DER copy of the certificate for leafSha256(). The first failing
        // step stops the chain.
        auto signUnder = [&](const QString &ca, const QString &leaf, const QString &out) {
            return run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", leaf + ".key", "-out", leaf + ".csr",
                                   "-subj", "/CN=" + leaf}, d)
                && run("openssl", {"x509", "-req", "-in", leaf + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                                   "-CAcreateserial", "-out", leaf + ".pem", "-days", "2", "-extfile", "ext.cnf",
                                   "-extensions", "leaf"}, d)
                && run("osslsigncode", {"sign", "-certs", leaf + ".pem", "-key", leaf + ".key", "-in", "unsigned.exe",
                                        "-out", out}, d)
                && run("openssl", {"x509", "-in", leaf + ".pem", "-outform", "DER", "-out", leaf + ".der"}, d);
        };
        // signed.exe under the test authority; other.exe under another valid authority.
        const bool ok = makeCa("TestCA") && makeCa("OtherCA") && signUnder("TestCA", "leaf", "signed.exe")
                        && signUnder("OtherCA", "otherleaf", "other.exe");
        // Set only once the whole chain has succeeded, so no test runs on half-made files.
        s_ready = ok;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "openssl or osslsigncode missing";
    }

    static QString file(const QString &name) { return s_dir->filePath(name); }
    static QByteArray bytes(const QString &name)
    {
        QFile f(file(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Truncates and rewrites an existing file in place, keeping the same inode: a descriptor
    // merely opened on it earlier would read the new content. The data is flushed when f is
    // destroyed on return.
    static QString write(const QString &name, const QByteArray &content)
    {
        QFile f(file(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        return f.fileName();
    }

    // The fingerprint covers the DER bytes, not the PEM text, and comes out as 64 lower-case hex
    // digits.
    static QString leafSha256(const QString &leaf)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes(leaf + ".der"), QCryptographicHash::Sha256).toHex());
    }

    // An empty signer means no pin: the authority alone decides.
    static TrustSettings anchoredAt(const QString &caBundle, const QString &signer = {})
    {
        TrustSettings settings;
        settings.caBundle = caBundle;
        settings.signerSha256 = signer;
        return settings;
    }

    // Runs the real check on a file and waits for its answer.
    static std::optional<bool> check(const QString &path, const TrustSettings &settings)
    {
        // A file that cannot be held counts as untrusted, not as unanswered.
        auto held = HeldInstaller::open(path);
        if (!held)
            return false;
        OsslsigncodeTrustChecker checker(settings);
        std::optional<bool> trusted;
        // The returned handle has to stay in scope: dropping it abandons the check and the
        // callback is not called. Being declared after `trusted`, it is also destroyed before the
        // variable the callback writes to.
        auto pending = checker.check(held->imageFd(), [&](bool ok) { trusted = ok; });
        QElapsedTimer timer;
        timer.start();
        // The answer arrives through the event loop, so it is turned in slices of at most 20 ms.
        // After 30 seconds the result is still empty, which equals neither true nor false and so
        // fails whichever expectation the caller has.
        while (!trusted && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        return trusted;
    }

    static inline QTemporaryDir *s_dir = nullptr;
    static inline bool s_ready = false;
};

TEST_F(SignatureTest, OnlyAFileSignedUnderTheConfiguredAuthorityIsTrusted)
{
    // The same files are tried under both authorities, so a pass cannot come from the file alone:
    // signed.exe is accepted under TestCA and refused under OtherCA, other.exe the reverse. An
    // absent bundle refuses even a good signature.
    const TrustSettings test = anchoredAt(file("TestCA.pem"));
    EXPECT_EQ(check(file("signed.exe"), test), std::optional<bool>(true));
    EXPECT_EQ(check(file("unsigned.exe"), test), std::optional<bool>(false));
    // Validly signed, but under another authority.
    EXPECT_EQ(check(file("other.exe"), test), std::optional<bool>(false));
    EXPECT_EQ(check(file("other.exe"), anchoredAt(file("OtherCA.pem"))), std::optional<bool>(true));
    EXPECT_EQ(check(file("signed.exe"), anchoredAt(file("OtherCA.pem"))), std::optional<bool>(false));
    EXPECT_EQ(check(file("signed.exe"), anchoredAt(file("missing-bundle.pem"))), std::optional<bool>(false));

    QByteArray tampered = bytes("signed.exe");
    // The byte after the `ret` of minimalPe(), zero until now. The file keeps its valid structure
    // and its signature, but the signed digest no longer matches the content.
    tampered[0x201] = char(0x90); // inside the signed section
    EXPECT_EQ(check(write("tampered.exe", tampered), test), std::optional<bool>(false));
}

TEST_F(SignatureTest, TheExpectedSignerPinsTheLeafCertificate)
{
    const QString own = leafSha256("leaf");
    QString colons = own.toUpper();
    // Works from the end so that an insertion does not shift the positions still to come: ABCDEF
    // becomes ABCD:EF, then AB:CD:EF. Stopping above 0 avoids a leading colon. 64 digits take 31
    // colons.
    for (qsizetype at = colons.size() - 2; at > 0; at -= 2)
        colons.insert(at, QLatin1Char(':'));
    EXPECT_EQ(check(file("signed.exe"), anchoredAt(file("TestCA.pem"), own)), std::optional<bool>(true));
    EXPECT_EQ(check(file("signed.exe"), anchoredAt(file("TestCA.pem"), colons)), std::optional<bool>(true));
    // Another leaf under the right authority, a malformed pin: nothing is trusted.
    EXPECT_EQ(check(file("signed.exe"), anchoredAt(file("TestCA.pem"), leafSha256("otherleaf"))), std::optional<bool>(false));
    // The first 40 of the 64 digits are right, yet a partial match is not enough. The next case
    // has the shape of a command-line option and must be refused as well.
    EXPECT_EQ(check(file("signed.exe"), anchoredAt(file("TestCA.pem"), own.left(40))), std::optional<bool>(false));
    EXPECT_EQ(check(file("signed.exe"), anchoredAt(file("TestCA.pem"), QStringLiteral("-in /dev/null"))),
              std::optional<bool>(false));
}

TEST_F(SignatureTest, TheAuthorityIsTheShippedOneNeverAPreference)
{
    const QString assets = QStringLiteral(P4V_BUILD_DIR "/data/app_assets");
    const QString shipped = assets + QStringLiteral("/installer/installer_ca.pem");
    ASSERT_TRUE(QFile::exists(shipped));
    // The repository's placeholder authority has no key: nothing signed here passes it.
    EXPECT_EQ(check(file("signed.exe"), anchoredAt(shipped)), std::optional<bool>(false));

    // Values inherited from the caller's environment would hide the default being tested.
    qunsetenv("P4V_INSTALLER_CA_BUNDLE");
    qunsetenv("P4V_INSTALLER_SIGNER_SHA256");
    // Stored only to show that it is ignored: fromEnvironment() must still return the shipped
    // bundle. It is removed afterwards because settings outlive the process.
    QSettings().setValue(QStringLiteral("updates/installerCaBundle"), file("TestCA.pem"));
    EXPECT_EQ(TrustSettings::fromEnvironment(assets).caBundle, shipped);
    EXPECT_TRUE(TrustSettings::fromEnvironment(assets).signerSha256.isEmpty());
    QSettings().remove(QStringLiteral("updates/installerCaBundle"));

    // Tests and packagers may still name another authority and signer.
    qputenv("P4V_INSTALLER_CA_BUNDLE", file("TestCA.pem").toUtf8());
    qputenv("P4V_INSTALLER_SIGNER_SHA256", leafSha256("leaf").toUtf8());
    const TrustSettings named = TrustSettings::fromEnvironment(assets);
    // Cleared before the expectations, so later tests in this process do not inherit the override.
    qunsetenv("P4V_INSTALLER_CA_BUNDLE");
    qunsetenv("P4V_INSTALLER_SIGNER_SHA256");
    EXPECT_EQ(named.caBundle, file("TestCA.pem"));
    EXPECT_EQ(named.signerSha256, leafSha256("leaf"));
}

TEST_F(SignatureTest, TheToolComesFromTheSystemFoldersNeverFromPath)
{
    // A look-alike that trusts everything, first on PATH.
    QTemporaryDir bin;
    const QString fake = bin.filePath("osslsigncode");
    {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
    }
    // Without the execute bit a search of PATH would pass over the fake, and the test would prove
    // nothing.
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    // Both the construction and a complete check happen while PATH is altered, so a lookup at
    // either moment would be caught. PATH is restored before the expectations.
    const OsslsigncodeTrustChecker checker(anchoredAt(file("TestCA.pem")));
    const std::optional<bool> unsignedTrusted = check(file("unsigned.exe"), anchoredAt(file("TestCA.pem")));
    qputenv("PATH", path);

    EXPECT_EQ(checker.program, findSystemOsslsigncode());
    EXPECT_TRUE(checker.program.startsWith(QLatin1String("/usr/bin/")) || checker.program.startsWith(QLatin1String("/usr/local/bin/"))
                || checker.program.startsWith(QLatin1String("/bin/")))
        << checker.program.toStdString();
    // The fake exits with 0 for anything, so a refusal here shows that it was not the one asked.
    EXPECT_EQ(unsignedTrusted, std::optional<bool>(false));
    // Given its folder explicitly, the lookup does find the fake: it was passed over above because
    // of where it sits, not because it is unusable.
    EXPECT_EQ(findSystemOsslsigncode({bin.path()}), fake);
    EXPECT_TRUE(findSystemOsslsigncode({bin.filePath("none")}).isEmpty());
}

// Outside the fixture on purpose: no signed file is needed, since the missing bundle settles the
// answer.
TEST(OsslsigncodeTrustChecker, WithoutItsRootsItAnswersUntrustedLaterAndNeverOnceAbandoned)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("setup.exe"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MZ");
    f.close();
    auto held = HeldInstaller::open(f.fileName());
    ASSERT_TRUE(held);
    TrustSettings settings;
    settings.caBundle = dir.filePath("missing-bundle.pem");
    OsslsigncodeTrustChecker checker(settings);

    std::optional<bool> answer;
    auto kept = checker.check(held->imageFd(), [&](bool trusted) { answer = trusted; });
    EXPECT_FALSE(answer); // never from inside check()
    int abandonedCalls = 0;
    // The handle is dropped at once, which must cancel the answer even though it may already be
    // queued.
    checker.check(held->imageFd(), [&](bool) { ++abandonedCalls; }).reset();
    // Two passes run what is queued now and what the first pass queues in turn, so a late call for
    // the abandoned check would show up in the counter.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(answer, std::optional<bool>(false));
    EXPECT_EQ(abandonedCalls, 0);
}

class RecordingLauncher : public InstallerLauncher {
public:
    // Copies the image during the call, so nothing depends on the descriptor afterwards. pread
    // takes an explicit offset and thus neither uses nor moves the shared file position. The loop
    // ends at end of file or on an error.
    bool launch(int imageFd, const QString &, const QStringList &arguments) override
    {
        char chunk[4096];
        off_t at = 0;
        for (ssize_t n; (n = ::pread(imageFd, chunk, sizeof chunk, at)) > 0; at += n)
            bytes.append(chunk, n);
        this->arguments = arguments;
        return true;
    }
    QByteArray bytes;
    QStringList arguments;
};

TEST_F(SignatureTest, SignedInstallerGoesFromPrepareToRestartThroughTheChannel)
{
    const QString path = write("setup.exe", bytes("signed.exe"));
    engine::LocalMessenger messenger;
    OsslsigncodeTrustChecker checker(anchoredAt(file("TestCA.pem")));
    RecordingLauncher launcher;
    bool closed = false;
    // The channel is given pointers to the three objects above. Declared last, it is destroyed
    // first and does not outlive them.
    InstallerChannel channel(&messenger, &checker, &launcher, [&] { closed = true; });

    const auto prepared = test::send(messenger, kUpdatesChannel, "prepareInstaller", path);
    // The reply waits for the signature check, which runs through the event loop, hence the long
    // limit.
    ASSERT_TRUE(prepared.wait(30000));
    ASSERT_TRUE(prepared.reply().isSuccess()) << prepared.reply().errorCode;

    // Swapped on disk for an unsigned file after the check: the checked bytes still run.
    write("setup.exe", bytes("unsigned.exe"));
    EXPECT_TRUE(test::call(messenger, kUpdatesChannel, "restart").isSuccess());
    EXPECT_EQ(launcher.bytes, bytes("signed.exe"));
    EXPECT_EQ(launcher.arguments, (QStringList{"/SILENT", "/SP-", "/NORESTART"}));
    EXPECT_TRUE(closed);

    // One file has no signature, the other a valid one under the wrong authority. Both give the
    // same error code and leave nothing prepared for a later restart.
    for (const char *name : {"unsigned.exe", "other.exe"}) {
        const auto refused = test::send(messenger, kUpdatesChannel, "prepareInstaller", file(name));
        ASSERT_TRUE(refused.wait(30000));
        EXPECT_EQ(refused.reply().errorCode, "untrusted_installer") << name;
        EXPECT_FALSE(channel.isPrepared());
    }
}

TEST(ExecInstallerLauncher, RunsTheHeldImageWithItsArgumentsAndNoShell)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("ran.txt");
    const QString script = dir.filePath("setup.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // printf repeats its format for each argument, so every one ends with '|' and their
        // boundaries stay visible. The result is written under a temporary name and then renamed:
        // once the marker exists, it is complete.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\n").arg(marker).toUtf8());
    }
    auto held = HeldInstaller::open(script);
    ASSERT_TRUE(held);
    // The file on disk no longer matters once held.
    QFile::remove(script);

    ExecInstallerLauncher launcher;
    // The last two arguments hold a command substitution, a space and a semicolon. A shell on the
    // way would expand or split them; passed directly, they reach the script as two unchanged
    // arguments.
    ASSERT_TRUE(launcher.launch(held->imageFd(), script, {"/SILENT", "/SP-", "$(touch pwned)", "a b;c"}));
    QElapsedTimer timer;
    timer.start();
    // launch() does not wait for the program to end, so its marker is polled for up to 10 seconds.
    // If it does not appear, the open below fails the test.
    while (!QFile::exists(marker) && timer.elapsed() < 10000)
        QThread::msleep(10);
    QFile result(marker);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), QByteArray("/SILENT|/SP-|$(touch pwned)|a b;c|"));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
}

TEST(ExecInstallerLauncher, AnImageTheSystemCannotRunFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("setup.bin");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Neither a #! line nor an executable format the system knows, so the exec itself fails,
        // and launch() has to report that instead of success.
        f.write(QByteArray(64, '\x01'));
    }
    auto held = HeldInstaller::open(path);
    ASSERT_TRUE(held);
    EXPECT_FALSE(ExecInstallerLauncher().launch(held->imageFd(), path, {"/SILENT"}));
}

} // namespace
