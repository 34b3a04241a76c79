// The invoices page: what it reads of the answers (defaults), the list, an invoice opened and
// closed through the shell's back, a failed invoice load, and the print address handed to the
// browser.
#include <QSettings>

#include "api/device_print.h"
#include "settings/invoice_rules.h"
#include "settings/settings_factures_tab.h"
#include "settings/settings_registration.h"
#include "settings_test_support.h"
#include "shell/home_shell.h"
#include "shell/quiet_data_source.h"
#include "shell/recording_navigator.h"
#include "shell/app_lock_storage.h"

namespace p4v::test {
namespace {

json::object object(const char *text)
{
    return parseObject(QByteArray(text));
}

TEST(InvoiceRules, MissingKeysTakeTheirDefaults)
{
    const QColor green = p4vNoticeToneColor(P4VNoticeTone::success);
    const QColor orange = p4vNoticeToneColor(P4VNoticeTone::warning);
    const QColor red = p4vNoticeToneColor(P4VNoticeTone::danger);
    // The amount is montant_ttc, a space, then devise or EUR. With no montant_ttc the space stays
    // in front, giving " EUR". A missing or unknown status_tone, such as "bleu", takes the warning
    // colour.
    const struct {
        const char *json;
        QString amount;
        QColor tone;
    } rows[] = {
        {R"({"id":3,"montant_ttc":"12.00"})", QStringLiteral("12.00 EUR"), orange},
        {R"({"montant_ttc":"12.00","devise":"CHF","status_tone":"success"})", QStringLiteral("12.00 CHF"), green},
        {R"({"status_tone":"danger"})", QStringLiteral(" EUR"), red},
        {R"({"status_tone":"bleu"})", QStringLiteral(" EUR"), orange},
    };
    for (const auto &row : rows) {
        const settings::InvoiceRow shown = settings::InvoiceRow::fromApiJson(object(row.json));
        EXPECT_EQ(shown.amount, row.amount) << row.json;
        EXPECT_EQ(shown.statusColor, row.tone) << row.json;
    }
    EXPECT_TRUE(settings::invoiceList(object(R"({"ok":true})")).empty());
    // Entries that are not objects are skipped: of the four here, "x" and 2 go and two invoices
    // remain.
    EXPECT_EQ(settings::invoiceList(object(R"({"factures":[{"id":1},"x",2,{"id":2}]})")).size(), 2u);

    // No issuer: the provider's own identity (a setting), its labelled lines only with a value.
    qputenv("P4V_INVOICE_ISSUER_SIRET", "12345678900011");
    // The issuer lines are built while the variable is set. The empty issuer array counts as no
    // issuer, which is what brings in the provider's identity.
    const QStringList issuer = settings::invoiceShownLines(settings::invoiceIssuerLines(object(R"({"issuer":[]})")));
    // The environment belongs to the whole process, so the variable goes before later checks or
    // tests can read it.
    qunsetenv("P4V_INVOICE_ISSUER_SIRET");
    EXPECT_EQ(issuer.first(), QStringLiteral("PLATEVORA"));
    EXPECT_TRUE(issuer.contains(QStringLiteral("SIRET : 12345678900011")));
    EXPECT_FALSE(issuer.contains(QStringLiteral("TVA : ")));
    // One usable line is enough to replace the provider's identity. The blank and the null are
    // dropped, leaving Acme alone.
    EXPECT_EQ(settings::invoiceShownLines(settings::invoiceIssuerLines(object(R"({"issuer":["Acme"," ",null]})"))),
              QStringList{QStringLiteral("Acme")});
    // No client lines: the establishment's name and address, blanks skipped.
    EXPECT_EQ(settings::invoiceShownLines(settings::invoiceClientLines(object(R"({"business":{"nom":"Bastille","adresse":" "}})"))),
              QStringList{QStringLiteral("Bastille")});
    // Lines sent by the server win over the business object: X appears nowhere in the result.
    EXPECT_EQ(settings::invoiceClientLines(object(R"({"client_lines":["A","B"],"business":{"nom":"X"}})")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // No savings at all, and the table switched off by "0" or false.
    const settings::InvoiceSavings none = settings::InvoiceSavings::fromApiJson({});
    EXPECT_EQ(none.recoveredTotal, QStringLiteral("0.00"));
    EXPECT_EQ(none.dossiersCount, QStringLiteral("0"));
    // A missing table_available means the table is there; it takes an explicit "0" or false to
    // switch it off.
    EXPECT_TRUE(none.tableAvailable);
    EXPECT_EQ(none.messageColor, green);
    for (const char *off : {R"({"table_available":"0"})", R"({"table_available":false})"})
        EXPECT_FALSE(settings::InvoiceSavings::fromApiJson(object(off)).tableAvailable) << off;
    // A savings row with only an amount still gets readable cells: dashes for the reference and
    // status, the warning colour and EUR. The message colour is separate and follows message_tone.
    const settings::InvoiceSavings one =
        settings::InvoiceSavings::fromApiJson(object(R"({"message_tone":"danger","rows":[{"montant":"4.50"}]})"));
    EXPECT_EQ(one.messageColor, red);
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(one.rows[0].reference, QStringLiteral("-"));
    EXPECT_EQ(one.rows[0].statusLabel, QStringLiteral("-"));
    EXPECT_EQ(one.rows[0].statusColor, orange);
    EXPECT_EQ(one.rows[0].amount, QStringLiteral("4.50 EUR"));
}

// The second invoice has id 0. It is listed like the other, but there is nothing to ask the server
// for when it is clicked.
const char kList[] = R"({"ok":true,"factures":[
  {"id":301,"numero":"F-1","date_facture":"01/12/2026","montant_ttc":"152.40","status_label":"Payée","status_tone":"success"},
  {"id":0,"numero":"F-0","montant_ttc":"1.00"}]})";
// Leaves out payment_terms and the recovered total, and switches the savings table off, so the
// open invoice shows its fallbacks: no terms heading, 0.00€ recovered and the unavailable message.
const char kDetail[] = R"({"ok":true,"facture":{"id":301,"numero":"F-1","status_label":"Payée","status_tone":"success",
  "montant_ht":"127.00","montant_tva":"25.40","montant_ttc":"152.40"},"business":{"nom":"Bastille","adresse":"1 rue A"},
  "lignes":[{"description":"Abonnement","quantite":"1","prix_unitaire_ht":"49.00","tva_taux":"20","montant_ttc":"58.80"}],
  "economies":{"table_available":"0"}})";

