/*
 * Edits a floor plan on working copies: the constructor sorts the requested tables into one list
 * per zone, and nothing leaves the dialog until save() hands the rebuilt plan to the request's
 * callback. Operations change the lists, the selection or the error text, then call render(),
 * which brings the widgets in line with that state. The board turns mouse and touch pointers into
 * startDragAt, updateDragAt, endDrag and tapTable calls, and the scroll area holds still during a
 * drag. Positions are kept in plan units and become pixels only at the widget edge. While m_saving
 * is set, table edits are refused.
 */
#include "tableplan/tableplan_config_dialog.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTouchEvent>
#include <QtDebug>

#include "api/api_exception.h"
#include "core/plain_label.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/page_title.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "core/site_dialog.h"
#include "core/theme.h"
#include "tableplan/tableplan_drawing.h"
#include "tableplan/tableplan_editor_rules.h"

namespace {

// Glyph code points handed to p4vOutlineIcon() in build() and buildSidePanel().
constexpr char32_t kAddZoneIcon = 0xE01E;
constexpr char32_t kRenameZoneIcon = 0xE047;
constexpr char32_t kRotateLeftIcon = 0xE058;
constexpr char32_t kRotateRightIcon = 0xE059;
constexpr char32_t kDeleteIcon = 0xE06E;
// The board draws the table being dragged at this opacity; sync() puts the others back to 1.0.
constexpr double kDraggedOpacity = 0.82;
// Logical pixels: the side panel's width beside the board, or its height when a phone stacks it
// under the board.
constexpr double kSidePanelSize = 280;
// Feeds both the add-table buttons and the covers picker, so a new entry here appears in both.
constexpr std::int64_t kCoversChoices[] = {2, 4, 6, 8, 10};

// save() refuses while the zone name editor is open, because the name being typed is not yet part
// of m_zones and would be missing from the saved plan.
const QString kSaveRefusedWhileNaming = QStringLiteral("Validez le nom de la zone avant d’enregistrer le plan.");
// Shown for any failure other than a P4VApiException, which brings its own message.
const QString kSaveFailed = QStringLiteral("Erreur de sauvegarde du plan.");

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Dialogs are drawn in the modal (light) theme whatever the application's mode.
const P4VTheme &editorTheme()
{
    // Built on the first call and kept for the life of the process, so the reference stays valid
    // for every caller.
    static const P4VTheme theme = p4vModalTheme();
    return theme;
}

QColor mutedColor()
{
    // Falls back to the ordinary text colour when the theme defines no variant, so that labels and
    // chevrons do not get an invalid colour.
    const P4VTheme &theme = editorTheme();
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}


QString coversText(std::int64_t covers)
{
    return QString::number(covers) + QStringLiteral(" couverts");
}

// The editor's outlined buttons, in the style of the zone buttons: transparent, a 1 px border in
// the divider colour (or the tone), radius 9, 36 high, the label at 13 px; 60 % when disabled.
class EditorButton : public P4VPaintedButton {
public:
    // The label doubles as the accessible name. Icon-only buttons pass an empty label and must
    // call setSquare() afterwards to get a name.
    EditorButton(const QString &label, std::optional<P4VGlyph> icon, std::function<void()> onTap,
                 QWidget *parent = nullptr)
        : P4VPaintedButton(parent), m_icon(std::move(icon))
    {
        setText(label);
        setAccessibleName(label);
        setOnTap(std::move(onTap));
    }

    // Another colour for the label, the icon and the border (the red delete button).
    void setTone(const QColor &tone)
    {
        // An invalid colour, which is the initial state, means the zone button style decides both
        // the ink and the border.
        m_tone = tone;
        update();
    }
    // An icon-only square; its name is read by assistive technology and, with a tooltip, shown on hover.
    void setSquare(const QString &name, bool tooltip)
    {
        // The flag switches the size hints and the painting over to the icon alone. The text is
        // cleared, so the name has to live in the accessible name; updateGeometry() makes the
        // layout ask for the new hint.
        m_square = true;
        setText(QString());
        setAccessibleName(name);
        if (tooltip)
            setToolTip(name);
        updateGeometry();
    }

