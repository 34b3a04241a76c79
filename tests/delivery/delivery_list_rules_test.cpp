// The delivery list's rules: the filter, columns, tones, elapsed time, what a card says, its
// buttons and links, and the photo preview's box.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "delivery/delivery_list_rules.h"
#include "kitchen/preparation_rules.h"
#include "delivery_test_support.h"

namespace {

using namespace p4v::delivery;

// Builds an order through the same reader as an API reply, so a test names just the fields its
// rule looks at and leaves the rest absent. boost::json::parse throws on malformed text, so a typo
// in a literal fails the test that holds it instead of giving an empty order.
Order orderOf(const char *json)
{
    return Order::fromApiJson(boost::json::parse(json));
}

} // namespace

TEST(DeliveryListRules, FilterKeepsTheRestaurantsFinishedDeliveries)
{
    // Each refused row differs from an accepted one in a single condition: the status (5 or 2),
    // the kitchen value (1 with status 4) or the mode. A failing row therefore points at the
    // condition that broke. " DEL " shows that the mode is trimmed and compared without regard to
    // case.
    struct Case {
        QString mode;
        std::int64_t status;
        std::int64_t kitchen;
        bool shown;
    } cases[] = {
        {"del", 4, 2, true},   {"dbr", 6, 2, true},   {" DEL ", 6, 2, true}, {"del", 5, 2, false},
        {"del", 2, 2, false},  {"del", 4, 1, false},  {"dbu", 6, 2, false},  {"dbd", 4, 2, false},
        {"dpd", 4, 2, false},  {"dbp", 6, 2, false},  {"sp", 4, 2, false},   {"ae", 6, 2, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isDeliveryOrder(p4v::test::delivery(7, c.status, c.mode, c.kitchen)), c.shown) << c.mode.toStdString() << c.status;

    // The list's order is kept; an order without id is shown but never tracked.
    using p4v::test::delivery;
    // Order 4 falls out by its mode. Order 1 passes the filter with status 4 but is not tracked,
    // because it has not left yet, and order 0 has status 6 but no id to track by. That leaves 3,
    // 1, 0 shown and 3 tracked.
    const QList<Order> list{delivery(3, 6), delivery(4, 6, "dbu"), delivery(1, 4), delivery(0, 6)};
    QList<std::int64_t> shown;
    for (const Order &order : filteredOrders(list))
        shown << order.id;
    EXPECT_EQ(shown, (QList<std::int64_t>{3, 1, 0}));
    QList<std::int64_t> tracked;
    for (const Order &order : runningDeliveryOrders(list))
        tracked << order.id;
    EXPECT_EQ(tracked, (QList<std::int64_t>{3}));
}

TEST(DeliveryListRules, ColumnsAndRows)
{
    // The single column holds up to and including 768. The 768.5 case catches a width cut to a
    // whole number before the comparison, which would give 1 instead of 3.
    EXPECT_EQ(deliveryColumns(768), 1);
    EXPECT_EQ(deliveryColumns(768.5), 3);
    EXPECT_EQ(deliveryColumns(800), 3);
    EXPECT_EQ(deliveryColumns(320), 1);
    // Rows round up so that a partly filled last row still counts: 4 cards in 3 columns need 2
    // rows. An empty list gives 0, not one blank row.
    EXPECT_EQ(deliveryRows(4, 3), 2);
    EXPECT_EQ(deliveryRows(4, 1), 4);
    EXPECT_EQ(deliveryRows(0, 3), 0);
}

TEST(DeliveryListRules, ToneByElapsedSecondsAndThresholds)
{
    // A zero threshold falls back to a default: with 0/0 the tone turns orange at 400 and red at
    // 401. Both limits are inclusive, so 600/900 is orange from 600 and red from 900. An alert
    // below the warning (600/300) is lifted to one second past it, which keeps one orange second
    // at 600 before red at 601.
    struct Case {
        int warn, alert;
        std::int64_t seconds;
        QRgb tone;
    } cases[] = {
        {0, 0, 399, kToneGreen},     {0, 0, 400, kToneOrange},   {0, 0, 401, kToneRed},
        {600, 900, 599, kToneGreen}, {600, 900, 600, kToneOrange}, {600, 900, 899, kToneOrange},
        {600, 900, 900, kToneRed},   {600, 300, 600, kToneOrange}, {600, 300, 601, kToneRed},
        {400, 500, 0, kToneGreen},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toneColor(c.seconds, c.warn, c.alert), c.tone) << c.warn << "/" << c.alert << " at " << c.seconds;
    // The background keeps the tone's red, green and blue and lowers the alpha to 26 of 255, about
    // a tenth.
    EXPECT_EQ(toneBg(kToneRed), QColor(0xFF, 0x42, 0x42, 26));
}

TEST(DeliveryListRules, ElapsedTimeStartsAtTheFirstDateGiven)
{
    // The current time is passed in, so the expected seconds don't depend on when the test runs.
    // The order's dates carry no zone and are compared with this local time.
    const QDateTime now(QDate(2026, 3, 14), QTime(12, 30, 0));
    Order order = p4v::test::delivery(7, 6);
    order.createdAt = QStringLiteral("2026-03-14 12:00:00");
    order.dateEnvoi = QStringLiteral("2026-03-14 12:10:00");
    order.deliveryStartedAt = QStringLiteral("  ");
    EXPECT_EQ(elapsedSeconds(order, now), 20 * 60) << "a blank start time falls to date_envoi";
    order.deliveryStartedAt = QStringLiteral("2026-03-14 12:25:30");
    EXPECT_EQ(elapsedSeconds(order, now), 270);
    // Falling back to date_envoi (12:10:00) would give 1200 here, so the 0 proves that an
    // unreadable start time is not skipped the way a blank one is.
    order.deliveryStartedAt = QStringLiteral("hier");
    EXPECT_EQ(elapsedSeconds(order, now), 0) << "the first date given decides, even unreadable";
    // The start is one minute after now, a difference of -60 that is clamped to 0. This can happen
    // when the server's clock runs ahead of the machine's.
    order.deliveryStartedAt = QStringLiteral("2026-03-14 12:31:00");
    EXPECT_EQ(elapsedSeconds(order, now), 0) << "never negative";
    order.deliveryStartedAt.clear();
    order.dateEnvoi.clear();
    order.createdAt.clear();
    EXPECT_EQ(elapsedSeconds(order, now), 0);
    EXPECT_EQ(toneColor(elapsedSeconds(order, now), 400, 500), kToneGreen);
    // Counted from 11:00 this would be 5400 seconds. Status 4 overrides the dates, so the result
    // must be 0 even with a valid start time.
    order.deliveryStartedAt = QStringLiteral("2026-03-14 11:00:00");
    order.statusCode = 4;
    EXPECT_EQ(elapsedSeconds(order, now), 0) << "waiting to leave shows 00:00";
}

TEST(DeliveryListRules, CardTexts)
{
    // The separate parts win over "address" when they hold something. They are trimmed and joined
    // with one space, and the empty complement must not leave a double space. The note equals the
    // instructions once those are trimmed, so the text appears once.
    Order order = orderOf(R"({"id": 9, "mode": "del", "adresse": " 5 rue Keller ", "complement": "", "zip": "75011",
        "city": "Paris", "pays": "France", "address": "ignoré", "phone": " 06 12 ", "pin_code": "0000",
        "delivery_instructions": " Sonner ", "note": "Sonner"})");
    EXPECT_EQ(deliveryAddress(order), QStringLiteral("5 rue Keller 75011 Paris France"));
    EXPECT_EQ(addressLine(order), QStringLiteral("Adresse : 5 rue Keller 75011 Paris France"));
    EXPECT_EQ(phoneLine(order), QString::fromUtf16(u"Téléphone : 06 12")) << "a PIN of zeros reads as none";
    EXPECT_EQ(instructionsText(order), QStringLiteral("Sonner"));

    // A zip of zeros counts as blank, which leaves no separate part and lets "address" take over.
    // The missing phone becomes "-" while the PIN still shows, with its inner space kept: the card
    // prints the code as written, whereas the telephone link strips it.
    order = orderOf(R"({"id": 9, "mode": "dbr", "zip": "00000", "address": " 3 passage Thiéré ", "pin_code": "12 #",
        "delivery_instructions": "", "note": "Sans oignon"})");
    EXPECT_EQ(deliveryAddress(order), QString::fromUtf16(u"3 passage Thiéré"));
    EXPECT_EQ(phoneLine(order), QString::fromUtf16(u"Téléphone : - | Code : 12 #"));
    EXPECT_EQ(instructionsText(order), QStringLiteral("Sans oignon"));
    // Two different texts are both kept, the instructions first and the note on the next line.
    order.deliveryInstructions = QStringLiteral("Code porte 4B");
    EXPECT_EQ(instructionsText(order), QStringLiteral("Code porte 4B\nSans oignon"));

    // The address is filled in, yet the line shows a dash: for this mode the order is not a
    // delivery and its address is left out.
    order = orderOf(R"({"id": 9, "mode": "sp", "adresse": "5 rue Keller"})");
    EXPECT_EQ(addressLine(order), QStringLiteral("Adresse : -"));

}

