/*
 * Holds parsed replies as plain values: static readers build them, the initializers are the
 * starting state of a record before its fields are read, and the defaulted operator== compares
 * member by member, so two replies can be checked for a difference.
 */
#pragma once
// The customer relations pages' records: customer list and record, loyalty configuration.

#include <cstdint>

#include <boost/json/fwd.hpp>
#include <QList>
#include <QString>

#include "api/catalog.h"
#include "api/customer.h"
#include "api/loyalty.h"

struct P4VCustomerSummary {
    std::int64_t id = 0;
    QString firstName;
    QString lastName;
    QString phone;
    std::int64_t orders = 0;
    double spent = 0.0;
    std::int64_t points = 0;

    // First and last name, else "Client #" and the id.
    QString displayName() const;
    static P4VCustomerSummary fromApiJson(const boost::json::object &json);
    bool operator==(const P4VCustomerSummary &) const = default;
};

struct P4VCustomersResult {
    QList<P4VCustomerSummary> customers;
    // Taken from max_spent in the reply, not worked out from customers, so nothing here ties it to
    // the largest spent in the list.
    double maxSpent = 0.0;

    static P4VCustomersResult fromApiJson(const boost::json::object &json);
    bool operator==(const P4VCustomersResult &) const = default;
};

struct P4VCustomerTopProduct {
    std::int64_t articleId = 0;
    // Also the fallback that fromApiJson passes when it reads the name.
    QString name = QStringLiteral("Article");
    QString imageUrl;
    std::int64_t quantity = 0;
    double total = 0.0;

    static P4VCustomerTopProduct fromApiJson(const boost::json::object &json);
    bool operator==(const P4VCustomerTopProduct &) const = default;
};

struct P4VLoyaltyHistoryLine {
    std::int64_t orderId = 0;
    std::int64_t points = 0; // earned positive, spent negative
    QString type;
    QString label;
    QString createdAt;

    static P4VLoyaltyHistoryLine fromApiJson(const boost::json::object &json);
    bool operator==(const P4VLoyaltyHistoryLine &) const = default;
};

// The points sit beside the customer in the reply, not inside it; AppCustomer has no field for
// them.
struct P4VCustomerDetail {
    AppCustomer customer;
    std::int64_t points = 0;
    QList<P4VCustomerTopProduct> topProducts;
    QList<P4VLoyaltyHistoryLine> history;

    static P4VCustomerDetail fromApiJson(const boost::json::object &json);
    bool operator==(const P4VCustomerDetail &) const = default;
};

struct P4VLoyaltyConfigData {
    // Repeated as a literal fallback in fromApiJson; keep the two equal.
    std::int64_t pointsPerEuro = 1;
    QList<CatalogProduct> articles;
    QList<P4VLoyaltyReward> rewards;

    static P4VLoyaltyConfigData fromApiJson(const boost::json::object &json);
    bool operator==(const P4VLoyaltyConfigData &) const = default;
};
