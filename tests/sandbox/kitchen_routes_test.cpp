// The sandbox kitchen: zones of the settings, the kitchen list of a zone with its line changes,
// a zone's part of an order, and the card actions' routes.
#include "sandbox/kitchen_state.h"
#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// Drives the sandbox's kitchen routes over the API as an administrator and checks both the replies
// and the state they leave behind. SetUp() stores the token that post() and kitchen() send. A case
// typically reads a zone's list with kitchen(), picks an order with orderIn(), posts a change and
// reads the list again. The steps inside a case build on each other and on the shipped zones and
// orders, so their sequence and the literal ids matter.
class KitchenRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: signIn() needs the server ready to answer.
        SandboxServerTest::SetUp();
        admin = signIn(QStringLiteral("admin@maison-lumiere.test"));
    }

    // Zone 0 asks for the whole kitchen, other numbers for one zone. A status other than 200 is
    // recorded as a failure here, with the body, but the caller still goes on with whatever
    // "orders" holds.
    json::array kitchen(int zone)
    {
        const Answer answer = api("GET", QStringLiteral("/prepare.php?limit=200&preparation_zone_id=%1").arg(zone), admin);
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return arrayOf(member(answer.json, "orders"));
    }
    // Returns a copy of the first order with this id. An absent order gives nullopt, which lets a
    // case check that an order has left a list and not merely that it is empty.
    static std::optional<json::object> orderIn(const json::array &orders, int id)
    {
        for (const json::value &order : orders) {
            // An order without a numeric id yields an empty optional, which equals no int, so it
            // is passed over.
            if (intOf(member(order, "id")) == id)
                return objectOf(&order);
        }
        return std::nullopt;
    }
    // Keeps the sequence and the length of the array. An entry that is not a number becomes -1, so
    // it shows up as a mismatch in a comparison instead of vanishing.
    static QList<qint64> ids(const json::array &values)
    {
        QList<qint64> out;
        for (const json::value &value : values)
            out.append(intOf(&value).value_or(-1));
        return out;
    }
    // Posts as the administrator; checks for another user call api() with that user's own token.
    Answer post(const QString &route, const QByteArray &body) { return api("POST", route, admin, body); }

    QByteArray admin;
};

} // namespace

TEST_F(KitchenRoutes, ZonesOfTheSettingsChangeForAManagerOnly)
{
    const Answer listed = api("GET", QStringLiteral("/settings.php?action=preparation_zones"), admin);
    ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
    // Three zones are the starting point for the counts below: 4 after the creation, 3 again after
    // the deletion, 10 after the loop.
    EXPECT_EQ(arrayOf(member(listed.json, "zones")).size(), 3u);

    const QString route = QStringLiteral("/settings.php?action=preparation_zones");
    const Answer created = post(route, R"({"action":"create","name":"Pâtisserie"})");
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    const json::array zones = arrayOf(member(created.json, "zones"));
    // Stops the case here on a wrong count, since back() below needs a non-empty array.
    ASSERT_EQ(zones.size(), 4u);
    // A new zone is expected at the end of the list. Its id is taken from the reply so that the
    // rename and the deletion aim at this zone.
    const qint64 newId = intOf(member(zones.back(), "id")).value_or(0);
    EXPECT_EQ(textOf(member(zones.back(), "name")), QStringLiteral("Pâtisserie"));

    EXPECT_EQ(post(route, QStringLiteral(R"({"action":"rename","id":%1,"name":"Pâtisserie fine"})").arg(newId).toUtf8()).status, 200);
    // Two spaces count as no name.
    EXPECT_EQ(post(route, R"({"action":"create","name":"  "})").status, 422);
    // An unknown zone id is answered with 422 here, not with 404.
    EXPECT_EQ(post(route, R"({"action":"rename","id":999,"name":"X"})").status, 422);
    const Answer deleted = post(route, QStringLiteral(R"({"action":"delete","id":%1})").arg(newId).toUtf8());
    ASSERT_EQ(deleted.status, 200);
    EXPECT_EQ(arrayOf(member(deleted.json, "zones")).size(), 3u);

    // The kitchen staff read the zones and change none.
    const QByteArray cook = signIn(QStringLiteral("cuisine@maison-lumiere.test"));
    EXPECT_EQ(api("GET", route, cook).status, 200);
    // The same token has just read the zones with 200, so the 403 is about the right to change
    // them and not about the sign-in.
    EXPECT_EQ(api("POST", route, cook, R"({"action":"create","name":"Plonge"})").status, 403);

    // At most ten zones.
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(post(route, QStringLiteral(R"({"action":"create","name":"Zone %1"})").arg(i).toUtf8()).status, 200);
    // The 3 zones left after the deletion and the 7 from the loop make 10, so this one would be
    // the eleventh.
    EXPECT_EQ(post(route, R"({"action":"create","name":"Onzième"})").status, 422);
    EXPECT_EQ(api("GET", QStringLiteral("/settings.php?action=nothing"), admin).status, 422);
}

