/*
 * Builds and runs a customer form whose state lives in member variables that one render step turns
 * into widgets. Typing or picking a row starts a coroutine; when its answer arrives, the coroutine
 * updates the state and calls render again. The customer search, address completion and delivery
 * quote each number their requests, so a late answer to an older one is dropped. After a wait, a
 * coroutine first checks that the form still exists and has not closed. Saving hands the field
 * values to the caller's callback and closes the dialog on success, and the free function at the
 * end passes the saved order on once the dialog has gone.
 */
#include "orders/checkout_customer_form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/progress_ring.h"
#include "core/readers.h"
#include "core/theme.h"
#include "orders/checkout_frame.h"
#include "orders/rules/order_vocabulary.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Used both when the quote request throws and when it answers "ok" false without a message.
QString quoteFailureText()
{
    return QStringLiteral("Impossible de calculer la distance de livraison.");
}

// Two fields side by side.
QWidget *pair(QWidget *left, QWidget *right)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(10));
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

// A white box with a thin border (red for an error).
QFrame *whiteBox(const QString &name, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setAutoFillBackground(true);
    return box;
}

// The box needs its object name before this runs: the selector matches that name alone, so the
// border does not spread to the labels and separators inside, which are QFrames too.
void setBoxBorder(QFrame *box, const QColor &border)
{
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %2; border-radius: %3px; }")
                           .arg(box->objectName(), border.name(QColor::HexArgb))
                           .arg(px(10)));
}

// Text of the white boxes: its colour holds in either theme, under the boxes' own style sheets.
QLabel *boxLabel(const QString &text, double size, int weight, const QColor &color)
{
    QLabel *label = p4vPlainLabel(text, size, weight, color);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.name(QColor::HexArgb)));
    return label;
}

// Empties a layout before its rows are rebuilt. takeAt hands over the item, so it is deleted here.
// The widget goes through deleteLater because the row being removed may be the very button whose
// click is still being handled, as when pickCustomer calls render.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// A row of a list that a tap picks: its lines as plain text.
QPushButton *pickRow(const QString &text, QWidget *parent)
{
    auto *row = new QPushButton(text, parent);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setFont(p4vFont(14, 400, row));
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: %1px %2px; border: none; color: #06070B; }"
                                      "QPushButton:hover { background: #F2F2F3; }")
                           .arg(px(8))
                           .arg(px(10)));
    return row;
}

} // namespace

// Static because the constructor calls it to build the base class's options, before any member of
// the form exists.
WhiteSiteDialog::Options CheckoutCustomerForm::frame(bool fullscreen, const Order &, QWidget *body)
{
    Options options;
    options.title = fullscreen ? QStringLiteral("Information du client") : QStringLiteral("Client");
    options.child = body;
    options.maxWidth = 680;
    options.maxHeight = 640;
    options.fullscreen = fullscreen;
    options.liftFooter = true;
    return options;
}

