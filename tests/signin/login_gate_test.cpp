// The session gate's outcomes, the login page's sign-in and its failures, logout from the
// signed-in page, the theme mode and the activity clock.
#include "signin_fixture.h"

#include <QJsonDocument>

using namespace p4v::test;

namespace {

// Reads the token out of the session JSON in the fake secure store, so a test can check what was
// really kept and not just what a page shows. The tests put the stored session and the server's
// replies in place first, then start the host, wait for the page this leads to, and look at the
// requests and the store. makeHost() starts the session gate itself; makeHost(false) leaves that
// to the test, which can then change timings or open the login page directly. Call this only where
// a session is expected: with nothing stored the text is empty and the parser throws.
QString storedToken(const FakeSecureStorage &store)
{
    const QString json = store.values.value(QString::fromLatin1(P4VMobileSessionStorage::kSessionKey));
    const auto value = boost::json::parse(json.toStdString());
    return QString::fromStdString(std::string(value.at("token").as_string()));
}

// ---- session gate ------------------------------------------------------------------------------

TEST_F(SigninTest, GateWithoutStoredSessionOpensLoginWithoutServerCall)
{
    makeHost();
    auto *login = waitForPage<LoginPage>();
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->isRestoring()); // the gate already tried
    // Only the login page's own configuration fetch reaches the server.
    QCoreApplication::processEvents();
    // The loop also passes while no request has arrived yet; what counts is that no other path was
    // asked for.
    for (const RecordedRequest &request : server.requests())
        EXPECT_EQ(request.path, api("/app_config.php"));
    EXPECT_TRUE(server.requestsTo(api("/session.php")).isEmpty());
}

TEST_F(SigninTest, GateResumesStoredSessionIntoSignedInPage)
{
    storeSession();
    // The reply's token and name differ from the stored ones, so the checks below can tell which
    // of the two was used.
    server.onJson("GET", api("/session.php"), R"({"ok":true,"token":"fresh-tok","user":{"id":7,"entreprise":3,
        "prenom":"Léa","nom":"Rafraîchie"}})");
    makeHost();
    auto *home = waitForPage<SignedInPlaceholder>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->session().lastName, QStringLiteral("Rafraîchie"));
    EXPECT_EQ(home->client()->baseUrl(), apiBase());
    EXPECT_NE(findWidgetByText(home, QStringLiteral("Léa Rafraîchie")), nullptr);
    const auto resume = server.requestsTo(api("/session.php"));
    ASSERT_EQ(resume.size(), 1);
    // The resume goes out with the stored token; the one from the reply takes its place in the
    // store afterwards.
    EXPECT_EQ(resume.first().header("authorization"), QByteArray("Bearer stored-tok"));
    // One configuration fetch serves the whole start.
    EXPECT_EQ(server.requestsTo(api("/app_config.php")).size(), 1);
    EXPECT_EQ(storedToken(store), QStringLiteral("fresh-tok"));
}

TEST_F(SigninTest, GateRefusedSessionOpensLoginAndForgetsIt)
{
    storeSession();
    // A 401 is the server's verdict on the session, so it is forgotten. The next test shows the
    // other case, where no verdict comes.
    server.onJson("GET", api("/session.php"), R"({"ok":false,"status":"unauthorized","message":"Session expirée."})", 401);
    makeHost();
    auto *login = waitForPage<LoginPage>();
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(hasStoredSession());
}

TEST_F(SigninTest, GateUnreachableServerOpensStoredSession)
{
    storeSession();
    // With the server closed nothing is known about the session, so the gate opens the shell on
    // the stored copy, with its old token and name, and keeps it.
    server.close();
    makeHost();
    auto *home = waitForPage<SignedInPlaceholder>(5000);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->session().token, QStringLiteral("stored-tok"));
    EXPECT_EQ(home->session().lastName, QStringLiteral("Stockée"));
    EXPECT_TRUE(hasStoredSession());
}

