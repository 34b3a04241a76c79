/*
 * Loads the call board for page 6, announces orders that become ready with a flash and a sound,
 * and runs the order taps and the customer-facing screen. A refresh passes each loaded board
 * through the ready tracker before storing it, then signals the change; a newly ready order starts
 * the flash, which the overlay follows through signals and paints. Network work runs in coroutines
 * that can outlive this object or the shell, so both are held through guarded pointers and checked
 * again after a wait. Flags and the set of busy ids keep the same work from starting twice.
 */
#include "kitchen/call_board_state.h"

#include <algorithm>
#include <stdexcept>

#include <QFontMetricsF>
#include <QPainter>
#include <QSettings>
#include <QTimer>
#include <QVariantAnimation>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "api/public_call_screen.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/theme.h"
#include "engine/signal_wait.h"
#include "entry/root_navigator.h"
#include "kitchen/kitchen_sounds.h"
#include "kitchen/preparation_rules.h"
#include "kitchen/public_call_screen_page.h"
#include "shell/home_shell.h"

namespace {

constexpr int kFlashLegMs = 900;
const QString kLoadFailure = QStringLiteral("Chargement de l'appel impossible.");

// The shell is still the navigator's page (not replaced by a logout or a switch).
bool stillShown(const HomeShell *shell)
{
    // A shell without a navigator counts as shown, since there is nothing that could have replaced
    // it.
    return shell && (!shell->navigator() || shell->navigator()->isShown(shell));
}

} // namespace

CallBoardState::CallBoardState(HomeShell &shell) : m_shell(&shell)
{
    m_flashHideTimer = new QTimer(this);
    m_flashHideTimer->setSingleShot(true);
    connect(m_flashHideTimer, &QTimer::timeout, this, [this] { hideFlash(); });
    // Forward and back, 900 ms each way, as one loop of twice that.
    m_flashController = new QVariantAnimation(this);
    m_flashController->setStartValue(0.0);
    m_flashController->setEndValue(1.0);
    m_flashController->setDuration(2 * kFlashLegMs);
    m_flashController->setLoopCount(-1);
    // The animated value itself is not passed on; listeners read it through flashControllerValue,
    // which folds it into the forward and back legs.
    connect(m_flashController, &QVariantAnimation::valueChanged, this, [this] { Q_EMIT flashTick(); });
    // Asked once at start; a failing store is met again by the first refresh.
    try {
        ensureCallScreenId();
    } catch (...) {
    }
}

CallBoardState::~CallBoardState()
{
    m_flashHideTimer->stop();
    m_flashController->stop();
}

double CallBoardState::flashControllerValue() const
{
    if (m_flashController->state() != QAbstractAnimation::Running)
        return 0.0;
    const double t = m_flashController->currentValue().toDouble();
    return t <= 0.5 ? 2 * t : 2 - 2 * t;
}

void CallBoardState::updateCallBoardPolling()
{
    if (!m_shell || m_shell->page() != 6 || m_shell->locked())
        return;
    // With orders already on screen the refresh is silent, so a failed poll leaves the board alone
    // instead of raising an error.
    const bool silent = !m_board.prepa.isEmpty() || !m_board.ready.isEmpty();
    // The task is not awaited: a QCoro task starts running at the call, and a poll that meets a
    // refresh in progress ends at once.
    refreshCallBoard(silent);
}

// Looks in memory first, then in the settings, and creates an id last. Throws when the store
// cannot be read or written, so callers need to catch.
QString CallBoardState::ensureCallScreenId()
{
    const QString cached = p4vTrim(m_callScreenId);
    if (!cached.isEmpty())
        return cached;
    QSettings settings;
    QString id = p4vTrim(settings.value(kitchen::kCallScreenIdPreference).toString());
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error("call-screen id unreadable");
    if (id.isEmpty()) {
        id = kitchen::newCallScreenId();
        settings.setValue(kitchen::kCallScreenIdPreference, id);
        // Writes now, so that the status checked next reflects this write and not a postponed one.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            throw std::runtime_error("call-screen id not stored");
    }
    // Remembered only once the store has worked; after a failure the next call goes through the
    // settings again.
    m_callScreenId = id;
    return id;
}

