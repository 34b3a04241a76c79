// The customers grid and the customer record against the fake server, with the places service
// on the same fake server: loading, opening and closing a record, the address completion, the
// save and the reload.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "core/display_scale.h"
#include "customers/client_crm_detail_page.h"
#include "customers/clients_crm_tab.h"
#include "customers/crm_kit.h"
#include "customers/customers_model.h"
#include "customers_test_support.h"

namespace p4v::test {
namespace {

// Builds a successful autocomplete answer with one prediction per id. The id serves as place id,
// main text and start of the description, so a test can recognise a suggestion by one word. It
// goes into the JSON unescaped and so must hold no quote or backslash.
QString placesAnswer(const QStringList &ids)
{
    QStringList predictions;
    for (const QString &id : ids)
        predictions << QStringLiteral(R"({"place_id":"%1","description":"%1, Paris, France",
            "structured_formatting":{"main_text":"%1","secondary_text":"Paris, France"}})").arg(id);
    return QStringLiteral(R"({"status":"OK","predictions":[%1]})").arg(predictions.join(QLatin1Char(',')));
}

// The texts of the visible labels with that object name under root.
QStringList labelsNamed(QWidget *root, const char *objectName)
{
    // isVisible() is also false while a parent is hidden, so the page must be shown before its
    // labels are counted here.
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>(QString::fromLatin1(objectName)))
        if (label->isVisible())
            texts << label->text();
    return texts;
}

// Adds default answers for the list and for one record to the shared fixture, plus helpers to open
// a record page and type an address. Each test gets a new fixture, so titles starts empty every
// time.
class CustomersPagesTest : public CustomersTest {
protected:
    void SetUp() override
    {
        CustomersTest::SetUp();
        // A test that needs another answer registers the same route again before the request it is
        // meant for.
        server.onJson("GET", kCustomers, kCustomersAnswer);
        server.onJson("GET", kCustomerDetail, kSophieAnswer);
    }

    // A record page shown in a window of its own, loaded.
    std::unique_ptr<ClientCrmDetailPage> record(std::int64_t id = 1, QString initialTitle = QStringLiteral("Sophie Martin"))
    {
        // The callback writes to the fixture's titles, so the page must not outlive the fixture;
        // the tests keep it in a local variable.
        auto page = std::make_unique<ClientCrmDetailPage>(client, id, initialTitle, [this](QString title) {
            titles << title;
        });
        page->resize(1200, 800);
        page->show();
        // ASSERT_TRUE cannot be used in a function that returns a value. After a timeout the page
        // is still returned and the test goes on with the failure recorded.
        EXPECT_TRUE(waitFor([&] { return !page->loading(); }));
        return page;
    }

    void typeAddress(ClientCrmDetailPage &page, const QString &text)
    {
        // Key clicks go through the line edit as user input, one edit per character, which setting
        // the text in code does not imitate. Text is inserted at the cursor, so calls build on
        // each other: "Ru" and then "e de" gives "Rue de".
        QLineEdit *edit = page.addressField()->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    // Titles in the order the record pages reported them, the initial one included.
    QStringList titles;
};

TEST_F(CustomersPagesTest, TheGridOpensARecordAndClosesItWithAReloadThatKeepsTheGridShown)
{
    // An empty optional reports that no record is open any more. The list is declared before the
    // page because the page's callback holds a reference to it.
    QList<std::optional<QString>> reported;
    ClientsCrmTab page(client, [&](std::optional<QString> title) { reported << title; });
    page.resize(1200, 700);
    page.show();
    ASSERT_TRUE(waitFor([&] { return page.gridShown(); }));
    EXPECT_EQ(page.model()->rowCount(), 2);
    EXPECT_EQ(page.model()->summary(1).displayName(), QStringLiteral("Client #7"));
    EXPECT_EQ(page.model()->ratio(1), 1); // spent above max_spent: a full bar

    // Nothing open: no reload, nothing reported.
    EXPECT_FALSE(page.closeDetail());
    QTest::qWait(50);
    // The one request is the first load. The wait before it gives an unwanted reload time to reach
    // the server.
    EXPECT_EQ(server.requestsTo(kCustomers).size(), 1);
    EXPECT_TRUE(reported.isEmpty());

    // A tap on the second tile opens its record with the tile's name as the first title.
    ClientCrmGrid *grid = page.grid();
    // Tile positions follow from the grid's width, so a click before the layout would miss the
    // tile.
    ASSERT_TRUE(waitFor([&] { return grid->isVisible() && grid->width() > 0; }));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(1).center().toPoint());
    ASSERT_EQ(page.openCustomerId(), 7);
    ASSERT_NE(page.detailPage(), nullptr);
    EXPECT_FALSE(page.gridShown());
    ASSERT_FALSE(reported.isEmpty());
    // A record page reports its title again once it has loaded, so only the first entry is
    // independent of timing.
    EXPECT_EQ(reported.first(), QStringLiteral("Client #7"));

