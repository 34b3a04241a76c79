/*
 * Turns the JSON of the server's hygiene registers into typed records. The register template in
 * the header starts the work: it hands over the period value and one JSON object per entry. The
 * reads go through small local helpers, which put a JSON null in place of a missing key and leave
 * the conversion to the shared p4v readers. A record is built with its defaults first, and many of
 * those defaults then serve as the fallbacks of its own fields, so the filler texts are written
 * once, in the struct definitions.
 */
#include "api/hygiene_records.h"

#include "core/readers.h"

namespace {

// Returns a reference into json, or to the shared null when the key is absent, so the result must
// not outlive json. Callers can't tell a missing key from an explicit null.
const boost::json::value &field(const boost::json::object &json, std::string_view key)
{
    // Static because a reference to it leaves the function; an automatic variable would be gone by
    // then.
    static const boost::json::value none;
    const boost::json::value *value = json.if_contains(key);
    return value ? *value : none;
}

// The fallback may be the very field being assigned, as in out.lot = text(json, "lot", out.lot):
// the new text is complete before it replaces the old one.
QString text(const boost::json::object &json, std::string_view key, const QString &fallback = {})
{
    return p4vString(field(json, key), fallback);
}

// Only the JSON boolean true counts: 1 or "1" from an older server stays false.
bool strictTrue(const boost::json::object &json, std::string_view key)
{
    // get_bool requires a value of bool kind, so the kind test has to come first.
    const boost::json::value &value = field(json, key);
    return value.is_bool() && value.get_bool();
}

// The entry's status ("ok", "warn", "alert"; anything else is "ok") gives the defaults of its
// label and tone; a label or tone sent by the server wins.
void readStatus(const boost::json::object &json, const QString &warnLabel, const QString &alertLabel, QString &label,
                QString &tone)
{
    // Lower-casing makes "ALERT" and "alert" the same case. A temperature entry with just "warn"
    // gets "A surveiller" and "warning"; if it also sends the tone "Danger", the label stays and
    // the tone becomes "danger".
    const QString status = text(json, "status", QStringLiteral("ok")).toLower();
    QString defaultLabel = QStringLiteral("OK");
    QString defaultTone = QStringLiteral("success");
    if (status == QLatin1String("alert")) {
        defaultLabel = alertLabel;
        defaultTone = QStringLiteral("danger");
    } else if (status == QLatin1String("warn")) {
        defaultLabel = warnLabel;
        defaultTone = QStringLiteral("warning");
    }
    label = text(json, "status_label", defaultLabel);
    // The tone is lower-cased but not compared with a list, so a tone other than the three
    // defaults passes through as sent.
    tone = text(json, "status_tone", defaultTone).toLower();
}

// Returned by value, so the entry keeps its map after the reply has been destroyed.
boost::json::object mapOf(const boost::json::object &json, std::string_view key)
{
    return p4vMap(field(json, key));
}

} // namespace

P4VHygienePeriod P4VHygienePeriod::fromApiJson(const boost::json::value &json)
{
    const boost::json::object &period = asMapStatic(json);
    P4VHygienePeriod out;
    out.serviceTime = text(period, "service_time");
    out.startYmd = text(period, "start_ymd");
    out.endYmd = text(period, "end_ymd");
    out.startSql = text(period, "start_sql");
    out.endSql = text(period, "end_sql");
    return out;
}

P4VTemperatureEntry P4VTemperatureEntry::fromApiJson(const boost::json::object &json)
{
    P4VTemperatureEntry out;
    out.id = p4vInt(field(json, "id"));
    out.hasPhoto = strictTrue(json, "has_photo");
    out.checkpoint = text(json, "checkpoint", out.checkpoint);
    out.temperatureDisplay = text(json, "temperature_display", out.temperatureDisplay);
    out.targetLabel = text(json, "target_label", out.targetLabel);
    // No fallback is given for the raw operator: it stays empty where the short form falls back to
    // "-".
    out.operatorRaw = text(json, "operator_raw");
    out.operatorShort = text(json, "operator_short", out.operatorShort);
    out.observedAt = text(json, "observed_at", out.observedAt);
    readStatus(json, QStringLiteral("A surveiller"), QStringLiteral("Anomalie"), out.statusLabel, out.statusTone);
    return out;
}

