#pragma once
// What the plan editor decides without widgets: the rows it works on, where a new table goes,
// the next free table number, the canvas of the board, and the magnet that snaps a dragged table
// to the grid, the board's edges and the other tables' edges and centre lines.

#include <cstdint>

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "api/tableplan_records.h"

// Grid step and snap distance (one value).
inline constexpr double kP4VTablePlanSnapStep = 10;
// The smallest canvas.
inline constexpr double kP4VTablePlanCanvasMinWidth = 320;
inline constexpr double kP4VTablePlanCanvasMinHeight = 240;
// Room kept right of and below the farthest table, and below the dragged one while it moves.
inline constexpr double kP4VTablePlanCanvasMargin = 80;
inline constexpr double kP4VTablePlanDragMargin = 90;
// The board area is at least this large when laid out.
inline constexpr QSizeF kP4VTablePlanBoardMinArea{320, 260};
inline constexpr QSizeF kP4VTablePlanPhoneBoardMinArea{280, 220};

// A table as the editor holds it: covers brought into 2..10 with their size, the number trimmed
// (index + 1 when blank), the rotation in 0..359, free and without an order.
P4VTablePlanTable p4vTablePlanEditorRow(const P4VTablePlanTable &table, qsizetype index);

// The rotation brought into 0..359.
std::int64_t p4vTablePlanWrapRotation(std::int64_t degrees);

// Where the table that comes after n others of a zone is placed: staggered down and right.
QPointF p4vTablePlanStaggeredPosition(qsizetype n);

// One more than the largest run of digits in any number ("1", "T12", "3b7" give "13"); "1"
// without digits. A run too large for 64 bits counts 0.
QString p4vTablePlanNextTableNumber(const QList<P4VTablePlanTable> &tables);

// The canvas for the tables of the shown zone: at least the board area (and 320 × 240), and 80
// past the farthest table; whole numbers.
QSizeF p4vTablePlanCanvasSize(const QSizeF &viewport, const QList<P4VTablePlanTable> &rows);
// The canvas grown to keep 90 right of and below a table wanted at (x, y).
QSizeF p4vTablePlanCanvasForDrag(const QSizeF &canvas, const P4VTablePlanTable &table, double x, double y);

// The nearest candidate within the snap distance (inclusive), the earliest on a tie; NaN and
// infinite candidates are skipped. value itself when none is near enough.
double p4vTablePlanSnapNearest(const QList<double> &candidates, double value);

// The snapped top-left corner for table index of rows wanted at (x, y) on a canvas: each axis on
// its own to 0, the far edge, the grid, then each other table's edges, centre and touching lines.
QPointF p4vTablePlanApplyMagnet(const QList<P4VTablePlanTable> &rows, qsizetype index, double x, double y,
                                const QSizeF &canvas);