// A call made while another refresh runs returns without loading anything. Failures do not leave
// this coroutine: they are turned into a message and shown, or dropped, after the catch blocks.
QCoro::Task<> CallBoardState::refreshCallBoard(bool silent)
{
    if (m_refreshRunning || !m_shell)
        co_return;
    m_refreshRunning = true;
    // This object may be destroyed while the request is pending, so no member may be touched after
    // the wait until this pointer has been checked.
    QPointer<CallBoardState> self(this);
    if (!silent) {
        m_error.clear();
        Q_EMIT changed();
    }
    std::optional<QString> failure;
    try {
        const QString screenId = ensureCallScreenId();
        const auto [start, end] = kitchen::callBoardRangeSql(now(), m_shell->liveData().dashboardServiceTime());
        const std::shared_ptr<P4VMobileApiClient> client = m_shell->sharedClient();
        const int entreprise = m_shell->session().entreprise;
        // The end of the range comes first in this argument list and the start last.
        P4VCallBoardResult result = co_await client->fetchCallBoard(end, entreprise, screenId, start);
        if (!self)
            co_return;
        if (m_shell) {
            // Must come before the move below, which empties the result. The tracker compares with
            // its own record, not with m_board.
            trackCallBoardReadyChanges(result);
            m_board = std::move(result);
            m_loading = false;
            m_error.clear();
            Q_EMIT changed();
        }
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = kLoadFailure;
    }
    if (!self)
        co_return;
    const bool hasOrders = !m_board.prepa.isEmpty() || !m_board.ready.isEmpty();
    // A failure is dropped when the refresh was silent and orders are on screen. A refresh that
    // was not silent, or an empty board, reports it.
    if (failure && m_shell && !(silent && hasOrders)) {
        // The board on screen stays; the page shows the text only while it is empty.
        m_loading = false;
        m_error = *failure;
        Q_EMIT changed();
    }
    // Reached after success and after failure alike; if it were skipped, every later refresh would
    // stop at the guard at the top.
    m_refreshRunning = false;
}

// False while the public screen is opening or open, or while a dialog lies over the shell's
// window, so that no flash or sound starts behind them.
bool CallBoardState::shellOnTop() const
{
    if (!m_shell || !m_shell->isVisible() || m_publicScreenOpening || m_publicScreen)
        return false;
    return P4VDialogRoute::routesOf(m_shell->window()).isEmpty();
}

void CallBoardState::trackCallBoardReadyChanges(const P4VCallBoardResult &result)
{
    // The tracker is fed before the page and visibility checks. An order that becomes ready while
    // another page or a dialog is showing is therefore recorded as seen and does not flash later.
    const std::optional<P4VCallBoardOrder> fresh = m_tracker.track(result);
    if (!fresh || !m_shell || m_shell->page() != 6 || !shellOnTop())
        return;
    showCallReadyFlash(*fresh);
    playCallReadySound();
}

void CallBoardState::showCallReadyFlash(const P4VCallBoardOrder &order)
{
    // Stopping and rewinding both lets a second order take over a running flash: the pulse
    // restarts from the background colour and the new number gets the full hold time.
    m_flashHideTimer->stop();
    m_flashController->stop();
    m_flashController->setCurrentTime(0);
    m_flashController->start();
    m_flashNumber = kitchen::callBoardNumber(order);
    m_flashLabel = kitchen::callModeLabel(order);
    m_flashVisible = true;
    Q_EMIT flashChanged();
    m_flashHideTimer->start(flashHold);
}

void CallBoardState::hideFlash()
{
    m_flashController->stop();
    m_flashVisible = false;
    Q_EMIT flashChanged();
}

// Skips the sound while one is still playing or when the last one started too recently; the
// skipped sound is not queued.
QCoro::Task<> CallBoardState::playCallReadySound()
{
    if (m_soundInFlight)
        co_return;
    const QDateTime started = now();
    if (!kitchen::soundSpacingAllows(m_lastSoundAt, started))
        co_return;
    m_soundInFlight = true;
    // Set before the wait, so the spacing is measured from the start of one sound to the start of
    // the next.
    m_lastSoundAt = started;
    QPointer<CallBoardState> self(this);
    QString method = QStringLiteral("playCallReadySound");
    co_await p4vPlayKitchenSound(HomeShell::hostMessenger(), std::move(method));
    if (self)
        m_soundInFlight = false;
}

