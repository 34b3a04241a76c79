// The dispatch map's back-office handlers as the client calls them (live map, assignment in both
// forms, with their state and events), the map provider's stand-ins, and delivery.json checks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "api/api_test_support.h"
#include "api/delivery_records.h"
#include "sandbox/delivery_board.h"
#include "sandbox_test_support.h"

namespace {

using namespace p4v::sandbox;
using namespace p4v::test;

// Lets a test reach the server in two ways: through the real client, signed in for establishment
// 1, and through plain send() calls for routes the client does not cover.
class SandboxDelivery : public SandboxServerTest {
protected:
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        token = signIn(QStringLiteral("admin@maison-lumiere.test"));
        // The client is built by hand and given the token of the sign-in above, so it needs no
        // login of its own.
        client = std::make_unique<P4VMobileApiClient>(server.apiBaseUrl().toString());
        client->setLimits(shortLimits());
        client->restoreToken(QString::fromLatin1(token));
        client->setEntreprise(1);
    }
    // Returns a pointer into the map's own list, or nullptr when the order is not on it. The
    // pointer is good only while that map is alive and unchanged, so look the order up again after
    // each new fetch.
    const P4VDeliveryMapOrder *orderIn(const P4VDeliveryMapResult &map, std::int64_t id)
    {
        for (const P4VDeliveryMapOrder &order : map.orders)
            if (order.id == id)
                return &order;
        return nullptr;
    }

    QByteArray token;
    std::unique_ptr<P4VMobileApiClient> client;
};

} // namespace

TEST_F(SandboxDelivery, LiveMapHoldsTheOpenDeliveriesDriversAndPositions)
{
    const P4VDeliveryMapResult map = runTask(client->fetchDeliveryMapLive());
    QList<std::int64_t> ids;
    for (const P4VDeliveryMapOrder &order : map.orders)
        ids << order.id;
    // Own deliveries waiting for a driver or on their way; platform deliveries and delivered ones are not.
    EXPECT_EQ(ids, (QList<std::int64_t>{1003, 1010, 1015, 1016, 1017}));
    const P4VDeliveryMapOrder *thiere = orderIn(map, 1010);
    // Stops the test here if the order is missing, since the lines below dereference the pointer.
    ASSERT_NE(thiere, nullptr);
    EXPECT_EQ(thiere->reference, QStringLiteral("31"));
    EXPECT_TRUE(thiere->hasCoordinates());
    EXPECT_EQ(thiere->assignedDriverUserId, 4);
    EXPECT_EQ(thiere->assignedSortIndex, 1);
    EXPECT_EQ(thiere->assignedDriverColor, QStringLiteral("bleu-royal"));
    EXPECT_EQ(thiere->driverUserId, 4);
    // A lower bound, because the age of a position grows while the test runs.
    EXPECT_GE(thiere->driverAgeSeconds, 20);
    EXPECT_FALSE(orderIn(map, 1003)->hasCoordinates()) << "found by geocoding its address";
    EXPECT_EQ(orderIn(map, 1003)->address, QStringLiteral("21 boulevard Voltaire, 75011 Paris"));
    EXPECT_EQ(map.drivers.size(), 3);
    ASSERT_EQ(map.driversPool.size(), 3);
    EXPECT_EQ(map.driversPool.first().driverPhotoUrl, QStringLiteral("/shared_restaurants/images/avatars/thomas-leroy.png"));
    // The photo path from the pool is relative to this server and is served without a token.
    EXPECT_EQ(send("GET", QStringLiteral("/shared_restaurants/images/avatars/thomas-leroy.png")).status, 200);
}

