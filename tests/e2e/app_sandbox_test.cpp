// The whole program against the sandbox: sign-in, live orders, session restore and logout.
#include "e2e/e2e_fixture.h"

#include <boost/json.hpp>

namespace p4v::test {
namespace {

namespace json = boost::json;

// Stays on the shell's orders until they match the sandbox's for that establishment.
#define EXPECT_SHELL_SHOWS_SANDBOX_ORDERS(entreprise)                                                                  \
    do {                                                                                                               \
        const QList<qint64> expected = sandboxOrderIds(entreprise);                                                    \
        ASSERT_FALSE(expected.isEmpty());                                                                              \
        EXPECT_TRUE(waitFor([&] { return shellOrderIds() == expected; }, 5000))                                       \
            << "shell holds " << shellOrderIds().size() << " orders, the sandbox " << expected.size();                 \
    } while (false)

QByteArray storedToken(const FakeSecureStorage &store)
{
    return sessionToken(store.values.value(QString::fromLatin1(kStoredSessionKey)));
}

TEST_F(EndToEndTest, SignInThroughTheLoginPageShowsTheShellWithTheSandboxOrders)
{
    QStringList pictures; // the sandbox's request log of pictures answered
    QObject::connect(&sandbox, &sandbox::SandboxServer::requestAnswered, &sandbox,
                     [&](const QByteArray &, const QString &path, int status) {
                         if (path.startsWith(QLatin1String("/shared_restaurants/")) && status == 200)
                             pictures.append(path);
                     });
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell")) << "the shell did not show after signing in";
    EXPECT_EQ(shown("LoginPage"), nullptr);
    EXPECT_SHELL_SHOWS_SANDBOX_ORDERS(1);
    // The establishment's logo and the user's avatar: server-relative addresses, fetched from the
    // server in use.
    const auto picturesShown = [&] {
        int shownPictures = 0;
        for (const char *name : {"SidebarRestaurantLogo", "P4VTopBarAvatar"}) {
            if (QWidget *picture = shown(name); picture && picture->property("pictureShown").toBool())
                ++shownPictures;
        }
        return shownPictures == 2;
    };
    QWidget *shell = shown("HomeShell");
    if (QWidget *menu = control(shell, QStringLiteral("Menu")); menu && !shown("SidebarRestaurantLogo"))
        click(menu);
    EXPECT_TRUE(waitFor(picturesShown, 5000));
    EXPECT_TRUE(pictures.contains(QStringLiteral("/shared_restaurants/images/avatars/camille-moreau.png")))
        << pictures.join(u' ').toStdString();
    // Once the menu has slid in, for the record.
    waitFor([&] {
        QWidget *logo = shown("SidebarRestaurantLogo");
        return logo && logo->mapTo(view.get(), QPoint()).x() > 0;
    }, 1000);
    saveScreenshot(view.get(), QStringLiteral("e2e_shell_signed_in"));
    // The session is kept for the next start, with a token the sandbox knows.
    EXPECT_TRUE(waitFor([&] { return hasStoredSession(); }));
    EXPECT_NE(sandbox.restaurant().session(storedToken(store)), nullptr);
}

TEST_F(EndToEndTest, WrongPasswordStaysOnTheLoginPageAndStoresNothing)
{
    bool loginAnswered = false;
    QObject::connect(&sandbox, &sandbox::SandboxServer::requestAnswered, &sandbox,
                     [&](const QByteArray &, const QString &path, int status) {
                         if (path.endsWith(QLatin1String("/login.php")))
                             loginAnswered = status == 401;
                     });
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QStringLiteral("pas-le-bon"));
    ASSERT_TRUE(waitFor([&] { return loginAnswered; }));
    QTest::qWait(100); // the answer reaches the page
    EXPECT_NE(shown("LoginPage"), nullptr);
    EXPECT_EQ(shown("HomeShell"), nullptr);
    EXPECT_FALSE(hasStoredSession());
}

TEST_F(EndToEndTest, OrderInjectedInTheSandboxReachesTheShellThroughTheEventStream)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    EXPECT_SHELL_SHOWS_SANDBOX_ORDERS(1);
    // The loop has its cursor and waits on the event channel: the next change wakes it. (A server
    // answering a poll without cursor with "hello" leaves the loop without one: it never waits here.)
    ASSERT_TRUE(waitFor([&] { return sandbox.events().waiterCount(1) > 0; }, 5000))
        << "no long poll parked on the sandbox: the live-data loop never got a cursor";

