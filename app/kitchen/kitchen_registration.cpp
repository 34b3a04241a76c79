/*
 * Connects the kitchen's widgets to the shell: page builders under numbers 5, 6 and 36, frame
 * hooks, and a hook that wires up each shell as it starts. State reaches a tab as a snapshot
 * struct, taken once when the tab is built and again when its source signals a change; taps travel
 * back through callbacks. Those callbacks hold QPointers to the shell, the board, the sound object
 * or the page and test them first, so a call arriving after the target's deletion does nothing.
 * The start hook fills the live data's function slots, through which the live loop reaches the
 * call board and the new-order sound.
 */
#include "kitchen/kitchen_registration.h"

#include <memory>

#include <QPointer>

#include "desktop/desktop_photo_picker.h"
#include "engine/plugins.h"
#include "kitchen/call_board_state.h"
#include "kitchen/call_board_tab.h"
#include "kitchen/call_screen_settings_tab.h"
#include "kitchen/preparation_sound.h"
#include "kitchen/preparation_tab.h"
#include "kitchen/preparation_zones_settings.h"
#include "shell/home_shell.h"

namespace {

// Serves both the first build and the later updates, so a field added here reaches the tab in both
// cases.
PreparationTabInputs preparationInputs(const P4VShellLiveData &data)
{
    PreparationTabInputs inputs;
    inputs.orders = data.preparationOrders();
    inputs.preparationZoneId = data.preparationZoneId();
    inputs.preparationLineIds = data.preparationLineIds();
    inputs.preparationChanges = data.preparationChanges();
    inputs.warnSeconds = data.prepWarnSeconds();
    inputs.alertSeconds = data.prepAlertSeconds();
    return inputs;
}

// Page 5: the kitchen's grid over the shell's last kitchen reply. It follows the shell's
// kitchen list while it is shown and dies when the page is left.
QWidget *preparationPage(HomeShell &shell)
{
    QPointer<HomeShell> self(&shell);
    PreparationTabHost host;
    host.client = shell.sharedClient();
    host.onOrderUpdated = [self](const Order &order) {
        if (self)
            self->onOrderUpdated(order);
    };
    host.onOrderRemoved = [self](std::int64_t orderId) {
        if (self)
            self->liveData().removePreparationOrder(orderId);
    };
    // The host's registry outlives every shell.
    const p4v::engine::PluginRegistry *plugins = &shell.plugins();
    host.pickPhoto = [plugins](QWidget *context, P4VImageSource source, int imageQuality, std::optional<double> maxWidth) {
        return p4vPickPhoto(context, *plugins, source, imageQuality, maxWidth);
    };
    host.urlLauncher = plugins->urlLauncher;
    host.audio = HomeShell::hostMessenger();
    P4VShellLiveData &data = shell.liveData();
    auto *tab = new PreparationTab(std::move(host), preparationInputs(data));
    // The revision the tab last received, starting at the current one because the constructor has
    // just been given that data. It is shared because the lambda's own captures are const, while
    // the int behind the pointer can be written.
    auto seen = std::make_shared<int>(data.revisions().preparation);
    // With the tab as context object, Qt drops this connection when the tab is destroyed, which is
    // what makes the raw tab capture valid.
    QObject::connect(&data, &P4VShellLiveData::changed, tab, [tab, self, seen] {
        if (!self)
            return;
        const int revision = self->liveData().revisions().preparation;
        // The changed signal can arrive without new preparation data. With 7 already seen, a
        // signal at revision 7 stops here; one at 8 stores 8 first and then updates, so a nested
        // signal at 8 stops as well.
        if (revision == *seen)
            return;
        *seen = revision;
        // Every reply and every list change brings new objects: both the sync and the
        // announcement run.
        tab->updateInputs(preparationInputs(self->liveData()), true, true);
    });
    return tab;
}

// Reads the board, its loading flag, its error and the busy ids together, so the tab redraws from
// one consistent moment.
CallBoardTabInputs callBoardInputs(const CallBoardState &state)
{
    CallBoardTabInputs inputs;
    inputs.board = state.board();
    inputs.loading = state.loading();
    inputs.error = state.error();
    inputs.busyIds = state.busyIds();
    return inputs;
}

// Page 6: the shell's call board, redrawn whenever the board, its state or a busy order changes.
QWidget *callBoardPage(HomeShell &shell)
{
    CallBoardState &state = shell.attachment<CallBoardState>();
    QPointer<CallBoardState> board(&state);
    auto *tab = new CallBoardTab(
        callBoardInputs(state),
        [board] {
            if (board)
                board->refreshCallBoard(false);
        },
        [board](const P4VCallBoardOrder &order) {
            if (board)
                board->onCallBoardOrderTap(order);
        });
    // The whole snapshot is passed again on each change, with no revision check as on the
    // preparation page. The connection ends with whichever of the state or the tab goes first.
    QObject::connect(&state, &CallBoardState::changed, tab, [tab, board] {
        if (board)
            tab->setInputs(callBoardInputs(*board));
    });
    return tab;
}

// A free coroutine taking the pointer by value, because parameters are copied into the coroutine's
// frame, whereas a coroutine lambda's captures stay in the lambda object and may be gone after a
// suspension.
QCoro::Task<> reloadCallScreenSettings(QPointer<SettingsCallScreenTab> page)
{
    if (page)
        co_await page->load();
}

// Page 36: the public call screen's settings.
QWidget *callScreenSettingsPage(HomeShell &shell)
{
    // The host's registry outlives every shell.
    const p4v::engine::PluginRegistry *plugins = &shell.plugins();
    // The source, quality and absent width limit are fixed here, so the tab supplies just the
    // widget the picker opens over.
    auto *page = new SettingsCallScreenTab(shell.sharedClient(), [plugins](QWidget *context) {
        return p4vPickPhoto(context, *plugins, P4VImageSource::gallery, 100, std::optional<double>());
    });
    const QPointer<SettingsCallScreenTab> shown(page);
    // The number must match the one this page is registered under in p4vRegisterKitchenPages.
    shell.setPageRefresh(36, page, [shown] { return reloadCallScreenSettings(shown); });
    return page;
}

// Completes at once when the board is gone, so a caller awaiting it is still resumed.
QCoro::Task<> refreshBoard(QPointer<CallBoardState> state, bool silent)
{
    if (state)
        co_await state->refreshCallBoard(silent);
}

QCoro::Task<> openPublicScreen(QPointer<CallBoardState> state)
{
    if (state)
        co_await state->openPublicCallScreen();
}

} // namespace

