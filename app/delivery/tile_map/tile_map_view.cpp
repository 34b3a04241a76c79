/*
 * Draws a pannable, zoomable map of tiles, coloured lines and marker widgets, with optional
 * rounded corners and a veil on top. Dragging, wheel, double click and fitPoints all end in
 * setCamera, which limits the camera and, if it changed, moves the markers, repaints and emits
 * cameraChanged. Painting takes tiles from the cache and requests the missing ones; the cache's
 * tileReady then triggers another paint. Map arithmetic is done in logical pixels, while mouse
 * positions, child widgets and clip paths are in widget pixels, with kP4VDisplayScale as the
 * factor between them.
 */
#include "delivery/tile_map/tile_map_view.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

#include "core/display_scale.h"
#include "delivery/tile_map/tile_cache.h"

namespace {

// How many levels up a missing tile may borrow a coarser tile's picture.
constexpr int kParentLevels = 3;

// The painted veil: everything under it stays reachable.
class MapVeil : public QWidget {
public:
    // Mouse events pass through to the map and markers below, and Qt paints no background of its
    // own, so the map shows through a translucent colour.
    explicit MapVeil(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }
    // Assigning this does not repaint by itself. An empty path means no clipping.
    QPainterPath clip;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!clip.isEmpty())
            painter.setClipPath(clip);
        painter.fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

} // namespace

// Traces the box clockwise from the top left, rounding only the chosen sides. Qt measures arc
// angles counter-clockwise from three o'clock, hence the negative sweeps.
QPainterPath p4vRoundedSidesPath(const QRectF &box, double radius, bool left, bool right)
{
    QPainterPath path;
    if (radius <= 0 || (!left && !right)) {
        path.addRect(box);
        return path;
    }
    // Limited to half the shorter side so that opposite arcs cannot overlap: a 100 by 40 box with
    // radius 30 gets 20.
    const double r = std::min(radius, std::min(box.width(), box.height()) / 2.0);
    const double lr = left ? r : 0;
    const double rr = right ? r : 0;
    path.moveTo(box.left() + lr, box.top());
    path.lineTo(box.right() - rr, box.top());
    if (rr > 0)
        path.arcTo(QRectF(box.right() - 2 * rr, box.top(), 2 * rr, 2 * rr), 90, -90);
    path.lineTo(box.right(), box.bottom() - rr);
    if (rr > 0)
        path.arcTo(QRectF(box.right() - 2 * rr, box.bottom() - 2 * rr, 2 * rr, 2 * rr), 0, -90);
    path.lineTo(box.left() + lr, box.bottom());
    if (lr > 0)
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * lr, 2 * lr, 2 * lr), 270, -90);
    path.lineTo(box.left(), box.top() + lr);
    if (lr > 0)
        path.arcTo(QRectF(box.left(), box.top(), 2 * lr, 2 * lr), 180, -90);
    path.closeSubpath();
    return path;
}

P4VTileMapView::P4VTileMapView(QWidget *parent, P4VTileCache *tiles)
    : QWidget(parent), m_tiles(tiles ? tiles : &P4VTileCache::shared())
{
    // Not opaque: the rounded corners show what lies behind the map.
    setMouseTracking(false);
    setFocusPolicy(Qt::WheelFocus);
    // Any finished tile repaints the whole view, since it may also stand in for finer ones; Qt
    // merges several updates into one paint.
    connect(m_tiles, &P4VTileCache::tileReady, this, [this] { update(); });
}

void P4VTileMapView::setTileUrlTemplate(const QString &urlTemplate)
{
    if (m_template == urlTemplate)
        return;
    m_template = urlTemplate;
    update();
}

void P4VTileMapView::setZoomRange(double minZoom, double maxZoom)
{
    m_minZoom = minZoom;
    // std::clamp needs a lower bound not above the upper one, so a maximum below the minimum is
    // raised to it. Setting the camera again then brings the present zoom into the new range.
    m_maxZoom = std::max(minZoom, maxZoom);
    setCamera(m_camera);
}

