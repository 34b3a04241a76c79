// The loyalty road of the order page against the sandbox: a customer linked by phone, one of
// their suggested products added, 10 % off the order then swiped away, and a reward redeemed.
#include "e2e/e2e_fixture.h"

#include <QLineEdit>

namespace p4v::test {
namespace {

// Acts through the page's widgets and confirms the results both in the sandbox's stored order and
// on the page. The cart starts with one line, grows to two with the suggestion and to three with
// the reward, while the discount comes and goes in an array of its own. The steps share this one
// order and must keep their sequence, since each expected count builds on the one before. The
// helpers look the page and the order up afresh at each call, so a polling lambda sees the current
// state.
class OrderLoyaltyEndToEnd : public EndToEndTest {
protected:
    QWidget *page() const { return shown("OrderLayoutLabPage"); }

    const sandbox::StoredOrder *stored(int id) { return sandbox.restaurant().order(1, id); }

    sandbox::json::array storedArray(int id, const char *key)
    {
        // An order that is not stored gives an empty array, so a wait for a given number of
        // entries keeps polling instead of dereferencing null. An absent order and an empty list
        // therefore look the same to the caller.
        const sandbox::StoredOrder *order = stored(id);
        return order ? sandbox::arrayOf(sandbox::member(order->json, key)) : sandbox::json::array();
    }
};

TEST_F(OrderLoyaltyEndToEnd, LinkSuggestionDiscountAndReward)
{
    const int id = injectOrder(R"({"entreprise":1,"channel":"caisse","mode":"sp","status_code":0,"payment_status":0,
            "table_number":"5","items":[{"article_id":3,"quantity":2}]})");
    ASSERT_GT(id, 0);

    openOrderFromOrdersList(id);
    // A fatal assertion inside a helper leaves only that helper, so the test has to stop itself
    // here.
    if (HasFatalFailure())
        return;
    // Two units of the same article make one row: rows count order lines, not quantities.
    ASSERT_TRUE(waitFor([&] { return page() && visible(page(), "OrderCartRow").size() == 1; }, 8000));

