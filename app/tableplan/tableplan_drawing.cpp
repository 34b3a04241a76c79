/*
 * Draws the tables of a restaurant plan and the widgets around them: zone buttons, order badges,
 * payment dots and the boards that hold the tables. Sizes come in plan units and become window
 * pixels through zoom(), which joins the board's scale with the display scale. A board asks its
 * tile builder for one widget per table, then places it; placeTable() derives the widget's
 * geometry, its mask and the rectangle that painting and hit tests share. One base view paints a
 * table from its stored data, and the preview and live subclasses add input by calling back
 * through stored functions. A fitted board must set a view's new scale before placing it again,
 * because the placement uses that scale for the badge's room.
 */
#include "tableplan/tableplan_drawing.h"

#include <algorithm>
#include <cmath>

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/page_title.h"
#include "core/progress_ring.h"
#include "core/readers.h"
#include "core/spinner_phase.h"
#include "core/theme.h"

namespace {

constexpr char32_t kCoversIcon = 0xE06D;
// In plan units, like the row height and radius below; painting multiplies them by the zoom. An
// upright table 100 high splits into 38 for the number, 28 for the covers row and 34 for the
// status strip.
constexpr double kStripHeight = 34;
constexpr double kCoversRowHeight = 28;
constexpr double kFrameRadius = 8;

const P4VTheme &drawingTheme(const QWidget *widget)
{
    // Dialogs are drawn in the light theme whatever the application's mode.
    return P4VDialogRoute::of(widget) ? p4vThemeController().lightTheme() : p4vTheme();
}

bool rotatedSideways(const P4VTablePlanTable &table)
{
    // An exact comparison: 90 and 270 select the one-line layout in paintContent(), any other
    // value the upright one, so the angle is expected in whole quarter turns from 0 to 270.
    return table.rotationDeg == 90 || table.rotationDeg == 270;
}

QColor mix(const QColor &from, const QColor &to, double t)
{
    // Blends channel by channel, alpha included: 0 gives from, 1 gives to, and a channel going
    // from 0.2 to 0.6 is 0.4 halfway.
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    QColor out;
    out.setRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()), lerp(from.blueF(), to.blueF()),
                lerp(from.alphaF(), to.alphaF()));
    return out;
}

// The text at most in two lines of width, the second cut with an ellipsis.
QStringList twoLines(const QString &text, const QFont &font, double width)
{
    QStringList lines;
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Must come before textStart() and textLength() are used below: the width decides how much
        // text the line takes.
        line.setLineWidth(width);
        // One line is already stored, so this is the second. Everything from its start is handed
        // to the elider, not just what this line holds; the ellipsis then appears exactly when the
        // rest is too long, and the loop ends at two lines.
        if (lines.size() == 1) {
            lines << metrics.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Ease-in-out of the strip's colour change.
const QEasingCurve &easeInOut()
{
    // Built on first use and shared by all tables after that. The last point, (1, 1), ends the
    // curve at full progress, so the blend lands on the target colour.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

} // namespace

P4VTablePlanColors tablePlanColorsFor(const QWidget *widget)
{
    // The theme depends on where the widget sits, so the colours are looked up when needed and not
    // stored: the same view is light inside a dialog and follows the application elsewhere.
    const P4VTheme &theme = drawingTheme(widget);
    return p4vTablePlanColors(theme.isDark(), theme.surface, theme.onSurface, theme.onSurfaceVariant);
}

QWidget *tablePlanLoadingView(const QColor &color, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    auto *ring = new P4VProgressRing(26, 2.5, box);
    // An invalid colour means no choice by the caller, and the ring then keeps its own.
    if (color.isValid())
        ring->setColor(color);
    layout->addWidget(ring, 0, Qt::AlignCenter);
    return box;
}

// ---- Zone buttons -----------------------------------------------------------------------------

P4VTablePlanZoneButtonStyle tablePlanZoneButtonStyle(const P4VTheme &theme, bool selected, bool compact)
{
    P4VTablePlanZoneButtonStyle style;
    // The selected zone is inverted: the text colour becomes the fill and the surface colour the
    // text. The other zones have no fill, so the card shows through.
    style.background = selected ? theme.onSurface : QColor(Qt::transparent);
    style.foreground = selected ? theme.surface : theme.onSurface;
    // Scales the alpha the colour already has instead of replacing it: a text colour at 0.8
    // becomes 0.48 when disabled, not 0.6.
    style.disabledForeground = p4vWithOpacity(style.foreground, 0.6 * style.foreground.alphaF());
    style.border = theme.divider;
    style.focusedBorder = theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
    // Before display scaling, which sizeHint() applies.
    style.minHeight = compact ? 32 : 36;
    return style;
}

TablePlanZoneButton::TablePlanZoneButton(const P4VTablePlanZone &zone, bool selected, bool compact, QWidget *parent)
    : QAbstractButton(parent), m_zoneId(zone.id), m_compact(compact)
{
    setText(zone.name);
    setCheckable(true);
    // The checked state is the one record of the selection in this button; style() reads it for
    // the colours at each paint.
    setChecked(selected);
    setAccessibleName(zone.name);
    setToolTip(p4vPlainToolTip(zone.name));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not focus it, so the focus border appears for
    // keyboard use and not after a mouse click.
    setFocusPolicy(Qt::TabFocus);
}

P4VTablePlanZoneButtonStyle TablePlanZoneButton::style() const
{
    return tablePlanZoneButtonStyle(drawingTheme(this), isChecked(), m_compact);
}

QSize TablePlanZoneButton::sizeHint() const
{
    const P4VTablePlanZoneButtonStyle s = style();
    const QFontMetricsF metrics(p4vFont(s.fontSize, s.fontWeight, this));
    // The same cap of 180 is used in paintEvent(), where a longer name is cut with an ellipsis.
    // Changing one without the other leaves empty room or cuts names too early.
    const double textWidth = std::min(metrics.horizontalAdvance(text()), p4vScaled(180));
    const double height = std::max(p4vScaled(s.minHeight), metrics.height() + p4vScaled(8));
    // The border's half pixel on each side stays clear of the text.
    return {int(std::ceil(textWidth + 2 * p4vScaled(s.paddingHorizontal) + 2)), int(std::ceil(height))};
}

void TablePlanZoneButton::paintEvent(QPaintEvent *)
{
    const P4VTablePlanZoneButtonStyle s = style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = p4vScaled(s.radius);
    // Moved in by half a pixel so that the 1 px border falls on whole pixels and is not cut at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(s.background);
    painter.setPen(QPen(hasFocus() ? s.focusedBorder : s.border, 1));
    painter.drawRoundedRect(box, radius, radius);
    const QFont font = p4vFont(s.fontSize, s.fontWeight, this);
    painter.setFont(font);
    painter.setPen(isEnabled() ? s.foreground : s.disabledForeground);
    const QRectF textBox = box.adjusted(p4vScaled(s.paddingHorizontal), 0, -p4vScaled(s.paddingHorizontal), 0);
    painter.drawText(textBox, Qt::AlignCenter,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, std::min(textBox.width(), p4vScaled(180))));
}

namespace {

// A sideways scroller that also turns the wheel into sideways motion.
class SidewaysScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // With nothing hidden sideways the event is refused, so an outer scroller can use it and
        // the page still moves when the pointer is over the buttons.
        QScrollBar *bar = horizontalScrollBar();
        if (bar->maximum() <= 0) {
            event->ignore();
            return;
        }
        const QPoint delta = event->angleDelta();
        // A sideways delta wins over a vertical one. Subtracting makes a turn away from the user,
        // which is positive, go back towards the first zone: a delta of 120 moves the row by 120
        // pixels, and the bar clamps the value at its ends.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
        event->accept();
    }
};

} // namespace

