// The session record, its storage (secure store plus preferences), resume, the session setters
// and the session, account and establishment endpoints.
#include <QFile>
#include <QSettings>

#include "api_test_support.h"
#include "support/fake_plugins.h"

using namespace p4v::test;

namespace {

// Both names come from the storage class itself, so the tests look in the fake store and in
// QSettings under exactly the keys that the storage code uses.
const QString kSessionKey = QString::fromLatin1(P4VMobileSessionStorage::kSessionKey);
const QString kBaseKey = QString::fromLatin1(P4VMobileSessionStorage::kBaseUrlKey);

// Records close() calls and does nothing else, so a test can tell a relay that was closed and
// dropped from one that was left alone.
class CountingRelay : public P4VPrintRelay {
public:
    void close() override { ++closes; }
    int closes = 0;
};

// Several values have an awkward type on purpose: a padded token, an id as text, a role as a
// number, a flag as "1" and an expiry in the past. The storage, login, switch and registration
// tests reuse this reply and rely on its token "t-1" and entreprise 12.
const char *kAuthReply = R"({"token":" t-1 ","expires_at":"2020-01-01 00:00:00","secondary_establishment":"1",
  "user":{"id":"5","entreprise":12,"email":"a@b.fr","prenom":"Ana","nom":"Lee","role":1,
          "company_name":"Chez Ana","permissions":{"page_orders":false}}})";

TEST(MobileSession, FromAuthPayload)
{
    const auto session = P4VMobileApiClient::sessionFromAuthPayload(parseJson(kAuthReply));
    // The token is trimmed here, so " t-1 " becomes "t-1". Without that, the Bearer header checked
    // further down would carry the spaces.
    EXPECT_EQ(session.token, QStringLiteral("t-1"));
    EXPECT_EQ(session.userId, 5);
    EXPECT_EQ(session.entreprise, 12);
    EXPECT_EQ(session.firstName, QStringLiteral("Ana"));
    EXPECT_EQ(session.role, QStringLiteral("1"));
    // The expiry is carried over as plain text. A past date is no reason to reject the payload.
    EXPECT_EQ(session.expiresAt, QStringLiteral("2020-01-01 00:00:00"));
    EXPECT_TRUE(session.secondaryEstablishment);
    EXPECT_FALSE(session.can(QStringLiteral("page_orders")));

    // A top-level permissions value that is not an object still wins over the user's.
    auto withList = parseJson(kAuthReply);
    withList.as_object()["permissions"] = boost::json::array();
    // Falling back to the user's object would leave page_orders in the map, so an empty map shows
    // that the top-level value was taken.
    EXPECT_TRUE(P4VMobileApiClient::sessionFromAuthPayload(withList).permissions.isEmpty());

    try {
        // The entreprise is valid, which leaves the blank token as the only reason to throw.
        P4VMobileApiClient::sessionFromAuthPayload(parseJson(R"({"token":"  ","user":{"entreprise":1}})"));
        // Reached only when nothing was thrown. Without it a missing exception would let the test
        // pass unnoticed.
        ADD_FAILURE();
    } catch (const P4VApiException &error) {
        EXPECT_EQ(error.message, QStringLiteral("Token API manquant."));
    }
}

