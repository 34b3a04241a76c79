#pragma once
// The maths of a Web Mercator tile map, in logical pixels: projection, camera fitting and the
// tiles a view needs. No widgets, no network.

#include <optional>

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>

// A point on the earth in degrees.
struct P4VGeoPoint {
    double latitude = 0.0;
    double longitude = 0.0;
    bool operator==(const P4VGeoPoint &) const = default;
};

// Where a map looks: its centre and a zoom level (fractional levels scale the tiles).
struct P4VMapCamera {
    P4VGeoPoint center;
    double zoom = 0.0;
    bool operator==(const P4VMapCamera &) const = default;
};

// One tile of the pyramid: zoom, column and row.
struct P4VTileId {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const P4VTileId &) const = default;
};

namespace p4v::map {

// Side of a tile in logical pixels.
inline constexpr double kTileSize = 256.0;
// Latitudes beyond this have no place on a square Mercator world.
inline constexpr double kMaxLatitude = 85.05112877980659;

// The point's place on the world at the zoom, in logical pixels from the world's top-left corner.
QPointF project(const P4VGeoPoint &point, double zoom);
// The inverse of project.
P4VGeoPoint unproject(const QPointF &world, double zoom);

// The point's place in a view of the given size looking through the camera.
QPointF viewPoint(const P4VMapCamera &camera, const QSizeF &viewport, const P4VGeoPoint &point);
// The geographic point under a place of the view.
P4VGeoPoint geoPointAt(const P4VMapCamera &camera, const QSizeF &viewport, const QPointF &place);

// The camera showing every point inside the viewport less its padding, at a zoom within
// minZoom..maxZoom (a single point, or points at one place, get maxZoom). None when there is no
// point or the padding leaves no room.
std::optional<P4VMapCamera> fitCamera(const QList<P4VGeoPoint> &points, const QSizeF &viewport, const QMarginsF &padding,
                                      double minZoom, double maxZoom);

// The tile level drawn for a camera zoom: the nearest whole level within 0..maxTileZoom.
int tileZoomFor(double zoom, int maxTileZoom = 22);
// The tiles covering the view, rows top to bottom; columns wrap around the world, rows outside it
// are left out.
QList<P4VTileId> visibleTiles(const P4VMapCamera &camera, const QSizeF &viewport, int tileZoom);
// The tile's column brought inside the world (the map repeats east and west).
P4VTileId wrapped(const P4VTileId &tile);
// The address of a tile from a template holding {z}, {x} and {y}.
QString tileUrl(const QString &urlTemplate, const P4VTileId &tile);

} // namespace p4v::map
