/*
 * Paints paid orders per day and two-hour slot as a heat grid: a fixed column of slot names, a
 * strip of days that scrolls sideways, and a legend. ReportActivityGrid owns the activity and the
 * day width; the three parts are its children and read both through a plain pointer when they
 * paint. relayout turns the available width into a day width and sizes the parts, so it must run
 * again when the width changes. A cell's index is column × slot count + slot, shared by painting,
 * tooltips and accessibility.
 */
#include "dashboard/report_activity_grid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/theme.h"
#include "dashboard/activity_grid_rules.h"
#include "dashboard/card_kit.h"
#include "dashboard/card_kit_rules.h"

namespace {

constexpr double kLegendHeight = 16;
constexpr double kLegendSquare = 12;

QColor mutedText()
{
    // A theme may leave the muted colour unset, which shows as an invalid colour; the normal text
    // colour is used then.
    const P4VTheme &theme = p4vTheme();
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

// A cell of a heat level: green at level ÷ 4 opacity (no fill at 0), outlined, radius 5.
void paintLevelBox(QPainter &painter, const QRectF &box, int level)
{
    QPainterPath shape;
    shape.addRoundedRect(box, p4vScaled(5), p4vScaled(5));
    if (level > 0)
        painter.fillPath(shape, p4vWithOpacity(QColor::fromRgba(kDashboardGreen), level / 4.0));
    // The outline is drawn at level 0 too, so a slot without orders still shows as an empty box.
    painter.strokePath(shape, QPen(p4vTheme().outline, 1));
}

} // namespace

// ---- The slot column ---------------------------------------------------------------------------

class ActivityGridSlots : public QWidget {
    Q_OBJECT
public:
    // Just stores the pointer: the grid is still in its own constructor at this point, so its data
    // must not be laid out from here.
    explicit ActivityGridSlots(const ReportActivityGrid *grid) : m_grid(grid)
    {
        setFixedWidth(p4vScaledPx(kActivityGridLabelWidth));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(mutedText());
        painter.setFont(p4vFont(12, 500, this));
        // The 8 pixels left free on the right keep a long slot name off the first day column.
        const double w = width() - p4vScaled(8);
        painter.drawText(QRectF(0, 0, w, p4vScaled(kActivityGridHeaderHeight)), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Créneau"));
        painter.setFont(p4vFont(12, 400, this));
        const QList<QString> &labels = m_grid->activity().slotLabels;
        for (int s = 0; s < labels.size(); ++s) {
            // Same header height and row step as in ActivityGridStrip::cellRect; the names stay
            // level with their cells just as long as both use these constants.
            const QRectF row(0, p4vScaled(kActivityGridHeaderHeight + s * kActivityGridRowHeight), w,
                             p4vScaled(kActivityGridRowHeight));
            // The column does not grow with its text, so a name that is too long ends in an
            // ellipsis.
            const QString text = painter.fontMetrics().elidedText(labels.at(s), Qt::ElideRight, int(w));
            painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }

private:
    const ReportActivityGrid *m_grid;
};

// ---- The day columns -----------------------------------------------------------------------------

class ActivityGridStrip : public QWidget {
    Q_OBJECT
public:
    explicit ActivityGridStrip(const ReportActivityGrid *grid);

    int columns() const { return m_grid->shownDays(); }
    int slotCount() const { return static_cast<int>(m_grid->activity().slotLabels.size()); }
    // Zero when there are no slots or no days. The index checks against it therefore also protect
    // the divisions by slotCount.
    int cellCount() const { return columns() * slotCount(); }
    // Index of the cell at a point (widget pixels), -1 outside the cells.
    int cellAt(const QPoint &point) const;
    QRect cellRect(int index) const;
    QString cellLabel(int index) const
    {
        // The inverse of the index formula: with 12 slots, index 27 is column 2, slot 3. An index
        // out of range gives an empty text.
        return index >= 0 && index < cellCount() ? m_grid->cellLabel(index / slotCount(), index % slotCount()) : QString();
    }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *event) override;

private:
    // Read from the grid at each use, since relayout changes it while the strip lives on.
    double dayWidth() const { return p4vScaled(m_grid->dayWidth()); }
    const ReportActivityGrid *m_grid;
};

namespace {

// One cell for assistive technologies: its label, read-only.
class ActivityCellAccessible : public QAccessibleInterface {
public:
    // The strip is held by a guarded pointer because an assistive tool can still hold the cell
    // after the widget is gone; the methods that use the strip check it first.
    ActivityCellAccessible(ActivityGridStrip *strip, int index) : m_strip(strip), m_index(index) {}

