// The thermal capture and registers against a fake server: time fields as typed, the exact save
// body, a failed save that keeps every field, the equipment options, the label preview after a
// save, the register rows and reprint, a kind switched during a load, and pages 17, 19 and 37.
#include "haccp/haccp_test_support.h"

#include <QLineEdit>

#include "core/page_title.h"
#include "core/settings_kit.h"
#include "haccp/haccp_label_print.h"
#include "haccp/haccp_registration.h"
#include "haccp/register_table.h"
#include "haccp/thermal_dialog.h"
#include "haccp/thermal_tab.h"

namespace p4v::test {
namespace {

const QString kThermalPath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_thermal_list.php");
const QString kHygienePath = QStringLiteral("/dashboard_hygiene.php");

QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Only the product, the tone and the print data vary. The print data may be any JSON value, which
// lets tests pass null, an empty object or a filled one.
boost::json::object thermalJson(const char *product, const char *tone, boost::json::value print)
{
    return {{"checkpoint", product},       {"type_label", "Réchauffement"}, {"started_at", "10:00 · 20,0 °C"},
            {"ended_at", "10:40 · 70,0 °C"}, {"duration_label", "40 min"},     {"operator_raw", "Inès Garnier"},
            {"operator_short", "Inès G."},   {"status_label", "Conforme"},     {"status_tone", tone},
            {"print_data", print}};
}

QByteArray thermalReply(const boost::json::array &items)
{
    return json(boost::json::object{{"ok", true}, {"items", items}});
}

// Ends at once, for tabs whose new entry action is not used in the test.
QCoro::Task<> nothingOpened(QString)
{
    co_return;
}

class Thermal : public HaccpFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the handlers below are placed on its server.
        HaccpFixture::SetUp();
        // Every hygiene action is posted to the same path, so the handler tells them apart by the
        // action in the body. The equipment list is answered straight away, and any other request
        // is kept in saves until the test answers it.
        server.onDeferred("POST", kHygienePath, [this](const RecordedRequest &request, std::shared_ptr<Responder> r) {
            const QString action = QString::fromStdString(std::string(jsonObject(request.body).at("action").as_string()));
            // The reply is read when the request arrives, so a test may change equipmentReply as
            // long as it does so before opening the dialog.
            if (action == QLatin1String("equipment_list"))
                return r->respond(FakeResponse::json(equipmentReply));
            saves << r;
        });
        server.onJson("GET", kThermalPath, thermalReply({}));
    }

    // Returns null if no dialog shows up within two seconds, so callers assert on the result
    // before using it.
    ThermalCaptureDialog *openDialog(const QString &kind)
    {
        // The task goes into the fixture because the dialog is still open when this helper
        // returns. Tests close the dialog and then run the task to its end.
        opening.emplace(openDashboardThermalModal(*shell, kind));
        ThermalCaptureDialog *dialog = nullptr;
        waitFor([&] { return (dialog = topDialog<ThermalCaptureDialog>(shell.get())) != nullptr; }, 2000);
        return dialog;
    }

    void answer(const QByteArray &body, int status = 200)
    {
        // A failed ASSERT leaves only this helper, not the calling test, but it does prevent
        // takeFirst on an empty list.
        ASSERT_TRUE(waitFor([&] { return !saves.isEmpty(); }));
        saves.takeFirst()->respond(FakeResponse::json(body, status));
    }

    // Typing adds to what a field already holds, so the fields must be empty when this is called.
    void fill(ThermalCaptureDialog *dialog, const QString &product, const QString &start, const QString &startTemp,
              const QString &end, const QString &endTemp)
    {
        typeText(dialog->productField(), product);
        typeText(dialog->startTimeField(), start);
        typeText(dialog->startTempField(), startTemp);
        typeText(dialog->endTimeField(), end);
        typeText(dialog->endTempField(), endTemp);
    }

    // Four items that give two options: the second repeats the first in capitals, the third has
    // broken accents to repair and the last is blank.
    QByteArray equipmentReply = R"({"ok":true,"items":[{"id":1,"nom_appareil":"Frigo 1"},{"id":2,"nom_appareil":"FRIGO 1"},)"
                                R"({"id":3,"nom_appareil":"R\u00c3\u00a9chaud"},{"id":4,"nom_appareil":" "}]})";
    // Save requests that wait for an answer, oldest first.
    QList<std::shared_ptr<Responder>> saves;
    // Empty until openDialog is called. Moving the task out for runTask uses it up, so each test
    // does that once, at its end.
    std::optional<QCoro::Task<>> opening;
};

