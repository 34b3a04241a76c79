#pragma once
// The establishment's kitchen preparation zones, and the zone this device shows in the kitchen,
// kept per establishment in the preferences. The kitchen list requests send it; the kitchen
// screens choose it.

#include <cstdint>

#include <boost/json/fwd.hpp>
#include <QList>
#include <QString>

class P4VMobileApiClient;

// One kitchen preparation zone of the establishment.
struct PreparationZone {
    std::int64_t id = 0;
    QString name;

    static PreparationZone fromApiJson(const boost::json::object &json);
    bool operator==(const PreparationZone &) const = default;
};

// The `zones` of the reply, in its order, keeping those with an id above 0 and a name.
QList<PreparationZone> p4vPreparationZonesFromReply(const boost::json::object &reply);

class PreparationZonesClient {
public:
    // "p4v_preparation_zone_" followed by the establishment id.
    static QString preferenceKey(int entreprise);
    // The stored zone of the client's establishment, 0 when none is stored.
    static std::int64_t devicePreparationZone(const P4VMobileApiClient &client);
    static std::int64_t devicePreparationZone(int entreprise);
    // A zone of 0 or less forgets the choice.
    static void setDevicePreparationZone(int entreprise, std::int64_t zone);
};
