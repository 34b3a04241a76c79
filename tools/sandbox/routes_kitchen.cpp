// The kitchen: its list ("/prepare.php") for a device's preparation zone with the line changes,
// the zone's part of a status change, priorities, prepared lines, delays, Uber cancellations,
// the zones of the settings ("/settings.php?action=preparation_zones"), and the
// control route that adds or removes a line of an order as the counter would.
#include <algorithm>

#include "sandbox/kitchen_state.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// The order of the session's establishment named by the body's order_id; answers 404 otherwise.
StoredOrder *bodyOrder(SandboxServer &server, const Session &session, const json::object &body, const Reply &reply)
{
    // A missing order_id is looked up as 0. When this returns null the 404 has already been sent,
    // so callers must return without replying again.
    StoredOrder *order = server.restaurant().order(session.entreprise, int(intOf(member(body, "order_id")).value_or(0)));
    if (!order)
        reply->send(notFound(QStringLiteral("Commande introuvable.")));
    return order;
}

// Common ending of the handlers that alter a stored order. The caller writes its change into
// order.json first; orderEdited runs before the event and before the JSON is copied, so the reply
// shows the order as it stands after both steps. The reason tells listeners what kind of change
// happened.
void answerOrder(SandboxServer &server, StoredOrder &order, const QString &reason, const Reply &reply)
{
    server.restaurant().orderEdited(order);
    server.events().publishOrdersChanged(order.entreprise, order.id, reason);
    json::object out;
    out["order"] = order.json;
    reply->send(ok(std::move(out)));
}

// Reads the permission from the restaurant at each call, not from the session. An unknown user or
// an absent page_business counts as a refusal.
bool mayManageSettings(SandboxServer &server, const Session &session)
{
    const User *user = server.restaurant().user(session.userId);
    return user && boolOf(member(server.restaurant().permissionsOf(*user), "page_business")).value_or(false);
}

// Builds the kitchen list in three passes: collect the orders whose preparation is 1, attach to
// each the lines and running line changes that concern the zone, then drop those the zone has no
// reason to see. Without a zone nothing is filtered out.
void preparationList(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    SandboxKitchen &kitchen = kitchenOf(server);
    const Establishment *est = server.restaurant().establishment(session.entreprise);
    const QDateTime now = server.now();
    // These bounds only go into the reply's surrounding fields. They don't filter the orders, so
    // one left in the kitchen from an earlier business day is still listed.
    const auto [start, end] = businessDay(now, est ? est->serviceTime : QString());
    // A zone the establishment no longer has shows everything.
    const KitchenZone *zone = kitchen.zone(session.entreprise, request.queryValue(QStringLiteral("preparation_zone_id")).toInt());
    // Prepending reverses the sequence given by ordersOf, so the result depends on that sequence
    // being newest first.
    QList<const StoredOrder *> inKitchen;
    for (const StoredOrder *order : server.restaurant().ordersOf(session.entreprise))
        if (preparationOf(*order) == 1) // cancelled ones stay until the cook clears them
            inKitchen.prepend(order);   // oldest first, as the kitchen works
    // An absent or non-numeric limit means 200. A numeric one is forced into range: 0 becomes 1
    // and 900 becomes 500.
    bool numeric = false;
    const int limit = request.queryValue(QStringLiteral("limit")).toInt(&numeric);

    json::array orders;
    for (const StoredOrder *order : std::as_const(inKitchen)) {
        // Counts the entries accepted so far, not the orders examined. With limit=2 and a zone
        // that has finished the first three orders, the fourth and fifth are still returned.
        if (qsizetype(orders.size()) >= (numeric ? std::clamp(limit, 1, 500) : 200))
            break;
        // Works on a copy, so the preparation_ keys added below never reach the stored order.
        json::object entry = order->json;
        json::array lineIds;
        for (const json::value &line : arrayOf(member(entry, "items"))) {
            if (!zone || kitchen.lineInZone(*zone, line))
                lineIds.push_back(intOf(member(line, "product_id")).value_or(0));
        }
        // Changes still running at this instant, limited to the zone by the item each one carries.
        // A removal carries its item too, so it can be matched even if the order no longer has
        // that line.
        json::array changes;
        for (const KitchenLineChange *change : kitchen.activeChanges(order->id, now)) {
            if (zone && !kitchen.lineInZone(*zone, change->item))
                continue;
            json::object item;
            item["id"] = change->id;
            item["action"] = change->removal ? "remove" : "add";
            item["product_id"] = intOf(member(change->item, "product_id")).value_or(0);
            // Sent as a duration measured from the same instant that selected the active changes,
            // so a client can count down without comparing its clock with the server's.
            item["remaining_ms"] = now.msecsTo(change->expiresAt);
            item["item"] = change->item;
            changes.push_back(std::move(item));
        }
        // A running change keeps the card visible even for a zone that has finished, so a late
        // addition or removal is still seen. Otherwise a finished zone hides the card, priority or
        // not, while a zone with no lines hides it only when the order has no priority.
        if (zone && changes.empty()) {
            // This zone's part is done, or it has nothing to prepare here.
            const bool priority = intOf(member(entry, "prepare_priority")).value_or(0) > 0;
            if (kitchen.zoneFinished(order->id, zone->id) || (lineIds.empty() && !priority))
                continue;
        }
        // The move has to come after the emptiness test above, which still needs the list.
        entry["preparation_line_ids"] = std::move(lineIds);
        entry["preparation_changes"] = std::move(changes);
        orders.push_back(std::move(entry));
    }
    // Supplies the surrounding fields for the business day; orders is then set to the entries
    // built here, replacing whatever the helper put under that key.
    json::object out = orderListReply(server, session.entreprise, {}, start, end);
    out["orders"] = std::move(orders);
    // 0 tells the client that no zone filter was applied, which also covers a requested zone that
    // wasn't found.
    out["preparation_zone_id"] = zone ? zone->id : 0;
    reply->send(ok(std::move(out)));
}

