// Thermal processes (thawing, cooling, reheating): the dashboard route's "save_thermal", which
// answers the label of the process, and the register handler by kind; and the use-by date labels:
// the batch search over the receptions, the label save and its register. Entries saved here live
// in memory.
#include <memory>
#include <optional>
#include <vector>

#include <QRegularExpression>

#include "sandbox/hygiene_shared.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Requests are checked field by field into a ThermalEntry or a DlcLabel, stamped with the
// session's establishment and user, given an id by the HygieneHub and appended to one ThermalData
// that the route lambdas share. The list handlers turn the kept records into rows, and each row
// carries a printable label from the same builder that answered the save. Verdicts and durations
// are not stored but worked out again from the kept times and temperatures. durationOf reads those
// times without a test, so an entry must pass saveThermal's checks before it enters the vector.
struct ThermalEntry {
    int id = 0;
    int entreprise = 0;
    int userId = 0;
    QString kind;
    QString product;
    QString equipment;
    // Both times stay as the "HH:mm" text that minutesOf accepted. They carry no date, so an end
    // earlier than the start is taken as the next day.
    QString start;
    QString end;
    double startTemp = 0;
    double endTemp = 0;
    // Moment of the save, with its milliseconds cut. It gives labelOf the day to print and is the
    // member thermalList hands to sendHygieneList.
    QDateTime at;
};

struct DlcLabel {
    int id = 0;
    int entreprise = 0;
    int userId = 0;
    QString kind;
    QString product;
    // Kept as text: only its shape is checked, and it is printed as it was typed.
    QString dlc;
    // Exactly one lot for a "finished" label; a "homemade" one may have several or none.
    QStringList lots;
    QDateTime at;
};

struct ThermalData {
    std::vector<ThermalEntry> entries;
    std::vector<DlcLabel> labels;
};

// The last return takes whatever the two tests leave over, so a new kind needs its own branch
// here, in conforms and in the list saveThermal accepts.
QString kindLabel(const QString &kind)
{
    if (kind == QLatin1String("decongelation"))
        return QString::fromUtf16(u"Décongélation");
    if (kind == QLatin1String("refroidissement"))
        return QStringLiteral("Refroidissement");
    return QString::fromUtf16(u"Réchauffement");
}

// Hours and minutes both need two digits: "09:30" gives 9 * 60 + 30 = 570, while "9:30" and
// "24:00" give nullopt.
std::optional<int> minutesOf(const QString &hm)
{
    static const QRegularExpression pattern(QStringLiteral("^([01]\\d|2[0-3]):([0-5]\\d)$"));
    const QRegularExpressionMatch match = pattern.match(hm);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt() * 60 + match.captured(2).toInt();
}

// Both optionals are dereferenced unchecked, so the entry's times must already have passed
// minutesOf.
int durationOf(const ThermalEntry &entry)
{
    const int start = *minutesOf(entry.start);
    int end = *minutesOf(entry.end);
    // An end before the start has crossed midnight: 23:30 to 00:15 is 1410 and 15, then 15 + 1440
    // - 1410 = 45 minutes. Equal times count as 0, not as a full day.
    if (end < start)
        end += 1440;
    return end - start;
}

// The HACCP limits: reheating above 63 °C within the hour, cooling under 10 °C within two hours,
// thawing never above 4 °C.
bool conforms(const ThermalEntry &entry)
{
    // The first and last readings are compared, and 4 itself is accepted; the duration plays no
    // part.
    if (entry.kind == QLatin1String("decongelation"))
        return entry.startTemp <= 4 && entry.endTemp <= 4;
    // A final 10 °C fails while 9.9 passes, and exactly 120 minutes is still in time.
    if (entry.kind == QLatin1String("refroidissement"))
        return entry.endTemp < 10 && durationOf(entry) <= 120;
    // Reheating is what remains: 63 °C fails, 63.1 passes, and 60 minutes is still in time.
    return entry.endTemp > 63 && durationOf(entry) <= 60;
}

QString statusLabel(const ThermalEntry &entry)
{
    return conforms(entry) ? QStringLiteral("Conforme") : QStringLiteral("Non conforme");
}

