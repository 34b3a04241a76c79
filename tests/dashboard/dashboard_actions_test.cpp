// The home page's actions against the fake server: ticket prints and their busy flags, the cash
// register, clocking in and out, alert routing, the chart period with its stale answers, and the
// start prompts.
#include "dashboard/dashboard_fixture.h"

#include <QAbstractButton>
#include <QLabel>

#include "dashboard/card_kit.h"
#include "support/print_test_support.h"
#include "timeclock/pointage_qr.h"

namespace p4v::test {
namespace {

namespace json = boost::json;

// Gives the "action" word of a recorded POST body. Parsing with an error code keeps a body that is
// not JSON from throwing; such a body, one that is not an object, or one without the key gives an
// empty string. The value itself must be a string, since as_string() accepts no other kind.
QString action(const RecordedRequest &request)
{
    boost::system::error_code error;
    const json::value body = json::parse(request.body.toStdString(), error);
    if (error || !body.is_object() || !body.as_object().contains("action"))
        return {};
    return QString::fromStdString(std::string(body.as_object().at("action").as_string()));
}

// One entry per request on the path, so a single list comparison checks both how many requests
// went out and in which order. A body without an action still counts, as an empty entry.
QStringList actionsTo(const FakeServer &server, const QString &path)
{
    QStringList list;
    for (const RecordedRequest &request : server.requestsTo(path))
        list << action(request);
    return list;
}

// Null when the page has no such button, which the tests also use to prove that one is absent.
// Look a button up again after the page has processed events: a rebuild may have replaced it.
DashboardButton *button(QWidget *root, const QString &name)
{
    return root->findChild<DashboardButton *>(name);
}

} // namespace

class DashboardActionsTest : public DashboardShellTest {
protected:
    // The register route: each action's answer, optionally held back.
    void answerCaisse(std::function<FakeResponse(const QString &action)> answer)
    {
        // The server's handler keeps its own copy of answer and passes it the request's action
        // word, so one route can reply differently to print_x and print_z.
        server.on("POST", "/dashboard_caisse.php", [answer](const RecordedRequest &request) { return answer(action(request)); });
    }
    // Start-up already reads the dashboard, so a test notes this count after makeShell() and
    // compares later counts with it.
    int dashboardFetches() const { return int(server.requestsTo(QStringLiteral("/dashboard.php")).size()); }
};

TEST_F(DashboardActionsTest, TicketXWithTheServersAgentEndsPrintedAndRefreshes)
{
    // The ticket object holds a mode and nothing else, neither printer address nor bytes, so the
    // outcome rests on the reply alone.
    answerCaisse([](const QString &) {
        return FakeResponse::json(R"({"ok":true,"message":"Ticket X","ticket_x":{"print_mode":"agent"}})");
    });
    auto shell = makeShell();
    P4VDashboardActions &actions = P4VDashboardActions::of(*shell);
    // One object per shell: the busy flags a test reads here are the ones the page's buttons set
    // and follow.
    EXPECT_EQ(&P4VDashboardActions::of(*shell), &actions);
    const int fetches = dashboardFetches();
    runTask(actions.printTicketX());
    EXPECT_EQ(noticeText(), "Ticket imprimé");
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::success);
    // A successful print reads the dashboard again exactly once; a failed one does not, as the
    // failure test below checks.
    EXPECT_EQ(dashboardFetches(), fetches + 1);
    EXPECT_FALSE(actions.ticketXBusy());
    const QList<RecordedRequest> sent = server.requestsTo(QStringLiteral("/dashboard_caisse.php"));
    ASSERT_EQ(sent.size(), 1);
    const json::object body = json::parse(sent.first().body.toStdString()).as_object();
    EXPECT_EQ(body.at("action"), json::value("print_x"));
    // Same value as "service_time" in the fixture's dashboard reply.
    EXPECT_EQ(body.at("dbt_service"), json::value("04:00:00"));
}

