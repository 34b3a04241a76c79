#pragma once
// The dispatch map's rules, without widgets: which orders a driver carries and in what order,
// one position per driver, coordinates kept across reloads, the orders still to geocode, the
// route jobs, the nearest-neighbour route guess, the sequence a drop produces, and what the
// map and the panel show of an order.

#include <cstdint>
#include <optional>

#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QSet>
#include <QString>
#include <QStringList>

#include "api/delivery_records.h"
#include "delivery/tile_map/web_mercator.h"

// Found addresses, by trimmed address text (exact match).
using P4VAddressCoords = QHash<QString, P4VGeoPoint>;

// The points of one driver's road: the driver's position, then at most 23 delivery points.
struct P4VRouteJob {
    QList<P4VGeoPoint> points;
    bool operator==(const P4VRouteJob &) const = default;
};

namespace p4v::dispatch {

inline constexpr int kMaxGeocodingPerPass = 60;
inline constexpr int kMaxRouteOrderPoints = 23;
inline constexpr double kMaxFitZoom = 14.0;

// "Text order": character codes compared from the left (case counts).
bool textBefore(const QString &a, const QString &b);

// The driver's orders in delivery order: positive sort indexes first, smaller first; then the
// orders without index; ties by reference. With 0: the orders whose driver is exactly 0.
QList<P4VDeliveryMapOrder> ordersForDriver(const QList<P4VDeliveryMapOrder> &orders, std::int64_t driverUserId);
// Orders without a driver (id below 1), by reference.
QList<P4VDeliveryMapOrder> unassignedOrders(const QList<P4VDeliveryMapOrder> &orders);
// One position per driver (else per order when the driver is unknown), the freshest; equal ages
// keep the first; in the order keys were first met. Positions without coordinates are skipped.
QList<P4VDeliveryMapLiveDriver> uniqueLiveDrivers(const QList<P4VDeliveryMapLiveDriver> &drivers);
// The freshest located position reported for the order; none for an id below 1.
std::optional<P4VDeliveryMapLiveDriver> latestDriverForOrderId(const QList<P4VDeliveryMapLiveDriver> &drivers,
                                                               std::int64_t orderId);
// The order's own delivery point when it has coordinates.
std::optional<P4VGeoPoint> deliveryPoint(const P4VDeliveryMapOrder &order);
// Where the map shows the order: its delivery point, else its freshest driver position.
std::optional<P4VGeoPoint> orderMapPoint(const P4VDeliveryMapOrder &order, const QList<P4VDeliveryMapLiveDriver> &drivers);

// The new orders with coordinates filled where they have none: from the current order of the
// same id when it had some, else from the address cache.
QList<P4VDeliveryMapOrder> mergeOrderCoordinates(const QList<P4VDeliveryMapOrder> &current,
                                                 const QList<P4VDeliveryMapOrder> &incoming,
                                                 const P4VAddressCoords &cache);
// Orders to geocode: without coordinates, with an address that is neither blank nor "0"; the
// first 60.
QList<P4VDeliveryMapOrder> geocodingCandidates(const QList<P4VDeliveryMapOrder> &orders);
// Writes a found point into the first order of that id when it still has no coordinates; true
// when it did.
bool applyFoundPoint(QList<P4VDeliveryMapOrder> &orders, std::int64_t orderId, const P4VGeoPoint &point);

// One job per located driver with at least one located order (see P4VRouteJob).
QList<P4VRouteJob> buildRouteJobs(const QList<P4VDeliveryMapOrder> &orders, const QList<P4VDeliveryMapLiveDriver> &drivers);

// Nearest-neighbour sequence of the driver's orders from the driver's live position (else the
// first located order); orders without a point keep their place at the end.
QList<std::int64_t> guessFastestOrderIds(const QList<P4VDeliveryMapOrder> &orders,
                                         const QList<P4VDeliveryMapLiveDriver> &drivers, std::int64_t driverUserId);
// The target driver's sequence once the order is dropped at the index (clamped): the driver's
// other order ids in delivery order with the order inserted.
QList<std::int64_t> moveTargetSequence(const QList<P4VDeliveryMapOrder> &orders, std::int64_t orderId,
                                       std::int64_t targetDriverUserId, qsizetype insertIndex);
// The order after a successful assignment to the driver (0: unassigned), the pool giving the
// driver's name and colour.
P4VDeliveryMapOrder assignedCopy(const P4VDeliveryMapOrder &order, std::int64_t driverUserId,
                                 const QList<P4VDeliveryMapDriverUser> &pool);

// The live loop reloads on these event names (trimmed, any case).
bool eventTriggersRefresh(const QString &name);

// ---- What the screen shows
// The points the camera frames: order map points in list order, then located drivers.
QList<P4VGeoPoint> visibleMapPoints(const QList<P4VDeliveryMapOrder> &orders, const QList<P4VDeliveryMapLiveDriver> &drivers);
// "count;lat,lng;…" with 5 decimals.
QString fitSignature(const QList<P4VGeoPoint> &points);
// The camera when the map is made: the mean of the marker points (else Paris), zoom 11 with two
// points or more, else 13.
P4VMapCamera initialCamera(const QList<P4VGeoPoint> &markerPoints);
// The fit's margins for a screen width (logical; 0 or less: unknown).
QMarginsF mapFitPadding(bool panelCollapsed, bool phone, double screenWidth);
// The panel's width for the width available to the page.
double panelWidth(double availableWidth, bool phone);
// Lines of a marker's tooltip joined by line breaks.
QString orderTooltipText(const P4VDeliveryMapOrder &order);
// The chip's lines: "#reference", then customer (else address), then the address when both exist.
QStringList orderChipLines(const P4VDeliveryMapOrder &order);
// A section title: the driver's name, else "Livreur " and the id.
QString driverTitle(const P4VDeliveryMapDriverUser &driver);
// The pool sorted by name (text order).
QList<P4VDeliveryMapDriverUser> sortedPool(const QList<P4VDeliveryMapDriverUser> &pool);
// The avatar's letter: the first character of the trimmed name upper-cased, else "L".
QString avatarLetter(const QString &name);

} // namespace p4v::dispatch
