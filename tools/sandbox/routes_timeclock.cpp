// Time-clock routes of the mobile API: the page's states, history, manual clock in and out and the
// export ("pointage_page.php"), and the QR time clock ("pointage_qr.php") with rotating codes,
// scans by authorised devices and device authorisation. The clock periods live in memory,
// seeded from timeclock.json at every load.
#include <map>
#include <set>

#include <QObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Work is kept per establishment and employee as periods in order of time, the last of which is
// open while the person works. The page's form, the dashboard's JSON call and the QR scan all
// change them through toggle, while stateJson and historyOf read them, choosing periods by their
// start. For a QR clocking, a session is issued a short-lived code, an authorised reader scans it,
// and the issuer's next request collects the receipt. Everything lives in one TimeClockStore,
// which the exported functions find by its object name and which each fixture load refills.
const QString kStoreName = QStringLiteral("sandboxTimeClock");

// Only the last period of a list may be open: toggle closes it before it ever adds another, and
// fixture periods come with an end.
struct ClockPeriod {
    QDateTime start;
    QDateTime end; // invalid while the employee works
};

// A code is issued unused, marked used by one scan and erased when its owner asks again. Codes
// nobody collects are swept by a later "issue", once they are more than 600 seconds past expiry,
// so a receipt stays available well beyond the code's own lifetime.
struct IssuedCode {
    int entreprise = 0;
    int userId = 0;
    QDateTime expiresAt;
    bool used = false;
    QString usedAction; // "start" or "stop"
    QString usedTime;   // "HH:MM"
};

struct ClockSetup {
    QString mode = QStringLiteral("manual"); // "qr": codes and readers
    std::set<QString> devices;              // authorised reader devices
};

// What the fixtures give, installed at each load.
struct ClockFixtures {
    // In force until the first load; the fixtures accept no value below 1000.
    int ttlMs = 30000;
    std::map<int, ClockSetup> setups;
    // Keyed by establishment, then user, so someone working at two establishments has a separate
    // clock in each.
    std::map<std::pair<int, int>, std::vector<ClockPeriod>> periods;
};

class TimeClockStore : public QObject {
public:
    explicit TimeClockStore(QObject *parent) : QObject(parent) { setObjectName(kStoreName); }

    // Open codes are dropped with the old data, because they name users and periods that the load
    // has just replaced.
    void install(ClockFixtures fixtures)
    {
        m_fixtures = std::move(fixtures);
        m_codes.clear();
    }
    int ttlMs() const { return m_fixtures.ttlMs; }
    // An establishment seen for the first time gets the default setup, manual and without readers,
    // so reading also creates the entry.
    ClockSetup &setup(int entreprise) { return m_fixtures.setups[entreprise]; }
    // Creates an empty list for a new pair. Map entries do not move when others are added, so the
    // reference holds until the next install.
    std::vector<ClockPeriod> &periods(int entreprise, int userId) { return m_fixtures.periods[{entreprise, userId}]; }
    std::map<QString, IssuedCode> &codes() { return m_codes; }

private:
    ClockFixtures m_fixtures;
    std::map<QString, IssuedCode> m_codes;
};

TimeClockStore *storeOf(SandboxServer &server)
{
    // The class has no Q_OBJECT macro, so the search is for a plain QObject and the cast relies on
    // the name alone: no other direct child may bear it. The result is null before
    // registerTimeClockRoutes has run.
    return static_cast<TimeClockStore *>(server.findChild<QObject *>(kStoreName, Qt::FindDirectChildrenOnly));
}

QString hm(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("HH:mm"));
}

