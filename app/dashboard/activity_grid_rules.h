#pragma once
// Rules of the activity grid (paid orders per day and two-hour slot): which days it draws, the
// width of a day column, a cell's count, heat level and label. No widgets.

#include <cstdint>

#include <QDateTime>
#include <QString>

#include "api/dashboard_records.h"

inline constexpr double kActivityGridLabelWidth = 90;  // the slot column
inline constexpr double kActivityGridHeaderHeight = 37;
inline constexpr double kActivityGridRowHeight = 34;
inline constexpr double kActivityGridCellHeight = 31;
inline constexpr double kActivityGridMinDayWidth = 32;

// Days drawn: the days after the first gridStart ones.
int activityGridShownDays(const ReportActivity &activity);
// The day of shown column j.
QDateTime activityGridDay(const ReportActivity &activity, int column);
// (width − 90) / max(n, 1), at least 32.
double activityGridDayWidth(double width, int shownDays);
// Count of shown column j and slot s; a missing day list or count reads as 0.
std::int64_t activityGridCount(const ReportActivity &activity, int column, int slot);
// 0 for no order, else ⌈count × 4 ÷ max(gridMax, 1)⌉, held within 0..4.
int activityGridLevel(std::int64_t count, std::int64_t gridMax);
// "Lun." … "Dim.".
QString activityGridWeekday(const QDate &day);
// "01/03/2025, 10h-12h, 3 commandes".
QString activityGridCellLabel(const QDate &day, const QString &slot, std::int64_t count);
