// The sandbox server over real HTTP and WebSocket on 127.0.0.1, loaded with the shipped fixtures.
#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <QWebSocket>

#include "sandbox_test_support.h"

using namespace p4v::sandbox;

namespace {

using namespace p4v::test;

TEST_F(SandboxServerTest, SignInGivesATokenThatReadsTheOrdersOfTheEstablishment)
{
    // The address has spaces around it and mixed case, yet the sign-in succeeds: it is matched
    // after trimming and without regard to case.
    const Answer login = api("POST", QStringLiteral("/login.php"), {},
                             QByteArray(R"({"email":"  Admin@Maison-Lumiere.test ","password":"platevora-demo"})"));
    ASSERT_EQ(login.status, 200) << login.body.toStdString();
    const QByteArray token = textOf(member(login.json, "token")).toUtf8();
    ASSERT_EQ(token.size(), 64);
    const json::value *user = member(login.json, "user");
    // Fatal, since the pointer is dereferenced by the checks that follow.
    ASSERT_TRUE(user);
    EXPECT_EQ(intOf(member(*user, "entreprise")), 1);
    EXPECT_EQ(textOf(member(*user, "role")), QStringLiteral("1"));
    EXPECT_EQ(boolOf(member(objectOf(member(login.json, "permissions")), "page_orders")), true);
    EXPECT_FALSE(textOf(member(login.json, "expires_at")).isEmpty());

    const Answer orders = api("GET", QStringLiteral("/orders.php?limit=200&offset=0"), token);
    ASSERT_EQ(orders.status, 200) << orders.body.toStdString();
    QSet<QString> channels;
    QSet<qint64> statuses;
    for (const json::value &order : arrayOf(member(orders.json, "orders"))) {
        // Order ids carry the establishment in their thousands: 1001 / 1000 is 1 and 2001 / 1000
        // is 2. A missing id becomes 0 and fails as well.
        EXPECT_EQ(intOf(member(order, "id")).value_or(0) / 1000, 1) << "an order of the other establishment leaked";
        channels.insert(textOf(member(order, "type")));
        statuses.insert(intOf(member(order, "status_code")).value_or(-1));
    }
    // Set equality works both ways: each of the five channels must occur among the orders, and no
    // other may.
    EXPECT_EQ(channels, (QSet<QString>{"caisse", "web", "quivane", "uber", "deliveroo"}));
    // Counts different status codes, not orders, so the fixtures have to keep a varied set of
    // states.
    EXPECT_GE(statuses.size(), 6);
    EXPECT_TRUE(member(orders.json, "stats") && member(orders.json, "stats")->is_object());

    // The same token resumes the session, and the order page reads one order with its catalogue.
    EXPECT_EQ(api("GET", QStringLiteral("/session.php"), token).status, 200);
    const Answer one = api("GET", QStringLiteral("/order.php?id=1001"), token);
    ASSERT_EQ(one.status, 200);
    const json::value *order = member(one.json, "order");
    ASSERT_TRUE(order);
    // Two articles at 12.50 with a 1.00 supplement each, plus two at 3.50: 27 + 7 = 34.
    EXPECT_DOUBLE_EQ(doubleOf(member(*order, "amount")).value_or(0), 2 * (12.5 + 1.0) + 2 * 3.5);
    EXPECT_FALSE(arrayOf(member(*order, "catalog_products")).empty());
    // The answer is 404 and not 403, the same as for an order that does not exist.
    EXPECT_EQ(api("GET", QStringLiteral("/order.php?id=2001"), token).status, 404) << "another establishment's order";
}

TEST_F(SandboxServerTest, RequestsWithoutAValidBearerTokenAreRefused)
{
    const QByteArray token = signIn(QStringLiteral("manager@maison-lumiere.test"));
    // A second valid token, needed for the case where two good tokens contradict each other and
    // for the check that one logout leaves other sessions alone.
    const QByteArray other = signIn(QStringLiteral("compta@maison-lumiere.test"));
    // The API path is put in front by hand because the cases go through send; api has no parameter
    // for extra headers.
    const QString orders = QLatin1String(SandboxServer::apiBasePath) + QStringLiteral("/orders.php?limit=20");
    struct Case {
        const char *name;
        QList<QPair<QByteArray, QByteArray>> headers;
    } cases[] = {
        {"no token", {}},
        {"unknown token", {{"authorization", "Bearer " + QByteArray(64, 'a')}}},
        {"not a bearer", {{"authorization", "Basic " + token}}},
        {"headers disagree", {{"authorization", "Bearer " + token}, {"X-Mobile-Token", other}}},
    };
    for (const Case &c : cases) {
        // The token argument stays empty, so the only credentials sent are those of the case.
        const Answer answer = send("GET", orders, {}, {}, 5000, c.headers);
        EXPECT_EQ(answer.status, 401) << c.name;
        EXPECT_EQ(boolOf(member(answer.json, "ok")), false) << c.name;
        EXPECT_EQ(textOf(member(answer.json, "status")), QStringLiteral("unauthorized")) << c.name;
        EXPECT_FALSE(textOf(member(answer.json, "message")).isEmpty()) << c.name;
    }

    // A wrong password is not a session refusal; a revoked token is.
    const Answer wrong = api("POST", QStringLiteral("/login.php"), {}, R"({"email":"admin@maison-lumiere.test","password":"nope"})");
    EXPECT_EQ(wrong.status, 401);
    // Both kinds of refusal answer 401, so a client has to read the status field to tell a wrong
    // password from a lost session.
    EXPECT_EQ(textOf(member(wrong.json, "status")), QStringLiteral("invalid_credentials"));
    EXPECT_EQ(api("POST", QStringLiteral("/logout.php"), token, "{}").status, 200);
    EXPECT_EQ(api("GET", QStringLiteral("/session.php"), token).status, 401);
    // Logging out revokes the one token it was called with; the other user's session goes on.
    EXPECT_EQ(api("GET", QStringLiteral("/session.php"), other).status, 200);
}

TEST_F(SandboxServerTest, AnInjectedOrderWakesTheLongPollAndReachesTheWebSocket)
{
    const QByteArray token = signIn(QStringLiteral("cuisine@maison-lumiere.test"));
    // Read before anything is injected, so that it marks the position just before the new order.
    // The checks below count from it.
    const QString cursor = server.events().cursor(1);

    QWebSocket socket;
    QStringList frames;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) { frames.append(text); });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/orders?entreprise=1&with_items=1&with_products=1&with_fiscal=1").arg(server.port())));
    // Waiting for both opening frames fixes the numbering: the next frame, at index 2, has to be
    // the one caused by the order.
    ASSERT_TRUE(waitFor([&] { return frames.size() >= 2; })) << "no connected/hello frames";
    EXPECT_TRUE(frames[1].contains(QLatin1String("\"type\":\"hello\"")));

    // A pending long poll on the current cursor; the order is injected once it waits.
    QNetworkRequest pollRequest(QUrl(server.apiBaseUrl().toString() + QStringLiteral("/orders_events.php?timeout=5&cursor=%1&token=%2")
                                                                           .arg(cursor, QString::fromUtf8(token))));
    pollRequest.setRawHeader("accept", "text/event-stream");
    pollRequest.setRawHeader("authorization", "Bearer " + token);
    QNetworkReply *poll = network.get(pollRequest);
    // The order may be injected only once the server holds the poll. Injected earlier, it would
    // leave the poll behind the cursor and answered at once, which is a different path, tested at
    // the end.
    ASSERT_TRUE(waitFor([&] { return server.events().waiterCount(1) == 1; }));
    EXPECT_FALSE(poll->isFinished());

    // The injection route lies at the server root, outside the API path, and takes no token.
    const Answer injected = send("POST", QStringLiteral("/__sandbox/orders"), {},
                                 R"({"entreprise":1,"channel":"uber","customer":{"first_name":"Zoé"},"items":[{"article_id":3,"quantity":2}]})");
    ASSERT_EQ(injected.status, 200) << injected.body.toStdString();
    const qint64 orderId = intOf(member(objectOf(member(injected.json, "order")), "id")).value_or(0);
    EXPECT_GT(orderId, 1014);

    // Two seconds is well under the poll's own timeout of 5, so finishing in that time means the
    // event woke it and not that the wait ran out.
    ASSERT_TRUE(waitFor([&] { return poll->isFinished(); }, 2000)) << "the long poll was not woken";
    const QByteArray stream = poll->readAll();
    // The caller owns a reply from QNetworkAccessManager, so it is released here, after its body
    // has been read.
    poll->deleteLater();
    EXPECT_TRUE(stream.startsWith("event: orders_changed\ndata: ")) << stream.toStdString();
    // Skips the six characters of "data: " and trims the blank line that ends a server-sent event,
    // which leaves the JSON alone.
    const QByteArray data = stream.mid(stream.indexOf("data: ") + 6).trimmed();
    const std::optional<json::value> payload = parseJson(data);
    ASSERT_TRUE(payload) << data.toStdString();
    EXPECT_EQ(intOf(member(*payload, "order_id")), orderId);
    // Cursors are decimal numbers sent as text, and one published event moves them by one: from 7
    // the poll would answer 8.
    EXPECT_EQ(textOf(member(*payload, "cursor")).toLongLong(), cursor.toLongLong() + 1);

    ASSERT_TRUE(waitFor([&] { return frames.size() >= 3; }, 2000)) << "nothing on /ws/orders";
    const std::optional<json::value> frame = parseJson(frames[2].toUtf8());
    ASSERT_TRUE(frame);
    EXPECT_EQ(textOf(member(*frame, "type")), QStringLiteral("orders_changed"));
    EXPECT_EQ(intOf(member(*frame, "order_id")), orderId);

    // The kitchen sees the new order; a poll on the old cursor answers at once.
    const Answer kitchen = api("GET", QStringLiteral("/prepare.php?limit=200&preparation_zone_id=0"), token);
    bool found = false;
    for (const json::value &order : arrayOf(member(kitchen.json, "orders")))
        found = found || intOf(member(order, "id")) == orderId;
    EXPECT_TRUE(found);
    // The old cursor is now one event behind, so the answer is the change itself and there is
    // nothing to wait for.
    const Answer behind = api("GET", QStringLiteral("/orders_events.php?timeout=5&cursor=%1").arg(cursor), token);
    EXPECT_TRUE(behind.body.startsWith("event: orders_changed")) << behind.body.toStdString();
    // Without a cursor the poll waits from now: nothing new, so the wait ends with a ping.
    EXPECT_TRUE(api("GET", QStringLiteral("/orders_events.php?timeout=1"), token).body.startsWith("event: ping"));
}

