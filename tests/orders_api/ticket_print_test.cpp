// Print plans carried out on this device (printer directory, raw network printers, system print
// windows, server-side modes) and the print requests that ask the server for them.
#include <QSettings>

#include "api/order_endpoints_types.h"
#include "api/api_test_support.h"
#include "support/print_test_support.h"

using namespace p4v::test;
using namespace std::chrono_literals;

namespace {

// Drives P4VMobileApiClient against a fake server, printer emulators and a fake browser. The plan
// tests hand handleTicketPrint a JSON plan and look at how it ends: no value when there is nothing
// to report, a warning when something printed and something else failed, an exception when the
// plan failed. The request tests make a client call and compare the body or address the server
// recorded. The fixture holds what they share: the client, the widened print policy, the installed
// launcher and the stored device settings, which are cleared around each test.
boost::json::object object(const QByteArray &json)
{
    return parseJson(json).as_object();
}

// The result can be spliced into JSON text as it is, since no base64 character needs escaping
// there.
QByteArray base64(const QByteArray &bytes)
{
    return bytes.toBase64();
}

// Member order matters here. Members are destroyed in reverse, so launcherScope puts the previous
// launcher back before the fake one goes away, and the client goes before the server it talks to.
class TicketPrint : public ::testing::Test {
protected:
    TicketPrint()
    {
        client = std::make_unique<P4VMobileApiClient>(server.baseUrl().toString() + QStringLiteral("/admin/mobile_api"));
        client->setLimits(shortLimits());
        client->restoreToken(QStringLiteral("tok"));
        client->setEntreprise(7);
        // QSettings outlasts the process, so the key is cleared before the test as well as after
        // it. A run that was aborted then cannot hand its print profile to the next one.
        QSettings().remove(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey));
    }
    ~TicketPrint() override { QSettings().remove(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey)); }

    // Plans name their ticket by full address, and the client compares that address with its own
    // base, so both are built from the same server address.
    QString api(const QString &rest) const { return server.baseUrl().toString() + QStringLiteral("/admin/mobile_api") + rest; }

    // For plans that should go through: the value is the warning text, absent when there is
    // nothing to report.
    std::optional<QString> print(const QByteArray &plan) { return runTask(client->handleTicketPrint(object(plan))); }
    // For plans that should fail: runs the same call and keeps just the message of the failure.
    QString printFailure(const QByteArray &plan) { return apiFailureOf(client->handleTicketPrint(object(plan))).message; }

    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client;
    // Without this the emulators could not be reached, as loopback is refused by default.
    RawPrintPolicyScope policy{2000ms};
    FakeUrlLauncher launcher;
    UrlLauncherScope launcherScope{&launcher};
    // Picked once per test, so the plan and the sentence expected from it name the same port.
    const int refused = refusedPort();
};

// The second argument counts the prints that succeeded. With one or more, the errors are joined by
// line feeds and returned as a warning; with none, the same text is thrown. Without errors there
// is no value, even for a count of 0.
TEST(TicketPrintWarning, SomePrintedWarnsNonePrintedFails)
{
    EXPECT_FALSE(P4VMobileApiClient::ticketPrintWarning({}, 0).has_value());
    EXPECT_FALSE(P4VMobileApiClient::ticketPrintWarning({}, 3).has_value());
    EXPECT_EQ(P4VMobileApiClient::ticketPrintWarning({QStringLiteral("a"), QStringLiteral("b")}, 1), QStringLiteral("a\nb"));
    try {
        P4VMobileApiClient::ticketPrintWarning({QStringLiteral("a"), QStringLiteral("b")}, 0);
        // Reached when the call returns normally, so a missing exception fails the test instead of
        // slipping through.
        ADD_FAILURE() << "no failure";
    } catch (const P4VApiException &error) {
        EXPECT_EQ(error.message, QStringLiteral("a\nb"));
        EXPECT_TRUE(error.code.isEmpty());
        EXPECT_FALSE(error.statusCode.has_value());
    }
}

