// The accounting page: its rules (range keys, table widths, detail rows, which links print
// through the server, the periodic Z preview check), the page against the fake server (spinner,
// failure and retry, the server's error card, stale replies, reloads), its tables and details,
// its prints (dispatch, browser, network printer, failures, a double tap) and screenshots.
#include "dashboard/dashboard_fixture.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "api/compta_records.h"
#include "core/display_scale.h"
#include "core/site_dialog.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/comptabilite_tab.h"
#include "dashboard/compta_detail.h"
#include "dashboard/compta_rules.h"
#include "dashboard/compta_table.h"
#include "dashboard/periodic_ticket_dialog.h"
#include "support/print_test_support.h"

namespace p4v::test {
namespace {

// ---- Rules ---------------------------------------------------------------------------------------

TEST(ComptaRules, TablesFitTheirWidth)
{
    // The base widths add up to 882, of which 162 for the first column and 76 for the last. The
    // three tables below are fitted from these same figures.
    const QList<double> events = ComptabiliteTab::eventsBaseWidths();
    // Wider than the base, every column grows by 1000 / 882, so the last goes from 76 to 86.17.
    // Its minimum of 32 plays no part here.
    const ComptaTableWidths wide = scaledTableWidths(events, false, 1000, 32);
    EXPECT_DOUBLE_EQ(wide.width, 1000);
    for (qsizetype i = 0; i < events.size(); ++i)
        EXPECT_NEAR(wide.columns[i], events[i] * 1000 / 882, 1e-9);
    EXPECT_NEAR(wide.columns.last(), 86.17, 0.01);

    // The detail column would fall to 25.9: it keeps 32 and the others share the rest.
    const ComptaTableWidths narrow = scaledTableWidths(events, false, 300, 32);
    EXPECT_DOUBLE_EQ(narrow.width, 300);
    EXPECT_DOUBLE_EQ(narrow.columns.last(), 32);
    // 268 is the 300 available less the 32 kept by the last column, and 806 is the 882 of the base
    // less its 76. The first column gets its share of that remainder: 162 * 268 / 806 = 53.87.
    EXPECT_NEAR(narrow.columns.first(), 162.0 * 268 / 806, 1e-9);
    EXPECT_NEAR(narrow.columns.first(), 53.87, 0.01);

    // A phone never squeezes a table: it scrolls sideways at its base widths.
    const ComptaTableWidths phone = scaledTableWidths(events, true, 300, 32);
    // The second argument marks the phone. The 300 available is then ignored, so the table comes
    // out wider than its place and the card has to scroll.
    EXPECT_DOUBLE_EQ(phone.width, 882);
    EXPECT_EQ(phone.columns, events);

    const QList<double> tickets = ComptabiliteTab::ticketsBaseWidths();
    // Same sharing with a trailing minimum of 72: 400 - 72 leaves 328 for the other columns, whose
    // base widths add up to 601.
    const ComptaTableWidths receipts = scaledTableWidths(tickets, false, 400, 72);
    EXPECT_DOUBLE_EQ(receipts.columns.last(), 72);
    for (qsizetype i = 0; i + 1 < tickets.size(); ++i)
        EXPECT_NEAR(receipts.columns[i], tickets[i] * 328 / 601, 1e-9);

    // Without a trailing minimum every column scales; nothing is ever narrower than one pixel a column.
    EXPECT_NEAR(scaledTableWidths({100, 100}, false, 100).columns.last(), 50, 1e-9);
    // A negative width can reach this rule before a page is laid out, so the total is held at 1
    // instead of giving negative columns.
    EXPECT_DOUBLE_EQ(scaledTableWidths({100, 100}, false, -50).width, 1);

    // The block of the payments and receipts tables splits above 768.
    EXPECT_FALSE(comptaBlockLayout(768).sideBySide);
    // At 768 the cards are stacked and each takes the full width. At 769 they share it with a 10
    // px gap: (769 - 10) / 2 = 379.5.
    EXPECT_DOUBLE_EQ(comptaBlockLayout(768).slotWidth, 768);
    EXPECT_TRUE(comptaBlockLayout(769).sideBySide);
    EXPECT_DOUBLE_EQ(comptaBlockLayout(769).slotWidth, 379.5);
}

TEST(ComptaRules, RangeKeysDaysAndTheRangeLabel)
{
    // The key is both bounds and the service time, trimmed and joined by bars, with a closing 1.
    // Trimming matters because the key decides reloads: stray spaces must not look like another
    // period.
    EXPECT_EQ(comptaRangeKey(QStringLiteral(" 2025-03-01 04:00:00 "), QStringLiteral("2025-03-07 00:00:00"),
                             QStringLiteral("04:00:00 ")),
              QStringLiteral("2025-03-01 04:00:00|2025-03-07 00:00:00|04:00:00|1"));
    // The service time alone makes another key, so changing it loads again even when the days stay
    // the same.
    EXPECT_NE(comptaRangeKey(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("04:00:00")),
              comptaRangeKey(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("05:00:00")));

    // Only the days are kept from the two bounds. The times still count in the range key but are
    // not part of the period sent to the server.
    EXPECT_EQ(comptaSelectedRangeYmd(QStringLiteral("2025-03-01 04:00:00"), QStringLiteral("2025-03-07 00:00:00")),
              std::make_pair(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-07")));
    // Either bound unreadable: no period, the server applies its own.
    EXPECT_EQ(comptaSelectedRangeYmd(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-07 00:00:00")),
              std::make_pair(QString(), QString()));

    // The typographic apostrophe becomes a straight one and the outer spaces go; any other label
    // passes through as it is.
    EXPECT_EQ(comptaDisplayRangeLabel(QString::fromUtf16(u" Aujourd’hui "), {}, {}), QStringLiteral("Aujourd'hui"));
    EXPECT_EQ(comptaDisplayRangeLabel(QStringLiteral("7 derniers jours"), {}, {}), QStringLiteral("7 derniers jours"));
    // A blank label falls back on the dates, written day first. This needs both of them: with the
    // end missing, the next check expects the general wording.
    EXPECT_EQ(comptaDisplayRangeLabel(QStringLiteral(" "), QStringLiteral("2025-03-01"), QStringLiteral("2025-03-07")),
              QStringLiteral("du 01/03/2025 au 07/03/2025"));
    EXPECT_EQ(comptaDisplayRangeLabel({}, QStringLiteral("2025-03-01"), {}), QStringLiteral("Période courante"));
}

TEST(ComptaRules, DetailRows)
{
    P4VComptaEventRow event;
    // Only the reference and the two totals are set, so the other rows show how a default value
    // prints: "-" for missing text and "0.00€" for an amount.
    event.reference = QStringLiteral("A12");
    event.totalBefore = 3;
    event.totalAfter = -2.5;
    const ComptaDetailEntries eventRows = comptaEventDetailEntries(event);
    ASSERT_EQ(eventRows.size(), 10);
    // The order of the rows is part of the rule, as other checks read them by position.
    const QStringList eventLabels{"Date", "Événement", "Référence", "Order", "Paiement", "Montant", "Avant", "Après",
                                  "Previous hash", "Hash"};
    for (qsizetype i = 0; i < eventRows.size(); ++i)
        EXPECT_EQ(eventRows[i].first, eventLabels[i]);
    EXPECT_EQ(eventRows[0].second, "-");
    EXPECT_EQ(eventRows[2].second, "#A12");
    EXPECT_EQ(eventRows[3].second, "-"); // order id 0
    EXPECT_EQ(eventRows[5].second, QStringLiteral("0.00€"));
    EXPECT_EQ(eventRows[6].second, QStringLiteral("3.00€"));
    EXPECT_EQ(eventRows[7].second, QStringLiteral("-2.50€"));
    EXPECT_EQ(eventRows[8].second, "-");

    // Codes 1 and 2 have a French wording. An unknown code such as 3 is shown as received rather
    // than hidden, and an empty one becomes a dash.
    const struct {
        QString status;
        QString shown;
    } statuses[] = {{"1", "payé"}, {"2", "partiellement payé"}, {"3", "3"}, {"", "-"}};
    for (const auto &c : statuses) {
        P4VComptaTicketCaisseRow receipt;
        receipt.status = c.status;
        receipt.orderId = 41;
        receipt.hash = QStringLiteral("ab12");
        const ComptaDetailEntries rows = comptaTicketDetailEntries(receipt);
        ASSERT_EQ(rows.size(), 11);
        // A receipt without a number still prints "#0", unlike the order id, where 0 becomes a
        // dash in the event's detail.
        EXPECT_EQ(rows[0], std::make_pair(QStringLiteral("Ticket"), QStringLiteral("#0")));
        EXPECT_EQ(rows[2].second, "-");
        EXPECT_EQ(rows[3].second, "41");
        EXPECT_EQ(rows[4], std::make_pair(QStringLiteral("Statut"), c.shown)) << c.status.toStdString();
        EXPECT_EQ(rows[5].second, "-");
        EXPECT_EQ(rows[8], std::make_pair(QStringLiteral("TTC"), QStringLiteral("0.00€")));
        EXPECT_EQ(rows[10].second, "ab12");
    }
    // Spaces alone count as no reference, so no lone "#" is drawn.
    EXPECT_EQ(comptaReferenceText(QStringLiteral("  ")), "-");
}

TEST(ComptaRules, WhichPrintsGoThroughTheServer)
{
    // Two things send a print through the server: a path ending in a known print view, whatever
    // its host or letter case, or a mode of "agent" or "expedy" for any page. Modes are compared
    // trimmed and in lower case, so " AGENT " counts. "ip" and "escpos" do not qualify a page by
    // themselves.
    const struct {
        const char *link;
        const char *mode;
        bool dispatched;
    } cases[] = {
        {"https://x.test/admin/mobile_api/ticket_caisse_print_view.php?id=1", "default", true},
        {"https://x.test/admin/mobile_api/TICKET_CAISSE_PRINT_VIEW.PHP", "escpos", true},
        {"/ticket_x_print_view.php?day=2025-03-01", "default", true},
        {"https://other.test/any/ticket_z_print_view.php", "default", true},
        {"https://x.test/ticket_z_periodique_print_view.php#top", "default", true},
        {"https://x.test/facture.php?ticket_z_print_view.php", "default", false}, // the query does not count
        {"https://x.test/facture.php", "escpos", false},
        {"https://x.test/facture.php", " AGENT ", true},
        {"https://x.test/facture.php", "expedy", true},
        {"https://x.test/facture.php", "ip", false},
        {"http://[::1/ticket_caisse_print_view.php", "default", false}, // does not parse
    };
    for (const auto &c : cases)
        EXPECT_EQ(comptaPrintGoesThroughDispatch(QString::fromLatin1(c.link), QString::fromLatin1(c.mode)), c.dispatched)
            << c.link << " " << c.mode;

    boost::json::object plan;
    // The plan names no mode yet, so the link's own mode is used, cleaned to "escpos". The address
    // loses its outer spaces too.
    plan["print_url"] = "  https://x.test/p  ";
    ComptaPrintPlan read = comptaReadPrintPlan(plan, QStringLiteral(" EscPos "));
    EXPECT_EQ(read.mode, "escpos");
    EXPECT_EQ(read.printUrl, "https://x.test/p");
    // Once the plan names a mode, it wins over the link's.
    plan["mode"] = " AGENT ";
    EXPECT_EQ(comptaReadPrintPlan(plan, QStringLiteral("default")).mode, "agent");
    // The three outcomes: the device carries out the plan, the browser opens its page, or the
    // server has done the printing. An unknown mode such as "nouveau" falls in the last group, so
    // a new server mode opens nothing here.
    EXPECT_EQ(comptaPlanAction(QStringLiteral("directory")), ComptaPlanAction::devicePrint);
    EXPECT_EQ(comptaPlanAction(QStringLiteral("escpos")), ComptaPlanAction::browser);
    EXPECT_EQ(comptaPlanAction(QStringLiteral("nouveau")), ComptaPlanAction::serverPrints);
}

TEST(ComptaRules, OnlyTheServersOwnPreviewOpensThePeriodicTicket)
{
    const QUrl base(QStringLiteral("https://pos.test/admin/mobile_api/"));
    // The preview must match the API base in scheme, host, port and folder, with the expected file
    // name and a single preview=1. An explicit :443 equals the https default and host case does
    // not count. A repeated preview parameter or a user name in the address is refused, even if
    // the rest matches.
    const struct {
        const char *link;
        bool opens;
    } cases[] = {
        {"https://pos.test/admin/mobile_api/ticket_z_periodique_print_view.php?start=2025-03-01&preview=1", true},
        {"https://POS.test:443/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1&token=t", true},
        {"https://pos.test/admin/mobile_api/ticket_z_periodique_print_view.php?preview=0", false},
        {"https://pos.test/admin/mobile_api/ticket_z_periodique_print_view.php", false},
        {"https://pos.test/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1&preview=0", false},
        {"http://pos.test/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1", false},
        {"https://pos.test:8443/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1", false},
        {"https://evil.test/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1", false},
        {"https://user@pos.test/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1", false},
        {"https://pos.test/admin/ticket_z_periodique_print_view.php?preview=1", false},
        {"https://pos.test/admin/mobile_api/ticket_z_print_view.php?preview=1", false},
        {"javascript:alert(1)//ticket_z_periodique_print_view.php?preview=1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(comptaIsPeriodicTicketPreview(QUrl(QString::fromLatin1(c.link)), base), c.opens) << c.link;

    // The dialog's view follows only its own address, as the engine writes it back.
    const QUrl uri(QStringLiteral("https://pos.test/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1&start=2025-03-01"));
    // Letter case in scheme and host, the default port and the fragment make no difference. The
    // query is compared as written: the same two parameters in the other order are another
    // address, which is why the swapped case expects false.
    const struct {
        const char *link;
        bool same;
    } addresses[] = {
        {"HTTPS://POS.test:443/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1&start=2025-03-01", true},
        {"https://pos.test/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1&start=2025-03-01#z", true},
        {"https://pos.test/admin/mobile_api/ticket_z_periodique_print_view.php?start=2025-03-01&preview=1", false},
        {"https://pos.test/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1", false},
        {"https://pos.test/admin/index.php", false},
        {"http://pos.test/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1&start=2025-03-01", false},
    };
    for (const auto &c : addresses)
        EXPECT_EQ(comptaSameAddress(QUrl(QString::fromLatin1(c.link)), uri), c.same) << c.link;
}

// ---- The page ------------------------------------------------------------------------------------

const char *kRecords = R"({"ok":true,"start":"2025-03-01","end":"2025-03-07","error":"",
  "tickets_caisse":[
    {"ticket_no":12,"date_ticket":"07/03/2025 12:40","reference":"A12","order_id":41,"status":"1","z_id":"5",
     "total_ht_display":"10.00€","total_tva_display":"2.00€","total_ttc_display":"12.00€","hash":"f00d","hash_previous":"beef",
     "print_url":"PRINT_URL","print_mode":"default"},
    {"date_ticket":"07/03/2025 12:10","reference":" ","status":"2","total_ttc_display":"8.50€"},
    {"ticket_no":10,"date_ticket":"06/03/2025 20:05","reference":"A10","status":"3","print_url":"https://else.test/facture.php"}
  ],
  "summary":{"sum_paid_display":"20.50€","payments_count_display":"2","sum_tva_display":"2.00€","tickets_caisse_count_display":"3"},
  "actions":[
    {"label":"Ticket Z périodique","preview_url":"PREVIEW_URL","download_url":"EXPORT_URL","print_url":"https://else.test/z.php"},
    {"label":"Export comptable","download_url":"EXPORT_URL"},
    {"label":"Sans lien"}
  ],
  "method_totals":[{"label":"Carte bancaire","total_display":"12.00€"},{"label":"Espèces"}],
  "ticket_z":{"open_count_display":"1","finalized_count_display":"4","rows":[
    {"is_open":true,"date_business":"2025-03-07","total_ttc_display":"8.50€"},
    {"is_open":1,"z_number":4,"date_business":"2025-03-06","total_ttc_display":"12.00€","print_url":"https://else.test/z4.php"}]},
  "payments":[
    {"date":"07/03/2025 12:41","reference":" ","mode":" CB ","amount_display":"12.00€","status_label":"payé"},
    {"date":"07/03/2025 12:10","reference":"A12","mode":"especes","amount_display":"8.50€","change_due_display":"1.50€"}
  ],
  "events":[
    {"event_time":"07/03/2025 12:40","event_type":"VENTE","reference":"A12","order_id":41,"payment_method":"",
     "amount_display":"12.00€","total_before":3,"total_after":15,"before_after_display":"3.00€ / 15.00€"},
    {"event_time":"07/03/2025 12:41","event_type":"PAIEMENT","reference":"","payment_method":"Carte bancaire",
     "amount_display":"12.00€","total_before":15,"total_after":15,"before_after_display":"15.00€ / 15.00€"}
  ]})";

// Each test gets its own fake server, client and window. A test opens a page with open() or
// openShown(), and may first register another handler for the same path to replace the default
// answer. The notice timings and the secure storage are shared by the whole process, so TearDown
// must put them back for the next test.
class ComptaPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake storage goes in before the client is built and given its token, so neither step
        // can touch the machine's real storage.
        P4VMobileSessionStorage::setSecureStorage(&store);
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString() + QStringLiteral("/admin/mobile_api"));
        client->restoreToken(QStringLiteral("tok"));
        savedTimings = p4vNoticeTimings();
        // Notices appear without their slide, so the tests need not wait for it. The old timings
        // are saved just above.
        p4vNoticeTimings().slideMs = 0;
        // The default answer notes the period asked as "start/end" and rebuilds the records on
        // each request.
        server.on("GET", "/admin/mobile_api/comptabilite.php", [this](const RecordedRequest &request) {
            asked << request.query.queryItemValue(QStringLiteral("start")) + QLatin1Char('/')
                         + request.query.queryItemValue(QStringLiteral("end"));
            return FakeResponse::json(records());
        });
        // 1200 logical pixels put the page above the 768 limit, so the cards stand side by side
        // unless a test resizes them.
        window.resize(p4vScaledPx(1200), p4vScaledPx(800));
        auto *layout = new QVBoxLayout(&window);
        // Without margins the page gets the window's full width, which the table widths depend on.
        layout->setContentsMargins(0, 0, 0, 0);
        window.show();
    }
    void TearDown() override
    {
        p4vDismissNotice();
        p4vNoticeTimings() = savedTimings;
        // The storage belongs to the fixture and dies with it, so the static pointer must not be
        // left on it.
        P4VMobileSessionStorage::setSecureStorage(nullptr);
    }

    // The server's port is known only at run time, so the addresses are written into the JSON
    // here. The replacement is case sensitive and covers every occurrence: the "print_url" keys
    // stay untouched, and both EXPORT_URL marks are filled.
    QByteArray records() const
    {
        QByteArray json = kRecords;
        return json.replace("PRINT_URL", printLink().toUtf8())
            .replace("EXPORT_URL", exportLink().toUtf8())
            .replace("PREVIEW_URL", (base() + QStringLiteral("/ticket_z_periodique_print_view.php?preview=1")).toUtf8());
    }
    QString base() const { return server.baseUrl().toString() + QStringLiteral("/admin/mobile_api"); }
    // The link carries an old token on purpose: the export test checks that the word "token" is
    // absent from the address the page really requests.
    QString exportLink() const
    {
        return base() + QStringLiteral("/comptabilite_export.php?start=2025-03-01&end=2025-03-07&token=old");
    }
    // The path is a print view, so this link goes through the dispatch even in mode "default".
    QString printLink() const
    {
        return server.baseUrl().toString() + QStringLiteral("/admin/mobile_api/ticket_caisse_print_view.php?id=41");
    }

    // The bounds have times as the application gives them, so the pages under test must reduce
    // them to days themselves.
    ComptabiliteTab::Params params() const
    {
        ComptabiliteTab::Params p;
        p.client = client;
        p.start = QStringLiteral("2025-03-01 04:00:00");
        p.end = QStringLiteral("2025-03-07 00:00:00");
        p.serviceTime = QStringLiteral("04:00:00");
        p.periodLabel = QStringLiteral("7 derniers jours");
        return p;
    }

    // Adding the page to the layout makes the window its parent, so it is deleted with the window
    // unless a test deletes it sooner.
    ComptabiliteTab *open(ComptabiliteTab::Params p)
    {
        auto *tab = new ComptabiliteTab(std::move(p));
        window.layout()->addWidget(tab);
        return tab;
    }

    // The page once its records show.
    ComptabiliteTab *openShown()
    {
        ComptabiliteTab *tab = open(params());
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void. If the wait
        // fails the page is still returned, and the caller's own checks fail in turn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab->findChild<ComptaTableCard *>(QStringLiteral("comptaEvents")); }, 5000));
        // Leaves the new tables a few turns of the event loop to take their final geometry before
        // a test clicks on them.
        QTest::qWait(20);
        return tab;
    }

    // Returns null when no card has this object name, as while the spinner or the failure shows.
    ComptaTable *table(QWidget *root, const QString &card) const
    {
        auto *found = root->findChild<ComptaTableCard *>(card);
        return found ? found->table() : nullptr;
    }

    // An empty string means that no notice is up, which is how the tests check that nothing was
    // said.
    QString noticeText() const { return p4vCurrentNotice() ? p4vCurrentNotice()->message() : QString(); }

    FakeServer server;
    FakeSecureStorage store;
    std::shared_ptr<P4VMobileApiClient> client;
    P4VNoticeTimings savedTimings;
    // Declared after the server, the storage and the client, so it is destroyed before them: the
    // pages inside go while what they use still exists.
    QWidget window;
    QStringList asked;
};

TEST_F(ComptaPageTest, SpinnerOnlyUntilTheFirstAnswer)
{
    // Held responders let the test choose when each answer leaves, so the page can be observed in
    // the middle of a load.
    QList<std::shared_ptr<Responder>> held;
    server.onDeferred("GET", "/admin/mobile_api/comptabilite.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; });
    ComptabiliteTab *tab = open(params());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 1; }, 3000));
    // The request is out and unanswered here, the one moment when the spinner is expected.
    EXPECT_TRUE(tab->loading());
    EXPECT_NE(tab->findChild<QWidget *>(QStringLiteral("comptaLoading")), nullptr);
    EXPECT_EQ(held.first()->isConnected(), true);
    held.first()->respond(FakeResponse::json(records()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->loading(); }, 3000));
    EXPECT_EQ(tab->result().ticketsCaisse.size(), 3);
    EXPECT_EQ(tab->lastRangeKey(), QStringLiteral("2025-03-01 04:00:00|2025-03-07 00:00:00|04:00:00|1"));

    // A later refresh keeps the records on screen.
    auto refresh = tab->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 2; }, 3000));
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->findChild<QWidget *>(QStringLiteral("comptaLoading")), nullptr);
    EXPECT_NE(tab->findChild<ComptaTableCard *>(QStringLiteral("comptaTickets")), nullptr);
    // The answer has no receipts, so an empty list afterwards proves that the refresh replaced the
    // earlier three.
    held.last()->respond(FakeResponse::json(R"({"ok":true,"tickets_caisse":[]})"));
    runTask(std::move(refresh));
    EXPECT_TRUE(tab->result().ticketsCaisse.isEmpty());
    // Only the days go to the server; 04:00:00 stays in the range key.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/admin/mobile_api/comptabilite.php")).first().query.toString(),
              QStringLiteral("start=2025-03-01&end=2025-03-07"));
}

