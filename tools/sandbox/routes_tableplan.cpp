// The table plan of the back office: each establishment's zones and tables (tableplan.json), the
// live state of every table computed from the orders seated at it, the table actions (ready,
// served, free the table, open its order, seat an order at a table) and the editor's save of the
// whole plan. Each change is announced on the order event channel with its reason.
#include <climits>
#include <map>
#include <memory>
#include <optional>

#include <QFile>
#include <QDir>
#include <QSet>
#include <QSize>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// A zone groups tables within one establishment's plan. Tables point at it by id, so the id has to
// be unique inside the plan, while another establishment may use the same number.
struct PlanZone {
    int id = 0;
    QString name;
};

// One table as stored. Orders are matched to it by number and the editor refers to it by id. No
// occupied flag is kept here: the live state is worked out from the orders each time the plan is
// sent. The default width and height are the size defaultSize gives for the default 2 covers.
struct PlanTable {
    int id = 0;
    int zoneId = 0;
    QString number;
    int covers = 2;
    double x = 0;
    double y = 0;
    int rotation = 0;
    int width = 80;
    int height = 100;
};

// The revision guards against lost edits: save accepts a plan only when the editor sends back the
// revision stored here. The order of the tables matters too, as planReply numbers them by their
// place in this list.
struct Plan {
    qint64 revision = 0;
    QList<PlanZone> zones;
    QList<PlanTable> tables;
};

// By establishment.
using Plans = std::map<int, Plan>;

// Gives the drawn size of a table from its covers: the width stays 80 and the height grows, so 6
// covers give 80 by 130. The default branch serves 2 covers; both callers check covers against 2,
// 4, 6, 8 and 10 before calling. A new cover count must be added here and in both checks.
QSize defaultSize(int covers)
{
    switch (covers) {
    case 4: return {80, 115};
    case 6: return {80, 130};
    case 8: return {80, 148};
    case 10: return {80, 163};
    default: return {80, 100};
    }
}

// Builds all plans from the fixture folder into a fresh map and leaves the plans in use alone, so
// the caller decides when to swap them in. Establishments are checked against the restaurant
// passed in as next.
Plans readPlans(const QString &dir, const Restaurant &next)
{
    Plans plans;
    // A fixture folder without a plan has empty dining rooms.
    if (!QFile::exists(QDir(dir).filePath(QStringLiteral("tableplan.json"))))
        return plans;
    const json::object file = readFixture(dir, QStringLiteral("tableplan.json"));
    int index = 0;
    for (const json::value &entry : arrayOf(member(file, "plans"))) {
        ++index;
        // A missing establishment becomes 0 and then goes through the same lookup as a given one.
        const int entreprise = int(intOf(member(entry, "entreprise")).value_or(0));
        const QString where = QStringLiteral("tableplan.json: plan %1").arg(index);
        if (!next.establishment(entreprise))
            fixtureFail(where + QStringLiteral(": unknown establishment %1").arg(entreprise));
        // The map is keyed by establishment, so without this check a second entry would overwrite
        // the first at the end of the loop.
        if (plans.count(entreprise))
            fixtureFail(where + QStringLiteral(": establishment %1 has two plans").arg(entreprise));
        Plan plan;
        // A plan without a revision starts at 0, the same revision that an establishment with no
        // plan reports.
        plan.revision = intOf(member(entry, "revision")).value_or(0);
        // The sets are declared inside the loop, so ids and table numbers have to be unique within
        // one plan and not across establishments. Zones are read first because each table's zone
        // is checked against zoneIds.
        QSet<int> zoneIds;
        for (const json::value &zoneValue : arrayOf(member(entry, "zones"))) {
            PlanZone zone{int(intOf(member(zoneValue, "id")).value_or(0)), textOf(member(zoneValue, "name"))};
            if (zone.id < 1 || zone.name.isEmpty() || zoneIds.contains(zone.id))
                fixtureFail(where + QStringLiteral(": zone %1 needs a unique id above 0 and a name").arg(zone.id));
            zoneIds.insert(zone.id);
            plan.zones.append(zone);
        }
        QSet<int> tableIds;
        QSet<QString> numbers;
        for (const json::value &tableValue : arrayOf(member(entry, "tables"))) {
            PlanTable table;
            table.id = int(intOf(member(tableValue, "id")).value_or(0));
            table.zoneId = int(intOf(member(tableValue, "zone_id")).value_or(0));
            table.number = textOf(member(tableValue, "table_number"));
            // Missing covers count as 2, and a missing position or rotation as 0. The editor's
            // save is stricter and refuses a table that lacks one of them.
            table.covers = int(intOf(member(tableValue, "covers")).value_or(2));
            table.x = doubleOf(member(tableValue, "pos_x")).value_or(0);
            table.y = doubleOf(member(tableValue, "pos_y")).value_or(0);
            table.rotation = int(intOf(member(tableValue, "rotation_deg")).value_or(0));
            const QString what = where + QStringLiteral(": table %1").arg(table.id);
            if (table.id < 1 || tableIds.contains(table.id))
                fixtureFail(what + QStringLiteral(": the id must be unique and above 0"));
            if (!zoneIds.contains(table.zoneId))
                fixtureFail(what + QStringLiteral(": unknown zone %1").arg(table.zoneId));
            // An order knows its table by number alone, so two tables sharing a number here would
            // both show the same order.
            if (table.number.isEmpty() || numbers.contains(table.number))
                fixtureFail(what + QStringLiteral(": the table number must be unique and not empty"));
            if (table.covers != 2 && table.covers != 4 && table.covers != 6 && table.covers != 8 && table.covers != 10)
                fixtureFail(what + QStringLiteral(": covers must be 2, 4, 6, 8 or 10"));
            if (table.rotation != 0 && table.rotation != 90 && table.rotation != 180 && table.rotation != 270)
                fixtureFail(what + QStringLiteral(": rotation_deg must be 0, 90, 180 or 270"));
            // The size is derived from the covers and not read from the fixture; save does the
            // same, so a table takes its new size when its covers change.
            const QSize size = defaultSize(table.covers);
            table.width = size.width();
            table.height = size.height();
            tableIds.insert(table.id);
            numbers.insert(table.number);
            plan.tables.append(table);
        }
        plans[entreprise] = std::move(plan);
    }
    return plans;
}

