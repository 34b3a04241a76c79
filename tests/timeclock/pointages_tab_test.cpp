// The time-clock page against the fake server: start-up reads, manual clock actions, the
// selected employee's history, argument changes from the shell, failures and the export.
#include <map>

#include <QTest>

#include "core/theme.h"
#include "timeclock/pointage_qr.h"
#include "timeclock/pointages_tab.h"
#include "timeclock_test_support.h"

namespace p4v::test {
namespace {

const QString kPage = QStringLiteral("/pointage_page.php");

// noWorkToday is the opposite of running here, so an employee built without the third argument
// starts as stopped with no work that day.
P4VDashboardPointageUser employee(std::int64_t id, const QString &name, bool running = false)
{
    P4VDashboardPointageUser user;
    user.id = id;
    user.name = name;
    user.running = running;
    user.noWorkToday = !running;
    return user;
}

// A time-clock server: a state per employee, history rows per employee, manual actions that flip
// the state. Answers can be held to test what arrives late.
struct ClockServer {
    // Keyed by the user_key a request sends, as text. Each value is a whole JSON object that
    // answer() splices in as it stands, so an employee needs an entry before the page asks for
    // them; without one, nothing would follow the "state": part of the answer.
    std::map<QString, QByteArray> states;
    // Unlike the states, each value is a run of JSON members without outer braces: "history" and,
    // if the test wants it, "total_seconds".
    std::map<QString, QByteArray> histories;
    QSet<QString> held;
    // Held requests in order of arrival, each under "action:user_key", for instance
    // "manual_start:3".
    QList<std::pair<QString, std::shared_ptr<Responder>>> waiting;
    int failStates = 0; // that many state reads answer 500

    // start only counts for a running employee. A stopped one has worked today and ended at 17:00,
    // whatever start says.
    static QByteArray stateJson(bool running, const char *start = "08:00")
    {
        return running ? QByteArray(R"({"running":true,"no_work_today":false,"start_hm":")") + start + "\"}"
                       : QByteArray(R"({"running":false,"worked_today":true,"last_end_hm":"17:00"})");
    }

    FakeResponse answer(const RecordedRequest &request)
    {
        const QString action = formValue(request, "action");
        const QString key = formValue(request, "user_key");
        if (action == QLatin1String("state")) {
            // Each failing read uses up one, so with failStates at 1 the first state read to
            // arrive fails and the next one succeeds. This failure pairs "ok":false with status
            // 500, whereas a refused action elsewhere in these tests carries "success":false.
            if (failStates > 0) {
                --failStates;
                return FakeResponse::json(R"({"ok":false,"message":"Base indisponible"})", 500);
            }
            return FakeResponse::json("{\"success\":true,\"state\":" + states[key] + "}");
        }
        if (action == QLatin1String("history")) {
            // An employee without rows gets an empty history and an explicit zero total. Rows set
            // by a test go in unchanged, so leaving out total_seconds there leaves it out of the
            // answer too.
            const QByteArray rows = histories.count(key) ? histories[key] : QByteArray(R"("history":[],"total_seconds":0)");
            return FakeResponse::json("{\"success\":true," + rows + ",\"state\":" + states[key] + "}");
        }
        if (action == QLatin1String("manual_start") || action == QLatin1String("manual_stop")) {
            const bool start = action == QLatin1String("manual_start");
            // The new state is stored before the answer is built, so later state and history reads
            // see it as well. The 09:15 shows after a start only; a stop falls back to the fixed
            // 17:00 answer.
            states[key] = stateJson(start, "09:15");
            return FakeResponse::json("{\"success\":true,\"state\":" + states[key]
                                      + ",\"message\":\"Pointage enregistré.\"}");
        }
        return FakeResponse::json(R"({"success":false,"message":"?"})");
    }

    void serve(FakeServer &server)
    {
        server.onDeferred("POST", kPage, [this](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
            const QString action = formValue(request, "action");
            // The check is made as each request arrives and goes by action alone. Adding an action
            // to held leaves answers already sent untouched, and from then on holds that action
            // for every employee.
            if (held.contains(action)) {
                waiting.append({action + u':' + formValue(request, "user_key"), responder});
                return;
            }
            responder->respond(answer(request));
        });
    }