TEST(DeliveryListRules, TotalOfTheLinesAndTheirOptions)
{
    // The first line is 2 × (5.0 + 0.5) = 11, since an option's price is multiplied by the
    // quantity too. The second is 2 × 5 = 10, with the decimal comma in "5,00" understood. The sum
    // is 21, and the order's own amount of 99 is ignored as long as there are lines.
    const Order order = orderOf(R"({"id": 9, "amount": 99, "items": [
        {"product_id": 1, "quantity": 2, "unit_price": 5.0, "options": [{"base": "Sauce", "value": "Algérienne", "price": 0.5}]},
        {"product_id": 2, "quantity": 2, "unit_price": "5,00"}]})");
    EXPECT_DOUBLE_EQ(deliveryItemsTotal(order), 21.0);
    EXPECT_EQ(totalText(deliveryItemsTotal(order)), QStringLiteral("21.00€"));
    // Without lines the order's amount stands in for the sum. The card model still leaves its
    // total empty, so the two must be tested apart.
    const Order empty = orderOf(R"({"id": 9, "amount": 12.5})");
    EXPECT_DOUBLE_EQ(deliveryItemsTotal(empty), 12.5);
    const CardModel model = cardModel(empty, {}, 0, {});
    EXPECT_TRUE(model.total.isEmpty()) << "no total row without lines";
}