// Reads a whole number from the form and gives 0 when the text is empty, not a number or too large
// for an int. A negative number passes through as it is, so callers that need a real id test for
// less than 1 and not just for 0.
int formId(const HttpRequest &request, const char *key)
{
    bool numeric = false;
    const int id = formValue(request, key).toInt(&numeric);
    return numeric ? id : 0;
}

// Orders that still hold their table: on-site orders not finished, cancelled or missed.
bool holdsTable(const StoredOrder &order)
{
    if (textOf(member(order.json, "mode")) != QLatin1String("sp"))
        return false;
    // Status 10, served, is not in this list: guests still sit at the table until markAvailable
    // moves the order to status 1.
    const int status = statusOf(order);
    return status != 1 && status != 3 && status != 7 && status != 9;
}

// The newest order seated at a table of that number, or none.
const StoredOrder *orderAt(Restaurant &restaurant, int entreprise, const QString &number)
{
    // The first match wins, so getting the newest order depends on the sequence in which ordersOf
    // lists them. Numbers are compared as exact text: "7" and "07" are different tables.
    for (const StoredOrder *order : restaurant.ordersOf(entreprise)) {
        if (holdsTable(*order) && textOf(member(order->json, "table_number")) == number)
            return order;
    }
    return nullptr;
}

// Turns an order into the label and tone shown on its table; a null order means a free table. The
// tests run from the most advanced state to the least, and the first that fits decides.
json::object liveStatus(const StoredOrder *order)
{
    QString label = QStringLiteral("Disponible");
    QString tone = QStringLiteral("second");
    if (order) {
        const int status = statusOf(*order);
        const int preparation = preparationOf(*order);
        // Served has to be tested before ready, because an order can have status 10 and
        // preparation 2 at once and would otherwise show as "Prête". With status 4 it falls to the
        // next branch, with status 2 and preparation 0 to "En préparation", and with none of these
        // to "En attente".
        if (status == 10) {
            label = QStringLiteral("Servie");
            tone = QStringLiteral("success");
        } else if (preparation == 2 || status == 4) {
            label = QStringLiteral("Prête");
            tone = QStringLiteral("warning");
        } else if (preparation == 1 || status == 2) {
            label = QStringLiteral("En préparation");
            tone = QStringLiteral("warning");
        } else {
            label = QStringLiteral("En attente");
            tone = QStringLiteral("danger");
        }
    }
    json::object out;
    out["label"] = jsonString(label);
    out["tone"] = jsonString(tone);
    return out;
}

