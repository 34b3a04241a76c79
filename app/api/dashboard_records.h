/*
 * Defines plain value records that static readers fill from JSON. The initializers serve as the
 * starting state, and many readers pass them back as fallbacks, so changing one here also changes
 * what an incomplete reply yields. P4VDashboardResult gathers the dashboard records, while
 * ReportBreakdowns extends ReportActivity with report data and is read separately. std::optional
 * marks the places where "not sent" must differ from zero or empty.
 */
#pragma once
// The dashboard reply of the server, its hygiene overview, and the activity grid data shared
// with the report breakdowns. Readers are lenient except ReportActivity, which refuses a
// malformed grid (P4VRecordFormatError).

#include <cstdint>
#include <optional>
#include <stdexcept>

#include <boost/json/object.hpp>
#include <QDateTime>
#include <QList>
#include <QString>

#include "api/app_config.h"
#include "api/order.h"
#include "core/readers.h"

// A reply whose shape a strict reader refuses. Deliberately not a P4VApiException: screens
// show their own sentence for it.
class P4VRecordFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct P4VHygieneOverviewModule {
    QString moduleKey;
    QString label;
    QString countLabel;
    // Also written as a literal fallback in fromApiJson; keep both equal and in lower case, as the
    // reader lowercases the tone.
    QString buttonTone = QStringLiteral("neutral");
    QString slotKey;
    std::int64_t refreshAtMs = 0;

    static P4VHygieneOverviewModule fromApiJson(const boost::json::object &json);
    bool operator==(const P4VHygieneOverviewModule &) const = default;
};

struct P4VHygieneOverviewEntry {
    QString moduleKey;
    QString moduleLabel;
    QString checkpoint;
    QString errorText;
    QString observedDisplay;
    QString operatorShort; // never an e-mail address
    QString statusLabel;
    // Repeated as a literal in fromApiJson, so change both together.
    QString statusTone = QStringLiteral("success");

    static P4VHygieneOverviewEntry fromApiJson(const boost::json::object &json);
    bool operator==(const P4VHygieneOverviewEntry &) const = default;
};

struct P4VHygieneOverview {
    std::int64_t tasksCount = 0;
    QString tasksDisplay = QStringLiteral("0 tâche");
    QString tasksLevel = QStringLiteral("success");
    QString traceabilityHint;
    QList<P4VHygieneOverviewModule> modules;
    QList<P4VHygieneOverviewEntry> recentAnomalies;
    // Filled from recent_anomalies when the reply has null for its own key, so it can hold the
    // same entries as the list above.
    QList<P4VHygieneOverviewEntry> recentActivityAnomalies;
    QList<P4VHygieneOverviewEntry> recentCompleted;

    static P4VHygieneOverview fromApiJson(const boost::json::object &json);
    bool operator==(const P4VHygieneOverview &) const = default;
};

struct P4VDashboardAlert {
    QString tone = QStringLiteral("warning");
    QString icon = QStringLiteral("alert-circle");
    QString text;
    QString action;
    QString slotKey;

    static P4VDashboardAlert fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDashboardAlert &) const = default;
};

// The same tone and icon defaults as P4VDashboardAlert, but with an amount. The defaults also
// dress the unpaid alert that normalizeLossAlertsWithKpis adds by itself.
struct P4VDashboardLossAlert {
    QString tone = QStringLiteral("warning");
    QString icon = QStringLiteral("alert-circle");
    QString label;
    double amount = 0.0;
    QString prefix;

    static P4VDashboardLossAlert fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDashboardLossAlert &) const = default;
};

struct P4VDashboardKpis {
    // Together with unpaidCount this decides whether an unpaid alert exists and what it says; both
    // must be positive.
    double unpaidAmount = 0.0;
    std::int64_t unpaidCount = 0;
    std::int64_t rentScore = 0;
    std::int64_t rentBar = 0;
    QString rentTrendClass = QStringLiteral("flat");
    QString rentTrendPct = QStringLiteral("0");
    std::int64_t lossScore = 0;
    std::int64_t lossBar = 0;
    QString lossTrendClass = QStringLiteral("flat");
    QString lossTrendPct = QStringLiteral("0");