TEST_F(Thermal, TypedTimesAndTheExactSaveBodyThenTheNoticeRefreshAndLabelPreview)
{
    makeShell();
    // The capital and the spaces are on purpose: the save body further down must contain the plain
    // "rechauffement".
    ThermalCaptureDialog *dialog = openDialog(QStringLiteral(" Rechauffement "));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->texts().title, u(u"Nouveau réchauffement"));
    EXPECT_EQ(dialog->equipmentSelect()->shownText(), u(u"Aucun équipement"));

    typeText(dialog->startTimeField(), QStringLiteral("1230"));
    EXPECT_EQ(dialog->startTimeField()->text(), QStringLiteral("12:30"));
    dialog->startTimeField()->clear();
    // The mask works on digits as they come and cannot know that a one-digit hour was meant, so
    // 930 ends as "93:0".
    typeText(dialog->startTimeField(), QStringLiteral("930"));
    EXPECT_EQ(dialog->startTimeField()->text(), QStringLiteral("93:0"));
    typeText(dialog->productField(), QStringLiteral("Sauce tomate"));
    typeText(dialog->endTimeField(), QStringLiteral("1040"));
    typeText(dialog->startTempField(), QStringLiteral("20"));
    typeText(dialog->endTempField(), QStringLiteral("70"));
    // The other fields are valid, so the refusal can only come from the start time "93:0". No
    // request may leave the dialog.
    click(dialog->saveButton());
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Format heure invalide. Utilisez HH:MM (ex: 12:00)."));
    EXPECT_TRUE(saves.isEmpty());

    dialog->startTimeField()->clear();
    // The letter is dropped and "10" stays in the field. It is completed to "10:00" only in the
    // save body.
    typeText(dialog->startTimeField(), QStringLiteral("10h"));
    EXPECT_EQ(dialog->startTimeField()->text(), QStringLiteral("10"));
    // The field already holds "70", so typing "0" makes it "700". The body must contain that text
    // exactly as typed.
    typeText(dialog->endTempField(), QStringLiteral("0"));
    EXPECT_EQ(dialog->endTempField()->text(), QStringLiteral("700"));
    EXPECT_EQ(dialog->shownConformity(), QString()) << "700 after 40 minutes conforms";
    dialog->setEquipment(u(u"Réchaud"));
    // Taken just before the save, so the check below counts only the refresh that the save causes.
    const int dashboardsBefore = dashboardLoads;
    click(dialog->saveButton());
    EXPECT_TRUE(dialog->busy());
    answer(R"({"ok":true,"label_data":{"type":"Réchauffement","product_name":"Sauce tomate"}})");
    // Compared byte by byte, so the order of the keys matters too. Temperatures travel as text,
    // not as numbers.
    EXPECT_EQ(server.requestsTo(kHygienePath).last().body,
              QByteArray(R"({"action":"save_thermal","thermal_kind":"rechauffement","product":"Sauce tomate",)"
                         R"("start_time":"10:00","end_time":"10:40","start_temp":"20","end_temp":"700","equipment":"Réchaud"})"));
    HaccpLabelPrintDialog *preview = nullptr;
    // The label data in the answer is what brings up the preview. The notice and the refresh are
    // checked after it appears, which shows that they did not wait for it to close.
    ASSERT_TRUE(waitFor([&] { return (preview = topDialog<HaccpLabelPrintDialog>(shell.get())) != nullptr; }));
    EXPECT_EQ(noticeText(), u(u"Enregistrement effectué."));
    EXPECT_EQ(dashboardLoads, dashboardsBefore + 1) << "refreshed before the preview";
    // The one route left is the preview, so the capture is gone and was not closed a second time.
    EXPECT_EQ(P4VDialogRoute::routesOf(shell.get()).size(), 1) << "the capture closed once";
    P4VDialogRoute::of(preview)->dismissFromBarrier();
    runTask(std::move(*opening));
}

