// The hygiene overview against the sandbox: the kitchen opens "Vue d'ensemble", taps the late
// temperatures card, records the readings of the open slot (one out of target), and after the
// silent refresh finds the card done and the anomaly announced and listed.
#include "e2e/e2e_fixture.h"

#include <QLineEdit>

namespace p4v::test {
namespace {

// The page's task card of that module (the app library is loaded at run time: read through
// the cards' properties).
QWidget *cardOf(QWidget *page, const QString &key)
{
    for (QWidget *card : page->findChildren<QWidget *>())
        if (QByteArray(card->metaObject()->className()) == "HaccpTaskCard" && card->property("moduleKey").toString() == key
            && card->isVisible())
            return card;
    return nullptr;
}

int rowsIn(QWidget *page, const QString &cardName)
{
    QWidget *card = page->findChild<QWidget *>(cardName);
    return card ? int(card->findChildren<QWidget *>(QStringLiteral("hygieneActivityRow")).size()) : -1;
}

TEST_F(EndToEndTest, TheOverviewsLateTemperaturesCardTurnsDoneAfterTheReadings)
{
    ASSERT_TRUE(startApp());
    signIn(QStringLiteral("cuisine@maison-lumiere.test"), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell")) << "the shell did not show after signing in";
    QWidget *shell = shown("HomeShell");
    openMenuEntry(shell, QString::fromUtf16(u"Hygiène"), QString::fromUtf16(u"Vue d'ensemble"));

    ASSERT_TRUE(waitForShown("HygieneOverviewTab")) << "the overview did not show";
    QWidget *page = shown("HygieneOverviewTab");
    QWidget *card = nullptr;
    ASSERT_TRUE(waitFor([&] { return (card = cardOf(page, QStringLiteral("temperatures"))) != nullptr; })) << "no temperatures card";
    EXPECT_TRUE(card->property("late").toBool()) << "the fixtures hold no reading of the open slot";
    EXPECT_EQ(card->property("countLabel").toString(), QString::fromUtf16(u"0/3 relevés"));
    EXPECT_NE(cardOf(page, QStringLiteral("nettoyage")), nullptr);
    EXPECT_TRUE(visible(page, "HaccpIncidentBanner").isEmpty()) << "no anomaly yet today";
    saveScreenshot(view.get(), QStringLiteral("e2e_haccp_overview_late"));

    click(card);
    ASSERT_TRUE(waitForShown("TemperatureReadingDialog")) << "the card opened no reading dialog";
    QWidget *dialog = shown("TemperatureReadingDialog");
    QList<QLineEdit *> fields;
    ASSERT_TRUE(waitFor([&] {
        fields.clear();
        for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
            if (field->isVisible() && field->placeholderText() == QStringLiteral("-10.0"))
                fields << field;
        return fields.size() == 3;
    })) << "the three equipment of the slot are not offered";
    // The cold room, the freezer, and the dessert display out of its target.
    const QStringList values{QStringLiteral("3,5"), QStringLiteral("-20"), QStringLiteral("9")};
    for (int i = 0; i < 3; ++i)
        typeText(fields[i], values[i]);
    QWidget *save = control(dialog, QStringLiteral("Enregistrer"));
    ASSERT_NE(save, nullptr);
    click(save);
    ASSERT_TRUE(waitFor([&] { return shown("TemperatureReadingDialog") == nullptr; }, 5000)) << "the dialog stayed open";

    // The silent refresh draws the page again: the card is done, the anomaly announced.
    ASSERT_TRUE(waitFor([&] {
        QWidget *now = cardOf(page, QStringLiteral("temperatures"));
        return now && !now->property("late").toBool() && !visible(page, "HaccpIncidentBanner").isEmpty();
    }, 5000)) << "the card is still late or no anomaly is announced";
    EXPECT_EQ(cardOf(page, QStringLiteral("temperatures"))->property("countLabel").toString(), QString::fromUtf16(u"3/3 relevés"));
    EXPECT_EQ(rowsIn(page, QStringLiteral("anomaliesCard")), 1);
    EXPECT_EQ(rowsIn(page, QStringLiteral("completedCard")), 2);
    saveScreenshot(view.get(), QStringLiteral("e2e_haccp_overview_after_readings"));

    click(visible(page, "HaccpIncidentBanner").first());
    ASSERT_TRUE(waitFor([&] { return labelShown(view.get(), QStringLiteral("Anomalies sanitaires du jour")); }))
        << "the incidents dialog did not open";
    ASSERT_TRUE(waitFor([&] { return view->findChildren<QWidget *>(QStringLiteral("haccpIncidentTile")).size() == 1; }))
        << "the incidents dialog does not list the anomaly";
}

TEST_F(EndToEndTest, TheHomePageShowsTheSandboxsTaskCards)
{
    ASSERT_TRUE(startApp());
    openHomeAsAdministrator();
    if (HasFatalFailure())
        return;
    QWidget *home = shown("DashboardTab");
    QWidget *card = nullptr;
    ASSERT_TRUE(waitFor([&] { return (card = cardOf(home, QStringLiteral("temperatures"))) != nullptr; }))
        << "the home page shows no HACCP task card";
    EXPECT_TRUE(card->property("late").toBool());
    EXPECT_NE(cardOf(home, QStringLiteral("huiles")), nullptr);
    click(card);
    ASSERT_TRUE(waitForShown("TemperatureReadingDialog")) << "the home page's card opened no reading dialog";
}

} // namespace
} // namespace p4v::test
