// The map provider's requests exactly as sent, the reading of its replies, and what a failure
// gives: never an error, never a request without a token.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "api/http_exchange.h"
#include "delivery/map_provider.h"
#include "delivery_test_support.h"

using namespace p4v::test;
namespace json = boost::json;

namespace {

// The base address is given with a trailing slash on purpose: the request targets checked below
// must still have a single slash after the host. TearDown clears the settings because they are
// kept outside the fixture and would reach other tests.
class MapProvider : public ::testing::Test {
protected:
    void SetUp() override { useMapProvider(server.baseUrl().toString() + QStringLiteral("/"), QStringLiteral("pk.test-token")); }
    void TearDown() override { forgetMapProvider(); }
    FakeServer server;
};

} // namespace

TEST(MapProviderText, UriComponentsAndCoordinates)
{
    // É becomes its two UTF-8 bytes, %C3%89. The slash must be encoded too, or "Cie/2" would split
    // into two path segments, while the apostrophe stays as it is.
    EXPECT_EQ(p4vEncodeUriComponent(QStringLiteral("12 rue de l'Église & Cie/2")),
              QStringLiteral("12%20rue%20de%20l'%C3%89glise%20%26%20Cie%2F2"));
    EXPECT_EQ(p4vEncodeUriComponent(QStringLiteral("a+b!*'()~._-")), QStringLiteral("a%2Bb!*'()~._-"));
    // The two encoders are not interchangeable: in a path a plus sign is a literal plus, so the
    // path encoder writes a blank as %20.
    EXPECT_EQ(p4vEncodeQueryComponent(QStringLiteral("a b")), QStringLiteral("a+b")) << "the form encoder is unchanged";
    struct Case {
        double value;
        const char *text;
    };
    // Whole numbers keep one decimal, so 180 gives "180.0", and tiny values are written out, so
    // 0.0000001 does not become 1e-07. The text goes straight into request paths, where its exact
    // form matters.
    for (const Case &c : {Case{2.0, "2.0"}, Case{48.8566, "48.8566"}, Case{2.0000001, "2.0000001"}, Case{-0.5, "-0.5"},
                          Case{0.0000001, "0.0000001"}, Case{180, "180.0"}, Case{48.85, "48.85"}})
        EXPECT_EQ(p4v::map::coordinateText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(MapProviderText, AddressesOfTheThreeServices)
{
    P4VMapProviderSettings settings{QStringLiteral("https://maps.example"), QStringLiteral("pk.abc")};
    // The z, x and y placeholders must come through unencoded, as they are filled in for each tile
    // later.
    EXPECT_EQ(settings.tileUrlTemplate(p4v::map::tileStyle(true)),
              QStringLiteral("https://maps.example/styles/v1/mapbox/navigation-night-v1/tiles/256/{z}/{x}/{y}@2x?access_token=pk.abc"));
    EXPECT_EQ(p4v::map::tileStyle(false), QStringLiteral("streets-v12"));
    // Points are held latitude first but the address wants longitude first, so {48.85, 2.35} is
    // written 2.35,48.85.
    EXPECT_EQ(settings.directionsUrl({{48.85, 2.35}, {48.9, 2.0}}),
              QStringLiteral("https://maps.example/directions/v5/mapbox/driving/2.35,48.85;2.0,48.9"
                             "?geometries=geojson&overview=full&steps=false&access_token=pk.abc"));
    settings.token.clear();
    EXPECT_TRUE(settings.tileUrlTemplate(QStringLiteral("streets-v12")).isEmpty()) << "no token, no tiles";
}

TEST(MapProviderText, SettingsComeFromTheEnvironmentThenThePreferences)
{
    forgetMapProvider();
    // Without a token the settings count as not configured, even though the base address already
    // has its default.
    EXPECT_FALSE(P4VMapProviderSettings::current().configured());
    EXPECT_EQ(P4VMapProviderSettings::current().baseUrl, QStringLiteral("https://api.mapbox.com"));
    // The blanks around the token and the slash after the address are both removed when the
    // settings are read.
    useMapProvider(QStringLiteral("http://127.0.0.1:9/"), QStringLiteral(" pk.pref "));
    EXPECT_EQ(P4VMapProviderSettings::current().token, QStringLiteral("pk.pref"));
    EXPECT_EQ(P4VMapProviderSettings::current().baseUrl, QStringLiteral("http://127.0.0.1:9"));
    // The preference is still set, so this shows the environment winning. The new value is seen at
    // once, which means settings are read on each call and must not be cached.
    qputenv("P4V_MAP_TOKEN", "pk.env");
    EXPECT_EQ(P4VMapProviderSettings::current().token, QStringLiteral("pk.env"));
    // The variable belongs to the whole process; left set, it would override the token of later
    // tests.
    qunsetenv("P4V_MAP_TOKEN");
    forgetMapProvider();
}

TEST(MapProviderText, ReadingReplies)
{
    struct Case {
        const char *reply;
        std::optional<P4VGeoPoint> point;
    };
    // The centre is given longitude first. Numbers sent as text with a decimal comma are read too,
    // and the first feature decides, so [1,1] is ignored. A coordinate of zero, or as close to it
    // as 0.0000009, counts as missing. Replies of the wrong shape give no point instead of
    // throwing.
    for (const Case &c : {Case{R"({"features":[{"center":[2.35,48.85]}]})", P4VGeoPoint{48.85, 2.35}},
                          Case{R"({"features":[{"center":["2,35","48,85"]},{"center":[1,1]}]})", P4VGeoPoint{48.85, 2.35}},
                          Case{R"({"features":[{"center":[2.35,0]}]})", std::nullopt},
                          Case{R"({"features":[{"center":[0.0000009,48.0]}]})", std::nullopt},
                          Case{R"({"features":[]})", std::nullopt}, Case{R"({"features":[{"center":[2.35]}]})", std::nullopt},
                          Case{R"({"features":[3]})", std::nullopt}, Case{R"({"features":{}})", std::nullopt},
                          Case{R"([1,2])", std::nullopt}})
        EXPECT_EQ(p4v::map::geocodingPoint(json::parse(c.reply)), c.point) << c.reply;

    // Unusable entries are skipped without losing the road: of the five, the text, the single
    // number and the one with longitude 0 drop out, which leaves two points.
    const auto road = p4v::map::routePoints(
        json::parse(R"({"routes":[{"geometry":{"coordinates":[[2.35,48.85],"x",[2.36],[0,48.0],[2.0,48.9]]}}]})"));
    ASSERT_TRUE(road);
    EXPECT_EQ(*road, (QList<P4VGeoPoint>{{48.85, 2.35}, {48.9, 2.0}}));
    // A road needs two usable points. The third reply has two entries, but [0,0] is dropped and
    // one is not enough.
    for (const char *reply : {R"({"routes":[]})", R"({"routes":[{"geometry":{"coordinates":[[2.35,48.85]]}}]})",
                              R"({"routes":[{"geometry":{"coordinates":[[2.35,48.85],[0,0]]}}]})", R"({"routes":[{"geometry":[]}]})",
                              R"({"code":"NoRoute"})"})
        EXPECT_FALSE(p4v::map::routePoints(json::parse(reply))) << reply;
}

TEST_F(MapProvider, GeocodingRequestIsSentExactlyAsGiven)
{
    // The server matches the decoded path, so this answer alone would not show how the address was
    // encoded. The raw target below does, and it also shows that the outer blanks were trimmed.
    server.onJson("GET", QStringLiteral("/geocoding/v5/mapbox.places/12 rue de l'Église & Cie/2.json"),
                  R"({"features":[{"center":[2.37,48.86]}]})");
    const auto point = runTask(p4v::map::geocodeAddress(QStringLiteral("  12 rue de l'Église & Cie/2 ")));
    ASSERT_TRUE(point);
    EXPECT_EQ(*point, (P4VGeoPoint{48.86, 2.37}));
    const RecordedRequest request = *server.lastRequest();
    EXPECT_EQ(request.rawTarget,
              QByteArray("/geocoding/v5/mapbox.places/12%20rue%20de%20l'%C3%89glise%20%26%20Cie%2F2.json"
                         "?country=fr&limit=1&access_token=pk.test-token"));
    EXPECT_EQ(request.header("accept"), QByteArray("application/json"));
}

TEST_F(MapProvider, FailuresGiveNoPointAndNoTokenSendsNothing)
{
    const QString path = QStringLiteral("/geocoding/v5/mapbox.places/rue.json");
    // The body holds a valid point, so getting none proves that the status is looked at before the
    // body.
    server.onJson("GET", path, R"({"features":[{"center":[2.37,48.86]}]})", 401);
    EXPECT_FALSE(runTask(p4v::map::geocodeAddress(QStringLiteral("rue"))));
    server.on("GET", path, [](const RecordedRequest &) { return FakeResponse::json("{\"features\":[{\"center\":[2.3,\xff\"\"]}]}"); });
    EXPECT_FALSE(runTask(p4v::map::geocodeAddress(QStringLiteral("rue")))) << "malformed UTF-8";
    server.on("GET", path, [](const RecordedRequest &) { return FakeResponse::text("not json"); });
    EXPECT_FALSE(runTask(p4v::map::geocodeAddress(QStringLiteral("rue"))));
    server.on("GET", path, [](const RecordedRequest &) {
        FakeResponse late = FakeResponse::json(R"({"features":[{"center":[2.37,48.86]}]})");
        // The head comes after 600 ms against a limit of 150 ms, so the valid reply arrives too
        // late to be used.
        late.delayHeadMs = 600;
        return late;
    });
    p4vMapProviderLimits().geocodingHead = std::chrono::milliseconds(150);
    EXPECT_FALSE(runTask(p4v::map::geocodeAddress(QStringLiteral("rue")))) << "no head in time";
    // The limits are shared by the whole process and are changed through a reference, so the
    // defaults must be put back for what follows.
    p4vMapProviderLimits() = P4VMapProviderLimits();
    // Counted before the three calls that must send nothing: a blank address, then a lookup and a
    // route without a token. An empty result alone would not tell them from a failed request.
    const int sent = int(server.requests().size());
    EXPECT_FALSE(runTask(p4v::map::geocodeAddress(QStringLiteral("   "))));
    forgetMapProvider();
    EXPECT_FALSE(runTask(p4v::map::geocodeAddress(QStringLiteral("rue"))));
    EXPECT_FALSE(runTask(p4v::map::drivingRoute({{48.0, 2.0}, {48.1, 2.1}})));
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(MapProvider, DirectionsFollowTheProvidersRoad)
{
    const QString path = QStringLiteral("/directions/v5/mapbox/driving/2.35,48.85;2.0,48.9");
    // The middle point was not in the request, so a result of three points shows that the
    // provider's road is returned and not a straight line between the ends.
    server.onJson("GET", path, R"({"routes":[{"geometry":{"coordinates":[[2.35,48.85],[2.2,48.87],[2.0,48.9]]}}]})");
    const auto road = runTask(p4v::map::drivingRoute({{48.85, 2.35}, {48.9, 2.0}}));
    ASSERT_TRUE(road);
    EXPECT_EQ(road->size(), 3);
    EXPECT_EQ(server.lastRequest()->rawTarget,
              QByteArray("/directions/v5/mapbox/driving/2.35,48.85;2.0,48.9?geometries=geojson&overview=full&steps=false"
                         "&access_token=pk.test-token"));
    EXPECT_FALSE(runTask(p4v::map::drivingRoute({{48.85, 2.35}}))) << "one point asks nothing";
    // Replaces the earlier answer on the same path, so the same call now gives no road.
    server.onJson("GET", path, R"({"message":"Not Authorized"})", 401);
    EXPECT_FALSE(runTask(p4v::map::drivingRoute({{48.85, 2.35}, {48.9, 2.0}})));
}