    // Closing reports none and reloads; the grid stays on screen while the answer is held.
    std::shared_ptr<Responder> held;
    // Registered before closing, so that the reload is the request caught here. Keeping the
    // responder leaves the answer pending while the checks below look at the screen.
    server.onDeferred("GET", kCustomers, [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = responder; });
    // Drops the titles reported by opening, so the comparison below sees only what closing
    // reports.
    reported.clear();
    EXPECT_TRUE(page.closeDetail());
    EXPECT_EQ(reported, QList<std::optional<QString>>{std::nullopt});
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    EXPECT_TRUE(page.gridShown());
    EXPECT_TRUE(page.grid()->isVisible());
    // Text in place of the list is read as no customers, not as a failed load: the rows go and the
    // empty message shows.
    held->respond(FakeResponse::json(R"({"ok":true,"customers":"nope"})"));
    ASSERT_TRUE(waitFor([&] { return page.model()->rowCount() == 0; }));
    EXPECT_NE(findWidgetByText<QLabel>(&page, QStringLiteral("Aucun client pour le moment.")), nullptr);
}

TEST_F(CustomersPagesTest, AFailedLoadShowsTheServersMessage)
{
    server.onJson("GET", kCustomers, R"({"ok":false,"message":"Session expirée."})", 401);
    ClientsCrmTab page(client, {});
    page.show();
    // Waits for the end of loading, since the grid does not appear after a failure.
    ASSERT_TRUE(waitFor([&] { return !page.loading(); }));
    EXPECT_EQ(page.error(), QString::fromUtf16(u"Session expirée."));
    EXPECT_FALSE(page.gridShown());
}

TEST_F(CustomersPagesTest, TheRecordFillsItsCardsReportsItsTitleAndReloadsOverEdits)
{
    auto page = record();
    ASSERT_TRUE(page->detail().has_value());
    // The first entry is the title the page was opened with, the second comes from the loaded
    // record; here both have the same text.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Sophie Martin"), QStringLiteral("Sophie Martin")}));
    // Fields are addressed by position: 2 is the phone, 4 the address, 6 the zip, 7 the city and 8
    // the country.
    EXPECT_EQ(page->fields()[2]->text(), QStringLiteral("06 12"));
    // Rows added to a shown card show at the next turn of the event loop.
    EXPECT_TRUE(waitFor([&] { return labelsNamed(page.get(), "loyaltyHistoryPoints").size() == 2; }));
    EXPECT_EQ(labelsNamed(page.get(), "loyaltyHistoryPoints"), (QStringList{QStringLiteral("+0 pts"), QStringLiteral("-50 pts")}));
    EXPECT_EQ(labelsNamed(page.get(), "crmHeaderSubtitle"), QStringList{QStringLiteral("40 pts")});
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QString::fromUtf16(u"Points fidélité")), nullptr);
    EXPECT_TRUE(page->cardsSideBySide());
    // The side-by-side limit is inclusive: at 620 scaled pixels the cards still share a row, and
    // one device pixel less stacks them.
    page->resize(p4vScaledPx(620), 800);
    EXPECT_TRUE(page->cardsSideBySide());
    page->resize(p4vScaledPx(620) - 1, 800);
    EXPECT_FALSE(page->cardsSideBySide());

    // A reload replaces what was typed and not saved.
    page->fields()[2]->setText(QStringLiteral("07 99"));
    // The check below follows without a wait, so it relies on runTask() returning only after the
    // load has ended.
    runTask(page->load());
    EXPECT_EQ(page->fields()[2]->text(), QStringLiteral("06 12"));
}

