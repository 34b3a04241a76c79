#pragma once
// A label of server or user text: plain text (never read as markup) in the "Outfit" font at a
// nominal size and weight, in one colour.

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

QLabel *p4vPlainLabel(const QString &text, double size, int weight, const QColor &color, QWidget *parent = nullptr);
