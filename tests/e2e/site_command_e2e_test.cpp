// The ordering site end to end against the sandbox: the administrator renames the restaurant and
// adds a Monday slot, saves, reopens the program and finds both; an overlapping slot is refused
// with the warning and nothing is sent.
#include <QLineEdit>
#include <QTest>

#include "e2e/e2e_fixture.h"

namespace p4v::test {
namespace {

// Fills in the ordering site's form as a person would and checks the result by reopening the
// program. Monday's opening hours are handled as a flat list of line edits, two per slot, which
// the helpers find again after each change because the day's block may be rebuilt. The recorded
// POST statuses in saves tell a save that was sent from one that the page refused.
const QString kName = QStringLiteral("Nom restaurant");

class SiteCommandEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        recordAnswers("POST", QStringLiteral("/site_commande.php"), saves);
    }

    QWidget *openSitePage()
    {
        QWidget *shell = shown("HomeShell");
        openMenuEntry(shell, QStringLiteral("Paramètres"), QStringLiteral("Site de commandes"));
        if (!waitForShown("SettingsSiteCommandTab"))
            return nullptr;
        QWidget *page = shown("SettingsSiteCommandTab");
        waitFor([&] { return control(page, kName) != nullptr; }, 5000);
        return page;
    }

    // The day is found by its object name. Callers should not keep the pointer across an added
    // slot; null if no visible block exists.
    QWidget *monday(QWidget *page) const
    {
        for (QWidget *block : page->findChildren<QWidget *>(QStringLiteral("siteHoursDay_mon")))
            if (block->isVisible())
                return block;
        return nullptr;
    }

    // "ajouter" on Monday, then the new slot's two times.
    void addMondaySlot(QWidget *page, const QString &start, const QString &end)
    {
        QWidget *block = monday(page);
        ASSERT_NE(block, nullptr);
        // The new slot's fields are the two after those already there. On a closed day before is 0
        // and they are edits 0 and 1; with one slot it is 2 and they are edits 2 and 3.
        const qsizetype before = block->findChildren<QLineEdit *>().size();
        click(control(block, QStringLiteral("ajouter")));
        ASSERT_TRUE(waitFor([&] {
            block = monday(page);
            return block && block->findChildren<QLineEdit *>().size() == before + 2;
        }));
        const QList<QLineEdit *> edits = block->findChildren<QLineEdit *>();
        for (const auto &[edit, text] : {std::pair{edits[before], start}, std::pair{edits[before + 1], end}}) {
            edit->setFocus();
            QTest::keyClicks(edit, text);
        }
    }

    // Start and end alternate, slot after slot, as the fields show them. A closed day and a
    // missing block both give an empty list.
    QStringList mondayTimes(QWidget *page) const
    {
        QStringList times;
        if (QWidget *block = monday(page))
            for (QLineEdit *edit : block->findChildren<QLineEdit *>())
                times << edit->text();
        return times;
    }

    // Goes through the card's title, since "Enregistrer" alone does not say which card would be
    // saved.
    QWidget *siteSave(QWidget *page) const
    {
        for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("settingsSectionCard")))
            if (card->isVisible() && card->property("cardTitle").toString() == QLatin1String("Site de commande"))
                return control(card, QStringLiteral("Enregistrer"));
        return nullptr;
    }

    QList<int> saves;
};

TEST_F(SiteCommandEndToEnd, RenamedSiteAndMondaySlotAreSavedAndFoundAgain)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    QWidget *page = openSitePage();
    ASSERT_NE(page, nullptr) << "page 33 did not open";
    EXPECT_EQ(qobject_cast<QLineEdit *>(control(page, kName))->text(), QString::fromUtf16(u"Maison Lumière Bastille"));
    EXPECT_TRUE(mondayTimes(page).isEmpty()) << "Monday starts closed";

    retype(page, kName, QStringLiteral("Lumiere en ligne"));
    addMondaySlot(page, QStringLiteral("1000"), QStringLiteral("1400"));
    // Typed as 1000 and 1400; the fields add the colon.
    EXPECT_EQ(mondayTimes(page), QStringList({QStringLiteral("10:00"), QStringLiteral("14:00")}));
    QWidget *save = siteSave(page);
    ASSERT_NE(save, nullptr);
    click(save);
    // No save came before this one, so a first entry is enough to know that it was answered.
    ASSERT_TRUE(waitFor([&] { return !saves.isEmpty(); }, 5000));
    EXPECT_EQ(saves.last(), 200);
    saveScreenshot(view.get(), QStringLiteral("settings-site-e2e"));

    // Reopened: the stored session resumes and page 33 reads what was saved.
    ASSERT_TRUE(startApp());
    expectResumedWithoutTheLoginPage();
    page = openSitePage();
    ASSERT_NE(page, nullptr) << "page 33 did not open again";
    EXPECT_TRUE(waitFor([&] {
        auto *name = qobject_cast<QLineEdit *>(control(page, kName));
        return name && name->text() == QStringLiteral("Lumiere en ligne");
    }, 5000));
    EXPECT_EQ(mondayTimes(page), QStringList({QStringLiteral("10:00"), QStringLiteral("14:00")}));

    // An overlapping slot: the warning, and nothing is sent.
    addMondaySlot(page, QStringLiteral("1300"), QStringLiteral("1500"));
    // 13:00 to 15:00 shares the hour from 13:00 to 14:00 with the saved slot. The count is taken
    // before the click, as the earlier save is still in the list.
    const qsizetype before = saves.size();
    click(siteSave(page));
    EXPECT_TRUE(waitFor([&] { return labelShown(view.get(), QStringLiteral("Deux créneaux se chevauchent le lundi.")); }));
    // A request that must not happen cannot be waited for: the pause leaves time for one to be
    // answered before the count is compared.
    QTest::qWait(200);
    EXPECT_EQ(saves.size(), before);
}

} // namespace
} // namespace p4v::test
