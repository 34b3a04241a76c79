#include "orders/orders_registration.h"

#include "orders/order_display_widgets.h"
#include "orders/orders_tab.h"
#include "orders/rules/order_vocabulary.h"
#include "shell/home_shell.h"

void p4vRegisterOrdersPages()
{
    HomeShell::registerPage(1, [](int, HomeShell &shell) -> QWidget * { return OrdersTab::forShell(shell); });
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.orderDisplayReference = [](const Order &order) { return p4vOrderDisplayReference(order); };
        hooks.orderPageReference = [](const Order &order) { return p4vOrderPageReference(order); };
        hooks.orderStatusBadge = [](const Order &order, int sizeOffset) -> QWidget * {
            return new OrderStatusBadge(order.statusCode, order.type, false, std::nullopt, sizeOffset);
        };
    });
}
