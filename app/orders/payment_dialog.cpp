/*
 * Builds and runs the two modal dialogs that record a payment or a refund on an order. The open
 * functions check the page's order, and for ticked lines first fetch a quote from the API, then
 * show the dialog. The shared base rebuilds its whole content when the method or the full/partial
 * choice changes, while typed text only refreshes the figures. A submit copies its inputs, awaits
 * the API client, then hands the updated order back to the page. Page or dialog may be destroyed
 * during an await, so both are held by QPointer and tested again afterwards.
 */
#include "orders/payment_dialog.h"

#include <exception>
#include <stdexcept>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/theme.h"
#include "orders/money_controls.h"
#include "orders/order_layout_lab_page.h"
#include "orders/rules/money_entry.h"
#include "orders/rules/order_vocabulary.h"
#include "orders/rules/payment_rules.h"
#include "orders/text_controller.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// QString::number ignores the user's locale, so the separator is a dot and there are two decimals:
// 12.5 gives "12.50€".
QString euros(double amount)
{
    return QString::number(amount, 'f', 2) + QString::fromUtf16(u"€");
}

// Only the title and an empty child are known at this point; the dialog's real content comes later
// from rebuild().
WhiteSiteDialog::Options frame(const QString &title)
{
    WhiteSiteDialog::Options options;
    options.title = title;
    options.child = new QWidget();
    return options;
}

QLabel *caption(const QString &text)
{
    return p4vPlainLabel(text, 14, kP4VRegularWeight, p4vMutedInk());
}

// The order's answer of a payment or a refund, adopted by the page.
Order orderOfReply(const boost::json::object &reply)
{
    // A reply whose "order" is not an object raises P4VApiException, so the callers' catch shows
    // this text rather than their generic failure message.
    const boost::json::value &order = p4vMember(reply, "order");
    if (!order.is_object())
        throw P4VApiException(QStringLiteral("Réponse API invalide."));
    return Order::fromApiJson(order.as_object());
}

// The server's message wins when it holds more than whitespace; a blank one gives the fallback.
QString replyMessage(const boost::json::object &reply, const QString &fallback)
{
    const QString message = p4vString(p4vMember(reply, "message")).trimmed();
    return message.isEmpty() ? fallback : message;
}

} // namespace

// ---- Shared frame ---------------------------------------------------------------------------------

OrderMoneyDialog::OrderMoneyDialog(QPointer<OrderLayoutLabPage> page, Order order, const QString &title,
                                   QWidget *parent)
    : WhiteSiteDialog(frame(title), parent), m_page(std::move(page)), m_order(std::move(order))
{
    // The controller belongs to the dialog, not to the rebuilt content, so it outlives each
    // rebuild. rebuild() is not called here: it relies on the derived class's buildContent() and
    // refreshFigures(), which a base constructor cannot reach, so each derived constructor calls
    // it once its own fields are set.
    m_partialText = new P4VTextController(QString(), this);
    connect(m_partialText, &P4VTextController::changed, this, [this] { refreshFigures(); });
    // rebuild() adds the content through body()->layout(), so this layout must exist before the
    // first rebuild.
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
}

// Choosing the current method again leaves the widgets alone; another one rebuilds them, since the
// payment shows its cash fields for "cash" only.
void OrderMoneyDialog::setMethod(const QString &method)
{
    if (method == m_method)
        return;
    m_method = method;
    rebuild();
}

void OrderMoneyDialog::setPartial(bool partial)
{
    if (partial == m_partial)
        return;
    m_partial = partial;
    rebuild();
}

void OrderMoneyDialog::rebuild()
{
    // A rebuild is usually started by a tap on a card inside the old content. Deleting that
    // content directly would destroy the widget whose handler is still running, so it is hidden at
    // once and deleted when control returns to the event loop.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // These point into the content just discarded. They are cleared before buildContent() because
    // some are not set again, such as the partial field in full mode, and refreshFigures() tests
    // the submit button for null.
    m_choices = nullptr;
    m_amountCards.clear();
    m_partialField = nullptr;
    m_partialKeypad = nullptr;
    m_submit = nullptr;
    m_content = new QWidget(body());
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(10));
    buildContent(column);
    body()->layout()->addWidget(m_content);
    // The submit button is created with an empty label, so the figures must be refreshed after the
    // build; the refit comes last, when the new content has its final texts.
    refreshFigures();
    p4vRefitDialogContent(this);
}

