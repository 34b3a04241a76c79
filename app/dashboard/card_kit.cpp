/*
 * Supplies the self-painted texts and buttons, the row grid, the card shells and the tap areas
 * that the dashboard's cards are built from. Sizes and fonts are worked out from the display
 * scale, the current theme and the widget itself at measuring or painting time, so measuring and
 * painting must go through the same helpers to agree. The grid works in slots, meaning the visible
 * card edges: a helper adds the card's shadow room around a slot when placing a widget and takes
 * it off again when measuring. Rows are measured first for their natural height, then placed from
 * the same figures, and placement runs again on resize and on layout requests from the cells.
 * Widgets returned by the factory functions have no parent yet, so the caller must give them one.
 */
#include "dashboard/card_kit.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/asset_images.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/kit_paint.h"
#include "core/network_image.h"
#include "core/theme.h"

namespace {

// Gap between cells and between rows before display scaling; it goes through p4vScaled wherever it
// is used.
constexpr double kGap = 8;

// One wrapped line as a range in the source string, so the painter can cut it out or go on past
// its end when eliding.
struct TextLine {
    int start = 0;
    int length = 0;
};

// Wraps the text with QTextLayout and returns the line ranges. Both the height calculation and the
// painter use it, so the number of lines reserved matches the number drawn for the same font and
// width.
QList<TextLine> breakLines(const QString &text, const QFont &font, double width)
{
    QList<TextLine> lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where possible, and inside a word only when that word alone is wider
    // than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A widget not laid out yet can have a width of 0; at least 1 px keeps the line width
        // positive.
        line.setLineWidth(std::max(1.0, width));
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    // Callers can count on at least one entry, so empty text still takes the height of one line.
    if (lines.isEmpty())
        lines.append({0, 0});
    return lines;
}

// Space a card needs around its visible edge for its shadow, in scaled pixels. Widgets that are
// not cards get zero margins.
QMarginsF cardRoom(const QWidget *widget)
{
    if (qobject_cast<const P4VCard *>(widget)) {
        const QMarginsF room = p4vCardShadowRoom();
        return {p4vScaled(room.left()), p4vScaled(room.top()), p4vScaled(room.right()), p4vScaled(room.bottom())};
    }
    // A tap area adds no margins of its own, so a card wrapped in one is treated just like a bare
    // card.
    if (const auto *tap = qobject_cast<const DashboardTapArea *>(widget))
        return cardRoom(tap->child());
    return {};
}

// Height a widget wants at the given width. A negative heightForWidth means it has no answer, so
// the size hint is used; either way the result is not below the minimum hint.
int naturalHeightAt(const QWidget *widget, int width)
{
    if (widget->hasHeightForWidth()) {
        const int h = widget->heightForWidth(width);
        if (h >= 0)
            return std::max(h, widget->minimumSizeHint().height());
    }
    return std::max(widget->sizeHint().height(), widget->minimumSizeHint().height());
}

} // namespace

DashboardSizeClass dashboardSizeClass(const QWidget *context)
{
    return dashboardSizeClassFor(p4vUsesTabletStats(context), dashboardUsesPhoneFontSizes(context));
}

// Desktop controls count as phone here, so font sizes do not follow from the window being small
// alone.
bool dashboardUsesPhoneFontSizes(const QWidget *context)
{
    return p4vIsPhone(context) || p4vUsesDesktopControls(context);
}

// ---- DashboardText ---------------------------------------------------------------------------

DashboardText::DashboardText(const QString &text, Style style, QWidget *parent) : QLabel(parent), m_style(style)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setAttribute(Qt::WA_TranslucentBackground);
    applyPolicy();
    // A repaint is enough on a theme change: the colour is read from the theme at each paint, and
    // the text's measurements do not depend on it.
    p4vOnThemeChanged(this, [this] { update(); });
}

