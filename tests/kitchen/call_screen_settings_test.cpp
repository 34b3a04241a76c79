// The call-screen settings page against the sandbox in process: its load, the categories saved on
// their own, the colours and a picked logo saved together, a logo refused by its first bytes, the
// logo removed, and a failed load. Screenshots in both themes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

#include "api/mobile_api_client.h"
#include "core/notice.h"
#include "core/settings_kit.h"
#include "kitchen_test_support.h"
#include "kitchen/call_screen_settings_tab.h"
#include "sandbox/callscreen_state.h"
#include "sandbox/sandbox_server.h"
#include "support/coro.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

namespace p4v::test {
namespace {

class CallScreenSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sandbox.loadFixtures(sandbox::SandboxServer::defaultDataDir(), &error)) << error.toStdString();
        ASSERT_TRUE(sandbox.listen(0, &error)) << error.toStdString();
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override
    {
        delete page;
        p4vDismissNotice();
    }

    void makePage(const QString &baseUrl = QString())
    {
        auto client = std::make_shared<P4VMobileApiClient>(baseUrl.isEmpty() ? sandbox.apiBaseUrl().toString() : baseUrl);
        if (baseUrl.isEmpty())
            runTask(client->login(QStringLiteral("admin@maison-lumiere.test"), QStringLiteral("platevora-demo")));
        page = new SettingsCallScreenTab(client, [this](QWidget *) -> QCoro::Task<std::optional<QString>> {
            co_return picked;
        });
        page->resize(1100, 820);
        page->show();
        EXPECT_TRUE(waitFor([&] { return !page->loading(); }, 5000));
    }
    QString file(const char *name, const QByteArray &bytes)
    {
        const QString path = files.filePath(QString::fromLatin1(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    QString noticeText() const { return p4vCurrentNotice() ? p4vCurrentNotice()->message() : QString(); }
    sandbox::CallScreenLook &look() { return sandbox.findChild<sandbox::SandboxCallScreens *>()->look(1); }

    sandbox::SandboxServer sandbox;
    QTemporaryDir files;
    SettingsCallScreenTab *page = nullptr;
    std::optional<QString> picked;
};

using CallScreenSettingsScreens = InBothThemes<CallScreenSettings>;

const QByteArray kPng = [] {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(QColor(0xF2, 0xAA, 0x4C));
    return pngBytes(image);
}();

} // namespace

TEST_F(CallScreenSettings, CategoriesAndLookSaveSeparatelyAndABadLogoIsRefused)
{
    makePage();
    ASSERT_FALSE(page->loading());
    ASSERT_FALSE(page->loadError());
    ASSERT_EQ(page->categories().size(), 3u);
    EXPECT_EQ(page->categories()[1].second, "A emporter");
    EXPECT_EQ(page->displayedCategories(), (QStringList{"sur_place", "a_emporter", "livraison"}));
    EXPECT_TRUE(waitFor([&] {
        int rows = 0;
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("callScreenCategory")))
            rows += row->isVisible();
        return rows == 3;
    }));

    // Every category unticked: an empty list is sent.
    for (const QString &key : QStringList{"sur_place", "a_emporter", "livraison"})
        page->toggleCategory(key);
    EXPECT_TRUE(page->saveBody(QStringLiteral("display")).at("display_categories").as_array().empty());
    page->toggleCategory(QStringLiteral("sur_place"));
    page->toggleCategory(QStringLiteral("a_emporter"));

    // The categories: only their own body goes, and the server keeps them; the colour being
    // edited stays as the user left it.
    page->colorField(0)->setText(QStringLiteral("#222222"));
    runTask(page->save(QStringLiteral("display")));
    EXPECT_EQ(look().displayed, (QStringList{"sur_place", "a_emporter"}));
    EXPECT_EQ(noticeText(), "Commandes à afficher enregistrées.");
    EXPECT_TRUE(look().background.isEmpty());
    EXPECT_EQ(page->colorField(0)->text(), "#222222");

