#include "delivery/delivery_registration.h"

#include <QPointer>

#include "delivery/delivery_map_tab.h"
#include "delivery/delivery_tab.h"
#include "desktop/desktop_photo_picker.h"
#include "engine/plugins.h"
#include "delivery/driver_location_sync.h"
#include "shell/home_shell.h"

namespace {

constexpr int kDeliveryListPage = 22;
constexpr int kDispatchMapPage = 23;

DeliveryTabInputs deliveryInputs(const P4VShellLiveData &data)
{
    DeliveryTabInputs inputs;
    inputs.deliveryOrders = data.deliveryOrders();
    inputs.warnSeconds = data.prepWarnSeconds();
    inputs.alertSeconds = data.prepAlertSeconds();
    return inputs;
}

// Page 22: the cards over the shell's delivery list. The shell changes that list in place and
// keeps the page, so the page follows the list's revision to synchronise again.
QWidget *deliveryListPage(HomeShell &shell)
{
    QPointer<HomeShell> self(&shell);
    DeliveryTabHost host;
    host.client = shell.sharedClient();
    host.onOrderUpdated = [self](const Order &order) {
        if (self)
            self->onOrderUpdated(order);
    };
    // The host's registry outlives every shell.
    const p4v::engine::PluginRegistry *plugins = &shell.plugins();
    host.pickPhoto = [plugins](QWidget *context, P4VImageSource source, int imageQuality, std::optional<double> maxWidth) {
        return p4vPickPhoto(context, *plugins, source, imageQuality, maxWidth);
    };
    host.urlLauncher = plugins->urlLauncher;
    P4VShellLiveData &data = shell.liveData();
    auto *tab = new DeliveryTab(std::move(host), deliveryInputs(data));
    auto seen = std::make_shared<P4VShellRevisions>(data.revisions());
    QObject::connect(&data, &P4VShellLiveData::changed, tab, [tab, self, seen] {
        if (!self)
            return;
        const P4VShellRevisions &now = self->liveData().revisions();
        if (now.delivery == seen->delivery && now.deliveryList == seen->deliveryList)
            return;
        const bool newList = now.deliveryList != seen->deliveryList;
        *seen = now;
        tab->updateInputs(deliveryInputs(self->liveData()), newList);
    });
    return tab;
}

QCoro::Task<> refreshDispatchMap(QPointer<DeliveryMapTab> tab)
{
    if (tab)
        co_await tab->refresh(false);
}

} // namespace

void p4vRegisterDeliveryPages()
{
    HomeShell::registerPage(kDeliveryListPage, [](int, HomeShell &shell) -> QWidget * { return deliveryListPage(shell); });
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