void P4VTileMapView::setCamera(const P4VMapCamera &camera)
{
    P4VMapCamera next = camera;
    // A value that is not finite would pass through the clamps and spoil all later arithmetic, so
    // the old camera is kept.
    if (!std::isfinite(next.zoom) || !std::isfinite(next.center.latitude) || !std::isfinite(next.center.longitude))
        return;
    next.zoom = std::clamp(next.zoom, m_minZoom, m_maxZoom);
    next.center.latitude = std::clamp(next.center.latitude, -p4v::map::kMaxLatitude, p4v::map::kMaxLatitude);
    // Brings the longitude into -180 to 180, so that dragging around the world does not make it
    // grow: 190 becomes -170.
    next.center.longitude = std::remainder(next.center.longitude, 360.0);
    // Compared after limiting, so pushing against a zoom limit emits no cameraChanged.
    if (next == m_camera)
        return;
    m_camera = next;
    cameraMoved();
}

bool P4VTileMapView::fitPoints(const QList<P4VGeoPoint> &points, const QMarginsF &padding, double maxZoom)
{
    // The points are fitted within both the caller's maximum zoom and the view's own. When no
    // camera can be found the view stays as it was; true means one was found, even if it equals
    // the present one.
    const std::optional<P4VMapCamera> camera =
        p4v::map::fitCamera(points, logicalSize(), padding, m_minZoom, std::min(maxZoom, m_maxZoom));
    if (!camera)
        return false;
    setCamera(*camera);
    return true;
}

void P4VTileMapView::setPolylines(QList<P4VMapPolyline> lines)
{
    if (lines == m_lines)
        return;
    m_lines = std::move(lines);
    update();
}

void P4VTileMapView::addMarker(QWidget *marker, const P4VGeoPoint &point)
{
    if (!marker)
        return;
    // The view becomes the marker's parent and so its owner. A reparented widget is hidden and
    // stacked on top, which is why the veil is raised again and the marker is shown at the end,
    // once it is in place.
    marker->setParent(this);
    m_markers.append(Marker{marker, point});
    if (m_veil)
        m_veil->raise();
    placeMarkers();
    marker->show();
}

void P4VTileMapView::clearMarkers()
{
    for (const Marker &marker : std::as_const(m_markers)) {
        if (marker.widget) {
            // Hidden at once because deleteLater waits for the event loop. Deferring the deletion
            // also lets a marker's own event handler call this.
            marker.widget->hide();
            marker.widget->deleteLater();
        }
    }
    m_markers.clear();
}

QList<QWidget *> P4VTileMapView::markers() const
{
    QList<QWidget *> out;
    for (const Marker &marker : m_markers) {
        if (marker.widget)
            out.append(marker.widget);
    }
    return out;
}

void P4VTileMapView::setVeilColor(const QColor &color)
{
    // An invalid colour means no veil: the widget is deleted, and the null pointer tells the other
    // methods so.
    if (!color.isValid()) {
        delete m_veil;
        m_veil = nullptr;
        return;
    }
    if (!m_veil) {
        // The one place the veil is created, always as a MapVeil; the static casts elsewhere rely
        // on that.
        m_veil = new MapVeil(this);
        m_veil->setGeometry(rect());
        m_veil->show();
    }
    // The clip is set before the colour because setColor schedules the repaint.
    static_cast<MapVeil *>(m_veil)->clip = p4vRoundedSidesPath(QRectF(rect()), p4vScaled(m_radius), m_roundLeft, m_roundRight);
    static_cast<MapVeil *>(m_veil)->setColor(color);
    m_veil->raise();
}

void P4VTileMapView::setRoundedCorners(double radius, bool left, bool right)
{
    // Kept in logical pixels and scaled at each use, while the box it is applied to is in widget
    // pixels.
    m_radius = radius;
    m_roundLeft = left;
    m_roundRight = right;
    if (m_veil)
        static_cast<MapVeil *>(m_veil)->clip = p4vRoundedSidesPath(QRectF(rect()), p4vScaled(m_radius), m_roundLeft, m_roundRight);
    update();
}

