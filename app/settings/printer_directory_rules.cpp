/*
 * Converts a printer from the server's entry to an editable form, and from the form to the request
 * that saves it. printerFormFor fills the form, saveRefusal says whether it may be saved, and
 * printerSaveRequest writes it out. The result of isChannelBoundAgent goes into both of these last
 * steps and has to be the same for each, as it decides whether a relay printer is required and
 * whether protocol fields are sent. A separate part lists the relay printers to choose from, out
 * of the local agent, the other agents and the saved choice.
 */
#include "settings/printer_directory_rules.h"

#include <algorithm>

#include <boost/json/serialize.hpp>

#include "api/mobile_api_client.h"
#include "core/readers.h"

namespace json = boost::json;

namespace settings {

namespace {

json::string text(const QString &value)
{
    return P4VMobileApiClient::jsonText(value);
}

QString labelIn(const std::vector<PrinterChoice> &table, const QString &value)
{
    for (const PrinterChoice &choice : table) {
        if (choice.value == value)
            return choice.label;
    }
    // An unknown value gives an empty label, not the value itself.
    return {};
}

} // namespace

const std::vector<PrinterChoice> &printMethods()
{
    // The rules below compare "agent" and "ip" as plain text, so a value changed here has to
    // change in those tests as well.
    static const std::vector<PrinterChoice> methods{
        {QStringLiteral("default"), QString::fromUtf16(u"Impression par défaut (navigateur)")},
        {QStringLiteral("expedy"), QStringLiteral("Impression via Expedy")},
        {QStringLiteral("agent"), QStringLiteral("Impression via le logiciel PLATEVORA")},
        {QStringLiteral("ip"), QStringLiteral("Impression via adresse IP")},
    };
    return methods;
}

const std::vector<PrinterChoice> &printDocuments()
{
    static const std::vector<PrinterChoice> documents{
        {QStringLiteral("receipt"), QStringLiteral("Ticket de caisse")},
        {QStringLiteral("preparation"), QString::fromUtf16(u"Ticket de préparation")},
        {QStringLiteral("haccp"), QString::fromUtf16(u"Étiquette HACCP")},
    };
    return documents;
}

QString printMethodLabel(const QString &method)
{
    return labelIn(printMethods(), method);
}

QString printDocumentLabel(const QString &document)
{
    return labelIn(printDocuments(), document);
}

PrinterDirectory PrinterDirectory::fromAnswer(const json::object &answer)
{
    PrinterDirectory directory;
    directory.printers = p4vMapList(p4vMember(answer, "printers"));
    const json::value &configured = p4vMember(answer, "configured");
    // Only a JSON true counts; 1 or the text "true" leaves it false.
    directory.configured = configured.is_bool() && configured.get_bool();
    return directory;
}

QStringList printerTypes(const json::value &types)
{
    QStringList out;
    if (!types.is_array())
        return out;
    for (const json::value &item : types.get_array()) {
        const std::optional<QString> type = p4vStringIfText(item);
        // The first occurrence keeps its place and repeats are dropped: "receipt", "haccp",
        // "receipt" gives "receipt", "haccp".
        if (type && !out.contains(*type))
            out.append(*type);
    }
    return out;
}

const QStringList &printerTextKeys()
{
    // This list drives both directions: printerFormFor reads these keys and printerSaveRequest
    // sends them. A key added here joins both, starting empty unless printerTextDefault knows it.
    static const QStringList keys{QStringLiteral("name"),         QStringLiteral("uid"),   QStringLiteral("sid"),
                                  QStringLiteral("token"),        QStringLiteral("host"),  QStringLiteral("port"),
                                  QStringLiteral("paper_width"),  QStringLiteral("device"),
                                  QStringLiteral("label_height"), QStringLiteral("label_gap")};
    return keys;
}

QString printerTextDefault(const QString &key)
{
    if (key == QLatin1String("port"))
        return QStringLiteral("9100");
    if (key == QLatin1String("paper_width"))
        return QStringLiteral("80");
    if (key == QLatin1String("label_height"))
        return QStringLiteral("40");
    if (key == QLatin1String("label_gap"))
        return QStringLiteral("2");
    return {};
}

PrinterForm printerFormFor(const json::object &entry, const std::vector<PreparationZone> &zones)
{
    PrinterForm form;
    form.mode = p4vString(p4vMember(entry, "method"), QStringLiteral("default"));
    form.preparationZone = p4vInt(p4vMember(entry, "preparation_zone_id"));
    const bool zoneKnown = std::any_of(zones.begin(), zones.end(),
                                       [&](const PreparationZone &zone) { return zone.id == form.preparationZone; });
    // A saved zone that is not in the list falls back to 0, so the form does not hold an id
    // without a matching zone. With zones 3 and 5, a saved 4 becomes 0, and with an empty list any
    // zone does.
    if (!zoneKnown)
        form.preparationZone = 0;
    form.channel = p4vString(p4vMember(entry, "channel"), QStringLiteral("1"));
    // Exactly the lower-case names: any other language prints as ESC/POS.
    const std::optional<QString> protocol = p4vStringIfText(p4vMember(entry, "protocol"));
    // An empty optional equals neither name, so it is dereferenced only when it holds a text.
    // "ZPL" in capitals becomes "escpos".
    form.protocol = protocol == QStringLiteral("tspl") || protocol == QStringLiteral("zpl") ? *protocol : QStringLiteral("escpos");
    form.dpi = p4vString(p4vMember(entry, "dpi"), QStringLiteral("203"));
    form.relayAgentId = p4vString(p4vMember(entry, "relay_agent_id"));
    form.types = printerTypes(p4vMember(entry, "types"));
    for (const QString &key : printerTextKeys())
        form.texts.insert(key, p4vString(p4vMember(entry, key.toStdString()), printerTextDefault(key)));
    return form;
}

// True for an entry saved as "agent" without a relay agent, as long as the form has none either.
// It tests the entry's saved method and not form.mode, so a printer just switched to "agent" is
// not channel bound and needs a relay printer. Choosing a relay agent in the form makes it false.
bool isChannelBoundAgent(const PrinterForm &form, const json::object &entry)
{
    return form.relayAgentId.isEmpty() && p4vString(p4vMember(entry, "method")) == QLatin1String("agent")
        && p4vString(p4vMember(entry, "relay_agent_id")).isEmpty();
}

bool usesProtocolFields(const PrinterForm &form, bool channelBound)
{
    // A channel-bound agent printer is the one agent case without protocol fields; "default" and
    // "expedy" have none either.
    return form.mode == QLatin1String("ip") || (form.mode == QLatin1String("agent") && !channelBound);
}

// The fields grow with the language: "escpos" gives protocol and paper_width, "zpl" adds
// label_height and dpi, and "tspl" adds label_gap to those.
P4VForm protocolFields(const PrinterForm &form)
{
    P4VForm fields{{QStringLiteral("protocol"), form.protocol},
                   {QStringLiteral("paper_width"), form.trimmed(QStringLiteral("paper_width"))}};
    if (form.protocol != QLatin1String("escpos")) {
        fields.emplace_back(QStringLiteral("label_height"), form.trimmed(QStringLiteral("label_height")));
        fields.emplace_back(QStringLiteral("dpi"), form.dpi);
    }
    if (form.protocol == QLatin1String("tspl"))
        fields.emplace_back(QStringLiteral("label_gap"), form.trimmed(QStringLiteral("label_gap")));
    return fields;
}

// Gives the message to show when the form may not be saved, and nothing when it may. The relay
// agent is the one thing checked here.
std::optional<QString> saveRefusal(const PrinterForm &form, bool channelBound)
{
    if (form.mode == QLatin1String("agent") && !channelBound && form.relayAgentId.isEmpty())
        return QString::fromUtf16(u"Sélectionnez une imprimante installée.");
    return std::nullopt;
}

namespace {
json::value entryId(const json::object &entry)
{
    const json::value *id = entry.if_contains("id");
    // The id goes back with the JSON type it came in, so a number stays a number. An entry without
    // an id sends an empty text.
    return id ? *id : json::value(json::string());
}
} // namespace

json::object printerSaveRequest(const PrinterForm &form, const json::object &entry, bool channelBound, bool hasZones,
                                json::array legacyIp)
{
    json::object request;
    request["action"] = "save";
    request["id"] = entryId(entry);
    // These texts are sent whatever the method, so values typed for another method stay in the
    // request.
    for (const QString &key : printerTextKeys())
        request[key.toStdString()] = text(form.trimmed(key));
    request["method"] = text(form.mode);
    request["channel"] = text(form.channel);
    // For a channel-bound printer this sends an empty text, which keeps it without a relay agent.
    if (form.mode == QLatin1String("agent"))
        request["relay_agent_id"] = text(form.relayAgentId);
    // paper_width, label_height and label_gap were already set by the loop above with the same
    // trimmed text, so writing them again changes nothing. What this step really adds is protocol
    // and, for label languages, dpi.
    if (usesProtocolFields(form, channelBound)) {
        for (const auto &[key, value] : protocolFields(form))
            request[key.toStdString()] = text(value);
    }
    json::array types;
    for (const QString &type : form.types)
        types.push_back(text(type));
    request["types"] = std::move(types);
    // With an empty zone list printerFormFor has set the zone to 0, so the key is left out and no
    // zone is stated that nobody chose.
    if (hasZones)
        request["preparation_zone_id"] = form.preparationZone;
    request["legacy_ip"] = std::move(legacyIp);
    return request;
}

json::object printerDeleteRequest(const json::object &entry)
{
    json::object request;
    request["action"] = "delete";
    request["id"] = entryId(entry);
    return request;
}

bool wantsHaccpTestTicket(const QStringList &types)
{
    // The size is tested first because first() needs a non-empty list. "haccp" alone gives true,
    // "haccp" with "receipt" gives false.
    return types.size() == 1 && types.first() == QLatin1String("haccp");
}

std::int64_t printerPortNumber(const QString &text)
{
    bool ok = false;
    const qlonglong port = text.trimmed().toLongLong(&ok, 10);
    // " 9100 " gives 9100, while an empty text, "91a" or a number too large for 64 bits gives 0.
    return ok ? port : 0;
}

// ---- relay printers ------------------------------------------------------------------------

RelayAgent RelayAgent::fromJson(const json::object &agent)
{
    RelayAgent out;
    out.agentId = p4vString(p4vMember(agent, "agent_id"));
    out.label = p4vString(p4vMember(agent, "label"), QStringLiteral("PLATEVORA Desktop"));
    const json::value &printers = p4vMember(agent, "printers");
    if (printers.is_array()) {
        for (const json::value &printer : printers.get_array()) {
            if (const std::optional<QString> name = p4vStringIfText(printer))
                out.printers.append(*name);
        }
    }
    return out;
}

QString relayOptionKey(const QString &agentId, const QString &printer)
{
    // Serialising the pair as a JSON array quotes and escapes both parts, so two different pairs
    // cannot share a key. Joined by a plain comma, "a,b" with "c" and "a" with "b,c" would be the
    // same.
    const std::string key = json::serialize(json::array{text(agentId), text(printer)});
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// The result points into options, so it must not be used after that list is gone. A null pointer
// means the key is not there.
const RelayPrinterOption *findRelayOption(const RelayPrinterOptions &options, const QString &key)
{
    for (const auto &[optionKey, option] : options) {
        if (optionKey == key)
            return &option;
    }
    return nullptr;
}

// Order matters, because the first option with a given key wins. The saved choice is added last,
// so the "Enregistrée" label appears only when no listed agent offers that same printer.
RelayPrinterOptions relayPrinterOptions(const std::optional<RelayAgent> &local, const std::vector<RelayAgent> &agents,
                                        const QString &relayAgentId, const QString &device)
{
    RelayPrinterOptions options;
    const auto add = [&options](const QString &key, RelayPrinterOption option) {
        if (!findRelayOption(options, key))
            options.emplace_back(key, std::move(option));
    };
    std::vector<RelayAgent> all;
    // The local agent goes first, so its label is the one kept when the same agent is also in
    // agents.
    if (local)
        all.push_back(*local);
    all.insert(all.end(), agents.begin(), agents.end());
    for (const RelayAgent &agent : all) {
        for (const QString &printer : agent.printers)
            add(relayOptionKey(agent.agentId, printer),
                RelayPrinterOption{agent.agentId, printer + QString::fromUtf16(u" — ") + agent.label, printer});
    }
    // A saved choice shows even while its computer is not connected.
    if (!relayAgentId.isEmpty())
        add(relayOptionKey(relayAgentId, device),
            RelayPrinterOption{relayAgentId, device + QString::fromUtf16(u" — Enregistrée"), device});
    return options;
}

} // namespace settings
