// Renders the preparation page and its dialogs in both themes to screens/kitchen-*.png for a
// reviewer, with cards of every state: priority, unpaid, waiting for acceptance, changed lines,
// cancelled, late.
#include <QTest>

#include "core/dialogs.h"
#include "core/readers.h"
#include "kitchen/preparation_dialogs.h"
#include "kitchen_page_support.h"

namespace p4v::test {
namespace {

using K = kitchen::PrepControlKind;

class KitchenScreens : public KitchenPageTest, public ::testing::WithParamInterface<P4VBrightness> {
protected:
    void SetUp() override
    {
        // The base comes first because the picture routes and base URL below need its server. The
        // theme is set before a test makes its page, so the page is built in it.
        KitchenPageTest::SetUp();
        p4vThemeController().setBrightness(GetParam());
        p4vThemeController().applyToApplication();
        serveSandboxPictures(server);
        // The orders give their logos as paths without a host; this makes the fake server the
        // place to fetch them.
        p4vSetImageBaseUrl(server.url(QStringLiteral("/admin/mobile_api")).toString());
    }
    void TearDown() override
    {
        // Deletes the page before the theme and image base change back, so no live page has to
        // react. Both settings are global and would otherwise carry over into the next test.
        KitchenPageTest::TearDown();
        p4vSetImageBaseUrl(QString());
        p4vThemeController().setBrightness(P4VBrightness::light);
        p4vThemeController().applyToApplication();
    }
    QString name(const char *what) const
    {
        // "cancel" gives "kitchen-cancel-light" or "kitchen-cancel-dark", so the two runs keep
        // separate pictures.
        return QStringLiteral("kitchen-%1-%2").arg(QLatin1String(what), GetParam() == P4VBrightness::dark ? "dark" : "light");
    }
    void dismiss()
    {
        for (P4VDialogRoute *route : P4VDialogRoute::routesOf(page))
            route->pop();
        // Waits until the routes are really gone, or the closing dialog could show up in the next
        // screenshot.
        waitFor([&] { return P4VDialogRoute::routesOf(page).isEmpty(); });
    }
};

QList<QByteArray> kitchenDay()
{
    // Line ids written by hand keep the id*10+n pattern of kitchenOrderJson, 1011 and 1012 for
    // order 101, so that changes can name a line by product id. Order 107, sent 31 minutes ago, is
    // the oldest and has a single line of 12.
    return {
        kitchenOrderJson(101, 2, "caisse", 4,
                         R"(,"prepare_priority":1,"payment_status":0,"cover_count":2,"table_number":"4","note":"Table du fond",)"
                         R"("items":[{"product_id":1011,"name":"Burger Smash","quantity":2,"note":"Sans oignons",)"
                         R"("options":[{"base":"Cuisson","value":"À point"},{"base":"Suppléments","value":"Cheddar"}]},)"
                         R"({"product_id":1012,"name":"Coca-Cola","quantity":2,"is_prepared":true,"options":[{"base":"Format","value":"33 cl"}]}])"),
        kitchenOrderJson(102, 2, "uber", 9,
                         R"(,"mode":"dbu","customer":"Léa Dubois","platform_client":"Léa D.","customer_order_count":3,)"
                         R"("phone":"+33 6 12 34 56 78","pin_code":"4821","delivery_phone":"07 55 44 33 22",)"
                         R"("delivery_pin_code":"1290","driver_name":"Karim B.","support_phone":"01 80 00 00 00",)"
                         R"("logo_url":"/shared_restaurants/images/logos/channel-uber.png","reference_display":"## 4F2A")"),
        kitchenOrderJson(103, 8, "web", 1,
                         R"(,"mode":"del","logo_url":"/shared_restaurants/images/logos/channel-web.png","platform_ready_at":"2024-05-14 12:20:00")"),
        kitchenOrderJson(104, 8, "deliveroo", 2,
                         R"(,"mode":"dbd","logo_url":"/shared_restaurants/images/logos/channel-deliveroo.png","customer":"Inès G.")"),
        kitchenOrderJson(105, 7, "uber", 14, R"(,"mode":"dbu","logo_url":"/shared_restaurants/images/logos/channel-uber.png")"),
        kitchenOrderJson(106, 1, "caisse", 6, R"(,"mode":"ae","customer":"Julien P.","customer_order_count":5)"),
        kitchenOrderJson(107, 2, "quivane", 31, R"(,"reference_display":"#7","customer":"",)"
                                                R"("items":[{"product_id":1071,"name":"Pizza Regina","quantity":12}])"),
    };
}

} // namespace

TEST_P(KitchenScreens, PreparationPageAndItsDialogs)
{
    PreparationTabInputs inputs;
    inputs.preparationChanges.insert(102, {lineChange(R"({"id":31,"action":"add","product_id":1023,"remaining_ms":60000,
                                                          "item":{"name":"Tiramisu","quantity":1}})",
                                                      now),
                                           lineChange(R"({"id":32,"action":"remove","product_id":1022,"remaining_ms":60000,
                                                          "item":{"name":"Coca-Cola","quantity":1,"options":[{"label":"33 cl"}]}})",
                                                      now)});
    QByteArray uber = kitchenDay()[1];
    // Makes the order agree with its changes: the added line is present and the removed one
    // absent. The search text must equal what kitchenOrderJson writes for id 102, character for
    // character; if that template changes, replace finds nothing and leaves the order as it was,
    // without an error.
    uber.replace(R"({"product_id":1022,"name":"Coca-Cola","quantity":1}])",
                 R"({"product_id":1023,"name":"Tiramisu","quantity":1}])");
    QList<QByteArray> orders = kitchenDay();
    orders[1] = uber;
    // Takes the edited list, since this JSON also answers the details and the unedited order would
    // come back with them.
    makePage(orders, inputs, QSize(1700, 1000));
    settle();
    QTest::qWait(300); // the logos
    // Stops the test here if cards are missing, as the steps below click on them.
    ASSERT_EQ(page->cards().size(), 7);
    // Depends on the 1700 pixel window width asked for above.
    EXPECT_EQ(page->columns(), 4);
    EXPECT_FALSE(saveScreenshot(page, name("preparation")).isEmpty());

    click(control(102, K::cancel));
    ASSERT_TRUE(waitFor([&] { return page->findChild<PreparationCancelDialog *>() != nullptr; }));
    // Finding the dialog proves only that it exists; the pause gives it time to be drawn before
    // the picture.
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenshot(page, name("cancel")).isEmpty());
    // The dialog must be closed before the next click goes to a control on the page.
    dismiss();

    click(control(102, K::delay));
    ASSERT_TRUE(waitFor([&] { return page->findChild<PreparationDelayDialog *>() != nullptr; }));
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenshot(page, name("delay")).isEmpty());
    dismiss();

    // Comes last because empty inputs take away the cards that the earlier steps need.
    page->updateInputs(PreparationTabInputs{}, true, true);
    EXPECT_FALSE(saveScreenshot(page, name("empty")).isEmpty());
}

TEST_P(KitchenScreens, ReadyPhotoPreview)
{
    // One of the sandbox's pictures stands for the photo of the ready order.
    const QString url = QStringLiteral("/shared_restaurants/images/products/burger-smash.png");
    // The pointer from constData stays valid until the whole makePage call ends, and
    // kitchenOrderJson copies the text before that.
    makePage({kitchenOrderJson(110, 2, "deliveroo", 3,
                               QStringLiteral(R"(,"has_ready_photo":true,"photo_ready_url":"%1","reference_display":"#D-5530")")
                                   .arg(url)
                                   .toUtf8()
                                   .constData())},
             {}, QSize(1500, 950));
    settle();
    click(control(110, K::photo));
    // The preview can exist before its picture has arrived from the server, so the wait asks for
    // the photo as well.
    ASSERT_TRUE(waitFor([&] {
        auto *preview = page->findChild<ReadyPhotoPreview *>();
        return preview && preview->photoShown();
    }));
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenshot(page, name("photo")).isEmpty());
}

// A test added to this suite runs in both themes without further work.
INSTANTIATE_TEST_SUITE_P(Themes, KitchenScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace p4v::test
