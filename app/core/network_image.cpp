/*
 * Shows one picture in a widget, moving between loading, loaded and failed, and paintEvent draws
 * whatever the current state calls for. setUrl settles refused addresses and memory cache hits at
 * once, and otherwise waits for the loader's callback; setImage bypasses the loader. Both raise a
 * generation counter, which is how a late answer for an earlier address is recognised and ignored.
 */
#include "core/network_image.h"

#include <QPainter>
#include <QPainterPath>

#include "core/asset_images.h"
#include "core/display_scale.h"
#include "core/image_loader.h"

void p4vPaintImage(QPainter &painter, const QRectF &box, const QImage &image, P4VImageFit fit)
{
    // An empty box has nothing to fill, and a null image would make the scales below divide by
    // zero.
    if (image.isNull() || box.isEmpty())
        return;
    const QSizeF source = image.size();
    QRectF target = box;
    if (fit != P4VImageFit::fill) {
        const double sx = box.width() / source.width();
        const double sy = box.height() / source.height();
        // A 200 x 100 picture in a 100 x 100 box has scales 0.5 and 1. Cover takes 1 and overflows
        // by 50 on the left and right; contain takes 0.5 and leaves 25 free above and below.
        const double scale = fit == P4VImageFit::cover ? std::max(sx, sy) : std::min(sx, sy);
        const QSizeF drawn = source * scale;
        target = QRectF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    }
    painter.drawImage(target, image);
}

// The loader is held as a plain pointer and not owned, so one passed in must outlive its use by
// this widget.
P4VNetworkImage::P4VNetworkImage(QWidget *parent, P4VImageLoader *loader)
    : QWidget(parent), m_loader(loader ? loader : &P4VImageLoader::shared())
{
}

void P4VNetworkImage::setUrl(const QString &url, QSize decodeSize)
{
    const quint64 generation = ++m_generation;
    m_url = url;
    // The previous picture is dropped first, so it never appears under the new address. The update
    // only schedules a paint, which sees the state set further down.
    m_image = QImage();
    m_naturalSize = QSize();
    update();
    // Refused addresses and cache hits emit no signal; callers read state() after setUrl returns.
    if (!P4VImageLoader::isAllowedAddress(QUrl(url))) {
        m_state = State::failed;
        return;
    }
    if (auto hit = m_loader->cached(url, decodeSize)) {
        m_state = State::loaded;
        m_image = hit->image;
        m_naturalSize = hit->naturalSize;
        return;
    }
    m_state = State::loading;
    // The widget is the context: a widget deleted meanwhile is never called back.
    m_loader->load(url, decodeSize, this, [this, generation](const P4VLoadedImage &result) {
        if (generation != m_generation)
            return; // an older address
        m_state = result.ok() ? State::loaded : State::failed;
        m_image = result.image;
        m_naturalSize = result.naturalSize;
        update();
        // Signals come last, so a receiver already sees the new state, image and size.
        if (result.ok())
            Q_EMIT loaded();
        else
            Q_EMIT failed();
    });
}

void P4VNetworkImage::setImage(const QImage &image)
{
    ++m_generation; // a load still running for an earlier address is dropped
    m_url.clear();
    m_image = image;
    m_naturalSize = image.size();
    m_state = image.isNull() ? State::failed : State::loaded;
    update();
}

void P4VNetworkImage::setFit(P4VImageFit fit)
{
    m_fit = fit;
    update();
}

void P4VNetworkImage::setCornerRadius(double radius)
{
    m_radius = radius;
    update();
}

void P4VNetworkImage::setCircle(bool circle)
{
    m_circle = circle;
    update();
}

void P4VNetworkImage::setFallbackAsset(const QString &name)
{
    m_fallbackAsset = name;
    update();
}

void P4VNetworkImage::setFallbackPainter(Painter painter)
{
    m_fallbackPainter = std::move(painter);
    update();
}

void P4VNetworkImage::setPlaceholderPainter(Painter painter)
{
    m_placeholderPainter = std::move(painter);
    update();
}

void P4VNetworkImage::paintClipped(QPainter &painter, const QRectF &box, const QImage &image) const
{
    painter.save();
    QPainterPath clip;
    if (m_circle)
        clip.addEllipse(box);
    else if (m_radius > 0)
        clip.addRoundedRect(box, p4vScaled(m_radius), p4vScaled(m_radius));
    // With square corners the path is empty and no clip is set, as clipping to an empty path would
    // hide the picture. Intersecting keeps a clip the painter already has.
    if (!clip.isEmpty())
        painter.setClipPath(clip, Qt::IntersectClip);
    p4vPaintImage(painter, box, image, m_fit);
    painter.restore();
}

void P4VNetworkImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    switch (m_state) {
    case State::loaded:
        paintClipped(painter, box, m_image);
        return;
    case State::loading:
        if (m_placeholderPainter)
            m_placeholderPainter(painter, box);
        return;
    // Also the state of a new widget, so the fallback shows before any address is set.
    case State::failed:
        // A fallback painter gets the whole box unclipped and must shape its own corners; only the
        // asset picture goes through paintClipped.
        if (m_fallbackPainter) {
            m_fallbackPainter(painter, box);
        } else if (!m_fallbackAsset.isEmpty()) {
            const QImage asset = p4vAssetImage(m_fallbackAsset);
            if (!asset.isNull())
                paintClipped(painter, box, asset);
        }
        return;
    }
}
