// HACCP routes: the hygiene actions of "/dashboard_hygiene.php" and the register handlers, served
// both as back-office AJAX handlers ("/admin/ajax.php?f=…") and through the mobile API's hygiene
// route ("/shared_hygiene/ajax/…"), the client's second try. The equipment, the reading slots and
// the readings of earlier days come from data/hygiene.json; readings saved here live in memory.
// Other hygiene areas add their actions, handlers and photos through the hub (hygiene_shared.h).
#include <algorithm>
#include <map>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "sandbox/hygiene_shared.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Used to test for the file and to load it; the error texts below spell the file name out
// themselves.
constexpr const char *fixtureName = "hygiene.json";

// An id is unique within its establishment, not across the fixture file: two establishments may
// both have an equipment 1. Lookups therefore take the establishment together with the id.
struct Equipment {
    int id = 0;
    int entreprise = 0;
    QString name;
    QString type;
    double targetMin = 0;
    double targetMax = 0;
    // Equipment added without a target range (a free type) has none.
    bool hasRange = true;
};

// A reading slot of the business day, from its time of day.
struct Slot {
    // Becomes the tail of the dated slot key, so it must stay the same for a slot if readings
    // already keyed with it are to be found again.
    QString key;
    QTime from;
};

// One temperature taken for one piece of equipment. The establishment is stored beside the
// equipment id because the id alone does not identify the equipment, and because the reading
// outlives equipment that is deleted.
struct Reading {
    int id = 0;
    int entreprise = 0;
    int equipmentId = 0;
    double temperature = 0;
    int userId = 0;
    QDateTime observedAt;
    // Dated key of the slot the reading counts for, fixed when the reading is made. Whether a slot
    // is done is decided by comparing this text, not by looking at observedAt.
    QString slotKey;
    // The decoded picture bytes; empty means the reading has no photo.
    QByteArray photo;
};

// The state shared by the handlers, the day summary and the fixture loader. Loading fixtures
// replaces it as a whole, which drops readings and equipment saved in the meantime.
struct HygieneData {
    std::vector<Equipment> equipment;
    // Kept in order of time of day: slotAt takes the following element as the next slot and the
    // front as the first of the next day.
    std::vector<Slot> readingSlots;
    std::vector<Reading> readings;

    // Gives nullptr for an unknown id and also for an id that belongs to another establishment.
    // The pointer leads into the vector, so it must not be kept across an addition to the
    // equipment or a removal from it.
    const Equipment *equipmentOf(int entreprise, int id) const
    {
        for (const Equipment &item : equipment)
            if (item.id == id && item.entreprise == entreprise)
                return &item;
        return nullptr;
    }
};

// ---- Texts as the server writes them ---------------------------------------------------------------

QString targetLabel(const Equipment &item)
{
    // Without a range both limits are still 0, and a label built from them would show a target
    // that nobody set.
    if (!item.hasRange)
        return {};
    return QStringLiteral("%1 à %2").arg(hygieneDegrees(item.targetMin), hygieneDegrees(item.targetMax));
}

// Within the target: ok; within a degree of it: warn; else alert.
QString statusOf(const Equipment &item, double value)
{
    // With no target there is nothing to be out of, so any value counts as in order.
    if (!item.hasRange)
        return QStringLiteral("ok");
    if (value >= item.targetMin && value <= item.targetMax)
        return QStringLiteral("ok");
    // Both limits are included. For a target of 0 to 4, a value of 4 is ok, 4.5 and 5 are warn and
    // 5.1 is alert; below it, -1 is warn and -1.5 is alert.
    if (value >= item.targetMin - 1 && value <= item.targetMax + 1)
        return QStringLiteral("warn");
    return QStringLiteral("alert");
}

// ---- Slots ---------------------------------------------------------------------------------------------

struct SlotWindow {
    QString entryKey;
    QString nextKey;
    QDateTime serviceStart;
    QDateTime nextStart; // when the next slot opens
};

// Joins the date and the slot's own key with a hyphen, so the same slot on two days has two keys.
// The date passed in is that of the business day, which can be the day before the calendar date.
QString slotKey(const QDate &day, const Slot &slot)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-') + slot.key;
}