TEST_F(TicketPrint, DirectoryResultsDecideTheOutcome)
{
    EXPECT_FALSE(print(R"({"mode":"directory","directory_job":{"handled":true,"dispatched":2}})").has_value());
    const QString queued = QStringLiteral("Impression en attente de reconnexion du logiciel PLATEVORA.");
    EXPECT_EQ(printFailure(R"({"mode":"directory","directory_job":{"handled":true,"dispatched":0,"queued":1}})"), queued);
    // The count may arrive as text: "1" is read as one print, which turns the queued sentence from
    // a failure into a warning.
    EXPECT_EQ(print(R"({"mode":"directory","directory_job":{"handled":true,"dispatched":"1","queued":1}})"), queued);
    // An error that is not text is kept too: the number 7 becomes a line of its own.
    EXPECT_EQ(print(R"({"mode":"directory","directory_job":{"handled":true,"dispatched":1,"errors":["Caisse — hors ligne",7]}})"),
              QStringLiteral("Caisse — hors ligne\n7"));
    // A count past 32 bits still counts as printed.
    EXPECT_EQ(print(R"({"mode":"directory","directory_job":{"handled":true,"dispatched":4294967296,"errors":["x"]}})"),
              QStringLiteral("x"));
    const QString changed = QStringLiteral("La liste des imprimantes a changé. Relancez l’impression.");
    // handled has to be the JSON value true. The text "true", or no field at all as in the next
    // case, is taken as a changed printer list even though dispatched says 2.
    EXPECT_EQ(printFailure(R"({"mode":"directory","directory_job":{"handled":"true","dispatched":2}})"), changed);
    EXPECT_EQ(printFailure(R"({"mode":"directory","directory_job":{"dispatched":2}})"), changed);
    // These plans already hold the result of the dispatch, so the client evaluates it without
    // asking the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TicketPrint, DirectoryTicketAddressMustBeATicketViewOfThisServer)
{
    // The first four addresses each miss in one respect: another host, another page name, an extra
    // folder, and a path outside /admin/mobile_api.
    const QString wrong[] = {
        QStringLiteral("http://other.example/admin/mobile_api/ticket_z_print_view.php?token=t"),
        api(QStringLiteral("/ticket_x_print_view.php")),
        api(QStringLiteral("/sub/ticket_z_print_view.php")),
        server.baseUrl().toString() + QStringLiteral("/ticket_z_print_view.php"),
        QStringLiteral("not an address"),
        QString(),
    };
    for (const QString &url : wrong) {
        // Without a directory_job the client has to fetch the ticket itself, which is what brings
        // the address check into play.
        boost::json::object plan{{"mode", "directory"}, {"print_url", P4VMobileApiClient::jsonText(url)}};
        EXPECT_EQ(apiFailureOf(client->handleTicketPrint(plan)).message, QStringLiteral("URL de ticket invalide."))
            << url.toStdString();
    }
    // The address is judged before anything is sent, so even the wrong pages on this server saw no
    // request.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TicketPrint, DirectoryTicketAddressMayNameTheDefaultPort)
{
    // The scheme's default port written out is the same server: the ticket is asked for (and
    // fails here only because nothing answers on port 80).
    P4VMobileApiClient other(QStringLiteral("http://127.0.0.1/admin/mobile_api"));
    // The fixture's client is tied to the fake server's address, so this case needs its own
    // client, with limits and token set again.
    other.setLimits(shortLimits());
    other.restoreToken(QStringLiteral("tok"));
    // The scheme is in capitals as well, so the comparison must not depend on its case.
    boost::json::object plan{{"mode", "directory"},
                             {"print_url", "HTTP://127.0.0.1:80/admin/mobile_api/ticket_z_print_view.php?id=1"}};
    // Rules out this one sentence and leaves the actual failure open, because that depends on how
    // the machine answers on port 80.
    EXPECT_NE(apiFailureOf(other.handleTicketPrint(plan)).message, QStringLiteral("URL de ticket invalide."));
}

TEST_F(TicketPrint, DirectoryAsksForTheTicketAndItsDispatch)
{
    // The page answers with markup, not JSON; its text goes into the dispatch request unchanged,
    // as the field ticket.
    server.on("GET", "/admin/mobile_api/ticket_z_print_view.php",
              [](const RecordedRequest &) { return FakeResponse::text("<pre>TICKET Z</pre>"); });
    server.onJson("POST", "/admin/mobile_api/printer_dispatch.php", R"({"ok":true,"handled":true,"dispatched":1})");
    // directory_job is an array here, not an object. It counts as absent, so the client takes the
    // longer way: fetch the ticket, then post it to printer_dispatch.php.
    boost::json::object plan{
        {"mode", "directory"},
        {"directory_job", boost::json::array()},
        {"ticket_url", boost::json::object{{"a", 1}}},
        {"print_url", P4VMobileApiClient::jsonText(api(QStringLiteral(
                          "/ticket_z_print_view.php?token=abc&date=2024-01-01+04%3A00&print_mode=escpos&autoprint=1")))}};
    EXPECT_FALSE(runTask(client->handleTicketPrint(plan)).has_value());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // token and autoprint are gone from the address, and print_mode is default whatever the plan
    // asked for. The date keeps its + and %3A exactly as written, which is why the raw target is
    // compared and not a decoded query.
    EXPECT_EQ(requests[0].rawTarget, "/admin/mobile_api/ticket_z_print_view.php?date=2024-01-01+04%3A00&print_mode=default");
    // The client's own token travels in the header; the abc from the plan's address is not used.
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok");
    EXPECT_EQ(requests[1].path, QStringLiteral("/admin/mobile_api/printer_dispatch.php"));
    // ticket_url is passed on as the object the plan held, without being read as an address.
    EXPECT_EQ(text(parseJson(requests[1].body)), R"({"ticket_url":{"a":1},"ticket":"<pre>TICKET Z</pre>"})");
}

TEST_F(TicketPrint, DirectoryRawJobsRunTogetherAndReportEachFailure)
{
    // The first printer reads only once the second one has its ticket: sending one job after
    // the other would leave the first one stuck.
    PrinterEmulator first(PrinterEmulator::Behaviour::Silent);
    PrinterEmulator second;
    // Runs once the second job is recorded. Both emulators live in this test body and second is
    // destroyed first, so the reference stays valid.
    second.onJob = [&first] { first.wakeUp(); };
    // Large enough that the send cannot finish in the system's buffers while the first printer is
    // not reading.
    const QByteArray big(32 * 1024 * 1024, 'b');
    // Each entry stands for one case: a large job, one whose bytes come from escpos_base64, a
    // refused port with a name to trim, content that is not base64, and a stray text, which is
    // skipped without a failure.
    const QByteArray plan = QByteArrayLiteral(R"({"mode":"directory","directory_job":{"handled":true,"dispatched":1,"ip_jobs":[)")
        + R"({"host":"127.0.0.1","port":)" + QByteArray::number(first.port()) + R"(,"bytes_base64":")" + base64(big) + R"(","name":"Cuisine"},)"
        + R"({"host":"127.0.0.1","port":)" + QByteArray::number(second.port()) + R"(,"bytes_base64":"","escpos_base64":")" + base64("\x1b@BAR") + R"("},)"
        + R"({"host":"127.0.0.1","port":)" + QByteArray::number(refused) + R"(,"bytes_base64":"QUJD","name":" Terrasse "},)"
        + R"({"host":"127.0.0.1","bytes_base64":"@@not base64@@"},)"
        + R"("stray"]}})";
    const auto warning = print(plan);
    ASSERT_TRUE(warning.has_value());
    // Two jobs arrived, so the other two failures come back as a warning, in plan order. A printer
    // without a name is called by its host, here without a port.
    EXPECT_EQ(*warning, QStringLiteral("Terrasse — Connexion refusée sur le port ") + QString::number(refused)
                            + QStringLiteral(".\nImprimante 127.0.0.1 — Contenu du ticket illisible."));
    // The send can be over before the emulator has seen the connection close, so the job is
    // awaited. ASSERT also keeps the indexing below from running on an empty list.
    ASSERT_TRUE(first.waitForJobs(1));
    ASSERT_TRUE(second.waitForJobs(1));
    EXPECT_EQ(first.jobs[0].size(), big.size());
    EXPECT_EQ(second.jobs[0], QByteArray("\x1b@BAR"));
}

TEST_F(TicketPrint, BrowserPrintsOpenOneAfterTheOther)
{
    // Turns down the window of zone 5 alone, so one failure stands beside two windows that opened.
    launcher.accepts = [](const QUrl &url) { return !url.query().contains(QStringLiteral("preparation_zone_id=5")); };
    // The job's own browser flag opens the plain page first, and its zone_id 0 adds no zone to the
    // address. The preparation jobs follow in their order; zone 4 is left out because its browser
    // is false.
    const QByteArray plan = R"({"mode":"directory","print_url":")"
        + api(QStringLiteral("/ticket_preparation_print_view.php?id=9&token=abc&print_mode=escpos")).toUtf8()
        + R"(","directory_job":{"handled":true,"browser":true,"zone_id":0,"preparation_print_jobs":[
            {"browser":true,"zone_id":3,"browser_name":"Cuisine"},
            {"browser":false,"zone_id":4},
            {"browser":true,"zone_id":5,"browser_name":" Bar "}]}})";
    EXPECT_EQ(print(plan), QStringLiteral("Bar — Impossible d'ouvrir la fenêtre d'impression."));
    // Three, although one was turned down: the launcher records an address before it answers.
    ASSERT_EQ(launcher.opened.size(), 3);
    // print_mode is replaced where it stands and autoprint=1 is added. Unlike a ticket the client
    // fetches itself, the page keeps its token, as a browser window does not send the client's
    // Authorization header.
    const QString page = api(QStringLiteral("/ticket_preparation_print_view.php?id=9&token=abc&print_mode=default&autoprint=1"));
    EXPECT_EQ(launcher.opened[0].toString(QUrl::FullyEncoded), page);
    EXPECT_EQ(launcher.opened[1].toString(QUrl::FullyEncoded), page + QStringLiteral("&preparation_zone_id=3&preparation_ticket=1"));
    EXPECT_EQ(launcher.opened[2].toString(QUrl::FullyEncoded), page + QStringLiteral("&preparation_zone_id=5&preparation_ticket=1"));

    // Only the value true asks for a window.
    launcher.opened.clear();
    EXPECT_FALSE(print(R"({"mode":"directory","print_url":"https://a.example/t","directory_job":{"handled":true,"dispatched":1,
        "browser":1,"preparation_print_jobs":[{"browser":"true","zone_id":3}]}})").has_value());
    EXPECT_TRUE(launcher.opened.isEmpty());

    // Nothing opened: the failure lists every window.
    launcher.accepts = [](const QUrl &) { return false; };
    // The file address gets the sentence for an invalid address, not the one for a window that did
    // not open.
    EXPECT_EQ(printFailure(R"({"mode":"directory","print_url":"file:///x","directory_job":{"handled":true,"browser":true}})"),
              QStringLiteral("Impression système — URL d'impression invalide."));
}

