// The temperature register against a fake server: the load through the hygiene route, one load
// at a time with a held reload for a new period, errors above the last rows, the table and its
// header, the photo cells and their dialog, and screenshots in both themes.
#include "haccp/haccp_test_support.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include "core/buttons.h"
#include "core/page_title.h"
#include "haccp/register_photo.h"
#include "haccp/temperatures_tab.h"

namespace p4v::test {
namespace {

// The fixture can answer list requests in two ways. holdLists keeps each request pending so a test
// can look at the state during a load, and answerLists replies at once.
class Register : public HaccpFixture {
protected:
    // Returns as soon as the tab is shown, while its first load may still be running, so callers
    // wait on loading() or busy() before they read rows. The default start and end share one day:
    // only the date part reaches the query, which is why an end hour before the start hour does no
    // harm.
    TemperaturesTab *open(const QString &start = QStringLiteral("2024-05-03 04:00:00"),
                          const QString &end = QStringLiteral("2024-05-03 00:00:00"), TemperaturesTab::Callbacks callbacks = {},
                          QSize logical = QSize(1100, 720))
    {
        auto *tab = new TemperaturesTab({client, start, end}, std::move(callbacks));
        show(tab, logical);
        return tab;
    }

    // Holds every list request until the test answers it.
    void holdLists()
    {
        // Storing the responder is what keeps the request open. Nothing is sent back until a test
        // takes it from the list and calls respond.
        server.onDeferred("GET", kTemperaturesListPath,
                          [this](const RecordedRequest &, std::shared_ptr<Responder> r) { lists << r; });
    }
    // Can be called again in the middle of a test: later loads get the newest body, which is how a
    // reload is given a different answer.
    void answerLists(const QByteArray &body) { server.onJson("GET", kTemperaturesListPath, body); }

    // Pending responders in order of arrival. Tests remove each one with takeFirst when they
    // answer it, so an entry here is a request still waiting.
    QList<std::shared_ptr<Responder>> lists;
};

TEST_F(Register, LoadsThroughTheHygieneRouteAndShowsTheRowsAfterTheSpinner)
{
    // Must come before open(), because the tab asks for its list without any further call and an
    // instant reply could end the spinner state before it is checked.
    holdLists();
    TemperaturesTab *tab = open();
    ASSERT_TRUE(server.waitForRequests(kTemperaturesListPath, 1));
    EXPECT_TRUE(tab->loading());
    EXPECT_TRUE(tab->busy());
    EXPECT_FALSE(tab->card()->isVisible()) << "only the spinner before the first answer";

    // A reading with blanks in several forms: an empty value, an operator made of spaces, no raw
    // operator at all and a status label of one space. Each has to count as missing, not be shown
    // as is.
    boost::json::object blank = readingJson(12, "Vitrine", "", "alert");
    blank["operator_short"] = "  ";
    blank.erase("operator_raw");
    blank["status_label"] = " ";
    lists.takeFirst()->respond(FakeResponse::json(
        temperaturesReply({readingJson(11, "Chambre froide", "3,2 °C", "ok", true), blank})));
    ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
    EXPECT_FALSE(tab->loading());
    EXPECT_TRUE(tab->card()->isVisible());

    // The admin route answered 404: the same call went to the hygiene route, with the range.
    const RecordedRequest list = server.requestsTo(kTemperaturesListPath).first();
    // The tab was given "2024-05-03 04:00:00" and "2024-05-03 00:00:00". Both lose their time, so
    // start and end are the same day.
    EXPECT_EQ(list.query.queryItemValue(QStringLiteral("start")), QStringLiteral("2024-05-03"));
    EXPECT_EQ(list.query.queryItemValue(QStringLiteral("end")), QStringLiteral("2024-05-03"));
    EXPECT_EQ(list.query.queryItemValue(QStringLiteral("entreprise")), QStringLiteral("4"));
    // The admin route is tried once and its 404 is not retried before the hygiene route gets the
    // call.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/admin/ajax.php")).size(), 1);

    HygieneRegisterTable *table = tab->table();
    // rowTexts joins the cells of a row with " | ". The photo cell is last, so a reading without a
    // photo ends in a bare separator, and the trailing space in the second row belongs to the
    // expected text.
    EXPECT_EQ(table->property("rowTexts").toStringList(),
              (QStringList{QString::fromUtf16(u"Chambre froide | 3,2 °C | 0,0 °C à 4,0 °C | Inès G. | 03/05/2024 08:05 | OK | Voir la photo"),
                           QString::fromUtf16(u"Vitrine | - | 0,0 °C à 4,0 °C | - | 03/05/2024 08:05 | Anomalie | ")}));
    // A blank label takes the status's; blanks show "-".
    EXPECT_EQ(table->rows()[1][5].tone, QColor(0xFF, 0x42, 0x42));
    EXPECT_EQ(table->rows()[0][5].tone, QColor(0x2D, 0xC7, 0x02));
    // The cell shows the short operator name and the tooltip carries the full one. The second row
    // has no raw name, so it must get no tooltip rather than a "-".
    EXPECT_EQ(table->rows()[0][3].toolTip, QString::fromUtf16(u"Inès Garnier"));
    EXPECT_TRUE(table->rows()[1][3].toolTip.isEmpty());
    // One rule between the two rows, none under the last.
    EXPECT_EQ(table->height(), table->rowRect(1).bottom() + 1);
}

TEST_F(Register, OneLoadAtATimeAndANewPeriodRunsOnceTheLoadEnds)
{
    // The first load has to stay open for the whole first half of the test, otherwise the pull and
    // the new inputs would meet an idle tab and load at once.
    holdLists();
    TemperaturesTab *tab = open();
    ASSERT_TRUE(server.waitForRequests(kTemperaturesListPath, 1));
    // A pull while loading is dropped; new inputs are held (the latest wins).
    runTask(tab->refresh());
    tab->setInputs({client, QStringLiteral("2024-04-01 04:00:00"), QStringLiteral("2024-04-07 00:00:00")});
    // Differs from the call above in its end date, 30 April instead of 7 April, so the second
    // request shows which inputs won. The spaces around the start check that it is trimmed before
    // it is read.
    tab->setInputs({client, QStringLiteral(" 2024-04-01 04:00:00 "), QStringLiteral("2024-04-30 00:00:00")});
    EXPECT_TRUE(tab->reloadHeld());
    // A request that should not happen cannot be waited for, so the test leaves a short time in
    // which a wrong second load would show up in the count.
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(kTemperaturesListPath).size(), 1);

