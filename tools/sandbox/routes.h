#pragma once
// The areas of the sandbox. Each routes_<area>.cpp exposes one registration function that adds
// its routes (and, when it has some, its back-office AJAX handlers and fixture files) to the
// server; registerSandboxRoutes calls them all once when the server is built.

#include <optional>
#include <utility>

#include <QDateTime>
#include <QList>
#include <QString>

#include "sandbox/json_values.h"
#include "sandbox/route_table.h"

namespace p4v::sandbox {

class SandboxServer;
struct Session;
struct StoredOrder;
struct Article;
class Restaurant;

// The address of a route of the mobile API: "/admin/mobile_api" followed by route ("/orders.php").
QString apiRoute(const char *route);

// False for a root-relative picture address of the fixtures ("/shared_restaurants/…") that names no
// picture of dataDir's media folder; other addresses are not the sandbox's to check.
bool namesServedPicture(const QString &dataDir, const QString &address);

void registerSessionRoutes(RouteTable &routes, SandboxServer &server);
void registerOrdersRoutes(RouteTable &routes, SandboxServer &server);
void registerOrderLineRoutes(RouteTable &routes, SandboxServer &server);
void registerOrderPaymentRoutes(RouteTable &routes, SandboxServer &server);
void registerDashboardRoutes(RouteTable &routes, SandboxServer &server);
void registerAdminRoutes(RouteTable &routes, SandboxServer &server);
void registerInventoryRoutes(RouteTable &routes, SandboxServer &server);
void registerControlRoutes(RouteTable &routes, SandboxServer &server);
void registerMediaRoutes(RouteTable &routes, SandboxServer &server);
void registerDesktopRoutes(RouteTable &routes, SandboxServer &server);
void registerHaccpRoutes(RouteTable &routes, SandboxServer &server);
void registerTraceabilityRoutes(RouteTable &routes, SandboxServer &server);
// After registerHaccpRoutes and registerTraceabilityRoutes: their fixture records keep their ids,
// the cleanings' come after them.
void registerCleaningRoutes(RouteTable &routes, SandboxServer &server);
// Thermal processes and use-by date labels.
void registerThermalRoutes(RouteTable &routes, SandboxServer &server);
void registerPrintRelayRoutes(RouteTable &routes, SandboxServer &server);
// After registerPrintRelayRoutes: the directory lists the relay's agents and hands out its proofs.
void registerPrinterRoutes(RouteTable &routes, SandboxServer &server);
void registerTicketAppearanceRoutes(RouteTable &routes, SandboxServer &server);
void registerDeliveryRoutes(RouteTable &routes, SandboxServer &server);
void registerTimeClockRoutes(RouteTable &routes, SandboxServer &server);
void registerSettingsRoutes(RouteTable &routes, SandboxServer &server);
void registerUsersRoutes(RouteTable &routes, SandboxServer &server);
void registerTablePlanRoutes(RouteTable &routes, SandboxServer &server);
void registerKitchenRoutes(RouteTable &routes, SandboxServer &server);
void registerAccountingRoutes(RouteTable &routes, SandboxServer &server);
void registerCallScreenRoutes(RouteTable &routes, SandboxServer &server);
void registerCheckoutRoutes(RouteTable &routes, SandboxServer &server);
void registerCustomersRoutes(RouteTable &routes, SandboxServer &server);
void registerSiteCommandRoutes(RouteTable &routes, SandboxServer &server);
void registerSupportRoutes(RouteTable &routes, SandboxServer &server);
// The integrations page, the stores' pause and resume, the invoices.
void registerIntegrationsRoutes(RouteTable &routes, SandboxServer &server);

// The reply of an order list: the orders, the business day's window, the service start and the
// kitchen thresholds of the establishment.
json::object orderListReply(SandboxServer &server, int entreprise, const QList<const StoredOrder *> &orders,
                            const QDateTime &start, const QDateTime &end);

// The request's JSON body and the order its "order_id" names in the caller's establishment;
// without them the request is answered here (400 or 404) and nothing is given.
std::optional<std::pair<json::object, StoredOrder *>> requestedOrder(SandboxServer &server, const Session &session,
                                                                     const HttpRequest &request, const Reply &reply);
// "Uber Eats" or "Deliveroo" for the platforms' orders, else empty: their content is the platform's.
QString marketplaceOf(const StoredOrder &order);
// As requestedOrder, for an order whose lines may still change (not a platform's, not paid,
// closed or cancelled); otherwise answered here (409).
std::optional<std::pair<json::object, StoredOrder *>> editableOrder(SandboxServer &server, const Session &session,
                                                                    const HttpRequest &request, const Reply &reply);
// The options of option_ids as a line carries them; none (and the reason) when one is not an
// option of the article's groups.
std::optional<json::array> lineOptions(const Restaurant &restaurant, int entreprise, const Article *article,
                                       const json::value *ids, QString *error);
// Answers the order after a line was added: while it is in the kitchen the line shows there as
// added and the answer asks for a preparation-change ticket. extra: more members of the answer.
void answerAddedLine(SandboxServer &server, StoredOrder &order, const json::object &line, const Reply &reply,
                     json::object extra = {});

// The kitchen's part of "/order_status.php": a body naming a preparation zone completes that
// zone of the order. False when the body names none (the status change is the orders' own).
bool completeKitchenZone(SandboxServer &server, const Session &session, const json::object &body, const Reply &reply);

// The time clock's part of the dashboard answer: `pointage_users` and `pointage_qr_available`.
void addTimeClockDashboard(SandboxServer &server, int entreprise, json::object &dashboard);
// What the business settings change of the time clock: the mode ("qr" reads codes) and the readers.
void setTimeClockMode(SandboxServer &server, int entreprise, const QString &mode);
void setTimeClockReader(SandboxServer &server, int entreprise, const QString &device, bool authorized);

// A yes-or-no business setting of the establishment (false when unset).
bool businessFlag(SandboxServer &server, int entreprise, const char *key);

void registerSandboxRoutes(RouteTable &routes, SandboxServer &server);

} // namespace p4v::sandbox
