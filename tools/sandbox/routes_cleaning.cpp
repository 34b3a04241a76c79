// The cleaning plan, the cleanings and the frying-oil changes: the dashboard route's actions
// "due_cleaning", "save_cleaning" and "oil_change", and the handlers of the plan, the cleaning
// save and the two registers, on the back office's AJAX route and on the hygiene route. The plan,
// the frequencies, the elements outside the plan, the fryers and earlier entries come from
// data/cleaning.json; what is saved here lives in memory.
#include <algorithm>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QTime>

#include "sandbox/hygiene_shared.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// The file may be missing: readCleaningFixtures then installs empty lists and fryerOf falls back
// to its default name.
constexpr const char *fixtureName = "cleaning.json";

struct Frequency {
    int minutes = 0;
    QString label;
};

// Within an establishment both planId and element are unique, which the fixture reading enforces;
// another establishment may use the same ones. After loading, planSave changes minutes and nothing
// else.
struct PlanElement {
    int planId = 0;
    int entreprise = 0;
    QString element;
    int minutes = 0;
};

// A planId of 0 marks a cleaning outside the plan. The element name is a copy, so the register can
// show it without a look at the plan, and an empty photo means none was taken. The id stays 0
// until the hub hands one out, just before the record is kept.
struct Cleaning {
    int id = 0;
    int entreprise = 0;
    int planId = 0;
    QString element;
    int userId = 0;
    QDateTime at;
    QByteArray photo;
};

struct OilChange {
    int id = 0;
    int entreprise = 0;
    QString checkpoint;
    int userId = 0;
    QDateTime at;
    QByteArray photo;
};

// One instance is shared by the handlers, the day summary and the photo lookup. The records are
// appended in the order they come, so readers must not take them to be sorted by time.
struct CleaningData {
    std::vector<Frequency> frequencies;
    std::vector<PlanElement> plan;
    // Elements offered outside the plan, by establishment.
    std::vector<std::pair<int, QString>> otherElements;
    // The fryer an oil change is recorded for, by establishment.
    std::vector<std::pair<int, QString>> fryers;
    std::vector<Cleaning> cleanings;
    std::vector<OilChange> oilChanges;

    // The returned pointer leads into the plan vector and holds until an element is added or the
    // vector is replaced by a reload. Both keys are compared because plan ids may repeat across
    // establishments.
    PlanElement *element(int entreprise, int planId)
    {
        for (PlanElement &item : plan)
            if (item.entreprise == entreprise && item.planId == planId)
                return &item;
        return nullptr;
    }
    PlanElement *elementNamed(int entreprise, const QString &name)
    {
        for (PlanElement &item : plan)
            if (item.entreprise == entreprise && item.element == name)
                return &item;
        return nullptr;
    }
    // The first fryer listed for the establishment wins; further ones are not reached.
    // Establishments without one get a general name, so an oil change can be recorded there too.
    QString fryerOf(int entreprise) const
    {
        for (const auto &[owner, name] : fryers)
            if (owner == entreprise)
                return name;
        return QStringLiteral("Friteuse");
    }
};

// A label from the fixtures comes first, then the largest unit that divides evenly: 2880 gives
// "Tous les 2 jours", 180 "Toutes les 3 h" and 90 "Toutes les 90 min". Days are tried before hours
// because 2880 also divides by 60 and would read 48 h.
QString frequencyLabel(const CleaningData &data, int minutes)
{
    for (const Frequency &frequency : data.frequencies)
        if (frequency.minutes == minutes)
            return frequency.label;
    if (minutes > 0 && minutes % 1440 == 0)
        return QStringLiteral("Tous les %1 jours").arg(minutes / 1440);
    if (minutes > 0 && minutes % 60 == 0)
        return QStringLiteral("Toutes les %1 h").arg(minutes / 60);
    return QStringLiteral("Toutes les %1 min").arg(minutes);
}

QString savedCount(int count)
{
    return count > 1 ? QStringLiteral("%1 nettoyages enregistrés.").arg(count) : QStringLiteral("1 nettoyage enregistré.");
}

