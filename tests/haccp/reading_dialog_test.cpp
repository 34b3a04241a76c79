// "Relevé de température" opened from a real shell against a fake server: the due rows, the slot
// key, the typing rule and sign button, the checks, the exact save body, a save that fails, one
// that answers after the dialog was closed, and the guard against a second opening.
#include "haccp/haccp_test_support.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include "core/buttons.h"
#include "desktop/desktop_photo_dialog.h"
#include "haccp/haccp_registration.h"
#include "haccp/hygiene_photo_field.h"
#include "haccp/temperature_reading_dialog.h"
#include "haccp/temperatures_tab.h"

namespace p4v::test {
namespace {

// Opens the temperature reading dialog through openDashboardTemperatureModal() and plays the
// server by hand. SetUp() parks each POST to the hygiene page under its action, so a test chooses
// when the due request and the save are answered, and with what. open() starts the opening task,
// answers the due request with kDue or another body and returns the dialog, or null if none
// appears. That task lasts as long as the dialog, so a test closes it, or lets a save succeed,
// before running opening to its end.
const QByteArray kDue = R"({"ok":true,"progress":{"equipment_total":4,"entry_slot_key":"","next_slot_key":"2024-05-03-soir",
  "service_start_sql":"2024-05-03 04:00:00"},"items":[{"id":1,"nom_appareil":"Chambre froide","target_label":"0,0 °C à 4,0 °C"},
  {"id":0,"nom_appareil":"Sans id"},{"id":2,"nom_appareil":"Congélateur"},{"id":3}]})";

class ReadingDialog : public HaccpFixture {
protected:
    void SetUp() override
    {
        HaccpFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        // The responder is stored rather than answered, which keeps the request open for as long
        // as the test wants to look at the state in between.
        server.onDeferred("POST", "/dashboard_hygiene.php", [this](const RecordedRequest &request, std::shared_ptr<Responder> r) {
            // at() throws when the key is absent, so a body sent here must carry an action.
            const QString action = QString::fromStdString(std::string(jsonObject(request.body).at("action").as_string()));
            pending[action].append(r);
        });
        makeShell();
    }

    // Opens the dialog for the caller's slot key; answers the due request with body.
    TemperatureReadingDialog *open(const QString &slotKey, const QByteArray &due = kDue, int status = 200)
    {
        opening.emplace(openDashboardTemperatureModal(*shell, slotKey));
        EXPECT_TRUE(waitFor([&] { return !pending.value(QStringLiteral("due_temperature")).isEmpty(); }));
        // takeFirst() also removes the responder, so the next open() waits for a new request
        // instead of finding this one.
        pending[QStringLiteral("due_temperature")].takeFirst()->respond(FakeResponse::json(due, status));
        TemperatureReadingDialog *dialog = nullptr;
        // The wait's result is not checked: after a refused due request no dialog comes, and the
        // null goes back to the caller, who decides whether that is a failure.
        waitFor([&] { return (dialog = topDialog<TemperatureReadingDialog>(shell.get())) != nullptr; }, 1000);
        return dialog;
    }

    // Due requests and saves go to the same path, so this walks back from the newest post to the
    // first one that is a save. Without any save it returns an empty object, on which at() would
    // throw.
    boost::json::object lastSaveBody() const
    {
        QList<RecordedRequest> posts = server.requestsTo(QStringLiteral("/dashboard_hygiene.php"));
        for (auto it = posts.crbegin(); it != posts.crend(); ++it) {
            boost::json::object body = jsonObject(it->body);
            if (body.at("action").as_string() == "save_temperature")
                return body;
        }
        return {};
    }

    // Counts the saves the server has received, answered or not; each comparison adds 0 or 1.
    int saves() const
    {
        int count = 0;
        for (const RecordedRequest &post : server.requestsTo(QStringLiteral("/dashboard_hygiene.php")))
            count += jsonObject(post.body).at("action").as_string() == "save_temperature";
        return count;
    }

    // A photo for the row, taken with the fake camera.
    void photograph(TemperatureReadingDialog *dialog, std::int64_t id)
    {
        // The class name is needed because this method hides the inherited one. The content
        // depends on the row: id 2 gives the bytes "photo-2", which the save test looks for in the
        // body.
        HaccpFixture::photograph(dialog->photoField(id), shell.get(), folder.filePath(QStringLiteral("row-%1.jpg").arg(id)),
                                 "photo-" + QByteArray::number(id));
        // The photo has to reach the dialog's own map before a save can include it. An ASSERT in a
        // helper leaves only the helper, so the test itself would go on.
        ASSERT_TRUE(waitFor([&] { return dialog->photos().contains(id); }));
    }

