// The business settings end to end against the sandbox: the administrator renames the company,
// sets a temperature time, saves every card, switches the time clock to the classic mode (the top
// bar's QR badge goes) and back (it returns), then reopens the program and finds the values.
// Then the printer directory: a network printer added, its badges seen, renamed and deleted.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "e2e/e2e_fixture.h"

namespace p4v::test {
namespace {

// Drives the business settings page through the widgets a person would touch, and checks each step
// both on screen and in what the sandbox answered or stored. The fixture's helpers open the page,
// save one card at a time and read the printer rows; saves, the recorded POST statuses, is how a
// test learns that a save was answered. Widgets are looked up by caption, object name or class
// name and polled for, because the page fills after it opens and changes after each answer. A
// second startApp() makes earlier page pointers useless, so the page must be opened again.
const QString kName = QStringLiteral("Nom de l'entreprise");
// This field sits in the "Hygiène & HACCP" card, while the name above belongs to "Informations":
// changing both takes two saves.
const QString kMorningCheck = QString::fromUtf16(u"Relevé de température en début de service");

class SettingsEndToEnd : public EndToEndTest {
protected:
    // The base set-up comes first; from then on each answered POST to the settings path adds its
    // status to saves.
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
        // Either caption proves that a sidebar is there: the entry itself if its group is
        // unfolded, the group's title if it is folded. The menu button is tried only after 3
        // seconds without either, so that a shell still being built is not mistaken for one with
        // no sidebar.
        if (!waitFor([&] { return control(shown("HomeShell"), entry) || control(shown("HomeShell"), QStringLiteral("Paramètres")); },
                     3000)) {
            QWidget *menu = control(shell, QStringLiteral("Menu"));
            if (!menu)
                return nullptr;
            click(menu);
            QTest::qWait(300); // the panel slides in
        }
        // The group is clicked only while the entry is hidden, since a click on a group already
        // open could fold it.
        if (!control(shown("HomeShell"), entry)) {
            QWidget *group = nullptr;
            if (!waitFor([&] { return (group = control(shown("HomeShell"), QStringLiteral("Paramètres"))) != nullptr; }))
                return nullptr;
            click(group);
        }
        // The pointer only ends the wait. The entry is looked up again after the pause, as the
        // menu may still be moving or rebuilding when it first appears.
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
        // The wait above is not asserted: null means that the page did not open, while a page
        // whose form is late is still returned and shows up in the caller's own checks.
        return page;
    }

    // Finds a visible card by its title property rather than by a label. The same button caption
    // occurs in several cards, so callers narrow their search to the card first. Null if no
    // visible card has the title.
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
        // A failed ASSERT leaves only this helper, not the test that called it; the title in the
        // message tells which card it was.
        ASSERT_NE(box, nullptr) << title.toStdString();
        QWidget *button = control(box, QStringLiteral("Enregistrer"));
        ASSERT_NE(button, nullptr) << title.toStdString();
        // Counted before the click, so that a quick answer cannot be missed. With one earlier save
        // recorded, before is 1 and the wait ends when the second status arrives; last() is then
        // this save's own.
        const qsizetype before = saves.size();
        click(button);
        ASSERT_TRUE(waitFor([&] { return saves.size() > before; }, 5000)) << title.toStdString();
        EXPECT_EQ(saves.last(), 200) << title.toStdString();
        // The answer fills the form; until then the page ignores another save.
        EXPECT_TRUE(waitFor([&] { return !anySaveBusy(page); }, 5000)) << title.toStdString();
    }

    // Looks at the save buttons of the whole page, not just of the card that was saved, because
    // one save in progress blocks the others. The class is matched by its meta-object name: if it
    // were renamed, no button would match and the wait in saveCard would end at once.
    static bool anySaveBusy(QWidget *page)
    {
        for (QWidget *button : page->findChildren<QWidget *>())
            if (qstrcmp(button->metaObject()->className(), "SettingsSaveButton") == 0 && button->property("busy").toBool())
                return true;
        return false;
    }