// ---- Fixtures ------------------------------------------------------------------------------------------

QDateTime fixtureMoment(SandboxServer &server, const Restaurant &next, int entreprise, const json::value &value, const QString &where)
{
    const std::optional<qint64> daysAgo = intOf(member(value, "days_ago"));
    const QTime time = QTime::fromString(textOf(member(value, "time")), QStringLiteral("HH:mm"));
    // An absent "days_ago" and a time that does not fit HH:mm, such as "25:00", are refused
    // together. The dereference of daysAgo below depends on fixtureFail not returning.
    if (!daysAgo || *daysAgo < 1 || !time.isValid())
        fixtureFail(where + QStringLiteral(": needs \"days_ago\" (1 or more) and \"time\" (HH:MM)"));
    return hygieneFixtureMoment(server.now(), next, entreprise, *daysAgo, time);
}

int fixtureUser(const Restaurant &next, const json::value &value, int entreprise, const QString &where)
{
    const int userId = int(intOf(member(value, "user_id")).value_or(0));
    // Looked up in next, the restaurant being loaded, as the running one may still hold the
    // earlier users. The user must also belong to the establishment of the record, not merely
    // exist.
    const User *user = next.user(userId);
    if (!user || !user->establishments.contains(entreprise))
        fixtureFail(where + QStringLiteral(": user %1 does not work there").arg(userId));
    return userId;
}

int fixtureEstablishment(const Restaurant &next, const json::value &value, const QString &where)
{
    const int entreprise = int(intOf(member(value, "entreprise")).value_or(0));
    if (!next.establishment(entreprise))
        fixtureFail(where + QStringLiteral(": unknown establishment %1").arg(entreprise));
    return entreprise;
}

