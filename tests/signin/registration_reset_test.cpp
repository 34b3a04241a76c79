// Registration (validation, e-mail check with stale answers dropped, code mode, address search,
// 409) and the password reset page.
#include "signin_fixture.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>

using namespace p4v::test;

namespace {

// Adds to what the field holds, key by key.
void fill2(QLineEdit *edit, const QString &text)
{
    // setFocus() comes first so that the page sees the field as the one being edited while the
    // keys arrive.
    edit->setFocus();
    edit->end(false);
    for (const QChar ch : text) {
        // Key code 0 is enough because QLineEdit inserts the text the event carries. Going through
        // key events makes the field emit textEdited for each character, which setText() would not
        // do. sendEvent() delivers before it returns, so the event can live on the stack.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(edit, &press);
    }
}

// The e-mail check and the registration are both posted here and differ only in the action in the
// body. Request counts and last() on this path therefore cover both kinds.
const QString kCheckPath = QStringLiteral("/admin/register.php");

class RegistrationTest : public SigninTest {
protected:
    // Returns null when the login form or the registration page does not appear, so callers assert
    // the pointer before using it.
    RegisterAccountPage *openRegistration()
    {
        // Registered before the login form is opened, so that the form's configuration request can
        // be answered with the flag that the wait below looks for.
        server.onJson("GET", api("/app_config.php"), R"({"ok":true,"show_registration_and_subscription":true})");
        LoginPage *login = loginForm();
        if (!login)
            return nullptr;
        // The configuration arrives asynchronously, so the click on the link has to wait until the
        // form has taken in the flag.
        waitFor([&] { return login->appConfig().showRegistrationAndSubscription; });
        click(findWidgetByText(login, QStringLiteral("Créer un compte")));
        auto *page = waitForPage<RegisterAccountPage>();
        if (page)
            page->setTimings(RegisterAccountPage::Timings{std::chrono::milliseconds(20), std::chrono::milliseconds(20)});
        return page;
    }

    // Answers the e-mail check by its action.
    void answerChecks(const QByteArray &checkReply)
    {
        // Any action other than the check gets a 500, so a test that goes on to register must
        // first install its own handler for this path. The reply is captured by value because the
        // handler runs after this function has returned.
        server.on("POST", kCheckPath, [checkReply](const RecordedRequest &request) {
            if (request.body.contains("action=check_email"))
                return FakeResponse::json(checkReply);
            return FakeResponse::json(R"({"ok":false,"message":"inattendu"})", 500);
        });
    }

    // Values that pass every step 0 check. A test that wants one rule to fail calls this first and
    // then overwrites that single field. The default password has six characters, one more than
    // the "12345" that is refused below.
    void fillPerson(RegisterAccountPage *page, const QString &password = QStringLiteral("secret"))
    {
        fill(page->field(QStringLiteral("Prénom")), QStringLiteral("Léa"));
        fill(page->field(QStringLiteral("Nom")), QStringLiteral("Martin"));
        fill(page->field(QStringLiteral("Email")), QStringLiteral("lea@bistro.fr"));
        fill(page->field(QStringLiteral("Téléphone")), QStringLiteral("0600000000"));
        fill(page->field(QStringLiteral("Mot de passe")), password);
    }

    // Leaves the country, SIRET and TVA as they are: the country is already "France" and
    // registration goes through with the other two empty.
    void fillBusiness(RegisterAccountPage *page)
    {
        fill(page->field(QStringLiteral("Nom de la société")), QStringLiteral("Bistro Lumière"));
        // setText() emits no textEdited, so this does not count as typing, unlike the fill2()
        // calls with which the address tests start a search.
        page->field(QStringLiteral("Adresse"))->setText(QStringLiteral("12 rue de la Paix"));
        fill(page->field(QStringLiteral("Code postal")), QStringLiteral("75002"));
        fill(page->field(QStringLiteral("Ville")), QStringLiteral("Paris"));
    }

