// The orders page as a person sees it: cards, rows, pages loaded from the server, the camera
// button; screenshots of the page in both themes, wide and compact.
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "core/comparison_badge.h"
#include "core/fitted_text.h"
#include "core/image_loader.h"
#include "core/pagination.h"
#include "core/readers.h"
#include "core/theme.h"
#include "orders/orders_tab.h"
#include "orders/orders_test_support.h"
#include "support/coro.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using namespace p4v::test;

namespace {

// The channels of the sandbox in turn, newest first: counter, site, kiosk, Uber Eats, Deliveroo.
Order sampleOrder(int index, const QDateTime &now)
{
    // The tables have different lengths (5 channels, 6 names, 10 statuses), so names and channels
    // combine differently from one round to the next. Type, mode and logo share one index and must
    // stay aligned.
    static const char *types[] = {"caisse", "web", "quivane", "uber", "deliveroo"};
    static const char *modes[] = {"sp", "del", "sp", "dbu", "dbd"};
    static const char *logos[] = {"", "/shared_restaurants/images/logos/channel-web.png", "",
                                  "/shared_restaurants/images/logos/channel-uber.png",
                                  "/shared_restaurants/images/logos/channel-deliveroo.png"};
    static const char *names[] = {"Sophie Martin", "Karim Benali", "", "Léa Dupont", "Paul Girard", "Élodie Rousseau"};
    static const int statuses[] = {2, 8, 0, 4, 6, 1, 9, 5, 10, 7};
    const int channel = index % 5;
    boost::json::object json;
    // Ids fall as the index grows, so a row's id tells its place: the first row of page 10 is
    // index 180, id 4820.
    json["id"] = 5000 - index;
    json["type"] = types[channel];
    json["mode"] = modes[channel];
    json["reference"] = QStringLiteral("R%1").arg(5000 - index).toStdString();
    // Uber references are two hexadecimal digits and an F after a double hash: index 3 gives "##
    // 07F" and index 8 "## 0CF".
    json["reference_display"] = channel == 3 ? QStringLiteral("## %1F").arg(4 + index, 2, 16, QChar(u'0')).toUpper().toStdString()
                                             : QStringLiteral("#%1").arg(40 - index).toStdString();
    json["customer"] = names[index % 6];
    json["customer_order_count"] = index % 4 == 1 ? 3 : 1;
    json["status_code"] = statuses[index % 10];
    // Cycles through paid (1), unpaid (0) and partial (2). Index 3, the first Uber order, is
    // therefore paid.
    json["payment_status"] = index % 3 == 0 ? 1 : (index % 3 == 1 ? 0 : 2);
    json["amount"] = 12.5 + index * 3.1;
    // Index 8 is an Uber order (8 % 5 = 3), so the first page has one platform order whose photo
    // is already taken.
    json["has_ready_photo"] = index == 8;
    json["logo_url"] = logos[channel];
    // Orders are ten minutes apart, so a list of 200 reaches back more than a day.
    json["created_at"] = now.addSecs(-600 * index).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    return Order::fromApiJson(json);
}

QList<Order> sampleOrders(int count)
{
    const QDateTime now = QDateTime::currentDateTime();
    QList<Order> orders;
    for (int i = 0; i < count; ++i)
        orders.append(sampleOrder(i, now));
    return orders;
}

// Only the number of orders varies, because it decides the page count: 230 gives 12 pages and 205
// gives 11. Preparation and cancellation get no trend, so their cards have no badge to show.
P4VOrdersStats statsWithOrders(double orders)
{
    P4VOrdersStats stats;
    stats.hasData = true;
    stats.sales.value = 2874.3;
    stats.sales.trendClass = QStringLiteral("up");
    stats.sales.trendPct = QStringLiteral("+12,4 %");
    stats.orders.value = orders;
    stats.orders.trendClass = QStringLiteral("down");
    stats.orders.trendPct = QString::fromUtf16(u"−3 %");
    stats.preparation.value = 6;
    stats.cancellation.value = 2;
    return stats;
}

// What the page asked of its owner.
struct Calls {
    // Each list keeps the order of the calls, and the tests compare them whole, so an extra or
    // repeated call fails too.
    QList<qint64> opened;
    QList<qint64> photos;
    QList<int> offsets;
    // Set: every load waits for it; failNext: the next load fails.
    Gate *gate = nullptr;
    bool failNext = false;

