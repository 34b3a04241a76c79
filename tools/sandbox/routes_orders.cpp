// Order routes of the mobile API: the lists (orders, delivery), one order, the status change and
// the order event long poll. The kitchen's list is the kitchen's (routes_kitchen.cpp).
#include <algorithm>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

json::object stat(double value)
{
    json::object object;
    object["value"] = value;
    object["trend_class"] = "vide";
    object["trend_pct"] = "0";
    return object;
}

} // namespace

json::object orderListReply(SandboxServer &server, int entreprise, const QList<const StoredOrder *> &orders,
                            const QDateTime &start, const QDateTime &end)
{
    const Establishment *est = server.restaurant().establishment(entreprise);
    json::array list;
    for (const StoredOrder *order : orders)
        list.push_back(order->json);
    json::object out;
    out["orders"] = std::move(list);
    out["start_sql"] = jsonString(sqlDateTime(start));
    out["end_sql"] = jsonString(sqlDateTime(end));
    out["dbt_service"] = jsonString(est ? est->serviceTime : QStringLiteral("04:00:00"));
    out["prep_normal_seconds"] = est ? est->prepNormalSeconds : 400;
    out["prep_late_seconds"] = est ? est->prepLateSeconds : 500;
    return out;
}

namespace {

void ordersList(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const Establishment *est = server.restaurant().establishment(session.entreprise);
    bool numeric = false;
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&numeric);
    limit = numeric ? std::clamp(limit, 1, 500) : 50;
    const int offset = std::max(0, request.queryValue(QStringLiteral("offset")).toInt());
    auto [start, end] = businessDay(server.now(), est ? est->serviceTime : QString());
    if (const auto period = requestedPeriod(request, "start_sql", "end_sql"))
        std::tie(start, end) = *period;

    QList<const StoredOrder *> inWindow;
    double sales = 0.0;
    int inPreparation = 0;
    int cancelled = 0;
    for (const StoredOrder *order : server.restaurant().ordersOf(session.entreprise)) {
        if (!inPeriod(*order, start, end))
            continue;
        inWindow.append(order);
        const int status = statusOf(*order);
        if (isCancelledStatus(status))
            ++cancelled;
        else
            sales += amountOf(*order);
        if (status == 2)
            ++inPreparation;
    }
    json::object out = orderListReply(server, session.entreprise, inWindow.mid(offset, limit), start, end);
    json::object stats;
    stats["sales"] = stat(roundMoney(sales));
    stats["orders"] = stat(inWindow.size());
    stats["preparation"] = stat(inPreparation);
    stats["cancellation"] = stat(cancelled);
    out["stats"] = std::move(stats);
    out["total"] = inWindow.size();
    reply->send(ok(std::move(out)));
}

void oneOrder(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const QString uuid = request.queryValue(QStringLiteral("uuid")).trimmed();
    StoredOrder *order = uuid.isEmpty() ? server.restaurant().order(session.entreprise, request.queryValue(QStringLiteral("id")).toInt())
                                        : server.restaurant().orderByUuid(session.entreprise, uuid);
    if (!order)
        return reply->send(notFound(QStringLiteral("Commande introuvable.")));
    json::object full = order->json;
    full["catalog_rayons"] = server.restaurant().catalogRayonsJson(session.entreprise);
    full["catalog_products"] = server.restaurant().catalogProductsJson(session.entreprise);
    json::object out;
    out["order"] = std::move(full);
    reply->send(ok(std::move(out)));
}

void deliveryList(SandboxServer &server, const Session &session, const Reply &reply)
{
    const Establishment *est = server.restaurant().establishment(session.entreprise);
    const auto [start, end] = businessDay(server.now(), est ? est->serviceTime : QString());
    QList<const StoredOrder *> deliveries;
    for (const StoredOrder *order : server.restaurant().ordersOf(session.entreprise)) {
        const int status = statusOf(*order);
        const bool open = !isCancelledStatus(status) && status != 1 && status != 5 && status != 10;
        if (open && isDeliveryMode(textOf(member(order->json, "mode"))))
            deliveries.prepend(order);
    }
    reply->send(ok(orderListReply(server, session.entreprise, deliveries.mid(0, 200), start, end)));
}

void orderStatus(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    // A device's preparation zone finishes only its part of the order.
    if (completeKitchenZone(server, session, *body, reply))
        return;
    StoredOrder *order = server.restaurant().order(session.entreprise, int(intOf(member(*body, "order_id")).value_or(0)));
    if (!order)
        return reply->send(notFound(QStringLiteral("Commande introuvable.")));
    int status = -1;
    int preparation = -1;
    if (boolOf(member(*body, "preparation_only")).value_or(false)) {
        preparation = int(intOf(member(*body, "status_preparation")).value_or(2));
        if (preparation < 0 || preparation > 2)
            return reply->send(invalid(QStringLiteral("État de préparation invalide.")));
    } else {
        const std::optional<qint64> wanted = intOf(member(*body, "status"));
        if (!wanted || *wanted < 0 || *wanted > 10)
            return reply->send(invalid(QStringLiteral("Statut invalide.")));
        status = int(*wanted);
    }
    QString error;
    if (!server.restaurant().setOrderState(*order, status, preparation, server.now(), &error))
        return reply->send(invalid(error));
    server.events().publishOrdersChanged(order->entreprise, order->id, QStringLiteral("status"));
    json::object out;
    out["order"] = order->json;
    out["print_on_preparation"] = false;
    reply->send(ok(std::move(out)));
}

void orderEvents(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    bool numeric = false;
    int timeout = request.queryValue(QStringLiteral("timeout")).trimmed().toInt(&numeric);
    if (!numeric)
        timeout = 25;
    server.events().waitForEvent(session.entreprise, request.queryValue(QStringLiteral("cursor")), timeout, reply);
}

} // namespace

void registerOrdersRoutes(RouteTable &routes, SandboxServer &server)
{
    routes.add("GET", apiRoute("/orders_events.php"), RouteAccess::SessionOrQueryToken,
               [&server](const RouteCall &call) { orderEvents(server, *call.session, call.request, call.reply); });
    routes.add("GET", apiRoute("/orders.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { ordersList(server, *call.session, call.request, call.reply); });
    routes.add("GET", apiRoute("/order.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { oneOrder(server, *call.session, call.request, call.reply); });
    routes.add("GET", apiRoute("/livraison.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { deliveryList(server, *call.session, call.reply); });
    routes.add("POST", apiRoute("/order_status.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { orderStatus(server, *call.session, call.request, call.reply); });
}

} // namespace p4v::sandbox
