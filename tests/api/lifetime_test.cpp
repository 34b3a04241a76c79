// The client outliving nothing it should not: its owner lets it go during a keyring read, and
// orders-socket events that come in pairs or race the wait's limit. Run under AddressSanitizer in CI.
#include <functional>

#include <QSettings>
#include <QTest>
#include <QThread>
#include <QWebSocket>

#include "api/device_print.h"
#include "api/mobile_session.h"
#include "api_test_support.h"
#include "support/fake_plugins.h"

using namespace p4v::test;
using namespace std::chrono_literals;

namespace {

// Each test suspends a client call at a chosen point and then makes it finish under awkward
// conditions. The first fixture puts a gate in front of the secure store, so a call can be held
// while it reads the keyring and its client destroyed in the meantime. The second works on an open
// orders socket and makes two wake-ups arrive together for one wait. Both run the event loop by
// hand, because the order in which events become due is what they check.
class ClientLifetime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings of the device, so that reading them goes to the keyring.
        QSettings().setValue(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey),
                             QStringLiteral(R"({"print_mode":"ip","impression_ip_host":"192.168.1.20"})"));
        store.readGate = &keyring;
        P4VDevicePrintSettingsStore::setSecureStorage(&store);
        P4VMobileSessionStorage::setSecureStorage(&store);
        server.onJson("GET", "/settings.php", R"({"ok":true,"business":{"print_mode":"ip"}})");
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(R"({"ok":true})"); });
    }
    // The setters received raw pointers to a member of this fixture, so they are cleared here,
    // before the members are destroyed.
    void TearDown() override
    {
        P4VDevicePrintSettingsStore::setSecureStorage(nullptr);
        P4VMobileSessionStorage::setSecureStorage(nullptr);
        QSettings().remove(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey));
    }

    FakeServer server;
    Gate keyring;
    FakeSecureStorage store;
};

using Call = std::function<QCoro::Task<>(P4VMobileApiClient &client)>;

TEST_F(ClientLifetime, ClientReleasedDuringAKeyringReadEndsTheCall)
{
    struct Case {
        const char *name;
        QString path; // the request the call would have sent after the read
        // A row's coroutine must not use its client after the co_await, since the client no longer
        // exists when it resumes.
        Call call;
    };
    const Case cases[] = {
        {"till state", "/dashboard_caisse.php",
         [](P4VMobileApiClient &client) -> QCoro::Task<> {
             co_await client.dashboardCaisseAction(QStringLiteral("state"), QString());
         }},
        {"order ticket", "/order_print.php",
         [](P4VMobileApiClient &client) -> QCoro::Task<> { co_await client.printOrder(41); }},
        {"hygiene label", "/hygiene_label_print.php",
         [](P4VMobileApiClient &client) -> QCoro::Task<> {
             // Held in the coroutine frame, the list stays valid while the call is suspended.
             const QStringList lots{QStringLiteral("L1")};
             co_await client.hygienePrintLabel(QStringLiteral("2024-06-02"), lots, QStringLiteral("Léa"),
                                               QStringLiteral("2024-06-01 10:00"), QStringLiteral("Sauce"),
                                               QStringLiteral("dlc"));
         }},
        {"thermal label", "/hygiene_thermal_label_print.php",
         [](P4VMobileApiClient &client) -> QCoro::Task<> {
             co_await client.hygienePrintThermalLabel(QStringLiteral("10:30"), QStringLiteral("Léa"),
                                                      QStringLiteral("10:31"), QStringLiteral("Riz"),
                                                      QStringLiteral("10:00"), QStringLiteral("ok"),
                                                      QStringLiteral("cooling"));
         }},
        {"accounting print", "/comptabilite_print_dispatch.php",
         [](P4VMobileApiClient &client) -> QCoro::Task<> {
             co_await client.comptabilitePrintDispatch(QStringLiteral("https://example.test/print"));
         }},
        {"time-clock QR", "/pointage_qr.php",
         [](P4VMobileApiClient &client) -> QCoro::Task<> { co_await client.pointageQr(QStringLiteral("state")); }},
        {"service settings save", "/settings.php",
         [](P4VMobileApiClient &client) -> QCoro::Task<> {
             const boost::json::object data{{"pointage_device_authorized", true}};
             co_await client.saveSettingsBusinessSection(data, QStringLiteral("service"));
         }},
        {"business settings read", "/settings.php",
         [](P4VMobileApiClient &client) -> QCoro::Task<> { co_await client.fetchSettingsBusiness(); }},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        server.clearRequests();
        auto client = clientOn(server, QStringLiteral("tok"), 3);
        QCoro::Task<> running = row.call(*client);
        // One waiter at the gate proves that the call is suspended in the read; releasing the
        // client earlier would test nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyring.waiting() == 1; }, 3000));
        // Counted rather than assumed zero, so a request made before the read does not disturb the
        // comparison below.
        const qsizetype sent = server.requestsTo(row.path).size();
        client.reset(); // its owner (the shell) went away
        // Opened only after the reset, so the read completes for a call whose client is already
        // gone.
        keyring.open();
        const P4VApiException error = apiFailureOf(std::move(running), 3000);
        EXPECT_EQ(error.message, QStringLiteral("Session API absente."));
        EXPECT_EQ(server.requestsTo(row.path).size(), sent);
        // The assignment closes the gate for the next row and keeps its address, which the store
        // still points to.
        keyring = Gate();
    }
}

