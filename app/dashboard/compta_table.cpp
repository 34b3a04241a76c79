/*
 * Paints a whole table as one widget, without a child per cell, and holds the cards and grids that
 * fit such tables to the page. Callbacks in the source supply texts and actions row by row when
 * they are needed. Painting and hit testing take the button boxes from the same calculation, so a
 * button reacts where it is drawn. Widths flow downwards: a resized card works out its inner
 * width, has the columns shared out and passes them to the table, which then fixes its own size.
 * Column widths stay in logical units until used, while row heights and mouse positions are in
 * pixels.
 */
#include "dashboard/compta_table.h"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QGridLayout>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include "core/display_scale.h"
#include "core/page_title.h"
#include "core/theme.h"
#include "dashboard/compta_rules.h"
#include "dashboard/page_body.h"

namespace {

// These are logical sizes, scaled where pixels are needed; scaling them here as well would apply
// the factor twice.
constexpr double kActionWidth = 32;
constexpr double kActionHeight = 28;
constexpr double kActionGap = 8;
constexpr double kCardPadding = 12;

// The theme's muted text colour.
QColor mutedColor() { return p4vTheme().onSurfaceVariant; }

// The look of `_iconAction`, shared by the button and the painted rows.
void paintIconAction(QPainter &painter, const QRectF &box, const P4VGlyph &icon, double iconSize, bool enabled, bool down)
{
    const double radius = p4vScaled(9);
    QPainterPath shape;
    // The half-pixel inset puts the 1 px outline on the middle of the edge pixels, so it stays
    // inside the box and is not cut in half at the widget's border.
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const QColor ink = mutedColor();
    if (down)
        painter.fillPath(shape, p4vWithOpacity(p4vTheme().onSurface, 0.12));
    const QColor outline = p4vTheme().outline;
    // The fading multiplies the colour's own alpha, so an outline that is already translucent at
    // 0.5 is drawn with 0.3 when disabled.
    painter.strokePath(shape, QPen(enabled ? outline : p4vWithOpacity(outline, outline.alphaF() * 0.6), 1));
    const P4VIconDraw draw = p4vResolveIcon(icon, iconSize, false, false, true);
    p4vPaintIcon(painter, box, draw.glyph, p4vScaled(draw.size), enabled ? ink : p4vWithOpacity(ink, ink.alphaF() * 0.45));
}

// A divider in the outline colour.
class ComptaRule : public QWidget {
public:
    explicit ComptaRule(double thickness)
    {
        // A small scale could round a thin rule down to 0 px and make it vanish, hence the minimum
        // of 1.
        setFixedHeight(std::max(1, p4vScaledPx(thickness)));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), p4vTheme().outline);
    }
};

} // namespace

QWidget *comptaRule(double thickness)
{
    return new ComptaRule(thickness);
}

// The layout is installed on the content and returned open: callers append below the rule. Its
// spacing is 0, so gaps between later items are the callers' to add.
QVBoxLayout *comptaTitledColumn(QWidget *content, const QString &title)
{
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(p4vScaledMargins(kCardPadding));
    column->setSpacing(0);
    P4VTextStyle titleStyle;
    titleStyle.size = 18;
    auto *heading = new PageTitle(title, titleStyle);
    heading->setMaxLines(1);
    column->addWidget(heading);
    column->addSpacing(p4vScaledPx(8));
    column->addWidget(new ComptaRule(2));
    return column;
}

// ---- ComptaIconAction --------------------------------------------------------------------------

