// The business settings end to end against the sandbox: the administrator renames the company,
// sets a temperature time, saves every card, switches the time clock to the classic mode (the top
// bar's QR badge goes) and back (it returns), then reopens the program and finds the values.
#include <QLineEdit>
#include <QTest>

#include "e2e/e2e_fixture.h"

namespace p4v::test {
namespace {

const QString kName = QStringLiteral("Nom de l'entreprise");
const QString kMorningCheck = QString::fromUtf16(u"Relevé de température en début de service");

class SettingsEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        recordAnswers("POST", QStringLiteral("/settings.php"), saves);
    }

    // Page 27 from the sidebar's "Paramètres" group (the menu panel when no sidebar shows).
    QWidget *openBusinessSettings()
    {
        const QString entry = QStringLiteral("Entreprise");
        QWidget *shell = shown("HomeShell");
        if (!waitFor([&] { return control(shown("HomeShell"), entry) || control(shown("HomeShell"), QStringLiteral("Paramètres")); },
                     3000)) {
            QWidget *menu = control(shell, QStringLiteral("Menu"));
            if (!menu)
                return nullptr;
            click(menu);
            QTest::qWait(300); // the panel slides in
        }
        if (!control(shown("HomeShell"), entry)) {
            QWidget *group = nullptr;
            if (!waitFor([&] { return (group = control(shown("HomeShell"), QStringLiteral("Paramètres"))) != nullptr; }))
                return nullptr;
            click(group);
        }
        QWidget *target = nullptr;
        if (!waitFor([&] { return (target = control(shown("HomeShell"), entry)) != nullptr; }))
            return nullptr;
        QTest::qWait(250);
        click(control(shown("HomeShell"), entry));
        if (!waitForShown("SettingsBusinessTab"))
            return nullptr;
        QWidget *page = shown("SettingsBusinessTab");
        // Loaded once the form's fields show.
        waitFor([&] { return control(page, kName) != nullptr; }, 5000);
        return page;
    }

    QWidget *card(QWidget *page, const QString &title) const
    {
        for (QWidget *widget : page->findChildren<QWidget *>(QStringLiteral("settingsSectionCard")))
            if (widget->isVisible() && widget->property("cardTitle").toString() == title)
                return widget;
        return nullptr;
    }

    // Presses the card's "Enregistrer" and waits for the sandbox's answer.
    void saveCard(QWidget *page, const QString &title)
    {
        QWidget *box = card(page, title);
        ASSERT_NE(box, nullptr) << title.toStdString();
        QWidget *button = control(box, QStringLiteral("Enregistrer"));
        ASSERT_NE(button, nullptr) << title.toStdString();
        const qsizetype before = saves.size();
        click(button);
        ASSERT_TRUE(waitFor([&] { return saves.size() > before; }, 5000)) << title.toStdString();
        EXPECT_EQ(saves.last(), 200) << title.toStdString();
        QTest::qWait(100); // the answer fills the form
    }

    void chooseMode(QWidget *page, const QString &option)
    {
        QWidget *field = control(page, QStringLiteral("Mode de pointage"));
        ASSERT_NE(field, nullptr);
        click(field);
        QWidget *row = nullptr;
        ASSERT_TRUE(waitFor([&] { return (row = control(view.get(), option)) != nullptr; })) << option.toStdString();
        click(row);
        QTest::qWait(300); // the picker closes
    }

    QList<int> saves;
};

TEST_F(SettingsEndToEnd, ChangedSettingsAreSavedAndFoundAgain)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    QWidget *page = openBusinessSettings();
    ASSERT_NE(page, nullptr) << "page 27 did not open";
    EXPECT_EQ(qobject_cast<QLineEdit *>(control(page, kName))->text(), QString::fromUtf16(u"Maison Lumière Bastille"));

    retype(page, kName, QStringLiteral("Lumiere Bastille"));
    retype(page, kMorningCheck, QStringLiteral("0815"));
    EXPECT_EQ(qobject_cast<QLineEdit *>(control(page, kMorningCheck))->text(), QStringLiteral("08:15"));
    saveCard(page, QStringLiteral("Informations"));
    EXPECT_EQ(sandbox.restaurant().establishment(1)->name, QStringLiteral("Lumiere Bastille"));
    // The information answer filled the whole form: the time typed in the other card went.
    retype(page, kMorningCheck, QStringLiteral("0815"));
    saveCard(page, QString::fromUtf16(u"Hygiène & HACCP"));
    for (const char16_t *title : {u"Impression", u"Caisse & Service", u"Frais de livraison", u"Ticket Z WhatsApp"})
        saveCard(page, QString::fromUtf16(title));
    saveScreenshot(view.get(), QStringLiteral("settings-e2e-page"));

    // The classic time clock: the top bar's QR badge goes once the shell has refreshed.
    const QString badge = QStringLiteral("QR de pointage");
    ASSERT_TRUE(waitFor([&] { return control(shown("HomeShell"), badge) != nullptr; }, 5000)) << "Bastille clocks by QR code";
    ASSERT_TRUE(waitFor([&] { return control(page, QStringLiteral("Mode de pointage")) != nullptr; }, 5000));
    chooseMode(page, QStringLiteral("Pointage classique"));
    saveCard(page, QStringLiteral("Caisse & Service"));
    EXPECT_TRUE(waitFor([&] { return control(shown("HomeShell"), badge) == nullptr; }, 5000)) << "the badge stayed";
    chooseMode(page, QStringLiteral("Pointage sécurisé par QR code"));
    saveCard(page, QStringLiteral("Caisse & Service"));
    EXPECT_TRUE(waitFor([&] { return control(shown("HomeShell"), badge) != nullptr; }, 5000)) << "the badge did not return";

    // Reopened: the stored session resumes and page 27 reads what was saved.
    ASSERT_TRUE(startApp());
    expectResumedWithoutTheLoginPage();
    page = openBusinessSettings();
    ASSERT_NE(page, nullptr) << "page 27 did not open again";
    EXPECT_TRUE(waitFor([&] {
        auto *name = qobject_cast<QLineEdit *>(control(page, kName));
        return name && name->text() == QStringLiteral("Lumiere Bastille");
    }, 5000));
    EXPECT_EQ(qobject_cast<QLineEdit *>(control(page, kMorningCheck))->text(), QStringLiteral("08:15"));
}

} // namespace
} // namespace p4v::test
