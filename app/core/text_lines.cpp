/*
 * Breaks text into trimmed lines that fit a width. Empty text or a width of zero or less gives no
 * lines.
 */
#include "core/text_lines.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

QStringList p4vWrappedLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With maxLines 3, the third pass takes all the remaining text, not just one laid-out
        // line, so the elision can tell that something is cut.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}