TablePlanZoneButtons::TablePlanZoneButtons(const QList<P4VTablePlanZone> &zones, std::int64_t selectedZoneId,
                                           std::function<void(std::int64_t zoneId)> onSelect, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new SidewaysScroll(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its natural width and overflows the viewport, which is what makes it scroll. A
    // resizable row would be fitted to the viewport instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_row = new QWidget();
    m_row->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const P4VTablePlanZone &zone : zones) {
        auto *button = new TablePlanZoneButton(zone, zone.id == selectedZoneId, true, m_row);
        // Without a handler the buttons stay visible but disabled, so the row can serve as a plain
        // display of the zones.
        button->setEnabled(static_cast<bool>(onSelect));
        // The id is copied for the lambda, which outlives both the loop variable and the caller's
        // list.
        const std::int64_t id = zone.id;
        if (onSelect)
            connect(button, &QAbstractButton::clicked, this, [onSelect, id] { onSelect(id); });
        row->addWidget(button);
        // The layout's own spacing is 0, so these are the only gaps. One also follows the last
        // button and counts in the row's width.
        row->addSpacing(p4vScaledPx(6));
        m_buttons.append(button);
    }
    // The row does not follow the viewport's size, so it must take its size from its buttons
    // before it is handed over.
    m_row->adjustSize();
    m_scroll->setWidget(m_row);
    // The scroll area fills its widget's background; the row stays on the card.
    m_row->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TablePlanZoneButtons::setCentered(bool centered)
{
    // The alignment shows only while the row is narrower than the viewport; a longer row fills it
    // and scrolls either way.
    m_scroll->setAlignment((centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
}

QSize TablePlanZoneButtons::sizeHint() const
{
    return m_row->sizeHint();
}

QSize TablePlanZoneButtons::minimumSizeHint() const
{
    // A minimum width of 0 lets the parent shrink below the full row, which then scrolls; the
    // sizeHint() width would force the card to be as wide as all the zones together. The height is
    // never given up.
    return {0, m_row->sizeHint().height()};
}

TablePlanZoneButtons *p4vReplaceTablePlanZoneButtons(QWidget *host, const QList<P4VTablePlanZone> &zones,
                                                     std::int64_t selectedZoneId,
                                                     std::function<void(std::int64_t zoneId)> onSelect)
{
    // Takes out every direct child widget of the host, so the host must hold nothing but the zone
    // row, and it must have a layout for the new one.
    const QList<QWidget *> old = host->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *row : old) {
        // The old row is hidden at once so that the layout gives its place to the new one, and is
        // deleted later because this may be running inside a click on one of its buttons.
        row->hide();
        row->deleteLater();
    }
    auto *row = new TablePlanZoneButtons(zones, selectedZoneId, std::move(onSelect), host);
    host->layout()->addWidget(row);
    row->show();
    return row;
}

// ---- Order badge and payment dot ----------------------------------------------------------------

namespace {
constexpr double kBadgeFont = 11;
constexpr double kBadgePadding = 7;
} // namespace

double TablePlanOrderBadge::width(const QWidget *context) const
{
    // The result is in plan units, free of any board scale. A label 20 wide with the covers icon
    // gives 20 + 1 + 11 + 2 × 7 = 46, then the maximum applies. These parts must match the room
    // that paint() reserves.
    const QFont font = p4vFont(kBadgeFont, 400, context);
    // Measured in window pixels at the display scale: back to plan units.
    double natural = QFontMetricsF(font).horizontalAdvance(m_order.badgeLabel) / kP4VDisplayScale;
    if (m_order.badgeHasCovers)
        natural += 1 + kBadgeFont;
    return std::min(kP4VTablePlanBadgeMaxWidth, natural + 2 * kBadgePadding);
}

void TablePlanOrderBadge::paint(QPainter &painter, const QRectF &pill, double zoom, const QWidget *context) const
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // Half the height gives fully round ends; the other limit matters only for a pill more than 60
    // plan units high.
    const double radius = std::min(pill.height() / 2, 30 * zoom);
    painter.drawRoundedRect(pill, radius, radius);
    QFont font = p4vFont(kBadgeFont, 400, context);
    // The font already carries the display scale and so does the zoom, so one of them is divided
    // out. At a display scale of 2 and a board scale of 0.5 the zoom is 1, and a 22 px font
    // becomes 11 px. At least 1, as Qt refuses a pixel size of 0.
    font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * zoom / kP4VDisplayScale))));
    const QFontMetricsF metrics(font);
    const double iconRoom = m_order.badgeHasCovers ? (1 + kBadgeFont) * zoom : 0;
    // What is left for the label after the padding and the icon. A pill narrower than those gives
    // 0 and not a negative width.
    const double room = std::max(0.0, pill.width() - 2 * kBadgePadding * zoom - iconRoom);
    const QString label = metrics.elidedText(m_order.badgeLabel, Qt::ElideRight, room);
    const double textWidth = metrics.horizontalAdvance(label);
    // Label and icon are centred together as one group, after the label has been cut to its room.
    const double left = pill.center().x() - (textWidth + iconRoom) / 2;
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The extra pixel keeps rounding of the measured width from clipping the last letter.
    painter.drawText(QRectF(left, pill.top(), textWidth + 1, pill.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    if (m_order.badgeHasCovers) {
        const double side = kBadgeFont * zoom;
        p4vPaintIcon(painter, QRectF(left + textWidth + zoom, pill.center().y() - side / 2, side, side),
                     p4vOutlineIcon(kCoversIcon), side, Qt::white);
    }
    painter.restore();
}

QString TablePlanOrderBadge::accessibleLabel() const
{
    // The icon is invisible to a screen reader, so the word takes its place: a label of 4 reads as
    // "4 couverts".
    return m_order.badgeHasCovers ? m_order.badgeLabel + QStringLiteral(" couverts") : m_order.badgeLabel;
}

void TablePlanPaymentDot::paint(QPainter &painter, const QRectF &box) const
{
    const QColor color = p4vTablePlanPaymentColor(statusPaiement);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(p4vWithOpacity(color, 0.25));
    painter.drawEllipse(box);
    painter.setBrush(color);
    // The solid core is 7 wide when the box has the nominal size and grows with it: a box twice
    // that size gets a core of 14. The halo fills the whole box.
    const double inner = box.width() * 7 / size;
    painter.drawEllipse(QRectF(box.center().x() - inner / 2, box.center().y() - inner / 2, inner, inner));
    painter.restore();
}

// ---- One table ----------------------------------------------------------------------------------

TablePlanTableView::TablePlanTableView(P4VTablePlanTable table, Mode mode, double scale, QWidget *parent)
    : QWidget(parent), m_table(std::move(table)), m_mode(mode), m_scale(scale)
{
    // The order of these steps matters: hasBadge() relies on this flag, the badge's width on
    // hasBadge(), and placeTable() at the end on the badge's width.
    m_hasOrder = p4vTablePlanHasOrder(m_table);
    // The preview shows the label trimmed; the live page as the server wrote it.
    const QString label = mode == Mode::preview ? p4vTrim(m_table.status.label) : m_table.status.label;
    m_label = p4vTrim(label).isEmpty() ? QStringLiteral("disponible") : label;
    // The key is taken from the label after the fallback, so a table with a blank status is
    // matched as "disponible" and is neither ready nor waiting.
    const QString key = p4vTablePlanStatusKey(m_label);
    m_ready = key == QLatin1String("prete");
    m_waiting = key == QLatin1String("en attente");
    // Measured once and kept in plan units, so a change of scale needs no new measure. The badge's
    // colour plays no part in its width, hence the empty one.
    if (hasBadge())
        m_badgeWidth = TablePlanOrderBadge(*m_table.order, QColor()).width(this);
    // The table's corners are round and the widget may reach beyond the table, so its background
    // is left unfilled there.
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QStringLiteral("Table ") + m_table.tableNumber);
    QString description = m_label;
    if (hasBadge())
        description += QStringLiteral(", ") + TablePlanOrderBadge(*m_table.order, QColor()).accessibleLabel();
    setAccessibleDescription(description);
    // A first geometry at the parent's origin, so the view has its right size even before a board
    // places it.
    const QSizeF size = m_table.renderedSize();
    placeTable(QRectF(0, 0, size.width() * zoom(), size.height() * zoom()));
}

