/*
 * Keeps a grid of delivery cards in step with the listed orders, the fuller copies in m_ordersById
 * and the busy marks. List changes, server answers and actions first change that state and then
 * call rebuild, which draws from it, while a one-second timer only refreshes the elapsed times and
 * tones. Server answers are laid over the stored copy, and a sequence number for each order keeps
 * a late details answer from replacing a newer one. Answers to actions also go to the host, which
 * may send a new list back through updateInputs. Actions run as coroutines nobody awaits, so code
 * that continues after a wait checks that the page still exists before using it.
 */
#include "delivery/delivery_tab.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/cards.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/image_loader.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/theme.h"
#include "core/url_launch.h"
#include "delivery/delivery_card.h"
#include "delivery/delivery_photo_preview.h"
#include "kitchen/prep_card.h"
#include "kitchen/preparation_rules.h"
#include "orders/ready_photo_uploads.h"
#include "engine/plugins.h"
#include "orders/rules/order_vocabulary.h"
#include "orders/rules/preparation_timing.h"

namespace delivery = p4v::delivery;
using delivery::ControlKind;

namespace {

// The empty state: one kit card with the sentence in the muted colour.
QWidget *emptyCard()
{
    auto *label = new QLabel(DeliveryTab::emptyText());
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("deliveryEmpty"));
    label->setFont(p4vFont(15, 400, label));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(p4vScaledMargins(16, 24, 16, 24));
    const P4VTheme &theme = p4vTheme();
    QPalette palette = label->palette();
    // A theme without a muted colour falls back to its normal text colour.
    palette.setColor(QPalette::WindowText, theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface);
    label->setPalette(palette);
    auto *card = new P4VCard(label);
    card->setObjectName(QStringLiteral("deliveryEmptyCard"));
    auto *holder = new QWidget();
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card);
    // The stretch takes the spare height, so the card stays at the top instead of filling the
    // page.
    column->addStretch(1);
    return holder;
}

// Rethrows the exception to find its type: an API error gives its own message, anything else the
// fallback. The pointer must hold an exception, so call this from inside a catch block with
// std::current_exception().
QString failureText(std::exception_ptr error, const QString &fallback)
{
    try {
        std::rethrow_exception(error);
    } catch (const P4VApiException &api) {
        return api.message;
    } catch (...) {
        return fallback;
    }
}

} // namespace

DeliveryTab::DeliveryTab(DeliveryTabHost host, DeliveryTabInputs inputs, QWidget *parent)
    : QWidget(parent), m_host(std::move(host)), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("deliveryTab"));
    m_actions = std::make_shared<DeliveryCardActions>();
    // The cards share the actions object and may still hold it when the page is gone, so its
    // handlers go through a QPointer and then do nothing.
    QPointer<DeliveryTab> self(this);
    m_actions->control = [self](ControlKind kind, const Order &order) {
        if (self)
            self->onControl(kind, order);
    };
    m_actions->toggleLine = [self](const Order &order, const OrderLineItem &line) {
        if (self)
            self->togglePreparedItem(order, line);
    };

    m_stack = new QStackedLayout(this);
    // The empty state must stay at index 0 and the scroll area at index 1: the theme handler below
    // puts its new card back at index 0 and restores the index it read.
    m_empty = emptyCard();
    m_stack->addWidget(m_empty);
    m_scroll = p4vTransparentScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("deliveryScroll"));
    m_grid = new PrepGrid();
    m_scroll->setWidget(m_grid);
    m_scroll->setWidgetResizable(true);
    m_stack->addWidget(m_scroll);

    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &DeliveryTab::tick);
    m_clockTimer->start();
    // The empty card takes its palette and font when it is made, so a theme change replaces it.
    p4vOnThemeChanged(this, [this] {
        const int shown = m_stack->currentIndex();
        // Removing a widget can move the stack's current index, which is why the index was read
        // first and is set again at the end.
        m_stack->removeWidget(m_empty);
        m_empty->deleteLater();
        m_empty = emptyCard();
        m_stack->insertWidget(0, m_empty);
        m_stack->setCurrentIndex(shown);
    });
    // The first drawing uses the orders as listed. The synchronisation then runs on its own after
    // its first wait, and each details answer redraws the cards.
    rebuild();
    syncFromOrders();
}

DeliveryTab::~DeliveryTab() = default;

QDateTime DeliveryTab::currentTime() const
{
    return m_host.now ? m_host.now() : QDateTime::currentDateTime();
}

