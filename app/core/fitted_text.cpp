/*
 * Measures the text in the widget's own font and paints it through a scaled painter, so the font
 * is never changed to make the text fit. The factor is worked out from the current width at each
 * paint, and no state has to be kept in step when the widget is resized.
 */
#include "core/fitted_text.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

P4VFittedText::P4VFittedText(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void P4VFittedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // Only the text changes the size hint; colour and alignment need just a repaint.
    updateGeometry();
    update();
}

void P4VFittedText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void P4VFittedText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

double P4VFittedText::scale() const
{
    const double natural = QFontMetricsF(font()).horizontalAdvance(m_text);
    // An empty text measures 0 and leaves here, before the division. A text 200 wide in 150 gives
    // 0.75.
    if (natural <= 0 || natural <= width())
        return 1.0;
    return std::max(0.0, width() / natural);
}

QSize P4VFittedText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
}

QSize P4VFittedText::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout make the widget narrower than its text.
    return {0, sizeHint().height()};
}

void P4VFittedText::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_color);
    const QFontMetricsF metrics(font());
    const double factor = scale();
    const QSizeF drawn(metrics.horizontalAdvance(m_text) * factor, metrics.height() * factor);
    double x = 0;
    if (m_alignment & Qt::AlignHCenter)
        x = (width() - drawn.width()) / 2;
    else if (m_alignment & Qt::AlignRight)
        x = width() - drawn.width();
    const double y = (height() - drawn.height()) / 2;
    // Moving before scaling keeps x and y in widget pixels; the baseline offset below is scaled
    // with the text.
    painter.translate(x, y);
    painter.scale(factor, factor);
    painter.drawText(QPointF(0, metrics.ascent()), m_text);
}
