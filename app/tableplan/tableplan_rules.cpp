/*
 * Turns plan rows, events and theme colours into plain values for the screens to draw; apart from
 * the shared limits it keeps no state. A status label becomes a key, the key becomes flags in the
 * status view, and the strip combines those flags with the sets of busy orders to choose one tap
 * action. The layout functions return their rectangles in the order of the tables given, so index
 * i in one list belongs to index i in the other.
 */
#include "tableplan/tableplan_rules.h"

#include <algorithm>
#include <limits>

#include "core/readers.h"

P4VTablePlanLimits &p4vTablePlanLimits()
{
    // One mutable instance for the process. A live view copies it when constructed, so a change
    // reaches only views built afterwards.
    static P4VTablePlanLimits limits;
    return limits;
}

// ---- Status and actions -------------------------------------------------------------------------

QString p4vTablePlanStatusKey(const QString &label)
{
    return p4vNormalizeTextKey(label);
}

bool p4vTablePlanHasOrder(const P4VTablePlanTable &table)
{
    return table.order && table.order->id > 0;
}

P4VTablePlanStatusView p4vTablePlanStatusView(const P4VTablePlanTable &table)
{
    P4VTablePlanStatusView view;
    view.label = p4vTrim(table.status.label).isEmpty() ? QStringLiteral("disponible") : table.status.label;
    const QString key = p4vTablePlanStatusKey(view.label);
    const bool hasOrder = p4vTablePlanHasOrder(table);
    // 0 stands for no order and keeps the three actions off; waiting and ready follow the label
    // alone, so such a strip can still blink.
    view.orderId = hasOrder ? table.order->id : 0;
    view.waiting = key == QLatin1String("en attente");
    view.ready = key == QLatin1String("prete");
    // Each action needs a different key ("en preparation", "prete", "servie"), so at most one of
    // the three is true. This one also needs statusPreparation 1, so the label alone does not
    // offer it.
    view.canMarkReady = hasOrder && table.order->statusPreparation == 1 && key == QLatin1String("en preparation");
    view.canMarkServed = view.ready && view.orderId > 0;
    view.canMarkAvailable = key == QLatin1String("servie") && view.orderId > 0;
    return view;
}

P4VTablePlanStrip p4vTablePlanStrip(const P4VTablePlanStatusView &view, const QSet<std::int64_t> &busyStatusOrderIds,
                                    const QSet<std::int64_t> &busyAvailableOrderIds)
{
    P4VTablePlanStrip strip;
    const bool statusAction = view.canMarkReady || view.canMarkServed;
    // Only the set that belongs to the offered action counts. If order 7 is in the status set, its
    // strip is busy while the label reads "prete"; once the label reads "servie", the strip offers
    // markAvailable even if 7 is still in that set.
    strip.busy = (statusAction && busyStatusOrderIds.contains(view.orderId))
        || (view.canMarkAvailable && busyAvailableOrderIds.contains(view.orderId));
    if (strip.busy)
        return strip;
    if (statusAction) {
        strip.tap = P4VTablePlanStripTap::markStatus;
        strip.ready = view.canMarkReady;
    } else if (view.canMarkAvailable) {
        strip.tap = P4VTablePlanStripTap::markAvailable;
    }
    return strip;
}

P4VTablePlanTable p4vNormalizeTablePlanRow(const P4VTablePlanTable &table, qsizetype index)
{
    P4VTablePlanTable row = table;
    row.covers = p4vNormalizeTableCovers(table.covers);
    // Uses the covers normalised just above, so the size matches the number of covers drawn.
    const QSize size = p4vTablePlanDefaultSize(row.covers);
    row.widthPx = size.width();
    row.heightPx = size.height();
    row.tableNumber = p4vTrim(table.tableNumber);
    if (row.tableNumber.isEmpty())
        row.tableNumber = QString::number(index + 1);
    // The % operator keeps the sign in C++, hence the second step: -90 gives -90, then 270. The
    // outer % brings positive angles back in range: 450 gives 90, then 450, then 90.
    row.rotationDeg = ((table.rotationDeg % 360) + 360) % 360;
    return row;
}

bool p4vTablePlanEventReloads(const P4VRealtimeEvent &event)
{
    const QString name = p4vTrim(event.name).toLower();
    for (const char *changed : {"orders_changed", "snapshot", "hello"}) {
        if (name == QLatin1String(changed))
            return true;
    }
    // The reason is read only when the event's name has not settled the matter; either one is
    // enough for a reload.
    const QString reason = p4vTrim(p4vString(p4vMember(event.payload, "reason"))).toLower();
    for (const char *touching :
         {"order_table_assign", "table_plan_mark_served", "table_plan_mark_available", "order_payment", "order_status"}) {
        if (reason == QLatin1String(touching))
            return true;
    }
    return false;
}

