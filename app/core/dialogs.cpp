/*
 * Lays widgets over a window as modal dialogs, sheets and side panels, and returns the answers
 * given in them. A presenter function runs the builder, may mark the content with dynamic
 * properties, and creates a route that is a child of the window. The route places the content from
 * those marks, animates it with one progress value between 0 and 1, paints the backdrop and
 * handles keys and taps outside. Popping it emits the answer at once, while a picture of the
 * content may still fade out, and then the route deletes itself. The select picker is such a
 * dialog, whose rows pop their own value.
 */
#include "core/dialogs.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/label_with_parent.h"
#include "core/page_title.h"
#include "engine/signal_wait.h"

namespace {

// Dynamic properties carry the settings from the presenters and setters to the route, so that a
// plain QWidget can be content without a special base class.
const char *const kPlacementProperty = "p4vDialogPlacement";
const char *const kMainActionMark = "p4vDialogMainAction";
const char *const kCloseActionMark = "p4vDialogCloseAction";
const char *const kSubmitsItselfMark = "p4vFieldSubmitsItself";
const char *const kFrameShadowProperty = "p4vDialogFrameRadius";
const char *const kMaxSheetWidthProperty = "p4vDialogSheetWidth";
const char *const kSidePanelFullWidthProperty = "p4vSidePanelFullWidth";
const char *const kSidePanelFitProperty = "p4vSidePanelFitContent";

// Content without the mark is centred.
P4VDialogPlacement placementOf(const QWidget *content)
{
    const QVariant v = content->property(kPlacementProperty);
    return v.isValid() ? P4VDialogPlacement(v.toInt()) : P4VDialogPlacement::centered;
}

} // namespace

// ---- route -----------------------------------------------------------------------------------

P4VDialogRoute *P4VDialogRoute::of(const QWidget *widget)
{
    // The search starts with the widget itself, so a route finds itself. Null gives null.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *route = qobject_cast<P4VDialogRoute *>(const_cast<QWidget *>(w)))
            return route;
    return nullptr;
}

// The open routes of a window, lowest first: raise() moves a widget to the end of its parent's
// children, so child order is stacking order. Routes already popped are left out even while they
// still fade.
QList<P4VDialogRoute *> P4VDialogRoute::routesOf(const QWidget *window)
{
    QList<P4VDialogRoute *> routes;
    if (!window)
        return routes;
    for (QObject *child : window->children())
        if (auto *route = qobject_cast<P4VDialogRoute *>(child); route && !route->m_finished)
            routes.append(route);
    return routes;
}

P4VDialogRoute::P4VDialogRoute(QWidget *window, QWidget *content, Options options)
    : QWidget(window), m_window(window), m_content(content), m_options(std::move(options))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Noted before the content joins the window and can take the focus; startClosing() gives the
    // focus back to this widget.
    m_previousFocus = window->focusWidget();
    // Must come before show(), or the route would be in its own backdrop picture.
    grabBackdrop();
    setGeometry(window->rect());
    window->installEventFilter(this);
    if (m_content) {
        // From here on the route owns the content.
        m_content->setParent(this);
        p4vModalContent(m_content);
        // Content that grows or shrinks with its state (a message, a footer) resizes the dialog.
        m_content->installEventFilter(this);
    }
    // Backdrop tap label for assistive technology.
    setAccessibleName(QStringLiteral("Dismiss"));

    // Linear time; each part of the transition applies its own curve.
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(std::max(0, m_options.transitionMs));
    // Each tick moves the content and repaints the backdrop, since both depend on m_progress.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        relayout();
        update();
    });
    // The same animation runs for opening and closing; m_closing tells which of the two has ended.
    // After closing, the route deletes itself here.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_closing) {
            hide();
            deleteLater();
            return;
        }
        m_progress = 1;
        m_opened = true;
        // Once open, the content needs no opacity effect and paints directly again. Setting null
        // also deletes the effect.
        if (m_content && m_content->graphicsEffect())
            m_content->setGraphicsEffect(nullptr);
        relayout();
    });
    // Starts fully transparent, so that the content does not flash up before the first tick.
    if (m_content && m_options.fadeContent) {
        auto *fade = new QGraphicsOpacityEffect(m_content);
        fade->setOpacity(0);
        m_content->setGraphicsEffect(fade);
    }
    // Placed before show(), so that the first paint already has the starting geometry.
    relayout();
    show();
    raise();
    if (m_content)
        m_content->show();
    // A field that asked for focus keeps it; otherwise the route takes it, so that Escape and
    // Tab work at once without a first control being triggered by accident.
    const QWidget *focus = window->focusWidget();
    if (!m_content || !focus || !m_content->isAncestorOf(focus))
        setFocus(Qt::PopupFocusReason);
    m_animation->start();
}

