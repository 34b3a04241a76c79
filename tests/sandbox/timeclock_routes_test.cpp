// The sandbox's time clock: manual clock in and out with states, history and the dashboard's
// employees, the CSV export, and the QR codes from issue to scan and receipt.
#include <QRegularExpression>
#include <QUrlQuery>

#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// A reader that may scan from the start: the tests use it without authorising it first, while
// "other" is refused.
const char *kDemoDevice = "5a1e7c0d3b9f42e6a8c4d1f07b3e9a625c8d0f1e4a7b2c9d6e3f0a1b4c7d8e9f";

// Time in these tests is the member now, which the server reads as its clock. Moving it forward is
// how a test lets hours of work or a code's lifetime go by without waiting.
class TimeClockRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        // Set before the base set-up and the sign-in, so both already run at the test's time. The
        // lambda captures the fixture and not a copy of the time, so later changes to now reach
        // the server.
        server.setClock([this] { return now; });
        SandboxServerTest::SetUp();
        admin = signIn(QStringLiteral("admin@maison-lumiere.test"));
    }

    // The page's actions are urlencoded forms.
    Answer page(const QByteArray &token, const QString &form)
    {
        // The form is sent as it is given, so callers have to encode special characters
        // themselves, as in 04%3A00%3A00 for 04:00:00.
        return send("POST", QLatin1String(SandboxServer::apiBasePath) + QStringLiteral("/pointage_page.php"), token,
                    form.toUtf8(), 5000, {{"Content-Type", "application/x-www-form-urlencoded"}});
    }
    Answer qr(const QByteArray &token, const QByteArray &body) { return api("POST", QStringLiteral("/pointage_qr.php"), token, body); }

    // Picks one employee out of the dashboard's list by id. An employee who is not listed gives an
    // empty object and no failure here, so it is for the caller's checks to notice.
    json::object dashboardUser(const QByteArray &token, int id)
    {
        const Answer dashboard = api("GET", QStringLiteral("/dashboard.php"), token);
        for (const json::value &user : arrayOf(member(dashboard.json, "pointage_users")))
            if (intOf(member(user, "id")) == id)
                return user.as_object();
        return {};
    }

    QDateTime now = QDateTime(QDate(2024, 5, 3), QTime(9, 30));
    QByteArray admin;
};

