/*
 * Runs the add, edit and custom article flows as coroutines that check the page and its order,
 * raise the page's cart-mutation flag, await the server and pass the answer to
 * adoptItemMutation(). The flag goes up before the request is awaited and comes down after it, so
 * a change started in between finds it set and is refused. The page is held in a QPointer and
 * tested again after an await, because it can be destroyed while a dialog or request is pending.
 * Custom article saves report failure by throwing to their dialog; the other changes show a notice
 * on the page.
 */
#include "orders/order_catalogue_actions.h"

#include <stdexcept>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "api/preparation_zone.h"
#include "core/notice.h"
#include "orders/catalogue_panel.h"
#include "orders/custom_item_dialog.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_line_editor.h"
#include "orders/order_page_dialogs.h"
#include "orders/product_options_dialog.h"
#include "orders/rules/order_merge.h"
#include "orders/rules/order_page_rules.h"
#include "orders/rules/order_vocabulary.h"

namespace {

void notice(OrderLayoutLabPage &page, const QString &text)
{
    p4vShowNoticeFromSnackBar(&page, P4VSnackBar{text, {}});
}

// Builds the refusal that both the tap and the add show, so the wording stays the same whichever
// check catches the marketplace order.
QString marketplaceRefusal(const Order &order)
{
    return QStringLiteral("Impossible d'ajouter un produit d'une commande ") + p4vMarketplaceName(order.type) + u'.';
}

// The answer of a line change on the page: merged, shown, handed to the shell, loyalty again.
void adoptItemMutation(OrderLayoutLabPage &page, const Order &answer)
{
    // handOrderUpdated() runs code outside this function, so the guard is tested before the
    // loyalty reload in case the page did not survive it. The merged order is a local copy for the
    // same reason: it stays valid whatever adoptOrder() does to the page's own order.
    QPointer<OrderLayoutLabPage> self(&page);
    const Order merged = p4vMergeOrderAfterItemMutation(page.order(), answer);
    page.adoptOrder(merged);
    page.handOrderUpdated(merged);
    if (self)
        self->loadOrderLoyalty();
}

// The custom article dialog's save on the page: refused once the order changed or another change
// runs; the failure goes back to the dialog.
QCoro::Task<> saveCustomItem(QPointer<OrderLayoutLabPage> page, std::int64_t orderId, std::optional<std::int64_t> lineId,
                             std::shared_ptr<P4VMobileApiClient> client, QString name, QString price, QString vat,
                             int quantity, QString note, QList<std::int64_t> zoneIds)
{
    // orderId was taken when the dialog opened. If the page shows order 12 by now and the dialog
    // was opened on order 11, the save is refused instead of changing an order the user no longer
    // sees.
    if (!page || page->order().id != orderId || !p4vCanEditCartItem(page->order()))
        throw P4VApiException(QStringLiteral("Cette commande ne peut plus être modifiée."));
    if (page->cartMutationBusy() || page->orderActionBusy())
        throw P4VApiException(QString::fromUtf16(u"Une modification est déjà en cours."));
    if (!client)
        throw std::runtime_error("no client");
    // No await comes between the busy test above and this line, so two saves on the same thread
    // cannot both get past the test.
    page->setCartMutationBusy(true);
    const P4VPrintNoticeCallback onPrintNotice = page->printNoticeHandler();
    // The exception is kept, not thrown on at once, so that the busy flag is lowered on the
    // failure path too. Leaving the function from the catch block would keep the page locked
    // against further cart changes.
    std::exception_ptr failure;
    try {
        Order answer;
        if (lineId) {
            // A custom line keeps no options: option_ids goes empty, not preserve_options.
            const QList<std::int64_t> noOptions;
            // An optional holding an empty list differs from an empty optional: the first clears
            // the line's options, the second asks the server to keep them.
            const std::optional<QList<std::int64_t>> sentOptions = noOptions;
            answer = co_await client->updateOrderItem(orderId, *lineId, quantity, note, sentOptions);
        } else {
            answer = co_await client->addCustomOrderItem(orderId, name, price, vat, quantity, zoneIds, onPrintNotice);
        }
        // The page moved to another order meanwhile: the answer is dropped.
        if (page && page->order().id == orderId)
            adoptItemMutation(*page, answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (page)
        page->setCartMutationBusy(false);
    // Thrown after the flag is down, so the dialog that awaits this task can show the message and
    // let the user save again straight away.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

QCoro::Task<> p4vOnTapProduct(QPointer<OrderLayoutLabPage> page, CatalogProduct product)
{
    if (!page)
        co_return;
    // Refused before the options dialog opens, so the user does not pick options for a product
    // that cannot be added.
    if (p4vIsMarketplaceType(page->order().type)) {
        notice(*page, marketplaceRefusal(page->order()));
        co_return;
    }
    // hasOptions alone is not enough: a product whose groups are not offered on adding goes
    // straight to the add below with quantity 1, no options and an empty note.
    if (product.hasOptions && !product.additionOptionGroups().isEmpty()) {
        QCoro::Task<std::optional<P4VProductSelectionResult>> dialog = p4vShowProductOptionsDialog(page, product, false);
        const std::optional<P4VProductSelectionResult> result = co_await dialog;
        // The page may be gone once the dialog ends, and an empty result means that nothing was
        // chosen; both end the tap without a request.
        if (!page || !result)
            co_return;
        co_await p4vAddProductToOrder(page, product, int(result->quantity), result->optionIds, result->note);
        co_return;
    }
    co_await p4vAddProductToOrder(page, product, 1, QList<std::int64_t>(), QString());
}

QCoro::Task<> p4vAddProductToOrder(QPointer<OrderLayoutLabPage> page, CatalogProduct product, int quantity,
                                   QList<std::int64_t> optionIds, QString note)
{
    if (!page)
        co_return;
    // This reference points into the page, so it is read before the await and not after it. The id
    // needed for the request is copied into orderId.
    const Order &order = page->order();
    // Tested again here because the page may have taken another order while the options dialog was
    // open, and because callers can reach this function without a tap.
    if (p4vIsMarketplaceType(order.type)) {
        notice(*page, marketplaceRefusal(order));
        co_return;
    }
    // Real orders have ids from 1 up; with 0 there is nothing on the server to add to, so the user
    // is told to open an order.
    if (order.id < 1) {
        notice(*page, QString::fromUtf16(u"Aucune commande réelle sélectionnée. Ouvre une commande depuis \"Commandes\"."));
        co_return;
    }
    // A second tap during a running change is dropped without a notice.
    if (page->cartMutationBusy())
        co_return;
    page->setCartMutationBusy(true);
    const std::int64_t orderId = order.id;
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    const P4VPrintNoticeCallback onPrintNotice = page->printNoticeHandler();
    // Stays empty unless one of the catch blocks fills it, and is shown once the page is known to
    // be alive.
    QString failure;
    try {
        if (!client)
            throw std::runtime_error("no client");
        const Order answer = co_await client->addOrderItem(orderId, product.id, quantity, optionIds, note, onPrintNotice);
        if (!page)
            co_return;
        adoptItemMutation(*page, answer);
    } catch (const P4VApiException &error) {
        // An API error carries its own message for the user; any other exception, the missing
        // client included, gets the general text below.
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Ajout produit impossible.");
    }
    if (!page)
        co_return;
    if (!failure.isEmpty())
        notice(*page, failure);
    page->setCartMutationBusy(false);
}

QCoro::Task<> p4vAddSuggestionProduct(QPointer<OrderLayoutLabPage> page, CatalogProduct product)
{
    // The reload after this await does not depend on the outcome: it also runs when the tap was
    // refused or the options dialog was cancelled.
    co_await p4vOnTapProduct(page, product);
    if (page)
        page->loadOrderLoyalty();
}

QCoro::Task<bool> p4vUpdateCartItem(QPointer<OrderLayoutLabPage> page, int index, QString note,
                                    std::optional<QList<std::int64_t>> optionIds, int quantity)
{
    // The index comes from the caller and the cart may have shrunk since. With three lines, 0 to 2
    // pass and 3 returns false.
    if (!page || index < 0 || index >= page->cartItems().size())
        co_return false;
    // A copy, because the cart items belong to the page and may be replaced while the request is
    // awaited.
    const OrderLineItem line = page->cartItems()[index];
    const std::int64_t orderId = page->order().id;
    // productId is what goes to updateOrderItem() as the line's id, so a value below 1 means that
    // the server has no such line to change.
    if (orderId < 1 || line.productId < 1) {
        notice(*page, QStringLiteral("Ligne non synchronisée: modification impossible."));
        co_return false;
    }
    if (page->cartMutationBusy() || page->orderActionBusy())
        co_return false;
    page->setCartMutationBusy(true);
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    // A loyalty reward stays at one unit whatever the editor asks for: a requested 4 is sent as 1.
    const int sentQuantity = line.isLoyaltyReward ? 1 : quantity;
    // A named local: a braced argument inside co_await is destroyed twice by g++ 12.
    const std::optional<QList<std::int64_t>> sentOptions = optionIds;
    QString failure;
    try {
        if (!client)
            throw std::runtime_error("no client");
        const Order answer = co_await client->updateOrderItem(orderId, line.productId, sentQuantity, note, sentOptions);
        if (!page)
            co_return false;
        adoptItemMutation(*page, answer);
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Modification impossible.");
    }
    if (!page)
        co_return false;
    if (!failure.isEmpty())
        notice(*page, failure);
    page->setCartMutationBusy(false);
    co_return failure.isEmpty();
}

QCoro::Task<> p4vOpenEditLineModal(QPointer<OrderLayoutLabPage> page, int index)
{
    // A bad index or an order closed to edits ends the double tap silently, before any dialog is
    // built.
    if (!page || !p4vCanEditCartItem(page->order()) || index < 0 || index >= page->cartItems().size())
        co_return;
    const std::int64_t orderId = page->order().id;
    const OrderLineItem line = page->cartItems()[index];
    if (line.isCustom) {
        co_await p4vOpenCustomItemModal(page, line);
        co_return;
    }
    OrderLineEditorDialog::StillEditable stillEditable = [page, orderId, index, lineId = line.productId] {
        return page && page->order().id == orderId && index >= 0 && index < page->cartItems().size()
            && page->cartItems()[index].productId == lineId && p4vCanEditCartItem(page->order());
    };
    // Hands on the task of p4vUpdateCartItem() without being a coroutine itself, so the running
    // save does not depend on the captures of this lambda.
    OrderLineEditorDialog::Save save = [page, index](int quantity, QString note,
                                                     std::optional<QList<std::int64_t>> optionIds) -> QCoro::Task<bool> {
        return p4vUpdateCartItem(page, index, std::move(note), std::move(optionIds), quantity);
    };
    co_await p4vShowCatalogOrderLineEditor(std::move(stillEditable), page->order().catalogProducts, page, line,
                                           std::move(save));
}

QCoro::Task<> p4vOpenCustomItemModal(QPointer<OrderLayoutLabPage> page, std::optional<OrderLineItem> item)
{
    if (!page || page->order().id < 1 || !p4vCanEditCartItem(page->order()))
        co_return;
    const std::int64_t orderId = page->order().id;
    // The callbacks below hold shared copies of the client, so a pending request keeps it alive
    // even if the page goes away.
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    // The plain list request of the establishment's zones.
    CustomCartItemDialog::ZonesLoader zones = [client]() -> QCoro::Task<QList<PreparationZone>> {
        if (!client)
            throw std::runtime_error("no client");
        return client->preparationZones();
    };
    // Decides between the two requests in saveCustomItem(): an id updates that line, none adds a
    // new one. It has to be read before item is moved into the dialog call below.
    const std::optional<std::int64_t> lineId = item ? std::optional<std::int64_t>(item->productId) : std::nullopt;
    CustomCartItemDialog::Save save = [page, orderId, lineId, client](QString name, QString price, QString vat, int quantity,
                                                                      QString note, QList<std::int64_t> zoneIds) {
        return saveCustomItem(page, orderId, lineId, client, std::move(name), std::move(price), std::move(vat), quantity,
                              std::move(note), std::move(zoneIds));
    };
    co_await p4vShowCustomCartItemDialog(page, std::move(item), std::move(zones), std::move(save));
}

void p4vRegisterOrderCatalogueDialogs()
{
    // Fills the table through which the order page reaches these flows. The two dialog entries
    // wrap the page reference in a QPointer at once, because the coroutines they start can outlive
    // the reference.
    P4VOrderPageDialogs &dialogs = p4vOrderPageDialogs();
    dialogs.cataloguePanel = [](OrderLayoutLabPage &page) -> QWidget * { return new OrderCataloguePanel(page); };
    dialogs.editLine = [](OrderLayoutLabPage &page, int index) -> QCoro::Task<> {
        return p4vOpenEditLineModal(QPointer<OrderLayoutLabPage>(&page), index);
    };
    dialogs.customItem = [](OrderLayoutLabPage &page) -> QCoro::Task<> {
        return p4vOpenCustomItemModal(QPointer<OrderLayoutLabPage>(&page), std::nullopt);
    };
}