    // A cell whose strip is gone, or whose index no longer exists, reports itself invalid instead
    // of answering for another one.
    bool isValid() const override { return m_strip && m_index < m_strip->cellCount(); }
    // Cells are painted and are not objects of their own, so they are registered by id rather than
    // found through a QObject.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_strip ? m_strip->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_strip.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name && m_strip ? m_strip->cellLabel(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_strip)
            return {};
        const QRect local = m_strip->cellRect(m_index);
        // The strip itself moves when the area scrolls, so mapping from it already includes the
        // scroll offset.
        return QRect(m_strip->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }
    int index() const { return m_index; }

private:
    QPointer<ActivityGridStrip> m_strip;
    int m_index;
};

// Offers the painted cells as children of the strip. A cell object is made on the first request
// and its id kept, so the same index gives the same object until this one is destroyed.
class ActivityStripAccessible : public QAccessibleWidget {
public:
    explicit ActivityStripAccessible(ActivityGridStrip *strip) : QAccessibleWidget(strip, QAccessible::Grouping) {}
    ~ActivityStripAccessible() override
    {
        // The cells have no QObject whose end would release them; without this they would stay
        // registered after the strip is gone.
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return strip()->cellCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Handing out the registered object again keeps its identity stable for the assistive tool
        // and avoids a second registration for the same cell.
        if (const auto found = m_cells.constFind(index); found != m_cells.cend())
            return QAccessible::accessibleInterface(*found);
        auto *cell = new ActivityCellAccessible(strip(), index);
        // child is const in the interface, which is why the id table is mutable.
        m_cells.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *cell = dynamic_cast<const ActivityCellAccessible *>(child);
        // The cast gives null for a null or foreign interface, which then counts as no child.
        return cell ? cell->index() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Outside the cells cellAt gives -1, which child turns into null.
        return child(strip()->cellAt(strip()->mapFromGlobal(QPoint(x, y))));
    }

private:
    ActivityGridStrip *strip() const { return static_cast<ActivityGridStrip *>(widget()); }
    mutable QHash<int, QAccessible::Id> m_cells;
};

QAccessibleInterface *activityStripAccessible(const QString &key, QObject *object)
{
    // Qt asks with the class name of the object, so this text must follow a renaming of the strip
    // class or a move into a namespace. A null answer lets Qt go on to other factories.
    if (key == QLatin1String("ActivityGridStrip")) {
        if (auto *strip = qobject_cast<ActivityGridStrip *>(object))
            return new ActivityStripAccessible(strip);
    }
    return nullptr;
}

} // namespace

ActivityGridStrip::ActivityGridStrip(const ReportActivityGrid *grid) : m_grid(grid)
{
    // The static runs the installation once, with the first strip, which is before an assistive
    // tool can ask about one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(activityStripAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("activityGridStrip"));
    setAccessibleName(QStringLiteral("Commandes payées par créneau de 2 h"));
    setMouseTracking(true);
}

// Gives the box of a cell inside its column and row. The free space between rows is split in half
// on both sides and used across as well: a row step of 30 with a cell of 26 would leave 2 around
// each cell.
QRect ActivityGridStrip::cellRect(int index) const
{
    if (index < 0 || index >= cellCount())
        return {};
    const int column = index / slotCount();
    const int slot = index % slotCount();
    const double gap = p4vScaled(kActivityGridRowHeight - kActivityGridCellHeight);
    const QRectF box(column * dayWidth() + gap / 2,
                     p4vScaled(kActivityGridHeaderHeight + slot * kActivityGridRowHeight) + gap / 2,
                     dayWidth() - gap, p4vScaled(kActivityGridCellHeight));
    // Rounds outwards to whole pixels: a box from 10.4 to 30.4 becomes 10 to 31. The painter and
    // the tooltip both get this same rectangle.
    return box.toAlignedRect();
}

// The gap around a box counts as part of its cell, so moving between neighbours meets no dead
// zone.
int ActivityGridStrip::cellAt(const QPoint &point) const
{
    const double top = p4vScaled(kActivityGridHeaderHeight);
    // Points above the first row must be refused before the division: converting to int cuts
    // towards zero, so 5 pixels above it with a row of 30 would give -0.17 and pass as slot 0. The
    // width check prevents a division by zero.
    if (point.y() < top || point.x() < 0 || dayWidth() <= 0)
        return -1;
    const int column = static_cast<int>(point.x() / dayWidth());
    const int slot = static_cast<int>((point.y() - top) / p4vScaled(kActivityGridRowHeight));
    if (column >= columns() || slot >= slotCount())
        return -1;
    return column * slotCount() + slot;
}

void ActivityGridStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ReportActivity &activity = m_grid->activity();
    const QFont weekdayFont = p4vFont(12, 600, this);
    const QFont dayFont = p4vFont(11, 400, this);
    const QFont countFont = p4vFont(12, 500, this);
    const double headerHeight = p4vScaled(kActivityGridHeaderHeight);
    for (int column = 0; column < columns(); ++column) {
        const QDate day = activityGridDay(activity, column).date();
        const QRectF header(column * dayWidth(), 0, dayWidth(), headerHeight);
        painter.setPen(p4vTheme().onSurface);
        painter.setFont(weekdayFont);
        // The header is split at its middle: the weekday sits at the bottom of the upper half and
        // the date at the top of the lower half, so the two lines meet.
        painter.drawText(header.adjusted(0, 0, 0, -headerHeight / 2), Qt::AlignHCenter | Qt::AlignBottom,
                         activityGridWeekday(day));
        painter.setPen(mutedText());
        painter.setFont(dayFont);
        painter.drawText(header.adjusted(0, headerHeight / 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         day.toString(QStringLiteral("dd/MM")));
        for (int slot = 0; slot < slotCount(); ++slot) {
            const std::int64_t count = activityGridCount(activity, column, slot);
            // The level is taken against the maximum of the activity, the same number the legend
            // prints, so colour and legend belong together.
            const int level = activityGridLevel(count, activity.gridMax);
            const QRectF box = cellRect(column * slotCount() + slot);
            paintLevelBox(painter, box, level);
            painter.setFont(countFont);
            // From level 3 the green is at least 75 % opaque, so the number turns white to stay
            // readable; below that a zero is muted and a real count uses the normal text colour.
            painter.setPen(level >= 3 ? QColor(Qt::white) : (count > 0 ? p4vTheme().onSurface : mutedText()));
            painter.drawText(box, Qt::AlignCenter, QString::number(count));
        }
    }
}

bool ActivityGridStrip::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = cellAt(help->pos());
        // Passing the cell's rectangle makes Qt hide the tip when the pointer leaves it, so the
        // text of one cell does not linger over the next.
        if (index >= 0)
            QToolTip::showText(help->globalPos(), cellLabel(index), this, cellRect(index));
        else
            QToolTip::hideText();
        // The event is used up even outside the cells; otherwise the base class would handle it as
        // well.
        return true;
    }
    return QWidget::event(event);
}