    // Ending the first load is what releases the held period. Its single row is also the marker
    // for the earlier answer in the check below.
    lists.takeFirst()->respond(FakeResponse::json(temperaturesReply({readingJson(1, "Ancien", "1 °C", "ok")})));
    ASSERT_TRUE(server.waitForRequests(kTemperaturesListPath, 2));
    const RecordedRequest second = server.requestsTo(kTemperaturesListPath).at(1);
    EXPECT_EQ(second.query.queryItemValue(QStringLiteral("start")), QStringLiteral("2024-04-01"));
    EXPECT_EQ(second.query.queryItemValue(QStringLiteral("end")), QStringLiteral("2024-04-30"));
    EXPECT_EQ(tab->table()->rowCount(), 1) << "the earlier answer stays until the next one";
    // The request count and the responder list are separate, and takeFirst on an empty QList is
    // not allowed, so the test waits for the responder itself.
    ASSERT_TRUE(waitFor([&] { return !lists.isEmpty(); }));
    lists.takeFirst()->respond(FakeResponse::json(temperaturesReply({readingJson(2, "Avril", "2 °C", "ok"), readingJson(3, "Avril", "3 °C", "ok")})));
    // Being idle is not enough, since the first answer left one row. Two rows prove that the April
    // answer is the one on screen.
    ASSERT_TRUE(waitFor([&] { return !tab->busy() && tab->table()->rowCount() == 2; }));
    EXPECT_FALSE(tab->reloadHeld());
    // A viewport at least as tall as the table means that the card grew with the second answer and
    // no row has to be scrolled to.
    EXPECT_GE(tab->card()->scroll()->viewport()->height(), tab->table()->height()) << "every row shows";

    // Same trimmed texts, or a new client alone: no load.
    tab->setInputs({std::make_shared<P4VMobileApiClient>(server.baseUrl().toString()), QStringLiteral("2024-04-01 04:00:00 "),
                    QStringLiteral("2024-04-30 00:00:00")});
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(kTemperaturesListPath).size(), 2);
}

