// The invoices page: the list's load, an invoice's load and close, its print, and their views.
#include "settings/settings_factures_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/plain_label.h"
#include "core/progress_ring.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "settings/invoice_rules.h"
#include "settings/settings_page_parts.h"
#include "shell/frame_widgets.h"

namespace json = boost::json;

namespace {

// Shows the establishment's invoices as a table and, once one is tapped, that invoice in full in
// the same place. The list and the open invoice are two separate pieces of state: loading or
// closing an invoice leaves the list in memory, so returning to it needs no new request. The load,
// open and close steps change the state and then call render(), which picks the spinner, the error
// or the content and builds the content widgets afresh. Requests are coroutines that can outlast
// the page, so they check that it still exists before touching it again.
const char16_t kLoadFailure[] = u"Chargement impossible.";
constexpr char32_t kViewIcon = 0xE02E;  // eye
constexpr char32_t kPrintIcon = 0xE053; // printer
// Width given to wide tables on a phone, before display scaling; sideways() lets the user scroll
// across them.
constexpr double kPhoneTableWidth = 720;

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Reads one member as display text. The fallback is empty unless given, and callers use an empty
// result to leave out optional parts.
QString text(const json::object &object, std::string_view key, const QString &fallback = {})
{
    return p4vString(p4vMember(object, key), fallback);
}

// A row of cells sharing its width by their flex.
struct FlexCell {
    QWidget *widget;
    int flex;
};
// Columns line up between separate rows only because header and body use the same flex numbers and
// the same 8 px gap; change one and the other must follow. The flex is the layout's stretch
// factor, applied to the width left after the gaps.
QWidget *flexRow(std::initializer_list<FlexCell> cells, double vertical = 8)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, px(vertical), 0, px(vertical));
    layout->setSpacing(px(8));
    for (const FlexCell &cell : cells)
        layout->addWidget(cell.widget, cell.flex);
    return row;
}

QWidget *boldRule()
{
    auto *rule = new QWidget;
    rule->setFixedHeight(px(2));
    // A plain widget paints no background of its own; with this flag it fills itself with the
    // palette's Window colour. That colour is fixed here, so a theme change takes effect when the
    // page renders again.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, p4vSettingsColors().outline);
    rule->setPalette(palette);
    return rule;
}

// A badge centred (or placed) in a cell of its own.
QWidget *badgeCell(const QString &label, const QColor &color, Qt::Alignment alignment)
{
    auto *cell = new QWidget;
    // The width hint is ignored so that a long status label cannot widen its column and push the
    // row out of line with the header.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *badge = new SmallStatusBadge(label, color);
    badge->setObjectName(QStringLiteral("invoiceStatusBadge"));
    layout->addWidget(badge, 0, alignment | Qt::AlignVCenter);
    return cell;
}

// Lines one under the other (13 px, muted), line height 1.35.
QLabel *linesLabel(const QStringList &lines)
{
    QLabel *label = p4vPlainLabel(lines.join(QLatin1Char('\n')), 13, kP4VRegularWeight, p4vSettingsColors().muted);
    label->setWordWrap(true);
    return label;
}

// A card whose content is a column with the page's inner spacing.
std::pair<P4VCard *, QVBoxLayout *> columnCard(const QString &objectName)
{
    auto *card = new P4VCard;
    card->setObjectName(objectName);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(px(14), px(14), px(14), px(14));
    column->setSpacing(0);
    card->setChild(content);
    return {card, column};
}

PageTitle *cardTitle(const QString &title)
{
    auto *label = new PageTitle(title, P4VTextStyle{18, kP4VRegularWeight, p4vSettingsColors().onSurface});
    // The title can carry an invoice number from the server; plain text keeps any markup
    // characters in it visible as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A table row: taps anywhere on it open its invoice.
class InvoiceRowButton : public P4VPaintedButton {
public:
    explicit InvoiceRowButton(std::function<void()> onTap)
    {
        setOnTap(std::move(onTap));
        setObjectName(QStringLiteral("invoiceRow"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // At rest the row paints nothing and the card shows through; only the row under the
        // pointer gets the faint tint.
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), p4vWithOpacity(p4vSettingsColors().onSurface, 0.04));
    }
};

} // namespace