// ---- The legend ----------------------------------------------------------------------------------

class ActivityGridLegend : public QWidget {
    Q_OBJECT
public:
    explicit ActivityGridLegend(const ReportActivityGrid *grid) : m_grid(grid)
    {
        setFixedHeight(p4vScaledPx(kLegendHeight));
    }
    // Used both for painting and as the accessible name, so the two cannot differ.
    QString maxText() const { return QStringLiteral("Max. ") + QString::number(m_grid->activity().gridMax); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(p4vFont(11, 400, this));
        painter.setPen(mutedText());
        const QFontMetricsF metrics(painter.font());
        // The running left edge: each piece is drawn at x and then moves it on, so the order of
        // the calls is the order on screen.
        double x = 0;
        const auto text = [&](const QString &value) {
            const double w = metrics.horizontalAdvance(value);
            // One pixel more than measured, so that rounding does not cut the last character.
            painter.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, value);
            x += w + p4vScaled(6);
        };
        text(QStringLiteral("0"));
        const double side = p4vScaled(kLegendSquare);
        // The five squares come from the function that paints the cells, so a change to the cell
        // look reaches the legend too.
        for (int level = 0; level <= 4; ++level) {
            paintLevelBox(painter, QRectF(x, (height() - side) / 2, side, side), level);
            x += side + p4vScaled(3);
        }
        // Together with the 3 after the last square this makes 6, the same space that follows a
        // text.
        x += p4vScaled(3);
        text(maxText());
    }

private:
    const ReportActivityGrid *m_grid;
};

// ---- The grid ------------------------------------------------------------------------------------

