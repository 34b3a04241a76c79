/*
 * Keeps the sandbox's delivery data in memory and builds the live map's reply from it. read()
 * parses and checks delivery.json into a separate Fixtures value and install() puts it in place
 * whole, so a file that fails its checks leaves the board as it was. Afterwards assign(),
 * reorder() and recordPosition() change the same m_data that liveMap() and the lookups read.
 * Orders are not held here: they come from the Restaurant passed in, and are tied to the board's
 * data by order id.
 */
#include "sandbox/delivery_board.h"

#include <algorithm>

#include "sandbox/restaurant.h"
#include "sandbox/routes.h"

namespace p4v::sandbox {

namespace {

const QString kFile = QStringLiteral("delivery.json");

// Entries are numbered from 1 in messages: index 0 of the drivers gives "delivery.json: driver 1".
QString fileEntry(const QString &list, int index)
{
    return kFile + QStringLiteral(": %1 %2").arg(list).arg(index + 1);
}

MapPoint pointOf(const json::object &object, const QString &where)
{
    const std::optional<double> lat = doubleOf(member(object, "lat"));
    const std::optional<double> lng = doubleOf(member(object, "lng"));
    // A coordinate that cannot be read is refused like one out of range. The dereferences below
    // rely on fixtureFail throwing. Latitude stops at 85, so 86 is refused although it is a valid
    // latitude.
    if (!lat || !lng || *lat < -85 || *lat > 85 || *lng < -180 || *lng > 180)
        fixtureFail(where + QStringLiteral(": \"lat\" and \"lng\" must be degrees"));
    return {*lat, *lng};
}

// Searches the orders of every establishment, since the file's entries give an order id alone.
// Null when none has it.
const StoredOrder *findOrder(const Restaurant &restaurant, int id)
{
    for (const Establishment &est : restaurant.establishments())
        for (const StoredOrder *order : restaurant.ordersOf(est.id))
            if (order->id == id)
                return order;
    return nullptr;
}

QString mapReference(const json::object &order)
{
    QString reference = textOf(member(order, "reference_display"));
    if (reference.isEmpty())
        reference = textOf(member(order, "reference"));
    // Each pass removes one "#" and the spaces around what is left, so "# #12" becomes "#12", then
    // "12". A lone "#" ends as an empty text.
    while (reference.startsWith(QLatin1Char('#')))
        reference = reference.mid(1).trimmed();
    return reference;
}

} // namespace

DeliveryBoard::DeliveryBoard(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("deliveryBoard"));
}