json::object labelOf(SandboxServer &server, const ThermalEntry &entry)
{
    // The format ends with a space, which separates the day from the "HH:mm" text appended below.
    const QString day = entry.at.toString(QStringLiteral("dd/MM/yyyy "));
    json::object label;
    label["type"] = jsonString(kindLabel(entry.kind));
    label["product_name"] = jsonString(entry.product);
    label["started_at"] = jsonString(day + entry.start);
    label["ended_at"] = jsonString(day + entry.end);
    label["status"] = jsonString(statusLabel(entry));
    label["operator"] = jsonString(operatorFullName(server.restaurant().user(entry.userId)));
    // Taken from the clock at each answer, so a label printed again from the list shows the new
    // printing time and not that of the save.
    label["printed_at"] = jsonString(server.now().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return label;
}

// Each failed check sends its refusal and returns at once, so one reply goes out and nothing is
// stored unless every field passes.
void saveThermal(SandboxServer &server, ThermalData &data, const RouteCall &call, const json::object &body)
{
    ThermalEntry entry;
    entry.kind = textOf(member(body, "thermal_kind")).trimmed().toLower();
    // The text was trimmed and lower-cased first, so " Refroidissement " is accepted. This test is
    // what lets kindLabel and conforms treat their last branch as reheating.
    if (entry.kind != QLatin1String("rechauffement") && entry.kind != QLatin1String("refroidissement")
        && entry.kind != QLatin1String("decongelation"))
        return call.reply->send(invalid(QStringLiteral("Type thermique invalide.")));
    entry.product = textOf(member(body, "product")).trimmed();
    entry.equipment = textOf(member(body, "equipment")).trimmed();
    entry.start = textOf(member(body, "start_time")).trimmed();
    entry.end = textOf(member(body, "end_time")).trimmed();
    if (entry.product.isEmpty())
        return call.reply->send(invalid(QStringLiteral("Nom du produit obligatoire.")));
    // This keeps durationOf's precondition for every entry stored below.
    if (!minutesOf(entry.start) || !minutesOf(entry.end))
        return call.reply->send(invalid(QStringLiteral("Format heure invalide. Utilisez HH:MM (ex: 12:00).")));
    bool startOk = false;
    bool endOk = false;
    entry.startTemp = textOf(member(body, "start_temp")).toDouble(&startOk);
    entry.endTemp = textOf(member(body, "end_temp")).toDouble(&endOk);
    if (!startOk || !endOk)
        return call.reply->send(invalid(QString::fromUtf16(u"Températures de début et de fin obligatoires.")));
    entry.entreprise = call.session->entreprise;
    entry.userId = call.session->userId;
    const QDateTime now = server.now();
    entry.at = now.addMSecs(-now.time().msec());
    // Taken after the last check, so a refused request uses up no id.
    entry.id = HygieneHub::of(server).takeLogId();
    data.entries.push_back(entry);
    json::object out;
    out["id"] = entry.id;
    out["message"] = jsonString(QStringLiteral("%1 enregistré.").arg(kindLabel(entry.kind)));
    out["label_data"] = labelOf(server, entry);
    call.reply->send(ok(std::move(out)));
}

void thermalList(SandboxServer &server, const ThermalData &data, const RouteCall &call)
{
    const QString kind = call.request.queryValue(QStringLiteral("kind"));
    std::vector<ThermalEntry> shown;
    // The asked kind is normalised as at the save. An unknown or empty kind matches no entry and
    // gives an empty selection.
    for (const ThermalEntry &entry : data.entries)
        if (entry.kind == kind.trimmed().toLower())
            shown.push_back(entry);
    sendHygieneList(server, call, shown, &ThermalEntry::at, [&server](const ThermalEntry &entry) {
        const User *user = server.restaurant().user(entry.userId);
        const int minutes = durationOf(entry);
        json::object out;
        out["id"] = entry.id;
        // The equipment is optional: with it the row reads "product (equipment)", without it the
        // product alone.
        out["checkpoint"] = jsonString(entry.equipment.isEmpty() ? entry.product
                                                                 : QStringLiteral("%1 (%2)").arg(entry.product, entry.equipment));
        out["type_label"] = jsonString(kindLabel(entry.kind));
        out["started_at"] = jsonString(QStringLiteral("%1 · %2").arg(entry.start, hygieneDegrees(entry.startTemp)));
        out["ended_at"] = jsonString(QStringLiteral("%1 · %2").arg(entry.end, hygieneDegrees(entry.endTemp)));
        // From one hour up the minutes are padded to two digits: 65 gives "1 h 05", 45 gives "45
        // min".
        out["duration_label"] = jsonString(minutes >= 60 ? QStringLiteral("%1 h %2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'))
                                                         : QStringLiteral("%1 min").arg(minutes));
        out["operator_raw"] = jsonString(operatorFullName(user));
        out["operator_short"] = jsonString(operatorShortName(user));
        out["status_label"] = jsonString(statusLabel(entry));
        out["status_tone"] = conforms(entry) ? "success" : "danger";
        out["print_data"] = labelOf(server, entry);
        return out;
    });
}

// ---- Use-by date labels -------------------------------------------------------------------------------

json::object dlcLabelOf(SandboxServer &server, const DlcLabel &label)
{
    json::object out;
    // Whatever is not "finished" prints as homemade, which holds because saveDlcLabel admits just
    // these two kinds.
    out["type"] = jsonString(label.kind == QLatin1String("finished") ? QStringLiteral("Produit fini") : QStringLiteral("Produit fait maison"));
    out["product_name"] = jsonString(label.product);
    json::array lots;
    for (const QString &lot : label.lots)
        lots.push_back(jsonString(lot));
    out["lots"] = std::move(lots);
    out["dlc"] = jsonString(label.dlc);
    out["operator"] = jsonString(operatorFullName(server.restaurant().user(label.userId)));
    out["printed_at"] = jsonString(server.now().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return out;
}

void searchLots(SandboxServer &server, const RouteCall &call)
{
    const QString text = call.request.queryValue(QStringLiteral("q")).trimmed();
    json::array found;
    // A shorter text is no error: the answer is an empty item list.
    if (text.size() >= 2) {
        for (const json::value &lot : HygieneHub::of(server).lots(call.session->entreprise)) {
            const QString name = textOf(member(lot, "lot"));
            const QString product = textOf(member(lot, "checkpoint"));
            // Either the lot's name or its product may match, at any position and in any case. The
            // lot is then returned as the hub gave it.
            if (name.contains(text, Qt::CaseInsensitive) || product.contains(text, Qt::CaseInsensitive))
                found.push_back(lot);
        }
    }
    json::object body;
    body["items"] = std::move(found);
    call.reply->send(ok(std::move(body)));
}

void saveDlcLabel(SandboxServer &server, ThermalData &data, const RouteCall &call)
{
    DlcLabel label;
    label.kind = formValue(call.request, "kind").trimmed().toLower();
    label.product = formValue(call.request, "product").trimmed();
    label.dlc = formValue(call.request, "dlc").trimmed();
    // Only the shape counts: one or two digits for day and month, two to four for the year.
    // "5/3/25" passes and "2025-03-05" does not.
    static const QRegularExpression day(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{2,4}$"));
    if (label.kind != QLatin1String("finished") && label.kind != QLatin1String("homemade"))
        return call.reply->send(invalid(QStringLiteral("Type de produit invalide.")));
    if (!day.match(label.dlc).hasMatch())
        return call.reply->send(invalid(QStringLiteral("Nouvelle DLC invalide (JJ/MM/AAAA).")));
    // A finished product needs the lot picked in the search, and its name may stay empty; a
    // homemade one needs a name and sends its lots as a JSON array.
    if (label.kind == QLatin1String("finished")) {
        const QString lot = formValue(call.request, "congelation_lot_selected").trimmed();
        if (lot.isEmpty())
            return call.reply->send(invalid(QStringLiteral("Sélectionnez un lot depuis la liste.")));
        label.lots << lot;
    } else {
        if (label.product.isEmpty())
            return call.reply->send(invalid(QStringLiteral("Nom du produit fait maison obligatoire.")));
        const std::optional<json::value> lots = parseJson(formValue(call.request, "lots_json").toUtf8());
        // An empty array passes and gives a label without lots; a text that does not parse, or
        // another JSON type, is refused.
        if (!lots || !lots->is_array())
            return call.reply->send(invalid(QStringLiteral("Lots illisibles.")));
        for (const json::value &lot : lots->as_array())
            if (const QString text = textOf(&lot).trimmed(); !text.isEmpty())
                label.lots << text;
    }
    // Establishment and user come from the session, never from the form.
    label.entreprise = call.session->entreprise;
    label.userId = call.session->userId;
    const QDateTime now = server.now();
    label.at = now.addMSecs(-now.time().msec());
    label.id = HygieneHub::of(server).takeLogId();
    data.labels.push_back(label);
    json::object out;
    out["id"] = label.id;
    out["message"] = jsonString(QStringLiteral("Étiquette DLC enregistrée."));
    out["data"] = dlcLabelOf(server, label);
    call.reply->send(ok(std::move(out)));
}

void dlcList(SandboxServer &server, const ThermalData &data, const RouteCall &call)
{
    sendHygieneList(server, call, data.labels, &DlcLabel::at, [&server](const DlcLabel &label) {
        const User *user = server.restaurant().user(label.userId);
        json::object out;
        out["id"] = label.id;
        // A "finished" label may have been saved without a product name, hence the dash.
        out["checkpoint"] = jsonString(label.product.isEmpty() ? QStringLiteral("-") : label.product);
        out["type_label"] = jsonString(label.kind == QLatin1String("finished") ? QStringLiteral("Produit fini")
                                                                               : QStringLiteral("Produit fait maison"));
        // Lots A1 and B2 with 05/03/2025 read "A1, B2 • 05/03/2025"; without lots a dash stands in
        // front of the bullet.
        out["lot_display"] = jsonString((label.lots.isEmpty() ? QStringLiteral("-") : label.lots.join(QStringLiteral(", ")))
                                        + QString::fromUtf16(u" • ") + label.dlc);
        out["operator_raw"] = jsonString(operatorFullName(user));
        out["operator_short"] = jsonString(operatorShortName(user));
        out["observed_at"] = jsonString(label.at.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        out["print_data"] = dlcLabelOf(server, label);
        return out;
    });
}

} // namespace

void registerThermalRoutes(RouteTable &, SandboxServer &server)
{
    // Each lambda below holds a copy of this pointer, so the data outlives this function and all
    // routes see the same lists.
    auto data = std::make_shared<ThermalData>();
    // The outer call only prepares. The data is emptied when the returned function runs, and in
    // place, so the pointers the routes hold stay good.
    server.addFixtures([data](const QString &, const Restaurant &) { return [data] { *data = ThermalData(); }; });
    HygieneHub &hub = HygieneHub::of(server);
    hub.addAction(QStringLiteral("save_thermal"), [&server, data](const RouteCall &call, const json::object &body) {
        saveThermal(server, *data, call, body);
    });
    // The batch search and the label save exist on the back office's AJAX route only.
    server.adminAjax().add("GET", QStringLiteral("ajax_hygiene_lot_search.php"), RouteAccess::Session, [&server](const RouteCall &call) {
        if (hygieneAllowed(server, call))
            searchLots(server, call);
    });
    server.adminAjax().add("POST", QStringLiteral("ajax_hygiene_congelation_save.php"), RouteAccess::Session, [&server, data](const RouteCall &call) {
        if (hygieneAllowed(server, call))
            saveDlcLabel(server, *data, call);
    });
    // The two lists are served from both tables over the same data, so a label saved through the
    // back office also shows in the hub's list.
    for (RouteTable *table : {&server.adminAjax(), hub.ajax().get()}) {
        table->add("GET", QStringLiteral("ajax_hygiene_congelation_list.php"), RouteAccess::Session, [&server, data](const RouteCall &call) {
            if (hygieneAllowed(server, call))
                dlcList(server, *data, call);
        });
        table->add("GET", QStringLiteral("ajax_hygiene_thermal_list.php"), RouteAccess::Session, [&server, data](const RouteCall &call) {
            if (hygieneAllowed(server, call))
                thermalList(server, *data, call);
        });
    }
}

} // namespace p4v::sandbox
