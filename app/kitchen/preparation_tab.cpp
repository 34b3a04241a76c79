/*
 * Runs the card page from the inputs its owner passes in. They are filtered into visible orders,
 * merged with a cache of details per order, turned into card models and laid out by rebuild(),
 * which the clock also calls every second. A sync loop fetches the details of shown orders one
 * after the other. Card taps come back through shared callbacks to coroutines that mark what is
 * busy, call the server, merge the answer into the cache and clear the mark. A coroutine can
 * outlast the page, so code that touches the page after a wait checks a guarded pointer first.
 */
#include "kitchen/preparation_tab.h"

#include <algorithm>
#include <chrono>

#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoroTimer>

#include "api/api_exception.h"
#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "api/order_endpoints_types.h"
#include "core/cards.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/image_loader.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/theme.h"
#include "core/url_launch.h"
#include "engine/plugins.h"
#include "kitchen/kitchen_sounds.h"
#include "kitchen/prep_card.h"
#include "kitchen/preparation_dialogs.h"
#include "orders/rules/order_vocabulary.h"
#include "orders/rules/preparation_timing.h"

using kitchen::PrepControlKind;

namespace {

// The server's error code that applyOrderChange() keeps quiet about when its caller asks for that.
const QString kUberInactive = QStringLiteral("uber_order_inactive");

// The empty page: one card saying there is nothing to prepare.
QWidget *emptyState()
{
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("preparationEmpty"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(QStringLiteral("Aucune commande en préparation."));
    text->setTextFormat(Qt::PlainText);
    text->setFont(p4vFont(16, 400, page));
    // Runs once by hand and then on theme changes. A theme may leave the variant color invalid, in
    // which case the plain onSurface color is used.
    auto recolor = [text] {
        const P4VTheme &theme = p4vTheme();
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface);
        text->setPalette(palette);
    };
    recolor();
    p4vOnThemeChanged(text, recolor);
    auto *inner = new QWidget();
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(p4vScaledMargins(16));
    innerLayout->addWidget(text);
    column->addWidget(new P4VCard(inner));
    column->addStretch(1);
    return page;
}

} // namespace

// The order of steps matters: the clock default, the card callbacks and the grid must exist before
// syncFromOrders(), because that call already filters by time and builds cards.
PreparationTab::PreparationTab(PreparationTabHost host, PreparationTabInputs inputs, QWidget *parent)
    : QWidget(parent), m_host(std::move(host)), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("preparationTab"));
    // Calling an empty std::function throws, and currentTime() calls this one without a check.
    if (!m_host.now)
        m_host.now = [] { return QDateTime::currentDateTime(); };

    m_actions = std::make_shared<PrepCardActions>();
    // The callbacks are handed to the cards through a shared pointer and may be held longer than
    // the page, so they capture a guarded pointer instead of this.
    QPointer<PreparationTab> self(this);
    m_actions->control = [self](PrepControlKind kind, const Order &order) {
        if (self)
            self->onControl(kind, order);
    };
    m_actions->toggleLine = [self](const Order &order, const OrderLineItem &line) {
        if (self)
            self->togglePreparedItem(order, line);
    };
    m_actions->delayStep = [self](const Order &order, int step) {
        if (self)
            self->changeDelay(order, step);
    };
    // With the page gone there is no stored start to look up, so the pulse counts from the present
    // moment.
    m_actions->fadeStart = [self](std::int64_t changeId) {
        return self ? self->fadeStart(changeId) : QDateTime::currentMSecsSinceEpoch();
    };

    m_stack = new QStackedLayout(this);
    m_scroll = new QScrollArea();
    m_scroll->setObjectName(QStringLiteral("preparationScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget();
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(p4vScaledMargins(10));
    m_grid = new PrepGrid();
    holderLayout->addWidget(m_grid);
    holderLayout->addStretch(1);
    m_scroll->setWidget(holder);
    // The grid is index 0 of the stack and the empty page, added below, is index 1. rebuild() and
    // showsEmptyState() rely on these numbers, so the two additions must keep their order.
    m_stack->addWidget(m_scroll);
    auto *emptyScroll = new QScrollArea();
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setFrameShape(QFrame::NoFrame);
    auto *emptyHolder = new QWidget();
    auto *emptyLayout = new QVBoxLayout(emptyHolder);
    emptyLayout->setContentsMargins(p4vScaledMargins(10));
    m_empty = emptyState();
    emptyLayout->addWidget(m_empty);
    emptyScroll->setWidget(emptyHolder);
    m_stack->addWidget(emptyScroll);
    // QScrollArea::setWidget() switches on autoFillBackground for its widget, so this has to come
    // after both setWidget() calls or the page background would be painted over again.
    for (QScrollArea *area : {m_scroll, emptyScroll}) {
        area->viewport()->setAutoFillBackground(false);
        area->widget()->setAutoFillBackground(false);
    }

    // The clocks move every second.
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    // A tick is a full rebuild and not just new clock texts, because the current time also feeds
    // the filter: the set of visible orders may change between two replies.
    connect(m_clockTimer, &QTimer::timeout, this, [this] { rebuild(); });
    m_clockTimer->start();
    syncFromOrders();
    announceChanges();
}

PreparationTab::~PreparationTab()
{
    // The timer is a child object, deleted by the base class only after this class's own members
    // are gone.
    m_clockTimer->stop();
}

QDateTime PreparationTab::currentTime() const
{
    return m_host.now();
}

QList<Order> PreparationTab::filteredOrders() const
{
    return kitchen::filteredOrders(m_inputs.orders, m_inputs.preparationZoneId, m_inputs.preparationLineIds,
                                   m_inputs.preparationChanges, currentTime());
}

QList<PrepCard *> PreparationTab::cards() const
{
    QList<PrepCard *> shown;
    // Cards already deleted and widgets of another type both drop out here, since qobject_cast
    // gives null for either.
    for (const QPointer<QWidget> &card : m_grid->cards()) {
        if (auto *prep = qobject_cast<PrepCard *>(card.data()))
            shown.append(prep);
    }
    return shown;
}

int PreparationTab::columns() const
{
    return m_grid->columns();
}

bool PreparationTab::showsEmptyState() const
{
    return m_stack->currentIndex() == 1;
}

int PreparationTab::columnsForWindow() const
{
    // The desktop program: the window's own size decides.
    const QSizeF size = p4vLogicalSize(window()->size());
    return kitchen::preparationColumns(size.width(), size.height(), true);
}

void PreparationTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A window drag sends many resize events, and a rebuild makes a model for each visible order,
    // so a resize rebuilds only when the column count differs.
    if (m_grid->columns() != columnsForWindow())
        rebuild();
}

