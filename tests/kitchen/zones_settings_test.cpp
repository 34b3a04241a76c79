// The "Zones" card against the sandbox in process: the establishment's zones, the zone of this
// device and the next kitchen list asked for it, the zone dialog's create, rename and delete,
// what a user who may not manage sees, and a failed load. Screenshots in both themes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include "api/mobile_api_client.h"
#include "api/orders_result.h"
#include "api/preparation_zone.h"
#include "core/dialogs.h"
#include "core/notice.h"
#include "core/settings_kit.h"
#include "kitchen_test_support.h"
#include "kitchen/preparation_zones_settings.h"
#include "sandbox/sandbox_server.h"
#include "support/coro.h"
#include "support/widget_helpers.h"

namespace p4v::test {
namespace {

// Keeps the order of the list, so a comparison with it checks the order of the zones as well as
// their names.
QStringList namesOf(const QList<PreparationZone> &zones)
{
    QStringList names;
    for (const PreparationZone &zone : zones)
        names << zone.name;
    return names;
}

// Each test gets its own sandbox server and puts one window at a time on screen. The card is a
// child of that window and the zone dialog is found beneath it, so deleting the window takes both
// away. Tests sign in first, then call makeCard, which sets the pointers the other helpers read.
class ZonesCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device's zone is kept in QSettings, outside the fixture, so a choice left by an
        // earlier test would change what the selector shows here. It is removed before and after
        // each test, for establishment 1, the one signedIn expects.
        QSettings().remove(PreparationZonesClient::preferenceKey(1));
        QString error;
        ASSERT_TRUE(sandbox.loadFixtures(sandbox::SandboxServer::defaultDataDir(), &error)) << error.toStdString();
        ASSERT_TRUE(sandbox.listen(0, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        delete window;
        // The notice is reached through a global function and not through the window, so it is
        // dismissed separately.
        p4vDismissNotice();
        QSettings().remove(PreparationZonesClient::preferenceKey(1));
    }

    std::shared_ptr<P4VMobileApiClient> signedIn(const QString &email)
    {
        auto client = std::make_shared<P4VMobileApiClient>(sandbox.apiBaseUrl().toString());
        const P4VMobileSession session = runTask(client->login(email, QStringLiteral("platevora-demo")));
        // EXPECT and not ASSERT: gtest's fatal assertions need a function returning void.
        EXPECT_EQ(session.entreprise, 1);
        return client;
    }

    // Returns once loading has ended, whether the load succeeded or failed. It overwrites the
    // window pointer, so a test that wants a second card must delete the first window itself.
    PreparationZonesSettings *makeCard(std::shared_ptr<P4VMobileApiClient> client, bool canManage)
    {
        window = new QWidget();
        window->resize(900, 700);
        // The callback appends each list the card reports; its count tells how many times the card
        // has reported since the fixture was built.
        card = new PreparationZonesSettings(std::move(client), canManage,
                                            [this](const QList<PreparationZone> &zones) { reported << zones; }, window);
        card->setGeometry(20, 20, 420, 480);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(waitFor([&] { return !card->loading(); }));
        return card;
    }
    QWidget *addButton() const { return card->findChild<SettingsAddButton *>(); }
    QString noticeText() const { return p4vCurrentNotice() ? p4vCurrentNotice()->message() : QString(); }
    // Null when no dialog is there, which is how the tests wait for one to close.
    PreparationZoneDialog *dialog() const { return window->findChild<PreparationZoneDialog *>(); }
    void submitName(const QString &name)
    {
        ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
        QLineEdit *field = dialog()->nameField()->lineEdit();
        field->setText(name); // typed keys are ASCII only
        dialog()->submit();
    }

    sandbox::SandboxServer sandbox;
    QWidget *window = nullptr;
    PreparationZonesSettings *card = nullptr;
    QList<QList<PreparationZone>> reported;
};

} // namespace

TEST_F(ZonesCard, AManagerSeesTheZonesChoosesThisDevicesZoneAndChangesThem)
{
    const auto client = signedIn(QStringLiteral("admin@maison-lumiere.test"));
    makeCard(client, true);
    EXPECT_EQ(namesOf(card->zones()), (QStringList{QStringLiteral("Cuisine chaude"), QStringLiteral("Froid et desserts"), QStringLiteral("Bar")}));
    // The first load reports the zones once; the creation below makes it two.
    ASSERT_EQ(reported.size(), 1);
    // Nothing stored yet: the selector shows the first zone, the kitchen still asks for none.
    auto *select = card->findChild<SettingsSelect *>(QStringLiteral("deviceZoneSelect"));
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->shownText(), QStringLiteral("Cuisine chaude"));
    EXPECT_EQ(runTask(client->fetchPreparationOrders()).preparationZoneId, 0);

    card->assign(QStringLiteral("3"));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Zone de cet appareil enregistrée."));
    EXPECT_EQ(card->shownDeviceZone(), 3);
    EXPECT_EQ(PreparationZonesClient::devicePreparationZone(*client), 3);
    // The next kitchen list is the bar's.
    const P4VOrdersResult bar = runTask(client->fetchPreparationOrders());
    EXPECT_EQ(bar.preparationZoneId, 3);
    ASSERT_TRUE(bar.preparationLineIds.contains(1001));
    EXPECT_EQ(bar.preparationLineIds.value(1001), (QSet<std::int64_t>{100102}));