TEST_F(DashboardActionsTest, ASecondXWaitsOutTheFirstWhileZRunsAlongside)
{
    answerCaisse([](const QString &verb) {
        FakeResponse response = FakeResponse::json(
            verb == QLatin1String("print_x") ? R"({"ok":true,"ticket_x":{"print_mode":"agent"}})"
                                             : R"({"ok":true,"ticket_z":{"print_mode":"expedy"}})");
        // Holding the reply back for 300 ms leaves time to look at the busy state and to start Z
        // before X has its answer.
        response.delayHeadMs = 300;
        return response;
    });
    auto shell = makeShell();
    DashboardTab *tab = tabOf(*shell);
    ASSERT_NE(tab, nullptr);
    P4VDashboardActions &actions = P4VDashboardActions::of(*shell);

    click(button(tab, QStringLiteral("dashboardTicketX")));
    // Checked without waiting: the flag has to be up as soon as the click returns, or a quick
    // second tap could start another print.
    ASSERT_TRUE(actions.ticketXBusy());
    // Looked up after the click, so that the buttons examined are the ones showing the busy state.
    DashboardButton *x = button(tab, QStringLiteral("dashboardTicketX"));
    DashboardButton *z = button(tab, QStringLiteral("dashboardTicketZ"));
    DashboardButton *main = button(tab, QStringLiteral("dashboardCaisseAction"));
    ASSERT_TRUE(x && z && main);
    EXPECT_TRUE(x->isBusy());
    EXPECT_FALSE(x->isEnabled());
    EXPECT_TRUE(z->isEnabled());
    // An X print also blocks opening and closing the register, while Z stays available.
    EXPECT_FALSE(main->isEnabled());

    // The X action refuses a second start; Z starts meanwhile.
    runTask(actions.printTicketX());
    click(z);
    EXPECT_TRUE(actions.ticketZBusy());
    // A print under way holds an update's restart.
    EXPECT_FALSE(shell->mayRestartForUpdate());
    // Both flags must fall before the restart is allowed again, so waiting for one print would not
    // be enough.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions.ticketXBusy() && !actions.ticketZBusy(); }, 5000));
    EXPECT_TRUE(shell->mayRestartForUpdate());
    // X was started twice, by the button and by the direct call, yet print_x appears once: the
    // refused start sent nothing.
    EXPECT_EQ(actionsTo(server, QStringLiteral("/dashboard_caisse.php")), (QStringList{"print_x", "print_z"}));
    // The flags can fall before the page has caught up with them; processing events first lets the
    // buttons be found in their final state.
    QCoreApplication::processEvents();
    EXPECT_TRUE(button(tab, QStringLiteral("dashboardTicketX"))->isEnabled());
    EXPECT_TRUE(button(tab, QStringLiteral("dashboardCaisseAction"))->isEnabled());
}

TEST_F(DashboardActionsTest, PrintFailuresShowTheirMessage)
{
    // The handler captures this by reference, so assigning a new text changes the next answer
    // without registering the route again. The variable must stay alive while requests can still
    // arrive.
    QByteArray reply = R"({"ok":true})";
    answerCaisse([&reply](const QString &) { return FakeResponse::json(reply); });
    auto shell = makeShell();
    P4VDashboardActions &actions = P4VDashboardActions::of(*shell);
    const int fetches = dashboardFetches();
    // No ticket object: a plan of the mode (none) and no message.
    runTask(actions.printTicketX());
    EXPECT_EQ(noticeText(), "Configuration d'impression invalide.");
    // A failed print does not refresh the page, hence the unchanged count.
    EXPECT_EQ(dashboardFetches(), fetches);

    // The reply's message when it has one.
    reply = R"({"ok":true,"message":"Aucune imprimante ticket configurée."})";
    runTask(actions.printTicketZ());
    EXPECT_EQ(noticeText(), "Aucune imprimante ticket configurée.");

    reply = R"({"ok":false,"message":"Imprimante injoignable"})";
    // Registered anew because the first handler gives no error status. With 409 the message still
    // has to come from the body, not from the HTTP error.
    server.on("POST", "/dashboard_caisse.php",
              [&reply](const RecordedRequest &) { return FakeResponse::json(reply, 409); });
    runTask(actions.printTicketZ());
    EXPECT_EQ(noticeText(), "Imprimante injoignable");
    // The flag is released on the failure path too; left up, it would block Z and hold back an
    // update's restart.
    EXPECT_FALSE(actions.ticketZBusy());
}

