/*
 * Paints a check box by hand on top of Qt's checkable button, which handles clicks and keeps the
 * checked state that paintEvent() reads. Colours are looked up at each paint, so a theme change
 * needs only a repaint.
 */
#include "core/check_box.h"

#include <QPainter>
#include <QPainterPath>

#include "core/display_scale.h"
#include "core/theme.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

} // namespace

P4VCheckBox::P4VCheckBox(QWidget *parent) : QAbstractButton(parent)
{
    // Without this a click would not toggle the button and isChecked() would stay false.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(px(22), px(22));
    p4vOnThemeChanged(this, [this] { update(); });
}

QSize P4VCheckBox::sizeHint() const
{
    return {px(22), px(22)};
}

void P4VCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.38);
    const P4VTheme &theme = p4vTheme();
    const double side = p4vScaled(18);
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    const double radius = p4vScaled(4);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.primary);
        painter.drawRoundedRect(box, radius, radius);
        QPen tick(theme.onPrimary, p4vScaled(2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        QPainterPath path;
        path.moveTo(box.left() + side * 0.24, box.top() + side * 0.52);
        path.lineTo(box.left() + side * 0.43, box.top() + side * 0.70);
        path.lineTo(box.left() + side * 0.77, box.top() + side * 0.32);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    } else {
        const double pen = p4vScaled(1.5);
        painter.setPen(QPen(theme.onSurfaceVariant, pen));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so insetting by half the pen (0.75 of 1.5) keeps the
        // outline's outer edge on the same 18 px square that the checked box fills.
        painter.drawRoundedRect(box.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), radius, radius);
    }
}