// Serves the list and the invoice from one route, told apart by the action parameter. The handler
// reads list, detail and detailFails when a request arrives, so a test can change them between two
// loads without registering the route again.
class InvoicesTabTest : public SettingsClientTest {
protected:
    void SetUp() override
    {
        SettingsClientTest::SetUp();
        // The launcher is set through a global function but lives in this fixture, so TearDown has
        // to unset it before the fixture is destroyed.
        p4vSetPrintUrlLauncher(&launcher);
        server.on("GET", "/settings.php", [this](const RecordedRequest &request) {
            const QString action = request.query.queryItemValue(QStringLiteral("action"));
            if (action == QLatin1String("factures_list"))
                return FakeResponse::json(list);
            // Any action other than factures_list ends up here and is treated as an invoice load.
            // The failure has both a 404 status and ok false, with the message that the page is
            // expected to show.
            if (detailFails)
                return FakeResponse::json(R"({"ok":false,"message":"Facture introuvable."})", 404);
            return FakeResponse::json(detail);
        });
    }
    void TearDown() override
    {
        p4vSetPrintUrlLauncher(nullptr);
        SettingsClientTest::TearDown();
    }

    // Returns a visible page whose list load has ended. Each title the page reports is added to
    // titles: a number when an invoice opens, an empty optional when it closes. The callback
    // captures the fixture, so the page must not outlive it.
    std::unique_ptr<SettingsFacturesTab> makeTab()
    {
        auto tab = std::make_unique<SettingsFacturesTab>(client, [this](std::optional<QString> number) { titles << number; });
        tab->resize(1100, 800);
        tab->show();
        EXPECT_TRUE(waitFor([&] { return !tab->loading(); }));
        return tab;
    }

