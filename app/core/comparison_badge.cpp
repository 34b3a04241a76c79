/*
 * Draws a pill with a text and an optional icon before or after it, in one tone on a background
 * derived from that tone. insets(), iconExtent() and textSize() hold the measurements, and both
 * the size hints and paintEvent() build on them, so the room asked for matches what is drawn.
 * trend() prepares the options for a trend text and returns a new badge.
 */
#include "core/comparison_badge.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "core/cards.h"
#include "core/theme.h"

namespace {

// Shared by measuring and drawing, so that lines break at the same places in both.
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

} // namespace

QColor p4vTrendColor(const QString &trendClass)
{
    const QString trend = trendClass.trimmed().toLower();
    if (trend == u"up")
        return p4vSuccessGreen();
    if (trend == u"down")
        return p4vDangerRed();
    // Any other value, an empty one included, gets the muted colour.
    return p4vMutedInk();
}

ComparisonBadge::ComparisonBadge(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(m_options.text);
}

void ComparisonBadge::setTextAndColor(const QString &text, const QColor &color)
{
    if (text == m_options.text && color == m_options.color)
        return;
    // The icon stays as it was: an arrow in the new text is drawn as text, unlike in trend().
    m_options.text = text;
    m_options.color = color;
    setAccessibleName(text);
    updateGeometry();
    update();
}

ComparisonBadge *ComparisonBadge::trend(QWidget *context, const QString &text, const QColor &color, QWidget *parent)
{
    Options options;
    options.color = color;
    options.compact = p4vIsPhone(context) || p4vUsesTabletStats(context) || p4vUsesDesktopControls(context);
    options.fontSize = options.compact ? 11 : 13;
    options.text = text.trimmed();
    if (options.text.startsWith(u'↑') || options.text.startsWith(u'↓')) {
        options.icon = p4vOutlineIcon(options.text.startsWith(u'↑') ? 0xE005 : 0xE003);
        // Only the arrow is removed: "↑ 5%" becomes " 5%", and the space left over separates the
        // text from the leading icon, which gets no gap of its own in iconExtent().
        options.text = options.text.mid(1);
    }
    // When set, textFont() uses this scaler, taken from the context, instead of asking for a font
    // by the badge itself.
    options.textScaler = desktopTextScaler(context, 1);
    return new ComparisonBadge(std::move(options), parent);
}

QFont ComparisonBadge::textFont() const
{
    return m_options.textScaler ? p4vFontWith(*m_options.textScaler, fontSize(), kP4VRegularWeight)
                                : p4vFont(fontSize(), kP4VRegularWeight, this);
}

QMarginsF ComparisonBadge::insets() const
{
    const double h = p4vScaled(m_options.compact ? 5 : 7);
    const double v = p4vScaled(m_options.compact ? 1.5 : 2);
    return {h, v, h, v};
}

double ComparisonBadge::iconExtent() const
{
    if (!m_options.icon || m_options.icon->isNull())
        return 0;
    return p4vScaled(fontSize()) + (m_options.trailingIcon ? p4vScaled(2) : 0);
}

QSizeF ComparisonBadge::textSize(double availableWidth) const
{
    const QFontMetricsF metrics(textFont());
    if (m_options.singleLine || m_options.text.isEmpty())
        return {std::min(metrics.horizontalAdvance(m_options.text), availableWidth), metrics.height()};
    // The height is practically unlimited, so only the width forces line breaks.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, availableWidth, std::numeric_limits<int>::max() / 4.0),
                                            kTextFlags, m_options.text);
    return {std::min(box.width(), availableWidth), std::max(box.height(), metrics.height())};
}

double ComparisonBadge::textWidthFor(int badgeWidth) const
{
    const QMarginsF in = insets();
    return std::max(0.0, badgeWidth - in.left() - in.right() - iconExtent());
}

QString ComparisonBadge::shownText() const
{
    if (!m_options.singleLine)
        return m_options.text;
    const QFontMetricsF metrics(textFont());
    // Cuts to the current width, so the visible part follows each resize.
    return metrics.elidedText(m_options.text, Qt::ElideRight, textWidthFor(width()));
}

QSize ComparisonBadge::sizeHint() const
{
    const QMarginsF in = insets();
    const double unbounded = std::numeric_limits<int>::max() / 4.0;
    const QSizeF text = textSize(unbounded);
    const double iconSide = m_options.icon && !m_options.icon->isNull() ? p4vScaled(fontSize()) : 0;
    double width = in.left() + iconExtent() + text.width() + in.right();
    if (const std::optional<double> limit = maximumBadgeWidth())
        width = std::min(width, p4vScaled(*limit));
    double height = in.top() + std::max(text.height(), iconSide) + in.bottom();
    // A width limit may force wrapping, so the height is measured again for the final width.
    // Rounding up keeps unlimited text on one line: with insets of 5, an icon of 11 and a text
    // 20.3 wide, 41.3 becomes 42, which leaves 21 for the text; cutting down to 41 would leave 20
    // and wrap it.
    if (!m_options.singleLine)
        height = in.top() + std::max(textSize(textWidthFor(int(std::ceil(width)))).height(), iconSide) + in.bottom();
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize ComparisonBadge::minimumSizeHint() const
{
    const QMarginsF in = insets();
    // The text may shrink to nothing, but the insets and the icon keep their room.
    return {int(std::ceil(in.left() + in.right() + iconExtent())), sizeHint().height()};
}

int ComparisonBadge::heightForWidth(int width) const
{
    const QMarginsF in = insets();
    const double iconSide = m_options.icon && !m_options.icon->isNull() ? p4vScaled(fontSize()) : 0;
    return int(std::ceil(in.top() + std::max(textSize(textWidthFor(width)).height(), iconSide) + in.bottom()));
}

void ComparisonBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tone = color();
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(p4vBadgeBackground(tone));
    const double radius = box.height() / 2.0;
    painter.drawRoundedRect(box, radius, radius);

    const QMarginsF in = insets();
    const QRectF inner = box.marginsRemoved(in);
    const QString shown = shownText();
    const QFont font = textFont();
    const QSizeF text = textSize(textWidthFor(width()));
    const bool withIcon = m_options.icon && !m_options.icon->isNull();
    const double iconSide = withIcon ? p4vScaled(fontSize()) : 0;
    // Icon and text are centred together.
    const double content = iconExtent() + text.width();
    // Content wider than the inside starts at the left inset instead of sliding out to the left.
    double x = inner.left() + std::max(0.0, (inner.width() - content) / 2.0);
    QRectF textRect;
    if (withIcon && !m_options.trailingIcon) {
        p4vPaintIcon(painter, QRectF(x, inner.top(), iconSide, inner.height()), *m_options.icon, iconSide, tone);
        x += iconSide;
    }
    textRect = QRectF(x, inner.top(), text.width(), inner.height());
    painter.setFont(font);
    painter.setPen(tone);
    painter.drawText(textRect, m_options.singleLine ? Qt::AlignCenter : kTextFlags, shown);
    if (withIcon && m_options.trailingIcon)
        p4vPaintIcon(painter, QRectF(textRect.right() + p4vScaled(2), inner.top(), iconSide, inner.height()),
                     *m_options.icon, iconSide, tone);
}

void ComparisonBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new parent can change the font that textFont() gets for this widget, and with it the size
    // hint.
    if (event->type() == QEvent::ParentChange)
        updateGeometry();
}