delivery::Thresholds DeliveryTab::thresholds() const
{
    return delivery::effectiveThresholds(m_inputs.warnSeconds, m_inputs.alertSeconds);
}

void DeliveryTab::updateInputs(DeliveryTabInputs inputs, bool newList)
{
    // The redraw is immediate, so new thresholds and added or removed orders show at once; only
    // the details fetches depend on newList.
    m_inputs = std::move(inputs);
    rebuild();
    if (!newList)
        return;
    // On the loop's next turn, as a rebuild of the page would: an action that handed its order
    // back first marks the details fetch it starts next, which this synchronisation then skips.
    QPointer<DeliveryTab> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->syncFromOrders();
        },
        Qt::QueuedConnection);
}

QList<Order> DeliveryTab::filteredOrders() const
{
    return delivery::filteredOrders(m_inputs.deliveryOrders);
}

QList<DeliveryCard *> DeliveryTab::cards() const
{
    return m_cards;
}

int DeliveryTab::columns() const
{
    return m_grid->columns();
}

bool DeliveryTab::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

int DeliveryTab::columnsForWidth() const
{
    // The column rule works in logical pixels, so the scaled widget width is converted first.
    return delivery::deliveryColumns(p4vLogical(width()));
}

void DeliveryTab::notice(const QString &text)
{
    P4VSnackBar snackBar;
    snackBar.text = text;
    p4vShowNoticeFromSnackBar(this, snackBar);
}

// ---- Drawing -------------------------------------------------------------------------------------

void DeliveryTab::rebuild()
{
    const QList<Order> filtered = filteredOrders();
    if (filtered.isEmpty()) {
        // A card's own click can lead here, since an action marks itself busy and redraws before
        // its first wait. Deleting later keeps that card alive until its handler has returned, and
        // hiding it removes it from view meanwhile.
        for (DeliveryCard *card : std::as_const(m_cards)) {
            card->hide();
            card->deleteLater();
        }
        m_cards.clear();
        m_grid->setCards({}, columnsForWidth());
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    const QDateTime now = currentTime();
    const delivery::Thresholds limits = thresholds();
    QList<DeliveryCard *> kept;
    QList<QWidget *> placed;
    for (qsizetype i = 0; i < filtered.size(); ++i) {
        // The stored copy is preferred to the listed order, which may be partial. The time and the
        // thresholds are read once before the loop, so the cards of one pass agree.
        const Order &shown = delivery::shownOrder(m_ordersById, filtered[i]);
        const std::int64_t elapsed = delivery::elapsedSeconds(shown, now);
        const delivery::CardModel model = delivery::cardModel(shown, m_busy, elapsed, limits);
        const QString clock = p4vFormatElapsedLabel(elapsed);
        // A card is reused only when the same position still shows the same order. If cards 11,
        // 12, 13 become 11, 13, card 11 is kept, position 1 gets a new card for 13, and the old
        // cards 12 and 13 are removed below.
        DeliveryCard *card = i < m_cards.size() && m_cards[i]->model().orderId == model.orderId ? m_cards[i] : nullptr;
        if (card)
            card->setModel(shown, model, clock);
        else
            card = new DeliveryCard(shown, model, clock, m_actions);
        kept.append(card);
        placed.append(card);
    }
    // This covers cards whose position now shows another order as well as those beyond the end of
    // a shorter list.
    for (DeliveryCard *card : std::as_const(m_cards)) {
        if (!kept.contains(card)) {
            card->hide();
            card->deleteLater();
        }
    }
    m_cards = kept;
    m_grid->setCards(placed, columnsForWidth());
    m_stack->setCurrentWidget(m_scroll);
}

void DeliveryTab::tick()
{
    const QDateTime now = currentTime();
    const delivery::Thresholds limits = thresholds();
    for (DeliveryCard *card : std::as_const(m_cards)) {
        const Order &shown = card->order();
        const std::int64_t elapsed = delivery::elapsedSeconds(shown, now);
        const QString clock = p4vFormatElapsedLabel(elapsed);
        // While the tone is unchanged the card keeps its model, and it is touched only when the
        // clock text differs. This avoids building a model for each card every second.
        if (delivery::toneColor(elapsed, limits.warn, limits.alert) == card->model().tone) {
            if (card->clockText() != clock)
                card->setModel(shown, card->model(), clock);
            continue;
        }
        // Crossing a threshold needs a new model, which is built with the current busy marks so
        // that a running action stays marked.
        card->setModel(shown, delivery::cardModel(shown, m_busy, elapsed, limits), clock);
    }
}

void DeliveryTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The cards are placed again only when the width crosses a column limit, not at every step of
    // a resize.
    if (m_grid->columns() != columnsForWidth() && !m_cards.isEmpty()) {
        QList<QWidget *> placed(m_cards.cbegin(), m_cards.cend());
        m_grid->setCards(placed, columnsForWidth());
    }
}

