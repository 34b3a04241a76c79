#pragma once
// The staff time clock and QR badge: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.

#include <QDateTime>

#include "timeclock/pointages_tab.h"

class P4VShellLiveData;

void p4vRegisterTimeClockPages();

// The time-clock page's values from the shell's live data: the dashboard's employees and service
// time, the period start and the business day holding the period's end.
PointagesTabArguments p4vPointagesTabArguments(const P4VShellLiveData &data, const QDateTime &now);
