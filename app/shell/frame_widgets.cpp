/*
 * Paints the frame's labels, buttons, menu rows, avatar, panels, overlay and spinner by hand with
 * QPainter. Colours are read from p4vTheme() while painting, so a repaint picks up a changed
 * palette, and sizes held in logical units are scaled just before use. The button classes hand
 * their callback to P4VFrameButton, which wires the click, and replace only its painting; the
 * avatar and the overlay react to the mouse press instead. Callbacks are copied before they run
 * because one may rebuild the frame and destroy the widget that called it.
 */
#include "shell/frame_widgets.h"

#include <cmath>

#include <QApplication>
#include <QDateTime>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/spinner_phase.h"
#include "core/theme.h"
#include "shell/restaurant_identity.h"

// Falls back to the primary colour when the theme defines no container colour, so callers get a
// usable highlight without testing for it.
QColor p4vFrameHighlight()
{
    const P4VTheme &theme = p4vTheme();
    return theme.primaryContainer.isValid() ? theme.primaryContainer : theme.primary;
}

// `rect` is already in window pixels while `size` is logical: the glyph is resolved at the logical
// size and only the size that comes back is scaled. Passing a scaled `size` would scale the icon
// twice.
void p4vPaintFrameIcon(QPainter &painter, const QRectF &rect, char32_t icon, double size, const QColor &color,
                       bool navigation)
{
    const P4VIconDraw draw = p4vResolveIcon(p4vOutlineIcon(icon), size, navigation, false, true);
    p4vPaintIcon(painter, rect, draw.glyph, p4vScaled(draw.size), color);
}

// ---- P4VElidedLabel ----------------------------------------------------------------------------

P4VElidedLabel::P4VElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A minimum width of 0 lets a layout squeeze the label below its text; the painting then shortens
// the text with an ellipsis instead of pushing neighbours out.
QSize P4VElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

// Measures the full text, not the shortened one, so the label can grow back when room returns. The
// 2 spare pixels keep a text that just fits from being elided.
QSize P4VElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height()};
}

QString P4VElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, width());
}

void P4VElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // Vertical centring is forced and the top flag removed, since the two together would conflict;
    // the horizontal part of the label's alignment is kept.
    painter.drawText(rect(), int(alignment() | Qt::AlignVCenter) & ~Qt::AlignTop, shownText());
}

// ---- P4VFrameButton ----------------------------------------------------------------------------

P4VFrameButton::P4VFrameButton(std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent), m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // Without a callback there is neither a hand cursor nor a click connection, so the button
    // stays inert but still shows its hover tile.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // The action may rebuild the frame and delete this button: copy it first.
            const std::function<void()> action = m_onTap;
            action();
        });
    }
}

void P4VFrameButton::paintEvent(QPaintEvent *)
{
    if (!hovered())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p4vWithOpacity(p4vFrameHighlight(), 0.6));
    painter.drawRoundedRect(QRectF(rect()), p4vScaled(10), p4vScaled(10));
}

// ---- P4VSidebarEntry ---------------------------------------------------------------------------

P4VSidebarEntry::P4VSidebarEntry(const QString &label, Look look, std::function<void()> onTap, QWidget *parent)
    : P4VFrameButton(std::move(onTap), parent), m_look(look)
{
    setText(label);
    // labelSize() reads m_look, which the initialiser list has already filled. Active entries
    // differ by weight (500 against 400) as well as by their tile.
    setFont(p4vFont(labelSize(), m_look.active ? 500 : 400, this));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The phone size wins over the compact one, and the dark theme takes 2 off whichever was chosen: a
// compact desktop entry is 16 in light and 14 in dark, a phone entry 15 and 13.
double P4VSidebarEntry::labelSize() const
{
    double size = m_look.phone ? 15 : (m_look.compact ? 16 : 17);
    if (p4vIsDarkTheme())
        size -= 2;
    return size;
}

QSize P4VSidebarEntry::sizeHint() const
{
    return {p4vScaledPx(200), p4vScaledPx(m_look.compact ? 36 : 42)};
}

QSize P4VSidebarEntry::minimumSizeHint() const
{
    return {p4vScaledPx(80), sizeHint().height()};
}

void P4VSidebarEntry::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    // A compact entry starts its tile 44 units in, leaving the strip on its left unpainted. The 1
    // unit trimmed above and below keeps the tiles of stacked rows 2 apart.
    const double indent = m_look.compact ? p4vScaled(44) : 0;
    const QRectF box = QRectF(rect()).adjusted(indent, p4vScaled(1), 0, -p4vScaled(1));
    // An active entry keeps the full highlight even under the mouse; the 0.55 tint is for hover
    // alone, so the two states stay distinguishable.
    if (m_look.active || hovered()) {
        QColor fill = p4vFrameHighlight();
        if (!m_look.active)
            fill = p4vWithOpacity(fill, 0.55);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, p4vScaled(10), p4vScaled(10));
    }
    const double iconSize = m_look.compact ? 16 : 18;
    const double pad = p4vScaled(10);
    const double iconBox = p4vScaled(iconSize + 4);
    const QRectF iconRect(box.left() + pad, box.center().y() - iconBox / 2, iconBox, iconBox);
    p4vPaintFrameIcon(painter, iconRect, m_look.icon, iconSize, theme.onSurface, true);
    // `right` is the limit of the text and moves left when a chevron is drawn. At scale 1, a plain
    // entry 200 wide has its text from 42 to 190; with a chevron at 172 to 190 the text stops at
    // 166.
    double right = box.right() - pad;
    // Two questions in one optional: holding a value means the entry has a chevron at all, and the
    // value itself picks the open or closed glyph.
    if (m_look.chevronOpen) {
        const double side = p4vScaled(18);
        const QRectF chevron(right - side, box.center().y() - side / 2, side, side);
        p4vPaintFrameIcon(painter, chevron, *m_look.chevronOpen ? 0xE01C : 0xE01A, 16, theme.onSurface, false);
        right = chevron.left() - p4vScaled(6);
    }
    const QRectF textRect(iconRect.right() + p4vScaled(10), box.top(), right - iconRect.right() - p4vScaled(10),
                          box.height());
    painter.setFont(font());
    painter.setPen(theme.onSurface);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

