// The use-by date labels against a fake server: the date reading, the 150 ms pause and the search
// number of the batch searches, the pick and the chips, both save forms word for word, the label
// preview after a save, and the register with its reprint on page 18.
#include "haccp/haccp_test_support.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "haccp/dlc_label_dialog.h"
#include "haccp/dlc_tab.h"
#include "haccp/haccp_label_print.h"
#include "haccp/haccp_registration.h"
#include "haccp/register_table.h"

namespace p4v::test {
namespace {

// Checks the date and text rules directly, then the label dialog opened from the shell, then the
// register tab. Searches and saves share one admin path and are told apart by the query value f;
// the fixture parks both kinds, so a test can answer them late or out of order. Other calls to
// that path get a 404, after which the register loads from its own list path. The dialog's opener
// is a coroutine kept in the fixture while the test clicks, and the dialog tests run it to its end
// once the last dialog is closed. Save bodies are compared as ordered field lists.
const QString kAdminPath = QStringLiteral("/admin/ajax.php");
const QString kDlcListPath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_congelation_list.php");

QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

TEST(DlcRules, ParseDlcDate)
{
    // 31/02/2025 passes the day limit of 31 and rolls over: February 2025 has 28 days, so three
    // days more give 3 March. Month 13 is refused in the day-first form but rolls into January
    // 2026 in the year-first form. Two-digit years split between centuries, 25 giving 2025 and 75
    // giving 1975; a one-digit year is refused.
    const std::vector<std::pair<QString, std::optional<QDate>>> cases{
        {"05/11/2025", QDate(2025, 11, 5)}, {"5.1.25", QDate(2025, 1, 5)},   {"5-1-75", QDate(1975, 1, 5)},
        {"2025-11-05", QDate(2025, 11, 5)}, {"31/02/2025", QDate(2025, 3, 3)}, {"2025-13-01", QDate(2026, 1, 1)},
        {"32/01/2025", std::nullopt},       {"01/13/2025", std::nullopt},     {"", std::nullopt},
        {"demain", std::nullopt},           {"1/1/2", std::nullopt},
    };
    for (const auto &[text, day] : cases)
        EXPECT_EQ(parseDlcDate(text), day) << text.toStdString();
    EXPECT_EQ(p4vDlcSuggestionText({{"lot", "L1"}, {"checkpoint", "Yaourt"}}), u(u"L1 • Yaourt"));
    // A label, once trimmed, is used as it is in place of the lot and checkpoint.
    EXPECT_EQ(p4vDlcSuggestionText({{"lot", "L1"}, {"label", " Lot L1 "}}), "Lot L1");
    // An empty part is skipped together with its separator, so no double bullet appears.
    EXPECT_EQ(p4vDlcBatchSummary({{"lot", "L1"}, {"checkpoint", ""}, {"dlc", "15/04/2027"}}), u(u"L1 • DLC: 15/04/2027"));
}

// Parks searches and saves separately, so a test can leave a search open while it answers a save.
class Dlc : public HaccpFixture {
protected:
    void SetUp() override
    {
        HaccpFixture::SetUp();
        server.onDeferred("*", kAdminPath, [this](const RecordedRequest &request, std::shared_ptr<Responder> r) {
            const QString handler = request.query.queryItemValue("f");
            if (handler == "ajax_hygiene_lot_search.php")
                searches << std::pair{request.query.queryItemValue("q"), r};
            else if (handler == "ajax_hygiene_congelation_save.php")
                saves << r;
            else // the registers then take the hygiene route
                r->respond(FakeResponse::json(R"({"ok":false,"message":"Not found"})", 404));
        });
        // The register starts out empty; tests that need rows set another reply before they open
        // it.
        server.onJson("GET", kDlcListPath, json(boost::json::object{{"ok", true}, {"items", boost::json::array{}}}));
    }

    // Starts the opener without waiting for its end, which comes after the dialog has closed;
    // waiting here would block the test before it could click. Gives null if no dialog shows
    // within 2000 ms.
    DashboardEtiquetageDlcDialog *openDialog()
    {
        opening.emplace(openDashboardEtiquetageDlcModal(*shell));
        DashboardEtiquetageDlcDialog *dialog = nullptr;
        waitFor([&] { return (dialog = topDialog<DashboardEtiquetageDlcDialog>(shell.get())) != nullptr; }, 2000);
        return dialog;
    }

