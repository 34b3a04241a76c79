// The periodic Z ticket in the real web engine under a virtual X server (the ctest entry
// dashboard_web_view_under_xvfb; skipped elsewhere): the sandbox's preview loads and its way out
// is refused, and against the fake server a broken picture does not fail the ticket while an HTTP
// error of the page, or a page that leaves for another address, does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

#include "api/compta_records.h"
#include "api/mobile_api_client.h"
#include "api/mobile_session.h"
#include "core/display_scale.h"
#include "dashboard/compta_rules.h"
#include "dashboard/periodic_ticket_dialog.h"
#include "engine/plugins.h"
#include "plugins/web_view_plugin.h"
#include "sandbox/sandbox_server.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

namespace p4v::test {
namespace {

class PeriodicTicketWebView : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (ctest entry dashboard_web_view_under_xvfb)";
        // Chromium refuses its sandbox to root; only tests turn it off.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        P4VMobileSessionStorage::setSecureStorage(&store);
    }
    void TearDown() override { P4VMobileSessionStorage::setSecureStorage(nullptr); }

    // The dialog in a window of its own; its body.
    PeriodicTicketDialog *show(const QUrl &uri)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(p4vPeriodicTicketDialog(uri, &plugin, 760));
        window->resize(p4vScaledPx(700), p4vScaledPx(760));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window->findChild<PeriodicTicketDialog *>();
    }

    // Waits for the page's end: shown, or failed.
    static bool settled(PeriodicTicketDialog *dialog, int timeoutMs = 30000)
    {
        return waitFor([dialog] { return dialog->failed() || !dialog->loading(); }, timeoutMs);
    }

    FakeSecureStorage store;
    p4v::runner::LazyWebViewPlugin plugin{QStringLiteral(P4V_BUILD_DIR "/data/libp4v_webview.so")};
    std::unique_ptr<QWidget> window;
};

TEST_F(PeriodicTicketWebView, TheSandboxPreviewLoadsAndItsWayOutIsRefused)
{
    sandbox::SandboxServer sandbox;
    QString error;
    ASSERT_TRUE(sandbox.loadFixtures(sandbox::SandboxServer::defaultDataDir(), &error)) << error.toStdString();
    ASSERT_TRUE(sandbox.listen(0, &error)) << error.toStdString();
    QStringList served;
    QObject::connect(&sandbox, &sandbox::SandboxServer::requestAnswered, &sandbox,
                     [&](const QByteArray &, const QString &path, int) { served.append(path); });

    P4VMobileApiClient client(sandbox.apiBaseUrl().toString());
    runTask(client.login(QStringLiteral("admin@maison-lumiere.test"), QStringLiteral("platevora-demo")));
    const P4VComptaResult records = runTask(client.fetchComptabilite(QString(), QString()));
    ASSERT_FALSE(records.actions.isEmpty());
    const QUrl preview(records.actions.first().previewUrl);
    ASSERT_TRUE(comptaIsPeriodicTicketPreview(preview, QUrl(client.baseUrl())));

    PeriodicTicketDialog *dialog = show(preview);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->controller(), nullptr) << "the web view library did not load (build target p4v_webview)";
    ASSERT_TRUE(settled(dialog));
    EXPECT_FALSE(dialog->failed());
    EXPECT_TRUE(served.contains(preview.path()));
    QTest::qWait(300); // the page's first paint
    saveScreenshot(window.get(), QStringLiteral("accounting-periodic-ticket"));

    // The page's link back to the back office spans its top: the view refuses to follow it.
    QWidget *view = dialog->controller()->widget();
    QWidget *input = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(waitFor([&] { return dialog->failed(); }, 10000)) << "the link was followed or never clicked";
    EXPECT_FALSE(served.contains(QStringLiteral("/admin/index.php")));
    EXPECT_TRUE(dialog->findChild<QWidget *>(QStringLiteral("periodicTicketFailure"))->isVisible());
}

TEST_F(PeriodicTicketWebView, OnlyThePagesOwnFailuresFailTheTicket)
{
    FakeServer server;
    const auto html = [](const QByteArray &body, int status = 200) {
        FakeResponse response = FakeResponse::text(body, status);
        response.contentType = "text/html; charset=utf-8";
        return response;
    };
    const QString page = QStringLiteral("/admin/mobile_api/ticket_z_periodique_print_view.php");
    server.on("GET", page, [&](const RecordedRequest &request) {
        const QString kind = request.query.queryItemValue(QStringLiteral("kind"));
        if (kind == QLatin1String("picture"))
            return html("<html><body><h1>Ticket Z</h1><img src=\"/missing.png\"></body></html>");
        if (kind == QLatin1String("missing"))
            return html("<html><body>Introuvable</body></html>", 404);
        return html("<html><head><meta http-equiv=\"refresh\" content=\"0;url=/ailleurs.php\"></head><body>...</body></html>");
    });
    server.on("GET", QStringLiteral("/missing.png"), [](const RecordedRequest &) { return FakeResponse::text("no", 404); });

    const struct {
        const char *kind;
        bool fails;
    } cases[] = {{"picture", false}, {"missing", true}, {"leaves", true}};
    for (const auto &c : cases) {
        const QUrl uri = server.url(page + QStringLiteral("?preview=1&kind=") + QLatin1String(c.kind));
        PeriodicTicketDialog *dialog = show(uri);
        ASSERT_NE(dialog->controller(), nullptr);
        ASSERT_TRUE(settled(dialog)) << c.kind;
        if (!c.fails)
            EXPECT_TRUE(server.waitForRequests(QStringLiteral("/missing.png"), 1, 10000));
        // A refusal may come after the page's own end.
        waitFor([&] { return dialog->failed(); }, 1500);
        EXPECT_EQ(dialog->failed(), c.fails) << c.kind;
    }
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/ailleurs.php")).isEmpty());
}

} // namespace
} // namespace p4v::test