    // Padding on both sides plus the label's width, plus 22 (icon 16, gap 6) when there is an
    // icon. The sum is rounded up and given 2 spare pixels so that rounding does not elide a label
    // that should fit.
    QSize sizeHint() const override
    {
        const P4VTablePlanZoneButtonStyle s = tablePlanZoneButtonStyle(editorTheme());
        const int height = px(s.minHeight);
        if (m_square)
            return {height, height};
        const QFontMetricsF metrics(p4vFont(s.fontSize, s.fontWeight, this));
        double width = 2 * p4vScaled(s.paddingHorizontal) + metrics.horizontalAdvance(text());
        if (m_icon)
            width += p4vScaled(16 + 6);
        return {int(std::ceil(width)) + 2, height};
    }
    // Much narrower than sizeHint(): a layout short of room may squeeze the button this far, and
    // paintEvent() then elides the label.
    QSize minimumSizeHint() const override
    {
        const P4VTablePlanZoneButtonStyle s = tablePlanZoneButtonStyle(editorTheme());
        return {m_square ? px(s.minHeight) : px(2 * s.paddingHorizontal + 16), px(s.minHeight)};
    }

protected:
    // Centres the icon and label as one group, after cutting the label to the room left. At scale
    // 1, a button 100 wide with a padding of 12 and an icon leaves 100 - 24 - 22 = 54 for the
    // text.
    void paintEvent(QPaintEvent *) override
    {
        const P4VTablePlanZoneButtonStyle s = tablePlanZoneButtonStyle(editorTheme());
        QColor ink = m_tone.isValid() ? m_tone : s.foreground;
        QColor border = m_tone.isValid() ? m_tone : s.border;
        if (!isEnabled()) {
            // Scales the alpha the colour already has instead of replacing it: a border at 0.5
            // goes to 0.3, so a translucent colour does not become stronger when disabled.
            ink = p4vWithOpacity(ink, 0.6 * ink.alphaF());
            border = p4vWithOpacity(border, 0.6 * border.alphaF());
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = p4vScaled(s.radius);
        QPainterPath shape;
        // Inset by half a pixel so that the 1 px pen falls on whole pixels and is not cut off at
        // the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        if (isDown())
            painter.fillPath(shape, p4vWithOpacity(ink, 0.08));
        // Keyboard focus takes over the border colour, even on a button with its own tone.
        painter.strokePath(shape, QPen(hasFocus() ? s.focusedBorder : border, 1));
        const double icon = p4vScaled(16);
        if (m_square) {
            if (m_icon)
                p4vPaintIcon(painter, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon), *m_icon, icon, ink);
            return;
        }
        const QFont font = p4vFont(s.fontSize, s.fontWeight, this);
        const QFontMetricsF metrics(font);
        const double gap = m_icon ? p4vScaled(6) : 0;
        // Never below zero, whatever the width, since elidedText() is given this as its limit.
        const double room = std::max(0.0, width() - 2 * p4vScaled(s.paddingHorizontal) - (m_icon ? icon + gap : 0));
        const QString label = metrics.elidedText(text(), Qt::ElideRight, room);
        const double content = (m_icon ? icon + gap : 0) + metrics.horizontalAdvance(label);
        double x = (width() - content) / 2;
        if (m_icon) {
            p4vPaintIcon(painter, QRectF(x, (height() - icon) / 2, icon, icon), *m_icon, icon, ink);
            x += icon + gap;
        }
        painter.setFont(font);
        painter.setPen(ink);
        // One pixel wider than measured, so that a fractional text width does not clip the last
        // letter.
        painter.drawText(QRectF(x, 0, content + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }

private:
    std::optional<P4VGlyph> m_icon;
    QColor m_tone;
    bool m_square = false;
};

// The error box: the alert banner of dialogs in red, framed by a red border.
class EditorErrorBox : public ModalAlertBanner {
public:
    // Starts with no text; render() sets the message and shows the box only when m_error is not
    // empty.
    explicit EditorErrorBox(QWidget *parent) : ModalAlertBanner(QString(), false, std::nullopt, 16, QMargins(12, 10, 12, 10), parent) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The banner paints first; the frame goes on top of it with no brush, so the background
        // and text stay visible.
        ModalAlertBanner::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tone(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p4vScaled(8), p4vScaled(8));
    }
};

// Rows of buttons, left to right, wrapping onto a new row when the width runs out.
class WrapRowLayout : public QLayout {
public:
    // The gap serves both between buttons in a row and between rows. Margins are zero because
    // arrange() places items from the rectangle's own corner and takes no margins into account.
    explicit WrapRowLayout(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing) { setContentsMargins(0, 0, 0, 0); }
    ~WrapRowLayout() override
    {
        // A QLayout subclass has to delete its own items. The buttons themselves belong to the
        // parent widget and are not deleted here.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // Out of range gives null rather than an assertion; Qt walks a layout by raising the index
    // until it gets null.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // Hands the item over to the caller. Null past the end is what stops the loop in the
        // destructor.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange(): the same wrapping as the real placement, without moving anything, so
    // the announced height and the actual rows agree.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // The size of all the items on one single row; the wrapped height comes from heightForWidth().
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            width += hint.width() + (width > 0 ? m_gap : 0);
            height = std::max(height, hint.height());
        }
        return {width, height};
    }
    // As large as the largest single item, since at worst each item stands on a row of its own.
    QSize minimumSize() const override
    {
        QSize size;
        for (QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Places items left to right and returns the total height used. With a width of 100, a gap of
    // 8 and three items 40 wide, the first goes to 0, the second to 48 (ends at 88), and the third
    // would start at 96 and end at 136, so it opens a new row.
    int arrange(const QRect &rect, bool apply) const
    {
        int x = rect.x();
        int y = rect.y();
        int rowHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            // The first item of a row never wraps, however wide it is; otherwise an item wider
            // than the row would leave an empty row above it. QRect::right() is one less than the
            // true edge, hence the + 1.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += rowHeight + m_gap;
                rowHeight = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_gap;
            rowHeight = std::max(rowHeight, hint.height());
        }
        return y + rowHeight - rect.y();
    }

    QList<QLayoutItem *> m_items;
    int m_gap;
};

// A white box with a rounded 1 px border around its child (the board, the side panel).
class BorderBox : public QWidget {
public:
    // The layout reparents the child to this box. The margin of 1 keeps the child off the border,
    // which the box paints itself.
    BorderBox(QWidget *child, const QColor &border, QWidget *parent = nullptr) : QWidget(parent), m_border(border)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = p4vScaled(10);
        painter.setPen(QPen(m_border, 1));
        painter.setBrush(editorTheme().surface);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    QColor m_border;
};

// Window pixels of a place on the board, kept within what a widget can be (a plan from elsewhere
// may hold a table very far away, or at a place that is no number).
double boardPixels(double planUnits)
{
    // NaN and minus infinity become 0, plus infinity becomes QWIDGETSIZE_MAX, and finite values
    // are clamped between the two. The stored plan value is left alone; only the drawing is
    // bounded.
    const double pixels = p4vScaled(planUnits);
    return std::isfinite(pixels) || pixels > 0 ? std::clamp(pixels, 0.0, double(QWIDGETSIZE_MAX)) : 0.0;
}

// The board area in whole plan units: a canvas as large as the area never reaches a pixel past it.
QSizeF boardArea(const QWidget *viewport)
{
    // Rounded down: an area of 640.7 by 480.2 plan units counts as 640 by 480, so a canvas of that
    // size does not bring up scroll bars for a fraction of a pixel.
    const QSizeF area = p4vLogicalSize(QSizeF(viewport->size()));
    return {std::floor(area.width()), std::floor(area.height())};
}

// A labelled column of the side panel.
QLabel *sideLabel(const QString &text, const QColor &muted, QWidget *parent)
{
    return p4vPlainLabel(text, 13, kP4VRegularWeight, muted, parent);
}

} // namespace

// ---- Board ------------------------------------------------------------------------------------

TablePlanEditorBoard::TablePlanEditorBoard(P4VTablePlanConfigDialog *editor, QWidget *parent)
    : QWidget(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("tablePlanEditorBoard"));
    // Without this attribute Qt does not deliver touch events to event(), and several fingers
    // could not be told apart.
    setAttribute(Qt::WA_AcceptTouchEvents);
}

// Brings the tiles in line with the rows, by index. It runs on each drag move, so it rebuilds only
// tiles whose drawing changed and merely moves the others. On a zone switch the tiles are reused
// in the same way: tile i is compared with row i of the zone shown before.
void TablePlanEditorBoard::sync(const QList<P4VTablePlanTable> &rows, qsizetype selectedIndex, qsizetype dragIndex,
                                const QSizeF &canvas)
{
    // The canvas passes through the same clamp as the table positions, so a table very far away
    // cannot ask for a widget larger than Qt permits.
    const QSize size = QSizeF(boardPixels(canvas.width()), boardPixels(canvas.height())).toSize();
    if (size != this->size())
        setFixedSize(size);
    bool restacked = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const P4VTablePlanTable &row = rows.at(i);
        // Null when there are more rows than tiles. After each sync() m_tiles and m_rows have the
        // same length, which is why m_rows.at(i) may be read below whenever a tile exists.
        P4VTablePlanPreviewTable *tile = m_tiles.value(i);
        // A drawing shows number, covers, size and rotation; a move alone only places it again.
        const bool redraw = !tile || m_rows.at(i).tableNumber != row.tableNumber || m_rows.at(i).covers != row.covers
            || m_rows.at(i).rotationDeg != row.rotationDeg || m_rows.at(i).widthPx != row.widthPx
            || m_rows.at(i).heightPx != row.heightPx;
        if (redraw) {
            auto *fresh = new P4VTablePlanPreviewTable(row, false, false, 1.0, this);
            fresh->setObjectName(QStringLiteral("tablePlanEditorTable"));
            // Mouse events pass through the tiles, so the board does all hit testing itself and
            // gets positions in its own coordinates.
            fresh->setAttribute(Qt::WA_TransparentForMouseEvents);
            if (tile) {
                // Hidden at once, deleted later: sync() can run inside an event handler, and the
                // old tile must not show through until the event loop gets round to deleting it.
                tile->hide();
                tile->deleteLater();
                m_tiles[i] = fresh;
            } else {
                m_tiles.append(fresh);
            }
            tile = fresh;
            // A new child widget lands on top of its siblings. A rebuilt tile 0 would then cover
            // tile 1, so the order has to be restored after the loop.
            restacked = true;
        }
        const QSizeF footprint = row.renderedSize();
        const QRectF rect(boardPixels(row.posX), boardPixels(row.posY), p4vScaled(footprint.width()),
                          p4vScaled(footprint.height()));
        if (redraw || m_rows.at(i).posX != row.posX || m_rows.at(i).posY != row.posY)
            tile->placeTable(rect);
        // Selection and opacity are not part of the redraw test; they are set on each pass, since
        // they change without the row changing.
        tile->setSelected(i == selectedIndex);
        tile->setDrawOpacity(i == dragIndex ? kDraggedOpacity : 1.0);
        if (redraw)
            tile->show();
    }
    // The plan got shorter, or a zone with fewer tables is shown: surplus tiles go from the end,
    // because tiles are matched by index.
    while (m_tiles.size() > rows.size()) {
        P4VTablePlanPreviewTable *gone = m_tiles.takeLast();
        gone->hide();
        gone->deleteLater();
    }
    // Later tables are drawn over earlier ones.
    if (restacked) {
        for (P4VTablePlanPreviewTable *tile : std::as_const(m_tiles))
            tile->raise();
    }
    // Kept for the comparison in the next sync() and for hit testing in tableAt(); it must be
    // stored after the loop, which still needs the old rows.
    m_rows = rows;
}

