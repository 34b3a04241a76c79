/*
 * Keeps the shell's shared copies of orders, preparation, delivery, dashboard and losses current
 * and announces changes to them. A loop waits for one server event at a time and answers it with
 * silent reloads; a reload fetches through the P4VShellDataSource functions, stores the answer,
 * raises a revision counter and emits changed(). The loads are coroutines on one object, so after
 * an await they first check that the object still exists, and several also drop an answer whose
 * period or request has been superseded. The hand-off methods edit the same lists directly, so a
 * local change shows without waiting for a load.
 */
#include "shell/live_data.h"

#include <algorithm>
#include <exception>

#include <QDateTime>
#include <QPointer>
#include <QCoroTimer>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "api/order_endpoints_types.h"
#include "core/readers.h"
#include "shell/perte_period.h"
#include "shell/shell_rules.h"

// The functions hold the client through a QPointer, so the table takes no ownership and the
// client's lifetime stays with its owner.
P4VShellDataSource p4vClientDataSource(P4VMobileApiClient *client)
{
    QPointer<P4VMobileApiClient> target(client);
    P4VShellDataSource source;
    source.fetchOrders = [target](int limit, QString startSql, QString endSql) {
        return target->fetchOrders(limit, std::move(startSql), std::move(endSql));
    };
    source.fetchPreparationOrders = [target] { return target->fetchPreparationOrders(); };
    source.fetchDeliveryOrders = [target] { return target->fetchDeliveryOrders(); };
    source.fetchDashboard = [target](QString startSql, QString endSql, QString chartPeriod) {
        return target->fetchDashboard(std::move(startSql), std::move(endSql), std::move(chartPeriod));
    };
    source.fetchOrder = [target](std::int64_t id, QString uuid) { return target->fetchOrder(id, std::move(uuid)); };
    source.fetchPerte = [target](QString startYmd, QString endYmd) {
        return target->fetchPerte(std::move(startYmd), std::move(endYmd));
    };
    return source;
}

// An empty start means that no call is failing, which is never an interruption. The limit is
// inclusive: failing since 10000 with a delay of 30000 gives false at 39999 and true at 40000.
bool p4vRealtimeInterrupted(std::optional<std::int64_t> failingSinceMs, std::int64_t nowMs, std::int64_t delayMs)
{
    return failingSinceMs && nowMs - *failingSinceMs >= delayMs;
}

QString p4vRealtimeRetryingText(std::int64_t failingSinceMs)
{
    // fromMSecsSinceEpoch yields local time, so the text shows the hour on the device's own clock.
    const QString since = QDateTime::fromMSecsSinceEpoch(failingSinceMs).toString(QStringLiteral("HH:mm"));
    return QString::fromUtf16(u"Mises à jour en direct interrompues depuis ") + since
        + QString::fromUtf16(u" — nouvelle tentative…");
}

P4VShellLiveData::P4VShellLiveData(P4VMobileApiClient *client, P4VShellDataSource source, QObject *parent)
    : QObject(parent), m_client(client), m_source(std::move(source))
{
    // The failure, temperature and losses calculations read the time only through this callable,
    // so replacing it moves them all together.
    nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Read-only diagnostics through Qt's meta-object (the end-to-end tests load the app as a library).
    setObjectName(QStringLiteral("shellLiveData"));
    // Connected in the constructor, so this slot runs before slots that others connect to
    // changed() later; they already find the properties up to date.
    connect(this, &P4VShellLiveData::changed, this, [this] {
        QList<qint64> ids;
        for (const Order &order : std::as_const(m_orders))
            ids.append(order.id);
        setProperty("orderIds", QVariant::fromValue(ids));
        // An id of 0 stands for "no selection".
        setProperty("selectedOrderId", QVariant::fromValue<qint64>(m_selectedOrder ? m_selectedOrder->id : 0));
    });
}

P4VShellLiveData::~P4VShellLiveData()
{
    // A loop that resumes after destruction finds its QPointer null and stops there, before it
    // could read this flag.
    m_realtimeRunning = false;
}

void P4VShellLiveData::notice(const QString &message)
{
    // Without a callback the message is dropped.
    if (showNotice)
        showNotice(message);
}

