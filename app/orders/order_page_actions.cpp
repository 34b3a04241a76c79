// The order page's own actions: the kitchen button, the deletion of the order, the swipe
// removal of a line, a new order from the page, and the action bar's service mode, covers,
// table and customer. Each holds off a second start with its busy flag and, after every wait,
// stores nothing unless the page still shows the order it started with.
#include <exception>
#include <stdexcept>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/notice.h"
#include "core/readers.h"
#include "orders/checkout_frame.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_page_dialogs.h"
#include "orders/rules/order_merge.h"
#include "orders/rules/order_vocabulary.h"
#include "orders/rules/preparation_timing.h"
#include "orders/text_controller.h"

namespace {

// Used for the page's own check and for a 403 from the server, so both refusals read the same.
const QString kNoDeleteRight = QStringLiteral("Vous n'avez pas le droit de supprimer une commande");

// `_showCartPermissionNotice`.
void showCartPermissionNotice(QWidget *context)
{
    p4vShowNotice(context, kNoDeleteRight, P4VNoticeTone::danger);
}

// A free coroutine that takes the guarded pointer by value, so the pointer lives in its frame and
// outlasts the callback that started it.
QCoro::Task<> saveCoversFor(QPointer<OrderLayoutLabPage> page, std::int64_t orderId, int covers)
{
    if (!page)
        co_return;
    co_await page->saveCheckoutCovers(orderId, covers);
}

// The customer form's map sent for one order.
QCoro::Task<Order> saveOrderCustomer(std::shared_ptr<P4VMobileApiClient> client, std::int64_t orderId,
                                     boost::json::object customer)
{
    // Reads through a reference to the by-value parameter, which the coroutine frame keeps alive
    // across the wait.
    const auto text = [&customer](std::string_view key) { return p4vString(p4vMember(customer, key)); };
    const std::int64_t customerId = p4vInt(p4vMember(customer, "client_id"));
    // The nine texts are told apart by position alone; two swapped ones would still compile and
    // end up in the wrong fields.
    QCoro::Task<Order> saving = client->updateOrderCustomer(orderId, customerId, text("prenom"), text("nom"), text("phone"),
                                                            text("adresse"), text("complement"), text("zip"),
                                                            text("city"), text("pays"), text("note"));
    Order updated = co_await saving;
    co_return updated;
}

} // namespace

// ---- Kitchen --------------------------------------------------------------------------------------

QCoro::Task<> OrderLayoutLabPage::setOrderStatus()
{
    if (m_order.id < 1) {
        p4vShowNotice(this, QStringLiteral("Commande invalide: statut impossible."));
        co_return;
    }
    // A second press during a running request is ignored without a notice.
    if (m_busy.orderAction)
        co_return;
    setOrderActionBusy(true);
    // Members are used directly after a wait, so this guard has to be tested first each time; once
    // the page is gone, even m_order is out of reach.
    QPointer<OrderLayoutLabPage> self(this);
    const std::int64_t id = m_order.id;
    const std::shared_ptr<P4VMobileApiClient> client = m_inputs.client;
    const P4VPrintNoticeCallback onPrintNotice = printNoticeHandler();
    QString failure;
    try {
        if (!client)
            throw std::runtime_error("no client");
        // Every press asks for status 2, also for the rest of an order already in the kitchen.
        const Order answer = co_await client->updateOrderStatus(id, 2, onPrintNotice);
        if (!self)
            co_return;
        // When the page has moved on to another order, the answer is dropped without a notice, but
        // the busy flag is still cleared below.
        if (m_order.id == id) {
            // Takes the page's present copy as well as the answer, so it has to run before
            // adoptOrder overwrites m_order.
            const Order fixed = p4vEnsureFixedPreparationDuration(answer, m_order);
            adoptOrder(fixed);
            handOrderUpdated(fixed);
        }
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Mise à jour du statut impossible.");
    }
    if (!self)
        co_return;
    // An empty text means success or a dropped answer, and neither shows a notice here.
    if (!failure.isEmpty())
        p4vShowNotice(this, failure);
    setOrderActionBusy(false);
}

