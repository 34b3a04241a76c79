/*
 * Connects the desktop print relay and the update checker to the shell through frame hooks, and
 * builds the update objects on the top widget. The hooks are only stored at registration; their
 * bodies run later, when they are called with a shell as argument. Command-line arguments are kept
 * in one function-local list, so p4vApplyDesktopArguments has to run before
 * p4vStartDesktopUpdates, which reads its settings from that list.
 */
#include "desktop/desktop_registration.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include "api/mobile_api_client.h"
#include "desktop/desktop_print_relay.h"
#include "desktop/desktop_update_card.h"
#include "desktop/desktop_update_gate.h"
#include "desktop/desktop_updates.h"
#include "engine/first_frame.h"
#include "engine/plugins.h"
#include "shell/home_shell.h"

namespace {

// Takes the shared pointer by value so that the coroutine frame keeps the relay alive while run()
// is suspended. The caller drops the returned task, so a failure has to be caught here; nobody
// else would see it.
QCoro::Task<> runPrintRelay(std::shared_ptr<DesktopPrintRelay> relay)
{
    try {
        co_await relay->run();
    } catch (...) {
        // The shell goes on without a relay; nothing is shown.
        qDebug().noquote() << QString::fromUtf16(u"Initialisation du relais d’impression indisponible.");
    }
}

// Longest wait for the first update check, counted from p4vStartDesktopUpdates.
constexpr std::chrono::milliseconds kFirstCheckLatest{2000};

// Built on first use and empty until p4vApplyDesktopArguments fills it.
QStringList &desktopArguments()
{
    static QStringList arguments;
    return arguments;
}

} // namespace

void p4vRegisterDesktopServices()
{
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.startPrintRelay = [](HomeShell &shell) -> std::shared_ptr<P4VPrintRelay> {
            const std::shared_ptr<P4VMobileApiClient> client = shell.sharedClient();
            auto relay = std::make_shared<DesktopPrintRelay>(client, shell.session().entreprise);
            // The client gets the relay before run() is entered, because the coroutine starts at
            // once and not at a later await.
            client->setPrintRelay(relay);
            runPrintRelay(relay);
            return relay;
        };
        hooks.desktopUpdateCard = [](HomeShell &shell) -> QWidget * { return DesktopUpdateCard::forDashboard(&shell); };
        hooks.openAppUpdateStore = [](HomeShell &shell, P4VAppUpdate update) -> QCoro::Task<> {
            p4v::engine::UrlLauncherPlugin *launcher = shell.plugins().urlLauncher;
            // The null callback makes the opener report a failed launch with its own snack bar on
            // the shell.
            QCoro::Task<> open = p4vOpenAppUpdateStore(&shell, launcher, update, nullptr);
            co_await open;
        };
        hooks.attachDesktopUpdates = [](HomeShell &shell) { shell.attachment<DesktopUpdateHomeLink>().update(); };
        hooks.detachDesktopUpdates = [](HomeShell &shell) {
            if (auto *link = shell.findAttachment<DesktopUpdateHomeLink>())
                link->detach();
        };
    });
}

void p4vApplyDesktopArguments(const QStringList &arguments)
{
    DesktopPrintRelay::setAddressOverride(DesktopPrintRelay::addressFromArguments(arguments));
    desktopArguments() = arguments;
}

DesktopUpdates *p4vStartDesktopUpdates(QWidget *host, p4v::engine::BinaryMessenger *messenger)
{
    auto *checker = new DesktopUpdates(DesktopUpdateSettings::fromArguments(desktopArguments()), messenger, host);
    DesktopUpdateScope::install(host, checker);
    new DesktopUpdateOverlay(checker, host);
    // The first check waits for the first frame: its request brings up the TLS libraries and
    // the proxy lookup, which the first screen does not need. A host that never paints (hidden)
    // still checks a moment later.
    p4v::engine::notifyFirstFrame(host, [checker = QPointer<DesktopUpdates>(checker)] {
        // The QPointer is null if the checker was deleted before the first frame arrived.
        if (checker)
            checker->start();
    });
    // The checker is the timer's context object, so deleting it cancels the call. When a frame is
    // drawn too, both triggers fire, so start() has to tolerate a second call.
    QTimer::singleShot(kFirstCheckLatest, checker, &DesktopUpdates::start);
    return checker;
}

QWidget *p4vRequiredAppUpdateScreen(const P4VAppUpdate &update, p4v::engine::UrlLauncherPlugin *launcher)
{
    return new RequiredAppUpdateScreen(update, launcher);
}
