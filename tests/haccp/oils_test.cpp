// The oils register and "Nouvelle huile" against a fake server: rows and photo cells, the
// one-row header on a phone, the dialog's exact bodies with and without a photo, a server error
// that keeps the dialog and its photo, and page 20 of a real shell that reloads after the dialog
// closes, saved or cancelled.
#include "haccp/haccp_test_support.h"

#include <QTemporaryDir>

#include "core/buttons.h"
#include "core/page_title.h"
#include "haccp/haccp_registration.h"
#include "haccp/oil_change_dialog.h"
#include "haccp/oils_tab.h"

namespace p4v::test {
namespace {

const QString kOilsPath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_huiles_list.php");

// Builds a row that is complete and valid; tests then change or erase single keys, so each odd
// cell comes from one visible difference.
boost::json::object oilJson(int id, const char *checkpoint, bool hasPhoto)
{
    return {{"id", id},
            {"has_photo", hasPhoto},
            {"checkpoint", checkpoint},
            {"action_label", "Changement d'huile"},
            {"operator_raw", "Inès Garnier"},
            {"operator_short", "Inès G."},
            {"observed_at", "03/05/2024 15:30"}};
}

// Serves as an opener that does nothing. A tab given an empty one draws its add button disabled,
// which would show in the screenshot. The co_return is what makes this a coroutine.
QCoro::Task<> nothingOpened()
{
    co_return;
}

QByteArray oilsReply(const boost::json::array &items)
{
    return json(boost::json::object{{"ok", true}, {"items", items}});
}

class Oils : public HaccpFixture {
protected:
    void SetUp() override
    {
        HaccpFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        server.onDeferred("POST", "/dashboard_hygiene.php", [this](const RecordedRequest &, std::shared_ptr<Responder> r) { saves << r; });
        // An empty register is the default reply, so tests about the dialog need no rows. A test
        // that wants some sets the reply again before it shows the tab.
        server.onJson("GET", kOilsPath, oilsReply({}));
    }

    OilChangeDialog *openDialog()
    {
        opening.emplace(openDashboardOilChangeModal(*shell));
        OilChangeDialog *dialog = nullptr;
        // The result of the wait is dropped on purpose: on a timeout the pointer stays null, and
        // the callers assert on that.
        waitFor([&] { return (dialog = topDialog<OilChangeDialog>(shell.get())) != nullptr; }, 1000);
        return dialog;
    }

    // Waits for a save to be pending, then answers the oldest. The reply goes out only here, so
    // whatever a test checks between the click and this call is the saving state.
    void answer(const QByteArray &body, int status = 200)
    {
        ASSERT_TRUE(waitFor([&] { return !saves.isEmpty(); }));
        saves.takeFirst()->respond(FakeResponse::json(body, status));
    }

    QByteArray lastBody() const { return server.requestsTo(QStringLiteral("/dashboard_hygiene.php")).last().body; }

