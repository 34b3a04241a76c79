/*
 * Builds the mobile API's addresses and fills the route table by calling each area's registration
 * function in turn. The order of the calls matters: among patterns that match the same path the
 * first one added wins, and some areas build on what an earlier one has registered.
 */
#include "sandbox/routes.h"

#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

// The route is appended as it is, so it brings its own leading slash. "/" alone gives the prefix
// to which a page's file name can be added.
QString apiRoute(const char *route)
{
    return QLatin1String(SandboxServer::apiBasePath) + QLatin1String(route);
}

void registerSandboxRoutes(RouteTable &routes, SandboxServer &server)
{
    registerSessionRoutes(routes, server);
    registerOrdersRoutes(routes, server);
    registerOrderLineRoutes(routes, server);
    registerOrderPaymentRoutes(routes, server);
    registerDashboardRoutes(routes, server);
    registerAdminRoutes(routes, server);
    registerInventoryRoutes(routes, server);
    registerControlRoutes(routes, server);
    // Its photos' addresses lie under the pictures' path: before the media folder's pattern.
    registerTraceabilityRoutes(routes, server);
    registerMediaRoutes(routes, server);
    registerDesktopRoutes(routes, server);
    registerPrintRelayRoutes(routes, server);
    registerPrinterRoutes(routes, server);
    registerTicketAppearanceRoutes(routes, server);
    registerTimeClockRoutes(routes, server);
    registerSettingsRoutes(routes, server);
    registerUsersRoutes(routes, server);
    registerHaccpRoutes(routes, server);
    registerCleaningRoutes(routes, server);
    registerThermalRoutes(routes, server);
    registerTablePlanRoutes(routes, server);
    registerDeliveryRoutes(routes, server);
    registerKitchenRoutes(routes, server);
    registerAccountingRoutes(routes, server);
    registerCallScreenRoutes(routes, server);
    registerCheckoutRoutes(routes, server);
    registerCustomersRoutes(routes, server);
    registerSiteCommandRoutes(routes, server);
    registerSupportRoutes(routes, server);
    registerIntegrationsRoutes(routes, server);
}

} // namespace p4v::sandbox