ComptaIconAction::ComptaIconAction(const P4VGlyph &icon, std::function<void()> onTap, const QString &tooltip,
                                   QSizeF size, double iconSize, QWidget *parent)
    : P4VPaintedButton(parent), m_icon(icon), m_size(size), m_iconSize(iconSize)
{
    setOnTap(onTap);
    // An action without a callback is disabled, which also gives it the faded look when painted.
    setEnabled(static_cast<bool>(onTap));
    setToolTip(p4vPlainToolTip(tooltip));
    // The button shows an icon and no text, so the tooltip is what a screen reader can announce.
    if (!tooltip.isEmpty())
        setAccessibleName(tooltip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ComptaIconAction::sizeHint() const
{
    return p4vScaledSize(m_size.width(), m_size.height());
}

void ComptaIconAction::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIconAction(painter, QRectF(rect()), m_icon, m_iconSize, isEnabled(), isDown() && acceptsTaps());
}

// ---- ComptaTable -------------------------------------------------------------------------------

ComptaTable::ComptaTable(Source source, QWidget *parent) : QWidget(parent), m_source(std::move(source))
{
    // Without tracking, move events arrive only while a button is held, and the cursor could not
    // change on hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    double width = 0;
    for (int i = 0; i < m_source.heads.size(); ++i) {
        // Placeholder widths until setColumnWidths is called: four heads give a table 400 wide.
        m_columns.append(100);
        width += 100;
    }
    m_tableWidth = width;
    // Colours are read from the theme at paint time, so a repaint is enough and no size has to
    // change.
    p4vOnThemeChanged(this, [this] { update(); });
}

void ComptaTable::setColumnWidths(const QList<double> &columns, double tableWidth)
{
    m_columns = columns;
    // Missing widths are filled with 0, so that each head has an entry; a column without width is
    // skipped when its text is painted.
    while (m_columns.size() < m_source.heads.size())
        m_columns.append(0);
    m_tableWidth = tableWidth;
    // The scroll area around the table does not resize it, so the table has to fix its own size.
    // The hint already uses the new width set above.
    setFixedSize(sizeHint());
    update();
}

QString ComptaTable::cellText(int row, int column) const
{
    // The action column has no text, and a row out of range gives an empty string without calling
    // the source.
    if (row < 0 || row >= m_source.rowCount || column == m_source.actionColumn || !m_source.text)
        return {};
    return m_source.text(row, column);
}

int ComptaTable::headerHeight() const
{
    const QFontMetricsF metrics(p4vFont(13, 400, this));
    // The text gets 20 of free height and the divider 2. Rounding up to whole pixels lets the rows
    // start on a pixel edge.
    return int(std::ceil(metrics.height() + p4vScaled(20) + p4vScaled(2)));
}

int ComptaTable::rowHeight() const
{
    const QFontMetricsF metrics(p4vFont(14, 400, this));
    const double text = metrics.height() + p4vScaled(16);
    // Button room is 28 + 4 = 32, reserved as soon as the table has an action column, even for
    // rows without actions. All rows must share one height, because rowAt and paintEvent find rows
    // by division.
    const double buttons = m_source.actionColumn >= 0 ? p4vScaled(kActionHeight + 4) : 0;
    return int(std::ceil(std::max(text, buttons)));
}

int ComptaTable::tableHeight() const
{
    // An empty table keeps the height of one row, where the empty text is drawn.
    const int rows = m_source.rowCount > 0 ? m_source.rowCount : 1;
    // The product is computed in 64 bits so that a very long list cannot overflow an int before it
    // is capped at the largest size Qt allows for a widget.
    const qint64 height = qint64(headerHeight()) + qint64(rows) * rowHeight();
    return int(std::min<qint64>(height, QWIDGETSIZE_MAX));
}

QSize ComptaTable::sizeHint() const
{
    return QSize(int(std::ceil(p4vScaled(m_tableWidth))), tableHeight());
}

double ComptaTable::columnLeft(int column) const
{
    // With columns 100, 150 and 80, column 2 starts at 250 before scaling. An index past the end
    // gives the right edge of the last column.
    double left = 0;
    for (int i = 0; i < column && i < m_columns.size(); ++i)
        left += m_columns[i];
    return p4vScaled(left);
}

int ComptaTable::rowAt(const QPoint &point) const
{
    // The header must be excluded before the division: integer division rounds towards zero, so a
    // point just above the first row would otherwise count as row 0.
    if (m_source.rowCount <= 0 || point.y() < headerHeight() || point.x() < 0 || point.x() >= width())
        return -1;
    // With a header of 40 and rows of 36, y = 111 gives 71 / 36 = 1, the second row. Space below
    // the last row gives -1.
    const int row = (point.y() - headerHeight()) / rowHeight();
    return row < m_source.rowCount ? row : -1;
}

QList<QRectF> ComptaTable::actionBoxes(int row, int count) const
{
    QList<QRectF> boxes;
    if (m_source.actionColumn < 0 || m_source.actionColumn >= m_columns.size() || count <= 0)
        return boxes;
    const double right = columnLeft(m_source.actionColumn) + p4vScaled(m_columns[m_source.actionColumn]);
    const double top = headerHeight() + double(row) * rowHeight() + (rowHeight() - p4vScaled(kActionHeight)) / 2;
    const double w = p4vScaled(kActionWidth);
    const double gap = p4vScaled(kActionGap);
    // The buttons are packed against the column's right edge. At scale 1, two of them take 2 * 32
    // + 8 = 72, so with the edge at 500 they start at 428 and 468.
    const double start = right - count * w - (count - 1) * gap;
    for (int i = 0; i < count; ++i)
        boxes.append(QRectF(start + i * (w + gap), top, w, p4vScaled(kActionHeight)));
    return boxes;
}

QRect ComptaTable::actionRect(int row, int index) const
{
    if (row < 0 || row >= m_source.rowCount || !m_source.actions)
        return {};
    const QList<ComptaRowAction> actions = m_source.actions(row);
    const QList<QRectF> boxes = actionBoxes(row, int(actions.size()));
    if (index < 0 || index >= boxes.size())
        return {};
    // Rounding outwards makes a repaint of this rectangle cover the button's partly filled edge
    // pixels too.
    return boxes[index].toAlignedRect();
}

ComptaTable::Hit ComptaTable::actionAt(const QPoint &point) const
{
    const int row = rowAt(point);
    if (row < 0 || !m_source.actions)
        return {};
    // The list is asked for again on each hit test, and the mouse handlers index a further call's
    // list with the result. The source must therefore return the same actions for a row as long as
    // its data is unchanged.
    const QList<ComptaRowAction> actions = m_source.actions(row);
    const QList<QRectF> boxes = actionBoxes(row, int(actions.size()));
    for (int i = 0; i < boxes.size(); ++i) {
        // Disabled buttons count as hits too, so that their tooltip can still appear; callers
        // check onTap before treating one as active.
        if (boxes[i].contains(point))
            return {row, i};
    }
    return {};
}

void ComptaTable::paintTextCell(QPainter &painter, const QRectF &cell, const QString &text, bool alignRight,
                                const QFont &font, const QColor &color) const
{
    // Left-aligned text keeps 5 px free on its right; right-aligned text is flush.
    const QRectF box = alignRight ? cell : cell.adjusted(0, 0, -p4vScaled(5), 0);
    if (box.width() <= 0)
        return;
    const QFontMetricsF metrics(font);
    QString shown = text;
    // The text is drawn on a single line, so line breaks become spaces before the width is
    // measured and the end elided.
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown = metrics.elidedText(shown, Qt::ElideRight, box.width());
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::TextSingleLine | Qt::AlignVCenter | (alignRight ? Qt::AlignRight : Qt::AlignLeft), shown);
}