// ---- P4VSidebarBranch --------------------------------------------------------------------------

P4VSidebarBranch::P4VSidebarBranch(const QColor &color, bool isLast, QWidget *parent)
    : QWidget(parent), m_color(color), m_isLast(isLast)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The vertical line stops at the bend for the last child and otherwise runs the full height, so it
// meets the branch of the row below. With h = 36 the middle is 18: a last child's line ends at 13,
// curves to (5.5, 18) and continues to w. The 0.5 offset centres a line of width 1 on a pixel at
// scale 1.
QPainterPath P4VSidebarBranch::branchPath(double w, double h, bool isLast)
{
    QPainterPath path;
    const double mid = h / 2;
    path.moveTo(0.5, 0);
    path.lineTo(0.5, isLast ? mid - 5 : h);
    path.moveTo(0.5, mid - 5);
    path.quadTo(0.5, mid, 5.5, mid);
    path.lineTo(w, mid);
    return path;
}

void P4VSidebarBranch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The path is in logical pixels; the painter scales it to the window.
    painter.scale(kP4VDisplayScale, kP4VDisplayScale);
    QPen pen(m_color, 1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Width and height are converted back to logical units because the painter multiplies by the
    // scale again; the pen's width of 1 is scaled along with the path.
    painter.drawPath(branchPath(p4vLogical(width()), p4vLogical(height()), m_isLast));
}

// ---- P4VIconAction -----------------------------------------------------------------------------

P4VIconAction::P4VIconAction(const QString &label, Look look, std::function<void()> onTap, QWidget *parent)
    : P4VFrameButton(look.enabled ? std::move(onTap) : std::function<void()>(), parent), m_look(look)
{
    setToolTip(label);
    setAccessibleName(label);
    setEnabled(look.enabled);
}

QSize P4VIconAction::sizeHint() const
{
    return p4vScaledSize(m_look.side, m_look.side);
}

void P4VIconAction::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    // The half-pixel inset puts the 1-pixel outline on whole pixels and keeps it inside the
    // widget, where it would otherwise be cut at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_look.outlined) {
        painter.setPen(QPen(theme.outline, 1));
        painter.setBrush(hovered() ? p4vFrameHighlight() : QColor(Qt::transparent));
        painter.drawRoundedRect(box, p4vScaled(10), p4vScaled(10));
    } else if (hovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vFrameHighlight());
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), p4vScaled(8), p4vScaled(8));
    }
    QColor color = theme.onSurface;
    if (!m_look.enabled)
        color = p4vWithOpacity(color, 0.35);
    p4vPaintFrameIcon(painter, box, m_look.icon, m_look.iconSize, color, m_look.navigation);
}

// ---- P4VTopBarButton ---------------------------------------------------------------------------

P4VTopBarButton::P4VTopBarButton(const QString &label, char32_t icon, bool filled, std::function<void()> onTap,
                                 QWidget *parent)
    : P4VFrameButton(std::move(onTap), parent), m_icon(icon), m_filled(filled)
{
    setToolTip(label);
    setAccessibleName(label);
}

// The side is asked for on each call rather than stored, and it is logical: the scaling happens
// only in the returned size.
QSize P4VTopBarButton::sizeHint() const
{
    const double side = p4vTopBarActionSize(this);
    return p4vScaledSize(side, side);
}