TEST_F(DashboardActionsTest, TicketOnANetworkPrinter)
{
    RawPrintPolicyScope loopback;
    PrinterEmulator printer;
    // The emulator picks its port at run time, so the plan is built here with %1 replaced by that
    // port. Unlike the agent mode, the reply now carries the address and the data, and the app
    // does the sending.
    const QByteArray plan = QStringLiteral(R"({"ok":true,"ticket_z":{"print_mode":"ip","ip_printer":{"host":"127.0.0.1","port":%1},
                                             "escpos_base64":"VGlja2V0IFo="}})")
                                .arg(printer.port())
                                .toUtf8();
    answerCaisse([plan](const QString &) { return FakeResponse::json(plan); });
    auto shell = makeShell();
    runTask(P4VDashboardActions::of(*shell).printTicketZ());
    EXPECT_EQ(noticeText(), "Ticket imprimé");
    // The notice only says that sending ended; the emulator may record the job a little later, so
    // the test waits for it before reading the list.
    ASSERT_TRUE(printer.waitForJobs(1));
    // The printer gets the decoded content of escpos_base64, with nothing added before or after
    // it.
    EXPECT_EQ(printer.jobs.first(), QByteArray("Ticket Z"));
}

TEST_F(DashboardActionsTest, RegisterActionShowsTheServersMessageThenTheNewState)
{
    answerCaisse([](const QString &) { return FakeResponse::json(R"({"ok":true,"message":"Caisse ouverte"})"); });
    // Set before makeShell(), whose first read picks it up. With the register closed the card
    // offers opening only, so the X button must not exist.
    dashboardJson = R"({"ok":true,"caisse":{"is_open":0}})";
    auto shell = makeShell();
    DashboardTab *tab = tabOf(*shell);
    ASSERT_NE(tab, nullptr);
    DashboardButton *open = button(tab, QStringLiteral("dashboardCaisseAction"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "Ouvrir la caisse");
    EXPECT_EQ(open->foreground().rgba(), kDashboardGreen);
    EXPECT_EQ(button(tab, QStringLiteral("dashboardTicketX")), nullptr);

    // Changed before the click, because the refresh that follows the action reads this text. The
    // wait below depends on it: isOpen can go from 0 to 1 only through a new read of the
    // dashboard.
    dashboardJson = R"({"ok":true,"caisse":{"is_open":1}})";
    click(open);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->liveData().dashboard()->caisse.isOpen == 1; }, 5000));
    EXPECT_EQ(actionsTo(server, QStringLiteral("/dashboard_caisse.php")), QStringList{"open"});
    EXPECT_EQ(noticeText(), "Caisse ouverte");
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::success);
    // The live data changes first and the page follows on the event loop; only then is the button
    // looked up again rather than reused.
    QCoreApplication::processEvents();
    DashboardButton *close = button(tab, QStringLiteral("dashboardCaisseAction"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Clôturer la caisse");
    EXPECT_NE(button(tab, QStringLiteral("dashboardTicketX")), nullptr);

    // Open: the card's button closes; a refusal shows the server's message and frees the button.
    server.onJson("POST", "/dashboard_caisse.php", R"({"ok":false,"message":"Tickets en attente"})", 409);
    runTask(P4VDashboardActions::of(*shell).runCaisseActionFromCard());
    // The action follows the state last read: with isOpen 0 the card sent "open", with isOpen 1 it
    // sends "close".
    EXPECT_EQ(action(server.requestsTo(QStringLiteral("/dashboard_caisse.php")).last()), "close");
    EXPECT_EQ(noticeText(), "Tickets en attente");
    EXPECT_FALSE(P4VDashboardActions::of(*shell).caisseBusy());
}

TEST_F(DashboardActionsTest, ClockingSkipsIdZeroAndADoubleTap)
{
    server.on("POST", "/dashboard_pointage.php", [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(R"({"ok":true})");
        // Keeps the first toggle waiting for 200 ms, so the second one really starts while the
        // first is under way.
        response.delayHeadMs = 200;
        return response;
    });
    auto shell = makeShell();
    DashboardTab *tab = tabOf(*shell);
    ASSERT_NE(tab, nullptr);
    P4VDashboardActions &actions = P4VDashboardActions::of(*shell);

    // A default-built entry has no usable id. Sending it would ask the server to clock nobody, so
    // no request may leave.
    P4VDashboardPointageUser nobody;
    runTask(actions.togglePointage(nobody));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/dashboard_pointage.php")).isEmpty());

    P4VDashboardPointageUser lea = shell->liveData().dashboard()->pointageUsers.first();
    // The rest of the test relies on this entry: id 7 is running in the fixture's reply, so the
    // toggle must send "stop".
    ASSERT_EQ(lea.id, 7);
    // Launched rather than run with runTask(), which would wait for the end and never let two
    // toggles overlap.
    p4vDashboardLaunch([&actions, lea] { return actions.togglePointage(lea); });
    p4vDashboardLaunch([&actions, lea] { return actions.togglePointage(lea); });
    // Busy is kept per person, as a set of ids, so one person's toggle need not block the others.
    EXPECT_TRUE(actions.pointageBusyIds().contains(7));
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions.pointageBusyIds().isEmpty(); }, 5000));
    const QList<RecordedRequest> sent = server.requestsTo(QStringLiteral("/dashboard_pointage.php"));
    // Counted once the busy set is empty, when a second request would have had its chance to go
    // out. Two taps, one request.
    ASSERT_EQ(sent.size(), 1);
    const json::object body = json::parse(sent.first().body.toStdString()).as_object();
    EXPECT_EQ(body.at("action"), json::value("stop")); // she was clocked in
    EXPECT_EQ(body.at("user_id"), json::value(7));
}

