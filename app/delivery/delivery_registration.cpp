#include "delivery/delivery_registration.h"

#include <QPointer>

#include "delivery/delivery_map_tab.h"
#include "delivery/driver_location_sync.h"
#include "shell/home_shell.h"

namespace {

constexpr int kDispatchMapPage = 23;

QCoro::Task<> refreshDispatchMap(QPointer<DeliveryMapTab> tab)
{
    if (tab)
        co_await tab->refresh(false);
}

} // namespace

void p4vRegisterDeliveryPages()
{
    HomeShell::registerPage(kDispatchMapPage, [](int, HomeShell &shell) -> QWidget * {
        auto *tab = new DeliveryMapTab(shell.sharedClient());
        const QPointer<DeliveryMapTab> guarded(tab);
        shell.setPageRefresh(kDispatchMapPage, tab, [guarded] { return refreshDispatchMap(guarded); });
        return tab;
    });

    // The driver-location sync lives with each shell, made at its start; the shell says when it
    // re-evaluates or stops. An update after the attachment is gone (the shell closing) does nothing.
    HomeShell::addShellStartHook([](HomeShell &shell) { shell.attachment<DriverLocationSync>(); });
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.driverLocationSync = [](HomeShell &shell, P4VDriverLocationCall call) {
            DriverLocationSync *sync = shell.findAttachment<DriverLocationSync>();
            if (!sync)
                return;
            if (call == P4VDriverLocationCall::update)
                sync->updateDriverLocationSyncState();
            else
                sync->stopDriverLocationSync();
        };
    });
}
