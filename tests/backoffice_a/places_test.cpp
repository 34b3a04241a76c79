// Places search: settings, request shapes and the reading of the service's answers.
#include <QSettings>

#include "api/api_test_support.h"
#include "api/places.h"

using namespace p4v::test;
namespace json = boost::json;

namespace {

// Every test gets a fresh fake server with a client bound to it, while the stored places settings
// point the lookups at that same server. A request the client builds is therefore both answered
// and recorded locally. QSettings and the environment outlive the fixture, so they are reset by
// hand around each test.
class Places : public ::testing::Test {
protected:
    void SetUp() override
    {
        // P4VPlacesSettings also reads the key from the environment, as NoKeyNoRequest shows. A
        // value left in the shell would defeat the test that needs an absent key.
        qunsetenv("P4V_PLACES_API_KEY");
        qunsetenv("P4V_PLACES_BASE_URL");
        QSettings settings;
        settings.setValue(QStringLiteral("p4v_places_api_key"), QStringLiteral("k-1"));
        // The added slash makes the exact target comparisons below also prove that joining base
        // and path gives a single slash.
        settings.setValue(QStringLiteral("p4v_places_base_url"), server.baseUrl().toString() + QStringLiteral("/"));
    }
    void TearDown() override
    {
        QSettings settings;
        settings.remove(QStringLiteral("p4v_places_api_key"));
        settings.remove(QStringLiteral("p4v_places_base_url"));
    }

    FakeServer server;
    // Declared after server because its initializer uses it; members are built in order and
    // destroyed in reverse, so the client goes away first.
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok"), 7);
};

TEST_F(Places, SuggestionRequestAndLimits)
{
    // Five entries, three usable: the first has no place_id and the second is not an object.
    server.onJson("GET", "/maps/api/place/autocomplete/json", R"({"status":"OK","predictions":[
        {"description":"1 Rue A, Paris"}, 5,
        {"place_id":"p1","description":"1 Rue A, Paris","structured_formatting":{"main_text":"1 Rue A","secondary_text":"Paris"}},
        {"place_id":"p2","description":"2 Rue B","structured_formatting":"x"},
        {"place_id":"p3","description":"3 Rue C"}]})");
    // The minimum length applies after trimming: " ab " leaves two characters and is answered
    // locally, while " 1 r " below leaves three and is sent.
    EXPECT_TRUE(runTask(client->googleAddressSuggestions(5, QStringLiteral(" ab "))).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());

    // A limit of 0 is raised to one result rather than giving an empty list.
    const auto one = runTask(client->googleAddressSuggestions(0, QStringLiteral(" 1 r ")));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0], (P4VGooglePlaceSuggestion{QStringLiteral("p1"), QStringLiteral("1 Rue A, Paris"),
                                                QStringLiteral("1 Rue A"), QStringLiteral("Paris")}));
    const auto request = server.lastRequest().value();
    // Comparing the raw target fixes parameter order and encoding too: the inner space becomes +,
    // the colon %3A.
    EXPECT_EQ(request.rawTarget,
              "/maps/api/place/autocomplete/json?key=k-1&input=1+r&language=fr&types=address&components=country%3Afr");
    // The client holds the token "tok", which must not be sent to an outside service.
    EXPECT_FALSE(request.headers.contains("authorization"));
    EXPECT_FALSE(request.headers.contains("x-mobile-token"));

    const auto all = runTask(client->googleAddressSuggestions(25, QStringLiteral("rue")));
    ASSERT_EQ(all.size(), 3);
    // p2 has a string where the formatting object belongs, so the full description becomes the
    // main text and the secondary text stays empty.
    EXPECT_EQ(all[1].mainText, QStringLiteral("2 Rue B"));
    EXPECT_TRUE(all[1].secondaryText.isEmpty());
}