QString P4VShellLiveData::dashboardServiceTime() const
{
    // Passes the dashboard's own service time first and the one shared by all loads second; until
    // a dashboard is stored, the first is empty.
    return p4vEffectiveServiceTime(m_dashboard ? m_dashboard->serviceTime : QString(), m_serviceTime);
}

// ---- Live-data loop ---------------------------------------------------------------------------

void P4VShellLiveData::startOrdersRealtime()
{
    // A loop ended by a refused session leaves the flag set: this shell starts no second one.
    if (m_realtimeRunning)
        return;
    // Must be set before the call below: a QCoro task starts running at once, and the loop
    // condition reads this flag.
    m_realtimeRunning = true;
    // The returned task is dropped on purpose; the coroutine goes on by itself.
    ordersRealtimeLoop();
}

// Handles events strictly one after another: the reloads an event causes are awaited before the
// next wait begins. The loop ends when this object or the client is gone, when the running flag is
// cleared, or when the server refuses the session.
QCoro::Task<> P4VShellLiveData::ordersRealtimeLoop()
{
    QPointer<P4VShellLiveData> self(this);
    // Tracked separately from this object, because the client may be destroyed first.
    QPointer<P4VMobileApiClient> client(m_client);
    m_realtimeLoopActive = true;
    while (self && m_realtimeRunning && client) {
        bool pause = false;
        std::optional<P4VRealtimeEvent> event;
        try {
            event = co_await client->waitForOrdersEvent(m_realtimeCursor, m_limits.eventWaitSeconds);
        } catch (const P4VApiException &error) {
            // Only 401 and 403 end the loop. Other failures, from the API or not, lead to a pause
            // and another try.
            if (self && (error.statusCode == 401 || error.statusCode == 403)) {
                // The session was refused: orders no longer arrive, and the staff must know it.
                m_realtimeLoopActive = false;
                // Set before the signal, so that a slot asking realtimeInterrupted() already gets
                // true.
                m_realtimeRefused = true;
                m_realtimeRefusalMessage = error.message;
                Q_EMIT realtimeEnded(error.message);
                // A slot of realtimeEnded may have deleted this object, hence the second check.
                if (self)
                    updateRealtimeHealth();
                co_return;
            }
            pause = true;
        } catch (...) {
            pause = true;
        }
        if (!self || !m_realtimeRunning)
            co_return;
        // Both an exception and an answer without an event count as a failed call here.
        noteRealtimeCall(event.has_value());
        if (event) {
            const P4VRealtimeStep step = p4vRealtimeStepFor(event->name);
            // A pause step leaves the cursor alone, so the next wait repeats from the same
            // position.
            if (step == P4VRealtimeStep::Pause) {
                pause = true;
            } else {
                const QString cursor = p4vString(event->payload.contains("cursor") ? event->payload.at("cursor")
                                                                                   : boost::json::value());
                // A missing or blank cursor keeps the previous one. The cursor moves before the
                // reloads, so it advances whether or not they succeed.
                if (!cursor.trimmed().isEmpty())
                    m_realtimeCursor = cursor;
                if (step == P4VRealtimeStep::Ping) {
                    // A ping reloads only what the visible page needs: preparation on page 5, the
                    // dashboard on page 0. The page is read again after the await because the user
                    // may have switched meanwhile.
                    if (currentPage() == 5)
                        co_await refreshPreparationOrders(true);
                    if (!self)
                        co_return;
                    if (currentPage() == 0)
                        co_await refreshSilentDashboardGuarded();
                } else if (!m_realtimeRefreshBusy) {
                    // Held across all the awaits below. While it is set, a data event still moves
                    // the cursor but starts no reloads.
                    m_realtimeRefreshBusy = true;
                    // The refreshers report their own failures (silently); none escapes here.
                    const bool preparationFirst = currentPage() == 5;
                    // On page 5 the preparation list is fetched first so that the visible page
                    // updates soonest; otherwise it follows the orders. Either way it is fetched
                    // once per event.
                    if (preparationFirst)
                        co_await refreshPreparationOrders(true);
                    if (self)
                        co_await refreshOrders(true);
                    if (self && !preparationFirst)
                        co_await refreshPreparationOrders(true);
                    if (self)
                        co_await refreshDeliveryOrders(true);
                    if (self)
                        co_await refreshOpenOrder(true);
                    if (self)
                        co_await refreshSilentDashboardGuarded();
                    // The existence check must come first, since the rest reads members. The call
                    // board is reloaded only on page 6, when a refresh is set, and when none is
                    // reported as already running.
                    const bool callBoard = self && currentPage() == 6 && refreshCallBoard
                        && !(callBoardRefreshing && callBoardRefreshing());
                    if (callBoard) {
                        // A copy: the page may replace the stored refresh while it runs.
                        const std::function<QCoro::Task<>(bool)> refresh = refreshCallBoard;
                        try {
                            // An exception from the page's refresh is swallowed, so the busy flag
                            // below is still cleared and the loop continues.
                            co_await refresh(true);
                        } catch (...) {
                        }
                    }
                    if (self)
                        m_realtimeRefreshBusy = false;
                }
                if (!self)
                    co_return;
            }
        }
        if (pause) {
            // Without this wait, a server that fails immediately would be called in a tight loop.
            co_await QCoro::sleepFor(m_limits.loopPause);
        }
    }
    if (self)
        m_realtimeLoopActive = false;
}