TEST(MobileSession, PermissionsAndCopy)
{
    const auto session = P4VMobileSession::fromJson(parseJson(R"({"token":"t","entreprise":1,"permissions":
        {"a":"0","b":"false","c":"no","d":0,"e":"1","f":" TRUE ","g":"yes","h":-3,"i":null,"j":"peut-être"}})")
                                                        .as_object());
    // The values that deny: the texts "0", "false" and "no", and the number 0.
    for (const char *key : {"a", "b", "c", "d"})
        EXPECT_FALSE(session.can(QString::fromLatin1(key))) << key;
    // Everything else allows, including null, a negative number and text that is not recognised; "
    // TRUE " is accepted despite its spaces and capitals. The last key is blank rather than
    // unknown.
    for (const char *key : {"e", "f", "g", "h", "i", "j", "   "})
        EXPECT_TRUE(session.can(QString::fromLatin1(key))) << key;
    // For a key that is not in the map the second argument decides, and it defaults to true. A
    // page the server does not mention therefore stays open unless the caller asks for the
    // opposite.
    EXPECT_TRUE(session.can(QStringLiteral("page_absent")));
    EXPECT_FALSE(session.can(QStringLiteral("page_absent"), false));
    // A blank key means no permission is required, so it is allowed even when the caller passes
    // false as the default.
    EXPECT_TRUE(session.can(QStringLiteral("  "), false));

    const auto copy = session.copyWith(true);
    EXPECT_TRUE(copy.secondaryEstablishment);
    EXPECT_EQ(copy.permissions, session.permissions);
    // Called without an argument, copyWith keeps the current flag instead of resetting it.
    EXPECT_EQ(session.copyWith().secondaryEstablishment, session.secondaryEstablishment);
}

TEST(MobileSession, StoredJsonShape)
{
    auto session = P4VMobileApiClient::sessionFromAuthPayload(parseJson(kAuthReply));
    // The comparison is on the exact text, so key names, key order and value types are all fixed:
    // user_id is a number, role is text, and an absent avatar is written as an empty string. The
    // nested user object of the reply becomes flat here.
    EXPECT_EQ(text(session.toJson()),
              R"({"token":"t-1","user_id":5,"entreprise":12,"email":"a@b.fr","first_name":"Ana","last_name":"Lee",)"
              R"("avatar_url":"","role":"1","expires_at":"2020-01-01 00:00:00","company_name":"Chez Ana",)"
              R"("company_logo_url":"","secondary_establishment":true,"permissions":{"page_orders":false}})");
    // Reading back what was written must give an equal session, otherwise a stored session would
    // change at each start.
    EXPECT_EQ(P4VMobileSession::fromJson(session.toJson()), session);
}

class SessionStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSettings outlives a test and even a run, so both keys are removed first. A leftover
        // session would otherwise be taken for a legacy copy by load().
        QSettings settings;
        settings.remove(kSessionKey);
        settings.remove(kBaseKey);
        // The storage class keeps this pointer statically and the fixture owns the object it
        // points to.
        P4VMobileSessionStorage::setSecureStorage(&store);
    }
    // Runs before the fixture's members are destroyed, so the static pointer never outlives the
    // fake store.
    void TearDown() override { P4VMobileSessionStorage::setSecureStorage(nullptr); }

    P4VMobileSession session() const
    {
        return P4VMobileApiClient::sessionFromAuthPayload(parseJson(kAuthReply));
    }

    FakeSecureStorage store;
};

TEST_F(SessionStorage, SaveLoadClear)
{
    runTask(P4VMobileSessionStorage::save(QStringLiteral("https://h.test/admin/mobile_api"), session()));
    // The record is split in two: the session goes to the secure store, the base URL to the
    // preferences. clear() has to empty both.
    EXPECT_TRUE(store.values.contains(kSessionKey));
    EXPECT_FALSE(QSettings().contains(kSessionKey)); // the token never goes to the preferences
    const auto loaded = runTask(P4VMobileSessionStorage::load());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->session, session());
    EXPECT_EQ(loaded->baseUrl, QStringLiteral("https://h.test/admin/mobile_api"));

    runTask(P4VMobileSessionStorage::clear());
    EXPECT_FALSE(store.values.contains(kSessionKey));
    EXPECT_FALSE(QSettings().contains(kBaseKey));
    EXPECT_FALSE(runTask(P4VMobileSessionStorage::load()).has_value());
}