TEST_F(DashboardActionsTest, ClockTogglesFollowTheBusySetOnThePage)
{
    // Without the time clock's surface the QR state is never known: no manual toggles.
    {
        // Nothing has been set up for /pointage_qr.php yet, so its read is refused. The inner
        // block destroys this shell before the second one is built.
        auto shell = makeShell();
        DashboardTab *tab = tabOf(*shell);
        ASSERT_NE(tab, nullptr);
        // The clock content itself is there; only its toggles are missing, and toggleFor() then
        // answers null.
        ASSERT_NE(tab->pointageContent(), nullptr);
        EXPECT_FALSE(tab->pointageContent()->manualAllowed());
        EXPECT_EQ(tab->pointageContent()->toggleFor(7), nullptr);
        // Its refused read must land before the count below starts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(QStringLiteral("/pointage_qr.php")).isEmpty(); }, 3000));
    }
    // A time clock without QR codes: manual toggles, busy while their action runs.
    server.clearRequests();
    server.onJson("POST", "/pointage_qr.php", R"({"ok":true,"mode":"manual","can_scan":false})");
    server.on("POST", "/dashboard_pointage.php", [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(R"({"ok":true})");
        response.delayHeadMs = 200;
        return response;
    });
    auto shell = makeShell();
    DashboardTab *tab = tabOf(*shell);
    ASSERT_NE(tab, nullptr);
    // The QR state comes from a request of its own, which may finish after makeShell() has
    // returned, so the toggles can appear later than the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->pointageContent() && tab->pointageContent()->manualAllowed(); }, 3000));
    // The fixture has id 8 not running and id 7 running: one toggle offers to start, in green, the
    // other to stop, in red.
    DashboardButton *toggle = tab->pointageContent()->toggleFor(8);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->foreground().rgba(), kDashboardGreen); // not clocked in: play
    EXPECT_EQ(tab->pointageContent()->toggleFor(7)->foreground().rgba(), kDashboardRed);
    click(toggle);
    // The busy look reaches the page through the event loop, and the toggle may be a new widget
    // afterwards, hence the second lookup.
    QCoreApplication::processEvents();
    toggle = tab->pointageContent()->toggleFor(8);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isBusy());
    click(toggle); // ignored while busy
    ASSERT_TRUE(QTest::qWaitFor([&] { return P4VDashboardActions::of(*shell).pointageBusyIds().isEmpty(); }, 5000));
    // Two clicks, one "start": the click on the busy toggle sent nothing.
    EXPECT_EQ(actionsTo(server, QStringLiteral("/dashboard_pointage.php")), QStringList{"start"});
    // The surface lives as long as the page, whatever the refreshes: its state was read once.
    EXPECT_EQ(tab->findChildren<PointageQrSurface *>().size(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/pointage_qr.php")).size(), 1);
}

TEST_F(DashboardActionsTest, AnOlderChartAnswerIsDropped)
{
    auto shell = makeShell();
    // The value to compare with later: 1234.569 from the first reply, which cannot be mistaken for
    // the 1 or the 30 of the answers below.
    const double firstTotal = shell->liveData().dashboard()->chart.totalValue;
    QList<std::shared_ptr<Responder>> answers;
    // Takes over the route only after start-up has had its normal answer. From here each read
    // waits in the list until the test responds, so the test decides the order of the answers.
    server.onDeferred("GET", "/dashboard.php",
                      [&answers](const RecordedRequest &, std::shared_ptr<Responder> responder) { answers << responder; });
    P4VDashboardActions &actions = P4VDashboardActions::of(*shell);

    // The period already shown: nothing asked.
    runTask(actions.selectChartPeriod(QStringLiteral("month")));
    EXPECT_TRUE(answers.isEmpty());

    p4vDashboardLaunch([&shell] { return shell->refreshDashboard(true); });
    // Waiting for each request before starting the next fixes the indexes: answers[0] belongs to
    // the refresh for "month", answers[1] to the change to "last30".
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 1; }, 3000));
    p4vDashboardLaunch([&actions] { return actions.selectChartPeriod(QStringLiteral("last30")); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 3000));
    const QList<RecordedRequest> asked = server.requestsTo(QStringLiteral("/dashboard.php"));
    EXPECT_EQ(asked.last().query.queryItemValue(QStringLiteral("chart_period")), "last30");

    // The older request is answered while the newer one is still out. The reply is valid, so only
    // its age can cause it to be dropped.
    answers[0]->respond(FakeResponse::json(R"({"ok":true,"chart":{"period":"month","total_value":1}})"));
    // Nothing signals that an answer was dropped, so it gets 100 ms to show up before the total is
    // checked.
    QTest::qWait(100);
    EXPECT_EQ(shell->liveData().dashboard()->chart.totalValue, firstTotal);
    // The latest request's answer is applied: the total goes from 1234.569 to 30 and the period to
    // "last30".
    answers[1]->respond(FakeResponse::json(R"({"ok":true,"chart":{"period":"last30","total_value":30}})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->liveData().dashboard()->chart.period == "last30"; }, 3000));
    EXPECT_EQ(shell->liveData().dashboard()->chart.totalValue, 30);
    QCoreApplication::processEvents();
    DashboardTab *tab = tabOf(*shell);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->chartCard()->periodMenu()->button()->text(), "30 derniers jours");
}

