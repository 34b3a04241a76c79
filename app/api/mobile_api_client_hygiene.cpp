// HACCP registers and captures: the dashboard hygiene route, the register files (admin route with
// the shared hygiene route as second try) and the two admin-only label files.
#include <stdexcept>


#include "api/hygiene_records.h"
#include "api/mobile_api_client.h"
#include "core/readers.h"

namespace {

// Used on free text before it is tested or sent, so text made only of spaces counts as empty in
// the checks below.
QString cleaned(const QString &text)
{
    return p4vTrim(P4VMobileApiClient::sanitizeUtf16(text));
}

// Marked noreturn so that a validation branch can end with this call and the code after it may
// rely on the check. The sentences contain accents, hence the explicit UTF-8 conversion.
[[noreturn]] void refuse(const char *sentence)
{
    throw P4VApiException(QString::fromUtf8(sentence));
}

// A missing "items" key gives an empty list, so callers of this helper cannot tell it from a
// register with no entries.
std::vector<boost::json::object> itemsOf(const boost::json::object &reply)
{
    const boost::json::value *items = reply.if_contains("items");
    return items ? p4vMapList(*items) : std::vector<boost::json::object>{};
}

// `start` and `end` go together or not at all.
P4VForm rangeQuery(const QString &startDay, const QString &endDay)
{
    // The days are cleaned before the test, so a start of spaces with a valid end yields an empty
    // form and the request carries no dates.
    const QString start = cleaned(startDay);
    const QString end = cleaned(endDay);
    if (start.isEmpty() || end.isEmpty())
        return {};
    return {{QStringLiteral("start"), start}, {QStringLiteral("end"), end}};
}

// Compares exactly, case included. Callers lower-case the value first, and the candidates must be
// written in lower case and plain ASCII to match.
bool isOneOf(const QString &value, std::initializer_list<const char *> allowed)
{
    for (const char *candidate : allowed) {
        if (value == QLatin1String(candidate))
            return true;
    }
    return false;
}

} // namespace

// ---- Dashboard hygiene route --------------------------------------------------------------

QCoro::Task<boost::json::object> P4VMobileApiClient::dashboardHygieneAction(QString action)
{
    // Passes an empty object explicitly so the two-argument overload is chosen, and returns its
    // task directly without being a coroutine.
    return dashboardHygieneAction(std::move(action), boost::json::object());
}

// Common exit for the dashboard hygiene calls: checks the action, merges the extra fields beside
// it in one flat JSON object and posts it. This route has no second try, unlike the registers
// further down.
QCoro::Task<boost::json::object> P4VMobileApiClient::dashboardHygieneAction(QString action, boost::json::object extra)
{
    const QString key = p4vTrim(action).toLower();
    // Checked before anything is sent. A new action has to be added to this list, otherwise its
    // wrapper method throws without reaching the server.
    if (!isOneOf(key, {"equipment_list", "save_equipment", "delete_equipment", "due_temperature", "save_temperature",
                       "due_cleaning", "save_cleaning", "save_thermal", "oil_change", "log_photo"}))
        refuse("Action hygiène invalide.");
    boost::json::object body;
    body["action"] = jsonText(key);
    // Extra fields are copied after the action, and a key already present would be replaced.
    // Callers therefore keep "action" out of the extra object.
    for (const auto &entry : extra)
        body[entry.key()] = entry.value();
    P4VRequestOptions options;
    options.body = std::move(body);
    const auto result = co_await request(QStringLiteral("POST"), QStringLiteral("/dashboard_hygiene.php"), std::move(options));
    co_return asMap(result.data);
}

QCoro::Task<std::vector<boost::json::object>> P4VMobileApiClient::hygieneEquipmentList()
{
    boost::json::object extra;
    const boost::json::object reply = co_await dashboardHygieneAction(QStringLiteral("equipment_list"), std::move(extra));
    co_return itemsOf(reply);
}