TEST_F(TicketPrint, IpPrintersShareOneTicketPerPaperWidth)
{
    server.on("GET", "/admin/mobile_api/ticket_caisse_print_view.php", [](const RecordedRequest &request) {
        // The page answers with the width it was asked for, so each emulator's job shows which
        // ticket it received.
        const QByteArray width = request.query.queryItemValue(QStringLiteral("paper_width")).toUtf8();
        return FakeResponse::json(R"({"ok":true,"escpos_base64":")" + base64("W" + width) + R"("})");
    });
    PrinterEmulator a, b, c;
    // Width 80 comes once as a number and once as text. Both are read as 80.0, so a and b share a
    // ticket, while c needs its own for 58.
    const QByteArray plan = R"({"mode":"ip","print_url":")"
        + api(QStringLiteral("/ticket_caisse_print_view.php?id=9&token=abc&autoprint=1")).toUtf8() + R"(","ip_printers":[
            {"host":"127.0.0.1","port":)" + QByteArray::number(a.port()) + R"(,"paper_width":80},
            {"host":"127.0.0.1","port":)" + QByteArray::number(b.port()) + R"(,"paper_width":"80"},
            {"host":"127.0.0.1","port":)" + QByteArray::number(c.port()) + R"(,"paper_width":58}]})";
    EXPECT_FALSE(print(plan).has_value());
    QStringList targets;
    for (const auto &request : server.requests())
        targets << QString::fromUtf8(request.rawTarget);
    // Two requests for three printers, in the order in which the widths first appear. token and
    // autoprint are dropped, format=escpos is added, and the width is written with one decimal.
    EXPECT_EQ(targets, QStringList({QStringLiteral("/admin/mobile_api/ticket_caisse_print_view.php?id=9&format=escpos&paper_width=80.0"),
                                    QStringLiteral("/admin/mobile_api/ticket_caisse_print_view.php?id=9&format=escpos&paper_width=58.0")}));
    ASSERT_TRUE(a.waitForJobs(1) && b.waitForJobs(1) && c.waitForJobs(1));
    EXPECT_EQ(a.jobs[0], "W80.0");
    EXPECT_EQ(b.jobs[0], "W80.0");
    EXPECT_EQ(c.jobs[0], "W58.0");
}