    // Answers the held request of that action and employee with what the server holds now.
    bool release(const QString &actionAndKey, const RecordedRequest &request)
    {
        // The oldest match goes first and leaves the list before it is answered, so two held
        // requests under the same key need two releases. As answer() runs only now, a held
        // manual_start changes the employee's state on release, not on arrival.
        for (qsizetype i = 0; i < waiting.size(); ++i) {
            if (waiting[i].first == actionAndKey) {
                auto responder = waiting.takeAt(i).second;
                responder->respond(answer(request));
                return true;
            }
        }
        return false;
    }
};

class PointagesTabTest : public TimeClockTest {
protected:
    void SetUp() override
    {
        // The base class creates the client first, since makePage() hands it to the page. Employee
        // 3 starts stopped and employee 5 running, and the handlers are in place before a test
        // builds its page, because the page sends its first reads on its own.
        TimeClockTest::SetUp();
        // The theme controller is shared by the whole process, so a test that stopped halfway in
        // dark mode would otherwise pass it on to the next one.
        p4vThemeController().setBrightness(P4VBrightness::light);
        clock.states[QStringLiteral("3")] = ClockServer::stateJson(false);
        clock.states[QStringLiteral("5")] = ClockServer::stateJson(true);
        clock.serve(server);
        server.onJson("POST", "/pointage_qr.php", R"({"mode":"manual"})");
    }

    // The default period starts at 04:00 on 1 May and ends at midnight on 7 May; the page is
    // expected to send only the day part of each. The callback stands for the shell's dashboard
    // refresh and merely counts its calls.
    std::unique_ptr<PointagesTab> makePage(QList<P4VDashboardPointageUser> users,
                                           QString startSql = QStringLiteral("2024-05-01 04:00:00"),
                                           QString endSql = QStringLiteral("2024-05-07 00:00:00"))
    {
        PointagesTabArguments arguments;
        arguments.users = std::move(users);
        arguments.serviceTime = QStringLiteral("05:00:00");
        arguments.startSql = std::move(startSql);
        arguments.endSql = std::move(endSql);
        auto page = std::make_unique<PointagesTab>(
            client, arguments,
            [this]() -> QCoro::Task<> {
                ++dashboardRefreshes;
                co_return;
            },
            &launcher);
        // The width leaves room for the wide layout. The page has to be shown because
        // buttonNamed() and labelText() skip widgets that are not visible.
        page->resize(1200, 800);
        page->show();
        return page;
    }

    QList<RecordedRequest> pageRequests(const char *action)
    {
        return actionRequests(server, kPage, QString::fromLatin1(action));
    }

    ClockServer clock;
    FakeUrlLauncher launcher;
    int dashboardRefreshes = 0;
};

// Four entries but two expected rows: the page should leave out id 0 and the second entry with id
// 3, keeping the name Inès Garnier. Lucas is at index 2 of this list, which the tests below rely
// on.
const QList<P4VDashboardPointageUser> kTeam{employee(3, QStringLiteral("Inès Garnier")), employee(0, QStringLiteral("Personne")),
                                            employee(5, QStringLiteral("Lucas Bernard"), true),
                                            employee(3, QStringLiteral("Doublon"))};

TEST_F(PointagesTabTest, AnEmptyTeamSendsNothingAndSaysSo)
{
    auto page = makePage({});
    // A request that should not happen gives nothing to wait for, so the test leaves a fixed time
    // in which a stray one could arrive.
    QTest::qWait(100);
    EXPECT_TRUE(server.requestsTo(kPage).isEmpty());
    EXPECT_FALSE(page->loading());
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QStringLiteral("Aucun utilisateur avec pointage actif")), nullptr);
    EXPECT_EQ(labelText(page.get(), "pointageHistoryMessage"), QStringLiteral("Aucun utilisateur avec pointage actif."));
    QAbstractButton *download = buttonNamed(page.get(), QString::fromUtf16(u"Télécharger"));
    ASSERT_NE(download, nullptr);
    EXPECT_FALSE(download->isEnabled());
}

