#pragma once
// What the HACCP dialogs are built of: their frame, their plain-text lines and error line, and
// their filled buttons that read "..." and take no tap while a save runs.

#include <functional>
#include <optional>

#include <QColor>
#include <QString>

#include "core/icons.h"
#include "core/site_dialog.h"

class QLabel;
class QWidget;
class SolidSiteBtn;

// The frame of a HACCP dialog: the title, the body and its largest size, with the close button;
// the body's last button goes to the footer.
WhiteSiteDialog::Options p4vHygieneDialogFrame(const QString &title, QWidget *body, double maxWidth, double maxHeight);

// A word-wrapped plain-text line (server or user text is never read as markup).
QLabel *p4vHygieneDialogLabel(const QString &text, double size, const QColor &color, QWidget *parent);
// The red line of a dialog's validation and save errors, hidden while empty.
QLabel *p4vHygieneErrorLabel(QWidget *parent);
void p4vShowHygieneError(QLabel *label, const QString &error);

// A full-width dialog button: white text at 19 on the colour (#06070B for the save buttons).
SolidSiteBtn *p4vHygieneDialogButton(const QString &label, const QColor &background, QWidget *parent,
                                     std::optional<P4VGlyph> icon = std::nullopt);
// While saving the button reads "..." and is inert; otherwise its label and its action.
void p4vSetHygieneButton(SolidSiteBtn *button, bool saving, const QString &label, std::function<void()> onTap);