    // Through step 0 with a free address.
    RegisterAccountPage *atStepOne()
    {
        // The reply has to be in place before fillPerson(), since typing an address can already
        // start a check.
        answerChecks(R"({"ok":true,"email_taken":false})");
        RegisterAccountPage *page = openRegistration();
        if (!page)
            return nullptr;
        fillPerson(page);
        page->next();
        // next() moves on only once the check has been answered, hence the wait. The page is
        // returned whatever the wait gives, so a test that depends on the step should assert it
        // too.
        waitFor([&] { return page->step() == 1; });
        return page;
    }
};

TEST_F(RegistrationTest, StepZeroValidation)
{
    answerChecks(R"({"ok":true,"email_taken":false})");
    RegisterAccountPage *page = openRegistration();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(findWidgetByText(page, QStringLiteral("Créer votre compte")), nullptr);

    fillPerson(page);
    fill(page->field(QStringLiteral("Email")), QStringLiteral("lea.bistro.fr"));
    page->next();
    // Read straight after next() without a wait: the address format is judged locally, before
    // anything is sent.
    EXPECT_EQ(page->errorText(), QStringLiteral("Email invalide."));
    EXPECT_TRUE(server.requestsTo(kCheckPath).isEmpty()); // no "@": no check either

    fill(page->field(QStringLiteral("Email")), QStringLiteral("lea@bistro.fr"));
    // Five characters, one short of the minimum. The address is valid again, so the password is
    // the only thing left to refuse.
    fill(page->field(QStringLiteral("Mot de passe")), QStringLiteral("12345"));
    page->next();
    ASSERT_TRUE(waitFor([&] { return page->errorText() == QStringLiteral("Informations compte invalides."); }));
    EXPECT_EQ(page->step(), 0);
    EXPECT_FALSE(page->isBusy());

    // Two blanks, "34" and two blanks make six characters and pass where five did not. A trimmed
    // password would have only two, so this fails if someone adds trimming.
    fill(page->field(QStringLiteral("Mot de passe")), QStringLiteral("  34  ")); // blanks count
    page->next();
    ASSERT_TRUE(waitFor([&] { return page->step() == 1; }));
    EXPECT_TRUE(page->errorText().isEmpty());
    EXPECT_NE(findWidgetByText(page, QStringLiteral("Votre restaurant")), nullptr);
    EXPECT_EQ(page->field(QStringLiteral("Pays"))->text(), QStringLiteral("France"));

    // "Retour" keeps the fields; at step 0 it closes the page.
    page->back();
    EXPECT_EQ(page->step(), 0);
    EXPECT_EQ(page->field(QStringLiteral("Prénom"))->text(), QStringLiteral("Léa"));
    page->back();
    EXPECT_NE(waitForPage<LoginPage>(), nullptr);
}

TEST_F(RegistrationTest, TakenAddressAndCodeMode)
{
    server.on("POST", kCheckPath, [](const RecordedRequest &request) {
        // The body is form-encoded, so an empty code shows as "multi_restaurant_code=" followed by
        // "&" or by the end of the body. "multi_restaurant_code=ABC123" matches neither and gets
        // the reply with code_valid, while an empty code gets the plain "taken" reply.
        const bool withCode = request.body.contains("multi_restaurant_code=&") == false
                              && !request.body.endsWith("multi_restaurant_code=");
        return FakeResponse::json(withCode ? R"({"ok":true,"email_taken":true,"code_valid":false})"
                                           : R"({"ok":true,"email_taken":true})");
    });
    RegisterAccountPage *page = openRegistration();
    ASSERT_NE(page, nullptr);
    fillPerson(page);
    // Waiting here proves that typing alone finds out the address is taken, before next() is
    // called.
    ASSERT_TRUE(waitFor([&] { return page->emailTaken(); })); // the background check after typing
    page->next();
    ASSERT_TRUE(waitFor([&] {
        return page->errorText() == QStringLiteral("Cette adresse est déjà utilisée. Utilisez votre code multi-restaurant.");
    }));
    EXPECT_EQ(page->step(), 0);

    QWidget *claim = findWidgetByText(page, QStringLiteral(
        "Cette adresse est déjà utilisée. Si vous en êtes propriétaire, touchez ici."));
    ASSERT_NE(claim, nullptr);
    // Visibility is asserted separately because the search by text also finds hidden widgets; the
    // stale answer test relies on that to look at this same sentence while it is hidden.
    ASSERT_TRUE(claim->isVisible());
    click(claim);
    EXPECT_TRUE(page->codeMode());
    EXPECT_TRUE(page->errorText().isEmpty());
    // Code mode swaps the two fields: the code takes the place of the password, and the error from
    // the refused attempt is cleared.
    EXPECT_TRUE(page->field(QStringLiteral("Code multi-restaurant"))->isVisible());
    EXPECT_FALSE(page->field(QStringLiteral("Mot de passe"))->isVisible());

    fill(page->field(QStringLiteral("Code multi-restaurant")), QStringLiteral("ABC123"));
    page->next();
    ASSERT_TRUE(waitFor([&] { return page->errorText() == QStringLiteral("Code multi-restaurant invalide ou expiré."); }));
    // The last request is the one next() has just caused, so this shows that the code travels with
    // the e-mail check and is judged by the server, not on the page.
    EXPECT_TRUE(server.requestsTo(kCheckPath).last().body.contains("multi_restaurant_code=ABC123"));

    // Editing the e-mail leaves code mode and empties the code.
    fill2(page->field(QStringLiteral("Email")), QStringLiteral("x"));
    EXPECT_FALSE(page->codeMode());
    EXPECT_TRUE(page->field(QStringLiteral("Code multi-restaurant"))->text().isEmpty());
    EXPECT_TRUE(page->field(QStringLiteral("Mot de passe"))->isVisible());
}

TEST_F(RegistrationTest, StaleEmailCheckAnswerIsDropped)
{
    // Keeps each request's responder unanswered, in order of arrival, so the test decides when and
    // in which order the answers go out.
    QList<std::shared_ptr<Responder>> held;
    server.onDeferred("POST", kCheckPath, [&held](const RecordedRequest &, std::shared_ptr<Responder> responder) {
        held.append(responder);
    });
    RegisterAccountPage *page = openRegistration();
    ASSERT_NE(page, nullptr);
    fill(page->field(QStringLiteral("Email")), QStringLiteral("ab"));
    // Three times the 20 ms delay, long enough for a check to have arrived if one were due.
    QTest::qWait(60);
    EXPECT_TRUE(held.isEmpty()); // no "@": no check

    fill2(page->field(QStringLiteral("Email")), QStringLiteral("@old.fr"));
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    fill2(page->field(QStringLiteral("Email")), QStringLiteral("x"));
    ASSERT_TRUE(waitFor([&] { return held.size() == 2; }));
    // The newer answer first, then the older one: only the newer counts.
    held.at(1)->respond(FakeResponse::json(R"({"ok":true,"email_taken":false})"));
    // Gives the newer answer time to be handled before the older one leaves, so the order in which
    // the page sees them is certain.
    QTest::qWait(50);
    held.at(0)->respond(FakeResponse::json(R"({"ok":true,"email_taken":true})"));
    // Nothing is supposed to change, so there is no condition to wait for; a fixed pause gives the
    // late answer its chance to do harm. If it were accepted, emailTaken() would turn true.
    QTest::qWait(80);
    EXPECT_FALSE(page->emailTaken());
    EXPECT_FALSE(findWidgetByText(page, QStringLiteral(
        "Cette adresse est déjà utilisée. Si vous en êtes propriétaire, touchez ici."))->isVisible());
}

TEST_F(RegistrationTest, StepOneValidationAndRegistration)
{
    RegisterAccountPage *page = atStepOne();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->step(), 1);
    page->next();
    EXPECT_EQ(page->errorText(), QStringLiteral("Informations société incomplètes."));
    fillBusiness(page);
    page->next();
    // The terms are looked at only after the company fields are complete, so the message changes
    // from one next() to the following one.
    EXPECT_EQ(page->errorText(), QStringLiteral("Vous devez accepter les CGU."));