TEST_F(Thermal, EquipmentOptionsAndAFailedSaveKeepsEveryField)
{
    makeShell();
    ThermalCaptureDialog *dialog = openDialog(QStringLiteral("decongelation"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->texts().title, u(u"Nouvelle décongélation"));
    QStringList options;
    // Selects each expected name in turn and reads back what the field shows. The empty name
    // stands for no equipment.
    for (const QString &name : {QString(), QStringLiteral("Frigo 1"), u(u"Réchaud")}) {
        dialog->setEquipment(name);
        options << dialog->equipmentSelect()->shownText();
    }
    EXPECT_EQ(options, (QStringList{u(u"Aucun équipement"), "Frigo 1", u(u"Réchaud")}));
    // Goes back to no equipment, so that the save below has to send an empty text for it.
    dialog->setEquipment({});

    // An end temperature of 4 is exactly on the limit and still conforms, so the dialog shows its
    // approval text for thawing.
    fill(dialog, "Saumon", "08:00", "-18", "12:00", "4");
    EXPECT_EQ(dialog->shownConformity(), ThermalCaptureDialog::thawingOkText());
    // Cleared first, since typing 6 after the 4 would give 46.
    dialog->endTempField()->clear();
    typeText(dialog->endTempField(), "6");
    EXPECT_EQ(dialog->shownConformity(), u(u"Décongélation non conforme · température finale au-dessus de +4 °C."));
    // A reading that does not conform is only warned about: the save is still sent.
    click(dialog->saveButton());
    answer(R"({"ok":false,"message":"Base indisponible."})", 500);
    // The dialog is busy until the failure has been handled. After that the same dialog must still
    // be on top, with its texts and its button label in place for another try.
    ASSERT_TRUE(waitFor([&] { return !dialog->busy(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Base indisponible."));
    EXPECT_EQ(topDialog<ThermalCaptureDialog>(shell.get()), dialog);
    EXPECT_EQ(dialog->productField()->text(), "Saumon");
    EXPECT_EQ(dialog->startTempField()->text(), "-18");
    EXPECT_EQ(dialog->endTimeField()->text(), "12:00");
    EXPECT_EQ(jsonObject(server.requestsTo(kHygienePath).last().body).at("equipment"), "") << "no equipment chosen";
    EXPECT_EQ(dialog->saveButton()->options().label, QStringLiteral("Enregistrer"));
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
}

TEST_F(Thermal, AFailedEquipmentListStillOpensAndASaveEndingAfterTheCloseStillRefreshes)
{
    // Must be set before openDialog, which triggers the equipment request. The dialog then has to
    // open without any equipment from the server.
    equipmentReply = R"({"ok":false,"message":"Non."})";
    makeShell();
    ThermalCaptureDialog *dialog = openDialog(QStringLiteral("refroidissement"));
    ASSERT_NE(dialog, nullptr);
    // 23:00 to 01:05 is 125 minutes across midnight, 5 over the limit, and 10 is not below 10, so
    // both reasons appear in one message.
    fill(dialog, "Riz", "23:00", "70", "01:05", "10");
    EXPECT_EQ(dialog->shownConformity(),
              u(u"Refroidissement non conforme: température finale >= 10°C ; durée > 2h (début 23:00, fin max 01:00)"));
    click(dialog->saveButton());
    // The save is still unanswered here. Closing the dialog must let the opening task end without
    // cancelling what follows the save, and the dialog pointer is not used again after this point.
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
    const int dashboardsBefore = dashboardLoads;
    // The answer comes after the dialog is gone. It has its own message, which replaces the usual
    // notice, and no label data.
    answer(R"({"ok":true,"message":"Refroidissement enregistré."})");
    EXPECT_TRUE(waitFor([&] { return dashboardLoads == dashboardsBefore + 1; }));
    EXPECT_EQ(noticeText(), u(u"Refroidissement enregistré."));
    EXPECT_TRUE(P4VDialogRoute::routesOf(shell.get()).isEmpty()) << "no preview without label data";
}

TEST_F(Thermal, RowsPrintButtonsAndAKindSwitchedDuringALoadEndsOnTheNewKind)
{
    QList<std::shared_ptr<Responder>> lists;
    // Takes the place of the empty list that SetUp answers with, so that the kind can change while
    // a load is open.
    server.onDeferred("GET", kThermalPath, [&](const RecordedRequest &, std::shared_ptr<Responder> r) { lists << r; });
    QList<boost::json::object> printed;
    auto *tab = new ThermalHygieneTab({client, QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00")},
                                      QStringLiteral("rechauffement"), nothingOpened,
                                      [&](boost::json::object label) { printed << label; });
    show(tab);
    ASSERT_TRUE(waitFor([&] { return lists.size() == 1; }));
    // The title follows the new kind at once, but the reload is held because the first load is
    // still running. The leading space must be trimmed.
    tab->setKind(QStringLiteral(" Refroidissement"));
    EXPECT_TRUE(tab->reloadHeld());
    EXPECT_EQ(tab->card()->header()->title()->title(), QStringLiteral("Refroidissement"));
    lists.takeFirst()->respond(FakeResponse::json(thermalReply({thermalJson("Vieux", "success", nullptr)})));
    // The first responder was taken out, so a size of 1 again means that the held load has been
    // sent.
    ASSERT_TRUE(waitFor([&] { return lists.size() == 1; }));
    // A row with almost nothing in it: missing texts become "-", and a tone the tab does not know
    // falls back to success with the label OK.
    boost::json::object onlyCheckpoint{{"checkpoint", "Riz"}, {"status_tone", "critical"}};
    lists.takeFirst()->respond(FakeResponse::json(thermalReply(
        {thermalJson("Sauce", "Danger ", boost::json::object{{"type", "Refroidissement"}}), onlyCheckpoint,
         thermalJson("Soupe", "warning", boost::json::object{})})));
    // The old kind answered with one row, so three rows show that the second answer has been
    // applied.
    ASSERT_TRUE(waitFor([&] { return !tab->busy() && tab->table()->rowCount() == 3; }));
    const QList<RecordedRequest> asked = server.requestsTo(kThermalPath);
    EXPECT_TRUE(asked[0].query.queryItemValue("kind") == "rechauffement");
    EXPECT_TRUE(asked[1].query.queryItemValue("kind") == "refroidissement") << "ends on the new kind";
    const auto &rows = tab->table()->rows();
    // Column 6 is the status and column 7 the print button. "Danger " matches the danger tone only
    // after trimming and lower-casing.
    EXPECT_EQ(rows[0][6].tone, p4vHygieneToneColor("danger"));
    EXPECT_EQ(rows[1][6].tone, p4vHygieneToneColor("success"));
    EXPECT_EQ(tab->table()->rowTexts()[1], u(u"Riz | - | - | - | - | - | OK | "));
    EXPECT_FALSE(rows[2][7].action) << "an empty print data: no button";
    ASSERT_TRUE(rows[0][7].action);
    // Runs the cell's action directly instead of clicking, then checks that the print data of this
    // very row reaches the callback.
    rows[0][7].action(tab);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].at("type"), "Refroidissement");
}

TEST_F(Thermal, PagesOpenTheirKindAndReloadAfterNouvelleSaisie)
{
    makeShell();
    p4vRegisterHaccpPages();
    // Page numbers with the title that their register must show. All three use the same tab class,
    // so the title is what tells them apart.
    for (const auto &[page, title] : {std::pair{17, u(u"Réchauffement")}, std::pair{19, QStringLiteral("Refroidissement")},
                                      std::pair{37, u(u"Décongélation")}}) {
        shell->selectPage(page);
        ThermalHygieneTab *tab = nullptr;
        // The search is repeated on each try, because the tab of the page before may still be
        // found just after the switch. The title check rules that one out.
        ASSERT_TRUE(waitFor([&] {
            tab = shell->findChild<ThermalHygieneTab *>();
            return tab && tab->isVisible() && tab->card()->header()->title()->title() == title && !tab->loading();
        })) << page;
    }
    // The loop ended on page 37, so this tab is the thawing one and its dialog must open with that
    // kind.
    auto *tab = shell->findChild<ThermalHygieneTab *>();
    // Each page visited has already loaded, so the reload is measured from this count instead of a
    // fixed number.
    const int before = int(server.requestsTo(kThermalPath).size());
    click(tab->addAction());
    ThermalCaptureDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<ThermalCaptureDialog>(shell.get())) != nullptr; }));
    EXPECT_EQ(dialog->texts().title, u(u"Nouvelle décongélation"));
    // Nothing was saved: closing the dialog is enough to cause the reload.
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    EXPECT_TRUE(server.waitForRequests(kThermalPath, before + 1)) << "reloaded once the dialog closed";
}

