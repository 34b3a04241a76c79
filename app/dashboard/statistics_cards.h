#pragma once
// The statistics of the home page: the three KPI cards, the mini cards, the top-sales cards and
// the row that holds the KPI column, the chart and the mini cards side by side on wide pages.

#include <cstdint>
#include <functional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "api/dashboard_records.h"

class DashboardRows;

// The KPI card's scale: hard-edged bands (red, orange, green; reversed for losses) and a marker.
class DashboardKpiScale : public QWidget {
    Q_OBJECT
public:
    DashboardKpiScale(std::int64_t position, bool lossScale, QWidget *parent = nullptr);
    // Left edge of the marker in widget pixels.
    double markerLeft() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::int64_t m_position;
    bool m_lossScale;
};

struct DashboardKpiCardContent {
    QString label;
    QString value;
    QString trendText;
    QColor trendColor;
    std::int64_t scalePosition = 0;
    bool lossScale = false;
    std::function<void()> onTap;
    bool showProgress = true;
    bool warningBadge = false;
};
// `_topKpiCard`.
QWidget *dashboardKpiCard(const DashboardKpiCardContent &figure);
// The three KPI cards of a result, in order: unpaid, revenue score, loss score.
QList<QWidget *> dashboardKpiCards(const P4VDashboardKpis &kpis, std::function<void()> onOpenLosses);

// `_miniCard`; label and logo may be empty.
QWidget *dashboardMiniCard(const P4VDashboardMiniCard &card, const QString &label, const QString &logo,
                           std::function<void()> onOpenLosses);
// The mini cards of a result (other cards above channel cards), or null when there are none.
DashboardRows *dashboardMiniCardColumn(const P4VDashboardResult &result, int columns, bool stretch, bool fill,
                                       std::function<void()> onOpenLosses);

// `_salesCard`: the top five products or rayons of the period.
QWidget *dashboardSalesCard(const QString &title, const QList<DashboardSalesRow> &rows, bool rayon);
// The affluence card: its title above the activity grid of the period's paid orders.
QWidget *dashboardAffluenceCard(const ReportActivity &activity, double gridWidth);

// The wide statistics row: the KPI column (its last card takes the spare height), the chart
// filling the row's height, and the mini-card column whose last row stretches.
class DashboardWideStats : public QWidget {
    Q_OBJECT
public:
    DashboardWideStats(QList<QWidget *> kpiCards, QWidget *chart, DashboardRows *miniColumn, QWidget *parent = nullptr);
    void detachChart();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();
    QList<QPointer<QWidget>> m_kpis;
    QPointer<QWidget> m_chart;
    QPointer<DashboardRows> m_mini;
};
