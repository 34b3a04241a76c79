/*
 * Builds the panel where orders are dragged between drivers, together with the markers and layout
 * of the map beside it. The shell holds a header and a scroll area; its content is handed over by
 * setSections, and each driver section creates one chip per order. A long press on a chip asks the
 * tab to start a drag, and chips and sections ask the tab whether they may take it. An accepted
 * drop returns to the tab as order id, driver id and position. The body then places map and panel
 * side by side or one over the other.
 */
#include "delivery/delivery_map_panel.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "core/cards.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/page_title.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/spinner_phase.h"
#include "core/theme.h"
#include "delivery/delivery_map_tab.h"
#include "delivery/dispatch_map_rules.h"
#include "delivery/tile_map/tile_map_view.h"

namespace {

constexpr char32_t kShowPanelIcon = 0xE02E;
constexpr char32_t kHidePanelIcon = 0xE02F;
constexpr char32_t kRefreshIcon = 0xE056;
constexpr int kHoverMs = 120;

// The animation writes through a reference, so value must live as long as owner; the callers pass
// one of the owner's own fields. With owner as the connection's context, no update arrives after
// it is gone.
QVariantAnimation *hoverAnimation(QWidget *owner, double &value)
{
    auto *animation = new QVariantAnimation(owner);
    animation->setDuration(kHoverMs);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [owner, &value](const QVariant &v) {
        value = v.toDouble();
        owner->update();
    });
    return animation;
}

void animateTo(QVariantAnimation *animation, double from, double to)
{
    // Callers pass the current value as the start, so a change of direction halfway does not jump:
    // leaving at 0.6 runs from 0.6 down to 0.
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

// One line of text cut with an ellipsis.
class ElidedText : public QWidget {
public:
    ElidedText(QString text, double size, int weight, QColor color, QWidget *parent)
        : QWidget(parent), m_text(std::move(text)), m_size(size), m_weight(weight), m_color(std::move(color))
    {
        // The painted text may be cut, so the full text is kept for assistive tools.
        setAccessibleName(m_text);
        // An ignored width hint lets the layout shrink a long text instead of widening the panel
        // to fit it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(p4vScaledPx(20));
        setFixedHeight(int(std::ceil(QFontMetricsF(p4vFont(m_size, m_weight, this)).height())));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(p4vFont(m_size, m_weight, this));
        return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QFont font = p4vFont(m_size, m_weight, this);
        painter.setFont(font);
        painter.setPen(m_color);
        const QFontMetricsF metrics(font);
        // The cut is worked out at each paint from the current width, so a resize needs no other
        // handling.
        painter.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    double m_size;
    int m_weight;
    QColor m_color;
};

class ColorDot : public QWidget {
public:
    ColorDot(QColor color, QWidget *parent) : QWidget(parent), m_color(std::move(color))
    {
        setFixedSize(p4vScaledPx(14), p4vScaledPx(14));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p4vDispatchBorderTone(), 1));
        painter.setBrush(m_color);
        // The half-pixel inset keeps the one-pixel outline inside the widget, where it would
        // otherwise be cut at the edges.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor m_color;
};

// box is already scaled, while logicalSize is the size before scaling and sets the font: 28 gives
// 11.76. The painter's state is saved and restored because the caller goes on using it.
void paintLetterDisc(QPainter &painter, const QRectF &box, const QColor &color, const QString &letter, const QWidget *context,
                     double logicalSize)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p4vWithOpacity(color, 0.18));
    painter.drawEllipse(box);
    painter.setPen(color);
    painter.setFont(p4vFont(0.42 * logicalSize, 500, context));
    painter.drawText(box, Qt::AlignCenter, letter);
    painter.restore();
}

