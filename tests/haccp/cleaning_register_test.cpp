// The cleaning register against a fake server: its rows and photo cells, the one-row header on a
// phone, and "Paramètres du plan de nettoyage" opened from "Configuration": the rows and their
// choices, the whole plan saved, a failed save that keeps the choices, the register's reload.
#include "haccp/haccp_test_support.h"

#include "core/buttons.h"
#include "core/page_title.h"
#include "haccp/cleaning_plan_dialog.h"
#include "haccp/cleaning_tab.h"

namespace p4v::test {
namespace {

// Drives the cleaning tab by real clicks and checks what it shows and what it sends. List requests
// are answered at once from a reply set before the tab is built. Plan requests, loads and saves
// alike, wait in one first-in, first-out queue until the test answers them, so a state such as
// "saving" can be inspected before the reply. The usual path is to open the tab, click settings,
// answer the load, act on the dialog, click save and answer the save. Answers have to follow the
// order of the requests, since the queue does not record which is which.
const QString kPlanPath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_cleaning_plan.php");
const QString kListPath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_cleaning_list.php");

// One list item as the server sends it. The spaces around operator_raw are there for the tooltip
// check, and the fixed operator and time let whole row texts be compared.
boost::json::object cleaningJson(int id, const char *element, bool hasPhoto)
{
    return {{"id", id},
            {"has_photo", hasPhoto},
            {"element", element},
            {"operator_raw", "  Inès Garnier "},
            {"operator_short", "Inès G."},
            {"observed_at", "03/05/2024 22:40"}};
}

// Called with {} it gives a valid reply with no rows, enough for the tests that are about the
// settings dialog.
QByteArray cleaningReply(const boost::json::array &items)
{
    return json(boost::json::object{{"ok", true}, {"items", items}});
}

// Every entry serves one rule: Sol comes twice with different intervals (1440, then 240), the
// Hotte has a label but no minutes, one name is blank, and the option 1440 is offered twice under
// two labels.
const QByteArray kPlan = R"({"ok":true,
  "items":[{"element":"Sol","frequency_minutes":1440,"frequency_label":"Tous les jours"},
           {"element":"Hotte aspirante","frequency_label":"A définir"},
           {"element":"  "},
           {"element":"Sol","frequency_minutes":240,"frequency_label":"Toutes les 4 h"}],
  "frequency_options":[{"minutes":1440,"label":"Jour"},{"minutes":240,"label":"Toutes les 4 h"},{"minutes":1440,"label":"Tous les jours"}]})";

class CleaningRegister : public HaccpFixture {
protected:
    void SetUp() override
    {
        HaccpFixture::SetUp();
        // Loads and saves go to the same path, so the handler takes both methods. Keeping the
        // responder holds the request open until respond() is called.
        server.onDeferred("*", kPlanPath, [this](const RecordedRequest &, std::shared_ptr<Responder> r) { plans << r; });
    }

