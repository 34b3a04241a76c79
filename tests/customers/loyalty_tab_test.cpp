// The loyalty page against the fake server: the rewards, an add and its refusals, a delete,
// the product choice after each answer, and the points-per-euro dialog.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/dialogs.h"
#include "core/site_dialog.h"
#include "customers/crm_kit.h"
#include "customers/loyalty_tab.h"
#include "customers_test_support.h"

namespace p4v::test {
namespace {

// Exercises the loyalty page through its methods and widgets, comparing what it shows with what it
// posts. shownPage returns a page whose first load is over, and posts() filters the recorded
// requests down to the writes, since reads and writes share one path. A successful answer to a
// POST carries the full configuration and replaces the page's own. Registering a route again
// replaces the earlier answer, which is how a test prepares the next state before acting.
class LoyaltyTabTest : public CustomersTest {
protected:
    void SetUp() override
    {
        CustomersTest::SetUp();
        server.onJson("GET", kLoyalty, kLoyaltyAnswer);
    }

    std::unique_ptr<LoyaltyTab> shownPage()
    {
        auto page = std::make_unique<LoyaltyTab>(client);
        page->resize(1100, 700);
        page->show();
        // An EXPECT because ASSERT needs a void function; a page that does not finish loading is
        // still returned.
        EXPECT_TRUE(waitFor([&] { return !page->loading(); }));
        return page;
    }

    QList<RecordedRequest> posts() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requestsTo(kLoyalty))
            if (request.method == "POST")
                found << request;
        return found;
    }
};

TEST_F(LoyaltyTabTest, TheRewardsAndTheChoice)
{
    auto page = shownPage();
    EXPECT_EQ(page->config().pointsPerEuro, 3);
    // Nobody has chosen yet: the page holds the first article of the answer, and the picker shows
    // the same one.
    EXPECT_EQ(page->selectedArticleId(), 4);
    EXPECT_EQ(page->productSelect()->shownText(), QStringLiteral("Tiramisu"));
    const QList<LoyaltyRewardRow *> rows = page->findChildren<LoyaltyRewardRow *>();
    ASSERT_EQ(rows.size(), 2);
    // A reward without its article: "Article" at 0.00€.
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QStringLiteral("Article")), nullptr);
    // Reward 12 names article 9 by id alone. The articles list has Coca at 3 under that id, but
    // the row does not look it up.
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QStringLiteral("0.00€")), nullptr);
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QStringLiteral("100 pts")), nullptr);
    EXPECT_TRUE(page->cardsSideBySide());
    // Side by side from exactly 720 px inside the page's margins.
    const int margins = 2 * p4vScaledPx(12);
    page->resize(p4vScaledPx(720) + margins, 700);
    EXPECT_TRUE(page->cardsSideBySide());
    page->resize(p4vScaledPx(720) + margins - 1, 700);
    EXPECT_FALSE(page->cardsSideBySide());
}

TEST_F(LoyaltyTabTest, AnAddNeedsAProductAndPoints)
{
    server.onJson("GET", kLoyalty, R"({"ok":true,"articles":[],"rewards":[]})");
    auto page = shownPage();
    EXPECT_EQ(page->config().pointsPerEuro, 1); // no settings in the answer
    EXPECT_EQ(page->productSelect()->shownText(), QStringLiteral("Choisir un produit"));
    EXPECT_FALSE(page->productSelect()->open());
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QString::fromUtf16(u"Aucun produit fidélité pour le moment.")), nullptr);
    // The points are valid here, so the refusal comes from the product alone.
    page->pointsField()->setText(QStringLiteral("50"));
    page->saveReward();
    EXPECT_EQ(noticeText(), QStringLiteral("Produit et points obligatoires."));

    server.onJson("GET", kLoyalty, kLoyaltyAnswer);
    runTask(page->load());
    // Empty, zero, and twenty digits, too large for a 64-bit integer: each counts as no points at
    // all, unlike a large number that still fits, which the add clamps.
    for (const QString &points : {QString(), QStringLiteral("0"), QStringLiteral("99999999999999999999")}) {
        // The refusals share one text, so the old notice has to go before the next try.
        p4vDismissNotice();
        page->pointsField()->setText(points);
        page->saveReward();
        EXPECT_EQ(noticeText(), QStringLiteral("Produit et points obligatoires.")) << points.toStdString();
    }
    // Every refusal was decided in the page; no write reached the server.
    EXPECT_TRUE(posts().isEmpty());
}

TEST_F(LoyaltyTabTest, AnAddSendsTheShownProductAndClampsThePoints)
{
    auto page = shownPage();
    server.onJson("POST", kLoyalty, kLoyaltyAnswer);
    // Beyond a 32-bit int but within 64 bits: it parses and is cut to 999999999.
    page->pointsField()->setText(QStringLiteral("5000000000"));
    page->saveReward();
    // Checked with no wait: the flag is raised inside saveReward() itself, before the answer can
    // come.
    EXPECT_TRUE(page->savingReward());
    EXPECT_TRUE(page->addButton()->isBusy());
    ASSERT_TRUE(waitFor([&] { return !page->savingReward(); }));
    ASSERT_EQ(posts().size(), 1);
    const QByteArray body = posts().first().body;
    EXPECT_TRUE(body.contains("\"points_required\":999999999")) << body.constData();
    EXPECT_TRUE(body.contains("\"article_id\":4")) << body.constData();
    EXPECT_EQ(page->pointsField()->text(), QString());
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Produit offert ajouté."));

    // A refusal keeps the typed points.
    server.onJson("POST", kLoyalty, R"({"ok":false,"message":"Produit déjà offert."})", 409);
    page->pointsField()->setText(QStringLiteral("20"));
    page->saveReward();
    ASSERT_TRUE(waitFor([&] { return !page->savingReward(); }));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Produit déjà offert."));
    EXPECT_EQ(page->pointsField()->text(), QStringLiteral("20"));
}