// Each step starts from the assignments left by the one before, and the map is fetched anew after
// each accepted change because the client's result is a snapshot.
TEST_F(SandboxDelivery, AssignmentsAndSequencesAreKeptAndAnnounced)
{
    int changes = 0;
    // The comparison adds 1 for an event of establishment 1 and 0 for another one.
    QObject::connect(&server.events(), &EventHub::published, [&](int entreprise, const QString &) { changes += entreprise == 1; });
    runTask(client->assignDeliveryOrderDriver(1016, 4));
    P4VDeliveryMapResult map = runTask(client->fetchDeliveryMapLive());
    EXPECT_EQ(orderIn(map, 1016)->assignedDriverUserId, 4);
    // The driver already has 1010 and 1015 at places 1 and 2, so the new order gets 3.
    EXPECT_EQ(orderIn(map, 1016)->assignedSortIndex, 3) << "placed after the driver's other orders";
    EXPECT_EQ(orderIn(map, 1016)->assignedDriverName, QStringLiteral("Thomas Leroy"));

    // The places are the positions in this list, counted from 1: 1016 moves from 3 to 1 and the
    // other two each go down one.
    runTask(client->reorderDeliveryDriverOrders(4, {1016, 1010, 1015}));
    map = runTask(client->fetchDeliveryMapLive());
    EXPECT_EQ(orderIn(map, 1016)->assignedSortIndex, 1);
    EXPECT_EQ(orderIn(map, 1010)->assignedSortIndex, 2);
    EXPECT_EQ(orderIn(map, 1015)->assignedSortIndex, 3);

    // Driver id 0 takes the order away from its driver.
    runTask(client->assignDeliveryOrderDriver(1010, 0));
    map = runTask(client->fetchDeliveryMapLive());
    EXPECT_EQ(orderIn(map, 1010)->assignedDriverUserId, 0);
    EXPECT_TRUE(orderIn(map, 1010)->assignedDriverName.isEmpty());
    // One event for each accepted call: assign, reorder, unassign. The reorder touches three
    // orders but announces once.
    EXPECT_EQ(changes, 3);

    // Refusals: a driver of another establishment, an order that is not on the map, a stranger's id.
    EXPECT_EQ(apiFailureOf(client->assignDeliveryOrderDriver(1016, 23)).message, QStringLiteral("Livreur introuvable."));
    EXPECT_EQ(apiFailureOf(client->assignDeliveryOrderDriver(1001, 4)).message, QStringLiteral("Commande introuvable."));
    // Order 1016 is valid, but one foreign id in the list refuses the whole sequence.
    EXPECT_EQ(apiFailureOf(client->reorderDeliveryDriverOrders(4, {1016, 2002})).message, QStringLiteral("Commande introuvable."));
    // Still three: a refused call announces nothing.
    EXPECT_EQ(changes, 3);
    const json::value state = send("GET", QStringLiteral("/__sandbox/delivery")).json;
    EXPECT_EQ(arrayOf(member(arrayOf(member(state, "establishments"))[0], "assignments")).size(), 3u);
    // A reload of the fixtures brings their assignments back.
    ASSERT_TRUE(server.reloadFixtures());
    map = runTask(client->fetchDeliveryMapLive());
    // 1010 had been unassigned and 1016 assigned; both are back to their first state, so the
    // changes were held in memory and not written to the fixture files.
    EXPECT_EQ(orderIn(map, 1010)->assignedDriverUserId, 4);
    EXPECT_EQ(orderIn(map, 1016)->assignedDriverUserId, 0);
}

// Covers tiles, geocoding and directions, called with plain requests at the provider's own paths,
// outside the API prefix.
TEST_F(SandboxDelivery, MapProviderStandIns)
{
    const Answer tile = send("GET", QStringLiteral("/styles/v1/mapbox/streets-v12/tiles/256/14/8301/5636@2x?access_token=pk.t"));
    ASSERT_EQ(tile.status, 200);
    EXPECT_EQ(tile.contentType, QByteArray("image/png"));
    const QImage light = QImage::fromData(tile.body);
    // A 256 tile at "@2x" has twice the pixels on each side: 2 * 256 = 512.
    EXPECT_EQ(light.size(), QSize(512, 512));
    const QImage dark =
        QImage::fromData(send("GET", QStringLiteral("/styles/v1/mapbox/navigation-night-v1/tiles/256/14/8301/5636@2x?access_token=pk.t")).body);
    // Both tiles have the same zoom, column and row, so only the style can make the centre pixel
    // darker.
    EXPECT_LT(qGray(dark.pixel(256, 256)), qGray(light.pixel(256, 256))) << "the night style is dark";
    // Zoom 2 has 2^2 = 4 columns, numbered 0 to 3, so column 4 does not exist.
    EXPECT_EQ(send("GET", QStringLiteral("/styles/v1/mapbox/streets-v12/tiles/256/2/4/0@2x?access_token=pk.t")).status, 404);
    // The same tile as the first request, but without access_token.
    EXPECT_EQ(send("GET", QStringLiteral("/styles/v1/mapbox/streets-v12/tiles/256/14/8301/5636@2x")).status, 401);

    // The address is percent-encoded in the path and must be decoded before it is looked up: "5
    // rue Keller, 75011 Paris".
    const Answer found = send("GET", QStringLiteral("/geocoding/v5/mapbox.places/5%20rue%20Keller%2C%2075011%20Paris.json"
                                                   "?country=fr&limit=1&access_token=pk.t"));
    ASSERT_EQ(found.status, 200);
    const json::array center = arrayOf(member(arrayOf(member(found.json, "features"))[0], "center"));
    ASSERT_EQ(center.size(), 2u);
    // The centre is longitude first, then latitude, the reverse of the order sendDriverLocation
    // takes.
    EXPECT_DOUBLE_EQ(center[0].to_number<double>(), 2.37726);
    EXPECT_DOUBLE_EQ(center[1].to_number<double>(), 48.85468);
    // The encoded slash belongs to the place name and must not split the path. An unknown place is
    // a normal 200 with no features, not an error.
    const Answer missing = send("GET", QStringLiteral("/geocoding/v5/mapbox.places/nulle%20part%2F2.json?access_token=pk.t"));
    EXPECT_EQ(missing.status, 200);
    EXPECT_TRUE(arrayOf(member(missing.json, "features")).empty());

    const Answer road = send("GET", QStringLiteral("/directions/v5/mapbox/driving/2.35,48.85;2.0,48.9?geometries=geojson"
                                                  "&overview=full&steps=false&access_token=pk.t"));
    ASSERT_EQ(road.status, 200);
    const json::array coordinates =
        arrayOf(member(objectOf(member(arrayOf(member(road.json, "routes"))[0], "geometry")), "coordinates"));
    EXPECT_EQ(coordinates.size(), 2u);
    // One point alone makes no route.
    EXPECT_EQ(send("GET", QStringLiteral("/directions/v5/mapbox/driving/2.35,48.85?access_token=pk.t")).status, 422);
}