// The short form of an order that travels inside its table, with the raw statuses beside the
// badge.
json::object tableOrder(const StoredOrder &order)
{
    json::object out;
    out["id"] = order.id;
    const qint64 covers = intOf(member(order.json, "cover_count")).value_or(0);
    // The badge counts the covers when the order knows them, else shows its reference.
    out["badge_label"] = jsonString(covers > 0 ? QString::number(covers) : textOf(member(order.json, "reference")));
    // Tells the client which kind of badge it got: an order for 4 gives "4" and true, one with no
    // cover count gives its reference and false.
    out["badge_has_covers"] = covers > 0;
    out["status"] = statusOf(order);
    out["status_preparation"] = preparationOf(order);
    out["status_paiement"] = intOf(member(order.json, "payment_status")).value_or(0);
    return out;
}

// Assembles the full plan for the client, looking up the seated order of each table afresh so that
// the states match the orders at the moment of the call.
json::object planReply(Restaurant &restaurant, int entreprise, const Plan &plan)
{
    json::array zones;
    for (const PlanZone &zone : plan.zones) {
        json::object out;
        out["id"] = zone.id;
        out["name"] = jsonString(zone.name);
        zones.push_back(std::move(out));
    }
    json::array tables;
    int orderIndex = 0;
    for (const PlanTable &table : plan.tables) {
        const StoredOrder *order = orderAt(restaurant, entreprise, table.number);
        json::object out;
        out["id"] = table.id;
        out["zone_id"] = table.zoneId;
        out["table_number"] = jsonString(table.number);
        out["covers"] = table.covers;
        out["pos_x"] = table.x;
        out["pos_y"] = table.y;
        out["rotation_deg"] = table.rotation;
        // The index counts from 0 in stored order, so the order in which the editor sends its
        // tables on save is the order they come back in.
        out["order_index"] = orderIndex++;
        out["width_px"] = table.width;
        out["height_px"] = table.height;
        out["status"] = liveStatus(order);
        // The key is present even for a free table, with null as its value, so the client can tell
        // the two cases apart without testing for a missing key.
        if (order)
            out["order"] = tableOrder(*order);
        else
            out["order"] = nullptr;
        tables.push_back(std::move(out));
    }
    json::object reply;
    reply["success"] = true;
    reply["revision"] = plan.revision;
    reply["zones"] = std::move(zones);
    reply["tables"] = std::move(tables);
    return reply;
}

// Adds the success flag to the body of an action's reply. It takes the object by value, so callers
// can move theirs in.
json::object done(json::object body)
{
    body["success"] = true;
    return body;
}

class TablePlanRoutes {
public:
    TablePlanRoutes(SandboxServer &server, std::shared_ptr<Plans> plans) : m_server(server), m_plans(std::move(plans)) {}

    // An establishment with no plan gets empty lists and revision 0 instead of an error, and the
    // editor can save its first plan from there.
    void get(const RouteCall &call) const
    {
        const int entreprise = call.session->entreprise;
        call.reply->send(ok(planReply(m_server.restaurant(), entreprise, plan(entreprise))));
    }

    // Ready (target "ready") or served.
    void markServed(const RouteCall &call) const
    {
        // seatedOrder has already answered when it returns null, so the method must just return;
        // sending again would answer the same call twice.
        StoredOrder *order = seatedOrder(call);
        if (!order)
            return;
        // Any target other than "ready" counts as served, a missing one included.
        const bool ready = formValue(call.request, "target") == QLatin1String("ready");
        // A served order can't step back to ready. Marking it served a second time is let through
        // to setOrderState.
        if (statusOf(*order) == 10 && ready)
            return call.reply->send(invalid(QStringLiteral("La commande est déjà servie.")));
        QString error;
        // Ready sets status 4 and served sets status 10. The change comes before changed, which
        // reads the order again for its reply.
        if (!m_server.restaurant().setOrderState(*order, ready ? 4 : 10, 2, m_server.now(), &error))
            return call.reply->send(invalid(error));
        changed(*order, "table_plan_mark_served", call);
    }