    static QByteArray batches(const boost::json::array &items)
    {
        return json(boost::json::object{{"ok", true}, {"items", items}});
    }

    // The text searched for and its responder, in the order sent. Entries are not removed once
    // answered, so searches[0] remains the first search of the test.
    QList<std::pair<QString, std::shared_ptr<Responder>>> searches;
    QList<std::shared_ptr<Responder>> saves;
    // Empty until openDialog. It has to stay alive while the dialog is open, because the coroutine
    // still has work to do after the save or the close.
    std::optional<QCoro::Task<>> opening;
};

// Takes a finished product from typing to the printed label. Two answers arrive in reverse order
// on purpose, and each validation message is provoked before it is resolved.
TEST_F(Dlc, OneSearchAfterThePauseTheLatestAnswerOnlyAndAFinishedProductSaved)
{
    makeShell();
    DashboardEtiquetageDlcDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    typeText(dialog->singleSearch(), " a ");
    EXPECT_FALSE(dialog->searchPending("finished")) << "one character: no search";
    dialog->singleSearch()->clear();
    typeText(dialog->singleSearch(), "ab");
    typeText(dialog->singleSearch(), "c");
    ASSERT_TRUE(waitFor([&] { return searches.size() == 1; }));
    // Longer than the 150 ms pause, so a second search for "ab" would have shown up by now.
    QTest::qWait(200);
    ASSERT_EQ(searches.size(), 1) << "ab then abc within 150 ms: one search";
    EXPECT_EQ(searches[0].first, "abc");
    // A newer search overtakes the first: the first's late answer is dropped.
    typeText(dialog->singleSearch(), "d");
    ASSERT_TRUE(waitFor([&] { return searches.size() == 2; }));
    searches[1].second->respond(FakeResponse::json(batches({{{"lot", "LOT12"}, {"checkpoint", "Yaourt"}, {"dlc", "15/04/2027"}}})));
    ASSERT_TRUE(waitFor([&] { return dialog->suggestions("finished")->count() == 1; }));
    // Two batches instead of one, so the count would turn to 2 if this late answer were taken. The
    // wait after it gives that mistake time to show.
    searches[0].second->respond(FakeResponse::json(batches({{{"lot", "OLD"}}, {{"lot", "OLDER"}}})));
    QTest::qWait(100);
    ASSERT_EQ(dialog->suggestions("finished")->count(), 1);
    EXPECT_EQ(dialog->suggestions("finished")->item(0)->text(), u(u"LOT12 • Yaourt"));

    click(dialog->saveButton());
    EXPECT_EQ(dialog->message(), "Nouvelle DLC invalide (JJ/MM/AAAA).") << "the date first";
    // With the date set, the same click now gets as far as the missing batch. Suggestions on
    // screen are not enough: one must be picked.
    dialog->setDlc("finished", QDate(2027, 5, 2));
    click(dialog->saveButton());
    EXPECT_EQ(dialog->message(), u(u"Sélectionnez un lot depuis la liste."));
    QListWidget *list = dialog->suggestions("finished");
    // A list receives its mouse events on the viewport, and visualItemRect uses the viewport's
    // coordinates, so the click lands on the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(dialog->chosenBatch().has_value());
    EXPECT_EQ(dialog->singleSearch()->text(), "LOT12");
    EXPECT_EQ(dialog->summary(), u(u"LOT12 • Yaourt • DLC: 15/04/2027"));
    // Editing the text can drop the chosen batch, but a change of case alone neither drops it nor
    // starts a search.
    dialog->singleSearch()->setText("lot12");
    EXPECT_TRUE(dialog->chosenBatch().has_value()) << "the same batch ignoring case";
    EXPECT_FALSE(dialog->searchPending("finished"));
    // Goes to the other kind and back; the batch and the date belong to the finished product and
    // must both still be there.
    click(dialog->kindToggle("homemade"));
    click(dialog->kindToggle("finished"));
    EXPECT_EQ(dialog->summary(), u(u"LOT12 • Yaourt • DLC: 15/04/2027")) << "kept across a kind switch";
    EXPECT_EQ(dialog->dlcField("finished")->text(), "02/05/2027");

    // Read before the save, so the check further down counts just the refresh that the save
    // causes.
    const int dashboardsBefore = dashboardLoads;
    click(dialog->saveButton());
    EXPECT_TRUE(dialog->busy());
    ASSERT_TRUE(waitFor([&] { return !saves.isEmpty(); }));
    // The product name comes from the batch's checkpoint. Fields of the other kind are sent too,
    // but empty: "" for the joined list and "[]" for the JSON one.
    EXPECT_EQ(formFields(server.requestsTo(kAdminPath).last().body),
              (QList<std::pair<QString, QString>>{{"kind", "finished"}, {"product", "Yaourt"}, {"dlc", "02/05/2027"},
                                                  {"congelation_kind", "finished"}, {"congelation_lot_selected", "LOT12"},
                                                  {"congelation_lots_multi", ""}, {"lots_json", "[]"}}));
    saves.takeFirst()->respond(FakeResponse::json(
        R"({"ok":true,"data":{"type":"Produit fini","product_name":"Yaourt","lots":["LOT12"],"dlc":"02/05/2027"}})"));
    HaccpLabelPrintDialog *preview = nullptr;
    ASSERT_TRUE(waitFor([&] { return (preview = topDialog<HaccpLabelPrintDialog>(shell.get())) != nullptr; }));
    EXPECT_EQ(preview->kind(), HaccpLabelPrintDialog::Kind::dlc);
    EXPECT_EQ(dashboardLoads, dashboardsBefore + 1) << "the after-save refresh ran first";
    P4VDialogRoute::of(preview)->dismissFromBarrier();
    // The preview is closed first; then the opener is run to its end, so no coroutine is left
    // pending when the fixture goes. The task is moved because it cannot be copied.
    runTask(std::move(*opening));
}

// The homemade form collects several batches, which addMulti adds here directly without a search.
// The order of adding and removing decides the lists in the body.
TEST_F(Dlc, AHomemadeProductWithItsChipsAndAFailedSaveKeepsTheForm)
{
    makeShell();
    DashboardEtiquetageDlcDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    click(dialog->kindToggle("homemade"));
    typeText(dialog->productName(), "Lasagnes maison");
    dialog->addMulti({{"lot", "A1"}});
    // Stored trimmed, as "B2".
    dialog->addMulti({{"lot", " B2 "}});
    typeText(dialog->multiSearch(), "a1");
    ASSERT_TRUE(waitFor([&] { return searches.size() == 1; }));
    searches[0].second->respond(FakeResponse::json(batches({{{"lot", "a1"}, {"checkpoint", "Farine"}}})));
    ASSERT_TRUE(waitFor([&] { return dialog->suggestions("homemade")->count() == 1; }));
    // Batches are compared without regard to case, so this adds nothing and the first spelling,
    // A1, is kept.
    dialog->addMulti({{"lot", "a1"}});
    EXPECT_EQ(dialog->batches(), (QStringList{"A1", "B2"})) << "a1 is already there";
    EXPECT_EQ(dialog->suggestions("homemade")->count(), 1) << "the list stays open";
    // Takes B2 out before C3 is added at the end, which leaves A1, C3 for the save.
    dialog->removeBatch("B2");
    dialog->addMulti({{"lot", "C3"}});
    dialog->setDlc("homemade", QDate(2026, 1, 9));
    click(dialog->saveButton());
    ASSERT_TRUE(waitFor([&] { return !saves.isEmpty(); }));
    // The batches go out twice, joined with "||" and as a JSON array, while the single-batch field
    // stays empty: the reverse of the finished product's form.
    EXPECT_EQ(formFields(server.requestsTo(kAdminPath).last().body),
              (QList<std::pair<QString, QString>>{{"kind", "homemade"}, {"product", "Lasagnes maison"}, {"dlc", "09/01/2026"},
                                                  {"congelation_kind", "homemade"}, {"congelation_lot_selected", ""},
                                                  {"congelation_lots_multi", "A1||C3"}, {"lots_json", R"(["A1","C3"])"}}));
    saves.takeFirst()->respond(FakeResponse::json(R"({"ok":false,"message":"Lot inconnu."})", 422));
    ASSERT_TRUE(waitFor([&] { return !dialog->busy(); }));
    // The refusal is shown in the dialog, which stays open with the name and batches as entered,
    // ready for another try.
    EXPECT_EQ(dialog->message(), "Lot inconnu.");
    EXPECT_EQ(dialog->productName()->text(), "Lasagnes maison");
    EXPECT_EQ(dialog->batches(), (QStringList{"A1", "C3"}));
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
}

// Reaches the tab through the shell's page 18, then uses both of its ways out: the reprint of a
// row and the dialog for a new label.
TEST_F(Dlc, RegisterRowsReprintAndPageEighteenReloadsAfterTheDialogCloses)
{
    boost::json::object full{{"checkpoint", "Yaourt"},   {"type_label", "Produit fini"}, {"lot_display", "LOT12 • 02/05/2027"},
                             {"operator_raw", "Inès Garnier"}, {"operator_short", "Inès G."}, {"observed_at", "03/05/2024 10:00"},
                             {"print_data", {{"type", "Produit fini"}}}};
    // Has a name and nothing else usable: missing texts become "-", and print_data that is no
    // object leaves the reprint cell empty.
    boost::json::object bare{{"checkpoint", "Soupe"}, {"print_data", "x"}};
    server.onJson("GET", kDlcListPath, json(boost::json::object{{"ok", true}, {"items", {full, bare}}}));
    makeShell();
    p4vRegisterHaccpPages();
    shell->selectPage(18);
    EtiquetageDlcTab *tab = nullptr;
    // The tab is looked up again at each poll, since it may not exist yet right after the page is
    // selected. Both rows must be in before the texts are compared.
    ASSERT_TRUE(waitFor([&] {
        tab = shell->findChild<EtiquetageDlcTab *>();
        return tab && !tab->loading() && tab->table()->rowCount() == 2;
    }));
    EXPECT_EQ(tab->table()->rowTexts(), (QStringList{u(u"Yaourt | Produit fini | LOT12 • 02/05/2027 | Inès G. | 03/05/2024 10:00 | Imprimer l'étiquette"),
                                                     u(u"Soupe | - | - | - | - | ")}));
    // Cell 5 is the reprint; its action is called directly, with the tab as the widget it starts
    // from.
    tab->table()->rows()[0][5].action(tab);
    HaccpLabelPrintDialog *preview = nullptr;
    ASSERT_TRUE(waitFor([&] { return (preview = topDialog<HaccpLabelPrintDialog>(shell.get())) != nullptr; }));
    P4VDialogRoute::of(preview)->dismissFromBarrier();
    QTest::qWait(300);
    // Counted after the preview has closed and the pause is over, so the one extra request awaited
    // below comes from the dialog.
    const int before = int(server.requestsTo(kDlcListPath).size());
    click(tab->addAction());
    DashboardEtiquetageDlcDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<DashboardEtiquetageDlcDialog>(shell.get())) != nullptr; }));
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    EXPECT_TRUE(server.waitForRequests(kDlcListPath, before + 1)) << "closed unsaved: reloaded";
}