TEST_F(SessionStorage, UnusableStoredValues)
{
    // One value for each way to be unusable: blank text, JSON that is not an object, text that
    // does not parse, a blank token, and an entreprise of zero or below. Each must give no session
    // rather than an exception.
    const QString values[] = {
        QStringLiteral("   "), QStringLiteral("[1,2]"), QStringLiteral("not json"),
        QStringLiteral(R"({"token":"  ","entreprise":3})"), QStringLiteral(R"({"token":"t","entreprise":0})"),
        QStringLiteral(R"({"token":"t","entreprise":-2})"),
    };
    for (const QString &value : values) {
        // Written straight into the fake store, because save() takes a session object and could
        // not produce such text.
        store.values[kSessionKey] = value;
        EXPECT_FALSE(runTask(P4VMobileSessionStorage::load()).has_value()) << value.toStdString();
    }
    // An old session and no stored base URL: offered anyway, on the default base.
    store.values[kSessionKey] = QStringLiteral(R"({"token":"t","entreprise":4,"expires_at":"2001-01-01 00:00:00"})");
    const auto loaded = runTask(P4VMobileSessionStorage::load());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->baseUrl, P4VMobileApiClient::defaultBaseUrl());
    // The stored JSON has no permissions at all, and an absent permission allows.
    EXPECT_TRUE(loaded->session.can(QStringLiteral("page_orders")));
}

TEST_F(SessionStorage, LegacyPreferenceMovesOnce)
{
    const std::string json = boost::json::serialize(session().toJson());
    QSettings().setValue(kSessionKey, QString::fromStdString(json));
    const auto loaded = runTask(P4VMobileSessionStorage::load());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->session, session());
    // The text is moved unchanged: what the preferences held is what the secure store now holds.
    EXPECT_EQ(store.values.value(kSessionKey), QString::fromStdString(json));
    EXPECT_FALSE(QSettings().contains(kSessionKey));
    EXPECT_EQ(store.writeCount, 1);
    runTask(P4VMobileSessionStorage::load());
    // The second load finds the session in the secure store and has nothing left to move, so the
    // count stays at 1.
    EXPECT_EQ(store.writeCount, 1);
}

TEST_F(SessionStorage, WithoutKeyringTheSessionIsAbsent)
{
    store.setAvailable(false);
    // A failed save is reported to the caller by an exception. It must not fall back to writing
    // the session into the preferences.
    EXPECT_THROW(runTask(P4VMobileSessionStorage::save(QStringLiteral("https://h.test"), session())),
                 p4v::engine::SecureStorageUnavailable);
    EXPECT_FALSE(QSettings().contains(kSessionKey));

    // A legacy copy that cannot move is not used, nor kept in the clear: the user signs in again.
    QSettings().setValue(kSessionKey, QString::fromStdString(boost::json::serialize(session().toJson())));
    EXPECT_FALSE(runTask(P4VMobileSessionStorage::load()).has_value());
    EXPECT_FALSE(QSettings().contains(kSessionKey));
    {
        // Looks at the settings file itself, since contains() asks the QSettings object and not
        // the bytes on disk. The token "t-1" must be gone from there too.
        QFile stored(QSettings().fileName());
        stored.open(QIODevice::ReadOnly);
        EXPECT_FALSE(stored.readAll().contains("t-1"));
    }
    store.setAvailable(true);
    // The store works again, yet there is nothing to find: the earlier attempt wrote nothing to it
    // and the legacy copy was removed.
    EXPECT_FALSE(runTask(P4VMobileSessionStorage::load()).has_value());

    // No secure store installed at all: the same.
    P4VMobileSessionStorage::setSecureStorage(nullptr);
    QSettings().setValue(kSessionKey, QString::fromStdString(boost::json::serialize(session().toJson())));
    EXPECT_FALSE(runTask(P4VMobileSessionStorage::load()).has_value());
    EXPECT_FALSE(QSettings().contains(kSessionKey));
}

// Adds a local server to the storage fixture, since resume() touches the network, the stored
// session and the client. The inherited SetUp still clears the preferences and installs the fake
// store.
class SessionResume : public SessionStorage {
protected:
    FakeServer server;
};

