/*
 * Draws a ring of fixed, display-scaled size whose angle comes from a spinner phase read at each
 * paint; mouse events pass through to what lies beneath.
 */
#include "core/progress_ring.h"

#include <QPainter>

#include "core/kit_paint.h"
#include "core/spinner_phase.h"
#include "core/theme.h"

P4VProgressRing::P4VProgressRing(double diameter, double stroke, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke)
{
    setFixedSize(p4vScaledPx(diameter), p4vScaledPx(diameter));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin = new P4VSpinnerPhase(this, 1100);
}

void P4VProgressRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize P4VProgressRing::sizeHint() const
{
    return {p4vScaledPx(m_diameter), p4vScaledPx(m_diameter)};
}

void P4VProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = p4vScaled(m_stroke);
    // The pen straddles the outline, so half the stroke is taken off each side: 1.25 for a stroke
    // of 2.5.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p4vPaintSpinner(painter, box, m_color.isValid() ? m_color : p4vTheme().onSurface, stroke, m_spin->value());
}
