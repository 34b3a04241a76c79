/*
 * Connects the settings screens to the shell by storing factories: cards go into slots of the
 * business tab, pages into the shell under their page number. A factory runs later with the shell
 * or tab it is to serve, so it captures no widget at registration. Callbacks handed to the pages
 * go the other way, from a page back to its shell, and hold a QPointer because either side may be
 * destroyed first. The business page's arguments are built by one function, used for the first
 * build and again when the establishments change.
 */
#include "settings/settings_registration.h"

#include <QPointer>

#include "engine/plugins.h"
#include "settings/establishment_card.h"
#include "settings/settings_factures_tab.h"
#include "settings/settings_integrations_tab.h"
#include "settings/settings_notifications_tab.h"
#include "settings/settings_permissions_tab.h"
#include "settings/settings_print_card.h"
#include "settings/settings_support_card.h"
#include "settings/settings_users_tab.h"
#include "settings/virtual_restaurants_dialog.h"
#include "shell/home_shell.h"

namespace {

// These numbers are the keys under which the shell finds a page. The business number is used twice
// below, for the factory and for its refresh, and both must agree.
constexpr int kBusinessPage = 27;
constexpr int kUsersPage = 28;
constexpr int kPermissionsPage = 30;
// The invoices page answers to both numbers.
constexpr int kInvoicesPages[] = {29, 32};
constexpr int kIntegrationsPage = 31;
// Never offered by the shell's navigation.
constexpr int kNotificationsPage = 34;

// A free function rather than a coroutine lambda: its parameter is copied into the coroutine
// frame, whereas a lambda's captures would die with the lambda while load() is still waiting.
QCoro::Task<> reloadBusinessPage(QPointer<SettingsBusinessTab> page)
{
    if (page)
        co_await page->load();
}

} // namespace

// Reads the shell's state at the moment of the call. The callbacks stay guarded by owner, but the
// plain values age and need a new call to be refreshed.
SettingsBusinessTabArguments p4vSettingsBusinessTabArguments(HomeShell &shell)
{
    const QPointer<HomeShell> owner(&shell);
    SettingsBusinessTabArguments arguments;
    arguments.onSaved = [owner] {
        if (owner)
            owner->refreshAfterSettingsSave();
    };
    // Without this right the callback stays empty, which is how the page can tell that
    // registration is not offered.
    if (shell.canAddEstablishment()) {
        arguments.onOpenEstablishmentRegistration = [owner](QString adminEmail) {
            if (owner)
                owner->openEstablishmentRegistration(std::move(adminEmail));
        };
    }
    arguments.establishments = shell.establishments();
    arguments.onResumeEstablishmentOnboarding = [owner](int establishmentId) {
        if (owner)
            owner->resumeEstablishmentOnboarding(establishmentId);
    };
    // The hook is read here, so one registered after this call reaches the page only with the next
    // set of arguments.
    arguments.zonesCard = HomeShell::frameHooks().preparationZonesCard;
    arguments.fileSelector = shell.plugins().fileSelector;
    arguments.urlLauncher = shell.plugins().urlLauncher;
    arguments.webView = shell.plugins().webView;
    return arguments;
}

// The factories capture nothing and take the tab as their argument, so the same entry can serve
// more than one tab.
void p4vRegisterPrinterCards()
{
    SettingsBusinessTab::registerCard(SettingsBusinessSlot::print,
                                      [](SettingsBusinessTab &tab) -> QWidget * { return new SettingsPrintCard(tab); });
    SettingsBusinessTab::registerCard(SettingsBusinessSlot::ticketAppearance,
                                      [](SettingsBusinessTab &tab) -> QWidget * { return p4vTicketAppearanceCard(tab); });
}