void ComptaTable::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const P4VTheme &theme = p4vTheme();
    const QRect exposed = event->rect();
    const double width = p4vScaled(m_tableWidth);
    const int header = headerHeight();
    const int rowH = rowHeight();

    // Header row and its 2 px divider.
    if (exposed.top() < header) {
        const QFont font = p4vFont(13, 400, this);
        // The divider lies inside the header's height, so the text is centred in what remains
        // above it.
        const double textBottom = header - p4vScaled(2);
        for (int column = 0; column < m_source.heads.size() && column < m_columns.size(); ++column) {
            const QRectF cell(columnLeft(column), 0, p4vScaled(m_columns[column]), textBottom);
            paintTextCell(painter, cell, m_source.heads[column].label, m_source.heads[column].alignRight, font,
                          theme.onSurface);
        }
        painter.fillRect(QRectF(0, textBottom, width, p4vScaled(2)), theme.outline);
    }

    const QFont font = p4vFont(14, 400, this);
    const QColor muted = mutedColor();
    // The empty text spans the whole table rather than the first column, and there are no rows
    // left to draw after it.
    if (m_source.rowCount <= 0) {
        const QRectF line(0, header, width, rowH);
        if (line.intersects(exposed))
            paintTextCell(painter, line, m_source.emptyText, false, font, muted);
        return;
    }
    // Only the rows touching the exposed area are painted, which keeps long tables quick to
    // scroll. With a header of 40 and rows of 36, an area from y = 112 to 200 gives rows 2 to 4.
    // The limits keep an exposed header or an area past the end within the list.
    const int first = std::max(0, (exposed.top() - header) / rowH);
    const int last = std::min(m_source.rowCount - 1, (exposed.bottom() - header) / rowH);
    const double dividerHeight = p4vScaled(1);
    for (int row = first; row <= last; ++row) {
        const double top = header + double(row) * rowH;
        for (int column = 0; column < m_source.heads.size() && column < m_columns.size(); ++column) {
            if (column == m_source.actionColumn)
                continue;
            const QRectF cell(columnLeft(column), top, p4vScaled(m_columns[column]), rowH);
            paintTextCell(painter, cell, cellText(row, column), m_source.heads[column].alignRight, font, muted);
        }
        if (m_source.actionColumn >= 0 && m_source.actions) {
            const QList<ComptaRowAction> actions = m_source.actions(row);
            const QList<QRectF> boxes = actionBoxes(row, int(actions.size()));
            for (int i = 0; i < boxes.size(); ++i) {
                const bool enabled = static_cast<bool>(actions[i].onTap);
                // The pressed look needs the same row and the same index, so one button at most is
                // drawn down.
                paintIconAction(painter, boxes[i], actions[i].icon, 15, enabled, enabled && m_pressed == Hit{row, i});
            }
        }
        if (row + 1 < m_source.rowCount)
            painter.fillRect(QRectF(0, top + rowH - dividerHeight, width, dividerHeight), theme.outline);
    }
}

