// The printer directory of "/settings.php" (the action "printer_directory": "list", "save",
// "delete", "relay_printers", and the print relay's "relay_connect") and the test ticket of a
// network printer (the action "ip_print_test"). The directory lives in memory per establishment
// and starts empty and not configured at every load; the Expedy keys are kept but never sent back.
#include <QHostAddress>
#include <QRegularExpression>

#include "sandbox/print_relay_hub.h"
#include "sandbox/restaurant.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Counts the device's own printers taken over by the first save as well as the ones added by hand.
constexpr int kMaxPrinters = 10;
// These keys are filtered out of each answer, and a save that sends them empty keeps their old
// value. A new secret has to be listed both here and among the text keys.
const QStringList kSecretKeys{QStringLiteral("uid"), QStringLiteral("sid"), QStringLiteral("token")};
// The fields a save copies, all stored as text, the port and the dpi included. A field missing
// from this list is dropped without a message.
const QStringList kTextKeys{QStringLiteral("name"),        QStringLiteral("uid"),          QStringLiteral("sid"),
                            QStringLiteral("token"),       QStringLiteral("host"),         QStringLiteral("port"),
                            QStringLiteral("paper_width"), QStringLiteral("device"),       QStringLiteral("label_height"),
                            QStringLiteral("label_gap"),   QStringLiteral("method"),       QStringLiteral("channel"),
                            QStringLiteral("protocol"),    QStringLiteral("dpi"),          QStringLiteral("relay_agent_id")};

struct Directory {
    std::vector<json::object> printers; // as stored, keys included
    // Stays true once the last printer is deleted, which tells an emptied directory from one not
    // set up yet: the device's own printers are not taken over again.
    bool configured = false;
};

// Holds the directories of all the establishments behind one counter, so a printer's number is
// unique across them.
class PrinterDirectoryStore : public QObject {
public:
    explicit PrinterDirectoryStore(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("sandboxPrinters")); }
    // Creates an empty directory on the first request. The reference stays valid while other
    // establishments are added, as a std::map does not move its entries.
    Directory &of(int entreprise) { return m_directories[entreprise]; }
    // Leaves the counter alone, so a number from before a load does not come back for another
    // printer. References given by of() must not be kept across this call.
    void clear() { m_directories.clear(); }
    int nextId() { return ++m_lastId; }

private:
    std::map<int, Directory> m_directories;
    int m_lastId = 0;
};

// Lets a client send a field as text or as a number: 9100 and " 9100 " give the same port.
QString sentText(const json::object &data, const QString &key)
{
    const json::value *value = member(data, key.toStdString());
    if (value && value->is_string())
        return qText(value->get_string()).trimmed();
    return textOf(value);
}

// What the program reads of a printer: everything but the Expedy keys.
json::object publicEntry(const json::object &stored)
{
    // Works by exclusion, so a stored key goes out unless it is listed as secret.
    json::object entry;
    for (const auto &item : stored) {
        const QString key = QString::fromUtf8(item.key().data(), qsizetype(item.key().size()));
        if (!kSecretKeys.contains(key))
            entry[item.key()] = item.value();
    }
    return entry;
}

// The list, the save and the deletion all answer through here, so the program gets the whole
// directory after each change.
json::object directoryAnswer(const Directory &directory)
{
    json::array printers;
    for (const json::object &printer : directory.printers)
        printers.push_back(publicEntry(printer));
    json::object out;
    out["printers"] = std::move(printers);
    out["configured"] = directory.configured;
    return out;
}

bool isIpv4(const QString &host)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    QHostAddress address;
    return dotted.match(host).hasMatch() && address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// The printer a save describes, checked; the refusal's message otherwise.
