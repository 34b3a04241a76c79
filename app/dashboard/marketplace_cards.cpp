/*
 * Shows the reply's marketplace orders as a grid of cards with a photo button and takes a card
 * away when its order expires. Small functions decide on visibility, columns, filler and delay
 * from plain values, and the widget feeds them its clock and the window's width. setOrders()
 * stores the list, redraw() makes the cards and scheduleExpiry() arms one timer for the nearest
 * expiry, whose timeout runs the last two again. layoutHeight() and place() work out the same slot
 * sizes and must be changed together.
 */
#include "dashboard/marketplace_cards.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "core/asset_images.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "orders/marketplace_photo_button.h"
#include "orders/rules/order_vocabulary.h"

namespace {

constexpr double kGap = 8;
constexpr double kRadius = 13;
// Logical height of the filler, which does not follow the height of the cards beside it.
constexpr double kFillerHeight = 62;


} // namespace

// ---- Rules ---------------------------------------------------------------------------------------

QList<P4VDashboardMarketplaceOrder> marketplaceVisibleOrders(const QList<P4VDashboardMarketplaceOrder> &orders,
                                                             std::int64_t nowMs)
{
    QList<P4VDashboardMarketplaceOrder> shown;
    for (const P4VDashboardMarketplaceOrder &item : orders) {
        // An expiry of 0 means the order never expires. The limit itself is already too late: with
        // an expiry of 5000 the order shows at 4999 and is gone at 5000.
        if (item.expiresAtMs == 0 || nowMs < item.expiresAtMs)
            shown.append(item);
    }
    return shown;
}

// Both limits belong to the smaller count: 1150 gives 3 columns and 768 gives 1.
int marketplaceColumns(double windowWidth)
{
    if (windowWidth > 1150)
        return 4;
    if (windowWidth > 768)
        return 3;
    return 1;
}

// Five cards in 4 columns leave 5 % 4 = 1 in the last row, so 3 slots are free. With eight cards
// the inner result is 4, which the outer remainder turns into 0.
int marketplaceFillerSlots(int shown, int columns)
{
    if (columns <= 1 || shown <= 0)
        return 0;
    return (columns - shown % columns) % columns;
}

std::optional<int> marketplaceExpiryDelay(const QList<P4VDashboardMarketplaceOrder> &orders, std::int64_t nowMs)
{
    std::optional<std::int64_t> earliest;
    for (const P4VDashboardMarketplaceOrder &item : orders) {
        // Orders without an expiry and those already past it are left out, so the result is at
        // least 1 ms. At 1000, the expiries 0, 900, 4000 and 2500 give a delay of 1500.
        if (item.expiresAtMs > nowMs && (!earliest || item.expiresAtMs < *earliest))
            earliest = item.expiresAtMs;
    }
    if (!earliest)
        return std::nullopt;
    // A timer holds at most INT_MAX ms (about 24 days); a later expiry is looked at again then.
    return int(std::min<std::int64_t>(*earliest - nowMs, INT_MAX));
}

// ---- The strip -----------------------------------------------------------------------------------