void OrderMoneyDialog::addMethodGrid(QVBoxLayout *column, const QString &text)
{
    column->addWidget(caption(text));
    QList<P4VCheckoutChoice> choices;
    for (const P4VPaymentMethod &method : p4vPaymentMethods())
        choices.append(P4VCheckoutChoice{method.key, method.label, p4vOutlineIcon(method.icon)});
    // The guarded pointer turns the callback into a no-op once the dialog is gone.
    QPointer<OrderMoneyDialog> self(this);
    m_choices = new CheckoutChoices(choices, 3, m_method, [self](const QString &key) {
        if (self)
            self->setMethod(key);
    });
    m_choices->setObjectName(QStringLiteral("paymentMethods"));
    column->addWidget(m_choices);
}

void OrderMoneyDialog::addAmountChoice(QVBoxLayout *column, const QString &text, const QString &fullLabel,
                                       double minHeight, const QString &fieldLabel, bool moneyFilter)
{
    column->addWidget(caption(text));
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(10));
    QPointer<OrderMoneyDialog> self(this);
    // The full amount comes first and the partial one second, also in m_amountCards. Both compare
    // themselves with m_partial, so exactly one is selected.
    for (const bool partial : {false, true}) {
        ModalSelectCard::Options card;
        card.label = partial ? QStringLiteral("Montant partiel") : fullLabel;
        card.selected = m_partial == partial;
        card.minHeight = minHeight;
        card.radius = 12;
        card.onTap = [self, partial] {
            if (self)
                self->setPartial(partial);
        };
        auto *tile = new ModalSelectCard(std::move(card));
        m_amountCards.append(tile);
        row->addWidget(tile, 1);
    }
    column->addLayout(row);
    // In full mode the field and keypad are not built, and their pointers stay null from
    // rebuild().
    if (!m_partial)
        return;
    WhiteField::Options field;
    field.label = fieldLabel;
    field.hint = QStringLiteral("0.00");
    field.inputHints = Qt::ImhFormattedNumbersOnly;
    field.textAlign = Qt::AlignHCenter;
    // The payment refuses an edit that leaves the money pattern; the refund takes any text.
    if (moneyFilter)
        field.validator = new QRegularExpressionValidator(cartMoneyDraft());
    m_partialField = new WhiteField(std::move(field));
    m_partialField->setObjectName(QStringLiteral("partialAmount"));
    // Field and keypad share the dialog's controller, so typing and key taps end up in one text,
    // and that controller is what amount() reads.
    m_partialText->bind(m_partialField->lineEdit());
    column->addWidget(m_partialField);
    CartMoneyKeypad::Options keypad;
    keypad.controller = m_partialText;
    m_partialKeypad = new CartMoneyKeypad(std::move(keypad));
    column->addWidget(m_partialKeypad);
}

// The label is left empty here; refreshFigures() of the derived dialog sets it.
void OrderMoneyDialog::addSubmit(QVBoxLayout *column, std::function<void()> onTap)
{
    m_submit = orderModalPrimaryFooter(QString(), std::move(onTap));
    m_submit->setObjectName(QStringLiteral("moneyDialogSubmit"));
    column->addWidget(m_submit);
}

// Pops only a route that is on top and not already closing, so a reply arriving late cannot close
// another dialog or pop this one twice. The true it returns is not read by the open functions,
// which only await the dialog.
void OrderMoneyDialog::closeIfTopmost()
{
    P4VDialogRoute *route = P4VDialogRoute::of(this);
    if (route && route->isTopmost() && !route->isClosing())
        route->pop(QVariant(true));
}

