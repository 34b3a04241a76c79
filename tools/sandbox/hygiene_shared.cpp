/*
 * Merges what the hygiene areas report into the dashboard's block, and gives their registers
 * common rules for access, dates, replies and photos. Areas register callbacks on the one
 * HygieneHub of a server; dashboardHygiene() runs the day sources over a shared HygieneDayPart,
 * then sorts, counts and caps the result. For a register, hygieneListDays() turns the query into a
 * range of business days, holds() filters entries by it and hygieneListBody() wraps them. Days
 * follow the establishment's service time rather than midnight.
 */
#include "sandbox/hygiene_shared.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "sandbox/route_helpers.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

constexpr const char *picturePath = "/shared_restaurants/";

// The service start of a calendar day.
QDateTime serviceStartOf(const QDate &day, const QString &serviceTime)
{
    // Asks for the business day holding the last second of the date, when that day's service has
    // begun. With a start of 04:00, the 10th gives the 10th at 04:00; asking at midnight would
    // give the 9th.
    return businessDay(QDateTime(day, QTime(23, 59, 59)), serviceTime).first;
}

} // namespace

HygieneHub &HygieneHub::of(SandboxServer &server)
{
    // The hub is a direct child of the server and is found by its type, so later calls return the
    // same one and the server deletes it.
    if (auto *hub = server.findChild<HygieneHub *>(QString(), Qt::FindDirectChildrenOnly))
        return *hub;
    return *new HygieneHub(&server);
}

const HygieneHub::Action *HygieneHub::action(const QString &name) const
{
    // Null for an unknown name. The pointer refers into the map and stays valid when other actions
    // are added.
    const auto found = m_actions.find(name);
    return found == m_actions.end() ? nullptr : &found->second;
}