// The order a drag entering or dropped on a target carries, when the page takes it there (else
// the event is ignored and 0 is answered).
std::int64_t takeOrderDrag(DeliveryMapTab *tab, QDropEvent *event)
{
    // Used both when a drag enters and when it is dropped, so the tab is asked again at the drop
    // and may refuse what it took earlier. A result other than 0 also means that tab is not null,
    // which the drop handlers rely on.
    const std::int64_t id = p4vDraggedOrderId(event->mimeData());
    if (!tab || !tab->acceptsDrop(id)) {
        event->ignore();
        return 0;
    }
    event->acceptProposedAction();
    return id;
}

} // namespace

std::int64_t p4vDraggedOrderId(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kP4VDeliveryOrderMime)))
        return 0;
    bool ok = false;
    // The id travels as decimal text. Text that is not a number, or one too large for 64 bits,
    // leaves ok false and gives 0, the same answer as a drag of another kind.
    const qint64 id = QString::fromLatin1(mime->data(QString::fromLatin1(kP4VDeliveryOrderMime))).trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

QColor p4vDispatchDriverColor(const QString &colorKey)
{
    return p4vColorFromKey(colorKey, p4vInk());
}

// Serves the dot of a section without a driver and the tint under a hovering drag.
QColor p4vDispatchNeutralColor()
{
    return p4vIsDarkTheme() ? p4vInk() : p4vLightBackground();
}

QColor p4vDispatchBorderTone()
{
    return p4vIsDarkTheme() ? p4vWithOpacity(Qt::white, 0.10) : p4vWithOpacity(p4vInk(), 0.10);
}

QColor p4vDispatchRouteColor()
{
    return p4vWithOpacity(p4vIsDarkTheme() ? QColor(Qt::white) : p4vInk(), 0.82);
}

// ---- Avatar ---------------------------------------------------------------------------------

DeliveryDriverAvatar::DeliveryDriverAvatar(const QColor &color, const QString &name, const QString &photoUrl, double size,
                                           QWidget *parent)
    : P4VNetworkImage(parent), m_color(color), m_letter(p4v::dispatch::avatarLetter(name))
{
    setFixedSize(p4vScaledPx(size), p4vScaledPx(size));
    setCircle(true);
    // One painter serves both as fallback and as placeholder, so the letter looks the same in the
    // two cases. The size is captured by value because the function is still called after the
    // constructor has ended.
    const auto letterDisc = [this, size](QPainter &painter, const QRectF &box) {
        paintLetterDisc(painter, box, m_color, m_letter, this, size);
    };
    setFallbackPainter(letterDisc);
    setPlaceholderPainter(letterDisc);
    setAccessibleName(p4vTrim(name));
    const QString photo = p4vTrim(photoUrl);
    // Asks for two image pixels per scaled pixel: at a scale of 1, an avatar of 34 is decoded at
    // 68 × 68.
    const int decode = int(std::ceil(p4vScaled(size) * 2));
    setUrl(photo.isEmpty() ? QString() : p4vNormalizeImageUrl(photo), QSize(decode, decode));
}

// ---- Markers --------------------------------------------------------------------------------

DeliveryOrderMarker::DeliveryOrderMarker(std::int64_t orderId, const QColor &fill, bool assigned, QString tooltip,
                                         int tooltipMs, QWidget *parent)
    : QWidget(parent), m_orderId(orderId), m_fill(fill), m_assigned(assigned), m_tooltip(std::move(tooltip)),
      m_tooltipMs(tooltipMs)
{
    setFixedSize(p4vScaledPx(15), p4vScaledPx(15));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    if (!m_tooltip.isEmpty())
        setToolTip(p4vPlainToolTip(m_tooltip));
}

void DeliveryOrderMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double ring = p4vScaled(2);
    // The pen is centred on the outline, so half the ring's width is taken off each side; a ring
    // of 2 needs an inset of 1 to stay inside the widget.
    const QRectF box = QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    painter.setBrush(m_fill);
    painter.setPen(QPen(m_assigned ? QColor(Qt::white) : p4vWithOpacity(Qt::white, 0.9), ring));
    painter.drawEllipse(box);
}