// Drivers are read first because assignments and positions are checked against them. Entries for
// orders that next does not hold are skipped for assignments and order points; a bad driver,
// coordinate or address stops the whole load by throwing, so no half-filled result gets out.
DeliveryBoard::Fixtures DeliveryBoard::read(const QString &dir, const Restaurant &next, const QDateTime &now)
{
    const json::object root = readFixture(dir, kFile);
    Fixtures out;
    const json::array drivers = arrayOf(member(root, "drivers"));
    for (qsizetype i = 0; i < qsizetype(drivers.size()); ++i) {
        const json::object item = objectOf(&drivers[std::size_t(i)]);
        DeliveryDriver driver;
        // A number that cannot be read becomes 0, which the check below refuses for the id.
        driver.id = int(intOf(member(item, "id")).value_or(0));
        driver.entreprise = int(intOf(member(item, "entreprise")).value_or(0));
        driver.name = textOf(member(item, "name"));
        driver.color = textOf(member(item, "color"));
        driver.photoUrl = textOf(member(item, "photo_url"));
        const QString where = fileEntry(QStringLiteral("driver"), int(i));
        if (driver.id < 1 || !next.establishment(driver.entreprise))
            fixtureFail(where + QStringLiteral(": \"id\" above 0 and a known \"entreprise\" are required"));
        // The driver is appended after this loop, so it is not compared with itself. Ids must be
        // unique across establishments, because driverOf looks them up by id alone.
        for (const DeliveryDriver &other : std::as_const(out.drivers))
            if (other.id == driver.id)
                fixtureFail(where + QStringLiteral(": driver %1 is listed twice").arg(driver.id));
        if (!namesServedPicture(dir, driver.photoUrl))
            fixtureFail(where + QStringLiteral(": picture %1 is not a file of media/").arg(driver.photoUrl));
        out.drivers.append(driver);
    }
    // The pointer leads into out.drivers, which must not grow any more once this is in use.
    const auto driverOf = [&out](int id) -> const DeliveryDriver * {
        for (const DeliveryDriver &driver : std::as_const(out.drivers))
            if (driver.id == id)
                return &driver;
        return nullptr;
    };
    const json::array assignments = arrayOf(member(root, "assignments"));
    for (qsizetype i = 0; i < qsizetype(assignments.size()); ++i) {
        const json::object item = objectOf(&assignments[std::size_t(i)]);
        const QString where = fileEntry(QStringLiteral("assignment"), int(i));
        const int orderId = int(intOf(member(item, "order_id")).value_or(0));
        const int driverId = int(intOf(member(item, "driver_user_id")).value_or(0));
        const StoredOrder *order = findOrder(next, orderId);
        // A folder that borrows this file may hold other orders: their entries do not apply.
        if (!order)
            continue;
        const DeliveryDriver *driver = driverOf(driverId);
        // Unlike an unknown order, a known order given to an unlisted driver, or to one of another
        // establishment, is an error.
        if (!driver || driver->entreprise != order->entreprise)
            fixtureFail(where + QStringLiteral(": order %1 and driver %2 of one establishment are required").arg(orderId).arg(driverId));
        // Keyed by order: a second entry for the same order replaces the first.
        out.assignments[orderId] = DeliveryAssignment{driverId, int(intOf(member(item, "sort_index")).value_or(0))};
    }
    const json::array points = arrayOf(member(root, "order_points"));
    for (qsizetype i = 0; i < qsizetype(points.size()); ++i) {
        const json::object item = objectOf(&points[std::size_t(i)]);
        const QString where = fileEntry(QStringLiteral("order point"), int(i));
        const int orderId = int(intOf(member(item, "order_id")).value_or(0));
        // Read before the order is looked up, so bad coordinates fail the load even when the order
        // is not there.
        const MapPoint point = pointOf(item, where);
        if (findOrder(next, orderId))
            out.orderPoints[orderId] = point;
    }
    const json::array positions = arrayOf(member(root, "positions"));
    for (qsizetype i = 0; i < qsizetype(positions.size()); ++i) {
        const json::object item = objectOf(&positions[std::size_t(i)]);
        const QString where = fileEntry(QStringLiteral("position"), int(i));
        DeliveryPosition position;
        position.driverUserId = int(intOf(member(item, "driver_user_id")).value_or(0));
        // Stored without a check: a position may name an order the restaurant does not have.
        position.orderId = int(intOf(member(item, "order_id")).value_or(0));
        const DeliveryDriver *driver = driverOf(position.driverUserId);
        if (!driver)
            fixtureFail(where + QStringLiteral(": driver %1 is not listed").arg(position.driverUserId));
        // Taken from the driver and not from the file, so positions() and drivers() agree on the
        // establishment.
        position.entreprise = driver->entreprise;
        const MapPoint point = pointOf(item, where);
        position.lat = point.lat;
        position.lng = point.lng;
        // An age of 90 gives a time 90 seconds before now. A negative age counts as 0, so no
        // fixture position lies in the future.
        position.recordedAt = now.addSecs(-std::max<qint64>(0, intOf(member(item, "age_seconds")).value_or(0)));
        out.positions.append(position);
    }
    const json::array addresses = arrayOf(member(root, "addresses"));
    for (qsizetype i = 0; i < qsizetype(addresses.size()); ++i) {
        const json::object item = objectOf(&addresses[std::size_t(i)]);
        const QString where = fileEntry(QStringLiteral("address"), int(i));
        const QString address = textOf(member(item, "address"));
        if (address.isEmpty())
            fixtureFail(where + QStringLiteral(": \"address\" is required"));
        // When the same text is listed twice, the later point stays.
        out.addresses.insert(address, pointOf(item, where));
    }
    return out;
}

// Replaces everything at once: assignments made and positions recorded since the last load are
// gone, and pointers from driver() no longer hold.
void DeliveryBoard::install(Fixtures fixtures)
{
    m_data = std::move(fixtures);
}

bool DeliveryBoard::isMapOrder(const StoredOrder &order)
{
    const QString mode = textOf(member(order.json, "mode")).toLower();
    if (mode != QLatin1String("del") && mode != QLatin1String("dbr"))
        return false;
    const int status = statusOf(order);
    return status == 0 || status == 2 || status == 4 || status == 6 || status == 8;
}