// The target temperatures stay text and are not parsed or compared here, so an empty or
// non-numeric bound reaches the server as typed.
QCoro::Task<boost::json::object> P4VMobileApiClient::hygieneSaveEquipment(QString name, QString type, QString targetMin,
                                                                          QString targetMax)
{
    boost::json::object extra{{"nom_appareil", jsonText(cleaned(name))},
                              {"type_appareil", jsonText(cleaned(type))},
                              {"target_min", jsonText(cleaned(targetMin))},
                              {"target_max", jsonText(cleaned(targetMax))}};
    co_return co_await dashboardHygieneAction(QStringLiteral("save_equipment"), std::move(extra));
}

// The reply is discarded; a failure is visible to the caller only as an exception.
QCoro::Task<> P4VMobileApiClient::hygieneDeleteEquipment(std::int64_t equipmentId)
{
    boost::json::object extra{{"id", equipmentId}};
    co_await dashboardHygieneAction(QStringLiteral("delete_equipment"), std::move(extra));
}

// Only the kind is checked here. Times and temperatures are cleaned and sent as text, and blank
// ones go out as empty strings.
QCoro::Task<boost::json::object> P4VMobileApiClient::hygieneSaveThermal(QString kind, QString product, QString startTime,
                                                                        QString endTime, QString startTemp,
                                                                        QString endTemp, QString equipment)
{
    const QString thermalKind = p4vTrim(kind).toLower();
    // The values are the exact words the request carries, without accents. "Rechauffement" passes
    // after lower-casing, while "réchauffement" is refused.
    if (!isOneOf(thermalKind, {"rechauffement", "refroidissement", "decongelation"}))
        refuse("Type thermique invalide.");
    boost::json::object extra{{"thermal_kind", jsonText(thermalKind)},
                              {"product", jsonText(cleaned(product))},
                              {"start_time", jsonText(cleaned(startTime))},
                              {"end_time", jsonText(cleaned(endTime))},
                              {"start_temp", jsonText(cleaned(startTemp))},
                              {"end_temp", jsonText(cleaned(endTemp))},
                              {"equipment", jsonText(cleaned(equipment))}};
    co_return co_await dashboardHygieneAction(QStringLiteral("save_thermal"), std::move(extra));
}

// The picture arrives as base64 text inside the JSON reply, not as a binary download, so it is
// decoded here before the bytes are returned.
QCoro::Task<QByteArray> P4VMobileApiClient::fetchHygieneLogPhoto(std::int64_t logId)
{
    boost::json::object extra{{"log_id", logId}};
    const boost::json::object reply = co_await dashboardHygieneAction(QStringLiteral("log_photo"), std::move(extra));
    const boost::json::value *photo = reply.if_contains("photo_base64");
    // Characters outside Latin-1 become "?" in this conversion. That is not a base64 character, so
    // the strict decoding below rejects such text.
    const QByteArray text = (photo ? p4vString(*photo) : QString()).toLatin1();
    // By default Qt skips invalid characters and returns whatever it could decode, which would
    // give a damaged picture. With this option the first invalid character makes the result test
    // false instead.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::invalid_argument("Photo illisible : le serveur n’a pas envoyé une image valide.");
    co_return *decoded;
}

// ---- Registers ----------------------------------------------------------------------------

QCoro::Task<P4VTemperaturesResult> P4VMobileApiClient::fetchTemperatures(QString startDay, QString endDay)
{
    // The dates form the query of a GET; when either day is blank the query is empty. The other
    // register lists below follow the same pattern and differ in file name and result type.
    const auto reply = co_await requestAdminAjaxWithHygieneFallback(
        QStringLiteral("ajax_hygiene_temperatures_list.php"), QStringLiteral("GET"), rangeQuery(startDay, endDay));
    co_return P4VTemperaturesResult::fromApiJson(reply);
}

