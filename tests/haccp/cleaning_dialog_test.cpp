// "Plan de nettoyage" in its two forms against a fake server: the dashboard's capture (a real
// shell, "due_cleaning" then "save_cleaning" and a silent dashboard refresh) and the cleaning
// register's manual entry (the plan's due list, the form save in one or two calls, the register's
// reload), with photos taken by the fake camera and compared byte for byte.
#include "haccp/haccp_test_support.h"

#include <QTemporaryDir>

#include "core/buttons.h"
#include "haccp/cleaning_capture_dialog.h"
#include "haccp/cleaning_tab.h"
#include "haccp/haccp_registration.h"

namespace p4v::test {
namespace {

const QString kPlanPath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_cleaning_plan.php");
const QString kSavePath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_cleaning_save.php");
const QString kListPath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_cleaning_list.php");

// Six entries, of which four become tiles: the blank name and the bare string are dropped. The
// tests address tiles by index: 0 is the worktop (plan 3), 1 and 3 are the two "Vitres" without a
// plan id, 2 is the long floor name (plan 5).
const QByteArray kDue = R"({"ok":true,"due":{"items":[
    {"plan_id":3,"element":"Plan de travail","frequency_label":"Tous les jours"},
    {"plan_id":0,"element":"Vitres","frequency_label":"Hors plan"},
    {"plan_id":5,"element":"Sol de la cuisine et de la plonge, jusque sous les meubles, les étagères, les chambres froides et les réserves du sous-sol","frequency_label":"Toutes les 4 h"},
    {"plan_id":0,"element":"Vitres"},
    {"plan_id":7,"element":"   "},
    "x"]}})";

// Holds the due list, plan and save requests until a test answers them. A test can so look at the
// dialog while a save is under way, close it before the reply comes, or choose which of two calls
// fails. The register's list is answered at once, because the tests only count its loads.
class CleaningCapture : public HaccpFixture {
protected:
    void SetUp() override
    {
        HaccpFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        // One path serves several actions, so the held requests are filed under the action named
        // in the JSON body. The due list and the save can then be answered separately.
        server.onDeferred("POST", "/dashboard_hygiene.php", [this](const RecordedRequest &request, std::shared_ptr<Responder> r) {
            pending[QString::fromStdString(std::string(jsonObject(request.body).at("action").as_string()))].append(r);
        });
        // Accepts any method, so a wrong one is still recorded and the test can check for GET
        // itself.
        server.onDeferred("*", kPlanPath, [this](const RecordedRequest &, std::shared_ptr<Responder> r) { pending[kPlanPath] << r; });
        server.onDeferred("POST", kSavePath, [this](const RecordedRequest &, std::shared_ptr<Responder> r) { pending[kSavePath] << r; });
        server.onJson("GET", kListPath, R"({"ok":true,"items":[]})");
    }

    // Waits for the request held under key and answers it.
    void answer(const QString &key, const QByteArray &body, int status = 200)
    {
        // value() reads without adding an empty entry for the key. When nothing arrives, the
        // assertion leaves only this helper, and the calling test goes on with its failure
        // recorded.
        ASSERT_TRUE(waitFor([&] { return !pending.value(key).isEmpty(); })) << key.toStdString();
        pending[key].takeFirst()->respond(FakeResponse::json(body, status));
    }

    // Starts the opening, answers its due list and returns the dialog, or null if none shows
    // within a second. A refused due list relies on that null, so callers that expect a dialog
    // must assert it. The task stays in opening, and the test must run it to its end once the
    // dialog has closed.
    CleaningCaptureDialog *openDashboard(const QByteArray &due = kDue, int status = 200)
    {
        opening.emplace(openDashboardCleaningModal(*shell));
        answer(QStringLiteral("due_cleaning"), due, status);
        CleaningCaptureDialog *dialog = nullptr;
        // The lambda stores the dialog and tests it in one step, so the pointer is set as soon as
        // the wait succeeds.
        waitFor([&] { return (dialog = topDialog<CleaningCaptureDialog>(shell.get())) != nullptr; }, 1000);
        return dialog;
    }