TEST_F(ComptaPageTest, FailureRetryAndTheServersErrorCard)
{
    // The failure comes with a message in its body, and that message must be shown rather than a
    // general one.
    server.onJson("GET", "/admin/mobile_api/comptabilite.php", R"({"ok":false,"message":"Base indisponible"})", 503);
    ComptabiliteTab *tab = open(params());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->findChild<QWidget *>(QStringLiteral("comptaError")); }, 5000));
    EXPECT_EQ(tab->error(), QStringLiteral("Base indisponible"));
    QWidget *failure = tab->findChild<QWidget *>(QStringLiteral("comptaError"));
    EXPECT_NE(findWidgetByText(failure, QStringLiteral("Base indisponible")), nullptr);
    QPushButton *retry = findWidgetByText<QPushButton>(failure, QStringLiteral("Réessayer"));
    ASSERT_NE(retry, nullptr);

    // "Réessayer" shows the page at once (the empty records) while the new load runs.
    QList<std::shared_ptr<Responder>> held;
    server.onDeferred("GET", "/admin/mobile_api/comptabilite.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; });
    click(retry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 1; }, 3000));
    // The old error must go as soon as the retry starts, otherwise the failure would stay on
    // screen during the load.
    EXPECT_TRUE(tab->error().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->findChild<QWidget *>(QStringLiteral("comptaScroll")); }, 3000));
    EXPECT_EQ(table(tab, QStringLiteral("comptaTickets"))->rowCount(), 0);

    // Here the request succeeds but the records carry an error text. It gets its own card in red,
    // and the receipt that came with it is still listed.
    held.first()->respond(FakeResponse::json(R"({"ok":true,"error":"Clôture Z en retard : 2 jours.","tickets_caisse":[{"ticket_no":3}]})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->findChild<QWidget *>(QStringLiteral("comptaServerError")); }, 3000));
    QWidget *card = tab->findChild<QWidget *>(QStringLiteral("comptaServerError"));
    auto *text = card->findChild<DashboardText *>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Clôture Z en retard : 2 jours."));
    EXPECT_EQ(text->textColor().rgba(), kDashboardRed);
    EXPECT_EQ(table(tab, QStringLiteral("comptaTickets"))->rowCount(), 1);
}

TEST_F(ComptaPageTest, ARangeLeftBehindIsNotShownAndTheKeyDecidesReloads)
{
    QList<std::shared_ptr<Responder>> held;
    // Both the start asked and the responder are kept, in the same order, so held[i] answers
    // asked[i] and the answers can be sent in reverse.
    server.onDeferred("GET", "/admin/mobile_api/comptabilite.php", [&](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
        asked << request.query.queryItemValue(QStringLiteral("start"));
        held << responder;
    });
    ComptabiliteTab *tab = open(params());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 1; }, 3000));

    // Another period while the first load runs: its answer is the one shown.
    ComptabiliteTab::Params next = params();
    next.start = QStringLiteral("2025-02-01 04:00:00");
    // The first request is still open, yet the new range must be asked at once instead of waiting
    // for it.
    tab->setParams(next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 2; }, 3000));
    EXPECT_EQ(asked, (QStringList{"2025-03-01", "2025-02-01"}));
    held[1]->respond(FakeResponse::json(R"({"ok":true,"start":"2025-02-01","tickets_caisse":[{"ticket_no":2}]})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->loading(); }, 3000));
    // The late answer has two receipts where the current one has one, so showing it by mistake
    // would change the size as well as the start.
    held[0]->respond(FakeResponse::json(R"({"ok":true,"start":"2025-03-01","tickets_caisse":[{"ticket_no":1},{"ticket_no":9}]})"));
    // Nothing signals an ignored answer, so the test leaves it time to arrive before checking that
    // the records are unchanged.
    QTest::qWait(100);
    EXPECT_EQ(tab->result().start, QStringLiteral("2025-02-01"));
    EXPECT_EQ(tab->result().ticketsCaisse.size(), 1);

    // A new label alone redraws; a new service time with the same days loads again.
    next.periodLabel = QStringLiteral("Février");
    tab->setParams(next);
    QTest::qWait(50);
    // The label is not part of the range key, so no third request may leave.
    EXPECT_EQ(held.size(), 2);
    EXPECT_EQ(tab->findChild<DashboardText *>(QStringLiteral("comptaRangeLabel"))->text(), QStringLiteral("Février"));
    next.serviceTime = QStringLiteral("05:00:00");
    tab->setParams(next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 3; }, 3000));
    EXPECT_EQ(asked.last(), QStringLiteral("2025-02-01"));
    // The third load is answered before the bounds change, so the fourth request comes from the
    // new range alone.
    held[2]->respond(FakeResponse::json(R"({"ok":true})"));

    // Unreadable bounds: no period is sent.
    next.start = QStringLiteral("hier");
    tab->setParams(next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 4; }, 3000));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/admin/mobile_api/comptabilite.php")).last().query.isEmpty());
}

