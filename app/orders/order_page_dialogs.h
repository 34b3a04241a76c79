#pragma once
// The dialogs and blocks that other parts of the program put on the order page: the catalogue,
// the line editor and the custom article, the checkout wizard with its covers dialog and
// customer form, payments, refunds, prints, the history and the merge, the loyalty block and
// its dialog, and the table choice. Each is set once by its area's registration; an unset one
// leaves its action without effect (its button does nothing).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <boost/json/object.hpp>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "api/order.h"

class OrderLayoutLabPage;
class P4VMobileApiClient;
class QWidget;

struct P4VOrderPageDialogs {
    // ---- Built once per page, then following OrderLayoutLabPage::stateChanged
    // The catalogue beside (or above) the order panel; the page gives it its size.
    std::function<QWidget *(OrderLayoutLabPage &page)> cataloguePanel;
    // The loyalty block under the cart.
    std::function<QWidget *(OrderLayoutLabPage &page)> loyaltyCartBlock;

    // ---- Cart lines
    // The line editor of the line at this position of the page's lines (a double tap on a row).
    std::function<QCoro::Task<>(OrderLayoutLabPage &page, int index)> editLine;
    // The custom article dialog (the cart header's plus button).
    std::function<QCoro::Task<>(OrderLayoutLabPage &page)> customItem;

    // ---- Checkout
    // The new-order wizard; with an order, its service-mode change. The created or changed
    // order, none when left.
    std::function<QCoro::Task<std::optional<Order>>(QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                                    std::optional<Order> existingOrder)>
        runNewCheckout;
    // The covers dialog: the count shown first (none: no count yet), the order's reference, and
    // the save the dialog awaits with the chosen count (its failure is the dialog's to report).
    std::function<QCoro::Task<>(QWidget *context, std::optional<std::int64_t> coverCount, QString reference,
                                std::function<QCoro::Task<>(int count)> save)>
        coversDialog;
    // The customer form of an order. save sends the form's customer map (client_id, prenom, nom,
    // phone, adresse, complement, zip, city, pays, note) and answers the updated order; onSaved
    // gets that order. Completes when the form closes.
    std::function<QCoro::Task<>(QWidget *context, std::shared_ptr<P4VMobileApiClient> client, bool fullscreen,
                                Order order, std::function<QCoro::Task<Order>(boost::json::object customer)> save,
                                QString prefillPhone, std::function<void(const Order &updated)> onSaved)>
        customerForm;

    // ---- Payments, prints, history, merge
    std::function<QCoro::Task<>(OrderLayoutLabPage &page)> payment;
    // The receipt of one payment line.
    std::function<QCoro::Task<>(OrderLayoutLabPage &page, std::int64_t paymentId)> printPayment;
    // The print action: its dialog, then the print chosen there.
    std::function<QCoro::Task<>(OrderLayoutLabPage &page)> print;
    std::function<QCoro::Task<>(OrderLayoutLabPage &page)> refund;
    std::function<QCoro::Task<>(OrderLayoutLabPage &page)> timeline;
    std::function<QCoro::Task<>(OrderLayoutLabPage &page)> merge;

    // ---- Loyalty and discounts
    // The order's loyalty data (the page asks at start, on a change of order and after a reload,
    // a line removal or a customer save; it never waits for it).
    std::function<QCoro::Task<>(OrderLayoutLabPage &page)> loadLoyalty;
    // The "Remise" action's dialog.
    std::function<QCoro::Task<>(OrderLayoutLabPage &page)> discount;
    // The swipe on a discount row; answers whether the row may leave by itself (never: the
    // order that comes back decides).
    std::function<QCoro::Task<bool>(OrderLayoutLabPage &page, OrderDiscountLine line)> removeDiscount;

    // ---- Table plan
    // The table choice for an order ("Choix de la table"), shown full screen: it assigns the
    // table itself and closes its route with the table number (a QString), or without a value
    // when left.
    std::function<QWidget *(std::shared_ptr<P4VMobileApiClient> client, std::int64_t orderId)> tablePlanAssignDialog;
};

// The program's one set; areas fill their members from their registration function.
P4VOrderPageDialogs &p4vOrderPageDialogs();

// Runs one of the page's dialogs on its own copy of the function, for as long as the dialog
// needs; nothing when it is unset or the page is gone. A failure the dialog lets through ends
// here: the dialog reports its own.
template <typename Page, typename... Args>
QCoro::Task<> p4vRunPageDialog(std::function<QCoro::Task<>(Page &, Args...)> dialog, QPointer<Page> page, Args... args)
{
    if (!dialog || !page)
        co_return;
    try {
        co_await dialog(*page, args...);
    } catch (...) {
    }
}