    // The cleaning register in a window, loaded.
    HygieneCleaningTab *openRegister()
    {
        auto *tab = new HygieneCleaningTab({client, QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00")},
                                           registry);
        show(tab);
        EXPECT_TRUE(waitFor([&] { return !tab->loading(); }));
        return tab;
    }

    // Goes through the register's button, so no task is left for the test to finish, unlike
    // openDashboard. The plan request is answered here; the save is left to the test.
    CleaningCaptureDialog *openManualEntry(HygieneCleaningTab *tab, const QByteArray &plan = kDue)
    {
        click(tab->newEntryAction());
        answer(kPlanPath, plan);
        CleaningCaptureDialog *dialog = nullptr;
        waitFor([&] { return (dialog = topDialog<CleaningCaptureDialog>(window.get())) != nullptr; }, 1000);
        return dialog;
    }

    // The tile must be selected first, since it has no photo field before that. The file is named
    // after the first eight characters of the element, so "Plan de travail" gives "Plan de .jpg",
    // and two elements that begin alike would share one file.
    void photographTile(CleaningCaptureDialog *dialog, const QString &element, const QByteArray &bytes, QWidget *over)
    {
        HaccpFixture::photograph(dialog->tile(element)->photoField(), over, folder.filePath(element.left(8) + QStringLiteral(".jpg")),
                                 bytes);
    }

    // Keeps only the saves, because the due list is requested on the same path and would otherwise
    // be counted with them.
    QList<boost::json::object> dashboardSaves() const
    {
        QList<boost::json::object> saves;
        for (const RecordedRequest &post : server.requestsTo(QStringLiteral("/dashboard_hygiene.php"))) {
            boost::json::object body = jsonObject(post.body);
            if (body.at("action").as_string() == "save_cleaning")
                saves << body;
        }
        return saves;
    }

    // Fields stay a list of pairs rather than a map, so the comparisons also cover their order,
    // repeats and absence.
    QList<QList<std::pair<QString, QString>>> formSaves() const
    {
        QList<QList<std::pair<QString, QString>>> saves;
        for (const RecordedRequest &post : server.requestsTo(kSavePath))
            saves << formFields(post.body);
        return saves;
    }

    // Closes the dialog as a tap outside it would, then lets the opener finish. A dialog opened
    // from the register has no task here, hence the check.
    void closeDialog(QWidget *dialog)
    {
        P4VDialogRoute::of(dialog)->dismissFromBarrier();
        if (opening)
            runTask(std::move(*opening));
        // Moving the task out leaves the optional engaged. Without the reset, a later call would
        // run an emptied task.
        opening.reset();
    }

    QTemporaryDir folder;
    // Held replies, oldest first, keyed by action name for the dashboard and by path for the plan
    // and the register's save.
    QMap<QString, QList<std::shared_ptr<Responder>>> pending;
    std::optional<QCoro::Task<>> opening;
};

const QString kLong = QStringLiteral("Sol de la cuisine et de la plonge, jusque sous les meubles, les étagères, les chambres froides et les réserves du sous-sol");

TEST_F(CleaningCapture, TheDashboardSendsTheTickedElementsWithTheirPhotosThenRefreshesTheDashboard)
{
    makeShell();
    CleaningCaptureDialog *dialog = openDashboard();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->tiles().size(), 4u) << "blank names and non-objects are dropped";
    EXPECT_EQ(dialog->tiles()[0]->element(), QStringLiteral("Plan de travail"));
    EXPECT_EQ(dialog->tiles()[0]->frequencyLabel(), QStringLiteral("Tous les jours"));
    EXPECT_EQ(dialog->tile(kLong)->nameLines().size(), 2);
    EXPECT_TRUE(dialog->tile(kLong)->nameLines().last().endsWith(QChar(0x2026))) << "two lines at most, cut";
    // Two per row, 8 apart.
    EXPECT_EQ(dialog->tiles()[0]->y(), dialog->tiles()[1]->y());
    // right() is the last pixel inside the tile, hence the extra 1: a tile at 0 that is 100 wide
    // has right() 99, and a neighbour at 108 gives 108 - 99 - 1 = 8.
    EXPECT_EQ(dialog->tiles()[1]->x() - dialog->tiles()[0]->geometry().right() - 1, p4vScaledPx(8));
    EXPECT_GT(dialog->tiles()[2]->y(), dialog->tiles()[0]->y());
    EXPECT_EQ(dialog->tiles()[0]->photoField(), nullptr) << "no photo control until selected";

    // Elements without a plan id go by name: ticking one "Vitres" ticks both.
    click(dialog->tiles()[3]);
    EXPECT_TRUE(dialog->tiles()[1]->selected());
    EXPECT_TRUE(dialog->tiles()[3]->selected());
    click(dialog->tile(kLong));
    click(dialog->tiles()[0]);
    ASSERT_NE(dialog->tiles()[0]->photoField(), nullptr);
    EXPECT_TRUE(dialog->tiles()[0]->photoField()->compact());
    const QByteArray photo = QByteArray("jpeg bytes + / = of the worktop");
    photographTile(dialog, QStringLiteral("Plan de travail"), photo, shell.get());

