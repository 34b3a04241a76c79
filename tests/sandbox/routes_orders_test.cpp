// The orders list's figures and their trends, the ready photo and where it is served, and the
// paging fixture folder that borrows everything but its orders from the shipped one.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// Pulls one figure's object out of "stats" in a list answer, so that its "value", "trend_class"
// and "trend_pct" can be checked one at a time.
json::object statOf(const Answer &answer, const char *name)
{
    return objectOf(member(objectOf(member(answer.json, "stats")), name));
}

// A counter order of the Bastille created at noon of that day.
void injectAt(SandboxServer &server, const QDate &day)
{
    // The order holds just an establishment, a channel, a time and one line naming an article. No
    // amount or status is given here, so the tests that use it compare counts of orders and the
    // direction of trends, not sums of money.
    json::object order;
    order["entreprise"] = 1;
    order["channel"] = "counter";
    // Noon falls well inside the window that period() builds for the same day, so the order counts
    // for that day and not for a neighbouring one.
    order["created_at"] = jsonString(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00:00"));
    json::array items;
    json::object line;
    line["article_id"] = 3;
    items.push_back(line);
    order["items"] = items;
    QString error;
    // ASSERT_TRUE only returns from this helper. The calling test is marked as failed but runs on
    // to its next line, and the server's own message is printed with the failure.
    ASSERT_TRUE(server.injectOrder(order, &error)) << error.toStdString();
}

// Builds the query part for one service day, which runs from 04:00:00 to 03:59:59 the next
// morning: for the 10th, from the 10th at 04:00:00 to the 11th at 03:59:59. The plus sign stands
// for a space in a query. The text starts with "&", so it must follow a path that already has a
// parameter.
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
    // "total" counts the matching orders before paging: 17 here, although limit=5 cuts the
    // returned page shorter.
    EXPECT_EQ(intOf(member(today.json, "total")), 17);

    // Two orders two days ago, one yesterday: yesterday's orders went down by half.
    const QDate now = QDate::currentDate();
    // The three orders go on two neighbouring days, two on the earlier and one on the later. The
    // day is read once into now, so the orders and the periods asked for below are counted from
    // the same date.
    injectAt(server, now.addDays(-3));
    injectAt(server, now.addDays(-3));
    injectAt(server, now.addDays(-2));
    // The period asked for is one day long and is compared with the day before it. It holds one
    // order against two, so the trend is (1 - 2) / 2, which is -50 %.
    const Answer before = api("GET", QStringLiteral("/orders.php?limit=5") + period(now.addDays(-2)), token);
    ASSERT_EQ(before.status, 200) << before.body.toStdString();
    // The fallback of -1 makes a missing figure fail the check instead of passing as a plausible
    // number.
    EXPECT_DOUBLE_EQ(doubleOf(member(statOf(before, "orders"), "value")).value_or(-1), 1);
    EXPECT_EQ(textOf(member(statOf(before, "orders"), "trend_class")), "down");
    // The minus sign is the typographic U+2212, not the ASCII hyphen, and the decimals follow a
    // comma. The comparison is exact, so a server that formats either differently fails here.
    EXPECT_EQ(textOf(member(statOf(before, "orders"), "trend_pct")), QString::fromUtf16(u"−50,0 %"));
    EXPECT_EQ(textOf(member(statOf(before, "sales"), "trend_class")), "down");
    // Nothing in preparation on either side: nothing to compare.
    EXPECT_EQ(textOf(member(statOf(before, "cancellation"), "trend_class")), "vide");
    const Answer same = api("GET", QStringLiteral("/orders.php?limit=5") + period(now.addDays(-3)), token);
    // Moving the period back one day turns the same data round: that day's two orders are compared
    // with a day on which this test placed none.
    EXPECT_EQ(textOf(member(statOf(same, "orders"), "trend_class")), "up");
}

