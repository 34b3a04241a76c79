#include "haccp/haccp_registration.h"

#include <QPointer>

#include "haccp/haccp_shell.h"
#include "haccp/temperature_reading_dialog.h"
#include "haccp/temperatures_tab.h"
#include "haccp/tracabilite_tab.h"
#include "shell/home_shell.h"

namespace {

constexpr int kTracabilitePage = 15;
constexpr int kTemperaturesPage = 16;

// The reading dialog through the shell's hook (one entry point for the dashboard and the pages).
QCoro::Task<> openReading(QPointer<HomeShell> shell, QString slotKey)
{
    const auto open = HomeShell::frameHooks().openDashboardTemperatureModal;
    if (shell && open)
        co_await open(*shell, slotKey);
}

QCoro::Task<> openEquipments(QPointer<HomeShell> shell)
{
    const auto open = HomeShell::frameHooks().openDashboardEquipmentsModal;
    if (shell && open)
        co_await open(*shell);
}

QWidget *buildTemperaturesPage(HomeShell &shell)
{
    const QPointer<HomeShell> self(&shell);
    TemperaturesTab::Callbacks callbacks;
    callbacks.openReading = [self](QString slotKey) { return openReading(self, std::move(slotKey)); };
    if (HomeShell::frameHooks().openDashboardEquipmentsModal)
        callbacks.openEquipments = [self] { openEquipments(self); };
    const P4VHaccpPeriodTexts period = p4vHaccpPeriodTexts(shell);
    auto *tab = new TemperaturesTab({shell.sharedClient(), period.start, period.end}, std::move(callbacks));
    p4vAttachRegisterToShell(shell, kTemperaturesPage, tab);
    return tab;
}

QWidget *buildTracabilitePage(HomeShell &shell)
{
    const P4VHaccpPeriodTexts period = p4vHaccpPeriodTexts(shell);
    // The page's own photo picker, over the host's camera and file selector.
    auto *tab = new TracabiliteTab({shell.sharedClient(), period.start, period.end}, shell.plugins());
    p4vAttachRegisterToShell(shell, kTracabilitePage, tab);
    return tab;
}

} // namespace

void p4vRegisterHaccpPages()
{
    HomeShell::registerPage(kTracabilitePage, [](int, HomeShell &shell) { return buildTracabilitePage(shell); });
    HomeShell::registerPage(kTemperaturesPage, [](int, HomeShell &shell) { return buildTemperaturesPage(shell); });
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.openDashboardTemperatureModal = [](HomeShell &shell, QString slotKey) {
            return openDashboardTemperatureModal(shell, std::move(slotKey));
        };
    });
    p4vRegisterHaccpCleaningPages();
}
