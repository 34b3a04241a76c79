/*
 * Cleans typed temperatures, reads the due reply and builds the fields of a save, all without
 * widgets or shared state. p4vTemperatureDueFromReply filters the items and picks the slot when
 * the dialog opens. For a save, p4vCollectTemperatureReadings comes first, then
 * p4vTemperatureSaveError checks its result and p4vTemperatureSaveFields packs it. Temperatures
 * stay text throughout and are not converted to numbers, so "4.50" is sent as "4.50".
 */
#include "haccp/temperature_rules.h"

#include <algorithm>

#include <boost/json/array.hpp>

#include "api/mobile_api_client.h"
#include "core/readers.h"

namespace {

boost::json::string jsonText(const QString &text)
{
    return P4VMobileApiClient::jsonText(text);
}

} // namespace

// Works in three passes: filter the characters, settle the sign, then join everything after the
// first point. For " -3,5.2" the filter keeps "-3.5.2", the sign is noted and removed, and "3.5.2"
// becomes "3.52", so the result is "-3.52".
QString sanitizeTemperatureInput(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (c == u',')
            c = u'.';
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-')
            kept.append(c);
    }
    // Read before the minuses are removed. Only a minus in front of all other kept characters
    // counts, so "3-4" becomes "34" and not a negative number.
    const bool negative = kept.startsWith(u'-');
    kept.remove(u'-');
    const qsizetype point = kept.indexOf(u'.');
    if (point >= 0) {
        QString rest = kept.mid(point + 1);
        rest.remove(u'.');
        kept = kept.left(point + 1) + rest;
    }
    return negative ? u'-' + kept : kept;
}

// Cleaning first lets the sign be tested on the first character alone: "3,5" becomes "-3.5", and a
// second call gives "3.5".
QString toggleTemperatureSign(const QString &text)
{
    const QString cleaned = sanitizeTemperatureInput(text);
    const QString toggled = cleaned.startsWith(u'-') ? cleaned.mid(1) : u'-' + cleaned;
    return sanitizeTemperatureInput(toggled);
}

// Expects cleaned text, because isDigit() also accepts digits of other scripts, which the
// sanitizer removes. "5." counts as a reading, "-." does not.
bool isTemperatureReading(const QString &cleaned)
{
    for (const QChar c : cleaned) {
        if (c.isDigit())
            return true;
    }
    return false;
}

std::vector<boost::json::object> parseItems(const boost::json::value &items)
{
    std::vector<boost::json::object> due;
    for (boost::json::object &item : p4vMapList(items)) {
        if (p4vInt(p4vMember(item, "id")) > 0)
            due.push_back(std::move(item));
    }
    return due;
}

QString p4vChooseTemperatureSlotKey(const QString &entrySlotKey, const QString &callerSlotKey, const QString &nextSlotKey)
{
    for (const QString *key : {&entrySlotKey, &callerSlotKey, &nextSlotKey}) {
        // Trimming before the test makes a blank key count as missing: with "  " from the entry
        // slot and "a" from the caller, the result is "a".
        const QString trimmed = p4vTrim(*key);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

P4VTemperatureDue p4vTemperatureDueFromReply(const boost::json::object &reply, const QString &callerSlotKey)
{
    const boost::json::object &progress = asMapStatic(p4vMember(reply, "progress"));
    P4VTemperatureDue due;
    due.items = parseItems(p4vMember(reply, "items"));
    // The items must be parsed before this line, as their filtered count is the fallback when the
    // reply gives no total.
    due.equipmentTotal = p4vInt(p4vMember(progress, "equipment_total"), static_cast<std::int64_t>(due.items.size()));
    due.slotKey = p4vChooseTemperatureSlotKey(p4vString(p4vMember(progress, "entry_slot_key")), callerSlotKey,
                                              p4vString(p4vMember(progress, "next_slot_key")));
    due.serviceStart = p4vString(p4vMember(progress, "service_start_sql"));
    return due;
}

// An empty list has two causes, told apart by the total: no equipment at all, or equipment whose
// readings are all done. With no total in the reply, the fallback is 0 and the first text is
// shown.
QString p4vTemperatureNothingDueText(std::int64_t equipmentTotal)
{
    return equipmentTotal < 1 ? QString::fromUtf16(u"Aucun équipement à relever.") : QString::fromUtf16(u"Relevé complet.");
}

std::vector<P4VTemperatureReading> p4vCollectTemperatureReadings(const std::vector<boost::json::object> &items,
                                                                const QMap<std::int64_t, QString> &fields)
{
    std::vector<P4VTemperatureReading> readings;
    for (const boost::json::object &item : items) {
        const std::int64_t id = p4vInt(p4vMember(item, "id"));
        const auto field = fields.constFind(id);
        if (id < 1 || field == fields.constEnd())
            continue;
        const QString cleaned = sanitizeTemperatureInput(p4vTrim(*field));
        if (isTemperatureReading(cleaned))
            readings.push_back({id, cleaned});
    }
    return readings;
}

QString p4vTemperatureSaveError(const std::vector<P4VTemperatureReading> &readings, const QList<std::int64_t> &photoIds)
{
    // Photos are checked before the empty list, so a photo with no reading at all gets the message
    // about photographed equipment and not the general one.
    for (const std::int64_t id : photoIds) {
        const bool read = std::any_of(readings.begin(), readings.end(),
                                      [id](const P4VTemperatureReading &reading) { return reading.id == id; });
        if (!read)
            return QString::fromUtf16(u"Saisissez la température des équipements photographiés.");
    }
    if (readings.empty())
        return QString::fromUtf16(u"Saisissez au moins une température.");
    return {};
}

boost::json::object p4vTemperatureSaveFields(const std::vector<P4VTemperatureReading> &readings,
                                            const QList<std::pair<std::int64_t, QString>> &photos,
                                            const QString &slotKey, const QString &serviceStart)
{
    boost::json::object fields;
    boost::json::array items;
    for (const P4VTemperatureReading &reading : readings)
        items.push_back(boost::json::object{{"id", reading.id}, {"temperature", jsonText(reading.temperature)}});
    fields["items"] = std::move(items);
    if (!photos.isEmpty()) {
        boost::json::object byId;
        // JSON object keys are strings, so id 12 becomes "12". The items array above carries its
        // ids as numbers.
        for (const auto &[id, photo] : photos)
            byId[std::to_string(id)] = jsonText(photo);
        fields["photos"] = std::move(byId);
    }
    // An empty slot key or service start is left out altogether and not sent as an empty string.
    if (!slotKey.isEmpty())
        fields["slot_key"] = jsonText(slotKey);
    if (!serviceStart.isEmpty())
        fields["service_start_sql"] = jsonText(serviceStart);
    return fields;
}