json::object hygieneOverviewEntry(const QString &moduleKey, const QString &moduleLabel, const QString &checkpoint,
                                  const QString &errorText, const QDateTime &observed, const QString &operatorShort,
                                  const QString &statusLabel, const QString &statusTone)
{
    json::object entry;
    entry["module_key"] = jsonString(moduleKey);
    entry["module_label"] = jsonString(moduleLabel);
    entry["checkpoint"] = jsonString(checkpoint);
    entry["error_text"] = jsonString(errorText);
    entry["observed_display"] = jsonString(observed.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    entry["operator_short"] = jsonString(operatorShort);
    entry["status_label"] = jsonString(statusLabel);
    entry["status_tone"] = jsonString(statusTone);
    return entry;
}

json::object HygieneHub::dashboardHygiene(int entreprise, const QDateTime &now, json::array &alerts) const
{
    // The sources append to one shared part, so the order they were registered in decides between
    // equals in the stable sorts below.
    HygieneDayPart day;
    for (const DaySource &source : m_days)
        source(entreprise, now, day);

    // The cards in the modules' usual order, whichever area told them first.
    static const QStringList order{QStringLiteral("temperatures"), QStringLiteral("tracabilite"), QStringLiteral("nettoyage"),
                                   QStringLiteral("congelation"), QStringLiteral("refroidissement"), QStringLiteral("rechauffement"),
                                   QStringLiteral("decongelation"), QStringLiteral("huiles")};
    std::vector<json::object> modules;
    for (const json::value &value : day.modules)
        if (value.is_object())
            modules.push_back(value.as_object());
    const auto rank = [](const json::object &module) {
        const qsizetype at = order.indexOf(textOf(member(module, "module_key")));
        // A module missing from the list ranks 8, after the eight known ones, and the stable sort
        // keeps such modules in the order they were told.
        return at < 0 ? order.size() : at;
    };
    std::stable_sort(modules.begin(), modules.end(), [&](const json::object &a, const json::object &b) { return rank(a) < rank(b); });
    // Counts the cards toned warning or danger. It feeds both the overview's task count and the
    // block's to-do count.
    int late = 0;
    json::array cards;
    for (json::object &module : modules) {
        const QString tone = textOf(member(module, "button_tone"));
        if (tone == QLatin1String("warning") || tone == QLatin1String("danger"))
            ++late;
        cards.push_back(std::move(module));
    }

    // Newest first, at most 20 of each.
    const auto newestFirst = [](std::vector<std::pair<QDateTime, json::object>> &entries) {
        // Sorts the caller's vector in place and copies out the first 20 entries.
        std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        json::array out;
        for (std::size_t i = 0; i < entries.size() && i < 20; ++i)
            out.push_back(entries[i].second);
        return out;
    };
    // The alert gives the full number, not the capped one: with 25 anomalies it says 25 while the
    // list holds 20.
    const std::size_t anomalyCount = day.anomalies.size();
    json::array anomalies = newestFirst(day.anomalies);
    json::array completed = newestFirst(day.completed);

    if (anomalyCount > 0) {
        json::object alert;
        alert["tone"] = "danger";
        alert["icon"] = "alert-triangle";
        alert["text"] = jsonString(anomalyCount > 1 ? QStringLiteral("%1 anomalies sanitaires aujourd'hui").arg(anomalyCount)
                                                    : QStringLiteral("1 anomalie sanitaire aujourd'hui"));
        alert["action"] = "haccp_incidents";
        alerts.push_back(std::move(alert));
    }
    for (json::value &alert : day.alerts)
        alerts.push_back(std::move(alert));

    json::object overview;
    overview["tasks_count"] = late;
    // French keeps the singular for zero: "0 tâche", "1 tâche", "2 tâches".
    const QString tasks = late > 1 ? QStringLiteral("%1 tâches").arg(late) : QStringLiteral("%1 tâche").arg(late);
    overview["tasks_display"] = jsonString(tasks);
    overview["tasks_level"] = late > 0 ? "warning" : "success";
    overview["traceability_hint"] = "";
    overview["modules"] = std::move(cards);
    // The copy must come before the move on the next line, which empties the array.
    overview["recent_anomalies"] = anomalies;
    overview["recent_activity_anomalies"] = std::move(anomalies);
    overview["recent_completed"] = std::move(completed);

    json::object hygiene;
    hygiene["enabled"] = true;
    hygiene["todo_count"] = late;
    hygiene["todo_display"] = jsonString(tasks);
    hygiene["todo_level"] = late > 0 ? "warning" : "success";
    hygiene["overview"] = std::move(overview);
    return hygiene;
}

std::optional<QByteArray> HygieneHub::photo(int entreprise, int logId) const
{
    // The first source that has the photo wins. Log ids are shared by every kind of log, so the id
    // needs no kind beside it.
    for (const PhotoSource &source : m_photos)
        if (std::optional<QByteArray> bytes = source(entreprise, logId))
            return bytes;
    return std::nullopt;
}

// On false the 403 has already been sent, so the caller must return without answering again.
bool hygieneAllowed(SandboxServer &server, const RouteCall &call)
{
    const User *user = server.restaurant().user(call.session->userId);
    // An unknown user gets an empty permission set, and a missing or non-boolean page_hygiene
    // counts as false, so both are refused.
    const json::object permissions = user ? server.restaurant().permissionsOf(*user) : json::object{};
    if (!boolOf(member(permissions, "page_hygiene")).value_or(false)) {
        call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé au module hygiène.")));
        return false;
    }
    // An establishment named by the request must be the session's.
    for (const auto &[key, value] : call.request.query) {
        // Each "entreprise" item is compared, repeated ones included. Text that isn't a number
        // reads as 0; a query without the item passes.
        if (key == QLatin1String("entreprise") && value.trimmed().toInt() != call.session->entreprise) {
            call.reply->send(envelope(403, "forbidden", QStringLiteral("Établissement non autorisé.")));
            return false;
        }
    }
    return true;
}

QString operatorFullName(const User *user)
{
    // The outer trim removes the joining space when one of the names is empty.
    return user ? (user->firstName.trimmed() + QLatin1Char(' ') + user->lastName.trimmed()).trimmed() : QString();
}

QString operatorShortName(const User *user)
{
    if (!user)
        return {};
    const QString last = user->lastName.trimmed();
    // Without a last name there is no initial and no dot, just the first name.
    return (user->firstName.trimmed() + (last.isEmpty() ? QString() : QLatin1Char(' ') + last.left(1) + QLatin1Char('.'))).trimmed();
}

QString hygieneDegrees(double value)
{
    // QString::number() writes a dot whatever the locale, so the replacement is reliable: -18
    // gives "-18,0 °C".
    return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" °C");
}

QString hygieneServiceTime(SandboxServer &server, int entreprise)
{
    const Establishment *est = server.restaurant().establishment(entreprise);
    // An unknown establishment falls back to 04:00, the same default as in hygieneFixtureMoment().
    return est ? est->serviceTime : QStringLiteral("04:00:00");
}

QDate hygieneBusinessDate(const QDateTime &moment, const QString &serviceTime)
{
    // With a service start of 04:00, 02:30 on the 10th belongs to the 9th.
    return businessDay(moment, serviceTime).first.date();
}

