/*
 * Turns decoded JSON replies into the order list, its headline figures and the kitchen's line
 * changes. The overloads taking a json::value pass through asMapStatic and then share the object
 * overload's reading. P4VOrdersResult::fromApiJson drives the rest: it reads the common part, then
 * the figures or the kitchen part depending on the reply kind. One now is handed down to every
 * change, so the expiry times of a reply are measured from the same instant.
 */
#include "api/orders_result.h"

#include <boost/json/value.hpp>

#include "api/record_fields.h"
#include "core/readers.h"

using namespace p4v;
namespace json = boost::json;

PreparationLineChange PreparationLineChange::fromJson(const json::value &json, const QDateTime &now)
{
    return fromJson(asMapStatic(json), now);
}

PreparationLineChange PreparationLineChange::fromJson(const json::object &json, const QDateTime &now)
{
    PreparationLineChange change;
    // With now at 12:00:00 and remaining_ms 30000, the change expires at 12:00:30.
    change.id = fields::integer(json, {"id"});
    const json::value *action = fields::find(json, "action");
    // Only the exact string "remove" marks a removal; a missing action, another type or other
    // casing counts as an addition.
    change.isRemoval = action && action->is_string() && action->get_string() == "remove";
    change.expiresAt = now.addMSecs(fields::integer(json, {"remaining_ms"}));

    // The line as the kitchen shows it: the change's own line id, options by label only.
    json::object line;
    // When item is missing or not an object, line stays empty and the item is still built, from
    // the two keys set below.
    if (const json::value *item = fields::find(json, "item"); item && item->is_object())
        line = item->get_object();
    const json::value *productId = fields::find(json, "product_id");
    // Replaces any product_id the item brought along, with null when the change has none.
    line["product_id"] = productId ? *productId : json::value(nullptr);
    json::array options;
    // The new array is built apart because the loop reads line's own options; they may be replaced
    // only once it is done. An option {"label": "Sans sel", "id": 4} becomes {"value": "Sans
    // sel"}.
    fields::forEachObject(line, "options", [&options](const json::object &option) {
        const json::value *label = option.if_contains("label");
        const QString text = label ? p4vString(*label) : QString();
        options.push_back(json::object{{"value", text.toStdString()}});
    });
    line["options"] = std::move(options);
    change.item = OrderLineItem::fromApiJson(line);
    return change;
}

P4VOrdersStat P4VOrdersStat::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

P4VOrdersStat P4VOrdersStat::fromApiJson(const json::object &json)
{
    P4VOrdersStat stat;
    stat.value = fields::real(json, {"value"});
    // The member's initial value serves as the fallback, and the result is lower-cased, so "UP"
    // compares equal to "up".
    stat.trendClass = fields::text(json, {"trend_class"}, stat.trendClass).toLower();
    stat.trendPct = fields::text(json, {"trend_pct"}, stat.trendPct);
    return stat;
}

P4VOrdersStats P4VOrdersStats::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

P4VOrdersStats P4VOrdersStats::fromApiJson(const json::object &json)
{
    P4VOrdersStats stats;
    bool anyFigure = false;
    // Besides returning the figure, this records that an object was found; anything else yields
    // the default figure.
    auto figure = [&json, &anyFigure](std::string_view key) {
        const json::value *value = fields::find(json, key);
        if (value && value->is_object()) {
            anyFigure = true;
            return P4VOrdersStat::fromApiJson(value->get_object());
        }
        return P4VOrdersStat{};
    };
    stats.sales = figure("sales");
    stats.orders = figure("orders");
    stats.preparation = figure("preparation");
    stats.cancellation = figure("cancellation");
    // One figure object is enough, even if its value is 0; this tells real zeros from a reply
    // without figures.
    stats.hasData = !json.empty() && anyFigure;
    return stats;
}

P4VOrdersResult P4VOrdersResult::fromApiJson(const json::value &reply, P4VOrdersReplyKind kind,
                                             const QDateTime &now)
{
    const json::object &json = asMapStatic(reply);
    P4VOrdersResult result;
    result.orders = fields::list<Order>(json, "orders");
    result.startSql = fields::text(json, {"start_sql"});
    result.endSql = fields::text(json, {"end_sql"});
    result.dbtService = fields::text(json, {"dbt_service"}, result.dbtService);
    result.prepNormalSeconds = fields::integer(json, {"prep_normal_seconds"}, result.prepNormalSeconds);
    result.prepLateSeconds = fields::integer(json, {"prep_late_seconds"}, result.prepLateSeconds);
    if (kind == P4VOrdersReplyKind::Orders) {
        if (const json::value *stats = fields::find(json, "stats"))
            result.stats = P4VOrdersStats::fromApiJson(*stats);
    }
    // Other kinds stop here, leaving the zone at 0 and both maps empty.
    if (kind != P4VOrdersReplyKind::Preparation)
        return result;

    result.preparationZoneId = fields::integer(json, {"preparation_zone_id"});
    fields::forEachObject(json, "orders", [&result, &now](const json::object &order) {
        const std::int64_t orderId = fields::integer(order, {"id"});
        if (const json::array *changes = fields::array(order, "preparation_changes")) {
            QList<PreparationLineChange> list;
            for (const json::value &change : *changes) {
                if (const json::object *element = change.if_object())
                    list.append(PreparationLineChange::fromJson(*element, now));
            }
            // An empty array still gets an entry, unlike a missing one. If an order id occurs
            // twice, the later list replaces the earlier.
            result.preparationChanges.insert(orderId, list);
        }
        if (const json::array *lineIds = fields::array(order, "preparation_line_ids")) {
            // Every element counts, an unreadable one as 0.
            QSet<std::int64_t> ids;
            // Duplicates collapse: [7, 7, 9] gives {7, 9}.
            for (const json::value &lineId : *lineIds)
                ids.insert(p4vInt(lineId));
            result.preparationLineIds.insert(orderId, ids);
        }
    });
    return result;
}