P4VDialogRoute::~P4VDialogRoute()
{
    // An awaiting caller always gets an answer, even when the window goes away first.
    if (!m_finished) {
        // Set before the emit, so that a listener calling pop() gets false instead of a second
        // answer.
        m_finished = true;
        emit finished(QVariant());
    }
}

double P4VDialogRoute::fadeValue() const
{
    // Ease-out both ways (the reverse plays the same curve backwards).
    static const QEasingCurve easeOut = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        // The curve rises early: a progress of about 0.34 already gives an opacity of 0.5.
        curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return curve;
    }();
    if (m_options.linearFade)
        return std::clamp(m_progress, 0.0, 1.0);
    return easeOut.valueForProgress(std::clamp(m_progress, 0.0, 1.0));
}

double P4VDialogRoute::motionValue() const
{
    // Ease-out cubic in; the slide of phone-sized windows leaves with ease-in cubic.
    const double t = std::clamp(m_progress, 0.0, 1.0);
    // Progress runs from 1 down to 0 when closing. At 0.5 the ease-out gives 0.875 and the ease-in
    // 0.125, so a closing sheet is by then seven eighths of the way out. Side panels do not count
    // as sliding here and play the ease-out backwards.
    const bool slides = m_content && (placementOf(m_content) == P4VDialogPlacement::bottomSheet || m_options.slideFromBelow);
    if (m_closing && slides)
        return QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
}

// Moves or shrinks the resting rectangle for the current progress; at progress 1 it comes back
// unchanged. Open content and the closing picture both go through here, so they follow the same
// kind of path.
QRect P4VDialogRoute::animatedGeometry(const QRect &target) const
{
    QRect geometry = target;
    const double t = motionValue();
    const P4VDialogPlacement placement = m_content ? placementOf(m_content) : P4VDialogPlacement::centered;
    if (placement == P4VDialogPlacement::sidePanel) {
        // From one panel width to the right, or one panel height below on phone-sized windows.
        if (p4vIsPhone(this))
            geometry.translate(0, int(std::lround((1.0 - t) * geometry.height())));
        else
            geometry.translate(int(std::lround((1.0 - t) * geometry.width())), 0);
    } else if (placement == P4VDialogPlacement::bottomSheet || m_options.slideFromBelow) {
        // Slides up from 8 % of its height below (a sheet from below the window).
        const double from = placement == P4VDialogPlacement::bottomSheet ? geometry.height() : geometry.height() * 0.08;
        // For a height of 400 and a motion value of 0.875, a sheet is still 50 pixels low, and
        // other sliding content 4 (an eighth of 32).
        geometry.translate(0, int(std::lround((1.0 - t) * from)));
    } else if (placement == P4VDialogPlacement::centered && m_options.scaleIn) {
        // Grows from 98 % to full size.
        const double s = 0.98 + 0.02 * t;
        // A 500 pixel wide dialog starts at 490, and the new rectangle is centred on the old one.
        const QSize size(int(std::lround(geometry.width() * s)), int(std::lround(geometry.height() * s)));
        geometry = QRect(geometry.center() - QPoint(size.width() / 2, size.height() / 2), size);
    }
    return geometry;
}

bool P4VDialogRoute::isTopmost() const
{
    // A route that was popped is no longer in the list, so it is not topmost.
    const QList<P4VDialogRoute *> routes = routesOf(m_window);
    return !routes.isEmpty() && routes.last() == this;
}

