#pragma once
// Payments and refunds without widgets: the six methods, the amounts the two dialogs take, the
// change of a cash payment and the local copy of an order after a payment of ticked lines.

#include <cstdint>

#include <boost/json/object.hpp>
#include <QList>
#include <QSet>
#include <QString>

#include "api/order.h"

struct P4VPaymentMethod {
    QString key;
    QString label;
    char32_t icon = 0;
};
// card, cash, cheque_vacance, ticket_restaurant, virement, paypal.
const QList<P4VPaymentMethod> &p4vPaymentMethods();
// The label of the local payment line of a method: "Espèces", "Chèque vacances", … "CB".
QString p4vLocalPaymentMethodLabel(const QString &method);

// A typed amount: "," read as ".", anything unparsable is 0.
double p4vTypedAmount(const QString &text);
// The order total on the page's lines less what is paid (never below 0).
double p4vPaymentAmountDue(const Order &order, const QList<OrderLineItem> &items);
// "full": the base; "partial": the typed amount clamped to [0, base].
double p4vChosenAmount(bool partial, const QString &typed, double base);
// Given less amount, clamped to [0, 999999].
double p4vCashChange(double given, double amount);

// The cart lines that may be paid alone, in cart order, once each, among the ticked ids.
QList<std::int64_t> p4vPayableSelection(const Order &order, const QList<OrderLineItem> &items,
                                        const QSet<std::int64_t> &selected);

// The order after a payment of ticked lines: a new payment line, the lines marked paid and the
// payment status; unchanged when the reply's payment id is 0 or already known.
Order p4vApplySelectedCartPayment(const Order &order, const boost::json::object &reply,
                                  const QList<std::int64_t> &paidLineIds, const QString &method, double amount);