void P4VShellLiveData::noteRealtimeCall(bool succeeded)
{
    // Only the first failure of a run sets the start time. Failures at 1000, 4000 and 9000 keep
    // 1000, so the delay is measured from the first; one success clears it.
    if (succeeded)
        m_realtimeFailingSinceMs.reset();
    else if (!m_realtimeFailingSinceMs)
        m_realtimeFailingSinceMs = nowMs();
    updateRealtimeHealth();
}

bool P4VShellLiveData::realtimeInterrupted() const
{
    // A refused session counts as interrupted at once, without waiting for the delay.
    return m_realtimeRefused
        || p4vRealtimeInterrupted(m_realtimeFailingSinceMs, nowMs(), m_limits.interruptionDelay.count());
}

// Works out the state anew, arms a timer for the moment it would turn into an interruption, and
// signals only a real change. It runs after each call of the loop and again when the timer fires.
void P4VShellLiveData::updateRealtimeHealth()
{
    const bool interrupted = realtimeInterrupted();
    // Stopped before deciding, so neither a recovery nor an interruption already reached leaves an
    // old deadline pending.
    if (m_realtimeHealthTimer)
        m_realtimeHealthTimer->stop();
    if (!interrupted && m_realtimeFailingSinceMs) {
        // Shown when the delay has passed, even while a slow call is still waiting.
        if (!m_realtimeHealthTimer) {
            // Created on first need and then reused; as a child of this object it is destroyed
            // with it.
            m_realtimeHealthTimer = new QTimer(this);
            m_realtimeHealthTimer->setSingleShot(true);
            connect(m_realtimeHealthTimer, &QTimer::timeout, this, &P4VShellLiveData::updateRealtimeHealth);
        }
        const std::int64_t delay = m_limits.interruptionDelay.count();
        // With a delay of 30000 and 12000 ms of failure, 18000 remain. If the clock was set back,
        // the difference could exceed the delay, so it is clamped to it. QTimer takes an int,
        // hence the cap on the next line.
        const std::int64_t left = std::clamp<std::int64_t>(delay - (nowMs() - *m_realtimeFailingSinceMs), 0, delay);
        m_realtimeHealthTimer->start(int(std::min<std::int64_t>(left, 0x7fffffff)));
    }
    // Listeners hear about transitions only, not about each failed call.
    if (interrupted != m_realtimeInterruptedShown) {
        m_realtimeInterruptedShown = interrupted;
        Q_EMIT realtimeHealthChanged();
    }
}

QCoro::Task<> P4VShellLiveData::refreshSilentDashboardGuarded()
{
    // A call that finds a refresh running returns immediately; it neither queues another nor waits
    // for the first.
    if (m_silentDashboardBusy)
        co_return;
    QPointer<P4VShellLiveData> self(this);
    m_silentDashboardBusy = true;
    co_await refreshDashboard(true);
    if (self)
        m_silentDashboardBusy = false;
}

// ---- Loads ------------------------------------------------------------------------------------

