// Renders the sign-in pages in both themes to screens/signin-*.png for a reviewer to look at.
#include "signin_fixture.h"

#include <QFileInfo>

using namespace p4v::test;

namespace {

// Every test here runs once with the light and once with the dark value. GetParam() picks both the
// stored theme in SetUp and the file suffix in save, so one save call gives two pictures over a
// full run.
class SigninScreens : public SigninTest, public ::testing::WithParamInterface<P4VBrightness> {
protected:
    void SetUp() override
    {
        // The base class must go first: it clears QSettings, which would wipe the theme mode
        // written below, and it answers app_config.php with registration hidden, where these
        // pictures need it shown.
        SigninTest::SetUp();
        QSettings().setValue(QStringLiteral("p4v_mobile_theme_mode_v1"),
                             GetParam() == P4VBrightness::light ? QStringLiteral("light") : QStringLiteral("dark"));
        server.onJson("GET", api("/app_config.php"), R"({"ok":true,"show_registration_and_subscription":true})");
        server.onJson("POST", "/admin/register.php", R"({"ok":true,"email_taken":false})");
    }
    void TearDown() override
    {
        SigninTest::TearDown();
        // The window is already gone here. The theme controller is reached through a global
        // function and lives on between tests, so without this the light run would pass its
        // brightness on to the next one.
        p4vThemeController().setBrightness(P4VBrightness::dark);
    }