TablePlanTableView::~TablePlanTableView() = default;

QString TablePlanTableView::statusLabel() const
{
    return m_label;
}

qint64 TablePlanTableView::orderId() const
{
    // An id of 0 stands for a table without an order. The flag is tested first because the order
    // is optional and must not be read when absent.
    return m_hasOrder ? m_table.order->id : 0;
}

bool TablePlanTableView::hasBadge() const
{
    return m_hasOrder && !m_table.order->badgeLabel.isEmpty();
}

double TablePlanTableView::zoom() const
{
    // Window pixels for one plan unit. Multiply plan lengths by this, but not a font from
    // p4vFont(), which already carries the display scale.
    return p4vScaled(m_scale);
}

void TablePlanTableView::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    // Asks for a repaint but leaves the geometry as it was for the old scale. The caller must
    // follow with placeTable() and a rectangle at the new scale, as
    // FittedTablePlanBoard::relayout() does.
    update();
}

QMarginsF TablePlanTableView::overhang() const
{
    if (!hasBadge())
        return {};
    // Half of what the badge exceeds the table by, on each side: a badge 90 wide on a table 70
    // wide needs 10 left and 10 right. A narrower badge needs none. The top margin is the same
    // distance badgeRectF() rises above the table.
    const double side = std::max(0.0, (m_badgeWidth - m_table.renderedSize().width()) / 2);
    return {side, kP4VTablePlanBadgeRoom - 1, side, 0};
}

