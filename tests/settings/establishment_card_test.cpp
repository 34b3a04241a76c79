// The "Ajouter un établissement" card of the business settings: the link code, the copy, the
// rows with their company badge (the list following the shell is in settings_shell_test).
#include <QClipboard>
#include <QPushButton>

#include "core/network_image.h"
#include "settings/establishment_card.h"
#include "settings_test_support.h"

namespace p4v::test {
namespace {

const QString kMulti = QStringLiteral("/multi_restaurant.php");

// The short label takes the first three letters or digits of the whole name in capitals, not one
// initial per word: "Le Petit Bistrot" gives LEP. Spaces and the apostrophe are skipped, so "
// l'Été 2 " gives LÉT. A name made only of signs keeps the signs, "&& !!" giving "&&!", a short
// name is not padded, and an empty or blank one gives PLA.
TEST(CompanyBadge, InitialsAndLogoAddress)
{
    struct Case {
        const char *name;
        const char *initials;
    };
    for (const Case &c : {Case{"Le Petit Bistrot", "LEP"}, Case{" l'Été 2 ", "LÉT"}, Case{"Ô", "Ô"}, Case{"&& !!", "&&!"},
                          Case{"", "PLA"}, Case{"   ", "PLA"}, Case{"7 Ânes", "7ÂN"}})
        EXPECT_EQ(p4vCompanyShortLabel(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;

    // An address without a scheme is completed with https.
    CompanyMenuBadge logo(QStringLiteral("Bistrot"), QStringLiteral("//cdn/x.png"));
    EXPECT_EQ(logo.imageUrl(), QStringLiteral("https://cdn/x.png"));
    // Without a logo there is nothing to load, so the initials show at once and no wait is needed.
    CompanyMenuBadge none(QStringLiteral("Bistrot"), QString());
    EXPECT_TRUE(none.image()->showsFallback());
    EXPECT_EQ(none.initials(), QStringLiteral("BIS"));
}

// Builds the business tab with the establishment card in its slot. The callbacks only record what
// they receive, so a test can check both the value passed and how often it was.
class EstablishmentCardTest : public SettingsTest {
protected:
    // The card's factory has to be registered before a test calls loadedTab(), because the tab
    // gets the card through that slot.
    void SetUp() override
    {
        SettingsTest::SetUp();
        SettingsBusinessTab::registerCard(SettingsBusinessSlot::addEstablishment,
                                          [](SettingsBusinessTab &tab) -> QWidget * { return new SettingsEstablishmentCard(tab); });
    }
    // Three establishments that differ in "ready": true, the text "1", and no key at all. Only the
    // third counts as unfinished, and its logo cannot be loaded. The callbacks capture the
    // fixture, so a tab using them must not outlive it.
    SettingsBusinessTabArguments arguments()
    {
        SettingsBusinessTabArguments given;
        given.onOpenEstablishmentRegistration = [this](QString email) { registrations << email; };
        given.onResumeEstablishmentOnboarding = [this](int id) { resumed << id; };
        given.establishments = {boost::json::parse(R"({"id":1,"name":"Bastille","address":"5 rue Keller","ready":true})").as_object(),
                                boost::json::parse(R"({"id":2,"name":"Nation","ready":"1"})").as_object(),
                                boost::json::parse(R"({"id":3,"name":"Oberkampf","logo_url":"//127.0.0.1:1/none.png"})").as_object()};
        return given;
    }
    // A function that returns a value cannot use ASSERT, so a missing card is reported here and
    // the callers stop on the null pointer themselves.
    SettingsEstablishmentCard *cardOf(SettingsBusinessTab &tab)
    {
        SettingsEstablishmentCard *card = tab.findChild<SettingsEstablishmentCard *>();
        EXPECT_NE(card, nullptr);
        return card;
    }

    QStringList registrations;
    QList<int> resumed;
};

TEST_F(EstablishmentCardTest, RowsOfferToFinishOnlyUnreadyEstablishments)
{
    auto tab = loadedTab(arguments());
    SettingsEstablishmentCard *card = cardOf(*tab);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    // One badge per establishment, with or without a logo.
    EXPECT_EQ(card->findChildren<CompanyMenuBadge *>().size(), 3);
    EXPECT_TRUE(nullptr != findWidgetByText(card, QStringLiteral("5 rue Keller")));
    const QList<QPushButton *> resume = card->findChildren<QPushButton *>(QStringLiteral("establishmentResume"));
    ASSERT_EQ(resume.size(), 1) << "ready true and \"1\" offer nothing";
    click(resume.first());
    EXPECT_EQ(resumed, QList<int>{3});
    // The unreachable logo falls back to the initials without a message.
    CompanyMenuBadge *badge = card->findChildren<CompanyMenuBadge *>().last();
    // The load fails asynchronously, so the fallback has to be waited for.
    EXPECT_TRUE(waitFor([&] { return badge->image()->showsFallback(); }));
    // OBE stands for Oberkampf, which also confirms that the last badge is the one with the
    // failing logo.
    EXPECT_EQ(badge->initials(), QStringLiteral("OBE"));

    // Without the registration callback the card is not shown.
    auto plain = loadedTab();
    // The factory is still registered at this point; only the arguments differ.
    EXPECT_EQ(plain->findChild<SettingsEstablishmentCard *>(), nullptr);
}

// Answers are held back, so the card can be examined while a request is running. The test then
// goes through a success, a refusal and a second success on the same card, since each step depends
// on what the one before left there.
TEST_F(EstablishmentCardTest, TheLinkCodeIsShownCopiedAndKeptOnAFailure)
{
    // Responders in order of arrival. An answered one stays in the list until it is cleared, so
    // the size counts requests.
    std::vector<std::shared_ptr<Responder>> pending;
    server.onDeferred("POST", kMulti, [&](const RecordedRequest &, std::shared_ptr<Responder> responder) {
        pending.push_back(std::move(responder));
    });
    auto tab = loadedTab(arguments());
    SettingsEstablishmentCard *card = cardOf(*tab);
    ASSERT_NE(card, nullptr);
    click(card->addButton());
    ASSERT_TRUE(card->generating());
    // Called directly because the disabled button would swallow a click and leave the method's own
    // check untried.
    card->generateEstablishmentCode(); // a second press while one runs does nothing
    EXPECT_FALSE(card->addButton()->isEnabled());
    ASSERT_TRUE(server.waitForRequests(kMulti, 1));
    // The wait above ends with the first request; this pause gives a second one time to turn up.
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(kMulti).size(), 1);
    EXPECT_TRUE(server.requestsTo(kMulti).first().body.contains("\"action\":\"generate\""));
    // An answer without an e-mail still shows the code block.
    pending.front()->respond(FakeResponse::json(R"({"ok":true,"code":"AB12CD34"})"));
    ASSERT_TRUE(waitFor([&] { return !card->generating(); }));
    EXPECT_EQ(card->code(), QStringLiteral("AB12CD34"));
    EXPECT_TRUE(nullptr != findWidgetByText(card, QStringLiteral("AB12CD34")));
    // The two spaces before "sur" surround the place of the e-mail, which this answer lacks.
    EXPECT_TRUE(nullptr != findWidgetByText(card, QString::fromUtf16(u"Utilisez l’adresse email du compte administrateur  sur la page "
                                                      u"d’inscription. Le code est valable 10 minutes.")));
    click(card->findChild<QPushButton *>(QStringLiteral("establishmentCodeCopy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("AB12CD34"));
    ASSERT_NE(p4vCurrentNotice(), nullptr);
    EXPECT_EQ(p4vCurrentNotice()->message(), QString::fromUtf16(u"Code copié."));

    // A failure shows the message, keeps the code, and lets the button work again.
    click(card->addButton());
    // The first responder is still in the list, so the second request brings the size to two and
    // back() is the new one.
    ASSERT_TRUE(waitFor([&] { return pending.size() == 2; }));
    pending.back()->respond(FakeResponse::json(R"({"ok":false,"message":"Réservé aux administrateurs."})", 403));
    ASSERT_TRUE(waitFor([&] { return !card->generating(); }));
    // The text comes from the body of the 403 answer.
    EXPECT_EQ(card->codeError(), QString::fromUtf16(u"Réservé aux administrateurs."));
    EXPECT_EQ(card->code(), QStringLiteral("AB12CD34"));
    EXPECT_TRUE(card->addButton()->isEnabled());

    pending.clear();
    click(card->addButton());
    ASSERT_TRUE(waitFor([&] { return pending.size() == 1; }));
    pending.back()->respond(FakeResponse::json(R"({"ok":true,"code":"ZZ99","email":"admin@bistrot.fr"})"));
    // The old code stays until the new answer is applied, so waiting for ZZ99 itself shows that
    // this has happened.
    ASSERT_TRUE(waitFor([&] { return card->code() == QStringLiteral("ZZ99"); }));
    // A success also removes the message left by the earlier refusal.
    EXPECT_TRUE(card->codeError().isEmpty());
    click(card->findChild<QPushButton *>(QStringLiteral("establishmentRegistrationLink")));
    // The link hands over the e-mail from the latest answer.
    EXPECT_EQ(registrations, QStringList{QStringLiteral("admin@bistrot.fr")});
}

TEST_F(EstablishmentCardTest, Screenshots)
{
    server.onJson("POST", kMulti, R"({"ok":true,"code":"AB12CD34","email":"admin@bistrot.fr"})");
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        p4vThemeController().setBrightness(brightness);
        auto tab = loadedTab(arguments());
        SettingsEstablishmentCard *card = cardOf(*tab);
        ASSERT_NE(card, nullptr);
        // The code is generated before the picture so that the code block is part of it.
        runTask(card->generateEstablishmentCode());
        QTest::qWait(50);
        const QString suffix = brightness == P4VBrightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // The height is taken only now, because the code block changes what the card needs.
        card->resize(420, card->sizeHint().height());
        EXPECT_FALSE(saveScreenshot(card, QStringLiteral("establishments-card") + suffix).isEmpty());
    }
    // The theme controller is shared, so a dark theme left here would reach later tests.
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
} // namespace p4v::test
