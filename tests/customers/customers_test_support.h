/*
 * Gives the customers tests one fixture and one set of canned answers, with small readers for what
 * a request carried and what the screen says. CustomersTest points the API client and the places
 * service at the same server, so a test sets up routes, acts on a page, then inspects the recorded
 * requests. The secure storage, the environment variables and the notice are shared by the whole
 * process, so TearDown undoes them.
 */
#pragma once
// What the customers tests share: a client on the fake server, the places service pointed at
// the same fake server, and the answers of the customer and loyalty calls.

#include <memory>

#include <gtest/gtest.h>
#include <QUrlQuery>

#include "api/mobile_api_client.h"
#include "api/mobile_session.h"
#include "core/icons.h"
#include "core/notice.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

namespace p4v::test {

inline const QString kCustomers = QStringLiteral("/customers.php");
inline const QString kCustomerDetail = QStringLiteral("/customer_detail.php");
inline const QString kLoyalty = QStringLiteral("/loyalty.php");
inline const QString kAutocomplete = QStringLiteral("/maps/api/place/autocomplete/json");
inline const QString kPlaceDetails = QStringLiteral("/maps/api/place/details/json");

// Customer 7 has no name and has spent 200, above the max_spent of 120; customer 1 sits at half of
// it.
inline constexpr const char *kCustomersAnswer = R"({"ok":true,"max_spent":120,"customers":[
  {"id":1,"first_name":"Sophie","last_name":"Martin","orders":3,"spent":60,"points":60},
  {"id":7,"orders":1,"spent":200,"points":5}]})";

inline constexpr const char *kSophieAnswer = R"({"ok":true,"customer":{"id":1,"first_name":"Sophie",
  "last_name":"Martin","phone":"06 12","email":"s@example.test","adresse":"5 rue Keller","zip":"75011",
  "city":"Paris","pays":"France"},"points":40,"top_products":[{"name":"Burger","quantity":3}],
  "history":[{"points":0,"label":"Bienvenue"},{"points":-50,"label":""}]})";

// Reward 11 carries its article, reward 12 gives just an article_id.
inline constexpr const char *kLoyaltyAnswer = R"({"ok":true,"settings":{"points_per_euro":3},
  "articles":[{"id":4,"name":"Tiramisu","price":6.5},{"id":9,"name":"Coca","price":3}],
  "rewards":[{"id":11,"points_required":100,"article":{"id":4,"name":"Tiramisu","price":6.5}},
             {"id":12,"article_id":9,"points_required":50}]})";

class CustomersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        activateApplication();
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        // The storage keeps a pointer to a member of this fixture, so TearDown must reset it
        // before `store` is destroyed.
        P4VMobileSessionStorage::setSecureStorage(&store);
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->restoreToken(QStringLiteral("tok"));
        // The places service is the fake server too.
        qputenv("P4V_PLACES_BASE_URL", server.baseUrl().toString().toUtf8());
        qputenv("P4V_PLACES_API_KEY", "test-key");
    }
    void TearDown() override
    {
        p4vDismissNotice();
        P4VMobileSessionStorage::setSecureStorage(nullptr);
        qunsetenv("P4V_PLACES_BASE_URL");
        qunsetenv("P4V_PLACES_API_KEY");
    }

    FakeServer server;
    FakeSecureStorage store;
    std::shared_ptr<P4VMobileApiClient> client;
};

// A value of a form-encoded text ("+" is a space there).
inline QString formTextValue(QString encoded, const char *key)
{
    // QUrlQuery leaves "+" alone, so it is turned into %20 before decoding. A real plus arrives as
    // %2B and survives: "a+b%2Bc" reads "a b+c".
    encoded.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrlQuery(encoded).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

inline QString formValue(const RecordedRequest &request, const char *key)
{
    return formTextValue(QString::fromUtf8(request.body), key);
}

inline QString queryValue(const RecordedRequest &request, const char *key)
{
    // Taken still encoded, so escapes are decoded once; decoding here first would turn %2B into a
    // plus and then into a space.
    return formTextValue(request.query.toString(QUrl::FullyEncoded), key);
}

// The message of the notice on screen, empty when none shows.
inline QString noticeText()
{
    P4VNotice *notice = p4vCurrentNotice();
    return notice ? notice->message() : QString();
}

} // namespace p4v::test
