#include "timeclock/pointage_avatar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/display_scale.h"
#include "timeclock/pointage_rules.h"

namespace {

constexpr double kSide = 40;
constexpr double kRadius = 8;

} // namespace

PointageAvatar::PointageAvatar(const P4VDashboardPointageUser &user, QWidget *parent)
    : QWidget(parent), m_initials(timeclock::avatarInitials(user)), m_pictureUrl(timeclock::avatarPictureUrl(user))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(user.name);
}

QSize PointageAvatar::sizeHint() const
{
    return p4vScaledSize(kSide, kSide);
}

void PointageAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), height());
    QPainterPath shape;
    shape.addRoundedRect(box, p4vScaled(kRadius), p4vScaled(kRadius));
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(0xFF1F2937));
    gradient.setColorAt(1, QColor::fromRgba(0xFF06070B));
    painter.fillPath(shape, gradient);
    painter.setPen(Qt::white);
    painter.setFont(p4vFont(13, 500, this));
    painter.drawText(box, Qt::AlignCenter, m_initials);
}
