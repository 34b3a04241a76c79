#pragma once
// Plain text set in lines of a width, for widgets that paint their own text.

#include <QFont>
#include <QString>
#include <QStringList>

// The lines of text at most width wide (window pixels), maxLines of them (0: all), the last one
// cut with "…" when the text goes on.
QStringList p4vWrappedLines(const QString &text, const QFont &font, double width, int maxLines);