bool p4vTablePlanHasZone(const QList<P4VTablePlanZone> &zones, std::int64_t zoneId)
{
    return std::any_of(zones.begin(), zones.end(), [zoneId](const P4VTablePlanZone &zone) { return zone.id == zoneId; });
}

std::int64_t p4vTablePlanShownZone(const QList<P4VTablePlanZone> &zones, std::int64_t wanted)
{
    // Keeps the selection across reloads while its zone exists. With zones 1 and 2, wanted 2 stays
    // 2, and wanted 5 falls back to 1.
    if (p4vTablePlanHasZone(zones, wanted))
        return wanted;
    return zones.isEmpty() ? 0 : zones.first().id;
}

// ---- Colours ----------------------------------------------------------------------------------

P4VTablePlanColors p4vTablePlanColors(bool dark, const QColor &card, const QColor &onSurface,
                                      const QColor &onSurfaceVariant)
{
    P4VTablePlanColors colors;
    colors.tableFill = QColor::fromRgba(dark ? 0xFF06070B : 0xFFF7F7F7);
    // Alpha 26 of 255 is about ten percent, so the rule takes on the colour beneath it.
    colors.neutralRule = dark ? QColor(255, 255, 255, 26) : QColor(6, 7, 11, 26);
    colors.card = card;
    colors.onSurface = onSurface;
    // A default-constructed QColor is invalid, which is how a theme without this colour is
    // recognised.
    colors.onSurfaceVariant = onSurfaceVariant.isValid() ? onSurfaceVariant : onSurface;
    return colors;
}

namespace {

QColor tenPercent(QRgb rgb)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(0.1f);
    return color;
}

} // namespace

QColor assignedTablePlanColor(const P4VTablePlanStatus &status, bool ready, bool waiting)
{
    // Waiting wins over ready, and the tone counts only when neither is set. A blank or unknown
    // tone ends in red.
    if (waiting)
        return QColor::fromRgba(kP4VTablePlanRed);
    if (ready)
        return QColor::fromRgba(kP4VTablePlanOrange);
    const QString tone = p4vTrim(status.tone).toLower();
    if (tone == QLatin1String("success"))
        return QColor::fromRgba(kP4VTablePlanGreen);
    if (tone == QLatin1String("warning") || tone == QLatin1String("defaut"))
        return QColor::fromRgba(kP4VTablePlanOrange);
    return QColor::fromRgba(kP4VTablePlanRed);
}

P4VTablePlanStripColors p4vTablePlanToneColors(const QString &tone, bool live, const P4VTablePlanColors &colors)
{
    // The live page reads the tone as the server may send it; the preview compares it as stored.
    const QString key = live ? p4vTrim(tone).toLower() : tone;
    if (key == QLatin1String("success"))
        return {tenPercent(kP4VTablePlanGreen), QColor::fromRgba(kP4VTablePlanGreen)};
    if (key == QLatin1String("warning"))
        return {tenPercent(kP4VTablePlanOrange), QColor::fromRgba(kP4VTablePlanOrange)};
    if (key == QLatin1String("danger"))
        return {tenPercent(kP4VTablePlanRed), QColor::fromRgba(kP4VTablePlanRed)};
    // In the preview "defaut" is no special case and gets the neutral colours below, like an
    // unknown tone.
    if (live && key == QLatin1String("defaut"))
        return {colors.card, colors.onSurface};
    return {colors.tableFill, colors.onSurfaceVariant};
}

P4VTablePlanStripColors p4vTablePlanStripColors(const QString &tone, bool ready, bool waiting, bool blinkOn, bool live,
                                                const P4VTablePlanColors &colors)
{
    if (!ready && !waiting)
        return p4vTablePlanToneColors(tone, live, colors);
    QColor background = colors.tableFill;
    // Only the background alternates; the text colour is the same in both phases. A strip both
    // waiting and ready blinks red.
    if (blinkOn)
        background = QColor::fromRgba(waiting ? kP4VTablePlanRed : kP4VTablePlanOrange);
    return {background, colors.onSurface};
}

QColor p4vTablePlanPaymentColor(std::int64_t statusPaiement)
{
    // Any value other than 1 and 2 is drawn red.
    if (statusPaiement == 1)
        return QColor::fromRgba(kP4VTablePlanGreen);
    if (statusPaiement == 2)
        return QColor::fromRgba(kP4VTablePlanOrange);
    return QColor::fromRgba(kP4VTablePlanRed);
}

// ---- Boards -----------------------------------------------------------------------------------

double p4vTablePlanBadgeMargin(const P4VTablePlanTable &table)
{
    if (!table.order || table.order->badgeLabel.isEmpty())
        return 0;
    // Half of what the widest badge exceeds the table by: a table 80 wide keeps (112 - 80) / 2 =
    // 16 on each side, one of 112 or more keeps 0.
    return std::max(0.0, (kP4VTablePlanBadgeMaxWidth - table.renderedSize().width()) / 2);
}