void setPriority(SandboxServer &server, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    // Kept optional so that a missing priority is refused. Defaulting it to 0 would let an
    // incomplete body clear the priority.
    const std::optional<qint64> priority = intOf(member(*body, "priority"));
    if (!priority || (*priority != 0 && *priority != 1))
        return call.reply->send(invalid(QStringLiteral("Priorité invalide (0 ou 1).")));
    StoredOrder *order = bodyOrder(server, *call.session, *body, call.reply);
    if (!order)
        return;
    // A value above 0 is what keeps an order in the list of a zone that has no lines in it, see
    // preparationList.
    order->json["prepare_priority"] = *priority;
    answerOrder(server, *order, QStringLiteral("priority"), call.reply);
}

void prepareItem(SandboxServer &server, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    const std::optional<qint64> prepared = intOf(member(*body, "prepared"));
    if (!prepared || (*prepared != 0 && *prepared != 1))
        return call.reply->send(invalid(QStringLiteral("État de ligne invalide (0 ou 1).")));
    StoredOrder *order = bodyOrder(server, *call.session, *body, call.reply);
    if (!order)
        return;
    const qint64 lineId = intOf(member(*body, "product_id")).value_or(0);
    // Points into the stored order, so the writes below change it directly. An absent items key
    // gives null and ends in the 404.
    json::value *items = order->json.if_contains("items");
    bool found = false;
    if (items && items->is_array()) {
        // There is no early exit: lines sharing the same product_id are all set to the same state.
        for (json::value &line : items->get_array()) {
            if (line.is_object() && intOf(member(line, "product_id")).value_or(0) == lineId) {
                line.get_object()["is_prepared"] = *prepared == 1;
                found = true;
            }
        }
    }
    // Nothing has been written in this case, so no event is published.
    if (!found)
        return call.reply->send(notFound(QStringLiteral("Ligne introuvable dans la commande.")));
    answerOrder(server, *order, QStringLiteral("items"), call.reply);
}

void delayOrder(SandboxServer &server, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    const std::optional<qint64> minutes = intOf(member(*body, "delay_minutes"));
    if (!minutes || *minutes < 0 || *minutes > 120)
        return call.reply->send(invalid(QStringLiteral("Retard invalide (0 à 120 minutes).")));
    StoredOrder *order = bodyOrder(server, *call.session, *body, call.reply);
    if (!order)
        return;
    order->json["delay_minutes"] = *minutes;
    // Counted from the current time, not from the previous ready time, so a new delay replaces the
    // old one. 15 minutes given at 12:00 yields 12:15, and 10 minutes given at 12:10 yields 12:20.
    // A delay of 0 makes the order ready now.
    order->json["platform_ready_at"] = jsonString(sqlDateTime(server.now().addSecs(*minutes * 60)));
    answerOrder(server, *order, QStringLiteral("delay"), call.reply);
}