// Follows one employee, number 3, through a working period and checks that the state, the history
// and the dashboard agree on it. The last lines cover refusals and rights.
TEST_F(TimeClockRoutes, ManualClockInAndOutShowInStatesHistoryAndDashboard)
{
    Answer state = page(admin, QStringLiteral("action=state&user_key=3&dbt_service=04%3A00%3A00"));
    ASSERT_EQ(state.status, 200) << state.body.toStdString();
    EXPECT_EQ(boolOf(member(*member(state.json, "state"), "running")), false);
    EXPECT_EQ(boolOf(member(*member(state.json, "state"), "no_work_today")), true);

    Answer start = page(admin, QStringLiteral("action=manual_start&user_key=3&dbt_service=04%3A00%3A00"));
    ASSERT_EQ(start.status, 200) << start.body.toStdString();
    EXPECT_EQ(textOf(member(start.json, "message")), QString::fromUtf16(u"Arrivée de Inès Garnier enregistrée à 09:30."));
    EXPECT_EQ(textOf(member(*member(start.json, "state"), "start_hm")), QStringLiteral("09:30"));
    // A second arrival while the first period is still open is a conflict and opens no other
    // period: today's history holds a single one.
    EXPECT_EQ(page(admin, QStringLiteral("action=manual_start&user_key=3")).status, 409);
    EXPECT_EQ(boolOf(member(dashboardUser(admin, 3), "running")), true);

    // 2 × 3600 + 15 × 60 is 8100 seconds, so the period from 09:30 ends at 11:45, and both the
    // dashboard and the history must count 8100.
    now = now.addSecs(2 * 3600 + 15 * 60);
    Answer stop = page(admin, QStringLiteral("action=manual_stop&user_key=3"));
    ASSERT_EQ(stop.status, 200);
    EXPECT_EQ(textOf(member(*member(stop.json, "state"), "last_end_hm")), QStringLiteral("11:45"));
    const json::object user = dashboardUser(admin, 3);
    EXPECT_EQ(boolOf(member(user, "running")), false);
    EXPECT_EQ(boolOf(member(user, "worked_today")), true);
    EXPECT_EQ(intOf(member(user, "worked_seconds")), 8100);

    // Today's history holds the new period; the fixtures' periods of the two days before show over a range.
    Answer today = page(admin, QStringLiteral("action=history&user_key=3"));
    ASSERT_EQ(arrayOf(member(today.json, "history")).size(), 1u);
    EXPECT_EQ(intOf(member(today.json, "total_seconds")), 8100);
    // Both ends of the range count: today's period is included as the fourth row. The first row is
    // 1 May, so the oldest comes first and 30 April has none.
    Answer week = page(admin, QStringLiteral("action=history&user_key=3&start=2024-04-30&end=2024-05-03"));
    const json::array rows = arrayOf(member(week.json, "history"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(textOf(member(rows[0], "date")), QStringLiteral("01/05/2024"));
    EXPECT_EQ(textOf(member(rows[0], "duration_hms")), QStringLiteral("06:30:00"));

    EXPECT_EQ(page(admin, QStringLiteral("action=state&user_key=5")).status, 404) << "Canal's employee";
    // An action the page does not know is refused as invalid, 422, whereas an employee of another
    // establishment is simply not found, 404.
    EXPECT_EQ(page(admin, QStringLiteral("action=jump&user_key=3")).status, 422);
    // The accountant may look at an employee's state but not clock anyone in.
    const QByteArray accountant = signIn(QStringLiteral("compta@maison-lumiere.test"));
    EXPECT_EQ(page(accountant, QStringLiteral("action=manual_start&user_key=3")).status, 403);
    EXPECT_EQ(page(accountant, QStringLiteral("action=state&user_key=3")).status, 200);
}

// The token travels in the query and no header carries it, as when an address is opened in a
// browser. Nothing is clocked in this test, so the file holds the fixtures' periods alone.
TEST_F(TimeClockRoutes, TheExportIsACsvFileOpenedWithTheTokenInTheAddress)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("action"), QStringLiteral("export"));
    query.addQueryItem(QStringLiteral("user_key"), QStringLiteral("3"));
    query.addQueryItem(QStringLiteral("start"), QStringLiteral("2024-04-30"));
    query.addQueryItem(QStringLiteral("end"), QStringLiteral("2024-05-03"));
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(admin));
    const Answer csv = send("GET", QLatin1String(SandboxServer::apiBasePath) + QStringLiteral("/pointage_page.php?")
                                       + query.toString(QUrl::FullyEncoded));
    ASSERT_EQ(csv.status, 200) << csv.body.toStdString();
    EXPECT_TRUE(csv.contentType.startsWith("text/csv"));
    // The first three bytes are skipped, the length of a UTF-8 byte order mark, so that the header
    // can be compared from "Date" on. Skipping empty parts drops what follows the last line break.
    const QStringList lines = QString::fromUtf8(csv.body.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One header, three periods and the total make five lines. The first period lasts 06:30:00 of
    // the total 16:10:00, which leaves 09:40:00 for the other two.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QString::fromUtf16(u"Date;Arrivée;Départ;Durée"));
    EXPECT_EQ(lines[1], QStringLiteral("01/05/2024;09:00;15:30;06:30:00"));
    EXPECT_EQ(lines[4], QStringLiteral("Total;;;16:10:00"));

    // The same address without the token is refused, which shows that the token in the query was
    // what opened the file.
    query.removeQueryItem(QStringLiteral("token"));
    EXPECT_EQ(send("GET", QLatin1String(SandboxServer::apiBasePath) + QStringLiteral("/pointage_page.php?")
                              + query.toString(QUrl::FullyEncoded))
                  .status,
              401);
}