QCoro::Task<> P4VShellLiveData::refreshOrders(bool silent)
{
    QPointer<P4VShellLiveData> self(this);
    // Captured before the request: if the period changes meanwhile, the answer or the failure is
    // dropped and the load for the new period decides what is shown.
    const int revision = m_ordersPeriodRevision;
    // A visible load removes the old error first, so it does not stay on screen during the wait.
    if (!silent) {
        m_ordersError.clear();
        ++m_revisions.orders;
        Q_EMIT changed();
    }
    // Named locals: g++ 12 destroys a conditional's temporary twice inside co_await.
    const QString fromSql = m_ordersPeriodCustom ? m_ordersPeriodStartSql : QString();
    // Bounds are sent only for a custom period. Otherwise those stored from an earlier answer are
    // not sent back.
    const QString toSql = m_ordersPeriodCustom ? m_ordersPeriodEndSql : QString();
    std::optional<P4VOrdersResult> answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_source.fetchOrders(200, fromSql, toSql);
    } catch (...) {
        // The failure is kept rather than handled here, so the checks for a deleted object or a
        // changed period come first.
        failure = std::current_exception();
    }
    if (!self || revision != m_ordersPeriodRevision)
        co_return;
    if (failure) {
        // A silent failure leaves the list and any earlier error exactly as they were.
        if (silent)
            co_return;
        m_ordersLoading = false;
        m_ordersError = p4vFailureText(failure, QStringLiteral("Chargement des commandes impossible."));
        ++m_revisions.orders;
        Q_EMIT changed();
        notice(m_ordersError);
        co_return;
    }
    // The service time is shared by the orders, preparation, delivery and dashboard loads; a blank
    // answer keeps the last known value.
    if (!answer->dbtService.trimmed().isEmpty())
        m_serviceTime = answer->dbtService.trimmed();
    // Bounds are replaced only as a pair, so a start from one answer is never combined with an end
    // from another.
    if (!answer->startSql.trimmed().isEmpty() && !answer->endSql.trimmed().isEmpty()) {
        m_ordersPeriodStartSql = answer->startSql.trimmed();
        m_ordersPeriodEndSql = answer->endSql.trimmed();
    }
    m_orders = answer->orders;
    m_ordersStats = answer->stats;
    // With nothing selected, the first order becomes the selection. Otherwise the selected order
    // takes the new entry's data, with the old one as fallback, and when the new list does not
    // contain it, the selection stays untouched.
    if (!m_selectedOrder) {
        if (!m_orders.isEmpty())
            m_selectedOrder = m_orders.first();
    } else {
        for (const Order &order : std::as_const(m_orders)) {
            if (p4vIsSameOrder(order, *m_selectedOrder)) {
                m_selectedOrder = order.withFallbackDataFrom(*m_selectedOrder);
                break;
            }
        }
    }
    m_ordersLoading = false;
    m_ordersError.clear();
    ++m_revisions.orders;
    ++m_revisions.selectedOrder;
    Q_EMIT changed();
}

QCoro::Task<> P4VShellLiveData::refreshPreparationOrders(bool silent)
{
    QPointer<P4VShellLiveData> self(this);
    // Only the newest request may store its answer: if request 5 starts while 4 is waiting, the
    // answer to 4 is discarded even if it arrives last. onOrderUpdated raises the number too, to
    // discard answers older than a local change.
    const int seq = ++m_preparationRequestSeq;
    std::optional<P4VOrdersResult> answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_source.fetchPreparationOrders();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Failures are handled before the sequence check, so a visible request reports its failure
    // even when a newer one has started.
    if (failure) {
        if (!silent)
            notice(p4vFailureText(failure, QStringLiteral("Chargement préparation impossible.")));
        co_return;
    }
    if (seq != m_preparationRequestSeq)
        co_return;
    // Called while m_preparationOrders still holds the previous list, and only for an answer that
    // will be stored.
    if (handlePreparationSound)
        handlePreparationSound(*answer);
    m_preparationOrders = answer->orders;
    m_preparationZoneId = answer->preparationZoneId;
    m_preparationLineIds = answer->preparationLineIds;
    m_preparationChanges = answer->preparationChanges;
    // The delivery load writes the same two thresholds, so the latest answer of either applies to
    // both.
    const P4VPrepThresholds thresholds = p4vPrepThresholds(answer->prepNormalSeconds, answer->prepLateSeconds);
    m_prepWarnSeconds = thresholds.warnSeconds;
    m_prepAlertSeconds = thresholds.alertSeconds;
    if (!answer->dbtService.trimmed().isEmpty())
        m_serviceTime = answer->dbtService.trimmed();
    ++m_revisions.preparation;
    Q_EMIT changed();
}