TEST_F(ComptaPageTest, TablesAndTheirDetails)
{
    ComptabiliteTab *tab = openShown();
    ComptaTable *receipts = table(tab, QStringLiteral("comptaTickets"));
    ComptaTable *events = table(tab, QStringLiteral("comptaEvents"));
    ASSERT_NE(receipts, nullptr);
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(receipts->rowCount(), 3);
    EXPECT_EQ(receipts->cellText(0, 0), "#12");
    EXPECT_EQ(receipts->cellText(0, 2), "#A12");
    // The second receipt of the records has no number, a blank reference and no such amount, so
    // these cells show the fallbacks "#0", "-" and "0.00€".
    EXPECT_EQ(receipts->cellText(1, 0), "#0");
    EXPECT_EQ(receipts->cellText(1, 2), "-");
    EXPECT_EQ(receipts->cellText(1, 3), QStringLiteral("0.00€"));
    EXPECT_EQ(events->cellText(0, 5), QStringLiteral("3.00€ / 15.00€"));
    EXPECT_EQ(events->cellText(1, 2), "-");
    // A receipt with a print link has the print button before its detail; the others only the detail.
    EXPECT_FALSE(receipts->actionRect(0, 1).isEmpty());
    // Actions are numbered from the left among those the row has: with a print link 0 prints and 1
    // opens the detail, without one 0 is the detail and 1 is an empty rectangle. The clicks below
    // rely on this.
    EXPECT_TRUE(receipts->actionRect(1, 1).isEmpty());
    EXPECT_LT(receipts->actionRect(0, 0).right(), receipts->actionRect(0, 1).left());
    EXPECT_EQ(receipts->actionRect(0, 1).right(), receipts->actionRect(1, 0).right()); // pushed to the right

    // The events table is laid out on the page's width (less the card's padding).
    auto *eventsCard = tab->findChild<ComptaTableCard *>(QStringLiteral("comptaEvents"));
    const double available = eventsCard->fittedWidth() - 24;
    // The first column keeps its 162 parts out of 882 of the width available, as in the width
    // rules above.
    EXPECT_NEAR(events->columnWidths().first(), 162 * available / 882, 1e-6);

    // The receipt's detail: its title and translated status.
    QTest::mouseClick(receipts, Qt::LeftButton, {}, receipts->actionRect(0, 1).center());
    WhiteSiteDialog *detail = nullptr;
    // The dialog is looked up by its object name under the window, and the lambda stores it in
    // detail for the checks that follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (detail = window.findChild<WhiteSiteDialog *>(QStringLiteral("comptaDetail"))); }, 3000));
    EXPECT_NE(findWidgetByText(detail, QStringLiteral("Détail ticket de caisse")), nullptr);
    auto *rows = detail->findChild<ComptaDetailRows *>();
    ASSERT_NE(rows, nullptr);
    // The record says "1"; the row shows its wording. Row 4 is the status, as fixed by the detail
    // rules.
    EXPECT_EQ(rows->entries()[4], std::make_pair(QStringLiteral("Statut"), QStringLiteral("payé")));
    EXPECT_NE(findWidgetByText(detail, QStringLiteral("beef")), nullptr);
    // The height is read once the dialog has had time to settle; sooner, it could still be on its
    // way to its final size.
    QTest::qWait(250);
    // The eleven rows fit under the limit: the view is as tall as they are.
    EXPECT_GE(rows->height(), rows->heightForWidth(rows->width()));
    EXPECT_GT(rows->height(), p4vScaledPx(11 * 24)); // eleven rows, 7 px above and below a line of text
    saveScreenshot(&window, QStringLiteral("accounting-receipt-detail-") + (p4vIsDarkTheme() ? "dark" : "light"));
    click(detail->closeButton());
    // The next detail uses the same object name, so this one must be gone first or the search
    // would find it again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<WhiteSiteDialog *>(QStringLiteral("comptaDetail")); }, 3000));

    // The journal line's detail writes its totals itself.
    QTest::mouseClick(events, Qt::LeftButton, {}, events->actionRect(0, 0).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return (detail = window.findChild<WhiteSiteDialog *>(QStringLiteral("comptaDetail"))); }, 3000));
    EXPECT_NE(findWidgetByText(detail, QStringLiteral("Détail événement fiscal")), nullptr);
    // The record gives the total as the number 15, and the detail formats it itself, apart from
    // the ready-made "3.00€ / 15.00€" of the table.
    EXPECT_NE(findWidgetByText(detail, QStringLiteral("15.00€")), nullptr);
    click(detail->closeButton());
    QTest::qWait(300);
}

