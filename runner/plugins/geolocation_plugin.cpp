#include "geolocation_plugin.h"

#include <QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QPointer>

#include "signal_wait.h"

namespace p4v::runner {

QtGeolocationPlugin::QtGeolocationPlugin(QGeoPositionInfoSource *source, QObject *parent) : QObject(parent)
{
    m_source = source ? source : QGeoPositionInfoSource::createDefaultSource(this);
    if (!m_source)
        return;
    m_source->setParent(this);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        if (!info.isValid())
            return;
        const auto position = toPosition(info);
        // A copy: a subscriber may unsubscribe while being called.
        const auto subscribers = m_subscribers;
        for (const auto &[id, callback] : subscribers)
            if (m_subscribers.count(id))
                callback(position);
    });
}

engine::GeoPosition QtGeolocationPlugin::toPosition(const QGeoPositionInfo &info)
{
    engine::GeoPosition position;
    position.latitude = info.coordinate().latitude();
    position.longitude = info.coordinate().longitude();
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        position.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    if (info.hasAttribute(QGeoPositionInfo::Direction))
        position.heading = info.attribute(QGeoPositionInfo::Direction);
    if (info.hasAttribute(QGeoPositionInfo::GroundSpeed))
        position.speed = info.attribute(QGeoPositionInfo::GroundSpeed);
    return position;
}

QCoro::Task<std::optional<engine::GeoPosition>> QtGeolocationPlugin::currentPosition()
{
    if (!m_source)
        co_return std::nullopt;
    QPointer<QGeoPositionInfoSource> source = m_source;
    std::optional<engine::GeoPosition> result;
    Latch done;
    connect(source, &QGeoPositionInfoSource::positionUpdated, &done, [&](const QGeoPositionInfo &info) {
        if (info.isValid())
            result = toPosition(info);
        done.open();
    });
    connect(source, &QGeoPositionInfoSource::errorOccurred, &done, [&] { done.open(); });
    connect(source, &QObject::destroyed, &done, [&] { done.open(); });
    source->requestUpdate(requestTimeoutMs);
    co_await qCoro(&done, &Latch::opened);
    co_return result;
}

int QtGeolocationPlugin::subscribe(std::function<void(const engine::GeoPosition &)> onPosition)
{
    const int id = m_nextId++;
    m_subscribers[id] = std::move(onPosition);
    if (m_source && m_subscribers.size() == 1)
        m_source->startUpdates();
    return id;
}

void QtGeolocationPlugin::unsubscribe(int id)
{
    m_subscribers.erase(id);
    if (m_source && m_subscribers.empty())
        m_source->stopUpdates();
}

} // namespace p4v::runner
