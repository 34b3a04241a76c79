/*
 * Runs clocking in and out by QR code: one dialog shows a short-lived code and replaces it as it
 * expires, another sends a code read by a connected reader, and a small host widget polls the
 * state that decides whether the scan button exists. They all talk to the server through
 * pointageQr, with the action words "issue", "scan" and "state". Requests are coroutines nobody
 * waits for, so each copies what it needs before waiting and checks through a QPointer that its
 * widget still exists afterwards. In both dialogs the methods change the fields first and then
 * call render(), which derives the whole display from them.
 */
#include "timeclock/pointage_qr.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/qr_code.h"
#include "core/readers.h"
#include "core/theme.h"

namespace json = boost::json;

namespace {

const char16_t kLoading[] = u"Chargement du QR…";
const char16_t kUnavailable[] = u"Pointage temporairement indisponible.";
const char16_t kScanPrompt[] = u"Scannez le QR de l’employé avec le lecteur connecté.";
constexpr double kQrSide = 228;
constexpr char32_t kScanIcon = 0xE06B;

// Plain text matters because these labels also show messages that come from the server: markup in
// one appears as typed instead of being interpreted.
QLabel *centredLine(double size, const QColor &color)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(p4vFont(size, kP4VRegularWeight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// A dialog body's column, opened by its message line.
QVBoxLayout *messageColumn(QWidget *body, QLabel *message)
{
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(message);
    return column;
}

// The white frame of both dialogs, 640 high at most.
WhiteSiteDialog::Options dialogFrame(const QString &title, QWidget *body, QWidget *footer, double maxWidth)
{
    WhiteSiteDialog::Options frame;
    frame.title = title;
    frame.child = body;
    frame.footer = footer;
    frame.maxWidth = maxWidth;
    frame.maxHeight = 640;
    return frame;
}

// The clock starts at the first call, so a value means nothing alone; only the difference between
// two readings is used. Unlike the time of day, it does not follow a change of the system date.
std::int64_t steadyNowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// Strict on purpose: a missing key, the number 1 or the text "true" all count as false, so only a
// real JSON true ends the badge's cycle.
bool isExactlyTrue(const json::object &map, std::string_view key)
{
    const json::value *value = map.if_contains(key);
    return value && value->is_bool() && value->get_bool();
}

// The callback is taken by value so that it lives in the coroutine's frame. A lambda's captures
// must outlast its own suspensions, and the caller's copy may be gone by then.
QCoro::Task<> awaitQuietly(std::function<QCoro::Task<>()> callback)
{
    try {
        co_await callback();
    } catch (...) {
        // The caller did not wait: there is nobody to tell.
    }
}

} // namespace

void timeclock::runDetached(std::function<QCoro::Task<>()> callback)
{
    // The returned task is dropped: a QCoro task starts at once and runs on to its end without its
    // handle.
    if (callback)
        awaitQuietly(std::move(callback));
}

// ---- PointageQrBadge -------------------------------------------------------------------------

PointageQrBadge::Parts PointageQrBadge::makeParts()
{
    // The widgets are built before the dialog because the base class takes the body and footer in
    // its constructor, when no member exists yet. The delegating constructors carry the pointers
    // across, and the last one keeps those it needs.
    Parts parts;
    parts.body = new QWidget;
    parts.message = centredLine(15, p4vInk());
    parts.message->setObjectName(QStringLiteral("pointageQrMessage"));
    QVBoxLayout *column = messageColumn(parts.body, parts.message);
    column->addSpacing(p4vScaledPx(10));
    parts.qr = new P4VQrCode(QString(), P4VQrErrorLevel::medium, kQrSide);
    column->addWidget(parts.qr, 0, Qt::AlignHCenter);
    column->addSpacing(p4vScaledPx(8));
    parts.countdown = centredLine(13, p4vMutedInk());
    parts.countdown->setObjectName(QStringLiteral("pointageQrCountdown"));
    column->addWidget(parts.countdown);

    SolidSiteBtn::Options button;
    button.label = QStringLiteral("Nouveau QR");
    parts.newQr = new SolidSiteBtn(button);
    return parts;
}

PointageQrBadge::PointageQrBadge(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent)
    : PointageQrBadge(std::move(client), Options(), parent)
{
}

PointageQrBadge::PointageQrBadge(std::shared_ptr<P4VMobileApiClient> client, Options options, QWidget *parent)
    : PointageQrBadge(std::move(client), std::move(options), makeParts(), parent)
{
}


PointageQrBadge::PointageQrBadge(std::shared_ptr<P4VMobileApiClient> client, Options options, Parts parts,
                                 QWidget *parent)
    : WhiteSiteDialog(dialogFrame(QStringLiteral("Pointer"), parts.body, parts.newQr, 420), parent), m_client(std::move(client)),
      m_options(std::move(options)), m_message(QString::fromUtf16(kLoading)), m_messageLabel(parts.message),
      m_qr(parts.qr), m_countdown(parts.countdown)
{
    // A caller may supply its own clock; it must return milliseconds that never go back, since the
    // code's remaining life is computed from differences.
    if (!m_options.steadyMs)
        m_options.steadyMs = steadyNowMs;
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &PointageQrBadge::onTimer);
    // The button asks with reset, so the next request carries no earlier code. The timer and the
    // return to the foreground renew without it and keep the last code.
    parts.newQr->setOnTapAction([this] { renew(true); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &PointageQrBadge::didChangeAppLifecycleState);
    render();
    renew();
}

PointageQrBadge::~PointageQrBadge()
{
    m_timer->stop();
}

bool PointageQrBadge::timerActive() const
{
    return m_timer->isActive();
}

void PointageQrBadge::renew(bool reset)
{
    renewTask(reset);
}

QCoro::Task<> PointageQrBadge::renewTask(bool reset)
{
    // Stopped before the request so that no tick or retry can start another one while this one is
    // waiting.
    m_timer->stop();
    // Each request takes a new number. After the wait, a number that no longer matches means a
    // later renewal or a move to the background has overtaken this request, and its answer or
    // error is dropped.
    const int generation = ++m_generation;
    if (reset)
        m_lastCode.clear();
    m_code.clear();
    m_failed = false;
    m_message = QString::fromUtf16(kLoading);
    render();

    // From here to the answer the dialog may be closed and deleted, so the request works on copies
    // held in the coroutine's frame; self tells whether members may still be touched.
    QPointer<PointageQrBadge> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const std::function<std::int64_t()> clock = m_options.steadyMs;
    // Read before the request is sent: the code is issued at some later moment, so counting from
    // here can only make it expire early on screen, never late.
    const std::int64_t started = clock();
    const QString lastCode = m_lastCode;
    const QString issue = QStringLiteral("issue");
    json::object answer;
    try {
        answer = co_await client->pointageQr(issue, lastCode);
    } catch (const P4VApiException &error) {
        if (self && m_generation == generation)
            showFailure(error.message);
        co_return;
    } catch (...) {
        if (self && m_generation == generation)
            showFailure(QString::fromUtf16(kUnavailable));
        co_return;
    }
    if (!self || m_generation != generation)
        co_return;

    if (isExactlyTrue(answer, "used")) {
        // The last code was read: the receipt stays until the dialog closes.
        m_done = true;
        // The timer was stopped above and is not started again, and m_done keeps a change of
        // application state from replacing the receipt.
        m_message = pointageReceipt(answer);
        render();
        co_return;
    }
    const QString code = p4vString(p4vMember(answer, "code"));
    const std::int64_t lifetime = p4vInt(p4vMember(answer, "ttl_ms"));
    // A malformed code or a lifetime under 1 ms is treated as a failure, before anything of the
    // answer is stored.
    if (!isPointageCode(code) || lifetime < 1) {
        showFailure(QStringLiteral("QR de pointage indisponible."));
        co_return;
    }
    // Kept even if the code turns out to be too old to show, so that the next request still names
    // it.
    m_lastCode = code;
    m_requestStartedMs = started;
    m_lifetimeMs = lifetime;
    // The time the request took counts against the lifetime.
    const std::int64_t remaining = lifetime - (clock() - started);
    // With a lifetime of 500 ms and a request that took 600 ms, remaining is -100: the code is
    // never shown, the loading message stays and a single shot asks again after retryMs. With
    // 30000 and 400, 29600 ms are left and the countdown starts.
    if (remaining < 1) {
        m_timerUse = TimerUse::retry;
        m_timer->setSingleShot(true);
        m_timer->start(m_options.retryMs);
        co_return;
    }
    m_code = code;
    m_secondsLeft = timeclock::secondsLeft(remaining);
    const json::value *action = answer.if_contains("action");
    // Only the exact text "start" announces an arrival; any other action, or none, gives the
    // departure wording.
    const bool arrival = action && action->is_string() && action->get_string() == "start";
    m_message = arrival ? QString::fromUtf16(u"Présentez votre QR pour pointer votre arrivée.")
                        : QString::fromUtf16(u"Présentez votre QR pour pointer votre départ.");
    render();
    m_timerUse = TimerUse::tick;
    m_timer->setSingleShot(false);
    m_timer->start(m_options.tickMs);
}

// One timer has two jobs, told apart by m_timerUse, which is set just before each start. Sharing
// it means one stop() cancels whichever is pending.
void PointageQrBadge::onTimer()
{
    if (m_timerUse == TimerUse::retry) {
        renew();
        return;
    }
    tick();
}

void PointageQrBadge::tick()
{
    // Computed afresh from the clock instead of counting ticks, so late or missed ticks add no
    // drift. A request started at 1000 with a lifetime of 30000 has 18000 ms left when the clock
    // reads 13000.
    const std::int64_t remaining = m_lifetimeMs - (m_options.steadyMs() - m_requestStartedMs);
    if (remaining > 0) {
        const int seconds = timeclock::secondsLeft(remaining);
        // Redraws only when the displayed second changes, so ticks can come more often than once a
        // second at little cost.
        if (seconds != m_secondsLeft) {
            m_secondsLeft = seconds;
            render();
        }
        return;
    }
    // The next "issue" carries the expiring code: the server answers `used` when it was read.
    m_timer->stop();
    renew();
}

// Called only after renewTask() has emptied m_code, so the QR is already hidden. m_failed brings
// up the footer with "Nouveau QR", and no timer runs: the next attempt comes from that button or
// from a return to the foreground.
void PointageQrBadge::showFailure(const QString &message)
{
    m_message = message;
    m_failed = true;
    render();
}

void PointageQrBadge::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (m_done)
        return;
    // Coming back always asks for a fresh code. The request names the last one, so the server can
    // still report that it was read in the meantime.
    if (state == Qt::ApplicationActive) {
        renew();
        return;
    }
    // Away from the foreground: no code on screen, and the answer on its way no longer counts.
    ++m_generation;
    m_timer->stop();
    if (!m_code.isEmpty()) {
        m_code.clear();
        render();
    }
}

// An empty m_code is what hides both the QR and the countdown; there is no separate flag to keep
// in step.
void PointageQrBadge::render()
{
    m_messageLabel->setText(m_message);
    const bool shown = !m_code.isEmpty();
    m_qr->setText(m_code);
    m_qr->setVisible(shown);
    m_countdown->setVisible(shown);
    m_countdown->setText(QStringLiteral("Nouveau code dans %1 s").arg(m_secondsLeft));
    setFooterShown(m_failed);
}

// ---- PointageQrScanner -----------------------------------------------------------------------

PointageQrScanner::Parts PointageQrScanner::makeParts()
{
    Parts parts;
    parts.body = new QWidget;
    parts.message = centredLine(15, p4vInk());
    parts.message->setObjectName(QStringLiteral("pointageScanMessage"));
    QVBoxLayout *column = messageColumn(parts.body, parts.message);

    parts.readerRow = new QWidget;
    auto *row = new QHBoxLayout(parts.readerRow);
    row->setContentsMargins(0, p4vScaledPx(12), 0, 0);
    row->setSpacing(p4vScaledPx(8));
    WhiteField::Options field;
    field.hint = QStringLiteral("Lecteur de QR USB ou Bluetooth");
    // The hints keep an on-screen keyboard from capitalising or completing the text, which would
    // alter the code.
    field.inputHints = Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLatin;
    field.textAlign = Qt::AlignLeft;
    field.autofocus = true;
    parts.field = new WhiteField(field);
    row->addWidget(parts.field, 1);
    SolidSiteBtn::Options validate;
    validate.label = QStringLiteral("Valider");
    parts.validate = new SolidSiteBtn(validate);
    parts.validate->setFixedWidth(p4vScaledPx(80));
    row->addWidget(parts.validate);
    column->addWidget(parts.readerRow);

    SolidSiteBtn::Options another;
    another.label = QStringLiteral("Scanner un autre QR");
    parts.another = new SolidSiteBtn(another);
    return parts;
}

PointageQrScanner::PointageQrScanner(std::shared_ptr<P4VMobileApiClient> client,
                                     std::function<QCoro::Task<>()> onChanged, QWidget *parent)
    : PointageQrScanner(std::move(client), std::move(onChanged), makeParts(), parent)
{
}


PointageQrScanner::PointageQrScanner(std::shared_ptr<P4VMobileApiClient> client,
                                     std::function<QCoro::Task<>()> onChanged, Parts parts, QWidget *parent)
    : WhiteSiteDialog(dialogFrame(QStringLiteral("Scanner un QR de pointage"), parts.body, parts.another, 460), parent), m_client(std::move(client)),
      m_onChanged(std::move(onChanged)), m_message(QString::fromUtf16(kScanPrompt)), m_messageLabel(parts.message),
      m_readerRow(parts.readerRow), m_field(parts.field), m_validate(parts.validate)
{
    // A reader that types like a keyboard and ends with Enter submits by itself; the button does
    // the same for a code typed by hand.
    connect(m_field->lineEdit(), &QLineEdit::returnPressed, this, &PointageQrScanner::submitReader);
    m_validate->setOnTapAction([this] { submitReader(); });
    parts.another->setOnTapAction([this] { scanAnother(); });
    render();
}

void PointageQrScanner::submitReader()
{
    // The text is taken and the field emptied before the scan, so the next reading does not get
    // appended to this one, even if this one is refused.
    const QString text = m_field->text();
    m_field->setText(QString());
    scan(text);
}

void PointageQrScanner::scan(const QString &text)
{
    scanTask(text);
}

void PointageQrScanner::scanAnother()
{
    m_done = false;
    m_message = QString::fromUtf16(kScanPrompt);
    render();
    // The field was hidden with its row while the receipt showed, so it is given the focus again
    // and the next reading lands there without a tap.
    m_field->lineEdit()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> PointageQrScanner::scanTask(QString text)
{
    // One code at a time; codes read meanwhile are dropped.
    if (m_busy || m_done)
        co_return;
    const QString code = p4vTrim(text);
    // Refused locally, without a request. m_busy has not been set yet, so the next code can be
    // read at once.
    if (!isPointageCode(code)) {
        m_message = QStringLiteral("QR de pointage invalide.");
        render();
        co_return;
    }
    m_busy = true;
    m_message = QString::fromUtf16(u"Vérification…");
    render();

    QPointer<PointageQrScanner> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString scanAction = QStringLiteral("scan");
    try {
        const json::object answer = co_await client->pointageQr(scanAction, code);
        if (!self)
            co_return;
        // Set only when the server has accepted the code. After an error it stays false, so the
        // reader row remains and the same code can be tried again.
        m_done = true;
        m_message = pointageReceipt(answer);
        // Detached so that a slow or failing refresh on the caller's side neither holds the
        // receipt back nor turns a successful scan into an error.
        timeclock::runDetached(m_onChanged);
    } catch (const P4VApiException &error) {
        if (!self)
            co_return;
        m_message = error.message;
    } catch (...) {
        if (!self)
            co_return;
        m_message = QString::fromUtf16(kUnavailable);
    }
    // Reached after success and after failure alike; without it every later code would be dropped
    // by the check at the top.
    m_busy = false;
    render();
}

void PointageQrScanner::render()
{
    m_messageLabel->setText(m_message);
    // m_done swaps the two ways forward: the reader row while a code is expected, the footer
    // button once the receipt is shown.
    m_readerRow->setVisible(!m_done);
    m_validate->setBusyState(m_busy);
    setFooterShown(m_done);
}

// ---- PointageQrSurface -----------------------------------------------------------------------

PointageQrSurface::PointageQrSurface(std::shared_ptr<P4VMobileApiClient> client,
                                     std::function<QCoro::Task<>()> onChanged, Builder builder, QWidget *parent)
    : PointageQrSurface(std::move(client), std::move(onChanged), std::move(builder), Options(), parent)
{
}

PointageQrSurface::PointageQrSurface(std::shared_ptr<P4VMobileApiClient> client,
                                     std::function<QCoro::Task<>()> onChanged, Builder builder, Options options,
                                     QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_onChanged(std::move(onChanged)), m_builder(std::move(builder))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // No state is known yet, so this first build has no scan button; the request below fills it
    // in, then the timer repeats it every pollMs.
    rebuild();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &PointageQrSurface::refresh);
    m_timer->start(options.pollMs);
    refresh();
}

void PointageQrSurface::rebuild()
{
    QWidget *action = nullptr;
    if (m_state && m_state->canScan) {
        auto *icon = new P4VIcon(p4vOutlineIcon(kScanIcon));
        auto *button = new P4VCardActionButton([this] { openScanner(); }, icon, QStringLiteral("Pointer"),
                                               p4vCompactCardActionStyle());
        button->setLabelSize(13);
        button->setToolTip(QStringLiteral("Scanner un QR de pointage"));
        action = button;
    } else {
        // An empty widget of no size stands in for the button, so the builder gets a real widget
        // in every case and need not test for null.
        action = new QWidget;
        action->setFixedSize(0, 0);
    }
    QWidget *content = m_builder ? m_builder(m_state ? m_state->qrDisabled : false, action) : action;
    if (m_content) {
        // Deletion waits for the event loop, so the old content is hidden first; otherwise both
        // would be visible together until then.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    layout()->addWidget(content);
    content->show(); // at once, not at the layout's next turn
}

void PointageQrSurface::refresh()
{
    refreshTask();
}

void PointageQrSurface::setClient(std::shared_ptr<P4VMobileApiClient> client)
{
    if (client == m_client)
        return;
    m_client = std::move(client);
    // Must come before rebuild(), which reads m_state: what the former client reported says
    // nothing about the new one.
    m_state.reset();
    rebuild();
    refresh();
}

QCoro::Task<> PointageQrSurface::refreshTask()
{
    // A poll that falls due while a request is still waiting is skipped, so slow answers do not
    // pile up.
    if (m_loading)
        co_return;
    m_loading = true;
    QPointer<PointageQrSurface> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString stateAction = QStringLiteral("state");
    try {
        const json::object answer = co_await client->pointageQr(stateAction);
        if (self) {
            const PointageQrState state = PointageQrState::fromApi(answer);
            // Rebuilding replaces every widget of the content, so it is done only when the state
            // differs, not at each poll.
            if (m_state != state) {
                m_state = state;
                rebuild();
            }
        }
    } catch (...) {
        // The last known state stays; the next tick asks again.
    }
    // Also reached after an error, so one failed request does not block the polls that follow.
    if (self)
        m_loading = false;
}

void PointageQrSurface::openScanner()
{
    openScannerTask();
}

QCoro::Task<> PointageQrSurface::openScannerTask()
{
    QPointer<PointageQrSurface> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const std::function<QCoro::Task<>()> onChanged = m_onChanged;
    // The builder captures copies instead of this, so the dialog does not depend on the surface
    // staying alive.
    P4VDialogBuilder builder = [client, onChanged]() -> QWidget * { return new PointageQrScanner(client, onChanged); };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<QVariant>> dialog = p4vShowBlurDialog<QVariant>(this, std::move(builder), options);
    // Waits until the dialog closes and ignores its result, since the scanner reports its scans
    // through onChanged. The state is then asked for at once instead of at the next poll, if the
    // surface still exists.
    co_await dialog;
    if (self)
        co_await refreshTask();
}