TEST_F(SessionResume, RefusalVersusOtherFailures)
{
    // Only status 401 together with the code "unauthorized" ends the session. The second and third
    // rows each carry one half of that pair and must keep it, so a server fault or another refusal
    // does not sign the user out.
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        bool keepsSession;
    } cases[] = {
        {"401 unauthorized", 401, R"({"ok":false,"message":"Expirée","status":"unauthorized"})", false},
        {"401 other code", 401, R"({"ok":false,"message":"Expirée","status":"expired"})", true},
        {"403", 403, R"({"ok":false,"status":"unauthorized"})", true},
        {"500", 500, "oops", true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Saved again for each row, because the refusal in the first row wipes the stored session.
        runTask(P4VMobileSessionStorage::save(server.baseUrl().toString(), session()));
        const auto cached = runTask(P4VMobileSessionStorage::load()).value();
        server.on("GET", "/session.php", [&](const RecordedRequest &) { return FakeResponse::json(row.body, row.status); });
        P4VMobileApiClient client(cached.baseUrl);
        const auto resumed = runTask(P4VMobileSessionStorage::resume(cached, &client));
        // The client was built without a token, so this header shows that resume() gave it the
        // cached one before asking the server.
        EXPECT_EQ(server.lastRequest()->header("authorization"), "Bearer t-1");
        if (row.keepsSession) {
            ASSERT_TRUE(resumed.has_value());
            // The cached session is returned as it was, and the client keeps its token so that
            // work can go on.
            EXPECT_EQ(*resumed, cached.session);
            EXPECT_TRUE(client.hasToken());
            EXPECT_TRUE(store.values.contains(kSessionKey));
        } else {
            EXPECT_FALSE(resumed.has_value());
            EXPECT_FALSE(client.hasToken());
            // A refusal resets the entreprise as well as the token, so the client does not stay
            // tied to the old establishment.
            EXPECT_EQ(client.entreprise(), 0);
            EXPECT_FALSE(store.values.contains(kSessionKey));
        }
    }
}

TEST_F(SessionResume, FreshSessionIsSavedAndAdopted)
{
    runTask(P4VMobileSessionStorage::save(server.baseUrl().toString(), session()));
    const auto cached = runTask(P4VMobileSessionStorage::load()).value();
    server.onJson("GET", "/session.php", R"({"token":"t-2","user":{"id":5,"entreprise":12,"prenom":"Anaïs"}})");
    P4VMobileApiClient client(cached.baseUrl);
    const auto resumed = runTask(P4VMobileSessionStorage::resume(cached, &client));
    ASSERT_TRUE(resumed.has_value());
    EXPECT_EQ(resumed->firstName, QStringLiteral("Anaïs"));
    // Loaded again from storage rather than read from the result, which shows that "t-2" replaced
    // "t-1" there too.
    EXPECT_EQ(runTask(P4VMobileSessionStorage::load())->session.token, QStringLiteral("t-2"));
    EXPECT_EQ(client.entreprise(), 12);
}

// Starts each test signed in with token "tok" on entreprise 12. The server is declared before the
// client because the client's initialiser uses it, and members are built in declaration order.
class SessionSetters : public ::testing::Test {
protected:
    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok"), 12);
    std::shared_ptr<CountingRelay> relay = std::make_shared<CountingRelay>();
};

TEST_F(SessionSetters, EstablishmentAndToken)
{
    client->setPrintRelay(relay);
    // Setting the value it already has changes nothing, so the relay stays attached and open.
    client->setEntreprise(12);
    EXPECT_EQ(relay->closes, 0);
    EXPECT_EQ(client->printRelay(), relay);
    // A negative number is stored as 0. That differs from 12, so the relay is closed and detached,
    // as it belongs to the establishment being left.
    client->setEntreprise(-5);
    EXPECT_EQ(client->entreprise(), 0);
    EXPECT_EQ(relay->closes, 1);
    EXPECT_EQ(client->printRelay(), nullptr);

    client->setPrintRelay(relay);
    client->restoreToken(QStringLiteral("  new  "));
    EXPECT_EQ(relay->closes, 1); // a token restore leaves the relay alone
    // Clearing the token drops the relay too, unlike restoring one.
    client->clearToken();
    EXPECT_EQ(relay->closes, 2);
    EXPECT_EQ(client->printRelay(), nullptr);
    EXPECT_FALSE(client->hasToken());

    // A blank token counts as no token, so the request fails with the session error.
    client->restoreToken(QStringLiteral("   "));
    EXPECT_EQ(apiFailureOf(client->request("GET", "/x.php")).message, QStringLiteral("Session API absente."));
}