    // Counted before the click, so the refresh after the save is the only load that can raise it
    // by one.
    const int dashboardsBefore = dashboardLoads;
    click(dialog->saveButton());
    // The save request is held, so the dialog stays in its saving state during these checks: the
    // button shows dots, and tiles and photo field take no input.
    EXPECT_TRUE(dialog->saving());
    EXPECT_EQ(dialog->saveButton()->options().label, QStringLiteral("..."));
    EXPECT_FALSE(dialog->tiles()[0]->isEnabled());
    EXPECT_FALSE(dialog->tiles()[0]->photoField()->isActive());
    ASSERT_TRUE(waitFor([&] { return !pending.value(QStringLiteral("save_cleaning")).isEmpty(); }));
    ASSERT_EQ(dashboardSaves().size(), 1);
    const boost::json::object body = dashboardSaves().first();
    // plan_ids follow the order of ticking, 5 then 3, not the order of the list. "Vitres" appears
    // once although two tiles are selected, and the photo is filed under the element's name.
    // Comparing serialized text also fixes the order of the keys.
    const std::string expected = boost::json::serialize(boost::json::object{
        {"action", "save_cleaning"},
        {"plan_ids", boost::json::array{5, 3}},
        {"photos", boost::json::object{{"Plan de travail", photo.toBase64().toStdString()}}},
        {"items", boost::json::array{"Vitres"}}});
    EXPECT_EQ(boost::json::serialize(body), expected);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(std::string(body.at("photos").at("Plan de travail").as_string()))), photo);

    // The message is a single space, which counts as none, so the notice falls back to its own
    // wording.
    answer(QStringLiteral("save_cleaning"), R"({"ok":true,"message":" "})");
    runTask(std::move(*opening));
    EXPECT_TRUE(P4VDialogRoute::routesOf(shell.get()).isEmpty());
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Nettoyage enregistré."));
    EXPECT_TRUE(waitFor([&] { return dashboardLoads == dashboardsBefore + 1; })) << "a silent dashboard refresh";
}

TEST_F(CleaningCapture, NothingDueAFailedLoadNothingSelectedAndAFailedSaveThatKeepsTheSelection)
{
    makeShell();
    // Here items is an object instead of an array. It is read as nothing due: the dialog opens
    // with its empty text and has no save button.
    CleaningCaptureDialog *dialog = openDashboard(R"({"ok":true,"due":{"items":{"element":"A"}}})");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->shownNothingText(), QString::fromUtf16(u"Aucun élément à nettoyer pour le moment."));
    EXPECT_EQ(dialog->saveButton(), nullptr);
    closeDialog(dialog);

    // A refused due list opens no dialog. The server's message goes to a notice, and the opener
    // ends by itself.
    EXPECT_EQ(openDashboard(R"({"ok":false,"message":"Module hygiène désactivé."})", 403), nullptr);
    runTask(std::move(*opening));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Module hygiène désactivé."));
    p4vDismissNotice();

    dialog = openDashboard();
    ASSERT_NE(dialog, nullptr);
    click(dialog->saveButton());
    EXPECT_EQ(dialog->errorText(), QString::fromUtf16(u"Sélectionnez au moins un élément nettoyé."));
    // The first check covers requests still held, the second all that the server has recorded.
    EXPECT_TRUE(pending.value(QStringLiteral("save_cleaning")).isEmpty());
    EXPECT_TRUE(dashboardSaves().isEmpty()) << "nothing sent";

    // Only elements without a plan id: an empty plan_ids array and no photos key.
    click(dialog->tiles()[1]);
    EXPECT_TRUE(dialog->errorText().isEmpty()) << "a tap clears the error";
    click(dialog->saveButton());
    answer(QStringLiteral("save_cleaning"), R"({"ok":false,"message":"Élément inconnu."})", 422);
    ASSERT_TRUE(waitFor([&] { return !dialog->saving(); }));
    EXPECT_EQ(boost::json::serialize(dashboardSaves().last()), R"({"action":"save_cleaning","plan_ids":[],"items":["Vitres"]})");
    EXPECT_EQ(dialog->errorText(), QString::fromUtf16(u"Élément inconnu."));
    EXPECT_EQ(dialog->saveButton()->options().label, QStringLiteral("Enregistrer"));
    EXPECT_TRUE(dialog->tiles()[1]->selected()) << "the selection stays";
    EXPECT_TRUE(dialog->tiles()[1]->isEnabled());
    click(dialog->tiles()[0]);
    EXPECT_TRUE(dialog->errorText().isEmpty());
    closeDialog(dialog);
}