void p4vRegisterKitchenPages()
{
    HomeShell::registerPage(5, [](int, HomeShell &shell) -> QWidget * { return preparationPage(shell); });
    HomeShell::registerPage(6, [](int, HomeShell &shell) -> QWidget * { return callBoardPage(shell); });
    HomeShell::registerPage(36, [](int, HomeShell &shell) -> QWidget * { return callScreenSettingsPage(shell); });
    // The "Zones" card that the business settings show.
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        // The settings card reports its zones as a QList while the hook's callback takes a
        // std::vector, hence the element-by-element copy.
        hooks.preparationZonesCard = [](std::shared_ptr<P4VMobileApiClient> client, bool canEdit,
                                        std::function<void(std::vector<PreparationZone> zones)> onZonesChanged) -> QWidget * {
            return new PreparationZonesSettings(std::move(client), canEdit,
                                                [onZonesChanged](const QList<PreparationZone> &zones) {
                                                    if (onZonesChanged)
                                                        onZonesChanged(std::vector<PreparationZone>(zones.cbegin(), zones.cend()));
                                                });
        };
        hooks.openPublicCallScreen = [](HomeShell &shell) {
            return openPublicScreen(QPointer<CallBoardState>(&shell.attachment<CallBoardState>()));
        };
        hooks.callReadyFlashOverlay = [](HomeShell &shell) -> QWidget * {
            return new CallReadyFlashOverlay(shell, shell.attachment<CallBoardState>());
        };
    });
    // The slots filled below stay in the live data after this hook returns, so they capture
    // QPointers by value instead of the references obtained here.
    HomeShell::addShellStartHook([](HomeShell &shell) {
        QPointer<PreparationNewOrderSound> sound(&shell.attachment<PreparationNewOrderSound>());
        shell.liveData().handlePreparationSound = [sound](const P4VOrdersResult &answer) {
            if (sound)
                sound->handlePreparationSound(answer);
        };
        // The call board of this shell: the live loop and the pull refresh it, the shell's
        // page changes and returns re-evaluate it.
        QPointer<CallBoardState> board(&shell.attachment<CallBoardState>());
        P4VShellLiveData &data = shell.liveData();
        // A board that is gone counts as not refreshing.
        data.callBoardRefreshing = [board] { return board && board->refreshRunning(); };
        data.refreshCallBoard = [board](bool silent) { return refreshBoard(board, silent); };
        data.updateCallBoardPolling = [board] {
            if (board)
                board->updateCallBoardPolling();
        };
    });
}