void DashboardText::applyPolicy()
{
    // A box layout holds a Fixed item at its hint: wrapped text must be free to take its height.
    QSizePolicy policy(sizePolicy().horizontalPolicy(), hasHeightForWidth() ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(hasHeightForWidth());
    setSizePolicy(policy);
}

void DashboardText::setStyle(const Style &style)
{
    m_style = style;
    applyPolicy();
    restyle();
}

QColor DashboardText::textColor() const
{
    const P4VTheme &theme = p4vTheme();
    switch (m_style.tone) {
    case Tone::onSurface:
        return theme.onSurface;
    case Tone::onSurfaceVariant:
        return theme.onSurfaceVariant;
    // The custom tone leaves the switch and takes the colour stored in the style, which does not
    // follow the theme.
    case Tone::custom:
        break;
    }
    return m_style.color;
}

// Builds the font anew on each call because the scaling depends on this widget's place in the
// tree. A style with a reduction uses the desktop text scaler, otherwise the font is scaled for
// this widget.
QFont DashboardText::textFont() const
{
    QFont font = m_style.reduction ? p4vFontWith(desktopTextScaler(this, *m_style.reduction), m_style.size, m_style.weight)
                                   : p4vFont(m_style.size, m_style.weight, this);
    if (m_style.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, p4vScaled(m_style.letterSpacing));
    return font;
}

// Counts all wrapped lines, including those that maxLines would hide; heightForWidth applies the
// limit.
int DashboardText::lineCount(double width) const
{
    return int(breakLines(text(), textFont(), width).size());
}

// Asks for the whole text on a single line. The width is rounded up with 1 px to spare, so
// rounding does not cause a wrap or an ellipsis at the hinted size.
QSize DashboardText::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 1, int(std::ceil(metrics.lineSpacing()))};
}

// The zero width lets a layout squeeze the text, which then wraps, shrinks or is elided, while one
// line of height is kept.
QSize DashboardText::minimumSizeHint() const
{
    return {0, int(std::ceil(QFontMetricsF(textFont()).lineSpacing()))};
}

int DashboardText::heightForWidth(int width) const
{
    int lines = lineCount(width);
    // A maxLines of 0 means no limit. With 5 wrapped lines and a limit of 2, the height is that of
    // 2 lines.
    if (m_style.maxLines > 0)
        lines = std::min(lines, m_style.maxLines);
    return int(std::ceil(std::max(1, lines) * QFontMetricsF(textFont()).lineSpacing()));
}

void DashboardText::restyle()
{
    updateGeometry();
    update();
}

void DashboardText::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A new parent can change the font scaling, so the layout has to ask for the size again.
    if (event->type() == QEvent::ParentChange)
        restyle();
}

bool DashboardText::event(QEvent *event)
{
    if (event->type() == QEvent::Polish)
        restyle();
    return QLabel::event(event);
}

void DashboardText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = textFont();
    painter.setPen(textColor());
    const Qt::Alignment horizontal = m_style.alignment & Qt::AlignHorizontal_Mask;
    // Single-line path: the text is centred vertically whatever the style's vertical alignment,
    // and is either shrunk or elided, not both.
    if (m_style.fitDown || m_style.maxLines == 1) {
        QFontMetricsF metrics(font);
        const double natural = metrics.horizontalAdvance(text());
        if (m_style.fitDown && natural > width() && natural > 0) {
            // Shrinks in proportion and rounds down so the text fits: a 20 px font whose text
            // measures 200 px in a 150 px widget becomes 15 px. The size stays at 1 px or more,
            // since Qt rejects a pixel size of 0.
            font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * width() / natural))));
            metrics = QFontMetricsF(font);
        }
        painter.setFont(font);
        const QString shown = m_style.fitDown ? text() : metrics.elidedText(text(), Qt::ElideRight, width());
        painter.drawText(QRectF(rect()), int(horizontal | Qt::AlignVCenter), shown);
        return;
    }
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QList<TextLine> lines = breakLines(text(), font, width());
    const int shown = m_style.maxLines > 0 ? std::min<int>(int(lines.size()), m_style.maxLines) : int(lines.size());
    const double lineHeight = metrics.lineSpacing();
    double top = 0;
    // Vertical placement uses the lines actually shown, not all wrapped lines. Without a centre or
    // bottom flag the text starts at the top.
    if (m_style.alignment & Qt::AlignVCenter)
        top = (height() - shown * lineHeight) / 2;
    else if (m_style.alignment & Qt::AlignBottom)
        top = height() - shown * lineHeight;
    for (int i = 0; i < shown; ++i) {
        QString line = text().mid(lines[i].start, lines[i].length);
        // The last visible line is elided from its start to the end of the whole text, not just
        // its own range. Its own range already fits the width, so eliding that alone would show no
        // ellipsis and hide that text was cut.
        if (i == shown - 1 && shown < lines.size())
            line = metrics.elidedText(text().mid(lines[i].start), Qt::ElideRight, width());
        // Trimming drops the space left at a wrap point, which would otherwise shift centred or
        // right-aligned lines.
        painter.drawText(QRectF(0, top + i * lineHeight, width(), lineHeight), int(horizontal | Qt::AlignVCenter),
                         line.trimmed());
    }
}

