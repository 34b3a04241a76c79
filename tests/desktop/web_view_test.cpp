// The embedded web view: its bounds under the display scale (offscreen), and the real web engine
// under a virtual X server loading the sandbox's viewport page (DesktopWebView.*, run by the
// ctest entry desktop_web_view_under_xvfb; skipped elsewhere).
#include <gtest/gtest.h>

#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "desktop/p4v_web_view.h"
#include "plugins/web_view_plugin.h"
#include "sandbox/sandbox_server.h"
#include "support/widget_helpers.h"

namespace {

using p4v::test::waitFor;

TEST(PlatformViewBounds, AnAreaGranted800By600IsLaidOutAt920By690)
{
    EXPECT_EQ(WindowsPlatformViewBounds::nativeSize(QSizeF(800, 600), 1.15), QSize(920, 690));
    EXPECT_EQ(WindowsPlatformViewBounds::nativeSize(QSizeF(800, 600), 1.0), QSize(800, 600));

    auto *child = new QWidget;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bounds = new WindowsPlatformViewBounds(child);
    layout->addWidget(bounds);
    window.resize(p4vScaledSize(800, 600));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_DOUBLE_EQ(bounds->ratio(), kP4VDisplayScale);
    EXPECT_EQ(bounds->size(), QSize(920, 690));
    EXPECT_EQ(child->geometry(), QRect(0, 0, 920, 690));
    EXPECT_EQ(child->parentWidget(), bounds);
}

// ---- the real web engine ----------------------------------------------------------------------

class DesktopWebView : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (ctest entry desktop_web_view_under_xvfb)";
        // Chromium refuses its sandbox to root; only tests turn it off.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QString error;
        ASSERT_TRUE(sandbox.listen(0, &error)) << error.toStdString();
        QObject::connect(&sandbox, &p4v::sandbox::SandboxServer::requestAnswered, &sandbox,
                         [this](const QByteArray &, const QString &path, int) { served.append(path); });
    }

    // Runs a script and waits for its answer.
    QVariant evaluate(p4v::engine::WebViewHandle *view, const QString &script)
    {
        bool answered = false;
        QVariant result;
        view->runJavaScript(script, [&](const QVariant &value) {
            answered = true;
            result = value;
        });
        EXPECT_TRUE(waitFor([&] { return answered; }, 10000)) << "no answer to: " << script.toStdString();
        return result;
    }

    QUrl pageAt(const QString &host) const
    {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(host);
        url.setPort(sandbox.port());
        url.setPath(QStringLiteral("/__sandbox/viewport"));
        return url;
    }

    p4v::sandbox::SandboxServer sandbox;
    QStringList served;
};

TEST_F(DesktopWebView, TheSandboxPageSeesTheScaleAndOnlyItsOriginReachesTheChannel)
{
    // As in the program, nothing of the web engine exists before its first view: the shared
    // OpenGL context it composes with is made for that view.
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    p4v::runner::LazyWebViewPlugin plugin(QStringLiteral(P4V_BUILD_DIR "/data/libp4v_webview.so"));
    std::unique_ptr<p4v::engine::WebViewHandle> handle = plugin.createView(nullptr, QString());
    ASSERT_TRUE(handle) << "the web view library did not load (build target p4v_webview)";
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
    p4v::engine::WebViewHandle *view = handle.get();

    const QUrl allowed = pageAt(QStringLiteral("127.0.0.1"));
    QStringList messages;
    view->addJavaScriptChannel(QStringLiteral("P4VViewport"), allowed, [&](const QString &m) { messages.append(m); });
    QList<QUrl> asked;
    view->setNavigationRule([&](const QUrl &url, bool) {
        asked.append(url);
        return !url.path().endsWith(QLatin1String("/refused"));
    });
    int loads = 0;
    bool lastLoadOk = false;
    view->setOnLoadFinished([&](bool ok) {
        ++loads;
        lastLoadOk = ok;
    });

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *webView = new P4vWebView(std::move(handle));
    webView->setFixedSize(p4vScaledSize(800, 600));
    layout->addWidget(webView);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // 800 × 600 logical pixels are 920 × 690 on screen, one CSS pixel each.
    view->load(allowed);
    ASSERT_TRUE(waitFor([&] { return messages.contains(QStringLiteral("920x690")); }, 30000))
        << "viewport reported: " << messages.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(evaluate(view, QStringLiteral("innerWidth")).toInt(), 920);
    EXPECT_EQ(evaluate(view, QStringLiteral("devicePixelRatio")).toDouble(), webView->devicePixelRatioF());

    // A navigation the screen's rule refuses never reaches the server.
    view->runJavaScript(QStringLiteral("location.href = '/__sandbox/refused'"));
    ASSERT_TRUE(waitFor([&] { return !asked.isEmpty() && asked.last().path() == QLatin1String("/__sandbox/refused"); }, 10000));
    EXPECT_EQ(evaluate(view, QStringLiteral("location.pathname")).toString(), QStringLiteral("/__sandbox/viewport"));

    // A file, neither from a link in the page nor loaded by the host.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile local(folder.filePath(QStringLiteral("local.html")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("<title>local-file</title>");
    local.close();
    const QUrl fileUrl = QUrl::fromLocalFile(local.fileName());
    const int loadsBefore = loads;
    view->runJavaScript(QStringLiteral("var a = document.createElement('a'); a.href = '%1'; document.body.appendChild(a); a.click();")
                            .arg(fileUrl.toString()));
    view->load(fileUrl);
    view->widget()->setProperty("url", fileUrl); // straight to the engine, past the handle
    waitFor([] { return false; }, 700);
    EXPECT_EQ(view->url().scheme(), QStringLiteral("http"));
    EXPECT_EQ(evaluate(view, QStringLiteral("document.title")).toString(), QStringLiteral("920x690"));
    for (const QUrl &url : asked)
        EXPECT_NE(url.scheme(), QStringLiteral("file"));
    EXPECT_TRUE(loads == loadsBefore || !lastLoadOk);

    // Page scripts of the named origin reach the channel through the stub only: the transport
    // itself lives out of their reach.
    const QString post = QStringLiteral("window.postMessage({ __p4vChannel: 'P4VViewport', message: 'from-' + location.hostname }, '*');"
                                        "typeof window.P4VViewport + '/' + typeof qt");
    EXPECT_EQ(evaluate(view, post).toString(), QStringLiteral("object/undefined"));
    ASSERT_TRUE(waitFor([&] { return messages.contains(QStringLiteral("from-127.0.0.1")); }, 10000));

    // Another origin (same server, other host name) gets no channel: neither the stub nor the
    // transport, and the same post goes nowhere.
    messages.clear();
    const int before = loads;
    view->load(pageAt(QStringLiteral("localhost")));
    ASSERT_TRUE(waitFor([&] { return loads > before; }, 30000));
    EXPECT_TRUE(lastLoadOk);
    EXPECT_EQ(evaluate(view, QStringLiteral("document.title")).toString(), QStringLiteral("920x690"));
    EXPECT_EQ(evaluate(view, post).toString(), QStringLiteral("undefined/undefined"));

    // Back on the named origin the channel answers again; nothing came from the other one.
    view->load(allowed);
    ASSERT_TRUE(waitFor([&] { return messages.contains(QStringLiteral("920x690")); }, 30000));
    EXPECT_EQ(messages.join(QLatin1Char(' ')).toStdString(), "920x690");
    EXPECT_FALSE(served.contains(QStringLiteral("/__sandbox/refused")));
}

} // namespace
