/*
 * Answers position questions from one Qt position source, for continuous streams and single
 * requests alike. Each update goes through deliver to the streams in m_subscribers, while an error
 * goes to failStreams, which ends them all. Single requests go through requestOnce, which listens
 * to the same source with its own latch, so a position it obtains reaches the streams too. Updates
 * are started with the first stream and stopped after the last.
 */
#include "geolocation_plugin.h"

#include <cmath>

#include <QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QPointer>

#include "engine/latch.h"

namespace p4v::runner {

QtGeolocationPlugin::QtGeolocationPlugin(QGeoPositionInfoSource *source, QObject *parent) : QObject(parent)
{
    // A null source leaves m_sourceTried false, so that source() makes the system's one later.
    if (source)
        adopt(source);
}

QGeoPositionInfoSource *QtGeolocationPlugin::source()
{
    // The system's source is made at the first question: making it loads the positioning back-ends
    // and talks to the location service, which most sessions never need.
    if (!m_source && !m_sourceTried) {
        // Set before the attempt, so a failed creation is not repeated: source() then keeps
        // answering null for the life of the plugin.
        m_sourceTried = true;
        if (QGeoPositionInfoSource *made = QGeoPositionInfoSource::createDefaultSource(this))
            adopt(made);
    }
    return m_source;
}

void QtGeolocationPlugin::adopt(QGeoPositionInfoSource *source)
{
    m_sourceTried = true;
    m_source = source;
    // Takes ownership: the source is destroyed with the plugin.
    m_source->setParent(this);
    m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &QtGeolocationPlugin::deliver);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        if (error != QGeoPositionInfoSource::NoError)
            failStreams();
    });
}

engine::GeoPosition QtGeolocationPlugin::toPosition(const QGeoPositionInfo &info)
{
    engine::GeoPosition position;
    position.latitude = info.coordinate().latitude();
    position.longitude = info.coordinate().longitude();
    // Qt may report an attribute as present yet NaN, so both cases take the fallback. A missing
    // heading becomes -1, which stays distinct from 0, due north.
    const auto read = [&info](QGeoPositionInfo::Attribute attribute, double fallback) {
        if (!info.hasAttribute(attribute))
            return fallback;
        const double value = info.attribute(attribute);
        return std::isfinite(value) ? value : fallback;
    };
    position.accuracy = read(QGeoPositionInfo::HorizontalAccuracy, 0);
    position.heading = read(QGeoPositionInfo::Direction, -1);
    position.speed = read(QGeoPositionInfo::GroundSpeed, -1);
    return position;
}

bool QtGeolocationPlugin::passesDistanceFilter(const std::optional<QGeoCoordinate> &last, const QGeoCoordinate &next,
                                               double distanceFilterMetres)
{
    if (!last || !last->isValid() || distanceFilterMetres <= 0)
        return true;
    // The distance is measured from the last delivered position, not the last received one. With a
    // 10 m filter, a fix 6 m away is dropped and `last` stays; a next one 12 m from that same
    // `last` passes, so slow movement still adds up.
    return last->distanceTo(next) >= distanceFilterMetres;
}

void QtGeolocationPlugin::deliver(const QGeoPositionInfo &info)
{
    if (!info.isValid())
        return;
    const engine::GeoPosition position = toPosition(info);
    // Ids first: a subscriber may unsubscribe (itself or another) while being called.
    std::vector<int> ids;
    for (const auto &entry : m_subscribers)
        ids.push_back(entry.first);
    for (const int id : ids) {
        // Looked up afresh for each id, since an earlier callback may have erased this entry.
        auto found = m_subscribers.find(id);
        if (found == m_subscribers.end())
            continue;
        Subscriber &subscriber = found->second;
        if (!passesDistanceFilter(subscriber.last, info.coordinate(), subscriber.distanceFilter))
            continue;
        // Recorded before the callback, because the callback may unsubscribe and leave
        // `subscriber` dangling.
        subscriber.last = info.coordinate();
        // A copy, so that a subscriber that unsubscribes itself does not destroy the function
        // while it runs.
        const auto callback = subscriber.onPosition;
        if (callback)
            callback(position);
    }
}