// ---- DashboardButton -------------------------------------------------------------------------

DashboardButton::DashboardButton(const QString &label, std::optional<P4VGlyph> icon, Look look, std::function<void()> onTap,
                                 QWidget *parent)
    : P4VPaintedButton(parent), m_label(label), m_icon(std::move(icon)), m_look(look)
{
    setText(label);
    setAccessibleName(label);
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The label is kept in m_label for painting and also handed to the base button and the accessible
// name; all three must change together.
void DashboardButton::setLabel(const QString &label)
{
    m_label = label;
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

QColor DashboardButton::foreground() const
{
    return m_look.foreground.isValid() ? m_look.foreground : p4vTheme().onSurface;
}

QFont DashboardButton::labelFont() const
{
    return p4vFont(m_look.fontSize, m_look.fontWeight, this);
}

// At scale 1, a padding of 16, a 20 px icon, a gap of 8 and a 60 px label give 32 + 60 + 28 = 120
// px. The gap counts only when there is both an icon and a label; a circle is a square of the
// minimum height.
QSize DashboardButton::sizeHint() const
{
    const int height = int(std::lround(p4vScaled(m_look.minHeight)));
    if (m_look.circle)
        return {height, height};
    double width = p4vScaled(2 * m_look.paddingHorizontal) + QFontMetricsF(labelFont()).horizontalAdvance(m_label);
    if (m_icon)
        width += p4vScaled(m_look.iconSize + (m_label.isEmpty() ? 0 : m_look.iconGap));
    return {int(std::ceil(width)), height};
}

// Leaves the label out, so a narrow layout may shrink the button to padding and icon; the painter
// then elides the label.
QSize DashboardButton::minimumSizeHint() const
{
    const int height = int(std::lround(p4vScaled(m_look.minHeight)));
    if (m_look.circle)
        return {height, height};
    return {int(std::ceil(p4vScaled(2 * m_look.paddingHorizontal + (m_icon ? m_look.iconSize : 0)))), height};
}

void DashboardButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fg = foreground();
    QColor border = m_look.border.isValid() ? m_look.border : p4vTheme().outline;
    if (!isEnabled()) {
        fg = p4vWithOpacity(fg, 0.38);
        // Only a visible border is dimmed, so a look with a transparent border stays without one
        // when disabled.
        if (border.alpha() > 0)
            border = p4vWithOpacity(border, 0.12);
    }
    QPainterPath shape;
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_look.circle)
        shape.addEllipse(box);
    else
        shape.addRoundedRect(box, p4vScaled(m_look.radius), p4vScaled(m_look.radius));
    if (m_look.background.isValid())
        painter.fillPath(shape, m_look.background);
    // The pressed tint goes over the background but under the border, icon and label.
    if (isDown())
        painter.fillPath(shape, p4vWithOpacity(fg, 0.12));
    if (border.alpha() > 0)
        painter.strokePath(shape, QPen(border, 1));

    const double leadSize = p4vScaled(isBusy() ? m_look.ringSize : m_look.iconSize);
    // While busy the spinner takes the icon's place, and a button without an icon gets one too.
    // The size hint does not count it, so its room comes out of the label's.
    const bool withLead = isBusy() || m_icon.has_value();
    // Muted wins over an explicit icon colour, and the label's colour is the fallback.
    QColor iconColor = m_look.mutedIcon ? p4vTheme().onSurfaceVariant : m_look.iconColor.isValid() ? m_look.iconColor : fg;
    if (!isEnabled())
        iconColor = p4vWithOpacity(iconColor, 0.38);
    const auto paintLead = [&](const QRectF &leadBox) {
        if (isBusy())
            p4vPaintSpinner(painter, leadBox, iconColor, p4vScaled(m_look.ringStroke), spinnerPhase());
        else if (m_icon) {
            // The icon is resolved at its unscaled size, and the size that comes back is scaled
            // for drawing.
            const P4VIconDraw draw = p4vResolveIcon(*m_icon, m_look.iconSize, false, false, true);
            p4vPaintIcon(painter, leadBox, draw.glyph, p4vScaled(draw.size), iconColor);
        }
    };
    if (m_look.circle || m_label.isEmpty()) {
        paintLead(QRectF((width() - leadSize) / 2, (height() - leadSize) / 2, leadSize, leadSize));
        return;
    }
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double padding = p4vScaled(m_look.paddingHorizontal);
    const double gap = withLead ? p4vScaled(m_look.iconGap) : 0;
    const double leadWidth = withLead ? leadSize : 0;
    // Room left for the label: a 100 px button with padding 10, a 20 px icon and a gap of 8 leaves
    // 52 px. It does not go below 0 on very narrow buttons.
    const double room = std::max(0.0, width() - 2 * padding - leadWidth - gap);
    const QString shown = metrics.elidedText(m_label, Qt::ElideRight, room);
    const double content = leadWidth + gap + metrics.horizontalAdvance(shown);
    // Centres icon, gap and label as one group, but not closer to the edge than the padding. In
    // that 100 px button a 40 px label makes a group of 68 px, which starts at 16.
    double x = m_look.alignStart ? padding : std::max(padding, (width() - content) / 2);
    painter.setFont(font);
    painter.setPen(fg);
    if (!m_look.trailingIcon && withLead) {
        paintLead(QRectF(x, (height() - leadSize) / 2, leadSize, leadSize));
        x += leadSize + gap;
    }
    const double textWidth = metrics.horizontalAdvance(shown);
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (m_look.trailingIcon && withLead)
        paintLead(QRectF(x + textWidth + gap, (height() - leadSize) / 2, leadSize, leadSize));
}

