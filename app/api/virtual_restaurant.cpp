/*
 * Reads the delivery-platform stores and the connection error from the server's JSON, accepting
 * several key names for the same fact and reducing the platform to two known values.
 */
#include "api/virtual_restaurant.h"

#include "api/record_fields.h"
#include "core/readers.h"

namespace fields = p4v::fields;

P4VVirtualRestaurant P4VVirtualRestaurant::fromApiJson(const boost::json::object &json)
{
    P4VVirtualRestaurant out;
    out.id = fields::integer(json, {"id"});
    out.brandUuid = fields::text(json, {"uuid", "uuid_restaurant_uber", "brand_uuid"});
    const QString platform = fields::text(json, {"platform", "marque", "type"}, QStringLiteral("uber")).toLower();
    // Any text containing "deliveroo" counts as that platform, so "Deliveroo FR" matches;
    // everything else becomes "uber", even an unknown name.
    out.platform = platform.contains(QLatin1String("deliveroo")) ? QStringLiteral("deliveroo") : QStringLiteral("uber");
    out.name = fields::text(json, {"name", "nom", "uuid_restaurant_name", "restaurant_name"});
    out.statusLabel = fields::text(json, {"status_label", "status"}, out.statusLabel);
    out.action = fields::text(json, {"action"}).toLower();
    out.apiError = fields::text(json, {"api_error"});
    return out;
}

P4VVirtualRestaurantsStatus P4VVirtualRestaurantsStatus::fromApiJson(const boost::json::object &json)
{
    P4VVirtualRestaurantsStatus out;
    // Without "items" the list stays empty, but the token error is still read, so a failed
    // connection can be reported without stores.
    if (const boost::json::value *items = json.if_contains("items")) {
        for (const boost::json::object &item : p4vMapList(*items))
            out.items.append(P4VVirtualRestaurant::fromApiJson(item));
    }
    out.tokenError = fields::text(json, {"token_error"});
    return out;
}