TEST_F(TicketPrint, IpPlansReportPrinterFailures)
{
    PrinterEmulator printer;
    // The ticket's bytes are part of the plan, so no page has to be fetched, as the empty request
    // list below confirms.
    const QByteArray two = R"({"mode":"ip","escpos_base64":"QUJD","ip_printers":[{"host":"127.0.0.1","port":)"
        + QByteArray::number(printer.port()) + R"(},{"host":"127.0.0.1","port":)" + QByteArray::number(refused) + R"(}]})";
    // One printer got its ticket, so this is a warning. A nameless printer of an ip plan is called
    // by host and port, unlike one in a directory job.
    EXPECT_EQ(print(two), QStringLiteral("Imprimante 127.0.0.1:") + QString::number(refused)
                              + QStringLiteral(" — Connexion refusée sur le port ") + QString::number(refused) + QLatin1Char('.'));
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs[0], "ABC");
    EXPECT_TRUE(server.requests().isEmpty());

    // A port past 32 bits is refused, not narrowed to another port.
    EXPECT_EQ(printFailure(R"({"mode":"ip","escpos_base64":"QUJD","ip_printer":{"host":"127.0.0.1","port":4294967297}})"),
              QStringLiteral("Imprimante 127.0.0.1:4294967297 — Port d’impression invalide."));
    // Directory jobs carry their own port field, so the same range check has to hold for them.
    EXPECT_EQ(printFailure(R"({"mode":"directory","directory_job":{"handled":true,"ip_jobs":[{"host":"127.0.0.1","port":4294967297,"bytes_base64":"QUJD"}]}})"),
              QStringLiteral("Imprimante 127.0.0.1 — Port d’impression invalide."));

    // No printer at all: the one empty printer is refused by the sender.
    EXPECT_EQ(printFailure(R"({"mode":"ip","escpos_base64":"QUJD","ip_printers":[]})"),
              QStringLiteral("Imprimante :9100 — Adresse IP locale invalide."));
    EXPECT_EQ(printFailure(R"({"mode":"ip","escpos_base64":"QUJD","ip_printer":{"host":"8.8.8.8","name":"Bar"}})"),
              QStringLiteral("Bar — Adresse IP locale invalide."));
    // The ticket of a raw print must be a receipt or kitchen ticket of this server.
    EXPECT_EQ(printFailure(R"({"mode":"ip","print_url":")" + api(QStringLiteral("/ticket_z_print_view.php")).toUtf8()
                           + R"(","ip_printer":{"host":"127.0.0.1","name":"Bar"}})"),
              QStringLiteral("Bar — URL de ticket invalide."));
    server.onJson("GET", "/admin/mobile_api/ticket_caisse_print_view.php", R"({"ok":true,"escpos_base64":""})");
    EXPECT_EQ(printFailure(R"({"mode":"ip","print_url":")" + api(QStringLiteral("/ticket_caisse_print_view.php")).toUtf8()
                           + R"(","ip_printer":{"host":"127.0.0.1","name":"Bar"}})"),
              QStringLiteral("Bar — Contenu du ticket indisponible."));
    // The plan gave no paper width, so none is asked for.
    EXPECT_EQ(server.lastRequest()->rawTarget, "/admin/mobile_api/ticket_caisse_print_view.php?format=escpos");
}