TEST(DeliveryListRules, TelephoneLinkReachesTheLauncherAsWritten)
{
    // The preparation screen's rule: digits and "+", then ",," and the PIN's digits, "*" and "#".
    const std::optional<QString> link = kitchen::telLink(QStringLiteral("01 23-45.67"), QStringLiteral("12 #"));
    // The assertion stops the test when no link was built; the dereference on the next check would
    // otherwise read an empty optional.
    ASSERT_EQ(link, QStringLiteral("tel:01234567,,12#"));
    EXPECT_EQ(parseLink(*link)->toString(), QStringLiteral("tel:01234567,,12#"));
}

TEST(DeliveryListRules, NavigationLinksCarryTheEncodedAddress)
{
    Order order = orderOf(R"({"id": 9, "mode": "del", "adresse": "3 passage Thiéré & Cie", "zip": "75011", "city": "Paris"})");
    // Spaces become %20 and "é" its two UTF-8 bytes. The "&" must be %26, because a bare one would
    // end the q parameter and cut the address at "Thiéré".
    EXPECT_EQ(encodedDestination(order), QStringLiteral("3%20passage%20Thi%C3%A9r%C3%A9%20%26%20Cie%2075011%20Paris"));
    const NavigationLinks waze = wazeLinks(order);
    EXPECT_EQ(waze.app, QStringLiteral("waze://?q=3%20passage%20Thi%C3%A9r%C3%A9%20%26%20Cie%2075011%20Paris&navigate=yes"));
    EXPECT_EQ(waze.web, QStringLiteral("https://waze.com/ul?q=3%20passage%20Thi%C3%A9r%C3%A9%20%26%20Cie%2075011%20Paris&navigate=yes"));
    const NavigationLinks maps = googleMapsLinks(order);
    EXPECT_TRUE(maps.app.startsWith(QStringLiteral("comgooglemaps://?daddr=3%20passage")));
    EXPECT_TRUE(maps.app.endsWith(QStringLiteral("&directionsmode=driving")));
    EXPECT_TRUE(maps.web.startsWith(QStringLiteral("https://www.google.com/maps/dir/?api=1&destination=3%20passage")));
    EXPECT_TRUE(maps.web.endsWith(QStringLiteral("&travelmode=driving")));
    // The address survives the trip through an address.
    EXPECT_EQ(QUrlQuery(parseLink(waze.web)->query()).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
              QString::fromUtf16(u"3 passage Thiéré & Cie 75011 Paris"));

    order = orderOf(R"({"id": 9, "mode": "del"})");
    EXPECT_EQ(wazeLinks(order).app, QStringLiteral("waze://?q=&navigate=yes")) << "an empty destination still opens";
}