TEST_F(Register, AFailedReloadKeepsTheRowsUnderTheErrorCardUntilTheNextSuccess)
{
    // The first load must succeed, because the test is about what happens to rows that are already
    // there.
    answerLists(temperaturesReply({readingJson(1, "Chambre froide", "3 °C", "ok")}));
    TemperaturesTab *tab = open();
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    EXPECT_TRUE(tab->shownError().isEmpty());

    // Replaces the good answer for the next load. The text in the message field is what the error
    // card has to show, not a general text for status 409.
    server.onJson("GET", kTemperaturesListPath, R"({"ok":false,"message":"Registre indisponible."})", 409);
    runTask(tab->refresh());
    EXPECT_EQ(tab->shownError(), QStringLiteral("Registre indisponible."));
    EXPECT_EQ(tab->table()->rowCount(), 1);
    EXPECT_TRUE(tab->card()->isVisible());

    // An empty list is a success, not a failure: it clears the error, removes the old row and
    // brings up the empty text.
    answerLists(temperaturesReply({}));
    runTask(tab->refresh());
    EXPECT_TRUE(tab->shownError().isEmpty());
    EXPECT_EQ(tab->table()->rowCount(), 0);
    EXPECT_EQ(tab->table()->emptyText(), QStringLiteral("Aucune donnée pour ce module."));
}

TEST_F(Register, ItemsThatAreNotAListOrNotObjectsAndAnUnreadablePeriod)
{
    // Four replies that say ok but carry no usable list: null, an object, a string and a missing
    // key. Each must give an empty table and let the load end.
    for (const char *items : {R"("items":null)", R"("items":{"id":1})", R"("items":"x")", R"("other":1)"}) {
        // The pieces join into one JSON object, for example {"ok":true,"items":null}.
        answerLists(QByteArray(R"({"ok":true,)") + items + "}");
        // Only the start is unreadable here, as it has no time. The end is a full date-time.
        TemperaturesTab *tab = open(QStringLiteral("2024-05-03"), QStringLiteral("2024-05-03 00:00:00"));
        ASSERT_TRUE(waitFor([&] { return !tab->loading(); })) << items;
        EXPECT_EQ(tab->table()->rowCount(), 0) << items;
        // Not a server date-time: the server's own period (no start, no end).
        EXPECT_FALSE(server.requestsTo(kTemperaturesListPath).last().query.hasQueryItem(QStringLiteral("start")));
    }
    // Three items, of which only the middle one is an object. The number and the string are
    // skipped without losing the reading between them, so one row is left.
    answerLists(temperaturesReply({1, readingJson(5, "Seule", "1 °C", "ok"), "x"}));
    TemperaturesTab *tab = open();
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    EXPECT_EQ(tab->table()->rowCount(), 1);
}