TEST_F(SessionSetters, RefreshOnAnotherEstablishmentGoesThroughTheSetter)
{
    // The token stays the same and only the entreprise moves from 12 to 15, which is enough to
    // close and detach the relay.
    server.onJson("GET", "/session.php", R"({"token":"tok","user":{"entreprise":15}})");
    client->setPrintRelay(relay);
    runTask(client->refreshSession());
    EXPECT_EQ(client->entreprise(), 15);
    EXPECT_EQ(relay->closes, 1);
    EXPECT_EQ(client->printRelay(), nullptr);

    client->setPrintRelay(relay);
    runTask(client->refreshSession()); // same establishment: nothing closes
    EXPECT_EQ(relay->closes, 1);
}

TEST_F(SessionSetters, LoginAdoptsTheSessionWithoutTouchingTheRelay)
{
    server.onJson("POST", "/login.php", kAuthReply);
    auto fresh = clientOn(server);
    fresh->setPrintRelay(relay);
    const auto session = runTask(fresh->login(QStringLiteral("a@b.fr"), QStringLiteral("pw")));
    EXPECT_EQ(session.token, QStringLiteral("t-1"));
    EXPECT_EQ(fresh->entreprise(), 12);
    // Login adopts the token and the entreprise from the reply but leaves the relay open, whereas
    // a refresh that changes establishment closes it.
    EXPECT_EQ(relay->closes, 0);
    const auto request = server.lastRequest().value();
    // There is no session yet at login, so the request must carry no Bearer header. The next
    // request carries the token from the reply.
    EXPECT_FALSE(request.headers.contains("authorization"));
    EXPECT_EQ(request.body, R"({"email":"a@b.fr","password":"pw"})");
    server.onJson("GET", "/x.php", "{}");
    runTask(fresh->request("GET", "/x.php"));
    EXPECT_EQ(server.lastRequest()->header("authorization"), "Bearer t-1");
}

TEST_F(SessionSetters, UnlockCode)
{
    // Too short, too long, a letter, then six Arabic-Indic digits. The last one matters because
    // QChar::isDigit accepts such characters, while the code must be made of 0 to 9.
    for (const QString bad : {QStringLiteral("12345"), QStringLiteral("1234567"), QStringLiteral("12a456"),
                              QStringLiteral("١٢٣٤٥٦")})
        EXPECT_EQ(apiFailureOf(client->verifyUnlockCode(bad)).message, QStringLiteral("Code invalide (6 chiffres)."));
    // Bad codes are refused before anything is sent.
    EXPECT_TRUE(server.requests().isEmpty());

    server.onJson("POST", "/unlock.php", R"({"ok":true})");
    // The padded code is trimmed to six digits before the check. A reply without "switched" means
    // the code was accepted but the session is unchanged, hence no value.
    EXPECT_FALSE(runTask(client->verifyUnlockCode(QStringLiteral(" 123456 "))).has_value());
    EXPECT_EQ(server.lastRequest()->body, R"({"code":"123456"})");

    // A switch needs both a positive entreprise and a token. This reply lacks the first and the
    // next one lacks the second, each with its own message.
    server.onJson("POST", "/unlock.php", R"({"switched":"1","token":"u2","user":{"entreprise":0}})");
    EXPECT_EQ(apiFailureOf(client->verifyUnlockCode(QStringLiteral("123456"))).message,
              QStringLiteral("Entreprise de session invalide."));
    server.onJson("POST", "/unlock.php", R"({"switched":true,"user":{"entreprise":3}})");
    EXPECT_EQ(apiFailureOf(client->verifyUnlockCode(QStringLiteral("123456"))).message,
              QStringLiteral("Token de session manquant."));
    // Both replies announced a switch, but neither was adopted: the entreprise is still 12 and not
    // 0 or 3.
    EXPECT_EQ(client->entreprise(), 12);

    server.onJson("POST", "/unlock.php", R"({"switched":"1","token":"u2","user":{"id":9,"entreprise":12}})");
    const auto switched = runTask(client->verifyUnlockCode(QStringLiteral("123456")));
    ASSERT_TRUE(switched.has_value());
    EXPECT_EQ(switched->userId, 9);
    server.onJson("GET", "/x.php", "{}");
    runTask(client->request("GET", "/x.php"));
    // Here the client adopts the new session itself, so the following request already carries
    // "u2".
    EXPECT_EQ(server.lastRequest()->header("x-mobile-token"), "u2");
}