// Takes a point in plan units and searches from the last table to the first, matching the drawing
// order: where tables 0 and 2 overlap, the press goes to 2, the one seen on top. Returns -1 beside
// the tables.
qsizetype TablePlanEditorBoard::tableAt(const QPointF &point) const
{
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        const P4VTablePlanTable &row = m_rows.at(i);
        if (QRectF(QPointF(row.posX, row.posY), row.renderedSize()).contains(point))
            return i;
    }
    return -1;
}

// Remembers which table this pointer went down on, then starts the drag with the distance from the
// table's corner. For a table at (100, 50) pressed at (110, 65) the offset is (10, 15), so the
// table does not jump to put its corner under the pointer.
void TablePlanEditorBoard::pointerDown(int pointer, const QPointF &local)
{
    const QPointF point = local / kP4VDisplayScale;
    const qsizetype index = tableAt(point);
    if (index < 0)
        return;
    m_pointerTables.insert(pointer, index);
    const P4VTablePlanTable &row = m_rows.at(index);
    m_editor->startDragAt(index, pointer, point - QPointF(row.posX, row.posY));
}

// Only the pointer that owns the drag moves a table. A second finger pressed on a table takes the
// drag over in startDragAt(), and moves of the first are ignored from then on. During a save there
// is no drag pointer, so nothing moves.
void TablePlanEditorBoard::pointerMove(int pointer, const QPointF &global)
{
    const auto found = m_pointerTables.constFind(pointer);
    if (found == m_pointerTables.constEnd() || m_editor->dragPointer() != pointer)
        return;
    m_editor->updateDragAt(found.value(), global);
}

// A release inside the table's present outline counts as a tap, even at the end of a drag, and
// merely selects it again. A cancelled pointer never taps, but it still ends the drag it owned;
// the table stays where it was last moved.
void TablePlanEditorBoard::pointerUp(int pointer, const QPointF &local, bool cancelled)
{
    const auto found = m_pointerTables.constFind(pointer);
    if (found == m_pointerTables.constEnd())
        return;
    // Copied before the erase, which invalidates the iterator.
    const qsizetype index = found.value();
    m_pointerTables.erase(found);
    if (!cancelled && index >= 0 && index < m_rows.size()) {
        const P4VTablePlanTable &row = m_rows.at(index);
        if (QRectF(QPointF(row.posX, row.posY), row.renderedSize()).contains(local / kP4VDisplayScale))
            m_editor->tapTable(index);
    }
    // Releasing a finger that lost the drag to another one must not end that other drag, hence the
    // check on both pointer and table.
    if (m_editor->dragPointer() == pointer && m_editor->dragIndex() == index)
        m_editor->endDrag();
}

void TablePlanEditorBoard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || tableAt(event->position() / kP4VDisplayScale) < 0) {
        // Ignored presses travel on to the scroll area. An accepted press makes this widget the
        // one that gets the following moves and the release.
        event->ignore();
        return;
    }
    pointerDown(kMousePointer, event->position());
}

void TablePlanEditorBoard::mouseMoveEvent(QMouseEvent *event)
{
    pointerMove(kMousePointer, event->globalPosition());
}

void TablePlanEditorBoard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pointerUp(kMousePointer, event->position(), false);
}

bool TablePlanEditorBoard::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        bool onTable = false;
        // One touch event can carry several fingers in different states, so each point is handled
        // on its own, under its own id.
        for (const QEventPoint &point : touch->points()) {
            if (point.state() == QEventPoint::Pressed) {
                onTable = onTable || tableAt(point.position() / kP4VDisplayScale) >= 0;
                // Called even when the point is beside the tables: pointerDown() then records
                // nothing, and later moves or a release of that id find no entry.
                pointerDown(point.id(), point.position());
            } else if (point.state() == QEventPoint::Updated) {
                pointerMove(point.id(), point.globalPosition());
            } else if (point.state() == QEventPoint::Released) {
                pointerUp(point.id(), point.position(), false);
            }
        }
        // A touch that starts beside the tables is left to the scroll area.
        event->setAccepted(event->type() != QEvent::TouchBegin || onTable);
        return true;
    }
    case QEvent::TouchCancel: {
        // A copy of the keys, because pointerUp() removes entries from the map while the loop
        // runs. Each pressed pointer is let go without a tap.
        const QList<int> pointers = m_pointerTables.keys();
        for (const int pointer : pointers)
            pointerUp(pointer, QPointF(), true);
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

// ---- Scroll area ----------------------------------------------------------------------------------

TablePlanEditorScroll::TablePlanEditorScroll(P4VTablePlanConfigDialog *editor, QWidget *parent)
    : QScrollArea(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("tablePlanEditorScroll"));
    setFrameShape(QFrame::NoFrame);
    // The board sets its own fixed size in sync(). If the area resized it to the viewport, a
    // canvas larger than the view could not be scrolled.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll bars are widgets of their own, and their events do not pass through
    // viewportEvent(); eventFilter() is what holds them still during a drag.
    horizontalScrollBar()->installEventFilter(this);
    verticalScrollBar()->installEventFilter(this);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
}

bool TablePlanEditorScroll::dragging() const
{
    // The dialog's drag index is the only record of a drag, so the scroll area cannot get out of
    // step with the board.
    return m_editor->dragIndex() >= 0;
}

bool TablePlanEditorScroll::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize: {
        // The base class handles the resize first; the board is then laid out from the viewport's
        // new size.
        const bool handled = QScrollArea::viewportEvent(event);
        m_editor->layoutBoard(boardArea(viewport()));
        return handled;
    }
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
        // Swallowed during a drag, so that a wheel turn or another finger does not scroll the
        // canvas away under the table being moved.
        if (dragging()) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QScrollArea::viewportEvent(event);
}

