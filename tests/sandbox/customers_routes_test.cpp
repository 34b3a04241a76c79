// The sandbox's customer relations: the customers list with figures from the orders, a record
// saved from its form, the loyalty programme's rewards and settings, and the places stand-in.
#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// Exercises the customer, loyalty, place-search and order-loyalty routes through real requests to
// the sandbox server. The fixture signs the administrator in before each test, and the tests pass
// that token with the requests that need one. Replies are read as JSON, and ids found in one reply
// are fed into the next request, so the steps inside a test depend on their order. The last test
// is the longest chain: one order is linked to a customer, discounted, restored, given a reward
// and unlinked.
class CustomersRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        // gtest calls only the most derived SetUp, so the base fixture's own preparation happens
        // only through this call, and it has to precede the sign-in.
        SandboxServerTest::SetUp();
        admin = signIn(QStringLiteral("admin@maison-lumiere.test"));
    }
    // The body is sent as given, so callers write the whole JSON object including its action.
    Answer loyalty(const QByteArray &body) { return api("POST", QStringLiteral("/loyalty.php"), admin, body); }

    QByteArray admin;
};

TEST_F(CustomersRoutes, TheListCountsTheOrdersOfEachCustomerOfTheEstablishment)
{
    const Answer list = api("GET", QStringLiteral("/customers.php?limit=600"), admin);
    ASSERT_EQ(list.status, 200) << list.body.toStdString();
    const json::array customers = arrayOf(member(list.json, "customers"));
    // ASSERT, not EXPECT: customers[0] is read further down, so the test has to stop here on a
    // list of another size.
    ASSERT_EQ(customers.size(), 4u); // Bastille's, not Canal's
    double maxSpent = 0;
    // The maximum is worked out again from the rows, with a missing figure counted as 0, and then
    // compared with the one the server announces.
    for (const json::value &customer : customers)
        maxSpent = std::max(maxSpent, doubleOf(member(customer, "spent")).value_or(0));
    EXPECT_EQ(doubleOf(member(list.json, "max_spent")), maxSpent);
    // Without this check a list where nobody has spent anything would also pass, since 0 equals 0.
    EXPECT_GT(maxSpent, 0);
    EXPECT_EQ(textOf(member(customers[0], "first_name")), QStringLiteral("Sophie"));
}

TEST_F(CustomersRoutes, ARecordIsSavedFromItsForm)
{
    const Answer record = api("GET", QStringLiteral("/customer_detail.php?id=1"), admin);
    ASSERT_EQ(record.status, 200);
    EXPECT_EQ(textOf(member(*member(record.json, "customer"), "adresse")), QStringLiteral("5 rue Keller"));
    EXPECT_EQ(api("GET", QStringLiteral("/customer_detail.php?id=5"), admin).status, 404); // Canal's

    // This goes through send because the body is a form and needs its own content type. send takes
    // the full path, hence the base path in front. In a form a plus sign stands for a space, so
    // 07+70 must be read back as "07 70".
    const Answer saved = send("POST", QLatin1String(SandboxServer::apiBasePath) + QStringLiteral("/customer_detail.php"), admin,
                              "id=1&first_name=Sophie&last_name=Martin&phone=07+70&email=&adresse=48+Rue+de+la+Roquette"
                              "&complement=&zip=75011&city=Paris&pays=",
                              5000, {{"Content-Type", "application/x-www-form-urlencoded"}});
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    // The record is fetched again so that the checks bear on what was stored, not on what the
    // saving reply says.
    const Answer again = api("GET", QStringLiteral("/customer_detail.php?id=1"), admin);
    EXPECT_EQ(textOf(member(*member(again.json, "customer"), "phone")), QStringLiteral("07 70"));
    // The form sent pays empty, yet the record shows France: an empty country falls back to that
    // value.
    EXPECT_EQ(textOf(member(*member(again.json, "customer"), "pays")), QStringLiteral("France"));
}

