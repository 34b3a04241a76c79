/*
 * Converts the server's series into pixels, tones and French texts, keeping nothing between calls
 * but the constant period table. Bars, threshold and comparison line all divide by
 * dashboardChartScaleMax, so equal amounts line up across them, apart from the clamping at the
 * edges. The comparison line takes two steps: dashboardComparisonRuns splits the values into
 * polylines at the gaps, then dashboardDashes cuts one polyline into strokes.
 */
#include "dashboard/chart_rules.h"

#include <algorithm>
#include <cmath>

#include "dashboard/card_kit_rules.h"

const QList<DashboardChartPeriod> &dashboardChartPeriods()
{
    static const QList<DashboardChartPeriod> periods{
        {QStringLiteral("month"), QStringLiteral("Ce mois-ci")},
        {QStringLiteral("last30"), QStringLiteral("30 derniers jours")},
        {QStringLiteral("today"), QString::fromUtf16(u"Aujourd’hui")},
    };
    return periods;
}

QString dashboardChartPeriodLabel(const QString &key)
{
    for (const DashboardChartPeriod &period : dashboardChartPeriods()) {
        if (period.key == key)
            return period.label;
    }
    return dashboardChartPeriods().first().label;
}

double dashboardChartScaleMax(double scaleMax)
{
    // NaN, infinity, zero and negatives all become 1, so callers divide by the result unchecked.
    return std::isfinite(scaleMax) && scaleMax > 1.0 ? scaleMax : 1.0;
}

double dashboardBarWidth(double fieldWidth, int barCount)
{
    if (barCount <= 0 || !(fieldWidth > 0))
        return 0;
    // 30 bars in 300 px give 10 × 0.44 = 4.4 px each; 7 bars would give 18.9 and are held at 7.
    return std::min(fieldWidth / barCount * 0.44, 7.0);
}

double dashboardBarHeight(double value, double fieldHeight, double scaleMax)
{
    const double height = std::max(0.0, fieldHeight);
    // In a field under 3 px the floor shrinks with it, since std::clamp needs its lower bound not
    // above the upper one.
    const double floor = std::min(3.0, height);
    const double raw = value * height / dashboardChartScaleMax(scaleMax);
    // std::clamp would let NaN through, so it is caught first.
    if (std::isnan(raw))
        return floor;
    return std::clamp(raw, floor, height);
}

DashboardBarTone dashboardBarTone(const P4VDashboardChartBar &bar, double rentabiliteBase)
{
    if (!(rentabiliteBase > 0))
        return DashboardBarTone::primary;
    // Red is tested before orange: a bar with both percentages above 100 is red.
    if (bar.value <= 0 || bar.orangePct > 100)
        return DashboardBarTone::red;
    if (bar.thresholdPct > 100)
        return DashboardBarTone::orange;
    return DashboardBarTone::green;
}

double dashboardThresholdBottom(double fieldHeight, double rentabiliteBase, double scaleMax)
{
    const double height = std::max(0.0, fieldHeight);
    double ratio = rentabiliteBase / dashboardChartScaleMax(scaleMax);
    if (std::isnan(ratio))
        ratio = 0;
    // The line's own 1.5 px stay inside the field: at height 200, a base equal to the scale gives
    // 198.5, not 200.
    return std::clamp(height * std::clamp(ratio, 0.0, 1.0), 0.0, std::max(height - 1.5, 0.0));
}

QString dashboardBarTooltip(const P4VDashboardChartBar &bar)
{
    const QString name = bar.label.isEmpty() ? QString::number(bar.day) : bar.label;
    QString text = name + QStringLiteral(" · ") + dashboardMoney(bar.value);
    if (bar.comparisonValue)
        text += QStringLiteral("\nComparaison ") + bar.comparisonLabel + QStringLiteral(" · ")
                + dashboardMoney(*bar.comparisonValue);
    return text;
}

QList<QList<QPointF>> dashboardComparisonRuns(const std::vector<std::optional<double>> &values, double scaleMax,
                                              double fieldWidth, double fieldHeight)
{
    QList<QList<QPointF>> runs;
    const int n = int(values.size());
    if (n == 0)
        return runs;
    const double scale = dashboardChartScaleMax(scaleMax);
    const double bottom = std::max(fieldHeight - 0.75, 0.75);
    QList<QPointF> run;
    const auto closeRun = [&] {
        // dashboardDashes draws nothing for fewer than two points.
        if (run.size() == 1)
            run.append(run.first() + QPointF(4, 0));
        if (!run.isEmpty())
            runs.append(run);
        run.clear();
    };
    for (int j = 0; j < n; ++j) {
        if (!values[j] || std::isnan(*values[j])) {
            closeRun();
            continue;
        }
        const double r = std::clamp(*values[j] / scale, 0.0, 1.0);
        const double y = std::clamp(fieldHeight * (1.0 - r), 0.75, std::max(bottom, 0.75));
        // Centre of slot j, counted over all values, so gaps keep their place: 3 values in 300 px
        // sit at 50, 150 and 250.
        const double x = (j + 0.5) * fieldWidth / n;
        run.append(QPointF(x, y));
    }
    // The last run has no missing value after it to close it.
    closeRun();
    return runs;
}

// The pattern continues across corners because travelled carries over. With two 10 px segments,
// the first draws 0–4 and 8–10, and the second finishes that dash at 10–12, then draws 16–20.
QList<QLineF> dashboardDashes(const QList<QPointF> &run, double on, double off)
{
    QList<QLineF> dashes;
    if (run.size() < 2 || !(on > 0) || off < 0)
        return dashes;
    const double period = on + off;
    double travelled = 0; // length of the run before the current segment
    for (int i = 1; i < run.size(); ++i) {
        const QLineF segment(run[i - 1], run[i]);
        const double length = segment.length();
        if (length <= 0)
            continue;
        // The first dash that reaches into this segment.
        double dashStart = std::floor(travelled / period) * period;
        for (; dashStart < travelled + length; dashStart += period) {
            const double from = std::max(dashStart, travelled);
            const double to = std::min(dashStart + on, travelled + length);
            // Fails when the segment starts in the gap after this dash.
            if (to > from)
                dashes.append(QLineF(segment.pointAt((from - travelled) / length), segment.pointAt((to - travelled) / length)));
        }
        travelled += length;
    }
    return dashes;
}
