/*
 * Runs each load of the reports as a chain of coroutines that copy their inputs, wait on the
 * server, and write to the members only at the end, followed by changed(). setInputs comes first,
 * since start and reloadForNewInputs work from the inputs already stored. Breakdowns and refreshes
 * run independently: a serial number discards outdated breakdowns, while m_refreshing lets one
 * refresh run at a time and m_reloadAfterRefresh queues the next. The static steps turn failures
 * and time limits into fallback values, so a slow or failing request costs detail rather than the
 * whole page. After each wait a QPointer tells whether the object still exists, and the shared
 * m_gone flag tells the steps, which hold no pointer to it.
 */
#include "dashboard/reports_state.h"

#include <QCoroTimer>
#include <QPointer>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "api/orders_result.h"
#include "signin/signin_support.h"

namespace {

// A stop that also holds when the other one does.
ReportsStop eitherStop(ReportsStop first, std::shared_ptr<bool> flag)
{
    // The flag is read at each call, so setting it later stops work already under way. An empty
    // first function counts as one that does not ask to stop.
    return [first = std::move(first), flag = std::move(flag)] { return *flag || (first && first()); };
}

} // namespace

ReportsState::ReportsState(QObject *parent) : QObject(parent)
{
    // Real clock by default; every range that depends on the present moment goes through this
    // function, so replacing it moves them all.
    nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

ReportsState::~ReportsState()
{
    *m_gone = true;
}

QDateTime ReportsState::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

bool ReportsState::setInputs(ReportsInputs inputs)
{
    // The orders are left out of the comparison: a new list alone asks for no reload and serves as
    // fallback at the next refresh.
    const bool reload = inputs.startSql != m_inputs.startSql || inputs.endSql != m_inputs.endSql
        || inputs.serviceTime != m_inputs.serviceTime || inputs.client != m_inputs.client;
    m_inputs = std::move(inputs);
    return reload;
}

void ReportsState::setSelectedOptionGroup(const QString &group)
{
    // Only the option rows depend on the group, so they are rebuilt from the aggregates in memory
    // without a request. The name is stored unchecked; the next refresh replaces it if it is no
    // longer a group.
    m_selectedOptionGroup = group;
    m_optionRows = optionRows(m_current, m_previous, m_selectedOptionGroup);
    Q_EMIT changed();
}

void ReportsState::start()
{
    restartBreakdowns();
    refreshReports();
}

void ReportsState::reloadForNewInputs()
{
    // Breakdowns need not wait for the running refresh, because their serial number already
    // outdates the earlier request.
    restartBreakdowns();
    // Figures of the old period must not stay under the new one: the running refresh is followed
    // by one for the new inputs.
    if (m_refreshing) {
        m_reloadAfterRefresh = true;
        return;
    }
    refreshReports();
}

void ReportsState::restartBreakdowns()
{
    // Raising the serial disowns the request in flight. With request 1 running, a second call
    // makes the serial 2, and the answer to 1 is dropped on arrival because 1 differs from 2.
    const int serial = ++m_breakdownsSerial;
    m_breakdownsPending = true;
    m_breakdowns.reset();
    Q_EMIT changed();
    const ReportRangeSql range
        = effectiveCurrentRange(m_inputs.startSql, m_inputs.endSql, m_inputs.serviceTime, now());
    runBreakdowns(serial, m_inputs.client, range, m_inputs.serviceTime);
}

QCoro::Task<> ReportsState::runBreakdowns(int serial, std::shared_ptr<P4VMobileApiClient> client, ReportRangeSql range,
                                          QString serviceTime)
{
    QPointer<ReportsState> self(this);
    std::optional<ReportBreakdowns> breakdowns
        = co_await fetchReportBreakdowns(std::move(client), std::move(range), std::move(serviceTime));
    // The pointer is tested first, as the serial is a member and cannot be read once the object is
    // gone. An outdated answer also leaves the pending flag alone, since that flag now belongs to
    // the newer request.
    if (!self || serial != m_breakdownsSerial)
        co_return;
    m_breakdowns = std::move(breakdowns);
    m_breakdownsPending = false;
    Q_EMIT changed();
}

QCoro::Task<> ReportsState::manualRefreshReports(std::function<QCoro::Task<>()> onRefresh)
{
    if (m_refreshing)
        co_return;
    // onRefresh may run for a long time and the object may be destroyed meanwhile, hence the test
    // before the last call.
    QPointer<ReportsState> self(this);
    restartBreakdowns();
    if (onRefresh) {
        try {
            co_await onRefresh();
        } catch (...) {
            // The shell reports its own failures; the reports load all the same.
        }
    }
    if (self)
        co_await refreshReports();
}

QCoro::Task<> ReportsState::refreshReports()
{
    // No wait lies between this test and setting the flag, so two calls on the object's thread
    // cannot both get through.
    if (m_refreshing)
        co_return;
    QPointer<ReportsState> self(this);
    m_refreshing = true;
    m_error.clear();
    Q_EMIT changed();

    // Each refresh works on the inputs held when it starts.
    const ReportsInputs inputs = m_inputs;
    const std::shared_ptr<P4VMobileApiClient> client = inputs.client;
    const ReportsLimits limits = m_limits;
    // The stop function holds its own share of the flag instead of the object, so steps that
    // outlive the object can still call it.
    const std::shared_ptr<bool> gone = m_gone;
    const ReportsStop stop = [gone] { return *gone; };
    std::exception_ptr failure;
    try {
        // Thrown inside the try, so a missing client ends like any failed load: message set, flags
        // cleared, changed() emitted.
        if (!client)
            throw P4VApiException(QStringLiteral("Session API absente."));
        const ReportRangeSql current = effectiveCurrentRange(inputs.startSql, inputs.endSql, inputs.serviceTime, now());
        const ReportRangeSql previous = previousRangeFor(current, inputs.serviceTime);

        // The shell's orders stand in only for the current period. The previous period gets an
        // empty list, because current orders there would distort the comparison.
        QList<Order> currentOrders = co_await safeFetchRange(client, current, inputs.orders, limits, stop);
        if (!self)
            co_return;
        QList<Order> previousOrders;
        if (!previous.start.isEmpty() && !previous.end.isEmpty()) {
            const QList<Order> none;
            previousOrders = co_await safeFetchRange(client, previous, none, limits, stop);
            if (!self)
                co_return;
        }
        // Full records are fetched for paid orders only; the complete lists are still needed for
        // the unpaid amounts and the platform rows.
        const QList<Order> currentPaid = paidOrders(currentOrders);
        const QList<Order> previousPaid = paidOrders(previousOrders);

        // Asked now, awaited once the full records are in.
        QCoro::Task<ReportServerFigures> figuresTask = fetchServerFigures(client, current);
        QCoro::Task<QList<P4VVirtualRestaurant>> storesTask = fetchStores(client);

        QList<Order> currentDetailed = co_await detailedWithinLimit(client, currentPaid, limits, stop);
        if (!self)
            co_return;
        QList<Order> previousDetailed = co_await detailedWithinLimit(client, previousPaid, limits, stop);
        if (!self)
            co_return;
        const ReportServerFigures figures = co_await std::move(figuresTask);
        if (!self)
            co_return;
        QList<P4VVirtualRestaurant> stores = co_await std::move(storesTask);
        if (!self)
            co_return;

        // Everything is computed in locals first and moved into the members below without a wait
        // in between. A failure before that point leaves the former figures whole, and the page
        // cannot see a mix of two loads.
        ReportAggregate currentAggregate = buildAggregate(currentDetailed);
        ReportAggregate previousAggregate = buildAggregate(previousDetailed);
        currentAggregate.unpaidAmount = unpaidAmount(currentOrders);
        previousAggregate.unpaidAmount = unpaidAmount(previousOrders);
        const QStringList groups = optionGroupsOf(currentAggregate, previousAggregate);
        ReportPlatformAndPrepRows platformRows
            = buildPlatformAndPrepRows(currentAggregate.revenue, currentDetailed, previousDetailed, currentOrders,
                                       previousOrders, stores, uberLogoUrl(client));
        QList<ReportProductRow> productTable = productRows(currentAggregate, previousAggregate);

        m_currentOrders = std::move(currentOrders);
        m_previousOrders = std::move(previousOrders);
        m_currentPaidOrders = std::move(currentDetailed);
        m_previousPaidOrders = std::move(previousDetailed);
        m_virtualRestaurants = std::move(stores);
        m_current = std::move(currentAggregate);
        m_previous = std::move(previousAggregate);
        // The selection is settled before the option rows are built from it, and those rows read
        // m_current and m_previous, which must already hold the new aggregates.
        m_selectedOptionGroup = keptOptionGroup(groups, m_selectedOptionGroup);
        m_optionGroups = groups;
        m_platformRows = std::move(platformRows);
        m_productRows = std::move(productTable);
        m_optionRows = optionRows(m_current, m_previous, m_selectedOptionGroup);
        m_appliedRange = current;
        m_serverFigures = figures;
    } catch (...) {
        failure = std::current_exception();
    }
    // The try can also be left by an exception raised after a wait, so the object is tested again
    // before any member is touched.
    if (!self)
        co_return;
    if (failure) {
        // An API exception shows its own message; anything else gets a general text.
        try {
            std::rethrow_exception(failure);
        } catch (const P4VApiException &error) {
            m_error = error.message;
        } catch (...) {
            m_error = QStringLiteral("Chargement des rapports impossible.");
        }
    } else {
        m_error.clear();
    }
    // The flags change before the signal so that listeners read the finished state. A failed load
    // counts as completed too and ends the initial loading state.
    m_refreshing = false;
    m_loading = false;
    ++m_completedRefreshes;
    Q_EMIT changed();
    if (m_reloadAfterRefresh) {
        // Cleared before the new run, so several input changes during one refresh lead to a single
        // follow-up, which reads the latest inputs when it starts.
        m_reloadAfterRefresh = false;
        co_await refreshReports();
    }
}

// ---- Steps ---------------------------------------------------------------------------------------

QCoro::Task<std::optional<ReportBreakdowns>> ReportsState::fetchReportBreakdowns(
    std::shared_ptr<P4VMobileApiClient> client, ReportRangeSql range, QString serviceTime)
{
    // Without a client or readable days the result is none and no request is sent.
    const std::optional<std::pair<QString, QString>> days = breakdownDays(range, serviceTime);
    if (!client || !days)
        co_return std::nullopt;
    try {
        QString start = days->first;
        QString end = days->second;
        ReportBreakdowns breakdowns = co_await client->fetchReportBreakdowns(std::move(start), std::move(end));
        std::optional<ReportBreakdowns> result(std::move(breakdowns));
        co_return result;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QList<Order>> ReportsState::fetchAllOrdersInRange(std::shared_ptr<P4VMobileApiClient> client,
                                                               ReportRangeSql range, ReportsLimits limits,
                                                               ReportsStop stop)
{
    QList<Order> collected;
    if (range.start.trimmed().isEmpty() || range.end.trimmed().isEmpty())
        co_return collected;
    // At the default limits this reads at most 80 × 300 = 24000 orders. A stop or the page limit
    // ends the loop but keeps what was collected.
    for (int page = 0; page < limits.maxPages; ++page) {
        if (stop && stop())
            break;
        const int limit = limits.pageSize;
        QString startSql = range.start;
        QString endSql = range.end;
        // The offset counts rows as received, duplicates included, to stay in step with the
        // server's list; duplicates are removed only after the last page.
        const int offset = static_cast<int>(collected.size());
        const P4VOrdersResult answer = co_await client->fetchOrders(limit, std::move(startSql), std::move(endSql), offset);
        collected.append(answer.orders);
        // A short page is the last one: 420 orders take pages of 300 and 120. Exactly 600 take a
        // third request, which comes back empty.
        if (answer.orders.isEmpty() || answer.orders.size() < limits.pageSize)
            break;
    }
    QList<Order> unique = uniqueOrders(collected);
    co_return unique;
}

QCoro::Task<QList<Order>> ReportsState::safeFetchRange(std::shared_ptr<P4VMobileApiClient> client, ReportRangeSql range,
                                                       QList<Order> fallback, ReportsLimits limits, ReportsStop stop)
{
    // Set once the limit has passed: the paging left behind stops at its next page.
    const auto abandoned = std::make_shared<bool>(false);
    std::optional<QList<Order>> listed;
    // An exception on any page discards the pages before it, so the caller gets a complete listing
    // or the fallback, never a part cut off by an error.
    try {
        QCoro::Task<QList<Order>> paging
            = fetchAllOrdersInRange(std::move(client), std::move(range), limits, eitherStop(std::move(stop), abandoned));
        listed = co_await p4vWithTimeLimit<QList<Order>>(std::move(paging), limits.listingLimit);
    } catch (...) {
        listed.reset();
    }
    if (!listed) {
        *abandoned = true;
        co_return fallback;
    }
    if (listed->isEmpty())
        co_return fallback;
    QList<Order> result = std::move(*listed);
    co_return result;
}

QCoro::Task<std::optional<Order>> ReportsState::fetchWithRetry(std::shared_ptr<P4VMobileApiClient> client, Order listed,
                                                               int attempts, ReportsLimits limits, ReportsStop stop)
{
    // The stop is tested before each request, not during the pause. With steps of 180 ms, six
    // failures wait 180 + 360 + … + 1080 = 3780 ms in total, and eight wait 6480 ms.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (stop && stop())
            break;
        try {
            const std::int64_t id = listed.id;
            QString uuid = listed.uuid;
            Order fetched = co_await client->fetchOrder(id, std::move(uuid));
            std::optional<Order> result(std::move(fetched));
            co_return result;
        } catch (...) {
        }
        // Also after the last failure.
        const std::chrono::milliseconds pause = limits.retryStep * (attempt + 1);
        co_await QCoro::sleepFor(pause);
    }
    co_return std::nullopt;
}

QCoro::Task<QList<Order>> ReportsState::fetchDetailedOrders(std::shared_ptr<P4VMobileApiClient> client,
                                                            QList<Order> orders, ReportsLimits limits, ReportsStop stop)
{
    if (orders.isEmpty())
        co_return orders;
    QHash<std::int64_t, Order> listedById;
    QList<std::int64_t> ids;
    for (const Order &order : std::as_const(orders)) {
        // Orders without a positive id cannot be asked for by id; they stay as listed in the
        // result.
        if (order.id <= 0)
            continue;
        // An id seen twice is fetched once, at its first place, while the insert below keeps its
        // last listed content.
        if (!listedById.contains(order.id))
            ids.append(order.id);
        listedById.insert(order.id, order);
    }
    if (ids.isEmpty())
        co_return orders;
    QHash<std::int64_t, Order> fetchedById;
    QList<std::int64_t> setAside;
    for (const std::int64_t id : std::as_const(ids)) {
        const Order listed = listedById.value(id);
        std::optional<Order> fetched = co_await fetchWithRetry(client, listed, limits.firstPassAttempts, limits, stop);
        if (fetched)
            fetchedById.insert(id, fetched->withFallbackDataFrom(listed));
        else
            setAside.append(id);
    }
    for (const std::int64_t id : std::as_const(setAside)) {
        const Order listed = listedById.value(id);
        std::optional<Order> fetched = co_await fetchWithRetry(client, listed, limits.secondPassAttempts, limits, stop);
        if (fetched)
            fetchedById.insert(id, fetched->withFallbackDataFrom(listed));
    }
    QList<Order> result;
    result.reserve(orders.size());
    for (const Order &order : std::as_const(orders)) {
        const auto found = fetchedById.constFind(order.id);
        // The result keeps the length and order of the input. Each entry falls back on its own
        // listed record, which matters when two entries share an id, and an order that failed both
        // passes stays as listed.
        result.append(order.id > 0 && found != fetchedById.cend() ? found->withFallbackDataFrom(order) : order);
    }
    co_return result;
}

QCoro::Task<QList<Order>> ReportsState::detailedWithinLimit(std::shared_ptr<P4VMobileApiClient> client,
                                                            QList<Order> paid, ReportsLimits limits, ReportsStop stop)
{
    const auto abandoned = std::make_shared<bool>(false);
    std::optional<QList<Order>> detailed;
    try {
        // paid is copied, not moved, because it is returned as it was after a failure or the
        // limit. In that case the records already fetched are dropped as well.
        QCoro::Task<QList<Order>> fetching
            = fetchDetailedOrders(std::move(client), paid, limits, eitherStop(std::move(stop), abandoned));
        detailed = co_await p4vWithTimeLimit<QList<Order>>(std::move(fetching), limits.detailLimit);
    } catch (...) {
        detailed.reset();
    }
    if (!detailed) {
        *abandoned = true;
        co_return paid;
    }
    QList<Order> result = std::move(*detailed);
    co_return result;
}

QCoro::Task<ReportServerFigures> ReportsState::fetchServerFigures(std::shared_ptr<P4VMobileApiClient> client,
                                                                  ReportRangeSql range)
{
    ReportServerFigures figures;
    if (!client)
        co_return figures;
    try {
        QString startSql = range.start;
        QString endSql = range.end;
        const P4VDashboardResult dashboard = co_await client->fetchDashboard(std::move(startSql), std::move(endSql));
        figures = serverFiguresOf(dashboard);
    } catch (...) {
        // A failure gives empty figures instead of an exception, so the refresh that awaits this
        // still completes with the client's own totals.
        figures = ReportServerFigures();
    }
    co_return figures;
}

QCoro::Task<QList<P4VVirtualRestaurant>> ReportsState::fetchStores(std::shared_ptr<P4VMobileApiClient> client)
{
    QList<P4VVirtualRestaurant> stores;
    if (!client)
        co_return stores;
    try {
        stores = co_await client->fetchVirtualRestaurants();
    } catch (...) {
        // Stores are optional in the same way: the platform rows are then built from an empty
        // list.
        stores.clear();
    }
    co_return stores;
}