    // Finds a row by its accessible name, which is the invoice number. Hidden rows do not count,
    // so a match also means that the row can be clicked. Returns null when there is none yet, and
    // the tests therefore wait for a row before they rely on it. The page keeps ownership of the
    // row.
    QWidget *rowNamed(SettingsFacturesTab &tab, const QString &numero)
    {
        for (QWidget *row : tab.findChildren<QWidget *>(QStringLiteral("invoiceRow")))
            if (row->isVisible() && row->accessibleName() == numero)
                return row;
        return nullptr;
    }

    QByteArray list = kList;
    QByteArray detail = kDetail;
    bool detailFails = false;
    FakeUrlLauncher launcher;
    // Kept in call order, so a test can check both what was reported and that nothing else was.
    QList<std::optional<QString>> titles;
};

TEST_F(InvoicesTabTest, OpensAnInvoicePrintsItAndClosesIt)
{
    auto tab = makeTab();
    ASSERT_EQ(tab->invoices().size(), 2u);
    // With no invoice open the page declines the back and reports no title, which lets the caller
    // treat the back as unhandled.
    EXPECT_FALSE(tab->closeDetail()) << "nothing open";
    EXPECT_TRUE(titles.isEmpty());

    // A row without an id opens nothing.
    QWidget *zero = nullptr;
    ASSERT_TRUE(waitFor([&] { return (zero = rowNamed(*tab, QStringLiteral("F-0"))) != nullptr; }));
    // Taken after the list load, as the base for both later counts: unchanged after the row
    // without id, one more after the whole visit to F-1.
    const qsizetype reads = server.requestsTo(QStringLiteral("/settings.php")).size();
    click(zero);
    // Proving that no request was sent needs some time for a wrong one to arrive.
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/settings.php")).size(), reads);

    click(rowNamed(*tab, QStringLiteral("F-1")));
    // The two conditions together mean that the invoice is in place and its load is over, so the
    // title and the last request can be read straight away.
    ASSERT_TRUE(waitFor([&] { return !tab->detail().empty() && !tab->detailLoading(); }));
    ASSERT_EQ(titles, (QList<std::optional<QString>>{QStringLiteral("F-1")}));
    // The id sent is the one of the clicked row in the list, 301, and not its number F-1.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/settings.php")).last().query.queryItemValue(QStringLiteral("id")),
              QStringLiteral("301"));
    // This text stands in for the savings rows because table_available is "0". The recovered total
    // is still shown, with its 0.00 default.
    ASSERT_TRUE(waitFor([&] { return findWidgetByText(tab.get(), QStringLiteral("Table p4v_remboursement_plateforme indisponible.")); }));
    EXPECT_TRUE(findWidgetByText(tab.get(), QStringLiteral("Total TTC : 152.40€")));
    EXPECT_TRUE(findWidgetByText(tab.get(), QString::fromUtf16(u"Montant récupéré : 0.00€")));
    EXPECT_FALSE(findWidgetByText(tab.get(), QStringLiteral("Conditions de règlement")));

    // Print: the printable page with the session's token, in the browser.
    click(tab->findChild<QWidget *>(QStringLiteral("invoicePrintButton")));
    // The address arrives after the click has been handled, so the test waits for the launcher to
    // record it before taking it apart.
    ASSERT_TRUE(waitFor([&] { return launcher.opened.size() == 1; }));
    const QUrlQuery query(launcher.opened.first());
    EXPECT_EQ(launcher.opened.first().path(), QStringLiteral("/admin/mobile_api/facture_print_view.php"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("id")), QStringLiteral("301"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("token")), QStringLiteral("tok"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("autoprint")), QStringLiteral("1"));

    EXPECT_TRUE(tab->closeDetail());
    // The empty optional tells the owner of the top bar to drop the invoice number.
    EXPECT_EQ(titles.last(), std::nullopt);
    EXPECT_TRUE(tab->detail().empty());
    EXPECT_TRUE(waitFor([&] { return rowNamed(*tab, QStringLiteral("F-1")) != nullptr; }));
    // The one extra request is the invoice load. Closing shows the list already in memory, so a
    // reload here would make it reads + 2.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/settings.php")).size(), reads + 1) << "the list is not read again";
}

