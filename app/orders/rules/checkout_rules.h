#pragma once
// The rules of the new-order checkout and its customer form, without widgets: the covers typed by
// hand, the body the last step sends, the telephone
// number and the form's first values taken from the order.

#include <cstdint>
#include <optional>

#include <boost/json/object.hpp>
#include <QString>

#include "api/order.h"

// The custom covers: a base-10 whole number from 1 to 2,147,483,647 once trimmed, else none.
std::optional<int> p4vParseCustomCovers(const QString &text);
QString p4vInvalidCoversText();

// What the last step sends, keys in this order: request_id (new orders), mode, cover_count,
// table_number, customer; absent values are left out.
struct P4VCheckoutAnswers {
    QString modeKey;
    std::optional<int> covers;
    std::optional<QString> table;
    std::optional<boost::json::object> customer;
};
boost::json::object p4vCheckoutBody(const std::optional<QString> &requestId, const P4VCheckoutAnswers &answers);

// ---- Telephone numbers of the customer form

// Only the digits, the first ten kept; a French number in international form ("+33" or "0033"
// then nine digits) reads as the national one: "0" and the nine.
QString p4vCheckoutPhoneDigits(const QString &text);
// The digits in pairs from the left joined by single spaces (an odd count ends with one digit).
QString p4vCheckoutFormatPhone(const QString &text);
// Exactly ten digits.
bool p4vCheckoutValidPhone(const QString &text);

// ---- The customer form's first values

struct P4VCheckoutCustomerDraft {
    std::int64_t customerId = 0;
    QString firstName;
    QString lastName;
    QString adresse;
    QString complement;
    QString zip;
    QString city;
    QString pays;
    QString phone;
    QString note;
};

// Taken once from the order when the form opens; a prefill phone that is not blank replaces the
// order's.
P4VCheckoutCustomerDraft p4vCheckoutCustomerDraft(const Order &order, const QString &prefillPhone);

// The customer map handed to the form's save, with exactly its ten keys: client_id, prenom
// (trimmed), nom, phone (formatted), adresse, complement, zip, city, pays, note (as typed).
boost::json::object p4vCheckoutCustomerMap(const P4VCheckoutCustomerDraft &draft);

// The marketplace form's button: "Commande passée via Deliveroo" or "… Uber Eats".
QString p4vMarketplaceOrderButtonText(const QString &type);