// The order fixes the marketplace and delivery flags for the form's whole life. The body widget is
// created inside the base initialiser and fetched back through body() to be filled.
CheckoutCustomerForm::CheckoutCustomerForm(std::shared_ptr<P4VMobileApiClient> client, bool fullscreen,
                                           const Order &order, SaveCallback save, const QString &prefillPhone,
                                           QWidget *parent)
    : WhiteSiteDialog(frame(fullscreen, order, new QWidget()), parent), m_client(std::move(client)),
      m_save(std::move(save)), m_fullscreen(fullscreen), m_marketplace(p4vIsMarketplaceType(order.type)),
      m_delivery(p4vNormalizeModeKey(order.mode) == u"del"), m_type(order.type),
      m_draft(p4vCheckoutCustomerDraft(order, prefillPhone))
{
    setObjectName(QStringLiteral("checkoutCustomerForm"));
    // Each start() restarts the single-shot countdown, so a burst of edits asks for one quote.
    // Edits at 0, 200 and 400 ms lead to a single request at about 850 ms.
    m_quoteTimer = new QTimer(this);
    m_quoteTimer->setSingleShot(true);
    m_quoteTimer->setInterval(quoteDelayMs);
    connect(m_quoteTimer, &QTimer::timeout, this, [this] { refreshDeliveryQuote(); });

    QWidget *content = body();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(10));

    // A marketplace form has no search field and no spinner. Both pointers stay null, which is why
    // render and placeResults test them before use.
    if (!m_marketplace) {
        m_searchSpinner = new P4VProgressRing(16, 2);
        m_searchSpinner->hide();
        WhiteField::Options search;
        search.label = QStringLiteral("Recherche client");
        search.hint = QStringLiteral("Prénom, nom ou numéro");
        search.onChanged = [this](const QString &text) { runSearch(text); };
        search.suffix = m_searchSpinner;
        search.fillColor = fieldFill();
        m_search = new WhiteField(search, content);
        column->addWidget(m_search);
    }
    m_firstName = addField(QStringLiteral("Prénom"), m_draft.firstName);
    m_lastName = addField(QStringLiteral("Nom"), m_draft.lastName);
    column->addWidget(pair(m_firstName, m_lastName));
    // Typing an address drives two independent reactions: the suggestion list after its short
    // pause, and the delivery quote after its longer one.
    m_address = addField(QStringLiteral("Adresse"), m_draft.adresse, [this](const QString &text) {
        runAddressSearch(text);
        scheduleDeliveryQuote();
    });
    column->addWidget(m_address);

    m_suggestionsBox = whiteBox(QStringLiteral("addressSuggestions"), content);
    auto *suggestionsLayout = new QVBoxLayout(m_suggestionsBox);
    suggestionsLayout->setContentsMargins(p4vScaledMargins(4));
    suggestionsLayout->setSpacing(0);
    m_suggestionsBox->hide();
    column->addWidget(m_suggestionsBox);

    m_quoteLabel = p4vPlainLabel(QString(), 14, 500, p4vSuccessGreen(), content);
    m_quoteLabel->setObjectName(QStringLiteral("deliveryQuote"));
    m_quoteLabel->setWordWrap(true);
    m_quoteLabel->setContentsMargins(p4vScaledMargins(12, 8, 12, 8));
    m_quoteLabel->hide();
    column->addWidget(m_quoteLabel);

    m_complement = addField(QString::fromUtf16(u"Complément"), m_draft.complement);
    column->addWidget(m_complement);
    m_zip = addField(QStringLiteral("Code postal"), m_draft.zip);
    m_city = addField(QStringLiteral("Ville"), m_draft.city);
    column->addWidget(pair(m_zip, m_city));
    m_country = addField(QStringLiteral("Pays"), m_draft.pays);

    WhiteField::Options phone;
    phone.label = QString::fromUtf16(u"Numéro");
    phone.text = m_draft.phone;
    phone.inputHints = Qt::ImhDialableCharactersOnly;
    phone.readOnly = m_marketplace;
    // Accepts digits and spaces only, up to 14 characters. Ten digits with four spaces between
    // them fill that length exactly.
    phone.validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,14}")));
    phone.onChanged = [this](const QString &text) { onPhoneChanged(text); };
    phone.fillColor = fieldFill();
    m_phone = new WhiteField(phone, content);
    m_phone->lineEdit()->setMaxLength(14);
    column->addWidget(pair(m_country, m_phone));
    m_note = addField(QStringLiteral("Note"), m_draft.note);
    column->addWidget(m_note);

    SolidSiteBtn::Options button;
    // The marketplace button gets a grey look and no tap action. saveCustomer also returns at once
    // for such an order, so nothing can be saved even if it is called directly.
    if (m_marketplace) {
        button.label = p4vMarketplaceOrderButtonText(m_type);
        button.background = p4vFieldGrey();
        button.textColor = p4vMutedInk();
    } else {
        button.label = QStringLiteral("Enregistrer");
        button.icon = p4vOutlineIcon(57383);
        button.onTap = [this] { saveCustomer(); };
    }
    m_saveButton = new SolidSiteBtn(button, content);
    m_saveButton->setObjectName(QStringLiteral("customerSave"));
    column->addWidget(m_saveButton);

    // The customers found float over the fields, under the search field.
    m_resultsList = whiteBox(QStringLiteral("customerResults"), this);
    // The list is a child of the dialog and sits in no layout, so it covers the fields instead of
    // pushing them down. Its position and size come from placeResults alone.
    setBoxBorder(m_resultsList, p4vFieldGrey());
    auto *resultsLayout = new QVBoxLayout(m_resultsList);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    // renderResults and placeResults find this area with findChild, so it must stay the only
    // scroll area inside the box.
    auto *scroll = new QScrollArea(m_resultsList);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    scroll->setWidget(rows);
    resultsLayout->addWidget(scroll);
    m_resultsList->hide();
    // Must come last: render uses the results box, suggestion box, quote label and save button
    // without null checks.
    render();
}

