// "Étiquette HACCP" over a real shell against a fake server: what the previews show, the exact
// print requests, the plan's bytes reaching the printer emulator, a failure that keeps the
// preview, a second tap while printing, which preview closes, and screenshots.
#include "haccp/haccp_test_support.h"

#include "core/buttons.h"
#include "haccp/haccp_label_print.h"
#include "support/print_test_support.h"

namespace p4v::test {
namespace {

const QString kThermalPath = QStringLiteral("/hygiene_thermal_label_print.php");
const QString kDlcPath = QStringLiteral("/hygiene_label_print.php");

// The parsed value is a temporary, so the object is returned by value. Text that is not a JSON
// object throws here and fails the test at its input rather than in a later expectation.
boost::json::object parsed(const char *text)
{
    return boost::json::parse(text).as_object();
}

// Holds every print request unanswered, so a test can look at the preview while it is busy and
// choose the moment and content of the reply. Each test gets its own fake server, shell and queues
// through SetUp.
class LabelPrint : public HaccpFixture {
protected:
    void SetUp() override
    {
        HaccpFixture::SetUp();
        // Both endpoints are put on hold before the shell exists. The path is captured by value
        // because the loop variable is gone by the time a request arrives; it is also the key that
        // keeps the two kinds of print apart in the map.
        for (const QString &path : {kThermalPath, kDlcPath})
            server.onDeferred("POST", path, [this, path](const RecordedRequest &, std::shared_ptr<Responder> r) { held[path] << r; });
        makeShell();
    }

    HaccpLabelPrintDialog *openThermal(const boost::json::object &label)
    {
        // The coroutine runs up to its first wait inside the emplace, so the preview must already
        // be on the shell when the next line looks for it. The task is kept because it ends only
        // once the preview has closed, and the tests run it to its end.
        opening.emplace(openThermalLabelPrintModal(*shell, label));
        return topDialog<HaccpLabelPrintDialog>(shell.get());
    }
    HaccpLabelPrintDialog *openDlc(const boost::json::object &label)
    {
        opening.emplace(openDlcLabelPrintModal(*shell, label));
        return topDialog<HaccpLabelPrintDialog>(shell.get());
    }
    // Answers the oldest request still waiting on that path. The wait is needed because a click
    // returns before the request has reached the server. A failed ASSERT leaves only this helper,
    // not the test that called it.
    void answer(const QString &path, const FakeResponse &response)
    {
        ASSERT_TRUE(waitFor([&] { return !held.value(path).isEmpty(); }));
        held[path].takeFirst()->respond(response);
    }
    // A plan that sends its ticket to the emulator.
    QByteArray ipPlan(const PrinterEmulator &printer, const QByteArray &ticket) const
    {
        // The ticket travels as base64 inside the JSON, so control bytes such as ESC survive. The
        // port comes from the running emulator, which is why the plan has to be built after the
        // emulator and not as a constant.
        return json(boost::json::object{{"ok", true},
                                        {"mode", "ip"},
                                        {"escpos_base64", ticket.toBase64().toStdString()},
                                        {"ip_printer", {{"host", "127.0.0.1"}, {"port", printer.port()}, {"name", "Etiquettes"}}}});
    }

    QMap<QString, QList<std::shared_ptr<Responder>>> held;
    std::optional<QCoro::Task<>> opening;
};

TEST_F(LabelPrint, ThermalPreviewSendsItsLabelPrintsThePlanAndCloses)
{
    RawPrintPolicyScope policy;
    PrinterEmulator printer;
    // The input mixes a padded type, a null status and absent product and print date. The preview
    // trims the type and shows "-" for the other three, which the next expectation spells out line
    // by line.
    HaccpLabelPrintDialog *dialog = openThermal(parsed(R"({"type":" Refroidissement ","started_at":"10:00","ended_at":"11:40",
        "status":null,"operator":"Inès G."})"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->lines(), (QStringList{QStringLiteral("ETIQUETTE HACCP"), QStringLiteral("Type: Refroidissement"),
                                            QStringLiteral("Produit: -"), QStringLiteral("Debut: 10:00"), QStringLiteral("Fin: 11:40"),
                                            QStringLiteral("Statut: -"), QString::fromUtf16(u"Operateur: Inès G."),
                                            QStringLiteral("Imprime le: -")}));
    EXPECT_EQ(dialog->printButton()->options().label, QStringLiteral("Imprimer l'étiquette"));

    click(dialog->printButton());
    ASSERT_TRUE(server.waitForRequests(kThermalPath, 1));
    EXPECT_TRUE(dialog->busy());
    EXPECT_EQ(dialog->printButton()->options().label, QStringLiteral("..."));
    click(dialog->printButton());
    // Runs the event loop long enough for a wrongly sent second request to arrive; counting
    // straight after the click would pass even if one were on its way.
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(kThermalPath).size(), 1) << "a second tap while printing does nothing";
    // The body is compared byte for byte, so the order of the keys counts too. Preview and request
    // differ on missing values: the product and the print date are "-" on screen but empty here,
    // while the status is sent as "-".
    EXPECT_EQ(server.requestsTo(kThermalPath).first().body,
              QByteArray(R"({"supports_ip_print":true,"supports_printer_directory":true,"device_print_profile":null,)"
                         R"("type":"Refroidissement","product_name":"","started_at":"10:00","ended_at":"11:40","status":"-",)"
                         R"("operator":"Inès G.","printed_at":""})"));

    answer(kThermalPath, FakeResponse::json(ipPlan(printer, "\x1b@ETIQUETTE\n")));
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs.first(), QByteArray("\x1b@ETIQUETTE\n"));
    // The opening task can finish only when the preview closes by itself, as nothing here
    // dismisses it. The routes are therefore checked after it has run out.
    runTask(std::move(*opening));
    EXPECT_TRUE(P4VDialogRoute::routesOf(shell.get()).isEmpty()) << "the thermal preview closes after a print";
    EXPECT_EQ(noticeText(), QStringLiteral("Ticket imprimé"));
}