void DeliveryOrderMarker::mousePressEvent(QMouseEvent *event)
{
    // Without a tooltip, or with another button, the base class ignores the press and it goes on
    // to the parent widget.
    if (event->button() != Qt::LeftButton || m_tooltip.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Shows the tip on a click, without waiting for the hover delay, above the middle of the
    // marker and for the time given by the tab.
    QToolTip::showText(mapToGlobal(QPoint(width() / 2, 0)), p4vPlainToolTip(m_tooltip), this, QRect(), m_tooltipMs);
}

DeliveryDriverMarker::DeliveryDriverMarker(const P4VDeliveryMapLiveDriver &driver, QWidget *parent)
    : QWidget(parent), m_driverUserId(driver.driverUserId)
{
    const int ring = p4vScaledPx(2);
    auto *avatar = new DeliveryDriverAvatar(p4vDispatchDriverColor(driver.driverColor), driver.driverName,
                                            driver.driverPhotoUrl, 34, this);
    // The marker is larger than its avatar by one ring on each side: at a scale of 1, 34 + 2 × 2 =
    // 38.
    setFixedSize(avatar->width() + 2 * ring, avatar->height() + 2 * ring);
    avatar->move(ring, ring);
    setAttribute(Qt::WA_TranslucentBackground);
    const QString name = p4vTrim(driver.driverName);
    if (!name.isEmpty())
        setToolTip(p4vPlainToolTip(name));
}

void DeliveryDriverMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // A parent is painted before its children, so the avatar covers the middle of this disc and
    // only a white ring remains.
    painter.drawEllipse(QRectF(rect()));
}

// ---- Route guess button ---------------------------------------------------------------------

DeliveryRouteGuessButton::DeliveryRouteGuessButton(std::function<void()> onTap, bool busy, QWidget *parent)
    : P4VPaintedButton(parent)
{
    setOnTap(std::move(onTap));
    setBusy(busy);
    setToolTip(QStringLiteral("Itinéraire le plus rapide"));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
}

QSize DeliveryRouteGuessButton::sizeHint() const
{
    return {p4vScaledPx(26), p4vScaledPx(26)};
}

void DeliveryRouteGuessButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor ink = p4vTheme().onSurface;
    // The pressed look appears only while taps are accepted; otherwise no brush is set and the
    // circle stays hollow.
    if (isDown() && acceptsTaps())
        painter.setBrush(p4vWithOpacity(ink, 0.08));
    painter.setPen(QPen(p4vDispatchBorderTone(), 1));
    painter.drawEllipse(box);
    const double lead = p4vScaled(14);
    // Spinner and icon share this square, so switching to busy does not shift anything.
    const QRectF inner(box.center().x() - lead / 2, box.center().y() - lead / 2, lead, lead);
    if (isBusy())
        p4vPaintSpinner(painter, inner, ink, p4vScaled(1.6), spinnerPhase());
    else
        p4vPaintIcon(painter, inner, p4vOutlineIcon(kRefreshIcon), lead, ink);
}

// ---- Order chip -----------------------------------------------------------------------------

namespace {

// Shared by chipHeight and paintChip. The two must use the same values, or the text would no
// longer fit the height reserved for it.
struct ChipMetrics {
    double padH, padV, gap;
    QFont first, other;
};

ChipMetrics chipMetrics(const QWidget *context)
{
    return {p4vScaled(12), p4vScaled(9), p4vScaled(2), p4vFont(13, 600, context), p4vFont(12, 400, context)};
}

double chipHeight(int lineCount, const QWidget *context)
{
    const ChipMetrics m = chipMetrics(context);
    // The first line is counted even for an empty list. At a scale of 1, three lines take 18 plus
    // the first font's height plus twice the other font's height and its gap of 2.
    double height = 2 * m.padV + QFontMetricsF(m.first).height();
    for (int i = 1; i < lineCount; ++i)
        height += m.gap + QFontMetricsF(m.other).height();
    return height;
}

} // namespace

