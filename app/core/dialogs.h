#pragma once
// Modal presenters: the blurred dialog, the standard dialog, the bottom sheet and the select picker.
//
// A presented dialog is a "route": a frameless overlay child of the top-level window that covers
// it, paints the backdrop and holds the content. The content closes its route with
// P4VDialogRoute::of(widget)->pop(value). Screens await the result with the QCoro forms
// (p4vShowBlurDialog<T>, …), which complete with std::nullopt when the dialog is dismissed; the
// push forms return the route at once (for callers that wire its finished signal themselves).

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "core/theme.h"

class QAbstractButton;
class QVariantAnimation;

// Where the content sits on its route.
enum class P4VDialogPlacement {
    centered,    // centred, inset 16 × 24 from the window edges, at its preferred size
    bottomSheet, // bottom centre
    fill,        // the whole window (full-screen steps)
    sidePanel,   // the editors' panel: the right edge, or a bottom sheet on phone-sized windows
};

class P4VDialogRoute : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool barrierDismissible = true;
        double blurSigma = 8;            // logical pixels; 0: no blur (standard dimmed barrier)
        bool dismissAfterOpening = false;
        QColor overlayColor = QColor(0, 0, 0, 71); // black at 28 %
        int transitionMs = 180;
        bool slideFromBelow = false;     // phone-sized windows
        bool scaleIn = true;             // centred content grows from 98 %
        bool linearFade = false;         // the backdrop follows the time, not the ease-out curve
        bool fadeContent = true;         // false: the content only moves, at full opacity
    };

    // The route holding the widget, nullptr when none does.
    static P4VDialogRoute *of(const QWidget *widget);
    // Routes of the window, bottom to top.
    static QList<P4VDialogRoute *> routesOf(const QWidget *window);

    P4VDialogRoute(QWidget *window, QWidget *content, Options options);
    ~P4VDialogRoute() override;

    QWidget *content() const { return m_content; }
    const Options &options() const { return m_options; }
    bool isTopmost() const;
    // True once the opening transition has completed.
    bool isOpened() const { return m_opened; }
    bool isFinished() const { return m_finished; }
    // True from the pop until the fade-out has ended (the route then deletes itself).
    bool isClosing() const { return m_closing; }
    // Transition time, 0 (closed) to 1 (open), before the curves.
    double transitionProgress() const { return m_progress; }
    // Opacity of the route's layers now (ease-out of the transition time).
    double fadeValue() const;

    // Closes with a value (invalid QVariant: no value), unless the pop guard refuses.
    bool pop(const QVariant &value = QVariant());
    // A guard asked before every pop; false keeps the route.
    void setPopGuard(std::function<bool()> guard) { m_popGuard = std::move(guard); }
    // Backdrop tap (also Escape), by the dismiss rules.
    void dismissFromBarrier();
    bool barrierAcceptsTaps() const;

    // Content geometry for the current window size.
    QRect contentGeometry() const;

signals:
    void finished(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void relayout();
    void grabBackdrop();
    bool startClosing(bool restoreFocus); // false: closed at once, without fade
    // The visible, enabled button of the content that carries the mark; nullptr when none does.
    QAbstractButton *markedButton(const char *mark) const;
    bool pressEnter();
    double motionValue() const;
    QRect animatedGeometry(const QRect &target) const;

    QPointer<QWidget> m_window;
    QWidget *m_content = nullptr;
    Options m_options;
    QImage m_backdrop;
    QVariantAnimation *m_animation = nullptr;
    double m_progress = 0;
    bool m_opened = false;
    bool m_finished = false;
    bool m_pressOnBarrier = false;
    bool m_closing = false;
    QPixmap m_closingShot;
    QRect m_closingTarget;
    QPointer<QWidget> m_previousFocus;
    std::function<bool()> m_popGuard;
};

// Keyboard of a dialog: Escape closes it as a tap outside does, or through its close button when
// a tap outside cannot; Enter presses the focused button, else the main action (never from a
// multi-line field, nor from a field that submits by itself).
void p4vSetDialogMainAction(QAbstractButton *button);
void p4vSetDialogCloseAction(QAbstractButton *button);
void p4vSetFieldSubmitsItself(QWidget *field);

// The light theme of every dialog: canvas, input fill and menus in field grey.
P4VTheme p4vModalTheme();
// Prepares a content widget for a modal route: modal-theme palette and the "Outfit" font.
void p4vModalContent(QWidget *content);

using P4VDialogBuilder = std::function<QWidget *()>;

struct P4VBlurDialogOptions {
    bool barrierDismissible = true;
    double blurSigma = 8;
    bool dismissAfterOpening = false;
    QColor overlayColor = QColor(0, 0, 0, 71);
};

