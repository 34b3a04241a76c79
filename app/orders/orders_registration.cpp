/*
 * Connects the orders code to the shell by filling its registries: two page factories, the hooks
 * the shell frame uses to describe an order, and the dialogs the order page opens. Nothing is
 * shown here; the stored functions run later, when a page, badge or dialog is asked for. Three
 * further registration calls at the end add the checkout, catalogue and loyalty parts.
 */
#include "orders/orders_registration.h"

#include "orders/checkout_wizard.h"
#include "orders/order_catalogue_actions.h"
#include "orders/order_display_widgets.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_loyalty.h"
#include "orders/order_page_dialogs.h"
#include "orders/orders_tab.h"
#include "orders/order_history_dialogs.h"
#include "orders/order_print_dialog.h"
#include "orders/payment_dialog.h"
#include "orders/rules/order_vocabulary.h"
#include "shell/home_shell.h"
#include "tableplan/table_assign_dialog.h"

void p4vRegisterOrdersPages()
{
    HomeShell::registerPage(1, [](int, HomeShell &shell) -> QWidget * { return OrdersTab::forShell(shell); });
    HomeShell::registerPage(4, [](int, HomeShell &shell) -> QWidget * { return OrderLayoutLabPage::forShell(shell); });
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.orderDisplayReference = [](const Order &order) { return p4vOrderDisplayReference(order); };
        hooks.orderPageReference = [](const Order &order) { return p4vOrderPageReference(order); };
        hooks.orderStatusBadge = [](const Order &order, int sizeOffset) -> QWidget * {
            // The badge is made without a parent, so the code that asks for it has to take it
            // over.
            return new OrderStatusBadge(order.statusCode, order.type, false, std::nullopt, sizeOffset);
        };
    });
    // The order page's table choice: the table plan's dialog, which assigns the table itself.
    p4vOrderPageDialogs().tablePlanAssignDialog = [](std::shared_ptr<P4VMobileApiClient> client, std::int64_t orderId) {
        return new OrderTablePlanAssignDialog(std::move(client), orderId, P4VTableAssignCallback());
    };
    // The same shared object that received tablePlanAssignDialog above; each assignment here fills
    // another of its entries.
    P4VOrderPageDialogs &dialogs = p4vOrderPageDialogs();
    dialogs.payment = [](OrderLayoutLabPage &page) { return p4vOpenPaymentModal(page); };
    dialogs.refund = [](OrderLayoutLabPage &page) { return p4vOpenRefundModal(page); };
    dialogs.print = [](OrderLayoutLabPage &page) { return p4vOpenOrderPrint(page); };
    dialogs.printPayment = [](OrderLayoutLabPage &page, std::int64_t paymentId) {
        // Printing one payment goes through the general print function: the billing stays empty
        // and the payment id is wrapped in an optional to mark it as given.
        const std::optional<boost::json::object> noBilling;
        const std::optional<std::int64_t> payment = paymentId;
        return p4vPrintActiveOrder(page, noBilling, payment, false);
    };
    dialogs.timeline = [](OrderLayoutLabPage &page) { return p4vOpenTimelineModal(page); };
    dialogs.merge = [](OrderLayoutLabPage &page) { return p4vMergeActiveOrder(page); };
    p4vRegisterCheckout();
    p4vRegisterOrderCatalogueDialogs();
    p4vRegisterOrderLoyalty();
}