void PreparationTab::updateInputs(PreparationTabInputs inputs, bool ordersChanged, bool changesChanged)
{
    // The inputs are replaced first, because the announcement, the sync and the rebuild all read
    // m_inputs. syncFromOrders() ends its own part with a rebuild, so only the other branch calls
    // it directly.
    m_inputs = std::move(inputs);
    if (changesChanged) {
        // Pulses of changes the server no longer reports are forgotten.
        QSet<std::int64_t> reported;
        for (const QList<PreparationLineChange> &list : std::as_const(m_inputs.preparationChanges)) {
            for (const PreparationLineChange &change : list)
                reported.insert(change.id);
        }
        // With starts stored for changes 11 and 12 and only 12 still reported, 11 is removed.
        // Should it be reported again later, fadeStart() gives it a new start.
        m_fadeStarts.removeIf([&reported](const QHash<std::int64_t, qint64>::iterator entry) {
            return !reported.contains(entry.key());
        });
        announceChanges();
    }
    if (ordersChanged)
        syncFromOrders();
    else
        rebuild();
}

void PreparationTab::rebuild()
{
    // Matches the cards to the visible orders: a key still present keeps its widget and gets a new
    // model, a new key gets a new card, and what is left over belongs to orders that went away.
    // Taps on a card reach this method synchronously, so cards are dropped with deleteLater(); a
    // direct delete could destroy the card whose handler is still running.
    const QList<Order> visible = filteredOrders();
    if (visible.isEmpty()) {
        for (PrepCard *card : std::as_const(m_cards))
            card->deleteLater();
        m_cards.clear();
        // The grid keeps its old column count while empty; the next rebuild with orders computes
        // it anew.
        m_grid->setCards({}, m_grid->columns());
        m_stack->setCurrentIndex(1);
        return;
    }
    // The context points into the page's members instead of copying them. It is used in this one
    // pass, which has no wait, so the maps and sets do not change while the models are built.
    kitchen::PrepCardContext context;
    context.zoneId = m_inputs.preparationZoneId;
    context.lineIds = &m_inputs.preparationLineIds;
    context.changes = &m_inputs.preparationChanges;
    context.warnSeconds = m_inputs.warnSeconds;
    context.alertSeconds = m_inputs.alertSeconds;
    context.now = currentTime();
    context.busyOrders = &m_busyOrders;
    context.printingOrders = &m_printingOrders;
    context.delayingOrders = &m_delayingOrders;
    context.photoOrders = &m_photoOrders;
    context.busyLineKeys = &m_busyLineKeys;
    context.delayMinutesByOrder = &m_delayMinutesByOrder;

    QHash<std::int64_t, PrepCard *> next;
    QList<QWidget *> ordered;
    ordered.reserve(visible.size());
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const Order &listed = visible[i];
        // The cached copy is preferred to the listed one, as it carries the loaded details and the
        // changes made on this page. An order without a cache entry is shown straight from the
        // list.
        const bool cached = listed.id > 0 && m_orderDetails.contains(listed.id);
        const kitchen::PrepCardModel model = kitchen::prepCardModel(cached ? m_orderDetails[listed.id] : listed, context);
        // Orders without an id keep their card by position.
        const std::int64_t key = listed.id > 0 ? listed.id : -(i + 1);
        // take() also removes the card from the old map, so after this loop m_cards holds just the
        // cards that no visible order claimed.
        PrepCard *card = m_cards.take(key);
        if (card)
            card->setModel(model);
        else
            card = new PrepCard(model, m_actions, m_grid);
        next.insert(key, card);
        ordered.append(card);
    }
    for (PrepCard *gone : std::as_const(m_cards)) {
        // deleteLater() waits for the event loop, so the card is hidden now to keep it from
        // showing until then.
        gone->hide();
        gone->deleteLater();
    }
    m_cards = next;
    m_grid->setCards(ordered, columnsForWindow());
    m_stack->setCurrentIndex(0);
}

