#include "timeclock/pointage_avatar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/display_scale.h"
#include "core/readers.h"
#include "timeclock/pointage_rules.h"

namespace {

constexpr double kSide = 40;
constexpr double kRadius = 8;
constexpr int kDecodeSide = 128; // 40 logical pixels on a high-density screen

} // namespace

PointageAvatar::PointageAvatar(const P4VDashboardPointageUser &user, QWidget *parent)
    : P4VNetworkImage(parent), m_initials(timeclock::avatarInitials(user))
{
    setFixedSize(sizeHint());
    setAccessibleName(user.name);
    setFit(P4VImageFit::cover);
    setCornerRadius(kRadius);
    // One painter serves both the waiting and the failed state, so the tile looks the same when a
    // load fails.
    const auto initialsTile = [this](QPainter &painter, const QRectF &box) { paintInitials(painter, box); };
    setPlaceholderPainter(initialsTile);
    setFallbackPainter(initialsTile);
    const QString address = timeclock::avatarPictureUrl(user);
    // An empty address skips normalising, so pictureUrl() stays empty for a user without a
    // picture.
    m_pictureUrl = address.isEmpty() ? QString() : p4vNormalizeImageUrl(address);
    setUrl(m_pictureUrl, QSize(kDecodeSide, kDecodeSide));
}

QSize PointageAvatar::sizeHint() const
{
    return p4vScaledSize(kSide, kSide);
}

void PointageAvatar::paintInitials(QPainter &painter, const QRectF &box) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, p4vScaled(kRadius), p4vScaled(kRadius));
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(0xFF2B3240));
    gradient.setColorAt(1, QColor::fromRgba(0xFF06070B));
    painter.fillPath(shape, gradient);
    painter.setPen(Qt::white);
    painter.setFont(p4vFont(13, 500, this));
    painter.drawText(box, Qt::AlignCenter, m_initials);
    painter.restore();
}