class ThermalScreens : public Thermal, public ::testing::WithParamInterface<P4VBrightness> {};

TEST_P(ThermalScreens, RegisterAndDialog)
{
    p4vThemeController().setBrightness(GetParam());
    // One row with print data and one without, so the picture shows a row with its button and a
    // row with none.
    server.onJson("GET", kThermalPath,
                  thermalReply({thermalJson("Sauce tomate", "success", boost::json::object{{"type", "x"}}),
                                thermalJson("Riz", "danger", nullptr)}));
    auto *tab = new ThermalHygieneTab({client, QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00")},
                                      QStringLiteral("rechauffement"), nothingOpened, {});
    show(tab, QSize(1400, 720));
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    QCoreApplication::processEvents();
    const QString theme = GetParam() == P4VBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("haccp-thermal-register-") + theme).isEmpty());

    // The register above is shown in window, while the dialog needs the shell, which is created
    // only for this second half.
    makeShell();
    ThermalCaptureDialog *dialog = openDialog(QStringLiteral("decongelation"));
    ASSERT_NE(dialog, nullptr);
    // 5 and 6 are both above the limit of 4, so the picture includes the warning that names both
    // temperatures.
    fill(dialog, "Saumon", "08:00", "5", "12:00", "6");
    // Gives the dialog time to settle before the picture is taken.
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenshot(shell.get(), QStringLiteral("haccp-thermal-capture-") + theme).isEmpty());
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
}

// A TEST_P body runs only through an instantiation like this one, here once in light and once in
// dark.
INSTANTIATE_TEST_SUITE_P(Themes, ThermalScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
} // namespace p4v::test
