/*
 * Draws a square outlined button and keeps one child widget centred in it. Both constructors end
 * in the one that takes a child: it takes over the child, stores the box size and calls
 * placeChild(), which also runs after each resize. The child paints itself above what paintEvent()
 * draws, and the button handles the taps. Sizes are stored in logical pixels and scaled when used.
 */
#include "core/settings_icon_button.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "core/display_scale.h"
#include "core/theme.h"

namespace {

// 16 px where the controls are not the desktop's.
double ordinaryIconSize(const QWidget *context)
{
    return p4vUsesDesktopControls(context) ? 15 : 16;
}

} // namespace

SettingsIconButton::SettingsIconButton(const QColor &iconColor, const P4VGlyph &icon, std::function<void()> onTap,
                                       QWidget *parent)
    : SettingsIconButton(new P4VIcon(icon, std::nullopt, iconColor), QSizeF(36, 36), std::move(onTap),
                         Qt::transparent, parent)
{
    // The cast holds because the delegated constructor has just stored the P4VIcon made above. The
    // new icon size changes the child's size hint, so the child has to be placed a second time.
    static_cast<P4VIcon *>(m_child)->setIconSize(ordinaryIconSize(this));
    placeChild();
}

SettingsIconButton::SettingsIconButton(QWidget *child, const QSizeF &size, std::function<void()> onTap,
                                       const QColor &background, QWidget *parent)
    : P4VPaintedButton(parent), m_child(child), m_size(size), m_background(background)
{
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_child) {
        m_child->setParent(this);
        // Taps reach the box wherever they land.
        m_child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    placeChild();
}

QSize SettingsIconButton::sizeHint() const
{
    return {int(std::lround(p4vScaled(m_size.width()))), int(std::lround(p4vScaled(m_size.height())))};
}

void SettingsIconButton::resizeEvent(QResizeEvent *event)
{
    P4VPaintedButton::resizeEvent(event);
    placeChild();
}

void SettingsIconButton::placeChild()
{
    if (!m_child)
        return;
    // An oversized child is cut down to the box, which keeps the offsets below from going
    // negative. The halves are whole pixels: a 15 px child in a 36 px box starts at 10 and leaves
    // 11 after it.
    const QSize wanted = m_child->sizeHint().boundedTo(size().isEmpty() ? sizeHint() : size());
    const QSize box = size().isEmpty() ? sizeHint() : size();
    m_child->setGeometry((box.width() - wanted.width()) / 2, (box.height() - wanted.height()) / 2, wanted.width(),
                         wanted.height());
}

void SettingsIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vThemeOf(this);
    const double radius = p4vScaled(9);
    QPainterPath shape;
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (m_background.alpha() > 0)
        painter.fillPath(shape, m_background);
    // Press feedback only (hovering never tints), in the corners of the box.
    if (isDown() && acceptsTaps())
        painter.fillPath(shape, p4vWithOpacity(theme.onSurface, 0.12));
    painter.strokePath(shape, QPen(theme.outline, 1));
    if (hasFocus())
        painter.strokePath(shape, QPen(p4vWithOpacity(theme.primary, 0.5), p4vScaled(1.5)));
}