WhiteField *CheckoutCustomerForm::addField(const QString &label, const QString &text,
                                           std::function<void(const QString &)> onChanged)
{
    WhiteField::Options options;
    options.label = label;
    options.text = text;
    // One flag makes the fields built here read-only for a marketplace order; the phone field,
    // built separately, sets the same flag itself.
    options.readOnly = m_marketplace;
    options.onChanged = std::move(onChanged);
    options.fillColor = fieldFill();
    return new WhiteField(options, body());
}

QColor CheckoutCustomerForm::fieldFill() const
{
    // The full-screen page is itself field grey: its fields are white there.
    return m_fullscreen ? p4vWhite() : p4vFieldGrey();
}

void CheckoutCustomerForm::showEvent(QShowEvent *event)
{
    WhiteSiteDialog::showEvent(event);
    P4VDialogRoute *route = P4VDialogRoute::of(this);
    if (!route)
        return;
    // The guard is stored in the route, which may outlive the form, so it holds a QPointer. It
    // refuses to close only while a save is running without an answer: once m_saved is set,
    // closing is allowed although m_saving is still true.
    QPointer<CheckoutCustomerForm> self(this);
    route->setPopGuard([self] { return !self || !self->m_saving || self->m_saved.has_value(); });
    // The form can be shown more than once on the same route. Without this test each show would
    // add another connection to finished.
    if (m_watchedRoute == route)
        return;
    m_watchedRoute = route;
    // Closed: no quote is asked any more and late answers find the form gone.
    connect(route, &P4VDialogRoute::finished, this, [this] {
        m_closed = true;
        m_quoteTimer->stop();
    });
}

void CheckoutCustomerForm::resizeEvent(QResizeEvent *event)
{
    // No layout moves the floating results list, so it has to be realigned with the search field
    // after each resize.
    WhiteSiteDialog::resizeEvent(event);
    placeResults();
}

// True only during the countdown. Once the timer has fired and the request is on its way, this is
// false again.
bool CheckoutCustomerForm::quotePending() const
{
    return m_quoteTimer->isActive();
}

// The customer id has no field and comes from m_draft. The other values are read from the widgets,
// because m_draft keeps its starting texts and does not follow later edits.
P4VCheckoutCustomerDraft CheckoutCustomerForm::draft() const
{
    P4VCheckoutCustomerDraft out;
    out.customerId = m_draft.customerId;
    out.firstName = m_firstName->text();
    out.lastName = m_lastName->text();
    out.adresse = m_address->text();
    out.complement = m_complement->text();
    out.zip = m_zip->text();
    out.city = m_city->text();
    out.pays = m_country->text();
    out.phone = m_phone->text();
    out.note = m_note->text();
    return out;
}

void CheckoutCustomerForm::setQuietly(WhiteField *field, const QString &text)
{
    // Only typing runs the field's reactions; a text set here starts nothing.
    field->setText(text);
}

// Reformats the number as it is typed. Text already in the right form is left untouched, so the
// caret moves only when formatting changed something.
void CheckoutCustomerForm::onPhoneChanged(const QString &text)
{
    const QString formatted = p4vCheckoutFormatPhone(text);
    if (formatted == text)
        return;
    setQuietly(m_phone, formatted);
    m_phone->lineEdit()->setCursorPosition(int(formatted.size()));
}

// ---- Rendering -------------------------------------------------------------------------------------

