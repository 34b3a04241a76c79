#pragma once
// What the table plan screens decide without widgets: the live state of a table's strip and its
// actions, the rows as the live page draws them, which events reload the plan, the colours of
// the drawings and where the boards place their tables.

#include <chrono>
#include <cstdint>
#include <optional>

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include "api/realtime_events.h"
#include "api/tableplan_records.h"

// ---- Time limits --------------------------------------------------------------------------------

// Waits of the live page and the assignment dialog; tests shorten them.
struct P4VTablePlanLimits {
    int eventWaitSeconds = 8;                          // server wait of one event poll
    std::chrono::milliseconds eventFailurePause{1000}; // live page: after a failed poll
    std::chrono::milliseconds refreshInterval{10000};  // live page: silent reload
    std::chrono::milliseconds blinkInterval{500};
    std::chrono::milliseconds eventRetryDelay{2000};   // dialog: reload and restart after a failure
    std::chrono::milliseconds blinkAnimation{400};     // strip background change
};
P4VTablePlanLimits &p4vTablePlanLimits();

// ---- Status and actions -------------------------------------------------------------------------

// The comparison key of a status label ("Prête" -> "prete").
QString p4vTablePlanStatusKey(const QString &label);

// An order sits on the table: its order exists with an id above 0.
bool p4vTablePlanHasOrder(const P4VTablePlanTable &table);

// What the status strip of one table shows and allows.
struct P4VTablePlanStatusView {
    QString label; // "disponible" when blank
    bool ready = false;
    bool waiting = false;
    bool canMarkReady = false;
    bool canMarkServed = false;
    bool canMarkAvailable = false;
    std::int64_t orderId = 0;
    bool operator==(const P4VTablePlanStatusView &) const = default;
};
P4VTablePlanStatusView p4vTablePlanStatusView(const P4VTablePlanTable &table);

// A tap on the strip: mark the order ready or served, free the table, or nothing.
enum class P4VTablePlanStripTap { none, markStatus, markAvailable };
struct P4VTablePlanStrip {
    bool busy = false; // spinner, no taps
    P4VTablePlanStripTap tap = P4VTablePlanStripTap::none;
    bool ready = false; // the flag of markStatus: ready (true) or served
};
P4VTablePlanStrip p4vTablePlanStrip(const P4VTablePlanStatusView &view, const QSet<std::int64_t> &busyStatusOrderIds,
                                    const QSet<std::int64_t> &busyAvailableOrderIds);

// The row as the live page draws it: covers normalised with their default size (whatever the
// server sent), the number trimmed or index + 1 when blank, the rotation in 0..359.
P4VTablePlanTable p4vNormalizeTablePlanRow(const P4VTablePlanTable &table, qsizetype index);

// The event reloads the plan: a change of the orders, or a reason touching tables, payments or status.
bool p4vTablePlanEventReloads(const P4VRealtimeEvent &event);

// The zone to show: wanted when a zone has that id, else the first zone (0 without zones).
std::int64_t p4vTablePlanShownZone(const QList<P4VTablePlanZone> &zones, std::int64_t wanted);
bool p4vTablePlanHasZone(const QList<P4VTablePlanZone> &zones, std::int64_t zoneId);

// Numbers overlapping loads: an answer is taken unless a later load's answer was taken first.
class P4VTablePlanLoadOrder {
public:
    int start() { return ++m_counter; }
    // Takes the answer of load n; false: drop it.
    bool take(int n)
    {
        if (n < m_lastApplied)
            return false;
        m_lastApplied = n;
        return true;
    }
    // A failure of load n is reported unless a later answer was taken.
    bool failureCounts(int n) const { return n >= m_lastApplied; }
    int counter() const { return m_counter; }
    int lastApplied() const { return m_lastApplied; }

private:
    int m_counter = 0;
    int m_lastApplied = 0;
};

// ---- Colours ----------------------------------------------------------------------------------

inline constexpr QRgb kP4VTablePlanGreen = 0xFF2DC702;
inline constexpr QRgb kP4VTablePlanOrange = 0xFFFF8903;
inline constexpr QRgb kP4VTablePlanRed = 0xFFFF4242;

// The theme's colours the drawings use.
struct P4VTablePlanColors {
    QColor tableFill;
    QColor neutralRule;
    QColor card;
    QColor onSurface;
    QColor onSurfaceVariant; // on-surface when the theme has none
};
P4VTablePlanColors p4vTablePlanColors(bool dark, const QColor &card, const QColor &onSurface,
                                      const QColor &onSurfaceVariant);

// The frame and badge colour of an occupied table.
QColor assignedTablePlanColor(const P4VTablePlanStatus &status, bool ready, bool waiting);

struct P4VTablePlanStripColors {
    QColor background;
    QColor text;
    bool operator==(const P4VTablePlanStripColors &) const = default;
};
// The strip's colours by tone; live: the page's drawing ("defaut" on the card colour), else the preview's.
P4VTablePlanStripColors p4vTablePlanToneColors(const QString &tone, bool live, const P4VTablePlanColors &colors);
// The strip as drawn: waiting and ready strips blink between red (waiting) or orange and the table fill.
P4VTablePlanStripColors p4vTablePlanStripColors(const QString &tone, bool ready, bool waiting, bool blinkOn, bool live,
                                                const P4VTablePlanColors &colors);
// The payment dot: paid green, partly paid orange, else red.
QColor p4vTablePlanPaymentColor(std::int64_t statusPaiement);

// ---- Boards -----------------------------------------------------------------------------------

// The widest an order badge may be.
inline constexpr double kP4VTablePlanBadgeMaxWidth = 112;
// Room above every table for its badge.
inline constexpr double kP4VTablePlanBadgeRoom = 10;

// Horizontal room a table keeps on each side of the fitted board for a badge wider than itself.
double p4vTablePlanBadgeMargin(const P4VTablePlanTable &table);

// The fitted board of one zone: the tables' extent scaled down (never up) into the space, centred.
struct P4VFittedTablePlanLayout {
    double left = 0;    // board origin in plan units
    double top = 0;
    double width = 0;   // W and H, plan units
    double height = 0;
    double scale = 0;   // 0: nothing is drawn
    QPointF origin;     // top-left of the scaled board in the space (logical pixels)
    QList<QRectF> tables; // each table's rectangle in the space (logical pixels), in the given order
};
P4VFittedTablePlanLayout p4vFitTablePlanBoard(const QList<P4VTablePlanTable> &tables, const QSizeF &space);

// A board drawn at full size in a scrolling area: its size and each table's rectangle in it.
struct P4VTablePlanScrollLayout {
    QSizeF size;
    QList<QRectF> tables;
};
// The live page on a phone: at least the width given and 260 high, tables at their own place.
P4VTablePlanScrollLayout p4vLiveTablePlanPhoneLayout(const QList<P4VTablePlanTable> &tables, double minWidth);
// The assignment dialog on a phone: the tables' extent with 8 of room on every side.
P4VTablePlanScrollLayout p4vDialogTablePlanPhoneLayout(const QList<P4VTablePlanTable> &tables);
