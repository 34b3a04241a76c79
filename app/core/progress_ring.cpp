#include "core/progress_ring.h"

#include <QPainter>
#include <QVariantAnimation>

#include "core/kit_paint.h"
#include "core/theme.h"

P4VProgressRing::P4VProgressRing(double diameter, double stroke, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke)
{
    setFixedSize(p4vScaledPx(diameter), p4vScaledPx(diameter));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(1100);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        update();
    });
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
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p4vPaintSpinner(painter, box, m_color.isValid() ? m_color : p4vTheme().onSurface, stroke, m_phase);
}

void P4VProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void P4VProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_spin->stop();
}