TEST_F(CustomersPagesTest, ACustomerWithoutNamesIsTitledByTheGridThenClient)
{
    server.onJson("GET", kCustomerDetail, R"({"ok":true,"customer":{"id":7}})");
    auto page = record(7, QStringLiteral("Client #7"));
    // The grid's name with the number holds only until the record arrives; the record then falls
    // back to the plain word.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Client #7"), QStringLiteral("Client")}));
    // A record without a country gets France as its value.
    EXPECT_EQ(page->fields()[8]->text(), QStringLiteral("France"));
}

TEST_F(CustomersPagesTest, SaveSendsTheFormAndKeepsTheTypedFields)
{
    auto page = record();
    // The answer carries a different phone on purpose: if the page refilled its fields from it,
    // "server" would replace the typed text.
    server.onJson("POST", kCustomerDetail, R"({"ok":true,"customer":{"id":1,"first_name":"Sophie","phone":"server"},"points":90})");
    // The blanks tell two things apart: the form sends the phone trimmed, while the field keeps it
    // as typed.
    page->fields()[2]->setText(QStringLiteral(" 07 00 "));
    page->save();
    // The flag is already set when save() returns, and that is what holds back the second tap
    // before any answer has come.
    EXPECT_TRUE(page->saving());
    page->save(); // a second tap while saving sends nothing more
    ASSERT_TRUE(waitFor([&] { return !page->saving(); }));
    ASSERT_EQ(server.requestsTo(kCustomerDetail).size(), 2); // the load and one save
    const RecordedRequest sent = server.requestsTo(kCustomerDetail).last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(formValue(sent, "id"), QStringLiteral("1"));
    EXPECT_EQ(formValue(sent, "phone"), QStringLiteral("07 00"));
    // Fields that were not touched are sent as well, so the server receives the address and
    // country along with the changed phone.
    EXPECT_EQ(formValue(sent, "adresse"), QStringLiteral("5 rue Keller"));
    EXPECT_EQ(formValue(sent, "pays"), QStringLiteral("France"));
    EXPECT_EQ(page->fields()[2]->text(), QStringLiteral(" 07 00 ")); // not refilled
    // The new balance comes from "points" beside the customer object, so the header moves from 40
    // to 90 although the fields stay as they are.
    EXPECT_TRUE(waitFor([&] { return labelsNamed(page.get(), "crmHeaderSubtitle") == QStringList{QStringLiteral("90 pts")}; }));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Client enregistré."));

    // A refused save ends the saving state and shows the server's message, with the typed text
    // left for correction.
    server.onJson("POST", kCustomerDetail, R"({"ok":false,"message":"E-mail invalide."})", 422);
    page->save();
    ASSERT_TRUE(waitFor([&] { return !page->saving(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("E-mail invalide."));
    EXPECT_EQ(page->fields()[2]->text(), QStringLiteral(" 07 00 "));
}

TEST_F(CustomersPagesTest, AddressSearchWaitsForTheTypingToSettleAndShowsOnlyTheLatestAnswer)
{
    auto page = record();
    // Pairs each search text with its unanswered request, so the test can answer in an order of
    // its choosing.
    QList<std::pair<QString, std::shared_ptr<Responder>>> held;
    server.onDeferred("GET", kAutocomplete, [&](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
        held.append({queryValue(request, "input"), responder});
    });

    // Two characters: nothing sent, no panel.
    page->addressField()->setText(QString());
    typeAddress(*page, QStringLiteral("Ru"));
    // Waits past the typing delay, so that a search wrongly started for two characters would have
    // shown up.
    QTest::qWait(ClientCrmDetailPage::kAddressSearchDelayMs + 150);
    EXPECT_TRUE(held.isEmpty());
    EXPECT_EQ(page->addressOverlay(), nullptr);

    // Quick typing: only the last edit's search goes out, once its wait ended.
    typeAddress(*page, QStringLiteral("e de"));
    // The panel opens in its loading state at once, while the request is still waiting for the
    // typing to settle.
    ASSERT_NE(page->addressOverlay(), nullptr);
    EXPECT_TRUE(page->addressOverlay()->loading()); // "Recherche..."
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    // The four keystrokes pass through "Rue", "Rue " and "Rue d", each long enough for a search.
    // The extra wait would let a request from one of them arrive.
    QTest::qWait(100);
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].first, QStringLiteral("Rue de"));
    const RecordedRequest first = server.requestsTo(kAutocomplete).first();
    EXPECT_EQ(queryValue(first, "key"), QStringLiteral("test-key"));
    EXPECT_EQ(queryValue(first, "components"), QStringLiteral("country:fr"));

    // A newer edit's answer wins, whatever the order the answers arrive in.
    typeAddress(*page, QStringLiteral(" la"));
    ASSERT_TRUE(waitFor([&] { return held.size() == 2; }));
    // The newer search is answered first with one suggestion and the older one afterwards with
    // two, so a stale answer taken over would change the count from 1 to 2.
    held[1].second->respond(FakeResponse::json(placesAnswer({QStringLiteral("newer")}).toUtf8()));
    ASSERT_TRUE(waitFor([&] { return page->addressSuggestions().size() == 1; }));
    held[0].second->respond(FakeResponse::json(placesAnswer({QStringLiteral("old-a"), QStringLiteral("old-b")}).toUtf8()));
    // A dropped answer gives no signal to wait for, so the test leaves it time to do harm before
    // looking.
    QTest::qWait(100);
    ASSERT_EQ(page->addressSuggestions().size(), 1);
    EXPECT_EQ(page->addressSuggestions().first().placeId, QStringLiteral("newer"));
    ASSERT_NE(page->addressOverlay(), nullptr);
    EXPECT_EQ(page->addressOverlay()->rowCount(), 1);

    // The panel floats on the window, 59 px under the field's corner, as wide as the field.
    CrmAddressSuggestions *panel = page->addressOverlay();
    // The panel is a child of the window and not a window itself, and it takes no focus, so the
    // keyboard stays with the field while suggestions are shown.
    EXPECT_EQ(panel->parentWidget(), page->window());
    EXPECT_FALSE(panel->isWindow());
    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
    const QPoint corner = page->addressField()->mapTo(page->window(), QPoint(0, 0));
    // Both corners are measured in the window's coordinates, since the field and the panel have
    // different parents.
    EXPECT_EQ(panel->geometry().topLeft(), corner + QPoint(0, p4vScaledPx(59)));
    EXPECT_EQ(panel->width(), page->addressField()->width());
    EXPECT_LE(panel->height(), p4vScaledPx(CrmAddressSuggestions::kMaxHeight));
    EXPECT_TRUE(page->addressField()->lineEdit()->hasFocus());
    // It follows the field when the page is laid out anew.
    page->resize(p4vScaledPx(600), 900);
    ASSERT_TRUE(waitFor([&] {
        return panel->geometry().topLeft() == page->addressField()->mapTo(page->window(), QPoint(0, p4vScaledPx(59)));
    }));
    EXPECT_EQ(panel->width(), page->addressField()->width());

    // Back under three characters: the panel goes.
    page->addressField()->setText(QStringLiteral("R"));
    // Calling the search directly skips the typing delay, so the panel is already gone at the next
    // line.
    page->runAddressSearch(QStringLiteral("R"));
    EXPECT_EQ(page->addressOverlay(), nullptr);
}

TEST_F(CustomersPagesTest, ASearchFailureShowsInThePanel)
{
    auto page = record();
    // The service reports this failure in the body's status field, so a successful HTTP reply is
    // not enough to count as an answer.
    server.onJson("GET", kAutocomplete, R"({"status":"REQUEST_DENIED","error_message":"Clé refusée."})");
    // The text is added to the record's own address, which already makes it long enough to be
    // searched.
    typeAddress(*page, QStringLiteral(" bis"));
    ASSERT_TRUE(waitFor([&] { return !page->addressError().isEmpty(); }));
    EXPECT_EQ(page->addressError(), QString::fromUtf16(u"Clé refusée."));
    ASSERT_NE(page->addressOverlay(), nullptr);
    EXPECT_EQ(page->addressOverlay()->error(), page->addressError());

    // A service that cannot be reached is no API failure: the page's own sentence.
    server.close();
    // Waits for the new sentence itself, because the error from the first search is already
    // non-empty and would end a simpler wait too early.
    typeAddress(*page, QStringLiteral("x"));
    ASSERT_TRUE(waitFor([&] { return page->addressError() == QStringLiteral("Recherche adresse impossible."); }, 5000));
}

TEST_F(CustomersPagesTest, APickFillsTheAddressFieldsWithoutStartingASearch)
{
    // One picked suggestion: the lookup answer and the address, zip, city and country expected in
    // the fields afterwards.
    struct Case {
        const char *name;
        QByteArray details;   // empty: the suggestion has no place id, no lookup
        QString address, zip, city, country;
    };
    // Street number and route are joined and preferred to the formatted address, which serves only
    // when there is no street. A lookup that names no country sets France over the typed Belgique;
    // without a lookup Belgique stays.
    const Case cases[] = {
        {"street and town", R"({"status":"OK","result":{"formatted_address":"12 Rue X, 75011 Paris","address_components":[
            {"long_name":"12","types":["street_number"]},{"long_name":"Rue de la Roquette","types":["route"]},
            {"long_name":"75011","types":["postal_code"]},{"long_name":"Paris","types":["locality"]},
            {"long_name":"Espagne","types":["country"]}]}})",
         QStringLiteral("12 Rue de la Roquette"), QStringLiteral("75011"), QStringLiteral("Paris"), QStringLiteral("Espagne")},
        {"no street: the formatted address, empty zip and city empty the fields",
         R"({"status":"OK","result":{"formatted_address":"Place X, Paris","address_components":[]}})",
         QStringLiteral("Place X, Paris"), QString(), QString(), QStringLiteral("France")},
        {"no details: the description, the country field kept", QByteArray(),
         QStringLiteral("Lieu dit, France"), QString(), QString(), QStringLiteral("Belgique")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a newly loaded page, so what an earlier pick wrote cannot carry over.
        auto page = record();
        // Differs from France, so a kept country can be told from the default one.
        page->fields()[8]->setText(QStringLiteral("Belgique"));
        // In the last case the previous details answer is still registered; a lookup sent by
        // mistake would put "Place X, Paris" in the address field and fail the check.
        if (!c.details.isEmpty())
            server.onJson("GET", kPlaceDetails, c.details);
        P4VGooglePlaceSuggestion suggestion;
        suggestion.placeId = c.details.isEmpty() ? QString() : QStringLiteral("p1");
        suggestion.description = QStringLiteral("Lieu dit, France");
        suggestion.mainText = suggestion.description;
        // Both counters are taken before the pick. Filling the address field changes its text,
        // which must not count as typing, so they have to be the same after the typing delay has
        // passed.
        const int seq = page->addressSearchSeq();
        const qsizetype searches = server.requestsTo(kAutocomplete).size();
        page->pickAddress(suggestion);
        // Without a place id there is no lookup to wait for, and this passes straight away.
        ASSERT_TRUE(waitFor([&] { return !page->addressLoading(); }));
        EXPECT_EQ(page->fields()[4]->text(), c.address);
        EXPECT_EQ(page->fields()[6]->text(), c.zip);
        EXPECT_EQ(page->fields()[7]->text(), c.city);
        EXPECT_EQ(page->fields()[8]->text(), c.country);
        EXPECT_EQ(page->addressOverlay(), nullptr);
        QTest::qWait(ClientCrmDetailPage::kAddressSearchDelayMs + 100);
        EXPECT_EQ(page->addressSearchSeq(), seq);
        EXPECT_EQ(server.requestsTo(kAutocomplete).size(), searches);
    }
}