    // Changes the form only; nothing reaches the server until saveCard is called for "Caisse &
    // Service". The option is searched in the whole view, so it is found even if the picker is not
    // a child of the page.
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

    // The printer rows of the "Impression" card.
    QList<QWidget *> printerRows(QWidget *page) const
    {
        // An empty list means either no printers or no visible card, so a test that relies on
        // emptiness checks first that the card is there.
        QList<QWidget *> rows;
        if (QWidget *box = card(page, QStringLiteral("Impression")))
            for (QWidget *row : box->findChildren<QWidget *>(QStringLiteral("printerRow")))
                if (row->isVisible())
                    rows.append(row);
        return rows;
    }

    // The texts of a widget's visible labels and badges (badges carry theirs as their accessible name).
    static QStringList textsOf(QWidget *root)
    {
        QStringList texts;
        for (QWidget *widget : root->findChildren<QWidget *>()) {
            // isVisible() is also false when a parent is hidden, so texts in a hidden part of the
            // row do not count.
            if (!widget->isVisible())
                continue;
            if (auto *label = qobject_cast<QLabel *>(widget))
                texts << label->text();
            else if (qstrcmp(widget->metaObject()->className(), "SmallStatusBadge") == 0)
                texts << widget->accessibleName();
        }
        return texts;
    }

    // The same dialog class serves for adding and for editing, so the pointer must be fetched
    // again each time the dialog is opened.
    QWidget *printerDialog() const { return shown("CompanyPrinterDialog"); }
    // The dialog going away is the tests' sign that an addition, a change or a deletion went
    // through; one that stays open for 5 seconds gives false.
    bool printerDialogClosed()
    {
        return waitFor([&] { return printerDialog() == nullptr; }, 5000);
    }

    // HTTP statuses of the answered settings POSTs, oldest first. The tests do not empty it
    // between saves, so a new answer shows as a growth in size.
    QList<int> saves;
};

// Covers three things in turn: edited values reach the sandbox, the time clock mode changes the
// top bar without a restart, and a new start reads the saved values back.
TEST_F(SettingsEndToEnd, ChangedSettingsAreSavedAndFoundAgain)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    QWidget *page = openBusinessSettings();
    ASSERT_NE(page, nullptr) << "page 27 did not open";
    // The sandbox's own name for the establishment, which shows that the form was filled from the
    // server before anything is typed.
    EXPECT_EQ(qobject_cast<QLineEdit *>(control(page, kName))->text(), QString::fromUtf16(u"Maison Lumière Bastille"));

    retype(page, kName, QStringLiteral("Lumiere Bastille"));
    retype(page, kMorningCheck, QStringLiteral("0815"));
    // Only the digits 0815 were typed; the field puts in the colon itself.
    EXPECT_EQ(qobject_cast<QLineEdit *>(control(page, kMorningCheck))->text(), QStringLiteral("08:15"));
    saveCard(page, QStringLiteral("Informations"));
    EXPECT_EQ(sandbox.restaurant().establishment(1)->name, QStringLiteral("Lumiere Bastille"));
    // The information answer filled the whole form: the time typed in the other card went.
    retype(page, kMorningCheck, QStringLiteral("0815"));
    saveCard(page, QString::fromUtf16(u"Hygiène & HACCP"));
    // These cards are saved untouched: each must still send a request that the sandbox accepts
    // with 200.
    for (const char16_t *title : {u"Impression", u"Caisse & Service", u"Frais de livraison", u"Ticket Z WhatsApp"})
        saveCard(page, QString::fromUtf16(title));
    saveScreenshot(view.get(), QStringLiteral("settings-e2e-page"));

    // The classic time clock: the top bar's QR badge goes once the shell has refreshed.
    const QString badge = QStringLiteral("QR de pointage");
    ASSERT_TRUE(waitFor([&] { return control(shown("HomeShell"), badge) != nullptr; }, 5000)) << "Bastille clocks by QR code";
    // The saves before this refill the form, so the mode field is waited for rather than taken for
    // granted.
    ASSERT_TRUE(waitFor([&] { return control(page, QStringLiteral("Mode de pointage")) != nullptr; }, 5000));
    chooseMode(page, QStringLiteral("Pointage classique"));
    saveCard(page, QStringLiteral("Caisse & Service"));
    EXPECT_TRUE(waitFor([&] { return control(shown("HomeShell"), badge) == nullptr; }, 5000)) << "the badge stayed";
    // Going back to the QR code also leaves the mode as the test found it, and shows that the
    // badge follows the setting in both directions.
    chooseMode(page, QStringLiteral("Pointage sécurisé par QR code"));
    saveCard(page, QStringLiteral("Caisse & Service"));
    EXPECT_TRUE(waitFor([&] { return control(shown("HomeShell"), badge) != nullptr; }, 5000)) << "the badge did not return";

    // Reopened: the stored session resumes and page 27 reads what was saved.
    ASSERT_TRUE(startApp());
    expectResumedWithoutTheLoginPage();
    page = openBusinessSettings();
    ASSERT_NE(page, nullptr) << "page 27 did not open again";
    // The field is looked up at each poll. A field not yet there casts to null and counts as "not
    // yet" instead of crashing.
    EXPECT_TRUE(waitFor([&] {
        auto *name = qobject_cast<QLineEdit *>(control(page, kName));
        return name && name->text() == QStringLiteral("Lumiere Bastille");
    }, 5000));
    // Needs no wait of its own: the saved name is already showing, so the form has been filled.
    EXPECT_EQ(qobject_cast<QLineEdit *>(control(page, kMorningCheck))->text(), QStringLiteral("08:15"));
}

