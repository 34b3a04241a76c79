#pragma once
// What the sandbox's hygiene areas share: the actions other files add to "/dashboard_hygiene.php",
// the handlers of the hygiene route ("/shared_hygiene/ajax/…"), the photos kept with the logs
// behind the "log_photo" action, one id space for every hygiene log, and the readers and texts
// every register uses.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QDate>
#include <QObject>

#include "sandbox/json_values.h"
#include "sandbox/restaurant.h"
#include "sandbox/route_helpers.h"
#include "sandbox/route_table.h"

namespace p4v::sandbox {

class Restaurant;
class SandboxServer;
struct User;

// A photo sent with a hygiene log, decoded, is at most this long.
inline constexpr qint64 kHygienePhotoLimit = 2 * 1024 * 1024;

// What one hygiene area tells of an establishment's business day, for the dashboard's summary.
struct HygieneDayPart {
    json::array modules; // task cards (`module_key`, `label`, `count_label`, `button_tone`, `slot_key`, `refresh_at_ms`)
    std::vector<std::pair<QDateTime, json::object>> anomalies; // entries with their moment
    std::vector<std::pair<QDateTime, json::object>> completed;
    json::array alerts;
};

// One entry of the summary's lists, as the server writes it.
json::object hygieneOverviewEntry(const QString &moduleKey, const QString &moduleLabel, const QString &checkpoint,
                                  const QString &errorText, const QDateTime &observed, const QString &operatorShort,
                                  const QString &statusLabel, const QString &statusTone);

class HygieneHub : public QObject {
    Q_OBJECT
public:
    // Fills what an area knows of the establishment's business day holding `now`.
    using DaySource = std::function<void(int entreprise, const QDateTime &now, HygieneDayPart &day)>;
    void addDaySource(DaySource source) { m_days.push_back(std::move(source)); }
    // The dashboard's `hygiene` block of the establishment, and the hygiene alerts appended to
    // `alerts` (the day's anomalies first).
    json::object dashboardHygiene(int entreprise, const QDateTime &now, json::array &alerts) const;

    using Action = std::function<void(const RouteCall &call, const json::object &body)>;
    // A log's photo, when the source holds that log (of that establishment) with one.
    using PhotoSource = std::function<std::optional<QByteArray>(int entreprise, int logId)>;

    // The server's hub, made at the first call.
    static HygieneHub &of(SandboxServer &server);

    void addAction(const QString &name, Action run) { m_actions[name] = std::move(run); }
    const Action *action(const QString &name) const;

    // The hygiene route's own handlers, keyed by the handler file.
    const std::shared_ptr<RouteTable> &ajax() const { return m_ajax; }

    void addPhotoSource(PhotoSource source) { m_photos.push_back(std::move(source)); }
    // The batches received by an establishment (objects with `lot`, `checkpoint`, `dlc`), for the
    // use-by date labels' batch search.
    using LotSource = std::function<json::array(int entreprise)>;
    void setLotSource(LotSource source) { m_lots = std::move(source); }
    json::array lots(int entreprise) const { return m_lots ? m_lots(entreprise) : json::array(); }
    std::optional<QByteArray> photo(int entreprise, int logId) const;

    // Ids never repeat while the server runs, across every kind of log and every reload.
    int takeLogId() { return m_nextLogId++; }
    void reserveLogId(int id) { m_nextLogId = std::max(m_nextLogId, id + 1); }

private:
    explicit HygieneHub(QObject *parent) : QObject(parent) {}

    std::map<QString, Action> m_actions;
    std::shared_ptr<RouteTable> m_ajax = std::make_shared<RouteTable>();
    std::vector<PhotoSource> m_photos;
    std::vector<DaySource> m_days;
    LotSource m_lots;
    int m_nextLogId = 1;
};

// The caller may keep the establishment's hygiene registers; otherwise answers 403.
bool hygieneAllowed(SandboxServer &server, const RouteCall &call);

// The operator columns: "First Last" and "First L.".
QString operatorFullName(const User *user);
QString operatorShortName(const User *user);
// A temperature as the registers show it: "3,5 °C".
QString hygieneDegrees(double value);

QString hygieneServiceTime(SandboxServer &server, int entreprise);
// The calendar date of the business day holding the moment.
QDate hygieneBusinessDate(const QDateTime &moment, const QString &serviceTime);

// The days a register lists: the query's `start` and `end`, else today's business day.
struct HygieneListDays {
    QDate first;
    QDate last;
    QString serviceTime;
    bool holds(const QDateTime &moment) const;
};
HygieneListDays hygieneListDays(SandboxServer &server, const RouteCall &call);
// The register reply: `period` and the items.
json::object hygieneListBody(const HygieneListDays &days, json::array items);

// Answers the register of the caller's establishment for the asked days: its entries whose moment
// lies within them, newest first (the higher id first at one moment), each written by write(entry).
template <class Entry, class Write>
void sendHygieneList(SandboxServer &server, const RouteCall &call, const std::vector<Entry> &entries,
                     QDateTime Entry::*moment, Write write)
{
    const HygieneListDays days = hygieneListDays(server, call);
    std::vector<const Entry *> shown;
    for (const Entry &entry : entries)
        if (entry.entreprise == call.session->entreprise && days.holds(entry.*moment))
            shown.push_back(&entry);
    std::stable_sort(shown.begin(), shown.end(), [moment](const Entry *a, const Entry *b) {
        return a->*moment != b->*moment ? a->*moment > b->*moment : a->id > b->id;
    });
    json::array items;
    for (const Entry *entry : shown)
        items.push_back(write(*entry));
    call.reply->send(ok(hygieneListBody(days, std::move(items))));
}

// A base64 photo as sent: the bytes, or nothing when it is not a non-empty base64 text within the limit.
std::optional<QByteArray> decodeHygienePhoto(const json::value *value);

// A fixture entry's moment: that time of the business day daysAgo before now's. Counted in
// business days, so an entry of "yesterday" never falls in today's service (between midnight and
// the service start, the calendar day before is still today's).
QDateTime hygieneFixtureMoment(const QDateTime &now, const Restaurant &next, int entreprise, qint64 daysAgo, const QTime &time);

// A fixture photo, given as a relative address under "/shared_restaurants/" of a file of the
// media folder; refuses the load otherwise.
QByteArray readHygieneFixturePicture(const QString &dir, const QString &address, const QString &where);

} // namespace p4v::sandbox
