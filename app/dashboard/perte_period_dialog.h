#pragma once
// The losses period dialog of the shell ("Période"): today, the last 7 or 30 days, or two picked
// days; applying stores the period in the shell and loads the losses again.

#include <QCoroTask>

class HomeShell;

QCoro::Task<> p4vOpenPertePeriodModal(HomeShell &shell);
