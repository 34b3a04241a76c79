// Settings, ordering-site and call-screen endpoints: request shapes, the device print settings
// seeded by the business load, the device facts added by the business save, the public screen.
#include <functional>

#include <QSettings>

#include "api/device_print.h"
#include "api/mobile_session.h"
#include "api/preparation_zone.h"
#include "api/public_call_screen.h"
#include "backoffice_b_support.h"
#include "support/fake_plugins.h"

using namespace p4v::test;

namespace {

// Checks the exact requests of the settings, ordering-site and call-screen calls, and what some of
// them leave on the device. Two device stores take part: QSettings under this key, which the
// business load fills with print settings, and a fake secure store, where the business save keeps
// its device value. The fixture clears the first and installs the second before each test, so no
// test depends on another. The public call-screen reader is exercised through the client and also
// directly, with hand-built replies.
const QString kPrintKey = QStringLiteral("p4v_print_settings_device_v1");

class SettingsEndpoints : public BackOfficeFixture {
protected:
    // The print key is removed first because the business load seeds it only when nothing is
    // stored; a value left by an interrupted run would block the seeding under test.
    void SetUp() override
    {
        BackOfficeFixture::SetUp();
        QSettings().remove(kPrintKey);
        // The storage pointer is static, so it holds for the whole process and not just for this
        // fixture.
        P4VMobileSessionStorage::setSecureStorage(&store);
    }
    void TearDown() override
    {
        // Must happen before the fixture is destroyed: the static pointer refers to the store
        // member and would dangle afterwards.
        P4VMobileSessionStorage::setSecureStorage(nullptr);
        QSettings().remove(kPrintKey);
    }
    // For bodies that cannot be compared as fixed text, such as those with a device value made
    // during the test. Throws if the body is not a JSON object.
    static boost::json::object bodyOf(const RecordedRequest &request) { return parseJson(request.body).as_object(); }

    // Each test gets a new fixture object and with it an empty store, which lets a test treat any
    // entry as written by its own calls.
    FakeSecureStorage store;
};

struct ShapeCase {
    const char *name;
    std::function<QCoro::Task<>(P4VMobileApiClient &)> call;
    const char *method;
    // Path and query exactly as sent, so the order and encoding of the parameters are checked too.
    const char *target;
    const char *body; // empty for GET
};

// Lets calls that return an object share the Task<> signature of the table. The unnamed namespace
// keeps it apart from helpers of the same name in other test sources.
QCoro::Task<> drop(QCoro::Task<boost::json::object> task) { co_await std::move(task); }

TEST_F(SettingsEndpoints, RequestShapes)
{
    // Answers any path, so a call to a wrong address still completes and shows up as a target
    // mismatch instead of a failed call.
    server.setFallback([](const RecordedRequest &) { return FakeResponse::json(R"({"ok":true})"); });
    const std::vector<ShapeCase> cases{
        {"users", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.fetchSettingsUsers()); }, "GET", "/settings.php?action=users_list", ""},
        {"user", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.fetchSettingsUser(42)); }, "GET", "/settings.php?action=user_get&id=42", ""},
        {"user save", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             boost::json::object data{{"nom", "Léa"}};
             co_await c.saveSettingsUser(std::move(data));
         }, "POST", "/settings.php", R"({"action":"user_save","data":{"nom":"Léa"}})"},
        {"user delete", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await c.deleteSettingsUser(9); }, "POST", "/settings.php", R"({"action":"user_delete","id":9})"},
        {"permissions", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.fetchSettingsPermissions()); }, "GET", "/settings.php?action=permissions_get", ""},
        {"permissions save", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             // Naming boost::json::object for the inner value settles its type, rather than
             // leaving it to the library's rule for telling nested brace lists apart as arrays or
             // objects.
             boost::json::object matrix{{"2", boost::json::object{{"page_orders", true}}}};
             // The matrix is the first argument but the last key of the body, after action and
             // section.
             co_await drop(c.saveSettingsPermissions(std::move(matrix), QStringLiteral("pages")));
         }, "POST", "/settings.php", R"({"action":"permissions_save","section":"pages","matrix":{"2":{"page_orders":true}}})"},
        {"invoices", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.fetchSettingsFactures()); }, "GET", "/settings.php?action=factures_list&page=1", ""},
        {"invoice", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.fetchSettingsFacture(77)); }, "GET", "/settings.php?action=facture_detail&id=77", ""},
        {"site", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.fetchSettingsSiteCommand()); }, "GET", "/site_commande.php?action=get", ""},
        {"site save", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             boost::json::object data{{"open", 1}};
             co_await drop(c.saveSettingsSiteCommand(std::move(data)));
         }, "POST", "/site_commande.php", R"({"action":"save","data":{"open":1}})"},
        {"reviews", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             boost::json::array reviews{boost::json::object{{"id", 3}, {"is_published", false}}};
             // Reviews travel under their own key, not under "data" as the site save does.
             co_await drop(c.saveSettingsSiteCommandReviews(std::move(reviews)));
         }, "POST", "/site_commande.php", R"({"action":"save_reviews","reviews":[{"id":3,"is_published":false}]})"},
        {"domain status", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.requestSettingsSiteDomain(QStringLiteral("status"))); },
         "POST", "/site_commande.php", R"({"action":"domain_status"})"},
        {"domain order", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             // The action gets the prefix "domain_". The quote is sent back untouched, spaces
             // included, and arguments that are not given leave no key in the body, as the status
             // and check cases show.
             co_await drop(c.requestSettingsSiteDomain(QStringLiteral("order"), QStringLiteral("chez-lea.fr"), QStringLiteral(" q 12.99 "),
                                                       QStringLiteral("v2")));
         }, "POST", "/site_commande.php", R"({"action":"domain_order","domain":"chez-lea.fr","quote":" q 12.99 ","consent":"v2"})"},
        {"domain check", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             co_await drop(c.requestSettingsSiteDomain(QStringLiteral("check"), QStringLiteral("chez-lea.fr")));
         }, "POST", "/site_commande.php", R"({"action":"domain_check","domain":"chez-lea.fr"})"},
        {"call screen", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.fetchCallScreenSettings()); }, "GET", "/call_screen.php", ""},
        {"call screen save", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             // The body is sent as built here, so the caller supplies the action itself.
             boost::json::object body{{"action", "display"}, {"display_categories", boost::json::array{"burgers"}}};
             co_await drop(c.saveCallScreenSettings(std::move(body)));
         }, "POST", "/call_screen.php", R"({"action":"display","display_categories":["burgers"]})"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        server.clearRequests();
        runTask(testCase.call(*client));
        const auto request = server.lastRequest().value();
        EXPECT_EQ(request.method, QByteArray(testCase.method));
        // For the invoice list, called without an argument, this also pins the default page=1.
        EXPECT_EQ(request.rawTarget, QByteArray(testCase.target));
        EXPECT_EQ(request.body, QByteArray(testCase.body));
        EXPECT_EQ(request.header("authorization"), "Bearer tok");
    }
}

