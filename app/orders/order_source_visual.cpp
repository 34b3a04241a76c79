/*
 * Draws a rounded square tile that shows either an icon on a coloured ground or a logo picture.
 * The constructor makes that choice once: when orderSourceIcon() finds an icon, m_icon is set and
 * no picture widget is created, otherwise m_logo is. Later methods test those two members to pick
 * the background, place the picture and decide what to paint. The picture is a child widget that
 * resizeEvent() places, while paintEvent() draws what lies around and behind it.
 */
#include "orders/order_source_visual.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "api/order.h"
#include "core/article_image.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/theme.h"
#include "orders/rules/order_vocabulary.h"

namespace {

constexpr double kTileRadius = 12;

} // namespace

OrderSourceVisual::OrderSourceVisual(const QString &logoAsset, const QString &logoUrl, const QString &mode,
                                     const QString &type, double size, const Options &options, QWidget *parent)
    : QWidget(parent), m_size(size), m_options(options)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (const std::optional<P4VOrderSourceIcon> source =
            orderSourceIcon(type, mode, options.preferServiceMode, options.webListSource)) {
        // An icon wins over a logo that was also given, and m_logo then stays null.
        m_icon = source->icon;
        m_iconColor = QColor::fromRgba(source->color);
        return;
    }
    // The picture's pixels: the tile's window pixels at the screen's ratio.
    const int side = std::max(1, int(std::ceil(p4vScaled(size) * devicePixelRatioF())));
    m_logo = p4vArticleImage(logoAsset, logoUrl, options.fit, QSize(side, side), this);
    // Taking the padding off the radius keeps the two curves parallel: padding 4 gives 12 - 4 = 8,
    // and from 12 upwards the corners are square.
    m_logo->setCornerRadius(std::max(0.0, kTileRadius - options.imagePadding));
}

OrderSourceVisual *OrderSourceVisual::forOrder(const Order &order, double size, const Options &options, QWidget *parent)
{
    return new OrderSourceVisual(order.logoAsset.value_or(QString()), order.logoUrl.value_or(QString()), order.mode,
                                 order.type, size, options, parent);
}

OrderSourceVisual *orderSourceVisual(QWidget *parent, const QString &logoAsset, const QString &logoUrl,
                                     const QString &mode, const QString &type, double size,
                                     const P4VSourceVisualOptions &options)
{
    return new OrderSourceVisual(logoAsset, logoUrl, mode, type, size, options, parent);
}

std::optional<char32_t> OrderSourceVisual::icon() const
{
    return m_icon;
}

QColor OrderSourceVisual::background() const
{
    if (m_icon)
        return m_options.sourceBackground.value_or(m_iconColor);
    return m_options.imageBackground ? p4vInk() : QColor(Qt::transparent);
}

QSize OrderSourceVisual::sizeHint() const
{
    const int side = int(std::lround(p4vScaled(m_size)));
    return {side, side};
}

void OrderSourceVisual::resizeEvent(QResizeEvent *)
{
    if (!m_logo)
        return;
    // The border takes its own room: the picture sits inside it, then inside the padding.
    const double border = m_options.imageBorder ? std::max(0.0, m_options.imageBorder->width) : 0.0;
    // Padding and border are added before scaling, so they are rounded once: 4 and 1 make an inset
    // of 5 at scale 1.
    const int inset = int(std::lround(p4vScaled(m_options.imagePadding + border)));
    m_logo->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
}

void OrderSourceVisual::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = p4vScaled(kTileRadius);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(tile, background());
    if (m_icon) {
        p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(*m_icon), width() * 0.7, p4vInk());
        return;
    }
    if (m_options.imageBorder && m_options.imageBorder->width > 0) {
        const double border = p4vScaled(m_options.imageBorder->width);
        // A stroke is centred on its path. For a border of 2, moving the path in by 1 and cutting
        // the radius from 12 to 11 puts the outer edge exactly on the tile's edge.
        const QRectF inner = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        QPainterPath edge;
        edge.addRoundedRect(inner, std::max(0.0, radius - border / 2), std::max(0.0, radius - border / 2));
        painter.strokePath(edge, QPen(m_options.imageBorder->color, border));
    }
}