// The slot open at the moment: the last of the business day that has started (the first one
// before any has), and the one after it (the next day's first after the last).
SlotWindow slotAt(const HygieneData &data, const QDateTime &moment, const QString &serviceTime)
{
    // The result is worked out from the business day, not the calendar day, so the service time
    // decides which date goes into the keys.
    SlotWindow window;
    const QDateTime dayStart = businessDay(moment, serviceTime).first;
    window.serviceStart = dayStart;
    // Without slots both keys stay empty and nextStart stays invalid, which callers have to
    // expect; serviceStart is set all the same.
    if (data.readingSlots.empty())
        return window;
    const QDate day = dayStart.date();
    // Puts a slot's time of day on the calendar. A time before the start of service belongs to the
    // night at the end of the business day: with service from 04:00, a slot at 01:00 starts on the
    // following calendar date.
    const auto startOf = [&](const Slot &slot) {
        QDateTime start(day, slot.from);
        if (start < dayStart)
            start = start.addDays(1);
        return start;
    };
    // Starting from 0 makes the first slot the answer when none has started yet. With service from
    // 04:00 and slots at 08:00 and 18:00, 05:00 and 12:00 both give the 08:00 slot, and 20:00
    // gives the 18:00 one.
    std::size_t current = 0;
    for (std::size_t i = 0; i < data.readingSlots.size(); ++i)
        if (startOf(data.readingSlots[i]) <= moment)
            current = i;
    window.entryKey = slotKey(day, data.readingSlots[current]);
    // After the last slot the next key takes the following date and the first slot. In the example
    // above, at 20:00 it is tomorrow's 08:00 slot, and nextStart below is tomorrow at 08:00.
    window.nextKey = current + 1 < data.readingSlots.size() ? slotKey(day, data.readingSlots[current + 1])
                                                     : slotKey(day.addDays(1), data.readingSlots.front());
    window.nextStart = current + 1 < data.readingSlots.size() ? startOf(data.readingSlots[current + 1])
                                                              : startOf(data.readingSlots.front()).addDays(1);
    return window;
}

// ---- Fixtures ------------------------------------------------------------------------------------------

