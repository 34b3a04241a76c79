#pragma once
// The establishment's working data the shell feeds to its pages, the loads that refresh it with
// their stale-answer guards, and the loop on the order event channel. No widgets: the shell
// wires the hooks (current page, notices, idle lock) and rebuilds on changed().

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include "api/dashboard_records.h"
#include "api/order.h"
#include "api/orders_result.h"
#include "api/perte_records.h"
#include "orders/rules/order_merge.h"

class P4VMobileApiClient;


// How the shell's loads reach the server. Built over the client by p4vClientDataSource; tests
// may replace single loads.
struct P4VShellDataSource {
    std::function<QCoro::Task<P4VOrdersResult>(int limit, QString startSql, QString endSql)> fetchOrders;
    std::function<QCoro::Task<P4VOrdersResult>()> fetchPreparationOrders;
    std::function<QCoro::Task<P4VOrdersResult>()> fetchDeliveryOrders;
    std::function<QCoro::Task<P4VDashboardResult>(QString startSql, QString endSql, QString chartPeriod)>
        fetchDashboard;
    std::function<QCoro::Task<Order>(std::int64_t id, QString uuid)> fetchOrder;
    // Losses of a day range ("YYYY-MM-DD"; empty: the server's default day).
    std::function<QCoro::Task<P4VPerteResult>(QString startYmd, QString endYmd)> fetchPerte;
};
P4VShellDataSource p4vClientDataSource(P4VMobileApiClient *client);

// One counter per list the pages follow; a counter moves whenever its list, its loading state or
// its error changed, so a page that stays built compares counters on changed() instead of
// rebuilding on every event.
struct P4VShellRevisions {
    int orders = 0;
    int preparation = 0;
    int delivery = 0;
    // The delivery list itself: a new list from the server or an order replaced or removed in it
    // (not its loading state or error). The delivery page synchronises when it moves.
    int deliveryList = 0;
    int dashboard = 0;
    int losses = 0;
    int selectedOrder = 0;
    bool operator==(const P4VShellRevisions &) const = default;
};

// Time limits of the live data; members so tests shorten them.
struct P4VLiveDataLimits {
    int eventWaitSeconds = 6;
    std::chrono::milliseconds loopPause{2000};
    // Failures of the event channel in a row for this long count as an interruption.
    std::chrono::milliseconds interruptionDelay{10000};
};

// True once the event channel has been failing since failingSinceMs for at least delayMs.
bool p4vRealtimeInterrupted(std::optional<std::int64_t> failingSinceMs, std::int64_t nowMs, std::int64_t delayMs);
// The band's sentence while the loop retries: "… depuis 14:32 — nouvelle tentative…" (local time).
QString p4vRealtimeRetryingText(std::int64_t failingSinceMs);

class P4VShellLiveData : public QObject {
    Q_OBJECT
public:
    P4VShellLiveData(P4VMobileApiClient *client, P4VShellDataSource source, QObject *parent = nullptr);
    ~P4VShellLiveData() override;

    // Hooks into the shell.
    std::function<int()> currentPage = [] { return 0; };
    std::function<bool()> locked = [] { return false; };
    std::function<void(const QString &message)> showNotice;
    std::function<void(int seconds)> applyIdleLockSeconds;
    // The call board (page 6) and the kitchen's new-order sound live with their pages. The loop
    // refreshes the board silently, a pull not; updateCallBoardPolling re-evaluates it after a page
    // change, a return to the foreground, the lock's restore and unlock, and an order deleted or
    // opened.
    std::function<bool()> callBoardRefreshing;
    std::function<QCoro::Task<>(bool silent)> refreshCallBoard;
    std::function<void()> updateCallBoardPolling;
    std::function<void(const P4VOrdersResult &answer)> handlePreparationSound;
    // After each delivery list the server gave (the driver-location sync re-evaluates).
    std::function<void()> deliveryOrdersRefreshed;

    void setLimits(const P4VLiveDataLimits &limits) { m_limits = limits; }
    const P4VLiveDataLimits &limits() const { return m_limits; }

