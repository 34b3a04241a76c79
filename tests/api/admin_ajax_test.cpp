// The admin AJAX route with its single-flight web-session priming, and the hygiene second try.
#include <QTest>

#include "api_test_support.h"

using namespace p4v::test;

namespace {

const QString kPrime = QStringLiteral("/ticket_x_print_view.php");

// Starts each test with a priming page and an AJAX route that both succeed, and a client with
// token "tok" and establishment 12. Tests that need another answer register their own.
class AdminAjax : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.on("GET", kPrime, [](const RecordedRequest &) { return FakeResponse::text("<html>ok</html>"); });
        server.onJson("*", "/admin/ajax.php", R"({"ok":true,"rows":[1]})");
    }

    // Declared before the client, which is built from it and so is destroyed first.
    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok"), 12);
};

// The messages are compared in full, as the client gives them in French.
TEST_F(AdminAjax, ArgumentsCheckedBeforeAnyRequest)
{
    EXPECT_EQ(apiFailureOf(client->requestAdminAjax(QStringLiteral("  "), QStringLiteral("GET"))).message,
              QStringLiteral("Endpoint AJAX invalide."));
    EXPECT_EQ(apiFailureOf(client->requestAdminAjax(QStringLiteral("x.php"), QStringLiteral("PUT"))).message,
              QStringLiteral("Méthode AJAX invalide."));
    EXPECT_EQ(apiFailureOf(client->requestSharedHygieneAjax(QString(), {}, QStringLiteral("GET"), {})).message,
              QStringLiteral("Endpoint hygiène invalide."));
    EXPECT_EQ(apiFailureOf(client->requestSharedHygieneAjax(QStringLiteral("x.php"), {}, QStringLiteral("DELETE"), {}))
                  .message,
              QStringLiteral("Méthode hygiène invalide."));
    // Not even the priming page was fetched.
    EXPECT_TRUE(server.requests().isEmpty());
}

// Follows one padded POST into its exact query, form and headers, then looks at how the
// establishment gets into the query.
TEST_F(AdminAjax, QueryFormAndHeaders)
{
    // Endpoint, method and keys are trimmed, and pairs with a blank key are left out; the space
    // inside the value "a b" must survive.
    const auto reply = runTask(client->requestAdminAjax(
        QStringLiteral("  ajax_table_plan_get.php "), QStringLiteral(" post "),
        {{QStringLiteral(" zone "), QStringLiteral("a b")}, {QStringLiteral("   "), QStringLiteral("dropped")}},
        {{QStringLiteral("name"), QStringLiteral("T+1")}, {QStringLiteral(" "), QStringLiteral("dropped")}}));
    EXPECT_EQ(text(reply), R"({"ok":true,"rows":[1]})");
    // An absent request gives an empty one here, so the checks fail instead of reading out of
    // range.
    const auto request = server.requestsTo("/admin/ajax.php").value(0);
    EXPECT_EQ(request.method, "POST");
    // The space in "a b" becomes +, so the real plus of "T+1" in the form has to travel as %2B.
    EXPECT_EQ(request.rawTarget, "/admin/ajax.php?f=ajax_table_plan_get.php&zone=a+b&entreprise=12");
    EXPECT_EQ(request.body, "name=T%2B1"); // the establishment only in the query
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(request.header("authorization"), "Bearer tok");
    EXPECT_EQ(request.header("x-mobile-token"), "tok");
    // The hygiene route does send this header, as HygieneSecondTry checks.
    EXPECT_FALSE(request.headers.contains("x-p4v-client"));

    // An establishment given by the caller wins: 99 goes out and the client's own 12 is not added
    // beside it.
    runTask(client->adminAjaxGet(QStringLiteral("x.php"), {{QStringLiteral("entreprise"), QStringLiteral("99")}}));
    EXPECT_EQ(server.lastRequest()->rawTarget, "/admin/ajax.php?f=x.php&entreprise=99");
    EXPECT_TRUE(server.lastRequest()->body.isEmpty());

    // Zero stands for no establishment, so the parameter disappears from the query.
    client->setEntreprise(0);
    runTask(client->adminAjaxGet(QStringLiteral("x.php")));
    EXPECT_EQ(server.lastRequest()->rawTarget, "/admin/ajax.php?f=x.php");
}