    // Frees the table of a served order: the order is finished.
    void markAvailable(const RouteCall &call) const
    {
        StoredOrder *order = seatedOrder(call);
        if (!order)
            return;
        // Freeing needs status 10 first, so an order still waiting or in preparation can't lose
        // its table here.
        if (statusOf(*order) != 10)
            return call.reply->send(invalid(QStringLiteral("La table ne se libère qu’une fois la commande servie.")));
        QString error;
        // Nothing is written on the table itself. Status 1 makes holdsTable false for the order,
        // so the next lookup no longer finds it and the table shows as "Disponible" unless another
        // order holds it.
        if (!m_server.restaurant().setOrderState(*order, 1, -1, m_server.now(), &error))
            return call.reply->send(invalid(error));
        changed(*order, "table_plan_mark_available", call);
    }

    // Finds the order to open from a table id and only reads: no state changes and no event goes
    // out. A missing or unreadable table_id becomes 0, which matches no table since table ids
    // start at 1.
    void openOrder(const RouteCall &call) const
    {
        const int entreprise = call.session->entreprise;
        const int tableId = formId(call.request, "table_id");
        const PlanTable *table = nullptr;
        for (const PlanTable &candidate : plan(entreprise).tables) {
            if (candidate.id == tableId)
                table = &candidate;
        }
        if (!table)
            return call.reply->send(notFound(QStringLiteral("Table introuvable.")));
        const StoredOrder *order = orderAt(m_server.restaurant(), entreprise, table->number);
        if (!order)
            return call.reply->send(notFound(QStringLiteral("Aucune commande en cours sur cette table.")));
        json::object out;
        out["order_id"] = order->id;
        out["table_number"] = jsonString(table->number);
        call.reply->send(ok(done(std::move(out))));
    }

    // Seats an order at a table by number. The checks run from form to order to plan to occupancy,
    // and the order is touched only after all of them pass.
    void assignTable(const RouteCall &call) const
    {
        const int entreprise = call.session->entreprise;
        const int orderId = formId(call.request, "order_id");
        const QString number = formValue(call.request, "table_number");
        if (orderId < 1 || number.isEmpty())
            return call.reply->send(invalid(QStringLiteral("Paramètres invalides.")));
        StoredOrder *order = m_server.restaurant().order(entreprise, orderId);
        if (!order)
            return call.reply->send(notFound(QStringLiteral("Commande introuvable.")));
        bool known = false;
        for (const PlanTable &table : plan(entreprise).tables)
            known = known || table.number == number;
        if (!known)
            return call.reply->send(invalid(QStringLiteral("La table %1 n’existe pas dans le plan.").arg(number)));
        const StoredOrder *seated = orderAt(m_server.restaurant(), entreprise, number);
        // The order already seated there may be the very one being assigned; comparing ids lets
        // that repeat succeed instead of answering that the table is occupied.
        if (seated && seated->id != order->id)
            return call.reply->send(envelope(409, "table_occupied", QStringLiteral("Cette table est déjà occupée.")));
        // The number must be set before changed runs, because the reply takes table_number from
        // the order.
        m_server.restaurant().setOrderTable(*order, number);
        changed(*order, "order_table_assign", call);
    }

