#pragma once
// The "platevora/desktop_updates" channel: takes over the downloaded installer, checks its
// signature, and starts it when the application asks for the restart.

#include <functional>
#include <memory>

#include "engine/method_channel.h"
#include "installer.h"

namespace p4v::runner {

inline constexpr const char *kUpdatesChannel = "platevora/desktop_updates";
inline constexpr const char *kInstallerArguments[] = {"/SILENT", "/SP-", "/NORESTART"};

class InstallerChannel {
public:
    // onLaunched runs after the reply to a successful "restart": it closes the main window.
    InstallerChannel(engine::BinaryMessenger *messenger, TrustChecker *trust, InstallerLauncher *launcher,
                     std::function<void()> onLaunched);
    ~InstallerChannel();

    void handle(const engine::MethodCall &call, std::shared_ptr<engine::MethodResultSink> result);

    bool isPrepared() const { return m_prepared != nullptr; }
    const HeldInstaller *prepared() const { return m_prepared.get(); }
    bool isChecking() const { return m_checking != nullptr; }
    // Forgets the installer: nothing prepared, no check running.
    void release();

private:
    void prepare(const engine::EncodableValue &argument, std::shared_ptr<engine::MethodResultSink> result);
    void restart(std::shared_ptr<engine::MethodResultSink> result);

    struct Checking {
        std::unique_ptr<HeldInstaller> installer;
        std::shared_ptr<engine::MethodResultSink> result;
        std::unique_ptr<PendingCheck> check;
    };

    engine::MethodChannel m_channel;
    TrustChecker *m_trust;
    InstallerLauncher *m_launcher;
    std::function<void()> m_onLaunched;
    std::unique_ptr<HeldInstaller> m_prepared;
    std::unique_ptr<Checking> m_checking;
};

} // namespace p4v::runner