    QTemporaryDir folder;
    // Unanswered requests by action, oldest first.
    QMap<QString, QList<std::shared_ptr<Responder>>> pending;
    std::optional<QCoro::Task<>> opening;
};

TEST_F(ReadingDialog, RowsForTheDueItemsAndTheSaveSendsExactlyWhatWasTyped)
{
    // The blanks around the key check that it is trimmed. kDue has an empty entry_slot_key, so the
    // caller's key is used even though a next_slot_key is present.
    TemperatureReadingDialog *dialog = open(QStringLiteral(" carte "));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->slotKey(), QStringLiteral("carte")) << "no entry slot from the server: the caller's";
    EXPECT_EQ(dialog->serviceStart(), QStringLiteral("2024-05-03 04:00:00"));
    EXPECT_NE(dialog->temperatureField(1), nullptr);
    EXPECT_EQ(dialog->temperatureField(0), nullptr) << "an item without a positive id has no row";
    // Item 3 has neither a name nor a target, yet its positive id is enough for a row.
    EXPECT_NE(dialog->temperatureField(3), nullptr);
    EXPECT_EQ(dialog->temperatureField(1)->placeholderText(), QStringLiteral("-10.0"));

    // The typing rule, caret at the end; letters vanish.
    typeText(dialog->temperatureField(1), QStringLiteral("3,5"));
    EXPECT_EQ(dialog->temperatureField(1)->text(), QStringLiteral("3.5"));
    EXPECT_EQ(dialog->temperatureField(1)->cursorPosition(), 3);
    typeText(dialog->temperatureField(3), QStringLiteral("ab"));
    EXPECT_EQ(dialog->temperatureField(3)->text(), QString());
    // This lone minus stays in the field through the save below. It is not a number, so item 3
    // must be missing from the body.
    typeText(dialog->temperatureField(3), QStringLiteral("-"));

    // A photo beside an empty field, or beside a lone minus, asks for the temperature.
    photograph(dialog, 2);
    click(dialog->saveButton());
    EXPECT_EQ(dialog->errorText(), QString::fromUtf16(u"Saisissez la température des équipements photographiés."));
    EXPECT_EQ(saves(), 0);

    // The sign button puts the minus in front of "18", and the caret ends behind the last of the
    // three characters.
    typeText(dialog->temperatureField(2), QStringLiteral("18"));
    click(dialog->signButton(2));
    EXPECT_EQ(dialog->temperatureField(2)->text(), QStringLiteral("-18"));
    EXPECT_EQ(dialog->temperatureField(2)->cursorPosition(), 3);
    click(dialog->saveButton());
    ASSERT_TRUE(waitFor([&] { return saves() == 1; }));
    // The comparison is on serialized text, so the order of the keys counts as well as the values.
    // Temperatures travel as strings with a point, photos as Base64 under the row's id, and a row
    // without a value is left out.
    EXPECT_EQ(boost::json::serialize(lastSaveBody()),
              R"({"action":"save_temperature","items":[{"id":1,"temperature":"3.5"},{"id":2,"temperature":"-18"}],)"
              R"("photos":{"2":")" + QByteArray("photo-2").toBase64().toStdString() + R"("},)"
              R"("slot_key":"carte","service_start_sql":"2024-05-03 04:00:00"})");

    // Saving: "...", inert button, sign buttons and photos; the fields stay editable.
    EXPECT_TRUE(dialog->saving());
    // These checks hold because the save has reached the server but its answer is still parked.
    EXPECT_EQ(dialog->saveButton()->options().label, QStringLiteral("..."));
    EXPECT_FALSE(dialog->saveButton()->hasOnTap());
    EXPECT_FALSE(dialog->signButton(1)->isEnabled());
    EXPECT_FALSE(dialog->photoField(1)->isActive());
    EXPECT_TRUE(dialog->temperatureField(1)->isEnabled());

    // Taken before the answer, because the shell may have loaded the dashboard earlier and only
    // the increase matters.
    const int dashboardsBefore = dashboardLoads;
    // saves() reads the server's record of requests, while takeFirst() needs the parked responder,
    // so that one is waited for separately.
    ASSERT_TRUE(waitFor([&] { return !pending.value(QStringLiteral("save_temperature")).isEmpty(); }));
    pending[QStringLiteral("save_temperature")].takeFirst()->respond(
        FakeResponse::json(R"({"ok":true,"message":"2 relevés enregistrés."})"));
    // Nobody dismisses the dialog here: the successful answer closes it, and that lets the task
    // end.
    runTask(std::move(*opening));
    EXPECT_TRUE(P4VDialogRoute::routesOf(shell.get()).isEmpty());
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"2 relevés enregistrés."));
    EXPECT_TRUE(waitFor([&] { return dashboardLoads == dashboardsBefore + 1; })) << "a silent dashboard refresh";
}