// The program started with --api-base-url naming this server while the stored session belongs to
// another one: that one hears nothing, and the stored session stays for when the user goes back.
TEST_F(SigninTest, GateLeavesASessionOfAnotherServerThanTheCommandLineOne)
{
    // A second server on a port of its own; its request list shows whether the gate contacted it.
    FakeServer previous;
    const QString previousBase = previous.baseUrl().toString() + QStringLiteral("/admin/mobile_api");
    storeSession(QStringLiteral("stored-tok"), previousBase);
    // The raw text is kept, so the later comparison covers the whole stored session and not only
    // its token.
    const QString storedJson = store.values.value(QString::fromLatin1(P4VMobileSessionStorage::kSessionKey));
    // Set before makeHost(), since the gate compares the addresses as it starts.
    P4VMobileSessionStorage::setCommandLineBaseUrl(apiBase());
    makeHost();
    auto *login = waitForPage<LoginPage>();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->client()->baseUrl(), apiBase());
    // A request that should not come cannot be waited for; 100 ms gives a stray one time to
    // arrive.
    QTest::qWait(100);
    EXPECT_TRUE(previous.requests().isEmpty());
    EXPECT_TRUE(server.requestsTo(api("/session.php")).isEmpty());
    EXPECT_EQ(store.values.value(QString::fromLatin1(P4VMobileSessionStorage::kSessionKey)), storedJson);
    EXPECT_EQ(QSettings().value(QString::fromLatin1(P4VMobileSessionStorage::kBaseUrlKey)).toString(), previousBase);

    // The login page opened later (after a failed reconnection) leaves it alone too.
    host->openLogin(true, P4VMobileAppConfig::fallback());
    login = waitForPage<LoginPage>();
    ASSERT_NE(login, nullptr);
    // The login page was asked to try the stored session first. The checks make sense only once
    // that attempt has ended.
    ASSERT_TRUE(waitFor([&] { return !login->isRestoring(); }));
    EXPECT_TRUE(previous.requests().isEmpty());
    EXPECT_TRUE(hasStoredSession());

    // A sign-in on the server given replaces it.
    server.onJson("POST", api("/login.php"), kLoginReply);
    fill(login->emailField(), QStringLiteral("lea@bistro.fr"));
    fill(login->passwordField(), QStringLiteral("secret"));
    login->login();
    ASSERT_NE(waitForPage<SignedInPlaceholder>(), nullptr);
    // The sign-in's reply now fills the store, and the remembered address changes along with it;
    // the other server still has not been contacted.
    EXPECT_EQ(storedToken(store), QStringLiteral("tok-1"));
    EXPECT_EQ(QSettings().value(QString::fromLatin1(P4VMobileSessionStorage::kBaseUrlKey)).toString(), apiBase());
    EXPECT_TRUE(previous.requests().isEmpty());
}

TEST_F(SigninTest, GateResumesWhenTheCommandLineNamesTheStoredServer)
{
    // Spelled otherwise: upper-case scheme and host, trailing slashes.
    const QString spelled = QStringLiteral("HTTP://127.0.0.1:%1/admin/mobile_api//").arg(server.port());
    storeSession(QStringLiteral("stored-tok"), spelled);
    server.onJson("GET", api("/session.php"), R"({"ok":true,"token":"fresh-tok","user":{"id":7,"entreprise":3}})");
    // The two addresses differ as text but name the same server, so the session must be resumed
    // and not left aside as another server's.
    P4VMobileSessionStorage::setCommandLineBaseUrl(apiBase());
    makeHost();
    ASSERT_NE(waitForPage<SignedInPlaceholder>(), nullptr);
    EXPECT_EQ(server.requestsTo(api("/session.php")).size(), 1);
}

TEST_F(SigninTest, GateSlowStoreCountsAsNothingStoredAfterTheLimit)
{
    // The read takes 3 s, far beyond the gate's limit.
    static SlowSecureStorage slow(std::chrono::milliseconds(3000)); // outlives its pending read
    P4VMobileSessionStorage::setSecureStorage(&slow);
    makeHost();
    QElapsedTimer clock;
    clock.start();
    // Waiting 2500 ms stays below the store's 3 s, so a page that appears in time can only come
    // from the limit and not from the late read.
    auto *login = waitForPage<LoginPage>(2500);
    ASSERT_NE(login, nullptr);
    // The clock starts after makeHost(), when part of the 400 ms may have passed, hence the margin
    // of 50 ms.
    EXPECT_GE(clock.elapsed(), 350); // the 400 ms limit of the fixture
    EXPECT_LT(clock.elapsed(), 2500);
}