TEST_F(ComptaPageTest, EmptyTablesSayTheyAreEmpty)
{
    // Replaces the fixture's records before the page opens, so its first load already comes back
    // empty.
    server.onJson("GET", "/admin/mobile_api/comptabilite.php", R"({"ok":true})");
    ComptabiliteTab *tab = openShown();
    EXPECT_EQ(table(tab, QStringLiteral("comptaTickets"))->rowCount(), 0);
    EXPECT_EQ(table(tab, QStringLiteral("comptaEvents"))->rowCount(), 0);
    // Asking for a row that does not exist gives an empty rectangle instead of reading past the
    // end.
    EXPECT_TRUE(table(tab, QStringLiteral("comptaEvents"))->actionRect(0, 0).isEmpty());
    // The answer has no dates of its own, so the label comes from the page's parameters.
    EXPECT_EQ(tab->findChild<DashboardText *>(QStringLiteral("comptaRangeLabel"))->text(), QStringLiteral("7 derniers jours"));
    saveScreenshot(&window, QStringLiteral("accounting-empty-") + (p4vIsDarkTheme() ? "dark" : "light"));
}

TEST(ComptaCardPairTest, TwoCardsSideBySideAbove768)
{
    // The two spans lie on either side of the limit: 768 still stacks the cards and 769 is the
    // first to split.
    for (const double span : {768.0, 769.0}) {
        auto *first = new P4VCard(new QWidget());
        auto *second = new P4VCard(new QWidget());
        ComptaCardPair pair(first, second);
        // A card widget is larger than the card it draws, because of the room for its shadow. That
        // room is added so the drawn block, not the widget, measures 768 or 769.
        const QMarginsF room = p4vCardShadowRoom();
        // Whole pixels: no more than 768 logical pixels, or more.
        const double pixels = p4vScaled(span + room.left() + room.right());
        pair.resize(int(span > 768 ? std::ceil(pixels) : std::floor(pixels)), p4vScaledPx(400));
        pair.show();
        QCoreApplication::processEvents();
        // Applies the layout now, so the geometry read below is current.
        pair.layout()->activate();
        EXPECT_EQ(pair.sideBySide(), span > 768) << span;
        if (span > 768) {
            // Measured on the drawn card without its shadow: (769 - 10) / 2 = 379.5. The tolerance
            // absorbs the rounding to whole pixels.
            EXPECT_NEAR(p4vLogical(first->cardRect().width()), 379.5, 1.5);
            EXPECT_NEAR(p4vLogical(second->cardRect().width()), 379.5, 1.5);
            EXPECT_EQ(first->height(), second->height());
            // Both edges are brought into the pair's coordinates before they are subtracted, which
            // gives the visible gap and not the one between the widgets.
            EXPECT_NEAR(p4vLogical(second->mapTo(&pair, second->cardRect().topLeft()).x()
                                   - first->mapTo(&pair, first->cardRect().topRight()).x()),
                        10, 1.5);
        } else {
            EXPECT_LT(first->geometry().bottom(), second->geometry().top());
        }
    }
}

