#pragma once
// The update installer handed over by the application: path rules, the held file, the signature
// check and the launch.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

namespace p4v::runner {

// Empty for empty text, text holding a NUL, text that is not valid UTF-8, or a path holding a
// double quote; otherwise the path.
QString installerPathFromUtf8(const std::string &utf8);

// The installer file opened and held, and an immutable in-memory image of its bytes taken from
// the held descriptor. The image is what gets checked and started, so rewriting the file on disk
// afterwards changes nothing.
class HeldInstaller {
public:
    static std::unique_ptr<HeldInstaller> open(const QString &path);
    ~HeldInstaller();
    HeldInstaller(const HeldInstaller &) = delete;
    HeldInstaller &operator=(const HeldInstaller &) = delete;

    const QString &path() const { return m_path; }
    int imageFd() const { return m_imageFd; }

private:
    HeldInstaller() = default;
    QString m_path;
    int m_fileFd = -1;
    int m_imageFd = -1;
};

// A signature check in progress; dropping it abandons the check without calling back.
class PendingCheck {
public:
    virtual ~PendingCheck() = default;
};

class TrustChecker {
public:
    virtual ~TrustChecker() = default;
    // Checks the Authenticode signature of the bytes behind imageFd; done(trusted) is called later
    // on the UI thread, never from inside check().
    virtual std::unique_ptr<PendingCheck> check(int imageFd, std::function<void(bool trusted)> done) = 0;
};

// What a signature must chain to and who must have made it. The authority is the vendor's
// code-signing authority shipped in the asset folder (chosen when the program is built);
// $P4V_INSTALLER_CA_BUNDLE replaces it for tests and packagers. The preferences never choose it.
// The expected signer, when set, is the SHA-256 of the leaf certificate (DER) in hex, colons
// allowed: $P4V_INSTALLER_SIGNER_SHA256, else the build's value. Revocation lists come from
// $P4V_INSTALLER_CRL_FILE or "updates/installerCrlFile" (none by default: the certificates'
// distribution points are consulted).
struct TrustSettings {
    QString caBundle;
    QString crlFile;
    QString signerSha256;
    static TrustSettings fromEnvironment(const QString &assetsPath);
};

// The shipped authority inside the asset folder.
inline constexpr const char *kInstallerAuthorityAsset = "installer/installer_ca.pem";

// The first executable `osslsigncode` in the system folders (/usr/bin, /usr/local/bin, /bin);
// the user's PATH is never consulted. Empty when there is none.
QString findSystemOsslsigncode(const QStringList &folders = {});

// Runs `osslsigncode verify` as a child process (no shell) on the held image.
class OsslsigncodeTrustChecker final : public TrustChecker {
public:
    explicit OsslsigncodeTrustChecker(TrustSettings settings);
    std::unique_ptr<PendingCheck> check(int imageFd, std::function<void(bool trusted)> done) override;

    int timeoutMs = 120000; // certificate revocation lookups may go to the network
    QString program;        // the system's osslsigncode, found once when built

private:
    TrustSettings m_settings;
};

class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Starts the program whose bytes are behind imageFd, with path as its name, and does not wait.
    virtual bool launch(int imageFd, const QString &path, const QStringList &arguments) = 0;
};

// Executes the held image itself (execveat on the descriptor), detached from this process.
class ExecInstallerLauncher final : public InstallerLauncher {
public:
    bool launch(int imageFd, const QString &path, const QStringList &arguments) override;
};

} // namespace p4v::runner