std::function<void()> readCleaningFixtures(SandboxServer &server, const std::shared_ptr<CleaningData> &data,
                                           const QString &dir, const Restaurant &next)
{
    // Reading fills this separate object and leaves data alone, so a fixture that fails halfway
    // leaves the running state untouched. The lists are read in an order that matters: the plan
    // before the cleanings that refer to it, the fryers before the oil changes that default to
    // one.
    auto loaded = std::make_shared<CleaningData>();
    if (QFileInfo::exists(QDir(dir).filePath(QLatin1String(fixtureName)))) {
        const json::object root = readFixture(dir, QLatin1String(fixtureName));
        for (const json::value &value : arrayOf(member(root, "frequency_options"))) {
            Frequency frequency{int(intOf(member(value, "minutes")).value_or(0)), textOf(member(value, "label"))};
            if (frequency.minutes <= 0 || frequency.label.isEmpty())
                fixtureFail(QStringLiteral("cleaning.json: a frequency needs \"minutes\" above 0 and a \"label\""));
            loaded->frequencies.push_back(frequency);
        }
        for (const json::value &value : arrayOf(member(root, "plan"))) {
            PlanElement item;
            item.planId = int(intOf(member(value, "plan_id")).value_or(0));
            const QString where = QStringLiteral("cleaning.json: plan element %1").arg(item.planId);
            item.entreprise = fixtureEstablishment(next, value, where);
            item.element = textOf(member(value, "element"));
            item.minutes = int(intOf(member(value, "frequency_minutes")).value_or(0));
            if (item.planId <= 0 || item.element.isEmpty() || item.minutes <= 0)
                fixtureFail(where + QStringLiteral(": needs a positive \"plan_id\", an \"element\" and \"frequency_minutes\" above 0"));
            // The two lookups run over the elements read so far, so the second of a pair is the
            // one that fails. The same id or name in another establishment passes. Later code
            // relies on this: element and elementNamed return the first hit.
            if (loaded->element(item.entreprise, item.planId) || loaded->elementNamed(item.entreprise, item.element))
                fixtureFail(where + QStringLiteral(": id or name used twice"));
            loaded->plan.push_back(item);
        }
        for (const json::value &value : arrayOf(member(root, "other_elements"))) {
            const QString where = QStringLiteral("cleaning.json: other element");
            const int entreprise = fixtureEstablishment(next, value, where);
            const QString name = textOf(member(value, "element"));
            if (name.isEmpty())
                fixtureFail(where + QStringLiteral(": needs an \"element\""));
            loaded->otherElements.push_back({entreprise, name});
        }
        for (const json::value &value : arrayOf(member(root, "fryers"))) {
            const QString where = QStringLiteral("cleaning.json: fryer");
            const int entreprise = fixtureEstablishment(next, value, where);
            const QString name = textOf(member(value, "checkpoint"));
            if (name.isEmpty())
                fixtureFail(where + QStringLiteral(": needs a \"checkpoint\""));
            loaded->fryers.push_back({entreprise, name});
        }
        for (const json::value &value : arrayOf(member(root, "cleanings"))) {
            const QString where = QStringLiteral("cleaning.json: cleaning of %1").arg(textOf(member(value, "element")));
            Cleaning cleaning;
            cleaning.entreprise = fixtureEstablishment(next, value, where);
            cleaning.planId = int(intOf(member(value, "plan_id")).value_or(0));
            // A plan id wins over a written name: the element takes the plan's own spelling, and
            // an "element" in the entry serves just for the error text. Without a positive id the
            // name is required and the cleaning counts as outside the plan.
            if (cleaning.planId > 0) {
                const PlanElement *item = loaded->element(cleaning.entreprise, cleaning.planId);
                if (!item)
                    fixtureFail(where + QStringLiteral(": plan element %1 is not in that establishment's plan").arg(cleaning.planId));
                cleaning.element = item->element;
            } else {
                cleaning.element = textOf(member(value, "element"));
                if (cleaning.element.isEmpty())
                    fixtureFail(where + QStringLiteral(": needs a \"plan_id\" or an \"element\""));
            }
            cleaning.userId = fixtureUser(next, value, cleaning.entreprise, where);
            cleaning.at = fixtureMoment(server, next, cleaning.entreprise, value, where);
            if (const QString photo = textOf(member(value, "photo")); !photo.isEmpty())
                cleaning.photo = readHygieneFixturePicture(dir, photo, where);
            loaded->cleanings.push_back(cleaning);
        }
        for (const json::value &value : arrayOf(member(root, "oil_changes"))) {
            const QString where = QStringLiteral("cleaning.json: oil change");
            OilChange change;
            change.entreprise = fixtureEstablishment(next, value, where);
            // Works because the fryers were loaded above; with the blocks the other way round the
            // default would be the general name.
            change.checkpoint = textOf(member(value, "checkpoint"), loaded->fryerOf(change.entreprise));
            change.userId = fixtureUser(next, value, change.entreprise, where);
            change.at = fixtureMoment(server, next, change.entreprise, value, where);
            if (const QString photo = textOf(member(value, "photo")); !photo.isEmpty())
                change.photo = readHygieneFixturePicture(dir, photo, where);
            loaded->oilChanges.push_back(change);
        }
    }
    // Ids come from the hub when installed: after the readings, which keep the fixtures' own.
    return [&server, data, loaded] {
        // Cleanings and oil changes draw from one counter, so an id names one record across both
        // lists, which the photo lookup relies on. The contents of *data are then replaced, not
        // the pointer, because the routes hold the same pointer. As loaded is moved from, the
        // function can do its work once.
        HygieneHub &hub = HygieneHub::of(server);
        for (Cleaning &cleaning : loaded->cleanings)
            cleaning.id = hub.takeLogId();
        for (OilChange &change : loaded->oilChanges)
            change.id = hub.takeLogId();
        *data = std::move(*loaded);
    };
}

// ---- Plan and due list -----------------------------------------------------------------------------------

