// The sandbox's establishments summary ("/multi_restaurant.php?view=summary"): figures from the
// sandbox's orders, the cash register state and the live flag; the e-mail confirmation the
// control route can demand, cleared only by the sandbox's code.
#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// Checks the figures and the access rule of the establishments summary. The helpers fetch the
// summary afresh at each call and pick out one establishment or one metric, so a test can hold a
// reply from before a change against one from after it. One test injects an order and watches the
// figures move; the other switches the e-mail confirmation on and follows the list from hidden to
// shown again.
class EstablishmentsRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        admin = signIn(QStringLiteral("admin@maison-lumiere.test"));
    }
    Answer summary() { return api("GET", QStringLiteral("/multi_restaurant.php?view=summary"), admin); }
    // Searches by key, so the order of the metrics does not matter. A missing key is recorded as a
    // failure and gives -1, as a function returning a value cannot use ASSERT.
    static double figure(const json::object &establishment, const char *key)
    {
        const json::array metrics = arrayOf(member(establishment, "metrics"));
        for (const json::value &value : metrics) {
            const json::object metric = objectOf(&value);
            if (textOf(member(metric, "key")) == QLatin1String(key))
                return member(metric, "value")->to_number<double>();
        }
        ADD_FAILURE() << "no metric " << key;
        return -1;
    }
    // Gives an empty object when the id is not in the list, which is what the test checks before
    // reading its members.
    json::object establishment(const Answer &answer, int id)
    {
        const json::array list = arrayOf(member(answer.json, "establishments"));
        for (const json::value &value : list) {
            json::object entry = objectOf(&value);
            if (intOf(member(entry, "id")) == id)
                return entry;
        }
        return {};
    }
    Answer post(const QByteArray &body) { return api("POST", QStringLiteral("/multi_restaurant.php"), admin, body); }

    QByteArray admin;
};

TEST_F(EstablishmentsRoutes, TheSummaryCountsTheDaysOrders)
{
    const Answer before = summary();
    ASSERT_EQ(before.status, 200) << before.body.toStdString();
    const json::object canal = establishment(before, 2);
    ASSERT_FALSE(canal.empty());
    EXPECT_EQ(boolOf(member(canal, "realtime")), true);
    // Only the presence of the flag is required: either state of the register is accepted.
    EXPECT_TRUE(member(canal, "caisse_open") != nullptr);
    EXPECT_EQ(arrayOf(member(canal, "metrics")).size(), 4u);
    // The picker view carries no figures.
    const Answer picker = api("GET", QStringLiteral("/multi_restaurant.php?view=picker"), admin);
    EXPECT_EQ(member(establishment(picker, 2), "metrics"), nullptr);

    QString error;
    ASSERT_TRUE(server.injectOrder(json::parse(R"({"entreprise":2,"channel":"web","items":[{"article_id":21,"quantity":2}]})")
                                       .as_object(),
                                   &error))
        << error.toStdString();
    // Compared with the earlier summary instead of fixed totals, so orders already there do not
    // matter: one order of two articles adds 1 to the orders, not 2.
    const json::object after = establishment(summary(), 2);
    EXPECT_EQ(figure(after, "orders"), figure(canal, "orders") + 1);
    EXPECT_GT(figure(after, "revenue"), figure(canal, "revenue"));
}

TEST_F(EstablishmentsRoutes, TheConfirmationHidesTheListUntilTheRightCode)
{
    ASSERT_EQ(send("POST", QStringLiteral("/__sandbox/verification"), {}, R"({"required":true})").status, 200);
    // A text instead of a boolean is refused, and the confirmation stays required, as the next
    // summary shows.
    EXPECT_EQ(send("POST", QStringLiteral("/__sandbox/verification"), {}, R"({"required":"yes"})").status, 422);
    Answer hidden = summary();
    EXPECT_EQ(boolOf(member(hidden.json, "verification_required")), true);
    EXPECT_TRUE(arrayOf(member(hidden.json, "establishments")).empty());

    EXPECT_EQ(post(R"({"action":"send_verification"})").status, 200);
    const Answer wrong = post(R"({"action":"verify_email","code":"12"})");
    EXPECT_EQ(wrong.status, 422);
    EXPECT_FALSE(textOf(member(wrong.json, "message")).isEmpty());
    // A wrong code changes nothing: the summary still asks for the confirmation.
    EXPECT_EQ(boolOf(member(summary().json, "verification_required")), true);

    EXPECT_EQ(post(R"({"action":"verify_email","code":"123456"})").status, 200);
    const Answer shown = summary();
    EXPECT_EQ(boolOf(member(shown.json, "verification_required")), false);
    // Both establishments are back, so the confirmation had only hidden the list.
    EXPECT_EQ(arrayOf(member(shown.json, "establishments")).size(), 2u);
}

} // namespace
} // namespace p4v::test
