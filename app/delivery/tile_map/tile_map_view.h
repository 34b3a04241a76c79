#pragma once
// A slippy map drawn with QPainter: raster tiles from a URL template (256 logical pixels each,
// fetched at twice that size), lines, and markers that are child widgets centred on their
// points. It pans with the mouse, zooms with the wheel or a double click, fits its camera to a
// set of points, and reports once that it is ready (laid out and shown). Without a template it
// asks for nothing and shows its background under the lines and markers.

#include <optional>

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include "delivery/tile_map/web_mercator.h"

class P4VTileCache;
class QPainterPath;

// A rectangle whose corners are round on the left and/or the right side.
QPainterPath p4vRoundedSidesPath(const QRectF &box, double radius, bool left, bool right);

// A line on the map; its width is in logical pixels, with round caps and joins.
struct P4VMapPolyline {
    QList<P4VGeoPoint> points;
    double width = 4.0;
    QColor color;
    bool operator==(const P4VMapPolyline &) const = default;
};

class P4VTileMapView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double zoom READ zoom)
    Q_PROPERTY(bool mapReady READ isReady)
public:
    static constexpr QRgb kBackgroundRgb = 0xFFE0E0E0;

    // tiles: nullptr for the program's shared tile cache.
    explicit P4VTileMapView(QWidget *parent = nullptr, P4VTileCache *tiles = nullptr);

    // The tiles' address with {z}, {x} and {y}; empty: no tile is asked for.
    void setTileUrlTemplate(const QString &urlTemplate);
    QString tileUrlTemplate() const { return m_template; }

    void setZoomRange(double minZoom, double maxZoom);
    double minZoom() const { return m_minZoom; }
    double maxZoom() const { return m_maxZoom; }
    void setCamera(const P4VMapCamera &camera);
    const P4VMapCamera &camera() const { return m_camera; }
    double zoom() const { return m_camera.zoom; }
    // Frames every point inside the view less the padding (logical pixels), at most maxZoom.
    // False, with the camera unchanged, when there is no point or no room.
    bool fitPoints(const QList<P4VGeoPoint> &points, const QMarginsF &padding, double maxZoom);

    void setPolylines(QList<P4VMapPolyline> lines);
    const QList<P4VMapPolyline> &polylines() const { return m_lines; }

    // The marker becomes a child of the map, centred on the point; later markers lie over earlier ones.
    void addMarker(QWidget *marker, const P4VGeoPoint &point);
    // Deletes every marker.
    void clearMarkers();
    QList<QWidget *> markers() const;

    // A colour laid over everything (markers included) that lets every gesture through; an
    // invalid colour removes it.
    void setVeilColor(const QColor &color);
    // Rounds the drawing's corners on the left and/or right side (logical pixels; 0: square).
    void setRoundedCorners(double radius, bool left, bool right);

    // Logical size of the view and a point's place in it (logical pixels).
    QSizeF logicalSize() const;
    QPointF logicalPointOf(const P4VGeoPoint &point) const;
    bool isReady() const { return m_ready; }

Q_SIGNALS:
    // Once, after the view was first shown with a size.
    void ready();
    void cameraChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Marker {
        QPointer<QWidget> widget;
        P4VGeoPoint point;
    };
    void placeMarkers();
    void cameraMoved();
    void zoomAround(const QPointF &windowPlace, double zoom);
    void paintTiles(class QPainter &painter, const QSizeF &viewport);
    void paintLines(class QPainter &painter, const QSizeF &viewport);
    void maybeReady();

    P4VTileCache *m_tiles;
    QString m_template;
    P4VMapCamera m_camera{{48.8566, 2.3522}, 13};
    double m_minZoom = 3;
    double m_maxZoom = 19;
    QList<P4VMapPolyline> m_lines;
    QList<Marker> m_markers;
    QWidget *m_veil = nullptr;
    double m_radius = 0;
    bool m_roundLeft = false;
    bool m_roundRight = false;
    bool m_ready = false;
    bool m_readyQueued = false;
    std::optional<QPointF> m_dragFrom; // window pixels
};
