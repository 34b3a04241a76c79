#include "kitchen/kitchen_registration.h"

#include <memory>

#include <QPointer>

#include "desktop/desktop_photo_picker.h"
#include "engine/plugins.h"
#include "kitchen/preparation_sound.h"
#include "kitchen/preparation_tab.h"
#include "kitchen/preparation_zones_settings.h"
#include "shell/home_shell.h"

namespace {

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
    auto seen = std::make_shared<int>(data.revisions().preparation);
    QObject::connect(&data, &P4VShellLiveData::changed, tab, [tab, self, seen] {
        if (!self)
            return;
        const int revision = self->liveData().revisions().preparation;
        if (revision == *seen)
            return;
        *seen = revision;
        // Every reply and every list change brings new objects: both the sync and the
        // announcement run.
        tab->updateInputs(preparationInputs(self->liveData()), true, true);
    });
    return tab;
}

} // namespace

void p4vRegisterKitchenPages()
{
    HomeShell::registerPage(5, [](int, HomeShell &shell) -> QWidget * { return preparationPage(shell); });
    // The "Zones" card that the business settings show.
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.preparationZonesCard = [](std::shared_ptr<P4VMobileApiClient> client, bool canEdit,
                                        std::function<void(std::vector<PreparationZone> zones)> onZonesChanged) -> QWidget * {
            return new PreparationZonesSettings(std::move(client), canEdit,
                                                [onZonesChanged](const QList<PreparationZone> &zones) {
                                                    if (onZonesChanged)
                                                        onZonesChanged(std::vector<PreparationZone>(zones.cbegin(), zones.cend()));
                                                });
        };
    });
    HomeShell::addShellStartHook([](HomeShell &shell) {
        QPointer<PreparationNewOrderSound> sound(&shell.attachment<PreparationNewOrderSound>());
        shell.liveData().handlePreparationSound = [sound](const P4VOrdersResult &answer) {
            if (sound)
                sound->handlePreparationSound(answer);
        };
    });
}