// ---- Deletion -------------------------------------------------------------------------------------

QCoro::Task<> OrderLayoutLabPage::deleteOrderCompletely()
{
    // The right first: a paid order without the right hears about the right.
    if (!m_inputs.canDeleteOrder) {
        showCartPermissionNotice(this);
        co_return;
    }
    // These cases end silently; a running line removal blocks the deletion as well, so the two
    // never overlap.
    if (m_order.id <= 0 || m_busy.orderAction || m_busy.cartMutation)
        co_return;
    if (m_order.paymentStatus != 0) {
        p4vShowNotice(this, QStringLiteral("Suppression impossible: commande payée."));
        co_return;
    }
    if (p4vIsMarketplaceType(m_order.type)) {
        p4vShowNotice(this, QStringLiteral("Impossible de supprimer une commande ") + p4vMarketplaceName(m_order.type) + u'.');
        co_return;
    }
    setOrderActionBusy(true);
    QPointer<OrderLayoutLabPage> self(this);
    const std::int64_t id = m_order.id;
    const std::shared_ptr<P4VMobileApiClient> client = m_inputs.client;
    QString failure;
    // Kept apart from the message, because a 403 is told with the page's own permission text
    // instead of the server's.
    bool refused = false;
    try {
        if (!client)
            throw std::runtime_error("no client");
        const boost::json::object answer = co_await client->deleteOrder(id);
        if (!self)
            co_return;
        QString message = p4vString(p4vMember(answer, "message"));
        if (message.isEmpty())
            message = QStringLiteral("Commande supprimée.");
        // Copied out of m_inputs before the call: the callback may close the page, and the
        // function would be destroyed with it while running.
        const auto onOrderDeleted = m_inputs.onOrderDeleted;
        if (onOrderDeleted)
            onOrderDeleted(id);
        // Closing the page is a natural answer to the deletion; then there is no notice to show
        // and no flag to clear.
        if (!self)
            co_return;
        p4vShowNotice(this, message);
    } catch (const P4VApiException &error) {
        refused = error.statusCode == 403;
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Suppression de la commande impossible.");
    }
    if (!self)
        co_return;
    // Reached when the local check allowed the deletion but the server did not, for instance after
    // the right was withdrawn while the page was open.
    if (refused)
        showCartPermissionNotice(this);
    else if (!failure.isEmpty())
        p4vShowNotice(this, failure);
    setOrderActionBusy(false);
}

// ---- Line removal ---------------------------------------------------------------------------------

QCoro::Task<bool> OrderLayoutLabPage::removeCartItem(int index)
{
    if (index < 0 || index >= m_cartItems.size())
        co_return false;
    if (p4vIsMarketplaceType(m_order.type)) {
        p4vShowNotice(this, QStringLiteral("Impossible de supprimer un produit d'une commande ")
                                + p4vMarketplaceName(m_order.type) + u'.');
        co_return false;
    }
    // A copy, since the cart can be replaced during the wait and the index would then point to
    // another line or past the end.
    const OrderLineItem line = m_cartItems[index];
    if (m_order.id < 1 || line.productId < 1) {
        p4vShowNotice(this, QString::fromUtf16(u"Suppression locale désactivée. Ouvre une commande réelle."));
        co_return false;
    }
    if (m_busy.cartMutation)
        co_return false;
    setCartMutationBusy(true);
    QPointer<OrderLayoutLabPage> self(this);
    const std::int64_t id = m_order.id;
    const std::shared_ptr<P4VMobileApiClient> client = m_inputs.client;
    const P4VPrintNoticeCallback onPrintNotice = printNoticeHandler();
    QString failure;
    try {
        if (!client)
            throw std::runtime_error("no client");
        // The server is told the product id, not the position in the cart.
        const Order answer = co_await client->deleteOrderItem(id, line.productId, onPrintNotice);
        if (!self)
            co_return false;
        if (m_order.id == id) {
            // The answer is merged into the page's copy as it stands after the wait, so changes
            // made meanwhile take part.
            const Order merged = p4vMergeOrderAfterItemMutation(m_order, answer);
            adoptOrder(merged);
            handOrderUpdated(merged);
            // Handing the order over may have closed the page. If not, the suggestions are asked
            // for again, as the cart has changed.
            if (self)
                loadOrderLoyalty();
        }
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Suppression impossible.");
    }
    if (!self)
        co_return false;
    if (!failure.isEmpty())
        p4vShowNotice(this, failure);
    setCartMutationBusy(false);
    // False after a success too: the line leaves the cart through the adopted order, not through
    // this result.
    co_return false;
}

