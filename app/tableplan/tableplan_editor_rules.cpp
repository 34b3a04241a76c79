/*
 * Stateless geometry and numbering helpers: each function works only from its arguments and
 * returns a new value, so no order of calls is needed. The magnet works on one axis at a time: it
 * gathers every coordinate the table's left or top edge may snap to, then lets the
 * nearest-candidate search choose. Both canvas functions and the magnet measure a table by its
 * rendered size, not by its stored fields. The magnet takes the canvas as given, so its far edge
 * moves with the size the caller passes.
 */
#include "tableplan/tableplan_editor_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tableplan/tableplan_rules.h"

P4VTablePlanTable p4vTablePlanEditorRow(const P4VTablePlanTable &table, qsizetype index)
{
    // The live page's row rules, then the table as the editor shows every table: free, no order.
    P4VTablePlanTable row = p4vNormalizeTablePlanRow(table, index);
    row.status = P4VTablePlanStatus();
    row.order.reset();
    return row;
}

std::int64_t p4vTablePlanWrapRotation(std::int64_t degrees)
{
    // The remainder keeps the sign of degrees, so a turn is added before the second remainder: -90
    // gives -90, then 270, while 360 gives 0.
    return ((degrees % 360) + 360) % 360;
}

QPointF p4vTablePlanStaggeredPosition(qsizetype n)
{
    // The axes wrap separately, so tables don't pile up at once: n = 10 gives (348, 28), back at
    // the top but further right.
    return {double((32 * n) % 420 + 28), double((26 * n) % 260 + 28)};
}

QString p4vTablePlanNextTableNumber(const QList<P4VTablePlanTable> &tables)
{
    constexpr std::uint64_t kLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t largest = 0;
    bool found = false;
    for (const P4VTablePlanTable &table : tables) {
        const QString &number = table.tableNumber;
        const auto digitAt = [&number](qsizetype i) {
            const char16_t c = number.at(i).unicode();
            return c >= u'0' && c <= u'9';
        };
        for (qsizetype i = 0; i < number.size();) {
            if (!digitAt(i)) {
                ++i;
                continue;
            }
            std::uint64_t value = 0;
            bool overflow = false;
            // Runs on after an overflow so that the rest of the digits isn't read as a new number.
            for (; i < number.size() && digitAt(i); ++i) {
                const std::uint64_t digit = std::uint64_t(number.at(i).unicode() - u'0');
                // Tests before multiplying, so value * 10 + digit never exceeds kLimit.
                if (!overflow && value > (kLimit - digit) / 10)
                    overflow = true;
                if (!overflow)
                    value = value * 10 + digit;
            }
            found = true;
            // An overflowing run still counts as found; if it is the only one, the result is "1".
            largest = std::max(largest, overflow ? 0 : value);
        }
    }
    // At most 2^63: still a whole unsigned number, never a wrapped negative one.
    return QString::number(found ? largest + 1 : 1);
}

QSizeF p4vTablePlanCanvasSize(const QSizeF &viewport, const QList<P4VTablePlanTable> &rows)
{
    double width = std::max(viewport.width(), kP4VTablePlanCanvasMinWidth);
    double height = std::max(viewport.height(), kP4VTablePlanCanvasMinHeight);
    for (const P4VTablePlanTable &table : rows) {
        const QSizeF size = table.renderedSize();
        width = std::max(width, table.posX + size.width() + kP4VTablePlanCanvasMargin);
        height = std::max(height, table.posY + size.height() + kP4VTablePlanCanvasMargin);
    }
    return {std::ceil(width), std::ceil(height)};
}

QSizeF p4vTablePlanCanvasForDrag(const QSizeF &canvas, const P4VTablePlanTable &table, double x, double y)
{
    const QSizeF size = table.renderedSize();
    // Starts from the given canvas, so a drag can enlarge it but never shrink it.
    return {std::max(canvas.width(), x + size.width() + kP4VTablePlanDragMargin),
            std::max(canvas.height(), y + size.height() + kP4VTablePlanDragMargin)};
}

double p4vTablePlanSnapNearest(const QList<double> &candidates, double value)
{
    // Slightly above the step so that a candidate exactly 10 away passes the strict comparison
    // below, which in turn keeps the earlier of two equals.
    double best = kP4VTablePlanSnapStep + 0.0001;
    double result = value;
    for (const double candidate : candidates) {
        if (!std::isfinite(candidate))
            continue;
        const double distance = std::abs(candidate - value);
        if (distance <= kP4VTablePlanSnapStep && distance < best) {
            best = distance;
            result = candidate;
        }
    }
    return result;
}

QPointF p4vTablePlanApplyMagnet(const QList<P4VTablePlanTable> &rows, qsizetype index, double x, double y,
                                const QSizeF &canvas)
{
    x = std::max(0.0, x);
    y = std::max(0.0, y);
    if (index < 0 || index >= rows.size())
        return {x, y};
    const QSizeF size = rows.at(index).renderedSize();
    const double w = size.width();
    const double h = size.height();
    // Never negative, even for a table wider than the canvas, because std::clamp needs its lower
    // bound not to exceed the upper.
    const double maxX = std::max(0.0, canvas.width() - w);
    const double maxY = std::max(0.0, canvas.height() - h);
    const double cx = std::clamp(x, 0.0, maxX);
    const double cy = std::clamp(y, 0.0, maxY);

    // The grid line is at most 5 away, so another table's line wins only when strictly nearer: at
    // 47 the grid offers 50, a line at 45 beats it, one at 44 ties and loses.
    QList<double> horizontal{0, maxX, std::round(cx / kP4VTablePlanSnapStep) * kP4VTablePlanSnapStep};
    QList<double> vertical{0, maxY, std::round(cy / kP4VTablePlanSnapStep) * kP4VTablePlanSnapStep};
    horizontal.reserve(3 + 5 * rows.size());
    vertical.reserve(3 + 5 * rows.size());
    for (qsizetype j = 0; j < rows.size(); ++j) {
        // Its own stored position would otherwise hold the table back where it was.
        if (j == index)
            continue;
        const P4VTablePlanTable &other = rows.at(j);
        const QSizeF otherSize = other.renderedSize();
        const double ox = other.posX;
        const double oy = other.posY;
        const double ow = otherSize.width();
        const double oh = otherSize.height();
        // Left edges aligned, touching on its right, centres aligned, touching on its left, right edges aligned.
        horizontal << ox << ox + ow << ox + ow / 2 - w / 2 << ox - w << ox + ow - w;
        vertical << oy << oy + oh << oy + oh / 2 - h / 2 << oy - h << oy + oh - h;
    }
    const double sx = p4vTablePlanSnapNearest(horizontal, cx);
    const double sy = p4vTablePlanSnapNearest(vertical, cy);
    return {std::clamp(sx, 0.0, maxX), std::clamp(sy, 0.0, maxY)};
}