    // The callbacks keep a pointer to this object, so it must outlive the tab that holds them.
    P4VOrdersCallbacks callbacks()
    {
        P4VOrdersCallbacks c;
        c.open = [this](const Order &order) { opened.append(order.id); };
        c.readyPhoto = [this](const Order &order) { photos.append(order.id); };
        c.loadPage = [this](int offset) { return load(offset); };
        return c;
    }
    QCoro::Task<QList<Order>> load(int offset)
    {
        // Noted before any wait or failure, so a test can check the request while the page is
        // still loading.
        offsets.append(offset);
        if (gate)
            co_await gate->wait();
        // Reads the flag and clears it in one step: this load fails and the retry after it
        // succeeds.
        if (std::exchange(failNext, false))
            throw std::runtime_error("page refused");
        QList<Order> page;
        const QDateTime now = QDateTime::currentDateTime();
        // A full page is returned whatever the offset, so page 12 of 230 orders shows 20 rows
        // here, not 10.
        for (int i = 0; i < kP4VOrdersPageSize; ++i) {
            Order order = sampleOrder(offset + i, now);
            // Ids from 90000 up tell server rows from held ones, which start at 5000 and go down:
            // offset 220 gives 90220 for its first row.
            order.id = 90000 + offset + i;
            page.append(order);
        }
        co_return page;
    }
};

QList<qint64> rowIds(const OrdersTab &tab)
{
    QList<qint64> ids;
    for (const OrdersTableRow *row : tab.list()->rows())
        ids.append(row->orderId());
    return ids;
}

class OrdersTabTest : public ::testing::Test {
protected:
    std::unique_ptr<OrdersTab> makeTab(QList<Order> orders, P4VOrdersStats stats, bool showStatistics = true,
                                       QSize size = QSize(1280, 800))
    {
        auto tab = std::make_unique<OrdersTab>(std::move(orders), std::move(stats), showStatistics, calls.callbacks());
        tab->resize(size);
        tab->show();
        // One turn of the event loop lets the layout settle before a test reads positions or the
        // compact state.
        QTest::qWait(1);
        return tab;
    }
    // A fixture member, so it is still there when the tab, a local of the test body, is destroyed.
    Calls calls;
};

// The page count comes from the 230 of the statistics, while the rows come from the 200 orders
// held, so showing the first page asks the server for nothing.
TEST_F(OrdersTabTest, FirstPageIsCutFromTheOrdersHeldWithFourCards)
{
    auto tab = makeTab(sampleOrders(200), statsWithOrders(230));
    EXPECT_EQ(tab->list()->rows().size(), 20);
    EXPECT_EQ(rowIds(*tab).first(), 5000);
    EXPECT_EQ(tab->list()->pageCount(), 12);
    EXPECT_TRUE(tab->list()->pagination()->isVisible());
    EXPECT_TRUE(calls.offsets.isEmpty());
    const QList<OrdersStatCard *> cards = tab->statCards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0]->figure().value, QString::fromUtf16(u"2874.30€"));
    EXPECT_EQ(cards[1]->figure().value, "230");
    ASSERT_NE(cards[0]->trendBadge(), nullptr);
    // The figure's trend is "↑12%", but the badge gives its text without the arrow.
    EXPECT_EQ(static_cast<ComparisonBadge *>(cards[0]->trendBadge())->text(), "12%");
    EXPECT_EQ(cards[2]->trendBadge(), nullptr);
    // Four to a row on a wide page, two on a narrow one.
    EXPECT_EQ(cards[0]->y(), cards[3]->y());
    tab->resize(700, 900);
    QTest::qWait(1);
    // With two cards to a row, the third starts the second row and so lies below the second card.
    EXPECT_LT(cards[1]->y(), cards[2]->y());
    EXPECT_TRUE(tab->list()->compact());
}

