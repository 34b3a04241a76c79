#pragma once
// The long-press drag of the catalogue's reorderable lists (cards, rows, group headers). It knows
// no business rule: a press held 500 ms on a source starts a drag (when the screen allows one), a
// picture of the source follows the pointer without taking input, and the screen is told when the
// pointer enters a target (it may refuse), moves over it and leaves it, then once when the drag
// ends, whatever ended it (release, Esc, the window losing focus, the source being deleted).
// A modal QDrag is not used: the screen keeps running its loads and redraws while the drag lasts.

#include <functional>

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QVariant>

class QLabel;
class QWidget;

struct InventoryDragHooks {
    std::function<bool(const QVariant &source)> mayStart; // none: always
    std::function<void(const QVariant &source)> started;
    // The pointer entered a target; false refuses it (no move report then).
    std::function<bool(const QVariant &carried, const QVariant &target)> willAccept;
    std::function<void(const QVariant &carried, const QVariant &target)> moved;
    std::function<void(const QVariant &carried, const QVariant &target)> left;
    std::function<void()> ended; // once per drag
    // After ended, when the pointer was released over a target that accepted the drag.
    std::function<void(const QVariant &carried, const QVariant &target)> dropped;
};

class InventoryDragController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPressMs = 500;
    // clock: milliseconds of a monotonic clock (tests pass their own).
    explicit InventoryDragController(InventoryDragHooks hooks, QObject *parent = nullptr,
                                     std::function<qint64()> clock = {});
    ~InventoryDragController() override;

    // The rule of the long press, a pure function of the press time and now.
    static bool pressHeldLongEnough(qint64 pressedAt, qint64 now) { return now - pressedAt >= kPressMs; }

    // widget carries value; a source starts drags, a target takes part in the hit tests.
    void attach(QWidget *widget, const QVariant &value, bool source, bool target);

    bool dragging() const { return m_dragging; }
    QVariant carried() const { return m_carried; }
    QWidget *dragImage() const;
    QWidget *source() const { return m_source; }

    // What the press timer runs: starts the drag when the press has been held long enough.
    void pressTimeout();
    // Ends a running drag (nothing otherwise).
    void finish();
    // A pointer position during a drag (global coordinates): the hit tests.
    void pointerMoved(const QPoint &global);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QVariant value;
        bool source = false;
        bool target = false;
    };
    void forget(QObject *widget);
    // The release: the drag ends, then the target under the pointer (if it accepted) takes the drop.
    void drop();
    void cancelPress();
    void startDrag();
    QWidget *targetAt(const QPoint &global) const;

    InventoryDragHooks m_hooks;
    std::function<qint64()> m_clock;
    QHash<QWidget *, Entry> m_entries;
    QTimer m_pressTimer;
    QPointer<QWidget> m_pressed;
    qint64 m_pressedAt = 0;
    QPoint m_pressGlobal;
    QPoint m_sourceOrigin; // the source's top-left at the start, global
    bool m_dragging = false;
    QVariant m_carried;
    QPointer<QWidget> m_source;
    QWidget *m_sourceKey = nullptr; // compared only, never used: tells the source's deletion
    QPointer<QLabel> m_image;
    QWidget *m_over = nullptr;
    bool m_overAccepted = false;
    QPoint m_lastGlobal;
};