    // The list reply is registered before the tab exists, so its first load finds it. A timeout is
    // recorded with EXPECT, since ASSERT cannot be used in a function that returns a value.
    HygieneCleaningTab *open(const QByteArray &list, QSize logical = QSize(1100, 720))
    {
        server.onJson("GET", kListPath, list);
        auto *tab = new HygieneCleaningTab({client, QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00")},
                                           registry);
        show(tab, logical);
        EXPECT_TRUE(waitFor([&] { return !tab->loading(); }));
        return tab;
    }

    // Answers the oldest waiting plan request, be it a load or a save. If none arrives, ASSERT
    // leaves this helper but not the calling test.
    void answerPlan(const QByteArray &body, int status = 200)
    {
        ASSERT_TRUE(waitFor([&] { return !plans.isEmpty(); }));
        plans.takeFirst()->respond(FakeResponse::json(body, status));
    }

    // The load is answered before waiting for the dialog, because the dialog appears after a
    // successful load. Gives null when none shows within 1000 ms, so callers check for null before
    // using it.
    CleaningPlanSettingsDialog *openSettings(HygieneCleaningTab *tab, const QByteArray &plan = kPlan)
    {
        click(tab->settingsAction());
        answerPlan(plan);
        CleaningPlanSettingsDialog *dialog = nullptr;
        waitFor([&] { return (dialog = topDialog<CleaningPlanSettingsDialog>(window.get())) != nullptr; }, 1000);
        return dialog;
    }

    // Picks a value through the row's picker.
    void pick(ModalDropdownField *field, qlonglong minutes)
    {
        P4VDialogRoute *picker = field->open();
        ASSERT_NE(picker, nullptr);
        // Popping the route with a value stands for choosing that row. The parameter's type makes
        // the variant hold a qlonglong even when the test passes a plain 1440.
        picker->pop(QVariant::fromValue(minutes));
    }

    // The forms posted to the plan path, oldest first. Loads share that path, hence the filter on
    // POST. Refused saves are counted too, and fields stay in the order sent.
    QList<QList<std::pair<QString, QString>>> planSaves() const
    {
        QList<QList<std::pair<QString, QString>>> saves;
        for (const RecordedRequest &request : server.requestsTo(kPlanPath))
            if (request.method == "POST")
                saves << formFields(request.body);
        return saves;
    }

    // Plan requests not answered yet, oldest first.
    QList<std::shared_ptr<Responder>> plans;
};

// Four rows differ in has_photo and id: true with an id gives the link, while the number 1, a
// missing id and the string "1" leave the cell empty.
TEST_F(CleaningRegister, RowsPhotoCellsOnlyForAJsonTrueWithAnIdAndTheOneRowHeaderOnAPhone)
{
    boost::json::object numeric = cleaningJson(2, "Hotte", true);
    numeric["has_photo"] = 1;
    boost::json::object noId = cleaningJson(0, "Vitres", true);
    noId.erase("id");
    // Has an id but no element, operator or time, so the first three cells fall back to "-".
    boost::json::object blank{{"has_photo", "1"}, {"id", 9}};
    HygieneCleaningTab *tab = open(cleaningReply({cleaningJson(1, "Sol", true), numeric, noId, blank}), QSize(360, 700));
    HygieneRegisterTable *table = tab->table();
    EXPECT_EQ(table->property("rowTexts").toStringList(),
              (QStringList{QString::fromUtf16(u"Sol | Inès G. | 03/05/2024 22:40 | Voir la photo"),
                           QString::fromUtf16(u"Hotte | Inès G. | 03/05/2024 22:40 | "),
                           QString::fromUtf16(u"Vitres | Inès G. | 03/05/2024 22:40 | "), QStringLiteral("- | - | - | ")}));
    // The cell shows operator_short while the tooltip takes operator_raw; the last row has
    // neither, so its tooltip stays empty.
    EXPECT_EQ(table->rows()[0][1].toolTip, QString::fromUtf16(u"Inès Garnier")) << "trimmed";
    EXPECT_TRUE(table->rows()[3][1].toolTip.isEmpty());

    // A phone keeps the design width; the title and both actions stay on one line.
    EXPECT_DOUBLE_EQ(table->tableWidth(), 796);
    // 320 + 180 + 240 + 56 = 796, the table width just checked, more than twice the 360 of this
    // window.
    EXPECT_EQ(table->columnWidths(), (std::vector<double>{320, 180, 240, 56}));
    HygieneRegisterHeader *header = tab->card()->header();
    EXPECT_FALSE(header->stacked());
    const QRect settings = tab->settingsAction()->geometry();
    const QRect add = tab->newEntryAction()->geometry();
    EXPECT_EQ(settings.center().y(), add.center().y());
    // QRect::right() is left + width - 1, so the extra -1 turns the difference into the real gap.
    // For the same reason a button flush with the header's edge ends at width() - 1.
    EXPECT_EQ(add.left() - settings.right() - 1, p4vScaledPx(6));
    EXPECT_EQ(settings.left() - header->title()->geometry().right() - 1, p4vScaledPx(8));
    EXPECT_EQ(add.right(), header->width() - 1);
    EXPECT_EQ(tab->settingsAction()->toolTip(), QStringLiteral("Configuration"));

    // Items that are no list: the empty sentence.
    server.onJson("GET", kListPath, R"({"ok":true,"items":{"0":{"element":"Sol"}}})");
    // runTask carries the refresh through to its end, so the table can be read straight away
    // without waitFor.
    runTask(tab->refresh());
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->emptyText(), QString::fromUtf16(u"Aucun nettoyage sur la période."));
}