    // Replaces the handler from atStepOne(), which would answer the registration with a 500. The
    // success reply is the one used for a login, because registering signs the user in directly.
    server.on("POST", kCheckPath, [](const RecordedRequest &request) {
        if (request.body.contains("action=register"))
            return FakeResponse::json(kLoginReply);
        return FakeResponse::json(R"({"ok":true,"email_taken":false})");
    });
    page->setTermsAccepted(true);
    page->next(); // SIRET and TVA left empty
    auto *home = waitForPage<SignedInPlaceholder>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->session().token, QStringLiteral("tok-1"));
    // The session must also be stored, not just handed to the next page.
    EXPECT_TRUE(hasStoredSession());
    const QByteArray body = server.requestsTo(kCheckPath).last().body;
    // Values are percent-encoded as UTF-8: "é" becomes %C3%A9 and "@" becomes %40. "siret=&" shows
    // that an empty optional field is still sent, with another field after it.
    for (const char *part : {"action=register", "first_name=L%C3%A9a", "email=lea%40bistro.fr", "password=secret",
                             "siret=&", "cgu_accept=1", "country=France"})
        EXPECT_TRUE(body.contains(part)) << part << " in " << body.toStdString();
}

TEST_F(RegistrationTest, ConflictReturnsToStepZeroAndRechecks)
{
    RegisterAccountPage *page = atStepOne();
    ASSERT_NE(page, nullptr);
    fillBusiness(page);
    page->setTermsAccepted(true);
    // The check now says "taken", the opposite of what let the page through step 0. emailTaken()
    // can therefore turn true only through a new check after the 409.
    server.on("POST", kCheckPath, [](const RecordedRequest &request) {
        if (request.body.contains("action=register"))
            return FakeResponse::json(R"({"ok":false,"message":"Adresse déjà inscrite."})", 409);
        return FakeResponse::json(R"({"ok":true,"email_taken":true})");
    });
    // Counted before next(), as the checks made on the way to step 1 are already recorded on this
    // path.
    const auto checksBefore = server.requestsTo(kCheckPath).size();
    page->next();
    ASSERT_TRUE(waitFor([&] { return page->step() == 0; }));
    // With a 409 the server's own message is shown, and the re-check that follows must not wipe it
    // out.
    EXPECT_EQ(page->errorText(), QStringLiteral("Adresse déjà inscrite."));
    EXPECT_FALSE(page->isBusy());
    ASSERT_TRUE(waitFor([&] { return page->emailTaken(); }));
    EXPECT_EQ(server.requestsTo(kCheckPath).size(), checksBefore + 2); // the registration and the re-check
    // Going back to step 0 keeps the company data, so the user only has to correct the address.
    EXPECT_EQ(page->field(QStringLiteral("Nom de la société"))->text(), QStringLiteral("Bistro Lumière"));

    // Any other failure: the fixed sentence.
    server.close();
    page->next();
    ASSERT_TRUE(waitFor([&] { return !page->isBusy() && !page->errorText().isEmpty(); }));
}