QCoro::Task<> P4VShellLiveData::refreshDeliveryOrders(bool silent)
{
    QPointer<P4VShellLiveData> self(this);
    if (!silent) {
        m_deliveryError.clear();
        ++m_revisions.delivery;
        Q_EMIT changed();
    }
    std::optional<P4VOrdersResult> answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_source.fetchDeliveryOrders();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // In silent mode the failure leaves the previous list and error text in place.
        if (!silent) {
            m_deliveryError = p4vFailureText(failure, QStringLiteral("Chargement livraison impossible."));
            ++m_revisions.delivery;
            Q_EMIT changed();
            notice(m_deliveryError);
        }
        co_return;
    }
    m_deliveryOrders = answer->orders;
    const P4VPrepThresholds thresholds = p4vPrepThresholds(answer->prepNormalSeconds, answer->prepLateSeconds);
    m_prepWarnSeconds = thresholds.warnSeconds;
    m_prepAlertSeconds = thresholds.alertSeconds;
    if (!answer->dbtService.trimmed().isEmpty())
        m_serviceTime = answer->dbtService.trimmed();
    m_deliveryError.clear();
    ++m_revisions.delivery;
    // Moves only when the list itself is handed out anew, whereas the delivery counter also moves
    // when just the error text changes.
    ++m_revisions.deliveryList;
    Q_EMIT changed();
    if (deliveryOrdersRefreshed) {
        // A copy, so the callback may replace or clear the stored one while it runs.
        const auto refreshed = deliveryOrdersRefreshed;
        refreshed();
    }
}

QCoro::Task<> P4VShellLiveData::refreshDashboard(bool silent)
{
    QPointer<P4VShellLiveData> self(this);
    // Two revisions guard this load, because the answer depends on both the orders period and the
    // chart period; a change to either makes it stale.
    const int periodRevision = m_ordersPeriodRevision;
    const int chartRevision = m_dashboardChartRevision;
    if (!silent) {
        m_dashboardError.clear();
        ++m_revisions.dashboard;
        Q_EMIT changed();
    }
    const QString fromSql = m_ordersPeriodCustom ? m_ordersPeriodStartSql : QString();
    const QString toSql = m_ordersPeriodCustom ? m_ordersPeriodEndSql : QString();
    const QString chartPeriod = m_dashboardChartPeriod;
    std::optional<P4VDashboardResult> answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_source.fetchDashboard(fromSql, toSql, chartPeriod);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || periodRevision != m_ordersPeriodRevision || chartRevision != m_dashboardChartRevision)
        co_return;
    if (failure) {
        if (silent)
            co_return;
        m_dashboardLoading = false;
        m_dashboardError = p4vFailureText(failure, QStringLiteral("Chargement du dashboard impossible."));
        ++m_revisions.dashboard;
        Q_EMIT changed();
        notice(m_dashboardError);
        co_return;
    }
    // Read before the answer is moved into m_dashboard below; after that, only m_dashboard may be
    // used.
    if (applyIdleLockSeconds)
        applyIdleLockSeconds(p4vClampIdleLockSeconds(answer->lockSeconds));
    m_dashboard = std::move(answer);
    // Counts stored answers only. refreshTemperaturesDue compares it to learn whether its refresh
    // brought anything new.
    ++m_dashboardSerial;
    if (!m_dashboard->serviceTime.trimmed().isEmpty())
        m_serviceTime = m_dashboard->serviceTime.trimmed();
    // These are the same bounds that the orders load uses and updates, so the two views share one
    // period.
    if (!m_dashboard->startSql.trimmed().isEmpty() && !m_dashboard->endSql.trimmed().isEmpty()) {
        m_ordersPeriodStartSql = m_dashboard->startSql.trimmed();
        m_ordersPeriodEndSql = m_dashboard->endSql.trimmed();
    }
    m_dashboardLoading = false;
    m_dashboardError.clear();
    ++m_revisions.dashboard;
    Q_EMIT changed();
    scheduleTemperatureRefresh(*m_dashboard);
}