    void save(const QString &name)
    {
        // Runs the event loop for a moment so that pending layout and paint events are handled
        // before the picture is taken.
        QTest::qWait(30);
        const QString path = saveScreenshot(window.get(), QStringLiteral("signin-") + name
                                                              + (GetParam() == P4VBrightness::dark ? "-dark" : "-light"));
        // A missing file has size 0, so this catches a failed save as well as a nearly empty
        // image. EXPECT rather than ASSERT lets the test go on to its remaining pages.
        EXPECT_GT(QFileInfo(path).size(), 1000);
    }
};

TEST_P(SigninScreens, Pages)
{
    LoginPage *login = loginForm();
    ASSERT_NE(login, nullptr);
    // The configuration arrives after the form is up. SetUp answers true, so the wait ends once
    // that reply has been read and the picture does not depend on timing.
    ASSERT_TRUE(waitFor([&] { return login->appConfig().showRegistrationAndSubscription; }));
    fill(login->emailField(), QStringLiteral("lea@bistro.fr"));
    save(QStringLiteral("login"));

    login->openForgotPassword();
    auto *reset = waitForPage<ForgotPasswordPage>();
    ASSERT_NE(reset, nullptr);
    // The address has no @, so the picture shows how the page takes a malformed entry.
    fill(reset->emailField(), QStringLiteral("lea.bistro.fr"));
    reset->sendResetLink();
    save(QStringLiteral("reset"));
    // waitForPage looks at the host's current page only, so the reset page is taken off before the
    // registration page is opened from the login form.
    host->pop(reset);

    login->openRegister();
    auto *registration = waitForPage<RegisterAccountPage>();
    ASSERT_NE(registration, nullptr);
    registration->setTimings(RegisterAccountPage::Timings{std::chrono::milliseconds(5), std::chrono::milliseconds(5)});
    fill(registration->field(QStringLiteral("Prénom")), QStringLiteral("Léa"));
    fill(registration->field(QStringLiteral("Nom")), QStringLiteral("Martin"));
    fill(registration->field(QStringLiteral("Email")), QStringLiteral("lea@bistro.fr"));
    fill(registration->field(QStringLiteral("Téléphone")), QStringLiteral("06 12 34 56 78"));
    // Three characters are too few: next() has to leave an error text, which the wait below looks
    // for. The six of "secret" then let the same form through.
    fill(registration->field(QStringLiteral("Mot de passe")), QStringLiteral("123"));
    registration->next();
    ASSERT_TRUE(waitFor([&] { return !registration->errorText().isEmpty(); }));
    save(QStringLiteral("registration"));

    // fill clears the field first, so this replaces "123". The other fields keep what was typed
    // above.
    fill(registration->field(QStringLiteral("Mot de passe")), QStringLiteral("secret"));
    registration->next();
    // Steps count from 0, so 1 is the second one, with the company name.
    ASSERT_TRUE(waitFor([&] { return registration->step() == 1; }));
    fill(registration->field(QStringLiteral("Nom de la société")), QStringLiteral("Bistro Lumière"));
    save(QStringLiteral("registration-business"));
}

// Add-establishment mode, with the long texts: the administrator line, the taken-address button and
// the code field.
TEST_P(SigninScreens, AddEstablishmentTakenAddress)
{
    // Takes the place of the false answer from SetUp and must be in place before the address is
    // typed.
    server.onJson("POST", "/admin/register.php", R"({"ok":true,"email_taken":true})");
    // With false the host is not started, so no session gate runs and the page pushed below is
    // shown directly.
    makeHost(false);
    auto *page = new RegisterAccountPage(host, std::make_shared<P4VMobileApiClient>(), QStringLiteral("admin@bistro.fr"),
                                         {});
    page->setTimings(RegisterAccountPage::Timings{std::chrono::milliseconds(5), std::chrono::milliseconds(5)});
    host->push(page);
    EXPECT_NE(findWidgetByText(page, QStringLiteral("Ajouter un établissement")), nullptr);
    fill(page->field(QStringLiteral("Prénom")), QStringLiteral("Léa"));
    fill(page->field(QStringLiteral("Email")), QStringLiteral("admin@bistro.fr"));
    // Nothing calls next() here: typing the address is enough to set off the lookup, whose reply
    // arrives later.
    ASSERT_TRUE(waitFor([&] { return page->emailTaken(); }));
    QWidget *claim = findWidgetByText(page, QStringLiteral(
        "Cette adresse est déjà utilisée. Si vous en êtes propriétaire, touchez ici."));
    ASSERT_NE(claim, nullptr);
    save(QStringLiteral("registration-taken"));
    // The whole sentence fits in the card: nothing is cut.
    if (claim->sizeHint().width() > claim->width()) {
        // Reached only when the sentence is wider on one line than the space it got. A height of
        // two text lines then proves the wrap: with 17-pixel lines, at least 34.
        ASSERT_TRUE(claim->hasHeightForWidth()); // one line would be cut: it must wrap
        EXPECT_GE(claim->height(), 2 * claim->fontMetrics().height());
    }

    click(claim);
    // Checked without a wait, so the click has to switch the mode before it returns.
    ASSERT_TRUE(page->codeMode());
    fill(page->field(QStringLiteral("Code multi-restaurant")), QStringLiteral("ABC123"));
    save(QStringLiteral("registration-code"));
}

// The busy sign-in (ring in the button, links dimmed) and a long server message in the reset card.
TEST_P(SigninScreens, BusyAndLongMessages)
{
    // Stays null until the login request reaches the server, so waiting on it also proves the
    // request was sent. The shared pointer keeps the responder alive after the handler has
    // returned, which holds the page busy for as long as the picture needs.
    std::shared_ptr<Responder> held;
    server.onDeferred("POST", "/admin/mobile_api/login.php",
                      [&held](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = responder; });
    server.onJson("POST", "/admin/mobile_api/forgot.php",
                  R"({"ok":false,"message":"Trop de demandes de réinitialisation pour cette adresse. Réessayez dans une heure ou contactez le support."})",
                  429);
    LoginPage *login = loginForm();
    ASSERT_NE(login, nullptr);
    fill(login->emailField(), QStringLiteral("lea@bistro.fr"));
    fill(login->passwordField(), QStringLiteral("secret"));
    login->login();
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    save(QStringLiteral("login-busy"));
    // The refusal is sent only after the busy picture is saved. The wait below then lets the page
    // finish with it before the reset page opens.
    held->respond(FakeResponse::json(R"({"ok":false,"message":"Identifiants incorrects."})", 401));
    ASSERT_TRUE(waitFor([&] { return !login->isBusy(); }));

    login->openForgotPassword();
    auto *reset = waitForPage<ForgotPasswordPage>();
    ASSERT_NE(reset, nullptr);
    fill(reset->emailField(), QStringLiteral("lea@bistro.fr"));
    reset->sendResetLink();
    // Not being busy is no proof of a reply, since that also holds before sending. The error text
    // shows that the 429 answer has arrived.
    ASSERT_TRUE(waitFor([&] { return !reset->isBusy() && !reset->errorText().isEmpty(); }));
    save(QStringLiteral("reset-long-error"));
}

// The lambda names the variants, giving for example Themes/SigninScreens.Pages/Light instead of a
// bare index.
INSTANTIATE_TEST_SUITE_P(Themes, SigninScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark),
                         [](const auto &info) { return info.param == P4VBrightness::dark ? "Dark" : "Light"; });

} // namespace
