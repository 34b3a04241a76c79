#pragma once
// The cards of the reports page built from the figures of a load: "Plateformes", "Temps de
// préparation", "Options par groupe" with its group selector, the three product tables, the rayon
// tables and "Pertes".

#include <functional>

#include <QList>
#include <QString>
#include <QWidget>

#include "api/dashboard_records.h"
#include "dashboard/report_records.h"

class P4VCard;
class ReportTableCard;

// `_reportPlatformVisual`: the channel's 41 px tile (its icon on its colour, or the logo on ink).
QWidget *reportPlatformVisual(const ReportPlatformVisualMeta &visual);
P4VCard *reportPlatformsCard(const QList<ReportPlatformCardRow> &rows);
P4VCard *reportPreparationCard(const QList<ReportPrepCardRow> &rows);
// selector: the group selector, or nullptr when there is no group.
P4VCard *reportOptionsCard(const QList<ReportOptionRow> &rows, QWidget *selector);
// "Totaux par produit", "Quantités par produit", "Pourcentages par produit".
QList<QWidget *> reportProductCards(const QList<ReportProductRow> &rows);
// `_rayonCard` of a metric ("sales", "qty", "share").
ReportTableCard *reportRayonCard(const ReportBreakdowns &breakdowns, const QString &metric, const QString &title);
// `_lossesCard`: in the wide layout the chart takes the card's spare height, else 184 px.
P4VCard *reportLossesCard(const ReportBreakdowns &breakdowns, bool wide);
// `_reportBreakdowns` with breakdowns: "Totaux par rayon" over the quantities and shares, then the
// activity and losses cards; pairs side by side above 768 px, else stacked.
QWidget *reportBreakdownsBlock(const ReportBreakdowns &breakdowns, double width);

// `_optionGroupSelector`: the group's name and a chevron in an outlined box (36 px high, at most
// 190 px wide, 148 on phones); a tap runs onTap.
class ReportOptionGroupSelector : public QWidget {
    Q_OBJECT
public:
    ReportOptionGroupSelector(const QString &shownName, std::function<void()> onTap, QWidget *parent = nullptr);
    QString shownName() const { return m_name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_name;
    std::function<void()> m_onTap;
};