std::function<void()> readHygieneFixtures(SandboxServer &server, const std::shared_ptr<HygieneData> &data,
                                          const QString &dir, const Restaurant &next)
{
    // Loading has two steps: this function reads and checks into a separate object, and the
    // function it returns puts the result in place. A missing file is no error; its step just
    // empties the data, so nothing of an earlier fixture set remains.
    if (!QFileInfo::exists(QDir(dir).filePath(QLatin1String(fixtureName))))
        return [data] { *data = HygieneData(); };
    const json::object root = readFixture(dir, QLatin1String(fixtureName));
    // Filled here while the live data stays untouched, so a fixture error leaves the running state
    // as it was. It is held by a shared pointer because the returned step keeps it until it is
    // run.
    auto loaded = std::make_shared<HygieneData>();

    for (const json::value &value : arrayOf(member(root, "slots"))) {
        const QString where = QStringLiteral("hygiene.json: slot");
        Slot slot;
        slot.key = textOf(member(value, "key"));
        slot.from = QTime::fromString(textOf(member(value, "from")), QStringLiteral("HH:mm"));
        // An invalid time has to be stopped here, since slotAt builds its date-times from it
        // without checking.
        if (slot.key.isEmpty() || !slot.from.isValid())
            fixtureFail(where + QStringLiteral(": needs \"key\" and \"from\" (HH:MM)"));
        loaded->readingSlots.push_back(slot);
    }

    for (const json::value &value : arrayOf(member(root, "equipment"))) {
        Equipment item;
        item.id = int(intOf(member(value, "id")).value_or(0));
        const QString where = QStringLiteral("hygiene.json: equipment %1").arg(item.id);
        item.entreprise = int(intOf(member(value, "entreprise")).value_or(0));
        item.name = textOf(member(value, "nom_appareil"));
        item.type = textOf(member(value, "type_appareil"));
        const std::optional<double> low = doubleOf(member(value, "target_min"));
        const std::optional<double> high = doubleOf(member(value, "target_max"));
        // Both limits are required here, so equipment from the fixtures keeps hasRange at true.
        // The limits are dereferenced below without another test, which relies on fixtureFail not
        // returning.
        if (item.id <= 0 || item.name.isEmpty() || !low || !high || *low > *high)
            fixtureFail(where + QStringLiteral(": needs a positive \"id\", \"nom_appareil\" and target_min <= target_max"));
        // Checked against the restaurant being loaded, not the one the server holds at this
        // moment, which may have other establishments.
        if (!next.establishment(item.entreprise))
            fixtureFail(where + QStringLiteral(": unknown establishment %1").arg(item.entreprise));
        // Looks among the items accepted so far, so the second of two equal ids in one
        // establishment is the one reported.
        if (loaded->equipmentOf(item.entreprise, item.id))
            fixtureFail(where + QStringLiteral(": id used twice"));
        item.targetMin = *low;
        item.targetMax = *high;
        loaded->equipment.push_back(item);
    }

    // Read once, so that days_ago counts back from the same moment for all readings.
    const QDateTime now = server.now();
    for (const json::value &value : arrayOf(member(root, "readings"))) {
        Reading reading;
        reading.id = int(intOf(member(value, "id")).value_or(0));
        const QString where = QStringLiteral("hygiene.json: reading %1").arg(reading.id);
        reading.equipmentId = int(intOf(member(value, "equipment_id")).value_or(0));
        reading.entreprise = int(intOf(member(value, "entreprise")).value_or(0));
        // The equipment has to be loaded before the readings, because each reading is checked
        // against it here.
        const Equipment *item = loaded->equipmentOf(reading.entreprise, reading.equipmentId);
        const std::optional<double> temperature = doubleOf(member(value, "temperature"));
        const std::optional<qint64> daysAgo = intOf(member(value, "days_ago"));
        const QTime time = QTime::fromString(textOf(member(value, "time")), QStringLiteral("HH:mm"));
        // A days_ago of 0 is refused: the fixtures hold earlier days, and readings of the current
        // day come from saveTemperature.
        if (reading.id <= 0 || !item || !temperature || !daysAgo || *daysAgo < 1 || !time.isValid())
            fixtureFail(where + QStringLiteral(": needs \"id\", \"entreprise\", an \"equipment_id\" of that establishment, "
                                               "\"temperature\", \"days_ago\" (1 or more) and \"time\" (HH:MM)"));
        reading.temperature = *temperature;
        reading.userId = int(intOf(member(value, "user_id")).value_or(0));
        const User *user = next.user(reading.userId);
        // The operator must exist in the restaurant being loaded and be assigned to the
        // establishment of the reading. A missing user_id becomes 0 and goes through the same
        // check.
        if (!user || !user->establishments.contains(reading.entreprise))
            fixtureFail(where + QStringLiteral(": user %1 does not work there").arg(reading.userId));
        reading.observedAt = hygieneFixtureMoment(now, next, reading.entreprise, *daysAgo, time);
        const QString photo = textOf(member(value, "photo"));
        if (!photo.isEmpty())
            reading.photo = readHygieneFixturePicture(dir, photo, where);
        loaded->readings.push_back(reading);
    }
    // Has to come before the slot keys are worked out, because slotAt depends on the order. That
    // is also why the readings get their keys in a second pass and not while they are read.
    std::sort(loaded->readingSlots.begin(), loaded->readingSlots.end(), [](const Slot &a, const Slot &b) { return a.from < b.from; });
    // Slot keys of the fixture readings, by the establishments' service times.
    for (Reading &reading : loaded->readings) {
        const Establishment *est = next.establishment(reading.entreprise);
        // Uses the service time of the restaurant being loaded. The establishment was already
        // checked through the equipment, so the fallback time is just a guard against a null
        // pointer.
        reading.slotKey = slotAt(*loaded, reading.observedAt, est ? est->serviceTime : QStringLiteral("04:00:00")).entryKey;
    }
    // The step that makes the loaded data live. The ids must be reported to the hub before the
    // move, which empties loaded; for the same reason the step is good for one run. The hub needs
    // them because it also hands out the ids of new readings.
    return [data, loaded, &server] {
        for (const Reading &reading : loaded->readings)
            HygieneHub::of(server).reserveLogId(reading.id);
        *data = std::move(*loaded);
    };
}