TEST_F(CleaningCapture, ASaveAnsweredAfterTheDialogClosedStillTellsAndRefreshes)
{
    makeShell();
    CleaningCaptureDialog *dialog = openDashboard();
    ASSERT_NE(dialog, nullptr);
    click(dialog->tiles()[0]);
    click(dialog->saveButton());
    ASSERT_TRUE(waitFor([&] { return !pending.value(QStringLiteral("save_cleaning")).isEmpty(); }));
    // Returns although the save is still unanswered: the opener waits for the dialog, not for the
    // reply. The held request outlives the dialog and is answered below.
    closeDialog(dialog);
    const int dashboardsBefore = dashboardLoads;
    answer(QStringLiteral("save_cleaning"), R"({"ok":true,"message":"1 nettoyage enregistré."})");
    EXPECT_TRUE(waitFor([&] { return dashboardLoads == dashboardsBefore + 1; }));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"1 nettoyage enregistré."));
    EXPECT_TRUE(P4VDialogRoute::routesOf(shell.get()).isEmpty());

    // A second opening while one loads does nothing; the hook of the shell opens it.
    p4vRegisterHaccpCleaningPages();
    // A local task, because openDashboard would answer the due list at once, and this case needs
    // the first opening to stay in its load.
    std::optional<QCoro::Task<>> first;
    first.emplace(HomeShell::frameHooks().openDashboardCleaningModal(*shell));
    ASSERT_TRUE(waitFor([&] { return pending.value(QStringLiteral("due_cleaning")).size() == 1; }));
    // Must end without any reply; if it waited for its own due list, this would not return
    // normally. The short wait after it gives a stray second request time to arrive before the
    // count.
    runTask(openDashboardCleaningModal(*shell));
    QTest::qWait(30);
    EXPECT_EQ(pending.value(QStringLiteral("due_cleaning")).size(), 1);
    answer(QStringLiteral("due_cleaning"), kDue);
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<CleaningCaptureDialog>(shell.get())) != nullptr; }));
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*first));
}

TEST_F(CleaningCapture, TheRegisterSendsAMixedSelectionAsTwoCallsEachWithItsPhotosThenReloads)
{
    HygieneCleaningTab *tab = openRegister();
    // The first load is accounted for here, so that a count of 2 at the end can only mean a
    // reload.
    ASSERT_TRUE(server.waitForRequests(kListPath, 1));
    CleaningCaptureDialog *dialog = openManualEntry(tab);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(server.requestsTo(kPlanPath).first().method, QByteArray("GET"));
    // One element with a plan id and one without: the form save sends ids and names in separate
    // calls, so this selection needs two.
    click(dialog->tiles()[0]);
    click(dialog->tiles()[1]);
    const QByteArray worktop("worktop+photo/==");
    const QByteArray windows("windows photo");
    photographTile(dialog, QStringLiteral("Plan de travail"), worktop, window.get());
    photographTile(dialog, QStringLiteral("Vitres"), windows, window.get());
    click(dialog->saveButton());

    answer(kSavePath, R"({"ok":true,"message":"1 nettoyage enregistré."})");
    answer(kSavePath, R"({"ok":true,"message":""})");
    ASSERT_TRUE(waitFor([&] { return topDialog<CleaningCaptureDialog>(window.get()) == nullptr; }));
    const auto saves = formSaves();
    ASSERT_EQ(saves.size(), 2);
    const QString entreprise = QStringLiteral("4");
    // Each call carries only the photos of its own elements: the worktop's goes with the ids, the
    // windows' with the names.
    EXPECT_EQ(saves[0], (QList<std::pair<QString, QString>>{
                            {"cleaning_ids_json", "[3]"},
                            {"photos_json", QStringLiteral("{\"Plan de travail\":\"%1\"}").arg(QString::fromLatin1(worktop.toBase64()))},
                            {"entreprise", entreprise}}));
    EXPECT_EQ(saves[1], (QList<std::pair<QString, QString>>{
                            {"items_json", "[\"Vitres\"]"},
                            {"photos_json", QStringLiteral("{\"Vitres\":\"%1\"}").arg(QString::fromLatin1(windows.toBase64()))},
                            {"entreprise", entreprise}}));
    // Cutting the JSON at its quotes gives the brace, the name, the colon and then the base64
    // text, which is section 3 counted from 0.
    EXPECT_EQ(QByteArray::fromBase64(saves[0][1].second.section(QLatin1Char('"'), 3, 3).toLatin1()), worktop);
    // The second reply has an empty message, and the one from the first call is what the user
    // sees.
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"1 nettoyage enregistré."));
    EXPECT_TRUE(server.waitForRequests(kListPath, 2)) << "the register reloads";
}