P4VFittedTablePlanLayout p4vFitTablePlanBoard(const QList<P4VTablePlanTable> &tables, const QSizeF &space)
{
    P4VFittedTablePlanLayout layout;
    if (tables.isEmpty())
        return layout;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Starting from the infinities lets the first table set all four edges, also at negative
    // positions. The early return for an empty list keeps them out of the result.
    double left = inf, top = inf, right = -inf, bottom = -inf;
    for (const P4VTablePlanTable &table : tables) {
        const QSizeF size = table.renderedSize();
        const double margin = p4vTablePlanBadgeMargin(table);
        left = std::min(left, table.posX - margin);
        // The badge room is kept above every table, with or without a badge, so a badge coming or
        // going does not move the board vertically.
        top = std::min(top, table.posY - kP4VTablePlanBadgeRoom);
        right = std::max(right, table.posX + size.width() + margin);
        bottom = std::max(bottom, table.posY + size.height());
    }
    layout.left = left;
    layout.top = top;
    layout.width = right - left;
    layout.height = bottom - top;
    constexpr double padding = 20;
    // Below 40 in either direction this turns negative, and so does the scale when the extent is
    // above 0, which the check below catches.
    const double availableWidth = space.width() - 2 * padding;
    const double availableHeight = space.height() - 2 * padding;
    // Starting at 1 keeps a small plan from being enlarged. An extent of 800 x 400 in a space of
    // 440 x 340 has 400 x 300 available, so the scale is min(1, 0.5, 0.75) = 0.5.
    double scale = 1;
    if (layout.width > 0)
        scale = std::min(scale, availableWidth / layout.width);
    if (layout.height > 0)
        scale = std::min(scale, availableHeight / layout.height);
    // NaN or a space too small: nothing is drawn.
    if (!(scale > 0))
        return layout;
    layout.scale = scale;
    // Centres what the scaling leaves over. In the same example the board is 400 x 200, so its
    // origin is x = 20 + 0 and y = 20 + (300 - 200) / 2 = 70.
    layout.origin = QPointF(padding + (availableWidth - layout.width * scale) / 2,
                            padding + (availableHeight - layout.height * scale) / 2);
    layout.tables.reserve(tables.size());
    for (const P4VTablePlanTable &table : tables) {
        const QSizeF size = table.renderedSize();
        // The extent's corner is subtracted before scaling, so the leftmost and topmost edges fall
        // on the origin whatever their plan position.
        layout.tables.append(QRectF(layout.origin.x() + (table.posX - left) * scale,
                                    layout.origin.y() + (table.posY - top) * scale, size.width() * scale,
                                    size.height() * scale));
    }
    return layout;
}

P4VTablePlanScrollLayout p4vLiveTablePlanPhoneLayout(const QList<P4VTablePlanTable> &tables, double minWidth)
{
    P4VTablePlanScrollLayout layout;
    double width = minWidth;
    // The least height, kept even without tables. A table at y 300 that is 100 high raises it to
    // 300 + 100 + 10 + 42 = 452, and its rectangle starts at 310.
    double height = 260;
    layout.tables.reserve(tables.size());
    for (const P4VTablePlanTable &table : tables) {
        const QSizeF size = table.renderedSize();
        width = std::max(width, table.posX + size.width() + 32);
        height = std::max(height, table.posY + size.height() + kP4VTablePlanBadgeRoom + 42);
        layout.tables.append(QRectF(table.posX, table.posY + kP4VTablePlanBadgeRoom, size.width(), size.height()));
    }
    layout.size = QSizeF(width, height);
    return layout;
}

P4VTablePlanScrollLayout p4vDialogTablePlanPhoneLayout(const QList<P4VTablePlanTable> &tables)
{
    P4VTablePlanScrollLayout layout;
    if (tables.isEmpty())
        return layout;
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    for (const P4VTablePlanTable &table : tables) {
        minX = std::min(minX, table.posX);
        minY = std::min(minY, table.posY);
    }
    // Moves the tables' corner to (8, 8). Tables 80 wide at x 100 and 300 give an origin of 92 and
    // rectangles at 8 and 208, so the board is 288 + 8 = 296 wide.
    const QPointF origin(minX - 8, minY - 8);
    double width = 0;
    double height = 0;
    layout.tables.reserve(tables.size());
    for (const P4VTablePlanTable &table : tables) {
        const QSizeF size = table.renderedSize();
        const QRectF rect(table.posX - origin.x(), table.posY - origin.y(), size.width(), size.height());
        // QRectF::right() is x plus width, without the one-pixel offset of QRect, so 8 is exactly
        // the room left over.
        width = std::max(width, rect.right() + 8);
        height = std::max(height, rect.bottom() + 8);
        layout.tables.append(rect);
    }
    layout.size = QSizeF(width, height);
    return layout;
}
