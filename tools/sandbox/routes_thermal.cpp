// Thermal processes (thawing, cooling, reheating): the dashboard route's "save_thermal", which
// answers the label of the process, and the register handler by kind. Entries saved here live in
// memory.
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

struct ThermalEntry {
    int id = 0;
    int entreprise = 0;
    int userId = 0;
    QString kind;
    QString product;
    QString equipment;
    QString start;
    QString end;
    double startTemp = 0;
    double endTemp = 0;
    QDateTime at;
};

struct ThermalData {
    std::vector<ThermalEntry> entries;
};

QString kindLabel(const QString &kind)
{
    if (kind == QLatin1String("decongelation"))
        return QString::fromUtf16(u"Décongélation");
    if (kind == QLatin1String("refroidissement"))
        return QStringLiteral("Refroidissement");
    return QString::fromUtf16(u"Réchauffement");
}

std::optional<int> minutesOf(const QString &hm)
{
    static const QRegularExpression pattern(QStringLiteral("^([01]\\d|2[0-3]):([0-5]\\d)$"));
    const QRegularExpressionMatch match = pattern.match(hm);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt() * 60 + match.captured(2).toInt();
}

int durationOf(const ThermalEntry &entry)
{
    const int start = *minutesOf(entry.start);
    int end = *minutesOf(entry.end);
    if (end < start)
        end += 1440;
    return end - start;
}

// The HACCP limits: reheating above 63 °C within the hour, cooling under 10 °C within two hours,
// thawing never above 4 °C.
bool conforms(const ThermalEntry &entry)
{
    if (entry.kind == QLatin1String("decongelation"))
        return entry.startTemp <= 4 && entry.endTemp <= 4;
    if (entry.kind == QLatin1String("refroidissement"))
        return entry.endTemp < 10 && durationOf(entry) <= 120;
    return entry.endTemp > 63 && durationOf(entry) <= 60;
}

QString statusLabel(const ThermalEntry &entry)
{
    return conforms(entry) ? QStringLiteral("Conforme") : QStringLiteral("Non conforme");
}

json::object labelOf(SandboxServer &server, const ThermalEntry &entry)
{
    const QString day = entry.at.toString(QStringLiteral("dd/MM/yyyy "));
    json::object label;
    label["type"] = jsonString(kindLabel(entry.kind));
    label["product_name"] = jsonString(entry.product);
    label["started_at"] = jsonString(day + entry.start);
    label["ended_at"] = jsonString(day + entry.end);
    label["status"] = jsonString(statusLabel(entry));
    label["operator"] = jsonString(operatorFullName(server.restaurant().user(entry.userId)));
    label["printed_at"] = jsonString(server.now().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return label;
}

void saveThermal(SandboxServer &server, ThermalData &data, const RouteCall &call, const json::object &body)
{
    ThermalEntry entry;
    entry.kind = textOf(member(body, "thermal_kind")).trimmed().toLower();
    if (entry.kind != QLatin1String("rechauffement") && entry.kind != QLatin1String("refroidissement")
        && entry.kind != QLatin1String("decongelation"))
        return call.reply->send(invalid(QStringLiteral("Type thermique invalide.")));
    entry.product = textOf(member(body, "product")).trimmed();
    entry.equipment = textOf(member(body, "equipment")).trimmed();
    entry.start = textOf(member(body, "start_time")).trimmed();
    entry.end = textOf(member(body, "end_time")).trimmed();
    if (entry.product.isEmpty())
        return call.reply->send(invalid(QStringLiteral("Nom du produit obligatoire.")));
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
    for (const ThermalEntry &entry : data.entries)
        if (entry.kind == kind.trimmed().toLower())
            shown.push_back(entry);
    sendHygieneList(server, call, shown, &ThermalEntry::at, [&server](const ThermalEntry &entry) {
        const User *user = server.restaurant().user(entry.userId);
        const int minutes = durationOf(entry);
        json::object out;
        out["id"] = entry.id;
        out["checkpoint"] = jsonString(entry.equipment.isEmpty() ? entry.product
                                                                 : QStringLiteral("%1 (%2)").arg(entry.product, entry.equipment));
        out["type_label"] = jsonString(kindLabel(entry.kind));
        out["started_at"] = jsonString(QStringLiteral("%1 · %2").arg(entry.start, hygieneDegrees(entry.startTemp)));
        out["ended_at"] = jsonString(QStringLiteral("%1 · %2").arg(entry.end, hygieneDegrees(entry.endTemp)));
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

} // namespace

void registerThermalRoutes(RouteTable &, SandboxServer &server)
{
    auto data = std::make_shared<ThermalData>();
    server.addFixtures([data](const QString &, const Restaurant &) { return [data] { *data = ThermalData(); }; });
    HygieneHub &hub = HygieneHub::of(server);
    hub.addAction(QStringLiteral("save_thermal"), [&server, data](const RouteCall &call, const json::object &body) {
        saveThermal(server, *data, call, body);
    });
    for (RouteTable *table : {&server.adminAjax(), hub.ajax().get()}) {
        table->add("GET", QStringLiteral("ajax_hygiene_thermal_list.php"), RouteAccess::Session, [&server, data](const RouteCall &call) {
            if (hygieneAllowed(server, call))
                thermalList(server, *data, call);
        });
    }
}

} // namespace p4v::sandbox