QSizeF P4VTileMapView::logicalSize() const
{
    return QSizeF(p4vLogical(width()), p4vLogical(height()));
}

QPointF P4VTileMapView::logicalPointOf(const P4VGeoPoint &point) const
{
    return p4v::map::viewPoint(m_camera, logicalSize(), point);
}

// Centres each marker on its point using the widget's size at this moment: a 40 by 40 marker whose
// point lies at (100, 60) goes to (80, 40). A marker resized later stays off centre until the next
// camera move or view resize.
void P4VTileMapView::placeMarkers()
{
    const QSizeF viewport = logicalSize();
    for (const Marker &marker : std::as_const(m_markers)) {
        if (!marker.widget)
            continue;
        const QPointF place = p4v::map::viewPoint(m_camera, viewport, marker.point) * kP4VDisplayScale;
        const QSize size = marker.widget->size();
        marker.widget->move(qRound(place.x() - size.width() / 2.0), qRound(place.y() - size.height() / 2.0));
    }
}

void P4VTileMapView::cameraMoved()
{
    placeMarkers();
    update();
    Q_EMIT cameraChanged();
}

// Changes the zoom while keeping the map point under the pointer where it is.
void P4VTileMapView::zoomAround(const QPointF &windowPlace, double zoom)
{
    const QSizeF viewport = logicalSize();
    const QPointF place = windowPlace / kP4VDisplayScale;
    // Limited here as well as in setCamera, because the new centre is computed for this zoom; a
    // later cut would make the two disagree and the map would jump.
    const double next = std::clamp(zoom, m_minZoom, m_maxZoom);
    const P4VGeoPoint anchor = p4v::map::geoPointAt(m_camera, viewport, place);
    // The pointer's offset from the view's middle must stay the same at the new zoom. In a 400 by
    // 300 view with the pointer at (300, 150), the new centre lies 100 pixels left of the anchor.
    const QPointF world = p4v::map::project(anchor, next) - place + QPointF(viewport.width() / 2.0, viewport.height() / 2.0);
    setCamera(P4VMapCamera{p4v::map::unproject(world, next), next});
}

