/*
 * Builds the map provider's request addresses, sends the requests and turns the JSON replies into
 * points. geocodeAddress and drivingRoute follow the same path: read the settings, leave early
 * when there is nothing to ask or no token, fetch through fetchJson, then hand the reply to
 * geocodingPoint or routePoints. A failure on that path ends as an empty optional, so callers have
 * one case to handle. The requests share one network client and one set of time limits. The
 * provider writes longitude first while P4VGeoPoint holds latitude first, so the order is swapped
 * both when sending and when reading.
 */
#include "delivery/map_provider.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include "api/http_exchange.h"
#include "core/readers.h"

namespace json = boost::json;
using namespace p4v::detail;

namespace {

// Compares the magnitude, so -0.0000005 counts as zero just as 0.0000005 does, while -1.5 passes.
bool awayFromZero(double value)
{
    return std::abs(value) > 0.000001;
}

// One client for every provider request: connections are kept between the 3 s reloads.
QNetworkAccessManager *providerNetwork()
{
    // The client is a child of the application and is deleted with it. The QPointer then turns
    // null, so a later call under a new application builds a fresh client instead of using a
    // dangling pointer.
    static QPointer<QNetworkAccessManager> network;
    if (!network)
        network = new QNetworkAccessManager(QCoreApplication::instance());
    return network;
}

// The decoded JSON of a successful reply; none for any other status, a body that is not UTF-8
// or not JSON, or a failed exchange.
QCoro::Task<std::optional<json::value>> fetchJson(QString url, ExchangeLimits limits)
{
    // The coroutine takes its arguments by value because they must outlive the suspension at
    // co_await, when the caller's own strings may be gone.
    try {
        QNetworkRequest request(parseRequestUrl(url));
        request.setRawHeader("accept", "application/json");
        const HttpExchange reply = co_await sendHttp(providerNetwork(), request, QByteArrayLiteral("GET"), std::nullopt, limits);
        if (reply.status < 200 || reply.status > 299 || reply.malformedUtf8)
            co_return std::nullopt;
        // The parser gets a view, not a copy, so these bytes need a name that lives until parsing
        // is done.
        const QByteArray bytes = reply.body.toUtf8();
        // With an error code the parser reports malformed text through it rather than by throwing.
        boost::system::error_code error;
        json::value value = json::parse(json::string_view(bytes.constData(), std::size_t(bytes.size())), error);
        if (error)
            co_return std::nullopt;
        co_return std::optional<json::value>(std::move(value));
    } catch (...) {
        // Transport failures, time-outs and bad addresses all mean "no answer".
    }
    co_return std::nullopt;
}

} // namespace

P4VMapProviderLimits &p4vMapProviderLimits()
{
    // The reference is to one mutable object. A changed limit applies to requests begun
    // afterwards; one already sent keeps the values copied into its ExchangeLimits.
    static P4VMapProviderLimits limits;
    return limits;
}

P4VMapProviderSettings P4VMapProviderSettings::current()
{
    // Built anew on each call, so a changed token or address is picked up by the next request
    // without a restart.
    P4VMapProviderSettings settings;
    settings.token = p4vSetting("P4V_MAP_TOKEN", QStringLiteral("p4v_map_token"));
    settings.baseUrl = p4vServiceAddressSetting("P4V_MAP_BASE_URL", QStringLiteral("p4v_map_base_url"),
                                                QStringLiteral("https://api.mapbox.com"));
    return settings;
}

QString P4VMapProviderSettings::tileUrlTemplate(const QString &style) const
{
    if (!configured())
        return {};
    // The braces around z, x and y stay literal here; the map view fills them in for each tile.
    // The token's parameter name must stay the one the tile cache strips from its keys.
    return baseUrl + QStringLiteral("/styles/v1/mapbox/") + p4vEncodeUriComponent(style)
        + QStringLiteral("/tiles/256/{z}/{x}/{y}@2x?access_token=") + p4vEncodeUriComponent(token);
}

QString P4VMapProviderSettings::geocodingUrl(const QString &address) const
{
    // The address becomes part of the path, so it is encoded to keep a slash or question mark in
    // it from changing the request.
    return baseUrl + QStringLiteral("/geocoding/v5/mapbox.places/") + p4vEncodeUriComponent(p4vTrim(address))
        + QStringLiteral(".json?country=fr&limit=1&access_token=") + p4vEncodeUriComponent(token);
}

QString P4VMapProviderSettings::directionsUrl(const QList<P4VGeoPoint> &points) const
{
    QStringList parts;
    parts.reserve(points.size());
    // Each point is written longitude first, and points are joined by semicolons: latitude 48.8566
    // and longitude 2.3522 give "2.3522,48.8566".
    for (const P4VGeoPoint &point : points)
        parts.append(p4v::map::coordinateText(point.longitude) + QLatin1Char(',') + p4v::map::coordinateText(point.latitude));
    return baseUrl + QStringLiteral("/directions/v5/mapbox/driving/") + parts.join(QLatin1Char(';'))
        + QStringLiteral("?geometries=geojson&overview=full&steps=false&access_token=") + p4vEncodeUriComponent(token);
}