TEST_F(CustomersPagesTest, APickFromThePanelAndAFailedLookup)
{
    auto page = record();
    server.onJson("GET", kAutocomplete, placesAnswer({QStringLiteral("p9")}).toUtf8());
    // The HTTP status is a success and the body has no message, so the page has to supply its own
    // sentence.
    server.onJson("GET", kPlaceDetails, R"({"status":"NOT_FOUND"})", 200);
    typeAddress(*page, QStringLiteral(" ter"));
    // The panel does not exist until a search starts, so the pointer is tested before its rows are
    // counted.
    ASSERT_TRUE(waitFor([&] { return page->addressOverlay() && page->addressOverlay()->rowCount() == 1; }));
    auto *row = page->addressOverlay()->findChild<QAbstractButton *>(QStringLiteral("crmAddressSuggestion"));
    ASSERT_NE(row, nullptr);
    click(row);
    ASSERT_TRUE(waitFor([&] { return !page->addressError().isEmpty(); }));
    EXPECT_EQ(page->addressError(), QStringLiteral("Adresse Google indisponible."));
    // The lookup asks for the id of the tapped row, which shows that the suggestion was carried
    // from the panel to the request.
    EXPECT_EQ(queryValue(server.requestsTo(kPlaceDetails).first(), "place_id"), QStringLiteral("p9"));
    // After a failed pick the panel is there to show the error, whereas a successful pick closes
    // it.
    ASSERT_NE(page->addressOverlay(), nullptr);
    EXPECT_EQ(page->addressOverlay()->error(), page->addressError());
}