TEST_F(OrdersTabTest, PagesBeyondTheOrdersHeldComeFromTheServer)
{
    auto tab = makeTab(sampleOrders(200), statsWithOrders(230));
    tab->list()->showPage(10);
    EXPECT_TRUE(calls.offsets.isEmpty());
    EXPECT_EQ(rowIds(*tab).first(), 5000 - 180);
    // Page 12 is chosen while page 11 may still be loading. Both requests go out, and the rows
    // must be those of the last page chosen, whichever answer comes first.
    tab->list()->showPage(11);
    tab->list()->showPage(12);
    EXPECT_EQ(calls.offsets, (QList<int>{200, 220}));
    ASSERT_TRUE(waitFor([&] { return !tab->list()->loading(); }));
    EXPECT_EQ(rowIds(*tab).first(), 90220);
    EXPECT_EQ(tab->list()->rows().size(), 20);
}

TEST_F(OrdersTabTest, FailedPageLoadShowsTheRetryAndKeepsThePage)
{
    // Declared before the tab, so it outlives a load that is still waiting on it.
    Gate gate;
    calls.gate = &gate;
    // The flag is read only once the gate opens, so the loading state can be checked before the
    // failure happens.
    calls.failNext = true;
    auto tab = makeTab(sampleOrders(200), statsWithOrders(230));
    tab->list()->showPage(11);
    // The ring while the page loads.
    EXPECT_TRUE(tab->list()->loading());
    EXPECT_NE(tab->list()->findChild<QWidget *>(QStringLiteral("ordersPageLoading")), nullptr);
    gate.open();
    ASSERT_TRUE(waitFor([&] { return tab->list()->loadFailed(); }));
    // The failure leaves page 11 selected with no rows, and the selector stays visible so the
    // person can also go to another page.
    EXPECT_EQ(tab->list()->currentPage(), 11);
    EXPECT_TRUE(tab->list()->rows().isEmpty());
    EXPECT_TRUE(tab->list()->pagination()->isVisible());
    EXPECT_EQ(tab->list()->pagination()->currentPage(), 11);
    auto *retry = findWidgetByText<QPushButton>(tab.get(), QStringLiteral("Réessayer le chargement de la page"));
    ASSERT_NE(retry, nullptr);
    click(retry);
    ASSERT_TRUE(waitFor([&] { return tab->list()->rows().size() == 20; }));
    // The retry asks for the same offset again; the failed request is the first 200.
    EXPECT_EQ(calls.offsets, (QList<int>{200, 200}));
    EXPECT_EQ(rowIds(*tab).first(), 90200);
}

// Covers three updates in turn: a lower total that still needs the server, a list that is held
// whole, and a list the tab already has.
TEST_F(OrdersTabTest, NewDataLowerThePageAndReloadIt)
{
    auto tab = makeTab(sampleOrders(200), statsWithOrders(230));
    tab->list()->showPage(12);
    ASSERT_TRUE(waitFor([&] { return !tab->list()->loading(); }));
    // The period now has 205 orders: page 11 is the last, loaded again.
    tab->setData(sampleOrders(200), statsWithOrders(205), true);
    // 205 orders make 11 pages, so page 12 no longer exists. The tab falls back to the last page
    // and requests its offset, (11 - 1) × 20 = 200, by itself.
    EXPECT_EQ(tab->list()->currentPage(), 11);
    EXPECT_EQ(calls.offsets, (QList<int>{220, 200}));
    ASSERT_TRUE(waitFor([&] { return !tab->list()->loading(); }));
    // Fewer orders still, all held: the page is cut from them.
    tab->setData(sampleOrders(45), P4VOrdersStats{}, true);
    // 45 orders make 3 pages, the last with 5 rows. The two offsets already noted stay the only
    // ones.
    EXPECT_EQ(tab->list()->currentPage(), 3);
    EXPECT_EQ(tab->list()->rows().size(), 5);
    EXPECT_EQ(calls.offsets.size(), 2);
    // The same list object again changes nothing.
    const QList<Order> same = sampleOrders(45);
    tab->setData(same, P4VOrdersStats{}, true);
    tab->list()->showPage(1);
    // The list is a copy that shares its data with the one set before, so the page chosen in
    // between must stay.
    tab->setData(same, P4VOrdersStats{}, true);
    EXPECT_EQ(tab->list()->currentPage(), 1);
}