QCoro::Task<P4VThermalResult> P4VMobileApiClient::fetchHygieneThermal(QString kind, QString startDay, QString endDay)
{
    // The kind is sent even when blank and is not checked against the three kinds
    // hygieneSaveThermal accepts. An unknown kind is left for the server to judge.
    P4VForm query{{QStringLiteral("kind"), p4vTrim(kind).toLower()}};
    // Adds nothing when the range is incomplete, so the query then holds the kind alone.
    for (auto &pair : rangeQuery(startDay, endDay))
        query.push_back(std::move(pair));
    const auto reply = co_await requestAdminAjaxWithHygieneFallback(QStringLiteral("ajax_hygiene_thermal_list.php"),
                                                                    QStringLiteral("GET"), std::move(query));
    co_return P4VThermalResult::fromApiJson(reply);
}

QCoro::Task<P4VOilsResult> P4VMobileApiClient::fetchHygieneOils(QString startDay, QString endDay)
{
    const auto reply = co_await requestAdminAjaxWithHygieneFallback(
        QStringLiteral("ajax_hygiene_huiles_list.php"), QStringLiteral("GET"), rangeQuery(startDay, endDay));
    co_return P4VOilsResult::fromApiJson(reply);
}

QCoro::Task<P4VCleaningResult> P4VMobileApiClient::fetchHygieneCleaning(QString startDay, QString endDay)
{
    const auto reply = co_await requestAdminAjaxWithHygieneFallback(
        QStringLiteral("ajax_hygiene_cleaning_list.php"), QStringLiteral("GET"), rangeQuery(startDay, endDay));
    co_return P4VCleaningResult::fromApiJson(reply);
}

QCoro::Task<P4VTracabiliteResult> P4VMobileApiClient::fetchTracabilite(QString startDay, QString endDay)
{
    const auto reply = co_await requestAdminAjaxWithHygieneFallback(
        QStringLiteral("ajax_tracabilite_list.php"), QStringLiteral("GET"), rangeQuery(startDay, endDay));
    co_return P4VTracabiliteResult::fromApiJson(reply);
}

QCoro::Task<P4VDlcResult> P4VMobileApiClient::fetchHygieneDlc(QString startDay, QString endDay)
{
    // The use-by-date register is read from the same "congelation" family of files that
    // hygieneSaveDlcLabel writes to.
    const auto reply = co_await requestAdminAjaxWithHygieneFallback(
        QStringLiteral("ajax_hygiene_congelation_list.php"), QStringLiteral("GET"), rangeQuery(startDay, endDay));
    co_return P4VDlcResult::fromApiJson(reply);
}

// Uses the same file as hygieneSaveCleaningPlan; the HTTP method alone separates reading the plan
// from saving it. The reply is returned as raw JSON.
QCoro::Task<boost::json::object> P4VMobileApiClient::fetchHygieneCleaningPlan()
{
    co_return co_await requestAdminAjaxWithHygieneFallback(QStringLiteral("ajax_hygiene_cleaning_plan.php"),
                                                           QStringLiteral("GET"));
}

QCoro::Task<boost::json::object> P4VMobileApiClient::hygieneSaveCleaningPlan(boost::json::object planMinutes)
{
    // The whole plan travels as JSON text in one form field. Its content is not checked here, so
    // even an empty object is posted.
    P4VForm form{{QStringLiteral("plan_minutes_json"), p4vEncodeJsonForForm(planMinutes)}};
    // The helper takes the query before the form. The empty query fills that place so the data
    // goes into the POST body and not into the URL.
    P4VForm query;
    boost::json::object reply = co_await requestAdminAjaxWithHygieneFallback(QStringLiteral("ajax_hygiene_cleaning_plan.php"), QStringLiteral("POST"),
                                                                             std::move(query), std::move(form));
    co_return reply;
}