TEST_F(LoyaltyTabTest, TheChoiceMovesToTheFirstArticleWhenADeleteRemovesIt)
{
    auto page = shownPage();
    page->setSelectedArticleId(9);
    EXPECT_EQ(page->productSelect()->shownText(), QStringLiteral("Coca"));
    server.onJson("POST", kLoyalty, R"({"ok":true,"articles":[{"id":4,"name":"Tiramisu"}],"rewards":[]})");
    // The first row is reward 11. The answer removes the rewards, so the row is not touched after
    // the click.
    const LoyaltyRewardRow *row = page->findChildren<LoyaltyRewardRow *>().first();
    click(row->findChild<QAbstractButton *>());
    ASSERT_TRUE(waitFor([&] { return page->config().rewards.isEmpty(); }));
    EXPECT_TRUE(posts().first().body.contains("\"action\":\"delete_reward\""));
    EXPECT_TRUE(posts().first().body.contains("\"id\":11"));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Produit offert supprimé."));
    // The held choice is what the picker shows: an add now sends that article.
    EXPECT_EQ(page->selectedArticleId(), 4);

    // No article left at all: nothing is held.
    server.onJson("POST", kLoyalty, R"({"ok":true,"articles":[],"rewards":[{"id":3,"article_id":4,"points_required":5}]})");
    // deleteReward() gets a reward with just its id filled in; the answer drops article 4, so the
    // held id falls to 0.
    P4VLoyaltyReward reward;
    reward.id = 3;
    page->deleteReward(reward);
    ASSERT_TRUE(waitFor([&] { return page->config().articles.isEmpty(); }));
    EXPECT_EQ(page->selectedArticleId(), 0);
}

TEST_F(LoyaltyTabTest, ThePointsPerEuroDialog)
{
    auto page = shownPage();
    QWidget *configure = findWidgetByText<QAbstractButton>(page.get(), QStringLiteral("Configurer"));
    // The header action may not be a button that carries this text; then the last CardHeaderAction
    // found is used.
    if (!configure)
        for (auto *action : page->findChildren<CardHeaderAction *>())
            configure = action;
    ASSERT_NE(configure, nullptr);
    click(configure);
    WhiteSiteDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = page->window()->findChild<WhiteSiteDialog *>()) != nullptr; }));
    auto *field = dialog->findChild<WhiteField *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    auto *save = dialog->findChild<SolidSiteBtn *>();
    ASSERT_NE(save, nullptr);

    // A refusal: the flag clears, the dialog stays with the typed value.
    std::shared_ptr<Responder> held;
    server.onDeferred("POST", kLoyalty, [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = responder; });
    // An empty field is sent as 0, leaving the server to judge it.
    field->setText(QString());
    click(save);
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    EXPECT_TRUE(page->settingsSaving());
    EXPECT_EQ(save->options().label, QStringLiteral("Enregistrement..."));
    click(save); // ignored while saving
    EXPECT_TRUE(posts().last().body.contains("\"points_per_euro\":0"));
    held->respond(FakeResponse::json(R"({"ok":false,"message":"Valeur refusée."})", 422));
    ASSERT_TRUE(waitFor([&] { return !page->settingsSaving(); }));
    // Still one request: the click made during the save sent nothing.
    EXPECT_EQ(posts().size(), 1);
    EXPECT_EQ(save->options().label, QStringLiteral("Enregistrer"));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Valeur refusée."));
    EXPECT_EQ(field->text(), QString());

    // Success: the answer replaces the configuration and the dialog closes.
    server.onJson("POST", kLoyalty, R"({"ok":true,"settings":{"points_per_euro":999999},"articles":[],"rewards":[]})");
    field->setText(QStringLiteral("5000000"));
    click(save);
    ASSERT_TRUE(waitFor([&] { return page->config().pointsPerEuro == 999999; }));
    // 5000000 was cut to 999999 before sending. The answer holds the same number, so it is the
    // body that proves it.
    EXPECT_TRUE(posts().last().body.contains("\"points_per_euro\":999999"));
    // The configuration may change before the dialog is gone, so its removal is waited for.
    EXPECT_TRUE(waitFor([&] { return P4VDialogRoute::routesOf(page->window()).isEmpty(); }));
}

TEST_F(LoyaltyTabTest, Screenshots)
{
    // The theme controller is shared by the process, so light is restored after the loop for later
    // tests.
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        p4vThemeController().setBrightness(brightness);
        auto page = shownPage();
        QTest::qWait(50);
        const QString suffix = brightness == P4VBrightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        EXPECT_FALSE(saveScreenshot(page.get(), QStringLiteral("customers-loyalty") + suffix).isEmpty());
    }
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
} // namespace p4v::test