TEST_F(TicketPrint, OtherModesGoToTheServerModeHandler)
{
    EXPECT_FALSE(print(R"({"mode":"agent"})").has_value());
    // Only the text is kept as a warning; 3 and null are dropped, whereas the errors of a
    // directory job keep numbers.
    EXPECT_EQ(print(R"({"mode":"agent","print_warnings":["Imprimante bar hors ligne",3,null]})"),
              QStringLiteral("Imprimante bar hors ligne"));
    // The mode is matched exactly: in capitals it is not an ip plan, even with a ticket at hand.
    EXPECT_EQ(printFailure(R"({"mode":"IP","escpos_base64":"QUJD"})"), QStringLiteral("Configuration d'impression invalide."));
    // The plan's own message, when it has one, replaces the general sentence.
    EXPECT_EQ(printFailure(R"({"mode":"cloud","message":"Aucune imprimante."})"), QStringLiteral("Aucune imprimante."));
    // This mode opens the address just as the plan gives it, on another host and without added
    // print parameters.
    EXPECT_FALSE(print(R"({"mode":"default","print_url":"https://a.example/t?id=1"})").has_value());
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].toString(), QStringLiteral("https://a.example/t?id=1"));
    // The raw string needs the delimiter j because the JSON contains a closing parenthesis
    // followed by a quote, which would end a plain one.
    EXPECT_EQ(printFailure(R"j({"mode":"default","print_url":"javascript:print()"})j"), QStringLiteral("URL d'impression invalide."));
}