TEST_F(PointagesTabTest, StartUpReadsEveryStateThenTheFirstEmployeesHistorySilently)
{
    // No total_seconds on purpose, which makes the page add up the rows: 14400 + 3600 = 18000
    // seconds, shown as 05h00. The second row is still running and has no end, yet its duration
    // counts.
    clock.histories[QStringLiteral("3")] = R"("history":[{"date":"02/05/2024","start_hm":"08:00","end_hm":"12:00",
        "duration_hms":"04:00:00","duration_seconds":14400},{"date":"03/05/2024","start_hm":"13:00","running":true,
        "duration_hms":"01:00:00","duration_seconds":3600}])";
    auto page = makePage(kTeam);
    // Both conditions are needed: the history has to be on screen and the refresh finished before
    // the exact request counts below mean anything.
    ASSERT_TRUE(waitFor([&] { return page->historyShown() && !page->refreshing(); }));
    // One state read per shown employee, then the history of the first one.
    const QList<RecordedRequest> states = pageRequests("state");
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(formValue(states[0], "user_key"), QStringLiteral("3"));
    EXPECT_EQ(formValue(states[1], "user_key"), QStringLiteral("5"));
    EXPECT_EQ(formValue(states[0], "dbt_service"), QStringLiteral("05:00:00"));
    const QList<RecordedRequest> history = pageRequests("history");
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(formValue(history[0], "start"), QStringLiteral("2024-05-01"));
    EXPECT_EQ(formValue(history[0], "end"), QStringLiteral("2024-05-07"));

    EXPECT_EQ(page->selectedUserId(), 3);
    EXPECT_EQ(labelText(page.get(), "pointageHistoryTitle"), QStringLiteral("Inès Garnier"));
    ASSERT_EQ(page->history().size(), 2);
    EXPECT_EQ(page->totalSeconds(), 18000); // no total_seconds: the rows add up
    EXPECT_EQ(labelText(page.get(), "pointageTotal"), QStringLiteral("05h00"));
    EXPECT_EQ(page->findChildren<QWidget *>(QStringLiteral("pointageUserRow")).size(), 2);
    EXPECT_TRUE(page->stateOf(kTeam[2]).running);
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QStringLiteral("a terminé à 17:00")), nullptr);
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QString::fromUtf16(u"a commencé à 08:00")), nullptr);

    saveScreenshot(page.get(), QStringLiteral("timeclock-page-light"));
    p4vThemeController().setBrightness(P4VBrightness::dark);
    saveScreenshot(page.get(), QStringLiteral("timeclock-page-dark"));
    // At 600 pixels the two parts no longer fit next to each other; the short wait lets the resize
    // take effect before the layout is checked.
    page->resize(600, 900);
    QTest::qWait(20);
    EXPECT_FALSE(page->sideBySide());
    saveScreenshot(page.get(), QStringLiteral("timeclock-page-narrow-dark"));
    p4vThemeController().setBrightness(P4VBrightness::light);
}

