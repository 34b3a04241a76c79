#pragma once
// The kitchen's preparation zones of an establishment, and the zone this device shows, kept per
// establishment in the preferences. The kitchen list requests send it; the kitchen screens choose it.

#include <cstdint>

#include <boost/json/fwd.hpp>
#include <QList>
#include <QString>

class P4VMobileApiClient;

// One named part of the kitchen.
struct PreparationZone {
    std::int64_t id = 0;
    QString name;

    // The zones of a reply's list: object items with an id above 0 and a name, in the server's order.
    static QList<PreparationZone> fromPayload(const boost::json::value &value);
    // The stored zone when the list holds it, else the first zone's id, else 0.
    static std::int64_t deviceSelection(const QList<PreparationZone> &zones, std::int64_t storedId);
    bool operator==(const PreparationZone &) const = default;
};

class PreparationZonesClient {
public:
    // "p4v_preparation_zone_" followed by the establishment id.
    static QString preferenceKey(int entreprise);
    // The stored zone of the client's establishment, 0 when none is stored.
    static std::int64_t devicePreparationZone(const P4VMobileApiClient &client);
    static std::int64_t devicePreparationZone(int entreprise);
    // A zone of 0 or less forgets the choice.
    static void setDevicePreparationZone(int entreprise, std::int64_t zone);
    // Keeps the zone chosen on this device for the client's establishment; false when the
    // preferences could not be written.
    static bool assignDevicePreparationZone(const P4VMobileApiClient &client, std::int64_t zone);
};
