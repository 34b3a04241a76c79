/*
 * Converts between degrees, world pixels and view pixels, and derives from these the camera that
 * frames a set of points and the tiles that cover a view. Everything rests on project and
 * unproject, whose world is a square of kTileSize * 2^zoom pixels; a view is that world shifted so
 * the camera's centre falls in the middle. visibleTiles takes a whole level such as tileZoomFor
 * gives, and its columns may lie outside the world until wrapped brings them in for tileUrl. No
 * state is kept between calls.
 */
#include "delivery/tile_map/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace p4v::map {

namespace {

double worldSize(double zoom)
{
    return kTileSize * std::exp2(zoom);
}

} // namespace

QPointF project(const P4VGeoPoint &point, double zoom)
{
    const double size = worldSize(zoom);
    // Towards the poles the tangent and 1/cos grow without bound; the clamp keeps y within
    // 0..size. Longitude is not clamped, so x may fall outside the world. At zoom 0, latitude 0
    // and longitude 0 give (128, 128).
    const double latitude = std::clamp(point.latitude, -kMaxLatitude, kMaxLatitude) * M_PI / 180.0;
    const double x = (point.longitude + 180.0) / 360.0 * size;
    const double y = (1.0 - std::log(std::tan(latitude) + 1.0 / std::cos(latitude)) / M_PI) / 2.0 * size;
    return {x, y};
}

P4VGeoPoint unproject(const QPointF &world, double zoom)
{
    const double size = worldSize(zoom);
    const double longitude = world.x() / size * 360.0 - 180.0;
    // n runs from pi at the world's top edge to -pi at its bottom, so y = 0 gives back
    // kMaxLatitude and the middle gives the equator.
    const double n = M_PI * (1.0 - 2.0 * world.y() / size);
    const double latitude = std::atan(std::sinh(n)) * 180.0 / M_PI;
    return {latitude, longitude};
}

QPointF viewPoint(const P4VMapCamera &camera, const QSizeF &viewport, const P4VGeoPoint &point)
{
    const QPointF center = project(camera.center, camera.zoom);
    const QPointF world = project(point, camera.zoom);
    return world - center + QPointF(viewport.width() / 2.0, viewport.height() / 2.0);
}

P4VGeoPoint geoPointAt(const P4VMapCamera &camera, const QSizeF &viewport, const QPointF &place)
{
    const QPointF center = project(camera.center, camera.zoom);
    return unproject(center + place - QPointF(viewport.width() / 2.0, viewport.height() / 2.0), camera.zoom);
}

std::optional<P4VMapCamera> fitCamera(const QList<P4VGeoPoint> &points, const QSizeF &viewport, const QMarginsF &padding,
                                      double minZoom, double maxZoom)
{
    if (points.isEmpty())
        return std::nullopt;
    const double roomWidth = viewport.width() - padding.left() - padding.right();
    const double roomHeight = viewport.height() - padding.top() - padding.bottom();
    // Written as negated comparisons so that NaN sizes are refused too.
    if (!(roomWidth > 0) || !(roomHeight > 0))
        return std::nullopt;
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    // Spans are measured at zoom 0, where the scale needed to fill the room is exactly 2^zoom: a
    // span of 64 in a room of 512 gives scale 8, hence zoom 3.
    for (const P4VGeoPoint &point : points) {
        const QPointF world = project(point, 0);
        left = std::min(left, world.x());
        right = std::max(right, world.x());
        top = std::min(top, world.y());
        bottom = std::max(bottom, world.y());
    }
    const double spanX = right - left;
    const double spanY = bottom - top;
    double zoom = maxZoom;
    // A zero span sets no limit on its axis. When both are zero the scale stays infinite and
    // maxZoom is kept.
    const double scaleX = spanX > 0 ? roomWidth / spanX : std::numeric_limits<double>::infinity();
    const double scaleY = spanY > 0 ? roomHeight / spanY : std::numeric_limits<double>::infinity();
    const double scale = std::min(scaleX, scaleY);
    if (std::isfinite(scale))
        zoom = std::log2(scale);
    zoom = std::clamp(zoom, minZoom, maxZoom);
    if (!std::isfinite(zoom))
        return std::nullopt;
    // The box sits in the middle of the room the padding leaves, not of the whole view.
    const double factor = std::exp2(zoom);
    const QPointF middle((left + right) / 2.0 * factor, (top + bottom) / 2.0 * factor);
    // Padding of 100 on the left only gives a shift of -50: the camera looks 50 pixels further
    // left, so the box appears 50 pixels right of the view's middle.
    const QPointF shift((padding.right() - padding.left()) / 2.0, (padding.bottom() - padding.top()) / 2.0);
    return P4VMapCamera{unproject(middle + shift, zoom), zoom};
}

int tileZoomFor(double zoom, int maxTileZoom)
{
    // lround has no defined result for NaN or infinity.
    if (!std::isfinite(zoom))
        return 0;
    return std::clamp(static_cast<int>(std::lround(zoom)), 0, maxTileZoom);
}

QList<P4VTileId> visibleTiles(const P4VMapCamera &camera, const QSizeF &viewport, int tileZoom)
{
    QList<P4VTileId> tiles;
    if (viewport.isEmpty())
        return tiles;
    // View pixels per pixel of the tile level. Camera zoom 12.5 with level 13 gives about 0.707,
    // so half of an 800 pixel view spans about 566 pixels of that level.
    const double scale = std::exp2(camera.zoom - tileZoom);
    const QPointF center = project(camera.center, tileZoom);
    const double halfWidth = viewport.width() / 2.0 / scale;
    const double halfHeight = viewport.height() / 2.0 / scale;
    const int count = 1 << tileZoom;
    const int firstX = static_cast<int>(std::floor((center.x() - halfWidth) / kTileSize));
    const int lastX = static_cast<int>(std::floor((center.x() + halfWidth) / kTileSize));
    // Rows stop at the world's edges, while columns may be negative or beyond count because the
    // world repeats sideways.
    const int firstY = std::max(0, static_cast<int>(std::floor((center.y() - halfHeight) / kTileSize)));
    const int lastY = std::min(count - 1, static_cast<int>(std::floor((center.y() + halfHeight) / kTileSize)));
    // A view is never thousands of tiles wide: such a request is a broken camera, not a map.
    if (static_cast<qint64>(lastX - firstX + 1) * std::max(0, lastY - firstY + 1) > 4096)
        return tiles;
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x)
            tiles.append(P4VTileId{tileZoom, x, y});
    }
    return tiles;
}

P4VTileId wrapped(const P4VTileId &tile)
{
    const int count = 1 << tile.z;
    // The remainder keeps the sign of x, hence the correction below: at z = 2, column -1 gives -1
    // and then 3.
    int x = tile.x % count;
    if (x < 0)
        x += count;
    return {tile.z, x, tile.y};
}

QString tileUrl(const QString &urlTemplate, const P4VTileId &tile)
{
    QString url = urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(tile.z));
    url.replace(QLatin1String("{x}"), QString::number(tile.x));
    url.replace(QLatin1String("{y}"), QString::number(tile.y));
    return url;
}

} // namespace p4v::map