    // As if an Uber Eats order had just come in; nobody touches the program.
    QString error;
    const auto injected = sandbox.injectOrder(
        json::parse(R"({"entreprise":1,"channel":"uber","customer":{"first_name":"Zoé","last_name":"Marin"},
                        "items":[{"article_id":1,"quantity":2}]})")
            .as_object(),
        &error);
    ASSERT_TRUE(injected) << error.toStdString();
    const qint64 id = injected->at("id").to_number<qint64>();
    EXPECT_TRUE(waitFor([&] { return shellOrderIds().contains(id); }, 5000)) << "order " << id << " never arrived";
    EXPECT_SHELL_SHOWS_SANDBOX_ORDERS(1);

    // An order of the other establishment wakes nobody here and stays out of the list.
    const auto elsewhere = sandbox.injectOrder(
        json::parse(R"({"entreprise":2,"channel":"web","items":[{"article_id":1}]})").as_object(), &error);
    if (elsewhere) {
        const qint64 otherId = elsewhere->at("id").to_number<qint64>();
        const auto second = sandbox.injectOrder(
            json::parse(R"({"entreprise":1,"channel":"counter","items":[{"article_id":1}]})").as_object(), &error);
        ASSERT_TRUE(second) << error.toStdString();
        const qint64 secondId = second->at("id").to_number<qint64>();
        EXPECT_TRUE(waitFor([&] { return shellOrderIds().contains(secondId); }, 5000));
        EXPECT_FALSE(shellOrderIds().contains(otherId));
    }
}

TEST_F(EndToEndTest, StoredSessionIsRestoredAtTheNextStart)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    ASSERT_TRUE(waitFor([&] { return hasStoredSession(); }));

    // The program is closed and started again with the same secure store and settings.
    closeApp();
    ASSERT_TRUE(startApp());
    ASSERT_NO_FATAL_FAILURE(expectResumedWithoutTheLoginPage());
    EXPECT_SHELL_SHOWS_SANDBOX_ORDERS(1);
}

TEST_F(EndToEndTest, StoredSessionUnknownToTheServerFallsBackToTheLoginPage)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    ASSERT_TRUE(waitFor([&] { return hasStoredSession(); }));
    closeApp();

    // The server was restarted meanwhile: its sessions are gone.
    sandbox.restaurant().revokeSession(storedToken(store));
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(waitForShown("LoginPage")) << "a refused session must lead to the login page";
    EXPECT_EQ(shown("HomeShell"), nullptr);
    EXPECT_TRUE(waitFor([&] { return !hasStoredSession(); })) << "a refused session stays stored";
}

TEST_F(EndToEndTest, LogoutReturnsToTheLoginPageAndClearsTheStoredSession)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    ASSERT_TRUE(waitFor([&] { return hasStoredSession(); }));
    const QByteArray token = storedToken(store);
    ASSERT_FALSE(token.isEmpty());

    ASSERT_NO_FATAL_FAILURE(logOut());
    EXPECT_EQ(shown("HomeShell"), nullptr);
    EXPECT_FALSE(hasStoredSession());
    EXPECT_EQ(sandbox.restaurant().session(token), nullptr) << "the token was not revoked on the server";

    // And the next start asks for the credentials again.
    closeApp();
    ASSERT_TRUE(startApp());
    ASSERT_TRUE(waitForShown("LoginPage"));
    QTest::qWait(200);
    EXPECT_EQ(shown("HomeShell"), nullptr);
}

} // namespace
} // namespace p4v::test
