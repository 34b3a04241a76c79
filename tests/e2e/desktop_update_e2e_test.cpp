// The self-update road: the sandbox publishes a build whose forced time has passed; at start the
// program reads the feed, downloads and checks the installer, hands it to the host channel and
// counts down to the restart over a darkened program.
#include "e2e/e2e_fixture.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace p4v::test {
namespace {

class DesktopUpdateEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        updates = std::make_unique<engine::MethodChannel>(&messenger, QStringLiteral("platevora/desktop_updates"));
        updates->setMethodCallHandler([this](const engine::MethodCall &call, std::shared_ptr<engine::MethodResultSink> result) {
            methods << QString::fromStdString(call.method);
            if (const auto *path = call.arguments.get<std::string>()) {
                handed = QString::fromStdString(*path);
                QFile file(handed);
                if (file.open(QIODevice::ReadOnly))
                    handedBytes = file.readAll();
            }
            result->success();
        });
    }
    void TearDown() override
    {
        EndToEndTest::TearDown();
        updates.reset();
        if (!handed.isEmpty())
            QFile::remove(handed);
    }

    QByteArray control(const QByteArray &method, const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl(sandbox.baseUrl().toString() + QStringLiteral("/__sandbox/desktop-update")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = method == "POST" ? network.post(request, body) : network.get(request);
        EXPECT_TRUE(waitFor([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        return answer;
    }

    QNetworkAccessManager network;
    std::unique_ptr<engine::MethodChannel> updates;
    QStringList methods;
    QString handed;
    QByteArray handedBytes;
};

TEST_F(DesktopUpdateEndToEnd, AForcedBuildIsDownloadedVerifiedHandedOverAndCountedDown)
{
    // Until published, the feed offers the program's own build: nothing happens.
    EXPECT_TRUE(control("GET").contains(R"("build":1)"));
    control("POST", R"({"build": 2, "force_install_at": "2020-01-01T00:00:00Z", "size": 200000})");
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(waitFor([&] { return methods.contains(QStringLiteral("prepareInstaller")); }, 10000))
        << "the installer never reached the host";
    EXPECT_EQ(handedBytes.size(), 200000);
    EXPECT_TRUE(handedBytes.startsWith("MZ PLATEVORA sandbox installer build 2"));
    EXPECT_TRUE(handed.contains(QStringLiteral("/updates/")));
    // Over everything, darkened, the card counts down.
    ASSERT_TRUE(waitFor([&] { return labelShown(view.get(), QString::fromUtf16(u"Redémarrage dans 9 secondes")); }, 5000));
    QWidget *overlay = view->findChild<QWidget *>(QStringLiteral("desktopUpdateOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(methods.contains(QStringLiteral("restart")));
}

TEST_F(DesktopUpdateEndToEnd, ATamperedInstallerIsNeverHandedOver)
{
    control("POST", R"({"build": 3, "force_install_at": "2020-01-01T00:00:00Z", "corrupt": true})");
    ASSERT_TRUE(startApp());
    // The failed install lets the host go and lifts the overlay.
    ASSERT_TRUE(waitFor([&] { return methods.contains(QStringLiteral("cancel")); }, 10000)) << "the install never ended";
    EXPECT_FALSE(methods.contains(QStringLiteral("prepareInstaller")));
    QWidget *overlay = view->findChild<QWidget *>(QStringLiteral("desktopUpdateOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(waitFor([&] { return !overlay->isVisible(); }));
}

} // namespace
} // namespace p4v::test