    QTemporaryDir folder;
    QList<std::shared_ptr<Responder>> saves;
    // Must be run to its end before the dialog is opened again, since opening replaces the stored
    // task.
    std::optional<QCoro::Task<>> opening;
};

TEST_F(Oils, RowsPhotoCellsAndTheOneRowHeaderOnAPhone)
{
    boost::json::object numeric = oilJson(2, "Friteuse bar", true);
    // Only a JSON true counts as having a photo. With the number 1 the row's last cell stays
    // empty, as the second expected row shows.
    numeric["has_photo"] = 1;
    boost::json::object blank = oilJson(3, "", false);
    // Absent and blank texts end the same way: the third row shows "-" both for the missing
    // checkpoint and for the operator name made of one space.
    blank.erase("checkpoint");
    blank["operator_short"] = " ";
    server.onJson("GET", kOilsPath, oilsReply({oilJson(1, "Friteuse cuisine", true), numeric, blank}));
    auto *tab = new HygieneOilsTab({client, QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00")}, {});
    // The width of 400 is narrower than the table, which keeps its own width regardless, and it is
    // also the phone size at which the header must still stay on one row.
    show(tab, QSize(400, 700));
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    HygieneRegisterTable *table = tab->table();
    EXPECT_EQ(table->property("rowTexts").toStringList(),
              (QStringList{QString::fromUtf16(u"Friteuse cuisine | Changement d'huile | Inès G. | 03/05/2024 15:30 | Voir la photo"),
                           QString::fromUtf16(u"Friteuse bar | Changement d'huile | Inès G. | 03/05/2024 15:30 | "),
                           QString::fromUtf16(u"- | Changement d'huile | - | 03/05/2024 15:30 | ")}));
    // Third row, third column: the operator cell. Its tooltip comes from the full name, so it
    // survives when the short name is blank.
    EXPECT_EQ(table->rows()[2][2].toolTip, QString::fromUtf16(u"Inès Garnier")) << "a blank short name still shows the full one";
    // The table is as wide as its columns together: 220 + 280 + 170 + 220 + 56 = 946.
    EXPECT_DOUBLE_EQ(table->tableWidth(), 946);
    EXPECT_EQ(table->columnWidths(), (std::vector<double>{220, 280, 170, 220, 56}));
    HygieneRegisterHeader *header = tab->card()->header();
    EXPECT_FALSE(header->stacked());
    EXPECT_EQ(tab->addAction()->y(), 0) << "aligned to the top";
    EXPECT_EQ(header->title()->y(), 0);
    // QRect::right() is the last pixel inside the rectangle, so one more is taken off to get the
    // true gap between title and button.
    EXPECT_EQ(tab->addAction()->x() - header->title()->geometry().right() - 1, p4vScaledPx(8));
    EXPECT_EQ(tab->addAction()->label(), QStringLiteral("ajouter"));
    EXPECT_FALSE(tab->addAction()->isEnabled()) << "no dialog to open";
    EXPECT_EQ(table->emptyText(), QString::fromUtf16(u"Aucun changement d'huile sur la période."));
}

TEST_F(Oils, ConfirmWithoutAndWithAPhotoAndAServerErrorKeepsTheDialogAndItsPhoto)
{
    makeShell();
    OilChangeDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->photoField()->compact());
    EXPECT_TRUE(dialog->hasFooter()) << "the buttons stand in the footer";
    // Creating the shell already loads the dashboard, so the refresh is measured as one more than
    // the count taken just before the click.
    int dashboardsBefore = dashboardLoads;
    click(dialog->confirmButton());
    EXPECT_EQ(dialog->confirmButton()->options().label, QStringLiteral("..."));
    EXPECT_FALSE(dialog->photoField()->isActive());
    // The save is still held, so this tap falls in the saving state and must leave the one dialog
    // route in place.
    click(dialog->cancelButton());
    EXPECT_EQ(P4VDialogRoute::routesOf(shell.get()).size(), 1) << "no cancelling while saving";
    answer(R"({"ok":true})");
    runTask(std::move(*opening));
    EXPECT_EQ(lastBody(), QByteArray(R"({"action":"oil_change"})"));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Changement d'huile enregistré."));
    EXPECT_TRUE(waitFor([&] { return dashboardLoads == dashboardsBefore + 1; })) << "a silent dashboard refresh";
    // Clears the success notice so that the error text expected further down cannot be mistaken
    // for an older one.
    p4vDismissNotice();

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const QByteArray photo("fresh oil + basket");
    // Goes through the real camera dialog with a file of known bytes, which lets the body be
    // checked against exactly those bytes after decoding.
    photograph(dialog->photoField(), shell.get(), folder.filePath(QStringLiteral("oil.jpg")), photo);
    ASSERT_TRUE(dialog->photo().has_value());
    click(dialog->confirmButton());
    answer(R"({"ok":false,"message":"Erreur serveur."})", 500);
    ASSERT_TRUE(waitFor([&] { return !dialog->saving(); }));
    const boost::json::object body = jsonObject(lastBody());
    // Two keys, the action and the photo. Without a photo the key is left out altogether, as the
    // first body in this test shows, and is not sent as null or empty.
    EXPECT_EQ(body.size(), 2u);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(std::string(body.at("photo_base64").as_string()))), photo);
    EXPECT_EQ(noticeText(), QStringLiteral("Erreur serveur."));
    EXPECT_EQ(topDialog<OilChangeDialog>(shell.get()), dialog) << "the dialog stays";
    EXPECT_TRUE(dialog->photo().has_value()) << "with its photo";
    EXPECT_TRUE(dialog->photoField()->isActive());
    EXPECT_EQ(dialog->confirmButton()->options().label, QStringLiteral("Confirmer"));