TEST_F(SandboxServerTest, ReadyPhotoIsKeptOnTheOrderAndServed)
{
    const QByteArray token = signIn(QStringLiteral("cuisine@maison-lumiere.test"));
    int published = 0;
    // The comparison adds 1 for establishment 1 and 0 for another, so events about other
    // establishments leave the counter alone.
    QObject::connect(&server.events(), &EventHub::published, [&](int entreprise, const QString &) { published += entreprise == 1; });
    // The start is that of a PNG and the rest is filler, so the bytes pass for the declared kind
    // without being a complete picture. The same array is compared with the served body further
    // down.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(40, 'x');
    const QByteArray body = R"({"order_id":1006,"photo_base64":"data:image/png;base64,)" + png.toBase64() + R"("})";
    const Answer sent = api("POST", QStringLiteral("/order_ready_photo.php"), token, body);
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    const json::object order = objectOf(member(sent.json, "order"));
    EXPECT_EQ(boolOf(member(order, "has_ready_photo")), true);
    const QString url = textOf(member(order, "photo_ready_url"));
    // The file name is made of the order's number and an extension that follows the declared kind,
    // here 1006 and png.
    EXPECT_EQ(url, "/shared_restaurants/ready-photos/1006.png");
    EXPECT_EQ(published, 1);

    // The address is used as the order gave it and without a token: unlike the API routes, the
    // picture is served to a request that has no session.
    const Answer picture = send("GET", url);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/png");
    EXPECT_EQ(picture.body, png);
    // An order's photo answers only under its own extension, and an order that has received none
    // has no address at all.
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/ready-photos/1006.jpg")).status, 404);
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/ready-photos/1007.png")).status, 404);
    // The list carries it too.
    const Answer list = api("GET", QStringLiteral("/orders.php?limit=100"), token);
    for (const json::value &listed : arrayOf(member(list.json, "orders")))
        if (intOf(member(listed, "id")) == 1006)
            EXPECT_EQ(boolOf(member(listed, "has_ready_photo")), true);

    // What is not a photo of the kind it says, or of another establishment, is refused.
    const auto refused = [&](const QByteArray &request) { return api("POST", QStringLiteral("/order_ready_photo.php"), token, request).status; };
    // From here each request has one thing wrong. In this one the bytes are a PNG but the prefix
    // announces a JPEG, so the declared kind is checked against the content.
    EXPECT_EQ(refused(R"({"order_id":1007,"photo_base64":"data:image/jpeg;base64,)" + png.toBase64() + R"("})"), 422);
    // The same good bytes without the "data:" prefix are refused too: the kind must be stated and
    // is not worked out from the content.
    EXPECT_EQ(refused(R"({"order_id":1007,"photo_base64":")" + png.toBase64() + R"("})"), 422);
    EXPECT_EQ(refused(R"({"order_id":1007,"photo_base64":"data:image/png;base64,@@@@"})"), 422);
    // This payload is valid base64, so it is the announced type, which is no picture, that gets it
    // refused.
    EXPECT_EQ(refused(R"({"order_id":1007,"photo_base64":"data:text/html;base64,PGI+"})"), 422);
    // The photo is good here and only the order is out of reach. The answer is 404, as for an
    // order that does not exist, and not 422.
    EXPECT_EQ(refused(R"({"order_id":2002,"photo_base64":"data:image/png;base64,)" + png.toBase64() + R"("})"), 404);
    // The counter still stands at the single accepted photo, so a refused request publishes
    // nothing.
    EXPECT_EQ(published, 1);
}

TEST_F(SandboxServerTest, DeliveryPhotoIsKeptApartFromTheReadyPhoto)
{
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    int published = 0;
    QObject::connect(&server.events(), &EventHub::published, [&](int entreprise, const QString &) { published += entreprise == 1; });
    const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(30, 'y');
    // "photo_kind" picks where the photo goes. The ready photo test sends no such field and its
    // photo lands on the ready side.
    const Answer sent = api("POST", QStringLiteral("/order_ready_photo.php"), token,
                            R"({"order_id":1017,"photo_kind":"delivery","photo_base64":"data:image/jpeg;base64,)" + jpeg.toBase64() + R"("})");
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    const json::object order = objectOf(member(sent.json, "order"));
    EXPECT_EQ(boolOf(member(order, "has_delivery_photo")), true);
    // Comparing against true lets the flag be either false or absent, as long as the order does
    // not claim a ready photo.
    EXPECT_NE(boolOf(member(order, "has_ready_photo")), true);
    const QString url = textOf(member(order, "photo_delivery_url"));
    EXPECT_EQ(url, "/shared_restaurants/delivery-photos/1017.jpg");
    EXPECT_EQ(published, 1);
    const Answer picture = send("GET", url);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/jpeg");
    EXPECT_EQ(picture.body, jpeg);
    // The same number and extension under the ready folder must find nothing, which shows that the
    // two kinds are stored apart and not merely flagged apart.
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/ready-photos/1017.jpg")).status, 404);
    // The photo is the one accepted above, so the unknown kind alone causes the 422. It does not
    // fall back to the ready photo.
    EXPECT_EQ(api("POST", QStringLiteral("/order_ready_photo.php"), token,
                  R"({"order_id":1017,"photo_kind":"selfie","photo_base64":"data:image/jpeg;base64,)" + jpeg.toBase64() + R"("})")
                  .status,
              422);
}

