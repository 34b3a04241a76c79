// The users page against the fake server: pages of 20 after loads, deletions (asked first) and
// additions, the dialog's values and the map it sends, the administrator's fields, the picture,
// refusals and failures.
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "core/pagination.h"
#include "users_test_support.h"

namespace p4v::test {
namespace {

// Helpers that drive the page with clicks, as a person would. They wait on visible results or on
// what the server received, because loads, saves and dialogs finish later than the click that
// starts them.
class UsersTabTest : public UsersTest {
protected:
    // Finds the first button of the given type under `root` with this accessible name. Hidden ones
    // are passed over, since a click on them would prove nothing; null means there is none.
    template <typename Button> static Button *labelled(QWidget *root, const QString &name)
    {
        for (Button *button : root->findChildren<Button *>())
            if (button->accessibleName() == name && button->isVisible())
                return button;
        return nullptr;
    }

    // Taps a row's action as a person does: scrolled into view first.
    void tapRow(SettingsUsersTab &tab, QWidget *row, const QString &action)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // check the outcome themselves, for example that a dialog did open.
        ASSERT_NE(row, nullptr);
        SettingsIconButton *button = labelled<SettingsIconButton>(row, action);
        ASSERT_NE(button, nullptr) << action.toStdString();
        tab.scrollArea()->ensureWidgetVisible(button);
        // Lets the scroll and its layout take effect, so that the click lands where the button now
        // is.
        QTest::qWait(20);
        click(button);
    }

    // Confirms the deletion of the row's user with "Supprimer" (or declines with "Annuler").
    void deleteRow(SettingsUsersTab &tab, QWidget *row, bool confirm)
    {
        tapRow(tab, row, QStringLiteral("Supprimer"));
        P4VDialogRoute *route = nullptr;
        // The route must have finished opening, not merely exist, before its buttons are clicked.
        ASSERT_TRUE(waitFor([&] { return (route = topRoute(&tab)) && route->isOpened(); }));
        EXPECT_EQ(route->content()->objectName(), QStringLiteral("settingsUserDeleteDialog"));
        const QString answer = confirm ? QStringLiteral("Supprimer") : QStringLiteral("Annuler");
        QAbstractButton *button = labelled<QAbstractButton>(route->content(), answer);
        // When no button carries the answer as its accessible name, the solid buttons are searched
        // by the label in their options instead.
        if (!button) {
            for (SolidSiteBtn *solid : route->content()->findChildren<SolidSiteBtn *>())
                if (solid->options().label == answer)
                    button = solid;
        }
        ASSERT_NE(button, nullptr) << answer.toStdString();
        click(button);
        // Waits until the question is gone, so that the caller's next click reaches the list and
        // not the dialog.
        ASSERT_TRUE(noDialog(&tab));
    }

    // Chooses an option of a dialog's choice field through its picker; false when none opens.
    bool chooseOption(SettingsModalSelect *select, const QString &label)
    {
        // The field may itself sit in a dialog, so the route on top beforehand is remembered: only
        // a different one counts as the picker.
        const P4VDialogRoute *before = topRoute(select);
        click(select->box());
        P4VDialogRoute *picker = nullptr;
        // The wait is short because "no picker opens" is an expected result for a locked field,
        // and each such field costs the whole wait.
        if (!waitFor([&] { return (picker = topRoute(select)) != before && picker && picker->isOpened(); }, 400))
            return false;
        for (QWidget *row : picker->content()->findChildren<QWidget *>()) {
            // Strong focus tells the row that can be chosen from other widgets that might carry
            // the same name.
            if (row->accessibleName() == label && row->focusPolicy() == Qt::StrongFocus) {
                click(row);
                // Success means that the field shows the choice, not merely that the row was
                // clicked.
                return waitFor([&] { return select->shownText() == label; });
            }
        }
        return false;
    }