void TablePlanTableView::placeTable(const QRectF &rect)
{
    const double z = zoom();
    const QMarginsF room = overhang() * z;
    // Widget geometry is in whole pixels, so the rectangle is rounded outwards and the fraction is
    // kept in m_tableRect. Without a badge, a left edge at 10.4 puts the widget at 10 and the
    // table at 0.4 inside it, so its drawing does not jump to whole pixels.
    const QRect geometry = rect.marginsAdded(room).toAlignedRect();
    setGeometry(geometry);
    m_tableRect = QRectF(rect.topLeft() - QPointF(geometry.topLeft()), rect.size());
    // The mask leaves out the empty corners beside the badge, so presses there reach whatever lies
    // behind, such as a neighbouring table. It depends on both rectangles and has to be set again
    // at every placement.
    if (hasBadge())
        setMask(QRegion(tableRect()) + QRegion(badgeRect()));
    else
        clearMask();
}

QRectF TablePlanTableView::stripRectF() const
{
    // On a table lower than the strip, the strip takes the full height instead of rising above the
    // top edge.
    const double height = std::min(kStripHeight * zoom(), m_tableRect.height());
    return QRectF(m_tableRect.left(), m_tableRect.bottom() - height, m_tableRect.width(), height);
}

QRectF TablePlanTableView::badgeRectF() const
{
    if (!hasBadge())
        return {};
    const double z = zoom();
    const double width = m_badgeWidth * z;
    return QRectF(m_tableRect.center().x() - width / 2, m_tableRect.top() - (kP4VTablePlanBadgeRoom - 1) * z, width,
                  TablePlanOrderBadge::height * z);
}

P4VTablePlanStripColors TablePlanTableView::stripTarget() const
{
    // The colours the strip is heading for with the current blink phase; stripBackground() gives
    // the one it shows at this moment.
    return p4vTablePlanStripColors(m_table.status.tone, m_ready, m_waiting, m_blink, m_mode == Mode::live,
                                   tablePlanColorsFor(this));
}

QColor TablePlanTableView::stripBackground() const
{
    const QColor target = stripTarget().background;
    // Once the progress reaches 1 the start colour is still stored but no longer counts.
    if (!m_stripFrom || m_stripProgress >= 1)
        return target;
    return mix(*m_stripFrom, target, easeInOut().valueForProgress(m_stripProgress));
}

void TablePlanTableView::setBlink(bool on)
{
    if (on == m_blink)
        return;
    // For a table that does not blink the phase is just remembered, with no animation or repaint.
    if (!blinks()) {
        m_blink = on;
        return;
    }
    // Taken before the flag changes, since the colour depends on it. If a change is still under
    // way this is the blended colour, so a quick reversal starts from what is on screen and does
    // not jump.
    const QColor from = stripBackground();
    m_blink = on;
    restartStripAnimation(from);
}

void TablePlanTableView::restartStripAnimation(const QColor &from)
{
    const int duration = int(p4vTablePlanLimits().blinkAnimation.count());
    // With no duration, or while the table is hidden, the new colour applies at once. This also
    // covers a setBlink() made in a constructor, before the widget is shown.
    if (duration <= 0 || !isVisible()) {
        m_stripFrom.reset();
        m_stripProgress = 1;
        update(stripRect());
        return;
    }
    // Created at the first colour change and reused; this widget is its parent and deletes it.
    if (!m_stripAnimation) {
        m_stripAnimation = new QVariantAnimation(this);
        m_stripAnimation->setStartValue(0.0);
        m_stripAnimation->setEndValue(1.0);
        connect(m_stripAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_stripProgress = value.toDouble();
            update(stripRect());
        });
    }
    // Needed because start() does nothing on an animation that is already running. The start
    // colour and progress are reset before it starts, as each value it reports repaints the strip
    // from them.
    m_stripAnimation->stop();
    m_stripAnimation->setDuration(duration);
    m_stripFrom = from;
    m_stripProgress = 0;
    m_stripAnimation->start();
}