    // ---- Live-data loop
    void startOrdersRealtime();
    // Ends the loop at its next check.
    void stopOrdersRealtime() { m_realtimeRunning = false; }
    bool realtimeRunning() const { return m_realtimeRunning; }
    bool realtimeLoopActive() const { return m_realtimeLoopActive; }
    QString realtimeCursor() const { return m_realtimeCursor; }
    // Since when every call of the event channel has failed (none while the last one succeeded).
    std::optional<std::int64_t> realtimeFailingSinceMs() const { return m_realtimeFailingSinceMs; }
    // The loop ended because the server refused the session (401/403), with its message.
    bool realtimeRefused() const { return m_realtimeRefused; }
    QString realtimeRefusalMessage() const { return m_realtimeRefusalMessage; }
    // Live updates are not arriving: refused, or failing for the interruption delay.
    bool realtimeInterrupted() const;

    // ---- Loads
    QCoro::Task<> refreshOrders(bool silent);
    QCoro::Task<> refreshPreparationOrders(bool silent = true);
    QCoro::Task<> refreshDeliveryOrders(bool silent);
    QCoro::Task<> refreshDashboard(bool silent = true);
    QCoro::Task<> refreshOpenOrder(bool silent);
    QCoro::Task<> refreshPerte(bool silent);

    // ---- Hand-offs from pages
    void onOrderUpdated(const Order &order);
    // The kitchen is done with the order on this device: it leaves the preparation list at once
    // and the list is fetched again silently.
    void removePreparationOrder(std::int64_t orderId);
    // True when the order was removed (id above 0); the shell then shows page 1.
    bool onOrderDeleted(std::int64_t orderId);
    void showOrderInCart(const Order &order);
    // The next open request; only the latest may apply.
    int nextOrderOpenSeq() { return ++m_orderOpenSeq; }
    bool isLatestOrderOpen(int seq) const { return seq == m_orderOpenSeq; }
    void setSelectedOrder(std::optional<Order> order, const QString &origin);

    // ---- Period and chart
    void applyOrdersPeriod(const QString &startSql, const QString &endSql, const QString &preset, bool custom);
    void setDashboardChartPeriod(const QString &period);
    // The start banners the server keeps after a dismissal; the rest of the dashboard stays.
    void setDashboardStartPrompts(const P4VStartPrompts &prompts);
    // The loss range chosen in the losses period dialog; reload with refreshPerte.
    void applyPertePeriod(const QString &preset, const QString &startYmd, const QString &endYmd);

    // ---- State read by the pages
    const P4VShellRevisions &revisions() const { return m_revisions; }
    const QList<Order> &orders() const { return m_orders; }
    const P4VOrdersStats &ordersStats() const { return m_ordersStats; }
    bool ordersLoading() const { return m_ordersLoading; }
    QString ordersError() const { return m_ordersError; }
    const QList<Order> &preparationOrders() const { return m_preparationOrders; }
    std::int64_t preparationZoneId() const { return m_preparationZoneId; }
    const QHash<std::int64_t, QSet<std::int64_t>> &preparationLineIds() const { return m_preparationLineIds; }
    const QHash<std::int64_t, QList<PreparationLineChange>> &preparationChanges() const { return m_preparationChanges; }
    const QList<Order> &deliveryOrders() const { return m_deliveryOrders; }
    QString deliveryError() const { return m_deliveryError; }
    int prepWarnSeconds() const { return m_prepWarnSeconds; }
    int prepAlertSeconds() const { return m_prepAlertSeconds; }
    const std::optional<P4VDashboardResult> &dashboard() const { return m_dashboard; }
    bool dashboardLoading() const { return m_dashboardLoading; }
    QString dashboardError() const { return m_dashboardError; }
    QString dashboardChartPeriod() const { return m_dashboardChartPeriod; }
    QString serviceTime() const { return m_serviceTime; }
    QString dashboardServiceTime() const;
    QString ordersPeriodStartSql() const { return m_ordersPeriodStartSql; }
    QString ordersPeriodEndSql() const { return m_ordersPeriodEndSql; }
    bool ordersPeriodCustom() const { return m_ordersPeriodCustom; }
    QString ordersPeriodPreset() const { return m_ordersPeriodPreset; }
    int ordersPeriodRevision() const { return m_ordersPeriodRevision; }
    const std::optional<Order> &selectedOrder() const { return m_selectedOrder; }
    const std::optional<P4VPerteResult> &perte() const { return m_perte; }
    bool perteLoading() const { return m_perteLoading; }
    QString perteError() const { return m_perteError; }
    QString perteServiceTime() const { return m_perteServiceTime; }
    QString pertePreset() const { return m_pertePreset; }
    QString perteStartYmd() const { return m_perteStartYmd; }
    QString perteEndYmd() const { return m_perteEndYmd; }
    QString pertePeriodLabel() const;
    QString selectedOrderOrigin() const { return m_selectedOrderOrigin; }
    bool temperatureTimerActive() const { return m_temperatureRefreshTimer && m_temperatureRefreshTimer->isActive(); }
    int temperatureTimerInterval() const { return m_temperatureRefreshTimer ? m_temperatureRefreshTimer->interval() : -1; }