TEST_F(CleaningCapture, WhenTheSecondCallFailsTheSavedElementsAreUntickedAndARetrySendsTheRest)
{
    HygieneCleaningTab *tab = openRegister();
    ASSERT_TRUE(server.waitForRequests(kListPath, 1));
    CleaningCaptureDialog *dialog = openManualEntry(tab);
    ASSERT_NE(dialog, nullptr);
    click(dialog->tiles()[0]);
    click(dialog->tiles()[1]);
    photographTile(dialog, QStringLiteral("Plan de travail"), "worktop", window.get());
    click(dialog->saveButton());
    answer(kSavePath, R"({"ok":true})");
    // The ids have been saved by now and only the names are refused, so the dialog has to stay
    // open with half of its selection done.
    answer(kSavePath, R"({"ok":false,"message":"Élément inconnu : Vitres."})", 422);
    ASSERT_TRUE(waitFor([&] { return !dialog->saving(); }));
    EXPECT_EQ(dialog->errorText(), QString::fromUtf16(u"Élément inconnu : Vitres."));
    EXPECT_FALSE(dialog->tiles()[0]->selected()) << "saved: unticked";
    // The photo goes with the tick; otherwise it would remain attached to an element that is
    // already saved.
    EXPECT_EQ(dialog->capture().photoOf(QStringLiteral("Plan de travail")), std::nullopt);
    EXPECT_TRUE(dialog->tiles()[1]->selected());
    EXPECT_TRUE(server.waitForRequests(kListPath, 2)) << "what was saved shows";
    // A partial save shows the error in the dialog and no success notice.
    EXPECT_TRUE(noticeText().isEmpty());

    click(dialog->saveButton());
    answer(kSavePath, R"({"ok":true,"message":"Vitres nettoyées."})");
    // Closed and faded: the opener has ended.
    ASSERT_TRUE(waitFor([&] { return window->findChildren<P4VDialogRoute *>().isEmpty(); }));
    QTest::qWait(20);
    const auto saves = formSaves();
    ASSERT_EQ(saves.size(), 3);
    EXPECT_EQ(saves[2].first(), (std::pair<QString, QString>{"items_json", "[\"Vitres\"]"})) << "only the rest";
    // Only the names and entreprise: without a photo for "Vitres", photos_json is left out
    // altogether.
    EXPECT_EQ(saves[2].size(), 2);
    EXPECT_EQ(noticeText(), QStringLiteral("Vitres nettoyées."));

    // Closed with its cross, the manual entry does not reload.
    const int lists = int(server.requestsTo(kListPath).size());
    dialog = openManualEntry(tab);
    ASSERT_NE(dialog, nullptr);
    click(dialog->closeButton());
    ASSERT_TRUE(waitFor([&] { return topDialog<CleaningCaptureDialog>(window.get()) == nullptr; }));
    // A reload that must not happen cannot be waited for, so time is given for one to arrive
    // before the count is compared.
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(kListPath).size(), lists);
}

// Runs the same fixture once per brightness, which each test reads with GetParam().
class CleaningScreens : public CleaningCapture, public ::testing::WithParamInterface<P4VBrightness> {};

TEST_P(CleaningScreens, CaptureDialog)
{
    // Set before the shell is built, so its widgets are created under the theme being captured.
    p4vThemeController().setBrightness(GetParam());
    makeShell();
    CleaningCaptureDialog *dialog = openDashboard();
    ASSERT_NE(dialog, nullptr);
    click(dialog->tiles()[0]);
    click(dialog->tiles()[1]);
    photographTile(dialog, QStringLiteral("Plan de travail"), "photo", shell.get());
    // Taking the photo opened a second dialog over this one. The picture has to wait until only
    // the capture dialog's route is left.
    ASSERT_TRUE(waitFor([&] { return P4VDialogRoute::routesOf(shell.get()).size() == 1; }));
    QTest::qWait(300); // the camera dialog's fade
    const QString name = QStringLiteral("haccp-cleaning-capture-") + (GetParam() == P4VBrightness::dark ? "dark" : "light");
    EXPECT_FALSE(saveScreenshot(shell.get(), name).isEmpty());
    closeDialog(dialog);
}

INSTANTIATE_TEST_SUITE_P(Themes, CleaningScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
} // namespace p4v::test