// Puts one fault at a time into a copy of the fixtures and expects the load to fail with a message
// that names the file and the entry.
TEST_F(SandboxDelivery, DeliveryFixturesAreChecked)
{
    // The copy is removed when the test ends, so the real fixtures are never edited.
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    const QDir source(SandboxServer::defaultDataDir());
    for (const QString &name : source.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), copy.filePath(name)));
    // QDir::Files leaves folders out of the listing above, so media is added as a link instead of
    // being copied.
    ASSERT_TRUE(QFile::link(source.filePath(QStringLiteral("media")), copy.filePath(QStringLiteral("media"))));
    // Replaces each occurrence of from in the copied delivery.json. The text must be there first:
    // otherwise a reformatted fixture would leave the file unchanged. A failed ASSERT leaves only
    // this lambda, and the test goes on after the call.
    const auto rewrite = [&](const QByteArray &from, const QByteArray &to) {
        QFile file(copy.filePath(QStringLiteral("delivery.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        ASSERT_TRUE(text.contains(from));
        text.replace(from, to);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // Driver 23 belongs to another establishment, as the refused assignment in the earlier test
    // shows.
    rewrite(R"("order_id": 1015, "driver_user_id": 4)", R"("order_id": 1015, "driver_user_id": 23)");
    // A second server loads the copy, so the one of the fixture keeps its data.
    SandboxServer other;
    QString error;
    EXPECT_FALSE(other.loadFixtures(copy.path(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("delivery.json: assignment 2"))) << error.toStdString();
    // The first fault is undone before the second is made, so the next load can fail only because
    // of the missing photo.
    rewrite(R"("order_id": 1015, "driver_user_id": 23)", R"("order_id": 1015, "driver_user_id": 4)");
    rewrite("avatars/thomas-leroy.png", "avatars/absent.png");
    EXPECT_FALSE(other.loadFixtures(copy.path(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("delivery.json: driver 1"))) << error.toStdString();
}

// Sends one position, reads it back from the sandbox's own route and from the live map, then
// checks that refused positions are not kept.
TEST_F(SandboxDelivery, DriverPositionsAreKeptAndShownOnTheMap)
{
    int changes = 0;
    // Counts events of all establishments, since none at all is expected.
    QObject::connect(&server.events(), &EventHub::published, [&](int, const QString &) { ++changes; });
    runTask(client->sendDriverLocation(1017, 48.861, 2.376, 9.5, 4.2, 180));
    const json::value reported = send("GET", QStringLiteral("/__sandbox/driver_locations?entreprise=1")).json;
    const json::array positions = arrayOf(member(reported, "positions"));
    ASSERT_EQ(positions.size(), 4u) << "after the three of the fixtures";
    // New positions are added at the end, so the last one is the one just sent.
    const json::value &last = positions.back();
    EXPECT_EQ(intOf(member(last, "order_id")), 1017);
    EXPECT_DOUBLE_EQ(doubleOf(member(last, "latitude")).value_or(0), 48.861);
    EXPECT_DOUBLE_EQ(doubleOf(member(last, "heading")).value_or(0), 180);
    EXPECT_EQ(textOf(member(last, "source")), QStringLiteral("mobile"));
    EXPECT_GT(intOf(member(last, "driver_user_id")).value_or(0), 0) << "the signed-in user";
    EXPECT_EQ(changes, 0) << "no order event for a position: the map reloads by itself";
    const P4VDeliveryMapResult map = runTask(client->fetchDeliveryMapLive());
    const P4VDeliveryMapOrder *oberkampf = orderIn(map, 1017);
    ASSERT_NE(oberkampf, nullptr);
    EXPECT_EQ(oberkampf->driverAgeSeconds, 0) << "the freshest position is this one";

    EXPECT_EQ(apiFailureOf(client->sendDriverLocation(2002, 48.8, 2.3, 5, 0, 0)).message, QStringLiteral("Commande introuvable."))
        << "another establishment's order";
    // Latitude ends at 90, so 91 is refused even for an order that is on the map.
    EXPECT_EQ(apiFailureOf(client->sendDriverLocation(1017, 91, 2.3, 5, 0, 0)).message, QStringLiteral("Position invalide."));
    EXPECT_EQ(arrayOf(member(send("GET", QStringLiteral("/__sandbox/driver_locations?entreprise=1")).json, "positions")).size(), 4u);
    // The body has no position either, yet the answer is 401: the session is checked before the
    // content.
    EXPECT_EQ(send("POST", QStringLiteral("/admin/mobile_api/driver_location.php"), {}, R"({"order_id":1017})").status, 401);
}
