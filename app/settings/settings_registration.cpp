#include "settings/settings_registration.h"

#include <QPointer>

#include "engine/plugins.h"
#include "settings/establishment_card.h"
#include "shell/home_shell.h"

namespace {

constexpr int kBusinessPage = 27;

QCoro::Task<> reloadBusinessPage(QPointer<SettingsBusinessTab> page)
{
    if (page)
        co_await page->load();
}

} // namespace

SettingsBusinessTabArguments p4vSettingsBusinessTabArguments(HomeShell &shell)
{
    const QPointer<HomeShell> owner(&shell);
    SettingsBusinessTabArguments arguments;
    arguments.onSaved = [owner] {
        if (owner)
            owner->refreshAfterSettingsSave();
    };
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
    arguments.zonesCard = HomeShell::frameHooks().preparationZonesCard;
    arguments.fileSelector = shell.plugins().fileSelector;
    return arguments;
}

void p4vRegisterSettingsPages()
{
    SettingsBusinessTab::registerCard(SettingsBusinessSlot::addEstablishment,
                                      [](SettingsBusinessTab &tab) -> QWidget * { return new SettingsEstablishmentCard(tab); });
    HomeShell::registerPage(kBusinessPage, [](int, HomeShell &shell) -> QWidget * {
        auto *page = new SettingsBusinessTab(shell.sharedClient(), p4vSettingsBusinessTabArguments(shell));
        const QPointer<SettingsBusinessTab> shown(page);
        // F5 reads the settings again; the form stays on screen meanwhile.
        shell.setPageRefresh(kBusinessPage, page, [shown] { return reloadBusinessPage(shown); });
        // The page stays while its key holds: it follows the shell's establishments reloads.
        const QPointer<HomeShell> owner(&shell);
        QObject::connect(&shell, &HomeShell::establishmentsChanged, page, [owner, shown] {
            if (owner && shown)
                shown->setArguments(p4vSettingsBusinessTabArguments(*owner));
        });
        return page;
    });
}
