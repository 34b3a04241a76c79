// The program with the desktop's real keyring (gnome-keyring on a private session bus) through the
// host's own secure-storage plug-in: where the session is kept, and which server it is resumed on.
#include "e2e/e2e_fixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include "plugins/secure_storage_plugin.h"
#include "support/coro.h"
#include "support/keyring_fixture.h"

namespace p4v::test {
namespace {

class RealKeyringTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        QString error;
        // CI has gnome-keyring (scripts/setup installs it): a keyring that cannot start is a failure.
        keyring = RealKeyring::forThisProcess(&error);
        ASSERT_NE(keyring, nullptr) << "the real keyring did not start: " << error.toStdString();
        ASSERT_TRUE(keyring->reset(&error)) << error.toStdString();
        keyringStore = std::make_unique<runner::KeychainSecureStoragePlugin>();
        secureStorage = keyringStore.get();
    }

    void TearDown() override
    {
        EndToEndTest::TearDown();
        keyringStore.reset();
    }

    // The session the keyring holds for the program, read through the plug-in.
    QByteArray keyringToken()
    {
        const std::optional<QString> json = runTask(keyringStore->read(QString::fromLatin1(kStoredSessionKey)));
        return json ? sessionToken(*json) : QByteArray();
    }

    // Neither the preferences nor anything beside them holds the token in the clear.
    void expectNotInThePreferences(const QByteArray &token)
    {
        ASSERT_FALSE(token.isEmpty());
        QSettings settings;
        settings.sync();
        QDirIterator files(QFileInfo(settings.fileName()).absolutePath(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains(token)) << file.fileName().toStdString();
        }
    }

    QString storedBaseUrl() const { return QSettings().value(QStringLiteral("p4v_mobile_cached_base_url_v1")).toString(); }

    RealKeyring *keyring = nullptr;
    std::unique_ptr<runner::KeychainSecureStoragePlugin> keyringStore;
};

TEST_F(RealKeyringTest, SessionKeptInTheKeyringAndResumedOnlyOnItsOwnServer)
{
    // Sign-in: one item in the keyring, no token in the preferences.
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell")) << "the shell did not show after signing in";
    ASSERT_TRUE(waitFor([&] { return keyring->items().size() == 1; }, 5000))
        << "the keyring holds " << keyring->items().size() << " items";
    const QByteArray firstToken = keyringToken();
    ASSERT_NE(sandbox.restaurant().session(firstToken), nullptr);
    expectNotInThePreferences(firstToken);

    // The next start on the same server resumes it, no login page.
    closeApp();
    ASSERT_TRUE(startApp());
    ASSERT_NO_FATAL_FAILURE(expectResumedWithoutTheLoginPage(8000));
    const QList<qint64> orders = sandboxOrderIds(1);
    EXPECT_TRUE(waitFor([&] { return shellOrderIds() == orders; }, 5000));

    // A start naming another server: its login page, and the first server, still listening, hears nothing.
    closeApp();
    sandbox::SandboxServer other;
    QString error;
    ASSERT_TRUE(other.loadFixtures(sandbox::SandboxServer::defaultDataDir(), &error)) << error.toStdString();
    ASSERT_TRUE(other.listen(0, &error)) << error.toStdString();
    // Requests the closed program had already sent may still be answered: let the first server fall quiet.
    QElapsedTimer sinceLastAnswer;
    sinceLastAnswer.start();
    int firstServerRequests = 0;
    QStringList firstServerPaths;
    QObject::connect(&sandbox, &sandbox::SandboxServer::requestAnswered, &sandbox,
                     [&](const QByteArray &, const QString &path, int) {
                         sinceLastAnswer.restart();
                         ++firstServerRequests;
                         firstServerPaths << path;
                     });
    ASSERT_TRUE(waitFor([&] { return sinceLastAnswer.elapsed() > 500; }, 10000));
    firstServerRequests = 0;
    firstServerPaths.clear();
    ASSERT_TRUE(startApp(other.apiBaseUrl()));
    ASSERT_TRUE(waitForShown("LoginPage", 8000)) << "the login page of the server given did not show";
    QWidget *login = shown("LoginPage");
    EXPECT_TRUE(waitFor([&] { return control(login, QStringLiteral("Email")) != nullptr; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(shown("HomeShell"), nullptr);
    EXPECT_EQ(firstServerRequests, 0) << "the stored session's server was reached: " << firstServerPaths.join(u' ').toStdString();
    EXPECT_EQ(keyringToken(), firstToken) << "the stored session changed before a sign-in";

    // Signing in there replaces the stored session.
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell")) << "the shell did not show after signing in on the second server";
    ASSERT_TRUE(waitFor([&] { return keyringToken() != firstToken; }, 5000));
    const QByteArray secondToken = keyringToken();
    EXPECT_NE(other.restaurant().session(secondToken), nullptr);
    EXPECT_EQ(keyring->items().size(), 1);
    EXPECT_EQ(QUrl(storedBaseUrl()), other.apiBaseUrl());
    expectNotInThePreferences(secondToken);
    EXPECT_EQ(firstServerRequests, 0) << firstServerPaths.join(u' ').toStdString();

    // Logout leaves the keyring empty.
    ASSERT_NO_FATAL_FAILURE(logOut());
    EXPECT_TRUE(waitFor([&] { return keyring->items().isEmpty(); }, 5000))
        << "the keyring still holds " << keyring->items().size() << " items after logout";
    EXPECT_EQ(other.restaurant().session(secondToken), nullptr);
    closeApp();
}

TEST_F(RealKeyringTest, LockedKeyringStillSignsInWithTheSessionNotKeptNotice)
{
    QString error;
    ASSERT_TRUE(keyring->lock(&error)) << error.toStdString();
    // Nobody answers the unlock prompt: the plug-in's limit, shortened here, ends the wait.
    keyringStore->timeout = std::chrono::milliseconds(3000);
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    QElapsedTimer clock;
    clock.start();
    const QString notice = QString::fromUtf16(u"Session non mémorisée : le trousseau sécurisé de l’ordinateur est indisponible.");
    EXPECT_TRUE(waitFor([&] { return shown("HomeShell") && findWidgetByText(view.get(), notice); }, 6000))
        << "no shell with the notice after " << clock.elapsed() << " ms";
    EXPECT_LT(clock.elapsed(), 3000 + 2000);
    saveScreenshot(view.get(), QStringLiteral("e2e_keyring_locked_notice"));
    EXPECT_TRUE(keyring->isLocked());
    EXPECT_TRUE(keyring->items().isEmpty());
    EXPECT_FALSE(QSettings().contains(QString::fromLatin1(kStoredSessionKey)));
    closeApp();
}

} // namespace
} // namespace p4v::test