    // `before` is the number of saves the server had already received. Returning means that one
    // more arrived, not that the dialog closed or the list was loaded again; callers wait for
    // those separately.
    void saveAndWait(SettingsUserDialog *dialog, qsizetype before)
    {
        click(dialog->saveButton());
        ASSERT_TRUE(waitFor([&] { return staff.saved.size() > before; }));
    }
};

TEST_F(UsersTabTest, PagesOfTwentyFollowDeletionsAndAdditions)
{
    // 41 users make two full pages and a third with a single row, which is what the deletion
    // further down needs.
    addUsers(41);
    // The window is low enough for twenty rows to overflow, since the scrolling check needs a bar
    // that can move.
    auto tab = usersTab(QSize(1200, 520));
    ASSERT_EQ(tab->pageCount(), 3);
    ASSERT_NE(tab->pagination(), nullptr);
    for (const auto &[page, rows] : {std::pair{1, 20}, {2, 20}, {3, 1}}) {
        tab->selectPage(page);
        EXPECT_EQ(tab->rows().size(), rows) << page;
    }
    EXPECT_EQ(tab->rows().first()->accessibleName(), QStringLiteral("Employé 41"));

    // Choosing a page scrolls the list back into view.
    tab->selectPage(1);
    QScrollBar *bar = tab->scrollArea()->verticalScrollBar();
    // Until the rows are laid out the bar has no range, and moving it to its maximum would do
    // nothing.
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    const std::vector<QToolButton *> buttons = tab->pagination()->pageButtons();
    click(*std::find_if(buttons.begin(), buttons.end(), [](QToolButton *b) { return b->text() == u"2"; }));
    EXPECT_EQ(tab->page(), 2);
    // Being near the top is not enough on its own: in a list with very little to scroll, the end
    // could also lie within that distance. Hence the value must be below the maximum as well.
    EXPECT_TRUE(waitFor([&] { return bar->value() < bar->maximum() && bar->value() <= p4vScaledPx(10); }, 2000));

    // The user alone on page 3 goes: 40 users, page 2.
    tab->selectPage(3);
    deleteRow(*tab, tab->rows().first(), true);
    // The page count changes only after the list has been loaded again, so the checks below see
    // the new state.
    ASSERT_TRUE(waitFor([&] { return tab->pageCount() == 2; }));
    EXPECT_EQ(staff.deleted, QList<std::int64_t>{41});
    EXPECT_EQ(tab->page(), 2);
    EXPECT_EQ(tab->rows().size(), 20);
    EXPECT_EQ(noticeText(), QStringLiteral("Utilisateur supprimé."));
    // The callback is waited for rather than read at once, as it may come after the list has
    // changed.
    EXPECT_TRUE(waitFor([&] { return changedCalls == 1; }));

    // Saving a stored user keeps the page; a new user returns to page 1.
    tapRow(*tab, tab->rows().first(), QStringLiteral("Modifier"));
    SettingsUserDialog *dialog = openDialog(tab.get());
    ASSERT_NE(dialog, nullptr);
    // Nothing has been saved so far, hence 0; the new user's save below starts from 1.
    saveAndWait(dialog, 0);
    // The count includes the deletion: one call for it, a second for this save and a third for the
    // new user.
    ASSERT_TRUE(waitFor([&] { return changedCalls == 2; }));
    EXPECT_EQ(tab->page(), 2);
    EXPECT_EQ(noticeText(), QStringLiteral("Utilisateur enregistré."));
    ASSERT_TRUE(noDialog(tab.get()));

    click(tab->findChild<QAbstractButton *>(QStringLiteral("settingsUsersAdd")));
    dialog = openDialog(tab.get());
    ASSERT_NE(dialog, nullptr);
    retype(dialog->field(QString::fromUtf16(u"Prénom"))->lineEdit(), QStringLiteral("Nina"));
    saveAndWait(dialog, 1);
    ASSERT_TRUE(waitFor([&] { return changedCalls == 3; }));
    EXPECT_EQ(tab->page(), 1);
    // The new user brings the total back to 41, so the third page returns although the view goes
    // to the first.
    EXPECT_EQ(tab->pageCount(), 3);
    EXPECT_TRUE(noDialog(tab.get())) << "the dialog closes once saved";
}

TEST_F(UsersTabTest, ListForms)
{
    // None: only the sentence; exactly 20: no pagination.
    auto empty = usersTab();
    EXPECT_NE(empty->findChild<QLabel *>(QStringLiteral("settingsUsersEmpty")), nullptr);
    EXPECT_EQ(empty->findChild<QWidget *>(QStringLiteral("settingsUsersHeader")), nullptr);
    EXPECT_EQ(empty->pagination(), nullptr);
    // Each page loads the staff as it stands when it is created, so the staff is changed first and
    // a new page is then built for each case.
    addUsers(20);
    auto twenty = usersTab();
    EXPECT_EQ(twenty->rows().size(), 20);
    EXPECT_EQ(twenty->pagination(), nullptr);
    EXPECT_NE(twenty->findChild<QWidget *>(QStringLiteral("settingsUsersHeader")), nullptr);
    EXPECT_EQ(twenty->rows().first()->findChildren<SmallStatusBadge *>().size(), 2);
    // The header's titles stand over the rows' columns (names, phone, role and the two badges).
    const QList<QWidget *> titles = twenty->findChild<QWidget *>(QStringLiteral("settingsUsersHeader"))
                                        ->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Children are taken in the order they were added. A row has two more than the header: one
    // before the titled columns, which is why the loop compares title i with cell i + 1, and one
    // after them.
    const QList<QWidget *> cells = twenty->rows().first()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Both counts are settled before the loop indexes the two lists.
    ASSERT_EQ(titles.size(), 5);
    ASSERT_EQ(cells.size(), 7);
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(titles[i]->x(), cells[i + 1]->x()) << i;
        EXPECT_EQ(titles[i]->width(), cells[i + 1]->width()) << i;
    }
    EXPECT_NE(twenty->findChild<QAbstractButton *>(QStringLiteral("settingsUsersAdd")), nullptr);