DashboardMarketplaceCards::DashboardMarketplaceCards(PhotoAction photoAction, Clock clock, QWidget *parent)
    : QWidget(parent), m_photoAction(std::move(photoAction)), m_clock(std::move(clock)), m_expiry(new QTimer(this))
{
    setObjectName(QStringLiteral("dashboardMarketplaceCards"));
    // Without a clock from the caller, the system time is used.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_expiry->setSingleShot(true);
    connect(m_expiry, &QTimer::timeout, this, [this] {
        if (!isVisible())
            return;
        redraw();
        scheduleExpiry();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool DashboardMarketplaceCards::expiryArmed() const
{
    return m_expiry->isActive();
}

int DashboardMarketplaceCards::expiryInterval() const
{
    return m_expiry->interval();
}

// The cards are drawn at once, but a strip not shown yet leaves the first arming of the timer to
// showEvent().
void DashboardMarketplaceCards::setOrders(QList<P4VDashboardMarketplaceOrder> orders)
{
    m_orders = std::move(orders);
    redraw();
    if (m_armedOnce || isVisible())
        scheduleExpiry();
}

void DashboardMarketplaceCards::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show draws again, because time may have passed and the window may have
    // another width since setOrders().
    if (!m_armedOnce) {
        redraw();
        scheduleExpiry();
    }
}

void DashboardMarketplaceCards::scheduleExpiry()
{
    m_armedOnce = true;
    // Stopped first, so that a list with no expiry ahead does not keep the timer of the former
    // list.
    m_expiry->stop();
    const std::optional<int> delay = marketplaceExpiryDelay(m_orders, m_clock());
    if (delay)
        m_expiry->start(std::max(1, *delay));
}

// The column count follows the whole window and not the strip's own width.
double DashboardMarketplaceCards::windowWidth() const
{
    const QWidget *top = window();
    return p4vLogical(top ? top->width() : width());
}

// Leaves m_cards with one card for each order in m_shown, in the same order; the slot arithmetic
// counts on that.
void DashboardMarketplaceCards::redraw()
{
    for (QWidget *card : std::as_const(m_cards))
        card->deleteLater();
    m_cards.clear();
    if (m_filler) {
        m_filler->deleteLater();
        m_filler = nullptr;
    }
    m_shown = marketplaceVisibleOrders(m_orders, m_clock());
    m_columns = marketplaceColumns(windowWidth());
    for (const P4VDashboardMarketplaceOrder &item : std::as_const(m_shown)) {
        QWidget *card = buildCard(item);
        card->setParent(this);
        card->show();
        m_cards.append(card);
    }
    // One card fills all the free slots of the last row together.
    if (marketplaceFillerSlots(int(m_shown.size()), m_columns) > 0) {
        auto *filler = new P4VCard(nullptr, this);
        filler->setObjectName(QStringLiteral("marketplaceFiller"));
        filler->setColor(p4vTheme().surface);
        filler->setRadius(kRadius);
        filler->setMargin({});
        filler->show();
        m_filler = filler;
    }
    // The number of rows may have changed, so the parent layout is told to ask for the height
    // again; until it answers, the cards are placed in the present size.
    updateGeometry();
    place();
}

QWidget *DashboardMarketplaceCards::buildCard(const P4VDashboardMarketplaceOrder &item)
{
    // Copied because the photo callback keeps it after the list it came from has been replaced.
    const Order order = item.order;
    const QString reference = p4vOrderDisplayReference(order);
    const QString customer = p4vOrderCustomerText(order);
    auto *content = new QWidget();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(p4vScaledMargins(10));
    row->setSpacing(p4vScaledPx(8));
    // Each type other than "deliveroo" gets the second logo.
    const QString logo = order.type == QLatin1String("deliveroo") ? QStringLiteral("logo-deliveroo.png")
                                                                   : QStringLiteral("logo-uber.png");
    row->addWidget(dashboardLogoTile(logo, 40));
    auto *texts = new QVBoxLayout();
    texts->setSpacing(p4vScaledPx(2));
    DashboardText::Style titleStyle;
    titleStyle.size = 16;
    titleStyle.weight = 500;
    auto *title = new DashboardText(customer.isEmpty() ? reference : reference + QString::fromUtf16(u" · ") + customer,
                                    titleStyle);
    title->setObjectName(QStringLiteral("marketplaceTitle"));
    // The text's own width is ignored, so a long customer name cannot push the card beyond its
    // slot.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    DashboardText::Style labelStyle;
    labelStyle.size = 13;
    labelStyle.tone = DashboardText::Tone::onSurfaceVariant;
    auto *label = new DashboardText(item.typeLabel, labelStyle);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    texts->addWidget(label);
    row->addLayout(texts, 1);
    const PhotoAction action = m_photoAction;
    auto *photo = new MarketplaceOrderPhotoButton(reference, [action, order] {
        if (action)
            action(order);
    });
    row->addWidget(photo);
    auto *card = new P4VCard(content);
    card->setObjectName(QStringLiteral("marketplaceCard"));
    card->setColor(p4vTheme().surface);
    card->setRadius(kRadius);
    card->setMargin({});
    return card;
}

int DashboardMarketplaceCards::layoutHeight(int width) const
{
    if (m_shown.isEmpty())
        return 0;
    const QMarginsF room = p4vCardShadowRoom();
    const double available = std::max(0.0, p4vLogical(width) - room.left() - room.right());
    const double cardWidth = p4vGridSlotWidth(available, kGap, 100.0 / m_columns);
    // Rounds up: five cards in 4 columns give (5 + 3) / 4 = 2 rows. The filler adds none, as it
    // sits in the last one.
    const int rows = int((m_cards.size() + m_columns - 1) / m_columns);
    int cardHeight = 0;
    for (QWidget *card : m_cards)
        cardHeight = std::max(cardHeight, dashboardSlotHeight(card, p4vScaled(cardWidth)));
    // Counts a gap under the last row too, which is the space to the next block of the page.
    return int(std::ceil(rows * cardHeight + p4vScaled(kGap) * rows + p4vScaled(room.top() + room.bottom())));
}

int DashboardMarketplaceCards::heightForWidth(int width) const
{
    return layoutHeight(width);
}

QSize DashboardMarketplaceCards::sizeHint() const
{
    // Without a width yet, the height is worked out for 360 logical pixels.
    const int w = width() > 0 ? width() : p4vScaledPx(360);
    return {w, layoutHeight(w)};
}

void DashboardMarketplaceCards::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Another column count can add, remove or widen the filler, so the cards are made again;
    // redraw() ends with place(), hence the early return.
    if (marketplaceColumns(windowWidth()) != m_columns) {
        redraw();
        return;
    }
    place();
}

void DashboardMarketplaceCards::place()
{
    if (m_shown.isEmpty())
        return;
    const QMarginsF room = p4vCardShadowRoom();
    const double available = std::max(0.0, p4vLogical(width()) - room.left() - room.right());
    const double cardWidth = p4vGridSlotWidth(available, kGap, 100.0 / m_columns);
    int cardHeight = 0;
    for (QWidget *card : std::as_const(m_cards))
        cardHeight = std::max(cardHeight, dashboardSlotHeight(card, p4vScaled(cardWidth)));
    const double gap = p4vScaled(kGap);
    const double slotWidth = p4vScaled(cardWidth);
    // In 4 columns, index 5 is row 1, column 1. A span of 3 covers three slots and the two gaps
    // between them.
    const auto slotAt = [&](int index, int span, double height) {
        const int row = index / m_columns;
        const int column = index % m_columns;
        return QRectF(p4vScaled(room.left()) + column * (slotWidth + gap), p4vScaled(room.top()) + row * (cardHeight + gap),
                      span * slotWidth + (span - 1) * gap, height);
    };
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        dashboardPlaceInSlot(m_cards[i], slotAt(int(i), 1, cardHeight));
    if (m_filler) {
        // The filler starts at the index after the last card: with five cards in 4 columns it
        // takes columns 1 to 3 of row 1.
        const int span = marketplaceFillerSlots(int(m_cards.size()), m_columns);
        dashboardPlaceInSlot(m_filler, slotAt(int(m_cards.size()), span, p4vScaled(kFillerHeight)));
    }
}