    // A file that is no PNG nor JPEG by its bytes (whatever its name) is refused; nothing is kept.
    picked = file("logo.png", "GIF89a not really");
    runTask(page->pickLogo());
    EXPECT_EQ(noticeText(), "Choisissez un logo PNG ou JPEG de 2 Mo maximum.");
    EXPECT_FALSE(page->pickedLogo());
    // Exactly 2 MiB is taken; one byte more is refused, even with the right signature.
    picked = file("full.png", kPng.left(8) + QByteArray(2 * 1024 * 1024 - 8, 'x'));
    runTask(page->pickLogo());
    ASSERT_TRUE(page->pickedLogo());
    EXPECT_EQ(page->pickedLogo()->size(), 2 * 1024 * 1024);
    page->removeLogo();
    picked = file("big.png", kPng.left(8) + QByteArray(2 * 1024 * 1024 - 7, 'x'));
    runTask(page->pickLogo());
    EXPECT_FALSE(page->pickedLogo());
    EXPECT_TRUE(page->removeLogoFlag());

    // Colours and a PNG logo together; the new logo clears the removal asked before.
    picked = file("logo.png", kPng);
    runTask(page->pickLogo());
    ASSERT_TRUE(page->pickedLogo());
    EXPECT_FALSE(page->removeLogoFlag());
    EXPECT_FALSE(page->saveBody(QStringLiteral("appearance")).contains("remove_logo"));
    page->colorField(0)->setText(QStringLiteral("#101820"));
    page->colorField(2)->setText(QStringLiteral("#F2AA4C"));
    runTask(page->save(QStringLiteral("appearance")));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Écran d’appel enregistré."));
    EXPECT_EQ(look().background, "#101820");
    EXPECT_EQ(look().primary, "#F2AA4C");
    EXPECT_EQ(look().logo, kPng);
    EXPECT_FALSE(page->pickedLogo());
    EXPECT_FALSE(page->logoUrl().isEmpty());
    // The categories saved before are not touched by the look's save.
    EXPECT_EQ(look().displayed, (QStringList{"sur_place", "a_emporter"}));

    // A colour the server refuses: its message, the form keeps the text.
    page->colorField(1)->setText(QStringLiteral("vert"));
    runTask(page->save(QStringLiteral("appearance")));
    EXPECT_EQ(noticeText(), "Couleur invalide : utilisez #RRGGBB.");
    EXPECT_EQ(page->colorField(1)->text(), "vert");
    page->colorField(1)->setText(QString());

    // Removing the logo.
    page->removeLogo();
    EXPECT_TRUE(page->saveBody(QStringLiteral("appearance")).at("remove_logo").as_bool());
    runTask(page->save(QStringLiteral("appearance")));
    EXPECT_TRUE(look().logo.isEmpty());
    EXPECT_TRUE(page->logoUrl().isEmpty());
}

TEST_F(CallScreenSettings, AFailedLoadSaysSoAndOffersARetry)
{
    makePage(QStringLiteral("http://127.0.0.1:9/admin/mobile_api"));
    EXPECT_FALSE(page->loading());
    ASSERT_TRUE(page->loadError());
    EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("callScreenLoadError")), nullptr);
    EXPECT_NE(findWidgetByText<QAbstractButton>(page, QString::fromUtf16(u"Réessayer")), nullptr);
}

TEST(CallScreenSettingsLifetime, PageClosedWhileItsLoadOrItsSaveWaits)
{
    FakeServer server;
    QList<std::shared_ptr<Responder>> held;
    const auto hold = [&](const RecordedRequest &, std::shared_ptr<Responder> r) { held << r; };
    server.onDeferred("GET", "/call_screen.php", hold);
    server.onDeferred("POST", "/call_screen.php", hold);
    const QByteArray reply = R"({"ok":true,"categories":{"sur_place":"Sur place"},"display_categories":[]})";
    auto client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
    client->restoreToken(QStringLiteral("tok"));
    client->setEntreprise(1);
    for (const bool saving : {false, true}) {
        auto *page = new SettingsCallScreenTab(client, {});
        page->show(); // its load starts at once
        ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
        if (saving) {
            held.takeFirst()->respond(FakeResponse::json(reply));
            ASSERT_TRUE(waitFor([&] { return !page->loading(); }));
            page->save(QStringLiteral("display"));
            ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
        }
        delete page;
        held.takeFirst()->respond(FakeResponse::json(reply));
        QTest::qWait(50);
    }
}

TEST_P(CallScreenSettingsScreens, SettingsPage)
{
    look().primary = QStringLiteral("#F2AA4C");
    look().logo = kPng;
    makePage();
    ASSERT_FALSE(page->loadError());
    QTest::qWait(300); // the logo
    EXPECT_FALSE(saveScreenshot(page, screenName("settings")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Themes, CallScreenSettingsScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace p4v::test
