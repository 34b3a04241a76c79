/*
 * Builds a label that shows its text literally, with the font, colour and text format all fixed
 * before the caller gets it.
 */
#include "core/plain_label.h"

#include <QLabel>

#include "core/display_scale.h"

QLabel *p4vPlainLabel(const QString &text, double size, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(p4vFont(size, weight, parent));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