TEST_F(SettingsEndpoints, ServerRefusalFailsEvenWithoutResult)
{
    // No error status is passed here, only "ok":false. A call that hands nothing back to its
    // caller must still look at the reply and fail with the server's message.
    server.onJson("POST", "/settings.php", R"({"ok":false,"message":"Utilisateur introuvable"})");
    EXPECT_EQ(apiFailureOf(client->deleteSettingsUser(1)).message, QStringLiteral("Utilisateur introuvable"));
}

TEST_F(SettingsEndpoints, FirstBusinessLoadSeedsThePrintKeysOnly)
{
    // Mixes one unrelated key (nom) with three print keys. Only the print keys may reach the
    // device, in the order of the reply.
    server.onJson("GET", "/settings.php",
                  R"({"ok":true,"business":{"nom":"Chez Léa","print_mode":"ip","impression_ip_host":"10.0.0.5","impression_expedy_x":"1"}})");
    const auto reply = runTask(client->fetchSettingsBusiness());
    // The caller still gets the business block in the reply; the seeding is a side effect of the
    // load.
    EXPECT_TRUE(reply.contains("business"));
    const auto stored = runTask(P4VDevicePrintSettingsStore::load());
    EXPECT_EQ(text(stored), R"({"print_mode":"ip","impression_ip_host":"10.0.0.5","impression_expedy_x":"1"})");

    // Settings already on the device are never replaced.
    server.onJson("GET", "/settings.php", R"({"ok":true,"business":{"print_mode":"default"}})");
    // The new reply says "default" where the device holds "ip", so an overwrite would be visible
    // in the comparison below.
    runTask(client->fetchSettingsBusiness());
    EXPECT_EQ(text(runTask(P4VDevicePrintSettingsStore::load())),
              R"({"print_mode":"ip","impression_ip_host":"10.0.0.5","impression_expedy_x":"1"})");
}