// Ends the route with a value. Returns false, and changes nothing, when it has already ended or
// the guard refuses.
bool P4VDialogRoute::pop(const QVariant &value)
{
    if (m_finished)
        return false;
    if (m_popGuard && !m_popGuard())
        return false;
    // Asked before m_finished is set, because routesOf() skips finished routes and the answer
    // would then be no.
    const bool wasTopmost = isTopmost();
    m_finished = true;
    // Runs before the emit, so that listeners find the focus already returned and m_closing set; a
    // blurred dialog opened by one of them then leaves this route out of its backdrop.
    const bool fading = startClosing(wasTopmost);
    emit finished(value);
    // Deleted only after the emit: awaiting callers are resumed through a queued call on this object.
    if (!fading)
        deleteLater();
    return true;
}

// Takes the content off the screen and starts the way out. True means that the animation runs and
// its finished handler deletes the route; false means that it is hidden already and pop() must
// delete it.
bool P4VDialogRoute::startClosing(bool restoreFocus)
{
    m_closing = true;
    // Nothing on a closing route takes input any more.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A route popped before its first tick has shown nothing yet, so there is nothing to fade.
    const bool fade = m_options.transitionMs > 0 && isVisible() && m_progress > 0;
    // The picture is taken while the content is still visible. The resting place is kept rather
    // than the current one, because paintEvent() applies the animation to it.
    if (m_content && fade) {
        // The real controls leave at once; only their picture fades out.
        m_closingShot = m_content->grab();
        m_closingTarget = contentGeometry();
    }
    // Found out before the content is hidden, since hiding a focused widget takes its focus away.
    const bool focusInside = [this] {
        const QWidget *focus = m_window ? m_window->focusWidget() : nullptr;
        return focus && (focus == this || isAncestorOf(focus));
    }();
    if (m_content)
        m_content->hide();
    // A route that closes underneath another dialog leaves the focus alone, unless the focus was
    // its own.
    if ((restoreFocus || focusInside) && m_previousFocus && m_previousFocus->isVisible() && m_previousFocus->isEnabled())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    else if (focusInside)
        clearFocus();
    if (!fade) {
        hide();
        return false;
    }
    // The way out begins at the progress reached, so a dialog closed while still opening does not
    // jump.
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(0.0);
    // The time shrinks with the distance: at progress 0.4, a transition of 250 ms closes in 100
    // ms. At least 1 ms is kept.
    m_animation->setDuration(std::max(1, int(std::lround(m_progress * m_options.transitionMs))));
    m_animation->start();
    return true;
}

// Decides for Escape as well as for taps. With dismissAfterOpening, both are ignored until the
// opening animation has ended, so the click that opened the dialog cannot close it again.
bool P4VDialogRoute::barrierAcceptsTaps() const
{
    if (!m_options.barrierDismissible)
        return false;
    if (m_options.dismissAfterOpening)
        return m_opened;
    return true;
}

void P4VDialogRoute::dismissFromBarrier()
{
    // Only the topmost route reacts. The pop carries no value, and the pop guard can still refuse
    // it.
    if (!barrierAcceptsTaps() || !isTopmost())
        return;
    pop();
}

