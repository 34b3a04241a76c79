#include "delivery/delivery_registration.h"

#include <QPointer>

#include "delivery/delivery_map_tab.h"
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
}