    // The current moment in milliseconds since the epoch; tests fix it.
    std::function<std::int64_t()> nowMs;

Q_SIGNALS:
    // Any field above changed: the shell rebuilds.
    void changed();
    // The loop ended because the server refused the session.
    void realtimeEnded(const QString &message);
    // realtimeInterrupted() (or, while interrupted, what it reports) changed.
    void realtimeHealthChanged();
    // An order vanished (deleted, or 404/410 on a re-read); the shell shows page 1.
    void orderDeleted(std::int64_t orderId);

public:
    // A silent dashboard refresh unless one already runs (the loop and the store sync share it).
    QCoro::Task<> refreshSilentDashboardGuarded();
    bool silentDashboardBusy() const { return m_silentDashboardBusy; }

private:
    QCoro::Task<> ordersRealtimeLoop();
    void noteRealtimeCall(bool succeeded);
    void updateRealtimeHealth();
    void scheduleTemperatureRefresh(const P4VDashboardResult &dashboard);
    QCoro::Task<> refreshTemperaturesDue(int serial);
    void notice(const QString &message);
    bool replaceMatching(QList<Order> &list, const Order &order);

    P4VMobileApiClient *m_client;
    P4VShellDataSource m_source;
    P4VLiveDataLimits m_limits;

    QList<Order> m_orders;
    P4VOrdersStats m_ordersStats;
    bool m_ordersLoading = true;
    QString m_ordersError;
    QList<Order> m_preparationOrders;
    std::int64_t m_preparationZoneId = 0;
    QHash<std::int64_t, QSet<std::int64_t>> m_preparationLineIds;
    QHash<std::int64_t, QList<PreparationLineChange>> m_preparationChanges;
    int m_preparationRequestSeq = 0;
    QList<Order> m_deliveryOrders;
    QString m_deliveryError;
    int m_prepWarnSeconds = 400;
    int m_prepAlertSeconds = 500;
    std::optional<P4VDashboardResult> m_dashboard;
    int m_dashboardSerial = 0; // which answer m_dashboard holds
    bool m_dashboardLoading = true;
    QString m_dashboardError;
    QString m_dashboardChartPeriod = QStringLiteral("month");
    int m_dashboardChartRevision = 0;
    QString m_serviceTime = QStringLiteral("04:00:00");
    QString m_ordersPeriodStartSql;
    QString m_ordersPeriodEndSql;
    bool m_ordersPeriodCustom = false;
    QString m_ordersPeriodPreset = QStringLiteral("today");
    int m_ordersPeriodRevision = 0;
    std::optional<Order> m_selectedOrder;
    std::optional<P4VPerteResult> m_perte;
    bool m_perteLoading = true;
    QString m_perteError;
    QString m_perteServiceTime = QStringLiteral("04:00:00");
    QString m_pertePreset = QStringLiteral("today");
    QString m_perteStartYmd;
    QString m_perteEndYmd;
    int m_perteRevision = 0;
    QString m_selectedOrderOrigin = QStringLiteral("order");
    int m_orderOpenSeq = 0;
    bool m_realtimeRunning = false;
    bool m_realtimeLoopActive = false;
    QString m_realtimeCursor;
    bool m_realtimeRefreshBusy = false;
    std::optional<std::int64_t> m_realtimeFailingSinceMs;
    bool m_realtimeRefused = false;
    QString m_realtimeRefusalMessage;
    bool m_realtimeInterruptedShown = false;
    QTimer *m_realtimeHealthTimer = nullptr;
    bool m_silentDashboardBusy = false;
    QTimer *m_temperatureRefreshTimer = nullptr;
    P4VShellRevisions m_revisions;
};
