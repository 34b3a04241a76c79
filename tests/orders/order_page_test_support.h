#pragma once
// Shared by the order page's tests: a full counter order (options, a paid line, a payment, a
// discount, a note, VAT rates), the page inside a window, and the page's dialogs emptied around
// each test.

#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QString>
#include <QTest>

#include "core/dialogs.h"
#include "core/notice.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_page_dialogs.h"
#include "orders/orders_test_support.h"

namespace p4v::test {

// Order 812 at table 4, in the kitchen and partly paid; one of its three lines is paid.
inline QByteArray fullOrderJson(int id = 812)
{
    const QString today = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral(R"({"id":%1,"uuid":"u-%1","reference":"C%1","reference_display":"#12","type":"caisse","mode":"sp",
        "status_code":2,"status_preparation":1,"payment_status":2,"customer":"Inès Garnier","customer_order_count":4,
        "cover_count":2,"table_number":"4","created_at":"%2 12:04:00","note":"Allergie aux noix",
        "amount":41.5,"promotion":1.5,"delivery_fee":0,"vat_total":3.64,
        "vat_lines":[{"rate":10,"amount":2.91},{"rate":20,"amount":0.73}],
        "payment_lines":[{"id":9001,"label":"Espèces","amount":10,"is_refund":false}],
        "paid_product_ids":[303],
        "order_discounts":[{"id":77,"label":"Fidélité","amount":1.5}],
        "items":[
          {"product_id":301,"article_id":1,"quantity":2,"name":"Burger Smash","unit_price":12.5,
           "image_url":"/shared_restaurants/images/products/burger-smash.png","note":"Sans oignons",
           "options":[{"option_id":1002,"base":"Cuisson","value":"À point","price":0},{"option_id":1011,"base":"Supplément","value":"Cheddar","price":1.0}]},
          {"product_id":302,"article_id":9,"quantity":1,"name":"Limonade maison","unit_price":4.5,"discount_amount":0.5,
           "image_url":"/shared_restaurants/images/products/limonade.png"},
          {"product_id":303,"article_id":12,"quantity":1,"name":"Tiramisu","unit_price":6.5,
           "image_url":"/shared_restaurants/images/products/tiramisu.png"}]})")
        .arg(id)
        .arg(today)
        .toUtf8();
}

inline Order fullOrder(int id = 812)
{
    return orderFrom(fullOrderJson(id).toStdString());
}

// The notice shown now, empty when none.
inline QString shownNotice()
{
    return p4vCurrentNotice() ? p4vCurrentNotice()->message() : QString();
}

// The open dialog of that class (not closing), nullptr when none.
template <typename T> T *topDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        for (P4VDialogRoute *route : P4VDialogRoute::routesOf(widget))
            if (auto *found = qobject_cast<T *>(route->content()); found && !route->isClosing())
                return found;
    return nullptr;
}

inline void closeDialogs()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        for (P4VDialogRoute *route : P4VDialogRoute::routesOf(widget))
            if (!route->isClosing())
                route->pop();
}

// The page inside a window of 1380 x 860, as in the shell: dialogs stand above it. root takes
// the new window (the one before goes).
inline OrderLayoutLabPage *openPageInWindow(OrderLayoutLabPage::Inputs inputs, std::unique_ptr<QWidget> &root)
{
    root = std::make_unique<QWidget>();
    root->resize(1380, 860);
    auto *page = new OrderLayoutLabPage(std::move(inputs), root.get());
    page->resize(1380, 860);
    root->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    return page;
}

// The page's dialogs are set by each test that needs one, and emptied after it.
class OrderPageDialogsReset {
public:
    OrderPageDialogsReset() { p4vOrderPageDialogs() = P4VOrderPageDialogs(); }
    ~OrderPageDialogsReset() { p4vOrderPageDialogs() = P4VOrderPageDialogs(); }
};

} // namespace p4v::test
