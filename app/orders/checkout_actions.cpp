/*
 * Paints action buttons by hand and arranges them in one or more rows inside a bar. The bar makes
 * one button per action when it is constructed; the row widths come from p4vActionBarRows, fed
 * with the bar's width, the compact flag, the first label's width and the number of actions. The
 * height calculation and the placement both use that function, so the height asked for matches the
 * rows laid out. Sizes are computed in logical pixels and scaled when they become widget geometry
 * or painting coordinates.
 */
#include "orders/checkout_actions.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/page_title.h"
#include "core/theme.h"

namespace {

constexpr double kButtonHeight = 42;
constexpr double kIconGap = 5;
constexpr double kLabelSize = 15;
// Room for the card's soft shadow, as the kit's cards keep it.
constexpr double kShadowSide = 3, kShadowTop = 2, kShadowBottom = 4;

// Rounds to the nearest pixel, where a plain int conversion would drop the fraction.
int px(double logical)
{
    return int(std::lround(p4vScaled(logical)));
}

QColor disabledColor()
{
    return p4vWithOpacity(p4vTheme().onSurface, 0.38);
}

} // namespace

// ---- Button ---------------------------------------------------------------------------------------

CheckoutActionButton::CheckoutActionButton(P4VCheckoutAction action, bool compact, QWidget *parent)
    : P4VPaintedButton(parent), m_action(std::move(action)), m_compact(compact)
{
    setOnTap(m_action.onPressed);
    // An action without a handler stays out of the Tab order.
    setFocusPolicy(m_action.onPressed ? Qt::StrongFocus : Qt::NoFocus);
    // The accessible name falls back to the tooltip, so an icon-only button can still be
    // announced.
    const QString name = m_action.label.value_or(m_action.tooltip.value_or(QString()));
    setAccessibleName(name);
    if (m_action.tooltip)
        setToolTip(p4vPlainToolTip(*m_action.tooltip));
    // Layouts disregard the size hint with this policy; the bar sets each button's geometry
    // itself.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

QColor CheckoutActionButton::foreground() const
{
    // An active card keeps full ink even when it can't be pressed; other buttons without an
    // enabled action fade.
    if (enabledAction() || (m_action.card && m_action.active))
        return p4vTheme().onSurface;
    return disabledColor();
}

double CheckoutActionButton::iconSize() const
{
    if (m_action.card && m_compact)
        return 20;
    return m_action.card ? 21 : 18;
}

QSize CheckoutActionButton::sizeHint() const
{
    // Without a label, a plain button comes to 18 + 24 = 42 logical pixels wide.
    double width = iconSize() + 24;
    if (m_action.label) {
        const QFontMetricsF metrics(p4vFont(kLabelSize, kP4VRegularWeight, this));
        // Font metrics are already scaled, so the advance is divided back to logical pixels; px()
        // below would otherwise scale it twice.
        width += kIconGap + std::ceil(metrics.horizontalAdvance(*m_action.label) / kP4VDisplayScale);
    }
    return {px(width), px(kButtonHeight)};
}

QSize CheckoutActionButton::minimumSizeHint() const
{
    if (m_action.card)
        return {px(m_compact ? 36 : 42), px(kButtonHeight)};
    return {px(36), px(36)};
}

void CheckoutActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    QRectF box = QRectF(rect());
    if (m_action.card) {
        // Everything drawn afterwards uses this smaller box, so the shadow has room inside the
        // widget. With 2 taken above and 4 below, the content's centre sits 1 logical pixel higher
        // than the widget's.
        box.adjust(p4vScaled(kShadowSide), p4vScaled(kShadowTop), -p4vScaled(kShadowSide), -p4vScaled(kShadowBottom));
        const double cardRadius = p4vScaled(12);
        p4vPaintSoftShadow(painter, box, cardRadius, QColor(0, 0, 0, 18), QPointF(0, p4vScaled(1)), p4vScaled(5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.surface);
        painter.drawRoundedRect(box, cardRadius, cardRadius);
    }
    const double radius = p4vScaled(9);
    if (!m_action.card && m_action.active) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.outline);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (!m_action.card) {
        painter.setPen(QPen(theme.outline, p4vScaled(1)));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the outline's outer edge from being cut off at the widget's
        // border.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    if (isDown() && enabledAction())
        painter.fillRect(box, p4vWithOpacity(theme.onSurface, 0.06));

    const QColor ink = foreground();
    const double icon = p4vScaled(iconSize());
    QString label = m_action.label.value_or(QString());
    const QFont font = p4vFont(kLabelSize, kP4VRegularWeight, this);
    const QFontMetricsF metrics(font);
    const double room = box.width() - p4vScaled(8);
    double labelWidth = 0;
    if (!label.isEmpty()) {
        // The label gets what the icon and gap leave: in a plain button 100 logical pixels wide,
        // 100 - 8 - 18 - 5 = 69. The floor at zero covers buttons narrower than their icon.
        label = metrics.elidedText(label, Qt::ElideRight, std::max(0.0, room - icon - p4vScaled(kIconGap)));
        labelWidth = metrics.horizontalAdvance(label);
    }
    // Icon and label are centred as one group; the gap counts only if some label text remains
    // after eliding.
    const double content = icon + (label.isEmpty() ? 0 : p4vScaled(kIconGap) + labelWidth);
    double x = box.center().x() - content / 2;
    p4vPaintIcon(painter, QRectF(x, box.center().y() - icon / 2, icon, icon), p4vOutlineIcon(m_action.icon), icon, ink);
    if (!label.isEmpty()) {
        x += icon + p4vScaled(kIconGap);
        painter.setFont(font);
        painter.setPen(ink);
        // The extra pixel keeps rounding from clipping the last glyph.
        painter.drawText(QRectF(x, box.top(), labelWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    }
}

// ---- Bar ------------------------------------------------------------------------------------------

CheckoutActionBar::CheckoutActionBar(QList<P4VCheckoutAction> actions, bool compact, bool stretch, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_compact(compact), m_stretch(stretch)
{
    setObjectName(QStringLiteral("orderActionBar"));
    // Buttons are appended in action order, because place() finds them by action index. The bar is
    // their parent and deletes them.
    for (const P4VCheckoutAction &action : std::as_const(m_actions))
        m_buttons.append(new CheckoutActionButton(action, compact, this));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double CheckoutActionBar::modeLabelWidth() const
{
    // Only the first action's label is measured; without one the row calculation receives 0.
    if (m_actions.isEmpty() || !m_actions.first().label)
        return 0;
    const QFontMetricsF metrics(p4vFont(kLabelSize, kP4VRegularWeight, this));
    return std::ceil(metrics.horizontalAdvance(*m_actions.first().label) / kP4VDisplayScale);
}

QList<P4VActionBarRow> CheckoutActionBar::rows() const
{
    return p4vActionBarRows(p4vLogical(width()), m_compact, modeLabelWidth(), int(m_actions.size()));
}

int CheckoutActionBar::heightForLogicalWidth(double width) const
{
    const qsizetype count = p4vActionBarRows(width, m_compact, modeLabelWidth(), int(m_actions.size())).size();
    const double gap = p4vActionBarMetrics(m_compact).gap;
    // Gaps lie only between rows: two rows need 84 logical pixels plus one gap. The floor at zero
    // stops an empty bar from getting a negative height.
    return px(count * kButtonHeight + std::max<qsizetype>(0, count - 1) * gap);
}

int CheckoutActionBar::heightForWidth(int width) const
{
    return heightForLogicalWidth(p4vLogical(width));
}

QSize CheckoutActionBar::sizeHint() const
{
    // Before a layout has given the bar a useful width, the hint assumes 400 logical pixels, so
    // the row count isn't worked out from a tiny width.
    const int w = std::max(width(), px(400));
    return {w, heightForWidth(w)};
}

void CheckoutActionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void CheckoutActionBar::place()
{
    const QList<P4VActionBarRow> rows = this->rows();
    const double gap = p4vScaled(p4vActionBarMetrics(m_compact).gap);
    const double rowHeight = p4vScaled(kButtonHeight);
    // All in one row: the buttons take the bar's height when asked to.
    const bool fill = m_stretch && rows.size() == 1;
    const double used = rows.size() * rowHeight + std::max<qsizetype>(0, rows.size() - 1) * gap;
    // Rows that don't fill the bar are centred vertically: one row in a bar 60 logical pixels high
    // starts at (60 - 42) / 2 = 9. Rows taller than the bar start at the top.
    double y = fill ? 0 : std::max(0.0, (height() - used) / 2);
    for (const P4VActionBarRow &row : rows) {
        double x = 0;
        const double h = fill ? height() : rowHeight;
        for (qsizetype j = 0; j < row.widths.size(); ++j) {
            // An index past the last button gives null, and that slot is skipped without advancing
            // x.
            CheckoutActionButton *button = m_buttons.value(row.first + j);
            if (!button)
                continue;
            const double w = p4vScaled(row.widths[j]);
            // The width is the difference between two rounded edges, so rounding errors don't
            // build up along the row. With x = 10.4 and w = 20.3 the edges are 10 and 31, giving
            // 21 pixels, where rounding w alone would give 20.
            button->setGeometry(int(std::lround(x)), int(std::lround(y)), int(std::lround(x + w)) - int(std::lround(x)),
                                int(std::lround(h)));
            x += w + gap;
        }
        y += h + gap;
    }
}
