/*
 * Shows one customer's record as three cards, saves edits of the contact fields and completes the
 * address from suggestions. The network methods are coroutines: they change the state members,
 * then call render() for the cards or syncAddressOverlay() for the panel, which redraw from that
 * state. renderCards() must run before both, since it makes the widgets they use. The suggestions
 * panel is a child of the window, so the page places, hides and deletes it, helped by an event
 * filter on the address field and its ancestors. A sequence number lets a late search answer be
 * recognised and dropped.
 */
#include "customers/client_crm_detail_page.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>

#include <QCoroTimer>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/article_image.h"
#include "core/cards.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/kit_paint.h"
#include "core/notice.h"
#include "core/progress_ring.h"
#include "core/theme.h"
#include "customers/crm_kit.h"
#include "customers/crm_rules.h"

using namespace p4v::crm;

namespace {

// One suggestion: its main text over its secondary text.
class SuggestionRow : public QAbstractButton {
public:
    SuggestionRow(P4VGooglePlaceSuggestion suggestion, bool last, QWidget *parent)
        : QAbstractButton(parent), m_suggestion(std::move(suggestion)), m_last(last)
    {
        setObjectName(QStringLiteral("crmAddressSuggestion"));
        // Without a focus policy a click on the row leaves the keyboard focus in the address
        // field, so typing can go on.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_suggestion.mainText);
        // The text serves the button's own properties only; paintEvent() draws from m_suggestion
        // and never calls the base class.
        setText(m_suggestion.mainText);
    }
    QSize sizeHint() const override
    {
        // The choice of height uses the same test as twoLines in paintEvent(). Both must change
        // together, or a second line would be drawn in a row sized for one.
        return QSize(p4vScaledPx(200), p4vScaledPx(m_suggestion.secondaryText.trimmed().isEmpty() ? 36 : 50));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const double pad = p4vScaled(12);
        const double room = width() - 2 * pad;
        const QFont main = p4vFont(14, 400, this);
        const QFont secondary = p4vFont(12, 400, this);
        const bool twoLines = !m_suggestion.secondaryText.trimmed().isEmpty();
        const double mainHeight = QFontMetricsF(main).height();
        const double secondHeight = twoLines ? QFontMetricsF(secondary).height() : 0;
        // Centres the block of one or two lines. With a row of 50, a main line of 18 and a second
        // of 16, y starts at 8 and the second line is drawn at 26.
        double y = (height() - mainHeight - secondHeight) / 2;
        painter.setFont(main);
        painter.setPen(QColor::fromRgba(0xFF06070B));
        painter.drawText(QRectF(pad, y, room, mainHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(main).elidedText(m_suggestion.mainText, Qt::ElideRight, room));
        if (twoLines) {
            y += mainHeight;
            painter.setFont(secondary);
            painter.setPen(QColor::fromRgba(0xFF6B6B70));
            painter.drawText(QRectF(pad, y, room, secondHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(secondary).elidedText(m_suggestion.secondaryText, Qt::ElideRight, room));
        }
        // The hairline separates a row from the next one, so the last row goes without it.
        if (!m_last)
            painter.fillRect(QRectF(0, height() - 1, width(), 1), QColor(0, 0, 0, 20));
    }

private:
    P4VGooglePlaceSuggestion m_suggestion;
    bool m_last;
};

// A label that takes the width it is given instead of asking for that of its text. With the
// Ignored policy, a long product name cannot push the quantity or the points out of the row.
QLabel *boundedLabel(const QString &text, double size, const QColor &color)
{
    QLabel *label = crmLabel(text, size, color);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Puts two widgets in one row with equal stretch. The layout makes the new row their parent; the
// row itself has no parent yet, so the caller has to add it to a layout.
QWidget *sideBySide(QWidget *left, QWidget *right)
{
    auto *row = new QWidget();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(p4vScaledPx(8));
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

} // namespace

// ---- suggestions panel ---------------------------------------------------------------------------

CrmAddressSuggestions::CrmAddressSuggestions(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("crmAddressSuggestions"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_layout = new QVBoxLayout(this);
    // One pixel on each side stays free of the scroll area, so that the border drawn by
    // paintEvent() is not covered. setState() adds the same two pixels to the height.
    m_layout->setContentsMargins(1, 1, 1, 1);
    // A white panel in both themes: the light palette for its scroll bar.
    setPalette(p4vModalTheme().palette());
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(p4vScaled(18));
    shadow->setOffset(0, p4vScaled(4));
    shadow->setColor(QColor(0, 0, 0, 46));
    setGraphicsEffect(shadow);
    m_scroll = p4vTransparentScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layout->addWidget(m_scroll);
}

// Rebuilds the whole content for one of three states, tested in this order: waiting, failed, list
// of suggestions. Position and width are left to the caller, which has to place the panel
// afterwards because its height may have changed.
void CrmAddressSuggestions::setState(bool loading, const QString &error,
                                     const QList<P4VGooglePlaceSuggestion> &suggestions,
                                     std::function<void(const P4VGooglePlaceSuggestion &)> onPick)
{
    m_loading = loading;
    m_error = error;
    // While waiting or after a failure the list is emptied, so the row numbers accepted by pick()
    // always match the rows on show.
    m_suggestions = loading || !error.isEmpty() ? QList<P4VGooglePlaceSuggestion>() : suggestions;
    m_onPick = std::move(onPick);
    auto *content = new QWidget();
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    int height = 0;
    if (loading || !error.isEmpty()) {
        QLabel *text = crmLabel(loading ? QStringLiteral("Recherche...") : error, 13,
                                loading ? QColor::fromRgba(0xFF6B6B70) : dangerRed(), content);
        text->setObjectName(QStringLiteral("crmAddressStatus"));
        text->setWordWrap(true);
        text->setContentsMargins(p4vScaledMargins(12, 10, 12, 10));
        column->addWidget(text);
        height = text->sizeHint().height();
    } else {
        for (int i = 0; i < m_suggestions.size(); ++i) {
            auto *row = new SuggestionRow(m_suggestions[i], i + 1 == m_suggestions.size(), content);
            // The row hands over its index, not its suggestion; this holds because the rows and
            // m_suggestions are replaced together.
            QObject::connect(row, &QAbstractButton::clicked, this, [this, i] { pick(i); });
            column->addWidget(row);
            height += row->sizeHint().height();
        }
    }
    column->addStretch();
    delete m_content;
    m_content = content;
    m_scroll->setWidget(content);
    // Must come after setWidget(), which turns the background filling on again.
    content->setAutoFillBackground(false); // the panel paints the white
    // The 2 stands for the top and bottom margins. At a scale of 1, two rows of 50 and one of 36
    // give 138; beyond kMaxHeight the panel stops growing and its content scrolls.
    setFixedHeight(std::min(height + 2, p4vScaledPx(kMaxHeight)));
    update();
}

void CrmAddressSuggestions::pick(int row)
{
    if (row < 0 || row >= m_suggestions.size() || !m_onPick)
        return;
    // Both are copied because the callback leads back into setState() through pickAddressTask(),
    // which replaces m_onPick and m_suggestions while this call is still running.
    const auto onPick = m_onPick;
    const P4VGooglePlaceSuggestion suggestion = m_suggestions[row];
    onPick(suggestion);
}

void CrmAddressSuggestions::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the middle of the one-pixel pen on pixel centres, which keeps the
    // straight edges sharp and the whole line inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, p4vScaled(12), p4vScaled(12));
    painter.fillPath(shape, Qt::white);
    painter.strokePath(shape, QPen(m_error.isEmpty() ? QColor(0, 0, 0, 26) : dangerRed(), 1));
}

// ---- record page ---------------------------------------------------------------------------------

ClientCrmDetailPage::ClientCrmDetailPage(std::shared_ptr<P4VMobileApiClient> client, std::int64_t customerId,
                                         QString initialTitle, std::function<void(QString)> onTitleChanged,
                                         QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_customerId(customerId),
      m_onTitleChanged(std::move(onTitleChanged))
{
    setObjectName(QStringLiteral("clientCrmDetailPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new P4VProgressRing(26, 2.5, this);
    layout->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_errorLabel = crmLabel(QString(), 14, p4vTheme().onSurface, this);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    layout->addWidget(m_errorLabel, 1);

    m_scroll = p4vTransparentScrollArea(this);
    m_scroll->setWidgetResizable(true);
    auto *content = new QWidget();
    m_cards = new QBoxLayout(QBoxLayout::TopToBottom, content);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(p4vScaledPx(10));
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);
    // The order matters: render() writes to the button, the lists and the header that
    // renderCards() creates.
    renderCards();
    render();

    const QString title = initialTitle.trimmed();
    if (!title.isEmpty()) {
        const QPointer<ClientCrmDetailPage> self(this);
        // Put off to the next turn of the event loop, so that the callback never runs while the
        // page is still being constructed. The list's title thus stands in until load() reports
        // the name it fetched.
        QTimer::singleShot(0, this, [self, title] {
            if (self)
                self->reportTitle(title);
        });
    }
    // Comes last because a QCoro task starts running at once, up to its first suspension, and what
    // it does afterwards needs the finished widgets.
    load();
}

ClientCrmDetailPage::~ClientCrmDetailPage()
{
    // The panel lives on the window, not on the page.
    delete m_addressOverlay.data();
}

// The editable fields in the order they have on screen. The pointers are set by renderCards().
QList<CrmTextField *> ClientCrmDetailPage::fields() const
{
    return {m_firstName, m_lastName, m_phone, m_email, m_address, m_complement, m_zip, m_city, m_country};
}

void ClientCrmDetailPage::reportTitle(const QString &title)
{
    if (m_onTitleChanged) {
        // Calls a copy, so the function object outlives the call even if the callback destroys the
        // page and with it the member. Callers that go on afterwards have to check that the page
        // still exists, as load() does.
        const auto onTitleChanged = m_onTitleChanged;
        onTitleChanged(title);
    }
}

// Builds the three cards once; later changes go through render(), which refills only the lists and
// the texts. The widgets are made without a parent and get one when they are added to a layout.
void ClientCrmDetailPage::renderCards()
{
    auto field = [](const QString &label) { return new CrmTextField(CrmTextField::Options{label, {}, false, nullptr, {}}); };
    // Information card.
    auto *info = new QWidget();
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(p4vScaledPx(8));
    infoColumn->addWidget(new CrmHeader(QStringLiteral("Informations client"), nullptr, std::nullopt, 10));
    m_firstName = field(QString::fromUtf16(u"Prénom"));
    m_lastName = field(QStringLiteral("Nom"));
    infoColumn->addWidget(sideBySide(m_firstName, m_lastName));
    m_phone = field(QString::fromUtf16(u"Téléphone"));
    infoColumn->addWidget(m_phone);
    m_email = field(QStringLiteral("Email"));
    infoColumn->addWidget(m_email);
    const QPointer<ClientCrmDetailPage> self(this);
    // The one field with an edit callback: each edit reaches runAddressSearch(). The guarded
    // pointer covers a call that comes after the page is gone.
    m_address = new CrmTextField(CrmTextField::Options{QStringLiteral("Adresse"), {}, false, nullptr, [self](const QString &text) {
                                                          if (self)
                                                              self->runAddressSearch(text);
                                                      }});
    infoColumn->addWidget(m_address);
    m_complement = field(QString::fromUtf16(u"Complément"));
    infoColumn->addWidget(m_complement);
    m_zip = field(QStringLiteral("Code postal"));
    m_city = field(QStringLiteral("Ville"));
    infoColumn->addWidget(sideBySide(m_zip, m_city));
    m_country = field(QStringLiteral("Pays"));
    m_country->setText(QStringLiteral("France"));
    infoColumn->addWidget(m_country);
    m_saveButton = new CrmSaveButton(QStringLiteral("Enregistrer"), [self] {
        if (self)
            self->save();
    });
    m_saveButton->setFixedHeight(p4vScaledPx(36));
    infoColumn->addWidget(m_saveButton);

    // Products card.
    auto *products = new QWidget();
    auto *productsColumn = new QVBoxLayout(products);
    productsColumn->setContentsMargins(0, 0, 0, 0);
    productsColumn->setSpacing(p4vScaledPx(6));
    productsColumn->addWidget(new CrmHeader(QString::fromUtf16(u"Produits consommés"), nullptr, std::nullopt, 0));
    m_productsList = new QVBoxLayout();
    m_productsList->setSpacing(p4vScaledPx(6));
    productsColumn->addLayout(m_productsList);

    // History card.
    auto *history = new QWidget();
    auto *historyColumn = new QVBoxLayout(history);
    historyColumn->setContentsMargins(0, 0, 0, 0);
    historyColumn->setSpacing(p4vScaledPx(6));
    m_historyHeader = new CrmHeader(QStringLiteral("Historique des points"), nullptr, std::nullopt, 0);
    historyColumn->addWidget(m_historyHeader);
    m_historyList = new QVBoxLayout();
    m_historyList->setSpacing(p4vScaledPx(6));
    historyColumn->addLayout(m_historyList);

    for (QWidget *body : {info, products, history}) {
        auto *card = new CrmCard(body);
        // Ignored lets the layout alone decide the card's width, whatever its content asks for;
        // Maximum keeps a card from growing taller than its content.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Maximum);
        card->setSizePolicy(policy);
        m_cards->addWidget(card, 1, Qt::AlignTop);
    }
    // Has to be the last item, after the three cards: relayoutCards() addresses the cards as items
    // 0 to 2 and looks for the spacer at the end.
    m_cards->addStretch();
    relayoutCards();
}

// Chooses between a row and a column and sets the stretch factors to match. Side by side the four
// items get 1, 1, 1 and 0, so the cards share the width; stacked they get 0, 0, 0 and 1, so the
// spacer takes the spare height. A phone stays stacked at any width.
void ClientCrmDetailPage::relayoutCards()
{
    const double width = p4vLogical(this->width());
    const bool side = !p4vIsPhone(this) && width >= kRecordSideBySideWidth;
    m_sideBySide = side;
    m_cards->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The stretch that keeps stacked cards at the top is no use side by side.
    if (QLayoutItem *last = m_cards->itemAt(m_cards->count() - 1); last && last->spacerItem())
        m_cards->setStretch(m_cards->count() - 1, side ? 0 : 1);
    for (int i = 0; i < 3; ++i)
        m_cards->setStretch(i, side ? 1 : 0);
}

void ClientCrmDetailPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayoutCards();
    // A change of direction can move the address field later, when the layout is applied; the Move
    // event then brings the panel along through eventFilter().
    placeOverlay();
}

// Brings the widgets in line with m_loading, m_error, m_saving and m_detail. Exactly one of
// spinner, error text and cards is visible. The typed fields are not touched, so it may be called
// in the middle of an edit.
void ClientCrmDetailPage::render()
{
    const bool shown = !m_loading && m_error.isEmpty();
    m_spinner->setVisible(m_loading);
    m_errorLabel->setVisible(!m_loading && !m_error.isEmpty());
    m_errorLabel->setText(m_error);
    m_scroll->setVisible(shown);
    m_saveButton->setLabel(m_saving ? QStringLiteral("Enregistrement...") : QStringLiteral("Enregistrer"));

    // takeAt() only detaches the layout item, so both the row widget and the item must be deleted
    // here; without that, old rows would stay on the page. The loop ends when the list returns
    // null.
    auto clear = [](QVBoxLayout *list) {
        while (QLayoutItem *item = list->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    };
    clear(m_productsList);
    clear(m_historyList);
    const QList<P4VCustomerTopProduct> topProducts = m_detail ? m_detail->topProducts : QList<P4VCustomerTopProduct>();
    if (topProducts.isEmpty())
        m_productsList->addWidget(p4vCrmEmptyText(QString::fromUtf16(u"Aucun produit consommé.")));
    for (const P4VCustomerTopProduct &product : topProducts) {
        auto *row = new QWidget();
        row->setObjectName(QStringLiteral("clientTopProductRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(p4vScaledPx(10));
        P4VNetworkImage *picture = p4vArticleImage(kP4VAppLogoAsset, product.imageUrl, P4VImageFit::cover,
                                                   p4vScaledSize(42, 42), row);
        picture->setFixedSize(p4vScaledSize(42, 42));
        picture->setCornerRadius(7);
        line->addWidget(picture);
        line->addWidget(boundedLabel(product.name, 13, p4vTheme().onSurface), 1);
        line->addWidget(crmLabel(QString::number(product.quantity), 12, mutedColor()));
        m_productsList->addWidget(row);
    }
    const QList<P4VLoyaltyHistoryLine> history = m_detail ? m_detail->history : QList<P4VLoyaltyHistoryLine>();
    if (history.isEmpty())
        m_historyList->addWidget(p4vCrmEmptyText(QStringLiteral("Aucun point pour le moment.")));
    for (const P4VLoyaltyHistoryLine &entry : history) {
        auto *row = new QWidget();
        row->setObjectName(QStringLiteral("loyaltyHistoryRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const QString label = entry.label.isEmpty() ? QString::fromUtf16(u"Points fidélité") : entry.label;
        line->addWidget(boundedLabel(label, 13, p4vTheme().onSurface), 1);
        // Zero points count as a gain and are shown in green; only negative entries are red.
        QLabel *points = crmLabel(historyPointsText(entry.points), 13, entry.points >= 0 ? successGreen() : dangerRed());
        points->setObjectName(QStringLiteral("loyaltyHistoryPoints"));
        line->addWidget(points);
        m_historyList->addWidget(row);
    }
    // Without a loaded record the subtitle stays unset rather than showing a false zero. A balance
    // of 120 reads "120 pts".
    std::optional<QString> subtitle;
    if (m_detail)
        subtitle = QString::number(m_detail->points) + QStringLiteral(" pts");
    m_historyHeader->setSubtitle(subtitle);
}

// Fetches the record, then fills the fields, reports the title and renders. A failure lands in
// m_error, which makes render() show the message in place of the cards.
QCoro::Task<> ClientCrmDetailPage::load()
{
    m_error.clear();
    // The page can be closed while the request runs. The guarded pointer tells so after the wait,
    // and the shared pointer held in the coroutine keeps the client alive without the page.
    QPointer<ClientCrmDetailPage> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const long long id = m_customerId;
    QString failure;
    try {
        P4VCustomerDetail answer = co_await client->fetchCrmCustomer(id);
        if (!self)
            co_return;
        fillControllers(answer);
        QString name = answer.customer.displayName().trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Client");
        m_detail = std::move(answer);
        reportTitle(name);
        // Checked again because the title callback is foreign code and may have closed the page.
        if (!self)
            co_return;
    } catch (...) {
        failure = failureMessage(QStringLiteral("Chargement client impossible."));
    }
    if (!self)
        co_return;
    m_loading = false;
    m_error = failure;
    render();
}

// Overwrites every field with the stored values, so it suits the first load only; saveTask()
// leaves it out to keep what was typed.
void ClientCrmDetailPage::fillControllers(const P4VCustomerDetail &detail)
{
    const AppCustomer &customer = detail.customer;
    m_firstName->setText(customer.firstName);
    m_lastName->setText(customer.lastName);
    m_phone->setText(customer.phone);
    m_email->setText(customer.email);
    m_address->setText(customer.adresse);
    m_complement->setText(customer.complement);
    m_zip->setText(customer.zip);
    m_city->setText(customer.city);
    // A record without a country shows "France", and a later save sends that text unless the user
    // changes it.
    m_country->setText(customer.pays.isEmpty() ? QStringLiteral("France") : customer.pays);
}

// The returned task is dropped on purpose of the call from the button: a QCoro task runs on to its
// end without an owner, which is why saveTask() checks for itself whether the page still exists.
void ClientCrmDetailPage::save()
{
    saveTask();
}

QCoro::Task<> ClientCrmDetailPage::saveTask()
{
    // Nothing can be saved before a record is loaded, and a second click during a running save is
    // ignored. m_saving is set before the first wait, so two requests cannot overlap.
    if (!m_detail || m_saving)
        co_return;
    m_saving = true;
    render();
    // A fresh record with the loaded id and the nine field texts. It is filled before the wait, so
    // edits made while the request runs are not part of it.
    AppCustomer customer;
    customer.id = m_detail->customer.id;
    customer.firstName = m_firstName->text();
    customer.lastName = m_lastName->text();
    customer.phone = m_phone->text();
    customer.email = m_email->text();
    customer.adresse = m_address->text();
    customer.complement = m_complement->text();
    customer.zip = m_zip->text();
    customer.city = m_city->text();
    customer.pays = m_country->text();
    QPointer<ClientCrmDetailPage> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QString message;
    try {
        P4VCustomerDetail answer = co_await client->saveCrmCustomer(std::move(customer));
        if (!self)
            co_return;
        // The fields keep what was typed; the other cards show the answer.
        m_detail = std::move(answer);
        message = QString::fromUtf16(u"Client enregistré.");
    } catch (...) {
        // The message goes to the notice and not to m_error; otherwise render() would hide the
        // cards, and the typed text with them.
        message = failureMessage(QStringLiteral("Enregistrement impossible."));
    }
    if (!self)
        co_return;
    m_saving = false;
    render();
    p4vShowNoticeFromSnackBar(this, P4VSnackBar{message, {}});
}

// ---- address completion ----------------------------------------------------------------------------

void ClientCrmDetailPage::runAddressSearch(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Raised before the length test, so that shortening the text also disowns a running search. If
    // "12 r" started search 5, going back to "12" makes the number 6, and the answer to 5 is
    // dropped.
    const int seq = ++m_addressSearchSeq;
    // Counted after trimming: " ab " has two characters and closes the panel.
    if (trimmed.size() < 3) {
        m_addressSuggestions.clear();
        m_addressLoading = false;
        m_addressError.clear();
        syncAddressOverlay();
        return;
    }
    // Earlier suggestions may still be in m_addressSuggestions; setState() shows only the waiting
    // text while this flag is set.
    m_addressLoading = true;
    m_addressError.clear();
    syncAddressOverlay();
    addressSearchTask(trimmed, seq);
}

// The text is taken by value because the coroutine outlasts the caller's local string. After the
// pause only the task holding the newest number goes on: of three quick edits within
// kAddressSearchDelayMs, the first two tasks end here without a request.
QCoro::Task<> ClientCrmDetailPage::addressSearchTask(QString text, int seq)
{
    QPointer<ClientCrmDetailPage> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(kAddressSearchDelayMs));
    // A newer edit owns the panel.
    if (!self || m_addressSearchSeq != seq)
        co_return;
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QString failure;
    try {
        QList<P4VGooglePlaceSuggestion> suggestions = co_await client->googleAddressSuggestions(6, text);
        // Tested again after the request, since the text may have changed meanwhile and answers
        // may arrive in another order than they were asked.
        if (!self || m_addressSearchSeq != seq)
            co_return;
        m_addressSuggestions = std::move(suggestions);
        m_addressLoading = false;
        syncAddressOverlay();
        co_return;
    } catch (...) {
        failure = failureMessage(QStringLiteral("Recherche adresse impossible."));
    }
    if (!self || m_addressSearchSeq != seq)
        co_return;
    m_addressLoading = false;
    m_addressError = failure;
    syncAddressOverlay();
}

void ClientCrmDetailPage::pickAddress(const P4VGooglePlaceSuggestion &suggestion)
{
    pickAddressTask(suggestion);
}

// Takes its own copy of the suggestion: the one held by pick() is gone once this coroutine waits
// for the details, and the description is still needed afterwards.
QCoro::Task<> ClientCrmDetailPage::pickAddressTask(P4VGooglePlaceSuggestion suggestion)
{
    m_addressLoading = true;
    m_addressError.clear();
    syncAddressOverlay();
    QPointer<ClientCrmDetailPage> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QString failure;
    try {
        const std::optional<P4VPlaceAddress> details = co_await client->googleAddressDetails(suggestion.placeId);
        if (!self)
            co_return;
        // An empty place id gives no details: every text of the answer is then empty.
        const QString address = details ? details->address.trimmed() : QString();
        const QString country = details ? details->country.trimmed() : QString();
        // Texts set by the program are no edits: no search starts.
        m_address->setText(address.isEmpty() ? suggestion.description : address);
        // Postcode and town are overwritten even with an empty text, so that nothing of the former
        // address remains. The country is replaced only when the answer names one.
        m_zip->setText(details ? details->zip.trimmed() : QString());
        m_city->setText(details ? details->city.trimmed() : QString());
        if (!country.isEmpty())
            m_country->setText(country);
        // With all three states cleared, the next call removes the panel.
        m_addressSuggestions.clear();
        m_addressLoading = false;
        m_addressError.clear();
        syncAddressOverlay();
        co_return;
    } catch (...) {
        failure = failureMessage(QStringLiteral("Adresse Google impossible."));
    }
    if (!self)
        co_return;
    m_addressLoading = false;
    m_addressError = failure;
    syncAddressOverlay();
}

// Makes the panel match the three address states. Nothing to wait for, report or offer means no
// panel, so a search without results simply closes it. Call it after each change of these members.
void ClientCrmDetailPage::syncAddressOverlay()
{
    if (!m_addressLoading && m_addressError.isEmpty() && m_addressSuggestions.isEmpty()) {
        delete m_addressOverlay.data();
        m_addressOverlay = nullptr;
        return;
    }
    if (!m_addressOverlay) {
        // A child of the top-level window, above the page's scrolling, never taking the focus.
        m_addressOverlay = new CrmAddressSuggestions(window());
        m_watched.clear();
        // Watches the field and each ancestor up to the window, since a move or hiding of any of
        // them shifts or hides the field. Scrolling counts too: it moves the content widget. Qt
        // keeps one entry when the same filter is installed twice, so making a new panel does not
        // double the calls.
        for (QWidget *widget = m_address; widget; widget = widget->parentWidget()) {
            widget->installEventFilter(this);
            m_watched.append(widget);
            if (widget->isWindow())
                break;
        }
    }
    const QPointer<ClientCrmDetailPage> self(this);
    m_addressOverlay->setState(m_addressLoading, m_addressError, m_addressSuggestions,
                               [self](const P4VGooglePlaceSuggestion &suggestion) {
                                   if (self)
                                       self->pickAddress(suggestion);
                               });
    // Placed after setState(), because the geometry uses the height set there.
    placeOverlay();
}

// Worked out in window coordinates, because the panel is the window's child. The offset is counted
// from the field's top edge, and the height is the one setState() fixed; 320 stands in while the
// field has no usable width.
QRect ClientCrmDetailPage::overlayGeometry() const
{
    QWidget *window = this->window();
    const QPoint corner = m_address->mapTo(window, QPoint(0, 0));
    const int width = m_address->width() > 0 && m_address->isVisible() ? m_address->width() : p4vScaledPx(320);
    const int height = m_addressOverlay ? m_addressOverlay->height() : 0;
    return QRect(corner + QPoint(0, p4vScaledPx(59)), QSize(width, height));
}

void ClientCrmDetailPage::placeOverlay()
{
    if (!m_addressOverlay)
        return;
    // The field also becomes invisible through a hidden ancestor, such as the scroll area. The
    // panel is then only hidden, so its content is back when the field is.
    if (!m_address->isVisible()) {
        m_addressOverlay->hide();
        return;
    }
    m_addressOverlay->setGeometry(overlayGeometry());
    m_addressOverlay->show();
    m_addressOverlay->raise();
}

bool ClientCrmDetailPage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Deferred to the next turn of the event loop, so the panel is placed once the ancestors
        // have taken their new geometry. With the page as context the call is dropped if the page
        // is destroyed first. The panel itself is not watched, so placing it starts no new round.
        if (m_addressOverlay)
            QTimer::singleShot(0, this, [this] { placeOverlay(); });
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