// A plan element is due when it was not cleaned within its interval; the other elements always are.
json::array dueItems(SandboxServer &server, const CleaningData &data, int entreprise)
{
    const QDateTime now = server.now();
    json::array items;
    for (const PlanElement &item : data.plan) {
        if (item.entreprise != entreprise)
            continue;
        // An element is fresh when at least one cleaning is younger than its interval. With 1440
        // minutes the limit is 86400 seconds: 86399 seconds ago is fresh, 86400 is due. The
        // comparison is on planId, so a cleaning recorded outside the plan under the same name
        // does not count. The product is made in 64 bits before it is compared with secsTo.
        const bool fresh = std::any_of(data.cleanings.begin(), data.cleanings.end(), [&](const Cleaning &cleaning) {
            return cleaning.entreprise == entreprise && cleaning.planId == item.planId
                && cleaning.at.secsTo(now) < qint64(item.minutes) * 60;
        });
        if (fresh)
            continue;
        json::object due;
        due["plan_id"] = item.planId;
        due["element"] = jsonString(item.element);
        due["frequency_label"] = jsonString(frequencyLabel(data, item.minutes));
        items.push_back(std::move(due));
    }
    // These have no interval to compare with. Their plan_id of 0 matches no plan element and lets
    // cleaningDay leave them out of its count.
    for (const auto &[owner, name] : data.otherElements) {
        if (owner != entreprise)
            continue;
        json::object due;
        due["plan_id"] = 0;
        due["element"] = jsonString(name);
        due["frequency_label"] = jsonString(QStringLiteral("Hors plan"));
        items.push_back(std::move(due));
    }
    return items;
}

json::object dueBody(SandboxServer &server, const CleaningData &data, int entreprise)
{
    // The list sits at "due" then "items". planGet adds its own keys beside it, while the
    // dashboard action sends the object as it is.
    json::object due;
    due["items"] = dueItems(server, data, entreprise);
    json::object body;
    body["due"] = std::move(due);
    return body;
}

void planGet(SandboxServer &server, const CleaningData &data, const RouteCall &call)
{
    const int entreprise = call.session->entreprise;
    json::array items;
    for (const PlanElement &item : data.plan) {
        if (item.entreprise != entreprise)
            continue;
        json::object out;
        out["plan_id"] = item.planId;
        out["element"] = jsonString(item.element);
        out["frequency_minutes"] = item.minutes;
        out["frequency_label"] = jsonString(frequencyLabel(data, item.minutes));
        items.push_back(std::move(out));
    }
    json::array options;
    for (const Frequency &frequency : data.frequencies)
        options.push_back(json::object{{"minutes", frequency.minutes}, {"label", jsonString(frequency.label)}});
    json::object body = dueBody(server, data, entreprise);
    body["items"] = std::move(items);
    body["frequency_options"] = std::move(options);
    call.reply->send(ok(std::move(body)));
}

// The JSON of a form field; nothing when the field is absent.
std::optional<json::value> formJson(const HttpRequest &request, const char *key, bool *unreadable)
{
    const QString text = formValue(request, key);
    if (text.isEmpty())
        return std::nullopt;
    std::optional<json::value> value = parseJson(text.toUtf8());
    // The flag is set on broken JSON and not cleared otherwise, so a caller can pass one flag
    // through several reads and test it once, as cleaningSave does.
    if (!value)
        *unreadable = true;
    return value;
}

// Every element at once, or nothing.
void planSave(CleaningData &data, const RouteCall &call)
{
    const int entreprise = call.session->entreprise;
    bool unreadable = false;
    const std::optional<json::value> minutes = formJson(call.request, "plan_minutes_json", &unreadable);
    if (unreadable || !minutes || !minutes->is_object())
        return call.reply->send(invalid(QStringLiteral("Plan de nettoyage illisible.")));
    // The pointers lead into the plan and stay valid until the loop below because nothing is added
    // to it meanwhile. Elements the client leaves out keep their interval.
    std::vector<std::pair<PlanElement *, int>> changes;
    for (const auto &entry : minutes->as_object()) {
        const QString name = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size())).trimmed();
        PlanElement *item = data.elementNamed(entreprise, name);
        if (!item)
            return call.reply->send(invalid(QStringLiteral("Élément inconnu du plan : %1.").arg(name)));
        const std::optional<qint64> value = intOf(&entry.value());
        // Accepted values run from 1 to 525600 minutes, that is 365 days of 1440. The upper bound
        // also keeps the value within an int below.
        if (!value || *value <= 0 || *value > 525600)
            return call.reply->send(invalid(QStringLiteral("Fréquence invalide pour %1.").arg(name)));
        changes.push_back({item, int(*value)});
    }
    for (const auto &[item, value] : changes)
        item->minutes = value;
    json::object out;
    out["message"] = jsonString(QStringLiteral("Plan de nettoyage mis à jour (%1 éléments).").arg(changes.size()));
    call.reply->send(ok(std::move(out)));
}

