// The print relay when its shell goes first: the shell deleted (logout, switch) while the relay
// waits for its proof. Run under AddressSanitizer in CI.
#include <memory>

#include <gtest/gtest.h>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "api/mobile_api_client.h"
#include "desktop/desktop_registration.h"
#include "core/dialogs.h"
#include "desktop/desktop_update_card.h"
#include "desktop/desktop_update_gate.h"
#include "desktop/desktop_updates.h"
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

namespace {

// Every list of the shell answers empty at once.
P4VShellDataSource quietSource()
{
    // The struct is filled by position, so the lambdas must stay in the order of its fields. Each
    // one is a coroutine because of its co_return, and captures nothing, so a call still pending
    // when a test ends holds no reference to that test's locals.
    return P4VShellDataSource{
        [](int, QString, QString) -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; },
        []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; },
        []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; },
        [](QString, QString, QString) -> QCoro::Task<P4VDashboardResult> { co_return P4VDashboardResult{}; },
        [](std::int64_t, QString) -> QCoro::Task<Order> { co_return Order{}; },
        [](QString, QString) -> QCoro::Task<P4VPerteResult> { co_return P4VPerteResult{}; },
    };
}

} // namespace

TEST(DesktopLifetime, ShellGoesWhileItsRelayWaitsForTheProof)
{
    // The registry, the saved lock preference and the secure storage pointer outlive a single
    // test, so they are put in a known state before the shell is built. The registry and the
    // pointer are reset again at the end.
    HomeShell::clearRegistry();
    p4vRegisterDesktopServices();
    QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
    p4v::test::FakeSecureStorage store;
    // The storage receives the address of a local, which is why the test sets it back to nullptr
    // before `store` goes out of scope.
    P4VMobileSessionStorage::setSecureStorage(&store);
    FakeServer server;
    std::shared_ptr<Responder> proof;
    // The handler keeps the responder instead of answering, so the request stays open until the
    // test replies. A non-null `proof` also signals that the relay has reached its wait.
    server.onDeferred("POST", "/settings.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { proof = std::move(responder); });
    server.onDeferred("GET", "/orders_events.php", [](const RecordedRequest &, std::shared_ptr<Responder>) {});

    auto client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
    client->restoreToken(QStringLiteral("tok"));
    P4VMobileSession session;
    session.token = QStringLiteral("tok");
    session.entreprise = 4;
    HomeShell::Options options;
    options.dataSource = quietSource();
    auto shell = std::make_unique<HomeShell>(nullptr, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                             std::move(options));
    // A weak pointer watches the relay without owning it. A shared one would keep the relay alive
    // by itself and the last wait could not succeed.
    const std::weak_ptr<P4VPrintRelay> relay = client->printRelay();
    ASSERT_FALSE(relay.expired());
    ASSERT_TRUE(waitFor([&] { return proof != nullptr; })) << "the relay never asked for its proof";

    shell.reset();
    // Checked with no event loop turn after the shell's destruction: the client must have let go
    // of the relay by then, not at some later event.
    EXPECT_EQ(client->printRelay(), nullptr);
    // The test drops its own client reference before the reply, so the answer arrives when neither
    // the shell nor this reference is there to support the relay.
    client.reset();
    proof->respond(FakeResponse::json(R"({"ok":true,"agent_id":"desktop-4-x","proof":"p"})"));
    // Polled rather than checked at once, because the reply has to travel through the event loop
    // before the suspended work can resume and release the relay.
    EXPECT_TRUE(waitFor([&] { return relay.expired(); })) << "the closed relay kept running";

    HomeShell::clearRegistry();
    P4VMobileSessionStorage::setSecureStorage(nullptr);
}

// The checker ends (the program closes) while its feed read and while its download wait.
TEST(DesktopLifetime, CheckerGoesWhileItsFeedAndDownloadWait)
{
    FakeServer server;
    std::shared_ptr<Responder> feed;
    std::shared_ptr<Responder> download;
    server.onDeferred("GET", "/downloads/desktop/windows-v2.xml",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { feed = std::move(responder); });
    server.onDeferred("GET", "/downloads/desktop/PLATEVORA-windows-1.0.9-42.exe",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { download = std::move(responder); });
    DesktopUpdateSettings settings;
    // Build 41 is installed and the feed below offers 42, so the release counts as newer and
    // `release()` gets a value.
    settings.installedBuild = 41;
    settings.feed = server.url(QStringLiteral("/downloads/desktop/windows-v2.xml"));
    // 32 bytes is the size of an Ed25519 public key, and the 64 bytes encoded in the feed are the
    // size of a signature.
    settings.publicKey = QByteArray(32, 'k');
    QTemporaryDir folder;
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sequence inside the URL is
    // not taken for a placeholder. The declared length of 10 matches the ten bytes served as the
    // download.
    const QByteArray xml = QStringLiteral(
        "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
        "<enclosure url=\"%1\" sparkle:version=\"42\" length=\"10\" sparkle:edSignature=\"%2\"/></item></channel></rss>")
        .arg(server.url(QStringLiteral("/downloads/desktop/PLATEVORA-windows-1.0.9-42.exe")).toString(),
             QString::fromLatin1(QByteArray(64, 's').toBase64()))
        .toUtf8();

    auto checker = std::make_unique<DesktopUpdates>(settings, nullptr);
    checker->downloadFolder = folder.path();
    checker->start();
    ASSERT_TRUE(waitFor([&] { return feed != nullptr; }));
    // First case: the checker is destroyed while its feed request is still held open, and the
    // answer comes afterwards.
    checker.reset();
    feed->respond(FakeResponse::text(xml));
    // There is no state left to poll, so a fixed wait runs the event loop long enough for the late
    // reply to be delivered. Touching the destroyed checker would show up here.
    QTest::qWait(50);

    // The old responder must be cleared, otherwise the next wait would succeed at once on the
    // first checker's request.
    feed.reset();
    checker = std::make_unique<DesktopUpdates>(settings, nullptr);
    checker->downloadFolder = folder.path();
    checker->start();
    ASSERT_TRUE(waitFor([&] { return feed != nullptr; }));
    feed->respond(FakeResponse::text(xml));
    ASSERT_TRUE(waitFor([&] { return checker->release().has_value(); }));
    QObject home;
    checker->attachHome(&home, [] { return true; }, [] { return false; });
    // This leads to the request for the installer, so it comes after the release is known and a
    // home is attached.
    checker->installManually();
    ASSERT_TRUE(waitFor([&] { return download != nullptr; }));
    // Second case: the same late answer, this time for the download. `home` is still alive when
    // the checker goes.
    checker.reset();
    download->respond(FakeResponse::text("0123456789"));
    QTest::qWait(50);
}

// The shell attaches its gate to the checker above it once placed, a dialog over it closes the
// gate, and it detaches when it goes.
TEST(DesktopLifetime, ShellAttachesItsGateAndDetachesWhenItGoes)
{
    HomeShell::clearRegistry();
    p4vRegisterDesktopServices();
    QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
    p4v::test::FakeSecureStorage store;
    P4VMobileSessionStorage::setSecureStorage(&store);
    FakeServer server;
    server.onDeferred("GET", "/orders_events.php", [](const RecordedRequest &, std::shared_ptr<Responder>) {});
    auto client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
    P4VMobileSession session;
    session.entreprise = 4;
    HomeShell::Options options;
    options.dataSource = quietSource();
    QWidget holder;
    holder.resize(1000, 700);
    DesktopUpdates checker(DesktopUpdateSettings{}, nullptr);
    DesktopUpdateScope::install(&holder, &checker);
    auto *shell = new HomeShell(nullptr, client, session, P4VMobileAppConfig{}, false, false, nullptr, std::move(options));
    // Built without a parent, the shell has no checker above it yet. Attaching depends on its
    // place in the widget tree, not on its construction.
    EXPECT_EQ(checker.home(), nullptr);
    // The holder now owns the shell. The explicit delete further down stays valid, because a
    // QObject removes itself from its parent's children when destroyed.
    shell->setParent(&holder);
    shell->resize(holder.size());
    holder.show();
    EXPECT_EQ(checker.home(), shell);
    // The lock state is restored asynchronously, so the gate is read after that has finished, with
    // page 0 in front.
    ASSERT_TRUE(waitFor([&] { return shell->lockStateRestored(); }));
    ASSERT_EQ(shell->page(), 0);
    EXPECT_TRUE(p4vCanInstallDesktopUpdate(*shell));
    EXPECT_TRUE(p4vDashboardInFront(*shell));

    auto *content = new QWidget();
    auto *route = new P4VDialogRoute(shell->window(), content, P4VDialogRoute::Options{});
    route->show();
    EXPECT_FALSE(p4vCanInstallDesktopUpdate(*shell));
    EXPECT_FALSE(p4vDashboardInFront(*shell));
    // Deleting the route directly skips its closing, and the gate must be open again immediately
    // after.
    delete route;
    EXPECT_TRUE(p4vCanInstallDesktopUpdate(*shell));

    delete shell;
    EXPECT_EQ(checker.home(), nullptr);
    HomeShell::clearRegistry();
    P4VMobileSessionStorage::setSecureStorage(nullptr);
}