// The resting rectangle of the content in route coordinates, before any animation. It depends on
// the placement mark, the content's size hints and limits, and the current window size.
QRect P4VDialogRoute::contentGeometry() const
{
    if (!m_content)
        return {};
    const QRect area = rect();
    const P4VDialogPlacement placement = placementOf(m_content);
    if (placement == P4VDialogPlacement::fill)
        return area;
    const QSize hint = m_content->sizeHint();
    if (placement == P4VDialogPlacement::sidePanel) {
        // Off phones the panel is flush with the right edge, as high as the window and at most 560
        // logical pixels wide. Its size hint plays no part.
        if (!p4vIsPhone(this)) {
            const int width = std::min(area.width(), int(std::lround(p4vScaled(560))));
            return QRect(area.width() - width, 0, width, area.height());
        }
        // On phones the panel stands on the bottom edge, centred if it is narrower than the
        // window.
        const bool fullWidth = m_content->property(kSidePanelFullWidthProperty).toBool();
        const int width = fullWidth ? area.width() : std::clamp(hint.width(), 1, std::max(1, area.width()));
        int limit = area.height();
        // Fitted panels stop at 92 % of the height or 820 logical pixels, whichever is less: at
        // scale 1, a window 1000 high allows 820, one 800 high allows 736.
        if (m_content->property(kSidePanelFitProperty).toBool())
            limit = std::min(int(std::lround(0.92 * area.height())), int(std::lround(p4vScaled(820))));
        int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : hint.height();
        // std::clamp needs a lower bound that is not above the upper one, so the content's minimum
        // is cut to the limit first.
        height = std::clamp(height, std::min(m_content->minimumHeight(), limit), std::max(0, limit));
        return QRect((area.width() - width) / 2, area.height() - height, width, height);
    }
    if (placement == P4VDialogPlacement::bottomSheet) {
        // A width set on the content holds on phones too. Without one, a sheet is at most 640
        // logical pixels wide, or as wide as the window on phones.
        const QVariant sheetWidth = m_content->property(kMaxSheetWidthProperty);
        int width = area.width();
        if (sheetWidth.isValid())
            width = std::min(width, int(std::lround(p4vScaled(sheetWidth.toDouble()))));
        else if (!p4vIsPhone(this))
            width = std::min(width, int(std::lround(p4vScaled(640))));
        int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : hint.height();
        height = std::clamp(height, m_content->minimumHeight(), std::min(m_content->maximumHeight(), area.height()));
        return QRect((area.width() - width) / 2, area.height() - height, width, height);
    }
    // Centred dialogs keep 16 logical pixels free at the sides and 24 above and below: at scale 1,
    // a window of 800 x 600 leaves 768 x 552.
    const QRect avail = area.adjusted(int(p4vScaled(16)), int(p4vScaled(24)), -int(p4vScaled(16)), -int(p4vScaled(24)));
    // The inner max keeps the clamp valid when the minimum exceeds the maximum. The window then
    // has the last word on the width.
    int width = std::clamp(hint.width(), m_content->minimumWidth(), std::max(m_content->minimumWidth(), m_content->maximumWidth()));
    width = std::max(0, std::min(width, avail.width()));
    int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : hint.height();
    height = std::max(0, std::min({height, m_content->maximumHeight(), avail.height()}));
    // The minimum height can raise a low hint, but not past the free area: a hint of 300 with a
    // minimum of 400 becomes 400, or 350 if only 350 is free.
    height = std::max(height, std::min(m_content->minimumHeight(), avail.height()));
    return QRect(avail.x() + (avail.width() - width) / 2, avail.y() + (avail.height() - height) / 2, width, height);
}

// Puts the content where the current progress wants it; called on ticks, window resizes and layout
// changes. A closing route has only a picture left, which paintEvent() places.
void P4VDialogRoute::relayout()
{
    if (!m_content || m_closing)
        return;
    m_content->setGeometry(animatedGeometry(contentGeometry()));
    // The effect is there only while the content fades in.
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_content->graphicsEffect()))
        fade->setOpacity(fadeValue());
}

void P4VDialogRoute::grabBackdrop()
{
    // Without blur the image stays null, and paintEvent() lays just the overlay colour over the
    // live screen.
    if (!m_window || m_options.blurSigma <= 0)
        return;
    // Routes still fading out are gone already: keep them out of the picture.
    QList<P4VDialogRoute *> closing;
    for (QObject *child : m_window->children())
        if (auto *route = qobject_cast<P4VDialogRoute *>(child); route && route != this && route->m_closing && route->isVisible())
            closing.append(route);
    for (P4VDialogRoute *route : closing)
        route->setVisible(false);
    const QPixmap shot = m_window->grab();
    for (P4VDialogRoute *route : closing)
        route->setVisible(true);
    // The picture has devicePixelRatio pixels for each window pixel, so the blur grows with it: a
    // scaled sigma of 8 becomes 16 at a ratio of 2.
    m_backdrop = p4vBlurImage(shot.toImage(), p4vScaled(m_options.blurSigma) * shot.devicePixelRatio());
}

