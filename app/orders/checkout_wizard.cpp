/*
 * Takes a new order, or a change of mode on an existing one, through up to three steps shown in
 * one page: mode, covers and table. The wizard holds the answers and swaps the step widget
 * whenever m_step changes; the options fetched after the mode choice decide which steps follow.
 * Each path that sends something ends in complete(), which creates or updates the order and leaves
 * it in a Run object shared with the caller. The caller reads that object once the page has
 * closed, so the route's own result value is not used. The covers dialog also works alone, in a
 * blurred dialog.
 */
#include "orders/checkout_wizard.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/theme.h"
#include "orders/checkout_customer_form.h"
#include "orders/checkout_frame.h"
#include "orders/rules/order_page_rules.h"
#include "orders/rules/order_vocabulary.h"
#include "tableplan/table_assign_dialog.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The step page under a card is dark only in the dark theme outside a route (a route's steps keep
// the dialogs' light look, on field grey).
bool darkStep(const QWidget *card)
{
    return p4vIsDarkTheme() && !P4VDialogRoute::of(card);
}

// Unselected cards: the page background on a dark step, white on the light step's field grey (on
// which field grey would not show), field grey in a dialog.
QColor cardFill(const QWidget *card, bool fullscreen)
{
    if (!fullscreen)
        return p4vFieldGrey();
    return darkStep(card) ? p4vTheme().background : p4vWhite();
}

// A number card of the covers dialog, or its "Nombre personnalisé" card.
class CoversCard : public QAbstractButton {
public:
    CoversCard(const QString &text, bool fullscreen, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_fullscreen(fullscreen)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        // The button never toggles itself: a click only reports, and the owning dialog decides
        // which card is marked through setSelected().
        setCheckable(false);
        setFont(p4vFont(18, 500, this));
        setMinimumHeight(px(58));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(px(80), px(58)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = cardFill(this, m_fullscreen);
        QColor ink = m_fullscreen && darkStep(this) ? p4vTheme().onSurface : p4vInk();
        // Selection overrides the colours chosen for theme and page, so a marked card looks the
        // same everywhere.
        if (m_selected) {
            fill = p4vInk();
            ink = Qt::white;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), px(9), px(9));
        painter.fillPath(path, fill);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_fullscreen;
    bool m_selected = false;
};

} // namespace

// Keeps a column centred and no wider than maxWidth. The 1:100:1 stretches give the column nearly
// all the width until it reaches its maximum, after which the rest is split between the sides: at
// scale 1, a 1000 px page with a 620 column leaves 190 px on each side. The returned widget has no
// parent yet, so the caller must place it.
QWidget *p4vCheckoutCentredColumn(QWidget *column, double maxWidth)
{
    column->setMaximumWidth(px(maxWidth));
    auto *centre = new QWidget;
    auto *row = new QHBoxLayout(centre);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    return centre;
}

// ---- Mode step ---------------------------------------------------------------------------------------

CheckoutModeCard::CheckoutModeCard(QString key, char32_t icon, QString label, QWidget *parent)
    : QAbstractButton(parent), m_key(std::move(key)), m_icon(icon)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(p4vFont(16, 400, this));
    setMinimumHeight(px(100));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
}

QSize CheckoutModeCard::sizeHint() const
{
    return QSize(px(180), px(100));
}

// Narrower than the size hint, so a row of cards can shrink to 60 logical pixels each before the
// layout runs out of room.
QSize CheckoutModeCard::minimumSizeHint() const
{
    return QSize(px(60), px(100));
}

void CheckoutModeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = darkStep(this);
    QColor fill = cardFill(this, true);
    // Keyboard focus shows as an 8 % tint of the contrasting colour over the normal fill.
    if (hasFocus())
        fill = p4vBlend(p4vWithOpacity(dark ? Qt::white : p4vInk(), 0.08), fill);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), px(12), px(12));
    painter.fillPath(path, fill);
    QColor ink = dark ? p4vTheme().onSurface : p4vInk();
    if (!isEnabled())
        ink = p4vWithOpacity(ink, 0.45);
    const QFontMetrics metrics(font());
    const int iconSize = px(32);
    // Icon, gap and label are centred as one block. At scale 1 with a 20 px text height the block
    // is 32 + 8 + 20 = 60, so in a 100 px card the icon starts at 20 and the label at 60.
    const int block = iconSize + px(8) + metrics.height();
    const int top = (height() - block) / 2;
    p4vPaintIcon(painter, QRectF((width() - iconSize) / 2.0, top, iconSize, iconSize), p4vOutlineIcon(m_icon), 32, ink);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(0, top + iconSize + px(8), width(), metrics.height()), Qt::AlignCenter, text());
}