// ---- Prints --------------------------------------------------------------------------------------

class ComptaPrintTest : public ComptaPageTest {
protected:
    void SetUp() override
    {
        ComptaPageTest::SetUp();
        // The plan and the delay are read on each request, so a test changes the server's reply by
        // assigning the members between two prints.
        server.on("POST", "/admin/mobile_api/comptabilite_print_dispatch.php", [this](const RecordedRequest &) {
            FakeResponse response = FakeResponse::json(plan);
            response.delayHeadMs = dispatchDelayMs;
            return response;
        });
    }
    QList<RecordedRequest> dispatches() const
    {
        return server.requestsTo(QStringLiteral("/admin/mobile_api/comptabilite_print_dispatch.php"));
    }

    // In mode "agent" the server prints by itself, so by default a print ends with the success
    // notice and opens nothing.
    QByteArray plan = R"({"ok":true,"mode":"agent"})";
    int dispatchDelayMs = 0;
    FakeUrlLauncher launcher;
    // Declared after the launcher it points to, so it ends its redirection before the launcher is
    // destroyed.
    UrlLauncherScope launcherScope{&launcher};
};

TEST_F(ComptaPrintTest, PrintViewLinksGoToTheDispatchOthersToTheBrowser)
{
    ComptabiliteTab *tab = openShown();
    ComptaTable *receipts = table(tab, QStringLiteral("comptaTickets"));
    // The first row has a print link, so its action 0 is the print button.
    QTest::mouseClick(receipts, Qt::LeftButton, {}, receipts->actionRect(0, 0).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticeText() == QStringLiteral("Ticket imprimé"); }, 5000));
    ASSERT_EQ(dispatches().size(), 1);
    const boost::json::object body = boost::json::parse(dispatches().first().body.toStdString()).as_object();
    // The link is sent exactly as the record gave it, and the request announces that this device
    // can print to a network printer.
    EXPECT_EQ(QString::fromStdString(std::string(body.at("print_url").as_string())), printLink());
    EXPECT_EQ(body.at("supports_ip_print"), true);
    EXPECT_TRUE(launcher.opened.isEmpty());
    p4vDismissNotice();

    // Another page in mode "default": straight to the browser, no notice.
    runTask(tab->openPrint(QStringLiteral("https://else.test/facture.php"), QStringLiteral("default")));
    // Mode "default" with a page that is not a print view: the browser opens it, and the dispatch
    // count below stays at 1.
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://else.test/facture.php"))});
    EXPECT_EQ(dispatches().size(), 1);
    EXPECT_TRUE(noticeText().isEmpty());
    // ... but in mode "agent" through the dispatch.
    runTask(tab->openPrint(QStringLiteral("https://else.test/facture.php"), QStringLiteral("agent")));
    // The same page as before, so the mode alone explains the second dispatch.
    EXPECT_EQ(dispatches().size(), 2);
    EXPECT_EQ(noticeText(), QStringLiteral("Ticket imprimé"));

    // A blank link does nothing at all.
    p4vDismissNotice();
    runTask(tab->openPrint(QStringLiteral("  "), QStringLiteral("agent")));
    EXPECT_EQ(dispatches().size(), 2);
    EXPECT_TRUE(noticeText().isEmpty());
}

