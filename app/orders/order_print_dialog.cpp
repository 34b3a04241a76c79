/*
 * Lets the user choose how an order is printed, then sends that choice to the server and prints
 * the plan it returns. p4vOpenOrderPrint shows the dialog and shares a result slot with it;
 * finish() fills the slot before closing, and an empty slot after closing means nothing was
 * chosen. In invoice mode, address edits pass through a debounce timer to searchAddress, and a
 * tapped suggestion goes to pickSuggestion, which fills the form. Both lookups are coroutines that
 * can outlive the dialog, so after each wait they check a QPointer and compare their sequence
 * number with m_sequence. Printing makes the same kind of check on the page and holds its printing
 * flag for the whole run.
 */
#include "orders/order_print_dialog.h"

#include <exception>
#include <stdexcept>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "api/order_endpoints_types.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/theme.h"
#include "orders/order_layout_lab_page.h"
#include "orders/product_options_dialog.h"
#include "orders/rules/order_dialog_rules.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

const QString kSearchFailed = QString::fromUtf16(u"Recherche indisponible. Saisissez l’adresse manuellement.");
const QString kPrintFailed = QStringLiteral("Erreur d'impression");

WhiteSiteDialog::Options printFrame()
{
    WhiteSiteDialog::Options options;
    options.title = QStringLiteral("Imprimer");
    options.child = new QWidget();
    options.footer = new QWidget();
    options.liftFooter = false;
    return options;
}

// Builds the light grey button used both for the choices of the first view and for the address
// suggestions, so a change of style here affects both.
SolidSiteBtn *lightTile(const QString &label, std::function<void()> onTap)
{
    SolidSiteBtn::Options options;
    options.label = label;
    options.onTap = std::move(onTap);
    options.background = QColor::fromRgba(0xFFE6E6E7);
    options.textColor = p4vInk();
    options.fontSize = 16;
    options.verticalPadding = 16;
    return new SolidSiteBtn(std::move(options));
}

} // namespace

// Starts on the three choices with the footer hidden; the invoice form is built only when
// openInvoice() runs. The result slot is shared with the caller because the choice has to be
// readable after the dialog is gone.
OrderPrintDialog::OrderPrintDialog(std::shared_ptr<P4VMobileApiClient> client,
                                   std::shared_ptr<std::optional<P4VOrderPrintSelection>> result, QWidget *parent)
    : WhiteSiteDialog(printFrame(), parent), m_client(std::move(client)), m_result(std::move(result))
{
    setObjectName(QStringLiteral("orderPrintDialog"));
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    m_choices = new QWidget(body());
    auto *tiles = new QVBoxLayout(m_choices);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(px(8));
    // The tap handlers hold a QPointer instead of this, so one that runs after the dialog is
    // destroyed does nothing.
    QPointer<OrderPrintDialog> self(this);
    m_tiles << lightTile(QString::fromUtf16(u"Ticket de caisse détaillé"), [self] {
        if (self)
            self->chooseReceipt(false);
    });
    m_tiles << lightTile(QString::fromUtf16(u"Ticket de caisse simplifié"), [self] {
        if (self)
            self->chooseReceipt(true);
    });
    m_tiles << lightTile(QStringLiteral("Facture"), [self] {
        if (self)
            self->openInvoice();
    });
    for (QWidget *tile : std::as_const(m_tiles))
        tiles->addWidget(tile);
    column->addWidget(m_choices);
    setFooterShown(false);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(300);
    // Only addressEdited() starts this timer, and a later edit or a picked suggestion stops it
    // first. m_sequence therefore still has the number of the edit that started the wait when the
    // timer fires.
    connect(m_timer, &QTimer::timeout, this, [this] {
        const QString query = m_fields.value("address")->text().trimmed();
        searchAddress(m_sequence, query);
    });
}

OrderPrintDialog::~OrderPrintDialog()
{
    m_timer->stop();
}

// The selection is stored before the pop, because the caller reads the slot as soon as the
// dialog's wait ends. The isClosing() check keeps a second tap during the closing from popping the
// route again.
void OrderPrintDialog::finish(P4VOrderPrintSelection selection)
{
    *m_result = std::move(selection);
    P4VDialogRoute *route = P4VDialogRoute::of(this);
    if (route && !route->isClosing())
        route->pop(QVariant(true));
}