TEST(DeliveryListRules, OnlyWebTrackingLinksOpen)
{
    struct Case {
        const char *link;
        bool opens;
    } cases[] = {
        {" https://suivi.example/abc ", true}, {"http://suivi.example/x?y=1", true}, {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},         {"suivi.example/abc", false},         {"https://", false},
        {"", false},
    };
    for (const Case &c : cases) {
        Order order;
        order.urlTracking = QString::fromUtf8(c.link);
        EXPECT_EQ(trackingUrl(order).has_value(), c.opens) << c.link;
    }
}

TEST(DeliveryListRules, PhotoPreviewBox)
{
    const QSizeF screen(1920, 1080);
    // The box keeps the photo's proportions inside 860 × 560. A 4000 × 3000 photo meets the height
    // first: 560 × 4 / 3 = 746.67. The 100 × 50 photo below meets the width first: 860 / 2 = 430.
    const QSizeF big = photoPreviewBox(QSizeF(4000, 3000), screen);
    EXPECT_NEAR(big.width(), 746.67, 0.01);
    EXPECT_DOUBLE_EQ(big.height(), 560);
    // An unknown size and a size with a zero side both take the default box, which also avoids
    // dividing by zero when the proportions are worked out.
    EXPECT_EQ(photoPreviewBox(std::nullopt, screen), QSizeF(520, 320));
    EXPECT_EQ(photoPreviewBox(QSizeF(0, 300), screen), QSizeF(520, 320));
    const QSizeF small = photoPreviewBox(QSizeF(100, 50), screen);
    EXPECT_DOUBLE_EQ(small.width(), 860) << "a small photo is enlarged";
    EXPECT_DOUBLE_EQ(small.height(), 430);
    // On a small screen each side of the default box is limited on its own, so 520 × 320 becomes
    // 344 × 198 and its proportions change.
    EXPECT_EQ(photoPreviewBox(std::nullopt, QSizeF(400, 300)), QSizeF(344, 198));
}