std::optional<QString> checkPrinter(const json::object &data)
{
    // Nothing returned means the printer is accepted. The checks stop at the first failure, so the
    // user sees one message at a time.
    if (sentText(data, QStringLiteral("name")).isEmpty())
        return QString::fromUtf16(u"Le nom de l’imprimante est obligatoire.");
    const QString method = sentText(data, QStringLiteral("method"));
    if (method != QLatin1String("default") && method != QLatin1String("expedy") && method != QLatin1String("agent")
        && method != QLatin1String("ip"))
        return QString::fromUtf16(u"Mode d’impression inconnu.");
    // The host and the port are checked for this method alone; the other methods store them as
    // they come.
    if (method == QLatin1String("ip")) {
        if (!isIpv4(sentText(data, QStringLiteral("host"))))
            return QString::fromUtf16(u"Adresse IP de l’imprimante invalide.");
        bool ok = false;
        // The whole text has to be a number: "9100x" is refused, as are 0 and 65536.
        const int port = sentText(data, QStringLiteral("port")).toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return QString::fromUtf16(u"Port d’impression invalide.");
    }
    // The list may be left out, but one that is sent has to be an array.
    const json::value *types = member(data, "types");
    if (types && !types->is_array())
        return QString::fromUtf16(u"Documents à imprimer invalides.");
    return std::nullopt;
}

json::object storedFrom(const json::object &data, const json::object &previous)
{
    // Starting from the previous entry keeps its number and its secret keys; a new printer passes
    // an empty object instead.
    json::object entry = previous;
    for (const QString &key : kTextKeys) {
        const QString value = sentText(data, key);
        // An empty Expedy key keeps the one stored.
        if (kSecretKeys.contains(key) && value.isEmpty() && entry.contains(key.toStdString()))
            continue;
        // Reached by the fields that are not secret even when they were not sent, so an update has
        // to carry the full printer: a missing "host" is stored as an empty text.
        entry[key.toStdString()] = jsonString(value);
    }
    entry["types"] = arrayOf(member(data, "types"));
    // Replaced at each save too: an absent zone goes back to 0.
    entry["preparation_zone_id"] = intOf(member(data, "preparation_zone_id")).value_or(0);
    return entry;
}

void savePrinter(PrinterDirectoryStore &store, Directory &directory, const json::object &data, const RouteCall &call)
{
    if (const std::optional<QString> refused = checkPrinter(data))
        return call.reply->send(invalid(*refused));
    const QString id = sentText(data, QStringLiteral("id"));
    // All the work is done on this copy, put in place at the end. A refusal on the way leaves the
    // directory as it was, still not configured if it was so before.
    std::vector<json::object> printers = directory.printers;
    // The first save of a directory not set up yet takes the device's own network printers along.
    if (!directory.configured) {
        for (const json::value &legacy : arrayOf(member(data, "legacy_ip"))) {
            const json::object old = objectOf(&legacy);
            // An unusable or surplus printer is skipped without failing the save. Nine valid ones
            // leave room for the new printer; with ten, the limit below refuses the save and none
            // of them is kept.
            if (!isIpv4(sentText(old, QStringLiteral("host"))) || printers.size() >= kMaxPrinters)
                continue;
            json::object entry = storedFrom(old, json::object());
            // Set after the copy, so it replaces whatever method the device sent for its own
            // printer.
            entry["method"] = "ip";
            entry["id"] = store.nextId();
            printers.push_back(std::move(entry));
        }
    }
    // No number means a new printer, and the limit applies to this case alone: a full directory
    // can still be edited.
    if (id.isEmpty()) {
        if (int(printers.size()) >= kMaxPrinters)
            return call.reply->send(invalid(QStringLiteral("10 imprimantes au maximum.")));
        json::object entry = storedFrom(data, json::object());
        entry["id"] = store.nextId();
        printers.push_back(std::move(entry));
    } else {
        // Compared as text, because the number is stored as an integer and may be sent as a
        // string.
        const auto found = std::find_if(printers.begin(), printers.end(),
                                        [&](const json::object &printer) { return textOf(member(printer, "id")) == id; });
        if (found == printers.end())
            return call.reply->send(notFound(QStringLiteral("Imprimante introuvable.")));
        json::object entry = storedFrom(data, *found);
        entry["id"] = (*found).at("id");
        *found = std::move(entry);
    }
    directory.printers = std::move(printers);
    directory.configured = true;
    call.reply->send(ok(directoryAnswer(directory)));
}

