#pragma once
// The real web engine on the sandbox's pages, under a virtual X server (the ctest entry
// settings_web_view_under_xvfb); elsewhere these tests skip themselves.
#include <unistd.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "plugins/web_view_plugin.h"
#include "sandbox/sandbox_server.h"
#include "settings_test_support.h"

namespace p4v::test {

class SandboxWebEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (ctest entry settings_web_view_under_xvfb)";
        // Chromium refuses its sandbox to root; only tests turn it off.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        activateApplication();
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        ASSERT_TRUE(dataHome.isValid());
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        QString error;
        ASSERT_TRUE(sandbox.loadFixtures(sandbox::SandboxServer::defaultDataDir(), &error)) << error.toStdString();
        ASSERT_TRUE(sandbox.listen(0, &error)) << error.toStdString();
        P4VMobileSessionStorage::setSecureStorage(&store);
    }
    void TearDown() override { P4VMobileSessionStorage::setSecureStorage(nullptr); }

    // The administrator's client on the sandbox.
    std::shared_ptr<P4VMobileApiClient> signedInClient()
    {
        auto client = std::make_shared<P4VMobileApiClient>(sandbox.apiBaseUrl().toString());
        runTask(client->login(QStringLiteral("admin@maison-lumiere.test"), QStringLiteral("platevora-demo")));
        EXPECT_TRUE(client->hasToken());
        return client;
    }

    std::optional<QString> evaluate(engine::WebViewHandle *view, const QString &script)
    {
        bool answered = false;
        std::optional<QString> result;
        view->runJavaScriptReturningResult(script, [&](std::optional<QString> value) {
            answered = true;
            result = value;
        });
        EXPECT_TRUE(waitFor([&] { return answered; }, 10000)) << script.toStdString();
        return result;
    }

    QTemporaryDir dataHome;
    sandbox::SandboxServer sandbox;
    FakeSecureStorage store;
};

} // namespace p4v::test