// The content is placed as its "p4vDialogPlacement" property says (centred by default).
P4VDialogRoute *p4vPushBlurDialog(QWidget *context, const P4VDialogBuilder &builder,
                                  const P4VBlurDialogOptions &options = {});
// The standard dialog: dimmed barrier, a tap on it closes without value.
P4VDialogRoute *p4vPushDialog(QWidget *context, const P4VDialogBuilder &builder);
// The standard modal bottom sheet.
P4VDialogRoute *p4vPushModalBottomSheet(QWidget *context, const P4VDialogBuilder &builder,
                                        bool isScrollControlled = false);

// The side panel: on a window that is not phone-sized, min(W, 560) wide and the window's height,
// attached to the right edge and sliding in from the right; on a phone-sized window, attached to
// the bottom and rising from below, as wide as the window (fullWidthOnPhone) or as its content,
// at most min(0.92 × H, 820) high with phoneFitContent, else at most the window's height. The
// backdrop is blurred (sigma 8) under black at 28 % and fades linearly over 260 ms; a tap on it
// closes the panel without a value. The content paints its own surface.
struct P4VSidePanelOptions {
    bool fullWidthOnPhone = true;
    bool phoneFitContent = false;
};
P4VDialogRoute *p4vPushSidePanel(QWidget *context, const P4VDialogBuilder &builder, P4VSidePanelOptions options);

// Awaits a route's result.
QCoro::Task<QVariant> p4vRouteResult(P4VDialogRoute *route);

template <typename T> std::optional<T> p4vVariantResult(const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    if constexpr (std::is_same_v<T, QVariant>)
        return value;
    else {
        if (!value.canConvert<T>())
            return std::nullopt;
        return value.value<T>();
    }
}

template <typename T = QVariant>
QCoro::Task<std::optional<T>> p4vShowBlurDialog(QWidget *context, P4VDialogBuilder builder,
                                                P4VBlurDialogOptions options = {})
{
    const QVariant value = co_await p4vRouteResult(p4vPushBlurDialog(context, builder, options));
    co_return p4vVariantResult<T>(value);
}

template <typename T = QVariant> QCoro::Task<std::optional<T>> p4vShowDialog(QWidget *context, P4VDialogBuilder builder)
{
    const QVariant value = co_await p4vRouteResult(p4vPushDialog(context, builder));
    co_return p4vVariantResult<T>(value);
}

template <typename T = QVariant>
QCoro::Task<std::optional<T>> p4vShowModalBottomSheet(QWidget *context, P4VDialogBuilder builder,
                                                      bool isScrollControlled = false)
{
    const QVariant value = co_await p4vRouteResult(p4vPushModalBottomSheet(context, builder, isScrollControlled));
    co_return p4vVariantResult<T>(value);
}

// ---- select picker ---------------------------------------------------------------------------

// `_P4VModalSelectItem`: value returned, label shown, parent label shown before it (empty: none).
struct P4VModalSelectItem {
    QVariant value;
    QString label;
    QString parentLabel;
};

template <typename T> P4VModalSelectItem p4vSelectItem(const T &value, const QString &label, const QString &parentLabel = {})
{
    return P4VModalSelectItem{QVariant::fromValue(value), label, parentLabel};
}

// Shows the picker; nullptr (nothing shown) for an empty list. The route closes with the value.
P4VDialogRoute *p4vPushModalSelectPicker(QWidget *context, const QVariant &current,
                                         const std::vector<P4VModalSelectItem> &items,
                                         Qt::Alignment optionAlignment = Qt::AlignCenter,
                                         Qt::Alignment textAlign = Qt::AlignCenter);

template <typename T>
QCoro::Task<std::optional<T>> p4vOpenModalSelectPicker(QWidget *context, const T &current,
                                                       std::vector<P4VModalSelectItem> items,
                                                       Qt::Alignment optionAlignment = Qt::AlignCenter,
                                                       Qt::Alignment textAlign = Qt::AlignCenter)
{
    P4VDialogRoute *route =
        p4vPushModalSelectPicker(context, QVariant::fromValue(current), items, optionAlignment, textAlign);
    if (!route)
        co_return std::nullopt;
    const QVariant value = co_await p4vRouteResult(route);
    co_return p4vVariantResult<T>(value);
}

// Height of select fields: at least 36.
inline double p4vSelectHeight(double height) { return std::max(36.0, height); }

// A page route shown with no transition (the shell replaces itself with it).
struct P4VPageRoute {
    std::function<QWidget *(QWidget *context)> builder;
    int transitionMs = 0;
    bool animated = false;
};
P4VPageRoute p4vNoTransitionRoute(std::function<QWidget *(QWidget *context)> builder);
