// What the order panel shows: the empty cart and discount rows, the alerts, paid lines, payment
// rows, the custom article button, the large buttons' layout and the quantity selector.
#include <memory>

#include <gtest/gtest.h>
#include <QGraphicsOpacityEffect>
#include <QTest>

#include "orders/clamped_text.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_page_test_support.h"
#include "orders/order_panel.h"

using namespace p4v::test;

namespace {

// Fixture whose tests read the panel's widgets after a draw instead of simulating clicks. A test
// prepares an order, calls show() and examines the panel it returns; a second show() in the same
// test starts again with a fresh page.
class OrderPanelTest : public ::testing::Test {
protected:
    // The page without a client: it shows the order and asks nothing.
    OrderPanel *show(const Order &order, QSize size = QSize(1380, 860), bool customItems = true)
    {
        OrderLayoutLabPage::Inputs inputs;
        inputs.order = order;
        inputs.canAddCustomItem = customItems;
        // Assigning destroys the page of the previous call, so a panel taken from that page must
        // not be used again. Tests that show a second order therefore reassign their panel
        // pointer.
        page = std::make_unique<OrderLayoutLabPage>(inputs);
        page->resize(size);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // Callers read rows, alerts and buttons as soon as show() returns, so the draw is made
        // here and not left to a later turn of the event loop.
        page->redrawNow();
        return page->panel();
    }

    // Texts keep the order of the alerts, so comparing the list checks their sequence and number
    // as well as their wording.
    static QStringList alertTexts(OrderPanel *panel)
    {
        QStringList texts;
        for (OrderCartAlert *alert : panel->alerts()->alerts())
            texts << alert->text();
        return texts;
    }

    // Declared before page on purpose: members are destroyed in reverse order, so the page goes
    // first and the shared dialogs it may use are emptied after it. The constructor also empties
    // them before the test body sets its own.
    OrderPageDialogsReset reset;
    std::unique_ptr<OrderLayoutLabPage> page;
};

TEST_F(OrderPanelTest, AnEmptyCartSaysSoUnlessADiscountStands)
{
    // No items, but one discount of 2 whose label is two blanks. The discount alone keeps the
    // empty message away, the blank label gives way to a general one, and the discount's id 8 ends
    // the row's object name.
    Order order = orderFrom(R"({"id":5,"order_discounts":[{"id":8,"label":"  ","amount":2}]})");
    OrderPanel *panel = show(order);
    EXPECT_EQ(panel->emptyText(), nullptr);
    ASSERT_EQ(panel->discountRows().size(), 1);
    EXPECT_EQ(panel->discountRows().first()->labelText(), "Remise commande");
    EXPECT_EQ(panel->discountRows().first()->objectName(), "lab-cart-discount-8");

    // With the discount gone as well, nothing is left to list and the message must appear.
    order.orderDiscounts.clear();
    panel = show(order);
    ASSERT_NE(panel->emptyText(), nullptr);
    EXPECT_TRUE(panel->emptyText()->isVisible());
    const auto texts = panel->emptyText()->findChildren<P4VClampedText *>();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.first()->text(), "Aucun article dans le panier");
}

TEST_F(OrderPanelTest, AlertsNotePartPaymentAndPreparationTime)
{
    // This order carries a note and payment status 2, which give two alerts, the note first. The
    // burger's own note, "Sans oignons", belongs to its line and must not appear among them.
    Order order = fullOrder();
    OrderPanel *panel = show(order);
    EXPECT_EQ(alertTexts(panel), (QStringList{QStringLiteral("Allergie aux noix"),
                                              QString::fromUtf16(u"Commande partiellement payée")}));
    // A finished order keeps its kitchen time, in the colour of its state.
    order = orderFrom(R"({"id":6,"status_code":4,"status_preparation":2,"note":"  ",
        "preparation_duration":"Temps de préparation élevé : 07:12","preparation_state":2,
        "date_envoi":"2026-01-01 12:00:00","date_preparation":"2026-01-01 12:07:12"})");
    // The blank note gives no alert, so the kitchen time stands alone. The sample agrees with
    // itself: from 12:00:00 to 12:07:12 is 07:12.
    panel = show(order);
    ASSERT_EQ(panel->alerts()->alerts().size(), 1);
    EXPECT_EQ(panel->alerts()->alerts().first()->text(), QString::fromUtf16(u"Temps de préparation élevé : 07:12"));
    EXPECT_EQ(panel->alerts()->alerts().first()->color(), p4vWarningOrange());
}

