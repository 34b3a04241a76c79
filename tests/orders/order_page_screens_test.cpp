// Renders the order page in its three layouts and both themes to screens/orders-page-*.png.
#include <memory>

#include <gtest/gtest.h>
#include <QTest>

#include "core/network_image.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_page_test_support.h"
#include "support/widget_helpers.h"

using namespace p4v::test;

namespace {

// Puts the order page in a backdrop of a given size, waits for its pictures and saves a
// screenshot; the three tests differ in the size and in the layout word of the file name. Each
// runs once per theme, so a full run makes six shots. shoot() replaces the page's dialogs before
// it builds the page, then shows, redraws, waits and saves in that order, since a shot taken
// earlier could miss pictures still loading.
class OrderPageScreens : public ThemedScreens {
protected:
    void shoot(QSize size, const char *layout)
    {
        // Declared first, so it is destroyed last, after the page and its backdrop are gone.
        OrderPageDialogsReset reset;
        // Every action shown as it is with the dialogs of the program.
        P4VOrderPageDialogs &dialogs = p4vOrderPageDialogs();
        dialogs.payment = [](OrderLayoutLabPage &) -> QCoro::Task<> { co_return; };
        dialogs.runNewCheckout = [](QWidget *, std::shared_ptr<P4VMobileApiClient>,
                                    std::optional<Order>) -> QCoro::Task<std::optional<Order>> { co_return std::nullopt; };
        // This and the lines below reuse payment, a coroutine that ends at once, so payment has to
        // be set before them.
        dialogs.print = dialogs.payment;
        dialogs.timeline = dialogs.payment;
        dialogs.discount = dialogs.payment;
        dialogs.merge = dialogs.payment;
        dialogs.refund = dialogs.payment;
        dialogs.coversDialog = [](QWidget *, std::optional<std::int64_t>, QString,
                                  std::function<QCoro::Task<>(int)>) -> QCoro::Task<> { co_return; };
        dialogs.tablePlanAssignDialog = [](std::shared_ptr<P4VMobileApiClient>, std::int64_t) { return new QWidget(); };
        dialogs.customerForm = [](QWidget *, std::shared_ptr<P4VMobileApiClient>, bool, Order,
                                  std::function<QCoro::Task<Order>(boost::json::object)>, QString,
                                  std::function<void(const Order &)>) -> QCoro::Task<> { co_return; };
        auto root = pageBackdrop(size);
        OrderLayoutLabPage::Inputs inputs;
        inputs.order = fullOrder();
        inputs.canDeleteOrder = inputs.canMergeOrders = inputs.canRefund = inputs.canAddCustomItem = true;
        auto *page = new OrderLayoutLabPage(inputs, root.get());
        page->resize(size);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        page->redrawNow();
        // Waits up to 3000 ms for three pictures. The result is not checked: with fewer pictures
        // the shot is still taken.
        waitFor([&] {
            int shown = 0;
            for (P4VNetworkImage *image : page->findChildren<P4VNetworkImage *>())
                shown += image->pictureShown();
            return shown >= 3;
        }, 3000);
        QTest::qWait(100);
        EXPECT_FALSE(saveScreenshot(root.get(), QStringLiteral("orders-page-") + QLatin1String(layout) + suffix()).isEmpty());
    }
};

TEST_P(OrderPageScreens, Wide)
{
    shoot(QSize(1380, 860), "wide");
}

TEST_P(OrderPageScreens, Narrow)
{
    shoot(QSize(860, 1100), "narrow");
}

TEST_P(OrderPageScreens, Phone)
{
    shoot(QSize(420, 900), "phone");
}

INSTANTIATE_TEST_SUITE_P(Themes, OrderPageScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark),
                         [](const ::testing::TestParamInfo<P4VBrightness> &info) {
                             // Ends the test name, as in Themes/OrderPageScreens.Wide/Dark, so the
                             // two themes must give different words.
                             return info.param == P4VBrightness::dark ? "Dark" : "Light";
                         });

} // namespace