// The spinner, the error view and the scroll area are created once and stay for the page's life;
// render() only switches between them and replaces what is inside the scroll area. The phone flag
// is set before the first render because the views read it while they are built.
SettingsFacturesTab::SettingsFacturesTab(std::shared_ptr<P4VMobileApiClient> client,
                                         std::function<void(std::optional<QString>)> onDetailChanged, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_onDetailChanged(std::move(onDetailChanged))
{
    setObjectName(QStringLiteral("settingsFacturesTab"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_spinner = new P4VProgressRing();
    page->addWidget(m_spinner, 1, Qt::AlignCenter);
    // A failed list load offers no retry: the list is read again when the page is built anew.
    const settings::LoadErrorView error = settings::loadErrorView(QStringLiteral("settingsFacturesError"), {});
    m_errorView = error.view;
    m_errorLabel = error.label;
    page->addWidget(m_errorView, 1);

    const settings::PageScroll scroll = settings::pageScroll(QStringLiteral("settingsFacturesScroll"));
    m_scroll = scroll.area;
    m_scrollColumn = scroll.column;
    page->addWidget(m_scroll, 1);

    m_phone = p4vIsPhone(this);
    // The content widgets take their colours when they are built, so a new theme means building
    // them again, not just repainting.
    p4vOnThemeChanged(this, [this] { render(); });
    render();
    // The returned task is not awaited: the coroutine runs up to its first suspension here and
    // goes on from the event loop once the answer arrives.
    load();
}

SettingsFacturesTab::~SettingsFacturesTab() = default;

// ---- load, open, close, print --------------------------------------------------------------------

QCoro::Task<> SettingsFacturesTab::load()
{
    // Guards the code after the wait: the page may be deleted while the request runs, and the
    // pointer is then null.
    QPointer<SettingsFacturesTab> self(this);
    m_error.clear();
    render();
    // A copy of the shared pointer in the coroutine's frame keeps the client alive through the
    // request, even when the page and its own reference are gone.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString fallback = QString::fromUtf16(kLoadFailure);
    settings::Outcome outcome = co_await settings::outcomeOf(client->fetchSettingsFactures(), fallback);
    if (!self)
        co_return;
    m_loading = false;
    // A failure arrives as text in the outcome, and the list is filled only on success.
    if (outcome.failure)
        m_error = *outcome.failure;
    else
        m_invoices = settings::invoiceList(outcome.answer);
    render();
}

// Takes the invoice by value, because render() discards the tapped row and with it the handler
// that held the original. Only the id is used from the list entry; the details come from a request
// of their own.
QCoro::Task<> SettingsFacturesTab::openInvoice(json::object invoice)
{
    const std::int64_t id = p4vInt(p4vMember(invoice, "id"));
    // An id of zero or less cannot be requested, and while one invoice loads further taps are
    // ignored, so a double tap sends a single request.
    if (id <= 0 || m_detailLoading)
        co_return;
    QPointer<SettingsFacturesTab> self(this);
    m_detailLoading = true;
    m_detailError.clear();
    // The previous invoice is dropped before the wait. If the request fails, the detail is
    // therefore empty and render() falls back to the list.
    m_detail = json::object();
    render();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString fallback = QString::fromUtf16(kLoadFailure);
    settings::Outcome outcome = co_await settings::outcomeOf(client->fetchSettingsFacture(id), fallback);
    if (!self)
        co_return;
    m_detailLoading = false;
    if (outcome.failure) {
        // The list comes back; the failure must not pass unseen.
        m_detailError = *outcome.failure;
        render();
        // Shown after render(), once the list is back on screen, as the list view itself has no
        // place for this message.
        p4vShowNotice(this, m_detailError, P4VNoticeTone::danger);
        co_return;
    }
    m_detail = std::move(outcome.answer);
    render();
    // Reports the number of the invoice now open. closeDetail() reports nullopt instead, so the
    // listener can tell an open invoice with an empty number from no invoice at all.
    if (m_onDetailChanged)
        m_onDetailChanged(text(p4vMap(p4vMember(m_detail, "facture")), "numero"));
}

// Returns false and changes nothing when there is nothing to close, so the caller can tell whether
// the call had an effect. Otherwise the detail state is reset, the list is rendered from memory
// and the listener is told that no invoice is open.
bool SettingsFacturesTab::closeDetail()
{
    if (m_detail.empty() && !m_detailLoading && m_detailError.isEmpty())
        return false;
    m_detail = json::object();
    m_detailLoading = false;
    m_detailError.clear();
    render();
    if (m_onDetailChanged)
        m_onDetailChanged(std::nullopt);
    return true;
}

// Prints the invoice that is open: its id is read from the loaded detail before the wait, so
// closing the invoice meanwhile does not change what is printed.
QCoro::Task<> SettingsFacturesTab::print()
{
    QPointer<SettingsFacturesTab> self(this);
    const std::int64_t id = p4vInt(p4vMember(p4vMap(p4vMember(m_detail, "facture")), "id"));
    std::optional<QString> failure;
    try {
        // Building the address stands inside the try as well, so a client error raised there
        // reaches the user in the same way as one from opening it.
        const QString url = m_client->invoicePrintUrl(id);
        co_await p4vOpenPrintUrlOnDevice(url);
    } catch (const P4VApiException &error) {
        failure = error.message;
    }
    // The message was copied out of the handler, so the notice is shown after the try block, and
    // only if the page still exists.
    if (self && failure)
        p4vShowNotice(this, *failure, P4VNoticeTone::danger);
}

// ---- view ----------------------------------------------------------------------------------------

void SettingsFacturesTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool phone = p4vIsPhone(this);
    // Rebuilds only when the width crosses the phone limit. Rendering on each resize step would
    // recreate the whole content and throw the scroll position back to the top.
    if (phone != m_phone) {
        m_phone = phone;
        render();
    }
}

// Derives the whole view from the state and can be called at any time. Exactly one of spinner,
// error view and scroll area is visible: busy comes first, then an open invoice, then the list's
// error, and the table when none of these applies.
void SettingsFacturesTab::render()
{
    const bool busy = m_loading || m_detailLoading;
    const bool showDetail = !busy && !m_detail.empty();
    const bool showError = !busy && !showDetail && !m_error.isEmpty();
    m_spinner->setVisible(busy);
    m_errorView->setVisible(showError);
    m_errorLabel->setText(m_error);
    m_scroll->setVisible(!busy && !showError);
    if (m_content) {
        m_content->hide();
        // Deletion is put off because a tap on a row inside this content can be what led here, and
        // that row's handler is still running. Hiding it first takes it out of the layout's space
        // at once.
        m_content->deleteLater();
    }
    if (busy || showError)
        return;
    m_content = showDetail ? invoiceDetailView() : invoiceTable();
    // Goes in at the top, ahead of the old content that may still be waiting in the layout for its
    // deletion.
    m_scrollColumn->insertWidget(0, m_content);
    m_content->show();
    // The scroll area is reused, so without this a short invoice could open at the offset left
    // from a long list.
    m_scroll->verticalScrollBar()->setValue(0);
}

// On a wide page the table is returned as it is and fills the card. On a phone it gets a fixed
// width and a horizontal scroll area around it, so the columns stay readable instead of being
// squeezed.
QWidget *SettingsFacturesTab::sideways(QWidget *table)
{
    if (!m_phone)
        return table;
    table->setFixedWidth(px(kPhoneTableWidth));
    QScrollArea *area = p4vTransparentScrollArea();
    // The area must not resize the table, or the fixed width would give way to the size of the
    // view.
    area->setWidgetResizable(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(table);
    table->adjustSize();
    // Vertical scrolling belongs to the page, so the area is made as high as its table plus 12 px
    // for the horizontal scroll bar: a table of 300 px at scale 1 gives 312. This has to follow
    // adjustSize(), which settles the table's layout.
    area->setFixedHeight(table->sizeHint().height() + px(12));
    return area;
}

// The title and its rule stay outside the sideways area, so on a phone they remain in place while
// the columns move.
QWidget *SettingsFacturesTab::invoiceTable()
{
    const P4VSettingsColors colors = p4vSettingsColors();
    auto [card, column] = columnCard(QStringLiteral("settingsFacturesCard"));
    column->addWidget(cardTitle(QStringLiteral("Factures")));
    column->addSpacing(px(8));
    column->addWidget(boldRule());

    auto *table = new QWidget;
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto header = [&](const char16_t *label, Qt::Alignment alignment = Qt::AlignLeft) {
        return settings::cellText(QString::fromUtf16(label), 13, colors.onSurface, alignment);
    };
    // The flex numbers 3, 2, 2, 2, 1 add up to 10 and are repeated in invoiceRow(). On a phone at
    // scale 1, 720 px less four gaps of 8 leaves 688, of which the number column gets about 206.
    rows->addWidget(flexRow({{header(u"Numéro"), 3},
                             {header(u"Date"), 2},
                             {header(u"Montant", Qt::AlignRight), 2},
                             {header(u"Facture", Qt::AlignHCenter), 2},
                             {header(u"Voir", Qt::AlignRight), 1}}));
    rows->addWidget(new settings::TableRule);
    if (m_invoices.empty()) {
        QLabel *empty = p4vPlainLabel(QStringLiteral("Aucune facture."), 13, kP4VRegularWeight, colors.muted);
        empty->setObjectName(QStringLiteral("settingsFacturesEmpty"));
        empty->setContentsMargins(0, px(10), 0, px(4));
        rows->addWidget(empty);
    }
    for (std::size_t i = 0; i < m_invoices.size(); ++i) {
        rows->addWidget(invoiceRow(m_invoices[i]));
        // Rules go between rows only: three invoices get two rules, and an empty list gets none.
        if (i + 1 < m_invoices.size())
            rows->addWidget(new settings::TableRule);
    }
    column->addWidget(sideways(table));
    return card;
}

// The row is a button laid out by hand with the same margins, gap and flex numbers as flexRow(),
// so that it lines up with the header built there.
QWidget *SettingsFacturesTab::invoiceRow(const json::object &invoice)
{
    const P4VSettingsColors colors = p4vSettingsColors();
    const settings::InvoiceRow shown = settings::InvoiceRow::fromApiJson(invoice);
    QPointer<SettingsFacturesTab> self(this);
    // One handler serves both the row and its eye button. It holds its own copy of the invoice, so
    // it does not depend on the list staying unchanged, and a guarded pointer to the page.
    const auto open = [self, invoice] {
        if (self)
            self->openInvoice(invoice);
    };
    auto *row = new InvoiceRowButton(open);
    row->setAccessibleName(shown.numero);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, px(8), 0, px(8));
    layout->setSpacing(px(8));
    layout->addWidget(settings::cellText(shown.numero, 13, colors.muted), 3);
    layout->addWidget(settings::cellText(shown.date, 13, colors.muted), 2);
    layout->addWidget(settings::cellText(shown.amount, 13, colors.muted, Qt::AlignRight), 2);
    layout->addWidget(badgeCell(shown.statusLabel, shown.statusColor, Qt::AlignHCenter), 2);
    auto *viewCell = new QWidget;
    // As with the badge, the button's own width must not count, or the last column would grow
    // wider than its header.
    viewCell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *viewLayout = new QHBoxLayout(viewCell);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    auto *view = new SettingsIconButton(new P4VIcon(p4vOutlineIcon(kViewIcon), 15, colors.muted), QSizeF(30, 28), open);
    view->setObjectName(QStringLiteral("invoiceViewButton"));
    viewLayout->addWidget(view, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(viewCell, 1);
    return row;
}

// Builds the open invoice from the loaded answer: first the invoice card, then the savings card
// under it. Nothing is requested here, so a theme or width change can rebuild it freely.
QWidget *SettingsFacturesTab::invoiceDetailView()
{
    const P4VSettingsColors colors = p4vSettingsColors();
    const json::object facture = p4vMap(p4vMember(m_detail, "facture"));
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("invoiceDetail"));
    auto *outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!m_detailError.isEmpty()) {
        QLabel *error = p4vPlainLabel(m_detailError, 13, kP4VRegularWeight, p4vNoticeToneColor(P4VNoticeTone::danger));
        error->setWordWrap(true);
        outer->addWidget(error);
        outer->addSpacing(px(8));
    }

    auto [card, column] = columnCard(QStringLiteral("invoiceCard"));
    auto *header = new QHBoxLayout;
    header->setSpacing(px(10));
    PageTitle *title = cardTitle(QStringLiteral("Facture ") + text(facture, "numero"));
    title->setObjectName(QStringLiteral("invoiceTitle"));
    header->addWidget(title, 0, Qt::AlignVCenter);
    auto *badge = new SmallStatusBadge(text(facture, "status_label"), settings::invoiceToneColor(text(facture, "status_tone")));
    badge->setObjectName(QStringLiteral("invoiceStatusBadge"));
    header->addWidget(badge, 0, Qt::AlignVCenter);
    header->addStretch(1);
    QPointer<SettingsFacturesTab> self(this);
    auto *printButton = new SettingsIconButton(colors.muted, p4vOutlineIcon(kPrintIcon), [self] {
        if (self)
            self->print();
    });
    printButton->setObjectName(QStringLiteral("invoicePrintButton"));
    printButton->setToolTip(QStringLiteral("Imprimer"));
    header->addWidget(printButton, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(px(8));
    column->addWidget(boldRule());
    column->addSpacing(px(12));
    column->addWidget(invoiceParties());

    const json::object metadata = p4vMap(p4vMember(m_detail, "invoice_metadata"));
    const QString period = text(metadata, "period");
    const QString nature = text(metadata, "nature");
    // The gap is added only when at least one of the two lines exists, so an invoice with neither
    // shows no double space.
    if (!period.isEmpty() || !nature.isEmpty()) {
        column->addSpacing(px(12));
        if (!period.isEmpty())
            column->addWidget(p4vPlainLabel(period, 13, kP4VRegularWeight, colors.muted));
        if (!nature.isEmpty())
            column->addWidget(p4vPlainLabel(nature, 11, kP4VRegularWeight, colors.muted));
    }
    column->addSpacing(px(12));
    column->addWidget(invoiceLinesTable(p4vMapList(p4vMember(m_detail, "lignes"))));

    column->addSpacing(px(12));
    // Adds one right-aligned total to the column. The amount is the answer's own text with the
    // euro sign behind it; nothing is summed or rounded here, so the totals cannot drift from the
    // server's.
    const auto total = [&](const QString &label, std::string_view key, double size, const QColor &color) {
        QLabel *line = p4vPlainLabel(label + text(facture, key) + QStringLiteral("€"), size, kP4VRegularWeight, color);
        line->setAlignment(Qt::AlignRight);
        column->addWidget(line);
    };
    total(QStringLiteral("Total HT : "), "montant_ht", 13, colors.muted);
    total(QStringLiteral("Total TVA : "), "montant_tva", 13, colors.muted);
    total(QStringLiteral("Total TTC : "), "montant_ttc", 14, colors.onSurface);

    const QStringList terms = settings::invoiceTextLines(m_detail, "payment_terms");
    if (!terms.isEmpty()) {
        column->addSpacing(px(12));
        column->addWidget(p4vPlainLabel(QStringLiteral("Conditions de règlement"), 13, kP4VRegularWeight, colors.onSurface));
        column->addSpacing(px(4));
        QLabel *termsLabel = linesLabel(terms);
        termsLabel->setObjectName(QStringLiteral("invoicePaymentTerms"));
        column->addWidget(termsLabel);
    }
    outer->addWidget(card);
    outer->addSpacing(px(10));
    outer->addWidget(invoiceEconomiesCard(p4vMap(p4vMember(m_detail, "economies"))));
    return view;
}

// Puts issuer and client side by side with equal width, or one under the other on a phone. The
// choice is made while building, which is why a change of the phone flag triggers a new render.
QWidget *SettingsFacturesTab::invoiceParties()
{
    const P4VSettingsColors colors = p4vSettingsColors();
    const auto partyBox = [&](const QString &title, const QStringList &lines, const QString &name) {
        auto *box = new QWidget;
        box->setObjectName(name);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(px(4));
        column->addWidget(p4vPlainLabel(title, 13, kP4VRegularWeight, colors.onSurface));
        QLabel *body = linesLabel(settings::invoiceShownLines(lines));
        body->setObjectName(name + QStringLiteral("Lines"));
        column->addWidget(body);
        // Takes up the spare height, so the shorter of two boxes side by side keeps its text at
        // the top.
        column->addStretch(1);
        return box;
    };
    auto *parties = new QWidget;
    // The casts give both branches the common type QBoxLayout, which the conditional operator
    // needs and which has the stretch argument used below.
    QBoxLayout *layout = m_phone ? static_cast<QBoxLayout *>(new QVBoxLayout(parties))
                                 : static_cast<QBoxLayout *>(new QHBoxLayout(parties));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(10));
    layout->addWidget(partyBox(QString::fromUtf16(u"Bénéficiaire"), settings::invoiceIssuerLines(m_detail),
                               QStringLiteral("invoiceIssuer")), 1);
    layout->addWidget(partyBox(QStringLiteral("Client"), settings::invoiceClientLines(m_detail),
                               QStringLiteral("invoiceClient")), 1);
    return parties;
}

// Unlike the other two tables this one is not passed through sideways(): it shrinks with the card,
// and its cells cope by wrapping.
QWidget *SettingsFacturesTab::invoiceLinesTable(const std::vector<json::object> &lines)
{
    const P4VSettingsColors colors = p4vSettingsColors();
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("invoiceLines"));
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto head = [&](const char16_t *label, Qt::Alignment alignment) {
        return settings::cellText(QString::fromUtf16(label), 13, colors.onSurface, alignment);
    };
    rows->addWidget(flexRow({{head(u"Description", Qt::AlignLeft), 5},
                             {head(u"Qté", Qt::AlignRight), 1},
                             {head(u"PU HT", Qt::AlignRight), 2},
                             {head(u"TVA", Qt::AlignRight), 1},
                             {head(u"TTC", Qt::AlignRight), 2}}));
    rows->addWidget(boldRule());
    if (lines.empty())
        rows->addWidget(flexRow({{settings::cellText(QStringLiteral("Aucune ligne."), 13, colors.muted), 1}}));
    // Two lines at most, cut with an ellipsis.
    const auto cell = [&](const QString &value, Qt::Alignment alignment) {
        auto *label = new PageTitle(value, P4VTextStyle{13, kP4VRegularWeight, colors.muted});
        label->setTextFormat(Qt::PlainText);
        label->setMaxLines(2);
        label->setAlignment(alignment | Qt::AlignVCenter);
        // The text's width is ignored, so a long description wraps within its 5 of 11 shares
        // instead of pushing the amounts aside.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return label;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const json::object &line = lines[i];
        rows->addWidget(flexRow({{cell(text(line, "description"), Qt::AlignLeft), 5},
                                 {cell(text(line, "quantite"), Qt::AlignRight), 1},
                                 {cell(text(line, "prix_unitaire_ht") + QStringLiteral("€"), Qt::AlignRight), 2},
                                 {cell(text(line, "tva_taux") + QStringLiteral("%"), Qt::AlignRight), 1},
                                 {cell(text(line, "montant_ttc") + QStringLiteral("€"), Qt::AlignRight), 2}}));
        if (i + 1 < lines.size())
            rows->addWidget(new settings::TableRule);
    }
    return table;
}