void OrderPrintDialog::chooseReceipt(bool simplified)
{
    P4VOrderPrintSelection selection;
    selection.simplified = simplified;
    finish(std::move(selection));
}

void OrderPrintDialog::setSimplified(bool simplified)
{
    m_simplified = simplified;
}

// Switches the dialog to the invoice form, once: m_invoice turns a second call into a no-op, so
// the fields and their connections are never created twice. Nothing here leads back to the
// choices.
void OrderPrintDialog::openInvoice()
{
    if (m_invoice)
        return;
    m_invoice = true;
    setTitle(QStringLiteral("Facture"));
    m_choices->hide();
    m_form = new QWidget(body());
    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(10));
    for (const P4VBillingField &billing : p4vBillingFields()) {
        WhiteField::Options options;
        options.label = billing.label;
        options.inputHints = billing.keyboard;
        // The key is wrapped in a QByteArray so that == compares the characters and not two
        // pointers.
        if (QByteArray(billing.key) == "address")
            options.hint = QStringLiteral("Rechercher une adresse");
        auto *field = new WhiteField(std::move(options));
        field->setObjectName(QStringLiteral("billing_") + QLatin1String(billing.key));
        field->lineEdit()->setMaxLength(billing.maxLength);
        // The layout below looks fields up by literal key, and QHash::value() gives null for a
        // missing one. Renaming or removing a key in p4vBillingFields() therefore means changing
        // those lookups too.
        m_fields.insert(QByteArray(billing.key), field);
    }
    const auto pair = [column](WhiteField *left, WhiteField *right) {
        auto *row = new QHBoxLayout();
        row->setSpacing(px(10));
        row->addWidget(left, 1);
        row->addWidget(right, 1);
        column->addLayout(row);
    };
    column->addWidget(m_fields.value("company"));
    pair(m_fields.value("first_name"), m_fields.value("last_name"));
    column->addWidget(m_fields.value("address"));
    m_suggestionsBox = new QWidget();
    m_suggestionsBox->setObjectName(QStringLiteral("addressSuggestions"));
    auto *box = new QVBoxLayout(m_suggestionsBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(px(4));
    m_suggestionsBox->hide();
    column->addWidget(m_suggestionsBox);
    pair(m_fields.value("postal_code"), m_fields.value("city"));
    pair(m_fields.value("siret"), m_fields.value("phone"));
    column->addWidget(p4vPlainLabel(QStringLiteral("Format du ticket"), 14, kP4VRegularWeight, p4vMutedInk()));
    QPointer<OrderPrintDialog> self(this);
    auto *format = new ModalDropdownField(
        false,
        {P4VDropdownItem{false, QString::fromUtf16(u"Détaillé")}, P4VDropdownItem{true, QString::fromUtf16(u"Simplifié")}},
        [self](const QVariant &value) {
            // An invalid value counts as false, which is the detailed format.
            if (self)
                self->setSimplified(value.isValid() && value.toBool());
        });
    format->setObjectName(QStringLiteral("receiptFormat"));
    column->addWidget(format);
    m_errorLabel = p4vPlainLabel(QString(), 13, kP4VRegularWeight, p4vDangerRed());
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    body()->layout()->addWidget(m_form);

    // textChanged also fires on setText(), so without the m_fillingAddress check, filling in a
    // picked address would start a new search for it.
    connect(m_fields.value("address")->lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (!m_fillingAddress)
            addressEdited();
    });
    QHBoxLayout *footer = p4vDialogFooterRow(this);
    SolidSiteBtn::Options print;
    print.label = QStringLiteral("Imprimer");
    print.onTap = [self] {
        if (self)
            self->printInvoice();
    };
    m_print = new SolidSiteBtn(std::move(print));
    m_print->setObjectName(QStringLiteral("invoicePrint"));
    footer->addWidget(m_print);
    setFooterShown(true);
    p4vRefitDialogContent(this);
}

