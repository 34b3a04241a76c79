#pragma once
// Builders of the ordering-site cards: a filled field with a fixed suffix, a filled or outlined
// box around a label, the address strip with its badge and the home text area.

#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace settings::site {

// A plain-text label in the settings' on-surface (or muted) colour, following the theme.
QLabel *siteLabel(const QString &text, double size, bool muted, int weight = 400);
// A 36 px filled field: the edit, then the suffix in muted 12 px text at its right end.
QWidget *suffixedField(QLineEdit *edit, const QString &suffix);
// The label in a 36 px filled box (the read-only active domain).
QWidget *filledBox(QLabel *label);
// The widget in a box of that height with a 1 px outline, radius 8 ("Fermé", no review yet).
QWidget *outlinedBox(QWidget *child, double height);
// The 36 px strip of the public address with the badge at its right.
QWidget *urlPill(QLabel *address, QLabel *badge);
// The green pill-shaped badge's text.
void setUrlBadge(QLabel *badge, const QString &text);
// The area styled as the settings fields, two to three lines high.
QWidget *styledTextArea(QPlainTextEdit *area);

} // namespace settings::site