TEST_F(SessionSetters, AccountEndpoints)
{
    EXPECT_EQ(apiFailureOf(client->requestPasswordReset(QStringLiteral("  "))).message, QStringLiteral("Email invalide."));
    EXPECT_EQ(apiFailureOf(client->dismissStartPrompt(QStringLiteral("   "))).message, QStringLiteral("Alerte invalide."));
    // The blank email and the blank key were both refused locally, without a request.
    EXPECT_TRUE(server.requests().isEmpty());

    server.onJson("POST", "/forgot.php", "{}");
    // The reply has no message, so the client supplies its own text.
    EXPECT_EQ(runTask(client->requestPasswordReset(QStringLiteral(" a@b.fr "))),
              QStringLiteral("Si cet email existe, un lien de réinitialisation vient d'être envoyé. Vérifiez aussi vos spams."));
    EXPECT_EQ(server.lastRequest()->body, R"({"email":"a@b.fr"})");

    server.onJson("GET", "/multi_restaurant.php", R"({"items":[]})");
    // When both flags are set the first wins and the view is "picker". With neither, no view
    // parameter is sent.
    runTask(client->fetchEstablishments(true, true));
    EXPECT_EQ(server.lastRequest()->rawTarget, "/multi_restaurant.php?view=picker");
    runTask(client->fetchEstablishments(false, true));
    EXPECT_EQ(server.lastRequest()->rawTarget, "/multi_restaurant.php?view=summary");
    runTask(client->fetchEstablishments());
    EXPECT_EQ(server.lastRequest()->rawTarget, "/multi_restaurant.php");

    server.onJson("POST", "/multi_restaurant.php", kAuthReply);
    runTask(client->switchEstablishment(31));
    EXPECT_EQ(server.lastRequest()->body, R"({"action":"switch","entreprise":31})");
    EXPECT_EQ(client->entreprise(), 12); // the caller adopts the session
    // The same method does both steps: without a code it asks for the verification to be sent,
    // with one it submits that code.
    runTask(client->verifyEstablishmentEmail());
    EXPECT_EQ(server.lastRequest()->body, R"({"action":"send_verification"})");
    runTask(client->verifyEstablishmentEmail(QStringLiteral("998877")));
    EXPECT_EQ(server.lastRequest()->body, R"({"action":"verify_email","code":"998877"})");

    server.onJson("POST", "/start_prompts.php", R"({"start_prompts":{"lock":"1","settings":true}})");
    const auto prompts = runTask(client->dismissStartPrompt(QStringLiteral(" dashboard ")));
    // Keys missing from the reply read as false, and "1" counts as true just like a JSON true.
    EXPECT_EQ(prompts, (P4VStartPrompts{false, false, true, true}));
    EXPECT_EQ(server.lastRequest()->body, R"({"key":"dashboard"})");

    server.onJson("GET", "/app_config.php", R"({"show_registration_and_subscription":"1"})");
    auto fresh = clientOn(server);
    EXPECT_TRUE(runTask(fresh->fetchAppConfig()).showRegistrationAndSubscription);
    // Only the start is compared, because the value after _ts is not fixed.
    EXPECT_TRUE(server.lastRequest()->rawTarget.startsWith("/app_config.php?_ts="));
    EXPECT_FALSE(runTask(fresh->fetchAppUpdate()).has_value());
    EXPECT_FALSE(P4VMobileAppConfig::fallback().showRegistrationAndSubscription);
}

