// The new-order flows in the program: the shell's header action (wizard or ticket photo) and the
// order page's wizard, covers dialog and customer form.
#include <QPointer>

#include "desktop/desktop_photo_picker.h"
#include "orders/checkout_customer_form.h"
#include "orders/checkout_wizard.h"
#include "orders/order_page_dialogs.h"
#include "orders/ticket_scan.h"
#include "shell/home_shell.h"

namespace {

// Both arguments are taken by value so that they live in the coroutine's frame across the await;
// the QPointer turns null if the shell is destroyed meanwhile.
QCoro::Task<std::optional<Order>> newCheckoutFromShell(QPointer<HomeShell> shell, QString serviceTime)
{
    if (!shell)
        co_return std::nullopt;
    // This copy of the shared pointer keeps the client alive for the whole flow, even if the shell
    // goes first.
    const std::shared_ptr<P4VMobileApiClient> client = shell->sharedClient();
    // An empty order makes the wizard create a new one; a filled one would make it change that
    // order's mode.
    const std::optional<Order> noOrder;
    std::optional<Order> order = co_await p4vRunNewCheckout(shell, client, noOrder, serviceTime);
    co_return order;
}

QCoro::Task<std::optional<Order>> ticketScanFromShell(QPointer<HomeShell> shell)
{
    if (!shell)
        co_return std::nullopt;
    const std::shared_ptr<P4VMobileApiClient> client = shell->sharedClient();
    // The host's registry outlives every shell.
    const p4v::engine::PluginRegistry *plugins = &shell->plugins();
    // Captures the registry pointer, not the shell, so the picker stays usable for as long as the
    // scan holds it. The source is fixed to the camera, while quality and width are left to the
    // scan.
    const P4VTicketPhotoSource pick = [plugins](QWidget *context, int quality, std::optional<double> maxWidth) {
        return p4vPickPhoto(context, *plugins, P4VImageSource::camera, quality, maxWidth);
    };
    std::optional<Order> order = co_await p4vRunDashboardTicketScan(shell, client, pick);
    co_return order;
}

} // namespace

// Fills the function slots through which the shell and the order page reach these flows. Until it
// runs, the slots keep whatever they held before.
void p4vRegisterCheckout()
{
    HomeShell::updateFrameHooks([](P4VShellFrameHooks &hooks) {
        hooks.runNewCheckout = [](HomeShell &shell, QString serviceTime) {
            return newCheckoutFromShell(QPointer<HomeShell>(&shell), std::move(serviceTime));
        };
        hooks.runDashboardTicketScan = [](HomeShell &shell) { return ticketScanFromShell(QPointer<HomeShell>(&shell)); };
    });
    P4VOrderPageDialogs &dialogs = p4vOrderPageDialogs();
    // Calls the overload without a service time, which supplies its own default; the shell's hook
    // above passes the time it was given.
    dialogs.runNewCheckout = [](QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                std::optional<Order> existingOrder) {
        return p4vRunNewCheckout(context, std::move(client), std::move(existingOrder));
    };
    dialogs.coversDialog = [](QWidget *context, std::optional<std::int64_t> coverCount, QString reference,
                              std::function<QCoro::Task<>(int)> save) {
        return p4vShowOrderCoversDialog(context, coverCount, std::move(reference), std::move(save));
    };
    // Forwards the arguments unchanged, moving the strings, order and callbacks because this
    // wrapper has no further use for them.
    dialogs.customerForm = [](QWidget *context, std::shared_ptr<P4VMobileApiClient> client, bool fullscreen, Order order,
                              std::function<QCoro::Task<Order>(boost::json::object)> save, QString prefillPhone,
                              std::function<void(const Order &)> onSaved) {
        return p4vShowCheckoutCustomerForm(context, std::move(client), fullscreen, std::move(order), std::move(save),
                                           std::move(prefillPhone), std::move(onSaved));
    };
}