TEST_F(ComptaPrintTest, TheBrowserIsTriedTwiceAndOnlyForWebPages)
{
    ComptabiliteTab *tab = openShown();
    // The launcher notes every attempt, even those it refuses, so opened counts the tries: two
    // here before the notice.
    launcher.accepts = [](const QUrl &) { return false; };
    EXPECT_FALSE(runTask(tab->openInAppBrowser(QStringLiteral("https://else.test/a.pdf"))));
    EXPECT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(noticeText(), QStringLiteral("Impossible d'ouvrir le lien."));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);

    // Nothing but web pages reaches the system.
    launcher.accepts = nullptr;
    // Cleared so that an empty list below proves that neither address was passed on.
    launcher.opened.clear();
    p4vDismissNotice();
    EXPECT_FALSE(runTask(tab->openInAppBrowser(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(runTask(tab->openInAppBrowser(QStringLiteral("smb://server/share"))));
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_EQ(noticeText(), QStringLiteral("Impossible d'ouvrir le lien."));
    // An address that does not read is dropped without a word.
    p4vDismissNotice();
    // The space in the host keeps the address from being read at all. That case returns false in
    // silence, unlike a readable address with a refused scheme.
    EXPECT_FALSE(runTask(tab->openInAppBrowser(QStringLiteral("http://exa mple.test/"))));
    EXPECT_TRUE(noticeText().isEmpty());
    EXPECT_TRUE(launcher.opened.isEmpty());
}

TEST_F(ComptaPrintTest, PlansOfTheDeviceAndOfTheBrowser)
{
    ComptabiliteTab *tab = openShown();
    {
        // The device's network printer.
        RawPrintPolicyScope loopback;
        // A local printer that keeps what it receives. It lives in this block with the scope
        // above, so the later plans run without either.
        PrinterEmulator printer;
        // The port is filled in from the emulator, and the bytes to print travel in base64. What
        // the printer receives must be the decoded bytes, "Ticket".
        plan = QStringLiteral(R"({"ok":true,"mode":"ip","ip_printer":{"host":"127.0.0.1","port":%1},"escpos_base64":"VGlja2V0"})")
                   .arg(printer.port())
                   .toUtf8();
        runTask(tab->openPrint(printLink(), QStringLiteral("default")));
        ASSERT_TRUE(printer.waitForJobs(1));
        EXPECT_EQ(printer.jobs.first(), QByteArray("Ticket"));
        EXPECT_EQ(noticeText(), QStringLiteral("Ticket imprimé"));
    }

    // A plan naming no mode takes the link's: "escpos" opens its page, then "Ticket imprimé".
    p4vDismissNotice();
    // The browser gets the page named by the plan and not the link that was tapped, so the
    // expected address is the one written here.
    plan = R"({"ok":true,"print_url":"https://pos.test/print/12"})";
    runTask(tab->openPrint(printLink(), QStringLiteral("escpos")));
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://pos.test/print/12"))});
    EXPECT_EQ(noticeText(), QStringLiteral("Ticket imprimé"));

    // A browser plan without a page prints nothing and says why.
    const struct {
        // Each case pairs a plan with the notice it must raise. The server's message comes first;
        // without one, or with nothing but a blank error, a general sentence takes its place.
        QByteArray plan;
        QString notice;
    } refused[] = {
        {R"({"ok":true,"mode":"default","message":"Aucune imprimante pour ce poste."})", QStringLiteral("Aucune imprimante pour ce poste.")},
        {R"({"ok":true,"mode":"default"})", QStringLiteral("Configuration d'impression invalide.")},
        // A page the browser must not open.
        {R"({"ok":true,"mode":"default","print_url":"file:///etc/passwd"})", QStringLiteral("Impossible d'ouvrir le lien.")},
        // Failures: the server's words, or "Erreur d'impression" when it has none.
        {R"({"ok":true,"mode":"directory","directory_job":{"handled":true,"errors":[" "],"dispatched":0}})",
         QStringLiteral("Erreur d'impression")},
    };
    for (const auto &c : refused) {
        // Without this the previous case's notice would still be up and could satisfy the check by
        // itself.
        p4vDismissNotice();
        plan = c.plan;
        runTask(tab->openPrint(printLink(), QStringLiteral("default")));
        EXPECT_EQ(noticeText(), c.notice) << c.plan.toStdString();
    }
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
    // The one address is from the "escpos" plan above: none of the refused plans reached the
    // launcher.
    EXPECT_EQ(launcher.opened.size(), 1);

    p4vDismissNotice();
    // Replaces the handler from SetUp: this time the dispatch itself fails, and the notice must
    // carry the message from the failed answer.
    server.onJson("POST", "/admin/mobile_api/comptabilite_print_dispatch.php", R"({"ok":false,"message":"Ticket introuvable."})", 404);
    runTask(tab->openPrint(printLink(), QStringLiteral("default")));
    EXPECT_EQ(noticeText(), QStringLiteral("Ticket introuvable."));
}

TEST_F(ComptaPrintTest, ASecondTapDuringTheDispatchIsIgnored)
{
    ComptabiliteTab *tab = openShown();
    // The delay keeps the first dispatch open long enough for the second click to fall within it.
    dispatchDelayMs = 300;
    ComptaTable *receipts = table(tab, QStringLiteral("comptaTickets"));
    // Computed once, so both clicks land on the same spot whatever the first one redraws.
    const QPoint print = receipts->actionRect(0, 0).center();
    QTest::mouseClick(receipts, Qt::LeftButton, {}, print);
    QTest::mouseClick(receipts, Qt::LeftButton, {}, print);
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticeText() == QStringLiteral("Ticket imprimé"); }, 5000));
    // A second dispatch could still arrive after the notice, so it is given time before the count.
    QTest::qWait(100);
    EXPECT_EQ(dispatches().size(), 1);
    // Once answered, the link prints again.
    dispatchDelayMs = 0;
    // The guard must be released when the answer comes, otherwise this second print would be
    // ignored too.
    runTask(tab->openPrint(printLink(), QStringLiteral("default")));
    EXPECT_EQ(dispatches().size(), 2);
}