TEST_F(Register, HeaderStacksUnder380AndAPhoneKeepsTheDesignWidthAndScrolls)
{
    answerLists(temperaturesReply({readingJson(1, "Chambre froide", "3 °C", "ok")}));
    TemperaturesTab *wide = open();
    ASSERT_TRUE(waitFor([&] { return !wide->loading(); }));
    HygieneRegisterHeader *header = wide->card()->header();
    EXPECT_FALSE(header->stacked());
    const QRect title = header->title()->geometry();
    EXPECT_EQ(header->actions().size(), 2);
    EXPECT_GT(header->actions().first()->geometry().left(), title.right()) << "actions beside the title";
    // The table fills the card less 12 on each side; units in proportion.
    HygieneRegisterTable *table = wide->table();
    // Columns 0 and 1 keep their 200 to 130 ratio, about 1.54, whatever the card width, while the
    // photo column stays at 56. The comparison is made on doubles, hence the very small tolerance.
    const std::vector<double> widths = table->columnWidths();
    EXPECT_NEAR(widths[0] / widths[1], 200.0 / 130.0, 1e-9);
    EXPECT_DOUBLE_EQ(widths[6], 56);
    EXPECT_LE(table->width(), wide->card()->scroll()->viewport()->width());

    // 360 × 700 logical: a phone; the header stacks, the table keeps its design width.
    TemperaturesTab *narrow = open(QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00"), {}, QSize(360, 700));
    ASSERT_TRUE(waitFor([&] { return !narrow->loading(); }));
    // Lets pending layout events run, since the geometry read below is only right once the header
    // has been laid out for the narrow width.
    QCoreApplication::processEvents();
    EXPECT_TRUE(narrow->card()->header()->stacked());
    EXPECT_GE(narrow->card()->header()->actions().first()->geometry().top(),
              narrow->card()->header()->title()->geometry().bottom()) << "actions under the title";
    // The table does not shrink to fit 360. It stays 1036 wide, and a scroll bar maximum above 0
    // shows that the rest can be reached sideways.
    EXPECT_DOUBLE_EQ(narrow->table()->tableWidth(), 1036);
    EXPECT_GT(narrow->card()->scroll()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(Register, NewEntryOpensTheReadingThenLoadsAndConfigurationOpensTheEquipment)
{
    answerLists(temperaturesReply({}));
    QStringList calls;
    int equipment = 0;
    // Stands for the open dialog: the callback below stays suspended until the test opens the
    // gate.
    Gate dialog;
    TemperaturesTab::Callbacks callbacks;
    // The key is taken by value so that it lives in the coroutine frame. The captured names are
    // references to locals of this test, which are declared before the tab is opened.
    callbacks.openReading = [&](QString slotKey) -> QCoro::Task<> {
        calls << slotKey;
        co_await dialog.wait();
    };
    callbacks.openEquipments = [&] { ++equipment; };
    TemperaturesTab *tab = open(QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00"), callbacks);
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    EXPECT_EQ(tab->newEntryAction()->accessibleName(), QStringLiteral("nouvelle saisie"));
    EXPECT_EQ(tab->settingsAction()->toolTip(), QStringLiteral("Configuration"));

    click(tab->newEntryAction());
    // One call with an empty key, which is not the same as an empty list of calls: a new entry is
    // not tied to any slot.
    EXPECT_EQ(calls, QStringList{QString()});
    QTest::qWait(30);
    EXPECT_EQ(server.requestsTo(kTemperaturesListPath).size(), 1) << "no load while the dialog is open";
    // Resumes the callback. The tab awaits it, so the reload starts only now and brings the count
    // from 1 to 2.
    dialog.open();
    ASSERT_TRUE(server.waitForRequests(kTemperaturesListPath, 2));

    click(tab->settingsAction());
    EXPECT_EQ(equipment, 1);
    QTest::qWait(30);
    EXPECT_EQ(server.requestsTo(kTemperaturesListPath).size(), 2) << "no load after the equipment";

    // Without an equipment opener the action is there but inert.
    TemperaturesTab *bare = open();
    EXPECT_FALSE(bare->settingsAction()->hasOnTap());
}

// Builds a plain one-colour PNG in memory. Only its size matters to the tests, which compare
// proportions.
QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x2F, 0x6F, 0xB3));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(Register, PhotoCellsOnlyForPhotosWithAnIdAndEachTapAsksAgain)
{
    // Row 0 is the only one that may have a button. Row 1 has a photo but id 0, row 2 has no photo
    // and row 3 gives the flag as a number.
    answerLists(temperaturesReply({readingJson(21, "Avec", "1 °C", "ok", true), readingJson(0, "Id zéro", "1 °C", "ok", true),
                                   readingJson(22, "Sans", "1 °C", "ok", false),
                                   [] {
                                       boost::json::object number = readingJson(23, "Un", "1 °C", "ok");
                                       // The flag is the number 1 here instead of the boolean
                                       // true, and it must not count as a photo.
                                       number["has_photo"] = 1;
                                       return number;
                                   }()}));
    QList<int> asked;
    QByteArray photo = pngOf({300, 900});
    // Records the id of each photo request, so the test can count the calls and see that both are
    // for reading 21.
    server.on("POST", "/dashboard_hygiene.php", [&](const RecordedRequest &request) {
        const boost::json::object body = jsonObject(request.body);
        asked << int(body.at("log_id").as_int64());
        EXPECT_EQ(body.at("action").as_string(), "log_photo");
        return FakeResponse::json(json(boost::json::object{{"ok", true}, {"photo_base64", photo.toBase64().toStdString()}}));
    });
    TemperaturesTab *tab = open();
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    HygieneRegisterTable *table = tab->table();
    EXPECT_FALSE(table->photoButtonRect(0, 6).isEmpty());
    for (int row : {1, 2, 3})
        EXPECT_TRUE(table->photoButtonRect(row, 6).isEmpty()) << row;

    for (int time = 1; time <= 2; ++time) {
        QTest::mouseClick(table, Qt::LeftButton, {}, table->photoButtonRect(0, 6).center());
        HygienePhotoDialog *dialog = nullptr;
        // The dialog appears before its picture does, so the wait covers both the dialog and the
        // end of its spinner.
        ASSERT_TRUE(waitFor([&] {
            dialog = topDialog<HygienePhotoDialog>(window.get());
            return dialog && !dialog->showsSpinner();
        }));
        EXPECT_EQ(asked.size(), time) << "nothing is cached";
        EXPECT_TRUE(dialog->message().isEmpty());
        // A tall portrait: at most 480 high, proportions kept.
        const QSize shown = dialog->shownImageSize();
        // A picture of 300 by 900 limited to a height of 480 becomes 160 wide. The ratio check
        // allows 0.01 because sizes are whole pixels.
        EXPECT_EQ(shown.height(), p4vScaledPx(480));
        EXPECT_NEAR(double(shown.width()) / shown.height(), 300.0 / 900.0, 0.01);
        // Closing has to be complete before the next round, or topDialog could find this dialog
        // again and the second tap would prove nothing.
        P4VDialogRoute::of(dialog)->dismissFromBarrier();
        ASSERT_TRUE(waitFor([&] { return P4VDialogRoute::routesOf(window.get()).isEmpty(); }));
    }
    EXPECT_EQ(asked, (QList<int>{21, 21}));
}

TEST_F(Register, PhotoDialogSaysWhyThereIsNoPicture)
{
    // Two messages are kept apart. A photo text that is empty or does not give a picture cannot be
    // read, while one with a data: prefix, or a refused request, counts as a failed load.
    const struct {
        QByteArray reply;
        int status;
        const char *text;
    } cases[] = {
        {R"({"ok":true,"photo_base64":""})", 200, "Impossible de lire la photo."},
        {R"({"ok":true,"photo_base64":"bm90IGFuIGltYWdl"})", 200, "Impossible de lire la photo."},
        {R"({"ok":true,"photo_base64":"data:image/png;base64,iVBORw0KGgo="})", 200, "Impossible de charger la photo."},
        {R"({"ok":false,"message":"Photo introuvable."})", 404, "Impossible de charger la photo."},
    };
    // The photo dialog opens over a window, and this test has no tab to provide one, so an empty
    // widget is shown instead.
    show(new QWidget());
    for (const auto &c : cases) {
        // Set before the dialog opens, because opening it sends the request.
        server.onJson("POST", "/dashboard_hygiene.php", c.reply, c.status);
        P4VDialogRoute *route = p4vShowHygieneLogPhoto(window.get(), client, 5);
        ASSERT_NE(route, nullptr);
        auto *dialog = qobject_cast<HygienePhotoDialog *>(route->content());
        ASSERT_TRUE(waitFor([&] { return !dialog->showsSpinner(); })) << c.text;
        EXPECT_EQ(dialog->message(), QString::fromLatin1(c.text));
        EXPECT_TRUE(dialog->shownImageSize().isEmpty());
        route->dismissFromBarrier();
        ASSERT_TRUE(waitFor([&] { return P4VDialogRoute::routesOf(window.get()).isEmpty(); }));
    }
    // The action is empty when the id is 0 or there is no photo, so a table cell built from it has
    // nothing to run.
    EXPECT_FALSE(p4vHygieneLogPhotoAction(client, 0, true));
    EXPECT_FALSE(p4vHygieneLogPhotoAction(client, 4, false));
}

// Adds the brightness as a parameter to the same fixture, so the page test below runs once per
// theme with the same helpers.
class RegisterScreens : public Register, public ::testing::WithParamInterface<P4VBrightness> {};

TEST_P(RegisterScreens, TemperaturesPage)
{
    // Set before the tab is created, so that it is built and painted in the theme under test.
    p4vThemeController().setBrightness(GetParam());
    // The rows cover the ok, warn and alert tones, one photo button, a negative range and long
    // names, so one picture shows the main looks of the table.
    boost::json::object warn = readingJson(3, "Vitrine desserts", "4,6 °C", "warn");
    boost::json::object alert = readingJson(4, "Congélateur cuisine", "-12,5 °C", "alert");
    alert["target_label"] = "-25,0 °C à -18,0 °C";
    alert["operator_short"] = "Julien P.";
    alert["observed_at"] = "02/05/2024 17:32";
    answerLists(temperaturesReply({readingJson(1, "Chambre froide positive", "3,2 °C", "ok", true), warn, alert,
                                   readingJson(2, "Chambre froide positive", "3,8 °C", "ok")}));
    TemperaturesTab *tab = open();
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    QCoreApplication::processEvents();
    const QString name = QStringLiteral("haccp-temperatures-") + (GetParam() == P4VBrightness::dark ? "dark" : "light");
    // An empty result means that no picture was saved. The image itself is not compared with a
    // reference.
    EXPECT_FALSE(saveScreenshot(window.get(), name).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Themes, RegisterScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
} // namespace p4v::test