    dashboardsBefore = dashboardLoads;
    click(dialog->confirmButton());
    answer(R"({"ok":true,"message":"Huile changée."})");
    runTask(std::move(*opening));
    // The retry is compared with the first body as a whole, so the photo kept after the error is
    // the one sent again, with nothing added.
    EXPECT_EQ(jsonObject(lastBody()), body) << "the same photo again";
    EXPECT_EQ(noticeText(), QStringLiteral("Huile changée."));
    EXPECT_TRUE(waitFor([&] { return dashboardLoads == dashboardsBefore + 1; }));
}

TEST_F(Oils, PageTwentyOpensTheDialogFromAjouterAndReloadsAfterItClosesSavedOrCancelled)
{
    makeShell();
    // The page must be registered before it is selected, as the shell builds it from the number
    // alone.
    p4vRegisterHaccpPages();
    shell->selectPage(20);
    HygieneOilsTab *tab = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The lookup gives null until the page has been built, so the pointer is tested before its
        // loading state. The tab belongs to the shell.
        tab = shell->findChild<HygieneOilsTab *>();
        return tab && !tab->loading();
    }));
    // Sets the base for the counts below: one request for the first load, two after the cancelled
    // dialog, three after the saved one.
    ASSERT_TRUE(server.waitForRequests(kOilsPath, 1));

    click(tab->addAction());
    OilChangeDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<OilChangeDialog>(shell.get())) != nullptr; }));
    click(dialog->cancelButton());
    EXPECT_TRUE(server.waitForRequests(kOilsPath, 2)) << "cancelled: one reload";
    // Cancelling reloads the list although it sent nothing, so the reload follows the closing of
    // the dialog and not a successful save.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/dashboard_hygiene.php")).isEmpty());

    // The dashboard alert's hook is the same dialog; saved, the page reloads once more.
    QTest::qWait(250);
    click(tab->addAction());
    // The pointer still holds the cancelled dialog's address at this point; the condition assigns
    // it again on each try, so the old value is never used.
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<OilChangeDialog>(shell.get())) != nullptr; }));
    click(dialog->confirmButton());
    answer(R"({"ok":true,"message":"OK."})");
    EXPECT_TRUE(server.waitForRequests(kOilsPath, 3));
    QTest::qWait(50);
    // The wait above is satisfied by three or more requests. After a short pause the exact count
    // shows that the closing and the save did not each cause a reload.
    EXPECT_EQ(server.requestsTo(kOilsPath).size(), 3) << "once";
}

class OilsScreens : public Oils, public ::testing::WithParamInterface<P4VBrightness> {};

TEST_P(OilsScreens, RegisterAndDialog)
{
    p4vThemeController().setBrightness(GetParam());
    boost::json::object older = oilJson(2, "Friteuse cuisine", false);
    older["operator_short"] = "Julien P.";
    older["observed_at"] = "28/04/2024 15:10";
    server.onJson("GET", kOilsPath, oilsReply({oilJson(1, "Friteuse cuisine", true), older}));
    auto *tab = new HygieneOilsTab({client, QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00")},
                                   nothingOpened);
    // The register is shown in the fixture's plain window, and the dialog later on a real shell,
    // so the two pictures are taken from different windows.
    show(tab);
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    QCoreApplication::processEvents();
    const QString theme = GetParam() == P4VBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("haccp-oils-") + theme).isEmpty());

    makeShell();
    OilChangeDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    photograph(dialog->photoField(), shell.get(), folder.filePath(QStringLiteral("oil.jpg")), "photo");
    QTest::qWait(300); // the camera dialog's fade
    EXPECT_FALSE(saveScreenshot(shell.get(), QStringLiteral("haccp-oils-change-") + theme).isEmpty());
    // The photo was never confirmed, so the dialog is dismissed without a save and no held reply
    // is left to answer.
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
}

INSTANTIATE_TEST_SUITE_P(Themes, OilsScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
} // namespace p4v::test