    // A phone: no header, no phone, role or badges; the actions stay.
    auto phone = usersTab(QSize(420, 800));
    EXPECT_EQ(phone->findChild<QWidget *>(QStringLiteral("settingsUsersHeader")), nullptr);
    EXPECT_TRUE(phone->rows().first()->findChildren<SmallStatusBadge *>().isEmpty());
    // The narrow row drops its columns, so the deletion must still be reachable from it.
    EXPECT_NE(labelled<SettingsIconButton>(phone->rows().first(), QStringLiteral("Supprimer")), nullptr);

    // Without is_admin there is no "ajouter"; rows without rights have no actions.
    staff.admin = false;
    // Rights belong to the row and the add button to the administrator; both are taken away before
    // the page is loaded again.
    staff.users[0]["can_edit"] = false;
    staff.users[0]["can_delete"] = false;
    auto viewer = usersTab();
    EXPECT_EQ(viewer->findChild<QAbstractButton *>(QStringLiteral("settingsUsersAdd")), nullptr);
    EXPECT_TRUE(viewer->rows().first()->findChildren<SettingsIconButton *>().isEmpty());
}

TEST_F(UsersTabTest, AFailedLoadOffersARetry)
{
    // One prepared answer is queued, so the first load fails and the retry gets the normal list of
    // two users.
    staff.listAnswers.append(FakeResponse::json(R"({"ok":false,"message":"Service indisponible."})", 503));
    addUsers(2);
    auto tab = usersTab();
    auto *error = tab->findChild<QLabel *>(QStringLiteral("settingsUsersError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Service indisponible."));
    click(findWidgetByText<QAbstractButton>(tab.get(), QString::fromUtf16(u"Réessayer")));
    ASSERT_TRUE(waitFor([&] { return tab->rows().size() == 2; }));
    // The message is hidden, not destroyed, which is why the pointer found before the retry can
    // still be used.
    EXPECT_FALSE(error->isVisible());
}

