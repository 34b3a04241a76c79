/*
 * Turns a ReportActivity into the columns, cell counts, heat levels and labels of the grid, with
 * column 0 standing for the first shown day rather than the first stored one.
 */
#include "dashboard/activity_grid_rules.h"

#include <algorithm>
#include <cmath>

#include "core/readers.h"

namespace {

qsizetype firstShownDay(const ReportActivity &activity)
{
    // With 10 days, a gridStart of 3 shows 7 of them, and one of 12 is held at 10 and shows none.
    return static_cast<qsizetype>(std::clamp<std::int64_t>(activity.gridStart, 0, activity.days.size()));
}

} // namespace

int activityGridShownDays(const ReportActivity &activity)
{
    return static_cast<int>(activity.days.size() - firstShownDay(activity));
}

QDateTime activityGridDay(const ReportActivity &activity, int column)
{
    return activity.days.value(firstShownDay(activity) + column);
}

double activityGridDayWidth(double width, int shownDays)
{
    // For 7 days, a width of 790 gives 100 each; 200 would give about 15.7, so 32 is used.
    return std::max(kActivityGridMinDayWidth, (width - kActivityGridLabelWidth) / std::max(shownDays, 1));
}

std::int64_t activityGridCount(const ReportActivity &activity, int column, int slot)
{
    // A negative column could otherwise reach a hidden day: -1 with gridStart 3 is day 2.
    if (column < 0 || slot < 0)
        return 0;
    const qsizetype day = firstShownDay(activity) + column;
    if (day >= activity.counts.size())
        return 0;
    return activity.counts.at(day).value(slot, 0);
}

int activityGridLevel(std::int64_t count, std::int64_t gridMax)
{
    if (count <= 0)
        return 0;
    // Rounding up keeps small counts visible: with gridMax 10, 1 gives level 1 and 3 gives 2.
    const double level = std::ceil(static_cast<double>(count) * 4.0 / static_cast<double>(std::max<std::int64_t>(gridMax, 1)));
    return static_cast<int>(std::clamp(level, 0.0, 4.0));
}

QString activityGridWeekday(const QDate &day)
{
    static const char *const names[] = {"Lun.", "Mar.", "Mer.", "Jeu.", "Ven.", "Sam.", "Dim."};
    const int weekday = day.dayOfWeek();
    return weekday >= 1 && weekday <= 7 ? QString::fromLatin1(names[weekday - 1]) : QString();
}

QString activityGridCellLabel(const QDate &day, const QString &slot, std::int64_t count)
{
    return p4vDisplayDay(QDateTime(day, QTime(0, 0))) + QStringLiteral(", ") + slot + QStringLiteral(", ")
        + QString::number(count) + QStringLiteral(" commandes");
}