// Busy state and error are fixed at construction. To change either, the wizard builds a new
// instance rather than updating this one.
CheckoutModeChoices::CheckoutModeChoices(bool busy, std::optional<QString> error,
                                         std::function<void(const QString &)> onSelect, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("checkoutModeChoices"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(p4vScaledMargins(14));
    layout->setSpacing(0);
    layout->addWidget(p4vCheckoutStepTitle(QStringLiteral("Type de commande"), column));
    layout->addSpacing(px(12));
    auto *row = new QHBoxLayout;
    row->setSpacing(px(8));
    for (const P4VServiceModeChoice &choice : p4vServiceModeChoices()) {
        auto *card = new CheckoutModeCard(choice.key, choice.icon, choice.label, column);
        card->setEnabled(!busy);
        const QString key = choice.key;
        connect(card, &QAbstractButton::clicked, this, [onSelect, key] {
            if (onSelect)
                onSelect(key);
        });
        row->addWidget(card, 1);
        m_cards.append(card);
    }
    layout->addLayout(row);
    if (error) {
        layout->addSpacing(px(8));
        m_banner = new ModalAlertBanner(*error, false);
        layout->addWidget(m_banner);
    }
    layout->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_step = new CheckoutStep(p4vCheckoutCentredColumn(column, 620), !busy, this);
    outer->addWidget(m_step);
}

// ---- Covers ------------------------------------------------------------------------------------------

WhiteSiteDialog::Options OrderCoversDialog::frame(const QString &reference, bool fullscreen, QWidget *body)
{
    Options options;
    options.title = QStringLiteral("Nombre de couverts");
    if (!reference.isEmpty())
        options.subtitle = QStringLiteral("Commande ") + reference;
    options.child = body;
    options.maxWidth = 440;
    options.maxHeight = 640;
    options.fullscreen = fullscreen;
    options.liftFooter = false;
    return options;
}

OrderCoversDialog::OrderCoversDialog(std::optional<std::int64_t> initialCovers, const QString &reference,
                                     SaveCallback onSave, std::function<void()> onDone, bool fullscreen, QWidget *parent)
    : WhiteSiteDialog(frame(reference, fullscreen, new QWidget()), parent), m_initial(initialCovers),
      m_onSave(std::move(onSave)), m_onDone(std::move(onDone)), m_fullscreen(fullscreen)
{
    setObjectName(QStringLiteral("orderCoversDialog"));
    QWidget *content = body();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The rows start at 1 and 4 with three cards each, giving 1 to 6. Number n is stored at index
    // n - 1 and the custom card, appended afterwards, at index 6; refresh() depends on this order.
    for (int first : {1, 4}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(px(8));
        for (int n = first; n < first + 3; ++n) {
            auto *card = new CoversCard(QString::number(n), fullscreen, content);
            connect(card, &QAbstractButton::clicked, this, [this, n] { saveCovers(n); });
            row->addWidget(card, 1);
            m_cards.append(card);
        }
        column->addLayout(row);
        column->addSpacing(px(8));
    }
    auto *custom = new CoversCard(QString::fromUtf16(u"Nombre personnalisé"), fullscreen, content);
    connect(custom, &QAbstractButton::clicked, this, [this] { setCustomMode(); });
    m_cards.append(custom);
    column->addWidget(custom);

    m_customBox = new QWidget(content);
    auto *customLayout = new QVBoxLayout(m_customBox);
    customLayout->setContentsMargins(0, px(12), 0, 0);
    customLayout->setSpacing(0);
    WhiteField::Options field;
    field.label = QStringLiteral("Nombre de couverts");
    // The field is filled even while its box is hidden, so an order with 8 covers already shows 8
    // when the custom card is tapped.
    field.text = initialCovers ? QString::number(*initialCovers) : QString();
    field.inputHints = Qt::ImhDigitsOnly;
    field.onSubmitted = [this](const QString &) { saveCustom(); };
    if (fullscreen)
        field.fillColor = p4vWhite();
    m_field = new WhiteField(field, m_customBox);
    p4vSetFieldSubmitsItself(m_field->lineEdit());
    customLayout->addWidget(m_field);
    customLayout->addSpacing(px(10));
    SolidSiteBtn::Options save;
    save.label = QStringLiteral("Enregistrer");
    save.icon = p4vOutlineIcon(0xE027);
    save.background = p4vInk();
    save.onTap = [this] { saveCustom(); };
    m_save = new SolidSiteBtn(save, m_customBox);
    customLayout->addWidget(m_save);
    column->addWidget(m_customBox);

    m_errorLabel = p4vPlainLabel(QString(), 14, 400, p4vDangerRed(), content);
    m_errorLabel->setObjectName(QStringLiteral("coversError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(0, px(8), 0, 0);
    column->addWidget(m_errorLabel);
    // Must come last: refresh() touches the cards, field, save button and error label, which all
    // have to exist by then.
    refresh();
}

// An index outside the list gives false. The cast holds because only CoversCard objects are put in
// m_cards.
bool OrderCoversDialog::isCardSelected(int index) const
{
    return index >= 0 && index < m_cards.size() && static_cast<CoversCard *>(m_cards[index])->selected();
}

// Derives the whole appearance from m_saving, m_custom, m_initial and m_error. The other methods
// change those members and then call this, instead of adjusting widgets one by one.
void OrderCoversDialog::refresh()
{
    // An initial count of 4 marks index 3. A count of 9 marks the custom card instead, though its
    // input box stays hidden until the card is tapped, since visibility follows m_custom alone. No
    // count, or 0, marks nothing.
    for (int i = 0; i < 6; ++i)
        static_cast<CoversCard *>(m_cards[i])->setSelected(!m_custom && m_initial && *m_initial == i + 1);
    static_cast<CoversCard *>(m_cards[6])->setSelected(m_custom || (m_initial && *m_initial > 6));
    for (QAbstractButton *card : m_cards)
        card->setEnabled(!m_saving);
    m_customBox->setVisible(m_custom);
    m_field->lineEdit()->setEnabled(!m_saving);
    m_save->setLabel(m_saving ? QString::fromUtf16(u"Enregistrement…") : QStringLiteral("Enregistrer"));
    // An empty function takes the tap action away during a save; the next refresh() after a
    // failure puts it back.
    m_save->setOnTapAction(m_saving ? std::function<void()>() : std::function<void()>([this] { saveCustom(); }));
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    // In full screen the page stays while the count is being saved.
    if (m_fullscreen && closeButton())
        closeButton()->setEnabled(!m_saving);
}

void OrderCoversDialog::showEvent(QShowEvent *event)
{
    WhiteSiteDialog::showEvent(event);
    if (!m_fullscreen)
        return;
    // The route is looked up on showing, not in the constructor, where the dialog is not inside
    // one yet.
    if (P4VDialogRoute *route = P4VDialogRoute::of(this)) {
        QPointer<OrderCoversDialog> self(this);
        // Leaving is refused only while this dialog is alive, still belongs to this route, and is
        // saving without having finished. The route comparison and the null check stop a replaced
        // or deleted step from holding the page.
        route->setPopGuard(
            [self, route] { return !self || P4VDialogRoute::of(self) != route || !self->m_saving || self->m_done; });
    }
}

void OrderCoversDialog::setCustomMode()
{
    if (m_saving)
        return;
    // Nothing here sets this back, so the input box stays open for the rest of the dialog's life,
    // also after a failed save.
    m_custom = true;
    // Refreshing first makes the field visible before it is given the focus.
    refresh();
    m_field->lineEdit()->setFocus();
}

void OrderCoversDialog::saveCustom()
{
    if (m_saving)
        return;
    // Text that yields no valid count is reported in the dialog, and the save callback is not
    // called.
    const std::optional<int> covers = p4vParseCustomCovers(m_field->text());
    if (!covers) {
        m_error = p4vInvalidCoversText();
        refresh();
        return;
    }
    saveCovers(*covers);
}

// Shared end of the number cards and the custom field. m_saving acts as the lock: it is set before
// the first suspension, so a second tap returns at once, and it is released only on failure.
QCoro::Task<> OrderCoversDialog::saveCovers(int covers)
{
    if (m_saving)
        co_return;
    m_saving = true;
    m_error.reset();
    refresh();
    QPointer<OrderCoversDialog> self(this);
    std::optional<QString> failure;
    try {
        // The local copy keeps the callback and its captures alive while the save is awaited, even
        // if the dialog that owns m_onSave is destroyed.
        const SaveCallback save = m_onSave;
        if (save)
            co_await save(covers);
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Enregistrement impossible. Réessayez.");
    }
    // The dialog may have been deleted during the await; no member may be touched before this
    // check.
    if (!self)
        co_return;
    // Unlocks the controls and shows the message, so the same or another count can be tried again.
    if (failure) {
        m_saving = false;
        m_error = failure;
        refresh();
        co_return;
    }
    P4VDialogRoute *route = P4VDialogRoute::of(this);
    // Moving on is allowed only from the topmost route that is not already closing, so a late
    // answer cannot act on a page lying underneath another.
    if (!route || !route->isTopmost() || route->isClosing())
        co_return;
    // The count is saved: the page may leave (or move on) while it still shows "saving".
    m_done = true;
    const std::function<void()> done = m_onDone;
    if (done)
        done();
    else
        route->pop();
}

QCoro::Task<> p4vShowOrderCoversDialog(QWidget *context, std::optional<std::int64_t> coverCount, QString reference,
                                       OrderCoversDialog::SaveCallback save)
{
    // The empty done callback makes the dialog close itself after a successful save, and false
    // selects the dialog look, without the full-screen guard.
    const P4VDialogBuilder builder = [coverCount, reference, save] {
        return new OrderCoversDialog(coverCount, reference, save, {}, false);
    };
    co_await p4vShowBlurDialog<QVariant>(context, builder);
}

// ---- The wizard --------------------------------------------------------------------------------------

CheckoutWizard::CheckoutWizard(std::shared_ptr<P4VMobileApiClient> client, std::optional<Order> existingOrder,
                               QString serviceTime, std::shared_ptr<Run> run, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_existing(std::move(existingOrder)),
      m_serviceTime(std::move(serviceTime)), m_run(std::move(run)), m_requestId(p4vCheckoutRequestId())
{
    setObjectName(QStringLiteral("checkoutWizard"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void CheckoutWizard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // While a mode choice is processed the back action does not close the page; the later steps
    // guard the page themselves.
    if (P4VDialogRoute *route = P4VDialogRoute::of(this); route && m_step == u"mode") {
        QPointer<CheckoutWizard> self(this);
        // The guard reads the step and busy flag when asked, not when installed, so it stops
        // holding the page as soon as the wizard moves past the mode step.
        route->setPopGuard([self] { return !self || self->m_step != u"mode" || !self->m_busy; });
    }
}

// Replaces the visible step with one built from the current m_step, m_busy and m_error. A step
// value other than covers or table gives the mode choices.
void CheckoutWizard::rebuild()
{
    if (m_stepWidget) {
        m_stepWidget->hide();
        // Deleted later, not at once, because this often runs inside the old step's own call: a
        // card's click leads to chooseMode(), and the covers step's save leads to coversDone().
        m_stepWidget->deleteLater();
    }
    QPointer<CheckoutWizard> self(this);
    QWidget *next = nullptr;
    if (m_step == u"covers") {
        std::optional<std::int64_t> initial;
        // A count already answered in this wizard wins over the one stored on the existing order.
        if (m_answers.covers)
            initial = *m_answers.covers;
        else if (m_existing)
            initial = m_existing->coverCount;
        next = new OrderCoversDialog(
            initial, QString(),
            [self](int covers) -> QCoro::Task<> {
                if (!self)
                    throw P4VApiException(QStringLiteral("Création de commande impossible."));
                // Plain forwarding, not a coroutine: the wizard's task is returned directly. If
                // the wizard is gone, the exception is thrown inside the covers step's try block
                // and becomes its error text.
                return self->saveCovers(covers);
            },
            [self] {
                if (self)
                    self->coversDone();
            },
            true);
    } else if (m_step == u"table") {
        // An id of 0 is passed when the order has not been created yet.
        const std::int64_t orderId = m_existing ? m_existing->id : 0;
        next = new OrderTablePlanAssignDialog(m_client, orderId, [self](QString table) -> QCoro::Task<QString> {
            if (!self)
                throw P4VApiException(QStringLiteral("Création de commande impossible."));
            return self->assignTable(std::move(table));
        });
    } else {
        next = new CheckoutModeChoices(m_busy, m_error, [self](const QString &key) {
            if (self)
                self->chooseMode(key);
        });
    }
    m_stepWidget = next;
    m_layout->addWidget(next);
}

// Closes the page only if it is on top and not finished, so that another dialog opened above it is
// not popped by mistake.
void CheckoutWizard::closeIfTopmost()
{
    P4VDialogRoute *route = P4VDialogRoute::of(this);
    if (!route || !route->isTopmost() || route->isFinished())
        return;
    // The run is over: the guard of a busy step does not hold the page any more.
    route->setPopGuard({});
    route->pop();
}

// Handles a tapped mode: fetches the options if needed, then either moves to the covers or table
// step, opens the customer form, or sends the order straight away. Errors bring the user back to
// the mode cards.
QCoro::Task<> CheckoutWizard::chooseMode(QString key)
{
    if (m_busy)
        co_return;
    // Choosing the mode the order already has closes the page without a request. The run's result
    // stays unset, so the caller sees no change.
    if (m_existing && key == p4vCheckoutMode(m_existing->mode)) {
        closeIfTopmost();
        co_return;
    }
    m_busy = true;
    m_error.reset();
    m_answers.modeKey = key;
    // Redraws with the cards disabled and the previous error gone before the first request starts.
    rebuild();
    QPointer<CheckoutWizard> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const bool changingMode = m_existing.has_value();
    try {
        boost::json::object options;
        // For "ae" the options stay empty, which is harmless because each later test checks for
        // "sp" or "del" before reading them.
        if (key != u"ae")
            options = co_await client->fetchCheckoutOptions();
        if (!self)
            co_return;
        P4VDialogRoute *route = P4VDialogRoute::of(this);
        // If the page was covered or closed during the fetch, the choice is dropped without
        // sending anything.
        if (!route || !route->isTopmost() || route->isFinished()) {
            m_busy = false;
            co_return;
        }
        // Kept as a member because the covers step needs it later, to know whether its count is
        // sent now or carried on to the table step.
        m_askTable = key == u"sp" && p4vBool(p4vMember(options, "checkout_ask_table"));
        // Covers are asked before the table. With both options on, the path is mode, covers,
        // table, and a single request is sent at the end.
        if (key == u"sp" && p4vBool(p4vMember(options, "checkout_ask_covers"))) {
            m_busy = false;
            m_step = QStringLiteral("covers");
            rebuild();
            co_return;
        }
        if (m_askTable) {
            m_busy = false;
            m_step = QStringLiteral("table");
            rebuild();
            co_return;
        }
        if (key == u"del" && p4vBool(p4vMember(options, "checkout_ask_customer"))) {
            // This order only gives the form something to start from: a copy of the existing one
            // with its mode changed, or a blank one. What is really sent is put together in
            // complete().
            Order order;
            if (m_existing) {
                OrderChanges changes;
                changes.mode = QStringLiteral("del");
                order = m_existing->copyWith(changes);
            } else {
                order.mode = QStringLiteral("del");
            }
            std::function<QCoro::Task<Order>(boost::json::object)> save = [self](boost::json::object customer) {
                if (!self)
                    throw P4VApiException(QStringLiteral("Création de commande impossible."));
                const std::optional<boost::json::object> given = std::move(customer);
                const std::optional<QString> noTable;
                return self->complete(given, noTable);
            };
            // The form runs above the wizard. Once it returns, the wizard closes too, whether or
            // not anything was saved; the shared result tells the two cases apart.
            co_await p4vShowCheckoutCustomerForm(this, client, true, order, save, QString(), {});
            if (!self)
                co_return;
            closeIfTopmost();
        } else {
            const std::optional<boost::json::object> noCustomer;
            const std::optional<QString> noTable;
            // Modes with no further question are sent immediately, with only the answers gathered
            // so far.
            co_await complete(noCustomer, noTable);
            if (!self)
                co_return;
            closeIfTopmost();
        }
    } catch (const P4VApiException &error) {
        if (self)
            m_error = error.message;
    } catch (...) {
        // No server message is available here, so the text depends on whether an order was being
        // changed or created.
        if (self)
            m_error = changingMode ? QStringLiteral("Mise à jour du mode impossible.")
                                   : QStringLiteral("Création de commande impossible.");
    }
    if (!self)
        co_return;
    m_busy = false;
    P4VDialogRoute *route = P4VDialogRoute::of(this);
    // After a failure this enables the cards again and shows m_error. A finished route, or a
    // wizard that has moved to another step, is not rebuilt.
    if (m_step == u"mode" && route && !route->isFinished())
        rebuild();
}

// Save callback of the covers step. When a table is still to be asked, it only stores the count
// and returns, which the step treats as a successful save; otherwise it sends the order.
QCoro::Task<> CheckoutWizard::saveCovers(int covers)
{
    m_answers.covers = covers;
    if (m_askTable)
        co_return;
    const std::optional<boost::json::object> noCustomer;
    const std::optional<QString> noTable;
    co_await complete(noCustomer, noTable);
}

// Runs after saveCovers() has succeeded, and tests the same flag so that the two agree on whether
// the order was already sent.
void CheckoutWizard::coversDone()
{
    if (m_askTable) {
        m_step = QStringLiteral("table");
        rebuild();
        return;
    }
    closeIfTopmost();
}

// Sends the order with the chosen table and returns the number to show: the one in the server's
// answer, or the chosen text when the answer has none or only blanks.
QCoro::Task<QString> CheckoutWizard::assignTable(QString table)
{
    const std::optional<boost::json::object> noCustomer;
    const std::optional<QString> chosen = table;
    const Order order = co_await complete(noCustomer, chosen);
    const QString number = order.tableNumber ? p4vTrim(*order.tableNumber) : QString();
    co_return number.isEmpty() ? table : number;
}

// The one place where an order is created or updated. Failures leave as exceptions for the calling
// step to display.
QCoro::Task<Order> CheckoutWizard::complete(std::optional<boost::json::object> customer, std::optional<QString> table)
{
    QPointer<CheckoutWizard> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const std::shared_ptr<Run> run = m_run;
    // Works on a copy, so the table and customer of a failed attempt are not left behind in
    // m_answers for the next one.
    P4VCheckoutAnswers answers = m_answers;
    answers.table = std::move(table);
    answers.customer = std::move(customer);
    Order order;
    // Only a creation carries the request id and service time; an update names its order by id and
    // passes no request id.
    if (!m_existing) {
        const boost::json::object body = p4vCheckoutBody(m_requestId, answers);
        const QString serviceTime = m_serviceTime;
        order = co_await client->createNewOrder(body, serviceTime);
    } else {
        const std::optional<QString> noRequestId;
        const boost::json::object body = p4vCheckoutBody(noRequestId, answers);
        const std::int64_t id = m_existing->id;
        order = co_await client->updateOrderMode(id, answers.modeKey, body);
    }
    // The page cannot be left while this runs; should it be gone all the same, the answer is dropped.
    if (self)
        run->result = order;
    co_return order;
}

// Shows the wizard and returns the order it completed, or nothing if the page closed before one
// was. The builder shares run with this coroutine, so the result can still be read after the
// wizard is deleted.
QCoro::Task<std::optional<Order>> p4vRunNewCheckout(QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                                    std::optional<Order> existingOrder, QString serviceTime)
{
    const auto run = std::make_shared<CheckoutWizard::Run>();
    const P4VDialogBuilder builder = [client, existingOrder, serviceTime, run] {
        return new CheckoutWizard(client, existingOrder, serviceTime, run);
    };
    co_await p4vShowCheckoutFullscreen(context, builder);
    std::optional<Order> result = run->result;
    co_return result;
}

QCoro::Task<std::optional<Order>> p4vRunNewCheckout(QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                                    std::optional<Order> existingOrder)
{
    QCoro::Task<std::optional<Order>> run =
        p4vRunNewCheckout(context, std::move(client), std::move(existingOrder), QStringLiteral("04:00:00"));
    std::optional<Order> result = co_await run;
    co_return result;
}