TEST_F(SigninTest, GateShowsLoadingForTheMinimumTime)
{
    makeHost(false);
    // The timing has to be changed before start(), which is why the host was made without starting
    // it.
    host->gateTimings.minimumLoading = std::chrono::milliseconds(150);
    host->start();
    QElapsedTimer clock;
    clock.start();
    EXPECT_NE(qobject_cast<SessionGate *>(host->currentPage()), nullptr);
    ASSERT_NE(waitForPage<LoginPage>(), nullptr);
    // Slightly below the 150 ms asked for, because the clock starts just after the gate does.
    EXPECT_GE(clock.elapsed(), 140);
}

TEST_F(SigninTest, GateNeverDrawnStillReadsTheStore)
{
    // The gate reads the store once it has drawn; one that is never shown must not wait forever.
    storeSession();
    server.onJson("GET", api("/session.php"), R"({"ok":true,"token":"fresh-tok","user":{"id":7,"entreprise":3}})");
    // Built directly and not shown, so its gate gets no paint event to start from.
    auto hidden = std::make_unique<ThemeHost>(&plugins);
    hidden->gateTimings = SessionGate::Timings{std::chrono::milliseconds(20), std::chrono::milliseconds(400)};
    hidden->start();
    ASSERT_NE(qobject_cast<SessionGate *>(hidden->currentPage()), nullptr);
    // This host is not the fixture's, so the test polls its current page itself.
    EXPECT_TRUE(waitFor([&] { return qobject_cast<SignedInPlaceholder *>(hidden->currentPage()) != nullptr; }, 3000));
    EXPECT_EQ(storedToken(store), QStringLiteral("fresh-tok"));
}

// ---- sign-in -------------------------------------------------------------------------------------

TEST_F(SigninTest, SignInStoresSessionAndOpensSignedInPage)
{
    server.onJson("POST", api("/login.php"), kLoginReply);
    LoginPage *login = loginForm();
    ASSERT_NE(login, nullptr);
    // Both values carry spaces around them: the e-mail is trimmed before it is sent, but the
    // password is not, since spaces may belong to it.
    fill(login->emailField(), QStringLiteral("  lea@bistro.fr "));
    fill(login->passwordField(), QStringLiteral(" secret "));
    login->login();
    auto *home = waitForPage<SignedInPlaceholder>();
    ASSERT_NE(home, nullptr);
    EXPECT_NE(findWidgetByText(home, QStringLiteral("Léa Martin")), nullptr);
    EXPECT_NE(button(home, QStringLiteral("Déconnexion")), nullptr);
    EXPECT_EQ(home->client()->baseUrl(), apiBase());
    EXPECT_TRUE(home->client()->hasToken());
    EXPECT_EQ(storedToken(store), QStringLiteral("tok-1"));
    EXPECT_EQ(QSettings().value(QString::fromLatin1(P4VMobileSessionStorage::kBaseUrlKey)).toString(), apiBase());

    const auto sent = server.requestsTo(api("/login.php"));
    ASSERT_EQ(sent.size(), 1);
    const auto body = boost::json::parse(sent.first().body.toStdString()).as_object();
    EXPECT_EQ(body.at("email").as_string(), "lea@bistro.fr");
    EXPECT_EQ(body.at("password").as_string(), " secret "); // sent as typed
}