TEST_F(UsersTabTest, TheDialogStartsFromTheStoredUserAndSendsItsMapInOrder)
{
    staff.users.push_back(staffMember(5));
    // The record is untidy on purpose: spaces around the first name, dots in the phone, a role
    // that is not offered, a flag sent as text, a colour in small letters and no
    // `delivery_active`.
    json::object stored = json::parse(R"({"id": 5, "prenom": " Inès ", "nom": "Garnier", "email": "ines@lumiere.test",
        "phone": "06.12.34.56.78", "role": "7", "pointage": "1", "lock_code": "112233", "delivery_color": "#a1b2c3",
        "image_url": "", "image": "avatars/ines.png"})").as_object();
    staff.details[5] = stored;
    auto tab = usersTab();
    tapRow(*tab, tab->rows().first(), QStringLiteral("Modifier"));
    SettingsUserDialog *dialog = openDialog(tab.get());
    ASSERT_NE(dialog, nullptr);
    // The tap reads the single user again by id, so the dialog shows the stored record and not the
    // shorter list row.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/settings.php")).last().query.queryItemValue(QStringLiteral("id")),
              QStringLiteral("5"));
    // Role "7" falls back to "3", and that fallback is also what the save sends further down.
    EXPECT_EQ(dialog->roleSelect()->shownText(), QString::fromUtf16(u"Employé"));
    EXPECT_EQ(dialog->pointageSelect()->shownText(), QStringLiteral("Actif"));
    // A stored user without `delivery_active` is not a driver, as the list reads it.
    EXPECT_EQ(dialog->deliverySelect()->shownText(), QStringLiteral("Inactif"));
    EXPECT_EQ(dialog->field(QString::fromUtf16(u"Prénom"))->text(), QString::fromUtf16(u"Inès"));
    EXPECT_EQ(dialog->field(QString::fromUtf16(u"Téléphone"))->text(), QStringLiteral("06 12 34 56 78"));
    // The password starts empty; it is not filled in from the stored user.
    EXPECT_TRUE(dialog->field(QStringLiteral("Mot de passe"))->text().isEmpty());
    EXPECT_EQ(dialog->field(QStringLiteral("Mot de passe"))->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->field(QStringLiteral("Code verrouillage"))->lineEdit()->echoMode(), QLineEdit::Password);
    // A colour outside the fifteen is the sixteenth swatch, marked and named after itself.
    ASSERT_EQ(dialog->palette()->options().size(), 16u);
    EXPECT_EQ(dialog->palette()->options().back().label, QStringLiteral("#A1B2C3"));
    EXPECT_EQ(dialog->palette()->selectedKey(), QStringLiteral("#A1B2C3"));
    EXPECT_EQ(dialog->saveButton()->options().label, QStringLiteral("Enregistrer"));

    click(dialog->saveButton());
    ASSERT_TRUE(waitFor([&] { return staff.saved.size() == 1; }));
    const json::object sent = staff.saved.first();
    // The comparison covers the order as well as the names. The empty password is sent as a key
    // too, while `image_base64` is absent because no picture was chosen.
    EXPECT_EQ(keysOf(sent), (QStringList{"id", "prenom", "nom", "email", "phone", "password", "role", "pointage",
                                         "delivery_active", "delivery_color", "lock_code", "image"}));
    // The id travels as a number, whereas the choices below travel as text.
    EXPECT_EQ(sent.at("id"), json::value(5));
    // The spaces shown in the field are taken out again: "06 12 34 56 78" is sent as "0612345678".
    EXPECT_EQ(textAt(sent, "phone"), QStringLiteral("0612345678"));
    EXPECT_EQ(textAt(sent, "role"), QStringLiteral("3"));
    EXPECT_EQ(textAt(sent, "pointage"), QStringLiteral("1"));
    EXPECT_EQ(textAt(sent, "delivery_active"), QStringLiteral("0"));
    EXPECT_EQ(textAt(sent, "delivery_color"), QStringLiteral("#A1B2C3"));
    EXPECT_EQ(textAt(sent, "lock_code"), QStringLiteral("112233"));
    // The stored path goes back unchanged, so a save without a new picture keeps the old one; the
    // empty `image_url` does not replace it.
    EXPECT_EQ(textAt(sent, "image"), QStringLiteral("avatars/ines.png"));
}