bool TablePlanEditorScroll::eventFilter(QObject *watched, QEvent *event)
{
    const bool scrollBar = watched == horizontalScrollBar() || watched == verticalScrollBar();
    // Releases are not in the list and get through, so a scroll bar that was already pressed when
    // the drag began can still be let go.
    if (scrollBar && dragging()) {
        switch (event->type()) {
        case QEvent::Wheel:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
            return true;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void TablePlanEditorScroll::keyPressEvent(QKeyEvent *event)
{
    // Arrow and page keys would scroll the area too.
    if (dragging()) {
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void TablePlanEditorScroll::wheelEvent(QWheelEvent *event)
{
    // Catches wheel events that reach the scroll area itself rather than by way of its viewport.
    if (dragging()) {
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

// ---- Dialog: opening ----------------------------------------------------------------------------

P4VTablePlanConfigDialog::P4VTablePlanConfigDialog(const P4VTablePlanConfigRequest &request, QWidget *parent)
    : QWidget(parent), m_request(request)
{
    setObjectName(QStringLiteral("tablePlanConfigDialog"));
    // Zones, rows and selection are set before build(), because build() ends by laying out the
    // board, which already reads them.
    m_zones = request.zones;
    if (m_zones.isEmpty())
        m_zones = p4vDefaultTablePlanZones();
    // One list per zone id: a zone whose id was already seen gets no second list, since rowsList()
    // would only ever find the first.
    for (const P4VTablePlanZone &zone : std::as_const(m_zones)) {
        if (!rowsList(zone.id))
            m_rowsByZone.emplace_back(zone.id, QList<P4VTablePlanTable>());
    }
    for (qsizetype i = 0; i < request.tables.size(); ++i) {
        const P4VTablePlanTable &table = request.tables.at(i);
        // Tables of a known zone are normalized for editing, with i as their index in the whole
        // request, not within the zone.
        if (QList<P4VTablePlanTable> *list = rowsList(table.zoneId))
            list->append(normalizeRow(table, i));
        else
            m_asideTables.append(table); // saved back as it came: the save replaces the whole plan
    }
    // The zone asked for, or the first one when the plan has no such zone.
    m_zoneId = p4vTablePlanShownZone(m_zones, request.selectedZoneId);
    // An index into rows() of the shown zone; -1 stands for no selection.
    m_selectedIndex = rows().isEmpty() ? -1 : 0;
    build();
    syncNumberField();
    render();
}

P4VTablePlanConfigDialog::~P4VTablePlanConfigDialog() = default;

P4VTablePlanTable P4VTablePlanConfigDialog::normalizeRow(const P4VTablePlanTable &table, qsizetype index)
{
    return p4vTablePlanEditorRow(table, index);
}

QList<P4VTablePlanTable> *P4VTablePlanConfigDialog::rowsList(std::int64_t zoneId)
{
    // Returns the list itself for editing, or null for an unknown zone. Fetch it anew for each
    // operation and do not hold it across submitZone(), which adds entries to m_rowsByZone.
    for (auto &[id, list] : m_rowsByZone) {
        if (id == zoneId)
            return &list;
    }
    return nullptr;
}

const QList<P4VTablePlanTable> *P4VTablePlanConfigDialog::rowsList(std::int64_t zoneId) const
{
    for (const auto &[id, list] : m_rowsByZone) {
        if (id == zoneId)
            return &list;
    }
    return nullptr;
}

const QList<P4VTablePlanTable> &P4VTablePlanConfigDialog::rows() const
{
    // A lasting empty list, so that a reference can be returned even when the shown zone has no
    // list.
    static const QList<P4VTablePlanTable> none;
    const QList<P4VTablePlanTable> *list = rowsList(m_zoneId);
    return list ? *list : none;
}

QList<P4VTablePlanTable> P4VTablePlanConfigDialog::rowsOf(std::int64_t zoneId) const
{
    // Returns a copy, unlike rows(), so later edits do not show in it.
    const QList<P4VTablePlanTable> *list = rowsList(zoneId);
    return list ? *list : QList<P4VTablePlanTable>();
}

bool P4VTablePlanConfigDialog::hasSelection() const
{
    // Methods call this before using m_selectedIndex with rows().at(), which requires a valid
    // index.
    return m_selectedIndex >= 0 && m_selectedIndex < rows().size();
}

// ---- Dialog: operations -----------------------------------------------------------------------

void P4VTablePlanConfigDialog::syncNumberField()
{
    // Called when the selection may have changed, and deliberately not from render():
    // editSelectedNumber() renders on each keystroke, and rewriting the field then would interfere
    // with the typing.
    if (!m_numberField)
        return;
    m_numberField->setText(hasSelection() ? rows().at(m_selectedIndex).tableNumber : QString());
}

void P4VTablePlanConfigDialog::selectZone(std::int64_t zoneId, std::optional<qsizetype> tableIndex)
{
    // The zone is set first because rows() depends on it. A given tableIndex must already be valid
    // in that zone, as when moveSelectedTable() follows its table; without one the first table is
    // selected, or -1 in an empty zone.
    m_zoneId = zoneId;
    if (tableIndex)
        m_selectedIndex = *tableIndex;
    else
        m_selectedIndex = rows().isEmpty() ? -1 : 0;
    // The drag index refers to the zone being left, so it must not survive the switch. An open
    // zone name editor is closed as well, which submitZone() relies on after adding a zone.
    m_dragIndex = -1;
    m_dragGrabOffset.reset();
    m_dragPointer.reset();
    m_zoneEditMode = ZoneEditMode::none;
    syncNumberField();
    recomputeCanvas();
    render();
}

void P4VTablePlanConfigDialog::editZoneName(bool rename)
{
    // Starts with a fresh error box; the field holds the present name when renaming and is empty
    // when adding.
    m_error.clear();
    QString text;
    if (rename) {
        for (const P4VTablePlanZone &zone : std::as_const(m_zones)) {
            if (zone.id == m_zoneId) {
                text = zone.name;
                break;
            }
        }
    }
    m_zoneNameField->setText(text);
    m_zoneEditMode = rename ? ZoneEditMode::rename : ZoneEditMode::add;
    render();
    m_zoneNameField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void P4VTablePlanConfigDialog::submitZone()
{
    if (m_zoneEditMode == ZoneEditMode::none)
        return;
    // Works on the trimmed name. Both refusals below return with the editor still open, so the
    // user can correct what was typed.
    const QString name = p4vTrim(m_zoneNameField->text());
    if (name.isEmpty()) {
        m_error = QStringLiteral("Saisissez le nom de la zone.");
        render();
        return;
    }
    const bool renaming = m_zoneEditMode == ZoneEditMode::rename;
    // Names are compared without regard to case: "terrasse" is refused when "Terrasse" exists. On
    // a rename the zone itself is skipped, so changing "bar" to "Bar" is allowed.
    const QString key = name.toLower();
    for (const P4VTablePlanZone &zone : std::as_const(m_zones)) {
        if (renaming && zone.id == m_zoneId)
            continue;
        if (zone.name.toLower() == key) {
            m_error = QStringLiteral("Ce nom de zone est déjà utilisé.");
            render();
            return;
        }
    }
    m_error.clear();
    if (!renaming) {
        // Starts from the smallest value so that negative ids count too. Zones 1 and 4 give the
        // new zone id 5, one above the largest, and the gap is not filled.
        std::int64_t largest = std::numeric_limits<std::int64_t>::min();
        for (const P4VTablePlanZone &zone : std::as_const(m_zones))
            largest = std::max(largest, zone.id);
        const std::int64_t id = m_zones.isEmpty() ? 1 : largest + 1;
        m_zones.append(P4VTablePlanZone{id, name});
        // The new zone needs its list before selectZone() shows it: addTable() does nothing for a
        // zone without one.
        m_rowsByZone.emplace_back(id, QList<P4VTablePlanTable>());
        selectZone(id);
        return;
    }
    // Only the name changes. Tables refer to their zone by id, so they need no update.
    for (P4VTablePlanZone &zone : m_zones) {
        if (zone.id == m_zoneId) {
            zone = P4VTablePlanZone{zone.id, name};
            break;
        }
    }
    m_zoneEditMode = ZoneEditMode::none;
    render();
}

void P4VTablePlanConfigDialog::cancelZoneEdit()
{
    m_zoneEditMode = ZoneEditMode::none;
    m_error.clear();
    render();
}

QString P4VTablePlanConfigDialog::nextTableNumber() const
{
    QList<P4VTablePlanTable> all;
    // Gathers the tables of all the zones' lists, not just those on screen, so the next number is
    // worked out over the zones together.
    for (const auto &[id, list] : m_rowsByZone)
        all += list;
    return p4vTablePlanNextTableNumber(all);
}

void P4VTablePlanConfigDialog::addTable(std::int64_t covers)
{
    QList<P4VTablePlanTable> *list = rowsList(m_zoneId);
    if (m_saving || !list)
        return;
    const std::int64_t normalized = p4vNormalizeTableCovers(covers);
    const QSize size = p4vTablePlanDefaultSize(normalized);
    // The number of tables already in the zone picks the staggered place, so tables added one
    // after another are not all given the place for the same count.
    const qsizetype n = list->size();
    const QPointF place = p4vTablePlanStaggeredPosition(n);
    P4VTablePlanTable table;
    table.id = 0;
    table.zoneId = m_zoneId;
    // Worked out before the new table joins the list, so the table does not count itself.
    table.tableNumber = nextTableNumber();
    table.covers = normalized;
    table.posX = place.x();
    table.posY = place.y();
    table.rotationDeg = 0;
    // Provisional: rowsForSave() numbers the tables again over the whole plan.
    table.orderIndex = n;
    table.widthPx = size.width();
    table.heightPx = size.height();
    list->append(table);
    m_selectedIndex = list->size() - 1;
    syncNumberField();
    recomputeCanvas();
    render();
}

void P4VTablePlanConfigDialog::deleteSelected()
{
    QList<P4VTablePlanTable> *list = rowsList(m_zoneId);
    if (m_saving || !list || !hasSelection())
        return;
    list->removeAt(m_selectedIndex);
    // The index stays put, which selects the table that followed the deleted one. Deleting the
    // last of three (index 2) leaves two, so the selection moves back to 1; an empty zone has -1.
    if (list->isEmpty())
        m_selectedIndex = -1;
    else if (m_selectedIndex >= list->size())
        m_selectedIndex = list->size() - 1;
    syncNumberField();
    recomputeCanvas();
    render();
}

void P4VTablePlanConfigDialog::rotateSelected(std::int64_t delta)
{
    QList<P4VTablePlanTable> *list = rowsList(m_zoneId);
    if (m_saving || !list || !hasSelection())
        return;
    P4VTablePlanTable &table = (*list)[m_selectedIndex];
    // Wrapped after each turn, so repeated turns in one direction do not pile up in the stored
    // angle.
    table.rotationDeg = p4vTablePlanWrapRotation(table.rotationDeg + delta);
    recomputeCanvas();
    render();
}

void P4VTablePlanConfigDialog::updateSelectedCovers(std::int64_t covers)
{
    QList<P4VTablePlanTable> *list = rowsList(m_zoneId);
    if (m_saving || !list || !hasSelection())
        return;
    P4VTablePlanTable &table = (*list)[m_selectedIndex];
    table.covers = p4vNormalizeTableCovers(covers);
    // The size follows the covers: any width and height the table had are replaced by the default
    // for the new number, even when the same number is picked again.
    const QSize size = p4vTablePlanDefaultSize(table.covers);
    table.widthPx = size.width();
    table.heightPx = size.height();
    recomputeCanvas();
    render();
}

void P4VTablePlanConfigDialog::moveSelectedTable(std::int64_t zoneId)
{
    // The target zone is checked before the table is taken out of its list; finding out afterwards
    // would lose the table.
    if (m_saving || zoneId == m_zoneId || !hasSelection() || !rowsList(zoneId))
        return;
    P4VTablePlanTable table = rowsList(m_zoneId)->takeAt(m_selectedIndex);
    QList<P4VTablePlanTable> *target = rowsList(zoneId);
    // Counted before the append, so it is also the index the table will have: in a zone with 3
    // tables it becomes index 3, and selectZone() selects it there.
    const qsizetype count = target->size();
    const QPointF place = p4vTablePlanStaggeredPosition(count);
    table.zoneId = zoneId;
    table.posX = place.x();
    table.posY = place.y();
    target->append(table);
    selectZone(zoneId, count);
}

void P4VTablePlanConfigDialog::editSelectedNumber(const QString &typed)
{
    QList<P4VTablePlanTable> *list = rowsList(m_zoneId);
    if (m_saving || !list || !hasSelection())
        return;
    // Only leading spaces are dropped while typing. A trailing one has to stay, or a number such
    // as "Terrasse 5" would lose its space before the 5 is typed; rowsForSave() trims both ends.
    qsizetype start = 0;
    while (start < typed.size() && typed.at(start).isSpace())
        ++start;
    (*list)[m_selectedIndex].tableNumber = typed.mid(start);
    render();
}

void P4VTablePlanConfigDialog::tapTable(qsizetype index)
{
    if (index < 0 || index >= rows().size())
        return;
    // Selects without starting a drag.
    m_selectedIndex = index;
    syncNumberField();
    render();
}

QList<P4VTablePlanTable> P4VTablePlanConfigDialog::rowsForSave() const
{
    QList<P4VTablePlanTable> out;
    for (const auto &[id, list] : m_rowsByZone) {
        for (const P4VTablePlanTable &table : list) {
            // Counts across zones: after a first zone with 2 tables, the first table of the second
            // zone gets position 2. If its number was left blank it is saved as "3".
            const qsizetype position = out.size();
            // A fresh row filled field by field; the tables set aside are appended whole instead.
            P4VTablePlanTable row;
            row.id = table.id;
            row.zoneId = table.zoneId;
            row.covers = table.covers;
            row.posX = table.posX;
            row.posY = table.posY;
            row.rotationDeg = table.rotationDeg;
            row.widthPx = table.widthPx;
            row.heightPx = table.heightPx;
            row.tableNumber = p4vTrim(table.tableNumber);
            if (row.tableNumber.isEmpty())
                row.tableNumber = QString::number(position + 1);
            row.orderIndex = position;
            out.append(row);
        }
    }
    // The tables the editor never showed go back after the others, as they came.
    out += m_asideTables;
    return out;
}

QCoro::Task<> P4VTablePlanConfigDialog::save()
{
    // A second tap during a save does nothing, so one save runs at a time.
    if (m_saving)
        co_return;
    if (m_zoneEditMode != ZoneEditMode::none) {
        m_error = kSaveRefusedWhileNaming;
        render();
        co_return;
    }
    // The coroutine can outlive the dialog. After the co_await nothing of the dialog may be
    // touched before this pointer is checked.
    QPointer<P4VTablePlanConfigDialog> self(this);
    m_saving = true;
    m_error.clear();
    // No drag outlives the start of a save: a move made now would be lost with the editor.
    m_dragIndex = -1;
    m_dragGrabOffset.reset();
    m_dragPointer.reset();
    render();
    // Kept as locals, so the plan being sent stays alive and unchanged for the whole request, even
    // if the dialog is deleted meanwhile.
    const QList<P4VTablePlanTable> tables = rowsForSave();
    const QList<P4VTablePlanZone> zones = m_zones;
    // A copy: the dialog may be gone when the save completes.
    const auto onSave = m_request.save;
    QString failure;
    bool saved = false;
    try {
        // A request without a save callback ends in the general failure below, as an error on
        // screen and not a silent close.
        if (!onSave)
            throw std::bad_function_call();
        co_await onSave(tables, zones);
        saved = true;
    } catch (const P4VApiException &exception) {
        failure = exception.message;
    } catch (...) {
        failure = kSaveFailed;
    }
    if (!self)
        co_return;
    // Cleared on both outcomes. After a failure the controls become usable again and the edits are
    // still there for another attempt.
    m_saving = false;
    if (saved) {
        // A successful save closes with the zone on screen; leaving by the close or cancel button
        // gives an empty QVariant, which lets the opener tell the two apart.
        closeWith(QVariant::fromValue<qint64>(m_zoneId));
        render();
        co_return;
    }
    m_error = failure;
    render();
}

void P4VTablePlanConfigDialog::closeWith(const QVariant &result)
{
    // Does nothing outside a dialog route, and does not pop a route that is already on its way
    // out.
    P4VDialogRoute *route = P4VDialogRoute::of(this);
    if (route && !route->isClosing() && !route->isFinished())
        route->pop(result);
}

QCoro::Task<> P4VTablePlanConfigDialog::pickCovers()
{
    if (m_saving || !hasSelection())
        co_return;
    // The picker is awaited, and the editor may be destroyed while it is open.
    QPointer<P4VTablePlanConfigDialog> self(this);
    const qint64 current = rows().at(m_selectedIndex).covers;
    std::vector<P4VModalSelectItem> items;
    for (const std::int64_t covers : kCoversChoices)
        items.push_back(p4vSelectItem<qint64>(covers, coversText(covers)));
    // Nothing is returned when no choice was made, and the table stays as it is.
    // updateSelectedCovers() checks the saving state and the selection again, since both may have
    // changed during the wait.
    const std::optional<qint64> chosen = co_await p4vOpenModalSelectPicker<qint64>(this, current, std::move(items));
    if (!self || !chosen)
        co_return;
    updateSelectedCovers(*chosen);
}

QCoro::Task<> P4VTablePlanConfigDialog::pickZone()
{
    if (m_saving)
        co_return;
    QPointer<P4VTablePlanConfigDialog> self(this);
    std::vector<P4VModalSelectItem> items;
    for (const P4VTablePlanZone &zone : std::as_const(m_zones))
        items.push_back(p4vSelectItem<qint64>(zone.id, zone.name));
    const qint64 current = m_zoneId;
    const std::optional<qint64> chosen = co_await p4vOpenModalSelectPicker<qint64>(this, current, std::move(items));
    if (!self || !chosen)
        co_return;
    // A second check after the wait: the editor can still exist but be closing, and then the table
    // is no longer moved. Picking the zone it is already in is dropped by moveSelectedTable().
    const P4VDialogRoute *route = P4VDialogRoute::of(this);
    if (route && route->isClosing())
        co_return;
    moveSelectedTable(*chosen);
}

// ---- Dialog: board ----------------------------------------------------------------------------

void P4VTablePlanConfigDialog::layoutBoard(const QSizeF &available)
{
    // The board area never counts as smaller than this minimum, so on a small screen the canvas
    // becomes larger than the view and scrolls.
    const QSizeF least = m_builtPhone ? kP4VTablePlanPhoneBoardMinArea : kP4VTablePlanBoardMinArea;
    const double width = std::max(available.width(), least.width());
    const double height = std::max(available.height(), least.height());
    // Resizing the board can show or hide scroll bars, which resizes the viewport and leads back
    // here; the same measurements end that round.
    if (width == m_viewportWidth && height == m_viewportHeight)
        return;
    m_viewportWidth = width;
    m_viewportHeight = height;
    recomputeCanvas();
    // The viewport can report a size before build() has created the board.
    if (m_board)
        m_board->sync(rows(), m_selectedIndex, m_dragIndex, canvasSize());
}

void P4VTablePlanConfigDialog::recomputeCanvas()
{
    // Worked out from the viewport and the shown zone's tables, so it must run again after a
    // change to either.
    const QSizeF canvas = p4vTablePlanCanvasSize(viewportSize(), rows());
    m_canvasWidth = canvas.width();
    m_canvasHeight = canvas.height();
}

void P4VTablePlanConfigDialog::ensureCanvasForDrag(qsizetype index, double x, double y)
{
    if (index < 0 || index >= rows().size())
        return;
    // Takes the place a table is wanted at, before it is stored in the row, which
    // recomputeCanvas() could not know about.
    const QSizeF canvas = p4vTablePlanCanvasForDrag(canvasSize(), rows().at(index), x, y);
    m_canvasWidth = canvas.width();
    m_canvasHeight = canvas.height();
}

QPointF P4VTablePlanConfigDialog::boardLocalFromGlobal(const QPointF &point) const
{
    if (!m_board || !m_board->isVisible())
        return point;
    // Mapping from global coordinates takes the present scroll position into account; the division
    // turns pixels into plan units.
    return m_board->mapFromGlobal(point) / kP4VDisplayScale;
}

void P4VTablePlanConfigDialog::startDragAt(qsizetype index, int pointer, const QPointF &localPosition)
{
    if (index < 0 || index >= rows().size())
        return;
    // A press selects at once, before any movement or release.
    m_selectedIndex = index;
    // While saving a table is only selected: a move could not be saved any more.
    if (!m_saving) {
        m_dragIndex = index;
        m_dragPointer = pointer;
        m_dragGrabOffset = localPosition;
    }
    syncNumberField();
    render();
}

void P4VTablePlanConfigDialog::updateDragAt(qsizetype index, const QPointF &globalPosition)
{
    QList<P4VTablePlanTable> *list = rowsList(m_zoneId);
    // Accepts moves for the table being dragged only; the drag may have ended while the pointer
    // was still down.
    if (!list || index != m_dragIndex || index < 0 || index >= list->size())
        return;
    // Pointer minus grab offset gives the table's corner: with an offset of (10, 15), a pointer at
    // (210, 115) wants the corner at (200, 100).
    const QPointF wanted = boardLocalFromGlobal(globalPosition) - m_dragGrabOffset.value_or(QPointF());
    // The order matters: applyMagnet() reads the canvas size, so the canvas is taken for the
    // wanted place before snapping. It is computed again from the rows once the snapped position
    // is stored.
    ensureCanvasForDrag(index, wanted.x(), wanted.y());
    const QPointF snapped = applyMagnet(index, wanted.x(), wanted.y());
    P4VTablePlanTable &table = (*list)[index];
    table.posX = snapped.x();
    table.posY = snapped.y();
    recomputeCanvas();
    // Only the board is synced, not the full render(): a move changes nothing in the buttons or
    // the side panel, and this runs for each pointer move.
    m_board->sync(*list, m_selectedIndex, m_dragIndex, canvasSize());
}

void P4VTablePlanConfigDialog::endDrag()
{
    // The position is already in the row from the last move; this only clears the drag, and
    // render() gives the tile its full opacity back.
    m_dragIndex = -1;
    m_dragGrabOffset.reset();
    m_dragPointer.reset();
    recomputeCanvas();
    render();
}

QPointF P4VTablePlanConfigDialog::applyMagnet(qsizetype index, double x, double y) const
{
    return p4vTablePlanApplyMagnet(rows(), index, x, y, canvasSize());
}

double P4VTablePlanConfigDialog::snapNearest(const QList<double> &candidates, double value)
{
    return p4vTablePlanSnapNearest(candidates, value);
}

// ---- Dialog: screen -----------------------------------------------------------------------------

QSize P4VTablePlanConfigDialog::sizeHint() const
{
    const QWidget *top = window();
    // window() returns the dialog itself while it has no parent, so a default size stands in.
    // Unscaled, a window of 1280 by 800 gives 1140 by 720, and a phone of 400 by 800 gives 400 by
    // 752.
    const QSize area = top && top != this ? top->size() : QSize(px(1140), px(760));
    const bool phone = p4vIsPhone(this);
    const int width = std::min(area.width(), px(phone ? 900 : 1140));
    const int height = int(area.height() * (phone ? 0.94 : 0.9));
    return {width, height};
}

QSize P4VTablePlanConfigDialog::minimumSizeHint() const
{
    // Zero, so the contents' own minimum does not keep a surrounding layout from making the editor
    // smaller than they ask for.
    return {0, 0};
}

void P4VTablePlanConfigDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On a phone the editor stands at the bottom of the screen: top corners only.
    p4vPaintDialogFrame(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_builtPhone);
}

void P4VTablePlanConfigDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool phone = p4vIsPhone(this);
    if (phone != m_builtPhone)
        applyPhoneLayout(phone);
}

void P4VTablePlanConfigDialog::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The installed factory creates the dialog without a parent, so its first choice of layout is
    // made outside the real window and has to be checked again once it is placed there.
    if (event->type() == QEvent::ParentChange) {
        const bool phone = p4vIsPhone(this);
        if (phone != m_builtPhone)
            applyPhoneLayout(phone);
    }
}

void P4VTablePlanConfigDialog::applyPhoneLayout(bool phone)
{
    m_builtPhone = phone;
    // On a phone the editor stands at the bottom of the screen, at most 900 wide.
    setProperty("p4vDialogPlacement", int(phone ? P4VDialogPlacement::bottomSheet : P4VDialogPlacement::centered));
    setProperty("p4vDialogSheetWidth", 900);
    // The properties above are set in any case; the rest needs widgets that exist only after
    // build() has created them.
    if (!m_workLayout)
        return;
    // setFixedHeight() and setFixedWidth() set both minimum and maximum, so each branch first
    // releases the dimension the other one fixed. Without that a panel switched from desktop to
    // phone would stay 280 wide.
    m_workLayout->setDirection(phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (phone) {
        m_sidePanel->setMinimumWidth(0);
        m_sidePanel->setMaximumWidth(QWIDGETSIZE_MAX);
        m_sidePanel->setFixedHeight(px(kSidePanelSize));
    } else {
        m_sidePanel->setMinimumHeight(0);
        m_sidePanel->setMaximumHeight(QWIDGETSIZE_MAX);
        m_sidePanel->setFixedWidth(px(kSidePanelSize));
    }
    const QMargins margins = phone ? p4vScaledMargins(16) : p4vScaledMargins(20);
    if (layout())
        layout()->setContentsMargins(margins);
    m_viewportWidth = 0; // taken again at the next layout of the board area
    layoutBoard(boardArea(m_boardScroll->viewport()));
    update();
}

void P4VTablePlanConfigDialog::build()
{
    const P4VTheme &theme = editorTheme();
    const QColor ink = theme.onSurface;
    const QColor muted = mutedColor();
    // The callbacks hold a guarded pointer and check it, so a tap handled after the dialog is gone
    // does nothing.
    QPointer<P4VTablePlanConfigDialog> self(this);
    // Wraps a method without arguments into such a guarded callback; methods that take arguments
    // get a lambda of their own.
    const auto run = [self](void (P4VTablePlanConfigDialog::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(p4vScaledMargins(20));
    column->setSpacing(px(12));

    // Title bar.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(px(10));
    QLabel *title = p4vPlainLabel(QStringLiteral("Configuration du plan"), 19, kP4VRegularWeight, ink, this);
    title->setObjectName(QStringLiteral("tablePlanEditorTitle"));
    titleRow->addWidget(title, 1);
    auto *closeButton = new EditorButton(QString(), p4vOutlineIcon(P4VIcons::close), [self] {
        if (self && !self->m_saving)
            self->closeWith(QVariant());
    }, this);
    closeButton->setSquare(QStringLiteral("Fermer"), false);
    m_closeButton = closeButton;
    titleRow->addWidget(closeButton);
    column->addLayout(titleRow);

    // Zone bar.
    auto *zoneRow = new QHBoxLayout;
    zoneRow->setSpacing(px(8));
    m_zoneButtonsHost = new QWidget(this);
    auto *hostLayout = new QHBoxLayout(m_zoneButtonsHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    zoneRow->addWidget(m_zoneButtonsHost, 1);
    auto *addZone = new EditorButton(QStringLiteral("Zone"), p4vOutlineIcon(kAddZoneIcon), [self] {
        if (self)
            self->editZoneName(false);
    }, this);
    m_addZoneButton = addZone;
    zoneRow->addWidget(addZone);
    auto *renameZone = new EditorButton(QString(), p4vOutlineIcon(kRenameZoneIcon), [self] {
        if (self)
            self->editZoneName(true);
    }, this);
    renameZone->setSquare(QStringLiteral("Renommer la zone sélectionnée"), true);
    m_renameZoneButton = renameZone;
    zoneRow->addWidget(renameZone);
    column->addLayout(zoneRow);

    // Zone name editor.
    m_zoneEditor = new QWidget(this);
    auto *editorRow = new QHBoxLayout(m_zoneEditor);
    editorRow->setContentsMargins(0, 0, 0, 0);
    editorRow->setSpacing(px(8));
    WhiteField::Options nameOptions;
    nameOptions.label = QStringLiteral("Nom de la zone");
    nameOptions.labelSize = 13;
    // Enter in the field does the same as the submit button.
    nameOptions.onSubmitted = [self](const QString &) {
        if (self)
            self->submitZone();
    };
    m_zoneNameField = new WhiteField(nameOptions, m_zoneEditor);
    m_zoneNameField->lineEdit()->setMaxLength(80);
    m_zoneNameField->lineEdit()->setAccessibleName(nameOptions.label);
    m_zoneNameField->lineEdit()->setFixedHeight(px(40));
    editorRow->addWidget(m_zoneNameField, 1, Qt::AlignBottom);
    SolidSiteBtn::Options submitOptions;
    submitOptions.label = QStringLiteral("Ajouter");
    submitOptions.fontSize = 14;
    submitOptions.onTap = run(&P4VTablePlanConfigDialog::submitZone);
    m_zoneSubmitButton = new SolidSiteBtn(submitOptions, m_zoneEditor);
    editorRow->addWidget(m_zoneSubmitButton, 0, Qt::AlignBottom);
    auto *cancelZone = new EditorButton(QString(), p4vOutlineIcon(P4VIcons::close),
                                        run(&P4VTablePlanConfigDialog::cancelZoneEdit), m_zoneEditor);
    cancelZone->setSquare(QStringLiteral("Annuler"), true);
    cancelZone->setFixedSize(px(40), px(40));
    editorRow->addWidget(cancelZone, 0, Qt::AlignBottom);
    m_zoneEditor->hide();
    column->addWidget(m_zoneEditor);

    // Error box.
    m_errorBox = new EditorErrorBox(this);
    m_errorBox->setObjectName(QStringLiteral("tablePlanEditorError"));
    m_errorBox->hide();
    column->addWidget(m_errorBox);

    // Add-table buttons.
    auto *addRow = new QWidget(this);
    auto *wrap = new WrapRowLayout(addRow, px(8));
    for (const std::int64_t covers : kCoversChoices) {
        auto *button = new EditorButton(QStringLiteral("Table ") + QString::number(covers) + QStringLiteral(" couverts"),
                                        std::nullopt, [self, covers] {
                                            if (self)
                                                self->addTable(covers);
                                        }, addRow);
        wrap->addWidget(button);
        m_addTableButtons.append(button);
    }
    column->addWidget(addRow);

    // Work area: the board and the side panel.
    auto *work = new QWidget(this);
    m_workLayout = new QBoxLayout(QBoxLayout::LeftToRight, work);
    m_workLayout->setContentsMargins(0, 0, 0, 0);
    m_workLayout->setSpacing(px(12));
    m_boardScroll = new TablePlanEditorScroll(this);
    m_board = new TablePlanEditorBoard(this);
    m_boardScroll->setWidget(m_board);
    // QScrollArea::setWidget() turns background filling on for its widget, so this has to come
    // after it; otherwise the board would cover the white box drawn around it.
    m_board->setAutoFillBackground(false);
    m_boardScroll->viewport()->setAutoFillBackground(false);
    auto *boardFrame = new BorderBox(m_boardScroll, theme.divider, work);
    boardFrame->setObjectName(QStringLiteral("tablePlanEditorBoardFrame"));
    m_workLayout->addWidget(boardFrame, 1);
    m_sidePanel = new BorderBox(buildSidePanel(theme.divider, muted), theme.divider, work);
    m_workLayout->addWidget(m_sidePanel);
    column->addWidget(work, 1);

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(px(10));
    footer->addStretch(1);
    m_cancelButton = new OutlineSiteBtn(QStringLiteral("Annuler"), ink, [self] {
        if (self && !self->m_saving)
            self->closeWith(QVariant());
    }, 16, this);
    footer->addWidget(m_cancelButton);
    SolidSiteBtn::Options saveOptions;
    saveOptions.label = QStringLiteral("Enregistrer");
    saveOptions.icon = p4vOutlineIcon(P4VIcons::save);
    saveOptions.fontSize = 16;
    saveOptions.onTap = [self] {
        // The returned task is dropped and the coroutine runs on by itself; save() reports
        // failures through m_error.
        if (self)
            self->save();
    };
    m_saveButton = new SolidSiteBtn(saveOptions, this);
    m_saveButton->setObjectName(QStringLiteral("tablePlanEditorSave"));
    footer->addWidget(m_saveButton);
    column->addLayout(footer);

    // Last, because it needs the side panel, the work layout and the scroll area, and it triggers
    // the first layout of the board.
    applyPhoneLayout(p4vIsPhone(this));
}

QWidget *P4VTablePlanConfigDialog::buildSidePanel(const QColor &borderColor, const QColor &muted)
{
    QPointer<P4VTablePlanConfigDialog> self(this);
    // Created without a parent; the BorderBox that build() puts around it takes it over.
    auto *panel = new QScrollArea();
    panel->setObjectName(QStringLiteral("tablePlanEditorSidePanel"));
    panel->setWidgetResizable(true);
    panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel->setFrameShape(QFrame::NoFrame);
    Q_UNUSED(borderColor); // drawn by the box around the panel
    auto *content = new QWidget();
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(p4vScaledMargins(14));
    column->setSpacing(px(8));

    m_sideHint = p4vPlainLabel(QStringLiteral("Sélectionnez une table pour modifier son numéro et son orientation."), 13,
                           kP4VRegularWeight, muted, content);
    m_sideHint->setWordWrap(true);
    column->addWidget(m_sideHint);

    m_sideDetails = new QWidget(content);
    auto *details = new QVBoxLayout(m_sideDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(px(8));
    details->addWidget(p4vPlainLabel(QStringLiteral("Table sélectionnée"), 15, kP4VTitleWeight, editorTheme().onSurface,
                                 m_sideDetails));
    WhiteField::Options numberOptions;
    numberOptions.label = QStringLiteral("Numéro de table");
    numberOptions.labelSize = 13;
    numberOptions.onChanged = [self](const QString &text) {
        if (self)
            self->editSelectedNumber(text);
    };
    m_numberField = new WhiteField(numberOptions, m_sideDetails);
    m_numberField->lineEdit()->setFixedHeight(px(40));
    m_numberField->lineEdit()->setAccessibleName(numberOptions.label);
    details->addWidget(m_numberField);

    details->addWidget(sideLabel(QStringLiteral("Couverts"), muted, m_sideDetails));
    m_coversField = coversSelectField([self] {
        if (self)
            self->pickCovers();
    }, QString(), m_sideDetails);
    m_coversField->setAccessibleName(QStringLiteral("Couverts"));
    details->addWidget(m_coversField);

    m_zoneFieldBox = new QWidget(m_sideDetails);
    auto *zoneColumn = new QVBoxLayout(m_zoneFieldBox);
    zoneColumn->setContentsMargins(0, 0, 0, 0);
    zoneColumn->setSpacing(px(8));
    zoneColumn->addWidget(sideLabel(QStringLiteral("Zone"), muted, m_zoneFieldBox));
    m_zoneField = coversSelectField([self] {
        if (self)
            self->pickZone();
    }, QString(), m_zoneFieldBox);
    m_zoneField->setAccessibleName(QStringLiteral("Zone de la table"));
    zoneColumn->addWidget(m_zoneField);
    details->addWidget(m_zoneFieldBox);

    details->addWidget(sideLabel(QStringLiteral("Rotation"), muted, m_sideDetails));
    auto *rotateRow = new QHBoxLayout;
    rotateRow->setSpacing(px(8));
    const std::pair<std::int64_t, char32_t> turns[] = {{-90, kRotateLeftIcon}, {90, kRotateRightIcon}};
    for (const auto &[delta, icon] : turns) {
        auto *button = new EditorButton(QString(), p4vOutlineIcon(icon), [self, delta] {
            if (self)
                self->rotateSelected(delta);
        }, m_sideDetails);
        button->setSquare(delta < 0 ? QStringLiteral("Rotation −90°") : QStringLiteral("Rotation +90°"), false);
        // The square look gives only the size hint. Here both buttons stretch to share the row,
        // and painting centres the icon in whatever width they get.
        button->setMinimumWidth(0);
        button->setMaximumWidth(QWIDGETSIZE_MAX);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        rotateRow->addWidget(button, 1);
        m_rotateButtons.append(button);
    }
    details->addLayout(rotateRow);
    details->addSpacing(px(4));
    auto *remove = new EditorButton(QStringLiteral("Supprimer la table"), p4vOutlineIcon(kDeleteIcon), [self] {
        if (self)
            self->deleteSelected();
    }, m_sideDetails);
    remove->setTone(p4vDangerRed());
    remove->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_deleteButton = remove;
    details->addWidget(remove);
    column->addWidget(m_sideDetails);
    column->addStretch(1);
    panel->setWidget(content);
    // The scroll area fills what it holds; the panel is drawn by the box around it.
    content->setAutoFillBackground(false);
    panel->viewport()->setAutoFillBackground(false);
    return panel;
}

P4VSelectBox *P4VTablePlanConfigDialog::coversSelectField(std::function<void()> onTap, const QString &text, QWidget *parent)
{
    P4VSelectBox::Look look;
    look.fill = p4vFieldGrey();
    look.text = editorTheme().onSurface;
    look.chevron = mutedColor();
    look.height = 40;
    // Colours are given explicitly from the modal theme, as for the other parts of the editor.
    look.themed = false;
    auto *field = new P4VSelectBox(look, std::move(onTap), parent);
    field->setShownText(text);
    field->setFixedHeight(px(40));
    return field;
}

void P4VTablePlanConfigDialog::render()
{
    // The canvas comes first because the board sync below uses it. The method needs all widgets
    // from build() and may be called after any change, since it sets each control from the state
    // and not from what was shown before.
    recomputeCanvas();
    renderZoneButtons();
    m_closeButton->setEnabled(!m_saving);
    m_addZoneButton->setEnabled(!m_saving);
    m_renameZoneButton->setEnabled(!m_saving);
    m_zoneEditor->setVisible(m_zoneEditMode != ZoneEditMode::none);
    m_zoneSubmitButton->setLabel(m_zoneEditMode == ZoneEditMode::rename ? QStringLiteral("Renommer")
                                                                        : QStringLiteral("Ajouter"));
    m_errorBox->setText(m_error);
    m_errorBox->setVisible(!m_error.isEmpty());
    for (QWidget *button : std::as_const(m_addTableButtons))
        button->setEnabled(!m_saving);
    m_board->sync(rows(), m_selectedIndex, m_dragIndex, canvasSize());
    renderSidePanel();
    m_cancelButton->setEnabled(!m_saving);
    m_saveButton->setLabel(m_saving ? QStringLiteral("Enregistrement…") : QStringLiteral("Enregistrer"));
    m_saveButton->setEnabled(!m_saving);
}

void P4VTablePlanConfigDialog::renderZoneButtons()
{
    // Describes all that the buttons depend on, so they are rebuilt only when it changes. With
    // zone 2 shown, no save running and zones "Salle" and "Bar", the key is "2|0|1:Salle|2:Bar|".
    QString key = QStringLiteral("%1|%2|").arg(m_zoneId).arg(m_saving);
    for (const P4VTablePlanZone &zone : std::as_const(m_zones))
        key += QString::number(zone.id) + QLatin1Char(':') + zone.name + QLatin1Char('|');
    if (key == m_builtZonesKey)
        return;
    m_builtZonesKey = key;
    QPointer<P4VTablePlanConfigDialog> self(this);
    // Left empty during a save, so the zone buttons get no action; this is why m_saving is part of
    // the key.
    std::function<void(std::int64_t)> onSelect;
    if (!m_saving) {
        onSelect = [self](std::int64_t zoneId) {
            if (self)
                self->selectZone(zoneId);
        };
    }
    p4vReplaceTablePlanZoneButtons(m_zoneButtonsHost, m_zones, m_zoneId, onSelect);
}

void P4VTablePlanConfigDialog::renderSidePanel()
{
    const bool selected = hasSelection();
    m_sideHint->setVisible(!selected);
    m_sideDetails->setVisible(selected);
    // The details are hidden now, and without a selection there is no row to read below.
    if (!selected)
        return;
    const P4VTablePlanTable &table = rows().at(m_selectedIndex);
    m_numberField->setEnabled(!m_saving);
    m_coversField->setShownText(coversText(table.covers));
    m_coversField->setTapsBlocked(m_saving);
    m_coversField->setEnabled(!m_saving);
    // With a single zone there is nowhere to move a table, so the choice is not offered.
    m_zoneFieldBox->setVisible(m_zones.size() > 1);
    QString zoneName;
    for (const P4VTablePlanZone &zone : std::as_const(m_zones)) {
        // The selected table always lies in the shown zone, so that zone's name is the table's.
        if (zone.id == m_zoneId) {
            zoneName = zone.name;
            break;
        }
    }
    m_zoneField->setShownText(zoneName);
    m_zoneField->setTapsBlocked(m_saving);
    for (QWidget *button : std::as_const(m_rotateButtons))
        button->setEnabled(!m_saving);
    m_deleteButton->setEnabled(!m_saving);
}

// ---- Installation -------------------------------------------------------------------------------

void p4vInstallTablePlanEditor()
{
    // Registers how the editor is created, so that callers can open it through the factory without
    // knowing this class.
    p4vSetTablePlanConfigDialogFactory(
        [](const P4VTablePlanConfigRequest &request) -> QWidget * { return new P4VTablePlanConfigDialog(request); });
}