// ---- Sync and details ------------------------------------------------------------------------------

void PreparationTab::syncFromOrders()
{
    // Trims the caches to the visible orders, merges the new list into them and queues the ids for
    // background loading. The rebuild comes before the loop starts, so the cards appear without
    // waiting for any details.
    const QDateTime now = currentTime();
    const QList<Order> visible = filteredOrders();
    QSet<std::int64_t> ids;
    for (const Order &order : visible) {
        if (order.id > 0)
            ids.insert(order.id);
    }
    // An order that leaves the page loses its details and its chosen delay; if it comes back, the
    // delay is estimated again.
    m_orderDetails.removeIf([&ids](const QHash<std::int64_t, Order>::iterator entry) { return !ids.contains(entry.key()); });
    m_delayMinutesByOrder.removeIf(
        [&ids](const QHash<std::int64_t, int>::iterator entry) { return !ids.contains(entry.key()); });
    m_syncQueue.clear();
    for (const Order &order : visible) {
        if (order.id <= 0)
            continue;
        const auto cached = m_orderDetails.constFind(order.id);
        // The new list entry takes precedence and the cached copy only serves as its fallback, so
        // details loaded earlier survive the next list.
        const Order stored = cached != m_orderDetails.cend() ? order.withFallbackDataFrom(*cached) : order;
        m_orderDetails.insert(order.id, stored);
        // Estimated only when no value is held, so a new list does not overwrite a delay chosen
        // with the stepper.
        if (!m_delayMinutesByOrder.contains(order.id))
            m_delayMinutesByOrder.insert(order.id, kitchen::estimateInitialDelayMinutes(stored, now));
        m_syncQueue.append(order.id);
    }
    rebuild();
    // One loop at a time: a running loop takes the new queue over.
    if (!m_syncRunning)
        runSyncLoop();
}

QCoro::Task<> PreparationTab::runSyncLoop()
{
    QPointer<PreparationTab> self(this);
    // Set before the first wait, so a sync that arrives during a load only refills the queue and
    // starts no second loop.
    m_syncRunning = true;
    // The queue is read afresh on each pass. If it holds 5, 7 and 9 and a new list replaces it
    // with 5, 7 and 11 while 5 is loading, the loop goes on with 5, 7 and 11, and 9 is not loaded.
    while (!m_syncQueue.isEmpty()) {
        const std::int64_t id = m_syncQueue.takeFirst();
        // An id stands in this set while a load that is not silent runs for it, and that load
        // brings the same details.
        if (m_loadingDetails.contains(id))
            continue;
        // A failed request is caught inside fetchOrderDetails(), so the loop moves on to the next
        // id and still reaches the reset of its running flag.
        co_await fetchOrderDetails(id, true);
        if (!self)
            co_return;
    }
    m_syncRunning = false;
}

