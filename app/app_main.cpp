// The application library's entry point: the host program calls it with the view to draw in.
#include <cstdio>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "api/mobile_session.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/theme.h"
#include "entry/app_licenses.h"
#include "entry/theme_host.h"
#include "engine/app_entry.h"
#include "engine/plugins.h"
#include "shell/home_shell.h"
#include "customers/customers_registration.h"
#include "dashboard/dashboard_registration.h"
#include "delivery/delivery_registration.h"
#include "desktop/desktop_registration.h"
#include "desktop/desktop_updates.h"
#include "haccp/haccp_registration.h"
#include "inventory/inventory_registration.h"
#include "kitchen/kitchen_registration.h"
#include "orders/orders_registration.h"
#include "settings/settings_registration.h"
#include "tableplan/tableplan_registration.h"
#include "timeclock/timeclock_registration.h"

extern "C" Q_DECL_EXPORT bool p4v_app_entry(const p4v::engine::AppStartContext *context)
{
    if (!context || !context->view)
        return false;
    // A server address that cannot be used stops the start: no window, one line saying why.
    if (const std::optional<QString> rejected = p4vRejectedApiBaseUrl(context->arguments)) {
        std::fprintf(stderr, "platevora: --api-base-url needs an absolute http:// or https:// address, not \"%s\"\n",
                     qUtf8Printable(*rejected));
        return false;
    }

    // Fonts first: Qt keeps the face it first resolved for a family.
    p4vLoadAppFonts(context->assetsPath);
    p4vSetIconRoot(context->assetsPath);
    P4VLicenseRegistry::addLicense(p4vIconFontLicense(context->assetsPath));

    const QString baseUrl = p4vApiBaseUrlFromArguments(context->arguments);
    if (!baseUrl.isEmpty())
        P4VMobileApiClient::setDefaultBaseUrl(baseUrl);
    P4VMobileSessionStorage::setCommandLineBaseUrl(p4vGivenApiBaseUrl(context->arguments));
    p4vApplyDesktopArguments(context->arguments);
    P4VMobileSessionStorage::setSecureStorage(context->plugins ? context->plugins->secureStorage : nullptr);
    // The avatar's triple tap reaches the host's window channel through this messenger.
    HomeShell::setHostMessenger(context->messenger);
    p4vSetPrintUrlLauncher(context->plugins ? context->plugins->urlLauncher : nullptr);

    // Every area registers its pages and frame hooks before the first shell is built.
    p4vRegisterOrdersPages();
    p4vRegisterKitchenPages();
    p4vRegisterDesktopServices();
    p4vRegisterDeliveryPages();
    p4vRegisterTablePlanPages();
    p4vRegisterInventoryPages();
    p4vRegisterDashboardPages();
    p4vRegisterHaccpPages();
    p4vRegisterTimeClockPages();
    p4vRegisterSettingsPages();
    p4vRegisterCustomersPages();

    // The plug-in registry lives as long as the host; a registry of its own stands in without one.
    static p4v::engine::PluginRegistry noPlugins;
    auto *host = new ThemeHost(context->plugins ? context->plugins : &noPlugins);
    host->setHomeFactory([](P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client,
                            const P4VMobileSession &session, const P4VMobileAppConfig &appConfig,
                            bool showStartupOverlay, bool pickStartPage) -> QWidget * {
        return new HomeShell(navigator, std::move(client), session, appConfig, showStartupOverlay, pickStartPage);
    });
    // The one update checker, fed by every key and pointer event the host sees.
    p4v::engine::BinaryMessenger *messenger = context->messenger;
    host->setDesktopUpdatesFactory([messenger](ThemeHost &theme) -> QObject * {
        DesktopUpdates *checker = p4vStartDesktopUpdates(&theme, messenger);
        QObject::connect(&theme, &ThemeHost::activityRecorded, checker, &DesktopUpdates::recordActivity);
        return checker;
    });
    p4v::engine::UrlLauncherPlugin *launcher = context->plugins ? context->plugins->urlLauncher : nullptr;
    host->setRequiredUpdateScreenFactory(
        [launcher](const P4VAppUpdate &update) { return p4vRequiredAppUpdateScreen(update, launcher); });
    auto *scale = new WindowsDisplayScale(host, context->view);
    auto *layout = new QVBoxLayout(context->view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scale);
    host->start();
    return true;
}