void P4VTileMapView::paintTiles(QPainter &painter, const QSizeF &viewport)
{
    if (m_template.isEmpty())
        return;
    const int tileZoom = p4v::map::tileZoomFor(m_camera.zoom);
    // Tiles exist at whole zoom levels, so they are stretched by the remainder: camera zoom 12.5
    // with tiles of level 12 gives about 1.41.
    const double scale = std::exp2(m_camera.zoom - tileZoom);
    const QPointF center = p4v::map::project(m_camera.center, tileZoom);
    // In pixels of the tile zoom, hence the division by scale: a view stretched 1.41 times covers
    // that much less of the tile world.
    const QPointF topLeft = center - QPointF(viewport.width() / 2.0, viewport.height() / 2.0) / scale;
    QList<P4VTileId> tiles = p4v::map::visibleTiles(m_camera, viewport, tileZoom);
    // The queue serves the newest ask first: ask for the middle of the view last.
    const QPointF middle = center / p4v::map::kTileSize;
    std::sort(tiles.begin(), tiles.end(), [&](const P4VTileId &a, const P4VTileId &b) {
        const auto distance = [&](const P4VTileId &t) {
            return std::hypot(t.x + 0.5 - middle.x(), t.y + 0.5 - middle.y());
        };
        return distance(a) > distance(b);
    });
    const double side = p4v::map::kTileSize * scale;
    // Tiles are placed on whole device pixels, each edge rounded once, so neighbours meet
    // without a seam of background between them.
    const QTransform toDevice = painter.transform();
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const P4VTileId &tile : std::as_const(tiles)) {
        const QRectF logical((tile.x * p4v::map::kTileSize - topLeft.x()) * scale,
                             (tile.y * p4v::map::kTileSize - topLeft.y()) * scale, side, side);
        const QPointF from = toDevice.map(logical.topLeft());
        const QPointF to = toDevice.map(logical.bottomRight());
        // A QRect built from two points includes both, hence the minus one. Edges at 100.4 and
        // 356.6 round to 100 and 357, so this tile fills 100 to 356 and its neighbour starts at
        // 357.
        const QRect target(QPoint(qRound(from.x()), qRound(from.y())), QPoint(qRound(to.x()) - 1, qRound(to.y()) - 1));
        // The place on screen comes from the original tile and the picture from the wrapped one,
        // so the same picture can be drawn at more than one place.
        const P4VTileId wrappedTile = p4v::map::wrapped(tile);
        const QString url = p4v::map::tileUrl(m_template, wrappedTile);
        const QImage image = m_tiles->cached(url);
        if (!image.isNull()) {
            painter.drawImage(target, image);
            continue;
        }
        m_tiles->request(url);
        // Meanwhile a coarser tile, when one is in memory, stands in for it.
        for (int up = 1; up <= kParentLevels && up <= wrappedTile.z; ++up) {
            const int factor = 1 << up;
            const P4VTileId parent{wrappedTile.z - up, wrappedTile.x / factor, wrappedTile.y / factor};
            const QImage coarse = m_tiles->cached(p4v::map::tileUrl(m_template, parent));
            if (coarse.isNull())
                continue;
            // Cuts out the piece of the parent that this tile covers. For tile 13, 6 two levels up
            // the factor is 4, the parent is 3, 1 and the piece is column 1, row 2; in a 512-pixel
            // picture that is the 128-pixel square at (128, 256).
            const double part = double(coarse.width()) / factor;
            const QRectF source((wrappedTile.x % factor) * part, (wrappedTile.y % factor) * part, part, part);
            painter.drawImage(target, coarse, source);
            break;
        }
    }
    // Brings back the logical scale and antialiasing that paintLines depends on.
    painter.restore();
}

void P4VTileMapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    if (m_radius > 0 && (m_roundLeft || m_roundRight)) {
        // The corners outside the clip show what lies behind the map.
        painter.setClipPath(p4vRoundedSidesPath(box, p4vScaled(m_radius), m_roundLeft, m_roundRight));
    }
    painter.fillRect(box, QColor::fromRgba(kBackgroundRgb));
    painter.scale(kP4VDisplayScale, kP4VDisplayScale);
    const QSizeF viewport = logicalSize();
    paintTiles(painter, viewport);
    paintLines(painter, viewport);
}

