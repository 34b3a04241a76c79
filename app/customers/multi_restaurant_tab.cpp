/*
 * Shows the user's establishments as cards with live figures, lets a tap switch to one of them,
 * and asks for an e-mail code when the server requires it. Answers from refresh() fill the shared
 * list, render() draws it, and syncSubscriptions() opens a change stream per live establishment; a
 * change on a stream leads back to refresh() through a short debounce, with a periodic tick as the
 * fallback. The flags for active, refreshing, switching and verifying keep these coroutines from
 * overlapping. Each coroutine checks after an await that the page still exists before touching it.
 */
#include "customers/multi_restaurant_tab.h"

#include <QAccessible>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "api/realtime_events.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "core/comparison_badge.h"
#include "core/display_scale.h"
#include "core/fitted_text.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/plain_label.h"
#include "core/progress_ring.h"
#include "core/readers.h"
#include "core/theme.h"
#include "customers/multi_restaurant_rules.h"

using namespace p4v::establishments;

namespace {

constexpr double kGap = 10;

QColor toneColor(TrendTone tone)
{
    switch (tone) {
    case TrendTone::good:
        return p4vNoticeToneColor(P4VNoticeTone::success);
    case TrendTone::bad:
        return p4vNoticeToneColor(P4VNoticeTone::danger);
    case TrendTone::muted:
        // Muted leaves the switch for the shared return, which also covers a value outside the
        // three tones.
        break;
    }
    return p4vTheme().onSurfaceVariant;
}

// `_badge`: a pill of the tone at 10 %, 10 px text; trend badges 9 px with a tighter inset.
ComparisonBadge *badge(const QString &text, const QColor &color, bool comparison)
{
    ComparisonBadge::Options options;
    options.text = text;
    options.color = color;
    options.compact = comparison;
    options.fontSize = comparison ? 9 : 10;
    options.singleLine = true;
    return new ComparisonBadge(options);
}

// This and the helpers below serve both the building of a card and its update in place, so a
// refreshed card reads the same as a newly built one.
QString metricValue(const boost::json::object &metric)
{
    return metricValueText(p4vDouble(p4vMember(metric, "value")), p4vString(p4vMember(metric, "format")));
}

QString metricTrend(const boost::json::object &metric)
{
    return metricTrendText(p4vString(p4vMember(metric, "trend_class")), p4vString(p4vMember(metric, "trend_pct")));
}

QColor metricTrendColor(const boost::json::object &metric)
{
    return toneColor(metricTrendTone(p4vString(p4vMember(metric, "key")), p4vString(p4vMember(metric, "trend_class"))));
}

QString cashText(bool open)
{
    return open ? QStringLiteral("Caisse ouverte") : QString::fromUtf16(u"Caisse fermée");
}

QColor cashColor(bool open)
{
    return p4vNoticeToneColor(open ? P4VNoticeTone::success : P4VNoticeTone::danger);
}

} // namespace

// `_metric`: the figure shrunk to the tile, its trend badge, the caption.
QWidget *EstablishmentSummaryCard::metricTile(const boost::json::object &metric)
{
    // Built without a parent; the tile gets one when its row is added to the card's layout.
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("establishmentMetric"));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(2));
    Tile parts;
    auto *line = new QHBoxLayout;
    line->setSpacing(p4vScaledPx(6));
    QFont font = tile->font();
    font.setPixelSize(p4vScaledPx(16));
    font.setWeight(QFont::Bold);
    auto *value = new P4VFittedText(metricValue(metric), font, p4vTheme().onSurface);
    value->setObjectName(QStringLiteral("metricValue"));
    // The figure takes the width the badge leaves over and shrinks its text to fit it.
    line->addWidget(value, 1);
    ComparisonBadge *trend = badge(metricTrend(metric), metricTrendColor(metric), true);
    parts.value = value;
    parts.trend = trend;
    trend->setObjectName(QStringLiteral("metricTrend"));
    line->addWidget(trend, 0, Qt::AlignVCenter);
    column->addLayout(line);
    QLabel *caption = p4vPlainLabel(p4vString(p4vMember(metric, "label")), 11, kP4VRegularWeight,
                                    p4vTheme().onSurfaceVariant, tile);
    caption->setObjectName(QStringLiteral("metricLabel"));
    column->addWidget(caption);
    parts.label = caption;
    // Kept in creation order, because updateFrom() finds a metric's widgets by position alone.
    m_tiles.push_back(parts);
    return tile;
}