// ---- Print requests ----------------------------------------------------------------------------

class PrintRequests : public TicketPrint {
protected:
    PrintRequests()
    {
        // A plan of mode agent needs neither a printer nor a window, so these tests can look at
        // the request alone.
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(R"({"ok":true,"mode":"agent"})"); });
    }

    void storeSettings(const char *json)
    {
        // Goes through the store the client reads its profile from; the fixture's destructor
        // clears the key again.
        runTask(P4VDevicePrintSettingsStore::save(parseJson(json).as_object()));
    }

    // Call it after a request was made. Parsing and writing the body again levels out spacing but
    // keeps the order of the keys, so the comparisons check that order too.
    std::string lastBody() { return text(parseJson(server.lastRequest()->body)); }
    // The parameter hides the helper of the same name, hence the qualified call.
    std::string json(const char *text) { return p4v::test::text(boost::json::parse(text)); }
};

TEST_F(PrintRequests, OrderPrintCarriesTheProfileOfItsContext)
{
    runTask(client->printOrder(9));
    // With nothing stored the profile is sent as null, not left out.
    EXPECT_EQ(lastBody(), json(R"({"order_id":9,"print_channel":1,"supports_ip_print":true,"supports_printer_directory":true,
        "supports_partial_print":true,"device_print_profile":null})"));

    // Two profiles that differ, so each body below shows which one was picked: agent in general,
    // escpos for preparation.
    storeSettings(R"({"print_mode":"agent","impression_preparation_mode":"escpos"})");
    client->setPrintChannel(3);
    P4VPrintOrderOptions zone;
    zone.context = QStringLiteral("preparation_zone:7");
    runTask(client->printOrder(9, zone));
    // The number in the context moves to preparation_zone_id, and the context shrinks to
    // preparation. That word selects the preparation profile, so the method is escpos.
    EXPECT_EQ(lastBody(), json(R"({"order_id":9,"print_channel":3,"supports_ip_print":true,"supports_printer_directory":true,
        "supports_partial_print":true,"preparation_zone_id":7,"device_print_profile":{"method":"escpos"},"context":"preparation"})"));

    // A zone context followed by a line feed is an ordinary context word.
    P4VPrintOrderOptions newline;
    newline.context = QStringLiteral("preparation_zone:7\n");
    runTask(client->printOrder(9, newline));
    // The line feed is trimmed from the context that is sent, yet it kept the zone from being
    // recognised: there is no preparation_zone_id, and the general profile applies.
    EXPECT_EQ(lastBody(), json(R"({"order_id":9,"print_channel":3,"supports_ip_print":true,"supports_printer_directory":true,
        "supports_partial_print":true,"device_print_profile":{"method":"agent"},"context":"preparation_zone:7"})"));

    P4VPrintOrderOptions other;
    // x is not a zone number, so this context is also sent as it stands, with the general profile.
    other.context = QStringLiteral("preparation_zone:x");
    other.paymentId = 4;
    other.preparationChangeId = 12;
    other.simplified = true;
    other.billing = parseJson(R"({"name":"SARL"})").as_object();
    runTask(client->printOrder(9, other));
    // The optional fields appear because they were set; the bodies above do not contain them, not
    // even as null.
    EXPECT_EQ(lastBody(), json(R"({"order_id":9,"print_channel":3,"supports_ip_print":true,"supports_printer_directory":true,
        "supports_partial_print":true,"device_print_profile":{"method":"agent"},"payment_id":4,"preparation_change_id":12,
        "simplified":true,"billing":{"name":"SARL"},"context":"preparation_zone:x"})"));
    EXPECT_EQ(server.lastRequest()->path, QStringLiteral("/admin/mobile_api/order_print.php"));
}

