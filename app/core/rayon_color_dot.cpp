#include "core/rayon_color_dot.h"

#include <QPainter>

#include "core/display_scale.h"
#include "core/theme.h"

QColor inventoryColorFromCss(const QString &key)
{
    if (key == QLatin1String("rose-bg"))
        return QColor::fromRgba(0xFFFC28E8);
    if (key == QLatin1String("bleu-bg"))
        return QColor::fromRgba(0xFF28CBFC);
    if (key == QLatin1String("jaune-bg"))
        return QColor::fromRgba(0xFFFFF600);
    if (key == QLatin1String("violet-bg"))
        return QColor::fromRgba(0xFF7200FF);
    return p4vColorFromKey(key, QColor::fromRgba(0xFFE6E6E7));
}

RayonColorDot::RayonColorDot(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RayonColorDot::sizeHint() const
{
    const int side = p4vScaledPx(20);
    return {side, side};
}

void RayonColorDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    painter.setBrush(p4vWithOpacity(m_color, m_color.alphaF() * 0.25));
    painter.drawEllipse(centre, p4vScaled(10), p4vScaled(10));
    painter.setBrush(m_color);
    painter.drawEllipse(centre, p4vScaled(5), p4vScaled(5));
}
