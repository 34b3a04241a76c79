#pragma once
// The accounting page's rules: the range it loads, its period line, how its tables share their
// width, the rows of its detail views, which links print through the server and how a print plan
// reads, and which links may open the periodic Z ticket. No widgets.

#include <utility>

#include <boost/json/object.hpp>
#include <QList>
#include <QString>
#include <QUrl>

struct P4VComptaEventRow;
struct P4VComptaTicketCaisseRow;

// ---- Range -------------------------------------------------------------------------------------

// The key of a load: the trimmed start, end and service time and "1", joined with "|". The
// service time is part of it although it is not sent: a new one loads again.
QString comptaRangeKey(const QString &start, const QString &end, const QString &serviceTime);
// The days sent for the period: both YYYY-MM-DD, or both empty when either bound does not read
// as a server date-time (the server then applies its own period).
std::pair<QString, QString> comptaSelectedRangeYmd(const QString &start, const QString &end);
// The line under the page title: the shell's label (its preset labels in the page's own words),
// else "du DD/MM/YYYY au DD/MM/YYYY" of the days the server applied, else "Période courante".
QString comptaDisplayRangeLabel(const QString &periodLabel, const QString &resultStart, const QString &resultEnd);

// ---- Tables ------------------------------------------------------------------------------------

struct ComptaTableWidths {
    double width = 0;       // the table's width
    QList<double> columns;  // one width per column
};
// Fits base column widths to the available width (the slot less the card's 24 px of padding). A
// phone never squeezes a table below its base widths (it scrolls sideways); a trailing minimum
// keeps the last column (the actions) from shrinking under it.
ComptaTableWidths scaledTableWidths(const QList<double> &baseWidths, bool phone, double availableWidth,
                                    double trailingMinimumWidth = 0);

// The payments and receipts block: side by side above 768, each (width − 10) / 2; else stacked.
struct ComptaBlockLayout {
    bool sideBySide = false;
    double slotWidth = 0;
};
ComptaBlockLayout comptaBlockLayout(double blockWidth);

// "#" + reference, or "-" when it is blank.
QString comptaReferenceText(const QString &reference);

// ---- Detail views -----------------------------------------------------------------------------

using ComptaDetailEntries = QList<std::pair<QString, QString>>;
// The ten rows of a journal line's detail ("Avant" and "Après" written from the totals).
ComptaDetailEntries comptaEventDetailEntries(const P4VComptaEventRow &row);
// The eleven rows of a receipt's detail (status "1" "payé", "2" "partiellement payé").
ComptaDetailEntries comptaTicketDetailEntries(const P4VComptaTicketCaisseRow &row);

// ---- Printing ----------------------------------------------------------------------------------

// A link whose path, lower-cased, ends with one of the four print-view page names.
bool comptaIsPrintViewLink(const QString &link);
// Whether a print goes to the server's print dispatch: print-view links, and any link printed by
// the agent or the cloud service. Other links open in the browser.
bool comptaPrintGoesThroughDispatch(const QString &link, const QString &mode);

// What the page reads of a print plan; the client's print routine reads the rest.
struct ComptaPrintPlan {
    QString mode;      // lower-cased; the link's mode when the plan names none
    QString printUrl;  // trimmed
    QString message;   // the server's words, for a plan that cannot be carried out
};
ComptaPrintPlan comptaReadPrintPlan(const boost::json::object &plan, const QString &linkMode);
// What this device does with a plan.
enum class ComptaPlanAction { devicePrint, browser, serverPrints };
ComptaPlanAction comptaPlanAction(const QString &planMode);

// A link whose last path segment is "comptabilite_export.php": the CSV export downloads it, any
// other download link opens in the browser.
bool comptaIsExportLink(const QUrl &url);
// An http(s) address with a host: the only links handed to the system's browser.
bool comptaIsWebLink(const QUrl &url);
// The periodic Z preview page of the client's own server: same origin, the base path followed by
// "/ticket_z_periodique_print_view.php", "preview" = "1", no user information.
bool comptaIsPeriodicTicketPreview(const QUrl &link, const QUrl &apiBase);
// The same address as the web engine writes it back: scheme and host in any case, a default port
// written or not, the same user information, path and query items in the same order.
bool comptaSameAddress(const QUrl &a, const QUrl &b);