void P4VTopBarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = p4vScaled(12);
    if (m_filled) {
        painter.setPen(Qt::NoPen);
        // The filled look hovers by laying 6 % of the text colour over its own fill, since the
        // usual highlight would replace the fill and make it look like the outlined variant.
        painter.setBrush(hovered() ? p4vBlend(p4vWithOpacity(theme.onSurface, 0.06), theme.outline) : theme.outline);
    } else {
        painter.setPen(QPen(theme.outline, 1));
        painter.setBrush(hovered() ? p4vFrameHighlight() : QColor(Qt::transparent));
    }
    painter.drawRoundedRect(box, radius, radius);
    p4vPaintFrameIcon(painter, box, m_icon, 19, theme.primary, true);
}

// ---- P4VTopBarAvatar ---------------------------------------------------------------------------

P4VTopBarAvatar::P4VTopBarAvatar(const QString &imageUrl, const QString &initials, bool fullScreenSwitch,
                                 std::function<void()> onTripleTap, QWidget *parent)
    : P4VNetworkImage(parent),
      m_initials(initials),
      m_fullScreenSwitch(fullScreenSwitch),
      m_onTripleTap(std::move(onTripleTap))
{
    // The clock is a replaceable member, so the tap timing can be driven without waiting in real
    // time.
    nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    setFixedSize(p4vScaledSize(38, 38));
    if (m_fullScreenSwitch) {
        setObjectName(QStringLiteral("desktop-top-bar-avatar"));
        // The filter sits on the application because the avatar must learn of presses on other
        // widgets, which its own handlers do not receive.
        qApp->installEventFilter(this);
    }
    setCircle(true);
    setFit(P4VImageFit::cover);
    // The initials stand in until the picture's first frame, and whenever it fails.
    const auto initialsTile = [this](QPainter &painter, const QRectF &box) { paintInitials(painter, box); };
    setPlaceholderPainter(initialsTile);
    setFallbackPainter(initialsTile);
    const QSize decodeSize(kP4VFramePictureDecodeSide, kP4VFramePictureDecodeSide);
    // The URL is set last, so the initials painters are already in place for whatever state the
    // loading starts in.
    setUrl(imageUrl, decodeSize);
}

P4VTopBarAvatar::~P4VTopBarAvatar()
{
    if (m_fullScreenSwitch)
        qApp->removeEventFilter(this);
}

QSize P4VTopBarAvatar::sizeHint() const
{
    return p4vScaledSize(38, 38);
}

// The tap is counted before the callback is tested, so the sequence advances even with none set.
// With a 500 ms window, taps at 0, 400 and 800 ms complete it, because each gap is measured from
// the previous tap and not from the first. Nothing touches the members after the action has run.
void P4VTopBarAvatar::handleTap()
{
    if (!m_fullScreenSwitch)
        return;
    if (m_taps.tap(nowMs()) && m_onTripleTap) {
        const std::function<void()> action = m_onTripleTap;
        action();
    }
}

void P4VTopBarAvatar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_fullScreenSwitch) {
        handleTap();
        // An ignored press would travel on to the parent, where the application filter would take
        // it for a press elsewhere and reset the count just made.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool P4VTopBarAvatar::eventFilter(QObject *watched, QEvent *event)
{
    // A press anywhere else starts the count again.
    if (event->type() == QEvent::MouseButtonPress && watched != this) {
        // Qt delivers a press to the native window object before the widget under the mouse. That
        // object is not a QWidget, so the cast yields null and the avatar's own press does not
        // clear its count. The filter only observes; the event goes on to its target.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget != this && !isAncestorOf(widget))
            m_taps.reset();
    }
    return QWidget::eventFilter(watched, event);
}

// Draws into a painter lent by the image widget, so the clip, pen and font are restored at the
// end.
void P4VTopBarAvatar::paintInitials(QPainter &painter, const QRectF &box)
{
    painter.save();
    QPainterPath circle;
    circle.addEllipse(box);
    painter.setClipPath(circle);
    // Horizontal gradient turned by 0.96 rad around the centre.
    const double angle = 0.9599310885968813;
    const QPointF centre = box.center();
    const double half = box.width() / 2;
    // The gradient runs between two points on opposite sides of the centre. For a box 38 wide,
    // `half` is 19 and `dir` about (10.9, 15.6), so the dark end lies at the upper left and the
    // light end at the lower right. Using the width for both axes relies on a square box.
    const QPointF dir(std::cos(angle) * half, std::sin(angle) * half);
    QLinearGradient gradient(centre - dir, centre + dir);
    gradient.setColorAt(0, QColor::fromRgba(0xFF242A35));
    gradient.setColorAt(1, QColor::fromRgba(0xFF4A556C));
    painter.fillRect(box, gradient);
    painter.setPen(Qt::white);
    painter.setFont(p4vFont(16, 400, this));
    painter.drawText(box, Qt::AlignCenter, m_initials);
    painter.restore();
}

// ---- P4VFrameSurface ---------------------------------------------------------------------------

P4VFrameSurface::P4VFrameSurface(double radius, bool shadow, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_shadow(shadow)
{
}

void P4VFrameSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    const double radius = p4vScaled(m_radius);
    QRectF box = rect();
    if (m_shadow) {
        // The panel shrinks inside the widget to leave room for its shadow, less at the top (60 %)
        // because the shadow is shifted downwards. Whoever lays out the surface must count this
        // margin: the visible edge is not the widget's edge.
        const double room = p4vScaled(shadowRoom());
        box = box.adjusted(room, room * 0.6, -room, -room);
        p4vPaintSoftShadow(painter, box, radius, QColor(0, 0, 0, int(std::lround(0.07 * 255))),
                           QPointF(0, p4vScaled(1)), p4vScaled(5));
    }
    painter.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
    painter.setBrush(theme.surface);
    painter.drawRoundedRect(box, radius, radius);
    // The tint goes over the surface colour rather than replacing it, so a translucent tint blends
    // with the theme.
    if (m_tint.isValid()) {
        painter.setBrush(m_tint);
        painter.drawRoundedRect(box, radius, radius);
    }
}

// ---- P4VSidebarScrim ---------------------------------------------------------------------------

P4VSidebarScrim::P4VSidebarScrim(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        setProgress(value.toDouble());
    });
    hide();
}