// Records cleaned items by plan id or by name, never both: the names are sent only when no usable
// id remains. For planIds {4, 0, 4, 7} and the name "Four", the form carries the ids [4,7] and the
// name is left out.
QCoro::Task<boost::json::object> P4VMobileApiClient::hygieneSaveCleaningEntries(QStringList itemNames,
                                                                                boost::json::object photos,
                                                                                QList<std::int64_t> planIds)
{
    boost::json::array ids;
    QList<std::int64_t> seenIds;
    for (const std::int64_t id : planIds) {
        // Drops zero and negative ids and repeats, keeping the order of first appearance. The
        // separate list exists for the lookup, since the JSON array holds generic values.
        if (id > 0 && !seenIds.contains(id)) {
            seenIds.append(id);
            ids.emplace_back(id);
        }
    }
    boost::json::array names;
    QStringList seenNames;
    for (const QString &name : itemNames) {
        const QString clean = cleaned(name);
        // Duplicates are found after cleaning, so "Four" and " Four " count once. The comparison
        // respects case, so "four" would be a second entry.
        if (!clean.isEmpty() && !seenNames.contains(clean)) {
            seenNames.append(clean);
            names.emplace_back(jsonText(clean));
        }
    }
    // Tested after filtering, so a call with only the id 0 and a blank name is refused although
    // neither input list was empty.
    if (ids.empty() && names.empty())
        refuse("Sélectionnez au moins un élément nettoyé.");
    P4VForm form;
    if (ids.empty())
        form.emplace_back(QStringLiteral("items_json"), p4vEncodeJsonForForm(names));
    else
        form.emplace_back(QStringLiteral("cleaning_ids_json"), p4vEncodeJsonForForm(ids));
    // The field is left out entirely when there are no photos, not sent as an empty object.
    if (!photos.empty())
        form.emplace_back(QStringLiteral("photos_json"), p4vEncodeJsonForForm(photos));
    P4VForm query;
    boost::json::object reply = co_await requestAdminAjaxWithHygieneFallback(QStringLiteral("ajax_hygiene_cleaning_save.php"), QStringLiteral("POST"),
                                                                             std::move(query), std::move(form));
    co_return reply;
}

// ---- Traceability -------------------------------------------------------------------------

QCoro::Task<QStringList> P4VMobileApiClient::tracabiliteSuppliers()
{
    const auto reply = co_await requestAdminAjaxWithHygieneFallback(QStringLiteral("ajax_tracabilite_suppliers.php"),
                                                                    QStringLiteral("GET"));
    QStringList suppliers;
    // A reply whose "items" is missing or not an array gives an empty list without an exception.
    if (const boost::json::value *items = reply.if_contains("items"); items && items->is_array()) {
        for (const boost::json::value &item : items->get_array()) {
            const QString name = cleaned(p4vString(item));
            // Blank names are skipped. Duplicates and the server's order are kept, so a caller
            // that needs distinct names must filter them.
            if (!name.isEmpty())
                suppliers.append(name);
        }
    }
    co_return suppliers;
}

// Sends the image as a data URL in an ordinary form field. Base64 turns 3 bytes into 4 characters,
// so the text is about a third larger than the image, and both are held in memory during the call.
QCoro::Task<boost::json::object> P4VMobileApiClient::tracabiliteSavePhoto(QByteArray image, QString mimeType)
{
    QString mime = p4vTrim(mimeType);
    // Only a blank type falls back to JPEG; another value is written into the URL unchecked. With
    // the default the field starts with "data:image/jpeg;base64,".
    if (mime.isEmpty())
        mime = QStringLiteral("image/jpeg");
    const QString dataUrl = QStringLiteral("data:") + mime + QStringLiteral(";base64,") + QString::fromLatin1(image.toBase64());
    P4VForm form{{QStringLiteral("photo_camera_data"), dataUrl}};
    P4VForm query;
    boost::json::object reply = co_await requestAdminAjaxWithHygieneFallback(QStringLiteral("ajax_tracabilite_save.php"), QStringLiteral("POST"),
                                                                             std::move(query), std::move(form));
    co_return reply;
}

// Takes a text reference to a photo, not image data. tracabiliteSaveEntry sends its own reference
// under the same field name, "photo".
QCoro::Task<boost::json::object> P4VMobileApiClient::tracabiliteExtractAi(QString photo)
{
    const QString reference = cleaned(photo);
    if (reference.isEmpty())
        refuse("Photo manquante.");
    P4VForm form{{QStringLiteral("photo"), reference}};
    P4VForm query;
    boost::json::object reply = co_await requestAdminAjaxWithHygieneFallback(QStringLiteral("ajax_tracabilite_ai_extract.php"), QStringLiteral("POST"),
                                                                             std::move(query), std::move(form));
    co_return reply;
}