TEST_F(UsersTabTest, ANewUserStartsAsAnEmployeeWhoDelivers)
{
    auto tab = usersTab();
    click(tab->findChild<QAbstractButton *>(QStringLiteral("settingsUsersAdd")));
    SettingsUserDialog *dialog = openDialog(tab.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->roleSelect()->shownText(), QString::fromUtf16(u"Employé"));
    EXPECT_EQ(dialog->pointageSelect()->shownText(), QStringLiteral("Inactif"));
    EXPECT_EQ(dialog->deliverySelect()->shownText(), QStringLiteral("Actif"));
    EXPECT_EQ(dialog->palette()->options().size(), 15u);
    EXPECT_EQ(dialog->palette()->selectedKey(), QStringLiteral("#9AA5B5"));
    EXPECT_EQ(dialog->saveButton()->options().label, QStringLiteral("Ajouter"));

    // The administrator's choices, the lock code's filter and the palette.
    ASSERT_TRUE(chooseOption(dialog->roleSelect(), QStringLiteral("Manager")));
    // Letters are dropped and the rest is cut at six digits: "12ab3456789" leaves 123456789, of
    // which 123456 stays.
    retype(dialog->field(QStringLiteral("Code verrouillage"))->lineEdit(), QStringLiteral("12ab3456789"));
    EXPECT_EQ(dialog->field(QStringLiteral("Code verrouillage"))->text(), QStringLiteral("123456"));
    // Unlike the stored numbers in other tests, this one is typed, so it shows that grouping also
    // happens during entry.
    retype(dialog->field(QString::fromUtf16(u"Téléphone"))->lineEdit(), QStringLiteral("0711223344"));
    EXPECT_EQ(dialog->field(QString::fromUtf16(u"Téléphone"))->text(), QStringLiteral("07 11 22 33 44"));
    retype(dialog->field(QStringLiteral("Mot de passe"))->lineEdit(), QStringLiteral("s3cret-pass"));
    click(dialog->palette()->swatches().at(7)); // "Vert"
    // The colour is waited for before saving, otherwise the save could still carry the default
    // grey.
    ASSERT_TRUE(waitFor([&] { return dialog->color() == QStringLiteral("#22C55E"); }));

    click(dialog->saveButton());
    ASSERT_TRUE(waitFor([&] { return staff.saved.size() == 1; }));
    const json::object sent = staff.saved.first();
    // An id of 0 is how the map says that the user is new.
    EXPECT_EQ(sent.at("id"), json::value(0));
    EXPECT_EQ(textAt(sent, "role"), QStringLiteral("2"));
    EXPECT_EQ(textAt(sent, "delivery_active"), QStringLiteral("1"));
    EXPECT_EQ(textAt(sent, "lock_code"), QStringLiteral("123456"));
    EXPECT_EQ(textAt(sent, "phone"), QStringLiteral("0711223344"));
    EXPECT_EQ(textAt(sent, "password"), QStringLiteral("s3cret-pass"));
    EXPECT_EQ(textAt(sent, "delivery_color"), QStringLiteral("#22C55E"));
    EXPECT_FALSE(sent.contains("image_base64")) << "no picture, no image_base64";
}

TEST_F(UsersTabTest, AnInternationalPhoneGoesBackAsStoredUntilEdited)
{
    staff.users.push_back(staffMember(3));
    staff.details[3] = json::parse(R"({"id": 3, "prenom": "Thomas", "phone": "+33 6 12 34 56 78", "delivery_active": 1})").as_object();
    auto tab = usersTab();
    // The first round saves without touching the phone, the second edits it. The field must show
    // the same number at the start of both, so the untouched save must not have changed its form.
    for (const bool edit : {false, true}) {
        tapRow(*tab, tab->rows().first(), QStringLiteral("Modifier"));
        SettingsUserDialog *dialog = openDialog(tab.get());
        ASSERT_NE(dialog, nullptr);
        QLineEdit *phone = dialog->field(QString::fromUtf16(u"Téléphone"))->lineEdit();
        EXPECT_EQ(phone->text(), QStringLiteral("+33 6 12 34 56 78"));
        EXPECT_EQ(dialog->deliverySelect()->shownText(), QStringLiteral("Actif"));
        if (edit) {
            phone->setFocus();
            phone->end(false);
            // One key is enough to turn the stored form into a local one. The digits become
            // 336123456789, are cut at ten to 3361234567 and grouped in pairs, so the typed 9
            // itself falls away.
            QTest::keyClicks(phone, QStringLiteral("9"));
            EXPECT_EQ(phone->text(), QStringLiteral("33 61 23 45 67"));
        }
        // Counted anew in each round, because the first round's save is already in the list during
        // the second.
        const qsizetype before = staff.saved.size();
        saveAndWait(dialog, before);
        EXPECT_EQ(textAt(staff.saved.last(), "phone"), edit ? QStringLiteral("3361234567") : QStringLiteral("+33 6 12 34 56 78"));
        // The dialog has to be gone before the next round taps the row underneath it.
        ASSERT_TRUE(noDialog(tab.get()));
    }
}