TEST(DeliveryListRules, ButtonsByStatusTypeAndBusyMarks)
{
    auto kinds = [](const QList<Control> &row) {
        QList<ControlKind> out;
        for (const Control &control : row)
            out << control.kind;
        return out;
    };
    Order order = orderOf(R"({"id": 9, "mode": "del", "status_code": 4, "type": "web", "url_tracking": "https://t.example"})");
    // The second argument marks a status change in progress and the third a photo in progress.
    // With status 4 the single button is the one that takes the order, and the second row stays
    // empty although the order has a tracking link.
    ControlRows rows = controlRows(order, true, false);
    ASSERT_EQ(kinds(rows.first), (QList<ControlKind>{ControlKind::takeCharge}));
    EXPECT_EQ(rows.first.first().label, QStringLiteral("Prendre en charge"));
    EXPECT_EQ(rows.first.first().icon, 57423u);
    EXPECT_TRUE(rows.first.first().busy);
    EXPECT_TRUE(rows.second.isEmpty());

    order.statusCode = 6;
    rows = controlRows(order, false, true);
    // The call button is there even though this order has no phone number, so the row doesn't
    // depend on one.
    EXPECT_EQ(kinds(rows.first), (QList<ControlKind>{ControlKind::delivered, ControlKind::call}));
    EXPECT_EQ(kinds(rows.second), (QList<ControlKind>{ControlKind::waze, ControlKind::googleMaps, ControlKind::photo,
                                                      ControlKind::tracking}));
    EXPECT_EQ(rows.second[2].icon, 57363u);
    EXPECT_TRUE(rows.second[2].busy);
    order.hasDeliveryPhoto = true;
    EXPECT_EQ(controlRows(order, false, false).second[2].icon, 57418u);

    // The tracking link is still set, so its button goes because of the type. The type is trimmed
    // and compared without case here, and the next one loses the photo button as well.
    order.type = QStringLiteral(" Deliveroo ");
    EXPECT_EQ(kinds(controlRows(order, false, false).second),
              (QList<ControlKind>{ControlKind::waze, ControlKind::googleMaps, ControlKind::photo}));
    order.type = QStringLiteral("caisse");
    EXPECT_EQ(kinds(controlRows(order, false, false).second), (QList<ControlKind>{ControlKind::waze, ControlKind::googleMaps}));
    order.statusCode = 5;
    EXPECT_EQ(controlRows(order, false, false), ControlRows{});
}

TEST(DeliveryListRules, CardModelOfLinesAndHeader)
{
    const Order order = orderOf(R"({"id": 12, "mode": "del", "type": "web", "status_code": 6, "payment_status": 0,
        "reference_display": "#W12", "customer": "Amina Diallo", "customer_order_count": 4, "items": [
        {"product_id": 3, "quantity": 12, "name": "Burger", "unit_price": 9.5, "is_prepared": true, "note": "  bien cuit ",
         "options": [{"base": "", "value": "", "price": 0}, {"base": "Sauce", "value": "Samouraï", "price": 0.5}]},
        {"product_id": 4, "quantity": 1, "name": "Frites", "unit_price": 3}]})");
    BusyMarks busy;
    // A line's busy mark is keyed by order id and product id, so "12:4" is the second line of
    // order 12 and leaves the first one free.
    busy.items.insert(QStringLiteral("12:4"));
    // 450 seconds lies between the thresholds 400 and 500, hence orange. The total is 12 × (9.5 +
    // 0.5) + 3 = 123, and the option with neither base nor value adds no text to the first line.
    CardModel model = cardModel(order, busy, 450, effectiveThresholds(400, 500));
    EXPECT_EQ(model.reference, QStringLiteral("#W12"));
    EXPECT_EQ(model.customerText, QStringLiteral("Amina Diallo"));
    EXPECT_EQ(model.customerOrderCount, 4);
    EXPECT_EQ(model.modeLabel, QStringLiteral("Livraison")) << "a web delivery";
    EXPECT_EQ(model.tone, kToneOrange);
    EXPECT_TRUE(model.unpaid);
    EXPECT_EQ(model.logoAsset, QStringLiteral("assets/images/del.png"));
    ASSERT_EQ(model.lines.size(), 2);
    EXPECT_EQ(model.lines[0].options, QStringList{QString::fromUtf16(u"Sauce : Samouraï")});
    EXPECT_EQ(model.lines[0].note, QStringLiteral("bien cuit"));
    EXPECT_TRUE(model.lines[0].prepared);
    EXPECT_TRUE(model.lines[0].tappable);
    EXPECT_TRUE(model.lines[1].busy);
    EXPECT_FALSE(model.lines[1].tappable);
    EXPECT_EQ(model.total, QStringLiteral("123.00€"));

    // The first line has no mark of its own; the order's status mark alone must block its taps and
    // show the leading button as busy.
    busy.status.insert(12);
    model = cardModel(order, busy, 0, {});
    EXPECT_FALSE(model.lines[0].tappable) << "no line taps while the status changes";
    EXPECT_TRUE(model.controls.first.first().busy);

    Order anonymous = order;
    // A customer of "0" reads as no name. The short client field is cleared too, so that no other
    // name is left for the count of 4 to belong to.
    anonymous.customer = QStringLiteral("0");
    anonymous.clientShort.reset();
    EXPECT_EQ(cardModel(anonymous, {}, 0, {}).customerOrderCount, 0) << "no count without a customer";
}

TEST(DeliveryListRules, CopiesFollowTheList)
{
    QHash<std::int64_t, Order> copies;
    Order full = orderOf(R"({"id": 5, "mode": "del", "status_code": 4, "status_preparation": 2, "uuid": "u-5",
        "url_tracking": "https://t.example/5", "items": [{"product_id": 1, "name": "Burger"}]})");
    copies.insert(5, full);
    copies.insert(6, orderOf(R"({"id": 6})"));
    const Order listed = orderOf(R"({"id": 5, "mode": "del", "status_code": 6, "status_preparation": 2})");
    // The merge runs both ways: copy 6 goes because the list no longer has it, and the listed
    // order with id 0 gets no copy, since orders without an id would share one key.
    mergeListedOrders(copies, {listed, orderOf(R"({"id": 0, "mode": "del"})")});
    ASSERT_EQ(copies.keys(), QList<std::int64_t>{5});
    EXPECT_EQ(copies[5].statusCode, 6) << "the list's values win";
    EXPECT_EQ(copies[5].uuid, QStringLiteral("u-5")) << "the copy fills what the list left empty";
    EXPECT_EQ(copies[5].items.size(), 1);
    EXPECT_EQ(shownOrder(copies, listed).urlTracking, QStringLiteral("https://t.example/5"));
    const Order noId = orderOf(R"({"id": 0, "reference": "X"})");
    // An order without an id has no copy to be completed from and comes back as listed.
    EXPECT_EQ(shownOrder(copies, noId).reference, QStringLiteral("X"));
}