TEST_F(SandboxServerTest, ClientStatusChangeUpdatesTheOrderAndEmitsOrdersChanged)
{
    const QByteArray token = signIn(QStringLiteral("cuisine@maison-lumiere.test"));
    int published = 0;
    // The comparison adds 1 for an event of establishment 1 and 0 for one of another, so the
    // counter follows this establishment only.
    QObject::connect(&server.events(), &EventHub::published, [&](int entreprise, const QString &) { published += entreprise == 1; });

    const Answer changed = api("POST", QStringLiteral("/order_status.php"), token, R"({"order_id":1001,"status":4})");
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    const json::object order = objectOf(member(changed.json, "order"));
    EXPECT_EQ(intOf(member(order, "status_code")), 4);
    // Setting the status to 4 moves the preparation status as well, to 2, though the request names
    // only the first.
    EXPECT_EQ(intOf(member(order, "status_preparation")), 2);
    EXPECT_EQ(published, 1);

    // Three refusals with three codes: 422 for a status outside the known ones, 404 for an order
    // of another establishment, 400 for a body that is not JSON.
    EXPECT_EQ(api("POST", QStringLiteral("/order_status.php"), token, R"({"order_id":1001,"status":42})").status, 422);
    EXPECT_EQ(api("POST", QStringLiteral("/order_status.php"), token, R"({"order_id":2001,"status":1})").status, 404);
    EXPECT_EQ(api("POST", QStringLiteral("/order_status.php"), token, "{not json").status, 400);
    // The count has not moved, so a refused change publishes nothing and wakes no listener.
    EXPECT_EQ(published, 1);
}