// ---- Cleanings -------------------------------------------------------------------------------------------

// Records the plan elements and the named elements, with their photos by element name. Checks
// everything before keeping anything; answers the reply.
void recordCleanings(SandboxServer &server, CleaningData &data, const RouteCall &call, const json::array &planIds,
                     const json::array &names, const json::object &photos)
{
    const int entreprise = call.session->entreprise;
    std::vector<Cleaning> added;
    for (const json::value &value : planIds) {
        // An unreadable id becomes 0, which belongs to no plan element because the fixtures demand
        // positive ids. It is then refused like an unknown one.
        const int id = int(intOf(&value).value_or(0));
        const PlanElement *item = data.element(entreprise, id);
        if (!item)
            return call.reply->send(invalid(QStringLiteral("Élément du plan inconnu (%1).").arg(id)));
        // The braces follow the order of Cleaning's fields, so a field added in the middle of the
        // struct shifts them. Id, time and photo are filled in later.
        added.push_back({0, entreprise, id, item->element, call.session->userId, {}, {}});
    }
    for (const json::value &value : names) {
        const QString name = textOf(&value);
        if (name.isEmpty())
            return call.reply->send(invalid(QStringLiteral("Élément sans nom.")));
        // A plan id of 0 means the cleaning will be in the register but will not make a plan
        // element fresh, even one with the same name.
        added.push_back({0, entreprise, 0, name, call.session->userId, {}, {}});
    }
    if (added.empty())
        return call.reply->send(invalid(QString::fromUtf16(u"Sélectionnez au moins un élément nettoyé.")));
    for (const auto &entry : photos) {
        const QString name = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        const bool known = std::any_of(added.begin(), added.end(), [&](const Cleaning &c) { return c.element == name; });
        if (!known)
            return call.reply->send(invalid(QStringLiteral("Photo sans élément nettoyé (%1).").arg(name)));
        const std::optional<QByteArray> photo = decodeHygienePhoto(&entry.value());
        if (!photo)
            return call.reply->send(invalid(QStringLiteral("Photo illisible (%1).").arg(name)));
        for (Cleaning &cleaning : added)
            if (cleaning.element == name)
                cleaning.photo = *photo;
    }
    // One moment serves the whole request. The milliseconds are taken off, so 10:15:30.456 is kept
    // as 10:15:30.000.
    const QDateTime now = server.now();
    for (Cleaning &cleaning : added) {
        // Ids are drawn after the last check, so a refused request uses none up.
        cleaning.id = HygieneHub::of(server).takeLogId();
        cleaning.at = now.addMSecs(-now.time().msec());
        data.cleanings.push_back(cleaning);
    }
    json::object out;
    out["saved"] = int(added.size());
    out["message"] = jsonString(savedCount(int(added.size())));
    call.reply->send(ok(std::move(out)));
}

void cleaningSave(SandboxServer &server, CleaningData &data, const RouteCall &call)
{
    bool unreadable = false;
    const std::optional<json::value> ids = formJson(call.request, "cleaning_ids_json", &unreadable);
    const std::optional<json::value> names = formJson(call.request, "items_json", &unreadable);
    const std::optional<json::value> photos = formJson(call.request, "photos_json", &unreadable);
    // The flag covers broken JSON from the three fields, the type tests cover JSON of the wrong
    // shape. An absent field passes both and becomes an empty list or object; recordCleanings then
    // refuses a request without an element.
    if (unreadable || (ids && !ids->is_array()) || (names && !names->is_array()) || (photos && !photos->is_object()))
        return call.reply->send(invalid(QStringLiteral("Nettoyage illisible.")));
    recordCleanings(server, data, call, ids ? ids->as_array() : json::array(), names ? names->as_array() : json::array(),
                    photos ? photos->as_object() : json::object());
}