void P4VShellLiveData::scheduleTemperatureRefresh(const P4VDashboardResult &dashboard)
{
    // At most one timer exists. It is released with deleteLater because this code can run while
    // that timer's own timeout is still being delivered.
    if (m_temperatureRefreshTimer) {
        m_temperatureRefreshTimer->stop();
        m_temperatureRefreshTimer->deleteLater();
        m_temperatureRefreshTimer = nullptr;
    }
    // Stays 0 when no temperatures module is present; only the first match is used.
    std::int64_t due = 0;
    for (const P4VHygieneOverviewModule &module : dashboard.hygiene.overview.modules) {
        if (module.moduleKey == QLatin1String("temperatures")) {
            due = module.refreshAtMs;
            break;
        }
    }
    // No delay means no timer, and the previous one is already gone by then.
    const std::optional<int> delay = p4vTemperatureRefreshDelayMs(due, nowMs());
    if (!delay)
        return;
    // Ties the timer to the answer it was computed from.
    const int serial = m_dashboardSerial;
    m_temperatureRefreshTimer = new QTimer(this);
    m_temperatureRefreshTimer->setSingleShot(true);
    m_temperatureRefreshTimer->setInterval(*delay);
    // A plain slot: a coroutine slot would live in the connection, which goes with this timer
    // when another refresh reschedules meanwhile.
    connect(m_temperatureRefreshTimer, &QTimer::timeout, this, [this, serial] { refreshTemperaturesDue(serial); });
    m_temperatureRefreshTimer->start();
}

// If the timer was set at serial 7 and the refresh stores an answer, the serial becomes 8 and
// refreshDashboard has already rescheduled. If the refresh fails or is dropped, the serial is
// still 7 and the timer is set again here.
QCoro::Task<> P4VShellLiveData::refreshTemperaturesDue(int serial)
{
    QPointer<P4VShellLiveData> self(this);
    co_await refreshDashboard(true);
    // Nothing new stored: try again from the same answer.
    if (self && m_dashboard && m_dashboardSerial == serial)
        scheduleTemperatureRefresh(*m_dashboard);
}

QCoro::Task<> P4VShellLiveData::refreshOpenOrder(bool silent)
{
    // Without a selection or a positive id there is nothing to ask the server for.
    if (!m_selectedOrder || m_selectedOrder->id <= 0)
        co_return;
    QPointer<P4VShellLiveData> self(this);
    // Copied because the selection can change during the wait. The answer is used only if the same
    // id is still selected afterwards, and that goes for failures too.
    const std::int64_t id = m_selectedOrder->id;
    std::optional<Order> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await m_source.fetchOrder(id, m_selectedOrder->uuid);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_selectedOrder || m_selectedOrder->id != id)
        co_return;
    if (failure) {
        // Rethrown locally just to read the HTTP status. For any other kind of exception it stays
        // empty, which equals neither code tested below.
        std::optional<int> status;
        bool apiFailure = false;
        try {
            std::rethrow_exception(failure);
        } catch (const P4VApiException &error) {
            status = error.statusCode;
            apiFailure = true;
        } catch (...) {
        }
        // The server no longer has the order, so it leaves all lists and the selection, even in
        // silent mode.
        if (status == 404 || status == 410) {
            onOrderDeleted(id);
            co_return;
        }
        if (!silent)
            notice(apiFailure ? p4vFailureText(failure, QStringLiteral("Synchronisation commande impossible."))
                              : QStringLiteral("Synchronisation commande impossible."));
        co_return;
    }
    if (!p4vIsSameOrder(*m_selectedOrder, *fetched))
        co_return;
    // Merged rather than overwritten, so the merge rules decide which details of the open order
    // survive the sync.
    m_selectedOrder = p4vMergeOrderForRealtimeSync(*m_selectedOrder, *fetched);
    ++m_revisions.selectedOrder;
    Q_EMIT changed();
}

// ---- Hand-offs ----------------------------------------------------------------------------------

bool P4VShellLiveData::replaceMatching(QList<Order> &list, const Order &order)
{
    bool replaced = false;
    // Goes through the whole list, so duplicates of the same order are all replaced.
    for (Order &entry : list) {
        if (p4vIsSameOrder(entry, order)) {
            entry = order;
            replaced = true;
        }
    }
    return replaced;
}

