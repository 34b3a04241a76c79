/*
 * Serves the update calls as a small state machine: nothing held, a check running, or an installer
 * prepared. prepareInstaller opens the file and starts the check, whose callback moves the
 * installer from m_checking to m_prepared; restart launches only what m_prepared holds. A new
 * prepareInstaller or a cancel first drops both. A bad path, a failed check and an overtaken call
 * get the same error, so the caller cannot tell them apart. The checker and launcher are borrowed
 * and must stay valid while calls are handled.
 */
#include "installer_channel.h"

namespace p4v::runner {

using engine::MethodResultSink;

namespace {
constexpr const char *kUntrusted = "untrusted_installer";
constexpr const char *kUntrustedMessage = "Signature Windows invalide.";
constexpr const char *kNotReady = "update_not_ready";
constexpr const char *kNotReadyMessage = "La mise à jour n’est pas prête.";
constexpr const char *kLaunchFailed = "installer_launch_failed";
constexpr const char *kLaunchFailedMessage = "Impossible de démarrer le programme d’installation.";
} // namespace

InstallerChannel::InstallerChannel(engine::BinaryMessenger *messenger, TrustChecker *trust, InstallerLauncher *launcher,
                                   std::function<void()> onLaunched)
    : m_channel(messenger, QString::fromLatin1(kUpdatesChannel)), m_trust(trust), m_launcher(launcher),
      m_onLaunched(std::move(onLaunched))
{
    m_channel.setMethodCallHandler([this](const engine::MethodCall &call, std::shared_ptr<MethodResultSink> result) {
        handle(call, std::move(result));
    });
}

InstallerChannel::~InstallerChannel() { release(); }

void InstallerChannel::release()
{
    // Moved out before the reply, so a call made from within the sink finds no check running.
    // Dropping the pending check first keeps its callback from answering the same result twice.
    if (auto checking = std::move(m_checking)) {
        checking->check.reset();
        // The caller of a check overtaken by a newer call gets nothing prepared.
        checking->result->error(kUntrusted, kUntrustedMessage);
    }
    m_prepared.reset();
}

void InstallerChannel::handle(const engine::MethodCall &call, std::shared_ptr<MethodResultSink> result)
{
    if (call.method == "prepareInstaller") {
        prepare(call.arguments, std::move(result));
    } else if (call.method == "restart") {
        restart(std::move(result));
    } else if (call.method == "cancel") {
        release();
        result->success();
    } else {
        result->notImplemented();
    }
}

void InstallerChannel::prepare(const engine::EncodableValue &argument, std::shared_ptr<MethodResultSink> result)
{
    release();
    // An argument that is not a string gives null and ends in the same refusal as a bad path.
    const auto *text = argument.get<std::string>();
    const QString path = text ? installerPathFromUtf8(*text) : QString();
    auto installer = path.isEmpty() ? nullptr : HeldInstaller::open(path);
    if (!installer) {
        result->error(kUntrusted, kUntrustedMessage);
        return;
    }
    m_checking = std::make_unique<Checking>();
    m_checking->installer = std::move(installer);
    m_checking->result = std::move(result);
    Checking *checking = m_checking.get();
    m_checking->check = m_trust->check(checking->installer->imageFd(), [this, checking](bool trusted) {
        if (m_checking.get() != checking)
            return;
        // Taking the whole record keeps the pending check alive until this callback is done, and
        // leaves m_checking empty before the caller hears back.
        auto done = std::move(m_checking);
        if (trusted) {
            m_prepared = std::move(done->installer);
            done->result->success();
        } else {
            done->result->error(kUntrusted, kUntrustedMessage);
        }
    });
}

void InstallerChannel::restart(std::shared_ptr<MethodResultSink> result)
{
    if (!m_prepared) {
        result->error(kNotReady, kNotReadyMessage);
        return;
    }
    QStringList arguments;
    for (const char *argument : kInstallerArguments)
        arguments << QString::fromLatin1(argument);
    if (!m_launcher->launch(m_prepared->imageFd(), m_prepared->path(), arguments)) {
        // A failed launch drops the installer, so further restarts are refused until a new
        // prepareInstaller succeeds.
        m_prepared.reset();
        result->error(kLaunchFailed, kLaunchFailedMessage);
        return;
    }
    // The file stays held until the window is gone.
    result->success();
    if (m_onLaunched)
        m_onLaunched();
}

} // namespace p4v::runner