TEST_F(SandboxServerTest, PagingFolderHoldsItsOwnOrdersAndBorrowsTheRest)
{
    QString error;
    // Loads another folder into the server the test fixture provides. The sign-in comes after it,
    // so the token is issued against the data now in use.
    ASSERT_TRUE(server.loadFixtures(QStringLiteral(P4V_SOURCE_DIR "/tools/sandbox/data-paging"), &error)) << error.toStdString();
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    // Skipping 220 of the 250 orders leaves 30, so a limit of 20 still gives a full page, from the
    // 221st to the 240th.
    const Answer page = api("GET", QStringLiteral("/orders.php?limit=20&offset=220"), token);
    ASSERT_EQ(page.status, 200) << page.body.toStdString();
    EXPECT_EQ(intOf(member(page.json, "total")), 250);
    EXPECT_EQ(arrayOf(member(page.json, "orders")).size(), 20u);
    // The pictures come from the shipped media folder.
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/images/logos/channel-uber.png")).status, 200);
}

json::object orderOf(const Answer &answer)
{
    return objectOf(member(answer.json, "order"));
}

TEST_F(SandboxServerTest, OrderDeletionNeedsTheRightAnUnpaidOrderAndTheCounter)
{
    int published = 0;
    QObject::connect(&server.events(), &EventHub::published, [&](int entreprise, const QString &) { published += entreprise == 1; });
    const QByteArray employee = signIn(QStringLiteral("cuisine@maison-lumiere.test"));
    // The admin deletes this same order at the end of the test, so the 403 comes from the
    // employee's missing right and not from the order's state.
    const Answer refused = api("POST", QStringLiteral("/order_delete.php"), employee, R"({"order_id":1014})");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(textOf(member(refused.json, "message")), QStringLiteral("Vous n'avez pas le droit de supprimer une commande"));

    const QByteArray admin = signIn(QStringLiteral("admin@maison-lumiere.test"));
    const Answer paid = api("POST", QStringLiteral("/order_delete.php"), admin, R"({"order_id":1013})");
    EXPECT_EQ(paid.status, 409);
    EXPECT_EQ(textOf(member(paid.json, "message")), QStringLiteral("Suppression impossible: commande payée."));
    QString error;
    // The order is injected as unpaid, so payment cannot be what stops its deletion and the 409
    // must come from its channel.
    const std::optional<json::object> uber = server.injectOrder(
        json::parse(R"({"entreprise":1,"channel":"uber","payment_status":0,"items":[{"article_id":3}]})").as_object(), &error);
    ASSERT_TRUE(uber) << error.toStdString();
    const Answer platform = api("POST", QStringLiteral("/order_delete.php"), admin,
                                QStringLiteral(R"({"order_id":%1})").arg(intOf(member(*uber, "id")).value_or(0)).toUtf8());
    EXPECT_EQ(platform.status, 409);
    EXPECT_EQ(textOf(member(platform.json, "message")), QStringLiteral("Impossible de supprimer une commande Uber Eats."));
    EXPECT_EQ(api("POST", QStringLiteral("/order_delete.php"), admin, R"({"order_id":4242})").status, 404);

    // The count restarts here, so that whatever the injection and the earlier requests published
    // does not mix with the one event expected from the deletion.
    published = 0;
    const Answer done = api("POST", QStringLiteral("/order_delete.php"), admin, R"({"order_id":1014})");
    ASSERT_EQ(done.status, 200) << done.body.toStdString();
    EXPECT_EQ(textOf(member(done.json, "message")), QString::fromUtf16(u"Commande supprimée."));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(api("GET", QStringLiteral("/order.php?id=1014"), admin).status, 404);
}