QCoro::Task<> PreparationTab::fetchOrderDetails(std::int64_t orderId, bool silent)
{
    if (orderId <= 0 || m_loadingDetails.contains(orderId))
        co_return;
    QPointer<PreparationTab> self(this);
    // The status is noted before the request, so the answer can be compared with what happened on
    // the page in the meantime.
    std::optional<std::int64_t> statusBefore;
    QString uuid;
    if (const auto cached = m_orderDetails.constFind(orderId); cached != m_orderDetails.cend()) {
        statusBefore = cached->statusCode;
        uuid = cached->uuid;
    }
    if (!silent) {
        m_loadingDetails.insert(orderId);
        rebuild();
    }
    // This reference keeps the client alive until the request ends, even when the page and its
    // host values go first.
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    try {
        QCoro::Task<Order> fetching = client->fetchOrder(orderId, uuid);
        const Order fetched = co_await fetching;
        if (!self)
            co_return;
        // Looked up again because the hash may have changed during the wait. Example for the test
        // below: status 2 was noted, a tap stored 4 meanwhile, and the answer still says 2, so it
        // is dropped. An answer of 4 or 9 differs from the noted 2 and is taken.
        const auto current = m_orderDetails.constFind(orderId);
        // Dropped without a copy to merge into, or when a change made meanwhile is newer.
        const bool stale = current == m_orderDetails.cend()
            || (statusBefore && current->statusCode != *statusBefore && fetched.statusCode == *statusBefore);
        if (!stale) {
            // Copied out first, because the iterator points into the hash that insert() changes
            // below.
            const Order copy = *current;
            // The priority stays that of the page's copy, so one tapped during the load is not
            // undone by the answer. The lines are set to the fetched ones, whatever the fallback
            // copy holds.
            OrderChanges changes;
            changes.preparePriority = copy.preparePriority;
            changes.items = fetched.items;
            m_orderDetails.insert(orderId, fetched.withFallbackDataFrom(copy).copyWith(changes));
            rebuild();
        }
    } catch (...) {
        if (!self)
            co_return;
        if (!silent)
            rebuild();
    }
    if (!self)
        co_return;
    if (!silent) {
        m_loadingDetails.remove(orderId);
        rebuild();
    }
}

// ---- Line changes ----------------------------------------------------------------------------------

void PreparationTab::announceChanges()
{
    // One call plays at most one sound, however many changes are new.
    if (kitchen::announceChanges(m_announcedChanges, m_inputs.preparationChanges, currentTime()))
        playPreparationChangeSound();
}

QCoro::Task<> PreparationTab::playPreparationChangeSound()
{
    // The channel is read before the wait, and nothing of the page is used after it.
    p4v::engine::BinaryMessenger *audio = m_host.audio;
    QString method = QStringLiteral("playCallReadySound");
    co_await p4vPlayKitchenSound(audio, std::move(method));
}

qint64 PreparationTab::fadeStart(std::int64_t changeId)
{
    // The first call for a change fixes its start and later calls return the same value. Cards get
    // new models every second, and a new start each time would keep setting the pulse back to its
    // beginning.
    const auto found = m_fadeStarts.constFind(changeId);
    if (found != m_fadeStarts.cend())
        return *found;
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    m_fadeStarts.insert(changeId, started);
    return started;
}

// ---- Actions ---------------------------------------------------------------------------------------

void PreparationTab::notice(const QString &text)
{
    P4VSnackBar snackBar;
    snackBar.text = text;
    p4vShowNoticeFromSnackBar(this, snackBar);
}

Order PreparationTab::storeAnswer(const Order &answer)
{
    const std::int64_t id = answer.id;
    const auto cached = m_orderDetails.constFind(id);
    // The answer takes precedence, with the cached copy as its fallback. The owner receives this
    // merged order rather than the bare answer, and receives it before the rebuild, so inputs it
    // sends back during the callback are already in use.
    const Order stored = cached != m_orderDetails.cend() ? answer.withFallbackDataFrom(*cached) : answer;
    m_orderDetails.insert(id, stored);
    if (m_host.onOrderUpdated) {
        // The local copy keeps the callable alive for as long as it runs.
        const auto onOrderUpdated = m_host.onOrderUpdated;
        onOrderUpdated(stored);
    }
    rebuild();
    return stored;
}

void PreparationTab::onControl(PrepControlKind kind, const Order &order)
{
    // QCoro tasks start at once and go on after the returned object is dropped, so nothing is
    // awaited here. setStatus(), for one, has set its busy mark by the time the tap handler
    // returns.
    switch (kind) {
    case PrepControlKind::prepared:
        setStatus(order, 4);
        break;
    case PrepControlKind::accept:
        acceptOrder(order);
        break;
    case PrepControlKind::refuse:
        setStatus(order, 9);
        break;
    case PrepControlKind::print:
        printOrder(order);
        break;
    case PrepControlKind::delay:
        openDelayModal(order);
        break;
    case PrepControlKind::cancel:
        openCancelModal(order);
        break;
    case PrepControlKind::priority:
        togglePriority(order);
        break;
    case PrepControlKind::photo:
        handlePhotoButtonTap(order);
        break;
    case PrepControlKind::clear:
        clearCanceledOrderFromPreparation(order);
        break;
    // The steps arrive through the separate delayStep callback, which leads to changeDelay().
    case PrepControlKind::delayStepper:
        break;
    }
}