TEST_F(CustomersPagesTest, Screenshots)
{
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        // The brightness is set before the pages are created, so they are built in the theme that
        // the picture is named after.
        p4vThemeController().setBrightness(brightness);
        const QString suffix = brightness == P4VBrightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        ClientsCrmTab grid(client, {});
        grid.resize(1200, 600);
        grid.show();
        ASSERT_TRUE(waitFor([&] { return grid.gridShown(); }));
        QTest::qWait(50);
        EXPECT_FALSE(saveScreenshot(&grid, QStringLiteral("customers-grid") + suffix).isEmpty());
        auto page = record();
        server.onJson("GET", kAutocomplete, placesAnswer({QStringLiteral("12 Rue de la Roquette")}).toUtf8());
        // Starts the search without typing, so the picture shows the open panel while the address
        // field keeps the record's text.
        page->runAddressSearch(QStringLiteral("Roquette"));
        ASSERT_TRUE(waitFor([&] { return page->addressOverlay() && page->addressOverlay()->rowCount() == 1; }));
        // Rows added to a shown widget appear only after the event loop has run, so the picture is
        // taken a little later.
        QTest::qWait(50);
        EXPECT_FALSE(saveScreenshot(page.get(), QStringLiteral("customers-record") + suffix).isEmpty());
    }
    // The theme controller is shared beyond this test, so light is restored for whatever runs
    // next.
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
} // namespace p4v::test
