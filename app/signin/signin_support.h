#pragma once
// Pieces shared by the sign-in screens (login, registration, password reset) and the entry: the
// page with its centred card, the themed fields and buttons, the error box and
// a time limit around an awaited call. Sizes are logical pixels, drawn at the display scale.

#include <chrono>
#include <exception>
#include <memory>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "api/pending_attempt.h"
#include "core/check_box.h"
#include "core/progress_ring.h"

class QScrollArea;
class QVBoxLayout;
class P4VCard;

// A page in the theme's screen background holding one centred card of limited width, which
// scrolls when the window is short. The page restyles itself when the theme changes.
class P4VCardPage : public QWidget {
    Q_OBJECT
public:
    explicit P4VCardPage(double cardMaxWidth, QWidget *parent = nullptr);
    // The card's column (padding 20, spacing 12).
    QVBoxLayout *cardLayout() const { return m_cardLayout; }
    P4VCard *card() const { return m_card; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Shows the card, or only a centred progress ring in its place.
    void setRingOnly(bool ringOnly);
    bool isRingOnly() const { return m_ringOnly; }

private:
    void restyle();
    QScrollArea *m_scroll = nullptr;
    P4VCard *m_card = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    P4VProgressRing *m_ring = nullptr;
    bool m_ringOnly = false;
};

// A page paints its theme background (used by the pages that do not hold a card).
void p4vFillWithThemeBackground(QWidget *page);

// A text field in the theme's input style (filled with the screen background, radius 12, no
// visible side), its hint as placeholder, its text centred. Restyles itself on theme changes.
QLineEdit *p4vAuthField(const QString &hint, QWidget *parent = nullptr, bool obscured = false);
// A line in the theme's muted text colour, centred, wrapped.
QLabel *p4vMutedLine(const QString &text, QWidget *parent = nullptr);

// A flat text button in the theme's primary colour (dimmed: the muted colour).
class P4VTextButton : public QPushButton {
    Q_OBJECT
public:
    explicit P4VTextButton(const QString &text, QWidget *parent = nullptr, bool dimmed = false);
    void setUnderlined(bool underlined);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    bool m_dimmed;
    bool m_underlined = false;
};

// A flat text button whose label wraps onto several lines, centred, in the theme's primary colour;
// for sentences too long for one line of the card.
class P4VWrappingTextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit P4VWrappingTextButton(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// The card's error text: centred, red on a light red box; hidden while blank.
class P4VErrorBox : public QLabel {
    Q_OBJECT
public:
    explicit P4VErrorBox(QWidget *parent = nullptr);
    // Shows the trimmed text, hides the box when it is blank.
    void setError(const QString &text);
    QString error() const { return text(); }
};

// The primary filled button of the sign-in cards (42 px high, full width, the theme's primary
// colour) with its busy ring.
class SolidSiteBtn;
SolidSiteBtn *p4vPrimaryButton(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
// Busy: disabled, the ring instead of the label.
void p4vSetButtonBusy(SolidSiteBtn *button, bool busy);

// ---- Keyboard --------------------------------------------------------------------------------

// Desktop keyboard use of a card form: Enter in any of the fields presses submit exactly as a
// click does (nothing while it is disabled, as it is while busy), and Tab goes through tabOrder.
void p4vWireFormKeyboard(const QList<QLineEdit *> &fields, QAbstractButton *submit,
                         const QList<QWidget *> &tabOrder);
// Gives first the focus when it is shown and no other field of the page holds it.
void p4vFocusFirstField(QWidget *page, QLineEdit *first);

// ---- Time limit --------------------------------------------------------------------------------

namespace p4v::detail {

template <typename T> struct LimitedOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> finishInto(QCoro::Task<T> task, std::shared_ptr<LimitedOutcome<T>> outcome,
                         std::shared_ptr<P4VPendingAttempt> attempt)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    attempt->end();
}

} // namespace p4v::detail

// Awaits the task for at most limit: its value, nothing when the limit passed first (the task
// then runs on and its result is dropped), its exception when it failed in time.
template <typename T>
QCoro::Task<std::optional<T>> p4vWithTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto outcome = std::make_shared<p4v::detail::LimitedOutcome<T>>();
    auto attempt = std::make_shared<P4VPendingAttempt>();
    p4v::detail::finishInto(std::move(task), outcome, attempt);
    if (!attempt->hasEnded()) {
        QTimer timer;
        timer.setSingleShot(true);
        P4VPendingAttempt *raw = attempt.get();
        QObject::connect(&timer, &QTimer::timeout, raw, [raw] { raw->end(); });
        timer.start(limit);
        co_await P4VPendingAttempt::waitFor(attempt);
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    std::optional<T> value = std::move(outcome->value);
    outcome->value.reset();
    co_return value;
}

// The same for a task without result: true when it finished in time.
inline QCoro::Task<bool> p4vWithTimeLimit(QCoro::Task<> task, std::chrono::milliseconds limit)
{
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<int> {
        co_await std::move(inner);
        co_return 0;
    };
    const auto done = co_await p4vWithTimeLimit<int>(wrapped(std::move(task)), limit);
    co_return done.has_value();
}