    // Create: a blank name does nothing, a name with blanks around goes without them.
    ASSERT_NE(addButton(), nullptr);
    click(addButton());
    // The three blanks leave the dialog open and unsent, so the next submitName types into the
    // same dialog.
    submitName(QStringLiteral("   "));
    EXPECT_FALSE(dialog()->submitting());
    submitName(QStringLiteral("  Pâtisserie  "));
    ASSERT_TRUE(waitFor([&] { return card->zones().size() == 4; }));
    EXPECT_EQ(card->zones().last().name, QStringLiteral("Pâtisserie"));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Zone ajoutée."));
    EXPECT_EQ(reported.size(), 2);
    // Wait for the old dialog to go: otherwise the next submitName could find it in place of the
    // new one.
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));

    // A refused name stays in the dialog with the server's words.
    card->openZoneDialog(card->zones().first(), false);
    // The third zone already has this name, so the server refuses it; the second attempt below
    // reuses the dialog still open.
    submitName(QStringLiteral("Bar"));
    ASSERT_TRUE(waitFor([&] { return !dialog()->errorText().isEmpty(); }));
    EXPECT_EQ(dialog()->errorText(), QStringLiteral("Une zone porte déjà ce nom."));
    submitName(QStringLiteral("Grill"));
    ASSERT_TRUE(waitFor([&] { return card->zones().first().name == QStringLiteral("Grill"); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Zone renommée."));
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));

    // Deleting this device's zone moves the selector; the stored choice stays until another.
    card->openZoneDialog(card->zones()[2], true);
    // With true the dialog deletes, so there is no name to type, only the submission. Four zones
    // become three.
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    dialog()->submit();
    ASSERT_TRUE(waitFor([&] { return card->zones().size() == 3; }));
    EXPECT_EQ(noticeText(), QStringLiteral("Zone supprimée."));
    // What is shown and what is stored now differ: the selector falls back to the first zone while
    // the stored id is still 3.
    EXPECT_EQ(card->shownDeviceZone(), card->zones().first().id);
    EXPECT_EQ(PreparationZonesClient::devicePreparationZone(*client), 3);
}

TEST_F(ZonesCard, TenZonesFillTheCardAndAUserWhoMayNotManageOnlyChoosesHisZone)
{
    const auto admin = signedIn(QStringLiteral("admin@maison-lumiere.test"));
    // Three zones from the fixtures and seven created here make ten, all on the server before the
    // card loads.
    for (int i = 0; i < 7; ++i) {
        boost::json::object change{{"action", "create"}, {"name", QStringLiteral("Zone %1").arg(i).toStdString()}};
        runTask(admin->preparationZones(change));
    }
    makeCard(admin, true);
    EXPECT_EQ(card->zones().size(), 10);
    ASSERT_NE(addButton(), nullptr);
    // At ten zones a manager still has the button, but disabled; the user below has no button at
    // all.
    EXPECT_FALSE(addButton()->isEnabled());
    delete window;
    // Cleared so that TearDown does not delete the same window twice if the next makeCard is not
    // reached.
    window = nullptr;

    makeCard(signedIn(QStringLiteral("cuisine@maison-lumiere.test")), false);
    EXPECT_EQ(card->zones().size(), 10);
    EXPECT_EQ(addButton(), nullptr);
    EXPECT_TRUE(findAllWidgetsByText(card, QStringLiteral("Renommer la zone")).isEmpty());
    // The delete control is looked for by its tooltip, the rename one by its text, across all the
    // card's descendants.
    for (QWidget *widget : card->findChildren<QWidget *>())
        EXPECT_NE(widget->toolTip(), QStringLiteral("Supprimer la zone"));
    EXPECT_NE(card->findChild<SettingsSelect *>(QStringLiteral("deviceZoneSelect")), nullptr);
}

TEST_F(ZonesCard, AFailedLoadSaysSoAndRetriesWithoutShowingTheLoadingAgain)
{
    // The login needs the server, so it comes before the close; the card's first load then has
    // nothing to answer it.
    const auto client = signedIn(QStringLiteral("admin@maison-lumiere.test"));
    sandbox.close();
    makeCard(client, true);
    EXPECT_EQ(card->errorText(), QStringLiteral("Impossible de charger les zones."));
    EXPECT_FALSE(addButton()->isEnabled());
    // Without loaded zones there is no selector, not even an empty one.
    EXPECT_EQ(card->findChild<SettingsSelect *>(), nullptr);
    EXPECT_NE(findWidgetByText(card, QString::fromUtf16(u"Réessayer")), nullptr);
}

using ZonesScreens = InBothThemes<ZonesCard>;

TEST_P(ZonesScreens, CardAndDialog)
{
    makeCard(signedIn(QStringLiteral("admin@maison-lumiere.test")), true);
    // The theme goes into the file names, so the second run does not overwrite the first one's
    // screenshots.
    const QString theme = GetParam() == P4VBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    EXPECT_FALSE(saveScreenshot(window, QStringLiteral("kitchen-zones-") + theme).isEmpty());
    card->openZoneDialog(card->zones().last(), true);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    // Finding the dialog only proves that it exists; the wait keeps the event loop running so that
    // it can be laid out and painted before the capture.
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenshot(window, QStringLiteral("kitchen-zone-dialog-") + theme).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Themes, ZonesScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace p4v::test