TEST_F(CustomersRoutes, RewardsAndSettingsOfTheLoyaltyProgramme)
{
    const Answer start = api("GET", QStringLiteral("/loyalty.php"), admin);
    ASSERT_EQ(start.status, 200);
    EXPECT_EQ(intOf(member(*member(start.json, "settings"), "points_per_euro")), 1);
    EXPECT_FALSE(arrayOf(member(start.json, "articles")).empty());
    // The starting count matters for the rest: it goes from 2 to 3 with the added reward and back
    // to 2 once that one is deleted.
    ASSERT_EQ(arrayOf(member(start.json, "rewards")).size(), 2u);

    // Id 0 names no existing reward, so the request creates one; the new entry comes last, which
    // is why rewards[2] is read below.
    const Answer added = loyalty(R"({"action":"reward","id":0,"article_id":7,"points_required":80})");
    ASSERT_EQ(added.status, 200) << added.body.toStdString();
    const json::array rewards = arrayOf(member(added.json, "rewards"));
    ASSERT_EQ(rewards.size(), 3u);
    EXPECT_EQ(textOf(member(*member(rewards[2], "article"), "name")), QStringLiteral("Tiramisu"));
    EXPECT_EQ(loyalty(R"({"action":"reward","article_id":21,"points_required":5})").status, 422); // Canal's article

    const qint64 id = intOf(member(rewards[2], "id")).value_or(0);
    const Answer deleted = loyalty(QStringLiteral(R"({"action":"delete_reward","id":%1})").arg(id).toUtf8());
    EXPECT_EQ(arrayOf(member(deleted.json, "rewards")).size(), 2u);
    // Deleting the same id a second time answers 404, so a repeated request is told apart from the
    // first.
    EXPECT_EQ(loyalty(QStringLiteral(R"({"action":"delete_reward","id":%1})").arg(id).toUtf8()).status, 404);

    // 0 is a valid setting and is kept as 0, not taken for a missing value; 1000000 is beyond the
    // accepted range.
    const Answer settings = loyalty(R"({"action":"settings","points_per_euro":0})");
    EXPECT_EQ(intOf(member(*member(settings.json, "settings"), "points_per_euro")), 0);
    EXPECT_EQ(loyalty(R"({"action":"settings","points_per_euro":1000000})").status, 422);
}

TEST_F(CustomersRoutes, ThePlacesStandIn)
{
    // These calls use send with the full path and carry no token, only a key in the query. The
    // input decodes to "roquette 48" and still finds "48 Rue de la Roquette", so the order of the
    // words does not matter.
    const Answer found = send("GET", QStringLiteral("/maps/api/place/autocomplete/json?key=k&input=roquette%2048&language=fr"));
    ASSERT_EQ(found.status, 200);
    EXPECT_EQ(textOf(member(found.json, "status")), QStringLiteral("OK"));
    const json::array predictions = arrayOf(member(found.json, "predictions"));
    ASSERT_EQ(predictions.size(), 1u);
    const QString placeId = textOf(member(predictions[0], "place_id"));
    // An input without a match is not an HTTP error: the outcome is told by the status text in the
    // body.
    EXPECT_EQ(textOf(member(send("GET", QStringLiteral("/maps/api/place/autocomplete/json?key=k&input=nulle+part")).json, "status")),
              QStringLiteral("ZERO_RESULTS"));
    // Only the key makes the difference here, as the request above also goes without a language
    // and is not denied.
    EXPECT_EQ(textOf(member(send("GET", QStringLiteral("/maps/api/place/autocomplete/json?input=roquette")).json, "status")),
              QStringLiteral("REQUEST_DENIED"));

    // Second half of the lookup: the place_id given by the prediction is exchanged for the full
    // address.
    const Answer details = send("GET", QStringLiteral("/maps/api/place/details/json?key=k&place_id=") + placeId);
    EXPECT_EQ(textOf(member(details.json, "status")), QStringLiteral("OK"));
    EXPECT_EQ(textOf(member(*member(details.json, "result"), "formatted_address")), QStringLiteral("48 Rue de la Roquette, 75011 Paris, France"));
}

} // namespace
} // namespace p4v::test