TEST_F(SandboxServerTest, UnlockCodeOfAnotherUserSwitchesTheSession)
{
    const QByteArray token = signIn(QStringLiteral("manager@maison-lumiere.test"));
    // The user's own code unlocks without a switch, and the token stays valid for the requests
    // that follow.
    const Answer same = api("POST", QStringLiteral("/unlock.php"), token, R"({"code":"135790"})");
    EXPECT_EQ(boolOf(member(same.json, "switched")), false);
    // A wrong code is a 422 and not a 401: the session survives it, as the next request with the
    // same token shows.
    EXPECT_EQ(api("POST", QStringLiteral("/unlock.php"), token, R"({"code":"000000"})").status, 422);

    const Answer switched = api("POST", QStringLiteral("/unlock.php"), token, R"({"code":"112233"})");
    ASSERT_EQ(switched.status, 200) << switched.body.toStdString();
    EXPECT_EQ(boolOf(member(switched.json, "switched")), true);
    EXPECT_EQ(textOf(member(objectOf(member(switched.json, "user")), "email")), QStringLiteral("cuisine@maison-lumiere.test"));
    // A switch replaces the session: the old token is dead at once, and only the token in the
    // answer carries on, for the other user.
    EXPECT_EQ(api("GET", QStringLiteral("/session.php"), token).status, 401);
    EXPECT_EQ(api("GET", QStringLiteral("/session.php"), textOf(member(switched.json, "token")).toUtf8()).status, 200);
}

// No server is needed here: a Restaurant loads the fixtures directly, first the good set and then
// a broken one over it.
TEST(SandboxFixtures, ABrokenFixtureIsReportedAndLeavesTheRestaurantAsItWas)
{
    Restaurant restaurant;
    QString error;
    ASSERT_TRUE(restaurant.load(SandboxServer::defaultDataDir(), &error)) << error.toStdString();
    const qsizetype orders = restaurant.ordersOf(1).size();

    QTemporaryDir dir;
    // The other four files are copied unchanged, so orders.json is the only possible cause of the
    // failure.
    for (const char *name : {"company.json", "users.json", "catalogue.json", "customers.json"})
        QFile::copy(SandboxServer::defaultDataDir() + QLatin1Char('/') + QLatin1String(name), dir.filePath(QLatin1String(name)));
    QFile broken(dir.filePath(QStringLiteral("orders.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The order is well-formed JSON but refers to article 999, which the catalogue does not have,
    // so the fault only shows when the files are checked against each other.
    broken.write(R"({"orders":[{"id":1,"entreprise":1,"items":[{"article_id":999}]}]})");
    // Closing flushes the text to disk; load opens the file by its path and would otherwise find
    // it incomplete.
    broken.close();

    EXPECT_FALSE(restaurant.load(dir.path(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("orders.json: order 1"))) << error.toStdString();
    // A failed load must not replace or empty what was loaded before, so the count is the same as
    // at the start.
    EXPECT_EQ(restaurant.ordersOf(1).size(), orders);
}

} // namespace