// Copies the establishment's drivers and positions once, then builds three lists from them: the
// orders, the reported positions and the whole pool of drivers. The pointers from driverById lead
// into pool, so pool must stay unchanged until the reply is built. A driver that is not found
// gives empty texts, so each entry keeps the same keys.
json::object DeliveryBoard::liveMap(const Restaurant &restaurant, int entreprise, const QDateTime &now) const
{
    const QList<DeliveryDriver> pool = drivers(entreprise);
    const auto driverById = [&pool](int id) -> const DeliveryDriver * {
        for (const DeliveryDriver &driver : pool)
            if (driver.id == id)
                return &driver;
        return nullptr;
    };
    const QList<DeliveryPosition> reported = positions(entreprise);

    QList<const StoredOrder *> shown;
    for (const StoredOrder *order : restaurant.ordersOf(entreprise))
        if (isMapOrder(*order))
            shown.append(order);
    // Sorting by id makes the reply independent of the order in which ordersOf lists them.
    std::sort(shown.begin(), shown.end(), [](const StoredOrder *a, const StoredOrder *b) { return a->id < b->id; });

    json::array orders;
    for (const StoredOrder *stored : std::as_const(shown)) {
        const json::object &source = stored->json;
        json::object order;
        order["order_id"] = stored->id;
        order["reference"] = jsonString(mapReference(source));
        order["status"] = statusOf(*stored);
        order["customer"] = jsonString(textOf(member(source, "customer")));
        order["phone"] = jsonString(textOf(member(source, "phone")));
        order["pin_code"] = jsonString(textOf(member(source, "pin_code")));
        order["address"] = jsonString(textOf(member(source, "address")));
        order["zip"] = jsonString(textOf(member(source, "zip")));
        order["city"] = jsonString(textOf(member(source, "city")));
        order["delivery_instructions"] = jsonString(textOf(member(source, "delivery_instructions")));
        // Unknown coordinates are sent as null, because 0, 0 is a real place on the map.
        if (const auto point = m_data.orderPoints.find(stored->id); point != m_data.orderPoints.end()) {
            order["delivery_lat"] = point->second.lat;
            order["delivery_lng"] = point->second.lng;
        } else {
            order["delivery_lat"] = nullptr;
            order["delivery_lng"] = nullptr;
        }
        // The assigned_ fields come from the assignment and the driver_ fields from the latest
        // position, and the two may differ: an order assigned to driver 3 but last reported by
        // driver 5 shows both.
        const std::optional<DeliveryAssignment> assigned = assignment(stored->id);
        const DeliveryDriver *carrier = assigned ? driverById(assigned->driverUserId) : nullptr;
        order["assigned_driver_user_id"] = assigned ? assigned->driverUserId : 0;
        order["assigned_sort_index"] = assigned ? assigned->sortIndex : 0;
        order["assigned_driver_name"] = jsonString(carrier ? carrier->name : QString());
        order["assigned_driver_color"] = jsonString(carrier ? carrier->color : QString());
        const DeliveryPosition *latest = nullptr;
        // Picks the newest report by time, not by place in the list. With equal times the one
        // recorded first stays, as the comparison is strict.
        for (const DeliveryPosition &position : reported)
            if (position.orderId == stored->id && (!latest || position.recordedAt > latest->recordedAt))
                latest = &position;
        const DeliveryDriver *reporter = latest ? driverById(latest->driverUserId) : nullptr;
        order["driver_user_id"] = latest ? latest->driverUserId : 0;
        order["driver_name"] = jsonString(reporter ? reporter->name : QString());
        order["driver_photo_url"] = jsonString(reporter ? reporter->photoUrl : QString());
        order["driver_color"] = jsonString(reporter ? reporter->color : QString());
        order["driver_recorded_at"] = jsonString(latest ? sqlDateTime(latest->recordedAt) : QString());
        // A report dated after now counts as 0 seconds old, not as a negative age.
        order["driver_age_seconds"] = latest ? std::max<qint64>(0, latest->recordedAt.secsTo(now)) : 0;
        orders.push_back(std::move(order));
    }

    json::array live;
    // One entry for each recorded position, not for each driver: a driver who reported three times
    // is listed three times.
    for (const DeliveryPosition &position : reported) {
        const DeliveryDriver *driver = driverById(position.driverUserId);
        json::object entry;
        entry["order_id"] = position.orderId;
        entry["driver_user_id"] = position.driverUserId;
        entry["driver_name"] = jsonString(driver ? driver->name : QString());
        entry["driver_photo_url"] = jsonString(driver ? driver->photoUrl : QString());
        entry["driver_color"] = jsonString(driver ? driver->color : QString());
        entry["lat"] = position.lat;
        entry["lng"] = position.lng;
        entry["age_seconds"] = std::max<qint64>(0, position.recordedAt.secsTo(now));
        live.push_back(std::move(entry));
    }

    json::array poolJson;
    for (const DeliveryDriver &driver : pool) {
        json::object entry;
        entry["driver_user_id"] = driver.id;
        entry["driver_name"] = jsonString(driver.name);
        entry["driver_photo_url"] = jsonString(driver.photoUrl);
        entry["driver_color"] = jsonString(driver.color);
        poolJson.push_back(std::move(entry));
    }

    json::object reply;
    reply["success"] = true;
    reply["orders"] = std::move(orders);
    reply["drivers"] = std::move(live);
    reply["drivers_pool"] = std::move(poolJson);
    // The same now the ages above are counted to, so a client can compare them.
    reply["server_time"] = jsonString(sqlDateTime(now));
    return reply;
}