// Equal stretch gives the tiles of one row the same width, whatever their number. An empty list
// gives an empty row.
QHBoxLayout *EstablishmentSummaryCard::metricRow(const std::vector<boost::json::object> &metrics)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(p4vScaledPx(kGap));
    for (const boost::json::object &metric : metrics)
        row->addWidget(metricTile(metric), 1);
    return row;
}

namespace {

// Tells assistive technology that the widget's text is new, so that a screen reader can speak it
// without the focus moving there.
void announce(QWidget *widget)
{
    if (!widget)
        return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace

// ---- card --------------------------------------------------------------------------------------

EstablishmentSummaryCard::EstablishmentSummaryCard(const boost::json::object &summary, std::function<void()> onTap,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_id(int(p4vInt(p4vMember(summary, "id"))))
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("establishmentCard"));
    setCursor(Qt::PointingHandCursor);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(p4vScaledMargins(16));
    column->setSpacing(p4vScaledPx(12));
    auto *header = new QHBoxLayout;
    header->setSpacing(p4vScaledPx(kGap));
    P4VTextStyle nameStyle;
    nameStyle.size = 17;
    nameStyle.weight = 600;
    m_identity = new EstablishmentIdentity(summary, nameStyle);
    header->addWidget(m_identity, 1);
    const bool open = p4vBool(p4vMember(summary, "caisse_open"));
    ComparisonBadge *cash = badge(cashText(open), cashColor(open), false);
    m_cash = cash;
    cash->setObjectName(QStringLiteral("cashBadge"));
    header->addWidget(cash, 0, Qt::AlignTop);
    column->addLayout(header);
    // The first row must be built before the second: with 5 metrics, tiles 0 to 2 come from the
    // first row and 3 to 4 from the second, matching the order of the server's list.
    const auto [first, second] = metricRows(p4vMapList(p4vMember(summary, "metrics")));
    m_firstRow = int(first.size());
    m_secondRow = int(second.size());
    column->addLayout(metricRow(first));
    column->addLayout(metricRow(second));
    column->addStretch();
    auto *card = new P4VCard(body);
    outer->addWidget(card);
}

// Describes what decides which widgets a card has, not the figures in them. Id 7 with an address
// and 5 metrics gives "7:1:5"; an address of blanks counts as none. When this text changes the
// card must be built anew, since updateFrom() adds and removes no widgets.
QString EstablishmentSummaryCard::shapeOf(const boost::json::object &summary)
{
    return QStringLiteral("%1:%2:%3")
        .arg(p4vInt(p4vMember(summary, "id")))
        .arg(p4vString(p4vMember(summary, "address")).trimmed().isEmpty() ? 0 : 1)
        .arg(p4vMapList(p4vMember(summary, "metrics")).size());
}

// Writes new texts and colours into the existing widgets. The summary must have the same shape as
// the one the card was built from: the card keeps its id and tap action, and the tile count stays
// fixed.
void EstablishmentSummaryCard::updateFrom(const boost::json::object &summary)
{
    m_identity->nameTitle()->setTitle(p4vString(p4vMember(summary, "name")));
    if (QLabel *address = m_identity->addressLabel())
        address->setText(p4vString(p4vMember(summary, "address")));
    const bool open = p4vBool(p4vMember(summary, "caisse_open"));
    m_cash->setTextAndColor(cashText(open), cashColor(open));
    const std::vector<boost::json::object> metrics = p4vMapList(p4vMember(summary, "metrics"));
    // Bounded by both lists, so a differing count leaves the surplus untouched instead of reading
    // past an end.
    for (std::size_t i = 0; i < metrics.size() && i < m_tiles.size(); ++i) {
        m_tiles[i].value->setText(metricValue(metrics[i]));
        m_tiles[i].trend->setTextAndColor(metricTrend(metrics[i]), metricTrendColor(metrics[i]));
        m_tiles[i].label->setText(p4vString(p4vMember(metrics[i], "label")));
    }
}

// A card that is not tappable stays visible and keeps its figures; only the tap and the hand
// cursor go.
void EstablishmentSummaryCard::setTappable(bool tappable)
{
    m_tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void EstablishmentSummaryCard::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // A release outside the card cancels the tap. The callback comes last because it may redraw
    // the page and retire this card.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tappable && m_onTap)
        m_onTap();
}

// ---- page --------------------------------------------------------------------------------------

MultiRestaurantTab::MultiRestaurantTab(std::shared_ptr<P4VMobileApiClient> client,
                                       OpenEstablishment onOpenEstablishment, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_onOpenEstablishment(std::move(onOpenEstablishment))
{
    setObjectName(QStringLiteral("multiRestaurantPage"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // One code field serves the page for its whole life and is moved into each new verification
    // card, so typed digits survive a redraw. It must exist before the first render(), which uses
    // it.
    m_codeField = new QLineEdit(this);
    m_codeField->setObjectName(QStringLiteral("verificationCode"));
    m_codeField->setPlaceholderText(QString::fromUtf16(u"Code à 6 chiffres"));
    m_codeField->setAccessibleName(QString::fromUtf16(u"Code à 6 chiffres"));
    m_codeField->setMaxLength(6);
    // Zero to six digits are all acceptable to the validator. Since a line edit reports Enter only
    // for acceptable input, a short code can still be submitted and is left to the server to
    // refuse.
    m_codeField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_codeField));
    m_codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_codeField->hide();
    connect(m_codeField, &QLineEdit::returnPressed, this, [this] { verifyEmail(m_codeField->text()); });

    m_tickTimer = new QTimer(this);
    m_tickTimer->setInterval(kTickInterval);
    connect(m_tickTimer, &QTimer::timeout, this, &MultiRestaurantTab::tick);
    m_refreshDebounce = new QTimer(this);
    // Single shot: one burst of changes leads to one refresh, and the next change starts the timer
    // again.
    m_refreshDebounce->setSingleShot(true);
    m_refreshDebounce->setInterval(kRefreshDebounce);
    connect(m_refreshDebounce, &QTimer::timeout, this, [this] { refresh(); });

    // A minimised window may stay "active" on some desktops; that only keeps the page updating.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &MultiRestaurantTab::applicationStateChanged);
    // Nothing has been answered yet, so this first drawing shows the progress ring.
    render();
    startUpdates();
}

MultiRestaurantTab::~MultiRestaurantTab()
{
    // Cut first, so that no change of the application's state can restart the updates while the
    // page is being torn down.
    disconnect(qApp, nullptr, this, nullptr);
    stopUpdates();
}

std::vector<int> MultiRestaurantTab::subscribedIds() const
{
    std::vector<int> ids;
    for (const auto &[id, watch] : m_subscriptions)
        ids.push_back(id);
    return ids;
}

bool MultiRestaurantTab::tickRunning() const
{
    return m_tickTimer->isActive();
}

bool MultiRestaurantTab::debouncePending() const
{
    return m_refreshDebounce->isActive();
}

QList<EstablishmentSummaryCard *> MultiRestaurantTab::cards() const
{
    // Only the cards shown now (a replaced view waits for its deletion).
    return m_content ? m_content->findChildren<EstablishmentSummaryCard *>() : QList<EstablishmentSummaryCard *>();
}

// Ties the updates to the visibility of the application. Hidden or suspended stops them, and only
// a return to active starts them again; passing through inactive does neither.
void MultiRestaurantTab::applicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        // Coming back from a mere loss of focus finds the page still active, so it causes no extra
        // request.
        if (!m_active) {
            m_active = true;
            startUpdates();
        }
        break;
    case Qt::ApplicationInactive:
        break; // focus elsewhere: nothing changes
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        m_active = false;
        stopUpdates();
        break;
    }
}