TEST_F(PrintRequests, LabelsAndAccountingDocuments)
{
    // Lots are trimmed and blank ones dropped, so three entries become L1 and L2.
    runTask(client->hygienePrintLabel(QStringLiteral("2024-05-02"), {QStringLiteral(" L1 "), QStringLiteral("  "), QStringLiteral("L2 ")},
                                      QStringLiteral(" Ana "), QStringLiteral("2024-05-01 10:00"), QStringLiteral("Poulet"),
                                      QStringLiteral("dlc")));
    EXPECT_EQ(server.lastRequest()->path, QStringLiteral("/admin/mobile_api/hygiene_label_print.php"));
    EXPECT_EQ(lastBody(), json(R"({"supports_ip_print":true,"supports_printer_directory":true,"device_print_profile":null,
        "type":"dlc","product_name":"Poulet","lots":["L1","L2"],"dlc":"2024-05-02","operator":"Ana","printed_at":"2024-05-01 10:00"})"));

    // Short, distinct values show which argument lands in which field: the end comes first among
    // the arguments and the type last, the reverse of their places in the body.
    runTask(client->hygienePrintThermalLabel("e", "o", "p", "n", "s", "ok", "t"));
    EXPECT_EQ(lastBody(), json(R"({"supports_ip_print":true,"supports_printer_directory":true,"device_print_profile":null,
        "type":"t","product_name":"n","started_at":"s","ended_at":"e","status":"ok","operator":"o","printed_at":"p"})"));

    EXPECT_EQ(apiFailureOf(client->comptabilitePrintDispatch(QStringLiteral("  "))).message, QStringLiteral("URL d'impression manquante."));
    runTask(client->comptabilitePrintDispatch(QStringLiteral(" https://a.example/c.php ")));
    // The address is sent without its surrounding spaces. Unlike the label requests, this one also
    // names the print channel.
    EXPECT_EQ(lastBody(), json(R"({"print_url":"https://a.example/c.php","print_channel":1,"supports_ip_print":true,
        "supports_printer_directory":true,"device_print_profile":null})"));

}

TEST_F(PrintRequests, InvoiceAddress)
{
    // Checks the type of the exception; the try block after it checks the sentence.
    EXPECT_THROW(client->invoicePrintUrl(0), P4VApiException);
    try {
        client->invoicePrintUrl(0);
    } catch (const P4VApiException &error) {
        EXPECT_EQ(error.message, QStringLiteral("Facture invalide."));
    }
    const QString url = client->invoicePrintUrl(5);
    // Compared up to _ts=, since the value behind it is not fixed by the test.
    EXPECT_TRUE(url.startsWith(server.baseUrl().toString()
                               + QStringLiteral("/admin/mobile_api/facture_print_view.php?token=tok&id=5&autoprint=1&print_mode=default&_ts=")))
        << url.toStdString();
    // The token is part of the address, so without one the call must fail rather than return an
    // address that lacks it.
    client->clearToken();
    try {
        client->invoicePrintUrl(5);
        ADD_FAILURE() << "no failure";
    } catch (const P4VApiException &error) {
        EXPECT_EQ(error.message, QStringLiteral("Session API absente."));
    }
}

// Implements the inventory interface beside the relay one, which is what lets the client ask it
// for its printers.
class FakeRelay : public P4VPrintRelay, public P4VPrintRelayInventory {
public:
    void close() override {}
    QCoro::Task<boost::json::object> localPrinterInventory() override
    {
        co_return boost::json::object{{"agent_id", "desktop-7-x"}, {"label", "Cet ordinateur"}};
    }
};

// A relay without an inventory: the client has to find that out at run time and cannot take it for
// granted.
class BareRelay : public P4VPrintRelay {
public:
    void close() override {}
};