// ---- DashboardRows ---------------------------------------------------------------------------

int dashboardSlotHeight(const QWidget *widget, double slotWidth)
{
    const QMarginsF room = cardRoom(widget);
    const int width = int(std::lround(slotWidth + room.left() + room.right()));
    return std::max(0, int(std::lround(naturalHeightAt(widget, width) - room.top() - room.bottom())));
}

// Counterpart of dashboardSlotHeight: grows the slot by the same shadow room, so the card's
// visible edge lands on the slot and the shadow spills into the gaps.
void dashboardPlaceInSlot(QWidget *widget, const QRectF &slot)
{
    const QMarginsF room = cardRoom(widget);
    const QRectF box = slot.adjusted(-room.left(), -room.top(), room.right(), room.bottom());
    widget->setGeometry(QRect(int(std::lround(box.x())), int(std::lround(box.y())), int(std::lround(box.width())),
                              int(std::lround(box.height()))));
}

DashboardRows::DashboardRows(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void DashboardRows::addRow(const QList<QWidget *> &cells, int columns, bool stretch)
{
    Row row;
    // The column count is raised to the number of cells, so cells cannot run past the row, and to
    // at least 1, since it is used as a divisor. Fewer cells than columns leave empty columns at
    // the end.
    row.columns = std::max<int>({1, columns, int(cells.size())});
    row.stretch = stretch;
    for (QWidget *cell : cells) {
        cell->setParent(this);
        // Qt hides a widget when its parent changes, so it must be shown again.
        cell->show();
        row.cells.append(cell);
    }
    m_rows.append(row);
    updateGeometry();
    place();
}

void DashboardRows::setFillLastRow(bool fill)
{
    m_fillLastRow = fill;
    place();
}

int DashboardRows::naturalHeight(int width) const
{
    const double gap = p4vScaled(kGap);
    double total = 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        const Row &row = m_rows[r];
        // Cell width after the gaps: 316 px with 3 columns and 8 px gaps gives (316 - 16) / 3 =
        // 100 px.
        const double cell = std::max(0.0, (width - gap * (row.columns - 1)) / row.columns);
        int tallest = 0;
        for (const QPointer<QWidget> &widget : row.cells) {
            // Cells are held as QPointer, so one deleted elsewhere turns null and is skipped; its
            // column stays empty.
            if (widget)
                tallest = std::max(tallest, dashboardSlotHeight(widget, cell));
        }
        // Gaps go between rows only: rows of 100 and 80 px with an 8 px gap need 188 px.
        total += tallest + (r > 0 ? gap : 0);
    }
    return int(std::ceil(total));
}