// Paints from back to front: blurred picture, tint, frame shadow and, when closing, the content's
// picture. Open content is a child widget and paints itself on top.
void P4VDialogRoute::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double opacity = fadeValue();
    painter.setOpacity(opacity);
    if (!m_backdrop.isNull())
        painter.drawImage(QRectF(rect()), m_backdrop);
    painter.fillRect(rect(), m_options.overlayColor);
    if (!m_content)
        return;
    // Content that does not fade slides at full strength, so its shadow and closing picture must
    // not fade with the backdrop.
    if (!m_options.fadeContent)
        painter.setOpacity(1.0);
    const QRect contentRect = m_closing ? animatedGeometry(m_closingTarget) : m_content->geometry();
    // Frame shadow drawn by the route, so that it can fall outside the content's own box.
    const QVariant frameRadius = m_content->property(kFrameShadowProperty);
    if (frameRadius.isValid()) {
        painter.setRenderHint(QPainter::Antialiasing);
        // An opacity of 18 % is an alpha of 46 (45.9 rounded).
        p4vPaintSoftShadow(painter, QRectF(contentRect), p4vScaled(frameRadius.toDouble()),
                           QColor(0, 0, 0, int(std::lround(0.18 * 255))), QPointF(0, p4vScaled(16)), p4vScaled(32));
    }
    if (m_closing && !m_closingShot.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The source rectangle is in the pixmap's own pixels, so the whole picture is used on
        // high-density screens too.
        painter.drawPixmap(QRectF(contentRect), m_closingShot, QRectF(m_closingShot.rect()));
    }
}

// QWidget's own version passes a Tab on to the parent, which is how one from inside the content
// gets here.
bool P4VDialogRoute::focusNextPrevChild(bool next)
{
    if (m_closing || !m_content)
        return QWidget::focusNextPrevChild(next);
    // Tab and Shift+Tab go round the dialog's own controls, never to the screen behind it.
    QWidget *current = m_window ? m_window->focusWidget() : nullptr;
    QWidget *w = current ? current : this;
    // Walks the window's circular focus chain until it is back at the start. The step limit ends
    // the walk if the start is never met again.
    for (int steps = 0; steps < 10000; ++steps) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == current || (!current && w == this))
            break;
        // Widgets with a focus proxy are passed over, since focusing them would focus the proxy
        // instead.
        if (m_content->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // True even when no control was found: the Tab is used up and the focus stays where it is.
    return true;
}

void P4VDialogRoute::mousePressEvent(QMouseEvent *event)
{
    // Presses outside the content land here: the backdrop. A press that the content left
    // unhandled (an inert button, a label) comes up here too, and is no backdrop tap.
    m_pressOnBarrier = !(m_content && m_content->isVisible() && m_content->geometry().contains(event->position().toPoint()));
    // Accepted, so that the press does not travel on to the window behind.
    event->accept();
}

// A tap outside needs a press that began on the backdrop and a release within the route; letting
// go outside the window cancels it.
void P4VDialogRoute::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_pressOnBarrier)
        return;
    m_pressOnBarrier = false;
    if (rect().contains(event->position().toPoint()))
        dismissFromBarrier();
}