TEST_F(PrintRequests, PrinterDirectory)
{
    client->setPrintChannel(2);
    server.onJson("POST", "/admin/mobile_api/settings.php", R"({"ok":true,"agents":[{"id":"a"},"x"]})");
    runTask(client->companyPrinters());
    // The channel set above is sent as legacy_channel inside data; the relay_printers request
    // below carries no channel.
    EXPECT_EQ(lastBody(), json(R"({"action":"printer_directory","data":{"action":"list","legacy_channel":2}})"));
    const auto agents = runTask(client->desktopPrinterAgents());
    EXPECT_EQ(lastBody(), json(R"({"action":"printer_directory","data":{"action":"relay_printers"}})"));
    // The stray "x" in the answer is not an object and is left out.
    ASSERT_EQ(agents.size(), 1u);

    // No relay at all and a relay without an inventory both give no value instead of a failure.
    EXPECT_FALSE(runTask(client->localDesktopPrinterAgent()).has_value());
    client->setPrintRelay(std::make_shared<BareRelay>());
    EXPECT_FALSE(runTask(client->localDesktopPrinterAgent()).has_value());
    client->setPrintRelay(std::make_shared<FakeRelay>());
    EXPECT_EQ(text(runTask(client->localDesktopPrinterAgent()).value()), R"({"agent_id":"desktop-7-x","label":"Cet ordinateur"})");
}

TEST_F(PrintRequests, NetworkPrintersOfTheDeviceProfiles)
{
    EXPECT_TRUE(runTask(client->legacyNetworkPrinters()).empty());
    // Receipt and preparation name the same host, port and width, while HACCP uses the same host
    // on port 9101. One additional printer has a blank host.
    storeSettings(R"({"print_mode":"ip","impression_ip_host":"192.168.1.20","impression_ip_port":9100,"impression_ip_paper_width":80,
        "impression_preparation_mode":"ip","impression_preparation_ip_host":"192.168.1.20","impression_preparation_ip_port":9100,
        "impression_preparation_ip_paper_width":80,"impression_preparation_additional_printers":[{"host":" "},{"host":"192.168.1.21","port":9100}],
        "impression_haccp_mode":"ip","impression_haccp_ip_host":"192.168.1.20","impression_haccp_ip_port":9101})");
    const auto printers = runTask(client->legacyNetworkPrinters());
    std::string all;
    for (const auto &printer : printers)
        all += text(printer) + "\n";
    // Entries equal in host, port and width merge into one that keeps the first name and collects
    // both types. Port 9101 keeps the HACCP printer apart, and the blank host is dropped. A
    // missing width is null for a profile's main printer but left out for an additional one.
    EXPECT_EQ(all, std::string(R"({"host":"192.168.1.20","port":9100,"paper_width":80,"method":"ip","name":"Imprimante Caisse","types":["receipt","preparation"]})") + "\n"
                       + R"({"host":"192.168.1.21","port":9100,"method":"ip","name":"Imprimante Préparation","types":["preparation"]})" + "\n"
                       + R"({"host":"192.168.1.20","port":9101,"paper_width":null,"method":"ip","name":"Imprimante HACCP","types":["haccp"]})" + "\n");
}

TEST_F(PrintRequests, IpTestTicket)
{
    server.onJson("GET", "/admin/mobile_api/settings.php", R"({"ok":true,"bytes_base64":"","escpos_base64":"QUJD"})");
    EXPECT_EQ(runTask(client->fetchIpPrinterTestTicket({{QStringLiteral("ip_host"), QStringLiteral("192.168.1.20")},
                                                        {QStringLiteral("ip_port"), QStringLiteral("9100")}},
                                                       true)),
              QByteArray("ABC"));
    // The given parameters follow the action in their own order; haccp=1 comes from the true flag
    // and is absent when it is false, as below.
    EXPECT_EQ(server.lastRequest()->rawTarget,
              "/admin/mobile_api/settings.php?action=ip_print_test&ip_host=192.168.1.20&ip_port=9100&haccp=1");
    // Registering the route again replaces its earlier answer.
    server.onJson("GET", "/admin/mobile_api/settings.php", R"({"ok":true,"bytes_base64":"%%%"})");
    EXPECT_EQ(apiFailureOf(client->fetchIpPrinterTestTicket({}, false)).message, QStringLiteral("Ticket de test illisible."));
    EXPECT_EQ(server.lastRequest()->rawTarget, "/admin/mobile_api/settings.php?action=ip_print_test");
    server.onJson("GET", "/admin/mobile_api/settings.php", R"({"ok":true})");
    // Content that is missing and content that cannot be decoded have separate sentences.
    EXPECT_EQ(apiFailureOf(client->fetchIpPrinterTestTicket({}, false)).message, QStringLiteral("Ticket de test indisponible."));
}

} // namespace