// Two sides take part: the employee's badge asks for a code and the authorised reader scans it
// under the administrator's token. The badge then learns the result by sending its code back.
TEST_F(TimeClockRoutes, ACodeIsReadOnceByAnAuthorisedReaderAndTheBadgeLearnsIt)
{
    // Only a fragment of JSON, a key with its value; each request below puts the braces and the
    // other fields around it.
    const QByteArray reader = QByteArray(R"("device":")") + kDemoDevice + '"';
    Answer state = qr(admin, "{\"action\":\"state\"," + reader + "}");
    EXPECT_EQ(textOf(member(state.json, "mode")), QStringLiteral("qr"));
    EXPECT_EQ(boolOf(member(state.json, "can_scan")), true);
    // The right to scan belongs to the device: the same administrator gets false from another one.
    EXPECT_EQ(boolOf(member(qr(admin, R"({"action":"state","device":"other"})").json, "can_scan")), false);
    EXPECT_EQ(boolOf(member(api("GET", QStringLiteral("/dashboard.php"), admin).json, "pointage_qr_available")), true);

    // The signed-in employee's badge.
    const QByteArray employee = signIn(QStringLiteral("cuisine@maison-lumiere.test"));
    Answer issue = qr(employee, R"({"action":"issue"})");
    const QString code = textOf(member(issue.json, "code"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^P4VP1-[0-9a-f]{48}$")).match(code).hasMatch()) << code.toStdString();
    EXPECT_EQ(intOf(member(issue.json, "ttl_ms")), 30000);
    // The server decides what the code will record from the employee's state: an arrival, as no
    // period is open.
    EXPECT_EQ(textOf(member(issue.json, "action")), QStringLiteral("start"));

    // A refused scan must not use up the code, since the same one is accepted by the right reader
    // just below.
    EXPECT_EQ(qr(admin, R"({"action":"scan","device":"other","code":")" + code.toUtf8() + "\"}").status, 403);
    // 20 seconds is within the 30-second lifetime. The scan takes place at 09:30:20 and is shown
    // to the minute, so the expected time is still 09:30.
    now = now.addSecs(20);
    Answer scan = qr(admin, "{\"action\":\"scan\"," + reader + R"(,"code":")" + code.toUtf8() + "\"}");
    ASSERT_EQ(scan.status, 200) << scan.body.toStdString();
    EXPECT_EQ(textOf(member(scan.json, "employee_name")), QString::fromUtf16(u"Inès Garnier"));
    EXPECT_EQ(textOf(member(scan.json, "action")), QStringLiteral("start"));
    EXPECT_EQ(textOf(member(scan.json, "time")), QStringLiteral("09:30"));
    // Still within its lifetime, so this 409 is about the code having been read already; one that
    // has run out gives 410.
    EXPECT_EQ(qr(admin, "{\"action\":\"scan\"," + reader + R"(,"code":")" + code.toUtf8() + "\"}").status, 409);

    // The badge sends its code back and gets the receipt; the next code records a departure.
    Answer used = qr(employee, R"({"action":"issue","code":")" + code.toUtf8() + "\"}");
    EXPECT_EQ(boolOf(member(used.json, "used")), true);
    EXPECT_EQ(textOf(member(used.json, "time")), QStringLiteral("09:30"));
    // The scan opened a period, so the next code is for a departure.
    Answer next = qr(employee, R"({"action":"issue"})");
    EXPECT_EQ(textOf(member(next.json, "action")), QStringLiteral("stop"));

    // A code read too late.
    now = now.addSecs(31);
    EXPECT_EQ(qr(admin, "{\"action\":\"scan\"," + reader + R"(,"code":")" + textOf(member(next.json, "code")).toUtf8() + "\"}")
                  .status,
              410);
}

// Covers who may authorise a reader, then the second establishment, where the time clock has no QR
// codes.
TEST_F(TimeClockRoutes, DevicesAreAuthorisedByManagersAndCanalClocksByHandOnly)
{
    const QByteArray employee = signIn(QStringLiteral("cuisine@maison-lumiere.test"));
    // The role is what stops this request, as the same one from the administrator is accepted
    // below.
    EXPECT_EQ(qr(employee, R"({"action":"authorize_device","device":"abc"})").status, 403);
    EXPECT_EQ(qr(admin, R"({"action":"authorize_device"})").status, 422);
    Answer authorised = qr(admin, R"({"action":"authorize_device","device":"abc"})");
    // The authorisation takes effect at once: the same answer already says that the device can
    // scan.
    EXPECT_EQ(boolOf(member(authorised.json, "device_authorized")), true);
    EXPECT_EQ(boolOf(member(authorised.json, "can_scan")), true);

    // Switching gives a new token for establishment 2, and the remaining calls must use it to be
    // answered for that establishment.
    const Answer switched = api("POST", QStringLiteral("/multi_restaurant.php"), admin, R"({"action":"switch","entreprise":2})");
    const QByteArray canal = textOf(member(switched.json, "token")).toUtf8();
    ASSERT_FALSE(canal.isEmpty()) << switched.body.toStdString();
    EXPECT_EQ(textOf(member(qr(canal, R"({"action":"state"})").json, "mode")), QStringLiteral("manual"));
    // In manual mode no code is issued at all; the dashboard says so beforehand through
    // pointage_qr_available.
    EXPECT_EQ(qr(canal, R"({"action":"issue"})").status, 409);
    EXPECT_EQ(boolOf(member(api("GET", QStringLiteral("/dashboard.php"), canal).json, "pointage_qr_available")), false);
}

} // namespace
} // namespace p4v::test