TEST_F(SigninTest, SignInByButtonWithoutKeyringStillOpensTheShell)
{
    server.onJson("POST", api("/login.php"), kLoginReply);
    // The sign-in itself does not need the store. Only remembering the session fails, and the user
    // is told so by a notice.
    store.setAvailable(false);
    LoginPage *login = loginForm();
    ASSERT_NE(login, nullptr);
    fill(login->emailField(), QStringLiteral("lea@bistro.fr"));
    fill(login->passwordField(), QStringLiteral("secret"));
    // Goes through the button and not through login(), so the button's connection is tested as
    // well.
    QAbstractButton *signIn = button(login, QStringLiteral("Connexion"));
    ASSERT_NE(signIn, nullptr);
    click(signIn);
    ASSERT_NE(waitForPage<SignedInPlaceholder>(), nullptr);
    EXPECT_FALSE(hasStoredSession());
    EXPECT_TRUE(waitForNotice(QStringLiteral(
        "Session non mémorisée : le trousseau sécurisé de l’ordinateur est indisponible.")));
}

// One way a sign-in can fail: arrange puts the server into that state and expected is the notice
// shown. The name becomes part of the test's name, so gtest wants letters and digits without
// spaces.
struct LoginFailureCase {
    const char *name;
    std::function<void(FakeServer &)> arrange;
    QString expected;
};

// The parameter is an index into loginFailureCases().
class LoginFailures : public SigninTest, public ::testing::WithParamInterface<int> {};

const std::vector<LoginFailureCase> &loginFailureCases()
{
    // Built once, at the first call, whether that comes from the test names or from a test; the
    // reference stays valid after that. The last case is a reply marked ok that has no token,
    // which counts as a failure because there is nothing to sign in with.
    static const std::vector<LoginFailureCase> cases = {
        {"WrongPassword",
         [](FakeServer &s) {
             s.onJson("POST", "/admin/mobile_api/login.php",
                      R"({"ok":false,"status":"invalid_credentials","message":"Identifiants incorrects."})", 401);
         },
         QStringLiteral("Identifiants incorrects.")},
        {"NoNetwork", [](FakeServer &s) { s.close(); }, QStringLiteral("Connexion API impossible.")},
        {"TimeOut",
         [](FakeServer &s) {
             s.on("POST", "/admin/mobile_api/login.php", [](const RecordedRequest &) {
                 FakeResponse r = FakeResponse::json(R"({"ok":true})");
                 // 1500 ms lies well beyond the 300 ms request limit set in the test, so the
                 // client gives up before the answer comes.
                 r.delayHeadMs = 1500;
                 return r;
             });
         },
         QStringLiteral("API hors délai.")},
        {"TokenMissing", [](FakeServer &s) { s.onJson("POST", "/admin/mobile_api/login.php", R"({"ok":true})"); },
         QStringLiteral("Token API manquant.")},
    };
    return cases;
}

TEST_P(LoginFailures, ShowsTheMessageAndKeepsTheInput)
{
    const LoginFailureCase &c = loginFailureCases().at(GetParam());
    LoginPage *login = loginForm();
    ASSERT_NE(login, nullptr);
    // Takes the current limits and changes two of them, so the others keep their values.
    P4VApiLimits limits = login->client()->limits();
    limits.request = std::chrono::milliseconds(300);
    limits.connect = std::chrono::milliseconds(300);
    login->client()->setLimits(limits);
    // Done once the form is up, so the page starts normally and only the sign-in meets the
    // failure.
    c.arrange(server);
    fill(login->emailField(), QStringLiteral("lea@bistro.fr"));
    fill(login->passwordField(), QStringLiteral("mauvais"));
    login->login();
    // login() returns while its request is still running; the page stays busy until the outcome is
    // handled.
    EXPECT_TRUE(login->isBusy());
    EXPECT_TRUE(waitForNotice(c.expected)) << c.name << ": " << noticeText().toStdString();
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
    EXPECT_FALSE(login->isBusy());
    // The same page object is still there, and its fields keep what was typed, so the user can
    // correct it and try again.
    EXPECT_EQ(host->currentPage(), login);
    EXPECT_EQ(login->emailField()->text(), QStringLiteral("lea@bistro.fr"));
    EXPECT_EQ(login->passwordField()->text(), QStringLiteral("mauvais"));
    EXPECT_FALSE(hasStoredSession());
}