void ComptaTable::mousePressEvent(QMouseEvent *event)
{
    const Hit hit = actionAt(event->position().toPoint());
    // The order of these tests matters: the row must be known to be valid before the action list
    // is indexed. A press elsewhere is ignored and passed on to the parent widget.
    if (event->button() != Qt::LeftButton || hit.row < 0 || !m_source.actions(hit.row)[hit.index].onTap) {
        event->ignore();
        return;
    }
    m_pressed = hit;
    // Repainting just the button avoids drawing the visible rows again for each press.
    update(actionRect(hit.row, hit.index));
    event->accept();
}

void ComptaTable::mouseReleaseEvent(QMouseEvent *event)
{
    // Kept aside because the member is cleared before the callback runs; the release is then
    // compared with this copy.
    const Hit pressed = m_pressed;
    if (pressed.row < 0) {
        event->ignore();
        return;
    }
    m_pressed = {};
    update(actionRect(pressed.row, pressed.index));
    event->accept();
    // Letting go outside the pressed button, or on another one, cancels the tap.
    if (event->button() != Qt::LeftButton || actionAt(event->position().toPoint()) != pressed)
        return;
    // A copy: the tap may rebuild the page holding this table.
    const std::function<void()> onTap = m_source.actions(pressed.row)[pressed.index].onTap;
    // This comes last: once the callback has run, the table may be gone, so none of its members
    // may be used afterwards.
    if (onTap)
        onTap();
}

void ComptaTable::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = actionAt(event->position().toPoint());
    const bool active = hit.row >= 0 && m_source.actions(hit.row)[hit.index].onTap;
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void ComptaTable::leaveEvent(QEvent *event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

bool ComptaTable::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Hit hit = actionAt(help->pos());
        const QString tooltip = hit.row >= 0 ? m_source.actions(hit.row)[hit.index].tooltip : QString();
        // Moving from a button to a plain cell has to take down a tip that is still showing.
        if (tooltip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Passing the button's rectangle makes Qt hide the tip once the cursor leaves that
            // button, even though the whole table is one widget.
            QToolTip::showText(help->globalPos(), p4vPlainToolTip(tooltip), this, actionRect(hit.row, hit.index));
        }
        return true;
    }
    return QWidget::event(event);
}

// ---- ComptaTableCard ---------------------------------------------------------------------------