void CheckoutCustomerForm::render()
{
    // Redraws what depends on the state, rebuilding both lists from scratch. Code that changes a
    // search, suggestion, quote or saving member must call it for the change to show.
    if (m_searchSpinner)
        m_searchSpinner->setVisible(m_searching);
    renderResults();
    renderSuggestions();
    if (p4vTrim(m_quoteText).isEmpty()) {
        m_quoteLabel->hide();
    } else {
        const QColor tone = m_quoteOk ? p4vSuccessGreen() : p4vWarningOrange();
        m_quoteLabel->setText(m_quoteText);
        m_quoteLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; }")
                                        .arg(tone.name(QColor::HexArgb), p4vWithOpacity(tone, 0.1).name(QColor::HexArgb))
                                        .arg(px(10)));
        m_quoteLabel->show();
    }
    if (!m_marketplace) {
        m_saveButton->setLabel(m_saving ? QStringLiteral("Enregistrement...") : QStringLiteral("Enregistrer"));
        // During a save the button holds an empty action, and saveCustomer's own m_saving test
        // stops a second save started another way.
        m_saveButton->setOnTapAction(m_saving ? std::function<void()>() : std::function<void()>([this] { saveCustomer(); }));
    }
    // Works together with the pop guard from showEvent: neither the button nor the route closes
    // the form in the middle of a save.
    if (closeButton())
        closeButton()->setEnabled(!m_saving);
}

void CheckoutCustomerForm::renderResults()
{
    auto *scroll = m_resultsList->findChild<QScrollArea *>();
    QLayout *rows = scroll->widget()->layout();
    clearLayout(rows);
    // Results of the previous search stay in m_results while a new one runs or after it fails;
    // they are just not shown. An error takes precedence over them below.
    const bool show = !m_marketplace && !m_searching && (!m_searchError.isEmpty() || !m_results.isEmpty());
    if (!show) {
        m_resultsList->hide();
        return;
    }
    if (!m_searchError.isEmpty()) {
        setBoxBorder(m_resultsList, p4vDangerRed());
        QLabel *error = boxLabel(m_searchError, 13, 400, p4vDangerRed());
        error->setWordWrap(true);
        error->setContentsMargins(p4vScaledMargins(10, 8, 10, 8));
        rows->addWidget(error);
    } else {
        setBoxBorder(m_resultsList, p4vFieldGrey());
        bool first = true;
        for (const AppCustomer &customer : m_results) {
            if (!first) {
                auto *line = new QFrame;
                line->setFrameShape(QFrame::HLine);
                line->setStyleSheet(QStringLiteral("color: #E6E6E7;"));
                rows->addWidget(line);
            }
            first = false;
            QPushButton *row = pickRow(customer.displayName() + QStringLiteral(" • ") + customer.phone, nullptr);
            // The customer is captured by value because pickCustomer empties m_results, which
            // would leave a reference dangling.
            connect(row, &QPushButton::clicked, this, [this, customer] { pickCustomer(customer); });
            rows->addWidget(row);
        }
    }
    placeResults();
    // Shown only after being placed, then raised, since the body is a sibling widget that could
    // otherwise cover it.
    m_resultsList->show();
    m_resultsList->raise();
}

void CheckoutCustomerForm::placeResults()
{
    if (!m_search || !m_resultsList)
        return;
    QLineEdit *edit = m_search->lineEdit();
    // The list hangs 4 logical pixels under the input, at the same width. mapTo converts to the
    // dialog's coordinates, because the input and the list have different parents.
    const QPoint below = edit->mapTo(this, QPoint(0, edit->height() + px(4)));
    // The 2 covers the one-pixel border above and below. At scale 1, rows 90 high give a box of
    // 92, while rows 400 high are capped at 150 and scroll.
    const int wanted = m_resultsList->findChild<QScrollArea *>()->widget()->sizeHint().height() + 2;
    m_resultsList->setGeometry(below.x(), below.y(), edit->width(), std::min(wanted, px(150)));
}