DeliveryOrderChip::DeliveryOrderChip(DeliveryMapTab *tab, const P4VDeliveryMapOrder &order, std::int64_t driverUserId,
                                     int position, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_order(order), m_driverUserId(driverUserId), m_position(position)
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(lines().join(QLatin1Char('\n')));
    setCursor(Qt::OpenHandCursor);
    // Single shot, so one press starts at most one drag.
    m_longPress.setSingleShot(true);
    // Without a tab the long press falls back to 500 ms.
    m_longPress.setInterval(tab ? tab->limits().longPress : std::chrono::milliseconds(500));
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (m_tab)
            m_tab->startChipDrag(this);
    });
    m_hoverAnimation = hoverAnimation(this, m_hover);
}

QStringList DeliveryOrderChip::lines() const
{
    return p4v::dispatch::orderChipLines(m_order);
}

QSize DeliveryOrderChip::sizeHint() const
{
    // Room above for the rise while an order hovers it.
    return {p4vScaledPx(200), int(std::ceil(chipHeight(int(lines().size()), this) + p4vScaled(2)))};
}

QSize DeliveryOrderChip::minimumSizeHint() const
{
    // The height equals the size hint's, so a narrow panel cuts the texts but never the number of
    // lines.
    return {p4vScaledPx(80), sizeHint().height()};
}

// Paints the chip in the panel as well as the picture under the pointer. Fonts come from context
// because the painter may be drawing on a pixmap instead of a widget.
void DeliveryOrderChip::paintChip(QPainter &painter, const QRectF &box, const QStringList &lines, bool dragging,
                                  const QWidget *context)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the present opacity, so a fade already set by the caller is kept.
    if (dragging)
        painter.setOpacity(painter.opacity() * 0.6);
    const P4VTheme &theme = p4vTheme();
    const double radius = p4vScaled(10);
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, theme.isDark() ? p4vBlend(p4vWithOpacity(Qt::white, 0.05), theme.surface) : QColor(Qt::white));
    painter.strokePath(shape, QPen(p4vDispatchBorderTone(), 1));
    const ChipMetrics m = chipMetrics(context);
    // A box narrower than its padding would give a negative width for the text.
    const double width = std::max(0.0, box.width() - 2 * m.padH);
    double y = box.top() + m.padV;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QFont &font = i == 0 ? m.first : m.other;
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(i == 0 ? theme.onSurface : theme.onSurfaceVariant);
        const QRectF line(box.left() + m.padH, y, width, metrics.height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(lines.at(i), Qt::ElideRight, width));
        y += metrics.height() + m.gap;
    }
    painter.restore();
}