void MultiRestaurantTab::startUpdates()
{
    // Asks at once; the first tick comes only 5 s later.
    refresh();
    m_tickTimer->start();
}

// A request already on its way is not cancelled. When the application was hidden, its answer finds
// the page inactive and is dropped.
void MultiRestaurantTab::stopUpdates()
{
    m_tickTimer->stop();
    m_refreshDebounce->stop();
    closeSubscriptions();
}

void MultiRestaurantTab::closeSubscriptions()
{
    std::map<int, std::unique_ptr<P4VEstablishmentWatch>> closing;
    // The member map is emptied before any stream is stopped, so code reached from stop() sees no
    // half-closed entries.
    closing.swap(m_subscriptions);
    for (auto &[id, watch] : closing) {
        // Removes the connections to this page, including the lambdas that have it as context, so
        // stopping a stream cannot call back into dropSubscription().
        watch->disconnect(this);
        watch->stop();
        // A watch may be closed from inside one of its own signals.
        watch.release()->deleteLater();
    }
}

// Closes one stream and does not reopen it. The next tick then counts fewer streams than live
// establishments, asks for a summary and lets syncSubscriptions() try again, which spaces the
// attempts by the tick instead of looping at once. An id without a stream is ignored.
void MultiRestaurantTab::dropSubscription(int id)
{
    const auto found = m_subscriptions.find(id);
    if (found == m_subscriptions.end())
        return;
    std::unique_ptr<P4VEstablishmentWatch> watch = std::move(found->second);
    m_subscriptions.erase(found);
    watch->disconnect(this);
    watch->stop();
    // Ownership passes from the pointer to the event loop; without release() the stream would be
    // destroyed at the end of this function, possibly while it is still emitting.
    watch.release()->deleteLater();
}