// Can be called in the middle of a fade: the animation then resumes from the current m_t towards
// the new end. The early return applies only when the requested state is set and fully reached,
// which also avoids taking a new snapshot for nothing.
void P4VSidebarScrim::setOpen(bool open, int durationMs, QWidget *under)
{
    if (open == m_open && (open ? m_t == 1 : m_t == 0))
        return;
    m_open = open;
    setAttribute(Qt::WA_TransparentForMouseEvents, !open); // the closing fade lets taps through
    if (open && under) {
        // The blur works on a still picture of `under`, so later changes beneath do not show
        // through. The radius is multiplied by the pixel ratio because the grabbed image is in
        // device pixels. With no `under` given, no picture is taken.
        m_sharp = under->grab().toImage();
        m_blurred = p4vBlurImage(m_sharp, p4vScaled(6) * m_sharp.devicePixelRatio());
    }
    m_animation->stop();
    const double target = open ? 1.0 : 0.0;
    if (durationMs <= 0) {
        setProgress(target);
        return;
    }
    m_animation->setStartValue(m_t);
    m_animation->setEndValue(target);
    // The duration shrinks with the distance left, which keeps the speed even: closing at m_t =
    // 0.4 with 200 ms asked takes 80 ms.
    m_animation->setDuration(int(std::lround(durationMs * std::abs(target - m_t))));
    show();
    raise();
    m_animation->start();
}

void P4VSidebarScrim::setProgress(double t)
{
    m_t = t;
    // The m_open test matters on the first step of an opening, where the progress is also 0:
    // without it the overlay would hide itself and drop the snapshot just taken. At the end of a
    // closing the images are released.
    if (m_t <= 0 && !m_open) {
        hide();
        m_sharp = {};
        m_blurred = {};
        return;
    }
    show();
    update();
}

void P4VSidebarScrim::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_blurred.isNull()) {
        painter.setOpacity(m_t);
        painter.drawImage(rect(), m_blurred);
        // Opacity goes back to 1 because the black veil carries the progress in its own alpha, 89
        // of 255 when fully open; otherwise it would be faded twice.
        painter.setOpacity(1);
    }
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.35 * m_t * 255))));
}

void P4VSidebarScrim::mousePressEvent(QMouseEvent *event)
{
    // Accepted first, so the press does not reach the parent and the event is not needed once the
    // action has run.
    event->accept();
    if (m_open && m_onTap) {
        const std::function<void()> action = m_onTap;
        action();
    }
}

// ---- P4VFrameSpinner ---------------------------------------------------------------------------

P4VFrameSpinner::P4VFrameSpinner(double size, double stroke, QWidget *parent) : QWidget(parent), m_size(size), m_stroke(stroke)
{
    m_spin = new P4VSpinnerPhase(this, 1000);
    setFixedSize(p4vScaledSize(size, size));
}

QSize P4VFrameSpinner::sizeHint() const
{
    return p4vScaledSize(m_size, m_size);
}

void P4VFrameSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = p4vScaled(m_size);
    // Centred from the widget's real size, so any difference between the rounded widget size and
    // the scaled diameter is shared between both sides.
    const QRectF box(width() / 2.0 - s / 2, height() / 2.0 - s / 2, s, s);
    p4vPaintSpinner(painter, box, p4vTheme().primary, p4vScaled(m_stroke), m_spin->value());
}