// The held orders stand in for the server: 45 is both the figure on the card and the total for
// paging, and the "100%" trend gives the first two cards a badge.
TEST_F(OrdersTabTest, WithoutStatisticsTheCardsCountTheOrdersHeld)
{
    auto tab = makeTab(sampleOrders(45), P4VOrdersStats{});
    const QList<OrdersStatCard *> cards = tab->statCards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[1]->figure().value, "45");
    ASSERT_NE(cards[0]->trendBadge(), nullptr);
    ASSERT_NE(cards[1]->trendBadge(), nullptr);
    EXPECT_EQ(static_cast<ComparisonBadge *>(cards[1]->trendBadge())->text(), "100%");
    EXPECT_EQ(cards[2]->trendBadge(), nullptr);
    EXPECT_EQ(tab->list()->pageCount(), 3);
}

// Hiding the cards must not change the paging: 230 orders still give 12 pages, where the 200 held
// alone would give 10.
TEST_F(OrdersTabTest, WithoutThePermissionNoCardIsBuiltAndTheServerFigureStillPages)
{
    auto tab = makeTab(sampleOrders(200), statsWithOrders(230), false);
    EXPECT_TRUE(tab->statCards().isEmpty());
    EXPECT_EQ(tab->list()->pageCount(), 12);
}

TEST_F(OrdersTabTest, PaidUberOrderIsFadedAndItsCameraButtonTakesThePhotoWithoutOpeningIt)
{
    QList<Order> orders = sampleOrders(5);
    // A reference into the list, so the changes below reach the tab, which receives the list
    // afterwards.
    Order &uber = orders[3];
    ASSERT_EQ(uber.type, "uber");
    // The sample has these values already; setting them keeps the test's conditions in place if
    // the sample changes.
    uber.paymentStatus = 1;
    uber.hasReadyPhoto = false;
    auto tab = makeTab(orders, P4VOrdersStats{});
    OrdersTableRow *row = tab->list()->rows().at(3);
    EXPECT_DOUBLE_EQ(row->rowOpacity(), 0.4);
    ASSERT_NE(row->photoButton(), nullptr);
    EXPECT_EQ(row->photoButton()->accessibleName(), QStringLiteral("Photo de la commande ") + p4vOrderDisplayReference(uber));
    // The tooltip and the name read by assistive tools must say the same thing.
    EXPECT_EQ(toolTipAsShown(row->photoButton()->toolTip()), row->photoButton()->accessibleName());
    click(row->photoButton());
    EXPECT_EQ(calls.photos, (QList<qint64>{uber.id}));
    // The button lies inside the clickable row, so its click must stop there and not open the
    // order as well.
    EXPECT_TRUE(calls.opened.isEmpty());
    // The row itself opens the order; a counter order has no camera button.
    click(row);
    EXPECT_EQ(calls.opened, (QList<qint64>{uber.id}));
    EXPECT_EQ(tab->list()->rows().at(0)->photoButton(), nullptr);
    // Row 1 is unpaid (1 % 3 = 1), so it keeps full opacity.
    EXPECT_DOUBLE_EQ(tab->list()->rows().at(1)->rowOpacity(), 1.0);
}

TEST_F(OrdersTabTest, EmptyPeriodShowsItsSentenceAndNoPageSelector)
{
    auto tab = makeTab({}, P4VOrdersStats{});
    EXPECT_NE(findWidgetByText<QLabel>(tab.get(), QStringLiteral("Aucune commande sur cette période")), nullptr);
    // The column headings stay when there are no rows. The page selector also still exists and is
    // only hidden, which is why it can be asked for its visibility.
    EXPECT_NE(findWidgetByText<QLabel>(tab.get(), QString::fromUtf16(u"Référence")), nullptr);
    EXPECT_FALSE(tab->list()->pagination()->isVisible());
    EXPECT_TRUE(tab->list()->rows().isEmpty());
}

