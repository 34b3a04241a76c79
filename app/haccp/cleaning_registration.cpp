// The cleaning and oil pages of the shell and the dialogs the dashboard opens for them.
#include "haccp/haccp_registration.h"

#include <QPointer>

#include "haccp/cleaning_capture_dialog.h"
#include "haccp/cleaning_tab.h"
#include "haccp/haccp_shell.h"
#include "haccp/oil_change_dialog.h"
#include "haccp/oils_tab.h"
#include "shell/home_shell.h"

namespace {

constexpr int kOilsPage = 20;
constexpr int kCleaningPage = 21;

// The oil change dialog through the shell's hook (one entry point for the dashboard and the page).
QCoro::Task<> openOilChange(QPointer<HomeShell> shell)
{
    const auto open = HomeShell::frameHooks().openDashboardOilChangeModal;
    if (shell && open)
        co_await open(*shell);
}

QWidget *buildOilsPage(HomeShell &shell)
{
    const QPointer<HomeShell> self(&shell);
    const P4VHaccpPeriodTexts period = p4vHaccpPeriodTexts(shell);
    auto *tab = new HygieneOilsTab({shell.sharedClient(), period.start, period.end}, [self] { return openOilChange(self); });
    p4vAttachRegisterToShell(shell, kOilsPage, tab);
    return tab;
}

QWidget *buildCleaningPage(HomeShell &shell)
{
    const P4VHaccpPeriodTexts period = p4vHaccpPeriodTexts(shell);
    auto *tab = new HygieneCleaningTab({shell.sharedClient(), period.start, period.end}, shell.plugins());
    p4vAttachRegisterToShell(shell, kCleaningPage, tab);
    return tab;
}

} // namespace

void p4vRegisterHaccpCleaningPages()
{
    HomeShell::registerPage(kOilsPage, [](int, HomeShell &shell) { return buildOilsPage(shell); });
    HomeShell::registerPage(kCleaningPage, [](int, HomeShell &shell) { return buildCleaningPage(shell); });
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.openDashboardCleaningModal = [](HomeShell &shell) { return openDashboardCleaningModal(shell); };
        hooks.openDashboardOilChangeModal = [](HomeShell &shell) { return openDashboardOilChangeModal(shell); };
    });
}