TEST_F(RegistrationTest, AddressSearchAndPick)
{
    RegisterAccountPage *page = atStepOne();
    ASSERT_NE(page, nullptr);
    // The second prediction has no structured_formatting, so the count of 2 below also shows that
    // an entry without it is kept.
    server.onJson("GET", "/maps/api/place/autocomplete/json", R"({"status":"OK","predictions":[
        {"place_id":"p1","description":"12 Rue de la Paix, Paris, France",
         "structured_formatting":{"main_text":"12 Rue de la Paix","secondary_text":"Paris, France"}},
        {"place_id":"p2","description":"12 Rue de la Paix, Lyon, France"}]})");
    // There is a street number, a route and a town but no postal code and no country, which makes
    // the two missing parts visible in the checks after the pick.
    server.onJson("GET", "/maps/api/place/details/json", R"({"status":"OK","result":{
        "formatted_address":"12 Rue de la Paix, 75002 Paris, France","address_components":[
        {"long_name":"12","types":["street_number"]},{"long_name":"Rue de la Paix","types":["route"]},
        {"long_name":"Paris","types":["locality","political"]}]}})");
    QLineEdit *address = page->field(QStringLiteral("Adresse"));

    fill2(address, QStringLiteral("12"));
    // "12" has two characters, below the three a search needs. The pause outlasts the delay, so
    // the empty request list means that no search was started.
    QTest::qWait(60);
    EXPECT_EQ(page->addressResults(), nullptr);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/maps/api/place/autocomplete/json")).isEmpty());

    fill2(address, QStringLiteral(" r"));
    ASSERT_TRUE(waitFor([&] { return page->suggestions().size() == 2 && page->addressResults(); }));
    // Two keys were typed, a blank and "r", but only one request went out: the delay joins quick
    // keystrokes into one search for "12 r".
    EXPECT_EQ(server.requestsTo(QStringLiteral("/maps/api/place/autocomplete/json")).size(), 1);
    EXPECT_NE(findWidgetByText(page->addressResults(), QStringLiteral("12 Rue de la Paix")), nullptr);
    saveScreenshot(window.get(), QStringLiteral("signin-registration-address-dark"));

    // A wrong code is put in on purpose: if the pick left the field alone, "99999" would remain
    // and the check for an empty field would fail.
    fill(page->field(QStringLiteral("Code postal")), QStringLiteral("99999"));
    page->pickGoogleAddress(page->suggestions().first());
    // The box closes at the pick itself, without waiting for the details.
    EXPECT_EQ(page->addressResults(), nullptr);
    // The town is filled from the details, so its arrival is the sign that the other fields can be
    // read.
    ASSERT_TRUE(waitFor([&] { return page->field(QStringLiteral("Ville"))->text() == QStringLiteral("Paris"); }));
    // Built from street number and route, "12" and "Rue de la Paix", not taken from
    // formatted_address, which also holds the town.
    EXPECT_EQ(address->text(), QStringLiteral("12 Rue de la Paix"));
    EXPECT_TRUE(page->field(QStringLiteral("Code postal"))->text().isEmpty()); // no postal code in the details
    EXPECT_EQ(page->field(QStringLiteral("Pays"))->text(), QStringLiteral("France"));

    // Details without a street: the suggestion's description; a country given replaces "France".
    server.onJson("GET", "/maps/api/place/details/json", R"({"status":"OK","result":{"address_components":[
        {"long_name":"20121","types":["postal_code"]},{"long_name":"Italie","types":["country"]}]}})");
    // Main text and description differ here, so the next check can tell which of them fills the
    // address: it is the full description.
    page->pickGoogleAddress(P4VGooglePlaceSuggestion{QStringLiteral("p3"), QStringLiteral("Via Roma, Milan, Italie"),
                                                     QStringLiteral("Via Roma"), QString()});
    ASSERT_TRUE(waitFor([&] { return page->field(QStringLiteral("Pays"))->text() == QStringLiteral("Italie"); }));
    EXPECT_EQ(address->text(), QStringLiteral("Via Roma, Milan, Italie"));
    EXPECT_EQ(page->field(QStringLiteral("Code postal"))->text(), QStringLiteral("20121"));
    // The new details name no town, so the "Paris" of the first pick is cleared and does not stay
    // beside an Italian postal code.
    EXPECT_TRUE(page->field(QStringLiteral("Ville"))->text().isEmpty());

    // A failed pick leaves the fields as they were.
    server.onJson("GET", "/maps/api/place/details/json", R"({"status":"NOT_FOUND"})");
    page->pickGoogleAddress(P4VGooglePlaceSuggestion{QStringLiteral("p4"), QStringLiteral("Ailleurs"),
                                                     QStringLiteral("Ailleurs"), QString()});
    // No field is meant to change, so the end of loading is the only thing to wait for.
    ASSERT_TRUE(waitFor([&] { return !page->addressLoading(); }));
    EXPECT_EQ(address->text(), QStringLiteral("Via Roma, Milan, Italie"));
    EXPECT_EQ(page->field(QStringLiteral("Code postal"))->text(), QStringLiteral("20121"));

    // A search failure shows in the box, in red.
    server.onJson("GET", "/maps/api/place/autocomplete/json", R"({"status":"REQUEST_DENIED"})", 200);
    fill2(address, QStringLiteral("x"));
    ASSERT_TRUE(waitFor([&] { return page->addressError() == QStringLiteral("Recherche Google indisponible."); }));
    // The box opens without any suggestion, because it is also where the error is shown.
    ASSERT_TRUE(waitFor([&] { return page->addressResults() != nullptr; }));
    // Fewer than 3 characters: the box goes.
    fill(address, QStringLiteral("ab"));
    EXPECT_EQ(page->addressResults(), nullptr);
}