TEST_F(InvoicesTabTest, FailuresAreShown)
{
    // An empty list.
    list = R"({"ok":true})";
    {
        // This page lives only in the inner block, so it is gone before the list and the failure
        // flag change for the next one.
        auto tab = makeTab();
        EXPECT_TRUE(waitFor([&] { return findWidgetByText(tab.get(), QStringLiteral("Aucune facture.")); }));
    }
    // A failed invoice load returns to the list and says why.
    list = kList;
    detailFails = true;
    auto tab = makeTab();
    ASSERT_TRUE(waitFor([&] { return rowNamed(*tab, QStringLiteral("F-1")) != nullptr; }));
    click(rowNamed(*tab, QStringLiteral("F-1")));
    // The error is kept in the page besides the notice, and no invoice is set, so the list stays
    // on screen.
    ASSERT_TRUE(waitFor([&] { return !tab->detailError().isEmpty(); }));
    EXPECT_TRUE(tab->detail().empty());
    ASSERT_TRUE(waitFor([] { return noticeText() == QStringLiteral("Facture introuvable."); }));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
    // The title is reported only for an invoice that loaded. A failed load must not leave F-1 in
    // the top bar.
    EXPECT_TRUE(titles.isEmpty());
    // A kept error counts as something to close, so this returns true although no invoice is open,
    // and it clears the error. A second call would have nothing left to close.
    EXPECT_TRUE(tab->closeDetail()) << "the failure was still kept";
    EXPECT_TRUE(tab->detailError().isEmpty());

    // An invoice without id cannot be printed.
    detailFails = false;
    // The list row still has id 301, so the invoice opens. Printing looks at the loaded invoice,
    // which has only a number, and refuses.
    detail = R"({"ok":true,"facture":{"numero":"F-9"}})";
    click(rowNamed(*tab, QStringLiteral("F-1")));
    ASSERT_TRUE(waitFor([&] { return !tab->detail().empty(); }));
    // Removes the notice of the failed load, so the one awaited next can only come from print.
    p4vDismissNotice();
    runTask(tab->print());
    ASSERT_TRUE(waitFor([] { return noticeText() == QStringLiteral("Facture invalide."); }));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
    // The refusal comes before any address is handed to the browser.
    EXPECT_TRUE(launcher.opened.isEmpty());
}

// Saves pictures of the list and of an open invoice in each theme. It checks that both loads work
// but compares no pixels.
TEST_F(InvoicesTabTest, ScreensInBothThemes)
{
    // Fills the optional parts that the short invoice leaves out: metadata, payment terms and a
    // savings table with a row, so that the pictures show the full layout.
    detail = R"({"ok":true,"facture":{"id":301,"numero":"F-2026-0112","status_label":"Payée","status_tone":"success",
      "montant_ht":"127.00","montant_tva":"25.40","montant_ttc":"152.40"},"business":{"nom":"Maison Lumière Bastille","adresse":"12 rue de la Roquette"},
      "invoice_metadata":{"period":"Période du 01/11/2026 au 30/11/2026","nature":"Abonnement et commissions"},
      "lignes":[{"description":"Abonnement logiciel","quantite":"1","prix_unitaire_ht":"49.00","tva_taux":"20","montant_ttc":"58.80"},
                {"description":"Commissions commandes en ligne","quantite":"312","prix_unitaire_ht":"0.25","tva_taux":"20","montant_ttc":"93.60"}],
      "payment_terms":["Prélèvement SEPA à réception."],
      "economies":{"period_label":"Novembre 2026","message":"2 remboursements récupérés.","recovered_total":"36.40","dossiers_count":"2",
        "rows":[{"date_label":"12/11/2026","plateforme_label":"Uber Eats","type_label":"Article manquant","reference":"UE-4471","status_label":"Remboursé","status_tone":"success","montant":"14.90"}]}})";
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        // The theme is chosen before the widgets are built, because the window's palette takes its
        // background colour from the current theme just below.
        p4vThemeController().setBrightness(brightness);
        const QString theme = brightness == P4VBrightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, p4vTheme().background);
        window.setPalette(palette);
        // The window owns the page, and both go at the end of each pass. The empty callback shows
        // that the page also works with nobody listening for titles.
        auto *tab = new SettingsFacturesTab(client, {}, &window);
        window.resize(1100, 820);
        tab->resize(window.size());
        window.show();
        ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
        saveScreenshot(&window, QStringLiteral("settings-invoices-") + theme);
        // runTask returns once the load is finished, so the invoice can be checked without another
        // wait.
        runTask(tab->openInvoice(object(R"({"id":301})")));
        ASSERT_FALSE(tab->detail().empty());
        QTest::qWait(50);
        saveScreenshot(&window, QStringLiteral("settings-invoice-") + theme);
    }
    // The theme controller is shared by the whole process, so later tests must find the light
    // theme again.
    p4vThemeController().setBrightness(P4VBrightness::light);
}

