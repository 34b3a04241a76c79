#pragma once
// From the HACCP summary to the rest of the hygiene screens: a task card to its module's capture
// dialog, a module key to its register page, and the day's anomalies in a dialog of incident tiles.

#include <QCoroTask>
#include <QString>

#include "api/dashboard_records.h"

class HomeShell;
class QWidget;

// The capture dialog a module key opens (trimmed and lower-cased first).
enum class P4VHaccpEntryDialog { none, temperature, tracabilite, cleaning, dlcLabel, thermal, oilChange };
P4VHaccpEntryDialog p4vHaccpEntryDialog(const QString &moduleKey);

// The register page of a module key, compared exactly; 14 (the overview) for any other key.
int p4vHaccpModulePage(const QString &moduleKey);
inline constexpr int kP4VHygieneOverviewPage = 14;

// Opens the module's capture dialog and completes when it has: the temperature reading dialog gets
// the module's slot key, the thermal one the key as its kind; other keys open nothing.
QCoro::Task<> openHaccpEntryModule(HomeShell &shell, P4VHygieneOverviewModule module);
// Selects the module's register page (the shell refuses a page the user may not open).
void openHaccpModule(HomeShell &shell, const QString &moduleKey);
// "Anomalies sanitaires du jour": one tile per anomaly of the shell's dashboard result; nothing
// without a result or anomaly. Completes when the dialog has closed. A second call while one
// runs does nothing.
QCoro::Task<> openHaccpIncidents(HomeShell &shell);
QString haccpIncidentsTitle();

// One anomaly as a tile: red only for the status tone "danger", else orange.
QWidget *haccpIncidentTile(const P4VHygieneOverviewEntry &entry, QWidget *parent = nullptr);
