#pragma once
// The data of the sales reports page, apart from its widgets: every order of the chosen period
// and of the period of the same length before it, paged from the server, the full records of the
// paid ones, their aggregates, the server's own figures and stores, and the server's breakdowns.
// The page follows changed().

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "api/dashboard_records.h"
#include "api/order.h"
#include "api/virtual_restaurant.h"
#include <boost/json/object.hpp>
#include "dashboard/report_records.h"

class P4VMobileApiClient;

// What the shell hands the page.
struct ReportsInputs {
    QList<Order> orders; // the shell's orders: the current period's fallback
    std::shared_ptr<P4VMobileApiClient> client;
    QString startSql;
    QString endSql;
    QString serviceTime;
};

// Limits of the loads; members so tests shorten them.
struct ReportsLimits {
    int pageSize = 300;
    int maxPages = 80;
    std::chrono::milliseconds listingLimit{20000}; // the whole paging of one period
    int firstPassAttempts = 6;
    int secondPassAttempts = 8;
    std::chrono::milliseconds retryStep{180}; // attempt i failed: wait (i + 1) steps
    std::chrono::milliseconds detailLimit{45000}; // the full records of one period
};

// True once the work it was handed to should end at its next step.
using ReportsStop = std::function<bool()>;

class ReportsState : public QObject {
    Q_OBJECT
public:
    explicit ReportsState(QObject *parent = nullptr);
    // Work still running stops at its next request.
    ~ReportsState() override;

    void setLimits(const ReportsLimits &limits) { m_limits = limits; }
    const ReportsLimits &limits() const { return m_limits; }
    // The current moment in milliseconds since the epoch; tests fix it.
    std::function<std::int64_t()> nowMs;

    const ReportsInputs &inputs() const { return m_inputs; }
    // Replaces the inputs; true when the period, the service time (as texts) or the client changed.
    bool setInputs(ReportsInputs inputs);

    // The page's start: the breakdowns request, then the first refresh.
    void start();
    // Another period, service time or client: the breakdowns again and a refresh. A refresh that
    // runs now is followed by one more for the new inputs.
    void reloadForNewInputs();
    // The whole load; a request made while one runs is ignored.
    QCoro::Task<> refreshReports();
    // Nothing while a refresh runs; otherwise the breakdowns again, the shell's refresh, then a refresh.
    QCoro::Task<> manualRefreshReports(std::function<QCoro::Task<>()> onRefresh);
    // A new breakdowns request in place of the one shown.
    void restartBreakdowns();

