#pragma once
// The preparation zone this device shows in the kitchen, kept per establishment in the
// preferences. The kitchen list requests send it; the kitchen screens choose it.

#include <cstdint>

#include <QString>

class P4VMobileApiClient;

// One kitchen preparation zone, as the printers and the kitchen's zone choice name it.
struct PreparationZone {
    std::int64_t id = 0;
    QString name;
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
};