TEST_F(ReadingDialog, TheServersEntrySlotWinsAndNothingDueSaysWhy)
{
    // This time the server names an entry slot, which takes precedence over the caller's "carte".
    TemperatureReadingDialog *dialog = open(QStringLiteral("carte"),
                                           R"({"ok":true,"progress":{"entry_slot_key":"2024-05-03-matin"},"items":[{"id":5}]})");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->slotKey(), QStringLiteral("2024-05-03-matin"));
    click(dialog->saveButton());
    // With no photo taken either, the message is the general one, not the one about photographed
    // equipment.
    EXPECT_EQ(dialog->errorText(), QString::fromUtf16(u"Saisissez au moins une température."));
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
    EXPECT_EQ(saves(), 0) << "closing sends nothing";

    // Neither items nor a progress object: without a total, the dialog says there is no equipment
    // at all.
    dialog = open(QString(), R"({"ok":true,"items":[]})");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nothingDueText(), QString::fromUtf16(u"Aucun équipement à relever."));
    EXPECT_EQ(dialog->saveButton(), nullptr);
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));

    // The only item has id 0 and gets no row, but the total of 3 says that equipment exists. No
    // rows with a total above zero reads as a finished round.
    dialog = open(QString(), R"({"ok":true,"progress":{"equipment_total":3},"items":[{"id":0}]})");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nothingDueText(), QString::fromUtf16(u"Relevé complet."));
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
}

TEST_F(ReadingDialog, AFailedDueRequestOpensNothingAndAFailedSaveKeepsTheFields)
{
    // The task ends by itself here, as there is no dialog to close.
    EXPECT_EQ(open(QString(), R"({"ok":false,"message":"Module hygiène désactivé."})", 403), nullptr);
    runTask(std::move(*opening));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Module hygiène désactivé."));
    // Clears the first message so that it does not stay over the second half of the test.
    p4vDismissNotice();

    TemperatureReadingDialog *dialog = open(QString());
    ASSERT_NE(dialog, nullptr);
    typeText(dialog->temperatureField(1), QStringLiteral("2"));
    click(dialog->saveButton());
    ASSERT_TRUE(waitFor([&] { return !pending.value(QStringLiteral("save_temperature")).isEmpty(); }));
    pending[QStringLiteral("save_temperature")].takeFirst()->respond(
        FakeResponse::json(R"({"ok":false,"message":"Température hors limites."})", 422));
    // The end of saving marks the moment the error answer has been handled; the text and label are
    // only meaningful after it.
    ASSERT_TRUE(waitFor([&] { return !dialog->saving(); }));
    EXPECT_EQ(dialog->errorText(), QString::fromUtf16(u"Température hors limites."));
    EXPECT_EQ(dialog->temperatureField(1)->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog->saveButton()->options().label, QStringLiteral("Enregistrer"));
    EXPECT_FALSE(P4VDialogRoute::routesOf(shell.get()).isEmpty());
    // A failed save leaves the dialog open, so it has to be dismissed or the opening task would
    // not end.
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
}

TEST_F(ReadingDialog, ASaveAnsweredAfterClosingShowsNothingButRefreshesTheDashboard)
{
    TemperatureReadingDialog *dialog = open(QString());
    ASSERT_NE(dialog, nullptr);
    typeText(dialog->temperatureField(1), QStringLiteral("4"));
    click(dialog->saveButton());
    ASSERT_TRUE(waitFor([&] { return !pending.value(QStringLiteral("save_temperature")).isEmpty(); }));
    // Closes the dialog while its save is still unanswered. From here on dialog must not be used,
    // since it may already be gone.
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    // The opening ends without waiting for the save, whose answer is only sent further down.
    runTask(std::move(*opening));
    // Counted after the opening has ended, so the one extra load can be put down to the late
    // answer.
    const int dashboardsBefore = dashboardLoads;
    pending[QStringLiteral("save_temperature")].takeFirst()->respond(FakeResponse::json(R"({"ok":true,"message":"Enregistré."})"));
    EXPECT_TRUE(waitFor([&] { return dashboardLoads == dashboardsBefore + 1; }));
    EXPECT_TRUE(noticeText().isEmpty());
}