// Spreads one changed order over the three lists and the selection without a request. The
// selection is updated even if no list contains the order.
void P4VShellLiveData::onOrderUpdated(const Order &order)
{
    // Must run before the replacements below, which overwrite the old status it compares with.
    for (const Order &entry : std::as_const(m_preparationOrders)) {
        if (p4vIsSameOrder(entry, order) && entry.statusCode != order.statusCode) {
            ++m_preparationRequestSeq; // a kitchen answer in flight predates this change
            break;
        }
    }
    // Lists edited in place move their counters, as a reload would.
    if (replaceMatching(m_orders, order))
        ++m_revisions.orders;
    if (replaceMatching(m_preparationOrders, order))
        ++m_revisions.preparation;
    if (replaceMatching(m_deliveryOrders, order))
        ++m_revisions.delivery;
    // Every hand-off gives the delivery page a new list, as the other lists get a new object.
    ++m_revisions.deliveryList;
    if (m_selectedOrder && p4vIsSameOrder(*m_selectedOrder, order)) {
        m_selectedOrder = order;
        ++m_revisions.selectedOrder;
    }
    Q_EMIT changed();
}

void P4VShellLiveData::removePreparationOrder(std::int64_t orderId)
{
    // Taken out at once so the page reacts immediately; the reload below runs even when the id was
    // not in the list.
    if (m_preparationOrders.removeIf([orderId](const Order &order) { return order.id == orderId; }) > 0) {
        ++m_revisions.preparation;
        Q_EMIT changed();
    }
    // Starting this request also raises the sequence number, so an older answer in flight cannot
    // bring the order back.
    refreshPreparationOrders(true);
}

// Returns false only for an id of 0 or less. An id found in no list still emits both signals and
// returns true.
bool P4VShellLiveData::onOrderDeleted(std::int64_t orderId)
{
    if (orderId <= 0)
        return false;
    auto hasId = [orderId](const Order &order) { return order.id == orderId; };
    if (m_orders.removeIf(hasId) > 0)
        ++m_revisions.orders;
    if (m_preparationOrders.removeIf(hasId) > 0)
        ++m_revisions.preparation;
    if (m_deliveryOrders.removeIf(hasId) > 0) {
        ++m_revisions.delivery;
        ++m_revisions.deliveryList;
    }
    if (m_selectedOrder && m_selectedOrder->id == orderId) {
        m_selectedOrder.reset();
        ++m_revisions.selectedOrder;
    }
    Q_EMIT changed();
    // Emitted last, so its slots see lists and a selection that no longer contain the order.
    Q_EMIT orderDeleted(orderId);
    return true;
}

void P4VShellLiveData::showOrderInCart(const Order &order)
{
    ++m_orderOpenSeq;
    const bool listed = std::any_of(m_orders.cbegin(), m_orders.cend(),
                                    [&order](const Order &entry) { return p4vIsSameOrder(entry, order); });
    // Keeps the selection present in the list. An entry already there is neither moved nor
    // replaced.
    if (!listed) {
        m_orders.prepend(order);
        ++m_revisions.orders;
    }
    m_selectedOrder = order;
    m_selectedOrderOrigin = QStringLiteral("order");
    ++m_revisions.selectedOrder;
    Q_EMIT changed();
}

void P4VShellLiveData::setSelectedOrder(std::optional<Order> order, const QString &origin)
{
    m_selectedOrder = std::move(order);
    const QString normalized = origin.trimmed().toLower();
    // The origin is stored trimmed and in lower case: " Table " becomes "table", and blank becomes
    // "order". An empty order clears the selection but still sets an origin.
    m_selectedOrderOrigin = normalized.isEmpty() ? QStringLiteral("order") : normalized;
    ++m_revisions.selectedOrder;
    Q_EMIT changed();
}

void P4VShellLiveData::applyOrdersPeriod(const QString &startSql, const QString &endSql, const QString &preset,
                                         bool custom)
{
    m_ordersPeriodStartSql = startSql;
    m_ordersPeriodEndSql = endSql;
    m_ordersPeriodPreset = preset;
    m_ordersPeriodCustom = custom;
    // Makes orders and dashboard loads in flight stale. Nothing is loaded here; the caller starts
    // the new loads.
    ++m_ordersPeriodRevision;
    ++m_revisions.orders;
    Q_EMIT changed();
}