TEST_F(SettingsEndpoints, BusinessLoadWithoutPrintKeysStoresNothing)
{
    // Covers a business block without print keys, one of the wrong type, and none at all.
    for (const char *reply : {R"({"ok":true,"business":{"nom":"X"}})", R"({"ok":true,"business":"x"})", R"({"ok":true})"}) {
        SCOPED_TRACE(reply);
        server.onJson("GET", "/settings.php", reply);
        runTask(client->fetchSettingsBusiness());
        // The key must be absent, not present with an empty object. A separate QSettings object
        // sees the current state, because instances in one process share their pending changes.
        EXPECT_FALSE(QSettings().contains(kPrintKey));
    }
}

TEST_F(SettingsEndpoints, BusinessSaveAddsDeviceFacts)
{
    server.onJson("POST", "/settings.php", R"({"ok":true,"message":"Enregistré"})");
    boost::json::object print{{"print_mode", "ip"}};
    runTask(client->saveSettingsBusinessSection(print, QStringLiteral("print")));
    // The print section gains device_settings, added after the caller's own fields inside data.
    EXPECT_EQ(server.lastRequest()->body,
              R"({"action":"business_save","section":"print","data":{"print_mode":"ip","device_settings":true}})");

    // The text "1" does not count as consent; only the JSON value true does. No device value is
    // sent and the secure store stays untouched.
    boost::json::object text1{{"pointage_device_authorized", "1"}};
    runTask(client->saveSettingsBusinessSection(text1, QStringLiteral("service")));
    EXPECT_FALSE(bodyOf(*server.lastRequest()).at("data").as_object().contains("pointage_device"));
    EXPECT_TRUE(store.values.isEmpty());

    boost::json::object authorize{{"pointage_device_authorized", true}};
    runTask(client->saveSettingsBusinessSection(authorize, QStringLiteral("service")));
    // The value is not known in advance, so it is taken from the sent body and then compared with
    // the stored one.
    const QString device = QString::fromStdString(
        std::string(bodyOf(*server.lastRequest()).at("data").at("pointage_device").as_string()));
    // The store was empty just before, so this save created the 64-character value, and what is
    // kept on the device must be what the server received.
    EXPECT_EQ(device.size(), 64);
    EXPECT_EQ(store.values.value(QStringLiteral("platevora_pointage_device")), device);
}

TEST_F(SettingsEndpoints, DeviceStoreFailureStopsTheSaveBeforeSending)
{
    // The device value has to be available before the request is built, so a store that cannot be
    // used ends the save with a failure.
    store.setAvailable(false);
    boost::json::object authorize{{"pointage_device_authorized", true}};
    const auto error = apiFailureOf(client->saveSettingsBusinessSection(authorize, QStringLiteral("service")));
    EXPECT_FALSE(error.message.isEmpty());
    // If the save went out anyway, the server would record an authorization without the device
    // value it belongs to.
    EXPECT_TRUE(to(QStringLiteral("/settings.php")).isEmpty());
}

TEST_F(SettingsEndpoints, PublicCallScreenIsReadFromTheOpenReply)
{
    // The same 32-character key goes into both addresses below, since the reader requires the
    // board and the socket to agree on it.
    const QByteArray key = "0123456789abcdef0123456789abcdef";
    server.onJson("POST", "/call_screen.php",
                  R"({"ok":true,"restaurant":"  ","board_url":"/ecran-appel?ecran=)" + key
                      + R"(&format=json","websocket_url":"/ws/orders?start_sql=)" + key + R"(&end_sql=call-screen"})");
    const auto screen = runTask(client->openPublicCallScreen());
    EXPECT_EQ(server.lastRequest()->body, R"({"action":"open"})");
    // A blank name is replaced by the word "Restaurant".
    EXPECT_EQ(screen.restaurantName, QStringLiteral("Restaurant"));
    // The reply gives paths only, which are resolved against the address of the test server.
    EXPECT_EQ(screen.boardUri, server.url(QStringLiteral("/ecran-appel?ecran=") + QString::fromLatin1(key) + QStringLiteral("&format=json")));
    // The socket scheme follows the server's own: ws here, wss for the https base used in the next
    // test.
    EXPECT_EQ(screen.socketUri.scheme(), QStringLiteral("ws"));
    EXPECT_EQ(screen.socketUri.path(), QStringLiteral("/ws/orders"));

    server.onJson("POST", "/call_screen.php", R"({"ok":true,"board_url":"https://evil.example/ecran-appel"})");
    // The refusal reaches the caller as an API failure with a readable message, and no screen is
    // returned.
    EXPECT_EQ(apiFailureOf(client->openPublicCallScreen()).message, QStringLiteral("Écran d’appel indisponible."));
}