// The range leaves out its upper bound, so it gives the indexes 0 to 3, one for each case. A case
// added to the list runs only if this bound grows with it.
INSTANTIATE_TEST_SUITE_P(Cases, LoginFailures, ::testing::Range(0, 4), [](const auto &info) {
    return std::string(loginFailureCases().at(info.param).name);
});

TEST_F(SigninTest, BlankFieldsAskForBothWithoutRequest)
{
    LoginPage *login = loginForm();
    ASSERT_NE(login, nullptr);
    // One field is blank in each pair. Spaces alone count as blank for the password too, although
    // spaces around a real one are sent.
    for (const auto &[email, password] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("   "), QStringLiteral("secret")}, {QStringLiteral("lea@bistro.fr"), QStringLiteral("   ")}}) {
        // Both rounds expect the same text; without this the second wait could be met by the first
        // round's notice.
        p4vDismissNotice();
        fill(login->emailField(), email);
        fill(login->passwordField(), password);
        login->login();
        EXPECT_TRUE(waitForNotice(QStringLiteral("Email et mot de passe obligatoires.")));
        EXPECT_FALSE(login->isBusy());
    }
    EXPECT_TRUE(server.requestsTo(api("/login.php")).isEmpty());
}

TEST_F(SigninTest, RegistrationLinkFollowsTheConfiguration)
{
    server.onJson("GET", api("/app_config.php"), R"({"ok":true,"show_registration_and_subscription":true})");
    LoginPage *login = loginForm();
    ASSERT_NE(login, nullptr);
    // The page appears before the answer to its configuration fetch, so the link is looked at only
    // after that has arrived.
    ASSERT_TRUE(waitFor([&] { return login->appConfig().showRegistrationAndSubscription; }));
    auto *create = findWidgetByText(login, QStringLiteral("Créer un compte"));
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->isVisible());

    // A failing fetch hides the link again on a new page.
    server.onJson("GET", api("/app_config.php"), R"({"ok":false,"message":"Erreur"})", 500);
    // The new page starts with the link switched on, so only the failed fetch can turn it off.
    host->openLogin(false, P4VMobileAppConfig{true});
    auto *second = waitForPage<LoginPage>();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(waitFor([&] { return !second->appConfig().showRegistrationAndSubscription; }));
    auto *hidden = findWidgetByText(second, QStringLiteral("Créer un compte"));
    ASSERT_NE(hidden, nullptr);
    // The label still exists and is merely hidden, which is why it can be found first.
    EXPECT_FALSE(hidden->isVisible());
}

TEST_F(SigninTest, LoginAfterLogoutRestoresStoredSessionOrShowsForm)
{
    // Nothing stored: the ring stays for the minimum time, then the form.
    makeHost(false);
    // No gate runs here; the login page is opened directly, with its own timings.
    host->loginTimings.restoreMinimum = std::chrono::milliseconds(200);
    QElapsedTimer clock;
    clock.start();
    host->openLogin(true, P4VMobileAppConfig::fallback());
    auto *login = waitForPage<LoginPage>();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isRestoring());
    ASSERT_TRUE(waitFor([&] { return !login->isRestoring(); }));
    // Qt's coarse timers may fire about 5 % early, 10 ms of the 200.
    EXPECT_GE(clock.elapsed(), 190);

    // A stored session and an unreachable server: the shell opens on it.
    storeSession(QStringLiteral("stored-tok"), QStringLiteral("http://127.0.0.1:9/admin/mobile_api"));
    host->openLogin(true, P4VMobileAppConfig::fallback());
    // The longer wait leaves time for the connection attempt to fail before the stored session is
    // used.
    auto *home = waitForPage<SignedInPlaceholder>(5000);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->session().token, QStringLiteral("stored-tok"));
}