// Zone 1 is the hot kitchen and zone 3 the bar. The two parts of order 1001 are finished one after
// the other, bar first, to show that the order's own status moves only with the last part.
TEST_F(KitchenRoutes, TheKitchenListOfAZoneHoldsItsLinesAndFinishingItsPartLeavesTheRest)
{
    // Order 1001: a burger (hot kitchen) and a cola (bar); order 1006 has nothing for the bar.
    const json::array all = kitchen(0);
    const auto whole = orderIn(all, 1001);
    ASSERT_TRUE(whole);
    EXPECT_EQ(ids(arrayOf(member(*whole, "preparation_line_ids"))), (QList<qint64>{100101, 100102}));
    // Shows that 1006 is in the kitchen at all, so its absence from the bar's list below comes
    // from the zone filter.
    EXPECT_TRUE(orderIn(all, 1006).has_value());

    // Uses api() instead of kitchen() because the zone echoed by the reply is checked as well as
    // the orders.
    const Answer barReply = api("GET", QStringLiteral("/prepare.php?limit=200&preparation_zone_id=3"), admin);
    EXPECT_EQ(intOf(member(barReply.json, "preparation_zone_id")), 3);
    const json::array bar = arrayOf(member(barReply.json, "orders"));
    const auto barOrder = orderIn(bar, 1001);
    ASSERT_TRUE(barOrder);
    // The order is listed for the bar with the cola's line alone; the burger's 100101 is filtered
    // out.
    EXPECT_EQ(ids(arrayOf(member(*barOrder, "preparation_line_ids"))), (QList<qint64>{100102}));
    EXPECT_FALSE(orderIn(bar, 1006).has_value());
    // A zone the establishment does not have shows everything.
    EXPECT_EQ(intOf(member(api("GET", QStringLiteral("/prepare.php?preparation_zone_id=42"), admin).json, "preparation_zone_id")), 0);

    // With a zone in the body, status 4 finishes that zone's part of the order and not the whole
    // order.
    const Answer barDone = post(QStringLiteral("/order_status.php"), R"({"order_id":1001,"status":4,"preparation_zone_id":3})");
    ASSERT_EQ(barDone.status, 200) << barDone.body.toStdString();
    EXPECT_EQ(intOf(member(objectOf(member(barDone.json, "order")), "status_code")), 2); // the hot kitchen is not done
    // The lists are read afresh: the order is gone from the bar but still there for the hot
    // kitchen, whose part is open.
    EXPECT_FALSE(orderIn(kitchen(3), 1001).has_value());
    EXPECT_TRUE(orderIn(kitchen(1), 1001).has_value());

    // The hot kitchen is the last open part, so this same request now carries the whole order to
    // status 4 and takes it off the unfiltered list too.
    const Answer hotDone = post(QStringLiteral("/order_status.php"), R"({"order_id":1001,"status":4,"preparation_zone_id":1})");
    const json::object finished = objectOf(member(hotDone.json, "order"));
    EXPECT_EQ(intOf(member(finished, "status_code")), 4);
    EXPECT_EQ(intOf(member(finished, "status_preparation")), 2);
    EXPECT_FALSE(orderIn(kitchen(0), 1001).has_value());
    EXPECT_EQ(post(QStringLiteral("/order_status.php"), R"({"order_id":1005,"status":2,"preparation_zone_id":3})").status, 422);
}