TEST_F(Places, ServiceAnswers)
{
    // ZERO_RESULTS is an ordinary empty answer, even under HTTP 404: the status in the body
    // outranks the HTTP code here.
    server.onJson("GET", "/maps/api/place/autocomplete/json", R"({"status":"ZERO_RESULTS"})", 404);
    EXPECT_TRUE(runTask(client->googleAddressSuggestions(5, QStringLiteral("rue"))).isEmpty());
    // The service's own message is used trimmed when present, otherwise the general sentence. HTTP
    // 500 fails although its body says OK, and an empty body fails although its code is 200.
    struct Case { int status; QByteArray body; QString message; } cases[] = {
        {200, R"({"status":"REQUEST_DENIED","error_message":" The key is invalid "})", QStringLiteral("The key is invalid")},
        {200, R"({"status":"OVER_QUERY_LIMIT"})", QStringLiteral("Recherche Google indisponible.")},
        {500, R"({"status":"OK","predictions":[]})", QStringLiteral("Recherche Google indisponible.")},
        {200, "", QStringLiteral("Recherche Google indisponible.")},
    };
    for (const auto &c : cases) {
        server.onJson("GET", "/maps/api/place/autocomplete/json", c.body, c.status);
        const auto error = apiFailureOf(client->googleAddressSuggestions(5, QStringLiteral("rue")));
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.statusCode, c.status);
        EXPECT_TRUE(error.code.isEmpty());
    }
    server.onJson("GET", "/maps/api/place/autocomplete/json", "not json");
    // Written out because apiFailureOf expects a P4VApiException, the very type that must not
    // appear here. Handlers are tried in order, so the specific one stands before the general one.
    try {
        runTask(client->googleAddressSuggestions(5, QStringLiteral("rue")));
        ADD_FAILURE() << "no failure";
    } catch (const P4VApiException &) {
        ADD_FAILURE() << "a body that is not JSON is not a service refusal";
    } catch (const std::exception &) {
    }
}

TEST_F(Places, DetailsRequestAndAddress)
{
    EXPECT_FALSE(runTask(client->googleAddressDetails(QStringLiteral("  "))).has_value());
    EXPECT_TRUE(server.requests().isEmpty());

    // Number and route are trimmed and joined, so formatted_address is not needed. Paris is kept
    // over Lille, X is ignored because its types is a bare string, and the missing country becomes
    // France.
    server.onJson("GET", "/maps/api/place/details/json", R"({"status":"OK","result":{"formatted_address":" 5 Av X, Lyon ",
        "address_components":[
          {"long_name":"12","types":["street_number"]}, 7,
          {"long_name":" Rue de la Paix ","types":["route"]},
          {"long_name":"75002","types":["postal_code"]},
          {"long_name":"Lille","types":["political","locality"]},
          {"long_name":"Paris","types":["locality"]},
          {"long_name":"X","types":"locality"}]}})");
    const auto address = runTask(client->googleAddressDetails(QStringLiteral(" pid ")));
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(*address, (P4VPlaceAddress{QStringLiteral("12 Rue de la Paix"), QStringLiteral("75002"),
                                         QStringLiteral("Paris"), QStringLiteral("France")}));
    EXPECT_EQ(server.lastRequest()->rawTarget,
              "/maps/api/place/details/json?key=k-1&place_id=pid&language=fr&fields=address_component%2Cformatted_address");

    // With neither number nor route, the trimmed formatted_address serves as the street line.
    server.onJson("GET", "/maps/api/place/details/json", R"({"status":"OK","result":{"formatted_address":" 5 Av X, Lyon ",
        "address_components":[{"long_name":"Belgique","types":["country","political"]}]}})");
    const auto fallback = runTask(client->googleAddressDetails(QStringLiteral("pid")));
    EXPECT_EQ(fallback->address, QStringLiteral("5 Av X, Lyon"));
    EXPECT_EQ(fallback->country, QStringLiteral("Belgique"));

    // Unlike for suggestions, ZERO_RESULTS is a failure here, since a chosen place is expected to
    // exist.
    server.onJson("GET", "/maps/api/place/details/json", R"({"status":"ZERO_RESULTS"})");
    EXPECT_EQ(apiFailureOf(client->googleAddressDetails(QStringLiteral("pid"))).message,
              QStringLiteral("Adresse Google indisponible."));
}

TEST_F(Places, NoKeyNoRequest)
{
    // Only the key goes; the base URL still leads to the server, so an empty request list proves
    // the key is checked before sending.
    QSettings().remove(QStringLiteral("p4v_places_api_key"));
    EXPECT_EQ(apiFailureOf(client->googleAddressSuggestions(5, QStringLiteral("rue de"))).message,
              QStringLiteral("Recherche Google indisponible."));
    EXPECT_EQ(apiFailureOf(client->googleAddressDetails(QStringLiteral("pid"))).message,
              QStringLiteral("Adresse Google indisponible."));
    EXPECT_TRUE(server.requests().isEmpty());
    // Set after the refused calls, which would otherwise find a key.
    qputenv("P4V_PLACES_API_KEY", "env-key");
    EXPECT_EQ(P4VPlacesSettings::current().apiKey, QStringLiteral("env-key"));
    qunsetenv("P4V_PLACES_API_KEY");
}

} // namespace