// ---- Register list ---------------------------------------------------------------------------------------

json::object readingJson(SandboxServer &server, const HygieneData &data, const Reading &reading)
{
    // Null once the equipment has been deleted. The reading is still listed then, with an empty
    // name and target and the status ok, as no target is left to judge it by.
    const Equipment *item = data.equipmentOf(reading.entreprise, reading.equipmentId);
    const User *user = server.restaurant().user(reading.userId);
    json::object out;
    out["id"] = reading.id;
    out["has_photo"] = !reading.photo.isEmpty();
    out["checkpoint"] = jsonString(item ? item->name : QString());
    // Formatted by the same helper as the target label, so the value and its limits read alike in
    // the list.
    out["temperature_display"] = jsonString(hygieneDegrees(reading.temperature));
    out["target_label"] = jsonString(item ? targetLabel(*item) : QString());
    out["operator_raw"] = jsonString(operatorFullName(user));
    out["operator_short"] = jsonString(operatorShortName(user));
    out["observed_at"] = jsonString(reading.observedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    out["status"] = jsonString(item ? statusOf(*item, reading.temperature) : QStringLiteral("ok"));
    return out;
}

// Hands the readings to the shared list code, with observedAt as the date member it works on and a
// function that turns one reading into its row. When access is refused it returns without sending
// anything itself.
void temperaturesList(SandboxServer &server, const HygieneData &data, const RouteCall &call)
{
    if (!hygieneAllowed(server, call))
        return;
    sendHygieneList(server, call, data.readings, &Reading::observedAt,
                    [&](const Reading &reading) { return readingJson(server, data, reading); });
}

// ---- Hygiene actions --------------------------------------------------------------------------------------

void dueTemperature(SandboxServer &server, const HygieneData &data, const RouteCall &call, const json::object &)
{
    // The establishment comes from the session and not from the request, so a client sees the
    // equipment of the establishment it is logged in to.
    const int entreprise = call.session->entreprise;
    const SlotWindow window = slotAt(data, server.now(), hygieneServiceTime(server, entreprise));
    json::array items;
    int total = 0;
    for (const Equipment &item : data.equipment) {
        if (item.entreprise != entreprise)
            continue;
        ++total;
        // Done means a reading keyed to the open slot exists. One keyed to another slot does not
        // count, even if it was saved a minute ago, so the equipment becomes due again when the
        // next slot opens.
        const bool done = std::any_of(data.readings.begin(), data.readings.end(), [&](const Reading &reading) {
            return reading.entreprise == entreprise && reading.equipmentId == item.id && reading.slotKey == window.entryKey;
        });
        if (done)
            continue;
        json::object due;
        due["id"] = item.id;
        due["nom_appareil"] = jsonString(item.name);
        due["type_appareil"] = jsonString(item.type);
        // Equipment without a range sends 0 for both limits here; the empty target_label is what
        // tells it apart from a real target of 0.
        due["target_min"] = item.targetMin;
        due["target_max"] = item.targetMax;
        due["target_label"] = jsonString(targetLabel(item));
        items.push_back(std::move(due));
    }
    json::object progress;
    progress["equipment_total"] = total;
    // Derived from what is left over: with 5 pieces of equipment and 2 still due it is 3. It must
    // be computed before items is moved into the body.
    progress["done_count"] = total - int(items.size());
    progress["entry_slot_key"] = jsonString(window.entryKey);
    progress["next_slot_key"] = jsonString(window.nextKey);
    progress["service_start_sql"] = jsonString(sqlDateTime(window.serviceStart));
    json::object body;
    body["progress"] = std::move(progress);
    body["items"] = std::move(items);
    call.reply->send(ok(std::move(body)));
}

// Saves a batch of readings for one slot, all or none. The readings are built and checked in a
// local list, photos are attached to them there, and ids are given and the list stored at the very
// end.
void saveTemperature(SandboxServer &server, HygieneData &data, const RouteCall &call, const json::object &body)
{
    const int entreprise = call.session->entreprise;
    const QString serviceTime = hygieneServiceTime(server, entreprise);
    const QDateTime now = server.now();
    const json::value *items = member(body, "items");
    if (!items || !items->is_array() || items->as_array().empty())
        return call.reply->send(invalid(QStringLiteral("Aucun relevé à enregistrer.")));
    // One key serves the whole batch: the one the client sent, else that of the slot open now.
    QString slot = textOf(member(body, "slot_key"));
    if (slot.isEmpty())
        slot = slotAt(data, now, serviceTime).entryKey;

    // Everything is checked before anything is kept.
    std::vector<Reading> added;
    for (const json::value &value : items->as_array()) {
        // A missing id becomes 0, which no equipment has, so it ends in the same refusal as an
        // unknown one.
        const int id = int(intOf(member(value, "id")).value_or(0));
        const Equipment *item = data.equipmentOf(entreprise, id);
        if (!item)
            return call.reply->send(invalid(QStringLiteral("Équipement inconnu (%1).").arg(id)));
        const std::optional<double> temperature = doubleOf(member(value, "temperature"));
        // Both bounds are accepted, so -60 and 300 pass. This is about values that make sense at
        // all; a value outside the equipment's own target is stored and shows up later through
        // statusOf.
        if (!temperature || *temperature < -60 || *temperature > 300)
            return call.reply->send(invalid(QStringLiteral("Température invalide pour %1.").arg(item->name)));
        Reading reading;
        reading.entreprise = entreprise;
        reading.equipmentId = id;
        reading.temperature = *temperature;
        reading.userId = call.session->userId;
        // Drops the milliseconds, so 12:00:05.250 is stored as 12:00:05.
        reading.observedAt = now.addMSecs(-now.time().msec());
        reading.slotKey = slot;
        added.push_back(reading);
    }
    // Photos come as an object keyed by equipment id, apart from the readings they belong to.
    const json::object photos = objectOf(member(body, "photos"));
    for (const auto &entry : photos) {
        // Object keys are text. One that is not a number becomes 0, matches no reading and is
        // refused just below.
        const int id = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size())).toInt();
        // Searches this batch and not the stored readings, so a photo cannot be added to an
        // earlier reading this way. If the batch holds the same equipment twice, the first of the
        // two gets the photo.
        const auto target = std::find_if(added.begin(), added.end(), [id](const Reading &r) { return r.equipmentId == id; });
        if (target == added.end())
            return call.reply->send(invalid(QStringLiteral("Photo sans relevé (équipement %1).").arg(id)));
        const std::optional<QByteArray> decoded = decodeHygienePhoto(&entry.value());
        // One unreadable photo refuses the whole batch, its valid readings included; nothing has
        // been stored at this point.
        if (!decoded)
            return call.reply->send(invalid(QStringLiteral("Photo illisible (équipement %1).").arg(id)));
        target->photo = *decoded;
    }
    for (Reading &reading : added) {
        // Ids are taken now that no refusal can follow, so a refused request uses none up.
        reading.id = HygieneHub::of(server).takeLogId();
        data.readings.push_back(std::move(reading));
    }
    // Moving the readings out leaves the elements in place, so the size is still the number saved.
    const int count = int(added.size());
    json::object out;
    out["saved"] = count;
    out["message"] = jsonString(count > 1 ? QStringLiteral("%1 relevés enregistrés.").arg(count)
                                          : QStringLiteral("1 relevé enregistré."));
    call.reply->send(ok(std::move(out)));
}