TEST_F(PointagesTabTest, PressingTheToggleTwiceSendsOneClockIn)
{
    auto page = makePage(kTeam);
    ASSERT_TRUE(waitFor([&] { return !page->loading() && !page->refreshing(); }));
    // Held only after start-up, so the first reads went through normally. The clock-in now stays
    // pending for as long as the test needs the employee to be busy.
    clock.held.insert(QStringLiteral("manual_start"));
    QAbstractButton *toggle = buttonNamed(page.get(), QStringLiteral("Pointer Inès Garnier"));
    ASSERT_NE(toggle, nullptr);
    click(toggle);
    ASSERT_TRUE(server.waitForRequests(kPage, 4)); // 2 states, 1 history, the clock-in
    // The row now shows a busy toggle that takes no press; the page ignores the employee too.
    QAbstractButton *busy = buttonNamed(page.get(), QStringLiteral("Pointer Inès Garnier"));
    ASSERT_NE(busy, nullptr);
    click(busy);
    page->togglePointage(kTeam[0]);
    // Time for a second clock-in to reach the server, if either the press or the direct call had
    // sent one.
    QTest::qWait(50);
    ASSERT_EQ(pageRequests("manual_start").size(), 1);
    EXPECT_TRUE(page->busyUserIds().contains(3));
    EXPECT_EQ(formValue(pageRequests("manual_start")[0], "user_key"), QStringLiteral("3"));

    // The server's state for employee 3 changes only here, to running since 09:15, and the page
    // must take that from the answer itself, as no further state read is sent.
    ASSERT_TRUE(clock.release(QStringLiteral("manual_start:3"), pageRequests("manual_start")[0]));
    ASSERT_TRUE(waitFor([&] { return page->busyUserIds().isEmpty(); }));
    EXPECT_TRUE(page->states().value(3).running);
    EXPECT_NE(buttonNamed(page.get(), QString::fromUtf16(u"Dépointer Inès Garnier")), nullptr);
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QString::fromUtf16(u"a commencé à 09:15")), nullptr);
    // The selected employee's history is read again, the shell's dashboard is asked for, the message shows.
    EXPECT_TRUE(waitFor([&] { return pageRequests("history").size() == 2; }));
    EXPECT_EQ(dashboardRefreshes, 1);
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Pointage enregistré."));
    EXPECT_EQ(pageRequests("state").size(), 2) << "a toggle refreshes no other employee";
}

TEST_F(PointagesTabTest, AFailedToggleShowsItsMessageAndFreesTheButton)
{
    auto page = makePage(kTeam);
    ASSERT_TRUE(waitFor([&] { return !page->loading() && !page->refreshing(); }));
    // From here on every POST to the page is refused, in place of the clock server's answers.
    // Start-up had to finish first, or its reads would have failed too.
    server.on("POST", kPage, [](const RecordedRequest &) {
        return FakeResponse::json(R"({"success":false,"message":"Lucas est déjà en service."})");
    });
    // Lucas is running, so his toggle is the one that clocks out. After the refusal he must still
    // count as running, the state known from start-up.
    click(buttonNamed(page.get(), QString::fromUtf16(u"Dépointer Lucas Bernard")));
    ASSERT_TRUE(waitFor([&] { return noticeText() == QString::fromUtf16(u"Lucas est déjà en service."); }));
    EXPECT_TRUE(page->busyUserIds().isEmpty());
    EXPECT_TRUE(page->states().value(5).running);
    EXPECT_EQ(dashboardRefreshes, 0);
}

TEST_F(PointagesTabTest, AnAnswerForThePreviouslySelectedEmployeeIsDropped)
{
    // One row for employee 3 and two for employee 5, so the number of rows alone tells whose
    // answer is displayed. The second total is 7 × 3600 + 15 × 60 = 26100 seconds, hence 07h15.
    clock.histories[QStringLiteral("3")] = R"("history":[{"date":"A"}],"total_seconds":60)";
    clock.histories[QStringLiteral("5")] = R"("history":[{"date":"B1"},{"date":"B2"}],"total_seconds":26100)";
    auto page = makePage(kTeam);
    ASSERT_TRUE(waitFor([&] { return page->historyShown() && !page->refreshing(); }));
    clock.held.insert(QStringLiteral("history"));
    // Inès is already selected from start-up, and choosing her again still sends a new history
    // read. That read becomes the outdated one.
    click(buttonNamed(page.get(), QStringLiteral("Afficher les horaires de Inès Garnier")));
    ASSERT_TRUE(waitFor([&] { return clock.waiting.size() == 1; }));
    EXPECT_TRUE(page->historyLoading());
    click(buttonNamed(page.get(), QStringLiteral("Afficher les horaires de Lucas Bernard")));
    ASSERT_TRUE(waitFor([&] { return clock.waiting.size() == 2; }));
    const QList<RecordedRequest> reads = pageRequests("history");
    // The answers come back in reverse order: the newest read first, then the older one. The list
    // holds the start-up read, the one for 3 and the one for 5, so size - 2 is the outdated read
    // for 3.
    ASSERT_TRUE(clock.release(QStringLiteral("history:5"), reads.last()));
    ASSERT_TRUE(waitFor([&] { return !page->historyLoading(); }));
    ASSERT_TRUE(clock.release(QStringLiteral("history:3"), reads[reads.size() - 2]));
    // The late answer has to be handled before the checks; had the page applied it, a single row
    // dated "A" would have replaced the two rows of employee 5.
    QTest::qWait(50);
    EXPECT_EQ(page->selectedUserId(), 5);
    ASSERT_EQ(page->history().size(), 2);
    EXPECT_EQ(page->history()[0].date, QStringLiteral("B1"));
    EXPECT_EQ(labelText(page.get(), "pointageTotal"), QStringLiteral("07h15"));
}