// ---- Payment --------------------------------------------------------------------------------------

PaymentDialog::PaymentDialog(QPointer<OrderLayoutLabPage> page, Order order, double amountDue,
                             std::optional<P4VSelectedPaymentQuote> quote, QWidget *parent)
    : OrderMoneyDialog(std::move(page), std::move(order), QString(), parent), m_amountDue(amountDue),
      m_quote(std::move(quote))
{
    setObjectName(QStringLiteral("paymentDialog"));
    // The cash text is created before rebuild() because both the cash fields and the change text
    // read it. It starts from the amount due and, like the partial text, survives a change of
    // method.
    m_cashText = CashTenderFields::controllerWithAmount(m_amountDue, this);
    connect(m_cashText, &P4VTextController::changed, this, [this] { refreshFigures(); });
    rebuild();
}

// With a quote, m_amountDue is the quoted amount and no full/partial cards are built, so the user
// cannot switch to a partial amount.
double PaymentDialog::amount() const
{
    return p4vChosenAmount(m_partial, m_partialText->text(), m_amountDue);
}

double PaymentDialog::given() const
{
    return p4vTypedAmount(m_cashText->text());
}

// Methods other than cash give no change, whatever the cash text still holds.
double PaymentDialog::change() const
{
    return m_method == u"cash" ? p4vCashChange(given(), amount()) : 0.0;
}

// An equal amount is enough: 20 given for 20 shows the change line, 15 for 20 shows the
// insufficient one. pay() applies the same limit before sending.
QString PaymentDialog::changeText() const
{
    return given() >= amount() ? QStringLiteral("Monnaie à rendre: ") + euros(change())
                               : QStringLiteral("Montant donné insuffisant");
}

void PaymentDialog::buildContent(QVBoxLayout *column)
{
    // rebuild() clears only the base's pointers; these two also point into the discarded content
    // and are set again only in some cases.
    m_cash = nullptr;
    m_selection = nullptr;
    addMethodGrid(column, QStringLiteral("Mode de paiement"));
    // A quote fixes the amount for its lines, so a count replaces the amount choice: one line id
    // gives the singular text, three give "3 articles sélectionnés".
    if (m_quote) {
        const qsizetype count = m_quote->lineIds.size();
        const QString text = count == 1 ? QStringLiteral("1 article sélectionné")
                                        : QString::number(count) + QStringLiteral(" articles sélectionnés");
        m_selection = p4vPlainLabel(text, 15, kP4VRegularWeight, p4vInk());
        m_selection->setObjectName(QStringLiteral("paymentSelection"));
        column->addWidget(m_selection);
    } else {
        addAmountChoice(column, QStringLiteral("Montant à encaisser"),
                        QStringLiteral("Reste à payer\n") + euros(m_amountDue), 74, QStringLiteral("Montant à payer"), true);
    }
    const bool saving = m_page && m_page->savingPayment();
    if (m_method == u"cash") {
        // A rebuild can happen while a payment is being saved, so new cash fields must start
        // disabled in that case.
        m_cash = new CashTenderFields(m_cashText, {}, changeText(), !saving);
        column->addWidget(m_cash);
    }
    // The returned task is dropped on purpose of the tap handler's signature: a QCoro task starts
    // at once and runs on without its handle.
    QPointer<PaymentDialog> self(this);
    addSubmit(column, [self] {
        if (self)
            self->pay();
    });
}

// Runs on each text change and around a save. It updates existing widgets rather than rebuilding,
// so the field being typed in is kept. Cash fields and button are tested because not every state
// has them.
void PaymentDialog::refreshFigures()
{
    setTitle(QStringLiteral("Paiement ") + p4vOrderDisplayReference(m_order) + QString::fromUtf16(u" • ")
             + euros(amount()));
    const bool saving = m_page && m_page->savingPayment();
    if (m_cash) {
        m_cash->changeBadge()->setText(changeText());
        m_cash->setEnabled(!saving);
    }
    if (submitButton())
        submitButton()->setLabel(saving ? QString::fromUtf16(u"Enregistrement…") : QStringLiteral("Payer"));
}