QPixmap DeliveryOrderChip::dragPicture() const
{
    const QStringList chipLines = lines();
    const qreal ratio = devicePixelRatioF();
    const QSizeF size(p4vScaled(220), chipHeight(int(chipLines.size()), this));
    // The pixmap is sized in device pixels while the painting below uses logical ones: at a ratio
    // of 2, a width of 220 takes 440 pixels. Setting the ratio before painting links the two.
    QPixmap picture((size * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the rounded shape is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paintChip(painter, QRectF(QPointF(0, 0), size), chipLines, true, this);
    return picture;
}

void DeliveryOrderChip::setDragSource(bool dragged)
{
    if (m_dragSource == dragged)
        return;
    m_dragSource = dragged;
    update();
}

void DeliveryOrderChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to all that follows, tint and chip alike; paintChip gets false for dragging and so
    // does not fade it a second time.
    if (m_dragSource)
        painter.setOpacity(0.3);
    const double rise = p4vScaled(2);
    // The top strip that sizeHint reserves stays empty at rest. While an order hovers, the chip
    // moves up into it: at m_hover 0.5 and a scale of 1 it has risen by 1 of its 2 pixels, and the
    // tint stays where it is.
    const QRectF full = QRectF(rect()).adjusted(0, rise, 0, 0);
    if (m_hover > 0) {
        QPainterPath tint;
        tint.addRoundedRect(full, p4vScaled(10), p4vScaled(10));
        painter.fillPath(tint, p4vWithOpacity(p4vDispatchNeutralColor(), m_hover));
    }
    paintChip(painter, full.translated(0, -rise * m_hover), lines(), false, this);
}

void DeliveryOrderChip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Kept so that mouseMoveEvent can tell a small tremble from a real move.
        m_pressAt = event->position().toPoint();
        m_longPress.start();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DeliveryOrderChip::mouseMoveEvent(QMouseEvent *event)
{
    // Moving away before the long press ends is not a press on the chip.
    if (m_longPress.isActive() && (event->position().toPoint() - m_pressAt).manhattanLength() > QApplication::startDragDistance())
        m_longPress.stop();
    QWidget::mouseMoveEvent(event);
}

void DeliveryOrderChip::mouseReleaseEvent(QMouseEvent *event)
{
    // A release before the timer ends was a plain click, so no drag may start after it.
    m_longPress.stop();
    QWidget::mouseReleaseEvent(event);
}

void DeliveryOrderChip::animateHover(bool on)
{
    animateTo(m_hoverAnimation, m_hover, on ? 1.0 : 0.0);
}

void DeliveryOrderChip::dragEnterEvent(QDragEnterEvent *event)
{
    if (takeOrderDrag(m_tab, event))
        animateHover(true);
}

void DeliveryOrderChip::dragLeaveEvent(QDragLeaveEvent *event)
{
    animateHover(false);
    QWidget::dragLeaveEvent(event);
}

// The id answered by takeOrderDrag guards the call to the tab: 0 covers a refused drag and a
// missing tab.
void DeliveryOrderChip::dropEvent(QDropEvent *event)
{
    // Ended first and in all cases, because a drop is not followed by a leave event and the chip
    // would stay raised.
    animateHover(false);
    // The drop takes this entry's place: the entry moves down.
    if (const std::int64_t id = takeOrderDrag(m_tab, event))
        m_tab->dropOrder(id, m_driverUserId, m_position);
}

// ---- Section --------------------------------------------------------------------------------

DeliveryDriverSection::DeliveryDriverSection(DeliveryMapTab *tab, const QString &colorKey, std::int64_t driverUserId,
                                             const QList<P4VDeliveryMapOrder> &orders, const QString &photoUrl,
                                             const QString &title, bool showAvatar, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_driverUserId(driverUserId), m_orderCount(int(orders.size())), m_title(title)
{
    // Chips take the drops made on themselves; the section is the target for the rest of its area,
    // such as the header or the hint of an empty list.
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(title);
    m_hoverAnimation = hoverAnimation(this, m_hover);
    const P4VTheme &theme = p4vTheme();
    // A driver id of 0 or below stands for orders without a driver: neutral dot, and no route
    // button further down.
    const QColor tone = driverUserId > 0 ? p4vDispatchDriverColor(colorKey) : p4vDispatchNeutralColor();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(p4vScaledMargins(10));
    layout->setSpacing(p4vScaledPx(8));

    auto *header = new QHBoxLayout();
    header->setSpacing(p4vScaledPx(8));
    if (showAvatar)
        header->addWidget(new DeliveryDriverAvatar(p4vDispatchDriverColor(colorKey), title, photoUrl, 28, this));
    // The title takes the spare width, which pushes button, dot and count to the right edge.
    header->addWidget(new ElidedText(title, 14, 500, theme.onSurface, this), 1);
    if (driverUserId > 0) {
        // Read once while building. The section does not follow later changes itself, so it has to
        // be built again to start or stop the spinner.
        const bool busy = tab && tab->reorderingDriverIds().contains(driverUserId);
        // The button's action may run after the tab is gone, so it holds a pointer that turns null
        // by itself.
        QPointer<DeliveryMapTab> guarded(tab);
        auto *guess = new DeliveryRouteGuessButton(
            [guarded, driverUserId] {
                if (guarded)
                    guarded->resetFastestRouteForDriver(driverUserId);
            },
            busy, this);
        guess->setObjectName(QStringLiteral("route-guess-%1").arg(driverUserId));
        header->addWidget(guess);
    }
    header->addWidget(new ColorDot(tone, this));
    header->addWidget(p4vPlainLabel(QString::number(orders.size()), 13, 500, theme.onSurfaceVariant, this));
    layout->addLayout(header);

    // The chips get a widget of their own for two reasons: chips() looks only at its direct
    // children, and paintEvent takes its geometry for the tint.
    m_bodyBox = new QWidget(this);
    auto *body = new QVBoxLayout(m_bodyBox);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(p4vScaledPx(6));
    if (orders.isEmpty()) {
        QLabel *empty = p4vPlainLabel(QStringLiteral("Déposer une commande ici"), 12, 400, theme.onSurfaceVariant, m_bodyBox);
        empty->setAlignment(Qt::AlignCenter);
        // Leaves an empty section with a visible place to drop on.
        empty->setMinimumHeight(p4vScaledPx(40));
        body->addWidget(empty);
    }
    // The index becomes the chip's position, which a drop on that chip passes on as the place for
    // the new order.
    for (qsizetype i = 0; i < orders.size(); ++i)
        body->addWidget(new DeliveryOrderChip(tab, orders.at(i), driverUserId, int(i), m_bodyBox));
    layout->addWidget(m_bodyBox);
}

QList<DeliveryOrderChip *> DeliveryDriverSection::chips() const
{
    // Children are listed in the order they were created, so the chips come in the order of the
    // section's list.
    return m_bodyBox->findChildren<DeliveryOrderChip *>(Qt::FindDirectChildrenOnly);
}

void DeliveryDriverSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = p4vScaled(12);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.strokePath(shape, QPen(p4vDispatchBorderTone(), 1));
    if (m_hover > 0) {
        // The tint reaches 4 beyond the chips on each side, less than the section's margin of 10,
        // so it stays inside the frame.
        const QRectF body = QRectF(m_bodyBox->geometry()).adjusted(-p4vScaled(4), -p4vScaled(4), p4vScaled(4), p4vScaled(4));
        QPainterPath tint;
        tint.addRoundedRect(body, p4vScaled(10), p4vScaled(10));
        painter.fillPath(tint, p4vWithOpacity(p4vDispatchNeutralColor(), m_hover));
    }
}

void DeliveryDriverSection::dragEnterEvent(QDragEnterEvent *event)
{
    if (takeOrderDrag(m_tab, event))
        animateTo(m_hoverAnimation, m_hover, 1.0);
}

void DeliveryDriverSection::dragLeaveEvent(QDragLeaveEvent *event)
{
    animateTo(m_hoverAnimation, m_hover, 0.0);
    QWidget::dragLeaveEvent(event);
}

void DeliveryDriverSection::dropEvent(QDropEvent *event)
{
    animateTo(m_hoverAnimation, m_hover, 0.0);
    // A drop outside the chips goes to the end: with 3 orders, the positions are 0 to 2 and the
    // new one gets 3.
    if (const std::int64_t id = takeOrderDrag(m_tab, event))
        m_tab->dropOrder(id, m_driverUserId, m_orderCount);
}

// ---- Panel shell ----------------------------------------------------------------------------

DeliveryPanelShell::DeliveryPanelShell(DeliveryMapTab *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(p4vScaledMargins(12, 10, 10, 10));
    headerLayout->setSpacing(p4vScaledPx(2));
    auto *row = new QHBoxLayout();
    row->setSpacing(p4vScaledPx(6));
    m_title = new QLabel(QStringLiteral("Affectation des commandes"), m_header);
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title, 1);
    QPointer<DeliveryMapTab> guarded(tab);
    // An empty placeholder that only holds the place in the row. It has no tap, which setMode
    // notices at the end of this constructor and replaces it with the real button.
    m_collapse = new CardHeaderAction({}, m_header);
    row->addWidget(m_collapse);
    m_refresh = new CardHeaderAction({[guarded] {
                                          if (guarded)
                                              guarded->refresh(false);
                                      },
                                      p4vOutlineIcon(kRefreshIcon), QString(), QStringLiteral("Actualiser"), false, 16},
                                     m_header);
    row->addWidget(m_refresh);
    headerLayout->addLayout(row);
    m_hint = new QLabel(QStringLiteral("Glisser-déposer vers un livreur"), m_header);
    m_hint->setTextFormat(Qt::PlainText);
    headerLayout->addWidget(m_hint);
    layout->addWidget(m_header);

    m_scroll = p4vTransparentScrollArea(this);
    layout->addWidget(m_scroll, 1);
    restyle();
    // Must come after the scroll area and the hint exist, since it shows or hides both.
    setMode(false, false, false, true);
}