ReportActivityGrid::ReportActivityGrid(ReportActivity activity, double width, bool showSubtitle, QWidget *parent)
    : QWidget(parent), m_activity(std::move(activity)), m_width(width)
{
    setObjectName(QStringLiteral("reportActivityGrid"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(8));
    if (showSubtitle) {
        DashboardText::Style style;
        style.size = 13;
        style.tone = DashboardText::Tone::onSurfaceVariant;
        style.maxLines = 0;
        m_subtitle = new DashboardText(QStringLiteral("Commandes payées par créneau de 2 h"), style, this);
        column->addWidget(m_subtitle);
    }
    auto *body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_slots = new ActivityGridSlots(this);
    body->addWidget(m_slots, 0, Qt::AlignTop);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("activityGridScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The strip keeps the size relayout fixes; a resizable widget would be fitted to the viewport
    // instead.
    m_scroll->setWidgetResizable(false);
    // The area is made as high as the strip, so up and down scrolling is left to the page around
    // it.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_strip = new ActivityGridStrip(this);
    m_scroll->setWidget(m_strip);
    // The scroll area fills what it holds; the cells stand on the card.
    m_strip->setAutoFillBackground(false);
    body->addWidget(m_scroll, 1, Qt::AlignTop);
    column->addLayout(body);
    m_legend = new ActivityGridLegend(this);
    m_legend->setAccessibleName(m_legend->maxText());
    column->addWidget(m_legend);
    // The height follows sizeHint and is not stretched, which is why relayout has to announce its
    // changes.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A theme changes colours and not sizes here, so a repaint is enough.
    p4vOnThemeChanged(this, [this] {
        m_slots->update();
        m_strip->update();
        m_legend->update();
    });
    // Must come last: it uses the strip, the slot column and the scroll area created above.
    relayout(m_width);
}

int ReportActivityGrid::shownDays() const
{
    return activityGridShownDays(m_activity);
}

QString ReportActivityGrid::cellLabel(int column, int slot) const
{
    // value gives an empty text for a slot out of range, where at would stop the program in a
    // debug build.
    return activityGridCellLabel(activityGridDay(m_activity, column).date(), m_activity.slotLabels.value(slot),
                                 activityGridCount(m_activity, column, slot));
}

QWidget *ReportActivityGrid::strip() const
{
    return m_strip;
}

// Works in logical pixels and scales at the end. The day width is set first because the strip's
// size here, and later its painting and hit tests, depend on it.
void ReportActivityGrid::relayout(double width)
{
    m_dayWidth = activityGridDayWidth(width, shownDays());
    const double stripHeight = kActivityGridHeaderHeight + m_activity.slotLabels.size() * kActivityGridRowHeight;
    m_strip->setFixedSize(p4vScaledPx(shownDays() * m_dayWidth), p4vScaledPx(stripHeight));
    m_slots->setFixedHeight(p4vScaledPx(stripHeight));
    // Room for the sideways scroll bar only when the days do not fit.
    const int room = p4vScaledPx(std::max(0.0, width - kActivityGridLabelWidth));
    // With 300 pixels of room, 7 days of 50 need 350 and the bar's height is added below; 6 days
    // fit and nothing is added. Without the extra height the bar would cover the last row.
    const int bar = m_strip->width() > room ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_scroll->setFixedHeight(m_strip->height() + bar);
    m_strip->update();
    // The fixed heights changed the size hint; the parent layout must hear of it or it would keep
    // the old height.
    updateGeometry();
}

void ReportActivityGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // relayout changes the height and so brings another resize. Acting on a changed width alone
    // ends that chain, and the tolerance keeps rounding in the scale conversion from counting as a
    // change.
    if (width() > 0 && std::abs(p4vLogical(width()) - m_width) > 0.01) {
        m_width = p4vLogical(width());
        relayout(m_width);
    }
}

QSize ReportActivityGrid::sizeHint() const
{
    // The width is the one last laid out, the height what the parts need at that width.
    return {p4vScaledPx(m_width), layout() ? layout()->sizeHint().height() : 0};
}

QSize ReportActivityGrid::minimumSizeHint() const
{
    // The slot names and one day are enough, since the other days can be reached by scrolling.
    return {p4vScaledPx(kActivityGridLabelWidth + kActivityGridMinDayWidth),
            layout() ? layout()->minimumSize().height() : 0};
}

// gridWidth is a first estimate for the layout; the grid measures itself again when it gets its
// real width.
QWidget *reportAffluenceContent(const ReportActivity &activity, double gridWidth, bool showSubtitle)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DashboardSalesTitle(QStringLiteral("Affluence")));
    column->addSpacing(p4vScaledPx(5));
    column->addWidget(new ReportActivityGrid(activity, gridWidth, showSubtitle));
    return content;
}

// ---- Header button -------------------------------------------------------------------------------

namespace {

CardHeaderAction::Options headerOptions(const P4VGlyph &icon, const QString &tooltip, std::function<void()> onTap)
{
    CardHeaderAction::Options options;
    options.icon = icon;
    options.tooltip = tooltip;
    options.iconSize = p4vUsesDesktopControls() ? 18 : 16;
    options.onTap = std::move(onTap);
    return options;
}

} // namespace

// The callback is copied into the base class and not moved, because the body still tests it; after
// a move it could be empty and the button would be disabled.
ReportHeaderButton::ReportHeaderButton(const P4VGlyph &icon, const QString &tooltip, std::function<void()> onCalendarTap,
                                       QWidget *parent)
    : CardHeaderAction(headerOptions(icon, tooltip, onCalendarTap), parent)
{
    setEnabled(static_cast<bool>(onCalendarTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

#include "report_activity_grid.moc"
