// Request shapes of the dashboard, reports, accounting, support, customer and loyalty
// endpoints, their local checks and their readers on hostile replies.
#include <functional>

#include <QSettings>

#include "api/api_test_support.h"
#include "api/compta_records.h"
#include "api/crm_records.h"
#include "api/dashboard_records.h"
#include "api/perte_records.h"
#include "api/support_records.h"

using namespace p4v::test;
namespace json = boost::json;

namespace {

// Pins the exact method, target and body sent by the dashboard, report, accounting, support,
// customer and loyalty calls, then how the client treats bad arguments and odd replies. The
// constructor installs a plain success as the reply to unregistered paths, so a test registers
// only the replies it cares about. The request shapes are a table of calls replayed on one client,
// with the server's record cleared before each row. The last test also writes to the application
// settings and has to clean up after itself.
class Endpoints : public ::testing::Test {
protected:
    FakeServer server;
    std::unique_ptr<P4VMobileApiClient> client = clientOn(server, QStringLiteral("tok"), 7);

    Endpoints()
    {
        // Enough of a reply for the calls in the table to finish, except the breakdowns row, whose
        // reader needs a payload.
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(R"({"ok":true})"); });
    }
};

// One row of the table: a client call and the exact bytes it must put on the wire. Targets and
// bodies are compared as text, so the order of fields and the escaping count too.
struct Shape {
    const char *name;
    std::function<void(P4VMobileApiClient &)> call;
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray body;   // empty: no body
};