// The first change starts the 80 ms wait and later ones join it without restarting it, so a steady
// flow of changes cannot postpone the refresh. Changes at 0, 30 and 70 ms give one refresh at
// about 80 ms.
void MultiRestaurantTab::queueRefresh()
{
    if (m_active && !m_refreshDebounce->isActive())
        m_refreshDebounce->start();
}

// Makes the open streams match the live establishments of the last answer. Streams that are
// already right stay untouched, so it can be called as often as needed.
void MultiRestaurantTab::syncSubscriptions()
{
    if (!m_active || m_switching)
        return;
    const std::set<int> wanted = liveIds(m_establishments);
    // Collected first, because dropSubscription() erases from the map this loop walks through.
    std::vector<int> gone;
    for (const auto &[id, watch] : m_subscriptions) {
        if (!wanted.contains(id))
            gone.push_back(id);
    }
    for (const int id : gone)
        dropSubscription(id);
    for (const int id : wanted) {
        if (m_subscriptions.contains(id))
            continue;
        std::unique_ptr<P4VEstablishmentWatch> watch = m_client->watchEstablishmentChanges(id);
        P4VEstablishmentWatch *raw = watch.get();
        // The signals are connected before start(), which reports the first change at once.
        connect(raw, &P4VEstablishmentWatch::changed, this, &MultiRestaurantTab::queueRefresh);
        connect(raw, &P4VEstablishmentWatch::failed, this, [this, id](const P4VApiException &) { dropSubscription(id); });
        connect(raw, &P4VEstablishmentWatch::finished, this, [this, id] { dropSubscription(id); });
        // Stored before start(): a failure reported during the start must find its entry to drop
        // it. The raw pointer stays valid even then, because the deletion waits for the event
        // loop.
        m_subscriptions.emplace(id, std::move(watch));
        raw->start();
    }
}