bool HygieneListDays::holds(const QDateTime &moment) const
{
    const QDate day = hygieneBusinessDate(moment, serviceTime);
    // Both ends are included. For first = last = the 9th and a start of 04:00, 02:30 on the 10th
    // is held and 02:30 on the 9th is not.
    return day >= first && day <= last;
}

HygieneListDays hygieneListDays(SandboxServer &server, const RouteCall &call)
{
    HygieneListDays days;
    days.serviceTime = hygieneServiceTime(server, call.session->entreprise);
    days.first = QDate::fromString(call.request.queryValue(QStringLiteral("start")).trimmed(), QStringLiteral("yyyy-MM-dd"));
    days.last = QDate::fromString(call.request.queryValue(QStringLiteral("end")).trimmed(), QStringLiteral("yyyy-MM-dd"));
    // One missing, malformed or reversed date replaces both: the range becomes the current
    // business day, never half of what was asked.
    if (!days.first.isValid() || !days.last.isValid() || days.last < days.first)
        days.first = days.last = hygieneBusinessDate(server.now(), days.serviceTime);
    return days;
}

json::object hygieneListBody(const HygieneListDays &days, json::array items)
{
    json::object period;
    period["service_time"] = jsonString(days.serviceTime);
    period["start_ymd"] = jsonString(days.first.toString(QStringLiteral("yyyy-MM-dd")));
    period["end_ymd"] = jsonString(days.last.toString(QStringLiteral("yyyy-MM-dd")));
    period["start_sql"] = jsonString(sqlDateTime(serviceStartOf(days.first, days.serviceTime)));
    // The period ends one second before the service start that follows the last day. For the 9th
    // alone with a start of 04:00, it runs from the 9th 04:00:00 to the 10th 03:59:59.
    period["end_sql"] = jsonString(sqlDateTime(serviceStartOf(days.last.addDays(1), days.serviceTime).addSecs(-1)));
    json::object body;
    body["period"] = std::move(period);
    body["items"] = std::move(items);
    return body;
}

QDateTime hygieneFixtureMoment(const QDateTime &now, const Restaurant &next, int entreprise, qint64 daysAgo, const QTime &time)
{
    const Establishment *place = next.establishment(entreprise);
    const QString serviceTime = place ? place->serviceTime : QStringLiteral("04:00:00");
    // At 02:30 on the 10th with a start of 04:00, the business date is the 9th, so daysAgo = 1
    // gives the 8th.
    return QDateTime(hygieneBusinessDate(now, serviceTime).addDays(-daysAgo), time);
}

std::optional<QByteArray> decodeHygienePhoto(const json::value *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const json::string &text = value->as_string();
    // Decoding stops at the first invalid character instead of skipping it, so a text with a
    // "data:" prefix is refused.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The limit applies to the decoded bytes, not to the longer base64 text; exactly 2 MiB passes.
    // The content isn't checked to be a picture.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > kHygienePhotoLimit)
        return std::nullopt;
    return decoded.decoded;
}

QByteArray readHygieneFixturePicture(const QString &dir, const QString &address, const QString &where)
{
    // An address outside the prefix leaves this empty, which makes it fail the checks below.
    const QString relative = address.startsWith(QLatin1String(picturePath)) ? address.mid(qsizetype(qstrlen(picturePath))) : QString();
    // Each part must be an ordinary name: "a/b.jpg" passes, while "a//b.jpg", "../b.jpg" and any
    // backslash are refused.
    bool plain = !relative.isEmpty() && !relative.contains(QLatin1Char('\\'));
    for (const QString &part : relative.split(QLatin1Char('/')))
        plain = plain && !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..");
    // Canonical paths have their symbolic links resolved and are empty for something that doesn't
    // exist.
    const QString media = QFileInfo(QDir(dir).filePath(QStringLiteral("media"))).canonicalFilePath();
    const QString canonical = plain ? QFileInfo(QDir(media).filePath(relative)).canonicalFilePath() : QString();
    QFile file(canonical);
    // The comparison of resolved paths refuses a link leading out of media/, and the added slash
    // keeps a sibling such as "media2" from matching. The tests run in this order, so the file is
    // opened after its path and size have passed.
    if (media.isEmpty() || canonical.isEmpty() || !canonical.startsWith(media + QLatin1Char('/'))
        || file.size() > kHygienePhotoLimit || !file.open(QIODevice::ReadOnly))
        fixtureFail(QStringLiteral("%1: photo %2 is not a picture of media/ under %3").arg(where, address, QLatin1String(picturePath)));
    return file.readAll();
}

} // namespace p4v::sandbox