TEST_F(RegistrationTest, ResultsBoxFollowsTheFieldWhenTheCardScrolls)
{
    RegisterAccountPage *page = atStepOne();
    ASSERT_NE(page, nullptr);
    window->resize(1100, 360); // the card no longer fits: it scrolls
    server.onJson("GET", "/maps/api/place/autocomplete/json", R"({"status":"OK","predictions":[
        {"place_id":"p1","description":"12 Rue de la Paix, Paris, France"}]})");
    QLineEdit *address = page->field(QStringLiteral("Adresse"));
    fill2(address, QStringLiteral("12 r"));
    ASSERT_TRUE(waitFor([&] { return page->addressResults() && !page->suggestions().isEmpty(); }));
    QScrollArea *scroll = nullptr;
    // The page may hold more than one scroll area; the one needed is the one that has the address
    // field inside it.
    for (QScrollArea *candidate : page->findChildren<QScrollArea *>()) {
        if (candidate->isAncestorOf(address))
            scroll = candidate;
    }
    ASSERT_NE(scroll, nullptr);
    // Without anything to scroll, the position check at the end would pass without having tested a
    // move.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The field's lower left corner is converted to page coordinates, because the field sits
    // deeper in the scrolled card. With the corner at (40, 200) and a scaled gap of 6, the box
    // must be at (40, 206).
    const auto hangsUnderTheField = [&] {
        const QPoint corner = address->mapTo(page, QPoint(0, address->height()));
        return page->addressResults()->pos() == QPoint(corner.x(), corner.y() + p4vScaledPx(6));
    };
    EXPECT_TRUE(hangsUnderTheField());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Lets pending move and layout events run before the position is read again.
    QCoreApplication::processEvents();
    // Scrolling must move the box, not close it; the lambda below also dereferences this pointer.
    ASSERT_NE(page->addressResults(), nullptr);
    EXPECT_TRUE(hangsUnderTheField());
}