TEST_F(ComptaPrintTest, OnlyTheExactPreviewAddressOpensThePeriodicTicket)
{
    ComptabiliteTab *tab = openShown();
    const QString base = server.baseUrl().toString() + QStringLiteral("/admin/mobile_api");
    // File name, folder and preview=1 are all right; the other host alone refuses it.
    runTask(tab->openPeriodicTicket(QStringLiteral("https://evil.test/admin/mobile_api/ticket_z_periodique_print_view.php?preview=1")));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Impossible d’ouvrir le ticket Z périodique."));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
    // The right server but no preview=1: refused as well, and neither call has created a dialog.
    runTask(tab->openPeriodicTicket(base + QStringLiteral("/ticket_z_periodique_print_view.php?start=2025-03-01")));
    EXPECT_EQ(window.findChild<PeriodicTicketDialog *>(), nullptr);

    // The preview opens; without a web view here the dialog says it cannot show the ticket.
    p4vDismissNotice();
    // This call lasts as long as the dialog is open, so it is kept in a variable and finished by
    // runTask after the close click. Waiting for it here would block the test.
    auto opening = tab->openPeriodicTicket(base + QStringLiteral("/ticket_z_periodique_print_view.php?start=2025-03-01&preview=1"));
    PeriodicTicketDialog *dialog = nullptr;
    // The lambda fills dialog and also waits for its failure, since the dialog exists before it
    // knows that it cannot show the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<PeriodicTicketDialog *>()) && dialog->failed(); }, 3000));
    EXPECT_TRUE(noticeText().isEmpty());
    auto *frame = window.findChild<WhiteSiteDialog *>();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(findWidgetByText(frame, QStringLiteral("Ticket Z périodique")), nullptr);
    QWidget *failure = dialog->findChild<QWidget *>(QStringLiteral("periodicTicketFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_TRUE(widgetHasText(failure, QStringLiteral("Impossible de charger le ticket.")));
    // The body's height follows the screen between two limits: 700 gives 555, while 200 is raised
    // to 120 and 2000 is held at 600.
    EXPECT_DOUBLE_EQ(PeriodicTicketDialog::bodyHeight(700), 555);
    EXPECT_DOUBLE_EQ(PeriodicTicketDialog::bodyHeight(200), 120);
    EXPECT_DOUBLE_EQ(PeriodicTicketDialog::bodyHeight(2000), 600);
    click(frame->closeButton());
    runTask(std::move(opening));
}

// ---- Sections, export and links --------------------------------------------------------------------

// The rows card's row labels and the buttons each row holds (by tooltip; "" for a print button).
QList<std::pair<QString, QStringList>> rowsOf(QWidget *card)
{
    QList<std::pair<QString, QStringList>> rows;
    // Nested texts and buttons are found too. The first text of a row is taken as its label, and a
    // row without text gets an empty one instead of failing.
    for (QWidget *row : card->findChildren<QWidget *>(QStringLiteral("comptaRow"))) {
        const QList<DashboardText *> texts = row->findChildren<DashboardText *>();
        QStringList buttons;
        // The tooltip identifies the button, since these buttons are icons without text.
        for (ComptaIconAction *button : row->findChildren<ComptaIconAction *>())
            buttons << toolTipAsShown(button->toolTip());
        rows.append({texts.isEmpty() ? QString() : texts.first()->text(), buttons});
    }
    return rows;
}

TEST_F(ComptaPageTest, SummaryTopSectionAndPayments)
{
    ComptabiliteTab *tab = openShown();
    QStringList values;
    for (DashboardText *value : tab->findChildren<DashboardText *>(QStringLiteral("comptaSummaryValue")))
        values << value->text();
    // The four values are read in their order on screen: the amount paid, the number of payments,
    // the tax and the number of receipts.
    EXPECT_EQ(values, (QStringList{QStringLiteral("20.50€"), "2", QStringLiteral("2.00€"), "3"}));

    // Preview wins over the download; the print button comes in addition; no address, no button.
    const auto actions = rowsOf(tab->findChild<QWidget *>(QStringLiteral("comptaActions")));
    ASSERT_EQ(actions.size(), 3);
    // This action has all three addresses. The preview hides the download, and the print button,
    // which has no tooltip, follows it as an empty string.
    EXPECT_EQ(actions[0].second, (QStringList{QString::fromUtf16(u"Voir le ticket Z périodique"), QString()}));
    EXPECT_EQ(actions[1].second, QStringList{QStringLiteral("Télécharger le CSV")});
    EXPECT_EQ(actions[2], std::make_pair(QStringLiteral("Sans lien"), QStringList{}));

    const auto methods = rowsOf(tab->findChild<QWidget *>(QStringLiteral("comptaMethods")));
    ASSERT_EQ(methods.size(), 2);
    // "Espèces" comes without a total and shows "0.00€". Exactly one such text also proves that
    // the card payment kept its own amount.
    EXPECT_EQ(findAllWidgetsByText(tab->findChild<QWidget *>(QStringLiteral("comptaMethods")), QStringLiteral("0.00€")).size(), 1);

    // Only a JSON true is an open (X) ticket.
    QWidget *z = tab->findChild<QWidget *>(QStringLiteral("comptaTicketZ"));
    // The second row has is_open set to the number 1. It must be read as a closed ticket, hence
    // "Ticket Z #4" and not "Ticket X".
    const auto zRows = rowsOf(z);
    ASSERT_EQ(zRows.size(), 2);
    EXPECT_EQ(zRows[0].first, QString::fromUtf16(u"Ticket X • 2025-03-07"));
    EXPECT_EQ(zRows[1].first, QString::fromUtf16(u"Ticket Z #4 • 2025-03-06"));
    EXPECT_EQ(tab->findChild<DashboardText *>(QStringLiteral("comptaZCounts"))->text(),
              QString::fromUtf16(u"ouverts: 1 • finalisés: 4"));

    ComptaTable *payments = table(tab, QStringLiteral("comptaPayments"));
    ASSERT_EQ(payments->rowCount(), 2);
    // The first payment has a blank reference, the mode " CB " and no change due. They become "-",
    // a trimmed lower case "cb" and "0.00€".
    EXPECT_EQ(payments->cellText(0, 1), "-");
    EXPECT_EQ(payments->cellText(1, 1), "#A12");
    EXPECT_EQ(payments->cellText(0, 2), "cb");
    EXPECT_EQ(payments->cellText(0, 4), QStringLiteral("0.00€"));
    // The second payment has no status label, and this cell stays empty instead of showing a dash.
    EXPECT_EQ(payments->cellText(1, 5), "");
}

TEST_F(ComptaPageTest, EmptySectionsAndTheirLayoutAt768And769)
{
    server.onJson("GET", "/admin/mobile_api/comptabilite.php", R"({"ok":true})");
    ComptabiliteTab *tab = openShown();
    // Without actions the section has no rows at all, whereas the payment methods and the Z
    // tickets each show a sentence once.
    EXPECT_TRUE(rowsOf(tab->findChild<QWidget *>(QStringLiteral("comptaActions"))).isEmpty());
    EXPECT_EQ(findAllWidgetsByText(tab->findChild<QWidget *>(QStringLiteral("comptaMethods")),
                                   QString::fromUtf16(u"Aucun paiement sur la période")).size(), 1);
    EXPECT_EQ(findAllWidgetsByText(tab->findChild<QWidget *>(QStringLiteral("comptaTicketZ")),
                                   QString::fromUtf16(u"Aucun ticket Z sur la période")).size(), 1);
    EXPECT_EQ(table(tab, QStringLiteral("comptaPayments"))->rowCount(), 0);

    for (const double span : {768.0, 769.0}) {
        // Each entry is the grid's name with its number of columns above 768, then at 768 or
        // below: four or two for the summary, three or one for the top section.
        for (const auto &[name, wide, narrow] : {std::tuple{"comptaSummary", 4, 2}, std::tuple{"comptaTopSection", 3, 1}}) {
            auto *grid = tab->findChild<ComptaCardGrid *>(QString::fromLatin1(name));
            const QMarginsF room = p4vCardShadowRoom();
            const double pixels = p4vScaled(span + room.left() + room.right());
            // Rounded up for 769 and down for 768, so whole pixels cannot move the width across
            // the limit. The columns are read right after, before the page's layout can resize the
            // grid again.
            grid->resize(int(span > 768 ? std::ceil(pixels) : std::floor(pixels)), grid->height());
            EXPECT_EQ(grid->columns(), span > 768 ? wide : narrow) << name << span;
        }
    }
}

// Adds a CSV address to the server, a file dialog that answers by itself and a launcher that only
// records. Tests set csv, csvStatus and csvDelayMs before the request, and selector.answer before
// the dialog: a path saves there, no value stands for a cancelled dialog.
class ComptaExportTest : public ComptaPageTest {
protected:
    void SetUp() override
    {
        ComptaPageTest::SetUp();
        server.on("GET", "/admin/mobile_api/comptabilite_export.php", [this](const RecordedRequest &) {
            FakeResponse response;
            response.status = csvStatus;
            response.body = csv;
            response.contentType = "text/csv; charset=utf-8";
            // The file name of this header is what the save dialog must suggest.
            response.headers.append(qMakePair(QByteArray("content-disposition"),
                                              QByteArray(R"(attachment; filename="compta_2025-03.csv")")));
            response.delayHeadMs = csvDelayMs;
            return response;
        });
        selector.answer = folder.filePath(QStringLiteral("saved.csv"));
    }
    // Opens the page with the fake file dialog in its parameters and waits for the CSV button,
    // which exists only once the records show.
    ComptabiliteTab *openExporting()
    {
        ComptabiliteTab::Params p = params();
        p.fileSelector = &selector;
        ComptabiliteTab *tab = open(std::move(p));
        EXPECT_TRUE(QTest::qWaitFor([&] { return csvButton(tab) && csvButton(tab)->isVisible(); }, 5000));
        QTest::qWait(20);
        return tab;
    }
    // Two actions have the export address, but the first shows its preview instead, so one button
    // has this name. Returns null before the records arrive.
    ComptaIconAction *csvButton(QWidget *tab) const
    {
        return tab->findChild<ComptaIconAction *>(QStringLiteral("comptaCsvButton"));
    }
    // Needs a path in selector.answer. A file that was not written reads as empty bytes, so the
    // comparison fails instead of the reading.
    QByteArray savedBytes() const
    {
        QFile file(*selector.answer);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int exportGets() const { return int(server.requestsTo(QStringLiteral("/admin/mobile_api/comptabilite_export.php")).size()); }

    // Carriage returns, and a byte order mark placed at the end, would change if the content were
    // decoded as text or its line ends rewritten. Equal bytes prove that it was saved raw.
    QByteArray csv = "date;montant\r\n07/03/2025;12,00\r\n\xEF\xBB\xBF";
    int csvStatus = 200;
    int csvDelayMs = 0;
    QTemporaryDir folder;
    FakeFileSelector selector;
    FakeUrlLauncher launcher;
    UrlLauncherScope launcherScope{&launcher};
};

TEST_F(ComptaExportTest, TwoTapsOneDownloadSavedUnchanged)
{
    // Keeps the download open while the second tap comes and while the busy state is checked.
    csvDelayMs = 200;
    ComptabiliteTab *tab = openExporting();
    click(csvButton(tab));
    click(csvButton(tab));
    ASSERT_TRUE(tab->exportingCsv());
    // The disabled button is what the user sees of the running export; it must come back once the
    // file is saved.
    EXPECT_FALSE(csvButton(tab)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->exportingCsv(); }, 5000));
    EXPECT_EQ(exportGets(), 1);
    EXPECT_TRUE(csvButton(tab)->isEnabled());
    ASSERT_EQ(selector.saveCalls.size(), 1);
    // The suggested name comes from the server's header, not from the address, which ends in
    // comptabilite_export.php.
    EXPECT_EQ(selector.saveCalls.first().suggestedName, QStringLiteral("compta_2025-03.csv"));
    EXPECT_TRUE(selector.saveCalls.first().filters.isEmpty());
    EXPECT_EQ(savedBytes(), csv);
    EXPECT_EQ(noticeText(), QStringLiteral("Fichier CSV enregistré."));
    // The session token travels in the headers, never in the address.
    EXPECT_FALSE(server.requestsTo(QStringLiteral("/admin/mobile_api/comptabilite_export.php")).first().rawTarget.contains("token"));
}

TEST_F(ComptaExportTest, FailuresCancelOtherPagesAndAGonePage)
{
    ComptabiliteTab *tab = openExporting();
    // Closing the dialog without a place: nothing written, nothing said.
    selector.answer.reset();
    runTask(tab->downloadExport(exportLink()));
    EXPECT_EQ(selector.saveCalls.size(), 1);
    EXPECT_TRUE(noticeText().isEmpty());
    EXPECT_FALSE(tab->exportingCsv());

    // The first link is right but the server fails. The second has the export's file name on
    // another host and is refused as an address, even though csvStatus is back to 200.
    const struct {
        QString link;
        int status;
        QString notice;
    } failures[] = {
        {exportLink(), 500, QString::fromUtf16(u"L’export CSV est indisponible.")},
        {QStringLiteral("https://other.test/admin/mobile_api/comptabilite_export.php"), 200,
         QString::fromUtf16(u"Lien d’export CSV invalide.")},
    };
    for (const auto &c : failures) {
        csvStatus = c.status;
        p4vDismissNotice();
        runTask(tab->downloadExport(c.link));
        EXPECT_EQ(noticeText(), c.notice) << c.link.toStdString();
        EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
        EXPECT_FALSE(tab->exportingCsv());
    }
    // A failed export does not fall back on the browser.
    EXPECT_TRUE(launcher.opened.isEmpty());

    // Another page opens in the browser and downloads nothing.
    const int gets = exportGets();
    // The page is not the export, so it is treated as a plain link, without its outer spaces.
    runTask(tab->downloadExport(QStringLiteral(" https://else.test/rapport.pdf ")));
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://else.test/rapport.pdf"))});
    EXPECT_EQ(exportGets(), gets);

    // The page leaves while the file comes: no dialog opens for it.
    csvStatus = 200;
    csvDelayMs = 150;
    // Emptied so that the last check counts the dialogs of this download alone.
    selector.saveCalls.clear();
    click(csvButton(tab));
    // The request is still waiting for its 150 ms, so the rest of the export must notice that its
    // page has gone and stop without using it.
    delete tab;
    // Well past the delay, so the answer has had time to arrive and a dialog would have been
    // recorded.
    QTest::qWait(400);
    EXPECT_TRUE(selector.saveCalls.isEmpty());
}

TEST_F(ComptaPrintTest, LinksOpenOnlyWebPagesOnce)
{
    ComptabiliteTab *tab = openShown();
    EXPECT_TRUE(runTask(tab->openLink(QStringLiteral(" https://else.test/a "))));
    // A blank link is refused without a notice, while the unsupported scheme below is refused with
    // one.
    EXPECT_FALSE(runTask(tab->openLink(QStringLiteral("  "))));
    EXPECT_TRUE(noticeText().isEmpty());
    EXPECT_FALSE(runTask(tab->openLink(QStringLiteral("javascript:alert(1)"))));
    EXPECT_EQ(noticeText(), QStringLiteral("Impossible d'ouvrir le lien."));
    // The single entry is the first link: neither the blank one nor the javascript one was passed
    // on.
    EXPECT_EQ(launcher.opened.size(), 1);
    launcher.accepts = [](const QUrl &) { return false; };
    launcher.opened.clear();
    EXPECT_FALSE(runTask(tab->openLink(QStringLiteral("https://else.test/b"))));
    // One attempt even when the launcher refuses, unlike openInAppBrowser, which tries twice.
    EXPECT_EQ(launcher.opened.size(), 1);
}

// ---- Screenshots ---------------------------------------------------------------------------------

TEST_F(ComptaPageTest, ScreenshotsInBothThemes)
{
    // The theme is shared by the whole application, so the current one is kept and put back at the
    // end for the tests that follow.
    const P4VBrightness before = p4vThemeController().brightness();
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        // The theme is set and applied before the page is built, since the palette below reads its
        // colours at that moment.
        p4vThemeController().setBrightness(brightness);
        p4vThemeController().applyToApplication();
        const QString theme = brightness == P4VBrightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        // One width on each side of the 768 limit, to picture both the side by side and the
        // stacked layouts.
        for (const int width : {1200, 700}) {
            QWidget page;
            // Makes the bare page paint the theme's background, so the screenshot does not show
            // the default window colour behind the cards.
            page.setAutoFillBackground(true);
            QPalette palette = page.palette();
            palette.setColor(QPalette::Window, p4vTheme().background);
            page.setPalette(palette);
            auto *layout = new QVBoxLayout(&page);
            auto *tab = new ComptabiliteTab(params());
            layout->addWidget(tab);
            page.resize(p4vScaledPx(width), p4vScaledPx(760));
            page.show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->loading(); }, 5000));
            // Loading ends before the new cards are laid out and painted, so the picture waits a
            // little longer.
            QTest::qWait(30);
            // saveScreenshot returns an empty value when nothing was saved, so this also checks
            // the writing.
            EXPECT_FALSE(saveScreenshot(&page, QStringLiteral("accounting-%1-%2").arg(width).arg(theme)).isEmpty());
        }
    }
    p4vThemeController().setBrightness(before);
    p4vThemeController().applyToApplication();
}

} // namespace
} // namespace p4v::test

