/*
 * Turns the server's JSON for the delivery map into plain value records.
 * P4VDeliveryMapResult::fromApiJson takes the root value and reads three lists from it, one per
 * record type, and each record type fills itself key by key through the helpers field and text.
 * Those helpers hand a missing key to the readers as JSON null, so the reader called on a key
 * decides what an absent value becomes. Whether a position can be used is decided later, through
 * hasCoordinates.
 */
#include "api/delivery_records.h"

#include <cmath>

#include <QStringList>

#include "api/record_fields.h"
#include "core/readers.h"

namespace {

// The static null gives a missing key something lasting to refer to. A reference to a found value
// lives only as long as json does.
const boost::json::value &field(const boost::json::object &json, std::string_view key)
{
    static const boost::json::value none;
    const boost::json::value *value = json.if_contains(key);
    return value ? *value : none;
}

QString text(const boost::json::object &json, std::string_view key)
{
    return p4vString(field(json, key));
}

// NaN compares false, so it counts as unknown too.
bool knownCoordinates(double lat, double lng)
{
    // Both numbers must be away from zero: 48.85 and 0.0 is unknown, 48.85 and 2.35 is known.
    return std::fabs(lat) > 0.000001 && std::fabs(lng) > 0.000001;
}

} // namespace

P4VDeliveryMapOrder P4VDeliveryMapOrder::fromApiJson(const boost::json::object &json)
{
    P4VDeliveryMapOrder out;
    // The value of "id" is read first and passed as the fallback for "order_id".
    out.id = p4vInt(field(json, "order_id"), p4vInt(field(json, "id")));
    out.reference = text(json, "reference");
    out.status = p4vInt(field(json, "status"));
    out.customer = text(json, "customer");
    out.phone = text(json, "phone");
    out.pinCode = p4vNormalizeZip(text(json, "pin_code"));
    out.address = text(json, "address");
    // Without an address, one is built from zip and city: "75011" and "Paris" give "75011 Paris",
    // a city alone gives "Paris", and neither leaves the address empty.
    if (out.address.isEmpty()) {
        QStringList parts;
        const QString zip = p4vNormalizeZip(text(json, "zip"));
        const QString city = text(json, "city");
        if (!p4vTrim(zip).isEmpty())
            parts << zip;
        if (!city.isEmpty())
            parts << city;
        out.address = p4vTrim(parts.join(QLatin1Char(' ')));
    }
    out.deliveryInstructions = text(json, "delivery_instructions");
    // Stored as read, with no range check; ask hasCoordinates before placing the order on a map.
    out.deliveryLat = p4vDouble(field(json, "delivery_lat"));
    out.deliveryLng = p4vDouble(field(json, "delivery_lng"));
    // The assigned_ and driver_ groups are read independently, and nothing here makes them agree.
    out.assignedDriverUserId = p4vInt(field(json, "assigned_driver_user_id"));
    out.assignedSortIndex = p4vInt(field(json, "assigned_sort_index"));
    out.assignedDriverName = text(json, "assigned_driver_name");
    out.assignedDriverColor = text(json, "assigned_driver_color");
    out.driverUserId = p4vInt(field(json, "driver_user_id"));
    out.driverName = text(json, "driver_name");
    out.driverPhotoUrl = text(json, "driver_photo_url");
    out.driverColor = text(json, "driver_color");
    out.driverRecordedAt = text(json, "driver_recorded_at");
    out.driverAgeSeconds = p4vInt(field(json, "driver_age_seconds"));
    return out;
}

bool P4VDeliveryMapOrder::hasCoordinates() const
{
    return knownCoordinates(deliveryLat, deliveryLng);
}

P4VDeliveryMapLiveDriver P4VDeliveryMapLiveDriver::fromApiJson(const boost::json::object &json)
{
    P4VDeliveryMapLiveDriver out;
    out.orderId = p4vInt(field(json, "order_id"));
    out.driverUserId = p4vInt(field(json, "driver_user_id"));
    out.driverName = text(json, "driver_name");
    out.driverPhotoUrl = text(json, "driver_photo_url");
    out.driverColor = text(json, "driver_color");
    out.lat = p4vDouble(field(json, "lat"));
    out.lng = p4vDouble(field(json, "lng"));
    out.ageSeconds = p4vInt(field(json, "age_seconds"));
    return out;
}

bool P4VDeliveryMapLiveDriver::hasCoordinates() const
{
    return knownCoordinates(lat, lng);
}

P4VDeliveryMapDriverUser P4VDeliveryMapDriverUser::fromApiJson(const boost::json::object &json)
{
    P4VDeliveryMapDriverUser out;
    out.driverUserId = p4vInt(field(json, "driver_user_id"), p4vInt(field(json, "id")));
    out.driverName = text(json, "driver_name");
    out.driverPhotoUrl = text(json, "driver_photo_url");
    out.driverColor = text(json, "driver_color");
    return out;
}

P4VDeliveryMapResult P4VDeliveryMapResult::fromApiJson(const boost::json::value &json)
{
    // A reference into the root value, so json must stay alive until the three lists are built.
    const boost::json::object &object = asMapStatic(json);
    P4VDeliveryMapResult out;
    out.orders = p4v::fields::list<P4VDeliveryMapOrder>(object, "orders");
    out.drivers = p4v::fields::list<P4VDeliveryMapLiveDriver>(object, "drivers");
    out.driversPool = p4v::fields::list<P4VDeliveryMapDriverUser>(object, "drivers_pool");
    return out;
}