// ---- Data ----------------------------------------------------------------------------------------

QCoro::Task<> DeliveryTab::syncFromOrders()
{
    const QList<Order> filtered = filteredOrders();
    // Merging comes before the redraw and the fetches, so the cards already show the new list's
    // data while details are on their way.
    delivery::mergeListedOrders(m_ordersById, filtered);
    rebuild();
    QList<std::int64_t> ids;
    for (const Order &order : filtered) {
        // An order without a positive id is still shown but cannot be fetched.
        if (order.id > 0)
            ids.append(order.id);
    }
    QPointer<DeliveryTab> self(this);
    // One at a time, to the end of this list, whatever later synchronisations do.
    for (const std::int64_t id : ids) {
        // A marked order has a visible details fetch running, as after a status change, so a
        // second request would be wasted. Silent fetches set no mark, so two synchronisations may
        // ask for the same order; the sequence numbers then settle which answer stays.
        if (m_loadingDetailIds.contains(id))
            continue;
        co_await fetchOrderDetails(id, true);
        if (!self)
            co_return;
    }
}

QCoro::Task<> DeliveryTab::fetchOrderDetails(std::int64_t orderId, bool silent)
{
    // This refuses a fetch while a visible one runs for the same order.
    if (orderId <= 0 || m_loadingDetailIds.contains(orderId))
        co_return;
    QPointer<DeliveryTab> self(this);
    // This copy keeps the client alive until the answer arrives, even if the page is destroyed
    // meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    // Only a visible fetch marks the order as loading; a silent one leaves no mark to clear.
    if (!silent) {
        m_loadingDetailIds.insert(orderId);
        rebuild();
    }
    // The number is taken when the request starts, so it ranks answers by the age of their request
    // and not by arrival.
    const int ticket = ++m_requestSeq[orderId];
    const auto cached = m_ordersById.constFind(orderId);
    const QString uuid = cached != m_ordersById.constEnd() ? cached->uuid : QString();
    try {
        QCoro::Task<Order> fetching = client->fetchOrder(orderId, uuid);
        const Order fetched = co_await fetching;
        // Suppose a fetch takes number 1 and an action's answer is stored as 2 while it waits: 1
        // >= 2 fails and the fetched order is dropped. If two fetches 1 and 2 answer in order,
        // both are stored in turn.
        if (self && ticket >= m_storedSeq.value(orderId)) {
            // The copy is looked up again because it may have changed during the wait, and an
            // iterator from before could be invalid.
            const auto copy = m_ordersById.constFind(orderId);
            m_ordersById.insert(orderId, copy != m_ordersById.constEnd() ? fetched.withFallbackDataFrom(*copy) : fetched);
            m_storedSeq.insert(orderId, ticket);
            rebuild();
        }
    } catch (...) {
        // The card keeps the copy it had.
    }
    if (!self || silent)
        co_return;
    // A failed fetch also comes through here, so the loading mark never outlasts the request.
    m_loadingDetailIds.remove(orderId);
    rebuild();
}

QCoro::Task<std::optional<QSizeF>> DeliveryTab::resolveNetworkImageSize(QString url)
{
    QCoro::Task<std::optional<QSizeF>> measuring = P4VImageLoader::shared().naturalSize(url, m_host.photoSizeLimit);
    const std::optional<QSizeF> size = co_await measuring;
    co_return size;
}

Order DeliveryTab::storeActionAnswer(const Order &answer)
{
    // An answer without a positive id is not stored in the page, but it is still handed to the
    // host.
    const std::int64_t id = answer.id > 0 ? answer.id : 0;
    const auto copy = m_ordersById.constFind(id);
    const Order stored = copy != m_ordersById.constEnd() ? answer.withFallbackDataFrom(*copy) : answer;
    if (id > 0) {
        // With the last number at 3, the answer takes 4 and is stored as 4, so fetches numbered 1
        // to 3 that are still running will be dropped.
        m_ordersById.insert(id, stored);
        // Every request made before this answer arrived is older than it.
        m_storedSeq.insert(id, ++m_requestSeq[id]);
    }
    if (m_host.onOrderUpdated) {
        // The function is copied before the call so that it survives even if the call destroys
        // this page and its host struct.
        const auto onOrderUpdated = m_host.onOrderUpdated;
        onOrderUpdated(stored);
    }
    return stored;
}

