#pragma once
// The accounting page's summary and top-section cards: a figure over its caption, and a titled
// card of one-line rows (a label filling the row, then its amounts or buttons) with a 1 px rule
// under every row but the last.

#include <QList>
#include <QString>
#include <QWidget>

class P4VCard;

// One row of a rows card: the label (14 px, muted) fills the row, the trailing widgets follow 8 px
// apart.
struct ComptaRowLine {
    QString label;
    QList<QWidget *> trailing;
};

// `_simpleRowsCard`: the title (18 px) over a 2 px rule, then the lead (when given) and the rows;
// the empty text (14 px, muted) stands for the rows when there is none and it is not empty.
P4VCard *comptaRowsCard(const QString &title, const QList<ComptaRowLine> &rows, const QString &emptyText,
                        QWidget *lead = nullptr);
// An amount of a row (13 px, muted, one line).
QWidget *comptaRowAmount(const QString &text);
// A summary card: the value (26 px bold) over its caption (muted, the statistics subtitle size).
P4VCard *comptaSummaryCard(const QString &value, const QString &caption, const QWidget *context);
