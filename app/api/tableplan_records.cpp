/*
 * Builds the dining-room plan from the server's JSON and holds the size rules used to draw it. The
 * result parser reads tables and zones, and each table settles its covers first, then its size,
 * order and status. A table's status is therefore not always the server's: an order still waiting
 * for the kitchen replaces it.
 */
#include "api/tableplan_records.h"

#include "api/record_fields.h"
#include "core/readers.h"

namespace {

// Makes a missing key look like a JSON null, so callers can read on without a check. The null is
// static because a reference to it is returned; a found value is not copied and lives only as long
// as the given object.
const boost::json::value &field(const boost::json::object &json, std::string_view key)
{
    static const boost::json::value none;
    const boost::json::value *value = json.if_contains(key);
    return value ? *value : none;
}

// The kitchen has not taken the order yet and the table is not done with it: staff must act.
bool awaitsKitchen(const P4VTablePlanOrder &order, const P4VTablePlanStatus &status)
{
    if (order.statusPreparation == 1 || order.statusPreparation == 2)
        return false;
    for (const std::int64_t done : {3, 4, 5, 7, 8, 10}) {
        if (order.status == done)
            return false;
    }
    // The label is a second test beside the numbers: with preparation 0 and status 1, a label
    // whose key is "prete" still means no waiting.
    const QString key = p4vNormalizeTextKey(status.label);
    for (const char *finished : {"servie", "livree", "prete", "annulee"}) {
        if (key == QLatin1String(finished))
            return false;
    }
    return true;
}

} // namespace

P4VTablePlanZone P4VTablePlanZone::fromApiJson(const boost::json::object &json)
{
    return {p4vInt(field(json, "id")), p4vString(field(json, "name"))};
}

boost::json::object P4VTablePlanZone::toApiJson() const
{
    // The bytes need a named variable, since the string view below only points into them until the
    // JSON object has copied them.
    const QByteArray text = name.toUtf8();
    return {{"id", id}, {"name", boost::json::string_view(text.constData(), static_cast<std::size_t>(text.size()))}};
}

const QList<P4VTablePlanZone> &p4vDefaultTablePlanZones()
{
    // Id 0 matches the zone a table has by default, so tables without a zone belong here.
    static const QList<P4VTablePlanZone> zones{{0, QStringLiteral("Salle principale")}};
    return zones;
}

P4VTablePlanStatus P4VTablePlanStatus::fromApiJson(const boost::json::object &json)
{
    P4VTablePlanStatus out;
    out.label = p4vString(field(json, "label"), out.label);
    out.tone = p4vString(field(json, "tone"), out.tone).toLower();
    return out;
}

P4VTablePlanOrder P4VTablePlanOrder::fromApiJson(const boost::json::object &json)
{
    P4VTablePlanOrder out;
    out.id = p4vInt(field(json, "id"));
    out.badgeLabel = p4vString(field(json, "badge_label"));
    out.badgeHasCovers = p4vBool(field(json, "badge_has_covers"));
    out.status = p4vInt(field(json, "status"));
    out.statusPreparation = p4vInt(field(json, "status_preparation"));
    out.statusPaiement = p4vInt(field(json, "status_paiement"));
    return out;
}

std::int64_t p4vNormalizeTableCovers(std::int64_t covers)
{
    switch (covers) {
    case 2:
    case 4:
    case 6:
    case 8:
    case 10:
        return covers;
    default:
        // Other counts are not rounded to the nearest size: 5 and 12 both become 2.
        return 2;
    }
}

QSize p4vTablePlanDefaultSize(std::int64_t covers)
{
    switch (p4vNormalizeTableCovers(covers)) {
    case 4:
        return {80, 115};
    case 6:
        return {80, 130};
    case 8:
        return {80, 148};
    case 10:
        return {80, 163};
    default:
        return {80, 100};
    }
}

P4VTablePlanTable P4VTablePlanTable::fromApiJson(const boost::json::object &json)
{
    P4VTablePlanTable out;
    out.id = p4vInt(field(json, "id"));
    out.zoneId = p4vInt(field(json, "zone_id"));
    out.tableNumber = p4vString(field(json, "table_number"));
    out.covers = p4vNormalizeTableCovers(p4vInt(field(json, "covers"), 2));
    out.posX = p4vDouble(field(json, "pos_x"));
    out.posY = p4vDouble(field(json, "pos_y"));
    // The remainder of a negative number is negative in C++, hence the added turn: -90 gives 270,
    // and 450 gives 90.
    out.rotationDeg = ((p4vInt(field(json, "rotation_deg")) % 360) + 360) % 360;
    out.orderIndex = p4vInt(field(json, "order_index"));
    // Needs the normalized covers. Each side falls back on its own: 6 covers with only a width of
    // 90 gives 90 by 130.
    const QSize size = p4vTablePlanDefaultSize(out.covers);
    out.widthPx = p4vInt(field(json, "width_px"), size.width());
    out.heightPx = p4vInt(field(json, "height_px"), size.height());
    if (const boost::json::object *order = field(json, "order").if_object())
        out.order = P4VTablePlanOrder::fromApiJson(*order);
    out.status = P4VTablePlanStatus::fromApiJson(asMapStatic(field(json, "status")));
    // Must follow the reading of both order and status. Label and tone are replaced together; an
    // order with id 0 or less changes nothing.
    if (out.order && out.order->id > 0 && awaitsKitchen(*out.order, out.status))
        out.status = {QStringLiteral("en attente"), QStringLiteral("danger")};
    return out;
}

QSizeF P4VTablePlanTable::renderedSize() const
{
    const double width = static_cast<double>(std::max<std::int64_t>(widthPx, 1));
    const double height = static_cast<double>(std::max<std::int64_t>(heightPx, 1));
    // Only exact quarter turns swap: 80 by 130 at 90° becomes 130 by 80, but at 45° it stays as it
    // is.
    if (rotationDeg == 90 || rotationDeg == 270)
        return {height, width};
    return {width, height};
}

P4VTablePlanResult P4VTablePlanResult::fromApiJson(const boost::json::value &json)
{
    P4VTablePlanResult out;
    const boost::json::object &object = asMapStatic(json);
    out.tables = p4v::fields::list<P4VTablePlanTable>(object, "tables");
    QList<P4VTablePlanZone> zones = p4v::fields::list<P4VTablePlanZone>(object, "zones");
    // An empty list keeps the default zone, so the plan always has one.
    if (!zones.isEmpty())
        out.zones = std::move(zones);
    out.revision = p4vInt(field(object, "revision"));
    return out;
}