void QtGeolocationPlugin::failStreams()
{
    if (m_subscribers.empty())
        return;
    // A failed source ends every stream; each hears it once.
    std::map<int, Subscriber> ended;
    // The map is emptied and the source stopped before anyone is told. An onError that
    // unsubscribes then finds nothing to erase, and one that subscribes again enters a fresh map
    // as its first entry, which restarts the updates without their being stopped afterwards.
    ended.swap(m_subscribers);
    if (m_source)
        m_source->stopUpdates();
    const QString text = QStringLiteral("position source error");
    for (const auto &entry : ended)
        if (entry.second.onError)
            entry.second.onError(text);
}

QCoro::Task<bool> QtGeolocationPlugin::isLocationServiceEnabled()
{
    co_return source() && m_source->error() != QGeoPositionInfoSource::ClosedError;
}

// Reads only the source's current error and requests no position, so a refusal shows here only
// once the source has reported it.
QCoro::Task<engine::LocationPermission> QtGeolocationPlugin::checkPermission()
{
    if (!source() || m_source->error() == QGeoPositionInfoSource::AccessError)
        co_return engine::LocationPermission::denied;
    co_return engine::LocationPermission::whileInUse;
}

QCoro::Task<engine::LocationPermission> QtGeolocationPlugin::requestPermission()
{
    if (!source())
        co_return engine::LocationPermission::denied;
    // Asking for a position is what makes the system's location agent ask the person.
    const Attempt attempt = co_await requestOnce();
    // Only an access error counts as denied. A timeout or another failure to find a position still
    // answers whileInUse.
    co_return attempt.accessRefused ? engine::LocationPermission::denied : engine::LocationPermission::whileInUse;
}

QCoro::Task<QtGeolocationPlugin::Attempt> QtGeolocationPlugin::requestOnce()
{
    Attempt attempt;
    if (!this->source())
        co_return attempt;
    QPointer<QGeoPositionInfoSource> source = m_source;
    // The lambdas below refer to this coroutine's locals. Their connections use the latch as
    // context, so they end with it and cannot fire after the coroutine is gone.
    engine::Latch done;
    connect(source, &QGeoPositionInfoSource::positionUpdated, &done, [&](const QGeoPositionInfo &info) {
        // An invalid update still opens the latch: the attempt then ends without a position.
        if (info.isValid())
            attempt.position = toPosition(info);
        done.open();
    });
    connect(source, &QGeoPositionInfoSource::errorOccurred, &done, [&](QGeoPositionInfoSource::Error error) {
        attempt.accessRefused = error == QGeoPositionInfoSource::AccessError;
        done.open();
    });
    // If the source goes away during the wait, no update or error will come, so its destruction
    // must open the latch.
    connect(source, &QObject::destroyed, &done, [&] { done.open(); });
    source->requestUpdate(requestTimeoutMs);
    co_await qCoro(&done, &engine::Latch::opened);
    co_return attempt;
}

QCoro::Task<engine::GeoPosition> QtGeolocationPlugin::currentPosition()
{
    if (!source())
        throw engine::GeolocationException(QStringLiteral("no position source"));
    const Attempt attempt = co_await requestOnce();
    if (!attempt.position)
        throw engine::GeolocationException(attempt.accessRefused ? QStringLiteral("position access refused")
                                                                 : QStringLiteral("no position"));
    co_return *attempt.position;
}

int QtGeolocationPlugin::subscribe(double distanceFilterMetres, std::function<void(const engine::GeoPosition &)> onPosition,
                                   std::function<void(const QString &error)> onError)
{
    if (!source())
        throw engine::GeolocationException(QStringLiteral("no position source"));
    // Ids count up from 1 and are not reused, so a late unsubscribe cannot end a newer stream.
    const int id = m_nextId++;
    Subscriber subscriber;
    subscriber.distanceFilter = distanceFilterMetres;
    subscriber.onPosition = std::move(onPosition);
    subscriber.onError = std::move(onError);
    m_subscribers[id] = std::move(subscriber);
    // Only the step from none to one starts the source; later streams join the running updates.
    if (m_subscribers.size() == 1)
        m_source->startUpdates();
    return id;
}

void QtGeolocationPlugin::unsubscribe(int id)
{
    // An unknown id, or one already ended by failStreams, changes nothing.
    if (m_subscribers.erase(id) == 0)
        return;
    if (m_source && m_subscribers.empty())
        m_source->stopUpdates();
}

} // namespace p4v::runner