QCoro::Task<> PaymentDialog::pay()
{
    const QPointer<OrderLayoutLabPage> page = m_page;
    // The page's saving flag is the lock against a second tap; it is set below, before the first
    // await.
    if (!page || page->savingPayment())
        co_return;
    const std::int64_t orderId = m_order.id;
    // The page must still show the order this dialog was opened for, or the payment would be
    // recorded on one order and shown on another.
    if (orderId <= 0 || page->order().id != orderId) {
        p4vShowNotice(this, QStringLiteral("Commande invalide: paiement impossible."));
        co_return;
    }
    const double paid = amount();
    const bool cash = m_method == u"cash";
    // Nothing is sent for a zero or negative amount, or for cash below it, such as 15 given for
    // 20; the cash case is already explained by the change text.
    if (paid <= 0 || (cash && given() < paid))
        co_return;
    // From here the request uses local copies, as the user can change method or amount, or close
    // the dialog, while it runs. The amount handed over is 0 for methods other than cash.
    const double handed = cash ? given() : 0.0;
    const QString method = m_method;
    const QString amountType = m_partial ? QStringLiteral("partial") : QStringLiteral("full");
    const std::optional<P4VSelectedPaymentQuote> quote = m_quote;
    // The shared pointer keeps the client alive for the whole request, even if the page goes away.
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    QPointer<PaymentDialog> self(this);
    page->setSavingPayment(true);
    refreshFigures();
    if (m_cash)
        m_cash->setEnabled(false);

    QString failure;
    bool reload = false;
    try {
        // Lands in the catch-all below, so a missing client gives the generic message and still
        // releases the saving flag.
        if (!client)
            throw std::runtime_error("no client");
        if (quote) {
            const boost::json::object reply =
                co_await client->saveSelectedPayment(orderId, quote->lineIds, quote->key, method, paid, handed);
            // A reply for an order the page no longer shows is not applied; the flag is still
            // released at the end.
            if (page && page->order().id == orderId) {
                // Here the updated order is worked out from the page's copy, the reply and the
                // paid lines, whereas the other branch takes a whole order from the reply. That is
                // why only this branch asks for a reload.
                const Order updated = p4vApplySelectedCartPayment(page->order(), reply, quote->lineIds, method, paid);
                page->adoptOrder(updated);
                page->setSelectedPaymentLineIds({});
                page->handOrderUpdated(updated);
                if (self)
                    self->closeIfTopmost();
                // Tested again because handing over the order and closing the dialog run other
                // code that may destroy the page.
                if (page)
                    p4vShowNotice(page, replyMessage(reply, QStringLiteral("Paiement enregistré.")));
                reload = true;
            }
        } else {
            const boost::json::object reply =
                co_await client->saveOrderPayment(orderId, QStringLiteral("payment"), method, amountType, paid, handed);
            if (page && page->order().id == orderId) {
                const Order updated = orderOfReply(reply);
                page->setSelectedPaymentLineIds({});
                page->adoptOrder(updated);
                page->handOrderUpdated(updated);
                if (self)
                    self->closeIfTopmost();
                if (page)
                    p4vShowNotice(page, replyMessage(reply, QStringLiteral("Paiement enregistré")));
            }
        }
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Paiement impossible.");
    }
    // The handlers only store a text, so success and failure share the notice and the cleanup that
    // follow.
    if (!failure.isEmpty() && page)
        p4vShowNotice(page, failure);
    // The ticked road keeps the payment busy until the page holds the server's copy.
    if (reload && page)
        co_await page->refreshLabOrderFromApi();
    if (page)
        page->setSavingPayment(false);
    // The dialog can still be open here, after a failure for instance, so its label and cash
    // fields are restored. Members may be touched only inside this test.
    if (self) {
        refreshFigures();
        if (m_cash)
            m_cash->setEnabled(true);
    }
}

