// The order page's main road against the sandbox: an order opened from the orders list goes to
// the kitchen, loses a line by a swipe and is deleted.
#include "e2e/e2e_fixture.h"


namespace p4v::test {
namespace {

class OrderPageEndToEnd : public EndToEndTest {
protected:
    QWidget *page() const { return shown("OrderLayoutLabPage"); }

    const sandbox::StoredOrder *stored(int id) { return sandbox.restaurant().order(1, id); }

    std::size_t storedLines(int id)
    {
        const sandbox::StoredOrder *order = stored(id);
        return order ? sandbox::arrayOf(sandbox::member(order->json, "items")).size() : 0;
    }
};

TEST_F(OrderPageEndToEnd, KitchenSwipeAndDeletion)
{
    // A new counter order of two lines, unpaid.
    const int id = injectOrder(R"({"entreprise":1,"channel":"caisse","mode":"sp","status_code":0,"payment_status":0,
            "table_number":"6","items":[{"article_id":1,"quantity":1},{"article_id":3,"quantity":2}]})");
    ASSERT_GT(id, 0);

    openOrderFromOrdersList(id);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return page() && visible(page(), "OrderCartRow").size() == 2; }, 8000))
        << "the order page did not show the order's two lines";

    // To the kitchen.
    QWidget *kitchen = nullptr;
    ASSERT_TRUE(waitFor([&] { return (kitchen = named(page(), QStringLiteral("orderKitchenButton"))) != nullptr; }));
    EXPECT_EQ(kitchen->accessibleName(), QString::fromUtf16(u"Préparer"));
    click(kitchen);
    ASSERT_TRUE(waitFor([&] {
        QWidget *button = named(page(), QStringLiteral("orderKitchenButton"));
        return button && button->accessibleName() == QString::fromUtf16(u"En préparation");
    }, 5000)) << "the kitchen button never read \"En préparation\"";
    EXPECT_EQ(sandbox::intOf(sandbox::member(stored(id)->json, "status_code")), 2);
    QTest::qWait(200);
    saveScreenshot(view.get(), QStringLiteral("e2e_order_page"));

    // The table action opens the table plan's choice over the whole window; leaving it changes nothing.
    QWidget *table = nullptr;
    ASSERT_TRUE(waitFor([&] { return (table = control(page(), QStringLiteral("Table 6"))) != nullptr; }))
        << "no table action";
    click(table);
    ASSERT_TRUE(waitForShown("OrderTablePlanAssignDialog", 5000)) << "the table choice did not open";
    QWidget *choice = shown("OrderTablePlanAssignDialog");
    EXPECT_GE(choice->width(), view->width() - 2);
    QWidget *close = nullptr;
    ASSERT_TRUE(waitFor([&] { return (close = control(choice, QStringLiteral("Fermer"))) != nullptr; }));
    click(close);
    ASSERT_TRUE(waitFor([&] { return shown("OrderTablePlanAssignDialog") == nullptr; }, 5000));
    EXPECT_EQ(sandbox::textOf(sandbox::member(stored(id)->json, "table_number")), QStringLiteral("6"));

    // A swipe on the top line (the last one of the order) removes it on the server.
    QList<QWidget *> rows = visible(page(), "OrderCartRow");
    ASSERT_EQ(rows.size(), 2);
    const qint64 swiped = rows.first()->property("lineKey").toLongLong();
    swipeRow(rows.first());
    ASSERT_TRUE(waitFor([&] { return storedLines(id) == 1; }, 5000)) << "the line was not removed";
    ASSERT_TRUE(waitFor([&] {
        const QList<QWidget *> left = visible(page(), "OrderCartRow");
        return left.size() == 1 && left.first()->property("lineKey").toLongLong() != swiped;
    }, 5000)) << "the page still shows the removed line";

    // The order is unpaid: it goes, and the orders list shows again without it.
    QWidget *remove = named(page(), QStringLiteral("orderDeleteButton"));
    ASSERT_NE(remove, nullptr);
    click(remove);
    ASSERT_TRUE(waitFor([&] { return stored(id) == nullptr; }, 5000)) << "the sandbox still holds the order";
    ASSERT_TRUE(waitForShown("OrdersTab", 5000)) << "the orders list did not come back";
    ASSERT_TRUE(waitFor([&] { return !shellOrderIds().contains(id); }, 5000));
}

} // namespace
} // namespace p4v::test
