// The order page's line routes of the sandbox: an article with its options, a line's change, a
// custom article for chosen zones, and what the kitchen sees of a line added while it prepares.
#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// Exercises the routes that add and change lines of an order, signed in as a manager, and follows
// the result into the kitchen's list. Each reply carries the whole order, so lastLine() picks the
// line just touched out of it, and its id feeds the next request. For an order being prepared,
// kitchen() and changesOf() then show which zones are told about the change. Refused requests are
// checked by their status code alone.
class OrderLineRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        token = signIn(QStringLiteral("manager@maison-lumiere.test"));
    }
    Answer post(const char *route, const QString &body) { return api("POST", QLatin1String(route), token, body.toUtf8()); }
    static json::object orderIn(const Answer &answer) { return objectOf(member(answer.json, "order")); }
    // Relies on new lines being appended, so the last item is the one just added. With no items it
    // returns an empty object, since back() may not be called on an empty array.
    static json::object lastLine(const Answer &answer)
    {
        const json::array lines = arrayOf(member(orderIn(answer), "items"));
        return lines.empty() ? json::object() : objectOf(&lines.back());
    }
    // Asks the server again at each call, so the result reflects the changes posted before it.
    json::array kitchen(int zone)
    {
        return arrayOf(member(api("GET", QStringLiteral("/prepare.php?limit=200&preparation_zone_id=%1").arg(zone), token).json, "orders"));
    }
    // An order missing from the list gives the same empty array as an order without changes.
    static json::array changesOf(const json::array &orders, int orderId)
    {
        for (const json::value &order : orders)
            if (intOf(member(order, "id")) == orderId)
                return arrayOf(member(order, "preparation_changes"));
        return {};
    }

    QByteArray token;
};

TEST_F(OrderLineRoutes, AnArticleWithItsOptionsOutsideTheKitchen)
{
    // The amount is read first because the check below is on the increase, which does not depend
    // on what the order already holds.
    const double before = doubleOf(member(orderIn(api("GET", QStringLiteral("/order.php?id=1014"), token)), "amount")).value_or(0);
    // Option 1011 is sent twice on purpose, and the note has blanks around it that must be
    // trimmed.
    const Answer added = post("/order_item_add.php", R"({"order_id":1014,"article_id":1,"quantity":2,"option_ids":[1002,1011,1011],"note":" Bien cuit "})");
    ASSERT_EQ(added.status, 200) << added.body.toStdString();
    // member() gives a null pointer for a missing key: an order outside the kitchen gets no change
    // ticket.
    EXPECT_EQ(member(added.json, "preparation_change_print"), nullptr) << "not in the kitchen";
    const json::object line = lastLine(added);
    EXPECT_EQ(textOf(member(line, "name")), "Burger Smash");
    EXPECT_EQ(textOf(member(line, "note")), "Bien cuit");
    const json::array options = arrayOf(member(line, "options"));
    // The repeated 1011 is kept as a second option, so 3 ids give 3 options. The count is asserted
    // before the elements are read by index.
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(textOf(member(options[0], "base")), "Cuisson");
    EXPECT_EQ(textOf(member(options[1], "value")), "Cheddar");
    EXPECT_FALSE(textOf(member(options[0], "uuid_option")).isEmpty());
    // 12.5 for the article and 2.0 for its options make 14.5, times 2 pieces gives 29. The small
    // tolerance absorbs rounding in the subtraction.
    EXPECT_NEAR(doubleOf(member(orderIn(added), "amount")).value_or(0) - before, (12.5 + 2.0) * 2, 0.001);

    EXPECT_EQ(post("/order_item_add.php", R"({"order_id":1014,"article_id":1,"quantity":1,"option_ids":[2001]})").status, 422);
    EXPECT_EQ(post("/order_item_add.php", R"({"order_id":1014,"article_id":999,"quantity":1,"option_ids":[]})").status, 404);
    EXPECT_EQ(post("/order_item_add.php", R"({"order_id":1014,"article_id":1,"quantity":0,"option_ids":[]})").status, 422);
    // This body and the next are well formed and differ from each other only in the order, so 409
    // is about the state of orders 1006 and 1013, unlike the 422 for a bad quantity.
    EXPECT_EQ(post("/order_item_add.php", R"({"order_id":1006,"article_id":1,"quantity":1,"option_ids":[]})").status, 409);
    EXPECT_EQ(post("/order_item_add.php", R"({"order_id":1013,"article_id":1,"quantity":1,"option_ids":[]})").status, 409);
}