// Fonts and colours are copies of the theme's values, so this has to run again for a new theme to
// show. The palettes are changed in one role only and keep their other colours.
void DeliveryPanelShell::restyle()
{
    const P4VTheme &theme = p4vTheme();
    m_title->setFont(p4vFont(15, 500, this));
    m_hint->setFont(p4vFont(12, 400, this));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, theme.onSurface);
    m_title->setPalette(titlePalette);
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::WindowText, theme.onSurfaceVariant);
    m_hint->setPalette(hintPalette);
    update();
}

void DeliveryPanelShell::setMode(bool overlay, bool collapsed, bool roundLeft, bool roundRight)
{
    m_overlay = overlay;
    m_roundLeft = roundLeft;
    m_roundRight = roundRight;
    // The button is made anew only when its icon and text have to change, or when it is still the
    // placeholder without a tap. Other calls, such as a change of the rounded sides, leave it
    // alone.
    const bool collapseChanged = collapsed != m_collapsed || !m_collapse->hasOnTap();
    m_collapsed = collapsed;
    if (collapseChanged) {
        QPointer<DeliveryMapTab> guarded(m_tab);
        auto *button = new CardHeaderAction({[guarded] {
                                                 // The tap reads the tab's state when it runs and
                                                 // asks for the opposite, so it does not depend on
                                                 // the value known when the button was made.
                                                 if (guarded)
                                                     guarded->setPanelCollapsed(!guarded->panelCollapsed());
                                             },
                                             p4vOutlineIcon(collapsed ? kShowPanelIcon : kHidePanelIcon), QString(),
                                             collapsed ? QStringLiteral("Afficher l’affectation")
                                                       : QStringLiteral("Masquer l’affectation"),
                                             false, 16},
                                            m_header);
        // Relies on the title row being the first entry of the header's layout. The cast is not
        // checked, so anything added above that row breaks it.
        auto *row = static_cast<QHBoxLayout *>(m_header->layout()->itemAt(0)->layout());
        row->replaceWidget(m_collapse, button);
        // The old button may be the one whose tap runs this.
        m_collapse->hide();
        // Deleted only once control is back in the event loop, when its tap has finished.
        m_collapse->deleteLater();
        m_collapse = button;
    }
    // Hiding the hint also lowers headerHeight, from which DeliveryMapBody sizes the collapsed
    // panel. Call this before setLayoutMode, or the body is placed with the earlier height.
    m_hint->setVisible(!collapsed);
    m_scroll->setVisible(!collapsed);
    update();
}