    // The editor's save: the whole plan (zones and tables) replaces the stored one, at the revision
    // the editor read; the revision then goes up by one. New tables (id 0) get an id.
    void save(const RouteCall &call) const
    {
        const int entreprise = call.session->entreprise;
        bool numeric = false;
        const qint64 revision = formValue(call.request, "revision").toLongLong(&numeric);
        if (!numeric)
            return call.reply->send(invalid(QStringLiteral("Révision du plan invalide.")));
        // With no stored plan this is the shared empty one at revision 0, so a first save must
        // send revision 0 and creates revision 1.
        const Plan &current = plan(entreprise);
        // If two editors both read revision 5, the first save makes it 6 and the second, still
        // sending 5, gets the 409 and must reload.
        if (revision != current.revision)
            return call.reply->send(envelope(409, "table_plan_conflict",
                                             QStringLiteral("Le plan a été modifié entre-temps. Rechargez-le avant d’enregistrer.")));
        const std::optional<json::value> zonesValue = parseJson(formValue(call.request, "zones").toUtf8());
        const std::optional<json::value> tablesValue = parseJson(formValue(call.request, "tables").toUtf8());
        if (!zonesValue || !zonesValue->is_array() || !tablesValue || !tablesValue->is_array())
            return call.reply->send(invalid(QStringLiteral("Plan de tables invalide.")));

        // The new plan is built apart and stored only at the end, so a refusal halfway through the
        // checks leaves the stored plan as it was.
        Plan next;
        next.revision = current.revision + 1;
        QSet<int> zoneIds;
        for (const json::value &zoneValue : zonesValue->as_array()) {
            const std::optional<qint64> id = intOf(member(zoneValue, "id"));
            const QString name = textOf(member(zoneValue, "name"));
            // Zone ids are kept as the editor sends them, 0 included, and are not renumbered as
            // new tables are. The range is tested on the 64-bit value before it is narrowed to
            // int.
            if (!id || *id < 0 || *id > INT_MAX || name.isEmpty() || zoneIds.contains(int(*id)))
                return call.reply->send(invalid(QStringLiteral("Chaque zone doit avoir un identifiant unique et un nom.")));
            zoneIds.insert(int(*id));
            next.zones.append(PlanZone{int(*id), name});
        }
        if (next.zones.isEmpty())
            return call.reply->send(invalid(QStringLiteral("Le plan doit garder au moins une zone.")));

        // knownIds holds the caller's own tables, the only ones the editor may send back by id.
        // lastId is the highest table id over all establishments, so a new table doesn't take an
        // id in use elsewhere.
        QSet<int> knownIds;
        int lastId = 0;
        for (const auto &[owner, stored] : *m_plans) {
            for (const PlanTable &table : stored.tables) {
                lastId = std::max(lastId, table.id);
                if (owner == entreprise)
                    knownIds.insert(table.id);
            }
        }
        QSet<int> savedIds;
        int index = 0;
        for (const json::value &tableValue : tablesValue->as_array()) {
            // Counts from 1 for the messages: a fault in the third entry reads "Table 3 : ...",
            // which also works for new tables that have no id yet.
            ++index;
            PlanTable table;
            const std::optional<qint64> id = intOf(member(tableValue, "id"));
            const std::optional<qint64> zone = intOf(member(tableValue, "zone_id"));
            const std::optional<qint64> covers = intOf(member(tableValue, "covers"));
            const std::optional<double> x = doubleOf(member(tableValue, "pos_x"));
            const std::optional<double> y = doubleOf(member(tableValue, "pos_y"));
            const std::optional<qint64> rotation = intOf(member(tableValue, "rotation_deg"));
            table.number = textOf(member(tableValue, "table_number"));
            const QString what = QStringLiteral("Table %1 : ").arg(index);
            // A positive id must belong to this establishment's stored plan and appear once in the
            // request. Id 0 skips both tests, so several new tables can be sent together.
            if (!id || *id < 0 || (*id > 0 && (!knownIds.contains(int(*id)) || savedIds.contains(int(*id)))))
                return call.reply->send(invalid(what + QStringLiteral("identifiant inconnu.")));
            if (!zone || !zoneIds.contains(int(*zone)))
                return call.reply->send(invalid(what + QStringLiteral("zone inconnue.")));
            if (table.number.isEmpty())
                return call.reply->send(invalid(what + QStringLiteral("numéro manquant.")));
            if (!covers || (*covers != 2 && *covers != 4 && *covers != 6 && *covers != 8 && *covers != 10))
                return call.reply->send(invalid(what + QStringLiteral("couverts invalides.")));
            // Both coordinates must be present and 0 is allowed; negative values are refused.
            if (!x || !y || *x < 0 || *y < 0)
                return call.reply->send(invalid(what + QStringLiteral("position invalide.")));
            // Any whole degree from 0 to 359 is accepted, so a full turn has to be sent as 0 and
            // not 360.
            if (!rotation || *rotation < 0 || *rotation > 359)
                return call.reply->send(invalid(what + QStringLiteral("rotation invalide.")));
            // With 12 as the highest id in use, two new tables get 13 and 14 in the order they
            // were sent. The editor learns these ids by reading the plan again, as the reply
            // carries only the revision.
            table.id = *id > 0 ? int(*id) : ++lastId;
            savedIds.insert(table.id);
            table.zoneId = int(*zone);
            table.covers = int(*covers);
            table.x = *x;
            table.y = *y;
            table.rotation = int(*rotation);
            const QSize size = defaultSize(table.covers);
            table.width = size.width();
            table.height = size.height();
            next.tables.append(table);
        }
        (*m_plans)[entreprise] = next;
        // The order id is 0 because the event concerns the plan as a whole and no single order.
        m_server.events().publishOrdersChanged(entreprise, 0, QStringLiteral("table_plan_save"));
        json::object out;
        out["revision"] = next.revision;
        call.reply->send(ok(done(std::move(out))));
    }

private:
    // Returns a reference, not a copy, so it must not be kept past a save or a reload of the
    // fixtures. An establishment without a plan gets the static empty one, and looking it up
    // doesn't add an entry to the map.
    const Plan &plan(int entreprise) const
    {
        static const Plan empty;
        const auto found = m_plans->find(entreprise);
        return found == m_plans->end() ? empty : found->second;
    }