QCoro::Task<PreparationTab::ChangeOutcome> PreparationTab::applyOrderChange(QCoro::Task<Order> call, QString fallback,
                                                                             bool quietWhenInactive)
{
    QPointer<PreparationTab> self(this);
    // Turns the call's result into data, so a failed request does not end the calling action with
    // an exception. An answer gives stored without a text, an error gives a text without stored.
    // Both stay unset when the page went before a good answer came, or when the error is the
    // inactive one and the caller wants it quiet.
    ChangeOutcome outcome;
    try {
        const Order answer = co_await call;
        if (!self)
            co_return outcome;
        storeAnswer(answer);
        outcome.stored = true;
    } catch (const P4VApiException &error) {
        if (!quietWhenInactive || error.code != kUberInactive)
            outcome.failure = error.message;
    } catch (...) {
        outcome.failure = fallback;
    }
    co_return outcome;
}

void PreparationTab::endAction(QSet<std::int64_t> &busy, std::int64_t orderId, const QString &failure)
{
    // The busy set belongs to the page, so callers check their guard before they come here. An
    // empty text shows no notice. The mark is removed before the rebuild because the card models
    // read these sets.
    if (!failure.isEmpty())
        notice(failure);
    busy.remove(orderId);
    rebuild();
}

QCoro::Task<> PreparationTab::setStatus(Order order, int status)
{
    const std::int64_t id = order.id;
    // The busy set is guard and display state in one: a second tap ends here, and the card models
    // read the same set.
    if (id <= 0 || m_busyOrders.contains(id))
        co_return;
    QPointer<PreparationTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    m_busyOrders.insert(id);
    rebuild();
    // Read once before the wait, since new inputs can change the zone while the request runs.
    // Status 4 in zone 3 completes just zone 3; status 4 without a zone, or status 9 in any zone,
    // goes through the ordinary status update.
    const std::int64_t zone = m_inputs.preparationZoneId;
    const bool zoneCompletion = status == 4 && zone > 0;
    // A zone completes only its part and prints nothing; the whole order may print.
    QCoro::Task<Order> call = zoneCompletion
        ? client->completeOrderPreparationZone(id, zone)
        : client->updateOrderStatus(id, status, p4vPreparationPrintNoticeHandler(this));
    QCoro::Task<ChangeOutcome> change = applyOrderChange(std::move(call), QStringLiteral("Mise à jour impossible."), true);
    const ChangeOutcome outcome = co_await change;
    if (!self)
        co_return;
    if (outcome.stored) {
        // If the page has moved to another zone meanwhile, the order may still belong there, so it
        // is reloaded instead of removed. storeAnswer() has already given the owner the updated
        // order by now, so the removal comes second.
        if (zoneCompletion && m_inputs.preparationZoneId == zone) {
            // This device's part is done: the card leaves at once.
            if (m_host.onOrderRemoved) {
                const auto onOrderRemoved = m_host.onOrderRemoved;
                onOrderRemoved(id);
            }
        } else {
            // The order stays marked busy during this reload, so its status cannot be changed
            // again until the details are in.
            co_await fetchOrderDetails(id, false);
            if (!self)
                co_return;
        }
    }
    endAction(m_busyOrders, id, outcome.failure);
}

QCoro::Task<> PreparationTab::acceptOrder(Order order)
{
    if (order.id <= 0)
        co_return;
    QPointer<PreparationTab> self(this);
    if (!kitchen::isDeliverooOrder(order)) {
        // The card's delay goes first; its failure does not stop the acceptance.
        const int minutes = delayMinutes(order);
        // delayOrder() marks the order in its own set and not in m_busyOrders, so the setStatus()
        // below is not turned away by it. Awaiting it here makes sure the delay is settled before
        // the acceptance is sent.
        co_await delayOrder(order, minutes, false);
        if (!self)
            co_return;
    }
    const Order current = m_orderDetails.value(order.id, order);
    co_await setStatus(current, 2);
}