TEST_F(PointagesTabTest, OnlyANewTeamPeriodOrServiceTimeRefreshesEverything)
{
    auto page = makePage(kTeam);
    ASSERT_TRUE(waitFor([&] { return page->historyShown() && !page->refreshing(); }));
    const int before = int(server.requestsTo(kPage).size());

    // The dashboard says Inès started: running flags and hours are not the page's business.
    PointagesTabArguments flags = page->arguments();
    // arguments() gave a copy, so the page sees nothing of these edits until setArguments(), which
    // compares them with what it has.
    flags.users[0].running = true;
    flags.users[0].startHm = QStringLiteral("10:00");
    page->setArguments(flags);
    // Long enough for an unwanted refresh to show up in the request count.
    QTest::qWait(80);
    EXPECT_EQ(server.requestsTo(kPage).size(), before);

    PointagesTabArguments renamed = page->arguments();
    // Index 2 is still Lucas, as the page keeps the list it was given, including the entries it
    // does not show.
    renamed.users[2].name = QStringLiteral("Lucas B.");
    page->setArguments(renamed);
    ASSERT_TRUE(waitFor([&] { return int(server.requestsTo(kPage).size()) >= before + 4; }));
    // The exact count of state reads below holds only once both the refresh and the history read
    // have ended: two from start-up and two from this change.
    ASSERT_TRUE(waitFor([&] { return !page->refreshing() && !page->historyLoading(); }));
    EXPECT_EQ(pageRequests("state").size(), 4);
    EXPECT_GE(pageRequests("history").size(), 2);
    EXPECT_EQ(page->selectedUserId(), 3) << "the selection stays while its employee is listed";

    // The selected employee leaves the team: the first one left is selected and shown at once.
    PointagesTabArguments without = page->arguments();
    without.users.removeAt(0);
    // The first removal moved everything up by one, so index 2 is now the duplicate with id 3.
    // Left in, it would keep employee 3 in the team, and the selection with it.
    without.users.removeAt(2);
    page->setArguments(without);
    // Checked without waiting: the selection has to move inside setArguments(), before any answer
    // arrives.
    EXPECT_EQ(page->selectedUserId(), 5);
    EXPECT_EQ(page->selectedUserName(), QStringLiteral("Lucas B."));
    EXPECT_FALSE(page->states().contains(3));
    ASSERT_TRUE(waitFor([&] { return page->historyShown() && !page->historyLoading() && !page->refreshing(); }));
    EXPECT_EQ(formValue(pageRequests("history").last(), "user_key"), QStringLiteral("5"));

    // Another period reads everything again.
    const int states = int(pageRequests("state").size());
    PointagesTabArguments period = page->arguments();
    period.startSql = QStringLiteral(" 2024-04-01 05:00:00 ");
    page->setArguments(period);
    // One more state read is enough, since Lucas is the only employee left to show.
    EXPECT_TRUE(waitFor([&] { return int(pageRequests("state").size()) == states + 1; }));
}

TEST_F(PointagesTabTest, AFailedRefreshKeepsTheStatesAndTheNextOneClearsTheMessage)
{
    auto page = makePage(kTeam);
    ASSERT_TRUE(waitFor([&] { return !page->loading() && !page->refreshing(); }));
    // Only one of the two reads fails, which is enough to set the error. Neither employee may lose
    // the state known so far.
    clock.failStates = 1;
    // runTask() returns when the refresh has finished, so the checks that follow need no wait.
    runTask(page->refreshAll(false));
    EXPECT_EQ(page->error(), QStringLiteral("Base indisponible"));
    EXPECT_TRUE(page->states().value(5).running);
    EXPECT_FALSE(page->states().value(3).running);
    EXPECT_NE(findWidgetByText<QLabel>(page.get(), QStringLiteral("Base indisponible")), nullptr);
    saveScreenshot(page.get(), QStringLiteral("timeclock-page-error-light"));

    // The server's state changes between the two refreshes, so the second one has to prove that it
    // brings new data as well as removing the message.
    clock.states[QStringLiteral("3")] = ClockServer::stateJson(true, "11:00");
    runTask(page->refreshAll(false));
    EXPECT_TRUE(page->error().isEmpty());
    EXPECT_TRUE(page->states().value(3).running);
}