TEST_F(UsersTabTest, WithoutAdministratorTheSelectsAndPaletteStayStill)
{
    staff.admin = false;
    staff.users.push_back(staffMember(8));
    // The stored colour differs from the first swatch, so a click that wrongly took effect would
    // show.
    staff.details[8] = json::parse(R"({"id": 8, "prenom": "Lucas", "role": "3", "delivery_color": "#EF4444"})").as_object();
    auto tab = usersTab();
    tapRow(*tab, tab->rows().first(), QStringLiteral("Modifier"));
    SettingsUserDialog *dialog = openDialog(tab.get());
    ASSERT_NE(dialog, nullptr);
    // `chooseOption` also returns false when a picker opens without this label, so the check after
    // the loop is what proves that none opened: the dialog must still be on top.
    for (SettingsModalSelect *select : {dialog->roleSelect(), dialog->pointageSelect(), dialog->deliverySelect()})
        EXPECT_FALSE(chooseOption(select, QStringLiteral("Admin"))) << select->label()->text().toStdString();
    EXPECT_EQ(topRoute(tab.get())->content(), dialog) << "no picker opened";
    EXPECT_FALSE(dialog->palette()->isInteractive());
    click(dialog->palette()->swatches().first());
    EXPECT_EQ(dialog->color(), QStringLiteral("#EF4444"));
    // The text fields stay editable for everyone.
    retype(dialog->field(QStringLiteral("Nom"))->lineEdit(), QStringLiteral("Bernard"));
    EXPECT_EQ(dialog->field(QStringLiteral("Nom"))->text(), QStringLiteral("Bernard"));
}

TEST_F(UsersTabTest, OneSaveAtATimeAndCancelSendsNothing)
{
    staff.users.push_back(staffMember(2));
    auto tab = usersTab();
    tapRow(*tab, tab->rows().first(), QStringLiteral("Modifier"));
    SettingsUserDialog *dialog = openDialog(tab.get());
    ASSERT_NE(dialog, nullptr);
    click(dialog->cancelButton());
    ASSERT_TRUE(noDialog(tab.get()));
    EXPECT_TRUE(staff.saved.isEmpty());

    // The server keeps the answer back, which holds the dialog in its saving state while further
    // attempts are made.
    staff.holdSaves = true;
    tapRow(*tab, tab->rows().first(), QStringLiteral("Modifier"));
    dialog = openDialog(tab.get());
    ASSERT_NE(dialog, nullptr);
    click(dialog->saveButton());
    click(dialog->saveButton());
    // A direct call goes past the button, so the guard against a second save has to be in the
    // dialog itself and not just in a disabled button.
    dialog->save();
    ASSERT_TRUE(waitFor([&] { return staff.heldSaves.size() == 1; }));
    // Gives a wrongly sent second request time to arrive; without the pause the count could be
    // right merely because it was read early.
    QTest::qWait(50);
    EXPECT_EQ(staff.saved.size(), 1);
    EXPECT_EQ(dialog->saveButton()->options().label, QStringLiteral("Enregistrement..."));
    // The waiting answer is let through, and the single save then closes the dialog as usual.
    staff.releaseSaves();
    EXPECT_TRUE(noDialog(tab.get()));
}

TEST_F(UsersTabTest, RefusalsAndFailuresLeaveTheDialogAsTyped)
{
    staff.users.push_back(staffMember(2));
    auto tab = usersTab();
    // A user that cannot be read opens nothing.
    staff.getAnswers.append(FakeResponse::json(R"({"ok":false,"message":"Utilisateur introuvable."})", 404));
    tapRow(*tab, tab->rows().first(), QStringLiteral("Modifier"));
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Utilisateur introuvable."); }));
    // The notice has appeared by now, so an empty stack of dialogs means that none is coming.
    EXPECT_EQ(topRoute(tab.get()), nullptr);

    // The queued failure has been used up, so the same tap now reads the user and opens the
    // dialog.
    tapRow(*tab, tab->rows().first(), QStringLiteral("Modifier"));
    SettingsUserDialog *dialog = openDialog(tab.get());
    ASSERT_NE(dialog, nullptr);
    retype(dialog->field(QStringLiteral("Email"))->lineEdit(), QStringLiteral("pris@lumiere.test"));
    staff.saveAnswers.append(FakeResponse::json(R"({"ok":false,"message":"Cette adresse e-mail est déjà utilisée."})", 422));
    // Counts every request to this address, not only reads. The save itself adds one, so reads + 1
    // afterwards leaves no room for a reload.
    const int reads = int(server.requestsTo(QStringLiteral("/settings.php")).size());
    click(dialog->saveButton());
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Cette adresse e-mail est déjà utilisée."); }));
    // The refusal must end the saving state, otherwise the guard against a second save would block
    // another try.
    EXPECT_FALSE(dialog->saving());
    EXPECT_EQ(dialog->saveButton()->options().label, QStringLiteral("Enregistrer"));
    EXPECT_EQ(dialog->field(QStringLiteral("Email"))->text(), QStringLiteral("pris@lumiere.test"));
    EXPECT_EQ(topRoute(tab.get())->content(), dialog);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/settings.php")).size(), reads + 1) << "no reload after a refusal";
    // The callback reports changes, and a refused save changed nothing.
    EXPECT_EQ(changedCalls, 0);
    click(dialog->cancelButton());
    ASSERT_TRUE(noDialog(tab.get()));

    // A refused deletion leaves the list; a declined one sends nothing.
    deleteRow(*tab, tab->rows().first(), false);
    // A deletion sent despite the refusal to confirm would arrive during this pause.
    QTest::qWait(50);
    EXPECT_TRUE(staff.deleted.isEmpty());
    staff.deleteAnswers.append(FakeResponse::json(R"({"ok":false,"message":"Suppression refusée."})", 403));
    // The question closes once confirmed, whatever the server says; the refusal is reported as a
    // notice and the row stays.
    deleteRow(*tab, tab->rows().first(), true);
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Suppression refusée."); }));
    EXPECT_EQ(tab->rows().size(), 1);
    EXPECT_EQ(changedCalls, 0);

    // A failure that is no server refusal still ends the save.
    SettingsUserDialog alone(json::object(), true, [](json::object) -> QCoro::Task<> {
        // The `co_return` after the throw makes this lambda a coroutine, so the exception travels
        // inside the returned task and surfaces where `save()` awaits it, not when the callback is
        // called.
        throw std::runtime_error("disk full");
        co_return;
    }, nullptr);
    alone.resize(620, 680);
    alone.show();
    runTask(alone.save());
    EXPECT_FALSE(alone.saving());
    // The notice is a general sentence; the exception's own text, "disk full", is not shown.
    EXPECT_EQ(noticeText(), QStringLiteral("Enregistrement impossible."));
}

TEST_F(UsersTabTest, APictureIsSentByWhatItsBytesAre)
{
    staff.users.push_back(staffMember(4));
    staff.details[4] = json::parse(R"({"id": 4, "prenom": "Léa", "image": "avatars/lea.jpg"})").as_object();
    QTemporaryDir dir;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("portrait.jpg")); // PNG bytes under a JPEG name
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(image));
    // Closing writes the buffered bytes out, so the dialog later reads a complete file.
    file.close();
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // The opposite case: a picture's name on plain text, which must be turned down for its
    // content.
    notes.write("pas une image");
    notes.close();

    auto tab = usersTab();
    tapRow(*tab, tab->rows().first(), QStringLiteral("Modifier"));
    SettingsUserDialog *dialog = openDialog(tab.get());
    ASSERT_NE(dialog, nullptr);
    // This sets what the fake file picker returns next; no value stands for a person cancelling.
    files.answer = std::nullopt;
    runTask(dialog->pickImage());
    EXPECT_FALSE(dialog->hasPickedImage()) << "a cancelled pick changes nothing";
    files.answer = text;
    // `runTask` waits for the whole pick, so the missing picture and the notice can be checked
    // right away.
    runTask(dialog->pickImage());
    EXPECT_FALSE(dialog->hasPickedImage());
    EXPECT_EQ(noticeText(), QStringLiteral("Impossible de charger l'image."));
    files.answer = png;
    // This pick goes through the tile instead of calling `pickImage()` directly, so the click's
    // own path is covered as well.
    click(dialog->photoTile());
    ASSERT_TRUE(waitFor([&] { return dialog->hasPickedImage(); }));
    saveAndWait(dialog, 0);
    const json::object sent = staff.saved.first();
    // The old path is still sent beside the new bytes, so the map keeps both and the picture does
    // not replace the `image` field.
    EXPECT_EQ(textAt(sent, "image"), QStringLiteral("avatars/lea.jpg"));
    // The type comes from the content: the file is named portrait.jpg, yet the data is announced
    // as image/png.
    EXPECT_TRUE(textAt(sent, "image_base64").startsWith(QLatin1String("data:image/png;base64,iVBORw0KGgo")));
}

} // namespace
} // namespace p4v::test