TEST_F(SigninTest, LoginAfterLogoutWithRefusedSessionShowsFormAtOnce)
{
    storeSession();
    server.onJson("GET", api("/session.php"), R"({"ok":false,"status":"unauthorized","message":"Session expirée."})", 401);
    makeHost(false);
    host->loginTimings.restoreMinimum = std::chrono::milliseconds(2500); // a refusal does not wait for it
    QElapsedTimer clock;
    clock.start();
    host->openLogin(true, P4VMobileAppConfig::fallback());
    auto *login = waitForPage<LoginPage>();
    ASSERT_NE(login, nullptr);
    // 2000 ms is less than the 2500 ms minimum, so the wait would fail if the refusal were held
    // back until then.
    ASSERT_TRUE(waitFor([&] { return !login->isRestoring(); }, 2000));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(hasStoredSession());
    EXPECT_EQ(host->currentPage(), login);
}

TEST_F(SigninTest, RestoredSessionOpensTheShellWithItsStartupOverlay)
{
    storeSession();
    server.onJson("GET", api("/session.php"), R"({"ok":true,"token":"fresh-tok","user":{"id":7,"entreprise":3}})");
    makeHost(false);
    QList<bool> overlays;
    // Replaces the way the host builds the signed-in page, so the flag passed to it can be
    // recorded. It must be set before openLogin(), because the restored session opens that page
    // without further action.
    host->setHomeFactory([&overlays](P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client,
                                     const P4VMobileSession &session, const P4VMobileAppConfig &, bool overlay,
                                     bool) -> QWidget * {
        overlays.append(overlay);
        return new SignedInPlaceholder(navigator, std::move(client), session);
    });
    host->openLogin(true, P4VMobileAppConfig::fallback()); // after a logout
    ASSERT_NE(waitForPage<SignedInPlaceholder>(), nullptr);
    // Exactly one shell was built, and it was told to show its overlay.
    EXPECT_EQ(overlays, QList<bool>{true});

    // A sign-in opens it without the overlay.
    server.onJson("POST", api("/login.php"), kLoginReply);
    host->openLogin(false, P4VMobileAppConfig::fallback());
    auto *login = waitForPage<LoginPage>();
    ASSERT_NE(login, nullptr);
    fill(login->emailField(), QStringLiteral("lea@bistro.fr"));
    fill(login->passwordField(), QStringLiteral("secret"));
    login->login();
    ASSERT_NE(waitForPage<SignedInPlaceholder>(), nullptr);
    EXPECT_EQ(overlays, (QList<bool>{true, false}));
}

TEST_F(SigninTest, LoginKeyboardFocusEnterAndTabOrder)
{
    // Keeping the responder holds the sign-in open for as long as the test needs, and also shows
    // that the request has arrived.
    std::shared_ptr<Responder> held;
    server.onDeferred("POST", api("/login.php"),
                      [&held](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = responder; });
    makeHost(false);
    // Keyboard focus needs an active window, so this comes before the gate starts and the form
    // asks for focus.
    activate();
    host->start();
    LoginPage *login = waitForPage<LoginPage>();
    ASSERT_NE(login, nullptr);
    // The form opens with the e-mail field ready for typing.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == login->emailField(); }));
    // The three stops that follow the e-mail field.
    EXPECT_EQ(tabOrder(3), (QStringList{"Mot de passe", "Connexion", QString::fromUtf16(u"Mot de passe oublié")}));

    // Enter checks the form as the button does.
    QTest::keyClick(login->emailField(), Qt::Key_Return);
    EXPECT_TRUE(waitForNotice(QStringLiteral("Email et mot de passe obligatoires.")));
    EXPECT_TRUE(server.requestsTo(api("/login.php")).isEmpty());

    fill(login->emailField(), QStringLiteral("lea@bistro.fr"));
    fill(login->passwordField(), QStringLiteral("secret"));
    QTest::keyClick(login->passwordField(), Qt::Key_Enter); // the numeric keypad's Enter
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    EXPECT_TRUE(login->isBusy());
    // A second Enter while the first sign-in runs does nothing.
    login->passwordField()->setFocus();
    QTest::keyClick(login->passwordField(), Qt::Key_Return);
    QTest::keyClick(login->emailField(), Qt::Key_Return);
    // Gives a second request time to arrive, so the count below would show it.
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(api("/login.php")).size(), 1);
    // Only now does the first sign-in get its answer, and it ends as usual.
    held->respond(FakeResponse::json(kLoginReply));
    EXPECT_NE(waitForPage<SignedInPlaceholder>(), nullptr);
}

