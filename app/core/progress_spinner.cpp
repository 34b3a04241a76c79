/*
 * Paints a spinner of constant scaled diameter in the middle of whatever size the layout gives the
 * widget, taking its angle from a spinner phase.
 */
#include "core/progress_spinner.h"

#include <QPainter>

#include "core/display_scale.h"
#include "core/kit_paint.h"
#include "core/spinner_phase.h"
#include "core/theme.h"

P4VProgressSpinner::P4VProgressSpinner(QWidget *parent, double diameter, double stroke, std::optional<QColor> color)
    : QWidget(parent), m_spin(new P4VSpinnerPhase(this, 1000)), m_diameter(diameter), m_stroke(stroke),
      m_color(std::move(color))
{
}

void P4VProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = p4vScaled(m_diameter);
    const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    // Without a colour of its own, the theme is asked at each paint.
    p4vPaintSpinner(painter, box, m_color.value_or(p4vTheme().primary), p4vScaled(m_stroke), m_spin->value());
}
