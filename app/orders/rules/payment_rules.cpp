/*
 * Works out what a payment is worth and what an order looks like after it. The amount due is the
 * base the dialogs start from, and a typed partial amount is held within that base. For a payment
 * of ticked lines, p4vPayableSelection narrows the ticks to payable products, and
 * p4vApplySelectedCartPayment later folds the server's reply into a changed copy of the order. No
 * order is modified in place.
 */
#include "orders/rules/payment_rules.h"

#include <algorithm>
#include <cmath>

#include <QSet>

#include "core/readers.h"
#include "orders/rules/order_page_rules.h"

const QList<P4VPaymentMethod> &p4vPaymentMethods()
{
    static const QList<P4VPaymentMethod> methods{
        {QStringLiteral("card"), QStringLiteral("Carte (CB)"), 0xE023},
        {QStringLiteral("cash"), QString::fromUtf16(u"Espèces"), 0xE04C},
        {QStringLiteral("cheque_vacance"), QString::fromUtf16(u"Chèque-vacances"), 0xE076},
        {QStringLiteral("ticket_restaurant"), QStringLiteral("Ticket-restaurant"), 0xE06C},
        {QStringLiteral("virement"), QStringLiteral("Virement"), 0xE00E},
        {QStringLiteral("paypal"), QStringLiteral("PayPal"), 0xE00C},
    };
    return methods;
}

QString p4vLocalPaymentMethodLabel(const QString &method)
{
    if (method == u"cash")
        return QString::fromUtf16(u"Espèces");
    if (method == u"cheque_vacance")
        return QString::fromUtf16(u"Chèque vacances");
    if (method == u"ticket_restaurant")
        return QStringLiteral("Ticket-restaurant");
    if (method == u"virement")
        return QStringLiteral("Virement");
    if (method == u"paypal")
        return QStringLiteral("PayPal");
    // "card" and an unknown key both end here.
    return QStringLiteral("CB");
}

double p4vTypedAmount(const QString &text)
{
    const double value = p4vDoubleFromText(text.trimmed(), 0.0);
    // A number that reads as infinite or NaN becomes 0, so it can't spread through the clamps and
    // subtractions that follow.
    return std::isfinite(value) ? value : 0.0;
}

double p4vPaymentAmountDue(const Order &order, const QList<OrderLineItem> &items)
{
    const double total = p4vOrderPageTotals(order, items).orderTotal;
    // Both max calls matter: a negative net paid counts as 0 and can't raise the due amount, and
    // an overpaid order is due 0. A total of 40 with 15 paid gives 25; with 45 paid it gives 0.
    return std::max(total - std::max(p4vOrderNetPaid(order), 0.0), 0.0);
}

double p4vChosenAmount(bool partial, const QString &typed, double base)
{
    if (!partial)
        return base;
    // The upper bound is raised to at least 0 because std::clamp needs its low bound not to exceed
    // the high one. With a base of 30, "45" gives 30 and "-5" gives 0.
    return std::clamp(p4vTypedAmount(typed), 0.0, std::max(base, 0.0));
}

double p4vCashChange(double given, double amount)
{
    // 50 given for 32.50 returns 17.50; 20 given for 32.50 returns 0, not a negative change.
    return std::clamp(given - amount, 0.0, 999999.0);
}

QList<std::int64_t> p4vPayableSelection(const Order &order, const QList<OrderLineItem> &items,
                                        const QSet<std::int64_t> &selected)
{
    QList<std::int64_t> ids;
    // Walking the cart instead of the set gives a stable order, and ticked ids that are no longer
    // in the cart drop out.
    for (const OrderLineItem &line : items)
        if (selected.contains(line.productId) && p4vCanSelectPaymentItem(order, line) && !ids.contains(line.productId))
            ids.append(line.productId);
    return ids;
}

Order p4vApplySelectedCartPayment(const Order &order, const boost::json::object &reply,
                                  const QList<std::int64_t> &paidLineIds, const QString &method, double amount)
{
    const std::int64_t paymentId = p4vInt(p4vMember(reply, "payment_id"));
    if (paymentId <= 0)
        return order;
    // Applying the same reply twice must not add the payment a second time.
    for (const OrderPaymentLine &line : order.paymentLines)
        if (line.id == paymentId)
            return order;
    OrderChanges changes;
    // Status 1 is kept once reached; otherwise the reply's is_full decides between 1 and 2.
    changes.paymentStatus = (order.paymentStatus == 1 || p4vBool(p4vMember(reply, "is_full"))) ? 1 : 2;
    // The ids paid earlier stay in front, and new ones are added without duplicates.
    QList<std::int64_t> paid = order.paidProductIds.value_or(QList<std::int64_t>());
    for (std::int64_t id : paidLineIds)
        if (!paid.contains(id))
            paid.append(id);
    changes.paidProductIds = paid;
    QList<OrderPaymentLine> lines = order.paymentLines;
    OrderPaymentLine local;
    local.id = paymentId;
    local.label = QStringLiteral("Paiement ") + p4vLocalPaymentMethodLabel(method);
    local.amount = amount;
    local.isRefund = false;
    lines.append(local);
    changes.paymentLines = lines;
    return order.copyWith(changes);
}
