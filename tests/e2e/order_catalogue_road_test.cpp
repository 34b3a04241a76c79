// The catalogue's main road against the sandbox: a product with options is added to an open
// order, its quantity changed in the line editor, and a custom article added for one kitchen zone.
#include "e2e/e2e_fixture.h"

#include <QLineEdit>

namespace p4v::test {
namespace {

// Helpers that read both sides of the order: the widgets on screen and the lines the sandbox
// stores.
class OrderCatalogueEndToEnd : public EndToEndTest {
protected:
    QWidget *page() const { return shown("OrderLayoutLabPage"); }

    // Returns a copy of the order's items, or an empty array for an unknown order, so a poll on
    // the size simply times out. Callers wait for the expected size before they use back().
    sandbox::json::array storedLines(int id)
    {
        const sandbox::StoredOrder *order = sandbox.restaurant().order(1, id);
        return order ? sandbox::arrayOf(sandbox::member(order->json, "items")) : sandbox::json::array();
    }

    // The option tile of that name in the dialog on screen.
    QWidget *tile(QWidget *dialog, const QString &name) const
    {
        // Only visible tiles are searched, so null also means "not offered", which the test relies
        // on for the edit-only option.
        for (QWidget *candidate : visible(dialog, "OptionTile"))
            if (candidate->property("name").toString() == name)
                return candidate;
        return nullptr;
    }
};

// Each addition is checked in the stored order first and then in the cart rows, both growing from
// 1 line to 2 and then 3.
TEST_F(OrderCatalogueEndToEnd, ProductWithOptionsLineEditorAndCustomArticle)
{
    // The order starts with one line of another article, so the burger has to arrive as a second
    // line.
    const int id = injectOrder(R"({"entreprise":1,"channel":"caisse","mode":"sp","status_code":0,"payment_status":0,
            "table_number":"9","items":[{"article_id":7,"quantity":1}]})");
    ASSERT_GT(id, 0);

    openOrderFromOrdersList(id);
    // A failed ASSERT inside the helper leaves only the helper, so the test has to stop itself
    // here.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return page() && visible(page(), "OrderCartRow").size() == 1; }, 8000));

    // The catalogue opens on the first rayon; Burger Smash asks for its options.
    QWidget *burger = nullptr;
    ASSERT_TRUE(waitFor([&] { return (burger = named(page(), QStringLiteral("catalog-article-1"))) != nullptr; }, 5000))
        << "the catalogue shows no Burger Smash";
    // Its photo comes through the picture loader from the sandbox.
    EXPECT_TRUE(waitFor([&] {
        // The image widget can be visible before its picture has arrived; pictureShown tells the
        // two apart.
        for (QWidget *image : visible(burger, "P4VNetworkImage"))
            if (image->property("pictureShown").toBool())
                return true;
        return false;
    }, 5000)) << "the product's photo never showed";
    saveScreenshot(view.get(), QStringLiteral("e2e_order_catalogue"));
    click(burger);
    ASSERT_TRUE(waitForShown("ProductOptionsDialog", 5000)) << "no options dialog";
    QWidget *dialog = shown("ProductOptionsDialog");
    EXPECT_EQ(tile(dialog, QStringLiteral("Sans oignon")), nullptr) << "edit-only options are not offered when adding";
    ASSERT_NE(tile(dialog, QString::fromUtf16(u"À point")), nullptr);
    click(tile(dialog, QString::fromUtf16(u"À point")));
    click(tile(dialog, QStringLiteral("Bacon")));
    click(named(dialog, QStringLiteral("optionsAddButton")));
    ASSERT_TRUE(waitFor([&] { return storedLines(id).size() == 2; }, 5000)) << "the line was not added";
    // The new line is read as the last one. This is a copy, so it stays usable while later calls
    // fetch the lines again.
    const sandbox::json::value added = storedLines(id).back();
    EXPECT_EQ(sandbox::textOf(sandbox::member(added, "name")), "Burger Smash");
    // Two tiles were clicked, "À point" and "Bacon", so two options must be stored.
    EXPECT_EQ(sandbox::arrayOf(sandbox::member(added, "options")).size(), 2u);
    ASSERT_TRUE(waitFor([&] { return visible(page(), "OrderCartRow").size() == 2; }, 5000));
    // The dialog has to be gone before the cart row beneath is tapped.
    ASSERT_TRUE(waitFor([&] { return shown("ProductOptionsDialog") == nullptr; }, 3000));