QSize DashboardRows::sizeHint() const
{
    // Before the first layout there is no width to measure at, so a scaled 360 px stands in.
    const int width = this->width() > 0 ? this->width() : int(p4vScaled(360));
    return {width, naturalHeight(width)};
}

QSize DashboardRows::minimumSizeHint() const
{
    return {0, 0};
}

void DashboardRows::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool DashboardRows::event(QEvent *event)
{
    // The grid has no QLayout, so a cell whose hint changes sends its layout request here; the
    // grid must tell its own parent and place the cells again itself.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

// Repeats the row arithmetic of naturalHeight to set the cells' geometry. The two must stay in
// step, or the spare height below comes out wrong.
void DashboardRows::place()
{
    const double gap = p4vScaled(kGap);
    const int w = width();
    // Height beyond the natural one, given to the last row: 250 px for rows that need 188 leaves
    // 62. A grid that is too short gets 0, and its rows keep their natural height.
    const double spare = m_fillLastRow ? std::max(0, height() - naturalHeight(w)) : 0.0;
    double y = 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        const Row &row = m_rows[r];
        const double cell = std::max(0.0, (w - gap * (row.columns - 1)) / row.columns);
        int tallest = 0;
        for (const QPointer<QWidget> &widget : row.cells) {
            if (widget)
                tallest = std::max(tallest, dashboardSlotHeight(widget, cell));
        }
        const bool expanded = m_fillLastRow && r == m_rows.size() - 1;
        const double rowHeight = tallest + (expanded ? spare : 0.0);
        for (int i = 0; i < row.cells.size(); ++i) {
            QWidget *widget = row.cells[i];
            if (!widget)
                continue;
            // In a stretched or expanded row the cells share the row's height; otherwise each
            // keeps its own height and sits at the top of the row.
            const double h = row.stretch || expanded ? rowHeight : dashboardSlotHeight(widget, cell);
            dashboardPlaceInSlot(widget, QRectF(i * (cell + gap), y, cell, h));
        }
        y += rowHeight + gap;
    }
}

// ---- Card shell and grid ---------------------------------------------------------------------

P4VCard *dashboardCardShell(QWidget *child, const QWidget *context, const QMarginsF &padding, bool statistics)
{
    auto *inner = new QWidget();
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(p4vScaledMargins(padding.left(), padding.top(), padding.right(), padding.bottom()));
    layout->setSpacing(0);
    layout->addWidget(child);
    if (statistics)
        desktopTextReduction(inner, 1);
    auto *card = new P4VCard(inner);
    card->setRadius(dashboardCardRadius(dashboardSizeClass(context)));
    return card;
}

DashboardRows *dashboardCardGrid(const QList<QWidget *> &children, bool stretch, int columns, bool fillLastRow)
{
    auto *grid = new DashboardRows();
    // At least 1 column, since a step of 0 would keep the loop below from ending.
    const int perRow = std::max(1, columns);
    for (int start = 0; start < children.size(); start += perRow)
        grid->addRow(children.mid(start, perRow), perRow, stretch);
    grid->setFillLastRow(fillLastRow);
    return grid;
}