void TablePlanTableView::setStripBusy(bool busy)
{
    if (busy == m_stripBusy)
        return;
    m_stripBusy = busy;
    // The spinner's phase is created the first time the strip is busy, then kept and merely
    // switched on and off.
    if (busy && !m_spin)
        m_spin = new P4VSpinnerPhase(this, 900, false);
    if (m_spin)
        m_spin->setTurning(busy);
    update(stripRect());
}

void TablePlanTableView::setDimmed(bool dimmed)
{
    setDrawOpacity(dimmed ? 0.78 : 1.0);
}

void TablePlanTableView::setDrawOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void TablePlanTableView::setSelectedFrame(bool selected)
{
    if (selected == m_selectedFrame)
        return;
    m_selectedFrame = selected;
    update();
}

void TablePlanTableView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // No colour is stored in the view, so a new palette needs nothing more than a repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
}

QFont TablePlanTableView::fontAt(double nominalSize) const
{
    QFont font = p4vFont(nominalSize, 400, this);
    // Multiplied by the board's scale and not by zoom(), which would apply the display scale
    // twice. A 13 px font at a scale of 0.5 gives 6.5, rounded to 7; the floor of 1 keeps very
    // small boards valid.
    font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * m_scale))));
    return font;
}

double TablePlanTableView::coversWidth(double gapToDot) const
{
    const double z = zoom();
    // Must add up the same steps as paintCovers(), because paintContent() centres the row by this
    // width: a count 8 wide at a zoom of 1 gives 8 + 1 + 16 = 25, plus the gap and the dot when
    // there is an order.
    double width = QFontMetricsF(fontAt(13)).horizontalAdvance(QString::number(m_table.covers)) + z + 16 * z;
    if (m_hasOrder)
        width += gapToDot * z + TablePlanPaymentDot::size * z;
    return width;
}