void CheckoutCustomerForm::renderSuggestions()
{
    QLayout *rows = m_suggestionsBox->layout();
    clearLayout(rows);
    // Loading hides an error, and an error hides suggestions, so one kind of content shows at a
    // time. Unlike the customer results, this box is in the column and moves the fields below it.
    if (m_marketplace || (!m_addressLoading && m_addressError.isEmpty() && m_suggestions.isEmpty())) {
        m_suggestionsBox->hide();
        return;
    }
    if (m_addressLoading) {
        setBoxBorder(m_suggestionsBox, p4vFieldGrey());
        QLabel *loading = boxLabel(QStringLiteral("Recherche..."), 13, 400, p4vMutedInk());
        loading->setContentsMargins(p4vScaledMargins(8));
        rows->addWidget(loading);
    } else if (!m_addressError.isEmpty()) {
        setBoxBorder(m_suggestionsBox, p4vDangerRed());
        QLabel *error = boxLabel(m_addressError, 13, 400, p4vDangerRed());
        error->setWordWrap(true);
        error->setContentsMargins(p4vScaledMargins(8));
        rows->addWidget(error);
    } else {
        setBoxBorder(m_suggestionsBox, p4vFieldGrey());
        for (const P4VGooglePlaceSuggestion &suggestion : m_suggestions) {
            // The main text in bold, the secondary one smaller and grey below it.
            QPushButton *row = pickRow(QString(), nullptr);
            // The row's own text is empty and its words are in child labels, so assistive tools
            // need the name set explicitly.
            row->setAccessibleName(suggestion.mainText);
            auto *lines = new QVBoxLayout(row);
            lines->setContentsMargins(p4vScaledMargins(10, 8, 10, 8));
            lines->setSpacing(p4vScaledPx(2));
            lines->addWidget(boxLabel(suggestion.mainText, 14, 600, p4vInk()));
            if (!p4vTrim(suggestion.secondaryText).isEmpty())
                lines->addWidget(boxLabel(suggestion.secondaryText, 12, 400, p4vMutedInk()));
            // The labels lie over the button; letting mouse events pass through them keeps the
            // whole row clickable and its hover style working.
            for (QLabel *label : row->findChildren<QLabel *>())
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A push button computes its size from its own text, empty here, and not from a layout
            // placed inside it. Without this minimum the two lines could be cut off.
            row->setMinimumHeight(lines->sizeHint().height());
            connect(row, &QPushButton::clicked, this, [this, suggestion] { pickGoogleAddress(suggestion); });
            rows->addWidget(row);
        }
    }
    m_suggestionsBox->show();
}

// ---- Customer search -------------------------------------------------------------------------------

QCoro::Task<> CheckoutCustomerForm::runSearch(QString text)
{
    if (m_marketplace)
        co_return;
    const QString query = p4vTrim(text);
    // The number rises even for an empty query, so clearing the field also voids a search in
    // flight. If "du" is search 1 and "dup" search 2, a late answer to 1 finds 2 and is dropped.
    // There is no pause here: each non-empty change sends a request.
    const int seq = ++m_searchSeq;
    if (query.isEmpty()) {
        m_results.clear();
        m_searching = false;
        m_searchError.clear();
        render();
        co_return;
    }
    m_searching = true;
    m_searchError.clear();
    render();
    // The form may be destroyed during the wait. The QPointer detects that, and the local copy of
    // the shared pointer keeps the client alive until the request ends.
    QPointer<CheckoutCustomerForm> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QList<AppCustomer> found;
    QString failure;
    try {
        found = co_await client->searchCustomers(query);
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Recherche client impossible.");
    }
    // self is tested first because the other two conditions read members of the form. The closed
    // flag covers a form that has been dismissed but not yet deleted.
    if (!self || gone() || seq != m_searchSeq)
        co_return;
    m_searching = false;
    if (failure.isEmpty())
        m_results = found;
    else
        m_searchError = failure;
    render();
}

void CheckoutCustomerForm::pickCustomer(const AppCustomer &customer)
{
    // Only the id is kept in the draft; the rest goes to the fields. The note is left alone, as it
    // is not taken from the customer.
    m_draft.customerId = customer.id;
    setQuietly(m_search, customer.displayName());
    setQuietly(m_firstName, customer.firstName);
    setQuietly(m_lastName, customer.lastName);
    setQuietly(m_phone, p4vCheckoutFormatPhone(customer.phone));
    setQuietly(m_address, customer.adresse);
    setQuietly(m_complement, customer.complement);
    setQuietly(m_zip, customer.zip);
    setQuietly(m_city, customer.city);
    setQuietly(m_country, customer.pays);
    m_results.clear();
    m_searchError.clear();
    render();
    // Fields set quietly do not trigger their reactions, so the quote for the new address has to
    // be requested here.
    scheduleDeliveryQuote();
}

// ---- Address completion ----------------------------------------------------------------------------

