/*
 * Supplies the shell with builders for the hygiene pages and with the hooks that open their
 * dialogs and home page blocks. A builder creates its tab from the shell's current state and then
 * ties it to later changes: the register tabs through p4vAttachRegisterToShell, the overview
 * through its own connection to the live data. Callbacks hold the shell in a QPointer and test it
 * when they run, because a tap or a pending task can come after the shell has gone.
 */
#include "haccp/haccp_registration.h"

#include <QPointer>

#include "haccp/haccp_cards.h"
#include "haccp/haccp_routing.h"
#include "haccp/haccp_shell.h"
#include "haccp/hygiene_overview_tab.h"
#include "haccp/temperature_reading_dialog.h"
#include "haccp/temperatures_tab.h"
#include "haccp/haccp_label_print.h"
#include "haccp/dlc_label_dialog.h"
#include "haccp/dlc_tab.h"
#include "haccp/equipment_dialogs.h"
#include "haccp/thermal_dialog.h"
#include "haccp/thermal_tab.h"
#include "haccp/tracabilite_tab.h"
#include "shell/home_shell.h"

namespace {

// p4vHaccpModulePage holds the same numbers (15, 16 and 18). Change both together, or a module key
// leads to another page than the one registered here.
constexpr int kTracabilitePage = 15;
constexpr int kTemperaturesPage = 16;
constexpr int kDlcPage = 18;

// The reading dialog through the shell's hook (one entry point for the dashboard and the pages).
QCoro::Task<> openReading(QPointer<HomeShell> shell, QString slotKey)
{
    // A copy of the hook, so the callable outlives the wait even if the frame hooks are updated
    // meanwhile.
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
    // Tested once, while the page is built: without the hook the callback stays empty, and a hook
    // set later does not reach this tab. The returned task is dropped on purpose, since a QCoro
    // task starts at once and runs on without being awaited.
    if (HomeShell::frameHooks().openDashboardEquipmentsModal)
        callbacks.openEquipments = [self] { openEquipments(self); };
    // Only the starting period; the attachment below passes a fresh one whenever the live data
    // changes.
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

// The thermal registers, each fixed to its kind.
QWidget *buildThermalPage(HomeShell &shell, int page, const QString &kind)
{
    const QPointer<HomeShell> self(&shell);
    // The captured pointer lives in the closure, not in the coroutine's frame. It is read only
    // before the first suspension; code added after the co_await would need its own local copy.
    auto openEntry = [self](QString kind) -> QCoro::Task<> {
        if (self)
            co_await openDashboardThermalModal(*self, std::move(kind));
    };
    auto printLabel = [self](boost::json::object label) {
        if (self)
            openThermalLabelPrintModal(*self, std::move(label));
    };
    const P4VHaccpPeriodTexts period = p4vHaccpPeriodTexts(shell);
    auto *tab = new ThermalHygieneTab({shell.sharedClient(), period.start, period.end}, kind, openEntry, printLabel);
    p4vAttachRegisterToShell(shell, page, tab);
    return tab;
}

QWidget *buildDlcPage(HomeShell &shell)
{
    const QPointer<HomeShell> self(&shell);
    auto openEntry = [self]() -> QCoro::Task<> {
        if (self)
            co_await openDashboardEtiquetageDlcModal(*self);
    };
    auto printLabel = [self](boost::json::object label) {
        if (self)
            openDlcLabelPrintModal(*self, std::move(label));
    };
    const P4VHaccpPeriodTexts period = p4vHaccpPeriodTexts(shell);
    auto *tab = new EtiquetageDlcTab({shell.sharedClient(), period.start, period.end}, openEntry, printLabel);
    p4vAttachRegisterToShell(shell, kDlcPage, tab);
    return tab;
}

// Starts a routine from a tap; its failures are its own (the dialogs tell them).
void launch(std::function<QCoro::Task<>()> start)
{
    // The callable is handed over as a parameter, so it is moved into this coroutine's frame and
    // the captures of the lambda it runs stay alive until that has finished. This outer lambda
    // captures nothing, because its own closure is a temporary that is gone after this statement.
    [](std::function<QCoro::Task<>()> run) -> QCoro::Task<> {
        try {
            co_await run();
        } catch (...) {
        }
    }(std::move(start));
}

// The page's inputs from the shell's dashboard result (the empty default before the first one).
std::pair<P4VHygieneOverview, std::optional<P4VDashboardAlert>> overviewInputs(const HomeShell &shell)
{
    // The results are returned by value, so the tab keeps no reference into the shell's live data.
    const std::optional<P4VDashboardResult> &result = shell.liveData().dashboard();
    const P4VDashboardResult shown = result ? *result : P4VDashboardResult{};
    std::optional<P4VDashboardAlert> incident;
    // Only the first alert with the incidents action counts; without one the incident stays empty.
    for (const P4VDashboardAlert &alert : shown.alerts) {
        if (alert.action == QLatin1String("haccp_incidents")) {
            incident = alert;
            break;
        }
    }
    return {shown.hygiene.overview, incident};
}

QWidget *buildOverviewPage(HomeShell &shell)
{
    const QPointer<HomeShell> self(&shell);
    // Makes one handler per page. The inner lambda copies the pointer and the page number, so it
    // does not depend on this function's locals.
    const auto select = [self](int page) {
        return [self, page] {
            if (self)
                self->selectPage(page);
        };
    };
    HygieneOverviewTab::Callbacks callbacks;
    callbacks.openIncidents = [self] {
        launch([self]() -> QCoro::Task<> {
            if (self)
                co_await openHaccpIncidents(*self);
        });
    };
    callbacks.openTracabiliteRegister = select(kTracabilitePage);
    callbacks.openDlcRegister = select(kDlcPage);
    callbacks.openTemperaturesRegister = select(kTemperaturesPage);
    // Looked up once, while the page is built: "nettoyage" gives page 21 and, below, "huiles"
    // gives 20.
    callbacks.openCleaningRegister = select(p4vHaccpModulePage(QStringLiteral("nettoyage")));
    callbacks.openOilsRegister = select(p4vHaccpModulePage(QStringLiteral("huiles")));
    callbacks.openModuleRegister = [self](const QString &moduleKey) {
        if (self)
            openHaccpModule(*self, moduleKey);
    };
    callbacks.openModuleEntry = [self](const P4VHygieneOverviewModule &module) {
        launch([self, module]() -> QCoro::Task<> {
            if (self)
                co_await openHaccpEntryModule(*self, module);
        });
    };
    callbacks.refresh = [self] {
        launch([self]() -> QCoro::Task<> {
            if (self)
                co_await self->refreshDashboard(true);
        });
    };
    auto [overview, incident] = overviewInputs(shell);
    auto *tab = new HygieneOverviewTab(std::move(overview), std::move(incident), std::move(callbacks));
    // The page stays while its key does: each new dashboard result draws it again.
    auto seen = std::make_shared<int>(shell.liveData().revisions().dashboard);
    // The tab is the connection's context object, so Qt drops the connection when the page is
    // deleted and the raw pointer is not used after that.
    QObject::connect(&shell.liveData(), &P4VShellLiveData::changed, tab, [self, tab, seen] {
        // The signal also comes for changes outside the dashboard, so the revision decides: with 4
        // seen, a signal at revision 4 returns, while one at 5 stores 5 and redraws. The counter
        // sits behind a shared pointer because a lambda that is not mutable cannot write to its
        // own captured copies.
        if (!self || self->liveData().revisions().dashboard == *seen)
            return;
        *seen = self->liveData().revisions().dashboard;
        auto [overview, incident] = overviewInputs(*self);
        tab->setData(std::move(overview), std::move(incident));
    });
    return tab;
}

} // namespace

void p4vRegisterHaccpPages()
{
    HomeShell::registerPage(kTracabilitePage, [](int, HomeShell &shell) { return buildTracabilitePage(shell); });
    HomeShell::registerPage(kTemperaturesPage, [](int, HomeShell &shell) { return buildTemperaturesPage(shell); });
    // These pages share one builder and differ only in the kind. The pairs must agree with
    // p4vHaccpModulePage, which sends "rechauffement" to 17, "refroidissement" to 19 and
    // "decongelation" to 37.
    for (const auto &[page, kind] : {std::pair{17, "rechauffement"}, std::pair{19, "refroidissement"}, std::pair{37, "decongelation"}}) {
        const QString fixed = QString::fromLatin1(kind);
        HomeShell::registerPage(page, [fixed](int page, HomeShell &shell) { return buildThermalPage(shell, page, fixed); });
    }
    HomeShell::registerPage(kDlcPage, [](int, HomeShell &shell) { return buildDlcPage(shell); });
    HomeShell::registerPage(kP4VHygieneOverviewPage, [](int, HomeShell &shell) { return buildOverviewPage(shell); });
    // Assigns only its own entries of the hooks it is handed and leaves the others as they are, so
    // other registrations can add theirs.
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.openDashboardTemperatureModal = [](HomeShell &shell, QString slotKey) {
            return openDashboardTemperatureModal(shell, std::move(slotKey));
        };
        // The temperature register's "Configuration".
        hooks.openDashboardEquipmentsModal = [](HomeShell &shell) { return openDashboardEquipmentsModal(shell); };
        // The home page's HACCP blocks and where they lead.
        hooks.haccpCards = [](HomeShell &, const QList<P4VHygieneOverviewModule> &modules,
                              std::function<void(const P4VHygieneOverviewModule &)> onOpen) -> QWidget * {
            // No parent is passed, so whoever calls the hook has to take the widget over.
            return new HaccpCards(modules, std::move(onOpen));
        };
        hooks.haccpIncidentBanner = [](const P4VDashboardAlert &alert, std::function<void()> onTap, double iconSize) -> QWidget * {
            return new HaccpIncidentBanner(alert, std::move(onTap), iconSize);
        };
        hooks.openHaccpEntryModule = [](HomeShell &shell, P4VHygieneOverviewModule module) {
            return openHaccpEntryModule(shell, std::move(module));
        };
        hooks.openHaccpIncidents = [](HomeShell &shell) { return openHaccpIncidents(shell); };
    });
    // The overview's cleaning and oil links lead to pages 21 and 20, which are registered by this
    // call.
    p4vRegisterHaccpCleaningPages();
}