// ---- Actions -------------------------------------------------------------------------------------

void DeliveryTab::onControl(ControlKind kind, const Order &order)
{
    // Each action returns here at its first wait and then finishes by itself. The actions take the
    // order by value, because a redraw may delete the card that the reference came from.
    switch (kind) {
    case ControlKind::takeCharge:
        setStatus(order, 6);
        break;
    case ControlKind::delivered:
        setStatus(order, 5);
        break;
    case ControlKind::call:
        callCustomer(order);
        break;
    case ControlKind::waze:
        openWaze(order);
        break;
    case ControlKind::googleMaps:
        openGoogleMaps(order);
        break;
    case ControlKind::photo:
        handlePhotoButtonTap(order);
        break;
    case ControlKind::tracking:
        openTrackingLink(order);
        break;
    }
}

QCoro::Task<> DeliveryTab::setStatus(Order order, int status)
{
    const std::int64_t id = order.id;
    // The busy mark doubles as a lock: a second tap on the same order is ignored until the first
    // action and its details fetch are done.
    if (id <= 0 || m_busy.status.contains(id))
        co_return;
    QPointer<DeliveryTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    m_busy.status.insert(id);
    rebuild();
    QString failure;
    // The outcome is kept in a flag because the follow-up fetch has to be awaited outside the try
    // block, and co_await is not allowed in a catch handler.
    bool stored = false;
    try {
        QCoro::Task<Order> changing = client->updateOrderStatus(id, status, p4vPreparationPrintNoticeHandler(this));
        const Order answer = co_await changing;
        if (!self)
            co_return;
        // Handing the answer to the host may bring a new list, whose synchronisation is queued and
        // not run at once. The fetch below marks the order before that turn comes, so it is not
        // fetched twice.
        storeActionAnswer(answer);
        stored = true;
    } catch (...) {
        failure = failureText(std::current_exception(), QStringLiteral("Mise à jour impossible."));
    }
    if (!self)
        co_return;
    if (stored) {
        // This fetch swallows its own errors: if it fails, the status change still counts, the
        // action's answer stays on the card and no notice appears.
        co_await fetchOrderDetails(id, false);
        if (!self)
            co_return;
    } else {
        notice(failure);
    }
    m_busy.status.remove(id);
    rebuild();
}