    static P4VDashboardKpis fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDashboardKpis &) const = default;
};

struct P4VDashboardChartBar {
    std::int64_t day = 0;
    double value = 0.0;
    QString label;
    QString comparisonLabel;
    // Unset when the reply has null, so test it before use; 0.0 is a real value to compare with.
    std::optional<double> comparisonValue;
    bool isFuture = false;
    QString tick;
    double thresholdPct = 7000.0;
    double orangePct = 5200.0;

    static P4VDashboardChartBar fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDashboardChartBar &) const = default;
};

struct P4VDashboardChart {
    double totalValue = 0.0;
    double scaleMax = 1.0; // never below 1
    double rentabiliteBase = 500.0;
    QList<P4VDashboardChartBar> bars;
    QString comparisonLabel;
    QString period = QStringLiteral("month");

    static P4VDashboardChart fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDashboardChart &) const = default;
};

struct P4VDashboardMiniCard {
    QString key;
    QString label;
    double value = 0.0;
    QString trendClass = QStringLiteral("flat");
    QString trendPct = QStringLiteral("0");

    static P4VDashboardMiniCard fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDashboardMiniCard &) const = default;
};

struct P4VDashboardReportsSummary {
    // Sent by the server separately from the amount and not derived from it.
    bool hasLosses = false;
    double losses = 0.0;
    QString lossesTrendClass = QStringLiteral("flat");
    QString lossesTrendPct = QStringLiteral("0");

    static P4VDashboardReportsSummary fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDashboardReportsSummary &) const = default;
};

struct P4VDashboardHygiene {
    bool enabled = false;
    std::int64_t todoCount = 0;
    QString todoDisplay;
    QString todoLevel = QStringLiteral("success");
    P4VHygieneOverview overview;

    static P4VDashboardHygiene fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDashboardHygiene &) const = default;
};

struct P4VDashboardCaisse {
    std::int64_t isOpen = 0; // open exactly when 1
    std::int64_t xCount = 0;
    QString actionLabel = QStringLiteral("Ouvrir la caisse");
    QString actionTone = QStringLiteral("success");
    QString autoMessage;

    static P4VDashboardCaisse fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDashboardCaisse &) const = default;
};

struct P4VDashboardPointageUser {
    std::int64_t id = 0;
    QString name;
    QString initials;
    QString imageUrl;
    bool running = false;
    bool workedToday = false;
    // True until the reply says otherwise. The reader repeats this default as a literal.
    bool noWorkToday = true;
    QString startHm;
    QString lastEndHm;
    std::int64_t workedSeconds = 0;

    static P4VDashboardPointageUser fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDashboardPointageUser &) const = default;
};

// Has no operator==, unlike the records around it. P4VDashboardResult holds a list of these, so it
// could not get a working defaulted comparison until this record has one.
struct P4VDashboardMarketplaceOrder {
    Order order;
    QString typeLabel;
    std::int64_t expiresAtMs = 0; // 0: never expires

    static P4VDashboardMarketplaceOrder fromApiJson(const boost::json::object &json);
};

// Has no reader of its own: P4VDashboardResult::fromApiJson fills it in place.
struct P4VDashboardPaymentMethod {
    double amount = 0.0;
    std::int64_t count = 0;
    QString label;

    bool operator==(const P4VDashboardPaymentMethod &) const = default;
};

// Paid orders per day and two-hour slot.
struct ReportActivity {
    // Holds only valid values after fromJson, which throws on a day it cannot parse.
    QList<QDateTime> days;
    QList<QString> slotLabels; // "slots" (a Qt keyword here)
    // One inner list per row of the JSON array, in the order sent. The reader does not compare the
    // sizes with days or slotLabels, so check bounds before indexing across them.
    QList<QList<std::int64_t>> counts;
    // This and gridMax are read with fallbacks and are not part of the strict check.
    std::int64_t gridStart = 0;
    std::int64_t gridMax = 0;

