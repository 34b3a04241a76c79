/*
 * Tells the shell how to build the customers, loyalty, support, help and establishments pages,
 * each under its page number. A builder creates the tab with the shell's shared client and then
 * gives the shell a refresh action for it. The actions and callbacks hold the tabs and the shell
 * through QPointer, which turns null when the object is destroyed, so a late call does nothing.
 */
#include "customers/customers_registration.h"

#include <QPointer>

#include "customers/clients_crm_tab.h"
#include "api/mobile_api_client.h"
#include "customers/crm_rules.h"
#include "customers/help_center_tab.h"
#include "customers/loyalty_tab.h"
#include "customers/multi_restaurant_rules.h"
#include "customers/multi_restaurant_tab.h"
#include "customers/support_rules.h"
#include "customers/tickets_tab.h"
#include "desktop/desktop_photo_picker.h"
#include "shell/home_shell.h"

namespace {

// A free coroutine taking its pointer by value, like the ones below: the parameter is kept in the
// coroutine's own frame, whereas captures of a coroutine lambda would die with the lambda.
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

// The session is taken by value so that it belongs to this coroutine and no longer depends on the
// tab that chose it.
QCoro::Task<> openEstablishment(QPointer<HomeShell> shell, P4VMobileSession session)
{
    if (shell)
        co_await shell->openEstablishment(std::move(session));
}

QCoro::Task<> refreshTickets(QPointer<TicketsTab> page)
{
    if (page)
        co_await page->refresh();
}

QCoro::Task<> refreshHelpCenter(QPointer<HelpCenterTab> page)
{
    if (page)
        co_await page->refresh();
}

QWidget *buildHelpCenter(int page, HomeShell &shell)
{
    auto *tab = new HelpCenterTab(shell.sharedClient());
    const QPointer<HelpCenterTab> shown(tab);
    // Uses the page number received, not kHelpCenterPage, because this builder also serves as the
    // fallback and must attach the refresh to the number being built.
    shell.setPageRefresh(page, tab, [shown] { return refreshHelpCenter(shown); });
    return tab;
}

} // namespace

void p4vRegisterSupportPages()
{
    using namespace p4v::support;
    HomeShell::registerPage(kTicketsPage, [](int, HomeShell &shell) -> QWidget * {
        const QPointer<HomeShell> owner(&shell);
        // The host's registry outlives every shell.
        const p4v::engine::PluginRegistry *plugins = &shell.plugins();
        TicketsTab::Options options;
        options.onDetailChanged = [owner](QString title) {
            // The tab may report a title after its shell is gone, hence the check.
            if (owner)
                owner->setDetailTitle(kTicketsPage, title);
        };
        options.pickImage = [plugins](QWidget *context) {
            return p4vPickPhoto(context, *plugins, P4VImageSource::gallery, 85, std::optional<double>());
        };
        options.vendorOrigin = vendorOrigin(shell.client()->baseUrl());
        auto *page = new TicketsTab(shell.sharedClient(), std::move(options));
        const QPointer<TicketsTab> shown(page);
        shell.setPageRefresh(kTicketsPage, page, [shown] { return refreshTickets(shown); });
        return page;
    });
    HomeShell::registerPage(kHelpCenterPage, buildHelpCenter);
    // The same builder as the help page, so a number with no registered page opens the help
    // centre.
    HomeShell::setFallbackPage(buildHelpCenter);
}

void p4vRegisterCustomersPages()
{
    using namespace p4v::crm;
    // Includes the support pages, so the application needs to call only this function.
    p4vRegisterSupportPages();
    HomeShell::registerPage(kLoyaltyPage, [](int, HomeShell &shell) -> QWidget * {
        auto *page = new LoyaltyTab(shell.sharedClient());
        const QPointer<LoyaltyTab> shown(page);
        shell.setPageRefresh(kLoyaltyPage, page, [shown] { return refreshLoyalty(shown); });
        return page;
    });
    HomeShell::registerPage(p4v::establishments::kMultiRestaurantPage, [](int, HomeShell &shell) -> QWidget * {
        const QPointer<HomeShell> owner(&shell);
        // Choosing an establishment is passed back to the shell; the tab gets the coroutine to
        // await.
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
            // No title is sent to the shell as an empty string.
            if (owner)
                owner->setDetailTitle(kCustomersPage, title.value_or(QString()).trimmed());
        });
        const QPointer<ClientsCrmTab> shown(page);
        // Gives false when the page is gone, without calling into it; otherwise the page itself
        // says whether it closed a detail.
        shell.setPageCloseDetail(kCustomersPage, [shown] { return shown && shown->closeDetail(); });
        shell.setPageRefresh(kCustomersPage, page, [shown] { return refreshCustomers(shown); });
        return page;
    });
}