void P4VShellLiveData::applyPertePeriod(const QString &preset, const QString &startYmd, const QString &endYmd)
{
    m_pertePreset = preset;
    m_perteStartYmd = startYmd;
    m_perteEndYmd = endYmd;
    // Losses have their own revision, so changing their period does not discard orders or
    // dashboard answers.
    ++m_perteRevision;
    ++m_revisions.losses;
    Q_EMIT changed();
}

QCoro::Task<> P4VShellLiveData::refreshPerte(bool silent)
{
    // A source without this function leaves the losses untouched and emits nothing.
    if (!m_source.fetchPerte)
        co_return;
    QPointer<P4VShellLiveData> self(this);
    if (!silent) {
        m_perteError.clear();
        ++m_revisions.losses;
        Q_EMIT changed();
    }
    // Read after changed(), so a period that a slot applies during that signal is already part of
    // this load.
    const int revision = m_perteRevision;
    // The preset's days are counted from the business day of each load: a stored "today" follows
    // the clock.
    const QDate anchor = p4vPerteBusinessDayAnchor(QDateTime::fromMSecsSinceEpoch(nowMs()), m_perteServiceTime,
                                                   m_serviceTime);
    const P4VPerteRange range = p4vPerteAppliedRange(anchor, m_pertePreset, m_perteStartYmd, m_perteEndYmd);
    std::optional<P4VPerteResult> answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_source.fetchPerte(range.startYmd, range.endYmd);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || revision != m_perteRevision)
        co_return;
    if (failure) {
        // Shown losses stay as they are after a silent failure; the page reports the rest.
        if (silent && m_perte)
            co_return;
        m_perteLoading = false;
        m_perteError = p4vFailureText(failure, QStringLiteral("Chargement des pertes impossible."));
        ++m_revisions.losses;
        Q_EMIT changed();
        co_return;
    }
    // A blank service time in the answer keeps the one from the previous losses load.
    const QString serviceTime
        = answer->serviceTime.trimmed().isEmpty() ? m_perteServiceTime : answer->serviceTime.trimmed();
    QString preset = m_pertePreset;
    const std::optional<QDate> replyStart = p4vPerteParseYmd(answer->period.start);
    const std::optional<QDate> replyEnd = p4vPerteParseYmd(answer->period.end);
    if (replyStart && replyEnd) {
        // The preset is derived again from the dates the server actually used, counted from the
        // business day under the service time just received. If either date cannot be parsed, the
        // current preset stays.
        const QDate replyAnchor = p4vServiceBusinessDayAnchor(QDateTime::fromMSecsSinceEpoch(nowMs()),
                                                              p4vPeriodServiceTime(serviceTime));
        preset = p4vPertePresetFromDates(replyAnchor, *replyStart, *replyEnd);
    }
    m_perteServiceTime = serviceTime;
    m_pertePreset = preset;
    if (!answer->period.start.trimmed().isEmpty() && !answer->period.end.trimmed().isEmpty()) {
        m_perteStartYmd = answer->period.start.trimmed();
        m_perteEndYmd = answer->period.end.trimmed();
    }
    // The move comes after the last read of the answer.
    m_perte = std::move(answer);
    m_perteLoading = false;
    m_perteError.clear();
    ++m_revisions.losses;
    Q_EMIT changed();
}

QString P4VShellLiveData::pertePeriodLabel() const
{
    // Until losses are stored the server's label is empty, so only the preset and dates can shape
    // the text.
    return p4vPertePeriodLabel(m_perte ? m_perte->period.selectedLabel : QString(), m_pertePreset, m_perteStartYmd,
                               m_perteEndYmd);
}

void P4VShellLiveData::setDashboardChartPeriod(const QString &period)
{
    m_dashboardChartPeriod = period;
    // Discards a dashboard answer still in flight for the previous chart period.
    ++m_dashboardChartRevision;
    ++m_revisions.dashboard;
    Q_EMIT changed();
}

void P4VShellLiveData::setDashboardStartPrompts(const P4VStartPrompts &prompts)
{
    if (!m_dashboard)
        return;
    // Changes the stored dashboard in place. The serial stays the same, since no new answer was
    // stored and a pending temperature retry must still recognise its own.
    m_dashboard->startPrompts = prompts;
    ++m_revisions.dashboard;
    Q_EMIT changed();
}