TEST_F(LabelPrint, AFailedPrintKeepsEitherPreviewOpenWithItsButton)
{
    const struct {
        const char *name;
        bool thermal;
        FakeResponse reply;
    } cases[] = {
        {"thermal, server error", true, FakeResponse::json(R"({"ok":false,"message":"Imprimante introuvable"})", 500)},
        {"use-by date, server error", false, FakeResponse::json(R"({"ok":false,"message":"Imprimante introuvable"})", 500)},
        // A plan that prints nothing fails the dispatch.
        {"thermal, nothing printed", true,
         FakeResponse::json(json(boost::json::object{{"mode", "ip"}, {"escpos_base64", "QQ=="},
                                                     {"ip_printer", {{"host", "127.0.0.1"}, {"port", refusedPort()}}}}))},
    };
    RawPrintPolicyScope policy;
    // All cases share one shell, so each pass must end with its preview closed and its task
    // finished before the next one opens.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case expects the same notice text, so one left over from the previous pass would
        // satisfy the check without the new failure having been shown.
        p4vDismissNotice();
        const boost::json::object label = parsed(R"({"type":"x"})");
        HaccpLabelPrintDialog *dialog = c.thermal ? openThermal(label) : openDlc(label);
        ASSERT_NE(dialog, nullptr);
        click(dialog->printButton());
        answer(c.thermal ? kThermalPath : kDlcPath, c.reply);
        // The longer limit leaves time for the third case, where the request succeeds and the
        // failure comes later, from the connection to the printer.
        ASSERT_TRUE(waitFor([&] { return !dialog->busy(); }, 5000));
        EXPECT_EQ(noticeText(), QStringLiteral("Erreur d'impression")) << "never the server's own message";
        // Comparing pointers proves that the same preview stayed, not that it closed and another
        // one opened in its place.
        EXPECT_EQ(topDialog<HaccpLabelPrintDialog>(shell.get()), dialog);
        EXPECT_TRUE(dialog->printButton()->hasOnTap());
        EXPECT_FALSE(dialog->printButton()->isBusy());
        EXPECT_EQ(dialog->printButton()->options().label, QStringLiteral("Imprimer l'étiquette"));
        // A failure leaves the preview open, so the test has to close it by hand; otherwise the
        // opening task would have nothing to end it.
        P4VDialogRoute::of(dialog)->dismissFromBarrier();
        runTask(std::move(*opening));
    }
}