// Runs every 5 s while updates are on. It repairs lost streams and bounds the age of the figures
// when no change is reported.
void MultiRestaurantTab::tick()
{
    std::size_t liveCount = 0;
    if (m_establishments) {
        for (const boost::json::object &summary : *m_establishments)
            liveCount += isRealtime(summary) ? 1 : 0;
    }
    if (!tickNeedsRefresh(liveCount, m_subscriptions.size(), m_lastRefreshAt, now()))
        return syncSubscriptions();
    // This only starts the request, so the call below still works on the previous list; the answer
    // brings its own synchronisation with the new one.
    refresh();
    syncSubscriptions();
}

// Fetches the summaries and redraws. At most one request runs at a time; calls made meanwhile are
// folded into a single follow-up. API errors end up on the page, while other exceptions are held
// until the flags are reset and then passed on.
QCoro::Task<> MultiRestaurantTab::refresh()
{
    if (!m_active || m_switching)
        co_return;
    if (m_refreshing) {
        // The running request may have been answered before the change that led here, so its
        // result cannot stand in for this one. Three calls during one request still give one
        // follow-up.
        m_refreshQueued = true;
        co_return;
    }
    m_refreshing = true;
    // The page may be destroyed during the await. The guarded pointer then turns null, and the
    // local copy keeps the client alive until the call ends.
    QPointer<MultiRestaurantTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    std::exception_ptr otherFailure;
    try {
        const boost::json::object answer = co_await client->fetchEstablishments(false, true);
        if (self && m_active) {
            // Set on success only, so a failed request does not make old figures count as fresh
            // and a due tick asks again.
            m_lastRefreshAt = now();
            m_establishments = p4vMapList(p4vMember(answer, "establishments"));
            m_verificationRequired = p4vBool(p4vMember(answer, "verification_required"));
            m_error.clear();
            render();
            // After the new list is stored, since the wanted streams are read from it.
            syncSubscriptions();
        }
    } catch (const P4VApiException &error) {
        if (self && m_active) {
            // Without a valid session or permission the old figures must not stay on screen, so
            // the list and the streams go. Other errors, such as a 500, keep the last list and
            // show the message above it.
            if (error.statusCode == 401 || error.statusCode == 403) {
                closeSubscriptions();
                m_establishments.reset();
                m_verificationRequired = false;
            }
            m_error = error.message;
            render();
        }
    } catch (...) {
        otherFailure = std::current_exception();
    }
    // Cleared on every road, or the page would never ask again.
    if (!self)
        co_return;
    m_refreshing = false;
    if (m_refreshQueued) {
        m_refreshQueued = false;
        // Goes through the debounce rather than calling refresh() directly, so changes still
        // arriving are gathered too. Nothing starts if the page has become inactive.
        queueRefresh();
    }
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

// Switches the session to another establishment and hands it to the callback. A second tap during
// the switch is ignored, and refreshes and new streams are held back until it ends.
QCoro::Task<> MultiRestaurantTab::switchTo(int establishmentId)
{
    if (m_switching)
        co_return;
    m_switching = true;
    // Makes the cards untappable. The view signature leaves the switching flag out, so this takes
    // the path that updates the cards in place and the tapped card survives.
    render();
    QPointer<MultiRestaurantTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const OpenEstablishment open = m_onOpenEstablishment;
    std::exception_ptr otherFailure;
    try {
        // Lives outside the call that fills it, so the session stays valid for as long as the
        // callback is awaited.
        std::optional<P4VMobileSession> session;
        session = co_await client->switchEstablishment(establishmentId);
        if (self && open)
            co_await open(*session);
    } catch (const P4VApiException &error) {
        if (self)
            p4vShowNotice(this, error.message, P4VNoticeTone::danger);
    } catch (...) {
        otherFailure = std::current_exception();
    }
    if (self) {
        // Reset before the redraw, which reads the flag to make the cards tappable again, and
        // before the refresh, which would otherwise return at once. This runs after failures too.
        m_switching = false;
        render();
        queueRefresh();
    }
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

QCoro::Task<> MultiRestaurantTab::verifyEmail()
{
    // Without a code the request asks for one to be sent; with one, even an empty one, it asks for
    // confirmation.
    return verifyEmailTask(std::nullopt);
}

QCoro::Task<> MultiRestaurantTab::verifyEmail(std::optional<QString> code)
{
    return verifyEmailTask(std::move(code));
}

// Carries both steps of the verification, sending and confirming. One runs at a time, and the
// error of the previous attempt is cleared first, which also lets the same message be announced
// again if it returns.
QCoro::Task<> MultiRestaurantTab::verifyEmailTask(std::optional<QString> code)
{
    if (m_verifying)
        co_return;
    m_verifying = true;
    m_verificationError.clear();
    render();
    QPointer<MultiRestaurantTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    std::exception_ptr otherFailure;
    bool refreshAfter = false;
    try {
        // The code goes as typed: the server judges it.
        const std::optional<QString> sent = code;
        co_await client->verifyEstablishmentEmail(sent);
        if (self) {
            if (!code) {
                m_codeField->clear();
                // From now on the card shows the code field and the resend button, and its main
                // button confirms.
                m_codeSent = true;
            } else {
                m_codeField->clearFocus();
                // Cleared only once the server has accepted the code; after a refusal the digits
                // stay for correction.
                m_codeField->clear();
                refreshAfter = true;
            }
        }
    } catch (const P4VApiException &error) {
        if (self)
            m_verificationError = error.message;
    } catch (...) {
        otherFailure = std::current_exception();
    }
    // Runs outside the try block above so that the verification flag can stay set until the
    // refresh returns: the buttons remain disabled while the accepted code is turned into a new
    // list. If another refresh is already running, this one is only queued and returns at once.
    if (self && refreshAfter && !otherFailure) {
        try {
            co_await refresh();
        } catch (...) {
            otherFailure = std::current_exception();
        }
    }
    if (self) {
        m_verifying = false;
        render();
    }
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

// ---- view --------------------------------------------------------------------------------------

void MultiRestaurantTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the phone layout changes the columns; the grid follows other widths by itself.
    if (m_phoneLayout != p4vIsPhone(this))
        render();
}

// Builds a new card from the current state on each full redraw. Only the code field is carried
// over from one card to the next.
QWidget *MultiRestaurantTab::buildVerificationCard(bool centered)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(p4vScaledMargins(20));
    column->setSpacing(p4vScaledPx(10));
    const QColor primary = p4vTheme().primary;
    auto *iconTile = new P4VIcon(p4vOutlineIcon(0xE060), 22, primary);
    iconTile->setFixedSize(p4vScaledSize(44, 44));
    iconTile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                                .arg(p4vWithOpacity(primary, 0.1).name(QColor::HexArgb))
                                .arg(p4vScaledPx(12)));
    column->addWidget(iconTile, 0, Qt::AlignLeft);
    column->addWidget(p4vPlainLabel(QStringLiteral("Confirmez votre adresse e-mail"), 18, 600,
                                    p4vTheme().onSurface));
    const QString subtitleText = m_codeSent ? QString::fromUtf16(u"Un code à 6 chiffres vous a été envoyé par e-mail.")
                                            : QString::fromUtf16(u"Recevez un code pour accéder à vos restaurants.");
    QLabel *subtitle = p4vPlainLabel(subtitleText, 14, kP4VRegularWeight, p4vTheme().onSurfaceVariant);
    subtitle->setObjectName(QStringLiteral("verificationSubtitle"));
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    // Announced only when the wording differs from the last one shown, so redraws for other
    // reasons do not repeat it. The zero timer waits until the label is in the page, and having
    // the label as context cancels the call if it is deleted first.
    if (subtitleText != m_shownSubtitle) {
        m_shownSubtitle = subtitleText;
        QTimer::singleShot(0, subtitle, [subtitle] { announce(subtitle); });
    }
    if (m_codeSent) {
        m_codeField->setParent(body);
        // Changing the parent hides a widget, so it has to be shown again.
        m_codeField->show();
        column->addWidget(m_codeField);
    }
    auto *buttons = new QHBoxLayout;
    SolidSiteBtn::Options main;
    main.label = m_codeSent ? QStringLiteral("Confirmer") : QStringLiteral("Envoyer un code");
    main.busy = m_verifying;
    main.fontSize = 15;
    main.background = primary;
    main.textColor = p4vTheme().onPrimary;
    main.onTap = [this] {
        // Read at the time of the tap: the same button first asks for a code and later confirms
        // it.
        if (m_codeSent)
            verifyEmail(m_codeField->text());
        else
            verifyEmail();
    };
    auto *mainButton = new SolidSiteBtn(main);
    mainButton->setObjectName(QStringLiteral("verificationMain"));
    mainButton->setEnabled(!m_verifying);
    buttons->addWidget(mainButton, 1);
    if (m_codeSent) {
        auto *resend = new QPushButton(QStringLiteral("Renvoyer le code"));
        resend->setObjectName(QStringLiteral("verificationResend"));
        resend->setFlat(true);
        resend->setEnabled(!m_verifying);
        connect(resend, &QPushButton::clicked, this, [this] { verifyEmail(); });
        buttons->addWidget(resend);
    }
    column->addLayout(buttons);
    if (!m_verificationError.isEmpty()) {
        QLabel *failure = p4vPlainLabel(m_verificationError, 13, kP4VRegularWeight, p4vDangerRed());
        failure->setObjectName(QStringLiteral("verificationError"));
        failure->setWordWrap(true);
        failure->setContentsMargins(p4vScaledMargins(10, 8, 10, 8));
        failure->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                                   .arg(p4vWithOpacity(p4vDangerRed(), 0.08).name(QColor::HexArgb))
                                   .arg(p4vScaledPx(10)));
        column->addWidget(failure);
        if (m_verificationError != m_shownVerificationError)
            QTimer::singleShot(0, failure, [failure] { announce(failure); });
    }
    // Stored even when empty. A retry clears the error and redraws, so this becomes empty, and the
    // same message after a second refusal differs from it and is announced again.
    m_shownVerificationError = m_verificationError;
    auto *card = new P4VCard(body);
    card->setObjectName(QStringLiteral("verificationCard"));
    card->setMaximumWidth(p4vScaledPx(460));
    if (!centered)
        card->setContentsMargins(0, 0, 0, p4vScaledPx(10));
    return card;
}