namespace p4v::map {

QString tileStyle(bool dark)
{
    return dark ? QStringLiteral("navigation-night-v1") : QStringLiteral("streets-v12");
}

QString coordinateText(double value)
{
    // to_chars would write "inf" or "nan" here, which is not a coordinate.
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    // Fixed notation can be long: the tiniest doubles need over 320 characters, which still fits,
    // so the result's error code is not looked at.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // to_chars writes 2.0 as "2", which becomes "2.0" here; 48.8566 already has its point and
    // stays as it is.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<P4VGeoPoint> geocodingPoint(const json::value &reply)
{
    // Each level of the reply is checked for its type before it is entered, so an unexpected shape
    // ends in "no point" rather than an exception.
    const json::object *root = reply.if_object();
    if (!root)
        return std::nullopt;
    const json::array *features = p4vMember(*root, "features").if_array();
    if (!features || features->empty())
        return std::nullopt;
    const json::object *first = features->front().if_object();
    if (!first)
        return std::nullopt;
    const json::array *center = p4vMember(*first, "center").if_array();
    if (!center || center->size() < 2)
        return std::nullopt;
    const double longitude = p4vDouble((*center)[0], 0.0);
    const double latitude = p4vDouble((*center)[1], 0.0);
    if (!awayFromZero(longitude) || !awayFromZero(latitude))
        return std::nullopt;
    // A center of [2.35, 48.85] becomes latitude 48.85, longitude 2.35.
    return P4VGeoPoint{latitude, longitude};
}

std::optional<QList<P4VGeoPoint>> routePoints(const json::value &reply)
{
    const json::object *root = reply.if_object();
    if (!root)
        return std::nullopt;
    const json::array *routes = p4vMember(*root, "routes").if_array();
    if (!routes || routes->empty())
        return std::nullopt;
    const json::object *first = routes->front().if_object();
    if (!first)
        return std::nullopt;
    const json::object *geometry = p4vMember(*first, "geometry").if_object();
    if (!geometry)
        return std::nullopt;
    const json::array *coordinates = p4vMember(*geometry, "coordinates").if_array();
    if (!coordinates || coordinates->size() < 2)
        return std::nullopt;
    QList<P4VGeoPoint> points;
    points.reserve(qsizetype(coordinates->size()));
    for (const json::value &position : *coordinates) {
        const json::array *pair = position.if_array();
        // A malformed position is skipped and the rest of the road is kept.
        if (!pair || pair->size() < 2)
            continue;
        const double longitude = p4vDouble((*pair)[0], 0.0);
        const double latitude = p4vDouble((*pair)[1], 0.0);
        if (awayFromZero(longitude) && awayFromZero(latitude))
            points.append(P4VGeoPoint{latitude, longitude});
    }
    // Counted again because the loop may have dropped positions: three received with two unusable
    // leave one, which draws no line.
    if (points.size() < 2)
        return std::nullopt;
    return points;
}

QCoro::Task<std::optional<P4VGeoPoint>> geocodeAddress(QString address)
{
    // Trimmed before the test so that an address of spaces alone sends no request.
    const QString trimmed = p4vTrim(address);
    const P4VMapProviderSettings settings = P4VMapProviderSettings::current();
    if (trimmed.isEmpty() || !settings.configured())
        co_return std::nullopt;
    const P4VMapProviderLimits &limits = p4vMapProviderLimits();
    const ExchangeLimits exchange{limits.geocodingConnect, limits.geocodingHead, limits.body};
    const std::optional<json::value> reply = co_await fetchJson(settings.geocodingUrl(trimmed), exchange);
    if (!reply)
        co_return std::nullopt;
    co_return geocodingPoint(*reply);
}

QCoro::Task<std::optional<QList<P4VGeoPoint>>> drivingRoute(QList<P4VGeoPoint> points)
{
    const P4VMapProviderSettings settings = P4VMapProviderSettings::current();
    // Both checks come before any network use; a single stop has no road to ask for.
    if (points.size() < 2 || !settings.configured())
        co_return std::nullopt;
    const P4VMapProviderLimits &limits = p4vMapProviderLimits();
    const ExchangeLimits exchange{limits.directionsConnect, limits.directionsHead, limits.body};
    const std::optional<json::value> reply = co_await fetchJson(settings.directionsUrl(points), exchange);
    if (!reply)
        co_return std::nullopt;
    co_return routePoints(*reply);
}

} // namespace p4v::map