json::object logEntry(SandboxServer &server, int id, bool hasPhoto, int userId, const QDateTime &at)
{
    // The names come from the current restaurant at the time of reading, since the records keep
    // just the user id.
    const User *user = server.restaurant().user(userId);
    json::object out;
    out["id"] = id;
    out["has_photo"] = hasPhoto;
    out["operator_raw"] = jsonString(operatorFullName(user));
    out["operator_short"] = jsonString(operatorShortName(user));
    out["observed_at"] = jsonString(at.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return out;
}

// The entries of the listed days, newest first.
void cleaningList(SandboxServer &server, const CleaningData &data, const RouteCall &call)
{
    // The pointer to member tells the shared list code which field holds the time of an entry; the
    // lambda shapes the one record it is given.
    sendHygieneList(server, call, data.cleanings, &Cleaning::at, [&server](const Cleaning &cleaning) {
        json::object out = logEntry(server, cleaning.id, !cleaning.photo.isEmpty(), cleaning.userId, cleaning.at);
        out["element"] = jsonString(cleaning.element);
        return out;
    });
}

// ---- Oil changes -----------------------------------------------------------------------------------------

void oilChange(SandboxServer &server, CleaningData &data, const RouteCall &call, const json::object &body)
{
    OilChange change;
    change.entreprise = call.session->entreprise;
    change.checkpoint = data.fryerOf(change.entreprise);
    change.userId = call.session->userId;
    // A photo is optional, but one that is sent and cannot be decoded refuses the change before an
    // id is drawn or a record kept.
    if (const json::value *photo = member(body, "photo_base64")) {
        const std::optional<QByteArray> bytes = decodeHygienePhoto(photo);
        if (!bytes)
            return call.reply->send(invalid(QStringLiteral("Photo illisible.")));
        change.photo = *bytes;
    }
    const QDateTime now = server.now();
    change.at = now.addMSecs(-now.time().msec());
    change.id = HygieneHub::of(server).takeLogId();
    data.oilChanges.push_back(change);
    json::object out;
    out["id"] = change.id;
    out["message"] = jsonString(QStringLiteral("Changement d'huile enregistré à %1.").arg(change.at.toString(QStringLiteral("HH:mm"))));
    call.reply->send(ok(std::move(out)));
}

void oilsList(SandboxServer &server, const CleaningData &data, const RouteCall &call)
{
    sendHygieneList(server, call, data.oilChanges, &OilChange::at, [&server](const OilChange &change) {
        json::object out = logEntry(server, change.id, !change.photo.isEmpty(), change.userId, change.at);
        out["checkpoint"] = jsonString(change.checkpoint);
        out["action_label"] = jsonString(QStringLiteral("Changement d'huile"));
        return out;
    });
}

// The cleaning and oil cards of the day's summary: cleaning is late while an element of the plan
// is due; the oil while the last change is a week old or more. Today's records are tasks done.
void cleaningDay(SandboxServer &server, const CleaningData &data, int entreprise, const QDateTime &now, HygieneDayPart &day)
{
    const QString serviceTime = hygieneServiceTime(server, entreprise);
    // Today is the business date worked out from the service time, not the calendar date. The
    // records below go through the same function, so a change after midnight is compared on equal
    // terms.
    const QDate today = hygieneBusinessDate(now, serviceTime);
    int planned = 0;
    for (const PlanElement &item : data.plan)
        planned += item.entreprise == entreprise;
    int due = 0;
    // Elements outside the plan carry plan_id 0 and are in the list whatever was cleaned; counting
    // them would keep the card late for good.
    for (const json::value &item : dueItems(server, data, entreprise))
        due += intOf(member(item, "plan_id")).value_or(0) > 0;
    json::object cleaning;
    cleaning["module_key"] = "nettoyage";
    cleaning["label"] = "Nettoyage";
    cleaning["count_label"] = jsonString(due > 0 ? QString::fromUtf16(u"%1 à faire").arg(due) : QString::fromUtf16(u"À jour"));
    // Three states: 2 elements due gives "2 à faire" and warning; none due with a plan gives
    // success; none due without a plan gives neutral, though the label reads "À jour" in both of
    // these.
    cleaning["button_tone"] = due > 0 ? "warning" : (planned > 0 ? "success" : "neutral");
    day.modules.push_back(std::move(cleaning));
    if (due > 0) {
        json::object alert;
        alert["tone"] = "warning";
        alert["icon"] = "spray";
        alert["text"] = jsonString(due > 1 ? QString::fromUtf16(u"%1 nettoyages à faire").arg(due) : QString::fromUtf16(u"1 nettoyage à faire"));
        alert["action"] = "cleaning_due";
        day.alerts.push_back(std::move(alert));
    }
    for (const Cleaning &item : data.cleanings) {
        if (item.entreprise != entreprise || hygieneBusinessDate(item.at, serviceTime) != today)
            continue;
        day.completed.emplace_back(item.at, hygieneOverviewEntry(QStringLiteral("nettoyage"), QStringLiteral("Nettoyage"), item.element, {},
                                                                 item.at, operatorShortName(server.restaurant().user(item.userId)),
                                                                 QStringLiteral("Fait"), QStringLiteral("success")));
    }

    QDateTime lastChange;
    for (const OilChange &change : data.oilChanges) {
        if (change.entreprise != entreprise)
            continue;
        // The records are in no guaranteed order of time, so the latest is searched for; the first
        // one is taken as it comes since lastChange starts invalid.
        if (!lastChange.isValid() || change.at > lastChange)
            lastChange = change.at;
        if (hygieneBusinessDate(change.at, serviceTime) == today)
            day.completed.emplace_back(change.at, hygieneOverviewEntry(QStringLiteral("huiles"), QStringLiteral("Huiles"), change.checkpoint, {},
                                                                       change.at, operatorShortName(server.restaurant().user(change.userId)),
                                                                       QStringLiteral("Changée"), QStringLiteral("success")));
    }
    // daysTo counts dates, not spans of 24 hours: a change on the 1st at 23:00 is due from the 8th
    // at 00:00. An establishment without a recorded change is due from the start.
    const bool oilDue = !lastChange.isValid() || lastChange.daysTo(now) >= 7;
    json::object oils;
    oils["module_key"] = "huiles";
    oils["label"] = "Huiles";
    oils["count_label"] = jsonString(lastChange.isValid() ? QString::fromUtf16(u"Changée le %1").arg(lastChange.toString(QStringLiteral("dd/MM")))
                                                          : QString::fromUtf16(u"Jamais changée"));
    oils["button_tone"] = oilDue ? "warning" : "success";
    day.modules.push_back(std::move(oils));
    if (oilDue) {
        json::object alert;
        alert["tone"] = "warning";
        alert["icon"] = "oil";
        alert["text"] = jsonString(QString::fromUtf16(u"Changement d'huile à prévoir"));
        alert["action"] = "oil_change";
        day.alerts.push_back(std::move(alert));
    }
}

} // namespace