TEST_F(KitchenRoutes, LinesAddedOrRemovedAreReportedAsChangesUntilTheyExpire)
{
    const QDateTime start = QDateTime::currentDateTime();
    QDateTime now = start;
    // The lambda holds a reference to now, so assigning to now moves the server's time without any
    // waiting. Start stays fixed as the base for that jump.
    server.setClock([&now] { return now; });
    const Answer added = send("POST", QStringLiteral("/__sandbox/orders/lines"), {},
                              R"({"order_id":1001,"action":"add","article_id":7,"quantity":2,"remaining_ms":60000})");
    ASSERT_EQ(added.status, 200) << added.body.toStdString();
    const qint64 lineId = intOf(member(objectOf(member(added.json, "item")), "product_id")).value_or(0);
    // The shipped lines end at 100102, so the added one takes the next number.
    EXPECT_EQ(lineId, 100103);

    const auto order = orderIn(kitchen(0), 1001);
    ASSERT_TRUE(order);
    const json::array changes = arrayOf(member(*order, "preparation_changes"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(textOf(member(changes[0], "action")), QStringLiteral("add"));
    EXPECT_EQ(intOf(member(changes[0], "product_id")), lineId);
    // The full 60000 ms remain because the clock stands still between the addition and this read.
    EXPECT_EQ(intOf(member(changes[0], "remaining_ms")), 60000);
    EXPECT_EQ(textOf(member(objectOf(member(changes[0], "item")), "name")), QStringLiteral("Tiramisu"));
    // The dessert is no business of the bar.
    EXPECT_TRUE(arrayOf(member(*orderIn(kitchen(3), 1001), "preparation_changes")).empty());

    const Answer removed = send("POST", QStringLiteral("/__sandbox/orders/lines"), {},
                                R"({"order_id":1001,"action":"remove","product_id":100102})");
    ASSERT_EQ(removed.status, 200) << removed.body.toStdString();
    // The removed cola was the bar's line of this order, yet the order must still be listed for
    // the bar to carry the removal. The count of 1 also shows that the added dessert stays out.
    const json::array barChanges = arrayOf(member(*orderIn(kitchen(3), 1001), "preparation_changes"));
    ASSERT_EQ(barChanges.size(), 1u);
    EXPECT_EQ(textOf(member(barChanges[0], "action")), QStringLiteral("remove"));

    // 121 seconds is past the 60 asked for by the addition. The removal named no duration, so
    // whatever it was given must have run out by then as well.
    now = start.addSecs(121);
    EXPECT_TRUE(arrayOf(member(*orderIn(kitchen(0), 1001), "preparation_changes")).empty());
    EXPECT_EQ(send("POST", QStringLiteral("/__sandbox/orders/lines"), {}, R"({"order_id":1001,"action":"remove","product_id":5})").status, 422);
}

TEST_F(KitchenRoutes, CardActionsChangeTheOrderAndRefuseWhatIsWrong)
{
    const Answer priority = post(QStringLiteral("/order_prepare_priority.php"), R"({"order_id":1005,"priority":1})");
    ASSERT_EQ(priority.status, 200);
    EXPECT_EQ(intOf(member(objectOf(member(priority.json, "order")), "prepare_priority")), 1);
    // The JSON value true is not taken for 1, although 1 was accepted just above.
    EXPECT_EQ(post(QStringLiteral("/order_prepare_priority.php"), R"({"order_id":1005,"priority":true})").status, 422);

    const Answer line = post(QStringLiteral("/order_item_prepare.php"), R"({"order_id":1005,"product_id":100501,"prepared":1})");
    ASSERT_EQ(line.status, 200);
    EXPECT_EQ(boolOf(member(arrayOf(member(objectOf(member(line.json, "order")), "items"))[0], "is_prepared")), true);
    EXPECT_EQ(post(QStringLiteral("/order_item_prepare.php"), R"({"order_id":1005,"product_id":1,"prepared":1})").status, 404);

    const Answer delayed = post(QStringLiteral("/order_delay.php"), R"({"order_id":1006,"delay_minutes":10})");
    ASSERT_EQ(delayed.status, 200);
    EXPECT_FALSE(textOf(member(objectOf(member(delayed.json, "order")), "platform_ready_at")).isEmpty());
    EXPECT_EQ(post(QStringLiteral("/order_delay.php"), R"({"order_id":1006,"delay_minutes":-1})").status, 422);

    // The reason is valid, as its success with 1006 below shows, so the refusal is about order
    // 1005. The next check turns this round: the right order with an unknown reason. Both come
    // before the real cancellation, which changes how 1006 answers.
    EXPECT_EQ(post(QStringLiteral("/order_uber_cancel.php"), R"({"order_id":1005,"reason":"OTHER"})").status, 422);
    EXPECT_EQ(post(QStringLiteral("/order_uber_cancel.php"), R"({"order_id":1006,"reason":"NOPE"})").status, 422);
    const Answer cancelled = post(QStringLiteral("/order_uber_cancel.php"), R"({"order_id":1006,"reason":"OTHER"})");
    ASSERT_EQ(cancelled.status, 200);
    EXPECT_EQ(intOf(member(objectOf(member(cancelled.json, "order")), "status_code")), 7);
    EXPECT_EQ(intOf(member(objectOf(member(cancelled.json, "order")), "status_preparation")), 1); // until the cook clears it
    const Answer again = post(QStringLiteral("/order_uber_cancel.php"), R"({"order_id":1006,"reason":"OTHER"})");
    // The request is identical to the one that succeeded; only the order's state differs, hence
    // 409 and not 422. The "status" text lets a client tell this case apart.
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(textOf(member(again.json, "status")), QStringLiteral("uber_order_inactive"));
}

} // namespace p4v::test