// The product type is the only field checked here. The photo, name, lot and the rest may be empty
// and are then sent as empty fields, so required fields are for the caller or the server to
// enforce.
QCoro::Task<boost::json::object> P4VMobileApiClient::tracabiliteSaveEntry(P4VTracabiliteEntryForm entry)
{
    // The cleaned, lower-cased type is both tested and sent, so "Frais " goes out as "frais".
    const QString productType = p4vTrim(entry.productType).toLower();
    if (!isOneOf(productType, {"sec", "frais", "surgele", "sensible", "chaud"}))
        refuse("Type de produit invalide.");
    P4VForm form{{QStringLiteral("photo"), cleaned(entry.photo)},
                 {QStringLiteral("nom_produit"), cleaned(entry.productName)},
                 {QStringLiteral("numero_lot"), cleaned(entry.lot)},
                 {QStringLiteral("dlc"), cleaned(entry.dlc)},
                 {QStringLiteral("product_type"), productType},
                 {QStringLiteral("temperature"), cleaned(entry.temperature)},
                 {QStringLiteral("fournisseur"), cleaned(entry.supplier)},
                 {QStringLiteral("observed_at"), cleaned(entry.observedAt)}};
    P4VForm query;
    boost::json::object reply = co_await requestAdminAjaxWithHygieneFallback(QStringLiteral("ajax_tracabilite_entry_save.php"), QStringLiteral("POST"),
                                                                             std::move(query), std::move(form));
    co_return reply;
}

// ---- Use-by-date labels (admin route only) ------------------------------------------------

QCoro::Task<std::vector<boost::json::object>> P4VMobileApiClient::hygieneSearchLots(QString search)
{
    const QString text = cleaned(search);
    // Counts the text after cleaning, so "a " has length 1 and returns an empty list without a
    // request. Two characters are the shortest search that reaches the server.
    if (text.size() < 2) {
        std::vector<boost::json::object> none;
        co_return none;
    }
    P4VForm query{{QStringLiteral("q"), text}};
    const auto reply = co_await adminAjaxGet(QStringLiteral("ajax_hygiene_lot_search.php"), std::move(query));
    co_return itemsOf(reply);
}

// Goes to the admin route directly, so there is no second try on the hygiene route if it fails.
// Only the kind is checked; the product, date and selected lot may be blank.
QCoro::Task<boost::json::object> P4VMobileApiClient::hygieneSaveDlcLabel(P4VDlcLabelForm label)
{
    const QString kind = p4vTrim(label.kind).toLower();
    if (!isOneOf(kind, {"finished", "homemade"}))
        refuse("Type de produit invalide.");
    // The two lists are filled side by side and must hold the same lots in the same order, because
    // the form sends both. Blank lots are dropped from both, and repeated ones stay.
    QStringList lots;
    boost::json::array lotsJson;
    for (const QString &lot : label.lots) {
        const QString clean = cleaned(lot);
        if (!clean.isEmpty()) {
            lots.append(clean);
            lotsJson.emplace_back(jsonText(clean));
        }
    }
    // The kind goes out under two names and the lots in two shapes. Lots "A1", "" and "B2" give
    // "A1||B2" in congelation_lots_multi and a JSON array of A1 and B2 in lots_json. The selected
    // lot is sent separately and is not compared with the list.
    P4VForm form{{QStringLiteral("kind"), kind},
                 {QStringLiteral("product"), cleaned(label.product)},
                 {QStringLiteral("dlc"), cleaned(label.dlc)},
                 {QStringLiteral("congelation_kind"), kind},
                 {QStringLiteral("congelation_lot_selected"), cleaned(label.selectedLot)},
                 {QStringLiteral("congelation_lots_multi"), lots.join(QStringLiteral("||"))},
                 {QStringLiteral("lots_json"), p4vEncodeJsonForForm(lotsJson)}};
    co_return co_await adminAjaxPost(QStringLiteral("ajax_hygiene_congelation_save.php"), std::move(form));
}