TEST(PublicCallScreen, AcceptsOnlyTheServersOwnAddresses)
{
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    const auto reply = [&](const QString &board, const QString &socket) {
        boost::json::object object;
        object["restaurant"] = " Chez Léa ";
        object["board_url"] = board.toStdString();
        object["websocket_url"] = socket.toStdString();
        return object;
    };
    // The parameters are in the opposite order to the client test above, where ecran comes first;
    // both orders are accepted.
    const QString goodBoard = QStringLiteral("/ecran-appel?format=json&ecran=") + key;
    const QString goodSocket = QStringLiteral("/ws/orders?start_sql=") + key + QStringLiteral("&end_sql=call-screen");
    // The base has a port and a path. The resolved addresses below keep the port but not the path,
    // as paths starting with a slash replace it.
    const QUrl https(QStringLiteral("https://pos.example:8443/admin/mobile_api"));

    const auto screen = P4VPublicCallScreen::fromResponse(https, reply(goodBoard, goodSocket));
    EXPECT_EQ(screen.restaurantName, QStringLiteral("Chez Léa"));
    EXPECT_EQ(screen.boardUri.toString(), QStringLiteral("https://pos.example:8443") + goodBoard);
    EXPECT_EQ(screen.socketUri.toString(), QStringLiteral("wss://pos.example:8443") + goodSocket);

    // In each pair one address is the good one, so the refusal is due to the other. The board
    // cases vary the port, host, key length, letter case, format and path; the socket cases use a
    // well-formed key that differs from the board's, leave out end_sql, or name another host.
    const std::vector<std::pair<QString, QString>> bad{
        {QStringLiteral("https://pos.example/ecran-appel?format=json&ecran=") + key, goodSocket},
        {QStringLiteral("//evil.example/ecran-appel?format=json&ecran=") + key, goodSocket},
        {QStringLiteral("/ecran-appel?format=json&ecran=") + key.left(31), goodSocket},
        {QStringLiteral("/ecran-appel?format=json&ecran=") + key.toUpper(), goodSocket},
        {QStringLiteral("/ecran-appel?format=html&ecran=") + key, goodSocket},
        {QStringLiteral("/autre?format=json&ecran=") + key, goodSocket},
        {goodBoard, QStringLiteral("/ws/orders?start_sql=ffffffffffffffffffffffffffffffff&end_sql=call-screen")},
        {goodBoard, QStringLiteral("/ws/orders?start_sql=") + key},
        {goodBoard, QStringLiteral("wss://evil.example/ws/orders?start_sql=") + key + QStringLiteral("&end_sql=call-screen")},
    };
    for (const auto &[board, socket] : bad) {
        SCOPED_TRACE((board + QLatin1Char(' ') + socket).toStdString());
        EXPECT_THROW(P4VPublicCallScreen::fromResponse(https, reply(board, socket)), P4VApiException);
    }
    // Missing addresses give the same exception type as wrong ones, so callers have one failure to
    // handle.
    EXPECT_THROW(P4VPublicCallScreen::fromResponse(https, boost::json::object{}), P4VApiException);
}

} // namespace

namespace {

TEST_F(SettingsEndpoints, PreparationZonesKeepNamedZonesInOrder)
{
    // Six entries, three usable: the zone with id 0, the one with a blank name and the bare text
    // are skipped.
    server.onJson("GET", "/settings.php",
                  R"({"ok":true,"zones":[{"id":3,"name":"Grill"},{"id":"1","name":" Froid "},{"id":0,"name":"Sans id"},)"
                  R"({"id":5,"name":"  "},"texte",{"id":2.9,"name":"Desserts"}]})");
    const QList<PreparationZone> zones = runTask(client->preparationZones());
    ASSERT_EQ(to(QStringLiteral("/settings.php")).size(), 1);
    EXPECT_EQ(to(QStringLiteral("/settings.php")).first().rawTarget, "/settings.php?action=preparation_zones");
    // The order is that of the reply (3, 1, 2), not sorted by id. The text id "1" is read as a
    // number, " Froid " is trimmed, and 2.9 is cut to 2.
    EXPECT_EQ(zones, (QList<PreparationZone>{{3, QStringLiteral("Grill")}, {1, QStringLiteral("Froid")}, {2, QStringLiteral("Desserts")}}));

    // A zones value that is not a list means no zones, while the refusal below must throw, so
    // callers can tell an empty setup from a failed load.
    server.onJson("GET", "/settings.php", R"({"ok":true,"zones":"aucune"})");
    EXPECT_TRUE(runTask(client->preparationZones()).isEmpty());
    server.onJson("GET", "/settings.php", R"({"ok":false,"message":"Droits insuffisants"})", 403);
    EXPECT_THROW(runTask(client->preparationZones()), P4VApiException);
}

} // namespace