TEST_F(PointagesTabTest, AnUnreadablePeriodSendsNoDaysAndTheExportCarriesNone)
{
    // Only the start is unreadable, as it lacks the time of day; the end is well formed. Both days
    // must be missing from the request all the same, because half a period is not sent.
    auto page = makePage(kTeam, QStringLiteral("2024-05-01"), QStringLiteral("2024-05-07 00:00:00"));
    ASSERT_TRUE(waitFor([&] { return page->historyShown() && !page->refreshing(); }));
    const RecordedRequest history = pageRequests("history").first();
    EXPECT_FALSE(formOf(history).hasQueryItem(QStringLiteral("start")));
    EXPECT_FALSE(formOf(history).hasQueryItem(QStringLiteral("end")));

    click(buttonNamed(page.get(), QString::fromUtf16(u"Télécharger")));
    // The export is a link handed to the URL launcher rather than a request to the fake server, so
    // it is checked on what the launcher was given. It carries the token in its query, here the
    // "tok" restored by the base fixture.
    ASSERT_TRUE(waitFor([&] { return !launcher.opened.isEmpty() && !page->downloading(); }));
    const QUrlQuery query(launcher.opened.first());
    EXPECT_EQ(launcher.opened.first().path(), QStringLiteral("/pointage_page.php"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("action")), QStringLiteral("export"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("user_key")), QStringLiteral("3"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("dbt_service"), QUrl::FullyDecoded), QStringLiteral("05:00:00"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("token")), QStringLiteral("tok"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("start")));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("end")));
}

TEST_F(PointagesTabTest, ExportFailuresShowTheirNotice)
{
    auto page = makePage(kTeam);
    ASSERT_TRUE(waitFor([&] { return page->historyShown() && !page->refreshing(); }));
    // The launcher still records a link it refuses, which is why the query can be read from opened
    // below. With a readable period the export carries both days, unlike in the previous test.
    launcher.accepts = [](const QUrl &) { return false; };
    page->downloadHistory();
    ASSERT_TRUE(waitFor([&] { return !page->downloading(); }));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Impossible de télécharger les horaires."));
    const QUrlQuery query(launcher.opened.first());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("start")), QStringLiteral("2024-05-01"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("end")), QStringLiteral("2024-05-07"));

    // Signed out meanwhile: the client's own sentence.
    client->restoreToken(QString());
    page->downloadHistory();
    // Waits for the text itself, since the notice of the first failure may still be showing when
    // the second download starts.
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Session API absente."); }));
    EXPECT_FALSE(page->downloading());
}

TEST_F(PointagesTabTest, AnswersArrivingAfterThePageWentAreDropped)
{
    // Held before the page exists, so its very first reads stay unanswered.
    clock.held.insert(QStringLiteral("state"));
    auto page = makePage(kTeam);
    ASSERT_TRUE(waitFor([&] { return clock.waiting.size() == 2; }));
    const QList<RecordedRequest> reads = pageRequests("state");
    // Destroys the page while both reads are pending. The responders live on in the clock server,
    // so the answers can still be sent afterwards.
    page.reset();
    EXPECT_TRUE(clock.release(QStringLiteral("state:3"), reads[0]));
    EXPECT_TRUE(clock.release(QStringLiteral("state:5"), reads[1]));
    QTest::qWait(50);
    // The first history read follows the states at start-up, so none may appear: the start-up
    // sequence must not go on for a page that no longer exists.
    EXPECT_TRUE(pageRequests("history").isEmpty());
}

} // namespace
} // namespace p4v::test
