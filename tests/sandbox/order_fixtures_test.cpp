// The shipped orders as the order screens need them for demos: every channel with its "#"
// reference, kitchen dates and durations, priorities, and channel logos served from the sandbox.
#include <gtest/gtest.h>

#include <QSet>

#include "sandbox/sandbox_test_support.h"

namespace p4v::test {

namespace {

json::object orderById(const json::array &orders, qint64 id)
{
    for (const json::value &order : orders)
        if (intOf(member(order, "id")).value_or(0) == id)
            return objectOf(&order);
    return {};
}

// Early afternoon, far from the business day's start, so no kitchen time is cut short by "now".
void fixClock(SandboxServer &server)
{
    server.setClock([] { return QDateTime(QDate::currentDate(), QTime(14, 0)); });
    QString error;
    ASSERT_TRUE(server.reloadFixtures(&error)) << error.toStdString();
}

} // namespace

TEST_F(SandboxServerTest, ShippedOrdersCarryReferencesKitchenTimesAndChannelLogos)
{
    fixClock(server);
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    const Answer list = api("GET", QStringLiteral("/orders.php?limit=100"), token);
    ASSERT_EQ(list.status, 200) << list.body.toStdString();
    const json::array orders = arrayOf(member(list.json, "orders"));

    // Every channel has orders whose display reference starts with "#".
    QSet<QString> channelsWithHash;
    for (const json::value &order : orders)
        if (textOf(member(order, "reference_display")).startsWith(u'#'))
            channelsWithHash.insert(textOf(member(order, "type")));
    EXPECT_EQ(channelsWithHash, (QSet<QString>{"caisse", "web", "quivane", "uber", "deliveroo"}));
    EXPECT_EQ(textOf(member(orderById(orders, 1005), "reference_display")), QStringLiteral("#7"));
    EXPECT_EQ(textOf(member(orderById(orders, 1006), "reference_display")), QStringLiteral("## 4F2A"));

    // Kitchen times: the preparation took the described seconds after the order was sent.
    const json::object onTime = orderById(orders, 1002);
    const std::optional<QDateTime> sent = parseSqlDateTime(textOf(member(onTime, "date_envoi")));
    const std::optional<QDateTime> prepared = parseSqlDateTime(textOf(member(onTime, "date_preparation")));
    ASSERT_TRUE(sent && prepared);
    EXPECT_EQ(sent->secsTo(*prepared), 399);
    EXPECT_EQ(textOf(member(onTime, "preparation_duration")), QString());
    const json::object fixed = orderById(orders, 1008);
    EXPECT_EQ(textOf(member(fixed, "preparation_duration")), QStringLiteral("Temps de préparation élevé : 07:12"));
    EXPECT_EQ(intOf(member(fixed, "preparation_state")), 2);
    EXPECT_EQ(intOf(member(orderById(orders, 1001), "prepare_priority")), 1);
    EXPECT_EQ(intOf(member(orderById(orders, 1014), "prepare_priority")), 0);

    // Online channels come with their logo, a relative address served as a PNG; the counter has none.
    EXPECT_TRUE(member(orderById(orders, 1001), "logo_url")->is_null());
    for (const qint64 id : {1003, 1006, 1007}) {
        const QString logo = textOf(member(orderById(orders, id), "logo_url"));
        ASSERT_TRUE(logo.startsWith(QLatin1String("/shared_restaurants/images/logos/channel-"))) << id;
        const Answer picture = send("GET", logo);
        EXPECT_EQ(picture.status, 200) << logo.toStdString();
        EXPECT_TRUE(picture.body.startsWith("\x89PNG\r\n\x1a\n")) << logo.toStdString();
    }
}

TEST_F(SandboxServerTest, InjectedOrdersCheckTheirKitchenTiming)
{
    fixClock(server);
    QString error;
    const std::optional<json::object> made = server.injectOrder(
        json::object{{"channel", "kiosk"}, {"status_code", 4}, {"created_minutes_ago", 30}, {"preparation_seconds", 500},
                     {"reference_display", "#42"}, {"items", json::array{json::object{{"article_id", 1}}}}},
        &error);
    ASSERT_TRUE(made) << error.toStdString();
    EXPECT_EQ(textOf(member(*made, "reference_display")), QStringLiteral("#42"));
    EXPECT_EQ(parseSqlDateTime(textOf(member(*made, "date_envoi")))->secsTo(*parseSqlDateTime(textOf(member(*made, "date_preparation")))),
              500);
    EXPECT_TRUE(member(*made, "logo_url")->is_null());

    // An external integration's order carries its id and label; the brand logo of the reports is served.
    const std::optional<json::object> integrated = server.injectOrder(
        json::object{{"channel", "caisse"}, {"mode", "del"}, {"integrator_id", 7}, {"platform_label", "Zelty"},
                     {"items", json::array{json::object{{"article_id", 1}}}}},
        &error);
    ASSERT_TRUE(integrated) << error.toStdString();
    EXPECT_EQ(member(*integrated, "integrator_id")->as_int64(), 7);
    EXPECT_EQ(textOf(member(*integrated, "platform_label")), QStringLiteral("Zelty"));
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/images/logo-uber.png")).status, 200);

    for (const auto &[key, value] : {std::pair{"preparation_seconds", -1}, std::pair{"preparation_state", 4}}) {
        json::object bad{{"channel", "caisse"}, {"items", json::array{json::object{{"article_id", 1}}}}};
        bad[key] = value;
        EXPECT_FALSE(server.injectOrder(bad, &error)) << key;
        EXPECT_FALSE(error.isEmpty()) << key;
    }
}

} // namespace p4v::test
