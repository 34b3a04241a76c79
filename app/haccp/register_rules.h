#pragma once
// What the HACCP registers share, without widgets (their day range is the core's p4vRangeYmd):
// the status badge's colour and label, the table's widths and the header's arrangement.

#include <vector>

#include <QColor>
#include <QString>

// ---- Status badge ----------------------------------------------------------------------------

// "danger" red, "warning" orange, anything else green (the tone trimmed and lower-cased).
QColor p4vHygieneToneColor(const QString &tone);
// The label when it is not blank, else "OK".
QString p4vHygieneStatusLabel(const QString &label);

// ---- Table ---------------------------------------------------------------------------------

// One column: a share of the width in units, or a fixed width (the photo column).
struct P4VRegisterColumn {
    QString title;
    double units = 0;
    double fixedWidth = 0; // above 0: a fixed column
    bool headRight = false;
    bool photo = false;    // holds photo buttons (a fixed column always may)
};

// Units plus fixed widths: the width at which one unit is one logical pixel.
double p4vRegisterDesignWidth(const std::vector<P4VRegisterColumn> &columns);
// The table width for the width given to the table card: that width less 24 (at least 1); on a
// phone at least the design width (the table then scrolls sideways).
double p4vRegisterTableWidth(double availableWidth, bool phone, double designWidth);
// Each column's width in a table of that width.
std::vector<double> p4vRegisterColumnWidths(double tableWidth, const std::vector<P4VRegisterColumn> &columns);

// A header narrower than this puts its title on a line of its own, the actions below.
inline constexpr double kP4VRegisterHeaderStackWidth = 380;
inline bool p4vRegisterHeaderStacks(double headerWidth) { return headerWidth < kP4VRegisterHeaderStackWidth; }

// A header that never wraps: the title takes the width the actions leave.
struct P4VRegisterHeaderRow {
    double titleGap = 8;   // between the title and the first action
    double actionGap = 6;  // between two actions
    bool alignTop = false; // else the title is centred on the actions' first 36 px
};

// The text a table cell shows: "-" for a blank text.
QString p4vRegisterCellText(const QString &text);