TEST_F(OrderPanelTest, PaidLinesArePaleStruckAndChecked)
{
    OrderPanel *panel = show(fullOrder());
    // Rows run from the last item of the order to the first: items 301, 302, 303 give the tiramisu
    // (303, the id in paid_product_ids) first and the burger (301) last.
    const QList<OrderCartRow *> rows = panel->cartRows();
    ASSERT_EQ(rows.size(), 3);
    OrderCartRow *paid = rows.first(); // the tiramisu, last line of the order
    ASSERT_TRUE(paid->model().paid);
    ASSERT_NE(paid->paidCheck(), nullptr);
    EXPECT_EQ(paid->paidCheck()->accessibleName(), QString::fromUtf16(u"Réglé"));
    // The picture is faded by a graphics effect at half opacity, whereas the texts below are made
    // pale through the alpha of their own colour. Both have to be checked separately.
    auto *faded = qobject_cast<QGraphicsOpacityEffect *>(paid->imageTile()->graphicsEffect());
    ASSERT_NE(faded, nullptr);
    EXPECT_DOUBLE_EQ(faded->opacity(), 0.5);
    for (P4VClampedText *text : paid->texts()) {
        EXPECT_TRUE(text->style().font.strikeOut()) << text->text().toStdString();
        EXPECT_LT(text->style().color.alphaF(), 0.6);
    }
    OrderCartRow *burger = rows.last();
    EXPECT_EQ(burger->paidCheck(), nullptr);
    EXPECT_FALSE(burger->texts().first()->style().font.strikeOut());
}

TEST_F(OrderPanelTest, PaymentRowsPrintOnlyRealPayments)
{
    Order order = fullOrder();
    // One line per case: a payment with an id, a refund with an id, and a payment whose id is 0.
    // Only the first may offer a receipt; the rows keep the order of this list.
    order.paymentLines = {OrderPaymentLine{9001, QStringLiteral("CB"), 10, false},
                          OrderPaymentLine{9002, QStringLiteral("Remboursement"), 4, true},
                          OrderPaymentLine{0, QStringLiteral("Espèces"), 3, false}};
    // Stands in for the print dialog before the page is shown; the coroutine ends at once and
    // prints nothing.
    p4vOrderPageDialogs().printPayment = [](OrderLayoutLabPage &, std::int64_t) -> QCoro::Task<> { co_return; };
    OrderPanel *panel = show(order);
    const QList<QWidget *> rows = panel->paymentRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->findChildren<PaymentPrintButton *>().size(), 1);
    EXPECT_TRUE(rows[0]->findChildren<PaymentPrintButton *>().first()->isEnabled());
    EXPECT_TRUE(rows[1]->findChildren<PaymentPrintButton *>().isEmpty());
    EXPECT_TRUE(rows[2]->findChildren<PaymentPrintButton *>().isEmpty());
    QStringList amounts;
    for (P4VClampedText *text : rows[1]->findChildren<P4VClampedText *>())
        amounts << text->text();
    // The refund is stored as a positive 4 with its refund flag set; the minus sign is added for
    // display.
    EXPECT_TRUE(amounts.contains(QString::fromUtf16(u"-4.00€")));
    // While a print runs, the receipts wait.
    page->setPrinting(true);
    page->redrawNow();
    EXPECT_FALSE(panel->paymentRows().first()->findChildren<PaymentPrintButton *>().first()->isEnabled());
}