void P4VTileMapView::paintLines(QPainter &painter, const QSizeF &viewport)
{
    // Translucent wide lines are slow to draw one by one (each is turned into an outline first):
    // the lines of one colour are drawn opaque on a layer laid over the map at the colour's
    // opacity, which also keeps crossings from darkening.
    QList<QColor> colors;
    // Colours are painted in order of first appearance, so lines of a later colour lie over
    // earlier ones whatever their order within the list.
    for (const P4VMapPolyline &line : std::as_const(m_lines)) {
        if (line.points.size() >= 2 && !colors.contains(line.color))
            colors.append(line.color);
    }
    const qreal ratio = painter.device()->devicePixelRatioF();
    for (const QColor &color : std::as_const(colors)) {
        QList<QPolygonF> polylines;
        QRectF bounds;
        double widest = 0;
        for (const P4VMapPolyline &line : std::as_const(m_lines)) {
            if (line.points.size() < 2 || line.color != color)
                continue;
            QPolygonF polyline;
            polyline.reserve(line.points.size());
            for (const P4VGeoPoint &point : line.points)
                polyline.append(p4v::map::viewPoint(m_camera, viewport, point));
            bounds = bounds.united(polyline.boundingRect());
            widest = std::max(widest, line.width);
            polylines.append(polyline);
        }
        QColor solid = color;
        solid.setAlpha(255);
        // Walks the lines with the same filter and order as the loop above; the running index into
        // polylines is right only while the two conditions stay the same.
        const auto draw = [&](QPainter &target) {
            qsizetype index = 0;
            for (const P4VMapPolyline &line : std::as_const(m_lines)) {
                if (line.points.size() < 2 || line.color != color)
                    continue;
                target.setPen(QPen(solid, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                target.setBrush(Qt::NoBrush);
                target.drawPolyline(polylines.at(index++));
            }
        };
        // An opaque colour gains nothing from a layer and is drawn directly.
        if (color.alpha() == 255) {
            draw(painter);
            continue;
        }
        // The layer covers only the lines, in logical pixels.
        const QRectF area = bounds.adjusted(-widest, -widest, widest, widest).intersected(QRectF(QPointF(0, 0), viewport));
        if (area.isEmpty())
            continue;
        // The layer is made in physical pixels so lines stay sharp on dense screens. With display
        // scale 1.25 and ratio 2 the factor is 2.5, so logical (10, 10) falls on layer-space pixel
        // (25, 25).
        const double scale = kP4VDisplayScale * ratio;
        const QRect pixels = QRectF(area.topLeft() * scale, area.bottomRight() * scale).toAlignedRect();
        QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        // Set before the scale so that the shift counts in physical pixels and moves the layer's
        // corner to its origin.
        layerPainter.translate(-pixels.topLeft());
        layerPainter.scale(scale, scale);
        draw(layerPainter);
        layerPainter.end();
        painter.save();
        painter.resetTransform();
        painter.setOpacity(color.alphaF());
        // The painter already applies the device pixel ratio itself, so the physical rectangle is
        // divided by it; otherwise the layer would come out enlarged.
        painter.drawImage(QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio), layer);
        painter.restore();
    }
}

void P4VTileMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The veil is in no layout, so its size and clip have to follow the view by hand.
    if (m_veil) {
        m_veil->setGeometry(rect());
        static_cast<MapVeil *>(m_veil)->clip = p4vRoundedSidesPath(QRectF(rect()), p4vScaled(m_radius), m_roundLeft, m_roundRight);
    }
    placeMarkers();
    maybeReady();
}

void P4VTileMapView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    maybeReady();
}

// Emits ready once in the view's life, when it is visible and has a size. Either the show or the
// resize event may complete that condition, so both call this.
void P4VTileMapView::maybeReady()
{
    if (m_ready || m_readyQueued || !isVisible() || width() <= 0 || height() <= 0)
        return;
    // After the event that made it visible: the parent's layout has settled by then.
    m_readyQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the second check, so a view hidden in the meantime can try again at its
        // next show or resize.
        m_readyQueued = false;
        if (m_ready || !isVisible() || width() <= 0 || height() <= 0)
            return;
        m_ready = true;
        Q_EMIT ready();
    });
}

void P4VTileMapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void P4VTileMapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = (event->position() - *m_dragFrom) / kP4VDisplayScale;
    // The start point moves along with the pointer, so each event applies only the step since the
    // last one.
    m_dragFrom = event->position();
    // Subtracted so that the map follows the hand: dragging 10 pixels right moves the centre 10
    // pixels left.
    const QPointF world = p4v::map::project(m_camera.center, m_camera.zoom) - delta;
    setCamera(P4VMapCamera{p4v::map::unproject(world, m_camera.zoom), m_camera.zoom});
    event->accept();
}

void P4VTileMapView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button during a drag does not end it.
    if (m_dragFrom && event->button() == Qt::LeftButton) {
        m_dragFrom.reset();
        unsetCursor();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void P4VTileMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt sends this event in place of the second press, so no drag starts here.
        zoomAround(event->position(), m_camera.zoom + 1);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void P4VTileMapView::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 for one notch of a usual wheel, which makes half a zoom level here; a
    // touchpad step of 30 gives 0.125.
    const double steps = event->angleDelta().y() / 120.0;
    // Purely sideways scrolling is left for the parent widget to handle.
    if (steps == 0) {
        event->ignore();
        return;
    }
    zoomAround(event->position(), m_camera.zoom + steps * 0.5);
    event->accept();
}