// Needs a list to be present; render() calls it only with at least one establishment.
QWidget *MultiRestaurantTab::buildGrid()
{
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("establishmentGrid"));
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(p4vScaledPx(kGap));
    // Desktop: three columns, one on a phone-sized window.
    const int columns = p4vIsPhone(this) ? 1 : 3;
    for (int c = 0; c < columns; ++c)
        layout->setColumnStretch(c, 1);
    int index = 0;
    for (const boost::json::object &summary : *m_establishments) {
        const int id = int(p4vInt(p4vMember(summary, "id")));
        auto *card = new EstablishmentSummaryCard(summary, [this, id] { switchTo(id); });
        card->setTappable(!m_switching);
        // Same order as the summaries, which render() relies on when it updates card i from
        // summary i.
        m_shownCards.append(card);
        // Filled row by row: with three columns, index 4 lands in row 1, column 1.
        layout->addWidget(card, index / columns, index % columns);
        ++index;
    }
    return grid;
}

// Collects what decides which widgets the page contains. Names, figures and the switching state
// are left out because the cards take them in place. Any new state that changes the layout belongs
// here, or render() will keep showing the old view. As the ids are in list order, reordered
// establishments also cause a rebuild.
QString MultiRestaurantTab::viewSignature() const
{
    QStringList parts{m_error,
                      QString::number(m_verificationRequired),
                      QString::number(m_codeSent),
                      QString::number(m_verifying),
                      m_verificationError,
                      QString::number(p4vIsPhone(this)),
                      QString::number(m_establishments.has_value())};
    if (m_establishments) {
        for (const boost::json::object &summary : *m_establishments)
            parts << EstablishmentSummaryCard::shapeOf(summary);
    }
    return parts.join(QLatin1Char('\n'));
}

