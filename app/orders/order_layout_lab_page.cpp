/*
 * Builds and lays out the page that shows one order: an action bar, two figure cards, a catalogue
 * and the order panel. State changes go into the members and end in requestRedraw(), which queues
 * a single redrawNow(); that pass rebuilds the frame if needed, then the top row, refreshes the
 * panel and places everything by hand. Orders arrive from the shell through setInputs() and from
 * the API through refreshLabOrderFromApi(), and both are merged into m_order. Dialogs come from a
 * shared registry of callbacks, where an empty entry leaves its action without a handler.
 */
#include "orders/order_layout_lab_page.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "api/mobile_api_client.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/kit_paint.h"
#include "core/readers.h"
#include "core/theme.h"
#include "orders/checkout_actions.h"
#include "orders/order_page_dialogs.h"
#include "orders/order_panel.h"
#include "orders/rules/order_merge.h"
#include "orders/rules/preparation_timing.h"
#include "orders/text_controller.h"
#include "shell/home_shell.h"

P4VOrderPageDialogs &p4vOrderPageDialogs()
{
    // One registry for the whole program, created at the first call. Callers get a reference, so
    // entries filled in later are seen by the next read, such as the next checkoutActions().
    static P4VOrderPageDialogs dialogs;
    return dialogs;
}

namespace {

constexpr double kPagePadding = 16;
constexpr double kGap = kP4VOrderPageGap;

int px(double logical)
{
    return int(std::lround(p4vScaled(logical)));
}

// Rounds both edges instead of the width, so neighbours meet without a gap or overlap. If
// p4vScaled multiplies by 1.5, x 0 w 1 spans pixels 0 to 2 and x 1 w 1 spans 2 to 3; rounding each
// width alone would give 2 and 2. Negative sizes become 0.
QRect logicalRect(double x, double y, double w, double h)
{
    const int left = px(x);
    const int top = px(y);
    return QRect(left, top, std::max(0, px(x + w) - left), std::max(0, px(y + h) - top));
}

// The order the shell shows on page 4: the selected one, else the first of its list.
std::optional<Order> shownOrder(const HomeShell &shell)
{
    const P4VShellLiveData &data = shell.liveData();
    if (data.selectedOrder())
        return data.selectedOrder();
    // With no selection and an empty list the result is none, and the page then falls back to
    // p4vOrderPagePlaceholder().
    if (!data.orders().isEmpty())
        return data.orders().first();
    return std::nullopt;
}

OrderLayoutLabPage::Inputs shellInputs(QPointer<HomeShell> shell)
{
    OrderLayoutLabPage::Inputs inputs;
    // Without a shell the inputs stay at their defaults, so the page has no order and no callbacks
    // from it.
    if (!shell)
        return inputs;
    inputs.order = shownOrder(*shell);
    inputs.client = shell->sharedClient();
    inputs.canDeleteOrder = shell->canUseCartAction(QStringLiteral("module_order_delete"));
    inputs.canMergeOrders = shell->canUseCartAction(QStringLiteral("module_order_merge"));
    inputs.canRefund = shell->canUseCartAction(QStringLiteral("module_order_refund"));
    inputs.canAddCustomItem = shell->canUseCartAction(QStringLiteral("module_order_custom_item"));
    // The callbacks hold the guarded pointer, not the shell itself, so a call that comes after the
    // shell is gone does nothing.
    inputs.onOrderUpdated = [shell](const Order &order) {
        if (shell)
            shell->onOrderUpdated(order);
    };
    const auto showInCart = [shell](const Order &order) {
        if (shell)
            shell->showOrderInCart(order);
    };
    inputs.onShowMergedOrder = showInCart;
    inputs.onShowCreatedOrder = showInCart;
    inputs.onOrderDeleted = [shell](std::int64_t orderId) {
        if (shell)
            shell->onOrderDeleted(orderId);
    };
    return inputs;
}

bool sameRights(const OrderLayoutLabPage::Inputs &a, const OrderLayoutLabPage::Inputs &b)
{
    // setInputs() uses this to redraw when the order is unchanged but a right is not. A right left
    // out of this comparison would not refresh the page by itself.
    return a.canDeleteOrder == b.canDeleteOrder && a.canMergeOrders == b.canMergeOrders && a.canRefund == b.canRefund
        && a.canAddCustomItem == b.canAddCustomItem;
}

// Every layout under the widget measures again at its next question.
void invalidateLayouts(QWidget *root)
{
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        // Its place in its parent's layout keeps a measure of its own.
        widget->updateGeometry();
        if (QLayout *layout = widget->layout())
            layout->invalidate();
    }
    if (QLayout *layout = root->layout())
        layout->invalidate();
}

// Same id and reference; an absent order has neither.
bool sameIdentity(const std::optional<Order> &a, const std::optional<Order> &b)
{
    // Two absent orders count as the same, so a page without an order is not reset each time the
    // shell reports a change.
    if (!a || !b)
        return !a && !b;
    return a->id == b->id && a->reference == b->reference;
}