// Both values must match: the id of another establishment's driver gives null. The pointer leads
// into m_data and holds until the next install().
const DeliveryDriver *DeliveryBoard::driver(int entreprise, int id) const
{
    for (const DeliveryDriver &driver : m_data.drivers)
        if (driver.id == id && driver.entreprise == entreprise)
            return &driver;
    return nullptr;
}

QList<DeliveryDriver> DeliveryBoard::drivers(int entreprise) const
{
    QList<DeliveryDriver> out;
    for (const DeliveryDriver &driver : m_data.drivers)
        if (driver.entreprise == entreprise)
            out.append(driver);
    return out;
}

std::optional<DeliveryAssignment> DeliveryBoard::assignment(int orderId) const
{
    const auto found = m_data.assignments.find(orderId);
    if (found == m_data.assignments.end())
        return std::nullopt;
    return found->second;
}

// Places are not renumbered when an order leaves a driver, so gaps may remain.
void DeliveryBoard::assign(int orderId, int driverUserId)
{
    if (driverUserId <= 0) {
        m_data.assignments.erase(orderId);
        return;
    }
    const auto current = m_data.assignments.find(orderId);
    // Assigning the same driver again must keep the order's place; going on would move it to the
    // end.
    if (current != m_data.assignments.end() && current->second.driverUserId == driverUserId)
        return;
    // The new place is one past the driver's highest, not the number of orders: places 1 and 3
    // give 4, and a driver without orders gives 1.
    int last = 0;
    for (const auto &[id, assignment] : m_data.assignments)
        if (assignment.driverUserId == driverUserId && id != orderId)
            last = std::max(last, assignment.sortIndex);
    m_data.assignments[orderId] = DeliveryAssignment{driverUserId, last + 1};
}

// The list {8, 5} puts order 8 at place 1 and order 5 at place 2, taking them over from another
// driver if needed. The driver's orders that are not listed keep their old places.
void DeliveryBoard::reorder(int driverUserId, const QList<int> &orderIds)
{
    for (qsizetype i = 0; i < orderIds.size(); ++i)
        m_data.assignments[orderIds.at(i)] = DeliveryAssignment{driverUserId, int(i) + 1};
}

// Adds to the history and replaces nothing; liveMap() finds the latest report by its time.
void DeliveryBoard::recordPosition(const DeliveryPosition &position)
{
    m_data.positions.append(position);
}

QList<DeliveryPosition> DeliveryBoard::positions(int entreprise) const
{
    QList<DeliveryPosition> out;
    for (const DeliveryPosition &position : m_data.positions)
        if (position.entreprise == entreprise)
            out.append(position);
    return out;
}

std::optional<MapPoint> DeliveryBoard::addressPoint(const QString &address) const
{
    const QString wanted = address.trimmed();
    if (const auto exact = m_data.addresses.constFind(wanted); exact != m_data.addresses.constEnd())
        return *exact;
    // Walks the whole book, whose order is unspecified: if two keys differ only in case and
    // neither matches exactly, either may be returned.
    for (auto it = m_data.addresses.constBegin(); it != m_data.addresses.constEnd(); ++it)
        if (it.key().compare(wanted, Qt::CaseInsensitive) == 0)
            return it.value();
    return std::nullopt;
}

} // namespace p4v::sandbox
