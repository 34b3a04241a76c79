/*
 * Builds the shared pieces of the HACCP dialogs and switches their error line and buttons between
 * states. Callers create the label or button once and then pass it to the matching setter at each
 * change of state.
 */
#include "haccp/hygiene_dialog_parts.h"

#include <QLabel>

#include "core/buttons.h"
#include "core/plain_label.h"
#include "core/theme.h"

WhiteSiteDialog::Options p4vHygieneDialogFrame(const QString &title, QWidget *body, double maxWidth, double maxHeight)
{
    WhiteSiteDialog::Options options;
    options.title = title;
    options.child = body;
    options.maxWidth = maxWidth;
    options.maxHeight = maxHeight;
    options.closable = true;
    options.liftFooter = true;
    return options;
}

QLabel *p4vHygieneDialogLabel(const QString &text, double size, const QColor &color, QWidget *parent)
{
    QLabel *label = p4vPlainLabel(text, size, kP4VRegularWeight, color, parent);
    label->setWordWrap(true);
    return label;
}

QLabel *p4vHygieneErrorLabel(QWidget *parent)
{
    QLabel *label = p4vHygieneDialogLabel(QString(), 12, p4vDangerRed(), parent);
    // Starts hidden because its text is empty; p4vShowHygieneError keeps text and visibility in
    // step from then on.
    label->hide();
    return label;
}

void p4vShowHygieneError(QLabel *label, const QString &error)
{
    if (!label)
        return;
    label->setText(error);
    label->setVisible(!error.isEmpty());
}

SolidSiteBtn *p4vHygieneDialogButton(const QString &label, const QColor &background, QWidget *parent,
                                     std::optional<P4VGlyph> icon)
{
    SolidSiteBtn::Options options;
    options.label = label;
    options.icon = icon;
    options.background = background;
    options.textColor = Qt::white;
    options.fontSize = 19;
    return new SolidSiteBtn(options, parent);
}

void p4vSetHygieneButton(SolidSiteBtn *button, bool saving, const QString &label, std::function<void()> onTap)
{
    if (!button)
        return;
    button->setLabel(saving ? QStringLiteral("...") : label);
    // An empty action while saving keeps a second tap from starting another save. It replaces the
    // earlier action, so the caller has to pass label and action again once the save has ended.
    button->setOnTapAction(saving ? std::function<void()>() : std::move(onTap));
}