// Runs the picture test once per theme, with the parked searches and saves of the base fixture.
class DlcScreens : public Dlc, public ::testing::WithParamInterface<P4VBrightness> {};

TEST_P(DlcScreens, RegisterAndDialog)
{
    p4vThemeController().setBrightness(GetParam());
    const QString theme = GetParam() == P4VBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    boost::json::object entry{{"checkpoint", "Lasagnes maison"}, {"type_label", "Produit fait maison"},
                              {"lot_display", "A1, C3 • 09/01/2026"}, {"operator_short", "Inès G."},
                              {"observed_at", "03/05/2024 10:00"}, {"print_data", {{"type", "x"}}}};
    // Replaces the empty list from SetUp before the tab is built, so the picture has a row with
    // its reprint link.
    server.onJson("GET", kDlcListPath, json(boost::json::object{{"ok", true}, {"items", {entry}}}));
    auto *tab = new EtiquetageDlcTab({client, QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00")}, {}, {});
    show(tab, QSize(1200, 600));
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("haccp-dlc-register-") + theme).isEmpty());

    // The register was shown in the fixture's window; the dialog needs a shell, so the second
    // picture is taken from there.
    makeShell();
    DashboardEtiquetageDlcDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    click(dialog->kindToggle("homemade"));
    typeText(dialog->productName(), "Lasagnes maison");
    dialog->addMulti({{"lot", "A1"}});
    dialog->addMulti({{"lot", "C3"}});
    dialog->setDlc("homemade", QDate(2026, 1, 9));
    // Leaves time for the opening transition and the new chips to settle before the picture is
    // taken.
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenshot(shell.get(), QStringLiteral("haccp-dlc-capture-") + theme).isEmpty());
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
}

INSTANTIATE_TEST_SUITE_P(Themes, DlcScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
} // namespace p4v::test
