/*
 * Defines the value types that hold a register reply after parsing, and the input of two saves. A
 * reply enters through fromApiJson of a named result type, the template walks the part common to
 * the registers, and the entry type's own fromApiJson reads the fields. The default member values
 * take part in the parsing, because the entry parsers pass many of them as fallbacks: changing a
 * "-" here changes what a missing field becomes. The records own their data, so a parsed result
 * does not depend on the JSON it came from.
 */
#pragma once
// The HACCP registers as the server lists them: one reply shape (the period and the entries) with
// one entry record per register, and the forms the traceability and use-by-date saves send.

#include <cstdint>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <QList>
#include <QString>
#include <QStringList>

// The period the server answered for; texts as sent, trimmed.
struct P4VHygienePeriod {
    // Dates and times stay texts; nothing here parses them or checks that the start comes before
    // the end.
    QString serviceTime;
    QString startYmd;
    QString endYmd;
    QString startSql;
    QString endSql;

    static P4VHygienePeriod fromApiJson(const boost::json::value &json);
    // Defaulted, so the comparison covers the members one by one, and a field added later joins it
    // without further work.
    bool operator==(const P4VHygienePeriod &) const = default;
};

struct P4VTemperatureEntry {
    std::int64_t id = 0;
    bool hasPhoto = false;
    QString checkpoint = QStringLiteral("-");
    QString temperatureDisplay = QStringLiteral("-");
    QString targetLabel = QStringLiteral("-");
    // Empty rather than "-" by default, so a missing raw operator can be told from the display
    // filler used for the short form.
    QString operatorRaw;
    QString operatorShort = QStringLiteral("-");
    QString observedAt = QStringLiteral("-");
    // This pair matches the defaults readStatus picks for "ok"; keep the two in step, so that a
    // default-built entry looks like a parsed one without a status.
    QString statusLabel = QStringLiteral("OK");
    QString statusTone = QStringLiteral("success");

    static P4VTemperatureEntry fromApiJson(const boost::json::object &json);
    bool operator==(const P4VTemperatureEntry &) const = default;
};

struct P4VThermalEntry {
    QString checkpoint = QStringLiteral("-");
    QString typeLabel = QStringLiteral("-");
    QString startedAt = QStringLiteral("-");
    QString endedAt = QStringLiteral("-");
    QString durationLabel = QStringLiteral("-");
    QString operatorRaw;
    QString operatorShort = QStringLiteral("-");
    // Used directly as the fallbacks of the parser, since thermal entries derive nothing from a
    // status key.
    QString statusLabel = QStringLiteral("OK");
    QString statusTone = QStringLiteral("success");
    // Kept as a JSON object instead of being split into fields, so keys unknown to this client
    // survive. Its type needs the full object header, not a forward declaration.
    boost::json::object printData;

    static P4VThermalEntry fromApiJson(const boost::json::object &json);
    bool operator==(const P4VThermalEntry &) const = default;
};

struct P4VOilEntry {
    std::int64_t id = 0;
    bool hasPhoto = false;
    QString checkpoint = QStringLiteral("-");
    QString actionLabel = QStringLiteral("-");
    QString operatorRaw;
    QString operatorShort = QStringLiteral("-");
    QString observedAt = QStringLiteral("-");

    static P4VOilEntry fromApiJson(const boost::json::object &json);
    bool operator==(const P4VOilEntry &) const = default;
};

struct P4VCleaningEntry {
    std::int64_t id = 0;
    bool hasPhoto = false;
    QString element = QStringLiteral("-");
    QString operatorRaw;
    QString operatorShort = QStringLiteral("-");
    QString observedAt = QStringLiteral("-");

    static P4VCleaningEntry fromApiJson(const boost::json::object &json);
    bool operator==(const P4VCleaningEntry &) const = default;
};

struct P4VTracabiliteEntry {
    QString checkpoint = QStringLiteral("-");
    QString lot = QStringLiteral("-");
    // Unlike the lot or the supplier, a missing date stays empty instead of turning into "-".
    QString dlcDisplay;
    QString operatorRaw;
    QString operatorShort = QStringLiteral("-");
    QString temperatureDisplay = QStringLiteral("-");
    QString supplier = QStringLiteral("-");
    QString observedAt = QStringLiteral("-");
    QString statusLabel = QStringLiteral("OK");
    QString statusTone = QStringLiteral("success");
    // Empty when the entry has no picture address; this record has no separate photo flag.
    QString photoUrl;