TEST_F(RegistrationTest, TermsLinkOpensTheVendorPage)
{
    FakeUrlLauncher launcher;
    plugins.urlLauncher = &launcher;
    RegisterAccountPage *page = atStepOne();
    ASSERT_NE(page, nullptr);
    // The sentence is made of two widgets, the link and the words before it, so each can be
    // clicked on its own: the first opens the page, the second ticks the box.
    click(findWidgetByText(page, QStringLiteral("présentes CGU")));
    ASSERT_TRUE(waitFor([&] { return !launcher.opened.isEmpty(); }));
    EXPECT_EQ(launcher.opened.first(), QUrl(server.baseUrl().toString() + QStringLiteral("/cgu")));
    EXPECT_FALSE(page->termsAccepted()); // the link does not tick the box
    click(findWidgetByText(page, QStringLiteral("J'accepte les ")));
    EXPECT_TRUE(page->termsAccepted());
    // The launcher is local to this test, so the pointer to it is cleared before it goes out of
    // scope.
    plugins.urlLauncher = nullptr;
}

TEST_F(RegistrationTest, KeyboardFocusTabOrderAndEnterOnBothSteps)
{
    answerChecks(R"({"ok":true,"email_taken":false})");
    RegisterAccountPage *page = openRegistration();
    ASSERT_NE(page, nullptr);
    // QApplication::focusWidget() reports a widget only while a window of the application is
    // active, so this must come before the focus checks.
    activate();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == page->field(QStringLiteral("Prénom")); }));
    // Lists the stops after the field that has the focus, which is why "Prénom" is not in it.
    EXPECT_EQ(tabOrder(6), (QStringList{"Nom", "Email", QString::fromUtf16(u"Téléphone"), "Mot de passe", "Retour",
                                        "Continuer"}));

    // Enter in a field does what "Continuer" does: same checks, then the next step.
    QTest::keyClick(page->field(QStringLiteral("Nom")), Qt::Key_Return);
    EXPECT_EQ(page->errorText(), QStringLiteral("Email invalide."));
    fillPerson(page);
    QTest::keyClick(page->field(QStringLiteral("Mot de passe")), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return page->step() == 1; }));
    // Typing the address and pressing Enter would each call for a check, yet together they make a
    // single request.
    EXPECT_EQ(server.requestsTo(kCheckPath).size(), 1);
    // The business step starts on its first field and Tabs in the order it shows.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == page->field(QStringLiteral("Nom de la société")); }));
    // The terms take two stops, the check box under its full sentence and then the link, so the
    // keyboard can reach both.
    EXPECT_EQ(tabOrder(9), (QStringList{"Adresse", "Code postal", "Ville", "Pays", "SIRET", "TVA", "J'accepte les présentes CGU",
                                        QStringLiteral("présentes CGU"), "Retour"}));
    QTest::keyClick(page->field(QStringLiteral("Ville")), Qt::Key_Return);
    EXPECT_EQ(page->errorText(), QString::fromUtf16(u"Informations société incomplètes."));
}

// ---- password reset ------------------------------------------------------------------------------

class ResetTest : public SigninTest {
protected:
    // Goes through the login form's link, as a user would, and returns null if either page fails
    // to appear.
    ForgotPasswordPage *openReset()
    {
        LoginPage *login = loginForm();
        if (!login)
            return nullptr;
        click(findWidgetByText(login, QStringLiteral("Mot de passe oublié")));
        return waitForPage<ForgotPasswordPage>();
    }
};