TEST_F(LabelPrint, DlcPreviewCleansItsBatchesAndStaysOpenToPrintAgain)
{
    RawPrintPolicyScope policy;
    PrinterEmulator printer;
    // The batches hold one padded entry and one of spaces only. Trimming and dropping blanks turns
    // the three entries into two, both in the "Lot: A1, B2" line and in the body checked below.
    // The missing operator stays an empty text here, not "-".
    HaccpLabelPrintDialog *dialog = openDlc(parsed(R"({"type":"Produit fait maison","product_name":"Sauce tomate",
        "lots":[" A1 ","  ","B2"],"dlc":"18/05/2026","printed_at":"15/05/2026 10:12"})"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->lines(), (QStringList{QStringLiteral("ETIQUETTE HACCP"), QStringLiteral("Type: Produit fait maison"),
                                            QStringLiteral("Produit: Sauce tomate"), QStringLiteral("Lot: A1, B2"),
                                            QStringLiteral("DLC: 18/05/2026"), QStringLiteral("Operateur: "),
                                            QStringLiteral("Imprime le: 15/05/2026 10:12")}));
    // The loop number doubles as the running total: the second pass waits for two requests and two
    // jobs in all, and its ticket is "DLC-2", so a repeated first ticket would be noticed.
    for (int print = 1; print <= 2; ++print) {
        click(dialog->printButton());
        ASSERT_TRUE(server.waitForRequests(kDlcPath, print));
        EXPECT_TRUE(dialog->printButton()->isBusy()) << "the dark bar with its ring";
        click(dialog->printButton());
        QTest::qWait(30);
        EXPECT_EQ(server.requestsTo(kDlcPath).size(), print);
        answer(kDlcPath, FakeResponse::json(ipPlan(printer, "DLC-" + QByteArray::number(print))));
        ASSERT_TRUE(printer.waitForJobs(print));
        // The job can reach the printer before the preview has left its busy state, and a tap made
        // while busy is ignored, so the next pass must not start earlier.
        ASSERT_TRUE(waitFor([&] { return !dialog->busy(); }));
        EXPECT_EQ(topDialog<HaccpLabelPrintDialog>(shell.get()), dialog) << "still open after a print";
        EXPECT_EQ(noticeText(), QStringLiteral("Ticket imprimé"));
    }
    EXPECT_EQ(printer.jobs, (QList<QByteArray>{"DLC-1", "DLC-2"}));
    EXPECT_EQ(server.requestsTo(kDlcPath).first().body,
              QByteArray(R"({"supports_ip_print":true,"supports_printer_directory":true,"device_print_profile":null,)"
                         R"("type":"Produit fait maison","product_name":"Sauce tomate","lots":["A1","B2"],"dlc":"18/05/2026",)"
                         R"("operator":"","printed_at":"15/05/2026 10:12"})"));
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));

    // No batches: "-" shown, an empty list sent.
    dialog = openDlc(parsed(R"({"lots":"A1"})"));
    ASSERT_NE(dialog, nullptr);
    // Index 3 is the batch line, after the title, the type and the product. The batches are sent
    // as a plain text instead of a list here, and that counts as having none.
    EXPECT_EQ(dialog->lines().at(3), QStringLiteral("Lot: -"));
    click(dialog->printButton());
    // The count goes on from the two prints above, so this preview's first request is the third.
    ASSERT_TRUE(server.waitForRequests(kDlcPath, 3));
    EXPECT_TRUE(server.requestsTo(kDlcPath).last().body.contains(R"("type":"-","product_name":"","lots":[],)"));
    answer(kDlcPath, FakeResponse::json(R"({"mode":"agent"})"));
    ASSERT_TRUE(waitFor([&] { return !dialog->busy(); }));
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
}

// Takes the whole label fixture and adds the brightness as a parameter, so the test body runs once
// per theme with a new shell each time.
class LabelPrintScreens : public LabelPrint, public ::testing::WithParamInterface<P4VBrightness> {};

TEST_P(LabelPrintScreens, BothPreviews)
{
    // SetUp has already built the shell, so the theme changes under a live window before either
    // preview is opened.
    p4vThemeController().setBrightness(GetParam());
    const QString theme = GetParam() == P4VBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    HaccpLabelPrintDialog *dialog = openThermal(parsed(R"({"type":"Refroidissement","product_name":"Blanquette de veau",
        "started_at":"15/05/2026 14:05","ended_at":"15/05/2026 15:40","status":"Conforme","operator":"Inès G.",
        "printed_at":"15/05/2026 15:42"})"));
    ASSERT_NE(dialog, nullptr);
    QTest::qWait(300);
    // Only the saving of the picture is checked; its content is not compared with a reference.
    EXPECT_FALSE(saveScreenshot(shell.get(), QStringLiteral("haccp-label-thermal-") + theme).isEmpty());
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));

    dialog = openDlc(parsed(R"({"type":"Produit fait maison","product_name":"Sauce tomate","lots":["TOM-0412","OIG-33"],
        "dlc":"18/05/2026","operator":"Julien P.","printed_at":"15/05/2026 10:12"})"));
    ASSERT_NE(dialog, nullptr);
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenshot(shell.get(), QStringLiteral("haccp-label-dlc-") + theme).isEmpty());
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    runTask(std::move(*opening));
}

INSTANTIATE_TEST_SUITE_P(Themes, LabelPrintScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
} // namespace p4v::test