// The order is taken by value because it is read again after the wait, when a reference handed
// over by the card may no longer be valid.
QCoro::Task<> PreparationTab::togglePriority(Order order)
{
    const std::int64_t id = order.id;
    if (id <= 0 || m_busyOrders.contains(id))
        co_return;
    QPointer<PreparationTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    // A priority of 1 or more counts as raised: 0 becomes 1, while 1 and 2 both become 0.
    const bool raise = order.preparePriority < 1;
    m_busyOrders.insert(id);
    // Shown at once; put back when the server refuses.
    OrderChanges optimistic;
    optimistic.preparePriority = raise ? 1 : 0;
    m_orderDetails.insert(id, order.copyWith(optimistic));
    rebuild();
    QCoro::Task<ChangeOutcome> change =
        applyOrderChange(client->setPreparePriority(id, raise), QStringLiteral("Priorité impossible."), false);
    const ChangeOutcome outcome = co_await change;
    if (!self)
        co_return;
    // The order as it was at the tap replaces the optimistic copy, and the rebuild in endAction()
    // then shows it. After a success storeAnswer() has already put the server's version there.
    if (!outcome.stored)
        m_orderDetails.insert(id, order);
    endAction(m_busyOrders, id, outcome.failure);
}

QCoro::Task<> PreparationTab::clearCanceledOrderFromPreparation(Order order)
{
    const std::int64_t id = order.id;
    if (id <= 0 || m_busyOrders.contains(id))
        co_return;
    QPointer<PreparationTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    m_busyOrders.insert(id);
    rebuild();
    QCoro::Task<ChangeOutcome> change =
        applyOrderChange(client->updateOrderPreparation(id), QStringLiteral("Effacement impossible."), false);
    const ChangeOutcome outcome = co_await change;
    if (!self)
        co_return;
    // Nothing removes the card here. It goes once the owner's updated list no longer passes the
    // filter.
    endAction(m_busyOrders, id, outcome.failure);
}

QCoro::Task<> PreparationTab::togglePreparedItem(Order order, OrderLineItem line)
{
    const std::int64_t id = order.id;
    const std::int64_t lineId = line.productId;
    // The mark is kept per order and product id, so other products of the same order can be
    // toggled while this request runs.
    const QString key = kitchen::itemToggleKey(id, lineId);
    if (id <= 0 || lineId <= 0 || m_busyLineKeys.contains(key))
        co_return;
    QPointer<PreparationTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    m_busyLineKeys.insert(key);
    rebuild();
    // Sends the wanted state, the opposite of the one on the tapped line. The cache is left alone
    // until the answer comes, so a failure has nothing to put back.
    QCoro::Task<ChangeOutcome> change = applyOrderChange(client->toggleOrderPreparedItem(id, lineId, !line.isPrepared),
                                                         QStringLiteral("Mise à jour article impossible."), false);
    const ChangeOutcome outcome = co_await change;
    if (!self)
        co_return;
    // The same ending as endAction(), written out because these marks are text keys and not order
    // ids.
    if (!outcome.failure.isEmpty())
        notice(outcome.failure);
    m_busyLineKeys.remove(key);
    rebuild();
}

