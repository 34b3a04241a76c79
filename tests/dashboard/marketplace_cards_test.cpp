// The dashboard's marketplace strip: which orders show, its columns and filler, its expiry timer
// (armed again after each firing, never spinning on a far expiry) and the camera button's order.
#include "dashboard/dashboard_fixture.h"

#include <climits>

#include <QDateTime>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "dashboard/marketplace_cards.h"
#include "orders/marketplace_photo_button.h"

namespace p4v::test {
namespace {

// Goes through the same JSON parsing as an API reply rather than setting fields by hand. An expiry
// of 0 stands for an order that does not expire.
P4VDashboardMarketplaceOrder marketplaceOrder(int id, std::int64_t expiresAtMs, const char *type = "uber")
{
    boost::json::object json;
    json["id"] = id;
    json["type"] = type;
    json["reference"] = "UB" + std::to_string(id);
    json["type_label"] = "Uber Eats";
    json["expires_at_ms"] = expiresAtMs;
    return P4VDashboardMarketplaceOrder::fromApiJson(json);
}

// Reduces the orders to their ids in list order, so a comparison checks the sequence as well as
// which orders are present.
QList<std::int64_t> idsOf(const QList<P4VDashboardMarketplaceOrder> &orders)
{
    QList<std::int64_t> ids;
    for (const auto &item : orders)
        ids << item.order.id;
    return ids;
}

TEST(MarketplaceRules, VisibleColumnsFillerAndExpiry)
{
    const QList<P4VDashboardMarketplaceOrder> orders{marketplaceOrder(1, 0), marketplaceOrder(2, 1000),
                                                     marketplaceOrder(3, 5000)};
    // An order is still shown at 999 and gone at 1000: the instant of its expiry already counts as
    // expired. Order 1, with expiry 0, stays in both cases.
    EXPECT_EQ(idsOf(marketplaceVisibleOrders(orders, 999)), (QList<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(idsOf(marketplaceVisibleOrders(orders, 1000)), (QList<std::int64_t>{1, 3}));
    EXPECT_TRUE(marketplaceVisibleOrders({marketplaceOrder(2, 1000)}, 2000).isEmpty());

    // Each pair sits on either side of a limit: four columns above 1150, three from 769 to 1150,
    // one up to 768.
    const struct {
        double width;
        int columns;
    } widths[] = {{1151, 4}, {1150, 3}, {769, 3}, {768, 1}, {400, 1}};
    for (const auto &c : widths)
        EXPECT_EQ(marketplaceColumns(c.width), c.columns) << c.width;
    // The filler covers the free places of the last row. Five orders in four columns leave one on
    // that row and three places free; a full last row, or a single column, leaves none.
    EXPECT_EQ(marketplaceFillerSlots(5, 4), 3);
    EXPECT_EQ(marketplaceFillerSlots(4, 4), 0);
    EXPECT_EQ(marketplaceFillerSlots(4, 3), 2);
    EXPECT_EQ(marketplaceFillerSlots(3, 1), 0);

    // The earliest later expiry; a never-expiring order arms nothing; 40 days do not overflow.
    EXPECT_EQ(marketplaceExpiryDelay(orders, 500), 500);
    // At 1000 order 2 has just expired, so the next expiry is order 3's: 5000 - 1000 = 4000.
    EXPECT_EQ(marketplaceExpiryDelay(orders, 1000), 4000);
    EXPECT_EQ(marketplaceExpiryDelay({marketplaceOrder(1, 0)}, 500), std::nullopt);
    // Forty days are 3,456,000,000 ms, above INT_MAX (2,147,483,647), so the delay is capped
    // there. The LL suffix keeps the multiplication itself in 64 bits.
    const std::int64_t fortyDays = 40LL * 24 * 3600 * 1000;
    EXPECT_EQ(marketplaceExpiryDelay({marketplaceOrder(1, 1000 + fortyDays)}, 1000), INT_MAX);
}

class MarketplaceStripTest : public ::testing::Test {
protected:
    // Takes a width in logical units and scales it to pixels, so the column limits hold on any
    // display scale. The window owns the layout and, through it, the strip, so tests do not delete
    // the strip.
    DashboardMarketplaceCards *open(int windowWidth, QList<P4VDashboardMarketplaceOrder> orders)
    {
        window.resize(p4vScaledPx(windowWidth), p4vScaledPx(700));
        auto *layout = new QVBoxLayout(&window);
        // The strip reads its time from the fixture's now, so a test moves the clock by assigning
        // to it. Taps are recorded as order ids.
        auto *strip = new DashboardMarketplaceCards([this](const Order &order) { tapped << order.id; }, [this] { return now; });
        strip->setOrders(std::move(orders));
        layout->addWidget(strip);
        // The stretch takes the spare height, so the strip is not pulled taller than it asks to
        // be.
        layout->addStretch(1);
        window.show();
        QTest::qWait(20);
        return strip;
    }

    QWidget window;
    // Starts at the real time, then stands still until a test changes it. Timers still run in real
    // time.
    std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    QList<std::int64_t> tapped;
};

TEST_F(MarketplaceStripTest, FiveCardsAt1200FourThenOneAndAFiller)
{
    QList<P4VDashboardMarketplaceOrder> orders;
    for (int id = 1; id <= 5; ++id)
        orders << marketplaceOrder(id, 0, id == 2 ? "deliveroo" : "uber");
    DashboardMarketplaceCards *strip = open(1200, orders);
    ASSERT_EQ(strip->columns(), 4);
    ASSERT_EQ(strip->cards().size(), 5);
    ASSERT_NE(strip->filler(), nullptr);
    const QList<QWidget *> cards = strip->cards();
    auto *first = static_cast<P4VCard *>(cards[0]);
    auto *fifth = static_cast<P4VCard *>(cards[4]);
    auto *filler = static_cast<P4VCard *>(strip->filler());
    const double cardWidth = p4vLogical(first->cardRect().width());
    // The filler spans three columns and the two gaps between them, which make up the 16. The
    // tolerance absorbs rounding between pixels and logical units.
    EXPECT_NEAR(p4vLogical(filler->cardRect().width()), 3 * cardWidth + 16, 2);
    EXPECT_NEAR(p4vLogical(filler->cardRect().height()), 62, 1);
    // Each card rectangle is in its own card's coordinates, so both are mapped to the strip before
    // comparing. The fifth card starts the second row, straight under the first.
    EXPECT_EQ(fifth->mapTo(strip, fifth->cardRect().topLeft()).x(), first->mapTo(strip, first->cardRect().topLeft()).x());
    EXPECT_GT(fifth->mapTo(strip, fifth->cardRect().topLeft()).y(), first->mapTo(strip, first->cardRect().bottomLeft()).y());
    EXPECT_FALSE(strip->expiryArmed());

    // The camera button of the second card takes that order's photo only.
    auto *camera = cards[1]->findChild<MarketplaceOrderPhotoButton *>();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(toolTipAsShown(camera->toolTip()).startsWith(QStringLiteral("Photo de la commande ")));
    click(camera);
    // Comparing the whole list also shows that the click was reported once.
    EXPECT_EQ(tapped, QList<std::int64_t>{2});
    saveScreenshot(&window, QStringLiteral("dashboard-marketplace-") + (p4vIsDarkTheme() ? "dark" : "light"));
}

TEST_F(MarketplaceStripTest, ColumnsFollowTheWindow)
{
    QList<P4VDashboardMarketplaceOrder> orders{marketplaceOrder(1, 0), marketplaceOrder(2, 0)};
    // At 1000 there are three columns, so two orders leave one place for the filler. At 700 there
    // is a single column and no place to fill.
    DashboardMarketplaceCards *strip = open(1000, orders);
    EXPECT_EQ(strip->columns(), 3);
    EXPECT_NE(strip->filler(), nullptr);
    window.resize(p4vScaledPx(700), p4vScaledPx(700));
    QTest::qWait(20);
    EXPECT_EQ(strip->columns(), 1);
    EXPECT_EQ(strip->filler(), nullptr);
}

TEST_F(MarketplaceStripTest, ExpiredCardsLeaveAtTheirOwnTime)
{
    DashboardMarketplaceCards *strip
        = open(1200, {marketplaceOrder(1, now + 40), marketplaceOrder(2, now + 120), marketplaceOrder(3, 0)});
    // All three are shown because the clock has not moved since the expiries were set, however
    // long the window took to open.
    EXPECT_EQ(idsOf(strip->shownOrders()), (QList<std::int64_t>{1, 2, 3}));
    ASSERT_TRUE(strip->expiryArmed());
    const std::int64_t start = now;
    // The clock moves on; the timers fire on their own.
    now = start + 40;
    // The timer fires in real time, then the strip asks the clock, which stands exactly at order
    // 1's expiry, so that order leaves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->shownOrders().size() == 2; }, 2000));
    EXPECT_EQ(idsOf(strip->shownOrders()), (QList<std::int64_t>{2, 3}));
    ASSERT_TRUE(strip->expiryArmed()); // armed again for the second
    now = start + 120;
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->shownOrders().size() == 1; }, 2000));
    // Order 3 has expiry 0, so there is nothing left to wait for.
    EXPECT_FALSE(strip->expiryArmed());

    // Every order gone: the strip takes no room although the list is not empty.
    now += 1000;
    strip->setOrders({marketplaceOrder(4, now - 1)});
    EXPECT_TRUE(strip->shownOrders().isEmpty());
    EXPECT_EQ(strip->heightForWidth(strip->width()), 0);
}

TEST_F(MarketplaceStripTest, AFortyDayExpiryDoesNotSpin)
{
    DashboardMarketplaceCards *strip = open(1200, {marketplaceOrder(1, now + 40LL * 24 * 3600 * 1000)});
    ASSERT_TRUE(strip->expiryArmed());
    // Cut down to 32 bits, forty days would come out negative (-838,967,296), and a timer given
    // such a delay could fire over and over. The cap leaves one long wait instead.
    EXPECT_EQ(strip->expiryInterval(), INT_MAX);
    // Leaves time for a wrongly short timer to fire before the state is checked again.
    QTest::qWait(30);
    EXPECT_TRUE(strip->expiryArmed());
    EXPECT_EQ(strip->shownOrders().size(), 1);
}

} // namespace
} // namespace p4v::test