void deletePrinter(Directory &directory, const json::object &data, const RouteCall &call)
{
    const QString id = sentText(data, QStringLiteral("id"));
    const auto found = std::find_if(directory.printers.begin(), directory.printers.end(),
                                    [&](const json::object &printer) { return textOf(member(printer, "id")) == id; });
    // The deletion works on the directory itself, so both refusals have to come before the erase,
    // which needs a valid position.
    if (id.isEmpty() || found == directory.printers.end())
        return call.reply->send(notFound(QStringLiteral("Imprimante introuvable.")));
    directory.printers.erase(found);
    directory.configured = true;
    call.reply->send(ok(directoryAnswer(directory)));
}

void relayPrinters(SandboxServer &server, const RouteCall &call)
{
    json::array agents;
    // The hub is looked up at each request, so the printer routes can be registered before it.
    // Without a hub the answer is an empty list, not an error.
    if (const auto *hub = server.findChild<PrintRelayHub *>()) {
        for (const PrintRelayHub::Agent &agent : hub->agents()) {
            // Agents of other establishments and agents with no open socket are left out: a
            // printer is offered only while its agent is connected.
            if (agent.entreprise != call.session->entreprise || !agent.socket)
                continue;
            json::array printers;
            for (const QString &printer : agent.printers)
                printers.push_back(jsonString(printer));
            json::object out;
            out["agent_id"] = jsonString(agent.agentId);
            out["label"] = jsonString(agent.label);
            out["printers"] = std::move(printers);
            agents.push_back(std::move(out));
        }
    }
    json::object out;
    out["agents"] = std::move(agents);
    call.reply->send(ok(std::move(out)));
}

void relayConnect(SandboxServer &server, const json::object &data, const RouteCall &call)
{
    auto *hub = server.findChild<PrintRelayHub *>();
    // This text serves when there is no hub; otherwise the hub is given the same variable for its
    // own reason.
    QString error = QStringLiteral("Relais d’impression indisponible.");
    std::optional<json::object> proof;
    if (hub)
        proof = hub->issueProof(*call.session, textOf(member(data, "device_id")), &error);
    if (!proof)
        return call.reply->send(invalid(error));
    call.reply->send(ok(std::move(*proof)));
}

// Sends the refusal itself, so the caller just returns on false.
bool mayManagePrinters(SandboxServer &server, const RouteCall &call)
{
    const User *user = server.restaurant().user(call.session->userId);
    if (user && boolOf(member(server.restaurant().permissionsOf(*user), "page_business")).value_or(false))
        return true;
    call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
    return false;
}

void printerDirectory(SandboxServer &server, PrinterDirectoryStore &store, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    // The order matters: the right is not checked when the body was already refused, which would
    // answer twice. The right is asked for every action, the list included.
    if (!body || !mayManagePrinters(server, call))
        return;
    const json::object data = objectOf(member(*body, "data"));
    const QString action = textOf(member(data, "action"));
    // Held by reference, so the save and the deletion change the stored directory and not a copy.
    Directory &directory = store.of(call.session->entreprise);
    if (action == QLatin1String("list"))
        return call.reply->send(ok(directoryAnswer(directory)));
    if (action == QLatin1String("save"))
        return savePrinter(store, directory, data, call);
    if (action == QLatin1String("delete"))
        return deletePrinter(directory, data, call);
    if (action == QLatin1String("relay_printers"))
        return relayPrinters(server, call);
    if (action == QLatin1String("relay_connect"))
        return relayConnect(server, data, call);
    call.reply->send(invalid(QStringLiteral("Action d’annuaire d’imprimantes inconnue : %1.").arg(action)));
}

// ---- test ticket ---------------------------------------------------------------------------------