void TablePlanTableView::paintCovers(QPainter &painter, const QRectF &box, const P4VTablePlanColors &colors,
                                     double gapToDot)
{
    const double z = zoom();
    const QFont font = fontAt(13);
    const QString count = QString::number(m_table.covers);
    const double countWidth = QFontMetricsF(font).horizontalAdvance(count);
    // Draws from the left edge onwards and does no centring itself; the caller passes a box of
    // coversWidth() made with the same gap.
    double x = box.left();
    const double middle = box.center().y();
    painter.setFont(font);
    painter.setPen(colors.onSurfaceVariant);
    painter.drawText(QRectF(x, box.top(), countWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
    x += countWidth + z;
    const double icon = 16 * z;
    p4vPaintIcon(painter, QRectF(x, middle - icon / 2, icon, icon), p4vOutlineIcon(kCoversIcon), icon,
                 colors.onSurfaceVariant);
    x += icon;
    if (m_hasOrder) {
        x += gapToDot * z;
        const double dot = TablePlanPaymentDot::size * z;
        TablePlanPaymentDot{m_table.order->statusPaiement}.paint(painter, QRectF(x, middle - dot / 2, dot, dot));
    }
}

void TablePlanTableView::paintContent(QPainter &painter, const P4VTablePlanColors &colors)
{
    const double z = zoom();
    const QRectF table = m_tableRect;
    const bool sideways = rotatedSideways(m_table);
    const double stripHeight = std::min(kStripHeight * z, table.height());
    // A sideways table has no separate covers row: the covers stand beside the number, and the
    // main area takes that height. At a zoom of 1 and a height of 70, that leaves 36 above the
    // strip.
    const double coversHeight = sideways ? 0 : kCoversRowHeight * z;
    const QRectF main(table.left(), table.top(), table.width(),
                      std::max(0.0, table.height() - stripHeight - coversHeight));
    const auto rule = [&](double bottom) {
        // The line lies just above the given edge, inside the part it closes, so it takes no
        // height from the part below.
        painter.fillRect(QRectF(table.left(), bottom - z, table.width(), z), colors.neutralRule);
    };

    const QFont numberFont = fontAt(17);
    const QFontMetricsF numberMetrics(numberFont);
    painter.setFont(numberFont);
    painter.setPen(colors.onSurface);
    if (!sideways) {
        // Cut to leave 4 plan units free on each side of the number.
        const QString number = numberMetrics.elidedText(m_table.tableNumber, Qt::ElideRight, main.width() - 8 * z);
        painter.drawText(main, Qt::AlignCenter, number);
        rule(main.bottom());
        const QRectF coversRow(table.left(), main.bottom(), table.width(), coversHeight);
        const double width = coversWidth(6);
        paintCovers(painter, QRectF(coversRow.center().x() - width / 2, coversRow.top(), width, coversRow.height()),
                    colors, 6);
        rule(coversRow.bottom());
    } else {
        const double covers = coversWidth(5);
        // The 21 is the gap of 10, the line of 1 and the gap of 10 between number and covers; the
        // 8 is the outer margin. With 120 wide and covers of 40, the number gets 51. The covers
        // are never cut, so a narrow table shortens its number first.
        const double room = std::max(0.0, main.width() - covers - 21 * z - 8 * z);
        const QString number = numberMetrics.elidedText(m_table.tableNumber, Qt::ElideRight, room);
        const double numberWidth = numberMetrics.horizontalAdvance(number);
        // Centres number, separator and covers as one group. The steps of 10 and 11 below must add
        // up to the 21 used here.
        double x = main.center().x() - (numberWidth + 21 * z + covers) / 2;
        painter.setFont(numberFont);
        painter.setPen(colors.onSurface);
        painter.drawText(QRectF(x, main.top(), numberWidth + 1, main.height()), Qt::AlignLeft | Qt::AlignVCenter, number);
        x += numberWidth + 10 * z;
        const double ruleHeight = std::min(28 * z, main.height());
        painter.fillRect(QRectF(x, main.center().y() - ruleHeight / 2, z, ruleHeight), colors.neutralRule);
        // The line's own width of 1 and the gap of 10 after it.
        x += 11 * z;
        paintCovers(painter, QRectF(x, main.top(), covers, main.height()), colors, 5);
        rule(main.bottom());
    }
}

void TablePlanTableView::paintStrip(QPainter &painter, const P4VTablePlanColors &colors)
{
    const double z = zoom();
    const QRectF strip = stripRectF();
    const P4VTablePlanStripColors target = p4vTablePlanStripColors(m_table.status.tone, m_ready, m_waiting, m_blink,
                                                                   m_mode == Mode::live, colors);
    // The same blend as in stripBackground(), which setBlink() uses as its starting colour. The
    // two must stay alike or the strip jumps when a change begins.
    QColor background = target.background;
    if (m_stripFrom && m_stripProgress < 1)
        background = mix(*m_stripFrom, target.background, easeInOut().valueForProgress(m_stripProgress));
    // Square at the top, where the strip meets the content, and rounded at the bottom. The caller
    // has also clipped the painter to the table's frame.
    QPainterPath path;
    const double r = 5 * z;
    path.moveTo(strip.topLeft());
    path.lineTo(strip.topRight());
    path.lineTo(strip.right(), strip.bottom() - r);
    path.quadTo(strip.bottomRight(), QPointF(strip.right() - r, strip.bottom()));
    path.lineTo(strip.left() + r, strip.bottom());
    path.quadTo(strip.bottomLeft(), QPointF(strip.left(), strip.bottom() - r));
    path.closeSubpath();
    painter.fillPath(path, background);
    // On the live page a busy strip shows the spinner in place of its label; a preview keeps the
    // label.
    if (m_stripBusy && m_mode == Mode::live) {
        const double side = 9 * z;
        p4vPaintSpinner(painter, QRectF(strip.center().x() - side / 2, strip.center().y() - side / 2, side, side),
                        target.text, 1.5 * z, m_spin ? m_spin->value() : 0);
        return;
    }
    const QFont font = fontAt(11);
    // Leaves 4 plan units on each side, with at least 1 pixel so the text layout has a positive
    // width on a tiny table.
    const QStringList lines = twoLines(m_label, font, std::max(1.0, strip.width() - 8 * z));
    painter.setFont(font);
    painter.setPen(target.text);
    const double lineHeight = QFontMetricsF(font).height();
    // Centres the block whether it has one line or two: two lines of 14 in a strip of 34 start 3
    // below its top.
    double y = strip.center().y() - lineHeight * lines.size() / 2;
    for (const QString &line : lines) {
        painter.drawText(QRectF(strip.left() + 4 * z, y, strip.width() - 8 * z, lineHeight), Qt::AlignCenter, line);
        y += lineHeight;
    }
}

void TablePlanTableView::paintEvent(QPaintEvent *)
{
    const P4VTablePlanColors colors = tablePlanColorsFor(this);
    const double z = zoom();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_opacity < 1)
        painter.setOpacity(m_opacity);
    const double radius = kFrameRadius * z;
    QPainterPath frame;
    frame.addRoundedRect(m_tableRect, radius, radius);

    // The clip rounds the corners of fill, content and strip alike. It is lifted before the frame
    // and the badge are drawn, as the badge lies partly outside the table.
    painter.save();
    painter.setClipPath(frame);
    painter.fillRect(m_tableRect, colors.tableFill);
    paintContent(painter, colors);
    paintStrip(painter, colors);
    painter.restore();

    // The occupied frame stays 1.5 px wide on screen whatever the board's scale.
    const QColor assigned = assignedTablePlanColor(m_table.status, m_ready, m_waiting);
    const double border = m_hasOrder ? p4vScaled(1.5) : z;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_hasOrder ? assigned : colors.neutralRule, border));
    // A pen is centred on its path, so the frame moves in by half its width to stay inside the
    // table: a border of 1.5 moves in by 0.75 and the radius shrinks from 8 to 7.25.
    const QRectF inside = m_tableRect.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.drawRoundedRect(inside, std::max(0.0, radius - border / 2), std::max(0.0, radius - border / 2));
    if (m_selectedFrame) {
        // A second line directly inside the border. With a border of 1.5 and a zoom of 1 it is
        // inset by 2 and has a radius of 6, which keeps the two curves parallel.
        const QRectF selected = m_tableRect.adjusted(border + z / 2, border + z / 2, -border - z / 2, -border - z / 2);
        const double r = std::max(0.0, radius - border - z / 2);
        painter.setPen(QPen(colors.onSurface, z));
        painter.drawRoundedRect(selected, r, r);
    }
    if (hasBadge())
        TablePlanOrderBadge(*m_table.order, assigned).paint(painter, badgeRectF(), z, this);
}