// With a base address that has a path, the AJAX route is still taken from the server's root while
// the priming page stays under that path.
TEST_F(AdminAjax, RouteLiesAtTheOrigin)
{
    P4VMobileApiClient nested(server.baseUrl().toString() + QStringLiteral("/admin/mobile_api"));
    nested.restoreToken(QStringLiteral("tok"));
    server.on("GET", QStringLiteral("/admin/mobile_api") + kPrime,
              [](const RecordedRequest &) { return FakeResponse::text("page"); });
    runTask(nested.adminAjaxGet(QStringLiteral("x.php")));
    EXPECT_EQ(server.requestsTo("/admin/ajax.php").size(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/admin/mobile_api") + kPrime).size(), 1);
}

// An HTTP 200 whose body says "ok" is false still fails, keeping the 200 as its status code.
TEST_F(AdminAjax, OkFalseCarriesStatusButNoCode)
{
    server.onJson("GET", "/admin/ajax.php", R"({"ok":false,"message":"Refus","status":"denied"})");
    const auto error = apiFailureOf(client->adminAjaxGet(QStringLiteral("x.php")));
    EXPECT_EQ(error.message, QStringLiteral("Refus"));
    EXPECT_EQ(error.statusCode, 200);
    // The body's "status" of "denied" is not taken as the code on this route, unlike on the
    // hygiene route.
    EXPECT_TRUE(error.code.isEmpty());
    // A JSON array is no failure; the caller gets an empty object.
    server.onJson("GET", "/admin/ajax.php", R"([1,2])");
    EXPECT_TRUE(runTask(client->adminAjaxGet(QStringLiteral("x.php"))).empty());
}

TEST_F(AdminAjax, PrimingIsSharedByConcurrentCalls)
{
    // QCoro tasks start when called, so all three calls are under way before the first is waited
    // for. Awaiting each inside the loop would run them one after another and test no sharing.
    std::vector<QCoro::Task<boost::json::object>> calls;
    for (int i = 0; i < 3; ++i)
        calls.push_back(client->adminAjaxGet(QStringLiteral("x.php")));
    for (auto &call : calls)
        runTask(std::move(call));
    EXPECT_EQ(server.requestsTo(kPrime).size(), 1);
    EXPECT_EQ(server.requestsTo("/admin/ajax.php").size(), 3);
    const auto prime = server.requestsTo(kPrime).first();
    // The timestamp after _ts= varies, so the comparison stops before it.
    EXPECT_TRUE(prime.rawTarget.startsWith("/ticket_x_print_view.php?autoprint=0&dbt_service=04:00:00&_ts="));
    EXPECT_EQ(prime.header("authorization"), "Bearer tok");

    // A later call finds the session ready and goes straight to the AJAX route.
    runTask(client->adminAjaxGet(QStringLiteral("x.php")));
    EXPECT_EQ(server.requestsTo(kPrime).size(), 1);

    // A new establishment (or token) primes again.
    client->setEntreprise(13);
    runTask(client->adminAjaxGet(QStringLiteral("x.php")));
    client->restoreToken(QStringLiteral("tok2"));
    runTask(client->adminAjaxGet(QStringLiteral("x.php")));
    // One priming for the shared start, one after the establishment changed and one after the
    // token changed.
    EXPECT_EQ(server.requestsTo(kPrime).size(), 3);
}

// Priming is a best effort: its failure is not passed on to the callers, but it is not remembered
// as a success either.
TEST_F(AdminAjax, FailedPrimingLetsEveryCallerGoOnAndIsRetried)
{
    server.on("GET", kPrime, [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::text("down", 500);
        // The delay holds the first priming open long enough for the second call to join it.
        response.delayHeadMs = 100;
        return response;
    });
    auto first = client->adminAjaxGet(QStringLiteral("x.php"));
    auto second = client->adminAjaxGet(QStringLiteral("y.php"));
    EXPECT_EQ(text(runTask(std::move(first))), R"({"ok":true,"rows":[1]})");
    EXPECT_EQ(text(runTask(std::move(second))), R"({"ok":true,"rows":[1]})");
    EXPECT_EQ(server.requestsTo(kPrime).size(), 1);
    EXPECT_FALSE(client->adminWebSessionReady());
    // The session was left not ready, so this call primes again and brings the count to 2.
    runTask(client->adminAjaxGet(QStringLiteral("z.php")));
    EXPECT_EQ(server.requestsTo(kPrime).size(), 2);
}

// Runs one admin answer per row and checks whether the same endpoint is then asked of the hygiene
// route.
TEST_F(AdminAjax, HygieneSecondTry)
{
    server.onJson("*", "/shared_hygiene/ajax/haccp_list.php", R"({"ok":true,"items":[]})");
    // The status and body are what the admin route answers; retried tells whether a hygiene
    // request must follow. The "route message" row has status 200, so its message alone, padded
    // and in capitals, must trigger the second try.
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        bool retried;
    } cases[] = {
        {"404", 404, R"({"ok":false,"message":"Introuvable"})", true},
        {"502", 502, "", true},
        {"403 is not retried", 403, R"({"ok":false,"message":"Interdit"})", false},
        {"route message", 200, R"({"ok":false,"message":"  INVALID_AJAX_ROUTE "})", true},
        {"other message", 200, R"({"ok":false,"message":"Refus"})", false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Drops the previous row's requests, so the count of one hygiene request holds for this
        // row alone.
        server.clearRequests();
        // The handler refers to this row, so the call has to finish before the loop moves on; both
        // branches below run it to its end.
        server.on("*", "/admin/ajax.php", [&](const RecordedRequest &) { return FakeResponse::json(row.body, row.status); });
        auto call = client->requestAdminAjaxWithHygieneFallback(QStringLiteral("haccp_list.php"), QStringLiteral("GET"),
                                                                {{QStringLiteral("day"), QStringLiteral("2024-05-01")}});
        if (row.retried) {
            EXPECT_EQ(text(runTask(std::move(call))), R"({"ok":true,"items":[]})");
            const auto hygiene = server.requestsTo("/shared_hygiene/ajax/haccp_list.php");
            ASSERT_EQ(hygiene.size(), 1);
            EXPECT_EQ(hygiene.first().rawTarget, "/shared_hygiene/ajax/haccp_list.php?day=2024-05-01&entreprise=12");
            EXPECT_EQ(hygiene.first().header("x-p4v-client"), "desktop");
        } else {
            // Waits for the admin failure first, as the absence of a hygiene request proves
            // nothing while the call is still running.
            apiFailureOf(std::move(call));
            EXPECT_TRUE(server.requestsTo("/shared_hygiene/ajax/haccp_list.php").isEmpty());
        }
    }
}

// Both routes fail here, which shows the form each one received and whose error reaches the
// caller.
TEST_F(AdminAjax, HygienePostCarriesTheEstablishmentInItsForm)
{
    server.onJson("*", "/admin/ajax.php", R"({"ok":false,"message":"ajax_not_found"})", 404);
    server.onJson("POST", "/shared_hygiene/ajax/save.php", R"({"ok":false,"message":"Non","status":"invalid"})");
    const auto error = apiFailureOf(client->requestAdminAjaxWithHygieneFallback(
        QStringLiteral("save.php"), QStringLiteral("POST"), {}, {{QStringLiteral("temp"), QStringLiteral("3.5")}}));
    EXPECT_EQ(error.code, QStringLiteral("invalid")); // the hygiene failure, not the admin one
    const auto admin = server.requestsTo("/admin/ajax.php").value(0);
    // The admin form goes without the establishment; on the hygiene route it stands in both query
    // and form.
    EXPECT_EQ(admin.body, "temp=3.5");
    const auto hygiene = server.requestsTo("/shared_hygiene/ajax/save.php").value(0);
    EXPECT_EQ(hygiene.rawTarget, "/shared_hygiene/ajax/save.php?entreprise=12");
    EXPECT_EQ(hygiene.body, "temp=3.5&entreprise=12");
}

// Either the status or the message is enough: a 401 saying "ajax_not_found" is retryable, and so
// is an error without a status whose trimmed text names HTTP 404. A 403 or a failed connection
// with an ordinary message is not.
TEST(AdminAjaxRules, Retryable)
{
    struct Case {
        std::optional<int> status;
        const char *message;
        bool retryable;
    } cases[] = {
        {404, "x", true}, {500, "x", true}, {502, "x", true}, {503, "x", true}, {403, "x", false},
        {std::nullopt, " Erreur API HTTP 404 ", true}, {200, "Internal_Error", true}, {401, "ajax_not_found", true},
        {std::nullopt, "Connexion API impossible.", false},
    };
    for (const auto &row : cases)
        EXPECT_EQ(P4VMobileApiClient::isRetryableAdminAjaxError(
                      P4VApiException(QString::fromUtf8(row.message), row.status)),
                  row.retryable)
            << row.message;
}

} // namespace