QCoro::Task<> CheckoutCustomerForm::runAddressSearch(QString text)
{
    if (m_marketplace)
        co_return;
    const QString query = p4vTrim(text);
    const int seq = ++m_addressSeq;
    // The length is that of the trimmed text, so "12 " counts as 2 and clears the list. The number
    // was raised before this test, which cancels any earlier search.
    if (query.size() < 3) {
        m_suggestions.clear();
        m_addressLoading = false;
        m_addressError.clear();
        render();
        co_return;
    }
    m_addressLoading = true;
    m_addressError.clear();
    render();
    QPointer<CheckoutCustomerForm> self(this);
    // The loading line already shows during this pause. Another keystroke within it raises the
    // number, and this coroutine then ends without sending a request.
    co_await QCoro::sleepFor(std::chrono::milliseconds(addressDelayMs));
    if (!self || gone() || seq != m_addressSeq)
        co_return;
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QList<P4VGooglePlaceSuggestion> found;
    QString failure;
    try {
        found = co_await client->googleAddressSuggestions(6, query);
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Recherche adresse impossible.");
    }
    // Checked a second time because the text may have changed, or the form closed, while the
    // request itself was running.
    if (!self || gone() || seq != m_addressSeq)
        co_return;
    m_addressLoading = false;
    if (failure.isEmpty())
        m_suggestions = found;
    else
        m_addressError = failure;
    render();
}

QCoro::Task<> CheckoutCustomerForm::pickGoogleAddress(P4VGooglePlaceSuggestion suggestion)
{
    // The suggestion is a by-value parameter, so it lives in the coroutine while render deletes
    // the row it came from.
    if (m_marketplace)
        co_return;
    m_addressLoading = true;
    m_addressError.clear();
    render();
    QPointer<CheckoutCustomerForm> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    std::optional<P4VPlaceAddress> place;
    QString failure;
    try {
        place = co_await client->googleAddressDetails(suggestion.placeId);
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Adresse Google impossible.");
    }
    if (!self || gone())
        co_return;
    m_addressLoading = false;
    // On failure the address fields keep their contents and only the error is shown.
    if (!failure.isEmpty()) {
        m_addressError = failure;
        render();
        co_return;
    }
    // A missing answer is treated as four empty strings: the address falls back to the
    // suggestion's description, and zip and city become empty, which leaves no quote to ask for.
    // The country changes only when the answer has one.
    const P4VPlaceAddress details = place.value_or(P4VPlaceAddress{QString(), QString(), QString(), QString()});
    setQuietly(m_address, details.address.trimmed().isEmpty() ? suggestion.description : details.address.trimmed());
    setQuietly(m_zip, details.zip.trimmed());
    setQuietly(m_city, details.city.trimmed());
    if (!details.country.trimmed().isEmpty())
        setQuietly(m_country, details.country.trimmed());
    m_suggestions.clear();
    m_addressError.clear();
    render();
    scheduleDeliveryQuote();
}

// ---- Delivery quote --------------------------------------------------------------------------------

void CheckoutCustomerForm::scheduleDeliveryQuote()
{
    // Closing stopped the timer, and an answer arriving afterwards must not start it again.
    if (gone())
        return;
    m_quoteTimer->start();
}

QCoro::Task<> CheckoutCustomerForm::refreshDeliveryQuote()
{
    const QString address = p4vTrim(m_address->text());
    const QString zip = p4vTrim(m_zip->text());
    const QString city = p4vTrim(m_city->text());
    // A quote needs a delivery order and a non-blank address, zip and city; the country may be
    // blank. Otherwise the previous quote is erased, so it does not stay beside an address it was
    // not computed for.
    if (m_marketplace || !m_delivery || address.isEmpty() || zip.isEmpty() || city.isEmpty()) {
        m_quoteText.clear();
        m_quoteOk = false;
        render();
        co_return;
    }
    const int seq = ++m_quoteSeq;
    const QString country = m_country->text();
    QPointer<CheckoutCustomerForm> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    boost::json::object quote;
    bool failed = false;
    try {
        quote = co_await client->fetchDeliveryQuote(address, zip, city, country);
    } catch (...) {
        // The request pipeline's own failures (an envelope with "ok" false among them) say nothing
        // the person can act on here.
        failed = true;
    }
    if (!self || gone() || seq != m_quoteSeq)
        co_return;
    if (failed) {
        m_quoteOk = false;
        m_quoteText = quoteFailureText();
    } else {
        m_quoteOk = p4vBool(p4vMember(quote, "ok"));
        // A refusal with a message shows that message in the warning colour, and one without it
        // shows the general failure text. With "ok" true and no message the text is empty and
        // render hides the label.
        m_quoteText = p4vString(p4vMember(quote, "message"), m_quoteOk ? QString() : quoteFailureText());
    }
    render();
}

