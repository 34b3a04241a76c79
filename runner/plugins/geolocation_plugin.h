#pragma once
// Position through QtPositioning's default source; unavailable when the system has none.

#include <map>

#include <QObject>

#include "engine/plugins.h"

class QGeoPositionInfo;
class QGeoPositionInfoSource;

namespace p4v::runner {

class QtGeolocationPlugin final : public QObject, public engine::GeolocationPlugin {
    Q_OBJECT
public:
    // source: taken over; the system's default source when null.
    explicit QtGeolocationPlugin(QGeoPositionInfoSource *source = nullptr, QObject *parent = nullptr);

    bool isAvailable() const override { return m_source != nullptr; }
    QCoro::Task<std::optional<engine::GeoPosition>> currentPosition() override;
    int subscribe(std::function<void(const engine::GeoPosition &)> onPosition) override;
    void unsubscribe(int id) override;

    static engine::GeoPosition toPosition(const QGeoPositionInfo &info);

    int requestTimeoutMs = 15000;

private:
    QGeoPositionInfoSource *m_source = nullptr;
    std::map<int, std::function<void(const engine::GeoPosition &)>> m_subscribers;
    int m_nextId = 1;
};

} // namespace p4v::runner