QScrollArea *comptaSidewaysScroll(QWidget *table, const QString &objectName)
{
    auto *scroll = new QScrollArea();
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    // The table keeps the size it fixed for itself; when that is wider than the viewport, the
    // horizontal bar appears.
    scroll->setWidgetResizable(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The scroll area takes ownership of the table.
    scroll->setWidget(table);
    // The scroll area fills its widget's background; the rows lie on the card.
    table->setAutoFillBackground(false);
    return scroll;
}

ComptaTableCard::ComptaTableCard(const QString &title, ComptaTable *table, QList<double> baseWidths,
                                 double trailingMinimumWidth, QWidget *parent)
    : P4VCard(nullptr, parent), m_table(table), m_baseWidths(std::move(baseWidths)),
      m_trailingMinimum(trailingMinimumWidth)
{
    auto *content = new QWidget();
    QVBoxLayout *column = comptaTitledColumn(content, title);
    m_scroll = comptaSidewaysScroll(m_table, QStringLiteral("comptaTableScroll"));
    column->addWidget(m_scroll);
    // Beside a taller card the table stays under its title.
    column->addStretch(1);
    setChild(content);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A first fit gives the table and the scroll area their sizes before any resize event arrives.
    fit();
}

void ComptaTableCard::resizeEvent(QResizeEvent *event)
{
    P4VCard::resizeEvent(event);
    fit();
}

void ComptaTableCard::fit()
{
    const double boxWidth = p4vLogical(cardRect().width());
    const bool phone = p4vIsPhone(this);
    // Setting the heights below can resize the card again, at the same width; returning here ends
    // that round trip.
    if (boxWidth == m_fittedWidth && m_table->columnWidths().size() == m_baseWidths.size())
        return;
    m_fittedWidth = boxWidth;
    // The padding is taken off on both sides: a card box of 424 leaves 400 for the table.
    const ComptaTableWidths widths
        = scaledTableWidths(m_baseWidths, phone, std::max(0.0, boxWidth - 2 * kCardPadding), m_trailingMinimum);
    m_table->setColumnWidths(widths.columns, widths.width);
    // The block is as tall as the table, and the scroll bar's height more when it scrolls sideways.
    const int viewport = int(std::floor(p4vScaled(std::max(0.0, boxWidth - 2 * kCardPadding))));
    // The table's width is rounded up and the viewport's down, so equal widths can differ by a
    // pixel: 400.5 gives 401 against 400. The tolerance keeps that from being taken for sideways
    // scrolling.
    const bool sideways = m_table->width() > viewport + 1;
    const int bar = sideways ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_scroll->setFixedHeight(m_table->height() + bar);
}

// ---- ComptaCardGrid ----------------------------------------------------------------------------

namespace {

// Absent cards may be passed as null; dropping them here leaves no hole in the grid.
QList<QWidget *> presentCards(const QList<QWidget *> &cards)
{
    QList<QWidget *> present;
    for (QWidget *card : cards) {
        if (card)
            present.append(card);
    }
    return present;
}

} // namespace

ComptaCardGrid::ComptaCardGrid(const QList<QWidget *> &cards, int wideColumns, int narrowColumns, QWidget *parent)
    : QWidget(parent), m_grid(new QGridLayout(this)), m_cards(presentCards(cards))
{
    // The column counts are limited to the cards present, so a lone card in a two-column grid
    // fills the whole width. At least 1 is kept because clamp needs a valid range and arrange
    // divides by the column count.
    const int count = std::max<int>(1, int(m_cards.size()));
    m_wide = std::clamp(wideColumns, 1, count);
    m_narrow = std::clamp(narrowColumns, 1, count);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(DashboardPageBody::cardSpacing(Qt::Horizontal));
    m_grid->setVerticalSpacing(DashboardPageBody::cardSpacing(Qt::Vertical));
    for (QWidget *card : m_cards) {
        QSizePolicy policy = card->sizePolicy();
        // With their own widths ignored, the cards share the columns equally by stretch, whatever
        // their content.
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        policy.setVerticalPolicy(QSizePolicy::Preferred);
        card->setSizePolicy(policy);
    }
    // The real width is not known yet, so the grid starts narrow and the resize event widens it if
    // there is room.
    arrange(m_narrow);
}

void ComptaCardGrid::arrange(int columns)
{
    if (columns == m_columns)
        return;
    // This takes the cards out of the layout but leaves them children of the grid, ready to be
    // placed again.
    for (QWidget *card : m_cards)
        m_grid->removeWidget(card);
    // Columns no longer used must get their stretch back to 0; otherwise an empty second column
    // would keep half the width after a change to one.
    for (int column = 0; column < std::max(m_wide, m_narrow); ++column)
        m_grid->setColumnStretch(column, column < columns ? 1 : 0);
    m_columns = columns;
    // Cards fill row by row: three cards in two columns land at (0,0), (0,1) and (1,0).
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], int(i / columns), int(i % columns));
}

void ComptaCardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The block's width is the span of the cards' boxes, their shadow room aside.
    const QMarginsF room = p4vCardShadowRoom();
    // If the shadow took 8 on each side, a grid 784 wide would span 768 and still use the narrow
    // arrangement.
    const double span = p4vLogical(width()) - room.left() - room.right();
    arrange(comptaBlockLayout(span).sideBySide ? m_wide : m_narrow);
}

// ---- ComptaCardPair ----------------------------------------------------------------------------

ComptaCardPair::ComptaCardPair(QWidget *first, QWidget *second, QWidget *parent)
    : ComptaCardGrid({first, second}, 2, 1, parent)
{
}