    // Sophie's number, typed in the loyalty field and searched with Enter.
    QLineEdit *phone = nullptr;
    ASSERT_TRUE(waitFor([&] { return (phone = qobject_cast<QLineEdit *>(named(page(), QStringLiteral("cartPhoneEdit")))) != nullptr; }))
        << "no loyalty phone field";
    typeText(phone, QStringLiteral("0612345678"));
    // The ten digits were typed without spaces; the field groups them in pairs itself.
    EXPECT_EQ(phone->text(), QStringLiteral("06 12 34 56 78"));
    QTest::keyClick(phone, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return sandbox::intOf(sandbox::member(stored(id)->json, "customer_id")) == 1; }, 5000))
        << "the customer was not linked";
    QWidget *tiramisu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tiramisu = named(page(), QStringLiteral("loyaltySuggestion-7"))) != nullptr; }, 5000))
        << "no suggestion of the customer's favourite";
    QTest::qWait(200);
    saveScreenshot(view.get(), QStringLiteral("e2e_order_loyalty_linked"));

    // Her favourite added from the suggestion.
    click(tiramisu);
    ASSERT_TRUE(waitFor([&] { return storedArray(id, "items").size() == 2; }, 5000)) << "the suggestion was not added";
    // The new line is expected at the end of the array, and its article number matches the 7 in
    // the suggestion's object name.
    EXPECT_EQ(sandbox::intOf(sandbox::member(storedArray(id, "items").back(), "article_id")), 7);
    ASSERT_TRUE(waitFor([&] { return visible(page(), "OrderCartRow").size() == 2; }, 5000));

    // 10 % off the whole order.
    QWidget *remise = nullptr;
    ASSERT_TRUE(waitFor([&] { return (remise = control(page(), QStringLiteral("Remise"))) != nullptr; }));
    click(remise);
    ASSERT_TRUE(waitForShown("OrderLoyaltyDialog", 5000)) << "no discount dialog";
    QWidget *dialog = shown("OrderLoyaltyDialog");
    ASSERT_TRUE(waitFor([&] { return named(dialog, QStringLiteral("loyaltyRewardGrid")) != nullptr; }));
    QWidget *percent = nullptr;
    for (QWidget *card : visible(dialog, "ModalSelectCard"))
        if (card->accessibleName() == QStringLiteral("Pourcentage") || widgetHasText(card, QStringLiteral("Pourcentage")))
            percent = card;
    ASSERT_NE(percent, nullptr);
    click(percent);
    QLineEdit *value = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // value(0) gives null on an empty list, where first() would not be allowed, so the wait
        // goes on until the field exists.
        return (value = qobject_cast<QLineEdit *>(visible(named(shown("OrderLoyaltyDialog"), QStringLiteral("discountValue")), "QLineEdit").value(0)))
            != nullptr;
    }));
    typeText(value, QStringLiteral("10"));
    saveScreenshot(view.get(), QStringLiteral("e2e_order_loyalty_dialog"));
    click(named(shown("OrderLoyaltyDialog"), QStringLiteral("loyaltyDiscountSubmit")));
    ASSERT_TRUE(waitFor([&] { return storedArray(id, "order_discounts").size() == 1; }, 5000)) << "no discount";
    // 2 × 10.00 + 5.50 = 25.50, 10 % of it.
    EXPECT_DOUBLE_EQ(sandbox::doubleOf(sandbox::member(storedArray(id, "order_discounts").front(), "amount")).value_or(0), 2.55);
    ASSERT_TRUE(waitFor([&] { return shown("OrderLoyaltyDialog") == nullptr; }, 3000));
    QWidget *row = nullptr;
    // Either lookup will do: the row by its object name, or else the first visible row of the
    // discount class. Whichever succeeds leaves its widget in row for the swipe.
    ASSERT_TRUE(waitFor([&] { return (row = named(page(), QStringLiteral("lab-cart-discount-1"))) != nullptr
                                  || (row = visible(page(), "OrderDiscountCartRow").value(0)) != nullptr; }, 5000))
        << "the discount row did not show";
    swipeRow(row);
    ASSERT_TRUE(waitFor([&] { return storedArray(id, "order_discounts").empty(); }, 5000)) << "the discount stayed";
    ASSERT_TRUE(waitFor([&] { return visible(page(), "OrderDiscountCartRow").isEmpty(); }, 5000));

    // The Fondant reward (40 points, no options) goes into the cart as a gift.
    click(control(page(), QStringLiteral("Remise")));
    ASSERT_TRUE(waitForShown("OrderLoyaltyDialog", 5000));
    QWidget *fondant = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *tile : visible(shown("OrderLoyaltyDialog"), "OrderLoyaltyRewardButton"))
            if (tile->accessibleName() == QStringLiteral("Fondant au chocolat"))
                fondant = tile;
        return fondant != nullptr;
    }));
    ASSERT_FALSE(fondant->property("locked").toBool()) << "the customer cannot afford the reward";
    click(fondant);
    ASSERT_TRUE(waitFor([&] { return storedArray(id, "items").size() == 3; }, 5000)) << "the reward was not added";
    // Held by value because storedArray returns a temporary array; a reference to its last element
    // would dangle after this statement.
    const sandbox::json::value gift = storedArray(id, "items").back();
    EXPECT_EQ(sandbox::boolOf(sandbox::member(gift, "is_loyalty_reward")), true);
    // The fallback is -1 because a missing price must not pass for a free one.
    EXPECT_DOUBLE_EQ(sandbox::doubleOf(sandbox::member(gift, "unit_price")).value_or(-1), 0.0);
    ASSERT_TRUE(waitFor([&] { return shown("OrderLoyaltyDialog") == nullptr; }, 3000));
    ASSERT_TRUE(waitFor([&] { return visible(page(), "OrderCartRow").size() == 3; }, 5000));
}

} // namespace
} // namespace p4v::test
