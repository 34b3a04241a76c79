// The print relay when its shell goes first: the shell deleted (logout, switch) while the relay
// waits for its proof. Run under AddressSanitizer in CI.
#include <memory>

#include <gtest/gtest.h>
#include <QSettings>

#include "api/mobile_api_client.h"
#include "desktop/desktop_registration.h"
#include "shell/app_lock_storage.h"
#include "shell/home_shell.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using p4v::test::FakeResponse;
using p4v::test::FakeServer;
using p4v::test::RecordedRequest;
using p4v::test::Responder;
using p4v::test::waitFor;

TEST(DesktopLifetime, ShellGoesWhileItsRelayWaitsForTheProof)
{
    HomeShell::clearRegistry();
    p4vRegisterDesktopServices();
    QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
    p4v::test::FakeSecureStorage store;
    P4VMobileSessionStorage::setSecureStorage(&store);
    FakeServer server;
    std::shared_ptr<Responder> proof;
    server.onDeferred("POST", "/settings.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { proof = std::move(responder); });
    server.onDeferred("GET", "/orders_events.php", [](const RecordedRequest &, std::shared_ptr<Responder>) {});

    auto client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
    client->restoreToken(QStringLiteral("tok"));
    P4VMobileSession session;
    session.token = QStringLiteral("tok");
    session.entreprise = 4;
    HomeShell::Options options;
    options.dataSource = P4VShellDataSource{
        [](int, QString, QString) -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; },
        []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; },
        []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; },
        [](QString, QString, QString) -> QCoro::Task<P4VDashboardResult> { co_return P4VDashboardResult{}; },
        [](std::int64_t, QString) -> QCoro::Task<Order> { co_return Order{}; },
        [](QString, QString) -> QCoro::Task<P4VPerteResult> { co_return P4VPerteResult{}; },
    };
    auto shell = std::make_unique<HomeShell>(nullptr, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                             std::move(options));
    const std::weak_ptr<P4VPrintRelay> relay = client->printRelay();
    ASSERT_FALSE(relay.expired());
    ASSERT_TRUE(waitFor([&] { return proof != nullptr; })) << "the relay never asked for its proof";

    shell.reset();
    EXPECT_EQ(client->printRelay(), nullptr);
    client.reset();
    proof->respond(FakeResponse::json(R"({"ok":true,"agent_id":"desktop-4-x","proof":"p"})"));
    EXPECT_TRUE(waitFor([&] { return relay.expired(); })) << "the closed relay kept running";

    HomeShell::clearRegistry();
    P4VMobileSessionStorage::setSecureStorage(nullptr);
}