void cancelUberOrder(SandboxServer &server, const RouteCall &call)
{
    static const QStringList reasons{QStringLiteral("OUT_OF_ITEMS"), QStringLiteral("KITCHEN_CLOSED"),
                                     QStringLiteral("CUSTOMER_CALLED_TO_CANCEL"), QStringLiteral("RESTAURANT_TOO_BUSY"),
                                     QStringLiteral("CANNOT_COMPLETE_CUSTOMER_NOTE"), QStringLiteral("OTHER")};
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    // The match is exact, including case, and is made before the order is looked up.
    if (!reasons.contains(textOf(member(*body, "reason"))))
        return call.reply->send(invalid(QStringLiteral("Motif d’annulation inconnu.")));
    StoredOrder *order = bodyOrder(server, *call.session, *body, call.reply);
    if (!order)
        return;
    // Checked before the status, so an order of another type gets this answer even if it is
    // already closed.
    if (textOf(member(order->json, "type")) != QLatin1String("uber"))
        return call.reply->send(invalid(QStringLiteral("Seules les commandes Uber Eats s’annulent ici.")));
    const int status = statusOf(*order);
    // Status 4 is the one completeKitchenZone sets when the last zone is done, so an order
    // finished by the kitchen can no longer be cancelled here.
    if (isCancelledStatus(status) || status == 4 || status == 1 || status == 5 || status == 6 || status == 10)
        return call.reply->send(envelope(409, "uber_order_inactive", QStringLiteral("Cette commande Uber Eats n’est plus active.")));
    // Filled when the state change is refused; that path returns before answerOrder, so no event
    // goes out.
    QString error;
    // Cancelled by the restaurant; a card still in the kitchen stays there until cleared.
    if (!server.restaurant().setOrderState(*order, 7, -1, server.now(), &error))
        return call.reply->send(invalid(error));
    answerOrder(server, *order, QStringLiteral("status"), call.reply);
}

// Serves both methods. A POST applies its change and then falls through to the listing, so the
// client receives the zones as they are after the change.
void preparationZones(SandboxServer &server, const RouteCall &call)
{
    SandboxKitchen &kitchen = kitchenOf(server);
    const int entreprise = call.session->entreprise;
    if (call.request.method == "POST") {
        const std::optional<json::object> body = jsonBody(call.request, call.reply);
        if (!body)
            return;
        // Only changes need the settings permission; reading the zones just needs a session.
        if (!mayManageSettings(server, *call.session))
            return call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
        QString error;
        if (!kitchen.applyZoneChange(entreprise, *body, &error))
            return call.reply->send(invalid(error));
    }
    json::object out;
    out["zones"] = kitchen.zonesJson(entreprise);
    call.reply->send(ok(std::move(out)));
}

void changeLine(SandboxServer &server, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    // This route has no session, so the order is searched across establishments, and the event
    // below takes the establishment from the order itself.
    StoredOrder *order = server.restaurant().orderAnywhere(int(intOf(member(*body, "order_id")).value_or(0)));
    if (!order)
        return reply->send(notFound(QStringLiteral("Commande introuvable.")));
    QString error;
    // An empty result means the change was refused and error holds the text to send.
    std::optional<json::object> item = kitchenOf(server).changeLine(server.restaurant(), *order, *body, server.now(), &error);
    if (!item)
        return reply->send(invalid(error));
    server.events().publishOrdersChanged(order->entreprise, order->id, QStringLiteral("items"));
    json::object out;
    out["item"] = std::move(*item);
    out["order"] = order->json;
    reply->send(ok(std::move(out)));
}

// kitchen.json: the zones of each establishment and the articles they prepare.
std::function<void()> readZones(SandboxServer &server, const QString &dir, const Restaurant &next)
{
    // Works in two steps: the file is read and checked here, and the running kitchen is touched
    // only when the returned function is called. The checks use next, the restaurant passed in,
    // not the one the server currently holds.
    const json::object file = readFixture(dir, QStringLiteral("kitchen.json"));
    std::vector<KitchenZone> zones;
    for (const json::value &value : arrayOf(member(file, "zones"))) {
        KitchenZone zone;
        zone.id = int(intOf(member(value, "id")).value_or(0));
        zone.entreprise = int(intOf(member(value, "entreprise")).value_or(0));
        zone.name = textOf(member(value, "name"));
        const QString where = QStringLiteral("kitchen.json: zone %1: ").arg(zone.id);
        // Unique across the whole file, not per establishment: finishZone and zoneFinished receive
        // only an order id and a zone id.
        if (zone.id <= 0 || std::any_of(zones.begin(), zones.end(), [&](const KitchenZone &z) { return z.id == zone.id; }))
            fixtureFail(where + QStringLiteral("a unique id above 0 is needed"));
        if (!next.establishment(zone.entreprise))
            fixtureFail(where + QStringLiteral("unknown establishment %1").arg(zone.entreprise));
        if (zone.name.isEmpty() || zone.name.size() > SandboxKitchen::maxZoneNameLength)
            fixtureFail(where + QStringLiteral("a name of 1 to %1 characters is needed").arg(SandboxKitchen::maxZoneNameLength));
        // An empty article list is accepted, and the same article may appear in several zones.
        for (const json::value &article : arrayOf(member(value, "article_ids"))) {
            const int id = int(intOf(&article).value_or(0));
            if (!next.article(zone.entreprise, id))
                fixtureFail(where + QStringLiteral("article %1 is not one of its establishment").arg(id));
            zone.articleIds.insert(id);
        }
        zones.push_back(std::move(zone));
    }
    // The zones are captured by value because the local list is gone by the time the function
    // runs.
    return [&server, zones] { kitchenOf(server).reset(zones); };
}

} // namespace