void P4VDialogRoute::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (barrierAcceptsTaps()) {
            dismissFromBarrier();
        } else if (QAbstractButton *close = markedButton(kCloseActionMark); close && isTopmost() && !m_closing) {
            // A dialog that a tap outside cannot close still closes with its ✕.
            close->click();
        }
        // Escape is used up even when nothing closes, so it does not reach the window behind.
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && pressEnter()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The first marked button that is visible and enabled. A disabled main button is passed over, so
// Enter does not trigger it.
QAbstractButton *P4VDialogRoute::markedButton(const char *mark) const
{
    if (!m_content)
        return nullptr;
    for (QAbstractButton *button : m_content->findChildren<QAbstractButton *>()) {
        if (button->property(mark).toBool() && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

// Decides what Enter means: a focused text field keeps it, a focused button is clicked, and
// otherwise the main action is. False leaves the key to the default handling.
bool P4VDialogRoute::pressEnter()
{
    if (m_closing || !m_content || !isTopmost())
        return false;
    QWidget *focus = m_window ? m_window->focusWidget() : nullptr;
    if (focus && m_content->isAncestorOf(focus)) {
        // A new line, or the field's own submission, is what Enter means there.
        if (qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)
            || focus->property(kSubmitsItselfMark).toBool())
            return false;
        if (auto *button = qobject_cast<QAbstractButton *>(focus)) {
            button->click();
            return true;
        }
    }
    if (QAbstractButton *main = markedButton(kMainActionMark)) {
        main->click();
        return true;
    }
    return false;
}

// Only watches: the events still reach the window and the content.
bool P4VDialogRoute::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        // The blurred picture stretches with the window; the screen behind has moved anyway.
        relayout();
    } else if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        // The content's layout has changed, so its size hints may have too, and the rectangle is
        // worked out anew.
        relayout();
        update(); // the frame's shadow follows
    }
    return QWidget::eventFilter(watched, event);
}

// ---- keyboard marks --------------------------------------------------------------------------

void p4vSetDialogMainAction(QAbstractButton *button)
{
    // A mark stays on its button. If several are marked, the first usable one found is clicked.
    if (button)
        button->setProperty(kMainActionMark, true);
}

void p4vSetDialogCloseAction(QAbstractButton *button)
{
    // Escape clicks this button only when the backdrop does not accept taps.
    if (button)
        button->setProperty(kCloseActionMark, true);
}

void p4vSetFieldSubmitsItself(QWidget *field)
{
    // With this mark Enter is left to the field, even when the dialog has a main action.
    if (field)
        field->setProperty(kSubmitsItselfMark, true);
}

// ---- modal theme -----------------------------------------------------------------------------

P4VTheme p4vModalTheme()
{
    // Starts from the light theme, whichever theme the application shows.
    P4VTheme theme = p4vThemeController().lightTheme();
    theme.background = p4vFieldGrey();
    theme.input.fill = p4vFieldGrey();
    return theme;
}

void p4vModalContent(QWidget *content)
{
    if (!content)
        return;
    const P4VTheme theme = p4vModalTheme();
    QPalette pal = theme.palette();
    pal.setColor(QPalette::Base, p4vFieldGrey());
    pal.setColor(QPalette::Window, p4vFieldGrey());
    pal.setColor(QPalette::Highlight, p4vInk());
    pal.setColor(QPalette::HighlightedText, p4vWhite());
    // Children without a palette or font of their own inherit these. The route applies them to its
    // content, so calling this in a content's constructor as well merely sets the same values
    // twice.
    content->setPalette(pal);
    content->setFont(p4vFont(14, kP4VRegularWeight, content));
}

// ---- presenters ------------------------------------------------------------------------------

namespace {
QWidget *windowFor(QWidget *context)
{
    return context ? context->window() : nullptr;
}
} // namespace

// Gives null, without running the builder, when there is no window or no builder. Otherwise the
// window owns the route, which deletes itself after closing, so callers must not keep the bare
// pointer beyond that.
P4VDialogRoute *p4vPushBlurDialog(QWidget *context, const P4VDialogBuilder &builder, const P4VBlurDialogOptions &options)
{
    QWidget *window = windowFor(context);
    if (!window || !builder)
        return nullptr;
    P4VDialogRoute::Options o;
    o.barrierDismissible = options.barrierDismissible;
    o.blurSigma = options.blurSigma;
    o.dismissAfterOpening = options.dismissAfterOpening;
    o.overlayColor = options.overlayColor;
    o.slideFromBelow = p4vIsPhone(context);
    return new P4VDialogRoute(window, builder(), o);
}

P4VDialogRoute *p4vPushDialog(QWidget *context, const P4VDialogBuilder &builder)
{
    QWidget *window = windowFor(context);
    if (!window || !builder)
        return nullptr;
    P4VDialogRoute::Options o;
    // Zero also saves taking a picture of the window.
    o.blurSigma = 0;
    o.overlayColor = QColor(0, 0, 0, 138); // the standard barrier, black at 54 %
    o.transitionMs = 150;
    o.scaleIn = false; // the standard dialog only fades
    return new P4VDialogRoute(window, builder(), o);
}

