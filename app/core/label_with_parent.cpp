/*
 * Lays out and paints a label, optionally preceded by its parent's label and a chevron, on a
 * single line. The free function does the measuring, shortening and drawing, and the widget calls
 * it from paintEvent with its stored texts, font, colour and alignment. The size hints use the
 * same font and separator measures as the painting, so the two must change together.
 */
#include "core/label_with_parent.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "core/display_scale.h"
#include "core/icons.h"

namespace {

constexpr double kSeparator = 14; // logical pixels
constexpr double kGap = 2;

} // namespace

void p4vPaintLabelWithParent(QPainter &painter, const QRectF &rect, const QString &label, const QString &parentLabel,
                             const QFont &font, const QColor &color, Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF fm(font);
    const double room = std::max(0.0, rect.width());
    const double labelWidth = fm.horizontalAdvance(label);
    if (parentLabel.isEmpty()) {
        const QString shown = fm.elidedText(label, Qt::ElideRight, room);
        painter.drawText(rect, int(Qt::AlignVCenter | (alignment & Qt::AlignHorizontal_Mask)), shown);
        painter.restore();
        return;
    }
    const double sep = p4vScaled(kSeparator);
    const double gap = p4vScaled(kGap);
    // What remains for the two texts after the chevron and a gap on either side of it. At scale 1,
    // a room of 200 leaves 182: a parent 120 wide is cut to 91 and the label gets 91, while a
    // parent 50 wide leaves the label 132.
    const double text = std::max(0.0, room - sep - 2 * gap);
    // The parent takes at most half of the text room; the label has what is left.
    const double parentWidth = std::min(fm.horizontalAdvance(parentLabel), text / 2);
    const double labelRoom = std::max(0.0, text - parentWidth);
    const double shownLabel = std::min(labelWidth, labelRoom);
    // The width really occupied, which alignment needs. With a parent of 91 and a label of 40 it
    // is 149, so in a room of 200 the line moves 25.5 to be centred or 51 to end at the right.
    const double total = parentWidth + sep + 2 * gap + shownLabel;
    double x = rect.left();
    if (alignment & Qt::AlignHCenter)
        x += std::max(0.0, (room - total) / 2);
    else if (alignment & Qt::AlignRight)
        x += std::max(0.0, room - total);
    // The extra half pixel keeps rounding from putting an ellipsis on text that just fits.
    const QString parent = fm.elidedText(parentLabel, Qt::ElideRight, parentWidth + 0.5);
    painter.drawText(QRectF(x, rect.top(), parentWidth + 1, rect.height()), int(Qt::AlignVCenter | Qt::AlignLeft), parent);
    x += parentWidth + gap;
    p4vPaintIcon(painter, QRectF(x, rect.center().y() - sep / 2, sep, sep), p4vOutlineIcon(P4VIcons::chevronRight), sep,
                 color);
    x += sep + gap;
    painter.drawText(QRectF(x, rect.top(), labelRoom + 1, rect.height()), int(Qt::AlignVCenter | Qt::AlignLeft),
                     fm.elidedText(label, Qt::ElideRight, labelRoom + 0.5));
    painter.restore();
}

LabelWithParent::LabelWithParent(const QString &label, const QString &parentLabel, const P4VTextStyle &style,
                                 std::optional<Qt::Alignment> alignment, QWidget *parent)
    : QWidget(parent), m_label(label), m_parentLabel(parentLabel), m_style(style),
      m_alignment(alignment.value_or(Qt::AlignLeft))
{
    setAccessibleName(spokenText());
    // Height stays at the size hint, while the width may shrink or grow with the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString LabelWithParent::spokenText() const
{
    return m_parentLabel.isEmpty() ? m_label : m_parentLabel + QStringLiteral(" › ") + m_label;
}

// Hides QWidget::font() inside this class, so measuring and painting both use the style's font.
QFont LabelWithParent::font() const
{
    return p4vFont(m_style.size, m_style.weight, this);
}

QColor LabelWithParent::color() const
{
    // A style without a valid colour follows the widget's palette.
    return m_style.color.isValid() ? m_style.color : palette().color(QPalette::WindowText);
}

QSize LabelWithParent::sizeHint() const
{
    const QFontMetricsF fm(font());
    double width = fm.horizontalAdvance(m_label);
    if (!m_parentLabel.isEmpty())
        width += fm.horizontalAdvance(m_parentLabel) + p4vScaled(kSeparator + 2 * kGap);
    return {int(std::ceil(width)) + 1, int(std::ceil(std::max(fm.height(), p4vScaled(kSeparator))))};
}

QSize LabelWithParent::minimumSizeHint() const
{
    // A zero minimum width lets a layout squeeze the line; the painting then shortens the texts.
    return {0, sizeHint().height()};
}

void LabelWithParent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    p4vPaintLabelWithParent(painter, QRectF(rect()), m_label, m_parentLabel, font(), color(), m_alignment);
}
