#pragma once
// The sandbox's dispatch board: the drivers of each establishment, which delivery order each
// one carries and in what order, the positions drivers reported, the coordinates the server
// knows for some orders, and the address book of the map provider's stand-in. Read from
// data/delivery.json at every load; assignments and positions live in memory only.

#include <map>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "sandbox/json_values.h"

namespace p4v::sandbox {

class Restaurant;
struct StoredOrder;

struct DeliveryDriver {
    int id = 0;
    int entreprise = 0;
    QString name;
    QString color;
    QString photoUrl;
};

struct DeliveryAssignment {
    int driverUserId = 0;
    int sortIndex = 0; // from 1; 0: no place yet
};

struct DeliveryPosition {
    int entreprise = 0;
    int driverUserId = 0;
    int orderId = 0;
    double lat = 0;
    double lng = 0;
    QDateTime recordedAt;
    // What a device reported with the position (the fixtures leave them at their defaults).
    double accuracy = 0;
    double speed = -1;
    double heading = -1;
    QString source;
};

struct MapPoint {
    double lat = 0;
    double lng = 0;
};

class DeliveryBoard : public QObject {
    Q_OBJECT
public:
    explicit DeliveryBoard(QObject *parent = nullptr);

    // What a load installs: read from dir's delivery.json and checked against the restaurant
    // (throws FixtureError). now is when the positions' ages count from.
    struct Fixtures {
        QList<DeliveryDriver> drivers;
        std::map<int, DeliveryAssignment> assignments;
        std::map<int, MapPoint> orderPoints;
        QList<DeliveryPosition> positions;
        QHash<QString, MapPoint> addresses;
    };
    static Fixtures read(const QString &dir, const Restaurant &next, const QDateTime &now);
    void install(Fixtures fixtures);

    // Orders on the map: the restaurant's own deliveries (del, dbr) waiting for a driver or on
    // their way (status 0, 2, 4, 6, 8).
    static bool isMapOrder(const StoredOrder &order);
    // The reply of "ajax_livraison_carte_live.php".
    json::object liveMap(const Restaurant &restaurant, int entreprise, const QDateTime &now) const;

    const DeliveryDriver *driver(int entreprise, int id) const;
    QList<DeliveryDriver> drivers(int entreprise) const;
    std::optional<DeliveryAssignment> assignment(int orderId) const;
    // Assigns (driver above 0, placed last of that driver's orders) or unassigns (0).
    void assign(int orderId, int driverUserId);
    // The driver's sequence: each order assigned to the driver at its place, from 1.
    void reorder(int driverUserId, const QList<int> &orderIds);
    void recordPosition(const DeliveryPosition &position);
    QList<DeliveryPosition> positions(int entreprise) const;
    // The address book of the geocoding stand-in: exact text first, then ignoring case.
    std::optional<MapPoint> addressPoint(const QString &address) const;

private:
    Fixtures m_data;
};

} // namespace p4v::sandbox