    static P4VTracabiliteEntry fromApiJson(const boost::json::object &json);
    bool operator==(const P4VTracabiliteEntry &) const = default;
};

struct P4VDlcEntry {
    QString checkpoint = QStringLiteral("-");
    QString typeLabel = QStringLiteral("-");
    QString lotDisplay = QStringLiteral("-");
    QString operatorRaw;
    QString operatorShort = QStringLiteral("-");
    QString observedAt = QStringLiteral("-");
    boost::json::object printData;

    static P4VDlcEntry fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDlcEntry &) const = default;
};

// One register reply: the period and the entries of the objects of `items`, in order.
template<typename Entry>
struct P4VHygieneRegister {
    P4VHygienePeriod period;
    QList<Entry> items;

    // Entry must offer a static fromApiJson that takes a JSON object. A reply of the wrong shape
    // is not an error here: a non-object gives an empty period and no items.
    static P4VHygieneRegister fromApiJson(const boost::json::value &json)
    {
        P4VHygieneRegister result;
        const boost::json::object *object = json.if_object();
        if (!object)
            return result;
        if (const boost::json::value *period = object->if_contains("period"))
            result.period = P4VHygienePeriod::fromApiJson(*period);
        // The pointer is null when the key is absent, so it is tested before is_array. An "items"
        // of another kind leaves the list empty but keeps the period already read.
        if (const boost::json::value *items = object->if_contains("items"); items && items->is_array()) {
            for (const boost::json::value &item : items->get_array()) {
                // Elements that are not objects are skipped without a gap: an object, the number 5
                // and another object give two entries, so list positions may differ from those in
                // the reply.
                if (const boost::json::object *entry = item.if_object())
                    result.items.append(Entry::fromApiJson(*entry));
            }
        }
        return result;
    }
    bool operator==(const P4VHygieneRegister &) const = default;
};

// The braces initialise the base from the register the template returned, which works because the
// struct is an aggregate; declaring a constructor would break that. Its fromApiJson hides the
// inherited one so that callers get the named type. The other result types follow the same
// pattern.
struct P4VTemperaturesResult : P4VHygieneRegister<P4VTemperatureEntry> {
    static P4VTemperaturesResult fromApiJson(const boost::json::value &json) { return {P4VHygieneRegister::fromApiJson(json)}; }
};
struct P4VThermalResult : P4VHygieneRegister<P4VThermalEntry> {
    static P4VThermalResult fromApiJson(const boost::json::value &json) { return {P4VHygieneRegister::fromApiJson(json)}; }
};
struct P4VOilsResult : P4VHygieneRegister<P4VOilEntry> {
    static P4VOilsResult fromApiJson(const boost::json::value &json) { return {P4VHygieneRegister::fromApiJson(json)}; }
};
struct P4VCleaningResult : P4VHygieneRegister<P4VCleaningEntry> {
    static P4VCleaningResult fromApiJson(const boost::json::value &json) { return {P4VHygieneRegister::fromApiJson(json)}; }
};
struct P4VTracabiliteResult : P4VHygieneRegister<P4VTracabiliteEntry> {
    static P4VTracabiliteResult fromApiJson(const boost::json::value &json) { return {P4VHygieneRegister::fromApiJson(json)}; }
};
struct P4VDlcResult : P4VHygieneRegister<P4VDlcEntry> {
    static P4VDlcResult fromApiJson(const boost::json::value &json) { return {P4VHygieneRegister::fromApiJson(json)}; }
};

// What the traceability capture saves (`tracabiliteSaveEntry`).
struct P4VTracabiliteEntryForm {
    // Fields left unset are empty texts; the form itself checks nothing.
    QString dlc;
    QString lot;
    QString observedAt;
    QString photo;
    QString productName;
    QString productType; // "sec", "frais", "surgele", "sensible" or "chaud"
    QString supplier;
    // A text, like the other fields, so it can be left empty when there is no reading.
    QString temperature;
};

// What the use-by-date label capture saves (`hygieneSaveDlcLabel`).
struct P4VDlcLabelForm {
    QString dlc;
    QString kind; // "finished" or "homemade"
    QStringList lots;
    QString product;
    // Held apart from lots, and nothing in this struct ensures that it is one of them.
    QString selectedLot;
};