// Draws the page from its state, by updating the cards when the structure is unchanged and by
// rebuilding the view otherwise. The first path keeps the scroll position and the focus in the
// code field while periodic answers come in.
void MultiRestaurantTab::render()
{
    // The same view with new figures (the usual change signal): the cards take the new texts.
    const QString signature = viewSignature();
    // An empty list passes as well, with zero cards on both sides, and nothing is redrawn. Without
    // a list the view is always rebuilt.
    if (m_content && signature == m_shownSignature && m_establishments
        && m_shownCards.size() == qsizetype(m_establishments->size())) {
        for (qsizetype i = 0; i < m_shownCards.size(); ++i) {
            if (EstablishmentSummaryCard *card = m_shownCards[i]) {
                card->updateFrom((*m_establishments)[std::size_t(i)]);
                card->setTappable(!m_switching);
            }
        }
        return;
    }
    m_shownSignature = signature;
    m_shownCards.clear();
    m_phoneLayout = p4vIsPhone(this);
    // Taken back before the old view is deleted, because a widget deletes its children and the
    // field has to outlive the card it sits in.
    if (m_codeField->parent() != this) {
        m_codeField->hide();
        m_codeField->setParent(this);
    }
    if (m_content) {
        // Later: a card's own tap may be what redraws the page.
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget;
    m_content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(p4vScaledMargins(16));
    column->setSpacing(p4vScaledPx(kGap));
    const auto errorLine = [this, column] {
        if (m_error.isEmpty())
            return;
        QLabel *line = p4vPlainLabel(m_error, 14, kP4VRegularWeight, p4vDangerRed());
        line->setObjectName(QStringLiteral("multiRestaurantError"));
        line->setWordWrap(true);
        column->addWidget(line);
    };
    // Neither an answer nor an error so far. After a failed first request the code goes on and
    // shows the message instead of the ring.
    if (!m_establishments && m_error.isEmpty()) {
        column->addStretch();
        column->addWidget(new P4VProgressRing, 0, Qt::AlignCenter);
        column->addStretch();
        m_layout->addWidget(content);
        return;
    }
    // Means an answer with no establishments; a list not yet received is not empty in this sense.
    const bool empty = m_establishments && m_establishments->empty();
    // With nothing else to show on a wide window, the verification card stands in the middle. On a
    // phone, or above existing cards, it goes at the top of the scrolling page.
    if (m_verificationRequired && !p4vIsPhone(this) && empty) {
        errorLine();
        column->addStretch();
        column->addWidget(buildVerificationCard(true), 0, Qt::AlignCenter);
        column->addStretch();
        m_layout->addWidget(content);
        return;
    }
    errorLine();
    if (m_verificationRequired)
        column->addWidget(buildVerificationCard(false), 0, Qt::AlignHCenter);
    if (empty && !m_verificationRequired) {
        QLabel *none = p4vPlainLabel(QString::fromUtf16(u"Aucun établissement accessible."), 15, kP4VRegularWeight,
                                     p4vTheme().onSurfaceVariant);
        none->setObjectName(QStringLiteral("multiRestaurantEmpty"));
        column->addWidget(none, 0, Qt::AlignHCenter);
    }
    if (m_establishments && !m_establishments->empty())
        column->addWidget(buildGrid(), 0, Qt::AlignTop);
    column->addStretch();
    QScrollArea *scroll = p4vTransparentScrollArea();
    scroll->setWidget(content);
    // The scroll area now owns the content, so it becomes the widget that the next rebuild
    // removes. The two early returns above leave the plain content in this role.
    m_content = scroll;
    m_layout->addWidget(scroll);
}