// Pages 29 and 32 both show the invoices with the invoice's number and a back in the top bar.
class InvoicesShellTest : public InvoicesTabTest {
protected:
    void SetUp() override
    {
        InvoicesTabTest::SetUp();
        // The registry is static and outlives each shell. Clearing it first keeps pages left by
        // another test from mixing with the settings pages registered next.
        HomeShell::clearRegistry();
        p4vRegisterSettingsPages();
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
        // These requests are never answered. Holding their responders keeps them pending while the
        // shell runs.
        server.onDeferred("GET", "/orders_events.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; });
        server.onJson("GET", "/multi_restaurant.php", R"({"ok":true,"establishments":[{"id":1,"name":"Bastille","ready":true}]})");
        session.token = QStringLiteral("tok");
        session.entreprise = 1;
        session.userId = 1;
        session.role = QStringLiteral("1");
    }
    void TearDown() override
    {
        HomeShell::clearRegistry();
        InvoicesTabTest::TearDown();
    }

    P4VMobileSession session;
    RecordingNavigator navigator;
    engine::PluginRegistry plugins;
    QList<std::shared_ptr<Responder>> held;
};

TEST_F(InvoicesShellTest, PageTwentyNineKeepsTheInvoiceTitleAndBack)
{
    for (const int pageNumber : {29, 32}) {
        // Built again for each page number, since the shell takes the options by move.
        HomeShell::Options options;
        options.dataSource = p4vQuietShellDataSource();
        navigator.pluginRegistry = &plugins;
        HomeShell shell(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr, std::move(options));
        shell.resize(1400, 900);
        shell.show();
        // The page is selected only once the lock state is known, so that the restore cannot
        // interfere with the selection.
        ASSERT_TRUE(waitFor([&] { return shell.lockStateRestored(); }));
        shell.selectPage(pageNumber);
        // The shell owns the page. The QPointer follows it without owning it and would turn null
        // if the shell deleted it.
        QPointer<SettingsFacturesTab> page;
        ASSERT_TRUE(waitFor([&] { return (page = shell.findChild<SettingsFacturesTab *>()) != nullptr && !page->loading(); }))
            << pageNumber;
        runTask(page->openInvoice(object(R"({"id":301})")));
        ASSERT_TRUE(waitFor([&] { return shell.detailTopBarTitle() == QStringLiteral("F-1"); })) << pageNumber;
        // The shell's back reaches the page's closeDetail and the title is cleared in the same
        // call, which is why the checks below do not wait.
        shell.handleDetailTopBarBack();
        EXPECT_TRUE(page->detail().empty()) << pageNumber;
        EXPECT_EQ(shell.detailTopBarTitle(), std::nullopt) << pageNumber;
        // Comparing pointers shows that the back kept the same page, with its loaded list, instead
        // of building a new one.
        EXPECT_EQ(shell.findChild<SettingsFacturesTab *>(), page.data()) << "the list shows again on the same page";
    }
}

} // namespace
} // namespace p4v::test