// Handles a zone's part of a status change. False means no zone was named and nothing was sent, so
// the caller must go on with the request; true means a reply has been sent, error or success, and
// the caller must stop.
bool completeKitchenZone(SandboxServer &server, const Session &session, const json::object &body, const Reply &reply)
{
    const qint64 zoneId = intOf(member(body, "preparation_zone_id")).value_or(0);
    if (zoneId <= 0)
        return false;
    SandboxKitchen &kitchen = kitchenOf(server);
    // A missing status reads as -1 and is refused like any other value but 4.
    if (intOf(member(body, "status")).value_or(-1) != 4) {
        reply->send(invalid(QStringLiteral("Une zone ne termine que sa préparation (statut 4).")));
        return true;
    }
    StoredOrder *order = bodyOrder(server, session, body, reply);
    if (!order)
        return true;
    // Unlike the list, which falls back to showing everything, an unknown zone is an error here,
    // since there would be no part of the order to finish.
    const KitchenZone *zone = kitchen.zone(session.entreprise, int(zoneId));
    if (!zone) {
        reply->send(invalid(QStringLiteral("Zone de préparation inconnue.")));
        return true;
    }
    // Must precede the allZonesFinished test, or the zone finishing now wouldn't be counted and
    // the order would stay open.
    kitchen.finishZone(order->id, zone->id);
    // Marks this zone's lines only. A line belonging to two zones is marked by whichever finishes
    // first, though the order still waits for both.
    if (json::value *items = order->json.if_contains("items"); items && items->is_array()) {
        for (json::value &line : items->get_array()) {
            if (line.is_object() && kitchen.lineInZone(*zone, line))
                line.get_object()["is_prepared"] = true;
        }
    }
    // The last zone done finishes the order.
    if (kitchen.allZonesFinished(session.entreprise, order->json)) {
        QString error;
        server.restaurant().setOrderState(*order, 4, -1, server.now(), &error);
    }
    // Needed even when other zones are still working, because the lines' is_prepared flags have
    // changed.
    server.restaurant().orderEdited(*order);
    server.events().publishOrdersChanged(order->entreprise, order->id, QStringLiteral("status"));
    json::object out;
    out["order"] = order->json;
    out["print_on_preparation"] = false;
    reply->send(ok(std::move(out)));
    return true;
}

void registerKitchenRoutes(RouteTable &routes, SandboxServer &server)
{
    // The pointer isn't kept here: the handlers reach this object through kitchenOf(server), so it
    // must exist before any of them runs.
    new SandboxKitchen(&server);
    server.addFixtures([&server](const QString &dir, const Restaurant &next) { return readZones(server, dir, next); });
    routes.add("GET", apiRoute("/prepare.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { preparationList(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/order_prepare_priority.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { setPriority(server, call); });
    routes.add("POST", apiRoute("/order_item_prepare.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { prepareItem(server, call); });
    routes.add("POST", apiRoute("/order_delay.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { delayOrder(server, call); });
    routes.add("POST", apiRoute("/order_uber_cancel.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { cancelUberOrder(server, call); });
    // The settings page is shared and chosen by its action, so this handler joins the settings
    // actions and not the route table. It is registered for both methods and tells them apart
    // itself.
    for (const QByteArray method : {"GET", "POST"})
        server.settingsActions().add(method, QStringLiteral("preparation_zones"), RouteAccess::Session,
                                     [&server](const RouteCall &call) { preparationZones(server, call); });
    // Open access means there may be no session, so only the request and reply are handed on.
    routes.add("POST", QStringLiteral("/__sandbox/orders/lines"), RouteAccess::Open,
               [&server](const RouteCall &call) { changeLine(server, call.request, call.reply); });
}

} // namespace p4v::sandbox