    // The order of the form's order_id, seated at a table of the caller's establishment; else answers.
    StoredOrder *seatedOrder(const RouteCall &call) const
    {
        const int orderId = formId(call.request, "order_id");
        if (orderId < 1) {
            call.reply->send(invalid(QStringLiteral("Commande invalide.")));
            return nullptr;
        }
        // Looking the order up under the session's establishment keeps callers to their own
        // orders.
        StoredOrder *order = m_server.restaurant().order(call.session->entreprise, orderId);
        bool seated = false;
        if (order && holdsTable(*order)) {
            const QString number = textOf(member(order->json, "table_number"));
            // The number must still exist in the plan. If the editor has removed table 12, an
            // order seated at 12 is answered as not found, just like an unknown order.
            for (const PlanTable &table : plan(call.session->entreprise).tables)
                seated = seated || (!number.isEmpty() && table.number == number);
        }
        if (!seated) {
            call.reply->send(notFound(QStringLiteral("Commande introuvable.")));
            return nullptr;
        }
        return order;
    }

    // The common end of a successful order action: it announces the change, then answers with the
    // order's state. Call it once, after the order has been updated, since both the statuses and
    // the table number are read from the order here.
    void changed(const StoredOrder &order, const char *reason, const RouteCall &call) const
    {
        m_server.events().publishOrdersChanged(order.entreprise, order.id, QLatin1String(reason));
        json::object out;
        out["order_id"] = order.id;
        out["status"] = statusOf(order);
        out["status_preparation"] = preparationOf(order);
        out["table_number"] = jsonString(textOf(member(order.json, "table_number")));
        call.reply->send(ok(done(std::move(out))));
    }

    // A plain reference, so the server has to outlive this object.
    SandboxServer &m_server;
    // Shared with the fixture loader. The pointer stays the same and the map behind it is changed,
    // which is also why save can be const and still store a plan.
    std::shared_ptr<Plans> m_plans;
};

} // namespace

// Creates the one plan map, ties it to fixture loading and adds the routes to the server's
// adminAjax table; the RouteTable passed in is left unused.
void registerTablePlanRoutes(RouteTable &, SandboxServer &server)
{
    auto plans = std::make_shared<Plans>();
    // Loading has two steps: the plans are read and checked now, and the returned function puts
    // them in place when it is called. Until then the routes keep serving the old plans.
    server.addFixtures([plans](const QString &dir, const Restaurant &next) -> std::function<void()> {
        Plans read = readPlans(dir, next);
        // Assigns into the existing map so that the routes, which hold the same pointer, see the
        // new plans. Plans saved by the editor are replaced and their revisions return to those of
        // the fixture.
        return [plans, read = std::move(read)] { *plans = read; };
    });
    // Each handler below captures this shared pointer, which keeps the object alive after the
    // function returns.
    auto routes = std::make_shared<TablePlanRoutes>(server, plans);
    RouteTable &ajax = server.adminAjax();
    ajax.add("GET", QStringLiteral("ajax_table_plan_get.php"), RouteAccess::Session,
             [routes](const RouteCall &call) { routes->get(call); });
    ajax.add("POST", QStringLiteral("ajax_table_plan_mark_served.php"), RouteAccess::Session,
             [routes](const RouteCall &call) { routes->markServed(call); });
    ajax.add("POST", QStringLiteral("ajax_table_plan_mark_available.php"), RouteAccess::Session,
             [routes](const RouteCall &call) { routes->markAvailable(call); });
    ajax.add("POST", QStringLiteral("ajax_table_plan_open_order.php"), RouteAccess::Session,
             [routes](const RouteCall &call) { routes->openOrder(call); });
    ajax.add("POST", QStringLiteral("ajax_order_assign_table.php"), RouteAccess::Session,
             [routes](const RouteCall &call) { routes->assignTable(call); });
    ajax.add("POST", QStringLiteral("ajax_table_plan_save.php"), RouteAccess::Session,
             [routes](const RouteCall &call) { routes->save(call); });
}

} // namespace p4v::sandbox
