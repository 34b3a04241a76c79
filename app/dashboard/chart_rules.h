#pragma once
// The revenue chart's geometry and texts as pure functions, so the painter only draws what these
// give: bar widths and heights, bar colours, the threshold line, the dashed comparison line, the
// tooltips and the period table.

#include <optional>
#include <vector>

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QString>

#include "api/dashboard_records.h"

// ---- Period table -----------------------------------------------------------------------------

struct DashboardChartPeriod {
    QString key;
    QString label;
};
// "month" "Ce mois-ci", "last30" "30 derniers jours", "today" "Aujourd’hui".
const QList<DashboardChartPeriod> &dashboardChartPeriods();
// The label of the key, the table's first label for a key it does not hold.
QString dashboardChartPeriodLabel(const QString &key);

// ---- Bars -------------------------------------------------------------------------------------

// The scale maximum the bars use: the chart's when above 1, else 1.
double dashboardChartScaleMax(double scaleMax);
// min(W / n × 0.44, 7).
double dashboardBarWidth(double fieldWidth, int barCount);
// value × H / scale, held between min(3, H) and H.
double dashboardBarHeight(double value, double fieldHeight, double scaleMax);

enum class DashboardBarTone { primary, green, orange, red };
DashboardBarTone dashboardBarTone(const P4VDashboardChartBar &bar, double rentabiliteBase);

// Height above the field's bottom of the threshold line's bottom edge (the line is 1.5 high).
double dashboardThresholdBottom(double fieldHeight, double rentabiliteBase, double scaleMax);

// "14 · 120.00€", with "Comparaison <label> · <amount>" on a second line when the bar has one.
QString dashboardBarTooltip(const P4VDashboardChartBar &bar);

// ---- Comparison line --------------------------------------------------------------------------

// The runs of the comparison line in field coordinates (y down): a missing value ends a run; a
// run of a single point gets a 4 px stub to its right so that it shows.
QList<QList<QPointF>> dashboardComparisonRuns(const std::vector<std::optional<double>> &values, double scaleMax,
                                              double fieldWidth, double fieldHeight);
// The drawn pieces of one run: 4 px on, 4 px off along its length from its start, the last piece
// cut at the run's end.
QList<QLineF> dashboardDashes(const QList<QPointF> &run, double on = 4, double off = 4);