TEST_F(Endpoints, RequestShapes)
{
    // A high surrogate without its partner, which has no valid UTF-8 form. The new ticket row uses
    // it in the subject, followed by spaces, to fix what is sent for such text.
    const QString lone = QStringLiteral("Objet") + QChar(0xD800);
    // A period with one bound missing or blank is sent without any dates. Action names are trimmed
    // and lowercased; a blank service time becomes 04:00:00, while " 05:00:00" keeps its space. A
    // support code action other than generate_manual is sent as status. Loyalty values are clamped
    // rather than refused: 0 points for a reward become 1 and 2000000000 become 999999999; for the
    // settings, -3 becomes 0 and 5000000 becomes 999999.
    const Shape shapes[] = {
        {"dashboard with period", [](auto &c) { runTask(c.fetchDashboard(QStringLiteral(" 2024-05-01 04:00:00"), QStringLiteral("2024-05-02 04:00:00"), QStringLiteral("last30"))); },
         "GET", "/dashboard.php?start_sql=2024-05-01+04%3A00%3A00&end_sql=2024-05-02+04%3A00%3A00&chart_period=last30", {}},
        {"dashboard without end", [](auto &c) { runTask(c.fetchDashboard(QStringLiteral("2024-05-01 04:00:00"), QStringLiteral("  "))); },
         "GET", "/dashboard.php", {}},
        {"caisse", [](auto &c) { runTask(c.dashboardCaisseAction(QStringLiteral("  PRINT_Z "), QStringLiteral(" 05:00:00"))); },
         "POST", "/dashboard_caisse.php",
         R"({"action":"print_z","dbt_service":" 05:00:00","print_channel":1,"supports_ip_print":true,"supports_printer_directory":true,"device_print_profile":null})"},
        {"caisse blank service", [](auto &c) { runTask(c.dashboardCaisseAction(QStringLiteral("open"), QStringLiteral(" "))); },
         "POST", "/dashboard_caisse.php",
         R"({"action":"open","dbt_service":"04:00:00","print_channel":1,"supports_ip_print":true,"supports_printer_directory":true,"device_print_profile":null})"},
        {"pointage", [](auto &c) { runTask(c.dashboardPointageAction(QStringLiteral("Start"), {}, 9)); },
         "POST", "/dashboard_pointage.php", R"({"action":"start","user_id":9,"dbt_service":"04:00:00"})"},
        {"perte", [](auto &c) { runTask(c.fetchPerte(QStringLiteral(" 2024-05-01"), QStringLiteral("2024-05-07 "))); },
         "GET", "/perte.php?start=2024-05-01&end=2024-05-07", {}},
        {"perte half range", [](auto &c) { runTask(c.fetchPerte(QStringLiteral("2024-05-01"), {})); }, "GET", "/perte.php", {}},
        // The fallback reply has no payload: the request is made, its reading refused.
        {"breakdowns", [](auto &c) { EXPECT_THROW(runTask(c.fetchReportBreakdowns(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"))), P4VRecordFormatError); },
         "GET", "/reports.php?view=breakdowns&start=2024-05-01&end=2024-05-01", {}},
        {"compta", [](auto &c) { runTask(c.fetchComptabilite({}, QStringLiteral("2024-05-31"))); }, "GET", "/comptabilite.php", {}},
        {"tickets", [](auto &c) { runTask(c.fetchSupportTickets(QStringLiteral(" "), QStringLiteral(" open "))); },
         "GET", "/support_tickets.php?st=open", {}},
        {"tickets search", [](auto &c) { runTask(c.fetchSupportTickets(QStringLiteral("caisse bloquée"), {})); },
         "GET", "/support_tickets.php?q=caisse+bloqu%C3%A9e", {}},
        {"ticket detail", [](auto &c) { runTask(c.fetchSupportTicketDetail(QStringLiteral(" "))); },
         "GET", "/support_tickets.php?ticket=", {}},
        {"new ticket", [lone](auto &c) { runTask(c.createSupportTicket(QStringLiteral("QUJD"), QStringLiteral(" image/png "), QStringLiteral(" a.png "),
                                                                    QStringLiteral("API"), QStringLiteral("  Bonjour  "), QStringLiteral("high"), lone + QStringLiteral("  "))); },
         "POST", "/support_tickets.php",
         R"({"subject_b64":"T2JqZXTvv70=","category":"API","priority":"high","message_b64":"Qm9uam91cg==","attachment_name":"a.png","attachment_mime":"image/png","attachment_base64":"QUJD"})"},
        {"reply", [](auto &c) { runTask(c.replySupportTicket({}, {}, {}, QStringLiteral(" T-1 "), QStringLiteral("Merci"))); },
         "POST", "/support_tickets.php",
         R"({"action":"reply","ticket_code":"T-1","message_b64":"TWVyY2k=","attachment_name":"","attachment_mime":"","attachment_base64":""})"},
        {"status", [](auto &c) { runTask(c.updateSupportTicketStatus(QStringLiteral("T-1"), QStringLiteral(" closed"))); },
         "POST", "/support_tickets.php", R"({"action":"status","ticket_code":"T-1","status":"closed"})"},
        {"support code generate", [](auto &c) { runTask(c.fetchSupportCode(QStringLiteral(" Generate_Manual "))); },
         "POST", "/support_code.php", R"({"action":"generate_manual"})"},
        {"support code other", [](auto &c) { runTask(c.fetchSupportCode(QStringLiteral("generate"))); },
         "POST", "/support_code.php", R"({"action":"status"})"},
        {"help", [](auto &c) { runTask(c.fetchHelpCenter()); }, "GET", "/help_center.php", {}},
        {"customers", [](auto &c) { runTask(c.fetchCrmCustomers()); }, "GET", "/customers.php?limit=600", {}},
        {"customer", [](auto &c) { runTask(c.fetchCrmCustomer(42)); }, "GET", "/customer_detail.php?id=42", {}},
        {"customer save", [](auto &c) {
             // Only the id, the names and the address are set, so the row also shows that unset
             // fields are sent empty rather than left out, and that the country goes out as
             // France.
             AppCustomer customer;
             customer.id = 42;
             // The spaces around the name are trimmed and é is sent as its two UTF-8 bytes,
             // %C3%A9.
             customer.firstName = QStringLiteral(" Zoé ");
             customer.lastName = QStringLiteral("Martin");
             // In a form body a space becomes + and a real plus has to become %2B, or the server
             // would read it as a space.
             customer.adresse = QStringLiteral("1 rue A+B");
             runTask(c.saveCrmCustomer(customer)); },
         "POST", "/customer_detail.php",
         "id=42&first_name=Zo%C3%A9&last_name=Martin&phone=&email=&adresse=1+rue+A%2BB&complement=&zip=&city=&pays=France"},
        {"loyalty", [](auto &c) { runTask(c.fetchLoyaltyConfig()); }, "GET", "/loyalty.php", {}},
        {"reward low", [](auto &c) { runTask(c.saveLoyaltyReward(5, 0)); },
         "POST", "/loyalty.php", R"({"action":"reward","id":0,"article_id":5,"points_required":1})"},
        {"reward high", [](auto &c) { runTask(c.saveLoyaltyReward(5, 2'000'000'000)); },
         "POST", "/loyalty.php", R"({"action":"reward","id":0,"article_id":5,"points_required":999999999})"},
        {"delete reward", [](auto &c) { runTask(c.deleteLoyaltyReward(8)); }, "POST", "/loyalty.php", R"({"action":"delete_reward","id":8})"},
        {"settings negative", [](auto &c) { runTask(c.saveLoyaltySettings(-3)); }, "POST", "/loyalty.php", R"({"action":"settings","points_per_euro":0})"},
        {"settings high", [](auto &c) { runTask(c.saveLoyaltySettings(5'000'000)); }, "POST", "/loyalty.php", R"({"action":"settings","points_per_euro":999999})"},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Without this, the count below would include earlier rows.
        server.clearRequests();
        shape.call(*client);
        // Stops the test here if the call sent nothing or more than one request, as lastRequest()
        // would then be empty or ambiguous.
        ASSERT_EQ(server.requests().size(), 1);
        const RecordedRequest request = server.lastRequest().value();
        EXPECT_EQ(request.method, shape.method);
        EXPECT_EQ(request.rawTarget, shape.target);
        EXPECT_EQ(request.body, shape.body);
        EXPECT_EQ(request.header("authorization"), "Bearer tok");
    }
}

TEST_F(Endpoints, LocalChecksSendNothing)
{
    // None of these is accepted, although "print" is close to the valid print_z.
    for (const char *action : {"", "reset", "print"})
        EXPECT_EQ(apiFailureOf(client->dashboardCaisseAction(QString::fromUtf8(action), {})).message,
                  QStringLiteral("Action caisse invalide."));
    // The action is valid and the user is 0; the next call has a valid user and an unknown action.
    // Both get the same sentence.
    EXPECT_EQ(apiFailureOf(client->dashboardPointageAction(QStringLiteral("start"), {}, 0)).message,
              QStringLiteral("Parametres pointage invalides."));
    const auto error = apiFailureOf(client->dashboardPointageAction(QStringLiteral("pause"), {}, 3));
    EXPECT_EQ(error.message, QStringLiteral("Parametres pointage invalides."));
    // No reply was involved, so the failure has no status.
    EXPECT_FALSE(error.statusCode.has_value());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Endpoints, HostileRepliesGiveDefaults)
{
    // An array where an object is expected reads as a dashboard with its defaults, here a lock of
    // 600 seconds.
    server.onJson("GET", "/dashboard.php", R"([1,2])");
    EXPECT_EQ(runTask(client->fetchDashboard()).lockSeconds, 600);
    // A breakdowns reply without its payload object is refused, not read as an empty period.
    server.onJson("GET", "/reports.php", R"({"payload":"x"})");
    EXPECT_THROW(runTask(client->fetchReportBreakdowns({}, {})), P4VRecordFormatError);
    server.onJson("GET", "/reports.php", R"({"ok":true})");
    EXPECT_THROW(runTask(client->fetchReportBreakdowns({}, {})), P4VRecordFormatError);
    // An object is not enough either: a payload holding just an empty column list is refused like
    // a missing one.
    server.onJson("GET", "/reports.php", R"({"payload":{"columns":[]}})");
    EXPECT_THROW(runTask(client->fetchReportBreakdowns({}, {})), P4VRecordFormatError);
    // The entry that is not an object is skipped without losing its neighbours, so two of three
    // remain.
    server.onJson("GET", "/help_center.php", R"({"topics":[{"title":"A"},3,{"title":"B"}]})");
    EXPECT_EQ(runTask(client->fetchHelpCenter()).size(), 2u);
    // A single topic in place of the list is not taken as a list of one.
    server.onJson("GET", "/help_center.php", R"({"topics":{"title":"A"}})");
    EXPECT_TRUE(runTask(client->fetchHelpCenter()).empty());
    server.onJson("GET", "/customers.php", R"({"customers":"none"})");
    EXPECT_TRUE(runTask(client->fetchCrmCustomers()).customers.isEmpty());
    // The whole reply is a bare JSON string, and the summary must equal a freshly constructed one.
    server.onJson("GET", "/comptabilite.php", R"("texte")");
    EXPECT_EQ(runTask(client->fetchComptabilite({}, {})).summary, P4VComptaSummary());
}

TEST_F(Endpoints, RefusalsComeFromThePipeline)
{
    // No status is given, so the refusal lies in ok:false alone; the failure then keeps both the
    // server's message and its 200.
    server.onJson("POST", "/support_tickets.php", R"({"ok":false,"message":"Sujet trop court"})");
    const auto error = apiFailureOf(client->updateSupportTicketStatus(QStringLiteral("T"), QStringLiteral("open")));
    EXPECT_EQ(error.message, QStringLiteral("Sujet trop court"));
    EXPECT_EQ(error.statusCode, 200);
}

} // namespace

namespace {

TEST_F(Endpoints, CaisseActionCarriesTheReceiptProfile)
{
    // Settings are shared by the whole process, unlike the members of the fixture. The caisse rows
    // of RequestShapes expect a null profile, so this key must not stay behind.
    QSettings().setValue(QStringLiteral("p4v_print_settings_device_v1"), QStringLiteral(R"({"print_mode":"escpos"})"));
    // The caisse rows send channel 1 without this call, so 3 can only come from here.
    client->setPrintChannel(3);
    runTask(client->dashboardCaisseAction(QStringLiteral("state"), {}));
    // Removed before the checks, so a failed one cannot leave the key for later tests.
    QSettings().remove(QStringLiteral("p4v_print_settings_device_v1"));
    const json::object body = parseJson(server.lastRequest()->body).as_object();
    // The stored print_mode is sent under the name method.
    EXPECT_EQ(text(body.at("device_print_profile")), R"({"method":"escpos"})");
    EXPECT_EQ(body.at("print_channel"), 3);
}

} // namespace