TEST_F(SessionSetters, Registration)
{
    P4VMobileApiClient nested(server.baseUrl().toString() + QStringLiteral("/admin/mobile_api"));
    // The address is not below the API base: "mobile_api" is replaced by "register.php" in the
    // same folder.
    EXPECT_EQ(nested.registrationUrl(), server.url(QStringLiteral("/admin/register.php")));
    server.onJson("POST", "/admin/register.php", kAuthReply);
    P4VRegistrationForm form;
    form.firstName = QStringLiteral("Ana");
    form.email = QStringLiteral("a@b.fr");
    form.password = QStringLiteral("p w");
    const auto session = runTask(nested.registerAccount(form));
    EXPECT_EQ(session.entreprise, 12);
    EXPECT_EQ(nested.entreprise(), 12);
    // The body is form encoded, not JSON: "@" becomes %40 and the space in "p w" becomes "+".
    // Fields left unset in the form are still sent, empty, and cgu_accept is 0 until it is
    // accepted.
    EXPECT_EQ(server.lastRequest()->body,
              "action=register&mobile_app=1&multi_restaurant_code=&first_name=Ana&last_name=&email=a%40b.fr&phone="
              "&password=p+w&company_name=&address=&zip=&city=&country=&siret=&vat=&cgu_accept=0");

    server.onJson("POST", "/admin/register.php", R"({"ok":false,"message":"Email déjà utilisé","status":"dup"})", 409);
    const auto error = apiFailureOf(nested.registerAccount(form));
    EXPECT_EQ(error.statusCode, 409);
    // The body says "dup", but a registration error does not pass that on as its code. Callers
    // have the HTTP status and the message to go by.
    EXPECT_TRUE(error.code.isEmpty());
}

TEST(AppUpdate, StoreAddressesAreChecked)
{
    const P4VAppStoreSettings stores;
    // Built from the default store settings, so the valid rows follow the configured host and app
    // identifier. The bad rows are copies of these addresses with one thing changed.
    const QString ios = QStringLiteral("https://%1/fr/app/platevora/id%2").arg(stores.appleStoreHost, stores.appleAppId);
    const QString android
        = QStringLiteral("https://%1/store/apps/details?id=%2").arg(stores.googlePlayHost, stores.androidPackage);
    // The flags must be real JSON booleans, unlike the session flags: available as 1 hides the
    // update, and required as "true" shows it but leaves it optional. The address must be https,
    // without a user name, and name exactly this app for the stated platform; one extra letter
    // after the package is enough to hide it.
    struct Case {
        const char *name;
        boost::json::object json;
        bool shown;
        bool required;
    } cases[] = {
        {"ios", {{"available", true}, {"platform", "ios"}, {"store_url", ios.toStdString()}, {"required", true}}, true, true},
        {"android, required as text", {{"available", true}, {"platform", "android"}, {"store_url", android.toStdString()}, {"required", "true"}}, true, false},
        {"available as 1", {{"available", 1}, {"platform", "ios"}, {"store_url", ios.toStdString()}}, false, false},
        {"plain http", {{"available", true}, {"platform", "ios"}, {"store_url", QString(ios).replace("https", "http").toStdString()}}, false, false},
        {"user name", {{"available", true}, {"platform", "ios"}, {"store_url", QString(ios).replace("https://", "https://x@").toStdString()}}, false, false},
        {"other app", {{"available", true}, {"platform", "android"}, {"store_url", QString(android).append("x").toStdString()}}, false, false},
        {"other platform", {{"available", true}, {"platform", "web"}, {"store_url", ios.toStdString()}}, false, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const auto update = P4VAppUpdate::fromApiJson(row.json, stores);
        ASSERT_EQ(update.has_value(), row.shown);
        if (update) {
            EXPECT_EQ(update->required, row.required);
            // No row supplies a message, so the text comes from the client and depends on whether
            // the update is required.
            EXPECT_EQ(update->message, row.required ? QStringLiteral("Cette mise à jour est nécessaire pour continuer")
                                                    : QStringLiteral("Une nouvelle mise à jour est disponible, veuillez "
                                                                     "mettre à jour cet appareil."));
        }
    }
}

} // namespace