TEST_F(OrderLineRoutes, ALineChangeKeepsOrReplacesTheOptions)
{
    const Answer added = post("/order_item_add.php", R"({"order_id":1014,"article_id":1,"quantity":1,"option_ids":[1001],"note":""})");
    const qint64 lineId = intOf(member(lastLine(added), "product_id")).value_or(0);
    // No option_ids are sent here: preserve_options keeps the single option from the addition
    // while quantity and note change.
    const Answer kept = post("/order_item_update.php",
                             QStringLiteral(R"({"order_id":1014,"product_id":%1,"quantity":3,"preserve_options":true,"note":"x"})").arg(lineId));
    ASSERT_EQ(kept.status, 200) << kept.body.toStdString();
    EXPECT_EQ(intOf(member(lastLine(kept), "quantity")), 3);
    EXPECT_EQ(arrayOf(member(lastLine(kept), "options")).size(), 1u);
    // Without preserve_options the ids sent replace the whole set: 1001 goes, and 1002 and 1041
    // are what remains.
    const Answer edited = post("/order_item_update.php",
                               QStringLiteral(R"({"order_id":1014,"product_id":%1,"quantity":3,"option_ids":[1002,1041],"note":""})").arg(lineId));
    ASSERT_EQ(edited.status, 200);
    const json::array options = arrayOf(member(lastLine(edited), "options"));
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(textOf(member(options[1], "value")), "Sans oignon") << "an edit-only option";
    EXPECT_EQ(post("/order_item_update.php", R"({"order_id":1014,"product_id":5,"quantity":1,"option_ids":[]})").status, 404);
}

TEST_F(OrderLineRoutes, CustomArticleForOneZoneReachesOnlyThatZoneOfTheKitchen)
{
    // 1001 is in the kitchen: the line comes with a ticket to print and shows as added.
    const Answer added = post("/order_custom_item_add.php",
                              R"({"order_id":1001,"name":"Menu enfant","price":"8.5","vat":"5.5","quantity":2,"preparation_zone_ids":[2]})");
    ASSERT_EQ(added.status, 200) << added.body.toStdString();
    // A positive id proves the ticket is there; a missing ticket or id would fall back to 0 and
    // fail.
    EXPECT_GT(intOf(member(objectOf(member(added.json, "preparation_change_print")), "id")).value_or(0), 0);
    const json::object line = lastLine(added);
    EXPECT_EQ(boolOf(member(line, "is_custom")), true);
    // Price and VAT were posted as text and come back as numbers. 8.5 and 5.5 have exact binary
    // forms, so no tolerance of our own is needed.
    EXPECT_DOUBLE_EQ(doubleOf(member(line, "unit_price")).value_or(0), 8.5);
    EXPECT_DOUBLE_EQ(doubleOf(member(line, "vat_rate")).value_or(0), 5.5);
    const qint64 lineId = intOf(member(line, "product_id")).value_or(0);
    // Collects the line ids of the changes that one zone sees for order 1001; a change without an
    // id appears as 0.
    const auto changedLines = [&](int zone) {
        QList<qint64> ids;
        for (const json::value &change : changesOf(kitchen(zone), 1001))
            ids.append(intOf(member(change, "product_id")).value_or(0));
        return ids;
    };
    // The line was meant for zone 2 alone, so that zone reports exactly this one change and zone 1
    // reports none.
    EXPECT_EQ(changedLines(2), QList<qint64>{lineId});
    EXPECT_TRUE(changedLines(1).isEmpty());

    struct Refused {
        const char *body;
        int status;
    };
    // Each body has one unacceptable field: a decimal comma in the price, a price of 12345, a VAT
    // rate of 19, a quantity of 100, zone 4, and a blank name. The other fields stay plausible so
    // that the 422 can be traced to that field. The body is printed on failure to tell the cases
    // apart.
    for (const Refused &refused : {Refused{R"({"order_id":1001,"name":"A","price":"12,5","vat":"10","quantity":1,"preparation_zone_ids":[1]})", 422},
                                   Refused{R"({"order_id":1001,"name":"A","price":"12345","vat":"10","quantity":1,"preparation_zone_ids":[1]})", 422},
                                   Refused{R"({"order_id":1001,"name":"A","price":"1","vat":"19","quantity":1,"preparation_zone_ids":[1]})", 422},
                                   Refused{R"({"order_id":1001,"name":"A","price":"1","vat":"10","quantity":100,"preparation_zone_ids":[1]})", 422},
                                   Refused{R"({"order_id":1001,"name":"A","price":"1","vat":"10","quantity":1,"preparation_zone_ids":[4]})", 422},
                                   Refused{R"({"order_id":1001,"name":"  ","price":"1","vat":"10","quantity":1,"preparation_zone_ids":[1]})", 422}})
        EXPECT_EQ(post("/order_custom_item_add.php", QString::fromUtf8(refused.body)).status, refused.status) << refused.body;
}

} // namespace
} // namespace p4v::test