TEST_F(SigninTest, PageClosedDuringSignInStoresButDoesNotNavigate)
{
    std::shared_ptr<Responder> held;
    server.onDeferred("POST", api("/login.php"),
                      [&held](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = responder; });
    LoginPage *login = loginForm();
    ASSERT_NE(login, nullptr);
    fill(login->emailField(), QStringLiteral("lea@bistro.fr"));
    fill(login->passwordField(), QStringLiteral("secret"));
    login->login();
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    host->openLogin(false, P4VMobileAppConfig::fallback()); // the first page goes away
    auto *second = waitForPage<LoginPage>();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, login);
    // The answer comes for a page that has already been replaced. The session is still worth
    // keeping, but the page in front must not be taken away from the user.
    held->respond(FakeResponse::json(kLoginReply));
    ASSERT_TRUE(waitFor([&] { return hasStoredSession(); }));
    // Storing is done by now; the short wait gives an unwanted page change or notice time to show
    // up.
    QTest::qWait(50);
    EXPECT_EQ(host->currentPage(), second);
    EXPECT_EQ(p4vCurrentNotice(), nullptr);
}

TEST_F(SigninTest, LogoutRevokesForgetsAndReturnsToLogin)
{
    server.onJson("POST", api("/login.php"), kLoginReply);
    server.onJson("POST", api("/logout.php"), R"({"ok":true})");
    LoginPage *login = loginForm();
    ASSERT_NE(login, nullptr);
    fill(login->emailField(), QStringLiteral("lea@bistro.fr"));
    fill(login->passwordField(), QStringLiteral("secret"));
    login->login();
    auto *home = waitForPage<SignedInPlaceholder>();
    ASSERT_NE(home, nullptr);
    // Held past the end of the signed-in page, so the test can still see that this client lost its
    // token.
    auto client = home->client();
    home->logout();
    auto *again = waitForPage<LoginPage>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(server.requestsTo(api("/logout.php")).size(), 1);
    // The revocation needs the token it revokes, so the request has to be made before the client
    // forgets it.
    EXPECT_EQ(server.requestsTo(api("/logout.php")).first().header("authorization"), QByteArray("Bearer tok-1"));
    EXPECT_FALSE(client->hasToken());
    EXPECT_FALSE(hasStoredSession());
    // The new login page works with a client of its own, without a token.
    EXPECT_NE(again->client(), client);
    EXPECT_FALSE(again->client()->hasToken());
    // Lets the page's attempt to restore a session finish before the test ends.
    ASSERT_TRUE(waitFor([&] { return !again->isRestoring(); }));
}

TEST_F(SigninTest, LogoutWithSilentServerEndsAfterTheLimit)
{
    storeSession();
    server.onJson("GET", api("/session.php"), R"({"ok":true,"token":"fresh-tok","user":{"id":7,"entreprise":3}})");
    // Takes the request and gives no answer.
    server.onDeferred("POST", api("/logout.php"), [](const RecordedRequest &, std::shared_ptr<Responder>) {});
    makeHost();
    auto *home = waitForPage<SignedInPlaceholder>();
    ASSERT_NE(home, nullptr);
    // The longest the logout waits for the server. After that the stored session is forgotten and
    // the login page opens, whether or not the server confirmed.
    home->revokeLimit = std::chrono::milliseconds(200);
    home->logout();
    ASSERT_NE(waitForPage<LoginPage>(), nullptr);
    EXPECT_FALSE(hasStoredSession());
}

// ---- theme and activity ------------------------------------------------------------------------------

