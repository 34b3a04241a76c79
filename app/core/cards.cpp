/*
 * Draws a rounded box on a soft shadow as the container for one child widget, and supplies sizing
 * rules for the layouts around such cards. The layout margins and the painted rectangle are both
 * built from the outer margin plus the shadow room, so the two sums must change together or the
 * child no longer lies over the box. Colours are read while painting, so a theme change needs only
 * a repaint.
 */
#include "core/cards.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/kit_paint.h"
#include "core/theme.h"

namespace {
// Soft shadow of cards: black at 7 %, 1 down, blur 5. Room kept for its visible part.
constexpr double kShadowOffset = 1;
constexpr double kShadowBlur = 5;
// A room of 3 all round, shifted down by the offset of 1: 3 - 1 = 2 above and 3 + 1 = 4 below.
constexpr double kShadowRoomSide = 3, kShadowRoomTop = 2, kShadowRoomBottom = 4;
} // namespace

P4VCard::P4VCard(QWidget *child, QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    applyMargins();
    if (child)
        setChild(child);
    p4vOnThemeChanged(this, [this] { update(); });
}

void P4VCard::setMargin(const QMarginsF &margin)
{
    m_margin = margin;
    applyMargins();
}

void P4VCard::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

void P4VCard::setRadius(double radius)
{
    m_radius = radius;
    update();
}

void P4VCard::setChild(QWidget *child)
{
    if (m_child) {
        m_layout->removeWidget(m_child);
        // Deletion waits for the event loop, so a child can be replaced from inside its own signal
        // handler; callers must not keep the old pointer.
        m_child->deleteLater();
    }
    m_child = child;
    if (child)
        m_layout->addWidget(child);
}

void P4VCard::applyMargins()
{
    m_layout->setContentsMargins(p4vScaledMargins(m_margin.left() + kShadowRoomSide, m_margin.top() + kShadowRoomTop,
                                                  m_margin.right() + kShadowRoomSide,
                                                  m_margin.bottom() + kShadowRoomBottom));
}

QColor P4VCard::effectiveColor() const
{
    return m_color ? *m_color : p4vTheme().surface;
}

QRectF P4VCard::cardRect() const
{
    return QRectF(rect()).adjusted(p4vScaled(m_margin.left() + kShadowRoomSide), p4vScaled(m_margin.top() + kShadowRoomTop),
                                   -p4vScaled(m_margin.right() + kShadowRoomSide),
                                   -p4vScaled(m_margin.bottom() + kShadowRoomBottom));
}

void P4VCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = cardRect();
    const double radius = p4vScaled(m_radius);
    // 0.07 * 255 = 17.85, rounded to an alpha of 18. The shadow goes first because the box is
    // painted over it.
    p4vPaintSoftShadow(painter, box, radius, QColor(0, 0, 0, int(std::lround(0.07 * 255))),
                       QPointF(0, p4vScaled(kShadowOffset)), p4vScaled(kShadowBlur));
    painter.setPen(Qt::NoPen);
    painter.setBrush(effectiveColor());
    painter.drawRoundedRect(box, radius, radius);
}

QMarginsF p4vCardShadowRoom()
{
    return {kShadowRoomSide, kShadowRoomTop, kShadowRoomSide, kShadowRoomBottom};
}

double p4vGridSlotWidth(double availableWidth, double gap, double percent)
{
    if (!std::isfinite(availableWidth) || availableWidth <= 0)
        return 0;
    const double p = std::clamp(std::isfinite(percent) ? percent : 0.0, 0.0, 100.0) / 100.0;
    // Each slot gives up its share of the gaps so that a full row fits: at width 1000, gap 10 and
    // four slots of 25 percent, each gets 250 - 7.5 = 242.5, and 970 plus three gaps of 10 makes
    // 1000. A tiny percentage turns the result negative, which the clamp below raises to 0.
    const double width = availableWidth * p - gap * (1.0 - p);
    return std::clamp(width, 0.0, availableWidth);
}

bool p4vUsesTabletStatsFor(bool mobilePlatform, bool phone)
{
    return mobilePlatform && !phone;
}

double p4vStatsSubtitleSizeFor(bool tabletStats, bool phone, bool desktopControls)
{
    if (tabletStats)
        return 12;
    if (phone || desktopControls)
        return 13;
    return 16;
}

bool p4vUsesTabletStats(const QWidget *context)
{
    // The desktop program never runs on iOS or Android.
    return p4vUsesTabletStatsFor(false, p4vIsPhone(context));
}

// The tablet test is false for every window here, so the result is 13 or 16, never 12.
double p4vStatsSubtitleSize(const QWidget *context)
{
    return p4vStatsSubtitleSizeFor(p4vUsesTabletStats(context), p4vIsPhone(context), p4vUsesDesktopControls(context));
}

QScrollArea *p4vTransparentScrollArea(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The type selector limits the rule to scroll areas, so other widgets in the content keep
    // their own background.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    return scroll;
}