void DeliveryPanelShell::setSections(QWidget *content)
{
    // Read before the swap, because the bar's range follows the content and may change with it.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // Taken out first because setWidget would delete the old content at once. It may hold the very
    // chip or button whose event led here, so it is hidden now and deleted later.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(content);
    // The scroll area paints its widget's background by default: the panel's shows through.
    content->setAutoFillBackground(false);
    m_content = content;
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // The bar limits the value to its present range, so a shorter list ends up at its last
    // position.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

int DeliveryPanelShell::headerHeight() const
{
    // Asks the hint and not the actual height, which may still be that of an earlier layout.
    return m_header->sizeHint().height();
}

void DeliveryPanelShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    // Over the map the panel is very slightly see-through; beside it, it is painted with the plain
    // surface colour.
    const QColor fill = m_overlay ? p4vWithOpacity(theme.surface, 0.97) : theme.surface;
    const double radius = p4vScaled(12);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = p4vRoundedSidesPath(box, radius, m_roundLeft, m_roundRight);
    painter.fillPath(shape, fill);
    // With both sides rounded the panel stands alone and gets a full outline. In the other cases
    // only its left edge is drawn, as the line between map and panel.
    if (m_roundLeft && m_roundRight) {
        painter.strokePath(shape, QPen(p4vDispatchBorderTone(), 1));
    } else {
        painter.setPen(QPen(p4vDispatchBorderTone(), 1));
        painter.drawLine(QPointF(box.left(), box.top()), QPointF(box.left(), box.bottom()));
    }
}