    // ---- State read by the page
    bool refreshing() const { return m_refreshing; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    const ReportAggregate &current() const { return m_current; }
    const ReportAggregate &previous() const { return m_previous; }
    const QList<Order> &currentOrders() const { return m_currentOrders; }
    const QList<Order> &previousOrders() const { return m_previousOrders; }
    const QList<Order> &currentPaidOrders() const { return m_currentPaidOrders; }
    const QList<Order> &previousPaidOrders() const { return m_previousPaidOrders; }
    const QList<P4VVirtualRestaurant> &virtualRestaurants() const { return m_virtualRestaurants; }
    const QStringList &optionGroups() const { return m_optionGroups; }
    QString selectedOptionGroup() const { return m_selectedOptionGroup; }
    void setSelectedOptionGroup(const QString &group);
    const ReportRangeSql &appliedRange() const { return m_appliedRange; }
    const ReportServerFigures &serverFigures() const { return m_serverFigures; }
    bool breakdownsPending() const { return m_breakdownsPending; }
    // The last breakdowns request's record; none while pending or when it failed.
    const std::optional<ReportBreakdowns> &breakdowns() const { return m_breakdowns; }
    int completedRefreshes() const { return m_completedRefreshes; }

    // ---- Steps of the load, on the client given (they touch no state)
    // The server's breakdowns of the business days of the period; none after any failure.
    static QCoro::Task<std::optional<ReportBreakdowns>> fetchReportBreakdowns(
        std::shared_ptr<P4VMobileApiClient> client, ReportRangeSql range, QString serviceTime);
    // Every order of the period, page by page, without duplicates.
    static QCoro::Task<QList<Order>> fetchAllOrdersInRange(std::shared_ptr<P4VMobileApiClient> client,
                                                           ReportRangeSql range, ReportsLimits limits, ReportsStop stop);
    // The same within the listing limit; never fails: an empty list, a failure or the limit gives
    // the fallback (the paging left behind ends at its next page).
    static QCoro::Task<QList<Order>> safeFetchRange(std::shared_ptr<P4VMobileApiClient> client, ReportRangeSql range,
                                                    QList<Order> fallback, ReportsLimits limits, ReportsStop stop);
    // The orders with the full record of each id fetched one at a time (two passes).
    static QCoro::Task<QList<Order>> fetchDetailedOrders(std::shared_ptr<P4VMobileApiClient> client, QList<Order> orders,
                                                         ReportsLimits limits, ReportsStop stop);
    // One full record in up to attempts tries, waiting after each failure (the last one included).
    static QCoro::Task<std::optional<Order>> fetchWithRetry(std::shared_ptr<P4VMobileApiClient> client, Order listed,
                                                            int attempts, ReportsLimits limits, ReportsStop stop);
    // fetchDetailedOrders within the detail limit; the orders as given after the limit or a failure.
    static QCoro::Task<QList<Order>> detailedWithinLimit(std::shared_ptr<P4VMobileApiClient> client, QList<Order> paid,
                                                         ReportsLimits limits, ReportsStop stop);
    static QCoro::Task<ReportServerFigures> fetchServerFigures(std::shared_ptr<P4VMobileApiClient> client,
                                                               ReportRangeSql range);
    static QCoro::Task<QList<P4VVirtualRestaurant>> fetchStores(std::shared_ptr<P4VMobileApiClient> client);

    // ---- Rules
    static QString serviceTimeOf(const QString &serviceTime); // trimmed, "04:00:00" when blank
    static ReportRangeSql effectiveCurrentRange(const QString &startSql, const QString &endSql,
                                                const QString &serviceTime, const QDateTime &now);
    static ReportRangeSql defaultTodayRange(const QString &startSql, const QString &serviceTime, const QDateTime &now);
    static ReportRangeSql previousRangeFor(const ReportRangeSql &range, const QString &serviceTime);
    // "YYYY-MM-DD" of the business days of the period's bounds; none when a bound does not read.
    static std::optional<std::pair<QString, QString>> breakdownDays(const ReportRangeSql &range,
                                                                    const QString &serviceTime);
    // One copy per id of 1 or more (first place, last content); the others after them, as received.
    static QList<Order> uniqueOrders(const QList<Order> &orders);
    static QList<Order> paidOrders(const QList<Order> &orders);
    static ReportAggregate buildAggregate(const QList<Order> &orders);
    static double unpaidAmount(const QList<Order> &orders);
    static QString platformKey(const Order &order);
    static QString tableBucketFromPlatform(const QString &platformKey);
    static std::optional<std::int64_t> parsePrepSeconds(const QString &text);
    static QString optionStableKey(const OrderLineOption &option);
    static ReportTrend trendFromServer(const QString &trendClass, const QString &trendPct);
    static ReportTrend trend(double current, double previous);
    static ReportServerFigures serverFiguresOf(const P4VDashboardResult &dashboard);
    // The trend badge: nothing for no trend or 0 %, else "↑N%" or "↓N%"; green up, red down.
    static QString trendText(const ReportTrend &trend);
    static QColor trendColor(const ReportTrend &trend);
    // 12.5 -> "12.50€".
    static QString money(double amount);
    // The four key figures: a server total wins over the client's, its trend when it sent one.
    struct KeyFigure {
        QString label;
        QString value;
        ReportTrend trend;
    };
    QList<KeyFigure> keyFigures() const;
    // ---- Sales channels: "Plateformes" and "Temps de préparation"
    static QString safeLower(const QString &text);
    static QString formatDuration(std::int64_t seconds);
    // A server date-time, or a time of day (H:MM[:SS]) on the anchor's date, a day later when
    // before the anchor; none otherwise.
    static std::optional<QDateTime> parseDateOrTimeWithAnchor(const QString &text,
                                                              const std::optional<QDateTime> &anchor);
    static std::optional<std::int64_t> prepSecondsFromOrderDates(const Order &order);
    static QString extractPlatformClientName(const QString &platformClient);
    static std::optional<QString> resolveBrandKeyForOrder(const Order &order, const ReportRowMaps &maps);
    static std::optional<QString> rowKeyForOrder(const Order &order, const ReportRowMaps &maps);
    // logoUrl: the Uber Eats logo of the brand rows.
    static ReportPlatformAndPrepRows buildPlatformAndPrepRows(double currentRevenue, const QList<Order> &currentPaid,
                                                              const QList<Order> &previousPaid,
                                                              const QList<Order> &currentOrders,
                                                              const QList<Order> &previousOrders,
                                                              const QList<P4VVirtualRestaurant> &stores,
                                                              const QString &logoUrl);

    // ---- Product and option tables
    static constexpr int kTopRows = 40;
    // The 40 products of largest current value with their cells in the three product cards.
    static QList<ReportProductRow> productRows(const ReportAggregate &current, const ReportAggregate &previous);
    // The group's options: by quantity, value, key; the first 40.
    static QList<ReportOptionRow> optionRows(const ReportAggregate &current, const ReportAggregate &previous,
                                             const QString &group);
    // Half away from zero.
    static std::int64_t roundedWhole(double value);

    // ---- Server breakdowns
    // A rayon's cells under a metric ("sales", "qty", "share"): one per element; a missing or
    // malformed list gives one blank cell per column.
    static QList<ReportCell> rayonCells(const boost::json::object &rayon, const QString &metric, qsizetype columns);
    static ReportCell rayonMetricCell(const QString &metric, const boost::json::value &element);

    // Figures of the cards, computed once per load (the options again when the group changes).
    const ReportPlatformAndPrepRows &platformAndPrepRows() const { return m_platformRows; }
    const QList<ReportProductRow> &products() const { return m_productRows; }
    const QList<ReportOptionRow> &options() const { return m_optionRows; }
    // The address of the brand rows' logo on the vendor's site.
    static QString uberLogoUrl(const std::shared_ptr<P4VMobileApiClient> &client);

    // Group names of both aggregates, once each, sorted by their lower-cased text.
    static QStringList optionGroupsOf(const ReportAggregate &current, const ReportAggregate &previous);
    // The selection kept while it is still a group, else the first group, else "".
    static QString keptOptionGroup(const QStringList &groups, const QString &selected);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runBreakdowns(int serial, std::shared_ptr<P4VMobileApiClient> client, ReportRangeSql range,
                                QString serviceTime);
    QDateTime now() const;

    ReportsLimits m_limits;
    ReportsInputs m_inputs;
    std::shared_ptr<bool> m_gone = std::make_shared<bool>(false);

    bool m_refreshing = false;
    bool m_reloadAfterRefresh = false;
    bool m_loading = true;
    QString m_error;
    ReportAggregate m_current;
    ReportAggregate m_previous;
    QList<Order> m_currentOrders;
    QList<Order> m_previousOrders;
    QList<Order> m_currentPaidOrders;
    QList<Order> m_previousPaidOrders;
    QList<P4VVirtualRestaurant> m_virtualRestaurants;
    QStringList m_optionGroups;
    QString m_selectedOptionGroup;
    ReportPlatformAndPrepRows m_platformRows;
    QList<ReportProductRow> m_productRows;
    QList<ReportOptionRow> m_optionRows;
    ReportRangeSql m_appliedRange;
    ReportServerFigures m_serverFigures;
    int m_completedRefreshes = 0;

    int m_breakdownsSerial = 0;
    bool m_breakdownsPending = false;
    std::optional<ReportBreakdowns> m_breakdowns;
};