TEST_F(ReadingDialog, ASecondOpeningWhileOneRunsDoesNothing)
{
    // open() would answer the due request at once; here it has to stay pending so that the second
    // call meets an opening with no dialog yet.
    opening.emplace(openDashboardTemperatureModal(*shell, QString()));
    ASSERT_TRUE(waitFor([&] { return pending.value(QStringLiteral("due_temperature")).size() == 1; }));
    // This returns straight away although the first request is unanswered, and the count below
    // stays at 1 because it sent none of its own.
    runTask(openDashboardTemperatureModal(*shell, QString()));
    QTest::qWait(30);
    EXPECT_EQ(pending.value(QStringLiteral("due_temperature")).size(), 1);
    pending[QStringLiteral("due_temperature")].takeFirst()->respond(FakeResponse::json(kDue));
    TemperatureReadingDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<TemperatureReadingDialog>(shell.get())) != nullptr; }));
    // The same guard in its second phase, now with the dialog on screen.
    runTask(openDashboardTemperatureModal(*shell, QString()));
    EXPECT_EQ(P4VDialogRoute::routesOf(shell.get()).size(), 1) << "one dialog";
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
    // Once closed, it opens again.
    opening.emplace(openDashboardTemperatureModal(*shell, QString()));
    EXPECT_TRUE(waitFor([&] { return pending.value(QStringLiteral("due_temperature")).size() == 1; }));
}

TEST_F(ReadingDialog, ThePageOfTheShellOpensTheDialogFromNouvelleSaisieAndReloadsAfter)
{
    // The page has to be registered before selectPage() can show the register tab.
    p4vRegisterHaccpPages();
    server.onJson("GET", kTemperaturesListPath, temperaturesReply({}));
    shell->selectPage(16);
    HygieneRegisterTab *tab = nullptr;
    ASSERT_TRUE(waitFor([&] {
        tab = shell->findChild<HygieneRegisterTab *>();
        return tab && !tab->loading();
    }));
    ASSERT_TRUE(server.waitForRequests(kTemperaturesListPath, 1));
    // F5 on the page runs the register's load.
    runTask(shell->refreshCurrentPage());
    // One load from selecting the page and one from the refresh.
    EXPECT_EQ(server.requestsTo(kTemperaturesListPath).size(), 2);

    // The page starts the opening itself, so opening stays empty and there is no task to run at
    // the end.
    click(tab->findChild<CardHeaderAction *>());
    ASSERT_TRUE(waitFor([&] { return !pending.value(QStringLiteral("due_temperature")).isEmpty(); }));
    pending[QStringLiteral("due_temperature")].takeFirst()->respond(FakeResponse::json(kDue));
    TemperatureReadingDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<TemperatureReadingDialog>(shell.get())) != nullptr; }));
    // Last step of the fallback: the page passes no key and kDue's entry slot is empty, which
    // leaves next_slot_key.
    EXPECT_EQ(dialog->slotKey(), QStringLiteral("2024-05-03-soir")) << "an empty key from the page: the server's next slot";
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    // Request 3 follows the two counted above, so the reload happens even though the dialog was
    // closed without saving.
    EXPECT_TRUE(server.waitForRequests(kTemperaturesListPath, 3)) << "the page loads once the dialog has closed";
}

// Repeats the dialog's screenshot for each brightness, on top of the same parked server and
// helpers.
class ReadingScreens : public ReadingDialog, public ::testing::WithParamInterface<P4VBrightness> {};

TEST_P(ReadingScreens, ReadingDialog)
{
    // Set before open(), so the dialog is built under the theme being captured.
    p4vThemeController().setBrightness(GetParam());
    TemperatureReadingDialog *dialog = open(QString());
    ASSERT_NE(dialog, nullptr);
    typeText(dialog->temperatureField(1), QStringLiteral("3,5"));
    photograph(dialog, 1);
    // One route left means the camera dialog has gone and only the reading dialog will be in the
    // picture.
    ASSERT_TRUE(waitFor([&] { return P4VDialogRoute::routesOf(shell.get()).size() == 1; }));
    QTest::qWait(300); // the camera dialog's fade
    // The suffix keeps the two runs from writing to the same screenshot name.
    const QString name = QStringLiteral("haccp-temperatures-reading-") + (GetParam() == P4VBrightness::dark ? "dark" : "light");
    EXPECT_FALSE(saveScreenshot(shell.get(), name).isEmpty());
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
}

INSTANTIATE_TEST_SUITE_P(Themes, ReadingScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
} // namespace p4v::test
