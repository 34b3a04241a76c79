#pragma once
// What the sales reports compute from the orders of a period: the aggregate of the paid orders
// by platform, product and option, the trends, and the period bounds. Plain values, no widgets.

#include <cstdint>
#include <optional>

#include <QHash>
#include <QString>

// A period as two server date-time texts; both empty: no period.
struct ReportRangeSql {
    QString start;
    QString end;
    bool isEmpty() const { return start.isEmpty() && end.isEmpty(); }
    bool operator==(const ReportRangeSql &) const = default;
};

// "up", "down" or "vide", and a whole percentage (0 with "vide").
struct ReportTrend {
    QString trendClass = QStringLiteral("vide");
    std::int64_t trendPct = 0;
    bool operator==(const ReportTrend &) const = default;
};

struct ReportPrepAgg {
    std::int64_t totalSeconds = 0;
    std::int64_t count = 0;
    bool operator==(const ReportPrepAgg &) const = default;
};

struct ReportOptionAgg {
    QString label;
    std::int64_t quantity = 0;
    double value = 0.0;
    bool operator==(const ReportOptionAgg &) const = default;
};

struct ReportProductAgg {
    std::int64_t quantity = 0;
    double value = 0.0; // unit price × quantity, options not included
    QString imageUrl;
    // By table bucket; "caisse", "uber", "deliveroo" and "external" from the start, "web" once used.
    QHash<QString, std::int64_t> quantityByBucket;
    QHash<QString, double> valueByBucket;

    ReportProductAgg();
    bool operator==(const ReportProductAgg &) const = default;
};

struct ReportAggregate {
    double revenue = 0.0;
    double itemsTotal = 0.0;
    std::int64_t orderCount = 0;
    std::int64_t itemQuantity = 0;
    double unpaidAmount = 0.0;
    QHash<QString, double> revenueByPlatform;
    QHash<QString, ReportPrepAgg> prepByPlatform;
    QHash<QString, ReportProductAgg> products;
    // Group name -> option key -> option.
    QHash<QString, QHash<QString, ReportOptionAgg>> optionsByGroup;
    bool operator==(const ReportAggregate &) const = default;
};

// The server's own figures of the period (from its dashboard).
struct ReportServerFigures {
    bool hasLossesTrend = false;
    bool hasSalesTrend = false;
    ReportTrend lossesTrend;
    ReportTrend salesTrend;
    std::optional<double> lossesValue;
    std::optional<double> salesValue;
    bool operator==(const ReportServerFigures &) const = default;
};

// ---- Cards of the reports page, computed once per load (the options once per group too)

// A sales channel's row: its key, label, logo address (may be empty) and fallback picture.
struct ReportPlatformVisualMeta {
    QString key;
    QString label;
    QString imageUrl;
    QString asset;
    bool operator==(const ReportPlatformVisualMeta &) const = default;
};

struct ReportPlatformCardRow {
    ReportPlatformVisualMeta visual;
    double revenue = 0.0;
    std::int64_t share = 0; // whole percent of the period's revenue
    ReportTrend trend;
    bool operator==(const ReportPlatformCardRow &) const = default;
};

struct ReportPrepCardRow {
    ReportPlatformVisualMeta visual;
    std::int64_t average = 0; // seconds
    std::int64_t change = 0;  // seconds against the previous period, may be negative
    bool operator==(const ReportPrepCardRow &) const = default;
};

struct ReportPlatformAndPrepRows {
    QList<ReportPlatformCardRow> platforms; // sorted by share, revenue, label
    QList<ReportPrepCardRow> preparation;   // brands first, at most 40
    bool operator==(const ReportPlatformAndPrepRows &) const = default;
};

// Where an order's row is found: store uuid and display name (lower case) and integrator id.
struct ReportRowMaps {
    QHash<QString, QString> uuid;
    QHash<QString, QString> name;
    QHash<std::int64_t, QString> integrator;
};

// One value cell of a table: its trend badge and its text.
struct ReportCell {
    ReportTrend trend;
    QString text;
    bool operator==(const ReportCell &) const = default;
};

// A product of the three product cards: Total, Caisse, Uber Eats, Deliveroo in each list.
struct ReportProductRow {
    QString name;
    QString imageUrl;
    QList<ReportCell> totals;
    QList<ReportCell> quantities;
    QList<ReportCell> percentages;
    bool operator==(const ReportProductRow &) const = default;
};

// An option of "Options par groupe".
struct ReportOptionRow {
    QString text;  // "x3 Cheddar"
    ReportTrend trend;
    QString value; // money
    QString share; // "25%"
    bool operator==(const ReportOptionRow &) const = default;
};
