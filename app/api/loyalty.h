/*
 * Value types for loyalty data, filled by their static fromApiJson functions; a
 * P4VOrderLoyaltyData holds its rewards, and each reward holds its product.
 */
#pragma once
// An order's loyalty state: the attached customer, points, rewards and suggestions.

#include <cstdint>
#include <optional>

#include <boost/json/fwd.hpp>
#include <QList>
#include <QString>

#include "api/catalog.h"
#include "api/order.h"

struct P4VLoyaltyReward {
    std::int64_t id = 0;
    std::int64_t pointsRequired = 0;
    // True until the server denies it; the parser uses the same default.
    bool affordable = true;
    CatalogProduct article;

    static P4VLoyaltyReward fromApiJson(const boost::json::value &json);
    // Takes an object directly, without wrapping it in a value first.
    static P4VLoyaltyReward fromApiJson(const boost::json::object &json);
    bool operator==(const P4VLoyaltyReward &) const = default;
};

struct P4VOrderLoyaltyData {
    // Empty means that the reply carried no order object, which differs from a default-built
    // order.
    std::optional<Order> order;
    std::int64_t customerId = 0;
    std::int64_t points = 0;
    QList<P4VLoyaltyReward> rewards;
    QList<CatalogProduct> suggestions;
    QList<OrderLineItem> cartItems;
    QString message;
    bool hasOptions = false;

    static P4VOrderLoyaltyData fromApiJson(const boost::json::value &json);
    static P4VOrderLoyaltyData fromApiJson(const boost::json::object &json);
    bool operator==(const P4VOrderLoyaltyData &) const = default;
};