class OrdersSocketLifetime : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.onWebSocket("/ws/orders", [this](QWebSocket *socket, const RecordedRequest &) { serverSocket = socket; });
    }

    FakeServer server;
    // Declared after the server, the client is built on it and destroyed before it.
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok"), 12);
    QPointer<QWebSocket> serverSocket;
};

TEST_F(OrdersSocketLifetime, TwoFramesInOneReadResumeTheWaitOnce)
{
    runTask(client->ensureOrdersWsConnected(QString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverSocket != nullptr; }, 3000));
    // A QCoro task starts running when it is called, so the wait is under way before the frames
    // are written.
    auto wait = client->waitForOrdersEventViaWebSocket(QString(), 30);
    // Written in one go: the client reads both frames at once and emits twice before the wait
    // has resumed.
    serverSocket->sendTextMessage(R"({"type":"orders_changed","cursor":"c1"})");
    serverSocket->sendTextMessage(R"({"type":"orders_changed","cursor":"c2"})");
    const P4VRealtimeEvent event = runTask(std::move(wait));
    EXPECT_EQ(event.name, QStringLiteral("orders_changed"));
    EXPECT_EQ(text(event.payload), R"({"type":"orders_changed","cursor":"c1"})");
    // A second resume of the finished wait would happen in these 50 ms, where AddressSanitizer can
    // see it.
    QTest::qWait(50); // whatever the second emission left behind is delivered now
    EXPECT_TRUE(client->hasOrdersSocket());
}

// The beat is due 100 ms after the connection. The wait starts at about 40 ms and also lasts 5 ×
// 20 = 100 ms, so it ends at about 140 ms. The sleep blocks the event loop until about 200 ms,
// when both are overdue.
TEST_F(OrdersSocketLifetime, KeepAliveBeatRacingTheLimitResumesTheWaitOnce)
{
    auto limits = client->limits();
    limits.ordersKeepAlive = 100ms;
    limits.eventWaitSecond = 20ms; // the clamped 5 s last 100 ms
    client->setLimits(limits);
    runTask(client->ensureOrdersWsConnected(QString()));
    QTest::qWait(40);
    auto wait = client->waitForOrdersEventViaWebSocket(QString(), 5);
    // A busy moment: the beat (due first) and the wait's limit fall due in the same pass.
    QThread::msleep(160);
    EXPECT_EQ(runTask(std::move(wait)).name, QStringLiteral("ping"));
    QTest::qWait(50);
    EXPECT_TRUE(client->hasOrdersSocket());
}

} // namespace
