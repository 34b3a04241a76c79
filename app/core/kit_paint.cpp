/*
 * Draws the kit's shadows, spinners and dialog frames with QPainter, and blurs images in plain
 * memory. A shadow is drawn as a solid rounded rectangle into an image, blurred by p4vBlurImage,
 * kept in QPixmapCache and then placed or stretched under the shape, so later paints of a like
 * shadow skip the blur while the pixmap stays cached. The spinner is split in two: a looping
 * animation produces a phase, and the painter turns that phase into an arc without keeping state.
 * Painter changes made with a save are undone by a matching restore before returning.
 */
#include "core/kit_paint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QVariantAnimation>

#include "core/display_scale.h"
#include "core/theme.h"

namespace {

// One horizontal then vertical box pass of the given radius over a premultiplied ARGB image.
void boxBlurPass(QImage &image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    const int window = 2 * radius + 1;
    // Holds a copy of the row or column being blurred, because setPixel overwrites pixels that the
    // sliding window still has to read. Its length is that of the longer side, so one buffer
    // serves both directions.
    std::vector<quint32> line(std::max(w, h));
    auto blurLine = [&](auto getPixel, auto setPixel, int length) {
        for (int i = 0; i < length; ++i)
            line[i] = getPixel(i);
        // Unsigned sums work with a sign of -1 because the arithmetic wraps modulo 2^32, and a
        // pixel is subtracted only after it was added.
        quint32 sum[4] = {0, 0, 0, 0};
        auto add = [&](quint32 p, int sign) {
            sum[0] += sign * int(qAlpha(p));
            sum[1] += sign * int(qRed(p));
            sum[2] += sign * int(qGreen(p));
            sum[3] += sign * int(qBlue(p));
        };
        // Edges are extended (clamped), so borders do not darken.
        for (int k = -radius; k <= radius; ++k)
            add(line[std::clamp(k, 0, length - 1)], 1);
        for (int i = 0; i < length; ++i) {
            // Premultiplied colours never exceed their alpha, so neither do their sums; dividing
            // all four by the same window keeps the result a valid premultiplied pixel.
            setPixel(i, qRgba(int(sum[1] / window), int(sum[2] / window), int(sum[3] / window), int(sum[0] / window)));
            // Slides the window one pixel on, so the cost per pixel does not grow with the radius.
            // With radius 2, the window for pixel 0 covers -2 to 2; dropping -2 and adding 3 gives
            // the window of pixel 1.
            add(line[std::clamp(i - radius, 0, length - 1)], -1);
            add(line[std::clamp(i + radius + 1, 0, length - 1)], 1);
        }
    };
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        blurLine([&](int i) { return row[i]; }, [&](int i, quint32 v) { row[i] = v; }, w);
    }
    // Columns are blurred from the output of the row loop, and the two together average over a
    // square.
    for (int x = 0; x < w; ++x) {
        blurLine([&](int i) { return reinterpret_cast<const quint32 *>(image.constScanLine(i))[x]; },
                 [&](int i, quint32 v) { reinterpret_cast<quint32 *>(image.scanLine(i))[x] = v; }, h);
    }
}

} // namespace