// ---- Equipment -----------------------------------------------------------------------------------------

// A target as the list writes it: "4", "-18", "3.5"; empty without a range.
json::value targetText(const Equipment &item, double value)
{
    // Gives text where due_temperature gives numbers, so that a missing range can be sent as an
    // empty string and not as 0.
    return jsonString(item.hasRange ? QString::number(value) : QString());
}

// Lists the equipment of the session's establishment in the order it was stored, with additions at
// the end.
void equipmentList(SandboxServer &, HygieneData &data, const RouteCall &call, const json::object &)
{
    json::array items;
    for (const Equipment &item : data.equipment) {
        if (item.entreprise != call.session->entreprise)
            continue;
        json::object out;
        out["id"] = item.id;
        out["nom_appareil"] = jsonString(item.name);
        out["type_appareil"] = jsonString(item.type);
        out["target_min"] = targetText(item, item.targetMin);
        out["target_max"] = targetText(item, item.targetMax);
        items.push_back(std::move(out));
    }
    json::object body;
    body["items"] = std::move(items);
    call.reply->send(ok(std::move(body)));
}

// Adds a new piece of equipment on each successful call; no id is read from the body, so it does
// not change an existing one.
void saveEquipment(SandboxServer &, HygieneData &data, const RouteCall &call, const json::object &body)
{
    Equipment item;
    item.entreprise = call.session->entreprise;
    item.name = textOf(member(body, "nom_appareil")).trimmed();
    item.type = textOf(member(body, "type_appareil")).trimmed();
    const QString low = textOf(member(body, "target_min")).trimmed();
    const QString high = textOf(member(body, "target_max")).trimmed();
    if (item.name.isEmpty() || item.type.isEmpty())
        return call.reply->send(invalid(QStringLiteral("Nom et type de l'appareil obligatoires.")));
    // Two empty limits mean no range. One limit alone still counts as a range and then fails
    // below, as empty text is not a number: "0" with an empty maximum is refused.
    item.hasRange = !low.isEmpty() || !high.isEmpty();
    if (item.hasRange) {
        bool lowOk = false;
        bool highOk = false;
        // Reads a decimal point whatever the system language, so "3.5" is accepted and "3,5" is
        // refused. Equal limits are allowed.
        item.targetMin = low.toDouble(&lowOk);
        item.targetMax = high.toDouble(&highOk);
        if (!lowOk || !highOk || item.targetMin > item.targetMax)
            return call.reply->send(invalid(QStringLiteral("Seuils de température invalides.")));
    }
    // Looks through the equipment of all establishments, so the new id differs from those in use
    // anywhere. With 3 and 7 present the new one is 8; with no equipment it is 1.
    int id = 0;
    for (const Equipment &known : data.equipment)
        id = std::max(id, known.id);
    item.id = id + 1;
    data.equipment.push_back(item);
    json::object out;
    out["id"] = item.id;
    out["message"] = jsonString(QStringLiteral("Équipement enregistré."));
    call.reply->send(ok(std::move(out)));
}