P4VDialogRoute *p4vPushModalBottomSheet(QWidget *context, const P4VDialogBuilder &builder, bool isScrollControlled)
{
    QWidget *window = windowFor(context);
    if (!window || !builder)
        return nullptr;
    QWidget *content = builder();
    if (content) {
        // Marked before the route is created, because its constructor already lays the content
        // out. The 9/16 limit is worked out once, from the height at opening: 800 gives 450, and a
        // later resize does not change it.
        content->setProperty(kPlacementProperty, int(P4VDialogPlacement::bottomSheet));
        // Without scroll control a sheet takes at most 9/16 of the window height.
        if (!isScrollControlled)
            content->setMaximumHeight(std::max(1, window->height() * 9 / 16));
    }
    P4VDialogRoute::Options o;
    o.blurSigma = 0;
    o.overlayColor = QColor(0, 0, 0, 138);
    o.transitionMs = 250;
    return new P4VDialogRoute(window, content, o);
}

P4VDialogRoute *p4vPushSidePanel(QWidget *context, const P4VDialogBuilder &builder, P4VSidePanelOptions options)
{
    QWidget *window = windowFor(context);
    if (!window || !builder)
        return nullptr;
    QWidget *content = builder();
    if (content) {
        content->setProperty(kPlacementProperty, int(P4VDialogPlacement::sidePanel));
        // These two marks matter only on phone-sized windows.
        content->setProperty(kSidePanelFullWidthProperty, options.fullWidthOnPhone);
        content->setProperty(kSidePanelFitProperty, options.phoneFitContent);
    }
    P4VDialogRoute::Options o;
    o.transitionMs = 260;
    // The backdrop fades evenly while the panel slides in at full opacity.
    o.linearFade = true;
    o.fadeContent = false;
    o.scaleIn = false;
    return new P4VDialogRoute(window, content, o);
}

// Waits for the route's answer. A null route, a dismissal and a destroyed window all give an
// invalid QVariant, so callers cannot tell them apart.
QCoro::Task<QVariant> p4vRouteResult(P4VDialogRoute *route)
{
    if (!route)
        co_return QVariant();
    // The destructor's finished() still arrives: the wait's receiver is not the route.
    const std::optional<QVariant> value = co_await p4v::engine::waitForSignal(route, &P4VDialogRoute::finished);
    QVariant result = value.value_or(QVariant());
    co_return result;
}

P4VPageRoute p4vNoTransitionRoute(std::function<QWidget *(QWidget *context)> builder)
{
    return P4VPageRoute{std::move(builder), 0, false};
}

// ---- select picker ---------------------------------------------------------------------------

namespace {

// One choice of the picker. A click released inside the row, or Enter or Space, calls m_onTap.
class PickerRow : public QWidget {
public:
    PickerRow(const P4VModalSelectItem &item, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_item(item), m_selected(selected), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(item.parentLabel.isEmpty() ? item.label : item.parentLabel + QStringLiteral(" › ") + item.label);
        setToolTip(p4vPlainToolTip(accessibleName())); // server text: never read as markup
    }
    bool isSelected() const { return m_selected; }
    const P4VModalSelectItem &item() const { return m_item; }