// Shows the savings of the invoice: an optional period and message, the two totals, then the table
// of refunds. The period and the message each bring their own spacing, so leaving one out leaves
// no gap.
QWidget *SettingsFacturesTab::invoiceEconomiesCard(const json::object &economies)
{
    const P4VSettingsColors colors = p4vSettingsColors();
    const settings::InvoiceSavings savings = settings::InvoiceSavings::fromApiJson(economies);
    auto [card, column] = columnCard(QStringLiteral("invoiceEconomiesCard"));
    column->addWidget(cardTitle(QString::fromUtf16(u"Économies réalisées")));
    column->addSpacing(px(8));
    column->addWidget(boldRule());
    column->addSpacing(px(10));
    if (!savings.periodLabel.isEmpty()) {
        column->addWidget(p4vPlainLabel(savings.periodLabel, 13, kP4VRegularWeight, colors.muted));
        column->addSpacing(px(8));
    }
    if (!savings.message.isEmpty()) {
        QLabel *message = p4vPlainLabel(savings.message, 13, kP4VRegularWeight, savings.messageColor);
        message->setObjectName(QStringLiteral("invoiceEconomiesMessage"));
        message->setWordWrap(true);
        message->setContentsMargins(px(10), px(8), px(10), px(8));
        const QColor pale = p4vWithOpacity(savings.messageColor, 0.08);
        // The tinted background is written with its alpha channel, which HexArgb puts first; the
        // plain name() would drop it and paint the box in the full message colour. The border uses
        // the opaque colour.
        message->setStyleSheet(QStringLiteral("QLabel{background:%1;border:%2px solid %3;border-radius:%4px;}")
                                   .arg(pale.name(QColor::HexArgb))
                                   .arg(p4vScaled(1.5))
                                   .arg(savings.messageColor.name())
                                   .arg(px(8)));
        column->addWidget(message);
        column->addSpacing(px(8));
    }
    auto *figures = new QHBoxLayout;
    QLabel *recovered = p4vPlainLabel(QString::fromUtf16(u"Montant récupéré : ") + savings.recoveredTotal + QStringLiteral("€"), 14,
                                      kP4VRegularWeight, colors.muted);
    recovered->setObjectName(QStringLiteral("invoiceRecovered"));
    QLabel *dossiers = p4vPlainLabel(QStringLiteral("Nombre de dossiers : ") + savings.dossiersCount, 14, kP4VRegularWeight,
                                     colors.muted);
    dossiers->setObjectName(QStringLiteral("invoiceDossiers"));
    dossiers->setAlignment(Qt::AlignRight);
    // Equal stretch gives each figure half of the row, the first at the left edge and the second
    // right-aligned at the other.
    figures->addWidget(recovered, 1);
    figures->addWidget(dossiers, 1);
    column->addLayout(figures);
    column->addSpacing(px(10));

    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("invoiceEconomiesTable"));
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto head = [&](const char16_t *label, Qt::Alignment alignment = Qt::AlignLeft) {
        return settings::cellText(QString::fromUtf16(label), 13, colors.onSurface, alignment);
    };
    // These flex numbers add up to 100, so each reads as a percentage of the width left after the
    // gaps. The body rows below must repeat them.
    rows->addWidget(flexRow({{head(u"Date"), 22},
                             {head(u"Plateforme"), 15},
                             {head(u"Type"), 16},
                             {head(u"Référence"), 18},
                             {head(u"Statut", Qt::AlignHCenter), 13},
                             {head(u"Montant", Qt::AlignRight), 16}}));
    rows->addWidget(boldRule());
    const auto emptyRow = [&](const QString &message) {
        QLabel *label = p4vPlainLabel(message, 13, kP4VRegularWeight, colors.muted);
        label->setObjectName(QStringLiteral("invoiceEconomiesEmpty"));
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(0, px(10), 0, px(4));
        rows->addWidget(label);
    };
    // Availability is tested before emptiness: an unavailable table would otherwise be reported as
    // having no refunds, which is a different statement.
    if (!savings.tableAvailable) {
        emptyRow(QStringLiteral("Table p4v_remboursement_plateforme indisponible."));
    } else if (savings.rows.empty()) {
        emptyRow(QStringLiteral("Aucun remboursement enregistré."));
    } else {
        for (std::size_t i = 0; i < savings.rows.size(); ++i) {
            const settings::InvoiceSavingsRow &row = savings.rows[i];
            rows->addWidget(flexRow({{settings::cellText(row.date, 13, colors.muted), 22},
                                     {settings::cellText(row.platform, 13, colors.muted), 15},
                                     {settings::cellText(row.type, 13, colors.muted), 16},
                                     {settings::cellText(row.reference, 13, colors.muted), 18},
                                     {badgeCell(row.statusLabel, row.statusColor, Qt::AlignHCenter), 13},
                                     {settings::cellText(row.amount, 13, colors.onSurface, Qt::AlignRight), 16}}));
            if (i + 1 < savings.rows.size())
                rows->addWidget(new settings::TableRule);
        }
    }
    column->addWidget(sideways(table));
    return card;
}