TEST_F(DashboardActionsTest, DismissingAPromptReplacesOnlyThePrompts)
{
    // Puts an order just in front of the "start_prompts" key, whose value follows unchanged. The
    // order is something the dismissal's reply does not mention, so it would vanish if that reply
    // replaced the whole result.
    dashboardJson = QByteArray(kFullDashboard)
                        .replace("\"start_prompts\"", R"("marketplace_orders":[{"id":51,"type":"uber","type_label":"Uber Eats"}],"start_prompts")");
    // lock is false here too, though only the settings line gets closed: this shows that the
    // prompts are taken from the reply, not cleared one by one on the client.
    server.onJson("POST", "/start_prompts.php",
                  R"({"ok":true,"start_prompts":{"connect":true,"inventory":true,"lock":false,"settings":false}})");
    auto shell = makeShell();
    DashboardTab *tab = tabOf(*shell);
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(shell->liveData().dashboard()->marketplaceOrders.size(), 1);
    QWidget *line = tab->findChild<QWidget *>(QStringLiteral("dashboardSettingsPromptLine"));
    ASSERT_NE(line, nullptr);
    DashboardButton *close = line->findChild<DashboardButton *>();
    ASSERT_NE(close, nullptr);
    click(close);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->liveData().dashboard()->startPrompts.settings; }, 3000));
    const QList<RecordedRequest> sent = server.requestsTo(QStringLiteral("/start_prompts.php"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(json::parse(sent.first().body.toStdString()).as_object().at("key"), json::value("dashboard-settings"));
    const P4VDashboardResult &now = *shell->liveData().dashboard();
    // lock follows the reply and inventory stays on. The order and the unpaid count of 2 can come
    // only from the result loaded earlier.
    EXPECT_FALSE(now.startPrompts.lock);
    EXPECT_TRUE(now.startPrompts.inventory);
    EXPECT_EQ(now.marketplaceOrders.size(), 1);
    EXPECT_EQ(now.kpis.unpaidCount, 2);
    QCoreApplication::processEvents();
    // Counts hidden widgets as well, so the line must be gone and not just out of sight.
    EXPECT_EQ(tab->findChildren<QWidget *>(QStringLiteral("dashboardSettingsPromptLine")).size(), 0);
    // Inventory and lock each had a setup banner; with lock now false, one remains.
    EXPECT_EQ(tab->setupBanners()->banners().size(), 1);

    // A failed dismissal leaves the result as it was, without a notice.
    p4vDismissNotice();
    // The notice was cleared just before, so a null notice at the end proves that this failure
    // raised none.
    server.onJson("POST", "/start_prompts.php", R"({"ok":false,"message":"Erreur"})", 500);
    runTask(P4VDashboardActions::of(*shell).dismissStartPrompt(QStringLiteral("dashboard")));
    EXPECT_TRUE(shell->liveData().dashboard()->startPrompts.connect);
    EXPECT_EQ(p4vCurrentNotice(), nullptr);
}

TEST_F(DashboardActionsTest, AlertTapsOpenTheirDialogs)
{
    QStringList opened;
    // Installed before the shell is built. The hooks keep a reference to opened, so the list has
    // to outlive the taps; each hook only notes its name and returns a finished task.
    HomeShell::updateFrameHooks([&opened](P4VShellFrameHooks &hooks) {
        hooks.openDashboardTemperatureModal = [&opened](HomeShell &, QString slot) -> QCoro::Task<> {
            opened << QStringLiteral("temperature:") + slot;
            co_return;
        };
        hooks.openDashboardCleaningModal = [&opened](HomeShell &) -> QCoro::Task<> {
            opened << QStringLiteral("cleaning");
            co_return;
        };
        hooks.openHaccpIncidents = [&opened](HomeShell &) -> QCoro::Task<> {
            opened << QStringLiteral("incidents");
            co_return;
        };
    });
    auto shell = makeShell();
    P4VDashboardActions &actions = P4VDashboardActions::of(*shell);
    P4VDashboardAlert alert;
    alert.slotKey = QStringLiteral("soir");
    // The first word shows that blanks around it and its case do not matter. The last three open
    // none of the hooked dialogs, so five taps leave two entries.
    for (const char *word : {" Temperature_Due ", "haccp_incidents", "oil_change", "autre", ""}) {
        alert.action = QString::fromLatin1(word);
        runTask(actions.handleAlertTap(alert));
    }
    EXPECT_EQ(opened, (QStringList{"temperature:soir", "incidents"}));

    // The combined line: its two words open their own dialogs, the rest of the line nothing.
    opened.clear();
    DashboardTab *tab = tabOf(*shell);
    ASSERT_NE(tab, nullptr);
    // The fixture's first alert speaks of both temperature and cleaning, and its label is
    // recognised by the links put into its text.
    QLabel *combined = nullptr;
    for (QLabel *label : tab->findChildren<QLabel *>(QStringLiteral("dashboardAlertText"))) {
        if (label->text().contains(QStringLiteral("href")))
            combined = label;
    }
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->parentWidget()->objectName(), "dashboardAlertLine"); // not tappable as a whole
    // Emits what QLabel sends when a link is clicked, which spares the test from finding the
    // word's place on screen. No task comes back from a signal, hence the wait for both entries.
    Q_EMIT combined->linkActivated(QStringLiteral("temperature_due"));
    Q_EMIT combined->linkActivated(QStringLiteral("cleaning_due"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 2000));
    // The slot is "midi" from the fixture's alert, not the "soir" of the taps above.
    EXPECT_EQ(opened, (QStringList{"temperature:midi", "cleaning"}));
}

} // namespace p4v::test