// 3725 seconds give "01:02:05". Hours do not wrap at a day: 360000 seconds give "100:00:00".
QString hms(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString displayName(const User &user)
{
    // Trimming removes the stray space when one of the two names is empty.
    return (user.firstName + QLatin1Char(' ') + user.lastName).trimmed();
}

bool isRunning(const std::vector<ClockPeriod> &periods)
{
    // Looking at the last period is enough only because the lists are kept in order of start.
    return !periods.empty() && !periods.back().end.isValid();
}

qint64 durationOf(const ClockPeriod &period, const QDateTime &now)
{
    // An open period counts up to now. One that starts after now, say 10:00 with the clock at
    // 09:50, counts 0 instead of -600 seconds.
    return std::max<qint64>(0, period.start.secsTo(period.end.isValid() ? period.end : now));
}

// The service time the client sends, when it reads as one; else the establishment's.
QString serviceTimeFor(SandboxServer &server, int entreprise, const QString &asked)
{
    // Hours may have one digit and seconds may be missing: "4:00" and "04:00:00" both pass.
    // Anything else, an empty text included, falls back to the establishment.
    static const QRegularExpression form(QStringLiteral("^\\d{1,2}:\\d{2}(:\\d{2})?$"));
    if (form.match(asked.trimmed()).hasMatch())
        return asked.trimmed();
    const Establishment *est = server.restaurant().establishment(entreprise);
    return est ? est->serviceTime : QStringLiteral("04:00:00");
}

// The employee's state today, in the answer's form.
json::object stateJson(const std::vector<ClockPeriod> &periods, const QDateTime &now, const QString &serviceTime)
{
    const auto [dayStart, dayEnd] = businessDay(now, serviceTime);
    bool workedToday = false;
    qint64 workedSeconds = 0;
    QString lastEnd;
    for (const ClockPeriod &period : periods) {
        // A period belongs to the day it starts in, with both bounds included. If the day begins
        // at 04:00, a start at 03:30 counts for the day before, even when the work ends after
        // 04:00.
        if (period.start < dayStart || period.start > dayEnd)
            continue;
        workedToday = true;
        workedSeconds += durationOf(period, now);
        // The periods run in order, so the last one to pass here leaves the latest clock-out.
        if (period.end.isValid())
            lastEnd = hm(period.end);
    }
    // Asked of the whole list, not just of today: someone still working since before the day began
    // is running although worked_today is false. That is why no_work_today tests both.
    const bool running = isRunning(periods);
    json::object state;
    state["running"] = running;
    state["worked_today"] = workedToday;
    state["no_work_today"] = !workedToday && !running;
    // back() is read only when running is true, which implies a list that is not empty.
    state["start_hm"] = jsonString(running ? hm(periods.back().start) : QString());
    state["last_end_hm"] = jsonString(lastEnd);
    state["worked_seconds"] = workedSeconds;
    return state;
}

// Clocks the employee in or out now; answers "start" or "stop".
QString toggle(std::vector<ClockPeriod> &periods, const QDateTime &now)
{
    // Whether this is an arrival or a departure follows from the list alone. Callers that want one
    // of the two must compare with isRunning first.
    if (isRunning(periods)) {
        periods.back().end = now;
        return QStringLiteral("stop");
    }
    // The default QDateTime is invalid, which marks the period as open. Adding may move the
    // vector's elements, so keep no reference to a single period across this call.
    periods.push_back({now, QDateTime()});
    return QStringLiteral("start");
}

bool mayClock(SandboxServer &server, const Session &session)
{
    const User *user = server.restaurant().user(session.userId);
    // This judges the signed-in user, not the employee being clocked. An unknown user, or a
    // permission that is absent or not readable as a boolean, counts as no.
    return user && boolOf(member(server.restaurant().permissionsOf(*user), "module_pointage")).value_or(false);
}

// The employee named by "user_key", when the establishment has them.
const User *employeeOf(SandboxServer &server, const Session &session, const QString &key)
{
    bool ok = false;
    const int id = key.trimmed().toInt(&ok);
    // The key must be a whole number that fits an int; "12abc" names nobody.
    if (!ok)
        return nullptr;
    // Only the session's establishment is searched, so the id of someone employed elsewhere gives
    // null, just like an unknown one.
    for (const User *user : server.restaurant().usersOf(session.entreprise))
        if (user->id == id)
            return user;
    return nullptr;
}

// The days asked ("YYYY-MM-DD", both or neither), else today's business day.
std::pair<QDateTime, QDateTime> historyRange(const QDateTime &now, const QString &serviceTime, const QString &startText,
                                             const QString &endText)
{
    const auto today = businessDay(now, serviceTime);
    const QDate first = QDate::fromString(startText, QStringLiteral("yyyy-MM-dd"));
    const QDate last = QDate::fromString(endText, QStringLiteral("yyyy-MM-dd"));
    // One missing or unreadable date, or a reversed pair, brings back today's range and no error.
    if (!first.isValid() || !last.isValid() || last < first)
        return today;
    const QTime dayTime = today.first.time();
    // The last day is included up to the second before the next one begins. With a day starting at
    // 04:00, asking 1 May to 1 May gives 1 May 04:00:00 to 2 May 03:59:59.
    return {QDateTime(first, dayTime), QDateTime(last.addDays(1), dayTime).addSecs(-1)};
}

// The total is summed while the rows are built, so it covers exactly the periods listed.
struct HistoryRows {
    json::array rows;
    qint64 total = 0;
};

HistoryRows historyOf(const std::vector<ClockPeriod> &periods, const QDateTime &now,
                      const std::pair<QDateTime, QDateTime> &range)
{
    HistoryRows out;
    for (const ClockPeriod &period : periods) {
        // The start decides here as well. A period that begins inside the range counts in full,
        // even if it ends after it.
        if (period.start < range.first || period.start > range.second)
            continue;
        const qint64 seconds = durationOf(period, now);
        json::object row;
        row["date"] = jsonString(period.start.toString(QStringLiteral("dd/MM/yyyy")));
        row["start_hm"] = jsonString(hm(period.start));
        // An open period has an empty end, yet its duration so far is shown and added to the
        // total.
        row["end_hm"] = jsonString(period.end.isValid() ? hm(period.end) : QString());
        row["duration_hms"] = jsonString(hms(seconds));
        row["running"] = !period.end.isValid();
        row["duration_seconds"] = seconds;
        out.rows.push_back(std::move(row));
        out.total += seconds;
    }
    return out;
}

void pageAction(SandboxServer &server, TimeClockStore &store, const RouteCall &call)
{
    const Session &session = *call.session;
    const QList<QPair<QString, QString>> form = decodeFormText(call.request.body);
    const QString action = formValue(form, QStringLiteral("action")).toLower();
    // The employee is looked up before the action is examined, so an unknown user_key answers "not
    // found" even when the action is invalid too.
    const User *employee = employeeOf(server, session, formValue(form, QStringLiteral("user_key")));
    if (!employee)
        return call.reply->send(notFound(QStringLiteral("Employé introuvable.")));
    const QDateTime now = server.now();
    const QString serviceTime = serviceTimeFor(server, session.entreprise, formValue(form, QStringLiteral("dbt_service")));
    // One reference serves the whole request: what toggle changes below is what stateJson reads
    // afterwards.
    std::vector<ClockPeriod> &periods = store.periods(session.entreprise, employee->id);

    json::object out;
    out["success"] = true;
    if (action == QLatin1String("state")) {
        out["state"] = stateJson(periods, now, serviceTime);
    } else if (action == QLatin1String("history")) {
        const auto range = historyRange(now, serviceTime, formValue(form, QStringLiteral("start")),
                                        formValue(form, QStringLiteral("end")));
        HistoryRows history = historyOf(periods, now, range);
        out["history"] = std::move(history.rows);
        out["total_seconds"] = history.total;
        // The state always describes today, whatever range was asked for the history.
        out["state"] = stateJson(periods, now, serviceTime);
    } else if (action == QLatin1String("manual_start") || action == QLatin1String("manual_stop")) {
        // Reading the state or the history needs no such permission; only clocking does.
        if (!mayClock(server, session))
            return call.reply->send(envelope(403, "forbidden", QStringLiteral("Pointage manuel non autorisé.")));
        const bool start = action == QLatin1String("manual_start");
        // One comparison catches both conflicts: starting while running (true == true) and
        // stopping while idle (false == false). Past this point toggle can only go the way that
        // was asked.
        if (start == isRunning(periods)) {
            const QString text = start ? QStringLiteral("%1 est déjà en service.") : QStringLiteral("%1 n’est pas en service.");
            return call.reply->send(envelope(409, "conflict", text.arg(displayName(*employee))));
        }
        // Must come before stateJson, so that the answer shows the new state.
        toggle(periods, now);
        out["state"] = stateJson(periods, now, serviceTime);
        out["message"] = jsonString((start ? QStringLiteral("Arrivée de %1 enregistrée à %2.")
                                           : QStringLiteral("Départ de %1 enregistré à %2."))
                                        .arg(displayName(*employee), hm(now)));
    } else {
        return call.reply->send(invalid(QStringLiteral("Action pointage invalide.")));
    }
    call.reply->send(ok(std::move(out)));
}

// The home page's clock toggle: a JSON body with "action" ("state", "start" or "stop"), "user_id"
// and "dbt_service".
void dashboardAction(SandboxServer &server, TimeClockStore &store, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    const Session &session = *call.session;
    const QString action = textOf(member(*body, "action")).toLower();
    const qint64 userId = intOf(member(*body, "user_id")).value_or(0);
    // A missing or unreadable user_id became 0 above and is refused here together with unknown
    // actions.
    if (userId <= 0 || (action != QLatin1String("state") && action != QLatin1String("start") && action != QLatin1String("stop")))
        return call.reply->send(invalid(QStringLiteral("Parametres pointage invalides.")));
    // The number goes back to text so that employeeOf applies the same establishment rule. A value
    // too large for an int, such as 5000000000, fails there and answers "not found".
    const User *employee = employeeOf(server, session, QString::number(userId));
    if (!employee)
        return call.reply->send(notFound(QStringLiteral("Employé introuvable.")));
    const QDateTime now = server.now();
    const QString serviceTime = serviceTimeFor(server, session.entreprise, textOf(member(*body, "dbt_service")));
    std::vector<ClockPeriod> &periods = store.periods(session.entreprise, employee->id);
    json::object out;
    // "state" skips this block, so it needs no clocking permission and its answer has no message.
    if (action != QLatin1String("state")) {
        if (!mayClock(server, session))
            return call.reply->send(envelope(403, "forbidden", QStringLiteral("Pointage manuel non autorisé.")));
        const bool start = action == QLatin1String("start");
        // As in pageAction, equality means that the employee is already in the state asked for.
        if (start == isRunning(periods)) {
            const QString text = start ? QStringLiteral("%1 est déjà en service.") : QStringLiteral("%1 n’est pas en service.");
            return call.reply->send(envelope(409, "conflict", text.arg(displayName(*employee))));
        }
        toggle(periods, now);
        out["message"] = jsonString((start ? QStringLiteral("Arrivée de %1 enregistrée à %2.")
                                           : QStringLiteral("Départ de %1 enregistré à %2."))
                                        .arg(displayName(*employee), hm(now)));
    }
    out["state"] = stateJson(periods, now, serviceTime);
    call.reply->send(ok(std::move(out)));
}

// The export opened in the browser: the periods as a CSV file.
void exportHistory(SandboxServer &server, TimeClockStore &store, const RouteCall &call)
{
    const Session &session = *call.session;
    const HttpRequest &request = call.request;
    // A GET on this address serves nothing but the export, so any other action is refused before
    // the employee is looked up.
    if (request.queryValue(QStringLiteral("action")).trimmed() != QLatin1String("export"))
        return call.reply->send(invalid(QStringLiteral("Action pointage invalide.")));
    const User *employee = employeeOf(server, session, request.queryValue(QStringLiteral("user_key")));
    if (!employee)
        return call.reply->send(notFound(QStringLiteral("Employé introuvable.")));
    const QDateTime now = server.now();
    const QString serviceTime = serviceTimeFor(server, session.entreprise, request.queryValue(QStringLiteral("dbt_service")));
    // Missing or unusable dates export today's business day.
    const auto range = historyRange(now, serviceTime, request.queryValue(QStringLiteral("start")).trimmed(),
                                    request.queryValue(QStringLiteral("end")).trimmed());
    QString csv = QStringLiteral("Date;Arrivée;Départ;Durée\r\n");
    qint64 total = 0;
    for (const ClockPeriod &period : store.periods(session.entreprise, employee->id)) {
        // The same choice as in historyOf, so page and file agree on which periods fall in the
        // range.
        if (period.start < range.first || period.start > range.second)
            continue;
        const qint64 seconds = durationOf(period, now);
        total += seconds;
        // Someone still at work gets an empty departure column, while the duration up to now is
        // written and counted.
        csv += QStringLiteral("%1;%2;%3;%4\r\n")
                   .arg(period.start.toString(QStringLiteral("dd/MM/yyyy")), hm(period.start),
                        period.end.isValid() ? hm(period.end) : QString(), hms(seconds));
    }
    // The three semicolons leave two columns empty and put the sum under the duration column.
    csv += QStringLiteral("Total;;;%1\r\n").arg(hms(total));
    HttpResponse response;
    response.body = QByteArrayLiteral("\xEF\xBB\xBF") + csv.toUtf8(); // the BOM lets spreadsheets read UTF-8
    response.contentType = "text/csv; charset=utf-8";
    // Employee 7 from 1 May 2024 gives "pointage-7-2024-05-01.csv". The name is plain ASCII, so
    // the Latin-1 conversion below loses nothing.
    const QString file = QStringLiteral("pointage-%1-%2.csv").arg(employee->id).arg(range.first.date().toString(Qt::ISODate));
    response.headers.append({QByteArrayLiteral("Content-Disposition"), "attachment; filename=\"" + file.toLatin1() + '"'});
    call.reply->send(response);
}

json::object qrStateJson(SandboxServer &server, TimeClockStore &store, const Session &session, const QString &device)
{
    const ClockSetup &setup = store.setup(session.entreprise);
    const User *user = server.restaurant().user(session.userId);
    const bool qr = setup.mode == QLatin1String("qr");
    // A request without a device name is never authorised, whatever the set holds.
    const bool authorized = !device.isEmpty() && setup.devices.count(device) > 0;
    json::object out;
    out["mode"] = jsonString(setup.mode);
    // A reader may be authorised while the establishment is in manual mode, but it can scan only
    // once the mode is "qr".
    out["can_scan"] = qr && authorized;
    // Roles "1" and "2" may authorise a device; qrAction enforces this same value.
    out["can_manage_device"] = user && (user->role == QLatin1String("1") || user->role == QLatin1String("2"));
    out["device_authorized"] = authorized;
    return out;
}

QString freshCode()
{
    // Six 32-bit words are 24 bytes, so 48 hex digits, and 54 characters with the prefix. The scan
    // branch of qrAction checks exactly this form, so both must change together.
    quint32 words[6];
    // The system generator draws from the operating system's random source, so one code gives no
    // hint of the next.
    QRandomGenerator::system()->fillRange(words);
    return QStringLiteral("P4VP1-") + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

// The order of the branches matters: "state" and "authorize_device" come before the mode test, so
// a reader can be prepared while the establishment is still manual. "issue" and "scan" need the
// mode "qr".
void qrAction(SandboxServer &server, TimeClockStore &store, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    const Session &session = *call.session;
    const QString action = textOf(member(*body, "action")).toLower();
    const QString device = textOf(member(*body, "device"));
    const QString code = textOf(member(*body, "code"));
    ClockSetup &setup = store.setup(session.entreprise);
    const QDateTime now = server.now();
    const QString serviceTime = serviceTimeFor(server, session.entreprise, QString());

    if (action == QLatin1String("state"))
        return call.reply->send(ok(qrStateJson(server, store, session, device)));

    if (action == QLatin1String("authorize_device")) {
        const json::object state = qrStateJson(server, store, session, device);
        // The right is read from the state the client is shown, so what is offered and what is
        // enforced cannot drift apart.
        if (!state.at("can_manage_device").as_bool())
            return call.reply->send(envelope(403, "forbidden", QStringLiteral("Vous ne pouvez pas autoriser cet appareil.")));
        if (device.isEmpty())
            return call.reply->send(invalid(QStringLiteral("Appareil inconnu.")));
        // Authorising a device twice changes nothing, since the readers form a set.
        setup.devices.insert(device);
        return call.reply->send(ok(qrStateJson(server, store, session, device)));
    }

    if (setup.mode != QLatin1String("qr"))
        return call.reply->send(envelope(409, "qr_disabled", QStringLiteral("Le pointage par QR n’est pas activé.")));

    if (action == QLatin1String("issue")) {
        // A code is issued for the signed-in user alone; the request cannot name another employee.
        const User *user = server.restaurant().user(session.userId);
        if (!user)
            return call.reply->send(unauthorized());
        // The badge sends back its last code: when it was read, the badge shows the receipt.
        if (const auto known = store.codes().find(code); !code.isEmpty() && known != store.codes().end()
            && known->second.userId == user->id && known->second.entreprise == session.entreprise) {
            // The receipt is given once: the code is erased with it, and the badge's next call
            // gets a new code.
            if (known->second.used) {
                json::object out;
                out["used"] = true;
                out["employee_name"] = jsonString(displayName(*user));
                out["action"] = jsonString(known->second.usedAction);
                out["time"] = jsonString(known->second.usedTime);
                store.codes().erase(known);
                return call.reply->send(ok(std::move(out)));
            }
            store.codes().erase(known); // superseded by the next one
        }
        // Codes long expired are forgotten.
        for (auto it = store.codes().begin(); it != store.codes().end();)
            it = it->second.expiresAt.addSecs(600) < now ? store.codes().erase(it) : std::next(it);
        const QString fresh = freshCode();
        IssuedCode issued;
        issued.entreprise = session.entreprise;
        issued.userId = user->id;
        // The scan compares this with the same server clock. With the default of 30000 the code is
        // good for 30 seconds.
        issued.expiresAt = now.addMSecs(store.ttlMs());
        store.codes()[fresh] = issued;
        json::object out;
        out["used"] = false;
        out["code"] = jsonString(fresh);
        out["ttl_ms"] = store.ttlMs();
        // A forecast for display: the scan decides by the state at that moment, so another
        // clocking in between turns it round.
        out["action"] = isRunning(store.periods(session.entreprise, user->id)) ? "stop" : "start";
        return call.reply->send(ok(std::move(out)));
    }

    if (action == QLatin1String("scan")) {
        // Here the session is the reader's, not the employee's, and the device must be authorised
        // for that session's establishment.
        if (device.isEmpty() || setup.devices.count(device) == 0)
            return call.reply->send(
                envelope(403, "device_not_authorized", QStringLiteral("Cet appareil n’est pas autorisé à scanner les QR de pointage.")));
        static const QRegularExpression pattern(QStringLiteral("^P4VP1-[0-9a-f]{48}$"));
        // "$" also matches before a final line break, so the size test is what refuses a
        // 55-character text ending in one.
        if (!pattern.match(code).hasMatch() || code.size() != 54)
            return call.reply->send(invalid(QStringLiteral("QR de pointage invalide.")));
        const auto found = store.codes().find(code);
        // A code from another establishment gets the same answer as one that does not exist.
        if (found == store.codes().end() || found->second.entreprise != session.entreprise)
            return call.reply->send(notFound(QStringLiteral("QR de pointage inconnu.")));
        IssuedCode &issued = found->second;
        // Tested before expiry, so scanning a used code again says "already used" even after its
        // time has run out.
        if (issued.used)
            return call.reply->send(envelope(409, "already_used", QStringLiteral("QR de pointage déjà utilisé.")));
        // A scan at the exact moment of expiry still counts.
        if (now > issued.expiresAt)
            return call.reply->send(envelope(410, "expired", QStringLiteral("QR de pointage expiré.")));
        const User *employee = server.restaurant().user(issued.userId);
        if (!employee)
            return call.reply->send(notFound(QStringLiteral("Employé introuvable.")));
        // issued refers to the entry in the store, so the mark and the two texts below are what
        // the owner's next "issue" request finds.
        issued.used = true;
        // The employee who was issued the code is clocked, not the user whose session scans it.
        issued.usedAction = toggle(store.periods(session.entreprise, employee->id), now);
        issued.usedTime = hm(now);
        json::object out;
        out["employee_name"] = jsonString(displayName(*employee));
        out["action"] = jsonString(issued.usedAction);
        out["time"] = jsonString(issued.usedTime);
        out["state"] = stateJson(store.periods(session.entreprise, employee->id), now, serviceTime);
        return call.reply->send(ok(std::move(out)));
    }
    call.reply->send(invalid(QStringLiteral("Action pointage invalide.")));
}

// timeclock.json: the QR code lifetime, each establishment's mode and authorised readers, and
// past clock periods counted back from today's business day.
ClockFixtures readClockFixtures(const QString &dir, const Restaurant &next, const QDateTime &now)
{
    const QString file = QStringLiteral("timeclock.json");
    const json::object root = readFixture(dir, file);
    ClockFixtures fixtures;
    fixtures.ttlMs = int(intOf(member(root, "qr_ttl_ms")).value_or(30000));
    // Exactly 1000 passes. The checks in this function rely on fixtureFail not returning: est and
    // user, for instance, are dereferenced after theirs.
    if (fixtures.ttlMs < 1000)
        fixtureFail(file + QStringLiteral(": qr_ttl_ms below 1000"));
    for (const json::value &entry : arrayOf(member(root, "establishments"))) {
        const int id = int(intOf(member(entry, "id")).value_or(0));
        // Checked against the restaurant being loaded, since the server may still hold the
        // previous one.
        if (!next.establishment(id))
            fixtureFail(file + QStringLiteral(": establishment %1 unknown").arg(id));
        ClockSetup setup;
        setup.mode = textOf(member(entry, "mode"), QStringLiteral("manual"));
        if (setup.mode != QLatin1String("qr") && setup.mode != QLatin1String("manual"))
            fixtureFail(file + QStringLiteral(": establishment %1: mode must be \"qr\" or \"manual\"").arg(id));
        for (const json::value &device : arrayOf(member(entry, "authorized_devices")))
            setup.devices.insert(textOf(&device));
        // If an establishment is listed twice, the later entry replaces the earlier one, readers
        // included.
        fixtures.setups[id] = setup;
    }
    // Raised before use, so messages number the periods from 1.
    int index = 0;
    for (const json::value &entry : arrayOf(member(root, "periods"))) {
        ++index;
        const int entreprise = int(intOf(member(entry, "entreprise")).value_or(0));
        const int userId = int(intOf(member(entry, "user_id")).value_or(0));
        const Establishment *est = next.establishment(entreprise);
        const User *user = next.user(userId);
        if (!est || !user || !user->establishments.contains(entreprise))
            fixtureFail(file + QStringLiteral(": period %1: user %2 does not work at establishment %3").arg(index).arg(userId).arg(entreprise));
        // Counted from the business day, not the calendar date. At 02:00 on 2 May with service
        // starting at 04:00, today is 1 May, so a days_ago of 1 gives 30 April.
        const QDate day = businessDay(now, est->serviceTime).first.date().addDays(-intOf(member(entry, "days_ago")).value_or(0));
        const QTime start = QTime::fromString(textOf(member(entry, "start")), QStringLiteral("HH:mm"));
        const QTime end = QTime::fromString(textOf(member(entry, "end")), QStringLiteral("HH:mm"));
        // Start and end fall on the same date, so a period running past midnight cannot be written
        // in the file.
        if (!start.isValid() || !end.isValid() || end <= start)
            fixtureFail(file + QStringLiteral(": period %1: start and end must be HH:mm, end after start").arg(index));
        fixtures.periods[{entreprise, userId}].push_back({QDateTime(day, start), QDateTime(day, end)});
    }
    // The file may list periods in any order, but isRunning and the last clock-out in stateJson
    // depend on the order of start.
    for (auto &[key, periods] : fixtures.periods)
        std::sort(periods.begin(), periods.end(), [](const ClockPeriod &a, const ClockPeriod &b) { return a.start < b.start; });
    return fixtures;
}

} // namespace

void addTimeClockDashboard(SandboxServer &server, int entreprise, json::object &dashboard)
{
    TimeClockStore *store = storeOf(server);
    // Without a store the dashboard is left untouched, so neither of the two keys below appears.
    if (!store)
        return;
    const Establishment *est = server.restaurant().establishment(entreprise);
    const QString serviceTime = est ? est->serviceTime : QStringLiteral("04:00:00");
    const QDateTime now = server.now();
    json::array users;
    for (const User *user : server.restaurant().usersOf(entreprise)) {
        // The entry begins as the employee's clock state; the identity fields are added to the
        // same object.
        json::object entry = stateJson(store->periods(entreprise, user->id), now, serviceTime);
        entry["id"] = user->id;
        entry["name"] = jsonString(displayName(*user));
        // With one name missing a single letter remains, and with both missing the text is empty.
        entry["initials"] = jsonString((user->firstName.left(1) + user->lastName.left(1)).toUpper());
        entry["image_url"] = jsonString(user->avatarUrl);
        users.push_back(std::move(entry));
    }
    dashboard["pointage_users"] = std::move(users);
    dashboard["pointage_qr_available"] = store->setup(entreprise).mode == QLatin1String("qr");
}

void setTimeClockMode(SandboxServer &server, int entreprise, const QString &mode)
{
    // The mode is stored as given, and any text but "qr" behaves as manual. It lasts until the
    // next fixture load; without a store nothing happens.
    if (TimeClockStore *store = storeOf(server))
        store->setup(entreprise).mode = mode;
}

void setTimeClockReader(SandboxServer &server, int entreprise, const QString &device, bool authorized)
{
    TimeClockStore *store = storeOf(server);
    // An empty name is ignored, since qrStateJson and the scan would refuse it anyway.
    if (!store || device.isEmpty())
        return;
    if (authorized)
        store->setup(entreprise).devices.insert(device);
    else
        store->setup(entreprise).devices.erase(device);
}

void registerTimeClockRoutes(RouteTable &routes, SandboxServer &server)
{
    // The server owns the store as its child, so the plain pointer in the lambdas stays good for
    // as long as the server lives.
    auto *store = new TimeClockStore(&server);
    server.addFixtures([&server, store](const QString &dir, const Restaurant &next) -> std::function<void()> {
        // Reading and checking happen here, before the running store is touched; only the function
        // returned below replaces its data.
        ClockFixtures fixtures = readClockFixtures(dir, next, server.now());
        // "mutable" lets the captured fixtures be moved out instead of copied, so this function is
        // good for a single call.
        return [store, fixtures = std::move(fixtures)]() mutable { store->install(std::move(fixtures)); };
    });
    // The page's actions come as an urlencoded form, as on the real server.
    routes.acceptForms(apiRoute("/pointage_page.php"));
    routes.add("POST", apiRoute("/pointage_page.php"), RouteAccess::Session,
               [&server, store](const RouteCall &call) { pageAction(server, *store, call); });
    // Opened in the browser, which carries the token in the address.
    routes.add("GET", apiRoute("/pointage_page.php"), RouteAccess::SessionOrQueryToken,
               [&server, store](const RouteCall &call) { exportHistory(server, *store, call); });
    routes.add("POST", apiRoute("/pointage_qr.php"), RouteAccess::Session,
               [&server, store](const RouteCall &call) { qrAction(server, *store, call); });
    routes.add("POST", apiRoute("/dashboard_pointage.php"), RouteAccess::Session,
               [&server, store](const RouteCall &call) { dashboardAction(server, *store, call); });
}

} // namespace p4v::sandbox
