#pragma once
// The table kit of the reports page: the section title, the report rows of the channel and option
// cards, table cards that scroll sideways, their header, label and value cells, and the product
// picture box. Sizes are logical pixels.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "core/cards.h"
#include "dashboard/report_records.h"

class QScrollArea;
class QVBoxLayout;
class DashboardText;

// `_sectionTitle`: the title (22 px, regular) filling the row, the trailing control at its end,
// and a 2 px rule in the outline colour bottomPadding under the text and margin above what follows.
class ReportSectionTitle : public QWidget {
    Q_OBJECT
public:
    ReportSectionTitle(const QString &title, double margin, double bottomPadding = 8, QWidget *trailing = nullptr,
                       QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_margin;
};

// The named pieces of `_reportRow`.
struct ReportRowParts {
    QWidget *leading = nullptr;
    QString inlineBadgeText;
    QColor inlineBadgeColor;   // invalid: the muted text colour
    QString customBadge;
    QColor customBadgeColor;   // invalid: the muted text colour
    QString trailingSecondary;
    QColor trailingMainColor;  // invalid: the text colour
    bool mutedValue = false;   // the value in the muted text colour
};

// `_reportRow`: leading, label (14 px muted) with its inline badge, and at the end the custom
// badge, the value (13 px) and the secondary value; a 1 px rule under it when notLast.
QWidget *reportRow(bool notLast, const QString &label, const QString &value, const ReportRowParts &parts = {});

// A row of a table: the label cell (share 30) then the value cells (17 each); a 2 px rule under
// the header, 1 px under the other rows but the last.
class ReportTableRow : public QWidget {
    Q_OBJECT
public:
    enum class Rule { none, thin, header };
    ReportTableRow(QWidget *label, const QList<QWidget *> &cells, Rule rule, double minHeight = 0,
                   QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Rule m_rule;
};

// `_tableCard`: a card (12 px in at left and right) with its section title (margin 5, bottom
// padding 4) over the rows in a box max(width, 740) × (30 + 17 m) / 98 wide that scrolls sideways.
class ReportTableCard : public P4VCard {
    Q_OBJECT
public:
    ReportTableCard(const QString &title, const QList<QWidget *> &rows, int metricColumns = 4,
                    QWidget *parent = nullptr);
    static double tableWidth(double availableWidth, int metricColumns);
    QScrollArea *sideways() const { return m_scroll; }
    QWidget *table() const { return m_table; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    QScrollArea *m_scroll;
    QWidget *m_table;
    int m_metricColumns;
    double m_fittedWidth = -1;
};

// Header cells: the first in 14 px, the others in 13 px at the right end of their cell.
QWidget *reportProductHeaderCell(const QString &text);
QWidget *reportValueHeaderCell(const QString &text);
// The header row: the first header then the total header, "Caisse", "Uber Eats", "Deliveroo".
QWidget *reportTableHeaderRow(const QString &first, const QString &total);
// `_tableRowLabel`: the leading piece, 10 px, the text (14 px muted, 2 lines at most).
QWidget *reportTableRowLabel(const QString &text, QWidget *leading);
// `_reportImageBox`: the product picture fitted in a 41 × 41 ink box (12 px corners), the app's
// logo when it has none.
QWidget *reportImageBox(const QString &imageUrl);
// `_tableValueCell`: the trend badge (when it shows) 5 px before the value (13 px), at the right
// end of the cell; with wrap they stand on two lines when the cell is too narrow for both.
QWidget *reportValueCell(const ReportCell &cell, bool wrap = false);
// A table's lone line under its header ("Aucun produit").
QWidget *reportEmptyLine(const QString &text);
