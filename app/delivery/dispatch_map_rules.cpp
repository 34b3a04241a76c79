/*
 * Pure functions that turn lists of orders, live driver positions and pool drivers into sequences,
 * points, route jobs and display text. They share no state and work on their arguments, and only
 * applyFoundPoint changes a list in place. Two of them carry most of the rest: ordersForDriver
 * fixes the delivery order behind routes, the fastest-route guess and drops, and uniqueLiveDrivers
 * reduces the positions behind routes, the guess and the framed points. Sorting is stable
 * throughout, so equal items keep their incoming order and the same input gives the same result.
 */
#include "delivery/dispatch_map_rules.h"

#include <algorithm>
#include <limits>

#include "core/readers.h"

namespace p4v::dispatch {

namespace {

// Strict ordering for std::stable_sort. Zero and negative indexes both count as "no index" and
// rank equally, so indexes 2, 0, 1 sort as 1, 2, 0. The reference decides only between equal
// positive indexes or between two orders without an index.
bool deliveryBefore(const P4VDeliveryMapOrder &a, const P4VDeliveryMapOrder &b)
{
    const std::int64_t ia = a.assignedSortIndex;
    const std::int64_t ib = b.assignedSortIndex;
    if (ia > 0 && ib > 0 && ia != ib)
        return ia < ib;
    if (ia > 0 && ib <= 0)
        return true;
    if (ib > 0 && ia <= 0)
        return false;
    return textBefore(a.reference, b.reference);
}

// The prefix keeps user 7 ("u:7") and order 7 ("o:7") from colliding in one hash. A position with
// neither id gives an empty key, which uniqueLiveDrivers drops.
QString liveKey(const P4VDeliveryMapLiveDriver &driver)
{
    if (driver.driverUserId >= 1)
        return QStringLiteral("u:") + QString::number(driver.driverUserId);
    if (driver.orderId >= 1)
        return QStringLiteral("o:") + QString::number(driver.orderId);
    return {};
}

// Fixed decimals make points that round alike compare equal as text: 48.8566 and 2.3522 give
// "48.856600,2.352200".
QString sixDecimals(const P4VGeoPoint &point)
{
    return QString::number(point.latitude, 'f', 6) + QLatin1Char(',') + QString::number(point.longitude, 'f', 6);
}

// Works on raw degrees and skips the square root, which would not change which candidate is
// nearest. The result is for comparison only, not a length.
double squaredDistance(const P4VGeoPoint &a, const P4VGeoPoint &b)
{
    const double dLat = a.latitude - b.latitude;
    const double dLng = a.longitude - b.longitude;
    return dLat * dLat + dLng * dLng;
}

QList<std::int64_t> positiveIds(const QList<P4VDeliveryMapOrder> &orders)
{
    QList<std::int64_t> ids;
    for (const P4VDeliveryMapOrder &order : orders) {
        if (order.id > 0)
            ids.append(order.id);
    }
    return ids;
}

} // namespace

// Compares UTF-16 code units without locale rules, so "Z" comes before "a" and "10" before "9".
bool textBefore(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

QList<P4VDeliveryMapOrder> ordersForDriver(const QList<P4VDeliveryMapOrder> &orders, std::int64_t driverUserId)
{
    QList<P4VDeliveryMapOrder> out;
    for (const P4VDeliveryMapOrder &order : orders) {
        if (order.assignedDriverUserId == driverUserId)
            out.append(order);
    }
    std::stable_sort(out.begin(), out.end(), deliveryBefore);
    return out;
}

// Negative driver ids count as unassigned here too, whereas ordersForDriver with 0 matches exactly
// 0. The sort index is ignored.
QList<P4VDeliveryMapOrder> unassignedOrders(const QList<P4VDeliveryMapOrder> &orders)
{
    QList<P4VDeliveryMapOrder> out;
    for (const P4VDeliveryMapOrder &order : orders) {
        if (order.assignedDriverUserId < 1)
            out.append(order);
    }
    std::stable_sort(out.begin(), out.end(), [](const P4VDeliveryMapOrder &a, const P4VDeliveryMapOrder &b) {
        return textBefore(a.reference, b.reference);
    });
    return out;
}

QList<P4VDeliveryMapLiveDriver> uniqueLiveDrivers(const QList<P4VDeliveryMapLiveDriver> &drivers)
{
    QList<P4VDeliveryMapLiveDriver> out;
    // Maps each key to its index in out. The indexes stay valid because out only grows at the end
    // and replacements happen in place.
    QHash<QString, qsizetype> placeOf;
    for (const P4VDeliveryMapLiveDriver &driver : drivers) {
        if (!driver.hasCoordinates())
            continue;
        const QString key = liveKey(driver);
        if (key.isEmpty())
            continue;
        const auto found = placeOf.constFind(key);
        // A fresher position takes over the slot of the older one. Driver 3 at 40 s, driver 5 at
        // 10 s, then driver 3 at 5 s gives driver 3 (5 s), driver 5 (10 s). The strict comparison
        // keeps the first of two equal ages.
        if (found == placeOf.constEnd()) {
            placeOf.insert(key, out.size());
            out.append(driver);
        } else if (driver.ageSeconds < out.at(*found).ageSeconds) {
            out[*found] = driver;
        }
    }
    return out;
}

// Searches the full list rather than the result of uniqueLiveDrivers: that keeps one entry per
// driver, so a driver's older entry naming this order could already be gone.
std::optional<P4VDeliveryMapLiveDriver> latestDriverForOrderId(const QList<P4VDeliveryMapLiveDriver> &drivers,
                                                               std::int64_t orderId)
{
    if (orderId < 1)
        return std::nullopt;
    std::optional<P4VDeliveryMapLiveDriver> best;
    for (const P4VDeliveryMapLiveDriver &driver : drivers) {
        if (driver.orderId != orderId || !driver.hasCoordinates())
            continue;
        if (!best || driver.ageSeconds < best->ageSeconds)
            best = driver;
    }
    return best;
}

std::optional<P4VGeoPoint> deliveryPoint(const P4VDeliveryMapOrder &order)
{
    if (!order.hasCoordinates())
        return std::nullopt;
    return P4VGeoPoint{order.deliveryLat, order.deliveryLng};
}

std::optional<P4VGeoPoint> orderMapPoint(const P4VDeliveryMapOrder &order, const QList<P4VDeliveryMapLiveDriver> &drivers)
{
    if (std::optional<P4VGeoPoint> own = deliveryPoint(order))
        return own;
    if (std::optional<P4VDeliveryMapLiveDriver> driver = latestDriverForOrderId(drivers, order.id))
        return P4VGeoPoint{driver->lat, driver->lng};
    return std::nullopt;
}

QList<P4VDeliveryMapOrder> mergeOrderCoordinates(const QList<P4VDeliveryMapOrder> &current,
                                                 const QList<P4VDeliveryMapOrder> &incoming,
                                                 const P4VAddressCoords &cache)
{
    if (incoming.isEmpty())
        return incoming;
    // Holds pointers into current, which must stay unchanged while the merge runs. If an id occurs
    // twice, the later entry wins.
    QHash<std::int64_t, const P4VDeliveryMapOrder *> byId;
    byId.reserve(current.size());
    for (const P4VDeliveryMapOrder &order : current)
        byId.insert(order.id, &order);
    QList<P4VDeliveryMapOrder> out;
    out.reserve(incoming.size());
    for (const P4VDeliveryMapOrder &order : incoming) {
        if (order.hasCoordinates()) {
            out.append(order);
            continue;
        }
        P4VDeliveryMapOrder merged = order;
        // An incoming order with its own coordinates never gets here, so fresh server data beats
        // remembered data. The previous order is tried before the cache, and an order found in
        // neither is still passed on, without coordinates. The cache key is the trimmed address,
        // so entries must be stored trimmed to be found.
        if (const P4VDeliveryMapOrder *previous = byId.value(order.id); previous && previous->hasCoordinates()) {
            merged.deliveryLat = previous->deliveryLat;
            merged.deliveryLng = previous->deliveryLng;
        } else if (const auto cached = cache.constFind(p4vTrim(order.address)); cached != cache.constEnd()) {
            merged.deliveryLat = cached->latitude;
            merged.deliveryLng = cached->longitude;
        }
        out.append(std::move(merged));
    }
    return out;
}

QList<P4VDeliveryMapOrder> geocodingCandidates(const QList<P4VDeliveryMapOrder> &orders)
{
    QList<P4VDeliveryMapOrder> out;
    for (const P4VDeliveryMapOrder &order : orders) {
        // The cap counts accepted orders, not inspected ones: located orders and blank addresses
        // do not use up the pass.
        if (out.size() >= kMaxGeocodingPerPass)
            break;
        if (order.hasCoordinates())
            continue;
        const QString address = p4vTrim(order.address);
        if (address.isEmpty() || address == QLatin1String("0"))
            continue;
        out.append(order);
    }
    return out;
}

bool applyFoundPoint(QList<P4VDeliveryMapOrder> &orders, std::int64_t orderId, const P4VGeoPoint &point)
{
    for (P4VDeliveryMapOrder &order : orders) {
        if (order.id != orderId)
            continue;
        // Coordinates that arrived while the lookup was under way are kept. The search ends at the
        // first matching id either way.
        if (order.hasCoordinates())
            return false;
        order.deliveryLat = point.latitude;
        order.deliveryLng = point.longitude;
        return true;
    }
    return false;
}

QList<P4VRouteJob> buildRouteJobs(const QList<P4VDeliveryMapOrder> &orders, const QList<P4VDeliveryMapLiveDriver> &drivers)
{
    QList<P4VRouteJob> jobs;
    for (const P4VDeliveryMapLiveDriver &driver : uniqueLiveDrivers(drivers)) {
        QList<P4VDeliveryMapOrder> carried;
        // A known driver gets all assigned orders in delivery order. An entry known only by its
        // order gets that order, whoever it is assigned to.
        if (driver.driverUserId >= 1) {
            carried = ordersForDriver(orders, driver.driverUserId);
        } else if (driver.orderId >= 1) {
            for (const P4VDeliveryMapOrder &order : orders) {
                if (order.id == driver.orderId)
                    carried.append(order);
            }
        }
        QList<P4VGeoPoint> stops;
        QSet<QString> seen;
        for (const P4VDeliveryMapOrder &order : std::as_const(carried)) {
            const std::optional<P4VGeoPoint> point = deliveryPoint(order);
            if (!point)
                continue;
            // Drops repeated stops anywhere in the sequence, not just neighbours: points A, B, A
            // become A, B. The first occurrence sets the place in the route.
            const QString key = sixDecimals(*point);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            stops.append(*point);
        }
        if (stops.isEmpty())
            continue;
        P4VRouteJob job;
        job.points.append(P4VGeoPoint{driver.lat, driver.lng});
        // The cut comes after duplicates are removed, so it keeps the first 23 distinct stops.
        // With the driver's position a job holds 2 to 24 points.
        job.points.append(stops.mid(0, kMaxRouteOrderPoints));
        jobs.append(std::move(job));
    }
    return jobs;
}

// Greedy search: from the current point it takes the nearest remaining order, moves there and
// repeats. With the driver at (0, 0) and orders 1, 2, 3 at longitudes 3, 1, 2 on the same
// latitude, the result is 2, 3, 1. It is a quick estimate and need not be the shortest overall
// route.
QList<std::int64_t> guessFastestOrderIds(const QList<P4VDeliveryMapOrder> &orders,
                                         const QList<P4VDeliveryMapLiveDriver> &drivers, std::int64_t driverUserId)
{
    const QList<P4VDeliveryMapOrder> sequence = ordersForDriver(orders, driverUserId);
    if (sequence.isEmpty())
        return {};
    struct Located {
        std::int64_t id;
        P4VGeoPoint point;
    };
    QList<Located> remaining;
    for (const P4VDeliveryMapOrder &order : sequence) {
        if (const std::optional<P4VGeoPoint> point = deliveryPoint(order))
            remaining.append(Located{order.id, *point});
    }
    // The fallback sequence, also used below to add the orders the search could not place. With
    // fewer than two located orders there is nothing to reorder.
    const QList<std::int64_t> unchanged = positiveIds(sequence);
    if (remaining.size() < 2)
        return unchanged;
    // Without a live position for the driver the search starts at the first located order, which
    // is then taken first at distance zero.
    P4VGeoPoint current = remaining.first().point;
    for (const P4VDeliveryMapLiveDriver &driver : uniqueLiveDrivers(drivers)) {
        if (driver.driverUserId == driverUserId) {
            current = P4VGeoPoint{driver.lat, driver.lng};
            break;
        }
    }
    QList<std::int64_t> result;
    while (!remaining.isEmpty()) {
        // Index 0 is a valid default, so takeAt removes one entry per round and the loop ends even
        // if no distance compares below infinity, as with NaN. On a tie the order earlier in the
        // delivery sequence wins.
        qsizetype nearest = 0;
        double best = std::numeric_limits<double>::infinity();
        for (qsizetype i = 0; i < remaining.size(); ++i) {
            const double distance = squaredDistance(current, remaining.at(i).point);
            if (distance < best) {
                best = distance;
                nearest = i;
            }
        }
        const Located taken = remaining.takeAt(nearest);
        if (taken.id > 0 && !result.contains(taken.id))
            result.append(taken.id);
        current = taken.point;
    }
    if (result.isEmpty())
        return unchanged;
    // Orders without a point follow here in their delivery order, so every positive id of the
    // driver appears in the result.
    for (const std::int64_t id : unchanged) {
        if (!result.contains(id))
            result.append(id);
    }
    return result;
}

QList<std::int64_t> moveTargetSequence(const QList<P4VDeliveryMapOrder> &orders, std::int64_t orderId,
                                       std::int64_t targetDriverUserId, qsizetype insertIndex)
{
    QList<std::int64_t> ids;
    for (const P4VDeliveryMapOrder &order : ordersForDriver(orders, targetDriverUserId)) {
        if (order.id >= 1 && order.id != orderId)
            ids.append(order.id);
    }
    // The index counts places in the list without the moved order. For 4, 7, 9, dropping 9 at
    // index 1 leaves 4, 7 and gives 4, 9, 7; index 5 is clamped to 2 and appends.
    ids.insert(std::clamp<qsizetype>(insertIndex, 0, ids.size()), orderId);
    return ids;
}

P4VDeliveryMapOrder assignedCopy(const P4VDeliveryMapOrder &order, std::int64_t driverUserId,
                                 const QList<P4VDeliveryMapDriverUser> &pool)
{
    P4VDeliveryMapOrder copy = order;
    // The old index belonged to the previous sequence. At 0 the order sorts behind the new
    // driver's indexed orders.
    copy.assignedSortIndex = 0;
    if (driverUserId <= 0) {
        copy.assignedDriverUserId = 0;
        copy.assignedDriverName.clear();
        copy.assignedDriverColor.clear();
        return copy;
    }
    copy.assignedDriverUserId = driverUserId;
    for (const P4VDeliveryMapDriverUser &driver : pool) {
        if (driver.driverUserId == driverUserId) {
            copy.assignedDriverName = driver.driverName;
            copy.assignedDriverColor = driver.driverColor;
            break;
        }
    }
    return copy;
}

bool eventTriggersRefresh(const QString &name)
{
    const QString key = p4vTrim(name).toLower();
    return key == QLatin1String("orders_changed") || key == QLatin1String("snapshot") || key == QLatin1String("hello");
}

// Repeated points are kept: an order shown at its driver's position adds that point, and the
// driver adds it again.
QList<P4VGeoPoint> visibleMapPoints(const QList<P4VDeliveryMapOrder> &orders, const QList<P4VDeliveryMapLiveDriver> &drivers)
{
    QList<P4VGeoPoint> points;
    for (const P4VDeliveryMapOrder &order : orders) {
        if (const std::optional<P4VGeoPoint> point = orderMapPoint(order, drivers))
            points.append(*point);
    }
    for (const P4VDeliveryMapLiveDriver &driver : uniqueLiveDrivers(drivers))
        points.append(P4VGeoPoint{driver.lat, driver.lng});
    return points;
}

// Text to compare two framings by: a single point gives "1;48.85660,2.35220" and an empty list
// "0". Changes that vanish in rounding to 5 decimals leave it equal.
QString fitSignature(const QList<P4VGeoPoint> &points)
{
    QStringList parts;
    parts.reserve(points.size() + 1);
    parts.append(QString::number(points.size()));
    for (const P4VGeoPoint &point : points)
        parts.append(QString::number(point.latitude, 'f', 5) + QLatin1Char(',') + QString::number(point.longitude, 'f', 5));
    return parts.join(QLatin1Char(';'));
}

P4VMapCamera initialCamera(const QList<P4VGeoPoint> &markerPoints)
{
    // Also keeps the mean below from dividing by zero.
    if (markerPoints.isEmpty())
        return P4VMapCamera{P4VGeoPoint{48.8566, 2.3522}, 13};
    double latitude = 0;
    double longitude = 0;
    for (const P4VGeoPoint &point : markerPoints) {
        latitude += point.latitude;
        longitude += point.longitude;
    }
    const double count = double(markerPoints.size());
    return P4VMapCamera{P4VGeoPoint{latitude / count, longitude / count}, markerPoints.size() >= 2 ? 11.0 : 13.0};
}

QMarginsF mapFitPadding(bool panelCollapsed, bool phone, double screenWidth)
{
    if (panelCollapsed)
        return QMarginsF(56, 56, 56, 56);
    // The right margin leaves room for the open panel. A phone 390 wide gives min(370, 318) + 20 =
    // 338; otherwise a width of 1000 gives 300 + 24 = 324. An unknown width counts as 390.
    const double screen = screenWidth > 0 ? screenWidth : 390;
    const double right = phone ? std::clamp(screen - 20, 0.0, 318.0) + 20 : std::clamp(screen * 0.3, 286.0, 318.0) + 24;
    return QMarginsF(56, 56, right, 56);
}

double panelWidth(double availableWidth, bool phone)
{
    // On a phone, 300 gives 248, 390 stops at 318 and 260 is raised to 220. Otherwise the panel
    // takes 30 percent, held between 286 and 318.
    if (phone)
        return std::min(std::max(availableWidth - 52, 220.0), 318.0);
    return std::clamp(availableWidth * 0.3, 286.0, 318.0);
}

QString orderTooltipText(const P4VDeliveryMapOrder &order)
{
    QStringList lines;
    const QString reference = p4vTrim(order.reference);
    if (!reference.isEmpty())
        lines.append(QLatin1Char('#') + reference);
    for (const QString &text : {p4vTrim(order.customer), p4vTrim(order.address)}) {
        if (!text.isEmpty())
            lines.append(text);
    }
    const QString driver = p4vTrim(order.assignedDriverName);
    if (!driver.isEmpty())
        lines.append(QStringLiteral("Livreur: ") + driver);
    return lines.join(QLatin1Char('\n'));
}

QStringList orderChipLines(const P4VDeliveryMapOrder &order)
{
    QStringList lines{QLatin1Char('#') + order.reference};
    const QString customer = p4vTrim(order.customer);
    const QString address = p4vTrim(order.address);
    // Trimming only decides whether a text is blank; the chip shows the original text. There are
    // at least two lines, the second being the address as it stands when the customer is blank.
    lines.append(customer.isEmpty() ? order.address : order.customer);
    if (!customer.isEmpty() && !address.isEmpty())
        lines.append(order.address);
    return lines;
}

QString driverTitle(const P4VDeliveryMapDriverUser &driver)
{
    if (p4vTrim(driver.driverName).isEmpty())
        return QStringLiteral("Livreur ") + QString::number(driver.driverUserId);
    return driver.driverName;
}

QList<P4VDeliveryMapDriverUser> sortedPool(const QList<P4VDeliveryMapDriverUser> &pool)
{
    // Sorts a copy, leaving the caller's pool as it was. Empty names come first.
    QList<P4VDeliveryMapDriverUser> sorted = pool;
    std::stable_sort(sorted.begin(), sorted.end(), [](const P4VDeliveryMapDriverUser &a, const P4VDeliveryMapDriverUser &b) {
        return textBefore(a.driverName, b.driverName);
    });
    return sorted;
}

QString avatarLetter(const QString &name)
{
    const QString trimmed = p4vTrim(name);
    if (trimmed.isEmpty())
        return QStringLiteral("L");
    // A letter outside the basic plane is two UTF-16 units.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

} // namespace p4v::dispatch
