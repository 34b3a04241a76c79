// The support road end to end against the sandbox: a ticket is created from the tickets page,
// opened, answered and closed, then the list is back; an HTML help answer is opened.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "e2e/e2e_fixture.h"

namespace p4v::test {
namespace {

// Walks through a support ticket's life on screen, from creation to closing, then opens a help
// answer, all in one run of the program. The helpers find rows and badges by object name and
// accessible name, so they read what the page presents rather than its internal data. Each action
// is followed by a wait for its visible effect, and the next step relies on that effect: the new
// row is what gets clicked, and the list must be back before the help centre is opened.
class SupportEndToEnd : public EndToEndTest {
protected:
    // Searches the whole view, as a picker need not be a child of the page that opened it. Null
    // while none is visible, which lets callers poll.
    QWidget *openPicker() const
    {
        for (QWidget *picker : view->findChildren<QWidget *>(QStringLiteral("p4vSelectPicker")))
            if (picker->isVisible())
                return picker;
        return nullptr;
    }

    // Waits for the field first, so it can be called as soon as a page shows. It adds to the text
    // already in the field and does not clear it.
    void typeInto(QWidget *page, const QString &label, const QString &text)
    {
        QWidget *field = nullptr;
        ASSERT_TRUE(waitFor([&] { return (field = control(page, label)) != nullptr; })) << label.toStdString();
        field->setFocus();
        // Key by key; characters beyond ASCII come as key events carrying their text.
        for (const QChar c : text) {
            // keyClicks handles plain ASCII only. In "Redémarrée" the é is U+00E9, 233 and so
            // above 127, and goes out as an event with no known key that carries the character as
            // its text.
            if (c.unicode() < 0x80)
                QTest::keyClicks(field, QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // A status or priority badge showing that text.
    bool badgeShown(QWidget *root, const QString &text) const
    {
        for (QWidget *badge : root->findChildren<QWidget *>(QStringLiteral("assistanceBadge")))
            if (badge->isVisible() && badge->accessibleName() == text)
                return true;
        return false;
    }

    // The first visible row with that subject wins, so a test needs a subject that no other ticket
    // has.
    QWidget *ticketRow(QWidget *page, const QString &subject) const
    {
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("supportTicketRow")))
            if (row->isVisible() && row->accessibleName() == subject)
                return row;
        return nullptr;
    }
};

TEST_F(SupportEndToEnd, ATicketIsCreatedAnsweredClosedAndAHelpAnswerOpens)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    QWidget *shell = shown("HomeShell");
    openMenuEntry(shell, QStringLiteral("Assistance"), QStringLiteral("Tickets"));
    ASSERT_TRUE(waitForShown("TicketsTab"));
    QWidget *tab = shown("TicketsTab");
    // Waiting for a ticket that the sandbox already holds makes sure that the list has loaded
    // before a new one is added.
    ASSERT_TRUE(waitFor([&] { return ticketRow(tab, QStringLiteral("Synchronisation Uber Eats interrompue")) != nullptr; }))
        << "the sandbox's tickets are not listed";

    const QString subject = QStringLiteral("Imprimante cuisine muette");
    typeInto(tab, QStringLiteral("Objet"), subject);
    typeInto(tab, QStringLiteral("Message"), QStringLiteral("Plus aucun ticket ne sort depuis midi."));
    click(control(tab, QStringLiteral("Créer")));
    QWidget *row = nullptr;
    // The row appearing is the proof that the ticket was created, and its pointer is the one
    // clicked next.
    ASSERT_TRUE(waitFor([&] { return (row = ticketRow(tab, subject)) != nullptr; })) << "the new ticket is not listed";
    saveScreenshot(view.get(), QStringLiteral("support-e2e-tickets"));

    click(row);
    ASSERT_TRUE(waitForShown("SupportTicketDetailPage"));
    QWidget *detail = shown("SupportTicketDetailPage");
    ASSERT_TRUE(waitFor([&] { return labelShown(detail, QStringLiteral("Plus aucun ticket ne sort depuis midi.")); }));
    // Searched from the shell, because the top bar lies outside the detail page.
    EXPECT_TRUE(labelShown(shell, QStringLiteral("SUP-1003"))) << "no ticket code in the top bar";

    typeInto(detail, QStringLiteral("Votre réponse"), QStringLiteral("Redémarrée, toujours rien."));
    click(control(detail, QStringLiteral("Envoyer")));
    ASSERT_TRUE(waitFor([&] { return labelShown(detail, QStringLiteral("Redémarrée, toujours rien.")); }))
        << "the reply is not in the thread";
    // The reply also moves the ticket's status, which is checked before the status is changed by
    // hand.
    ASSERT_TRUE(waitFor([&] { return badgeShown(detail, QStringLiteral("En attente support")); }));

    click(control(detail, QStringLiteral("Changer le statut")));
    QWidget *closed = nullptr;
    ASSERT_TRUE(waitFor([&] {
        QWidget *picker = openPicker();
        // Set again at each poll, and back to null while no picker is open, so a pointer from an
        // earlier look is not kept.
        closed = picker ? control(picker, QStringLiteral("Fermé")) : nullptr;
        return closed != nullptr;
    }));
    click(closed);
    // The captions differ on purpose in this check: the option chosen reads "Fermé", the badge
    // that follows reads "Résolu".
    ASSERT_TRUE(waitFor([&] { return badgeShown(detail, QStringLiteral("Résolu")); })) << "the ticket was not closed";
    saveScreenshot(view.get(), QStringLiteral("support-e2e-conversation"));

    click(control(shell, QStringLiteral("Retour")));
    ASSERT_TRUE(waitFor([&] {
        QWidget *list = shown("TicketsTab");
        // All three are needed: the list is shown, the detail page is gone, and the ticket created
        // above is still listed.
        return list && !shown("SupportTicketDetailPage") && ticketRow(list, subject);
    })) << "the list did not come back";

    openMenuEntry(shell, QStringLiteral("Assistance"), QStringLiteral("Centre d'aide"));
    ASSERT_TRUE(waitForShown("HelpCenterTab"));
    QWidget *help = shown("HelpCenterTab");
    QWidget *question = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *header : help->findChildren<QWidget *>(QStringLiteral("helpItemHeader")))
            if (header->isVisible() && header->accessibleName() == QStringLiteral("Comment créer une commande au comptoir ?"))
                return (question = header) != nullptr;
        return false;
    })) << "no help question";
    click(question);
    // The HTML view exists only once the answer is unfolded, so finding it shows that the click
    // worked.
    ASSERT_TRUE(waitFor([&] { return named(help, QStringLiteral("helpHtmlView")) != nullptr; }));
    // The answer's picture comes from the sandbox.
    EXPECT_TRUE(waitFor([&] { return named(help, QStringLiteral("helpAnswerImage")) != nullptr; }));
    saveScreenshot(view.get(), QStringLiteral("support-e2e-help"));
}

} // namespace
} // namespace p4v::test