// ---- Sales title -----------------------------------------------------------------------------

DashboardSalesTitle::DashboardSalesTitle(const QString &title, QWidget *trailing, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    // The bottom margin holds the 2 px rule drawn in paintEvent plus 8 px of space above it.
    layout->setContentsMargins(0, 0, 0, p4vScaledPx(8 + 2));
    layout->setSpacing(0);
    DashboardText::Style style;
    style.size = 22;
    style.weight = 500;
    m_title = new DashboardText(title, style, this);
    layout->addWidget(m_title, 1);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    p4vOnThemeChanged(this, [this] { update(); });
}

QString DashboardSalesTitle::title() const
{
    return m_title->text();
}

void DashboardSalesTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double rule = p4vScaled(2);
    painter.fillRect(QRectF(0, height() - rule, width(), rule), p4vTheme().outline);
}

// ---- Tap area --------------------------------------------------------------------------------

namespace {
// Translucent tint laid over a pressed tap area's content. It starts hidden and lets mouse events
// through, so the release still reaches the tap area.
class TapHighlight : public QWidget {
public:
    TapHighlight(double radius, QWidget *parent) : QWidget(parent), m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vWithOpacity(p4vTheme().onSurface, 0.08));
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(m_radius), p4vScaled(m_radius));
    }

private:
    double m_radius;
};
} // namespace

DashboardTapArea::DashboardTapArea(QWidget *child, double radius, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_child(child), m_onTap(std::move(onTap)), m_radius(radius)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    m_highlight = new TapHighlight(radius, this);
    setCursor(Qt::PointingHandCursor);
}

void DashboardTapArea::tap()
{
    if (m_onTap) {
        const auto onTap = m_onTap; // the page may be rebuilt by the tap
        onTap();
    }
}

void DashboardTapArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    // Raised on each press so that the tint lies above the child.
    m_highlight->raise();
    m_highlight->show();
}

void DashboardTapArea::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    m_highlight->hide();
    // Counts as a tap only if the left button went down here and came up inside the area; dragging
    // out cancels it. The call comes last, after the state is reset, because the callback may
    // delete this widget.
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void DashboardTapArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QRect box = rect();
    // For a card the tint covers the visible card only, not its shadow room. The layout has no
    // margins, so the child starts at the origin and the card's own coordinates fit here too.
    if (const auto *card = qobject_cast<const P4VCard *>(m_child))
        box = card->cardRect().toRect();
    m_highlight->setGeometry(box);
}

namespace {

// Square logo on a rounded backdrop. Its size is scaled once, on construction.
class DashboardLogoTile : public QWidget {
public:
    DashboardLogoTile(QString asset, double size) : m_asset(std::move(asset))
    {
        setFixedSize(p4vScaledPx(size), p4vScaledPx(size));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), p4vScaled(6), p4vScaled(6));
        painter.fillPath(shape, QColor::fromRgba(kDashboardLogoBackdrop));
        const QImage image = p4vAssetImage(m_asset);
        // The backdrop is painted first, so a missing image leaves a plain tile, and a logo that
        // is not square has the backdrop at its sides. The clip keeps the image inside the rounded
        // corners.
        if (!image.isNull()) {
            painter.setClipPath(shape);
            p4vPaintImage(painter, QRectF(rect()), image, P4VImageFit::contain);
        }
    }

private:
    QString m_asset;
};

} // namespace

DashboardText *dashboardMutedText(const QString &text, double size)
{
    DashboardText::Style style;
    style.size = size;
    // Setting a tone rather than a fixed colour lets the text follow theme changes.
    style.tone = DashboardText::Tone::onSurfaceVariant;
    return new DashboardText(text, style);
}

QWidget *dashboardLogoTile(const QString &asset, double size)
{
    return new DashboardLogoTile(asset, size);
}