    // A double tap on the burger's row opens the editor; one more unit is saved.
    const qint64 burgerLine = sandbox::intOf(sandbox::member(added, "product_id")).value_or(0);
    QWidget *burgerRow = nullptr;
    // A row's lineKey is matched with the stored line's product_id. If that id were missing, the
    // fallback 0 would be searched for and the assertion below should stop the test.
    for (QWidget *candidate : visible(page(), "OrderCartRow"))
        if (candidate->property("lineKey").toLongLong() == burgerLine)
            burgerRow = candidate;
    ASSERT_NE(burgerRow, nullptr);
    click(burgerRow);
    click(burgerRow);
    ASSERT_TRUE(waitForShown("OrderLineEditorDialog", 5000)) << "no line editor";
    QWidget *editor = shown("OrderLineEditorDialog");
    EXPECT_NE(tile(editor, QStringLiteral("Sans oignon")), nullptr) << "edit-only options are offered in the editor";
    // The selector holds two buttons, and the last one adds a unit: the quantity goes from 1 to 2.
    QList<QWidget *> quantityButtons = visible(named(editor, QStringLiteral("cartQuantitySelector")), "QtyIconBtn");
    ASSERT_EQ(quantityButtons.size(), 2);
    click(quantityButtons.last());
    click(named(editor, QStringLiteral("lineSaveButton")));
    // No line was added since, so the burger is still last. A missing quantity compares unequal to
    // 2 and the poll continues.
    ASSERT_TRUE(waitFor([&] { return sandbox::intOf(sandbox::member(storedLines(id).back(), "quantity")) == 2; }, 5000))
        << "the quantity did not change";
    // Saving a new quantity must keep the options chosen earlier.
    EXPECT_EQ(sandbox::arrayOf(sandbox::member(storedLines(id).back(), "options")).size(), 2u);
    ASSERT_TRUE(waitFor([&] { return shown("OrderLineEditorDialog") == nullptr; }, 3000));

    // A custom article for the bar only.
    QWidget *custom = nullptr;
    ASSERT_TRUE(waitFor([&] { return (custom = control(page(), QStringLiteral("Ajouter un article personnalisé"))) != nullptr; }));
    click(custom);
    ASSERT_TRUE(waitForShown("CustomCartItemDialog", 5000));
    QWidget *customDialog = shown("CustomCartItemDialog");
    ASSERT_TRUE(waitFor([&] { return named(customDialog, QStringLiteral("zone-check-1")) != nullptr; }, 5000)) << "no zones";
    // The named widget wraps the real input, so the QLineEdit is looked up inside it. value(0)
    // gives null on an empty list, which the assertion below catches before anything is typed.
    auto *name = qobject_cast<QLineEdit *>(visible(named(customDialog, QStringLiteral("customName")), "QLineEdit").value(0));
    auto *price = qobject_cast<QLineEdit *>(visible(named(customDialog, QStringLiteral("customPrice")), "QLineEdit").value(0));
    ASSERT_TRUE(name && price);
    typeText(name, QStringLiteral("Cocktail du jour"));
    // Typed with a decimal comma; the stored unit price must be the number 9.5.
    typeText(price, QStringLiteral("9,5"));
    click(named(customDialog, QStringLiteral("zone-check-1"))); // the preselected kitchen zone off
    // Each click toggles a box: zone 1 goes off and zone 3 on, leaving exactly [3] in the stored
    // line.
    click(named(customDialog, QStringLiteral("zone-check-3")));
    saveScreenshot(view.get(), QStringLiteral("e2e_order_custom_article"));
    click(named(customDialog, QStringLiteral("customSaveButton")));
    ASSERT_TRUE(waitFor([&] { return storedLines(id).size() == 3; }, 5000)) << "the custom article was not added";
    const sandbox::json::value line = storedLines(id).back();
    EXPECT_EQ(sandbox::textOf(sandbox::member(line, "name")), "Cocktail du jour");
    EXPECT_EQ(sandbox::boolOf(sandbox::member(line, "is_custom")), true);
    EXPECT_DOUBLE_EQ(sandbox::doubleOf(sandbox::member(line, "unit_price")).value_or(0), 9.5);
    const sandbox::json::array zones = sandbox::arrayOf(sandbox::member(line, "preparation_zone_ids"));
    // The size is asserted before zones[0] is read, since an empty array has no first element.
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(sandbox::intOf(&zones[0]), 3);
    ASSERT_TRUE(waitFor([&] { return shown("CustomCartItemDialog") == nullptr; }, 3000));
    ASSERT_TRUE(waitFor([&] { return visible(page(), "OrderCartRow").size() == 3; }, 5000));
}

} // namespace
} // namespace p4v::test
