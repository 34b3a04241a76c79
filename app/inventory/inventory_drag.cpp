/*
 * Turns a long left press on a registered widget into a drag with a picture that follows the
 * pointer. Before a drag, the event filter on each attached widget records the press and a timer
 * measures the delay. startDrag() then puts the filter on the whole application, so that moves
 * reach pointerMoved() and a release reaches drop(). Cancelling and dropping both go through
 * finish(), which clears the drag state. The owner's hooks decide what may start or be accepted
 * and are told of each stage.
 */
#include "inventory/inventory_drag.h"

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include "core/display_scale.h"
#include "core/theme.h"

namespace {

// A press that wanders this far before the delay is a scroll or a tap, not a drag.
constexpr int kPressSlop = 8;

// Counts from the first call and does not follow the wall clock, so a change of system time cannot
// shorten or stretch a press. The constructor can be given another clock instead.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

InventoryDragController::InventoryDragController(InventoryDragHooks hooks, QObject *parent,
                                                 std::function<qint64()> clock)
    : QObject(parent), m_hooks(std::move(hooks)), m_clock(clock ? std::move(clock) : monotonicMs)
{
    m_pressTimer.setSingleShot(true);
    // Qt's default coarse timer may be off by some percent of the interval.
    m_pressTimer.setTimerType(Qt::PreciseTimer);
    m_pressTimer.setInterval(int(kPressMs));
    connect(&m_pressTimer, &QTimer::timeout, this, &InventoryDragController::pressTimeout);
    // Once another application is active the release may never arrive here, so the drag ends
    // without a drop.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            finish();
    });
}

InventoryDragController::~InventoryDragController()
{
    if (m_dragging)
        qApp->removeEventFilter(this);
    // The picture is a child of the source's window, not of this object, and would otherwise stay
    // on screen.
    delete m_image.data();
}

// Calling this again for a known widget replaces its value and roles only; the filter and the
// destroyed connection are set up once.
void InventoryDragController::attach(QWidget *widget, const QVariant &value, bool source, bool target)
{
    if (!widget)
        return;
    if (!m_entries.contains(widget)) {
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, &InventoryDragController::forget);
    }
    m_entries.insert(widget, Entry{value, source, target});
}

QWidget *InventoryDragController::dragImage() const
{
    return m_image;
}

void InventoryDragController::forget(QObject *widget)
{
    // destroyed is emitted from QObject's destructor, when the widget part is already gone: the
    // pointer serves as a key to compare and must not be dereferenced.
    auto *key = static_cast<QWidget *>(widget);
    m_entries.remove(key);
    if (m_over == key) {
        m_over = nullptr;
        m_overAccepted = false;
    }
    // The source went away (its list was rebuilt or closed): the drag is over.
    if (m_dragging && key == m_sourceKey)
        finish();
}

void InventoryDragController::cancelPress()
{
    m_pressTimer.stop();
    m_pressed = nullptr;
}

void InventoryDragController::pressTimeout()
{
    if (m_dragging || !m_pressed)
        return;
    // With 3 ms still missing, the timer is started again for 3 ms; the floor of 1 keeps the
    // interval above zero.
    const qint64 now = m_clock();
    if (!pressHeldLongEnough(m_pressedAt, now)) {
        // A timer may fire a little early: wait for the rest of the delay.
        m_pressTimer.start(int(std::max<qint64>(1, kPressMs - (now - m_pressedAt))));
        return;
    }
    // Looked up afresh, because the widget may have been destroyed or attached with other roles
    // during the delay. Without a mayStart hook every source may start.
    const auto found = m_entries.constFind(m_pressed);
    if (found == m_entries.constEnd() || !found->source || (m_hooks.mayStart && !m_hooks.mayStart(found->value))) {
        cancelPress();
        return;
    }
    startDrag();
}

void InventoryDragController::startDrag()
{
    QWidget *source = m_pressed;
    m_pressTimer.stop();
    m_pressed = nullptr;
    m_dragging = true;
    // A copy, so the drag keeps its value even if the source's entry is replaced on the way.
    m_carried = m_entries.value(source).value;
    m_source = source;
    m_sourceKey = source;
    m_over = nullptr;
    m_overAccepted = false;
    m_sourceOrigin = source->mapToGlobal(QPoint(0, 0));
    m_lastGlobal = m_pressGlobal;

    // The picture of the source follows the pointer, over the whole window, never taking input.
    QWidget *window = source->window();
    auto *image = new QLabel(window);
    image->setObjectName(QStringLiteral("inventoryDragImage"));
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->setPixmap(source->grab());
    image->resize(source->size());
    auto *shadow = new QGraphicsDropShadowEffect(image);
    shadow->setBlurRadius(p4vScaled(14));
    shadow->setOffset(0, p4vScaled(8));
    shadow->setColor(p4vTheme().isDark() ? QColor(0, 0, 0, 97) : QColor(0, 0, 0, 0x33));
    image->setGraphicsEffect(shadow);
    image->move(window->mapFromGlobal(m_sourceOrigin));
    image->show();
    image->raise();
    m_image = image;

    // From here on events of all widgets pass through eventFilter(), so the pointer is followed
    // outside the source too. The started hook comes last, when the drag state is complete.
    qApp->installEventFilter(this);
    if (m_hooks.started)
        m_hooks.started(m_carried);
}