TEST(ThemeMode, StoredTextIsReadLeniently)
{
    // The text is trimmed and compared without regard to case. Only "light" gives the light mode;
    // empty or unknown text such as "clair" means dark.
    const std::vector<std::pair<QString, P4VBrightness>> cases = {
        {QString(), P4VBrightness::dark},
        {QStringLiteral("light"), P4VBrightness::light},
        {QStringLiteral("  LIGHT "), P4VBrightness::light},
        {QStringLiteral("dark"), P4VBrightness::dark},
        {QStringLiteral("clair"), P4VBrightness::dark},
    };
    for (const auto &[text, mode] : cases)
        EXPECT_EQ(ThemeHost::themeModeFromText(text), mode) << text.toStdString();
}

TEST_F(SigninTest, ThemeIsRestoredAndToggledAndStored)
{
    makeHost(false);
    EXPECT_EQ(host->themeMode(), P4VBrightness::dark); // nothing stored
    // Ends the first host's window, so the next makeHost() reads the setting afresh.
    window.reset();

    QSettings().setValue(QStringLiteral("p4v_mobile_theme_mode_v1"), QStringLiteral(" LIGHT "));
    makeHost(false);
    EXPECT_EQ(host->themeMode(), P4VBrightness::light);
    EXPECT_EQ(p4vThemeController().brightness(), P4VBrightness::light);
    host->toggleTheme();
    // The setting is written at each toggle, so it follows the mode without waiting for the
    // program to end.
    EXPECT_EQ(QSettings().value(QStringLiteral("p4v_mobile_theme_mode_v1")).toString(), QStringLiteral("dark"));
    host->toggleTheme();
    EXPECT_EQ(QSettings().value(QStringLiteral("p4v_mobile_theme_mode_v1")).toString(), QStringLiteral("light"));
    EXPECT_EQ(p4vThemeController().brightness(), P4VBrightness::light);
    // The theme controller is shared by the whole process, so it goes back to dark for the tests
    // that follow.
    p4vThemeController().setBrightness(P4VBrightness::dark);
}

TEST_F(SigninTest, ThemeToggleRepaintsTheSignedInPage)
{
    storeSession();
    server.onJson("GET", api("/session.php"), R"({"ok":true,"token":"fresh-tok","user":{"id":7,"entreprise":3}})");
    makeHost();
    auto *home = waitForPage<SignedInPlaceholder>();
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(host->themeMode(), P4VBrightness::dark);
    // The entry names the mode it leads to: "Thème clair" while dark, "Thème sombre" once light.
    click(findWidgetByText(home, QStringLiteral("Thème clair")));
    QTest::qWait(30);
    EXPECT_EQ(host->themeMode(), P4VBrightness::light);
    const QImage frame = window->grab().toImage();
    // A point near the corner, where the page's background shows. A page that was not repainted
    // would still have the dark colour there.
    EXPECT_EQ(frame.pixelColor(10, 10), p4vLightBackground());
    EXPECT_NE(findWidgetByText(home, QStringLiteral("Thème sombre")), nullptr);
    saveScreenshot(window.get(), QStringLiteral("signin-signed-in-light"));
    // Back to dark, since the theme outlives this test.
    host->toggleTheme();
}

TEST_F(SigninTest, InputEventsResetTheActivityClock)
{
    LoginPage *login = loginForm();
    ASSERT_NE(login, nullptr);
    int recorded = 0;
    QObject::connect(host, &ThemeHost::activityRecorded, host, [&] { ++recorded; });
    QTest::keyClick(login->emailField(), Qt::Key_A);
    // One key press or click makes several events, so the test asks for at least one signal and
    // not for an exact number.
    EXPECT_GT(recorded, 0);
    recorded = 0;
    QTest::mouseClick(login->passwordField(), Qt::LeftButton);
    EXPECT_GT(recorded, 0);
    recorded = 0;
    QTest::mouseMove(login->emailField());
    QCoreApplication::processEvents();
    // Built by hand with an angle delta of 120, one notch of a common mouse wheel.
    QWheelEvent wheel(QPointF(5, 5), login->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(login->emailField(), &wheel);
    EXPECT_GT(recorded, 0);
    // The recorded time must lie within the last second, so the clock really moved with the input.
    EXPECT_LE(host->lastActivity().msecsTo(QDateTime::currentDateTime()), 1000);
}

} // namespace