// The order is taken by value because the coroutine outlives the call, and a reference could
// dangle once the board is replaced. Orders without a positive id, in a state other than 1 or 2,
// or already being handled are ignored.
QCoro::Task<> CallBoardState::onCallBoardOrderTap(P4VCallBoardOrder order)
{
    const std::int64_t id = order.id;
    const std::int64_t state = order.statusPreparation;
    if (id <= 0 || (state != 1 && state != 2) || m_busyIds.contains(id) || !m_shell)
        co_return;
    // The id stays busy through the action and the three refreshes that follow, so a second tap on
    // the same order does nothing meanwhile. Other orders can still be tapped.
    m_busyIds.insert(id);
    Q_EMIT changed();
    QPointer<CallBoardState> self(this);
    QPointer<HomeShell> shell(m_shell);
    try {
        const QString screenId = ensureCallScreenId();
        // This local shared pointer keeps the client alive for the whole request, even if the
        // shell goes away.
        const std::shared_ptr<P4VMobileApiClient> client = shell->sharedClient();
        // The state sent is the one the order had when it was tapped, not one read again from the
        // board.
        co_await client->callBoardAction(shell->session().entreprise, id, screenId, int(state));
        if (!self || !shell)
            co_return;
        co_await refreshCallBoard(true);
        if (!self || !shell)
            co_return;
        co_await shell->liveData().refreshOrders(true);
        if (!self || !shell)
            co_return;
        co_await shell->refreshDashboard(true);
    } catch (const P4VApiException &error) {
        if (self && shell)
            p4vShowNotice(shell, error.message);
    } catch (...) {
    }
    if (!self)
        co_return;
    // Runs after errors too, so the order can be tapped again.
    m_busyIds.remove(id);
    Q_EMIT changed();
}

QCoro::Task<> CallBoardState::openPublicCallScreen()
{
    if (m_publicScreenOpening || m_publicScreen || !m_shell || m_shell->locked() || !m_shell->canOpenPage(6))
        co_return;
    QPointer<CallBoardState> self(this);
    QPointer<HomeShell> shell(m_shell);
    // Kept from before the request: if the session has moved to another entreprise when the reply
    // arrives, the screen is not opened.
    const int entreprise = shell->session().entreprise;
    // Stays set until the screen has been closed and the lock and refresh after it are done, which
    // also holds back flashes during that time.
    m_publicScreenOpening = true;
    try {
        const std::shared_ptr<P4VMobileApiClient> client = shell->sharedClient();
        const P4VPublicCallScreen screen = co_await client->openPublicCallScreen();
        if (!self)
            co_return;
        P4VRootNavigator *navigator = shell ? shell->navigator() : nullptr;
        // The user may have left page 6, locked the shell or logged out during the request; the
        // reply is then dropped without a notice.
        if (shell && navigator && stillShown(shell) && !shell->locked() && shell->page() == 6
            && shell->session().entreprise == entreprise) {
            PublicCallScreenPage *page = makePublicScreen
                ? makePublicScreen(screen)
                : new PublicCallScreenPage(screen, HomeShell::hostMessenger(), PublicCallScreenLimits());
            m_publicScreen = page;
            // The close callback holds a guarded pointer, so closing a page that has already been
            // destroyed pops nothing.
            QPointer<PublicCallScreenPage> watched(page);
            page->onClose = [navigator, watched] {
                if (watched)
                    navigator->pop(watched);
            };
            navigator->push(page);
            // Resumes once the page is gone (at once when it already is).
            co_await p4v::engine::waitForSignal(static_cast<QObject *>(page), &QObject::destroyed);
            if (!self)
                co_return;
            // The screen faced customers and leads back into the signed-in shell: the shell locks.
            if (stillShown(shell)) {
                co_await shell->lockSession(true);
                if (!self)
                    co_return;
                // Checked again because the shell may have been replaced or moved to another page
                // while it was locking.
                if (stillShown(shell) && shell->page() == 6)
                    co_await refreshCallBoard(true);
            }
        }
    } catch (const P4VApiException &error) {
        if (self && shell)
            p4vShowNotice(shell, error.message, P4VNoticeTone::danger);
    } catch (...) {
    }
    if (self)
        m_publicScreenOpening = false;
}

