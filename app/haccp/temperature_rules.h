#pragma once
// The temperature texts typed in the HACCP dialogs, and the rules of the temperature reading
// dialog that need no widget: the due items, the slot key, the readings and the save's fields.

#include <cstdint>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <QList>
#include <QMap>
#include <QString>

// ---- Temperature texts ---------------------------------------------------------------------

// Commas become points; only digits, the first point and one leading minus stay.
QString sanitizeTemperatureInput(const QString &text);
// The cleaned text with its leading minus taken away, or one put in front ("" gives "-").
QString toggleTemperatureSign(const QString &text);
// A cleaned text that holds a number: at least one digit ("-" or "." alone is no reading).
bool isTemperatureReading(const QString &cleaned);

// ---- Reading dialog ------------------------------------------------------------------------

// The object elements of a due list whose id is above 0, in order; none when it is no list.
std::vector<boost::json::object> parseItems(const boost::json::value &items);

// The slot the readings are saved for: the server's entry slot, else the caller's, else the
// server's next slot (each trimmed); may be empty.
QString p4vChooseTemperatureSlotKey(const QString &entrySlotKey, const QString &callerSlotKey, const QString &nextSlotKey);

// What one opening of the dialog starts from, read from the due request's reply.
struct P4VTemperatureDue {
    std::vector<boost::json::object> items;
    std::int64_t equipmentTotal = 0;
    QString slotKey;
    QString serviceStart;
};
P4VTemperatureDue p4vTemperatureDueFromReply(const boost::json::object &reply, const QString &callerSlotKey);

// The line shown when nothing is due.
QString p4vTemperatureNothingDueText(std::int64_t equipmentTotal);

struct P4VTemperatureReading {
    std::int64_t id = 0;
    QString temperature;
    bool operator==(const P4VTemperatureReading &) const = default;
};

// The typed texts of the due items, in the items' order, for ids of 1 or more that have a field.
std::vector<P4VTemperatureReading> p4vCollectTemperatureReadings(const std::vector<boost::json::object> &items,
                                                                const QMap<std::int64_t, QString> &fields);

// Why the readings cannot be saved (a photographed item without reading, then no reading at
// all); empty when they can.
QString p4vTemperatureSaveError(const std::vector<P4VTemperatureReading> &readings, const QList<std::int64_t> &photoIds);

// The fields of the save after `action`, in order: items, photos (when any), slot_key and
// service_start_sql (when not empty). photos: id and base64 text, in the items' order.
boost::json::object p4vTemperatureSaveFields(const std::vector<P4VTemperatureReading> &readings,
                                            const QList<std::pair<std::int64_t, QString>> &photos,
                                            const QString &slotKey, const QString &serviceStart);