TEST_F(OrdersTabTest, CompactTableShowsOnlyReferenceAndStatus)
{
    auto tab = makeTab(sampleOrders(20), P4VOrdersStats{}, true, QSize(700, 900));
    EXPECT_TRUE(tab->list()->compact());
    EXPECT_EQ(findWidgetByText<QLabel>(tab.get(), QStringLiteral("Client")), nullptr);
    // findChild also finds hidden widgets, so null means that the customer cell does not exist in
    // the compact table. Widening the page has to create it, heading included.
    EXPECT_EQ(tab->findChild<QWidget *>(QStringLiteral("ordersRowCustomer")), nullptr);
    tab->resize(1280, 800);
    QTest::qWait(1);
    EXPECT_FALSE(tab->list()->compact());
    EXPECT_NE(findWidgetByText<QLabel>(tab.get(), QStringLiteral("Client")), nullptr);
    EXPECT_NE(tab->findChild<QWidget *>(QStringLiteral("ordersRowCustomer")), nullptr);
}

TEST_F(OrdersTabTest, SelectingAPageScrollsTheTableIntoView)
{
    // 60 orders make three full pages. The low window leaves the page taller than its view, so
    // there is something to scroll.
    auto tab = makeTab(sampleOrders(60), P4VOrdersStats{}, true, QSize(1280, 500));
    QScrollBar *bar = tab->scrollArea()->verticalScrollBar();
    // With no scroll range the last check could not succeed, so the test stops here.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    auto *pagination = tab->list()->pagination();
    QToolButton *two = nullptr;
    for (QToolButton *button : pagination->pageButtons())
        if (button->text() == "2")
            two = button;
    ASSERT_NE(two, nullptr);
    click(two);
    EXPECT_EQ(tab->list()->currentPage(), 2);
    // Page 2 has as many rows as page 1, so the bar leaves the bottom because the page scrolled
    // and not because the table shrank. The wait allows for a scroll that takes some time.
    ASSERT_TRUE(waitFor([&] { return bar->value() < bar->maximum(); }, 1000));
}

// ---- Screenshots -------------------------------------------------------------------------------------

class OrdersListScreens : public ThemedScreens {
protected:
    // Layout and theme are both in the name, so the four pictures do not overwrite each other.
    QString name(const char *layout) const
    {
        return QStringLiteral("orders-list-") + QLatin1String(layout) + suffix();
    }
    // The page on the window background, its pictures loaded.
    void shoot(QSize size, const char *layout)
    {
        // Declared before the backdrop so that it is destroyed after the tab, which is the
        // backdrop's child and calls back into it.
        Calls calls;
        auto root = pageBackdrop(size);
        auto *tab = new OrdersTab(sampleOrders(200), statsWithOrders(230), true, calls.callbacks(), root.get());
        tab->resize(size);
        root->show();
        // The result is not checked: with fewer than three requests the picture is still taken
        // once the two seconds are over. The pause after it gives the answers time to arrive and
        // be drawn.
        waitFor([&] { return server.requests().size() >= 3; }, 2000);
        QTest::qWait(300);
        EXPECT_FALSE(saveScreenshot(root.get(), name(layout)).isEmpty());
    }
};

TEST_P(OrdersListScreens, Wide)
{
    shoot(QSize(1280, 860), "wide");
}

// 700 pixels is the width at which the tests above find the table compact.
TEST_P(OrdersListScreens, Compact)
{
    shoot(QSize(700, 900), "compact");
}

INSTANTIATE_TEST_SUITE_P(Themes, OrdersListScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark),
                         [](const ::testing::TestParamInfo<P4VBrightness> &info) {
                             return info.param == P4VBrightness::dark ? "Dark" : "Light";
                         });

} // namespace