    // Strict: throws P4VRecordFormatError when days, slots or counts are malformed.
    static ReportActivity fromJson(const boost::json::object &json);
    bool operator==(const ReportActivity &) const = default;
};

struct DashboardSalesRow {
    QString name;
    QString image;
    QString color;
    double total = 0.0;
    std::int64_t share = 0;

    static DashboardSalesRow fromJson(const boost::json::object &json);
    bool operator==(const DashboardSalesRow &) const = default;
};

struct DashboardSalesCards {
    // At most five rows when filled by fromJson, as for rayons.
    QList<DashboardSalesRow> products;
    QList<DashboardSalesRow> rayons;
    ReportActivity activity;

    // Throws P4VRecordFormatError through the activity reader.
    static DashboardSalesCards fromJson(const boost::json::object &json);
    // The first five object elements of an array; anything else gives no row.
    static QList<DashboardSalesRow> rows(const boost::json::value &value);
    bool operator==(const DashboardSalesCards &) const = default;
};

// The breakdowns view of the sales reports.
struct ReportBreakdowns : ReportActivity {
    QList<QString> columns;
    // Raw JSON rows, one per element of the reply's array, left for the user of the record to
    // interpret.
    QList<boost::json::object> rayons;
    // Unset when the reply has null; set but empty when it sent an empty list.
    std::optional<QList<double>> losses;
    // The reader uses the literal 30 as its fallback, so change both together.
    std::int64_t lossPeriodDays = 30;

    // Strict: throws P4VRecordFormatError for a malformed reply.
    static ReportBreakdowns fromJson(const boost::json::object &json);
};

struct P4VDashboardResult {
    QString serviceTime = QStringLiteral("04:00:00");
    QString lockValue = QStringLiteral("10m");
    // Read separately from lockValue, with no check that they agree. The defaults do, 10 minutes
    // being 600 seconds, so change them as a pair.
    std::int64_t lockSeconds = 600;
    QString startSql;
    QString endSql;
    QString periodLabel;
    QList<P4VDashboardAlert> alerts;
    QList<P4VDashboardMarketplaceOrder> marketplaceOrders;
    P4VDashboardKpis kpis;
    P4VDashboardChart chart;
    // Already reconciled with kpis, so the unpaid entry may differ from the one sent. Empty when
    // the module_home_loss_messages permission is false.
    QList<P4VDashboardLossAlert> lossAlerts;
    // Can be true while lossAlerts is empty, because the server's own flag counts too. Do not take
    // it as a promise that there is a first alert.
    bool hasLossAlerts = false;
    P4VBoolMap modulePermissions;
    bool pointageQrAvailable = false;
    bool checkoutScanOrders = false;
    QList<P4VDashboardMiniCard> miniCards;
    std::optional<P4VDashboardMiniCard> averageBasket;
    P4VDashboardReportsSummary reports;
    P4VDashboardHygiene hygiene;
    QList<P4VDashboardPointageUser> pointageUsers;
    P4VDashboardCaisse caisse;
    std::optional<QList<P4VDashboardPaymentMethod>> paymentMethods; // none: totals unavailable
    // Unset when the reply has no sales_cards object.
    std::optional<DashboardSalesCards> salesCards;
    P4VStartPrompts startPrompts;
    std::optional<P4VAppUpdate> appUpdate;

    // Throws P4VRecordFormatError only for a sales_cards object with a malformed activity grid.
    static P4VDashboardResult fromApiJson(const boost::json::object &json);
    // Works only on its arguments and returns a new list, leaving the given one untouched.
    static QList<P4VDashboardLossAlert> normalizeLossAlertsWithKpis(const P4VDashboardKpis &kpis,
                                                                     const QList<P4VDashboardLossAlert> &lossAlerts);
};

// Returns a corrected copy. The alert and loss alert readers already apply it to their texts, and
// a second pass does no harm.
QString normalizeFrenchDashboardLabel(const QString &text);