TEST_F(ResetTest, InvalidAddressSendsNothing)
{
    ForgotPasswordPage *page = openReset();
    ASSERT_NE(page, nullptr);
    // An empty address and one without "@" are refused alike, with the same message and before any
    // request.
    for (const QString &text : {QString(), QStringLiteral("lea.bistro.fr")}) {
        fill(page->emailField(), text);
        page->sendResetLink();
        EXPECT_EQ(page->errorText(), QStringLiteral("Email invalide."));
    }
    EXPECT_TRUE(server.requestsTo(api("/forgot.php")).isEmpty());
}

TEST_F(ResetTest, SuccessShowsConfirmationAndStays)
{
    server.onJson("POST", api("/forgot.php"), R"({"ok":true})");
    ForgotPasswordPage *page = openReset();
    ASSERT_NE(page, nullptr);
    fill(page->emailField(), QStringLiteral("  lea@bistro.fr "));
    page->sendResetLink();
    EXPECT_TRUE(waitForNotice(QStringLiteral(
        "Si cet email existe, un lien de réinitialisation vient d'être envoyé. Vérifiez aussi vos spams.")));
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(host->currentPage(), page);
    // This endpoint receives JSON, unlike the form-encoded registration, so the body is parsed
    // instead of searched.
    const auto body = boost::json::parse(server.requestsTo(api("/forgot.php")).first().body.toStdString());
    // The blanks typed around the address are trimmed before sending, in contrast to the password
    // in registration, where they count.
    EXPECT_EQ(body.at("email").as_string(), "lea@bistro.fr");
    page->sendResetLink(); // a second request can be sent
    EXPECT_TRUE(server.waitForRequests(api("/forgot.php"), 2));
    EXPECT_TRUE(waitFor([&] { return !page->isBusy(); })); // no request left behind at teardown
}

TEST_F(ResetTest, KeyboardFocusEnterAndTabOrder)
{
    // Holding the answer back keeps the page busy for as long as the test needs; otherwise the
    // reply could arrive before the second Enter.
    std::shared_ptr<Responder> held;
    server.onDeferred("POST", api("/forgot.php"),
                      [&held](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = responder; });
    ForgotPasswordPage *page = openReset();
    ASSERT_NE(page, nullptr);
    activate();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == page->emailField(); }));
    EXPECT_EQ(tabOrder(2), (QStringList{"Envoyer le lien", QString::fromUtf16(u"Retour à la connexion")}));

    QTest::keyClick(page->emailField(), Qt::Key_Return);
    EXPECT_EQ(page->errorText(), QStringLiteral("Email invalide."));
    fill(page->emailField(), QStringLiteral("lea@bistro.fr"));
    QTest::keyClick(page->emailField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    EXPECT_TRUE(page->isBusy());
    page->emailField()->setFocus();
    QTest::keyClick(page->emailField(), Qt::Key_Return); // busy: nothing more is sent
    // Leaves time for a second request to arrive, so that the count of 1 means the Enter was
    // ignored and not merely still on its way.
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(api("/forgot.php")).size(), 1);
    // Answering the held request lets the page leave its busy state, so the test does not end with
    // a request open.
    held->respond(FakeResponse::json(R"({"ok":true})"));
    EXPECT_TRUE(waitFor([&] { return !page->isBusy(); }));
}

TEST_F(ResetTest, FailureShowsTheMessageInTheCard)
{
    // The refusal carries its own message, which must reach the user unchanged.
    server.onJson("POST", api("/forgot.php"), R"({"ok":false,"message":"Trop de demandes."})", 429);
    ForgotPasswordPage *page = openReset();
    ASSERT_NE(page, nullptr);
    fill(page->emailField(), QStringLiteral("lea@bistro.fr"));
    page->sendResetLink();
    ASSERT_TRUE(waitFor([&] { return !page->isBusy() && !page->errorText().isEmpty(); }));
    EXPECT_EQ(page->errorText(), QStringLiteral("Trop de demandes."));
    // The address stays in the field, so another try needs no retyping.
    EXPECT_EQ(page->emailField()->text(), QStringLiteral("lea@bistro.fr"));
    // Failures belong in the card only; the notice is used for the success message.
    EXPECT_EQ(p4vCurrentNotice(), nullptr);

    click(findWidgetByText(page, QStringLiteral("Retour à la connexion")));
    EXPECT_NE(waitForPage<LoginPage>(), nullptr);
}

} // namespace