// ---- Preview ----------------------------------------------------------------------------------

P4VTablePlanPreviewTable::P4VTablePlanPreviewTable(P4VTablePlanTable table, bool selected, bool blink, double scale,
                                                   QWidget *parent)
    : TablePlanTableView(std::move(table), Mode::preview, scale, parent), m_selected(selected)
{
    setSelectedFrame(selected);
    // The widget is not visible yet, so the strip takes its colour without an animation.
    setBlink(blink);
}

void P4VTablePlanPreviewTable::setSelected(bool selected)
{
    m_selected = selected;
    setSelectedFrame(selected);
}

void P4VTablePlanPreviewTable::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    // Passing an empty function makes the table inert again: normal cursor, no focus, and presses
    // left to the parent.
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::TabFocus : Qt::NoFocus);
}

void P4VTablePlanPreviewTable::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton && m_onTap;
    // A press that is not accepted goes on to the parent widget, which is how a surrounding board
    // can handle it when no tap action is set.
    event->setAccepted(m_pressed);
}

void P4VTablePlanPreviewTable::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the table cancels the tap.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped && m_onTap) {
        // Called through a copy because the action may replace m_onTap or delete this table while
        // it runs. No member may be used after the call.
        const std::function<void()> onTap = m_onTap;
        onTap();
    }
}

void P4VTablePlanPreviewTable::keyPressEvent(QKeyEvent *event)
{
    if (m_onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        const std::function<void()> onTap = m_onTap;
        onTap();
        return;
    }
    TablePlanTableView::keyPressEvent(event);
}

// ---- Live surface -------------------------------------------------------------------------------

TablePlanTableSurface::TablePlanTableSurface(P4VTablePlanTable table, double scale, Actions actions, QWidget *parent)
    : TablePlanTableView(std::move(table), Mode::live, scale, parent), m_actions(std::move(actions))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void TablePlanTableSurface::setOpenEnabled(bool enabled)
{
    // Blocks opening the order in tap(); the strip's action does not depend on it.
    m_openEnabled = enabled;
}

void TablePlanTableSurface::setStrip(const P4VTablePlanStrip &strip)
{
    // The whole strip state is kept for tap(), which decides from it whether a press does
    // something. The drawing itself changes only with the busy flag.
    m_strip = strip;
    setStripBusy(strip.busy);
}

TablePlanTableSurface::Part TablePlanTableSurface::partAt(const QPointF &point) const
{
    // Tested first because the strip lies inside the table's rectangle and would otherwise count
    // as the table. The badge belongs to the table although it rises above it.
    if (stripRectF().contains(point))
        return Part::strip;
    if (QRectF(tableRect()).contains(point) || (hasBadge() && badgeRectF().contains(point)))
        return Part::table;
    return Part::none;
}

void TablePlanTableSurface::tap(Part part)
{
    // Copies: the action may rebuild the board and delete this drawing.
    if (part == Part::strip) {
        // A busy strip takes no second tap, so its action cannot be started again while the first
        // is pending.
        if (m_strip.busy || m_strip.tap == P4VTablePlanStripTap::none || !m_actions.onStrip)
            return;
        const std::function<void()> onStrip = m_actions.onStrip;
        onStrip();
    } else if (part == Part::table) {
        if (!m_openEnabled || !m_actions.onOpen)
            return;
        const std::function<void()> onOpen = m_actions.onOpen;
        onOpen();
    }
}

void TablePlanTableSurface::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? partAt(event->position()) : Part::none;
    // A press outside table, strip and badge is passed on to the parent.
    event->setAccepted(m_pressed != Part::none);
}

void TablePlanTableSurface::mouseReleaseEvent(QMouseEvent *event)
{
    // Read and cleared before tap(), which may delete this widget. The release must fall on the
    // part that was pressed: pressing the strip and letting go on the table does nothing.
    const Part pressed = m_pressed;
    m_pressed = Part::none;
    if (event->button() == Qt::LeftButton && pressed != Part::none && partAt(event->position()) == pressed)
        tap(pressed);
}

void TablePlanTableSurface::keyPressEvent(QKeyEvent *event)
{
    // Enter opens the order; Space runs the strip's action.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Keys go through tap() like the mouse, so the same conditions apply to both.
        tap(Part::table);
        return;
    }
    if (event->key() == Qt::Key_Space) {
        tap(Part::strip);
        return;
    }
    TablePlanTableView::keyPressEvent(event);
}

// ---- Boards -----------------------------------------------------------------------------------

void p4vKeepTablePlanScroll(const QWidget *oldBoard, QWidget *newBoard)
{
    const auto *from = qobject_cast<const QScrollArea *>(oldBoard);
    auto *to = qobject_cast<QScrollArea *>(newBoard);
    // Positions carry over between two scrolling boards only. A fitted board has no scroll
    // position, so a switch to or from one ends here.
    if (!from || !to)
        return;
    // Read now, because the old board may be gone when the delayed call runs. That call is bound
    // to the new board and is dropped if the board is destroyed first.
    const int x = from->horizontalScrollBar()->value();
    const int y = from->verticalScrollBar()->value();
    if (x == 0 && y == 0)
        return;
    // The new area knows its ranges once it is laid out.
    QTimer::singleShot(0, to, [to, x, y] {
        // The bars clamp the values, so a smaller new plan ends at its furthest position.
        to->horizontalScrollBar()->setValue(x);
        to->verticalScrollBar()->setValue(y);
    });
}