namespace p4v::test {
namespace {

TEST_F(CustomersRoutes, OrderLoyaltyLinksDiscountsAndRewards)
{
    QString error;
    // Two of article 3 come to 20.0, the total that the discount checks below rely on.
    const auto made = server.injectOrder(json::parse(R"({"entreprise":1,"channel":"caisse","mode":"sp","status_code":0,
        "payment_status":0,"items":[{"article_id":3,"quantity":2}]})").as_object(), &error);
    ASSERT_TRUE(made) << error.toStdString();
    const QByteArray id = QByteArray::number(intOf(member(*made, "id")).value_or(0));
    // Puts the order id in front of the given members and closes the object, so callers pass a
    // fragment without braces, such as "action":"disconnect_customer".
    const auto post = [&](const QByteArray &rest) {
        return api("POST", QStringLiteral("/order_loyalty.php"), admin, "{\"order_id\":" + id + "," + rest + "}");
    };

    EXPECT_EQ(post(R"("action":"connect_customer","phone":"09 99 99 99 99")").status, 404);
    const Answer linked = post(R"("action":"connect_customer","phone":"06 12 34 56 78")");
    ASSERT_EQ(linked.status, 200) << linked.body.toStdString();
    EXPECT_EQ(intOf(member(linked.json, "customer_id")), 1);
    EXPECT_EQ(intOf(member(*member(linked.json, "order"), "customer_id")), 1);
    ASSERT_FALSE(arrayOf(member(linked.json, "suggestions")).empty());
    EXPECT_EQ(intOf(member(arrayOf(member(linked.json, "suggestions"))[0], "id")), 7) << "her most ordered article";

    // 150 % takes the whole order; the discount goes into the promotion.
    const Answer discounted = post(R"("action":"discount","discount_type":"percent","scope":"order","product_id":0,"value":150)");
    ASSERT_EQ(discounted.status, 200) << discounted.body.toStdString();
    const json::array discounts = arrayOf(member(*member(discounted.json, "order"), "order_discounts"));
    ASSERT_EQ(discounts.size(), 1u);
    EXPECT_DOUBLE_EQ(doubleOf(member(discounts[0], "amount")).value_or(0), 20.0);
    // The fallback is -1, because with 0 a reply lacking the amount would pass for a fully
    // discounted order. Uncapped, 150 % of 20.0 would be 30.0 and leave the order at -10.0.
    EXPECT_DOUBLE_EQ(doubleOf(member(*member(discounted.json, "order"), "amount")).value_or(-1), 0.0);
    EXPECT_EQ(post(R"("action":"discount","discount_type":"amount","scope":"product","product_id":999,"value":2)").status, 422);
    const QByteArray discountId = QByteArray::number(intOf(member(discounts[0], "id")).value_or(0));
    const Answer removed = post("\"action\":\"delete_discount\",\"discount_id\":" + discountId);
    ASSERT_EQ(removed.status, 200);
    EXPECT_DOUBLE_EQ(doubleOf(member(*member(removed.json, "order"), "amount")).value_or(0), 20.0);
    EXPECT_EQ(post("\"action\":\"delete_discount\",\"discount_id\":" + discountId).status, 404);

    // The burger asks for its options first; the fondant goes in at 0 €.
    const json::array rewards = arrayOf(member(removed.json, "rewards"));
    ASSERT_EQ(rewards.size(), 2u);
    const QByteArray burger = QByteArray::number(intOf(member(rewards[0], "id")).value_or(0));
    const QByteArray fondant = QByteArray::number(intOf(member(rewards[1], "id")).value_or(0));
    // Both outcomes are accepted because they depend on the customer's points. With enough of them
    // the reply announces the options and carries no order; otherwise it is 422. Either way no
    // item is added, which the count of two items below depends on.
    const Answer asks = post("\"action\":\"redeem_reward\",\"reward_id\":" + burger + ",\"option_ids\":[]");
    if (asks.status == 200) {
        EXPECT_EQ(boolOf(member(asks.json, "has_options")), true);
        EXPECT_EQ(member(asks.json, "order"), nullptr);
    } else {
        EXPECT_EQ(asks.status, 422) << "not enough points for the burger";
    }
    ASSERT_EQ(boolOf(member(rewards[1], "affordable")), true);
    const Answer gift = post("\"action\":\"redeem_reward\",\"reward_id\":" + fondant + ",\"option_ids\":[]");
    ASSERT_EQ(gift.status, 200) << gift.body.toStdString();
    const json::array items = arrayOf(member(*member(gift.json, "order"), "items"));
    // The original line with its quantity of 2 counts as one item, and the gift is the second.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(boolOf(member(items[1], "is_loyalty_reward")), true);
    // Compared with the balance returned before the redemption: the gift must cost points,
    // whatever the exact number.
    EXPECT_LT(intOf(member(gift.json, "points")).value_or(0), intOf(member(removed.json, "points")).value_or(0));

    const Answer unlinked = post(R"("action":"disconnect_customer")");
    // A customer_id of 0 stands for an order without a customer.
    EXPECT_EQ(intOf(member(*member(unlinked.json, "order"), "customer_id")), 0);
    EXPECT_EQ(api("GET", QStringLiteral("/order_loyalty.php?order_id=1"), admin).status, 404);
}

} // namespace
} // namespace p4v::test