QCoro::Task<> DeliveryTab::togglePreparedItem(Order order, OrderLineItem line)
{
    const std::int64_t id = order.id;
    const std::int64_t lineId = line.productId;
    // The key joins order and product: order 12 with product 345 gives "12:345". Different
    // products of one order can therefore be toggled at the same time, while lines with the same
    // product share one mark.
    const QString key = QString::number(id) + u':' + QString::number(lineId);
    if (id <= 0 || lineId <= 0 || m_busy.items.contains(key))
        co_return;
    QPointer<DeliveryTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    m_busy.items.insert(key);
    rebuild();
    QString failure;
    try {
        // The request asks for the opposite of the state the line had when it was tapped, not of
        // any later state.
        QCoro::Task<Order> toggling = client->toggleOrderPreparedItem(id, lineId, !line.isPrepared);
        const Order answer = co_await toggling;
        if (!self)
            co_return;
        // The answer alone updates the card; unlike a status change, no details fetch follows.
        storeActionAnswer(answer);
    } catch (...) {
        failure = failureText(std::current_exception(), QStringLiteral("Mise à jour article impossible."));
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        notice(failure);
    m_busy.items.remove(key);
    rebuild();
}

QCoro::Task<> DeliveryTab::callCustomer(Order order)
{
    // Whether a telephone application took it is not looked at.
    const std::optional<QString> link = kitchen::telLink(order.phone, order.pinCode);
    // A missing or unreadable link goes on as an empty optional instead of ending the action here.
    const std::optional<QUrl> url = link ? delivery::parseLink(*link) : std::nullopt;
    co_await p4vLaunchUrl(m_host.urlLauncher, url);
}

QCoro::Task<> DeliveryTab::openWaze(Order order)
{
    const delivery::NavigationLinks links = delivery::wazeLinks(order);
    co_await launchAppWithFallback(links.web, links.app);
}

QCoro::Task<> DeliveryTab::openGoogleMaps(Order order)
{
    const delivery::NavigationLinks links = delivery::googleMapsLinks(order);
    co_await launchAppWithFallback(links.web, links.app);
}

QCoro::Task<> DeliveryTab::launchAppWithFallback(QString webLink, QString appLink)
{
    QPointer<DeliveryTab> self(this);
    // The launcher is a plain pointer the page does not own. It is read before the wait, so after
    // the wait it may be used only while the page is still there.
    p4v::engine::UrlLauncherPlugin *launcher = m_host.urlLauncher;
    // Both links are parsed before the wait, but the web link is used only if the launch of the
    // app link reports failure.
    const std::optional<QUrl> app = delivery::parseLink(appLink);
    const std::optional<QUrl> web = delivery::parseLink(webLink);
    const bool opened = co_await p4vLaunchUrl(launcher, app);
    // Gone with the page (and maybe its launcher): no web page opens after that.
    if (!opened && self)
        co_await p4vLaunchUrl(launcher, web);
}

QCoro::Task<> DeliveryTab::openTrackingLink(Order order)
{
    // Only a web page opens: the address comes from the server.
    const std::optional<QUrl> url = delivery::trackingUrl(order);
    co_await p4vLaunchUrl(m_host.urlLauncher, url);
}

QCoro::Task<> DeliveryTab::handlePhotoButtonTap(Order order)
{
    // One button serves both cases: an order with a photo opens the viewer, one without goes
    // straight to the camera.
    if (order.hasDeliveryPhoto)
        co_await openDeliveryPhotoPreview(order);
    else
        co_await uploadDeliveryPhoto(order, P4VImageSource::camera);
}

QCoro::Task<> DeliveryTab::uploadDeliveryPhoto(Order order, P4VImageSource source)
{
    const std::int64_t id = order.id;
    // The mark is only checked here; it is set and cleared through the setBusy step below, which
    // redraws the card each time.
    if (id <= 0 || m_busy.photo.contains(id))
        co_return;
    P4VReadyPhotoUploads::PhotoSteps steps;
    steps.pick = m_host.pickPhoto;
    steps.client = m_host.client;
    steps.kind = P4VReadyPhotoUploads::Kind::delivery;
    steps.context = this;
    steps.setBusy = [this, id](bool busy) {
        if (busy)
            m_busy.photo.insert(id);
        else
            m_busy.photo.remove(id);
        rebuild();
    };
    // The upload's answer takes the same path as other actions, so it outranks older fetches and
    // reaches the host.
    steps.stored = [this](const Order &answer) { storeActionAnswer(answer); };
    steps.notice = [this](const QString &text) { notice(text); };
    steps.savedText = photoSavedText();
    co_await P4VReadyPhotoUploads::takeOrderPhoto(std::move(steps), id, source);
}

QCoro::Task<> DeliveryTab::openDeliveryPhotoPreview(Order order)
{
    // A dialog must not appear over another page, so visibility is tested before measuring and
    // again afterwards, as the wait can last up to the photo size limit.
    if (!isVisible())
        co_return;
    QPointer<DeliveryTab> self(this);
    const QString written = order.photoDeliveryUrl.trimmed();
    // A server path is completed with the server's origin; only web addresses load.
    const QString normalized = p4vNormalizeImageUrl(written);
    // An address that normalises to nothing is passed on as written, and the preview still opens.
    // It also opens when the size could not be measured, with an empty natural size.
    const QString address = normalized.isEmpty() ? written : normalized;
    QCoro::Task<std::optional<QSizeF>> measuring = resolveNetworkImageSize(address);
    const std::optional<QSizeF> natural = co_await measuring;
    if (!self || !isVisible())
        co_return;
    const QString heading = p4vOrderHeadingReference(order);
    // The window is measured after the wait, so a resize during the measuring is taken into
    // account.
    const QSizeF screen = p4vLogicalSize(window()->size());
    // The builder holds copies only, so it does not depend on this page or its order when the
    // dialog calls it.
    P4VDialogBuilder builder = [address, heading, natural, screen]() -> QWidget * {
        return new DeliveryPhotoPreview(address, heading, natural, screen);
    };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<QVariant>> dialog = p4vShowBlurDialog<QVariant>(this, std::move(builder), options);
    co_await dialog;
}