// Follows one dialog through load, change, refused save and accepted save. The steps build on each
// other: the body checked at the end holds the choice made before the refusal.
TEST_F(CleaningRegister, PlanSettingsRowsChoicesAndTheWholePlanSavedThenTheRegisterReloads)
{
    HygieneCleaningTab *tab = open(cleaningReply({}));
    CleaningPlanSettingsDialog *dialog = openSettings(tab);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(server.requestsTo(kPlanPath).first().method, QByteArray("GET"));
    // The order is that of the reply: 0 and 2 are the Sol rows, 1 is the Hotte.
    ASSERT_EQ(dialog->choices().size(), 3u) << "both Sol rows and the Hotte, no blank";
    // The later Sol wins; repeated minutes keep their first place with the last label.
    EXPECT_EQ(dialog->choices()[0]->shownLabel(), QStringLiteral("Toutes les 4 h"));
    EXPECT_EQ(dialog->choices()[2]->shownLabel(), QStringLiteral("Toutes les 4 h"));
    // The Hotte has no interval: its own label as one more choice.
    EXPECT_EQ(dialog->choices()[1]->shownLabel(), QString::fromUtf16(u"A définir"));
    EXPECT_EQ(dialog->choices()[1]->accessibleName(), QString::fromUtf16(u"Fréquence de Hotte aspirante"));
    EXPECT_EQ(dialog->choices()[1]->width(), p4vScaledPx(150));

    // Changing one Sol changes both.
    pick(dialog->choices()[0], 1440);
    ASSERT_EQ(dialog->choices().size(), 3u);
    EXPECT_EQ(dialog->choices()[0]->shownLabel(), QStringLiteral("Tous les jours"));
    EXPECT_EQ(dialog->choices()[2]->shownLabel(), QStringLiteral("Tous les jours"));

    // A failed save keeps the choices.
    click(dialog->saveButton());
    // The save request is still waiting in the queue here, so the dialog stays in this state until
    // answerPlan.
    EXPECT_TRUE(dialog->saving());
    EXPECT_EQ(dialog->saveButton()->options().label, QStringLiteral("..."));
    EXPECT_FALSE(dialog->choices()[0]->isEnabled()) << "no choice while saving";
    answerPlan(R"({"ok":false,"message":"Fréquence refusée."})", 422);
    ASSERT_TRUE(waitFor([&] { return !dialog->saving(); }));
    EXPECT_EQ(dialog->errorText(), QString::fromUtf16(u"Fréquence refusée."));
    EXPECT_EQ(dialog->choices()[0]->shownLabel(), QStringLiteral("Tous les jours"));
    EXPECT_TRUE(dialog->choices()[0]->isEnabled());

    // Counted before the save is answered; later, the reload might already be included and the
    // final wait for one more would time out.
    const int lists = int(server.requestsTo(kListPath).size());
    click(dialog->saveButton());
    answerPlan(R"({"ok":true,"message":""})");
    ASSERT_TRUE(waitFor([&] { return topDialog<CleaningPlanSettingsDialog>(window.get()) == nullptr; }));
    const auto saves = planSaves();
    // The refused save counts as well, so saves[1] is the accepted one.
    ASSERT_EQ(saves.size(), 2);
    // Two Sol rows give one key, with the picked 1440. The Hotte, which has no interval, is sent
    // as 0 and not left out.
    EXPECT_EQ(saves[1], (QList<std::pair<QString, QString>>{{"plan_minutes_json", QStringLiteral("{\"Sol\":1440,\"Hotte aspirante\":0}")},
                                                             {"entreprise", "4"}}));
    // The server's message was empty, so the tab's own sentence is shown; the next test covers a
    // message that is not empty.
    EXPECT_EQ(noticeText(), QStringLiteral("Plan de nettoyage enregistré."));
    EXPECT_TRUE(server.waitForRequests(kListPath, lists + 1)) << "the register reloads";
}

