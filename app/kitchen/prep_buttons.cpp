/*
 * Paints the outlined card buttons by hand, from design sizes scaled to the display. Each
 * paintEvent starts with paintFrame, which draws the outline and returns the spinner's side, then
 * places the spinner or icon, and for the labelled button the text, inside it. The busy state and
 * spinner phase come from the painted-button base.
 */
#include "kitchen/prep_buttons.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/theme.h"

namespace {

constexpr double kFrameWidth = 1.5;
constexpr double kFrameRadius = 8;

} // namespace

PrepFrameButton::PrepFrameButton(const QColor &color, bool busy, std::function<void()> onTap, QWidget *parent)
    : P4VPaintedButton(parent), m_color(color)
{
    setOnTap(std::move(onTap));
    setBusy(busy);
    // Ignored makes the layout disregard the hinted width, so the cell decides how wide the button
    // is; the height stays at the hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

double PrepFrameButton::frameHeight() const
{
    return p4vIsPhone(this) ? 40 : 44;
}

double PrepFrameButton::iconSize() const
{
    return p4vIsPhone(this) ? 20 : 22;
}

QSize PrepFrameButton::minimumSizeHint() const
{
    return {p4vScaledPx(28), p4vScaledPx(frameHeight())};
}

double PrepFrameButton::paintFrame(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the path moves in by half the line, 0.75 at scale 1;
    // otherwise the outer half would be clipped at the widget's edge.
    const double inset = p4vScaled(kFrameWidth) / 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), p4vScaled(kFrameRadius),
                         p4vScaled(kFrameRadius));
    // Filled before the outline is stroked, so the tint does not cover the border.
    if (isDown() && acceptsTaps())
        painter.fillPath(shape, p4vWithOpacity(m_color, 0.12));
    painter.strokePath(shape, QPen(m_color, p4vScaled(kFrameWidth)));
    return isBusy() ? p4vScaled(p4vIsPhone(this) ? 12 : 14) : 0;
}

// Icon 0 means no icon: both the size hint and the painting test for it.
PrepActionButton::PrepActionButton(const QString &label, const QColor &color, bool busy, std::function<void()> onTap,
                                   QWidget *parent)
    : PrepActionButton(0, label, color, busy, std::move(onTap), parent)
{
}

PrepActionButton::PrepActionButton(char32_t icon, const QString &label, const QColor &color, bool busy,
                                   std::function<void()> onTap, QWidget *parent)
    : PrepFrameButton(color, busy, std::move(onTap), parent), m_icon(icon), m_label(label)
{
    setAccessibleName(label);
}

QSize PrepActionButton::sizeHint() const
{
    const QFontMetricsF metrics(p4vFont(15, 500, this));
    // At scale 1 off a phone, an icon adds 22 + 8 = 30, so an 80 wide label hints 80 + 30 + 24 =
    // 134.
    const double icon = m_icon ? p4vScaled(iconSize() + 8) : 0;
    return {int(std::ceil(metrics.horizontalAdvance(m_label) + icon + p4vScaled(24))), p4vScaledPx(frameHeight())};
}

void PrepActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double spinner = paintFrame(painter);
    // While busy the spinner takes room even on a button without an icon, so the label shifts to
    // make way.
    const double mark = isBusy() ? spinner : (m_icon ? p4vScaled(iconSize()) : 0);
    const QFont font = p4vFont(15, 500, this);
    const QFontMetricsF metrics(font);
    const double gap = mark > 0 ? p4vScaled(8) : 0;
    // Keeps 8 free at each side; the floor of 0 covers buttons narrower than their margins and
    // mark.
    const double room = std::max(0.0, width() - p4vScaled(16) - mark - gap);
    const QString text = metrics.elidedText(m_label, Qt::ElideRight, room);
    // Centres mark, gap and text as one group. At width 200 with a 22 icon, a gap of 8 and text 80
    // wide, the icon starts at 45 and the text at 75.
    double x = (width() - mark - gap - metrics.horizontalAdvance(text)) / 2;
    const QRectF markBox(x, (height() - mark) / 2, mark, mark);
    if (isBusy())
        p4vPaintSpinner(painter, markBox, color(), p4vScaled(1.8), spinnerPhase());
    else if (m_icon)
        p4vPaintIcon(painter, markBox, p4vOutlineIcon(m_icon), mark, color());
    x += mark + gap;
    painter.setFont(font);
    painter.setPen(color());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

PrepMiniActionButton::PrepMiniActionButton(char32_t icon, const QColor &color, bool busy, std::function<void()> onTap,
                                           QWidget *parent)
    : PrepFrameButton(color, busy, std::move(onTap), parent), m_icon(icon)
{
}

QSize PrepMiniActionButton::sizeHint() const
{
    return {p4vScaledPx(44), p4vScaledPx(frameHeight())};
}

void PrepMiniActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double spinner = paintFrame(painter);
    if (isBusy()) {
        p4vPaintSpinner(painter, QRectF((width() - spinner) / 2, (height() - spinner) / 2, spinner, spinner), color(),
                        p4vScaled(1.8), spinnerPhase());
        return;
    }
    // This icon is 24 off a phone, larger than the 22 that iconSize() gives the labelled button.
    const double side = p4vScaled(p4vIsPhone(this) ? 20 : 24);
    p4vPaintIcon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), p4vOutlineIcon(m_icon), side,
                 color());
}
