// The sandbox's home-page routes: a dashboard the client reads whole, the X and Z print plans,
// clocking in and out, the start banners, the losses, the report breakdowns and the stores.
#include <gtest/gtest.h>

#include "api/dashboard_records.h"
#include "api/perte_records.h"
#include "api/virtual_restaurant.h"
#include "sandbox_test_support.h"

namespace {

using namespace p4v::sandbox;
using namespace p4v::test;

// Checks the home page's routes and its neighbours, mostly by passing each reply through the same
// record readers the client uses, so a field the server and the reader disagree on shows up as a
// failed expectation. Each test signs in for itself and then calls the routes with that token.
// Where a result depends on a printer or on the time of day, the test changes the in-process
// server directly between two requests, and the next reply must reflect it.
constexpr const char *adminEmail = "admin@maison-lumiere.test";

class SandboxDashboard : public SandboxServerTest {
protected:
    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one. After a bad status the body is therefore still parsed, and
    // as_object throws when it is not a JSON object.
    P4VDashboardResult dashboard(const QByteArray &token, const QString &query = {})
    {
        const Answer answer = api("GET", QStringLiteral("/dashboard.php") + query, token);
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return P4VDashboardResult::fromApiJson(answer.json.as_object());
    }
    // Looked up by e-mail so that the tests do not depend on a fixed id; the account must exist,
    // as the result is dereferenced directly.
    int adminId() { return server.restaurant().userByEmail(QString::fromLatin1(adminEmail))->id; }
};

TEST_F(SandboxDashboard, TheReplyFillsEveryBlockOfTheHomePage)
{
    const QByteArray token = signIn(QString::fromLatin1(adminEmail));
    const P4VDashboardResult result = dashboard(token, QStringLiteral("?chart_period=month"));
    EXPECT_EQ(result.chart.period, "month");
    EXPECT_FALSE(result.chart.comparisonLabel.isEmpty());
    // One bar with a comparison value is enough: bars without one are allowed.
    bool compared = false;
    for (const P4VDashboardChartBar &bar : result.chart.bars)
        compared = compared || bar.comparisonValue.has_value();
    EXPECT_TRUE(compared);
    QStringList keys;
    for (const P4VDashboardMiniCard &card : result.miniCards)
        keys << card.key;
    // Only the presence of these four keys is required, so further cards or another order do not
    // break the test.
    for (const char *channel : {"caisse", "web", "uber", "deliveroo"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(channel))) << channel;
    // The sales cards are optional in the record, so the test stops here if they are absent
    // instead of dereferencing an empty optional below.
    ASSERT_TRUE(result.salesCards.has_value());
    EXPECT_FALSE(result.salesCards->products.isEmpty());
    EXPECT_LE(result.salesCards->products.size(), 5);
    EXPECT_FALSE(result.salesCards->rayons.isEmpty());
    EXPECT_EQ(result.salesCards->activity.days.size(), 7);
    EXPECT_EQ(result.salesCards->activity.slotLabels.size(), 12);
    EXPECT_TRUE(result.startPrompts.connect);
    EXPECT_TRUE(result.startPrompts.settings);
    EXPECT_FALSE(result.startPrompts.lock);
    ASSERT_TRUE(result.paymentMethods.has_value());

    // The number of bars follows the period asked for: 24 for today, 30 for last30.
    EXPECT_EQ(dashboard(token, QStringLiteral("?chart_period=today")).chart.bars.size(), 24);
    EXPECT_EQ(dashboard(token, QStringLiteral("?chart_period=last30")).chart.bars.size(), 30);
}

TEST_F(SandboxDashboard, TicketsPrintByTheAgentOrOnTheEstablishmentsPrinter)
{
    const QByteArray token = signIn(QString::fromLatin1(adminEmail));
    // No printer address has been set by the test yet, so the plan leaves the printing to the
    // agent.
    Answer x = api("POST", QStringLiteral("/dashboard_caisse.php"), token, R"({"action":"print_x"})");
    ASSERT_EQ(x.status, 200) << x.body.toStdString();
    EXPECT_EQ(textOf(member(objectOf(member(x.json, "ticket_x")), "print_mode")), "agent");
    EXPECT_EQ(textOf(member(x.json, "message")), QStringLiteral("Ticket X n°1"));

    // The pointer leads to the server's own establishment, not a copy: setting the host and port
    // here is what turns the next plan from agent to ip.
    Establishment *bastille = server.restaurant().establishment(1);
    bastille->ticketPrinterHost = QStringLiteral("192.168.1.40");
    bastille->ticketPrinterPort = 9101;
    const Answer z = api("POST", QStringLiteral("/dashboard_caisse.php"), token, R"({"action":"print_z"})");
    ASSERT_EQ(z.status, 200);
    const json::object plan = objectOf(member(z.json, "ticket_z"));
    EXPECT_EQ(textOf(member(plan, "print_mode")), "ip");
    EXPECT_EQ(textOf(member(objectOf(member(plan, "ip_printer")), "host")), "192.168.1.40");
    EXPECT_EQ(intOf(member(objectOf(member(plan, "ip_printer")), "port")), 9101);
    // The ticket is raw printer data, which JSON text cannot carry as it is, hence the base64 that
    // is undone before looking inside.
    const QByteArray ticket = QByteArray::fromBase64(textOf(member(plan, "escpos_base64")).toLatin1());
    // ESC @ is the ESC/POS command that initialises the printer, so it has to come before the
    // text. The hexadecimal escape ends at the @, which is not a hexadecimal digit.
    EXPECT_TRUE(ticket.startsWith("\x1b@"));
    EXPECT_TRUE(ticket.contains("Ticket Z"));
    EXPECT_EQ(api("POST", QStringLiteral("/dashboard_caisse.php"), token, R"({"action":"print_y"})").status, 422);
}

TEST_F(SandboxDashboard, ClockingInAndOutShowsOnTheHomePage)
{
    const QByteArray token = signIn(QString::fromLatin1(adminEmail));
    // The clock is fixed so that the times shown and the seconds worked can be compared exactly.
    server.setClock([] { return QDateTime(QDate(2026, 3, 10), QTime(9, 30)); });
    const QByteArray start = QStringLiteral(R"({"action":"start","user_id":%1,"dbt_service":"04:00:00"})").arg(adminId()).toUtf8();
    ASSERT_EQ(api("POST", QStringLiteral("/dashboard_pointage.php"), token, start).status, 200);
    // The very same request again is a conflict, 409, because the first one left the user clocked
    // in.
    EXPECT_EQ(api("POST", QStringLiteral("/dashboard_pointage.php"), token, start).status, 409);
    // Returns a copy of the administrator's entry, or a default-constructed one when the list
    // lacks it; the expectations on the start and end times then fail.
    const auto find = [&](const P4VDashboardResult &result) {
        for (const P4VDashboardPointageUser &user : result.pointageUsers)
            if (user.id == adminId())
                return user;
        return P4VDashboardPointageUser{};
    };
    P4VDashboardPointageUser admin = find(dashboard(token));
    EXPECT_TRUE(admin.running);
    EXPECT_EQ(admin.startHm, "09:30");
    EXPECT_FALSE(admin.noWorkToday);

    // Same day, an hour and a half later: from 09:30 to 11:00 is 90 minutes, or 5400 seconds, the
    // figure expected from the stop.
    server.setClock([] { return QDateTime(QDate(2026, 3, 10), QTime(11, 0)); });
    const Answer stop = api("POST", QStringLiteral("/dashboard_pointage.php"), token,
                            QStringLiteral(R"({"action":"stop","user_id":%1})").arg(adminId()).toUtf8());
    ASSERT_EQ(stop.status, 200);
    EXPECT_EQ(intOf(member(objectOf(member(stop.json, "state")), "worked_seconds")), 5400);
    // The dashboard is read again because the entry found earlier is a copy from before the stop.
    admin = find(dashboard(token));
    EXPECT_FALSE(admin.running);
    EXPECT_EQ(admin.lastEndHm, "11:00");
    EXPECT_TRUE(admin.workedToday);

    // The two refusals differ: 0 cannot be a user id and gives 422, while 999 is well formed but
    // belongs to nobody and gives 404.
    EXPECT_EQ(api("POST", QStringLiteral("/dashboard_pointage.php"), token, R"({"action":"start","user_id":0})").status, 422);
    EXPECT_EQ(api("POST", QStringLiteral("/dashboard_pointage.php"), token, R"({"action":"start","user_id":999})").status, 404);
}

TEST_F(SandboxDashboard, ADismissedBannerStaysOff)
{
    const QByteArray token = signIn(QString::fromLatin1(adminEmail));
    const Answer answer = api("POST", QStringLiteral("/start_prompts.php"), token, R"({"key":"dashboard-settings"})");
    ASSERT_EQ(answer.status, 200);
    const P4VStartPrompts prompts = P4VStartPrompts::fromApiJson(objectOf(member(answer.json, "start_prompts")));
    EXPECT_FALSE(prompts.settings);
    EXPECT_TRUE(prompts.connect);
    // The reply to the dismissal already shows the banner off; reading the dashboard afterwards
    // proves that the choice was kept and that the other banner was left alone.
    const P4VDashboardResult result = dashboard(token);
    EXPECT_FALSE(result.startPrompts.settings);
    EXPECT_TRUE(result.startPrompts.connect);
    EXPECT_EQ(api("POST", QStringLiteral("/start_prompts.php"), token, R"({"key":"ailleurs"})").status, 422);
}

TEST_F(SandboxDashboard, LossesOfTodayAndOfPastDays)
{
    const QByteArray token = signIn(QString::fromLatin1(adminEmail));
    Answer answer = api("GET", QStringLiteral("/perte.php"), token);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const P4VPerteResult today = P4VPerteResult::fromApiJson(answer.json.as_object());
    // Without dates the route reports on a single day, so the period starts and ends on the same
    // date.
    EXPECT_EQ(today.period.start, today.period.end);
    ASSERT_EQ(today.cards.size(), 3);
    EXPECT_EQ(today.cards.first().key, QStringLiteral("main"));
    // The paused Deliveroo store, the two unavailable articles and the unpaid orders.
    ASSERT_EQ(today.platforms.size(), 1);
    EXPECT_TRUE(today.platforms.first().label.startsWith(QStringLiteral("Deliveroo")));
    EXPECT_EQ(today.platforms.first().severity, QStringLiteral("warning"));
    ASSERT_EQ(today.articles.size(), 2);
    EXPECT_EQ(today.articles.first().severity, QStringLiteral("danger"));
    EXPECT_FALSE(today.orders.isEmpty());
    // Days without today: only the unpaid orders of those days.
    answer = api("GET", QStringLiteral("/perte.php?start=2020-01-01&end=2020-01-07"), token);
    const P4VPerteResult past = P4VPerteResult::fromApiJson(answer.json.as_object());
    // The label turns the ISO dates of the query into day/month/year.
    EXPECT_EQ(past.period.selectedLabel, QStringLiteral("Du 01/01/2020 au 07/01/2020"));
    EXPECT_TRUE(past.platforms.isEmpty());
    EXPECT_TRUE(past.articles.isEmpty());
    EXPECT_TRUE(past.orders.isEmpty());
    // With no unpaid order in that week, the main card must show 0 while still being present.
    EXPECT_EQ(past.cards.first().amount, 0);
}

TEST_F(SandboxDashboard, BreakdownsReadByTheStrictReader)
{
    const QByteArray token = signIn(QString::fromLatin1(adminEmail));
    const Answer answer = api("GET", QStringLiteral("/reports.php?view=breakdowns&start=2020-01-01&end=2020-01-10"), token);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const ReportBreakdowns ten = ReportBreakdowns::fromJson(objectOf(member(answer.json, "payload")));
    // 1 to 10 January, both included, makes 10 days. The list holds twice as many, 20, and
    // gridStart marks its middle; the losses also cover all 20.
    EXPECT_EQ(ten.days.size(), 20);
    EXPECT_EQ(ten.gridStart, 10);
    EXPECT_EQ(ten.lossPeriodDays, 10);
    ASSERT_TRUE(ten.losses.has_value());
    EXPECT_EQ(ten.losses->size(), 20);
    EXPECT_EQ(ten.slotLabels.size(), 12);

    // Today: a week on the grid, the rayons sold with one cell per column and metric.
    const Answer todayAnswer = api("GET", QStringLiteral("/reports.php?view=breakdowns"), token);
    const ReportBreakdowns today = ReportBreakdowns::fromJson(objectOf(member(todayAnswer.json, "payload")));
    // The same rule on the shortest grid: a single day is widened to 7, so the list holds 14 and
    // the grid starts at 7.
    EXPECT_EQ(today.days.size(), 14);
    EXPECT_EQ(today.gridStart, 7);
    EXPECT_EQ(today.columns.size(), 3);
    ASSERT_FALSE(today.rayons.empty());
    // The three cells expected for each metric match the three columns checked above; a rayon with
    // fewer would leave a column without a figure.
    for (const char *metric : {"sales", "qty", "share"})
        EXPECT_EQ(arrayOf(member(today.rayons.first(), metric)).size(), 3u) << metric;
    EXPECT_EQ(api("GET", QStringLiteral("/reports.php?view=totals"), token).status, 422);
}

TEST_F(SandboxDashboard, StoresOfEachEstablishment)
{
    // The request names no establishment: the account that signs in decides whose stores are
    // listed, which is why two accounts are used.
    const Answer bastille = api("GET", QStringLiteral("/virtual_restaurants.php?action=list"), signIn(QString::fromLatin1(adminEmail)));
    ASSERT_EQ(bastille.status, 200);
    const P4VVirtualRestaurantsStatus stores = P4VVirtualRestaurantsStatus::fromApiJson(bastille.json.as_object());
    ASSERT_EQ(stores.items.size(), 3);
    EXPECT_EQ(stores.items[2].platform, QStringLiteral("deliveroo"));
    // The action is what can be done next, not the present state: the Deliveroo store is paused,
    // so it offers play.
    EXPECT_EQ(stores.items[2].action, QStringLiteral("play"));
    const Answer canal = api("GET", QStringLiteral("/virtual_restaurants.php?action=list"), signIn(QStringLiteral("canal@maison-lumiere.test")));
    EXPECT_TRUE(P4VVirtualRestaurantsStatus::fromApiJson(canal.json.as_object()).items.isEmpty());
}

} // namespace