// Collects every field, trimmed, with blank ones sent as empty strings. A non-empty text from
// p4vInvoiceNameError() is shown in red and keeps the dialog open; otherwise the details and the
// chosen format go to finish(). A later valid attempt clears the earlier error.
void OrderPrintDialog::printInvoice()
{
    boost::json::object billing;
    for (const P4VBillingField &field : p4vBillingFields())
        billing[field.key] = m_fields.value(QByteArray(field.key))->text().trimmed().toStdString();
    m_error = p4vInvoiceNameError(billing);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    if (!m_error.isEmpty())
        return;
    P4VOrderPrintSelection selection;
    selection.simplified = m_simplified;
    selection.billing = std::move(billing);
    finish(std::move(selection));
}

// Each edit cancels the pending search, and the new sequence number makes any reply still on its
// way stale. Typing five letters 100 ms apart thus gives one search, 300 ms after the last letter.
void OrderPrintDialog::addressEdited()
{
    m_timer->stop();
    ++m_sequence;
    const QString query = m_fields.value("address")->text().trimmed();
    // The length is taken after trimming: " 12 " counts as 2 and only clears the list, while "12
    // r" counts as 4 and starts a search.
    m_searching = query.size() >= 3;
    m_message.clear();
    m_suggestions.clear();
    refreshSuggestions();
    if (m_searching)
        m_timer->start();
}

// Runs detached, since the timer drops the returned task. The query is taken by value so that it
// stays valid across the wait.
QCoro::Task<> OrderPrintDialog::searchAddress(int sequence, QString query)
{
    QPointer<OrderPrintDialog> self(this);
    // This copy keeps the client alive during the request even if the dialog is destroyed
    // meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    try {
        // A missing client takes the same path as a failed request and ends in the same red
        // message.
        if (!client)
            throw std::runtime_error("no client");
        const QList<P4VGooglePlaceSuggestion> found = co_await client->googleAddressSuggestions(3, query);
        // Edits may have moved on while waiting: a reply for sequence 4 that arrives when
        // m_sequence is 5 is dropped, so old results never replace newer ones.
        if (!self || sequence != m_sequence)
            co_return;
        m_suggestions = found;
        m_searching = false;
        refreshSuggestions();
    } catch (...) {
        if (self)
            addressFailed(sequence);
    }
}

// The suggestion is taken by value because refreshSuggestions() below discards the row whose
// handler holds the original.
QCoro::Task<> OrderPrintDialog::pickSuggestion(P4VGooglePlaceSuggestion suggestion)
{
    QPointer<OrderPrintDialog> self(this);
    m_timer->stop();
    // A new number makes a search still in flight stale, so its reply cannot reopen the list after
    // the choice.
    const int sequence = ++m_sequence;
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    m_searching = true;
    m_suggestions.clear();
    refreshSuggestions();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    try {
        if (!client)
            throw std::runtime_error("no client");
        const std::optional<P4VPlaceAddress> details = co_await client->googleAddressDetails(suggestion.placeId);
        if (!self || sequence != m_sequence)
            co_return;
        // Without details the place is empty: the typed address stays, since a blank one is not
        // copied, but the postal code and city are cleared.
        const P4VPlaceAddress place = details.value_or(P4VPlaceAddress());
        m_fillingAddress = true;
        if (!place.address.trimmed().isEmpty())
            m_fields.value("address")->setText(place.address);
        m_fields.value("postal_code")->setText(place.zip);
        m_fields.value("city")->setText(place.city);
        m_fillingAddress = false;
        m_searching = false;
        refreshSuggestions();
    } catch (...) {
        if (self)
            addressFailed(sequence);
    }
}

// A stale failure is ignored, so an old request cannot put its error over a newer search. The
// message stays until the next edit clears it.
void OrderPrintDialog::addressFailed(int sequence)
{
    if (sequence != m_sequence)
        return;
    m_searching = false;
    m_message = kSearchFailed;
    refreshSuggestions();
}

