/*
 * Assembles the page's small cards from text labels, rows and rules, and hands each finished
 * content widget to a P4VCard. The widgets are created without a parent and become children of the
 * content when its layouts take them in. Sizes are scaled at the moment of building, and the
 * object names let the parts be found later.
 */
#include "dashboard/compta_sections.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/cards.h"
#include "core/display_scale.h"
#include "dashboard/card_kit.h"
#include "dashboard/compta_table.h"

QWidget *comptaRowAmount(const QString &text)
{
    DashboardText *amount = dashboardMutedText(text, 13);
    amount->setObjectName(QStringLiteral("comptaRowAmount"));
    amount->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return amount;
}

P4VCard *comptaRowsCard(const QString &title, const QList<ComptaRowLine> &rows, const QString &emptyText, QWidget *lead)
{
    auto *content = new QWidget();
    // The column comes back with its title and rule already in place, so the lead and the rows
    // simply follow below.
    QVBoxLayout *column = comptaTitledColumn(content, title);
    if (lead)
        column->addWidget(lead);
    if (rows.isEmpty() && !emptyText.isEmpty()) {
        column->addSpacing(p4vScaledPx(8));
        DashboardText *empty = dashboardMutedText(emptyText, 14);
        empty->setObjectName(QStringLiteral("comptaRowsEmpty"));
        column->addWidget(empty);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto *line = new QWidget();
        line->setObjectName(QStringLiteral("comptaRow"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, p4vScaledPx(8), 0, p4vScaledPx(8));
        row->setSpacing(p4vScaledPx(8));
        DashboardText *label = dashboardMutedText(rows[i].label, 14);
        // Ignoring the label's own width lets a long label shrink instead of forcing the row wider
        // than the card; the stretch of 1 then gives it all the room the trailing widgets leave.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(label, 1);
        // The row becomes the parent of these widgets, so a ComptaRowLine can be used to build one
        // card and no more.
        for (QWidget *widget : rows[i].trailing)
            row->addWidget(widget, 0, Qt::AlignVCenter);
        column->addWidget(line);
        if (i + 1 < rows.size())
            column->addWidget(comptaRule(1));
    }
    // When the card is made taller than its rows, the spare height gathers at the bottom and the
    // rows stay under the title.
    column->addStretch(1);
    auto *card = new P4VCard(content);
    // The card takes the width its container gives it, whatever its text would ask for.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return card;
}

P4VCard *comptaSummaryCard(const QString &value, const QString &caption, const QWidget *context)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(p4vScaledMargins(14));
    column->setSpacing(p4vScaledPx(4));
    DashboardText::Style valueStyle;
    valueStyle.size = 26;
    valueStyle.weight = 700;
    valueStyle.fitDown = true;
    auto *figure = new DashboardText(value, valueStyle);
    figure->setObjectName(QStringLiteral("comptaSummaryValue"));
    column->addWidget(figure);
    // The context serves just to choose the caption's size; it does not become the parent of the
    // card.
    DashboardText *label = dashboardMutedText(caption, p4vStatsSubtitleSize(context));
    label->setObjectName(QStringLiteral("comptaSummaryCaption"));
    column->addWidget(label);
    auto *card = new P4VCard(content);
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return card;
}