TEST_F(SandboxServerTest, RemovingALineCountsTheOrderAgain)
{
    const QByteArray token = signIn(QStringLiteral("manager@maison-lumiere.test"));
    const json::object before = orderOf(api("GET", QStringLiteral("/order.php?id=1001"), token));
    const json::array lines = arrayOf(member(before, "items"));
    // The assertion stops the test before lines[1] is read from a shorter array.
    ASSERT_EQ(lines.size(), 2u);
    // The line to remove is named by the identifier that the order itself reports, so the test
    // does not depend on how the fixtures number their lines.
    const qint64 second = intOf(member(lines[1], "product_id")).value_or(0);

    // No line of the order bears this identifier. The count of one line after the next request
    // also shows that this one removed nothing.
    EXPECT_EQ(api("POST", QStringLiteral("/order_item_delete.php"), token, R"({"order_id":1001,"product_id":5})").status, 404);
    const Answer removed = api("POST", QStringLiteral("/order_item_delete.php"), token,
                               QStringLiteral(R"({"order_id":1001,"product_id":%1})").arg(second).toUtf8());
    ASSERT_EQ(removed.status, 200) << removed.body.toStdString();
    const json::object after = orderOf(removed);
    EXPECT_EQ(arrayOf(member(after, "items")).size(), 1u);
    double vat = 0;
    for (const json::value &line : arrayOf(member(after, "vat_lines")))
        vat += doubleOf(member(line, "amount")).value_or(0);
    // The total must agree with the sum of the VAT lines that are left. The margin of 0.011 lets
    // through one cent of rounding and the error of adding doubles, but not two cents.
    EXPECT_NEAR(doubleOf(member(after, "vat_total")).value_or(-1), vat, 0.011);
    EXPECT_LT(doubleOf(member(after, "amount")).value_or(0), doubleOf(member(before, "amount")).value_or(0));

    // At Canal, #3's second line waits to be sent to the kitchen; sending the order again takes
    // it along.
    const QByteArray canal = signIn(QStringLiteral("canal@maison-lumiere.test"));
    const json::array waiting = arrayOf(member(orderOf(api("GET", QStringLiteral("/order.php?id=2001"), canal)), "items"));
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(boolOf(member(waiting[0], "preparation_pending")), false);
    EXPECT_EQ(boolOf(member(waiting[1], "preparation_pending")), true);
    const json::object sent = orderOf(api("POST", QStringLiteral("/order_status.php"), canal, R"({"order_id":2001,"status":2})"));
    // Without this check the loop below would pass on an empty list of lines.
    ASSERT_EQ(arrayOf(member(sent, "items")).size(), 2u);
    for (const json::value &line : arrayOf(member(sent, "items")))
        EXPECT_EQ(boolOf(member(line, "preparation_pending")), false);

    // The payment blocks the removal of a single line just as it blocks the deletion of a whole
    // order, with the same 409.
    const Answer paid = api("POST", QStringLiteral("/order_item_delete.php"), token, R"({"order_id":1013,"product_id":101301})");
    EXPECT_EQ(paid.status, 409);
}

TEST_F(SandboxServerTest, CoversAndTheCustomerOfAnOrder)
{
    const QByteArray token = signIn(QStringLiteral("cuisine@maison-lumiere.test"));
    EXPECT_EQ(api("POST", QStringLiteral("/order_covers.php"), token, R"({"order_id":1001,"cover_count":0})").status, 422);
    ASSERT_EQ(api("POST", QStringLiteral("/order_covers.php"), token, R"({"order_id":1001,"cover_count":5})").status, 200);
    // The order is read again with a separate request, so the check covers what was stored and not
    // what the update echoed.
    EXPECT_EQ(intOf(member(orderOf(api("GET", QStringLiteral("/order.php?id=1001"), token)), "cover_count")), 5);

    // This route is sent form fields and not JSON, hence send() with a content type of its own
    // instead of api().
    const QList<QPair<QByteArray, QByteArray>> form{{"content-type", "application/x-www-form-urlencoded"}};
    // In this encoding a plus sign is a space and %C3%A9 is the two UTF-8 bytes of "é".
    // "complement" and "pays" are left empty on purpose: the first must leave no gap in the
    // address, the second must come back as "France".
    const QByteArray fields = "order_id=1001&customer_id=0&first_name=Zo%C3%A9&last_name=Marin&phone=06+12+34+56+78"
                              "&adresse=3+rue+Oberkampf&complement=&zip=75011&city=Paris&pays=&note=Sans+noix";
    const Answer saved = send("POST", QLatin1String(SandboxServer::apiBasePath) + QStringLiteral("/order_customer_update.php"),
                              token, fields, 5000, form);
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    const json::object order = orderOf(saved);
    EXPECT_EQ(textOf(member(order, "customer")), QString::fromUtf16(u"Zoé Marin"));
    EXPECT_EQ(textOf(member(order, "client_short")), QString::fromUtf16(u"Zoé M."));
    EXPECT_EQ(textOf(member(order, "address")), QStringLiteral("3 rue Oberkampf, 75011 Paris"));
    EXPECT_EQ(textOf(member(order, "pays")), QStringLiteral("France"));
    EXPECT_EQ(textOf(member(order, "note")), QStringLiteral("Sans noix"));
    // Customer 0 went through above with the names typed in the form, whereas a number other than
    // 0 has to exist: 999 does not.
    EXPECT_EQ(send("POST", QLatin1String(SandboxServer::apiBasePath) + QStringLiteral("/order_customer_update.php"), token,
                   "order_id=1001&customer_id=999", 5000, form)
                  .status,
              404);
}

TEST(SandboxFixtures, ABaseFolderThatNamesNothingIsReported)
{
    QTemporaryDir folder;
    QFile link(QDir(folder.path()).filePath(QStringLiteral("fixtures.json")));
    ASSERT_TRUE(link.open(QIODevice::WriteOnly));
    link.write(R"({"base": ""})");
    // Closing writes the buffered text to disk, which has to happen before loadFixtures() reads
    // the file.
    link.close();
    SandboxServer server;
    QString error;
    EXPECT_FALSE(server.loadFixtures(folder.path(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("\"base\""))) << error.toStdString();
}

} // namespace
} // namespace p4v::test