    // A dense one-line list row.
    QSize sizeHint() const override { return {int(p4vScaled(200)), int(std::lround(p4vScaled(48)))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = p4vScaled(7);
        // The fills add up: a selected row with focus gets the white one at 70 % and the dark one
        // at 7 % over it.
        if (m_selected || m_down || hasFocus()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), radius, radius);
            if (m_selected)
                painter.fillPath(shape, QColor(255, 255, 255, 179));
            if (m_down || hasFocus())
                painter.fillPath(shape, QColor(6, 7, 11, 18));
        }
        const QFont font = p4vFont(15, 400, this);
        // List-row insets: 16 at the start, 24 at the end.
        const double pad = p4vScaled(16);
        double right = width() - p4vScaled(24);
        if (m_selected) {
            const P4VIconDraw check = p4vResolveIcon(p4vOutlineIcon(P4VIcons::check), 16, false, false, true);
            const double side = p4vScaled(check.size);
            p4vPaintIcon(painter, QRectF(right - side, (height() - side) / 2, side, side), check.glyph, side, p4vInk());
            // The label ends 16 logical pixels before the check mark, so long texts do not run
            // under it.
            right -= side + p4vScaled(16);
        }
        p4vPaintLabelWithParent(painter, QRectF(pad, 0, std::max(0.0, right - pad), height()), m_item.label,
                                m_item.parentLabel, font, p4vInk());
    }
    void mousePressEvent(QMouseEvent *) override
    {
        m_down = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool inside = rect().contains(event->position().toPoint());
        m_down = false;
        update();
        // Called last, because the tap closes the dialog that holds this row.
        if (inside && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Handled here and not passed on, so the route does not act on the same Enter.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            if (m_onTap)
                m_onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    P4VModalSelectItem m_item;
    bool m_selected;
    std::function<void()> m_onTap;
    bool m_down = false;
};

class PickerPanel : public QWidget {
public:
    explicit PickerPanel(QWidget *parent = nullptr) : QWidget(parent)
    {
        setAttribute(Qt::WA_StyledBackground, false);
    }
    // The route sizes the dialog from this hint, so a short list gives a low panel and a long one
    // stops at 310 logical pixels and scrolls.
    QSize sizeHint() const override
    {
        const QSize inner = layout() ? layout()->sizeHint() : QSize();
        return {int(p4vScaled(330)), std::min(inner.height(), int(p4vScaled(310)))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(12), p4vScaled(12));
    }
};

} // namespace

P4VDialogRoute *p4vPushModalSelectPicker(QWidget *context, const QVariant &current,
                                         const std::vector<P4VModalSelectItem> &items, Qt::Alignment, Qt::Alignment)
{
    if (items.empty())
        return nullptr;
    // The rows lay their label out at the start whatever alignment is asked (as the settings selects expect).
    auto routeHolder = std::make_shared<QPointer<P4VDialogRoute>>();
    // The rows are built before the route exists, so their taps reach it through a shared holder
    // that is filled after the push. The QPointer in it turns null with the route, and a tap then
    // does nothing.
    const P4VDialogBuilder builder = [current, items, routeHolder]() -> QWidget * {
        auto *panel = new PickerPanel;
        panel->setObjectName(QStringLiteral("p4vSelectPicker"));
        panel->setMaximumSize(int(p4vScaled(330)), int(p4vScaled(310)));
        auto *outer = new QVBoxLayout(panel);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(panel);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *rows = new QVBoxLayout(list);
        const int pad = int(std::lround(p4vScaled(6)));
        rows->setContentsMargins(pad, pad, pad, pad);
        rows->setSpacing(0);
        for (const P4VModalSelectItem &item : items) {
            const QVariant value = item.value;
            // An invalid current value selects no row, even if an item's value is invalid as well.
            rows->addWidget(new PickerRow(item, current.isValid() && item.value == current,
                                          [routeHolder, value] {
                                              if (*routeHolder)
                                                  (*routeHolder)->pop(value);
                                          },
                                          list));
        }
        scroll->setWidget(list);
        // Repeated on purpose: setWidget() switches the fill on, and the palette's grey would then
        // cover the white panel.
        list->setAutoFillBackground(false);
        outer->addWidget(scroll);
        // Sizes itself to its rows up to the height limit.
        const int natural = rows->sizeHint().height();
        // A scroll area caps its own size hint, so this minimum passes the rows' height on to the
        // panel. At scale 1, five rows need 5 x 48 + 2 x 6 = 252, while seven need 348 and are cut
        // to 310.
        scroll->setMinimumHeight(std::min(natural, int(p4vScaled(310))));
        return panel;
    };
    P4VDialogRoute *route = p4vPushDialog(context, builder);
    *routeHolder = route;
    return route;
}