// Rebuilds the box from the current state, showing one thing at a time: the progress text first,
// then the error, then the suggestions. With none of them, as after a search that found nothing,
// the box is hidden.
void OrderPrintDialog::refreshSuggestions()
{
    if (!m_suggestionsBox)
        return;
    QLayout *box = m_suggestionsBox->layout();
    while (QLayoutItem *item = box->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Deletion is deferred because this can run inside the tap handler of one of these
            // rows, through pickSuggestion(); deleting it at once would destroy the button while
            // its handler is still running.
            widget->deleteLater();
        }
        delete item;
    }
    const bool shown = m_searching || !m_message.isEmpty() || !m_suggestions.isEmpty();
    if (m_searching) {
        box->addWidget(p4vPlainLabel(QString::fromUtf16(u"Recherche…"), 13, kP4VRegularWeight, p4vMutedInk()));
    } else if (!m_message.isEmpty()) {
        QLabel *message = p4vPlainLabel(m_message, 13, kP4VRegularWeight, p4vDangerRed());
        message->setWordWrap(true);
        box->addWidget(message);
    } else {
        QPointer<OrderPrintDialog> self(this);
        for (const P4VGooglePlaceSuggestion &suggestion : std::as_const(m_suggestions)) {
            SolidSiteBtn *row = lightTile(suggestion.description, [self, suggestion] {
                if (self)
                    self->pickSuggestion(suggestion);
            });
            // A tap here belongs to the address field: it keeps the focus.
            row->setFocusPolicy(Qt::NoFocus);
            row->setObjectName(QStringLiteral("addressSuggestion"));
            box->addWidget(row);
        }
    }
    m_suggestionsBox->setVisible(shown);
    p4vRefitDialogContent(this);
}

// ---- The print ------------------------------------------------------------------------------------

QCoro::Task<> p4vPrintActiveOrder(OrderLayoutLabPage &target, std::optional<boost::json::object> billing,
                                  std::optional<std::int64_t> paymentId, bool simplified)
{
    // The page may be closed during a wait, which would leave the reference dangling, so from here
    // on it is reached only through this pointer and checked again after each co_await.
    QPointer<OrderLayoutLabPage> page(&target);
    const std::int64_t orderId = page->order().id;
    if (orderId <= 0 || page->printing())
        co_return;
    // Set before the first wait, so a second call made meanwhile returns at the check above.
    page->setPrinting(true);
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    P4VPrintOrderOptions options;
    options.billing = std::move(billing);
    options.paymentId = paymentId;
    options.simplified = simplified;
    QString failure;
    try {
        if (!client)
            throw std::runtime_error("no client");
        const boost::json::object plan = co_await client->printOrder(orderId, std::move(options));
        if (!page)
            co_return;
        // The plan runs only through the client's dispatch, which keeps to its safe targets.
        const std::optional<QString> warning = co_await client->handleTicketPrint(plan);
        if (!page)
            co_return;
        p4vShowTicketPrintNotice(page, warning);
    } catch (const P4VApiException &error) {
        // The server's own message is preferred; a blank one falls back to the general print
        // error.
        failure = error.message.trimmed().isEmpty() ? kPrintFailed : error.message;
    } catch (...) {
        failure = kPrintFailed;
    }
    if (!page)
        co_return;
    if (!failure.isEmpty())
        p4vShowNotice(page, failure);
    // Success and failure both arrive here, so a failed print does not leave the page blocked for
    // the next one. Only a destroyed page skips it.
    page->setPrinting(false);
}

QCoro::Task<> p4vOpenOrderPrint(OrderLayoutLabPage &target)
{
    QPointer<OrderLayoutLabPage> page(&target);
    const std::int64_t orderId = page->order().id;
    if (page->printing() || orderId < 1)
        co_return;
    auto result = std::make_shared<std::optional<P4VOrderPrintSelection>>();
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    P4VDialogBuilder builder = [client, result]() -> QWidget * { return new OrderPrintDialog(client, result); };
    const P4VBlurDialogOptions dialogOptions;
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(page, std::move(builder), dialogOptions);
    co_await dialog;
    // The page may have moved to another order while the dialog was open. If it was opened for
    // order 12 and the page now shows 13, the choice is dropped, because p4vPrintActiveOrder()
    // would print 13.
    if (!page || page->order().id != orderId || !result->has_value())
        co_return;
    const P4VOrderPrintSelection selection = **result;
    co_await p4vPrintActiveOrder(*page, selection.billing, std::nullopt, selection.simplified);
}
