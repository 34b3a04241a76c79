#pragma once
// The areas of the sandbox. Each routes_<area>.cpp exposes one registration function that adds
// its routes (and, when it has some, its back-office AJAX handlers and fixture files) to the
// server; registerSandboxRoutes calls them all once when the server is built.

#include <QString>

#include "sandbox/json_values.h"
#include "sandbox/route_table.h"

namespace p4v::sandbox {

class SandboxServer;

// The address of a route of the mobile API: "/admin/mobile_api" followed by route ("/orders.php").
QString apiRoute(const char *route);

void registerSessionRoutes(RouteTable &routes, SandboxServer &server);
void registerOrdersRoutes(RouteTable &routes, SandboxServer &server);
void registerDashboardRoutes(RouteTable &routes, SandboxServer &server);
void registerAdminRoutes(RouteTable &routes, SandboxServer &server);
void registerInventoryRoutes(RouteTable &routes, SandboxServer &server);
void registerControlRoutes(RouteTable &routes, SandboxServer &server);
void registerMediaRoutes(RouteTable &routes, SandboxServer &server);
void registerDesktopRoutes(RouteTable &routes, SandboxServer &server);
void registerHaccpRoutes(RouteTable &routes, SandboxServer &server);
void registerPrintRelayRoutes(RouteTable &routes, SandboxServer &server);
void registerTimeClockRoutes(RouteTable &routes, SandboxServer &server);
void registerTablePlanRoutes(RouteTable &routes, SandboxServer &server);

// The time clock's part of the dashboard answer: `pointage_users` and `pointage_qr_available`.
void addTimeClockDashboard(SandboxServer &server, int entreprise, json::object &dashboard);

void registerSandboxRoutes(RouteTable &routes, SandboxServer &server);

} // namespace p4v::sandbox