// ---- Body -----------------------------------------------------------------------------------

DeliveryMapBody::DeliveryMapBody(QWidget *map, DeliveryPanelShell *panel, QWidget *parent)
    : QWidget(parent), m_map(map), m_panel(panel)
{
    // The body becomes the owner of both widgets and places them by hand in place(), without a
    // layout.
    m_map->setParent(this);
    m_panel->setParent(this);
}

void DeliveryMapBody::setLayoutMode(bool phone, bool collapsed, double panelWidth)
{
    m_phone = phone;
    m_collapsed = collapsed;
    m_panelWidth = panelWidth;
    // A change of mode brings no resize event of its own, so the widgets are placed right away.
    place();
}

void DeliveryMapBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void DeliveryMapBody::place()
{
    // The panel is never wider than the body: with 300 available and 360 wanted, it gets 300.
    const int panel = std::min(width(), p4vScaledPx(m_panelWidth));
    if (panelOverlaid()) {
        m_map->setGeometry(rect());
        if (m_collapsed) {
            const int edge = p4vScaledPx(8);
            // Only the header remains, set off from the top and right edges. At a scale of 1, a
            // body of 1000 and a panel of 360 put it at x = 1000 - 8 - 360 = 632, and the rest of
            // the map stays free.
            m_panel->setGeometry(width() - edge - panel, edge, panel, m_panel->headerHeight());
        } else {
            m_panel->setGeometry(width() - panel, 0, panel, height());
        }
    } else {
        // Side by side, the two widths add up to the body's: 1000 with a panel of 360 leaves 640
        // for the map, and the panel starts at x = 640.
        m_map->setGeometry(0, 0, width() - panel, height());
        m_panel->setGeometry(width() - panel, 0, panel, height());
    }
    // Map and panel are siblings, so without this the map could cover the panel where they
    // overlap.
    m_panel->raise();
}

// ---- Spinner --------------------------------------------------------------------------------

DeliveryMapSpinner::DeliveryMapSpinner(QWidget *parent) : QWidget(parent), m_spin(new P4VSpinnerPhase(this, 1000)) {}

void DeliveryMapSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = p4vScaled(26);
    // Centred from the current size at each paint, so the spinner stays in the middle when the
    // widget is resized. Its turn comes from m_spin, not from a counter kept here.
    const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    p4vPaintSpinner(painter, box, p4vTheme().primary, p4vScaled(2.5), m_spin->value());
}
