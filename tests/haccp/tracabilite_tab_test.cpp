// The traceability register against a fake server: its rows and badges, its one-row header, the
// label photo dialog over the server's address, "prendre une photo" whose save reloads the page
// before the dialog closes, page 15 in the shell, and screenshots in both themes.
#include "haccp/tracabilite_test_support.h"

#include <QPainter>

#include "core/buttons.h"
#include "core/network_image.h"
#include "core/page_title.h"
#include "haccp/haccp_registration.h"
#include "haccp/register_table.h"
#include "haccp/tracabilite_tab.h"

namespace p4v::test {
namespace {

// Builds one register entry. The badge comes from status. The lot and dlc_display share one cell,
// and operator_short is shown with operator_raw as its tooltip. photo is empty by default, which
// leaves the row without a photo button. Tests overwrite or erase single keys to reach an edge
// case.
boost::json::object entryJson(const char *product, const char *status, const char *photo = "")
{
    return {{"checkpoint", product},
            {"lot", "L240915A"},
            {"dlc_display", "15/04/2026"},
            {"operator_raw", "Inès Garnier"},
            {"operator_short", "Inès G."},
            {"temperature_display", "3,5 °C"},
            {"supplier", "Laiterie du Val"},
            {"observed_at", "03/05/2024 07:40"},
            {"status", status},
            {"photo_url", photo}};
}

// Wraps the entries in the list's envelope. An empty array is a valid answer too and leads to the
// register's empty text.
QByteArray listReply(const boost::json::array &items)
{
    return json(boost::json::object{{"ok", true}, {"period", {{"start_ymd", "2024-05-03"}}}, {"items", items}});
}

class TracabiliteTabTest : public TracabiliteFixture {
protected:
    // Shows the tab in the test window at a logical size. Its list may still be on the way when
    // this returns, so callers wait for loading() to turn false before they read rows.
    TracabiliteTab *open(QSize logical = QSize(1100, 720))
    {
        auto *tab = new TracabiliteTab({client, QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00")},
                                       registry);
        show(tab, logical);
        return tab;
    }
    // A picture the fake server serves at path.
    void servePicture(const QString &path, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so the fill comes before any drawing.
        image.fill(QColor(0xFD, 0xFB, 0xF2));
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 6));
        painter.drawRect(image.rect().adjusted(20, 20, -20, -20));
        // Painting ends before the image is encoded, so that the PNG holds the finished frame.
        painter.end();
        const QByteArray bytes = pngBytes(image);
        // The bytes are captured by value because the handler runs later, when this function's
        // locals are gone.
        server.on("GET", path, [bytes](const RecordedRequest &) {
            FakeResponse response;
            response.body = bytes;
            response.contentType = "image/png";
            return response;
        });
    }
};

TEST_F(TracabiliteTabTest, RowsBadgesAndTheOneRowHeader)
{
    // The four entries cover the badge rules. " ALERT " must be trimmed and lower-cased to read as
    // "Non conforme". "warn" keeps its label "À vérifier" but takes the red of its own
    // status_tone.
    boost::json::object alert = entryJson("Saumon", " ALERT ");
    boost::json::object warn = entryJson("Crème", "warn");
    warn["status_tone"] = "DANGER";
    // An unknown status falls back to a green "OK". The blank lot and the erased temperature each
    // become "-", and the lot's dash still stands before the date: "- • 15/04/2026".
    boost::json::object odd = entryJson("Farine", "perdu");
    odd["lot"] = " ";
    odd.erase("temperature_display");
    // With neither lot nor date, their shared cell is a single "-" instead of two dashes around
    // the bullet. A missing status also reads as "OK".
    boost::json::object bare{{"dlc_display", " "}};
    server.onJson("GET", kTracabiliteListPath, listReply({alert, warn, odd, bare}));
    TracabiliteTab *tab = open(QSize(1300, 720));
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    // The list asked the period's days.
    const RecordedRequest list = server.requestsTo(kTracabiliteListPath).first();
    EXPECT_EQ(list.query.queryItemValue(QStringLiteral("start")), QStringLiteral("2024-05-03"));

    HygieneRegisterTable *table = tab->table();
    // rowTexts joins a row's cells with " | ". The photo cell comes last and has no text, hence
    // the trailing separator in each expected row.
    EXPECT_EQ(table->property("rowTexts").toStringList(),
              (QStringList{QString::fromUtf16(u"Saumon | L240915A • 15/04/2026 | Inès G. | 3,5 °C | Laiterie du Val | 03/05/2024 07:40 | Non conforme | "),
                           QString::fromUtf16(u"Crème | L240915A • 15/04/2026 | Inès G. | 3,5 °C | Laiterie du Val | 03/05/2024 07:40 | À vérifier | "),
                           QString::fromUtf16(u"Farine | - • 15/04/2026 | Inès G. | - | Laiterie du Val | 03/05/2024 07:40 | OK | "),
                           QString::fromUtf16(u"- | - | - | - | - | - | OK | ")}));
    EXPECT_EQ(table->rows()[0][6].tone, QColor(0xFF, 0x42, 0x42));
    EXPECT_EQ(table->rows()[1][6].tone, QColor(0xFF, 0x42, 0x42)) << "a tone given wins, lower-cased";
    EXPECT_EQ(table->rows()[2][6].tone, QColor(0x2D, 0xC7, 0x02));
    EXPECT_EQ(table->rows()[0][6].badgeRadius, 30);
    EXPECT_EQ(table->rows()[0][2].toolTip, QString::fromUtf16(u"Inès Garnier"));
    // Eight proportional columns over the design width 1145; the photo head aligned right.
    EXPECT_DOUBLE_EQ(table->designWidth(), 1145);
    // The ratio is compared rather than the widths, so the check holds at any window size: 210 to
    // 70 means the first column is three times as wide as the photo column.
    EXPECT_NEAR(table->columnWidths()[0] / table->columnWidths()[7], 210.0 / 70.0, 1e-9);
    EXPECT_TRUE(TracabiliteTab::columns().back().headRight);
    EXPECT_TRUE(table->photoButtonRect(0, 7).isEmpty()) << "no photo address, no button";

    // One row: the title, then the capture button at the end, also when narrow.
    HygieneRegisterHeader *header = tab->card()->header();
    EXPECT_EQ(header->title()->text(), QString::fromUtf16(u"Tracabilité"));
    P4VCardActionButton *capture = tab->captureButton();
    EXPECT_EQ(capture->label(), QStringLiteral("prendre une photo"));
    EXPECT_EQ(capture->effectiveStyle().fontSize, 13);
    window->resize(p4vScaledSize(360, 720));
    // The resize reaches the header through the layout, so the test waits for its width to drop
    // before measuring. The events processed next let the remaining geometry settle.
    ASSERT_TRUE(waitFor([&] { return header->width() < p4vScaledPx(380); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(header->stacked());
    // QRect::right() is left + width - 1, so a button flush with the header's end has its right
    // edge at width - 1.
    EXPECT_EQ(capture->geometry().right(), header->width() - 1);
    // The button starting above the title's bottom edge shows that the two share a row. The next
    // check keeps them apart: if the scaled gap is 8 pixels, it accepts 6 or more, which leaves
    // room for rounding.
    EXPECT_LT(capture->geometry().top(), header->title()->geometry().bottom());
    EXPECT_LE(header->title()->geometry().right(), capture->geometry().left() - p4vScaledPx(8) + 1);
}

TEST_F(TracabiliteTabTest, ThePhotoOfAnEntryOpensFromTheServersAddress)
{
    servePicture(QStringLiteral("/uploads/tracabilite/41.png"), QSize(900, 600));
    // The first address starts with a slash and the second does not. Both must resolve against the
    // server's base address with exactly one slash between. No picture is set up for the second,
    // so its load fails.
    server.onJson("GET", kTracabiliteListPath,
                  listReply({entryJson("Yaourt", "ok", "/uploads/tracabilite/41.png"), entryJson("Lait", "ok", "uploads/absente.png")}));
    TracabiliteTab *tab = open();
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    EXPECT_EQ(tab->resolvePhotoUrl(QStringLiteral("/uploads/a.jpg")), server.baseUrl().toString() + QStringLiteral("/uploads/a.jpg"));
    HygieneRegisterTable *table = tab->table();
    ASSERT_FALSE(table->photoButtonRect(0, 7).isEmpty());

    QTest::mouseClick(table, Qt::LeftButton, {}, table->photoButtonRect(0, 7).center());
    TracabilitePhotoDialog *dialog = nullptr;
    // The dialog opens before its picture has arrived, so the wait needs both. The pointer is
    // tested first because topDialog can still return null on early rounds.
    ASSERT_TRUE(waitFor([&] {
        dialog = topDialog<TracabilitePhotoDialog>(window.get());
        return dialog && dialog->image()->pictureShown();
    }));
    EXPECT_EQ(dialog->image()->url(), server.baseUrl().toString() + QStringLiteral("/uploads/tracabilite/41.png"));
    EXPECT_TRUE(dialog->message().isEmpty());
    const RecordedRequest picture = server.requestsTo(QStringLiteral("/uploads/tracabilite/41.png")).first();
    EXPECT_TRUE(picture.header("authorization").isEmpty()) << "a picture goes without the token";
    EXPECT_TRUE(picture.header("x-mobile-token").isEmpty());
    // Across the body's width, proportions kept.
    ASSERT_TRUE(waitFor([&] { return dialog->image()->height() > 0; }));
    // The served picture is 900 by 600, a ratio of 1.5. The tolerance allows for sides rounded to
    // whole pixels.
    EXPECT_NEAR(double(dialog->image()->width()) / dialog->image()->height(), 1.5, 0.02);
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    // The first dialog must be gone before the second click, or topDialog could still return it
    // and the checks below would read the wrong one.
    ASSERT_TRUE(waitFor([&] { return P4VDialogRoute::routesOf(window.get()).isEmpty(); }));

    // A photo that cannot be loaded says so.
    QTest::mouseClick(table, Qt::LeftButton, {}, table->photoButtonRect(1, 7).center());
    ASSERT_TRUE(waitFor([&] {
        dialog = topDialog<TracabilitePhotoDialog>(window.get());
        return dialog && !dialog->message().isEmpty();
    }));
    EXPECT_EQ(dialog->message(), QStringLiteral("Impossible de charger la photo."));
    EXPECT_EQ(dialog->image()->url(), server.baseUrl().toString() + QStringLiteral("/uploads/absente.png"));
}

TEST_F(TracabiliteTabTest, TheCaptureReloadsThePageBeforeItsDialogCloses)
{
    // Holds each list request unanswered until the test replies. takeFirst empties the queue
    // again, so a size of 1 means a new request both times: first the page's own load, then the
    // one after the save.
    QList<std::shared_ptr<Responder>> lists;
    server.onDeferred("GET", kTracabiliteListPath, [&lists](const RecordedRequest &, std::shared_ptr<Responder> r) { lists << r; });
    server.onJson("POST", kPhotoUploadPath, R"({"ok":true,"photo":"ref-7.png"})");
    server.onJson("POST", kLabelReadingPath, kReadingReply);
    server.onJson("POST", kEntrySavePath, R"({"ok":true,"message":"Réception enregistrée."})");
    TracabiliteTab *tab = open();
    ASSERT_TRUE(waitFor([&] { return lists.size() == 1; }));
    lists.takeFirst()->respond(FakeResponse::json(listReply({})));
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    EXPECT_EQ(tab->table()->emptyText(), QStringLiteral("Aucune saisie pour cette période."));

    // The picture is in place before the click that starts the opener. capture() then waits for
    // the camera preview, presses its button and returns the label dialog.
    camera.pictureFile = labelPhoto();
    click(tab->captureButton());
    DashboardTracabiliteDialog *dialog = capture(window.get(), camera.pictureFile);
    ASSERT_NE(dialog, nullptr);
    // The fields are filled from the label reading's reply, so they are checked once reading has
    // ended.
    ASSERT_TRUE(waitFor([&] { return !dialog->reading(); }));
    EXPECT_EQ(dialog->fields().productName, QStringLiteral("YAOURT NATURE"));
    click(dialog->saveButton());
    // The page's load is the after-save action: the dialog waits for it.
    ASSERT_TRUE(waitFor([&] { return lists.size() == 1; }));
    // With the list still unanswered, this pause gives a dialog that did not wait the time to
    // close, and the next check would then fail.
    QTest::qWait(50);
    EXPECT_EQ(topDialog<DashboardTracabiliteDialog>(window.get()), dialog);
    // Answering the held list releases the dialog. The single row proves that this second answer,
    // not the empty first one, is on the page.
    lists.takeFirst()->respond(FakeResponse::json(listReply({entryJson("YAOURT NATURE", "ok", "/p/ref-7.png")})));
    ASSERT_TRUE(waitFor([&] { return P4VDialogRoute::routesOf(window.get()).isEmpty(); }));
    EXPECT_EQ(tab->table()->rowCount(), 1);
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Réception enregistrée."));
}

TEST_F(TracabiliteTabTest, PageFifteenFollowsTheShellsPeriod)
{
    // The pages are registered before the shell is asked for number 15, so that the number has a
    // page to open.
    p4vRegisterHaccpPages();
    server.onJson("GET", kTracabiliteListPath, listReply({entryJson("Yaourt", "ok")}));
    makeShell();
    shell->selectPage(15);
    TracabiliteTab *tab = nullptr;
    // The tab is looked up again on each round, and loading() is read only once it has been found.
    ASSERT_TRUE(waitFor([&] { return (tab = shell->findChild<TracabiliteTab *>()) != nullptr && !tab->loading(); }));
    EXPECT_EQ(tab->table()->rowCount(), 1);
    runTask(shell->refreshCurrentPage());
    EXPECT_EQ(server.requestsTo(kTracabiliteListPath).size(), 2) << "F5 runs the page's load";
}

// Adds a theme parameter to the fixture above. The tests written for TracabiliteTabTest belong to
// that suite and do not run again here.
class TracabiliteTabScreens : public TracabiliteTabTest, public ::testing::WithParamInterface<P4VBrightness> {};

TEST_P(TracabiliteTabScreens, TracabilitePage)
{
    // The theme is set before the tab is built, so that the page is created in its colours.
    p4vThemeController().setBrightness(GetParam());
    boost::json::object creme = entryJson("Crème 35%", "ok", "/p/creme.png");
    creme["lot"] = "C2404-17";
    creme["dlc_display"] = "28/04/2026";
    boost::json::object saumon = entryJson("Filets de saumon", "alert");
    saumon["lot"] = "SAU-5521";
    saumon["temperature_display"] = "6,8 °C";
    saumon["supplier"] = "Metro";
    boost::json::object farine = entryJson("Farine T55", "warn");
    farine["temperature_display"] = "";
    farine["operator_short"] = "Julien P.";
    server.onJson("GET", kTracabiliteListPath, listReply({creme, saumon, farine}));
    TracabiliteTab *tab = open();
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    QCoreApplication::processEvents();
    // The theme is part of the file name, so the light and dark runs do not overwrite each other's
    // pictures.
    const QString theme = GetParam() == P4VBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("haccp-tracabilite-page-") + theme).isEmpty());

    const QByteArray picture = pngBytes(labelPicture());
    server.on("GET", QStringLiteral("/p/creme.png"), [picture](const RecordedRequest &) {
        FakeResponse response;
        response.body = picture;
        response.contentType = "image/png";
        return response;
    });
    QTest::mouseClick(tab->table(), Qt::LeftButton, {}, tab->table()->photoButtonRect(0, 7).center());
    TracabilitePhotoDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dialog = topDialog<TracabilitePhotoDialog>(window.get());
        return dialog && dialog->image()->pictureShown();
    }));
    // pictureShown() speaks for the picture alone. The pause gives the dialog around it time to
    // settle before the screenshot.
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("haccp-tracabilite-photo-") + theme).isEmpty());
}

// Runs the screenshot test twice, once with each brightness as GetParam().
INSTANTIATE_TEST_SUITE_P(Themes, TracabiliteTabScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
} // namespace p4v::test