// Ends a drag without dropping anything. Further calls return at once, and the flag is cleared
// before the hooks run, so a hook that leads back here does no harm to the state.
void InventoryDragController::finish()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    qApp->removeEventFilter(this);
    delete m_image.data();
    if (m_over && m_overAccepted && m_hooks.left)
        m_hooks.left(m_carried, m_entries.value(m_over).value);
    m_over = nullptr;
    m_overAccepted = false;
    m_source = nullptr;
    m_sourceKey = nullptr;
    if (m_hooks.ended)
        m_hooks.ended();
}

void InventoryDragController::drop()
{
    if (!m_dragging)
        return;
    // Target and value are copied before finish() resets m_over. The hooks therefore run in the
    // order left, ended, dropped, and dropped is called when the drag is already over.
    const bool accepted = m_over && m_overAccepted && m_entries.contains(m_over);
    const QVariant target = accepted ? m_entries.value(m_over).value : QVariant();
    const QVariant carried = m_carried;
    finish();
    if (accepted && m_hooks.dropped)
        m_hooks.dropped(carried, target);
}

// Compares screen rectangles instead of asking Qt for the widget under the pointer, so children
// lying on a target do not hide it. Hidden widgets and pure sources are skipped.
QWidget *InventoryDragController::targetAt(const QPoint &global) const
{
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        QWidget *widget = it.key();
        if (!it->target || !widget->isVisible())
            continue;
        if (QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(global))
            return widget;
    }
    return nullptr;
}

void InventoryDragController::pointerMoved(const QPoint &global)
{
    if (!m_dragging)
        return;
    m_lastGlobal = global;
    if (m_image) {
        QWidget *window = m_image->parentWidget();
        // Keeps the grip point under the pointer: with the source at (100, 200), a press at (120,
        // 230) and the pointer now at (170, 260), the picture moves to (150, 230) on screen.
        m_image->move(window->mapFromGlobal(m_sourceOrigin + (global - m_pressGlobal)));
    }
    QWidget *target = targetAt(global);
    if (target != m_over) {
        if (m_over && m_overAccepted && m_hooks.left)
            m_hooks.left(m_carried, m_entries.value(m_over).value);
        m_over = target;
        m_overAccepted = false;
        if (target) {
            const QVariant value = m_entries.value(target).value;
            // Asked once on entering a target and remembered until the pointer leaves it; without
            // a willAccept hook every target accepts. The moved hook starts with the next move
            // over the same target.
            m_overAccepted = !m_hooks.willAccept || m_hooks.willAccept(m_carried, value);
        }
        return;
    }
    // The hooks may have redrawn the screen: m_over is checked again before use.
    if (m_over && m_overAccepted && m_entries.contains(m_over) && m_hooks.moved)
        m_hooks.moved(m_carried, m_entries.value(m_over).value);
}

// Works in two modes: during a drag it sees the whole application and consumes mouse input,
// otherwise it only watches attached widgets and lets every event through, so normal taps keep
// working.
bool InventoryDragController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_dragging) {
        switch (event->type()) {
        case QEvent::MouseMove:
            // The application filter also sees the QWindow that receives the mouse event first;
            // consuming it there would stop it before any widget got it.
            if (watched->isWidgetType()) {
                const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
                if (global != m_lastGlobal)
                    pointerMoved(global);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (watched->isWidgetType()) {
                drop();
                return true; // the release of a drag is no tap
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Further presses are swallowed, so nothing else can be clicked during a drag.
            return watched->isWidgetType();
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                finish();
                return true;
            }
            break;
        case QEvent::WindowDeactivate:
        case QEvent::FocusOut:
            // Only a top-level window counts: focus moving between inner widgets does not end the
            // drag.
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
                finish();
            break;
        default:
            break;
        }
        return false;
    }

    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !m_entries.contains(widget))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_entries.value(widget).source)
            break;
        m_pressed = widget;
        m_pressedAt = m_clock();
        m_pressGlobal = mouse->globalPosition().toPoint();
        // The delay is passed each time, because pressTimeout() may have left a shorter interval
        // in the timer.
        m_pressTimer.start(int(kPressMs));
        break;
    }
    case QEvent::MouseMove:
        // The distance is horizontal plus vertical: 5 and 3 make 8 and keep the press, 5 and 4
        // make 9 and cancel it.
        if (m_pressed == widget
            && (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_pressGlobal).manhattanLength() > kPressSlop)
            cancelPress();
        break;
    // A release before the delay is an ordinary tap, and a widget hidden under the finger can no
    // longer be dragged.
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
        if (m_pressed == widget)
            cancelPress();
        break;
    default:
        break;
    }
    return false;
}