QByteArray escposTicket(const QString &paperWidth, bool haccp)
{
    QByteArray bytes("\x1b@", 2);                       // reset
    // The literal is cut after the escape because "a" is also a hexadecimal digit: written in one
    // piece, "\x1ba" would be read as a single character. The same holds for the "d" of the line
    // feed below.
    bytes += QByteArray("\x1b" "a" "\x01", 3);          // centred
    bytes += "PLATEVORA\n";
    bytes += haccp ? "Etiquette HACCP de test\n" : "Ticket de test\n";
    bytes += "Papier " + paperWidth.toLatin1() + " mm\n";
    bytes += QByteArray("\x1b" "d" "\x04", 3);          // feed 4 lines
    // The length is given because the command ends with a zero byte, where a plain C string would
    // stop and lose it.
    bytes += QByteArray("\x1d" "V" "\x00", 3);          // cut
    return bytes;
}

// A width of 58, a height of 40 and a gap of 2 give "SIZE 58 mm,40 mm" and "GAP 2 mm,0", one
// command per line. CLS empties the label's image before the text is drawn.
QByteArray tsplTicket(const HttpRequest &request, bool haccp)
{
    const QByteArray width = request.queryValue(QStringLiteral("paper_width")).toLatin1();
    const QByteArray height = request.queryValue(QStringLiteral("label_height")).toLatin1();
    const QByteArray gap = request.queryValue(QStringLiteral("label_gap")).toLatin1();
    QByteArray bytes = "SIZE " + width + " mm," + height + " mm\r\nGAP " + gap + " mm,0\r\nCLS\r\n";
    bytes += QByteArray("TEXT 20,20,\"3\",0,1,1,\"") + (haccp ? "HACCP" : "PLATEVORA") + "\"\r\nPRINT 1\r\n";
    return bytes;
}

// Takes no paper size: the text has a fixed place and font between the label's start ^XA and its
// end ^XZ.
QByteArray zplTicket(bool haccp)
{
    return QByteArray("^XA^FO20,20^A0N,30,30^FD") + (haccp ? "HACCP" : "PLATEVORA") + "^FS^XZ\n";
}

// Nothing is printed from here and the directory is not read: the caller gets the bytes to send to
// the printer.
void ipPrintTest(const RouteCall &call)
{
    const HttpRequest &request = call.request;
    const QString protocol = request.queryValue(QStringLiteral("protocol"));
    const bool haccp = request.queryValue(QStringLiteral("haccp")) == QLatin1String("1");
    bool number = false;
    // A decimal comma is accepted, so "57,5" is read as 57.5. The number serves the range check,
    // both ends included; the tickets use the text as it was sent.
    const double width = request.queryValue(QStringLiteral("paper_width")).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
    if (!number || width < 20 || width > 120)
        return call.reply->send(invalid(QStringLiteral("Largeur du papier invalide.")));
    QByteArray bytes;
    if (protocol == QLatin1String("escpos"))
        bytes = escposTicket(request.queryValue(QStringLiteral("paper_width")), haccp);
    else if (protocol == QLatin1String("tspl"))
        bytes = tsplTicket(request, haccp);
    else if (protocol == QLatin1String("zpl"))
        bytes = zplTicket(haccp);
    else
        return call.reply->send(invalid(QString::fromUtf16(u"Protocole d’impression inconnu.")));
    json::object out;
    // In Base64 because the escape and zero bytes of a ticket cannot stand as they are in a JSON
    // text.
    out["bytes_base64"] = json::string(bytes.toBase64().toStdString());
    call.reply->send(ok(std::move(out)));
}

} // namespace

// The route table goes unused: both actions are added to those of the settings page, which picks
// them by name.
void registerPrinterRoutes(RouteTable &, SandboxServer &server)
{
    // Owned by the server as its QObject child, so the handlers below can keep the bare pointer.
    auto *store = new PrinterDirectoryStore(&server);
    // Works in two steps: the call made at a load changes nothing, and the directories are emptied
    // when the function it returns is run.
    server.addFixtures([store](const QString &, const Restaurant &) -> std::function<void()> {
        return [store] { store->clear(); };
    });
    server.settingsActions().add("POST", QStringLiteral("printer_directory"), RouteAccess::Session,
                                 [&server, store](const RouteCall &call) { printerDirectory(server, *store, call); });
    server.settingsActions().add("GET", QStringLiteral("ip_print_test"), RouteAccess::Session,
                                 [](const RouteCall &call) { ipPrintTest(call); });
}

} // namespace p4v::sandbox