// Equipment of another establishment is answered like an unknown id, and so is a missing id, which
// becomes 0.
void deleteEquipment(SandboxServer &, HygieneData &data, const RouteCall &call, const json::object &body)
{
    const int id = int(intOf(member(body, "id")).value_or(0));
    const auto found = std::find_if(data.equipment.begin(), data.equipment.end(), [&](const Equipment &item) {
        return item.id == id && item.entreprise == call.session->entreprise;
    });
    if (found == data.equipment.end())
        return call.reply->send(notFound(QStringLiteral("Équipement introuvable.")));
    // Its readings stay in the history.
    data.equipment.erase(found);
    call.reply->send(ok(json::object{}));
}

// Looks for the photo among the temperature readings first and asks the hub for the other hygiene
// areas after that. One lookup by id can serve both because the log ids of new readings come from
// the hub.
void logPhoto(SandboxServer &server, const HygieneData &data, const RouteCall &call, const json::object &body)
{
    const int id = int(intOf(member(body, "log_id")).value_or(0));
    std::optional<QByteArray> photo;
    for (const Reading &reading : data.readings) {
        // A reading without a photo does not count as found, so it leads on to the hub and, if
        // that has nothing either, to the same answer as an unknown id.
        if (reading.id == id && reading.entreprise == call.session->entreprise && !reading.photo.isEmpty())
            photo = reading.photo;
    }
    if (!photo)
        photo = HygieneHub::of(server).photo(call.session->entreprise, id);
    if (!photo)
        return call.reply->send(notFound(QStringLiteral("Photo introuvable.")));
    json::object out;
    out["log_id"] = id;
    out["photo_base64"] = jsonString(QString::fromLatin1(photo->toBase64()));
    call.reply->send(ok(std::move(out)));
}