P4VThermalEntry P4VThermalEntry::fromApiJson(const boost::json::object &json)
{
    P4VThermalEntry out;
    out.checkpoint = text(json, "checkpoint", out.checkpoint);
    out.typeLabel = text(json, "type_label", out.typeLabel);
    out.startedAt = text(json, "started_at", out.startedAt);
    out.endedAt = text(json, "ended_at", out.endedAt);
    out.durationLabel = text(json, "duration_label", out.durationLabel);
    out.operatorRaw = text(json, "operator_raw");
    out.operatorShort = text(json, "operator_short", out.operatorShort);
    out.statusLabel = text(json, "status_label", out.statusLabel);
    // This register reads no "status" key, so readStatus does not apply; the label and tone fall
    // back to the struct's "OK" and "success".
    const QString tone = text(json, "status_tone", out.statusTone).toLower();
    // Just these two tones replace the default. "Danger" is stored as "danger", while "info"
    // leaves "success" in place.
    if (tone == QLatin1String("warning") || tone == QLatin1String("danger"))
        out.statusTone = tone;
    out.printData = mapOf(json, "print_data");
    return out;
}

P4VOilEntry P4VOilEntry::fromApiJson(const boost::json::object &json)
{
    P4VOilEntry out;
    out.id = p4vInt(field(json, "id"));
    out.hasPhoto = strictTrue(json, "has_photo");
    out.checkpoint = text(json, "checkpoint", out.checkpoint);
    out.actionLabel = text(json, "action_label", out.actionLabel);
    out.operatorRaw = text(json, "operator_raw");
    out.operatorShort = text(json, "operator_short", out.operatorShort);
    out.observedAt = text(json, "observed_at", out.observedAt);
    return out;
}

P4VCleaningEntry P4VCleaningEntry::fromApiJson(const boost::json::object &json)
{
    P4VCleaningEntry out;
    out.id = p4vInt(field(json, "id"));
    out.hasPhoto = strictTrue(json, "has_photo");
    out.element = text(json, "element", out.element);
    out.operatorRaw = text(json, "operator_raw");
    out.operatorShort = text(json, "operator_short", out.operatorShort);
    out.observedAt = text(json, "observed_at", out.observedAt);
    return out;
}

P4VTracabiliteEntry P4VTracabiliteEntry::fromApiJson(const boost::json::object &json)
{
    P4VTracabiliteEntry out;
    out.checkpoint = text(json, "checkpoint", out.checkpoint);
    out.lot = text(json, "lot", out.lot);
    out.dlcDisplay = text(json, "dlc_display");
    out.operatorRaw = text(json, "operator_raw");
    out.operatorShort = text(json, "operator_short", out.operatorShort);
    out.temperatureDisplay = text(json, "temperature_display", out.temperatureDisplay);
    out.supplier = text(json, "supplier", out.supplier);
    out.observedAt = text(json, "observed_at", out.observedAt);
    // Same rule as for temperatures, with this register's own wording for the two non-ok states.
    readStatus(json, QStringLiteral("À vérifier"), QStringLiteral("Non conforme"), out.statusLabel, out.statusTone);
    out.photoUrl = text(json, "photo_url");
    return out;
}

P4VDlcEntry P4VDlcEntry::fromApiJson(const boost::json::object &json)
{
    P4VDlcEntry out;
    out.checkpoint = text(json, "checkpoint", out.checkpoint);
    out.typeLabel = text(json, "type_label", out.typeLabel);
    out.lotDisplay = text(json, "lot_display", out.lotDisplay);
    out.operatorRaw = text(json, "operator_raw");
    out.operatorShort = text(json, "operator_short", out.operatorShort);
    out.observedAt = text(json, "observed_at", out.observedAt);
    out.printData = mapOf(json, "print_data");
    return out;
}
