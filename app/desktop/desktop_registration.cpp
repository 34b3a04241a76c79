#include "desktop/desktop_registration.h"

#include <QDebug>

#include "api/mobile_api_client.h"
#include "desktop/desktop_print_relay.h"
#include "shell/home_shell.h"

namespace {

QCoro::Task<> runPrintRelay(std::shared_ptr<DesktopPrintRelay> relay)
{
    try {
        co_await relay->run();
    } catch (...) {
        // The shell goes on without a relay; nothing is shown.
        qDebug().noquote() << QString::fromUtf16(u"Initialisation du relais d’impression indisponible.");
    }
}

} // namespace

void p4vRegisterDesktopServices()
{
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.startPrintRelay = [](HomeShell &shell) -> std::shared_ptr<P4VPrintRelay> {
            const std::shared_ptr<P4VMobileApiClient> client = shell.sharedClient();
            auto relay = std::make_shared<DesktopPrintRelay>(client, shell.session().entreprise);
            client->setPrintRelay(relay);
            runPrintRelay(relay);
            return relay;
        };
    });
}

void p4vApplyDesktopArguments(const QStringList &arguments)
{
    DesktopPrintRelay::setAddressOverride(DesktopPrintRelay::addressFromArguments(arguments));
}