QCoro::Task<bool> OrderLayoutLabPage::removeOrderDiscount(OrderDiscountLine line)
{
    const auto remove = p4vOrderPageDialogs().removeDiscount;
    if (!remove)
        co_return false;
    QPointer<OrderLayoutLabPage> self(this);
    try {
        // The page waits for the removal but sets no flag and stores nothing itself; applying the
        // result is up to the registered handler.
        co_await remove(*this, std::move(line));
    } catch (...) {
        // The discount's own failures are told by its part of the program.
    }
    co_return false;
}

// ---- New order ------------------------------------------------------------------------------------

QCoro::Task<> OrderLayoutLabPage::createNewOrderFromCartButton()
{
    // A running status change, deletion or line removal also holds this back, because a new order
    // replaces the one those work on.
    if (m_busy.creatingOrder || m_busy.orderAction || m_busy.cartMutation)
        co_return;
    const auto runCheckout = p4vOrderPageDialogs().runNewCheckout;
    if (!runCheckout)
        co_return;
    setCreatingOrder(true);
    QPointer<OrderLayoutLabPage> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_inputs.client;
    QString failure;
    try {
        // An empty order asks the checkout for a new one; openCheckoutMode passes the present
        // order to the same function to change it.
        const std::optional<Order> noOrder;
        const std::optional<Order> created = co_await runCheckout(this, client, noOrder);
        if (!self)
            co_return;
        // An empty result means no order was created; the page stays as it was and only the flag
        // is cleared.
        if (created) {
            // The new order serves as its own earlier copy, since the order on the page is a
            // different one.
            const Order fresh = p4vEnsureFixedPreparationDuration(*created, *created);
            // The payment selection, phone number and suggestions belong to the former order and
            // are cleared before the new one is adopted.
            m_selectedPaymentLineIds.clear();
            m_loyaltyPhoneController->setText(QString());
            m_loyaltySuggestions.clear();
            // A link still running for the former order no longer holds back the new one; its
            // answer is ignored because it names another order.
            m_loyaltyBusy = false;
            adoptOrder(fresh);
            m_selectedRayonId.reset();
            m_searchController->setText(QString());
            m_searchQuery.clear();
            handOrderUpdated(fresh);
            const auto onShowCreatedOrder = m_inputs.onShowCreatedOrder;
            if (onShowCreatedOrder)
                onShowCreatedOrder(fresh);
            // Showing the created order may replace this page, so nothing of it is touched before
            // this test.
            if (!self)
                co_return;
            p4vShowNotice(this, QStringLiteral("Commande ") + p4vOrderDisplayReference(fresh) + QStringLiteral(" créée."),
                          P4VNoticeTone::success);
            // Still inside the try, so the creating flag stays on until the refresh has ended.
            co_await refreshLabOrderFromApi();
        }
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Création de commande impossible.");
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        p4vShowNotice(this, failure, P4VNoticeTone::danger);
    setCreatingOrder(false);
}

// ---- Service mode ---------------------------------------------------------------------------------

QCoro::Task<> OrderLayoutLabPage::openCheckoutMode()
{
    // The dialog has a flag of its own, so a second tap while it is open does nothing.
    if (m_modeDialogOpen || isOrderModeLocked() || m_busy.orderAction || m_busy.cartMutation || m_order.id <= 0)
        co_return;
    const auto runCheckout = p4vOrderPageDialogs().runNewCheckout;
    if (!runCheckout)
        co_return;
    m_modeDialogOpen = true;
    QPointer<OrderLayoutLabPage> self(this);
    const std::int64_t id = m_order.id;
    const std::shared_ptr<P4VMobileApiClient> client = m_inputs.client;
    const std::optional<Order> existing = m_order;
    std::optional<Order> answer;
    // The failure is kept until the open flag is cleared, then passed on to the caller. Thrown at
    // once, it would leave the flag set and the mode could not be opened again.
    std::exception_ptr failure;
    try {
        answer = co_await runCheckout(this, client, existing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_modeDialogOpen = false;
    if (failure)
        std::rethrow_exception(failure);
    // No answer, or a page that now shows another order, changes nothing.
    if (answer && m_order.id == id) {
        const Order merged = p4vMergeOrderForRealtimeSync(m_order, *answer);
        adoptOrder(merged, true);
        handOrderUpdated(merged);
    }
}

// ---- Covers ---------------------------------------------------------------------------------------

QCoro::Task<> OrderLayoutLabPage::openCovers()
{
    const auto dialog = p4vOrderPageDialogs().coversDialog;
    if (!dialog)
        co_return;
    QPointer<OrderLayoutLabPage> self(this);
    const std::int64_t id = m_order.id;
    const std::optional<std::int64_t> count = m_order.coverCount;
    const QString reference = p4vOrderDisplayReference(m_order);
    // The dialog gets the guarded page and the order id of this moment, so a late save can neither
    // reach a closed page nor count for another order.
    std::function<QCoro::Task<>(int)> save = [self, id](int covers) { return saveCoversFor(self, id, covers); };
    try {
        co_await dialog(this, count, reference, save);
    } catch (...) {
        // The dialog reports what went wrong.
    }
}

QCoro::Task<> OrderLayoutLabPage::saveCheckoutCovers(std::int64_t orderId, int covers)
{
    QPointer<OrderLayoutLabPage> self(this);
    // An order without a server id skips the request, and the covers are stored in the page's copy
    // only.
    if (orderId > 0) {
        const std::shared_ptr<P4VMobileApiClient> client = m_inputs.client;
        // Thrown as an API exception, so the dialog receives it in the same form as a refusal by
        // the server.
        if (!client)
            throw P4VApiException(QStringLiteral("Session API absente."));
        // A failure goes to the dialog, which reports it; nothing is stored.
        co_await client->updateOrderCovers(orderId, covers);
    }
    if (!self || m_order.id != orderId)
        co_return;
    OrderChanges changes;
    // Only the fields set here change in the copy; the rest of the order is carried over.
    changes.coverCount = covers;
    m_order = m_order.copyWith(changes);
    // Tells a running loyalty load that its order is out of date. If it began at revision 4 and
    // finds 5, it applies only its suggestions and does not bring the old covers back.
    ++m_orderRevision;
    requestRedraw();
    handOrderUpdated(m_order);
}

// ---- Table ----------------------------------------------------------------------------------------

QCoro::Task<> OrderLayoutLabPage::openOrderTablePlanModal()
{
    // Only the mode whose normalised key is "sp" has a table to assign; the others end silently.
    if (m_order.id <= 0 || p4vNormalizeModeKey(m_modeKey) != u"sp")
        co_return;
    const auto dialog = p4vOrderPageDialogs().tablePlanAssignDialog;
    if (!dialog)
        co_return;
    QPointer<OrderLayoutLabPage> self(this);
    const std::int64_t id = m_order.id;
    const std::shared_ptr<P4VMobileApiClient> client = m_inputs.client;
    // Holds copies of the dialog function, the client and the id, so it does not depend on the
    // page when it is run.
    const P4VDialogBuilder builder = [dialog, client, id] { return dialog(client, id); };
    const std::optional<QString> table = co_await p4vShowCheckoutFullscreenAs<QString>(this, builder);
    // No value means the plan was closed without a choice, so the present table stays.
    if (!self || !table)
        co_return;
    // The id from before the dialog goes along, so a table picked for one order is not put on
    // another shown since.
    co_await applyAssignedCheckoutTable(id, *table);
}

QCoro::Task<> OrderLayoutLabPage::applyAssignedCheckoutTable(std::int64_t orderId, QString tableNumber)
{
    if (m_order.id != orderId)
        co_return;
    QPointer<OrderLayoutLabPage> self(this);
    OrderChanges changes;
    changes.tableNumber = tableNumber;
    // The table is set in the local copy first, so it shows at once while the refresh below is
    // still waiting.
    m_order = m_order.copyWith(changes);
    // As with the covers, a loyalty load already running must not put the older order back.
    ++m_orderRevision;
    requestRedraw();
    handOrderUpdated(m_order);
    if (!self)
        co_return;
    co_await refreshLabOrderFromApi();
    if (!self)
        co_return;
    p4vShowNotice(this, QString::fromUtf16(u"Table assignée."));
}

// ---- Customer -------------------------------------------------------------------------------------

QCoro::Task<> OrderLayoutLabPage::openClientModal(bool fullscreen, QString prefillPhone)
{
    if (m_order.id <= 0) {
        p4vShowNotice(this, QStringLiteral("API indisponible pour ce client."));
        co_return;
    }
    const auto form = p4vOrderPageDialogs().customerForm;
    if (!form)
        co_return;
    QPointer<OrderLayoutLabPage> self(this);
    const std::int64_t id = m_order.id;
    const std::shared_ptr<P4VMobileApiClient> client = m_inputs.client;
    // Does not hold the page, so a save already started can finish after the page has closed; only
    // onSaved needs it.
    std::function<QCoro::Task<Order>(boost::json::object)> save = [client, id](boost::json::object customer) {
        return saveOrderCustomer(client, id, std::move(customer));
    };
    std::function<void(const Order &)> onSaved = [self, id, client](const Order &updated) {
        // The form may report long after it was opened, so the page and its order are checked at
        // that moment.
        if (!self || self->m_order.id != id)
            return;
        // The answer may leave parts out (its lines among them): the page's copy fills them, and
        // the shell gets that same completed copy, or its next live copy would empty the cart.
        const Order completed = updated.withFallbackDataFrom(self->m_order);
        self->adoptOrder(completed);
        self->handOrderUpdated(completed);
        // Handing the order over may have closed the page, and both the load and the notices below
        // need it.
        if (!self)
            return;
        self->loadOrderLoyalty();
        // The delivery quote speaks for the order it was made with, and for no other.
        const P4VCreatedOrderQuote quote = client ? client->lastCreatedOrderQuote() : P4VCreatedOrderQuote();
        // A quote made for order 41 is not shown while 42 is saved; the message is then empty and
        // the plain confirmation follows.
        const QString message = quote.orderId == id ? p4vString(p4vMember(quote.quote, "message")) : QString();
        if (!message.isEmpty())
            p4vShowNotice(self, message,
                          p4vBool(p4vMember(quote.quote, "ok")) ? P4VNoticeTone::success : P4VNoticeTone::warning);
        else
            p4vShowNotice(self, QStringLiteral("Client mis à jour"));
    };
    try {
        // Waits until the form is done, which is what lets the loyalty connection load its data
        // again afterwards.
        co_await form(this, client, fullscreen, m_order, save, prefillPhone, onSaved);
    } catch (...) {
        // The form reports its own failures.
    }
}