// Runs one hygiene action: access, then the JSON body, then the action's name in lower case.
// Handlers receive the parsed body, so they do not read the request again.
void dashboardHygiene(SandboxServer &server, HygieneData &data, const RouteCall &call)
{
    if (!hygieneAllowed(server, call))
        return;
    // The helper is given the reply along with the request; on an empty result nothing more is
    // sent here.
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    const QString action = textOf(member(*body, "action")).toLower();
    using Action = std::function<void(SandboxServer &, HygieneData &, const RouteCall &, const json::object &)>;
    // Built on the first call and kept, which works because the handlers are plain functions that
    // get their state as arguments. Those that take the data as const fit the same signature.
    static const std::map<QString, Action> actions{
        {QStringLiteral("due_temperature"), dueTemperature},
        {QStringLiteral("save_temperature"), saveTemperature},
        {QStringLiteral("log_photo"), logPhoto},
        {QStringLiteral("equipment_list"), equipmentList},
        {QStringLiteral("save_equipment"), saveEquipment},
        {QStringLiteral("delete_equipment"), deleteEquipment},
    };
    // These names come first, so an action that another area adds to the hub under one of them
    // would not be reached.
    const auto found = actions.find(action);
    if (found != actions.end())
        return found->second(server, data, call, *body);
    if (const HygieneHub::Action *added = HygieneHub::of(server).action(action))
        return (*added)(call, *body);
    call.reply->send(invalid(QStringLiteral("Action hygiène inconnue du bac à sable : %1.").arg(action)));
}

// The temperatures card of the day's summary: late while equipment of the open slot is not read
// (and an alert asks for it), its readings out of target as anomalies, the others as tasks done.
void temperaturesDay(SandboxServer &server, const HygieneData &data, int entreprise, const QDateTime &now, HygieneDayPart &day)
{
    // Uses the same slot and the same test for done as dueTemperature, so the card and the list of
    // due readings agree.
    const QString serviceTime = hygieneServiceTime(server, entreprise);
    const SlotWindow window = slotAt(data, now, serviceTime);
    int total = 0;
    int done = 0;
    for (const Equipment &item : data.equipment) {
        if (item.entreprise != entreprise)
            continue;
        ++total;
        // Adds 1 when at least one reading exists for the slot, so two readings of one fridge
        // still count once.
        done += std::any_of(data.readings.begin(), data.readings.end(), [&](const Reading &reading) {
            return reading.entreprise == entreprise && reading.equipmentId == item.id && reading.slotKey == window.entryKey;
        });
    }
    const QString label = QString::fromUtf16(u"Températures");
    // False without equipment, as 0 is not less than 0. The card is then neutral and no alert is
    // raised.
    const bool due = done < total;
    json::object module;
    module["module_key"] = "temperatures";
    module["label"] = jsonString(label);
    module["count_label"] = jsonString(total > 0 ? QString::fromUtf16(u"%1/%2 relevés").arg(done).arg(total)
                                                 : QString::fromUtf16(u"Aucun équipement"));
    module["button_tone"] = due ? "warning" : (total > 0 ? "success" : "neutral");
    module["slot_key"] = jsonString(window.entryKey);
    // When the open slot changes, and the card with it, in milliseconds since the epoch; 0 if
    // there are no slots and so no next start.
    module["refresh_at_ms"] = window.nextStart.isValid() ? window.nextStart.toMSecsSinceEpoch() : 0;
    day.modules.push_back(std::move(module));
    if (due) {
        json::object alert;
        alert["tone"] = "warning";
        alert["icon"] = "temperature";
        const int missing = total - done;
        alert["text"] = jsonString(missing > 1 ? QString::fromUtf16(u"%1 relevés de température à faire").arg(missing)
                                               : QString::fromUtf16(u"1 relevé de température à faire"));
        alert["action"] = "temperature_due";
        alert["slot_key"] = jsonString(window.entryKey);
        day.alerts.push_back(std::move(alert));
    }

    // The rest goes by business day rather than by slot: readings of earlier slots of the same day
    // are listed too, even though they no longer count for the card above.
    const QDate today = hygieneBusinessDate(now, serviceTime);
    for (const Reading &reading : data.readings) {
        if (reading.entreprise != entreprise || hygieneBusinessDate(reading.observedAt, serviceTime) != today)
            continue;
        const Equipment *item = data.equipmentOf(entreprise, reading.equipmentId);
        // A reading whose equipment was deleted counts as ok, and is listed among the completed
        // tasks with an empty name.
        const QString status = item ? statusOf(*item, reading.temperature) : QStringLiteral("ok");
        const QString who = operatorShortName(server.restaurant().user(reading.userId));
        const QString name = item ? item->name : QString();
        // The continue in this branch also protects the code below, which dereferences item: any
        // other status than ok can come only from equipment that still exists.
        if (status == QLatin1String("ok")) {
            day.completed.emplace_back(reading.observedAt, hygieneOverviewEntry(QStringLiteral("temperatures"), label, name, {},
                                                                                reading.observedAt, who, QStringLiteral("Conforme"),
                                                                                QStringLiteral("success")));
            continue;
        }
        const QString error = QString::fromUtf16(u"Relevé %1, cible %2").arg(hygieneDegrees(reading.temperature), targetLabel(*item));
        // Both warn and alert are listed as anomalies; this picks between the milder and the
        // stronger wording. For a target of 0 to 4, 4.5 is to be watched and 8 is out of target.
        const bool alert = status == QLatin1String("alert");
        day.anomalies.emplace_back(reading.observedAt,
                                   hygieneOverviewEntry(QStringLiteral("temperatures"), label, name, error, reading.observedAt, who,
                                                        alert ? QStringLiteral("Hors cible") : QString::fromUtf16(u"À surveiller"),
                                                        alert ? QStringLiteral("alert") : QStringLiteral("warn")));
    }
}

} // namespace