// ---- Flash overlay ------------------------------------------------------------------------------

CallReadyFlashOverlay::CallReadyFlashOverlay(HomeShell &shell, CallBoardState &state, QWidget *parent)
    : QWidget(parent), m_shell(&shell), m_state(&state)
{
    setObjectName(QStringLiteral("callReadyFlash"));
    // Taps pass through the flash to the board underneath, which stays usable.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // paintEvent fills the whole rectangle, so Qt need not clear the background before each frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    connect(&state, &CallBoardState::flashChanged, this, [this] { follow(); });
    connect(&state, &CallBoardState::flashTick, this, [this] {
        // A page change sends no flashChanged, so each animation tick also rechecks visibility;
        // leaving page 6 during a flash hides the overlay at the next tick.
        follow();
        if (isVisible())
            update();
    });
}

QString CallReadyFlashOverlay::flashNumber() const
{
    return m_state ? m_state->flashNumber() : QString();
}

void CallReadyFlashOverlay::follow()
{
    const bool show = m_shell && m_state && m_shell->page() == 6 && m_state->flashVisible();
    // Acts only on a change, so the overlay is raised once when it appears and not at every tick.
    if (show != isVisible()) {
        setVisible(show);
        if (show)
            raise();
    }
}

namespace {

// Draws one line of text scaled as a whole to fill the box (keeping its proportions), with the
// line height given as a share of the font size, centred horizontally in the box.
void paintFittedLine(QPainter &painter, const QString &text, const QRectF &box, int weight, double lineHeight,
                     const QColor &color)
{
    if (text.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return;
    QFont font(kP4VFontFamily);
    font.setWeight(QFont::Weight(weight));
    constexpr double reference = 100.0;
    font.setPixelSize(int(reference));
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (width <= 0)
        return;
    // The text is measured at 100 px and scaled by the tighter limit. A width of 250 in an 800 by
    // 180 box with line height 0.9 gives min(3.2, 2.0), so the font becomes 200 px.
    const double scale = std::min(box.width() / width, box.height() / (reference * lineHeight));
    // Truncation keeps the text from outgrowing the limit, and the minimum of 1 is there because
    // Qt rejects a pixel size of 0.
    font.setPixelSize(std::max(1, int(reference * scale)));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

} // namespace

void CallReadyFlashOverlay::paintEvent(QPaintEvent *)
{
    if (!m_state)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const P4VTheme &theme = p4vTheme();
    const double green = kitchen::callFlashBlend(m_state->flashControllerValue());
    const QColor base = theme.background;
    const QColor pulse = p4vSuccessGreen();
    // Each channel moves in a straight line from the theme's background at 0 to the success green
    // at 1; the easing is already in the share.
    const QColor fill = QColor::fromRgbF(base.redF() + (pulse.redF() - base.redF()) * green,
                                         base.greenF() + (pulse.greenF() - base.greenF()) * green,
                                         base.blueF() + (pulse.blueF() - base.blueF()) * green);
    painter.fillRect(rect(), fill);

    const bool phone = p4vIsPhone(this);
    const double w = width();
    const double h = height();
    const double numberHeight = h * (phone ? 0.18 : 0.20);
    const double numberLine = phone ? 0.82 : 0.9;
    const double gap = phone ? 0.0 : h * 0.004;
    const double labelHeight = h * (phone ? 0.038 : 0.07);
    const double total = numberHeight + gap + labelHeight;
    // Number, gap and label are centred as one block. On a larger display 1000 px high they take
    // 200, 4 and 70 px, so the block starts at 363.
    const double top = (h - total) / 2;
    const double boxWidth = w * 0.8;
    const double left = (w - boxWidth) / 2;
    const QColor muted = theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
    paintFittedLine(painter, m_state->flashNumber(), QRectF(left, top, boxWidth, numberHeight), 700, numberLine,
                    theme.onSurface);
    paintFittedLine(painter, m_state->flashLabel(), QRectF(left, top + numberHeight + gap, boxWidth, labelHeight), 400,
                    1.0, muted);
}