TEST_F(OrderPanelTest, TheCustomArticleButtonNeedsAnEditableOrderAndTheRight)
{
    p4vOrderPageDialogs().customItem = [](OrderLayoutLabPage &) -> QCoro::Task<> { co_return; };
    // The starting order meets every condition for the button. Each check below breaks one of
    // them: the right, the status, the type, then the id.
    Order order = orderFrom(R"({"id":5,"status_code":2,"payment_status":0,"items":[{"product_id":1,"name":"Café"}]})");
    EXPECT_NE(show(order)->header()->addButton(), nullptr);
    EXPECT_EQ(show(order, QSize(1380, 860), false)->header()->addButton(), nullptr);
    order.statusCode = 7;
    EXPECT_EQ(show(order)->header()->addButton(), nullptr);
    // The status goes back to 2 before the type changes, so the missing button can be put down to
    // the type alone.
    order.statusCode = 2;
    order.type = QStringLiteral("deliveroo");
    EXPECT_EQ(show(order)->header()->addButton(), nullptr);
    order.type = QStringLiteral("caisse");
    order.id = 0;
    EXPECT_EQ(show(order)->header()->addButton(), nullptr);
}

TEST_F(OrderPanelTest, TheFourButtonsShareOneLineWhenThereIsRoom)
{
    // Wide page: the panel is 40 % of the width.
    OrderPanel *panel = show(fullOrder(), QSize(1380, 860));
    EXPECT_EQ(panel->payButton()->y(), panel->newOrderButton()->y());
    EXPECT_GT(panel->payButton()->width(), 3 * panel->deleteButton()->width());
    // Narrow enough for the panel to leave less than 360 for its buttons: two by two.
    panel = show(fullOrder(), QSize(1000, 860));
    // Makes sure that 1000 pixels still give the wide layout, where the panel takes 40 % (400
    // pixels). In the narrow layout the positions below would measure something else.
    ASSERT_FALSE(page->narrowLayout());
    EXPECT_LT(panel->payButton()->y(), panel->deleteButton()->y());
    EXPECT_EQ(panel->payButton()->width(), panel->deleteButton()->width());
    EXPECT_EQ(panel->payButton()->y(), panel->kitchenButton()->y());
}

TEST_F(OrderPanelTest, KitchenAndDeletionWaitForRunningChanges)
{
    Order order = orderFrom(R"({"id":5,"status_code":0,"items":[{"product_id":1,"name":"Café","quantity":1}]})");
    OrderPanel *panel = show(order);
    EXPECT_EQ(panel->kitchenButton()->label(), QString::fromUtf16(u"Préparer"));
    EXPECT_TRUE(panel->kitchenButton()->reacts());
    EXPECT_TRUE(panel->deleteButton()->reacts());
    EXPECT_FALSE(panel->newOrderButton()->reacts()) << "no wizard in this program yet";
    // A running cart change blocks the kitchen and delete buttons, while the pay button keeps its
    // green.
    page->setCartMutationBusy(true);
    page->redrawNow();
    EXPECT_FALSE(panel->kitchenButton()->reacts());
    EXPECT_FALSE(panel->deleteButton()->reacts());
    EXPECT_TRUE(panel->payButton()->color() == p4vSuccessGreen());
}

TEST(CartQuantitySelectorTest, ButtonsDimWithoutAnAction)
{
    // The minus action is an empty function and the plus action a real one. The dimmed minus
    // therefore comes from the missing action, not from the quantity, which is 3.
    CartQuantitySelector selector(3, {}, [] {});
    EXPECT_EQ(selector.quantity(), 3);
    EXPECT_EQ(selector.minusButton()->iconColor(), p4vMutedInk());
    EXPECT_EQ(selector.plusButton()->iconColor(), p4vInk());
}

} // namespace
