#pragma once
// The map provider's web services used by the dispatch map: raster tiles, forward geocoding
// (France only) and driving directions.
//
// Settings: the access token is never built in. It is read from the environment variable
// P4V_MAP_TOKEN, else from the preference "p4v_map_token"; without a token no request is sent
// (no tiles, no geocoding, straight route lines). The service address is P4V_MAP_BASE_URL, else
// the preference "p4v_map_base_url", else https://api.mapbox.com. Request addresses carry the
// token: they are never written to a log.

#include <chrono>
#include <optional>

#include <boost/json/fwd.hpp>
#include <QCoroTask>
#include <QList>
#include <QString>

#include "delivery/tile_map/web_mercator.h"

struct P4VMapProviderSettings {
    QString baseUrl;
    QString token; // empty: the provider is not configured

    static P4VMapProviderSettings current();
    bool configured() const { return !token.isEmpty(); }

    // The raster tiles of a style ("streets-v12", "navigation-night-v1"), 512-pixel pictures for
    // 256-pixel tiles; empty when not configured.
    QString tileUrlTemplate(const QString &style) const;
    QString geocodingUrl(const QString &address) const;
    QString directionsUrl(const QList<P4VGeoPoint> &points) const;
};

// Time limits of the provider's requests; members so tests shorten them.
struct P4VMapProviderLimits {
    std::chrono::milliseconds geocodingConnect{8000};
    std::chrono::milliseconds geocodingHead{8000};
    std::chrono::milliseconds directionsConnect{10000};
    std::chrono::milliseconds directionsHead{12000};
    std::chrono::milliseconds body{20000};
};
P4VMapProviderLimits &p4vMapProviderLimits();

namespace p4v::map {

// The tile style of a theme.
QString tileStyle(bool dark);
// The shortest decimal text that reads back to the same double, without an exponent; an
// integral value keeps ".0" ("2.0", "48.8566", "2.0000001").
QString coordinateText(double value);

// The point of a geocoding reply: the first feature's "center" (longitude, latitude); none when
// the reply has no usable point or either value is within 0.000001 of 0.
std::optional<P4VGeoPoint> geocodingPoint(const boost::json::value &reply);
// The road of a directions reply: the first route's geometry positions with both values away
// from 0; none when fewer than 2 remain.
std::optional<QList<P4VGeoPoint>> routePoints(const boost::json::value &reply);

// The point the provider finds for an address; none without a token, for a blank address and on
// any failure (nothing is shown to the user).
QCoro::Task<std::optional<P4VGeoPoint>> geocodeAddress(QString address);
// The provider's driving road through the points in order; none for fewer than 2 points,
// without a token and on any failure.
QCoro::Task<std::optional<QList<P4VGeoPoint>>> drivingRoute(QList<P4VGeoPoint> points);

} // namespace p4v::map