namespace p4v::test {

TEST(PeriodicTicketFrame, AtMost680By750WithTheBodyOfTheScreenHeight)
{
    // The screen height is passed as a number, so both cases run the same way whatever the real
    // screen.
    for (const double screen : {1080.0, 700.0}) {
        QWidget window;
        window.resize(p4vScaledPx(1400), p4vScaledPx(screen));
        QWidget *frame = p4vPeriodicTicketDialog(QUrl(QStringLiteral("https://example.test/x/ticket_z_periodique_print_view.php?preview=1")),
                                                 nullptr, screen);
        // The frame comes back without a parent; from here the window owns it and deletes it at
        // the end of each turn.
        frame->setParent(&window);
        window.show();
        auto *dialog = qobject_cast<WhiteSiteDialog *>(frame);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->form(), WhiteSiteDialog::Form::centered);
        auto *body = frame->findChild<PeriodicTicketDialog *>();
        ASSERT_NE(body, nullptr);
        // The body's height comes from the height passed in, not from the window: for 700 it is
        // 555 logical pixels, then scaled.
        EXPECT_EQ(body->height(), p4vScaledPx(PeriodicTicketDialog::bodyHeight(screen))) << screen;
        const QSize hint = frame->sizeHint();
        // One pixel of tolerance for the rounding of scaled sizes.
        EXPECT_LE(hint.width(), p4vScaledPx(680) + 1) << screen;
        EXPECT_LE(hint.height(), p4vScaledPx(750) + 1) << screen;
        // The body keeps its whole height inside the frame: no scrolling limit cuts it.
        EXPECT_GE(hint.height(), body->height()) << screen;
    }
}

} // namespace p4v::test