void p4vPlaceTablePlanTile(QWidget *tile, const QRectF &rect, double zoom)
{
    if (auto *view = qobject_cast<TablePlanTableView *>(tile)) {
        // The view works out the badge room from its own scale and ignores the zoom given here, so
        // that scale must already match the rectangle.
        view->placeTable(rect);
        return;
    }
    // Another drawing gets the table's box with the badge room above it (at the board's zoom).
    tile->setGeometry(rect.adjusted(0, -kP4VTablePlanBadgeRoom * zoom, 0, 0).toAlignedRect());
}

QList<TablePlanTableView *> p4vTablePlanTableViews(const QList<QWidget *> &tiles)
{
    QList<TablePlanTableView *> views;
    views.reserve(tiles.size());
    for (QWidget *tile : tiles) {
        // Other widgets are left out, so positions in the result need not match those in the tile
        // list.
        if (auto *view = qobject_cast<TablePlanTableView *>(tile))
            views.append(view);
    }
    return views;
}

FittedTablePlanBoard::FittedTablePlanBoard(QList<P4VTablePlanTable> tables, P4VTablePlanTileBuilder tileBuilder,
                                           QWidget *parent)
    : QWidget(parent), m_tables(std::move(tables)), m_tileBuilder(std::move(tileBuilder))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize FittedTablePlanBoard::sizeHint() const
{
    return p4vScaledSize(480, 360);
}

void FittedTablePlanBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void FittedTablePlanBoard::relayout()
{
    // The fit is computed in logical units, and its rectangles are turned back into window pixels
    // when the tiles are placed below.
    m_layout = p4vFitTablePlanBoard(m_tables, p4vLogicalSize(QSizeF(size())));
    // Without a usable scale the tiles are hidden, not deleted; the next layout that succeeds
    // places and shows them again.
    if (m_layout.scale <= 0) {
        for (QWidget *tile : std::as_const(m_tiles))
            tile->hide();
        return;
    }
    // Building waits until the first usable scale is known, as the builder needs it. Later layouts
    // reuse these tiles.
    if (m_tiles.isEmpty() && m_tileBuilder) {
        for (const P4VTablePlanTable &table : std::as_const(m_tables)) {
            QWidget *tile = m_tileBuilder(table, m_layout.scale);
            // An empty widget stands in for a missing drawing, so that tiles, tables and layout
            // rectangles keep the same index.
            if (!tile)
                tile = new QWidget();
            tile->setParent(this);
            m_tiles.append(tile);
        }
        m_builtScale = m_layout.scale;
    } else if (m_layout.scale != m_builtScale) {
        // A drawing of ours follows the new scale; another is built again.
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            if (auto *view = qobject_cast<TablePlanTableView *>(m_tiles.at(i))) {
                view->setScale(m_layout.scale);
            } else if (m_tileBuilder) {
                QWidget *tile = m_tileBuilder(m_tables.at(i), m_layout.scale);
                if (!tile)
                    tile = new QWidget();
                tile->setParent(this);
                // Deleted later, in case the resize was set off from inside that tile.
                m_tiles.at(i)->deleteLater();
                m_tiles[i] = tile;
            }
        }
        m_builtScale = m_layout.scale;
    }
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        // Relies on the layout giving one rectangle per table, in the tables' order.
        const QRectF logical = m_layout.tables.at(i);
        p4vPlaceTablePlanTile(m_tiles.at(i), QRectF(p4vScaled(logical.x()), p4vScaled(logical.y()),
                                                     p4vScaled(logical.width()), p4vScaled(logical.height())),
                              p4vScaled(m_layout.scale));
        m_tiles.at(i)->show();
    }
}

TablePlanScrollBoard::TablePlanScrollBoard(const QList<P4VTablePlanTable> &tables, const P4VTablePlanScrollLayout &layout,
                                           const P4VTablePlanTileBuilder &tileBuilder, QWidget *parent)
    : QWidget(parent)
{
    // The board never shrinks to its surroundings; a scroll area around it shows the part that
    // fits. Tables are therefore built at a scale of 1 and placed once, with no layout on resize.
    setFixedSize(QSizeF(p4vScaled(layout.size.width()), p4vScaled(layout.size.height())).toSize());
    for (qsizetype i = 0; i < tables.size() && i < layout.tables.size(); ++i) {
        QWidget *tile = tileBuilder ? tileBuilder(tables.at(i), 1.0) : nullptr;
        // A table without a drawing is skipped and leaves no placeholder, unlike on the fitted
        // board, so m_tiles may be shorter than the list of tables.
        if (!tile)
            continue;
        tile->setParent(this);
        const QRectF logical = layout.tables.at(i);
        p4vPlaceTablePlanTile(tile, QRectF(p4vScaled(logical.x()), p4vScaled(logical.y()), p4vScaled(logical.width()),
                                           p4vScaled(logical.height())),
                              p4vScaled(1));
        m_tiles.append(tile);
    }
}