// ---- Saving ----------------------------------------------------------------------------------------

QCoro::Task<> CheckoutCustomerForm::saveCustomer()
{
    if (m_marketplace || m_saving)
        co_return;
    const QString firstName = p4vTrim(m_firstName->text());
    // Formatted again because a number filled in from the order or a customer did not necessarily
    // pass through onPhoneChanged. The field is updated too, so customerMap below reads the
    // formatted number.
    const QString phone = p4vCheckoutFormatPhone(m_phone->text());
    setQuietly(m_phone, phone);
    if (firstName.isEmpty() || !p4vCheckoutValidPhone(phone)) {
        p4vShowNoticeFromSnackBar(this, P4VSnackBar{QString::fromUtf16(u"Prénom et téléphone obligatoires.")});
        co_return;
    }
    // Set before the first wait, so a second call made meanwhile returns at the top.
    m_saving = true;
    render();
    QPointer<CheckoutCustomerForm> self(this);
    // A local copy of the callback, because the form may be destroyed during the wait and m_save
    // with it, while a coroutine lambda still needs the captures stored in its function object.
    const SaveCallback save = m_save;
    const boost::json::object customer = customerMap();
    QString failure;
    try {
        Order answer = co_await save(customer);
        if (!self || gone())
            co_return;
        // Stored before pop, since the pop guard refuses to close a saving form that has no
        // answer. m_saving stays true after success, so the button remains inactive until the form
        // is gone.
        m_saved = std::move(answer);
        P4VDialogRoute *route = P4VDialogRoute::of(this);
        // The form closes itself only when its route is on top and still open; otherwise pop could
        // act on a route that is covered or already finished.
        if (route && route->isTopmost() && !route->isFinished())
            route->pop(true);
        co_return;
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Mise à jour client impossible (erreur technique).");
    }
    if (!self || gone())
        co_return;
    // After a failure the form becomes usable again with its texts intact, so the save can be
    // retried.
    m_saving = false;
    render();
    p4vShowNotice(this, failure);
}

QCoro::Task<> p4vShowCheckoutCustomerForm(QWidget *context, std::shared_ptr<P4VMobileApiClient> client, bool fullscreen,
                                          Order order, CheckoutCustomerForm::SaveCallback save, QString prefillPhone,
                                          std::function<void(const Order &)> onSaved)
{
    // The answer outlives the form, which is gone by the time the route's value arrives.
    const auto saved = std::make_shared<std::optional<Order>>();
    // Wraps the caller's save to put a copy of its answer in shared storage before the form
    // receives it. The answer is therefore kept even if the form has gone by then.
    CheckoutCustomerForm::SaveCallback keep = [save, saved](boost::json::object customer) -> QCoro::Task<Order> {
        // Copied into the coroutine's own frame, so the callback being run lasts through the wait
        // whatever happens to the lambda's captures.
        const CheckoutCustomerForm::SaveCallback run = save;
        Order answer = co_await run(std::move(customer));
        *saved = answer;
        co_return answer;
    };
    const P4VDialogBuilder builder = [client, fullscreen, order, keep, prefillPhone] {
        return new CheckoutCustomerForm(client, fullscreen, order, keep, prefillPhone);
    };
    std::optional<QVariant> closed;
    if (fullscreen) {
        closed = co_await p4vShowCheckoutFullscreen(context, builder);
    } else {
        closed = co_await p4vShowBlurDialog<QVariant>(context, builder);
    }
    // Needs a value from the route, a stored answer and a callback. Dismissing the form without a
    // successful save leaves the storage empty, and onSaved is not called.
    if (closed && *saved && onSaved)
        onSaved(**saved);
}