QCoro::Task<> p4vOpenPaymentModal(OrderLayoutLabPage &target)
{
    QPointer<OrderLayoutLabPage> page(&target);
    // Stops a second dialog while a quote is being fetched, a payment saved or the cart changed.
    if (page->openingPayment() || page->savingPayment() || page->cartMutationBusy())
        co_return;
    const Order order = page->order();
    if (p4vIsMarketplaceType(order.type)) {
        p4vShowNotice(page, QStringLiteral("Paiement impossible pour une commande ") + p4vMarketplaceName(order.type)
                                + u'.');
        co_return;
    }
    if (page->cartItems().isEmpty()) {
        p4vShowNotice(page, QStringLiteral("Impossible de payer une commande vide."), P4VNoticeTone::danger);
        co_return;
    }
    if (order.paymentStatus == 1) {
        p4vShowNotice(page, QString::fromUtf16(u"Cette commande est déjà totalement encaissée."),
                      P4VNoticeTone::success);
        co_return;
    }
    const QSet<std::int64_t> selected = page->selectedPaymentLineIds();
    const QList<std::int64_t> ticked = p4vPayableSelection(order, page->cartItems(), selected);
    // If some ticked lines are no longer payable, the ticks are reduced and the user is asked to
    // check, rather than charged for fewer lines than chosen. With three ticked and two payable,
    // two stay ticked and the next attempt can go on. No ticks at all means paying the order's
    // amount due.
    if (!selected.isEmpty() && selected.size() > ticked.size()) {
        page->setSelectedPaymentLineIds(QSet<std::int64_t>(ticked.begin(), ticked.end()));
        p4vShowNotice(page, QString::fromUtf16(u"La sélection a changé. Vérifiez les articles à payer."));
        co_return;
    }
    std::optional<P4VSelectedPaymentQuote> quote;
    if (!ticked.isEmpty()) {
        const std::shared_ptr<P4VMobileApiClient> client = page->client();
        // Set before the await to block another opening; each way out below clears it if the page
        // still exists.
        page->setOpeningPayment(true);
        try {
            if (!client)
                throw std::runtime_error("no client");
            const boost::json::object reply = co_await client->quoteSelectedPayment(order.id, ticked);
            P4VSelectedPaymentQuote answer;
            answer.lineIds = ticked;
            answer.amount = p4vDouble(p4vMember(reply, "amount"));
            answer.key = p4vString(p4vMember(reply, "payment_request_key")).trimmed();
            // A quote needs a positive amount and a non-blank key, since the key is sent back with
            // the payment.
            if (answer.amount <= 0 || answer.key.isEmpty())
                throw P4VApiException(QStringLiteral("Montant de la sélection indisponible."));
            quote = answer;
        } catch (const P4VApiException &error) {
            if (page) {
                page->setOpeningPayment(false);
                p4vShowNotice(page, error.message);
            }
            co_return;
        } catch (...) {
            // Unlike an API error, other failures end the opening without a notice.
            if (page)
                page->setOpeningPayment(false);
            co_return;
        }
        if (!page)
            co_return;
        page->setOpeningPayment(false);
        // The quote covers exactly these lines of this order. If the page was hidden, changed
        // order, was paid or got other ticks during the await, the quote is dropped and no dialog
        // opens.
        const QSet<std::int64_t> tickedSet(ticked.begin(), ticked.end());
        if (!page->isVisible() || page->order().id != order.id || page->order().paymentStatus == 1
            || page->selectedPaymentLineIds() != tickedSet)
            co_return;
    }
    const double due = quote ? quote->amount : p4vPaymentAmountDue(order, page->cartItems());
    // Everything is captured by value, so the dialog works on the order and quote as checked here.
    P4VDialogBuilder builder = [page, order, due, quote]() -> QWidget * {
        return new PaymentDialog(page, order, due, quote);
    };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(page, std::move(builder), options);
    co_await dialog;
}

// ---- Refund ---------------------------------------------------------------------------------------

