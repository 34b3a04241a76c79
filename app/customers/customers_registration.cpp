#include "customers/customers_registration.h"

#include <QPointer>

#include "customers/clients_crm_tab.h"
#include "customers/crm_rules.h"
#include "customers/loyalty_tab.h"
#include "customers/multi_restaurant_rules.h"
#include "customers/multi_restaurant_tab.h"
#include "shell/home_shell.h"

namespace {

QCoro::Task<> refreshCustomers(QPointer<ClientsCrmTab> page)
{
    if (page)
        co_await page->refresh();
}

QCoro::Task<> refreshLoyalty(QPointer<LoyaltyTab> page)
{
    if (page)
        co_await page->load();
}

QCoro::Task<> refreshEstablishments(QPointer<MultiRestaurantTab> page)
{
    if (page)
        co_await page->refresh();
}

QCoro::Task<> openEstablishment(QPointer<HomeShell> shell, P4VMobileSession session)
{
    if (shell)
        co_await shell->openEstablishment(std::move(session));
}

} // namespace

void p4vRegisterCustomersPages()
{
    using namespace p4v::crm;
    HomeShell::registerPage(kLoyaltyPage, [](int, HomeShell &shell) -> QWidget * {
        auto *page = new LoyaltyTab(shell.sharedClient());
        const QPointer<LoyaltyTab> shown(page);
        shell.setPageRefresh(kLoyaltyPage, page, [shown] { return refreshLoyalty(shown); });
        return page;
    });
    HomeShell::registerPage(p4v::establishments::kMultiRestaurantPage, [](int, HomeShell &shell) -> QWidget * {
        const QPointer<HomeShell> owner(&shell);
        auto *page = new MultiRestaurantTab(shell.sharedClient(), [owner](P4VMobileSession session) {
            return openEstablishment(owner, std::move(session));
        });
        const QPointer<MultiRestaurantTab> shown(page);
        shell.setPageRefresh(p4v::establishments::kMultiRestaurantPage, page, [shown] { return refreshEstablishments(shown); });
        return page;
    });
    HomeShell::registerPage(kCustomersPage, [](int, HomeShell &shell) -> QWidget * {
        const QPointer<HomeShell> owner(&shell);
        auto *page = new ClientsCrmTab(shell.sharedClient(), [owner](std::optional<QString> title) {
            if (owner)
                owner->setDetailTitle(kCustomersPage, title.value_or(QString()).trimmed());
        });
        const QPointer<ClientsCrmTab> shown(page);
        shell.setPageCloseDetail(kCustomersPage, [shown] { return shown && shown->closeDetail(); });
        shell.setPageRefresh(kCustomersPage, page, [shown] { return refreshCustomers(shown); });
        return page;
    });
}
