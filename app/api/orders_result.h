#pragma once
// A page of orders with the server's business-day window and the kitchen's thresholds, the
// figures above the orders list, and the order lines the kitchen highlights as changed.

#include <cstdint>

#include <boost/json/fwd.hpp>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "api/order.h"

// A line added to or removed from an order after it was sent to the kitchen.
struct PreparationLineChange {
    std::int64_t id = 0;
    bool isRemoval = false;
    QDateTime expiresAt;
    OrderLineItem item;

    // expiresAt is now plus the change's remaining_ms.
    static PreparationLineChange fromJson(const boost::json::value &json,
                                          const QDateTime &now = QDateTime::currentDateTime());
    static PreparationLineChange fromJson(const boost::json::object &json,
                                          const QDateTime &now = QDateTime::currentDateTime());
    bool operator==(const PreparationLineChange &) const = default;
};

// One figure of the orders list: its value and trend ("vide", "up", "down").
struct P4VOrdersStat {
    double value = 0.0;
    QString trendClass = QStringLiteral("vide");
    QString trendPct = QStringLiteral("0");

    static P4VOrdersStat fromApiJson(const boost::json::value &json);
    static P4VOrdersStat fromApiJson(const boost::json::object &json);
    bool operator==(const P4VOrdersStat &) const = default;
};

struct P4VOrdersStats {
    bool hasData = false;
    P4VOrdersStat sales;
    P4VOrdersStat orders;
    P4VOrdersStat preparation;
    P4VOrdersStat cancellation;

    static P4VOrdersStats fromApiJson(const boost::json::value &json);
    static P4VOrdersStats fromApiJson(const boost::json::object &json);
    bool operator==(const P4VOrdersStats &) const = default;
};

// Which list a reply answers: the orders list carries figures, the kitchen list its zone,
// line ids and line changes, the delivery list neither.
enum class P4VOrdersReplyKind { Orders, Preparation, Delivery };

struct P4VOrdersResult {
    QList<Order> orders;
    QString startSql;
    QString endSql;
    QString dbtService = QStringLiteral("04:00:00");
    std::int64_t prepNormalSeconds = 400;
    std::int64_t prepLateSeconds = 500;
    P4VOrdersStats stats;
    std::int64_t preparationZoneId = 0;
    QHash<std::int64_t, QSet<std::int64_t>> preparationLineIds;
    QHash<std::int64_t, QList<PreparationLineChange>> preparationChanges;

    static P4VOrdersResult fromApiJson(const boost::json::value &reply, P4VOrdersReplyKind kind,
                                       const QDateTime &now = QDateTime::currentDateTime());
};