// The route table parameter stays unnamed because the handlers go into two other tables, the back
// office's and the hub's.
void registerCleaningRoutes(RouteTable &, SandboxServer &server)
{
    // The lambdas that need the data each hold a copy of this shared pointer, which keeps it alive
    // as long as one of them exists.
    auto data = std::make_shared<CleaningData>();
    server.addFixtures([&server, data](const QString &dir, const Restaurant &next) {
        return readCleaningFixtures(server, data, dir, next);
    });
    HygieneHub &hub = HygieneHub::of(server);

    // The dashboard route checks the caller's access before its actions.
    hub.addAction(QStringLiteral("due_cleaning"), [&server, data](const RouteCall &call, const json::object &) {
        call.reply->send(ok(dueBody(server, *data, call.session->entreprise)));
    });
    hub.addAction(QStringLiteral("save_cleaning"), [&server, data](const RouteCall &call, const json::object &body) {
        // This way in gets real JSON arrays where cleaningSave gets JSON inside form fields; both
        // end in recordCleanings with the same rules.
        const json::value *ids = member(body, "plan_ids");
        const json::value *names = member(body, "items");
        const json::value *photos = member(body, "photos");
        if ((ids && !ids->is_array()) || (names && !names->is_array()) || (photos && !photos->is_object()))
            return call.reply->send(invalid(QStringLiteral("Nettoyage illisible.")));
        recordCleanings(server, *data, call, arrayOf(ids), arrayOf(names), objectOf(photos));
    });
    hub.addAction(QStringLiteral("oil_change"), [&server, data](const RouteCall &call, const json::object &body) {
        oilChange(server, *data, call, body);
    });
    hub.addDaySource([&server, data](int entreprise, const QDateTime &now, HygieneDayPart &day) {
        cleaningDay(server, *data, entreprise, now, day);
    });
    hub.addPhotoSource([data](int entreprise, int logId) -> std::optional<QByteArray> {
        // The establishment is compared as well as the id, so a log id of another establishment
        // finds nothing. A record without a photo is passed over and ends in nullopt, like an
        // unknown id.
        for (const Cleaning &cleaning : data->cleanings)
            if (cleaning.id == logId && cleaning.entreprise == entreprise && !cleaning.photo.isEmpty())
                return cleaning.photo;
        for (const OilChange &change : data->oilChanges)
            if (change.id == logId && change.entreprise == entreprise && !change.photo.isEmpty())
                return change.photo;
        return std::nullopt;
    });

    // The handlers, in the back office's AJAX table and in the hygiene route's own.
    const auto guarded = [&server, data](void (*run)(SandboxServer &, CleaningData &, const RouteCall &)) {
        // The access check runs at each call, before the handler. When it fails the handler is not
        // started and nothing is sent from here; the call, with its reply, was handed to
        // hygieneAllowed.
        return [&server, data, run](const RouteCall &call) {
            if (hygieneAllowed(server, call))
                run(server, *data, call);
        };
    };
    // guarded takes a plain function pointer with three parameters. These lambdas capture nothing,
    // so they convert to one, and they adapt the functions with fewer or const parameters; a
    // capture would stop the code from compiling. cleaningSave already has the right form and is
    // passed as it is.
    const auto plan = [](SandboxServer &server, CleaningData &data, const RouteCall &call) { planGet(server, data, call); };
    const auto savePlan = [](SandboxServer &, CleaningData &data, const RouteCall &call) { planSave(data, call); };
    const auto cleanings = [](SandboxServer &server, CleaningData &data, const RouteCall &call) { cleaningList(server, data, call); };
    const auto oils = [](SandboxServer &server, CleaningData &data, const RouteCall &call) { oilsList(server, data, call); };
    // Both tables get the same handlers over the same data, so a cleaning saved through one shows
    // in the list of the other.
    for (RouteTable *table : {&server.adminAjax(), hub.ajax().get()}) {
        table->add("GET", QStringLiteral("ajax_hygiene_cleaning_plan.php"), RouteAccess::Session, guarded(plan));
        table->add("POST", QStringLiteral("ajax_hygiene_cleaning_plan.php"), RouteAccess::Session, guarded(savePlan));
        table->add("POST", QStringLiteral("ajax_hygiene_cleaning_save.php"), RouteAccess::Session, guarded(cleaningSave));
        table->add("GET", QStringLiteral("ajax_hygiene_cleaning_list.php"), RouteAccess::Session, guarded(cleanings));
        table->add("GET", QStringLiteral("ajax_hygiene_huiles_list.php"), RouteAccess::Session, guarded(oils));
    }
}

} // namespace p4v::sandbox
