#pragma once
// A customer of the establishment, as the checkout search and the customer pages use it.

#include <cstdint>

#include <boost/json/fwd.hpp>
#include <QString>

struct AppCustomer {
    std::int64_t id = 0;
    QString firstName;
    QString lastName;
    QString phone;
    QString email;
    QString adresse;
    QString complement;
    QString zip; // as sent, not normalised
    QString city;
    QString pays = QStringLiteral("France");

    static AppCustomer fromApiJson(const boost::json::value &json);
    static AppCustomer fromApiJson(const boost::json::object &json);
    // First and last name joined by one space, without a stray space when one is missing.
    QString displayName() const;
    bool operator==(const AppCustomer &) const = default;
};