// Three openings in a row on one tab: a refused load, an empty plan that is saved, and a dialog
// closed unsaved.
TEST_F(CleaningRegister, AnEmptyPlanSavesAnEmptyObjectAndAFailedLoadOpensNothing)
{
    HygieneCleaningTab *tab = open(cleaningReply({}));
    click(tab->settingsAction());
    answerPlan(R"({"ok":false,"message":"Plan indisponible."})", 403);
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Plan indisponible."); }));
    // Checked after the notice has appeared: by then the refusal has been handled, so a missing
    // dialog is not just a late one.
    EXPECT_EQ(topDialog<CleaningPlanSettingsDialog>(window.get()), nullptr);
    // The opener has ended: it opens again.
    QTest::qWait(20);

    // Items that are a string count as an empty plan, not as a failed load, so the dialog still
    // opens.
    CleaningPlanSettingsDialog *dialog = openSettings(tab, R"({"ok":true,"items":"none"})");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->emptyLineText(), QString::fromUtf16(u"Aucun élément disponible."));
    click(dialog->saveButton());
    answerPlan(R"({"ok":true,"message":"Plan vide enregistré."})");
    ASSERT_TRUE(waitFor([&] { return topDialog<CleaningPlanSettingsDialog>(window.get()) == nullptr; }));
    // With no rows the save still goes out, with an empty object in the first field.
    EXPECT_EQ(planSaves().last().first(), (std::pair<QString, QString>{"plan_minutes_json", "{}"}));
    EXPECT_EQ(noticeText(), QStringLiteral("Plan vide enregistré."));

    // Closed without saving: no reload.
    QTest::qWait(250);
    // Taken after the pause, which leaves time for the reload of the previous save to arrive;
    // counted as a new request, it would break the equality at the end.
    const int lists = int(server.requestsTo(kListPath).size());
    dialog = openSettings(tab);
    ASSERT_NE(dialog, nullptr);
    click(dialog->closeButton());
    ASSERT_TRUE(waitFor([&] { return window->findChildren<P4VDialogRoute *>().isEmpty(); }));
    QTest::qWait(30);
    // That a request is absent can be judged only after some time, hence the short wait once the
    // dialog has gone.
    EXPECT_EQ(server.requestsTo(kListPath).size(), lists);
}

// Adds the theme as a parameter. The tests of the base class are not repeated for it.
class CleaningRegisterScreens : public CleaningRegister, public ::testing::WithParamInterface<P4VBrightness> {};

TEST_P(CleaningRegisterScreens, RegisterAndPlanSettings)
{
    // The theme is set before the widgets are built, so they are created with it.
    p4vThemeController().setBrightness(GetParam());
    boost::json::object second = cleaningJson(2, "Hotte aspirante et filtres", false);
    second["operator_short"] = "Julien P.";
    second["observed_at"] = "02/05/2024 16:20";
    HygieneCleaningTab *tab = open(cleaningReply({cleaningJson(1, "Plan de travail chaud", true), cleaningJson(3, "Sol de la cuisine", false),
                                                  second, cleaningJson(4, "Vitres de la salle", true)}));
    QCoreApplication::processEvents();
    const QString theme = GetParam() == P4VBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    // An empty result means that no picture was saved; the picture itself is not compared. The
    // theme in the name keeps the two runs from overwriting each other.
    EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("haccp-cleaning-") + theme).isEmpty());

    CleaningPlanSettingsDialog *dialog = openSettings(tab);
    ASSERT_NE(dialog, nullptr);
    QTest::qWait(250); // the opening transition
    EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("haccp-cleaning-plan-") + theme).isEmpty());
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
}

INSTANTIATE_TEST_SUITE_P(Themes, CleaningRegisterScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
} // namespace p4v::test