void registerHaccpRoutes(RouteTable &routes, SandboxServer &server)
{
    // One object shared by the closures below, which keeps it alive as long as any of them. The
    // server is captured by reference and has to outlive them.
    auto data = std::make_shared<HygieneData>();
    // Loading fills the same object the routes use, so they see new fixtures without being
    // registered again.
    server.addFixtures([&server, data](const QString &dir, const Restaurant &next) {
        return readHygieneFixtures(server, data, dir, next);
    });

    HygieneHub::of(server).addDaySource([&server, data](int entreprise, const QDateTime &now, HygieneDayPart &day) {
        temperaturesDay(server, *data, entreprise, now, day);
    });

    routes.add("POST", apiRoute("/dashboard_hygiene.php"), RouteAccess::Session,
               [&server, data](const RouteCall &call) { dashboardHygiene(server, *data, call); });

    // The register handlers, in the back office's AJAX table and in the hygiene route's own.
    const std::shared_ptr<RouteTable> hygieneAjax = HygieneHub::of(server).ajax();
    // Turns a plain handler function into a route closure bound to the server and the data, so
    // that the same function can be added to both tables.
    const auto handler = [&server, data](void (*run)(SandboxServer &, const HygieneData &, const RouteCall &)) {
        return [&server, data, run](const RouteCall &call) { run(server, *data, call); };
    };
    // Added under the same file name in both tables, so the two ways in give the same answer.
    for (RouteTable *table : {&server.adminAjax(), hygieneAjax.get()})
        table->add("GET", QStringLiteral("ajax_hygiene_temperatures_list.php"), RouteAccess::Session, handler(temperaturesList));

    const QString hygieneRoute = apiRoute("/shared_hygiene/ajax/{file}");
    // Both methods are accepted on this outer route; the method is then up to the inner table,
    // where the temperature list is registered for GET.
    for (const QByteArray method : {"GET", "POST"}) {
        routes.add(method, hygieneRoute, RouteAccess::Session, [&server, hygieneAjax](const RouteCall &call) {
            const QString file = call.param(QStringLiteral("file"));
            static const QRegularExpression fileName(QStringLiteral("^[A-Za-z0-9_-]+\\.php$"));
            // The file must be letters, digits, hyphens or underscores followed by .php. A name
            // such as "a.b.php" or one with a slash gets this 400 before the table is searched.
            if (!fileName.match(file).hasMatch())
                return call.reply->send(envelope(400, "invalid_ajax_route", QStringLiteral("Route hygiène invalide (invalid_ajax_route).")));
            // The last argument is the answer for a well-formed name the table does not have, so
            // the client can tell it by its code from the malformed one above.
            server.dispatch(*hygieneAjax, file, call.request, call.reply,
                            envelope(404, "ajax_not_found", QStringLiteral("Action hygiène inconnue : %1 (ajax_not_found).").arg(file)));
        });
    }
    routes.acceptForms(hygieneRoute);
}

} // namespace p4v::sandbox
