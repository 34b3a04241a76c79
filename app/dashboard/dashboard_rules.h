#pragma once
// The home page's choices that need no widget: which blocks a user sees, the width classes and
// the geometry they give, which mini cards show, the texts of the cards and the pieces of an
// alert line.

#include <cstdint>

#include <QColor>
#include <QList>
#include <QString>

#include "api/dashboard_records.h"
#include "core/readers.h"

// ---- Module switches -------------------------------------------------------------------------

// The result's map first, then the user's; a key absent from both is allowed.
bool dashboardModuleAllowed(const P4VBoolMap &resultPermissions, const P4VBoolMap &userPermissions, const QString &key);
// The HACCP task cards also need the user's own "page_hygiene" not to be false.
bool dashboardHaccpCardsAllowed(const P4VBoolMap &resultPermissions, const P4VBoolMap &userPermissions);

// ---- Width classes and geometry (logical pixels) ----------------------------------------------

enum class DashboardWidthClass { narrow, medium, wide };
// Narrow on a phone-sized screen or up to 768; wide from 940 when not phone-sized.
DashboardWidthClass dashboardWidthClass(double width, bool phone);

// The wide statistics row: the KPI column, the chart and the mini-card column (0 without one).
struct DashboardStatsColumns {
    double kpi = 0;
    double chart = 0;
    double mini = 0;
};
DashboardStatsColumns dashboardWideStatsColumns(double width, bool withMiniCards);

// How the operational cards (and the top sales) are laid out.
enum class DashboardOperationalLayout {
    stacked,   // one under another at full width
    row,       // all side by side, equal widths, as tall as the tallest
    twoThenOne // the first two side by side, the third under them at full width
};
DashboardOperationalLayout dashboardOperationalLayout(DashboardWidthClass widthClass, int cardCount);

// Columns of the loss alerts grid for the number of alerts.
int dashboardLossGridColumns(int alertCount, double width, bool phone);

// Width of the affluence card's activity grid: a third of the row less the card's padding in the
// wide class, the page width less it otherwise.
double dashboardAffluenceGridWidth(double width, DashboardWidthClass widthClass);

// Columns of the mini-card grids: 2 in the wide class or on a phone-sized screen, else 4.
int dashboardMiniGridColumns(DashboardWidthClass widthClass, bool phone);

// Horizontal place of the KPI scale's marker: -1 at the left end, 1 at the right end.
double dashboardKpiMarkerAlignment(std::int64_t position);

// ---- Mini cards --------------------------------------------------------------------------------

struct DashboardMiniCardEntry {
    P4VDashboardMiniCard card;
    QString label; // empty: the card's own label
    QString logo;  // asset picture, empty for none
};
struct DashboardMiniCardSets {
    QList<DashboardMiniCardEntry> others;   // in the server's order
    QList<DashboardMiniCardEntry> channels; // in the channel table's order
    bool isEmpty() const { return others.isEmpty() && channels.isEmpty(); }
};
DashboardMiniCardSets dashboardMiniCards(const P4VDashboardResult &result);

// The value written on a mini card: money for sales, losses and the average basket, else a whole number.
QString dashboardMiniCardValue(const P4VDashboardMiniCard &card);
QColor dashboardMiniCardTrendColor(const P4VDashboardMiniCard &card);
// A mini card about losses opens the losses page.
bool dashboardMiniCardOpensLosses(const P4VDashboardMiniCard &card, const QString &label);

// ---- Card texts ---------------------------------------------------------------------------------

// "2 commandes non validées".
QString dashboardUnpaidLabel(std::int64_t count);
// "3 paiements".
QString dashboardPaymentCountText(std::int64_t count);
// "a commencé à 08:15", "n'a pas travaillé aujourd'hui", "a terminé à --h--".
QString dashboardPointageStatus(const P4VDashboardPointageUser &user);
// The badge of a loss alert card; empty when the card has none.
QString dashboardLossBadgeText(const P4VDashboardLossAlert &alert);
// Icon size of a loss alert card for its icon key (round icons are drawn larger).
double dashboardLossIconSize(const QString &iconKey, bool compact);

// ---- Alert lines ------------------------------------------------------------------------------

struct DashboardAlertPiece {
    QString text;
    bool emphasis = false;
    // In the combined line: the action a tap on this piece routes ("temperature_due",
    // "cleaning_due"), empty when the piece is not tappable.
    QString tapAction;
    bool operator==(const DashboardAlertPiece &) const = default;
};
struct DashboardAlertLine {
    bool combined = false; // the temperature and cleaning line with its two tappable words
    bool tappable = false; // the whole line routes the alert
    QString cleaningWords;
    QString datePhrase;
    QList<DashboardAlertPiece> pieces;
};
DashboardAlertLine dashboardAlertLine(const P4VDashboardAlert &alert);
// The alert a tap on a piece of the combined line routes.
P4VDashboardAlert dashboardAlertForPiece(const P4VDashboardAlert &alert, const QString &tapAction);