void p4vRegisterSettingsPages()
{
    p4vRegisterPrinterCards();
    p4vRegisterSiteCommandPage();
    SettingsBusinessTab::registerCard(SettingsBusinessSlot::support,
                                      [](SettingsBusinessTab &tab) -> QWidget * { return new SettingsSupportCard(tab); });
    SettingsBusinessTab::registerCard(SettingsBusinessSlot::addEstablishment,
                                      [](SettingsBusinessTab &tab) -> QWidget * { return new SettingsEstablishmentCard(tab); });
    HomeShell::registerPage(kBusinessPage, [](int, HomeShell &shell) -> QWidget * {
        auto *page = new SettingsBusinessTab(shell.sharedClient(), p4vSettingsBusinessTabArguments(shell));
        // The refresh callback is held by the shell, so it gets a guarded pointer to the page
        // rather than a raw one.
        const QPointer<SettingsBusinessTab> shown(page);
        // F5 reads the settings again; the form stays on screen meanwhile.
        shell.setPageRefresh(kBusinessPage, page, [shown] { return reloadBusinessPage(shown); });
        // The page stays while its key holds: it follows the shell's establishments reloads.
        const QPointer<HomeShell> owner(&shell);
        // The page is the context object, so the connection ends with it. Each signal builds a
        // complete new set of arguments, because rights and establishments may both have changed.
        QObject::connect(&shell, &HomeShell::establishmentsChanged, page, [owner, shown] {
            if (owner && shown)
                shown->setArguments(p4vSettingsBusinessTabArguments(*owner));
        });
        return page;
    });
    HomeShell::registerPage(kUsersPage, [](int, HomeShell &shell) -> QWidget * {
        const QPointer<HomeShell> owner(&shell);
        SettingsUsersTabArguments arguments;
        // The page reports a change without knowing the shell; the shell decides what to read
        // again.
        arguments.onChanged = [owner] {
            if (owner)
                owner->refreshAfterUsersChanged();
        };
        arguments.fileSelector = shell.plugins().fileSelector;
        return new SettingsUsersTab(shell.sharedClient(), std::move(arguments));
    });
    HomeShell::registerPage(kPermissionsPage, [](int, HomeShell &shell) -> QWidget * {
        const QPointer<HomeShell> owner(&shell);
        // The shell reads the session's rights again, so that they apply at once.
        return new SettingsPermissionsTab(shell.sharedClient(), [owner] {
            if (owner)
                owner->refreshPermissions();
        });
    });
    // Both numbers share one factory, and the page argument tells them apart: opened as 32, the
    // tab sets the detail title and close handler of 32 and leaves 29 alone.
    for (const int invoicesPage : kInvoicesPages) {
        HomeShell::registerPage(invoicesPage, [](int page, HomeShell &shell) -> QWidget * {
            const QPointer<HomeShell> owner(&shell);
            auto *tab = new SettingsFacturesTab(shell.sharedClient(), [owner, page](std::optional<QString> number) {
                // No number gives an empty title, and spaces around a number are dropped: " F12 "
                // becomes "F12".
                if (owner)
                    owner->setDetailTitle(page, number.value_or(QString()).trimmed());
            });
            const QPointer<SettingsFacturesTab> shown(tab);
            // The result tells the shell whether a detail was closed here; a tab that no longer
            // exists answers false.
            shell.setPageCloseDetail(page, [shown] { return shown && shown->closeDetail(); });
            return tab;
        });
    }
    HomeShell::registerPage(kIntegrationsPage, [](int, HomeShell &shell) -> QWidget * {
        return new SettingsIntegrationsTab(shell.sharedClient(), shell.plugins().webView, shell.plugins().urlLauncher);
    });
    HomeShell::registerPage(kNotificationsPage, [](int, HomeShell &shell) -> QWidget * {
        return new SettingsNotificationsTab(shell.session(), shell.sharedClient());
    });
    // The update works on the existing hooks and sets just this one, so hooks set elsewhere keep
    // their values.
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.virtualRestaurantsDialog = [](HomeShell &shell, std::function<void()> openIntegrations,
                                            std::function<void()> changed) -> QWidget * {
            return new VirtualRestaurantsDialog(shell.sharedClient(), std::move(openIntegrations), std::move(changed));
        };
    });
}
