#pragma once
// The establishment's stores on the delivery platforms ("virtual restaurants").

#include <cstdint>

#include <boost/json/object.hpp>
#include <QList>
#include <QString>

struct P4VVirtualRestaurant {
    std::int64_t id = 0;
    QString brandUuid;
    QString platform = QStringLiteral("uber"); // "deliveroo" or "uber"
    QString name;
    QString statusLabel = QStringLiteral("Statut inconnu");
    QString action; // "pause" or "play" when the store can be toggled
    QString apiError;

    static P4VVirtualRestaurant fromApiJson(const boost::json::object &json);
    bool operator==(const P4VVirtualRestaurant &) const = default;
};

// The store list with the platform connection's error, when there is one.
struct P4VVirtualRestaurantsStatus {
    QList<P4VVirtualRestaurant> items;
    QString tokenError;

    static P4VVirtualRestaurantsStatus fromApiJson(const boost::json::object &json);
    bool operator==(const P4VVirtualRestaurantsStatus &) const = default;
};