// Takes one printer through its whole life in the same dialog. Each step waits for the dialog to
// close before it reads the rows, and the rows are fetched again after each change.
TEST_F(SettingsEndToEnd, APrinterIsAddedRenamedAndDeleted)
{
    QList<QByteArray> ticketRequests;
    QObject::connect(&sandbox, &sandbox::SandboxServer::requestAnswered, &sandbox,
                     [&](const QByteArray &method, const QString &path, int status) {
                         // Any read of the settings path lands here, not just a test print, so the
                         // test compares the count before and after its click.
                         if (method == "GET" && path.endsWith(QLatin1String("/settings.php")))
                             ticketRequests.append(QByteArray::number(status));
                     });
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    QWidget *page = openBusinessSettings();
    ASSERT_NE(page, nullptr) << "page 27 did not open";
    QWidget *printers = card(page, QStringLiteral("Impression"));
    ASSERT_NE(printers, nullptr);
    EXPECT_TRUE(printerRows(page).isEmpty());

    // "Ajouter" takes taps once the directory is read.
    QWidget *add = nullptr;
    ASSERT_TRUE(waitFor([&] { return (add = control(printers, QStringLiteral("Ajouter"))) != nullptr; }, 5000));
    click(add);
    ASSERT_TRUE(waitFor([&] { return printerDialog() != nullptr; }));
    QWidget *dialog = printerDialog();
    retype(dialog, QString::fromUtf16(u"Nom de l’imprimante"), QStringLiteral("Caisse salle"));
    click(control(dialog, QStringLiteral("Impression via adresse IP")));
    retype(dialog, QStringLiteral("Adresse IP"), QStringLiteral("192.168.1.50"));
    click(control(dialog, QStringLiteral("Ticket de caisse")));
    click(control(dialog, QString::fromUtf16(u"Ticket de préparation")));

    // A test print with a port that is no number: the ticket comes from the server, nothing is
    // sent to the printer.
    retype(dialog, QStringLiteral("Port"), QStringLiteral("abc"));
    const qsizetype asked = ticketRequests.size();
    click(control(dialog, QStringLiteral("Impression de test")));
    EXPECT_TRUE(waitFor([&] { return labelShown(dialog, QString::fromUtf16(u"Port d’impression invalide.")); }, 5000));
    // The port message alone would also appear if the port were checked first. The grown count
    // shows that the ticket was fetched as well, although "abc" can never be printed to.
    ASSERT_GT(ticketRequests.size(), asked);
    EXPECT_EQ(ticketRequests.last(), "200");
    // A valid port goes back in before the dialog is submitted.
    retype(dialog, QStringLiteral("Port"), QStringLiteral("9100"));
    saveScreenshot(view.get(), QStringLiteral("settings-printers-e2e-dialog"));
    QWidget *submit = nullptr;
    // Searched inside the dialog, because the card behind it has a button with the same caption.
    ASSERT_TRUE(waitFor([&] { return (submit = control(dialog, QStringLiteral("Ajouter"))) != nullptr; }));
    click(submit);
    ASSERT_TRUE(printerDialogClosed()) << "the new printer was not saved";

    // Its row, with the badges of its two documents.
    ASSERT_TRUE(waitFor([&] { return printerRows(page).size() == 1; }, 5000));
    QStringList texts = textsOf(printerRows(page).first());
    EXPECT_TRUE(texts.contains(QStringLiteral("Caisse salle"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Impression via adresse IP")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ticket de caisse")));
    EXPECT_TRUE(texts.contains(QString::fromUtf16(u"Ticket de préparation")));
    EXPECT_TRUE(waitFor([&] { return labelShown(view.get(), QString::fromUtf16(u"Imprimante ajoutée.")); }));

    // Renamed.
    const QString edit = QString::fromUtf16(u"Modifier l’imprimante");
    // value(0) gives null for an empty list, where first() would need a row; the poll may run
    // while the rows are being rebuilt.
    ASSERT_TRUE(waitFor([&] { return control(printerRows(page).value(0), edit) != nullptr; }));
    click(control(printerRows(page).first(), edit));
    ASSERT_TRUE(waitFor([&] { return printerDialog() != nullptr; }));
    dialog = printerDialog();
    retype(dialog, QString::fromUtf16(u"Nom de l’imprimante"), QStringLiteral("Caisse bar"));
    click(control(dialog, QStringLiteral("Modifier")));
    ASSERT_TRUE(printerDialogClosed()) << "the change was not saved";
    ASSERT_TRUE(waitFor([&] {
        const QList<QWidget *> rows = printerRows(page);
        // The size check matters as much as the name: a change saved as a second printer would
        // give two rows.
        return rows.size() == 1 && textsOf(rows.first()).contains(QStringLiteral("Caisse bar"));
    }, 5000));
    saveScreenshot(view.get(), QStringLiteral("settings-printers-e2e-card"));

    // Deleted after the question.
    ASSERT_TRUE(waitFor([&] { return control(printerRows(page).value(0), edit) != nullptr; }));
    click(control(printerRows(page).first(), edit));
    ASSERT_TRUE(waitFor([&] { return printerDialog() != nullptr; }));
    click(control(printerDialog(), QStringLiteral("Supprimer")));
    QWidget *question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = shown("P4VConfirmDialog")) != nullptr; }));
    EXPECT_NE(findWidgetByText<QLabel>(question, QStringLiteral("Supprimer cette imprimante ?")), nullptr);
    QWidget *yes = nullptr;
    // Both the printer dialog and the question have a "Supprimer" button, so the search starts
    // from the question; otherwise the first dialog's button could be clicked again.
    ASSERT_TRUE(waitFor([&] { return (yes = control(shown("P4VConfirmDialog"), QStringLiteral("Supprimer"))) != nullptr; }));
    click(yes);
    ASSERT_TRUE(printerDialogClosed()) << "the printer was not deleted";
    EXPECT_TRUE(waitFor([&] { return printerRows(page).isEmpty(); }, 5000));
    EXPECT_TRUE(waitFor([&] { return labelShown(view.get(), QString::fromUtf16(u"Imprimante supprimée.")); }));
}

} // namespace
} // namespace p4v::test