QCoro::Task<> PreparationTab::printOrder(Order order)
{
    const std::int64_t id = order.id;
    if (id <= 0 || m_printingOrders.contains(id))
        co_return;
    QPointer<PreparationTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    m_printingOrders.insert(id);
    rebuild();
    const std::int64_t zone = m_inputs.preparationZoneId;
    P4VPrintOrderOptions options;
    // Zone 3 gives "preparation_zone:3", and zone 0 gives "preparation".
    options.context = zone < 1 ? QStringLiteral("preparation") : QStringLiteral("preparation_zone:") + QString::number(zone);
    QString failure;
    try {
        // Printing takes two steps: the server returns a plan, then the client carries it out. The
        // second step starts only if the page still exists, and it reports trouble as an optional
        // warning instead of an order change, so nothing is stored.
        QCoro::Task<boost::json::object> asking = client->printOrder(id, std::move(options));
        const boost::json::object plan = co_await asking;
        if (self) {
            QCoro::Task<std::optional<QString>> printing = client->handleTicketPrint(plan);
            const std::optional<QString> warning = co_await printing;
            if (self)
                p4vShowTicketPrintNotice(this, warning);
        }
    } catch (const P4VApiException &error) {
        // A message of nothing but blanks would show an empty notice, so the general text replaces
        // it.
        failure = p4vTrim(error.message).isEmpty() ? QStringLiteral("Erreur d'impression") : error.message;
    } catch (...) {
        failure = QStringLiteral("Erreur d'impression");
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        notice(failure);
    m_printingOrders.remove(id);
    rebuild();
}

// ---- Delay -----------------------------------------------------------------------------------------

int PreparationTab::delayMinutes(const Order &order) const
{
    // The map holds positive ids only. Without an entry the estimate is computed on each call and,
    // being based on the current time, may differ from one call to the next.
    if (order.id > 0) {
        const auto found = m_delayMinutesByOrder.constFind(order.id);
        if (found != m_delayMinutesByOrder.cend())
            return *found;
    }
    return kitchen::estimateInitialDelayMinutes(order, currentTime());
}

void PreparationTab::changeDelay(const Order &order, int step)
{
    // The stepper is disabled while the order or its delay is busy.
    if (order.id <= 0 || m_busyOrders.contains(order.id) || m_delayingOrders.contains(order.id))
        return;
    // Changes the page's own value only. It reaches the server when acceptOrder() sends it, and it
    // is also the starting value of the delay dialog.
    m_delayMinutesByOrder.insert(order.id, kitchen::steppedDelay(delayMinutes(order), step));
    rebuild();
}

QCoro::Task<> PreparationTab::openDelayModal(Order order)
{
    if (!kitchen::isUberOrder(order) || order.id <= 0)
        co_return;
    QPointer<PreparationTab> self(this);
    // Keeps the dialog's starting value between 0 and the maximum, whatever the estimate or the
    // stepper gave.
    const int minutes = std::clamp(delayMinutes(order), 0, kitchen::kMaxDelayMinutes);
    P4VDialogBuilder builder = [minutes]() -> QWidget * { return new PreparationDelayDialog(minutes); };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<int>> dialog = p4vShowBlurDialog<int>(this, std::move(builder), options);
    const std::optional<int> chosen = co_await dialog;
    // No value means the dialog was closed without a choice, and then nothing is sent.
    if (!self || !chosen)
        co_return;
    co_await delayOrder(order, *chosen, true);
}

QCoro::Task<bool> PreparationTab::delayOrder(Order order, int minutes, bool showFeedback)
{
    const std::int64_t id = order.id;
    if (id <= 0 || m_delayingOrders.contains(id))
        co_return false;
    QPointer<PreparationTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    m_delayingOrders.insert(id);
    rebuild();
    QCoro::Task<ChangeOutcome> change =
        applyOrderChange(client->delayOrder(id, minutes), QStringLiteral("Action Retarder impossible."), false);
    const ChangeOutcome outcome = co_await change;
    // With the page gone the answer is not stored, so stored cannot tell whether the server
    // agreed. An empty failure text does, as it means the call raised no error.
    if (!self)
        co_return outcome.failure.isEmpty();
    // The flag governs the success text only; a failure is told by endAction() in either case.
    if (outcome.stored && showFeedback)
        notice(QStringLiteral("Retard de ") + QString::number(minutes) + QString::fromUtf16(u" min enregistré."));
    endAction(m_delayingOrders, id, outcome.failure);
    co_return outcome.stored;
}

// ---- Cancel dialog ---------------------------------------------------------------------------------

QCoro::Task<> PreparationTab::openCancelModal(Order order)
{
    if (order.id <= 0 || !kitchen::isMarketplaceOrder(order))
        co_return;
    const bool uber = kitchen::isUberOrder(order);
    QPointer<PreparationTab> self(this);
    // The handlers are made before the dialog they refer to, so they share this slot, which is
    // filled right after the dialog is created and read when its button is tapped.
    auto dialogRef = std::make_shared<QPointer<PreparationCancelDialog>>();
    P4VDialogBuilder builder = [self, order, uber, dialogRef]() -> QWidget * {
        PreparationCancelDialog::Handlers handlers;
        handlers.cancel = [self, order, dialogRef](const QString &reason) {
            if (self)
                self->runCancel(order, reason, *dialogRef);
        };
        handlers.call = [self](const QString &phone, const QString &pin) {
            if (self)
                self->callWithPin(phone, pin);
        };
        auto *dialog = new PreparationCancelDialog(order, uber, handlers);
        *dialogRef = dialog;
        return dialog;
    };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<QVariant>> dialog = p4vShowBlurDialog<QVariant>(this, std::move(builder), options);
    co_await dialog;
}

QCoro::Task<> PreparationTab::runCancel(Order order, QString reason, QPointer<PreparationCancelDialog> dialog)
{
    // One request at a time: a second tap while it runs does nothing.
    if (!dialog || dialog->cancelling())
        co_return;
    QPointer<PreparationTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    // The dialog itself carries this mark, and the check above reads it back on the next tap.
    dialog->setCancelling(true);
    bool cancelled = false;
    try {
        QCoro::Task<Order> cancelling = client->cancelUberOrder(order.id, reason);
        const Order answer = co_await cancelling;
        if (self) {
            storeAnswer(answer);
            cancelled = true;
        }
    } catch (...) {
    }
    // The dialog and the page can each go first, so they are checked separately. The dialog is
    // released before the page check, so it does not stay locked when the page is gone.
    if (dialog)
        dialog->setCancelling(false);
    if (!self)
        co_return;
    // A failure leaves the dialog open with its message, and the cleared mark allows another
    // attempt.
    if (!cancelled) {
        if (dialog)
            dialog->setFeedback(QString::fromUtf16(u"Impossible d’annuler la commande."), false);
        co_return;
    }
    if (dialog)
        dialog->setFeedback(QString::fromUtf16(u"Commande annulée avec succès."), true);
    // The success text stays for 700 ms before the dialog closes. The user may close it, or the
    // page may go, during that time, so both are checked again.
    co_await QCoro::sleepFor(std::chrono::milliseconds(700));
    if (dialog)
        dialog->closeDialog();
    if (self)
        rebuild();
}

QCoro::Task<> PreparationTab::callWithPin(QString phone, QString pin)
{
    // No telephone application: nothing to tell.
    const std::optional<QString> link = kitchen::telLink(phone, pin);
    const std::optional<QUrl> url = link ? std::optional<QUrl>(QUrl(*link)) : std::nullopt;
    co_await p4vLaunchUrl(m_host.urlLauncher, url);
}

// ---- Ready photo -----------------------------------------------------------------------------------

QCoro::Task<> PreparationTab::handlePhotoButtonTap(Order order)
{
    // An order that already has its photo opens the preview; otherwise the tap starts the camera.
    if (order.hasReadyPhoto)
        co_await openReadyPhotoPreview(order);
    else
        co_await uploadReadyPhoto(order, P4VImageSource::camera);
}

QCoro::Task<> PreparationTab::uploadReadyPhoto(Order order, P4VImageSource source)
{
    const std::int64_t id = order.id;
    if (id <= 0 || m_photoOrders.contains(id))
        co_return;
    P4VReadyPhotoUploads::PhotoSteps steps;
    steps.pick = m_host.pickPhoto;
    steps.client = m_host.client;
    steps.context = this;
    // The busy mark is handed over as a callback that fills the same set as the check above, so a
    // second upload for this order is refused while the mark is set. Each change rebuilds, because
    // the card models read the set.
    steps.setBusy = [this, id](bool busy) {
        if (busy)
            m_photoOrders.insert(id);
        else
            m_photoOrders.remove(id);
        rebuild();
    };
    steps.stored = [this](const Order &answer) { storeAnswer(answer); };
    steps.notice = [this](const QString &text) { notice(text); };
    steps.savedText = P4VReadyPhotoUploads::savedText();
    co_await P4VReadyPhotoUploads::takeOrderPhoto(std::move(steps), id, source);
}

QCoro::Task<> PreparationTab::openReadyPhotoPreview(Order order)
{
    QPointer<PreparationTab> self(this);
    const QString written = p4vTrim(order.photoReadyUrl);
    // Only web addresses load; a server path is completed with its origin.
    const QString normalized = p4vNormalizeImageUrl(written);
    // If normalizing yields nothing, the address is used as the order gave it, without its outer
    // blanks.
    const QString address = normalized.isEmpty() ? written : normalized;
    // Measured before the dialog is built, because its constructor takes the size. The result may
    // be empty and is passed on that way.
    QCoro::Task<std::optional<QSizeF>> measuring = P4VImageLoader::shared().naturalSize(address, std::chrono::milliseconds(4000));
    const std::optional<QSizeF> natural = co_await measuring;
    if (!self)
        co_return;
    const QString heading = p4vOrderHeadingReference(order);
    // Taken after the wait, so a window resized during the measuring counts with its new size.
    const QSizeF screen = p4vLogicalSize(window()->size());
    P4VDialogBuilder builder = [address, heading, natural, screen]() -> QWidget * {
        return new ReadyPhotoPreview(address, heading, natural, screen);
    };
    P4VBlurDialogOptions options;
    options.blurSigma = 10;
    // An alpha of 61 out of 255 is black at about 24 percent.
    options.overlayColor = QColor(0, 0, 0, 61);
    QCoro::Task<std::optional<QVariant>> dialog = p4vShowBlurDialog<QVariant>(this, std::move(builder), options);
    co_await dialog;
}