RefundDialog::RefundDialog(QPointer<OrderLayoutLabPage> page, Order order, double orderTotal, QWidget *parent)
    : OrderMoneyDialog(std::move(page), std::move(order), QString(), parent), m_total(orderTotal)
{
    setObjectName(QStringLiteral("refundDialog"));
    rebuild();
}

// The full choice stands for the order total handed in by the open function, not for an amount
// still due.
double RefundDialog::amount() const
{
    return p4vChosenAmount(m_partial, m_partialText->text(), m_total);
}

void RefundDialog::buildContent(QVBoxLayout *column)
{
    addMethodGrid(column, QStringLiteral("Mode de remboursement"));
    // The minus sign is only text: a total of 25 shows "-25.00€", while refund() sends amount() as
    // it is and marks the operation with "refund".
    addAmountChoice(column, QStringLiteral("Montant à rembourser"),
                    QStringLiteral("Remboursement total\n-") + euros(m_total), 88, QStringLiteral("Montant à rembourser"),
                    false);
    QPointer<RefundDialog> self(this);
    addSubmit(column, [self] {
        if (self)
            self->refund();
    });
}

// The button is disabled while a refund runs, and refund() calls this again after each change of
// m_refunding.
void RefundDialog::refreshFigures()
{
    setTitle(QStringLiteral("Remboursement ") + p4vOrderDisplayReference(m_order) + QString::fromUtf16(u" • -")
             + euros(amount()));
    if (submitButton()) {
        submitButton()->setLabel(QStringLiteral("Rembourser"));
        submitButton()->setEnabled(!m_refunding);
    }
}

QCoro::Task<> RefundDialog::refund()
{
    const QPointer<OrderLayoutLabPage> page = m_page;
    // The lock is the dialog's own flag, not the page's saving flag used by payments.
    if (!page || m_refunding)
        co_return;
    const std::int64_t orderId = page->order().id;
    if (orderId <= 0) {
        p4vShowNotice(this, QStringLiteral("Commande invalide: remboursement impossible."));
        co_return;
    }
    const double refunded = amount();
    const QString method = m_method;
    const QString amountType = m_partial ? QStringLiteral("partial") : QStringLiteral("full");
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    QPointer<RefundDialog> self(this);
    // Held while the request runs: a double click would record two refunds.
    m_refunding = true;
    refreshFigures();
    QString failure;
    try {
        if (!client)
            throw std::runtime_error("no client");
        const boost::json::object reply =
            co_await client->saveOrderPayment(orderId, QStringLiteral("refund"), method, amountType, refunded);
        // The request may outlive the page; the reply is then left unused.
        if (page) {
            const Order updated = orderOfReply(reply);
            page->adoptOrder(updated);
            page->handOrderUpdated(updated);
            if (self)
                self->closeIfTopmost();
            if (page)
                p4vShowNotice(page, replyMessage(reply, QStringLiteral("Remboursement enregistré")));
        }
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Remboursement impossible.");
    }
    if (!failure.isEmpty() && page)
        p4vShowNotice(page, failure);
    // Runs after success and failure alike, so a dialog still open can be submitted again.
    if (self) {
        m_refunding = false;
        refreshFigures();
    }
}

QCoro::Task<> p4vOpenRefundModal(OrderLayoutLabPage &target)
{
    QPointer<OrderLayoutLabPage> page(&target);
    const Order order = page->order();
    if (p4vIsMarketplaceType(order.type)) {
        p4vShowNotice(page, QStringLiteral("Remboursement impossible pour une commande ")
                                + p4vMarketplaceName(order.type) + u'.');
        co_return;
    }
    // Refused before any dialog is built when the order has no refundable payment. Nothing is
    // awaited before the dialog is shown, so these checks need no repeat.
    if (!order.hasRefundablePayment()) {
        p4vShowNotice(page, QStringLiteral("Aucun montant remboursable sur cette commande."), P4VNoticeTone::warning);
        co_return;
    }
    const double total = page->totals().orderTotal;
    P4VDialogBuilder builder = [page, order, total]() -> QWidget * { return new RefundDialog(page, order, total); };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(page, std::move(builder), options);
    co_await dialog;
}