QImage p4vBlurImage(const QImage &source, double sigma)
{
    if (source.isNull() || sigma <= 0.0 || !std::isfinite(sigma))
        return source;
    // Beyond a deviation of 2 px, blur a reduced copy: the lost detail is blurred away anyway.
    const double scale = sigma > 2.0 ? std::max(0.125, 2.0 / sigma) : 1.0;
    // Averaging premultiplied values keeps the colour stored in transparent pixels from bleeding
    // into the visible edge.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize full = image.size();
    if (scale < 1.0) {
        // Truncation could take a thin side to 0 (5 px at 0.125 is 0.625), so each side keeps at
        // least 1 px.
        const QSize reduced(std::max(1, int(full.width() * scale)), std::max(1, int(full.height() * scale)));
        image = image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The deviation in pixels of the reduced copy. A sigma of 8 gives scale 0.25 and s = 2, hence
    // radius 2 (1.56 rounded); a sigma of 32 stops at scale 0.125 and s = 4. Very small deviations
    // still get radius 1.
    const double s = sigma * scale;
    // Three box passes of width w approximate a Gaussian with variance 3·(w² − 1)/12.
    const int radius = std::max(1, int(std::lround((std::sqrt(4.0 * s * s + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass)
        boxBlurPass(image, radius);
    if (scale < 1.0)
        image = image.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(source.devicePixelRatio());
    return image;
}

// Blur spreads equally to all sides and the offset shifts that room. An offset of (0, 4) with blur
// 12 needs 12 left and right, 8 above and 16 below; a side the shadow has moved away from entirely
// needs 0, never a negative amount.
P4VShadowExtent p4vShadowExtent(const QPointF &offset, double blur)
{
    P4VShadowExtent e;
    e.left = std::max(0.0, blur - offset.x());
    e.right = std::max(0.0, blur + offset.x());
    e.top = std::max(0.0, blur - offset.y());
    e.bottom = std::max(0.0, blur + offset.y());
    return e;
}

void p4vPaintSoftShadow(QPainter &painter, const QRectF &shape, double radius, const QColor &color,
                        const QPointF &offset, double blur)
{
    if (shape.isEmpty() || color.alpha() == 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double pad = std::ceil(std::max(0.0, blur));
    // Away from the corners a shadow's edge is the same all along it: a long side is blurred once
    // at a short length and stretched (a card as tall as thousands of rows would otherwise blur an
    // image of its whole height). The kept band reaches past the corner's curve and the blur's spread.
    const double corner = std::ceil(std::max(0.0, radius) + 2 * pad + 2);
    const double edge = pad + corner; // of the blurred image, logical pixels
    // Two corner bands plus 2 logical pixels of straight edge, the part that is stretched. Radius
    // 14 and blur 24 give pad 24, corner 64, edge 88 and shortSide 130, so a 300 x 2000 card is
    // blurred as 130 x 130.
    const double shortSide = 2 * corner + 2;
    const double drawnWidth = shape.width() > shortSide ? shortSide : shape.width();
    const double drawnHeight = shape.height() > shortSide ? shortSide : shape.height();
    // The key holds the drawn size, not the shape's, so cards longer than shortSide share one
    // pixmap whatever their length. The offset is left out because it only moves the finished
    // picture; anything else that changes the pixels has to be in the key.
    const QString key = QStringLiteral("p4vshadow:%1x%2:%3:%4:%5:%6")
                            .arg(drawnWidth)
                            .arg(drawnHeight)
                            .arg(radius)
                            .arg(color.rgba(), 0, 16)
                            .arg(blur)
                            .arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const QSizeF logical(drawnWidth + 2 * pad, drawnHeight + 2 * pad);
        QImage image(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is blurred and replaced.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ratio, ratio);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(pad, pad, drawnWidth, drawnHeight), radius, radius);
        }
        // The deviation is half the blur radius, converted to image pixels: blur 24 at ratio 2 is
        // a sigma of 24.
        image = p4vBlurImage(image, blur / 2.0 * ratio);
        pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(ratio);
        QPixmapCache::insert(key, pixmap);
    }
    const QPointF origin(shape.x() - pad + offset.x(), shape.y() - pad + offset.y());
    if (drawnWidth == shape.width() && drawnHeight == shape.height()) {
        painter.drawPixmap(origin, pixmap);
        return;
    }
    // Slices along one axis: (source start, source end) in image pixels, (target start, end) logical.
    struct Slice {
        double from, to, start, end;
    };
    const auto slices = [&](double drawn, double full, double imagePixels) {
        // Exact comparison is sound here, since an unshortened side was copied from the shape's
        // own value.
        if (drawn == full)
            return QList<Slice>{{0, imagePixels, 0, full + 2 * pad}};
        // Source positions are in pixmap pixels and target positions in logical ones, so the end
        // bands keep their natural size and only the middle stretches. For the 2000 tall card
        // above, the middle runs from 88 to 1960 of 2048.
        const double edgePixels = edge * ratio;
        return QList<Slice>{{0, edgePixels, 0, edge},
                            {edgePixels, imagePixels - edgePixels, edge, full + 2 * pad - edge},
                            {imagePixels - edgePixels, imagePixels, full + 2 * pad - edge, full + 2 * pad}};
    };
    const QList<Slice> across = slices(drawnWidth, shape.width(), pixmap.width());
    const QList<Slice> down = slices(drawnHeight, shape.height(), pixmap.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Slice &row : down) {
        for (const Slice &column : across) {
            const QRectF target(origin.x() + column.start, origin.y() + row.start, column.end - column.start,
                                row.end - row.start);
            painter.drawPixmap(target, pixmap, QRectF(column.from, row.from, column.to - column.from, row.to - row.from));
        }
    }
    painter.restore();
}

void p4vPaintSpinner(QPainter &painter, const QRectF &box, const QColor &color, double stroke, double phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so half the stroke is taken off each side to keep the ring
    // within the box.
    const QRectF arcBox = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // The arc grows and shrinks while it turns, like the platform's indeterminate ring.
    const double sweep = 60.0 + 200.0 * (0.5 - 0.5 * std::cos(phase * 2.0 * M_PI));
    // QPainter counts arcs in sixteenths of a degree, counter-clockwise when positive, so negative
    // values turn clockwise. The sweep goes from 60 degrees at phase 0 to 260 at 0.5 and back to
    // 60 at 1, while the start makes two whole turns; phases 0 and 1 therefore look alike and the
    // loop has no jump.
    const double start = -phase * 720.0;
    painter.drawArc(arcBox, int(start * 16), int(-sweep * 16));
    painter.restore();
}

QVariantAnimation *p4vSpinnerClock(QObject *owner, int periodMs, std::function<void(double phase)> onPhase)
{
    auto *clock = new QVariantAnimation(owner);
    // The end values are doubles so that the animation interpolates fractions between them.
    clock->setStartValue(0.0);
    clock->setEndValue(1.0);
    clock->setDuration(periodMs);
    clock->setLoopCount(-1);
    QObject::connect(clock, &QVariantAnimation::valueChanged, clock,
                     [onPhase = std::move(onPhase)](const QVariant &value) { onPhase(value.toDouble()); });
    return clock;
}

void p4vPaintDialogFrame(QPainter &painter, const QRectF &box, bool sheet)
{
    const double r = p4vScaled(14);
    QPainterPath shape;
    if (sheet) {
        // Top corners only.
        shape.moveTo(box.left(), box.bottom());
        // Each top corner is a quadratic curve whose control point is the box's own corner; the
        // bottom corners stay square.
        shape.lineTo(box.left(), box.top() + r);
        shape.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
        shape.lineTo(box.right() - r, box.top());
        shape.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
        shape.lineTo(box.right(), box.bottom());
        // Closing the path makes the outline run along the bottom edge too.
        shape.closeSubpath();
    } else {
        shape.addRoundedRect(box, r, r);
    }
    painter.fillPath(shape, Qt::white);
    painter.strokePath(shape, QPen(p4vWithOpacity(p4vInk(), 0.10), 1));
}
