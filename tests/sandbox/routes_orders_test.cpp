// The orders list's figures and their trends, the ready photo and where it is served, and the
// paging fixture folder that borrows everything but its orders from the shipped one.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

json::object statOf(const Answer &answer, const char *name)
{
    return objectOf(member(objectOf(member(answer.json, "stats")), name));
}

// A counter order of the Bastille created at noon of that day.
void injectAt(SandboxServer &server, const QDate &day)
{
    json::object order;
    order["entreprise"] = 1;
    order["channel"] = "counter";
    order["created_at"] = jsonString(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00:00"));
    json::array items;
    json::object line;
    line["article_id"] = 3;
    items.push_back(line);
    order["items"] = items;
    QString error;
    ASSERT_TRUE(server.injectOrder(order, &error)) << error.toStdString();
}

QString period(const QDate &day)
{
    return QStringLiteral("&start_sql=") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("+04:00:00&end_sql=")
        + day.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("+03:59:59");
}

TEST_F(SandboxServerTest, OrdersFiguresCarryTheirTrendAgainstThePeriodBefore)
{
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    // Today against an empty yesterday: every figure above 0 is up by 100 %.
    const Answer today = api("GET", QStringLiteral("/orders.php?limit=5"), token);
    ASSERT_EQ(today.status, 200) << today.body.toStdString();
    EXPECT_EQ(textOf(member(statOf(today, "orders"), "trend_class")), "up");
    EXPECT_EQ(textOf(member(statOf(today, "orders"), "trend_pct")), "+100 %");
    EXPECT_EQ(intOf(member(today.json, "total")), 17);

    // Two orders two days ago, one yesterday: yesterday's orders went down by half.
    const QDate now = QDate::currentDate();
    injectAt(server, now.addDays(-3));
    injectAt(server, now.addDays(-3));
    injectAt(server, now.addDays(-2));
    const Answer before = api("GET", QStringLiteral("/orders.php?limit=5") + period(now.addDays(-2)), token);
    ASSERT_EQ(before.status, 200) << before.body.toStdString();
    EXPECT_DOUBLE_EQ(doubleOf(member(statOf(before, "orders"), "value")).value_or(-1), 1);
    EXPECT_EQ(textOf(member(statOf(before, "orders"), "trend_class")), "down");
    EXPECT_EQ(textOf(member(statOf(before, "orders"), "trend_pct")), QString::fromUtf16(u"−50,0 %"));
    EXPECT_EQ(textOf(member(statOf(before, "sales"), "trend_class")), "down");
    // Nothing in preparation on either side: nothing to compare.
    EXPECT_EQ(textOf(member(statOf(before, "cancellation"), "trend_class")), "vide");
    const Answer same = api("GET", QStringLiteral("/orders.php?limit=5") + period(now.addDays(-3)), token);
    EXPECT_EQ(textOf(member(statOf(same, "orders"), "trend_class")), "up");
}

TEST_F(SandboxServerTest, ReadyPhotoIsKeptOnTheOrderAndServed)
{
    const QByteArray token = signIn(QStringLiteral("cuisine@maison-lumiere.test"));
    int published = 0;
    QObject::connect(&server.events(), &EventHub::published, [&](int entreprise, const QString &) { published += entreprise == 1; });
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(40, 'x');
    const QByteArray body = R"({"order_id":1006,"photo_base64":"data:image/png;base64,)" + png.toBase64() + R"("})";
    const Answer sent = api("POST", QStringLiteral("/order_ready_photo.php"), token, body);
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    const json::object order = objectOf(member(sent.json, "order"));
    EXPECT_EQ(boolOf(member(order, "has_ready_photo")), true);
    const QString url = textOf(member(order, "photo_ready_url"));
    EXPECT_EQ(url, "/shared_restaurants/ready-photos/1006.png");
    EXPECT_EQ(published, 1);

    const Answer picture = send("GET", url);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/png");
    EXPECT_EQ(picture.body, png);
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/ready-photos/1006.jpg")).status, 404);
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/ready-photos/1007.png")).status, 404);
    // The list carries it too.
    const Answer list = api("GET", QStringLiteral("/orders.php?limit=100"), token);
    for (const json::value &listed : arrayOf(member(list.json, "orders")))
        if (intOf(member(listed, "id")) == 1006)
            EXPECT_EQ(boolOf(member(listed, "has_ready_photo")), true);

    // What is not a photo of the kind it says, or of another establishment, is refused.
    const auto refused = [&](const QByteArray &request) { return api("POST", QStringLiteral("/order_ready_photo.php"), token, request).status; };
    EXPECT_EQ(refused(R"({"order_id":1007,"photo_base64":"data:image/jpeg;base64,)" + png.toBase64() + R"("})"), 422);
    EXPECT_EQ(refused(R"({"order_id":1007,"photo_base64":")" + png.toBase64() + R"("})"), 422);
    EXPECT_EQ(refused(R"({"order_id":1007,"photo_base64":"data:image/png;base64,@@@@"})"), 422);
    EXPECT_EQ(refused(R"({"order_id":1007,"photo_base64":"data:text/html;base64,PGI+"})"), 422);
    EXPECT_EQ(refused(R"({"order_id":2002,"photo_base64":"data:image/png;base64,)" + png.toBase64() + R"("})"), 404);
    EXPECT_EQ(published, 1);
}

TEST_F(SandboxServerTest, DeliveryPhotoIsKeptApartFromTheReadyPhoto)
{
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    int published = 0;
    QObject::connect(&server.events(), &EventHub::published, [&](int entreprise, const QString &) { published += entreprise == 1; });
    const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(30, 'y');
    const Answer sent = api("POST", QStringLiteral("/order_ready_photo.php"), token,
                            R"({"order_id":1017,"photo_kind":"delivery","photo_base64":"data:image/jpeg;base64,)" + jpeg.toBase64() + R"("})");
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    const json::object order = objectOf(member(sent.json, "order"));
    EXPECT_EQ(boolOf(member(order, "has_delivery_photo")), true);
    EXPECT_NE(boolOf(member(order, "has_ready_photo")), true);
    const QString url = textOf(member(order, "photo_delivery_url"));
    EXPECT_EQ(url, "/shared_restaurants/delivery-photos/1017.jpg");
    EXPECT_EQ(published, 1);
    const Answer picture = send("GET", url);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/jpeg");
    EXPECT_EQ(picture.body, jpeg);
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/ready-photos/1017.jpg")).status, 404);
    EXPECT_EQ(api("POST", QStringLiteral("/order_ready_photo.php"), token,
                  R"({"order_id":1017,"photo_kind":"selfie","photo_base64":"data:image/jpeg;base64,)" + jpeg.toBase64() + R"("})")
                  .status,
              422);
}

TEST_F(SandboxServerTest, PagingFolderHoldsItsOwnOrdersAndBorrowsTheRest)
{
    QString error;
    ASSERT_TRUE(server.loadFixtures(QStringLiteral(P4V_SOURCE_DIR "/tools/sandbox/data-paging"), &error)) << error.toStdString();
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    const Answer page = api("GET", QStringLiteral("/orders.php?limit=20&offset=220"), token);
    ASSERT_EQ(page.status, 200) << page.body.toStdString();
    EXPECT_EQ(intOf(member(page.json, "total")), 250);
    EXPECT_EQ(arrayOf(member(page.json, "orders")).size(), 20u);
    // The pictures come from the shipped media folder.
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/images/logos/channel-uber.png")).status, 200);
}

TEST(SandboxFixtures, ABaseFolderThatNamesNothingIsReported)
{
    QTemporaryDir folder;
    QFile link(QDir(folder.path()).filePath(QStringLiteral("fixtures.json")));
    ASSERT_TRUE(link.open(QIODevice::WriteOnly));
    link.write(R"({"base": ""})");
    link.close();
    SandboxServer server;
    QString error;
    EXPECT_FALSE(server.loadFixtures(folder.path(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("\"base\""))) << error.toStdString();
}

} // namespace
} // namespace p4v::test