// An empty card where the catalogue goes until the catalogue part of the program fills it.
QWidget *emptyCatalogue()
{
    auto *card = new P4VCard();
    card->setObjectName(QStringLiteral("orderCatalogueSlot"));
    return card;
}

} // namespace

// ---- Top card -------------------------------------------------------------------------------------

LabTopStatCard::LabTopStatCard(const P4VLabStatCard &card, bool phone, QWidget *parent)
    : QWidget(parent), m_card(card), m_phone(phone)
{
    setObjectName(QStringLiteral("orderTopStatCard"));
    // The text is painted, not held in labels, so the accessible name is what carries it to a
    // screen reader.
    setAccessibleName(card.label + u' ' + card.value);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

namespace {

// The card's fonts, with the desktop text reduction of 2.
struct CardFonts {
    QFont value;
    QFont pill;
    QFont label;
};
// Both sizeHint() and paintEvent() take their fonts from here, which keeps the measured height in
// step with what is drawn.
CardFonts cardFonts(const QWidget *context, bool phone)
{
    const P4VTextScaler scaler = desktopTextScaler(context, 2);
    return {p4vFontWith(scaler, phone ? 28 : 36, 700), p4vFontWith(scaler, phone ? 12 : 14, kP4VRegularWeight),
            p4vFontWith(scaler, phone ? 14 : 17, kP4VRegularWeight)};
}

constexpr double kCardPaddingX = 16, kCardPaddingY = 12;
// Room inside the widget for the shadow, since a widget cannot paint outside its own rectangle.
// The visible box is inset by these amounts.
constexpr double kShadowSide = 3, kShadowTop = 2, kShadowBottom = 4;

} // namespace

QSize LabTopStatCard::sizeHint() const
{
    const CardFonts fonts = cardFonts(this, m_phone);
    // The fixed part is 2 + 4 + 2 * 12 + 2 = 32 logical units; the last 2 is the gap paintEvent()
    // leaves between value and label. The text does not enter into it, so cards with the same
    // fonts have the same height.
    const double height = p4vScaled(kShadowTop + kShadowBottom + 2 * kCardPaddingY + 2)
        + QFontMetricsF(fonts.value).height() + QFontMetricsF(fonts.label).height();
    return {px(160), int(std::ceil(height))};
}

QSize LabTopStatCard::minimumSizeHint() const
{
    // Only the width may shrink: paintEvent() scales the value line down and elides the label, but
    // neither gives up height in the layout.
    return {px(60), sizeHint().height()};
}

void LabTopStatCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    const QRectF box = QRectF(rect()).adjusted(p4vScaled(kShadowSide), p4vScaled(kShadowTop), -p4vScaled(kShadowSide),
                                               -p4vScaled(kShadowBottom));
    const double radius = p4vScaled(12);
    p4vPaintSoftShadow(painter, box, radius, QColor(0, 0, 0, 18), QPointF(0, p4vScaled(1)), p4vScaled(5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.surface);
    painter.drawRoundedRect(box, radius, radius);

    const CardFonts fonts = cardFonts(this, m_phone);
    const QRectF inner = box.adjusted(p4vScaled(kCardPaddingX), p4vScaled(kCardPaddingY), -p4vScaled(kCardPaddingX),
                                      -p4vScaled(kCardPaddingY));
    const QFontMetricsF valueMetrics(fonts.value);
    const QFontMetricsF pillMetrics(fonts.pill);
    const double valueWidth = valueMetrics.horizontalAdvance(m_card.value);

    // The pill: a leading arrow becomes an icon.
    QString pillText = p4vTrim(m_card.trend);
    std::optional<char32_t> arrow;
    if (pillText.startsWith(QChar(0x2191)) || pillText.startsWith(QChar(0x2193))) {
        // The arrow is dropped from the text together with any space after it, because the icon is
        // drawn separately and its width is added to the pill.
        arrow = pillText.startsWith(QChar(0x2191)) ? 0xE005 : 0xE003;
        pillText = pillText.mid(1).trimmed();
    }
    const double iconSize = p4vScaled(m_phone ? 12 : 14);
    const double pillPadX = p4vScaled(7);
    const double pillPadY = p4vScaled(2);
    double pillWidth = 0;
    if (hasPill())
        pillWidth = pillMetrics.horizontalAdvance(pillText) + 2 * pillPadX + (arrow ? iconSize + p4vScaled(2) : 0);
    const double pillHeight = pillMetrics.height() + 2 * pillPadY;
    const double gap = hasPill() ? p4vScaled(6) : 0;
    // Full width of value, gap and pill before any shrinking. With 120 + 6 + 54 = 180 in an inner
    // width of 90, the scale below is 0.5; when it fits, the scale stays 1 and the line is never
    // enlarged.
    const double natural = valueWidth + gap + pillWidth;
    // Value and pill on one line, shrunk together to the card's width.
    const double scale = natural > inner.width() && natural > 0 ? inner.width() / natural : 1.0;
    const double lineHeight = valueMetrics.height();
    // The scale applies to the value line alone. Coordinates up to the matching restore are
    // relative to the inner corner and unscaled, and the label is drawn after it at its normal
    // size.
    painter.save();
    painter.translate(inner.left(), inner.top());
    painter.scale(scale, scale);
    painter.setFont(fonts.value);
    painter.setPen(theme.onSurface);
    painter.drawText(QRectF(0, 0, valueWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, m_card.value);
    if (hasPill()) {
        const QColor color = QColor::fromRgba(m_card.trendColor);
        // The pill is centred on the value's line height, and its radius of half its height makes
        // the ends round.
        const QRectF pill(valueWidth + gap, (lineHeight - pillHeight) / 2, pillWidth, pillHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vBadgeBackground(color));
        painter.drawRoundedRect(pill, pillHeight / 2, pillHeight / 2);
        double x = pill.left() + pillPadX;
        if (arrow) {
            p4vPaintIcon(painter, QRectF(x, pill.center().y() - iconSize / 2, iconSize, iconSize), p4vOutlineIcon(*arrow),
                         iconSize, color);
            x += iconSize + p4vScaled(2);
        }
        painter.setFont(fonts.pill);
        painter.setPen(color);
        painter.drawText(QRectF(x, pill.top(), pillMetrics.horizontalAdvance(pillText) + 1, pill.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, pillText);
    }
    painter.restore();
    const QColor muted = theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
    painter.setFont(fonts.label);
    painter.setPen(muted);
    // Uses the shrunken line height, so the label moves up with a scaled value instead of leaving
    // a hole under it.
    const QRectF label(inner.left(), inner.top() + lineHeight * scale + p4vScaled(2), inner.width(),
                       QFontMetricsF(fonts.label).height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(fonts.label).elidedText(m_card.label, Qt::ElideRight, inner.width()));
}

// ---- Page -----------------------------------------------------------------------------------------

OrderLayoutLabPage::OrderLayoutLabPage(Inputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("orderLayoutLabPage"));
    m_searchController = new P4VTextController(QString(), this);
    m_loyaltyPhoneController = new P4VTextController(QString(), this);
    // The query is compared after trimming and lower-casing, so adding a space at the end or
    // changing case causes no redraw. " Pizza " and "pizza" are the same search.
    connect(m_searchController, &P4VTextController::changed, this, [this] {
        const QString query = p4vTrim(m_searchController->text()).toLower();
        if (query == m_searchQuery)
            return;
        m_searchQuery = query;
        requestRedraw();
    });
    p4vOnThemeChanged(this, [this] {
        // Clearing the flag makes the next redraw build the whole frame again, so widgets that
        // took their colours at creation are replaced.
        m_framed = false;
        requestRedraw();
    });
    // The redraw this asks for is queued, so the caller can still give the page a parent and show
    // it before the layout is chosen.
    start(m_inputs.order);
}

OrderLayoutLabPage::~OrderLayoutLabPage() = default;

OrderLayoutLabPage *OrderLayoutLabPage::forShell(HomeShell &shell)
{
    // The guard covers the shell going first. The connection below has the page as its context, so
    // Qt removes it if the page goes first.
    QPointer<HomeShell> guard(&shell);
    auto *page = new OrderLayoutLabPage(shellInputs(guard));
    // The self-update asks this page whether the program may restart now.
    shell.setRestartCheck(page, [page] { return page->canRestartForDesktopUpdate(); });
    // The page stays while the shell shows the same order: new copies arrive as new inputs.
    connect(&shell.liveData(), &P4VShellLiveData::changed, page, [page, guard] {
        if (guard)
            page->setInputs(shellInputs(guard));
    });
    return page;
}

void OrderLayoutLabPage::start(const std::optional<Order> &order)
{
    const Order &given = order ? *order : p4vOrderPagePlaceholder();
    m_order = p4vEnsureFixedPreparationDuration(given, given);
    ++m_orderRevision;
    m_cartItems = m_order.items;
    // An order without a mode is treated as "del", so m_modeKey is not empty after a start.
    m_modeKey = m_order.mode.isEmpty() ? QStringLiteral("del") : m_order.mode;
    requestRedraw();
    // Must come after m_order is set, as the reload reads its id and uuid. The coroutine runs at
    // once up to its first wait, and the dropped task then continues by itself.
    refreshLabOrderFromApi();
    loadOrderLoyalty();
}

void OrderLayoutLabPage::setInputs(Inputs inputs)
{
    // A copy taken before the move below, which overwrites the old inputs. The rights are compared
    // before it for the same reason.
    const std::optional<Order> previous = m_inputs.order;
    const bool rightsChanged = !sameRights(m_inputs, inputs);
    m_inputs = std::move(inputs);
    const std::optional<Order> &next = m_inputs.order;
    if (!sameIdentity(previous, next)) {
        resetForOrder(next);
        return;
    }
    // The new copy is compared with the previous input, not with m_order, which may already hold
    // newer data from the API. A shell change that concerns something else therefore costs at most
    // a redraw for changed rights.
    if (!next || (previous && *next == *previous)) {
        if (rightsChanged)
            requestRedraw();
        return;
    }
    // A new copy of the same order: merged in, no request, nothing the user chose is reset.
    const Order merged = p4vMergeOrderForRealtimeSync(m_order, *next);
    // The revision moves only when the merge changed something, so repeated identical copies do
    // not count as a new state.
    if (!(merged == m_order))
        ++m_orderRevision;
    m_order = merged;
    if (!merged.mode.isEmpty())
        m_modeKey = merged.mode;
    m_cartItems = merged.items;
    requestRedraw();
}

void OrderLayoutLabPage::resetForOrder(const std::optional<Order> &order)
{
    // Payment line ids belong to the order being left, so the selection cannot carry over. Unlike
    // start(), this method also clears the search, the chosen rayon and the loyalty state.
    m_selectedPaymentLineIds.clear();
    const Order &given = order ? *order : p4vOrderPagePlaceholder();
    m_order = p4vEnsureFixedPreparationDuration(given, given);
    ++m_orderRevision;
    m_cartItems = m_order.items;
    m_selectedRayonId.reset();
    m_searchController->setText(QString());
    // Cleared by hand as well, so the query is empty whether or not setText() reported a change.
    m_searchQuery.clear();
    m_modeKey = m_order.mode.isEmpty() ? QStringLiteral("del") : m_order.mode;
    m_loyaltyPhoneController->setText(QString());
    m_loyaltySuggestions.clear();
    m_loyaltyBusy = false;
    requestRedraw();
    refreshLabOrderFromApi();
    loadOrderLoyalty();
}

void OrderLayoutLabPage::setSelectedRayonId(std::optional<std::int64_t> rayonId)
{
    m_selectedRayonId = rayonId;
    requestRedraw();
}

void OrderLayoutLabPage::setLoyaltySuggestions(QList<CatalogProduct> products)
{
    m_loyaltySuggestions = std::move(products);
    requestRedraw();
}

void OrderLayoutLabPage::setSelectedPaymentLineIds(QSet<std::int64_t> lineIds)
{
    m_selectedPaymentLineIds = std::move(lineIds);
    requestRedraw();
}

void OrderLayoutLabPage::toggleSelectedPaymentLine(std::int64_t lineId)
{
    // remove() returns false when the id was not in the set, so one lookup decides between
    // deselecting and selecting.
    if (!m_selectedPaymentLineIds.remove(lineId))
        m_selectedPaymentLineIds.insert(lineId);
    requestRedraw();
}

void OrderLayoutLabPage::setOrderActionBusy(bool busy)
{
    m_busy.orderAction = busy;
    requestRedraw();
}

void OrderLayoutLabPage::setCartMutationBusy(bool busy)
{
    m_busy.cartMutation = busy;
    requestRedraw();
}

void OrderLayoutLabPage::setPrinting(bool busy)
{
    m_busy.printing = busy;
    requestRedraw();
}

void OrderLayoutLabPage::setOpeningPayment(bool busy)
{
    // A guard, not something the page shows.
    m_busy.openingPayment = busy;
}

void OrderLayoutLabPage::setSavingPayment(bool busy)
{
    m_busy.savingPayment = busy;
    requestRedraw();
}

void OrderLayoutLabPage::setCreatingOrder(bool busy)
{
    m_busy.creatingOrder = busy;
    requestRedraw();
}

void OrderLayoutLabPage::setLoyaltyBusy(bool busy)
{
    m_loyaltyBusy = busy;
    requestRedraw();
}

// Takes the order as given, without merging; callers merge first if they need to. An empty mode
// keeps the current one, so an order with no mode leaves a page on "sp" at "sp".
void OrderLayoutLabPage::adoptOrder(const Order &order, bool normalizeMode)
{
    // The cart is compared separately because m_cartItems is its own copy and may differ from
    // m_order.items even when the orders are equal.
    if (!(order == m_order) || order.items != m_cartItems)
        ++m_orderRevision;
    m_order = order;
    const QString mode = normalizeMode ? p4vNormalizeModeKey(order.mode) : order.mode;
    if (!mode.isEmpty())
        m_modeKey = mode;
    m_cartItems = order.items;
    requestRedraw();
}

void OrderLayoutLabPage::handOrderUpdated(const Order &order)
{
    // A copy: the shell's hand-off may give the page new inputs at once.
    const auto onOrderUpdated = m_inputs.onOrderUpdated;
    if (onOrderUpdated)
        onOrderUpdated(order);
}

bool OrderLayoutLabPage::canRestartForDesktopUpdate() const
{
    // The busy flags are passed as one block, including openingPayment, whose setter asks for no
    // redraw.
    return p4vCanRestartForDesktopUpdate(m_busy, m_selectedPaymentLineIds.isEmpty(), m_order, m_cartItems.isEmpty());
}

bool OrderLayoutLabPage::usePhoneFontSizes() const
{
    return p4vIsPhone(this);
}

P4VPrintNoticeCallback OrderLayoutLabPage::printNoticeHandler()
{
    return p4vPreparationPrintNoticeHandler(this);
}

void OrderLayoutLabPage::loadOrderLoyalty()
{
    // An id of 0 or less means there is nothing to look up, the same test the API reload makes.
    if (m_order.id <= 0)
        return;
    p4vRunPageDialog(p4vOrderPageDialogs().loadLoyalty, QPointer<OrderLayoutLabPage>(this));
}

void OrderLayoutLabPage::openEditLine(int index)
{
    // The index points into m_cartItems, which may have shrunk since the row was drawn. With 3
    // items, 0 to 2 pass and 3 or -1 is ignored.
    if (index < 0 || index >= m_cartItems.size() || !p4vCanEditCartItem(m_order))
        return;
    p4vRunPageDialog(p4vOrderPageDialogs().editLine, QPointer<OrderLayoutLabPage>(this), index);
}

void OrderLayoutLabPage::openCustomItem()
{
    p4vRunPageDialog(p4vOrderPageDialogs().customItem, QPointer<OrderLayoutLabPage>(this));
}

// Fetches the order, merges the answer into the page and passes the result to the shell. The page
// can be deleted or switched to another order during the wait, so everything needed across it is
// copied first and checked again afterwards.
QCoro::Task<> OrderLayoutLabPage::refreshLabOrderFromApi()
{
    const std::int64_t id = m_order.id;
    if (id <= 0)
        co_return;
    // A shared copy keeps the client alive through the wait, even if setInputs() replaces m_inputs
    // meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_inputs.client;
    if (!client)
        co_return;
    QPointer<OrderLayoutLabPage> self(this);
    const QString uuid = m_order.uuid;
    std::optional<Order> answer;
    try {
        answer = co_await client->fetchOrder(id, uuid);
    } catch (...) {
        // A reload that fails leaves the page as it is.
        co_return;
    }
    // The pointer test has to come first, since m_order cannot be read once the page is gone. A
    // different id means the answer belongs to an order the page has left.
    if (!self || m_order.id != id)
        co_return;
    // Merges with m_order as it is now, not as it was when the request went out, so changes that
    // arrived during the wait take part.
    const Order merged = p4vMergeOrderForRealtimeSync(m_order, *answer);
    // The page takes the order before the shell hears of it. The hand-off may call setInputs()
    // straight away, and that merge must start from the new state.
    adoptOrder(merged);
    handOrderUpdated(merged);
    // Tested again because the shell's reaction to the hand-off could have removed the page.
    if (self)
        loadOrderLoyalty();
}

// ---- Drawing --------------------------------------------------------------------------------------

void OrderLayoutLabPage::requestRedraw()
{
    // Several setters called in a row share one redraw: the first queues it and the others find
    // the flag set. The queued call is dropped if the page is destroyed first.
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    QMetaObject::invokeMethod(this, &OrderLayoutLabPage::redrawNow, Qt::QueuedConnection);
}

void OrderLayoutLabPage::redrawNow()
{
    // Cleared before the work, so a request made while redrawing queues another pass instead of
    // being lost.
    m_redrawPending = false;
    const bool phone = p4vIsPhone(this);
    // The order of the steps matters: the frame creates m_host and m_panel, the top row needs the
    // host as parent, and place() measures what the others have just built.
    if (!m_framed || phone != m_phoneLayout)
        rebuildFrame();
    rebuildTop();
    m_panel->refresh();
    place();
    Q_EMIT stateChanged();
}

void OrderLayoutLabPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window decides the phone layout; it is known once the page is shown.
    if (m_framed && p4vIsPhone(this) != m_phoneLayout)
        requestRedraw();
}

// Replaces the widgets that depend on the layout while carrying the catalogue and loyalty block
// over. Both are first moved to the page itself, as deleting the old panel or scroll area would
// otherwise delete them as its children.
void OrderLayoutLabPage::rebuildFrame()
{
    m_framed = true;
    m_phoneLayout = p4vIsPhone(this);
    const P4VOrderPageDialogs &dialogs = p4vOrderPageDialogs();
    // The catalogue and the loyalty block live as long as the page: they keep what the user typed.
    if (!m_catalogue) {
        // Asked for once, at the first frame. If the factory is not registered by then, the empty
        // card takes its place and stays; the loyalty block is asked for again at each rebuild
        // until there is one.
        m_catalogue = dialogs.cataloguePanel ? dialogs.cataloguePanel(*this) : nullptr;
        if (!m_catalogue)
            m_catalogue = emptyCatalogue();
    }
    if (!m_loyaltyBlock && dialogs.loyaltyCartBlock)
        m_loyaltyBlock = dialogs.loyaltyCartBlock(*this);
    // Keep them while the old frame goes.
    m_catalogue->setParent(this);
    m_catalogue->hide();
    if (m_loyaltyBlock) {
        m_loyaltyBlock->setParent(this);
        m_loyaltyBlock->hide();
    }
    if (m_panel) {
        // Hidden at once because deleteLater() acts only when control returns to the event loop,
        // and the old panel would otherwise show beside the new one. Setting the pointer to null
        // makes its replacement necessary; the bar and cards below follow the same pattern, and
        // rebuildTop() then makes new ones.
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (m_actionBar) {
        m_actionBar->hide();
        m_actionBar->deleteLater();
        m_actionBar = nullptr;
    }
    for (LabTopStatCard *card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    // Deleting the scroll area also deletes its host widget, so m_host is set afresh in both
    // branches below.
    if (m_scroll) {
        m_scroll->hide();
        m_scroll->deleteLater();
        m_scroll = nullptr;
    }
    if (m_phoneLayout) {
        // One list scrolls: the top row, the catalogue and the panel.
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("orderPageScroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The host is not stretched to the viewport; place() gives it a fixed size once the
        // heights are known.
        m_scroll->setWidgetResizable(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        m_host = new QWidget();
        m_host->setAutoFillBackground(false);
        m_scroll->setWidget(m_host);
        m_scroll->setGeometry(rect());
        m_scroll->show();
    } else {
        // Without scrolling, the page itself is the parent of the parts.
        m_host = this;
    }
    m_catalogue->setParent(m_host);
    m_catalogue->show();
    // The panel receives the loyalty block, which may be null, so it has to be created after that
    // block.
    m_panel = new OrderPanel(*this, m_phoneLayout, m_loyaltyBlock, m_host);
    m_panel->show();
}

// Builds the buttons from the current state at each redraw. A missing right or running operation
// either leaves a button out or leaves its onPressed empty, and rebuildTop() compares the result
// with the bar on screen.
QList<P4VCheckoutAction> OrderLayoutLabPage::checkoutActions() const
{
    const P4VOrderPageDialogs &dialogs = p4vOrderPageDialogs();
    const bool compact = p4vIsPhone(this) && !p4vUsesDesktopControls(this);
    // The method is const but the callbacks act on the page later, hence the cast. The guard makes
    // a press after the page's end do nothing.
    QPointer<OrderLayoutLabPage> page(const_cast<OrderLayoutLabPage *>(this));
    const Order &order = m_order;
    const QString mode = p4vCheckoutMode(m_modeKey);
    // Turns a registry entry into a press handler. An empty entry gives an empty handler, which is
    // how a dialog that is not registered leaves its button without an action.
    const auto run = [page](std::function<QCoro::Task<>(OrderLayoutLabPage &)> dialog) -> std::function<void()> {
        if (!dialog)
            return {};
        return [page, dialog] { p4vRunPageDialog(dialog, page); };
    };
    // Wraps a coroutine method of the page. The returned task is dropped, and the coroutine goes
    // on by itself.
    const auto member = [page](QCoro::Task<> (OrderLayoutLabPage::*action)()) -> std::function<void()> {
        return [page, action] {
            if (page)
                ((*page).*action)();
        };
    };
    QList<P4VCheckoutAction> actions;

    P4VCheckoutAction modeAction;
    QString modeLabel = QStringLiteral("Livraison");
    modeAction.icon = P4VCheckoutIcons::delivery;
    if (mode == u"ae") {
        modeAction.icon = P4VCheckoutIcons::takeAway;
        modeLabel = QString::fromUtf16(u"À emporter");
    } else if (mode == u"sp") {
        modeAction.icon = P4VCheckoutIcons::onSite;
        modeLabel = QStringLiteral("Sur place");
    }
    // In the compact bar the mode's name moves from the label to the tooltip, so exactly one of
    // the two is set.
    if (compact)
        modeAction.tooltip = modeLabel;
    else
        modeAction.label = modeLabel;
    modeAction.active = true;
    if (!isOrderModeLocked() && dialogs.runNewCheckout)
        modeAction.onPressed = member(&OrderLayoutLabPage::openCheckoutMode);
    actions.append(modeAction);

    P4VCheckoutAction print;
    print.icon = P4VCheckoutIcons::print;
    print.tooltip = QStringLiteral("Imprimer");
    // An order with id 0 or less keeps the button but has no print action, as does a page already
    // printing.
    if (!m_busy.printing && order.id >= 1)
        print.onPressed = run(dialogs.print);
    actions.append(print);

    P4VCheckoutAction customer;
    customer.icon = P4VCheckoutIcons::customer;
    customer.tooltip = QStringLiteral("Client");
    if (dialogs.customerForm)
        customer.onPressed = [page] {
            if (page)
                page->openClientModal();
        };
    actions.append(customer);

    P4VCheckoutAction history;
    history.icon = P4VCheckoutIcons::history;
    history.tooltip = QStringLiteral("Historique");
    history.onPressed = run(dialogs.timeline);
    actions.append(history);

    P4VCheckoutAction discount;
    discount.icon = P4VCheckoutIcons::discount;
    discount.tooltip = QStringLiteral("Remise");
    discount.onPressed = run(dialogs.discount);
    actions.append(discount);

    if (order.hasRefundablePayment()) {
        P4VCheckoutAction refund;
        refund.icon = P4VCheckoutIcons::refund;
        refund.tooltip = QStringLiteral("Remboursement");
        // The button depends on the order having a refundable payment; the right only decides
        // whether it does something. Merge below works the other way round: without the right it
        // is absent.
        if (m_inputs.canRefund)
            refund.onPressed = run(dialogs.refund);
        actions.append(refund);
    }
    if (m_inputs.canMergeOrders && order.id > 0) {
        P4VCheckoutAction merge;
        merge.icon = P4VCheckoutIcons::merge;
        merge.tooltip = QStringLiteral("Fusionner cette note");
        // A merge cannot start while the cart is being changed or a payment saved. Both setters
        // ask for a redraw, so the handler returns when they finish.
        if (!m_busy.cartMutation && !m_busy.savingPayment)
            merge.onPressed = run(dialogs.merge);
        actions.append(merge);
    }
    if (mode == u"sp") {
        P4VCheckoutAction covers;
        covers.icon = P4VCheckoutIcons::covers;
        covers.tooltip = order.coverCount ? QStringLiteral("Nombre de couverts : ") + QString::number(*order.coverCount)
                                          : QStringLiteral("Nombre de couverts");
        if (dialogs.coversDialog)
            covers.onPressed = member(&OrderLayoutLabPage::openCovers);
        actions.append(covers);

        P4VCheckoutAction table;
        table.icon = P4VCheckoutIcons::table;
        const QString number = order.tableNumber.value_or(QString());
        // A number made only of spaces counts as none and shows "Plan de table", while "12" shows
        // "Table 12".
        table.tooltip = !p4vTrim(number).isEmpty() ? QStringLiteral("Table ") + number : QStringLiteral("Plan de table");
        if (order.id > 0 && dialogs.tablePlanAssignDialog)
            table.onPressed = member(&OrderLayoutLabPage::openOrderTablePlanModal);
        actions.append(table);
    }
    return actions;
}

void OrderLayoutLabPage::rebuildTop()
{
    // The same width that place() uses: the viewport or page width less 16 on each side, so 1000
    // logical units give 968. If the two differed, stretchBar could disagree with the final
    // placement.
    const P4VOrderPageColumns columns = p4vOrderPageColumns(p4vLogical(m_phoneLayout && m_scroll
                                                                           ? m_scroll->viewport()->width()
                                                                           : width())
                                                            - 2 * kPagePadding);
    const bool compact = p4vIsPhone(this) && !p4vUsesDesktopControls(this);
    const QList<P4VCheckoutAction> actions = checkoutActions();
    // Drawn again only when what they show changed.
    QStringList barParts{QString::number(compact), QString::number(columns.stretchBar),
                         QString::number(int(p4vIsDarkTheme()))};
    // Handlers cannot be compared, so only their presence enters the key. A kept bar therefore
    // keeps its older handlers, which works because they read the page's state when pressed.
    // Anything new that the bar displays must be added here.
    for (const P4VCheckoutAction &action : actions)
        barParts << QString::number(quint32(action.icon)) << action.label.value_or(QStringLiteral("-"))
                 << action.tooltip.value_or(QStringLiteral("-")) << QString::number(bool(action.onPressed))
                 << QString::number(action.active);
    // Joined with a control character so texts cannot run together: "a" then "bc" stays different
    // from "ab" then "c".
    const QString barKey = barParts.join(QChar(0x1F));
    if (!m_actionBar || barKey != m_actionBarKey) {
        if (m_actionBar) {
            m_actionBar->hide();
            m_actionBar->deleteLater();
        }
        m_actionBar = new CheckoutActionBar(actions, compact, columns.stretchBar, m_host);
        m_actionBar->show();
        m_actionBarKey = barKey;
    }
    const std::array<P4VLabStatCard, 2> figures = p4vLabTopStatCards(totals());
    // The size test comes first because a rebuilt frame has emptied the list, which also forces
    // new cards for the new host.
    const bool same = m_cards.size() == 2 && m_cards[0]->card() == figures[0] && m_cards[1]->card() == figures[1];
    if (same)
        return;
    for (LabTopStatCard *card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    for (const P4VLabStatCard &figure : figures) {
        auto *card = new LabTopStatCard(figure, m_phoneLayout, m_host);
        card->show();
        m_cards.append(card);
    }
}

void OrderLayoutLabPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_framed)
        return;
    // Switching between phone and desktop needs a new frame, left to a queued redraw rather than
    // done inside the resize. Otherwise the existing widgets are just moved at once.
    if (p4vIsPhone(this) != m_phoneLayout) {
        requestRedraw();
        return;
    }
    place();
}

// Positions everything in logical units with a running y, converting to pixels in logicalRect().
// No layout manages these widgets, so this must run after each change of size or content.
void OrderLayoutLabPage::place()
{
    // Resize events can arrive before the first redraw has built the parts.
    if (!m_framed || !m_actionBar || !m_panel)
        return;
    if (m_scroll)
        m_scroll->setGeometry(rect());
    const double pageWidth = p4vLogical(m_scroll ? m_scroll->viewport()->width() : width());
    // Clamped at 0, as a page narrower than its two margins would give a negative width: 20 - 32
    // is -12.
    const double w = std::max(0.0, pageWidth - 2 * kPagePadding);
    const P4VOrderPageColumns columns = p4vOrderPageColumns(w);
    m_narrow = columns.narrow;
    const double x0 = kPagePadding;
    double y = kPagePadding;

    // Top row.
    const double cardHeight = p4vLogical(m_cards.isEmpty() ? 0 : m_cards.first()->sizeHint().height());
    const double barHeight = p4vLogical(m_actionBar->heightForLogicalWidth(columns.barWidth));
    double topHeight = 0;
    // Narrow pages put the bar above the two cards, so the heights add up: a bar of 48 and cards
    // of 90 take 138 plus one gap.
    if (columns.narrow) {
        m_actionBar->setGeometry(logicalRect(x0, y, columns.barWidth, barHeight));
        const double cardsY = y + barHeight + kGap;
        for (qsizetype i = 0; i < m_cards.size(); ++i)
            m_cards[i]->setGeometry(logicalRect(x0 + i * (columns.cardWidth + kGap), cardsY, columns.cardWidth, cardHeight));
        topHeight = barHeight + kGap + cardHeight;
    } else {
        // On wide pages the bar and cards share one row and one height. A bar of 56 beside cards
        // of 92 makes all of them 92 high.
        topHeight = std::max(barHeight, cardHeight);
        m_actionBar->setGeometry(logicalRect(x0, y, columns.barWidth, topHeight));
        double x = x0 + columns.barWidth + kGap;
        for (LabTopStatCard *card : std::as_const(m_cards)) {
            card->setGeometry(logicalRect(x, y, columns.cardWidth, topHeight));
            x += columns.cardWidth + kGap;
        }
    }
    y += topHeight + kGap;

    if (m_phoneLayout) {
        // Everything at its own height in the scrolling list.
        const int catalogueWidth = px(columns.catalogueWidth);
        double catalogueHeight = 0;
        // The empty placeholder card is recognised by its object name and counts as height 0, so
        // it is hidden and takes no gap in the scrolling list.
        if (m_catalogue->objectName() != QLatin1String("orderCatalogueSlot"))
            catalogueHeight = p4vLogical(m_catalogue->hasHeightForWidth() ? m_catalogue->heightForWidth(catalogueWidth)
                                                                         : m_catalogue->sizeHint().height());
        m_catalogue->setVisible(catalogueHeight > 0);
        if (catalogueHeight > 0) {
            m_catalogue->setGeometry(logicalRect(x0, y, columns.catalogueWidth, catalogueHeight));
            y += catalogueHeight + kGap;
        }
        const int panelWidth = px(columns.panelWidth);
        // Rows just added have not reached the outer layouts' measures yet.
        invalidateLayouts(m_panel);
        // The panel's height depends on its width when text wraps, so its layout is asked for the
        // height at the final width; sizeHint() serves only when it has no such rule.
        const QLayout *layout = m_panel->layout();
        const double panelHeight = p4vLogical(layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(panelWidth)
                                                                                     : m_panel->sizeHint().height());
        m_panel->setGeometry(logicalRect(x0, y, columns.panelWidth, panelHeight));
        y += panelHeight + kPagePadding;
        // The host is as wide as the viewport, leaving nothing to scroll sideways, and as high as
        // the content with its bottom margin, which sets the scroll range.
        m_host->setFixedSize(m_scroll->viewport()->width(), px(y));
        return;
    }
    // Outside the phone layout the rest of the window is shared out instead of scrolled. A height
    // of 800 with y at 150 leaves 800 - 150 - 16 = 634; a very low window can make this negative.
    const double remaining = p4vLogical(height()) - y - kPagePadding;
    const P4VOrderPagePanelHeights heights = p4vOrderPagePanelHeights(columns.narrow, remaining);
    m_catalogue->setVisible(true);
    // The same two parts are stacked on a narrow page, catalogue above panel, and stand side by
    // side from the same y on a wide one.
    if (columns.narrow) {
        m_catalogue->setGeometry(logicalRect(x0, y, columns.catalogueWidth, heights.catalogue));
        m_panel->setGeometry(logicalRect(x0, y + heights.catalogue + kGap, columns.panelWidth, heights.panel));
    } else {
        m_catalogue->setGeometry(logicalRect(x0, y, columns.catalogueWidth, heights.catalogue));
        m_panel->setGeometry(logicalRect(x0 + columns.catalogueWidth + kGap, y, columns.panelWidth, heights.panel));
    }
}
