/*
 * Breaks plain text into lines for a given width and paints them without help from a label.
 * layoutLines does the work for the height asked by layouts, for shownLines and for painting, so
 * the room reserved and the lines drawn agree at the same width. Its results are kept per width
 * until the text changes, because the style stays as it was given at construction.
 */
#include "orders/clamped_text.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

P4VClampedText::P4VClampedText(const QString &text, Style style, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(std::move(style))
{
    setFont(m_style.font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth, and wrapped text would not get a
    // height that follows its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void P4VClampedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The kept lines belong to the old text, so they go before layouts ask for the new height.
    m_cachedLines.clear();
    setAccessibleName(text);
    updateGeometry();
    update();
}

// The distance between two lines, never less than the font's own height: at 20 px with metrics 24
// high, a factor of 1.0 gives 24 and 1.5 gives 30.
double P4VClampedText::lineStep() const
{
    const QFontMetricsF metrics(m_style.font);
    if (m_style.lineHeight <= 0)
        return metrics.lineSpacing();
    // A font sized in points reports a pixel size of -1, so its point size is used instead.
    const double size = m_style.font.pixelSize() > 0 ? m_style.font.pixelSize() : m_style.font.pointSizeF();
    return std::max(metrics.height(), size * m_style.lineHeight);
}

QList<P4VClampedText::Line> P4VClampedText::layoutLines(double width) const
{
    // A width of zero or less is laid out as one pixel, so line breaking has some room to work
    // with.
    const double available = std::max(1.0, width);
    for (const auto &[cachedWidth, lines] : m_cachedLines)
        if (cachedWidth == available)
            return lines;
    const QFontMetricsF metrics(m_style.font);
    QList<Line> lines;
    // Where each line starts in its paragraph, to cut the last one with the rest of the text.
    QList<QPair<qsizetype, qsizetype>> starts; // paragraph index, offset
    const QStringList paragraphs = m_text.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs[p];
        // An empty paragraph still counts as a line: "a", a blank line and "b" give three.
        if (!m_style.wrap || paragraph.isEmpty()) {
            lines.append({paragraph, metrics.horizontalAdvance(paragraph)});
            starts.append({p, 0});
            continue;
        }
        QTextLayout layout(paragraph, m_style.font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(available);
            const QString text = paragraph.mid(line.textStart(), line.textLength());
            lines.append({text, line.naturalTextWidth()});
            starts.append({p, line.textStart()});
        }
        layout.endLayout();
    }
    const bool cut = m_style.maxLines > 0 && lines.size() > m_style.maxLines;
    if (cut)
        lines.resize(m_style.maxLines);
    // A line wider than the room (one line per paragraph) or the last of a cut text ends with "…".
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = cut && i == lines.size() - 1;
        QString text = lines[i].text;
        if (last) {
            const auto [paragraph, offset] = starts[i];
            // The last line takes the rest of its paragraph, not just the words that fitted, so
            // that the eliding below has something to cut.
            text = paragraphs[paragraph].mid(offset).trimmed();
            if (metrics.horizontalAdvance(text) <= available)
                text += QChar(0x2026); // later paragraphs are cut off
        }
        // Checked after the "…" was added, since that character may itself push the text past the
        // width.
        if (metrics.horizontalAdvance(text) > available)
            text = metrics.elidedText(text, Qt::ElideRight, available);
        if (last || text != lines[i].text)
            lines[i] = {text, metrics.horizontalAdvance(text)};
    }
    if (m_cachedLines.size() >= 4)
        m_cachedLines.removeFirst();
    m_cachedLines.append({available, lines});
    return lines;
}

QStringList P4VClampedText::shownLines() const
{
    QStringList texts;
    for (const Line &line : layoutLines(width()))
        texts.append(line.text.trimmed());
    return texts;
}

int P4VClampedText::heightForWidth(int width) const
{
    const QList<Line> lines = layoutLines(width);
    return int(std::ceil(std::max<qsizetype>(1, lines.size()) * lineStep()));
}

QSize P4VClampedText::sizeHint() const
{
    const QFontMetricsF metrics(m_style.font);
    double widest = 0;
    for (const QString &paragraph : m_text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(paragraph));
    // One spare pixel keeps rounding from wrapping the text at its own preferred width.
    const int width = int(std::ceil(widest)) + 1;
    return {width, heightForWidth(width)};
}

QSize P4VClampedText::minimumSizeHint() const
{
    return {0, int(std::ceil(lineStep()))};
}

void P4VClampedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m_style.font);
    painter.setPen(m_style.color.isValid() ? m_style.color : palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(m_style.font);
    const double step = lineStep();
    // The text sits in the middle of its line's room.
    const double inset = (step - metrics.height()) / 2 + metrics.ascent();
    double y = 0;
    for (const Line &line : layoutLines(width())) {
        double x = 0;
        if (m_style.alignment & Qt::AlignRight)
            x = width() - line.width;
        else if (m_style.alignment & Qt::AlignHCenter)
            x = (width() - line.width) / 2;
        // The point given to drawText is the baseline, which is why the inset includes the ascent.
        painter.drawText(QPointF(x, y + inset), line.text);
        y += step;
    }
}
