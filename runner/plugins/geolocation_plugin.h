#pragma once
// Position through QtPositioning's default source. Qt 6.4 has no permission API: a source that
// reports an access error counts as refused, and no source (or a closed one) as the location
// service being off.

#include <map>
#include <optional>

#include <QGeoCoordinate>
#include <QObject>

#include "engine/plugins.h"

class QGeoPositionInfo;
class QGeoPositionInfoSource;

namespace p4v::runner {

class QtGeolocationPlugin final : public QObject, public engine::GeolocationPlugin {
    Q_OBJECT
public:
    // source: taken over; the system's default source, made at the first question, when null.
    explicit QtGeolocationPlugin(QGeoPositionInfoSource *source = nullptr, QObject *parent = nullptr);

    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<engine::LocationPermission> checkPermission() override;
    QCoro::Task<engine::LocationPermission> requestPermission() override;
    QCoro::Task<engine::GeoPosition> currentPosition() override;
    int subscribe(double distanceFilterMetres, std::function<void(const engine::GeoPosition &)> onPosition,
                  std::function<void(const QString &error)> onError) override;
    void unsubscribe(int id) override;

    // Missing or non-finite values keep their defaults (accuracy 0, heading and speed -1).
    static engine::GeoPosition toPosition(const QGeoPositionInfo &info);
    // Whether a position at `next` is delivered to a stream whose last delivered one was `last`.
    static bool passesDistanceFilter(const std::optional<QGeoCoordinate> &last, const QGeoCoordinate &next,
                                     double distanceFilterMetres);

    int requestTimeoutMs = 15000;

private:
    struct Subscriber {
        double distanceFilter = 0;
        std::optional<QGeoCoordinate> last;
        std::function<void(const engine::GeoPosition &)> onPosition;
        std::function<void(const QString &)> onError;
    };
    void deliver(const QGeoPositionInfo &info);
    void failStreams();
    // One position request; answers the position, or the source's error.
    struct Attempt {
        std::optional<engine::GeoPosition> position;
        bool accessRefused = false;
    };
    QCoro::Task<Attempt> requestOnce();

    QGeoPositionInfoSource *source();
    void adopt(QGeoPositionInfoSource *source);

    QGeoPositionInfoSource *m_source = nullptr;
    bool m_sourceTried = false;
    std::map<int, Subscriber> m_subscribers;
    int m_nextId = 1;
};

} // namespace p4v::runner
