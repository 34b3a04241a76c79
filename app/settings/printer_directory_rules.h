#pragma once
// Widget-free rules of the printer directory: the print methods and documents, reading the
// directory answer, the printer dialog's starting values, the save and delete requests, the
// relay printers offered by the print relays, and the test print's inputs.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <QMap>
#include <QString>
#include <QStringList>

#include "api/http_exchange.h" // P4VForm
#include "api/preparation_zone.h"

namespace settings {

struct PrinterChoice {
    QString value;
    QString label;
};
// "default", "expedy", "agent", "ip" with their labels, in that order.
const std::vector<PrinterChoice> &printMethods();
// "receipt", "preparation", "haccp" with their labels, in that order.
const std::vector<PrinterChoice> &printDocuments();
// The label of a method or document; empty for a value not in the table.
QString printMethodLabel(const QString &method);
QString printDocumentLabel(const QString &document);

inline constexpr int kMaxPrinters = 10;

// The answer of "list", "save" and "delete": object items of `printers`; `configured` only when
// it is the boolean true.
struct PrinterDirectory {
    std::vector<boost::json::object> printers;
    bool configured = false;
    static PrinterDirectory fromAnswer(const boost::json::object &answer);
};

// The text items of a `types` value in their order, without repeats; anything but a list: none.
QStringList printerTypes(const boost::json::value &types);

// The ten text keys of the dialog, in the order they are sent.
const QStringList &printerTextKeys();
// "9100" for the port, "80" for the paper width, "40" for the label height, "2" for the label
// gap, else empty.
QString printerTextDefault(const QString &key);

// What the dialog holds of a printer: its choices and the texts of its fields.
struct PrinterForm {
    QString mode = QStringLiteral("default");
    QString channel = QStringLiteral("1");
    QString protocol = QStringLiteral("escpos");
    QString dpi = QStringLiteral("203");
    QString relayAgentId;
    std::int64_t preparationZone = 0;
    QStringList types;
    QMap<QString, QString> texts; // by text key, as typed

    QString text(const QString &key) const { return texts.value(key); }
    // The field's text trimmed.
    QString trimmed(const QString &key) const { return texts.value(key).trimmed(); }
};

// The dialog's starting values for an entry (an empty object for a new printer): a protocol other
// than exactly "tspl" or "zpl" reads as "escpos"; a zone the list does not hold reads as 0; each
// text is the entry's value trimmed, or the key's default when that is empty.
PrinterForm printerFormFor(const boost::json::object &entry, const std::vector<PreparationZone> &zones);

// A printer of the agent method still bound to a desktop print channel: no relay printer chosen,
// and the entry was saved as such.
bool isChannelBoundAgent(const PrinterForm &form, const boost::json::object &entry);
// Whether the printer language block applies: IP printers, and relay printers of the agent method.
bool usesProtocolFields(const PrinterForm &form, bool channelBound);
// {protocol, paper_width}; then label_height and dpi unless ESC/POS; then label_gap for TSPL.
P4VForm protocolFields(const PrinterForm &form);

// The refusal of a save before anything is sent: an agent printer that is not channel-bound
// needs a relay printer.
std::optional<QString> saveRefusal(const PrinterForm &form, bool channelBound);
// {action "save", id, the ten texts trimmed, method, channel, relay_agent_id (agent mode),
// the protocol fields (where they apply), types, preparation_zone_id (with zones), legacy_ip}.
boost::json::object printerSaveRequest(const PrinterForm &form, const boost::json::object &entry, bool channelBound,
                                       bool hasZones, boost::json::array legacyIp);
// {action "delete", id}.
boost::json::object printerDeleteRequest(const boost::json::object &entry);

// The test ticket asked for is the HACCP one exactly when the printer prints HACCP labels only.
bool wantsHaccpTestTicket(const QStringList &types);
// The port field read as a whole number; 0 when it is not one.
std::int64_t printerPortNumber(const QString &text);

// ---- relay printers ------------------------------------------------------------------------

// One computer running the print relay: its id, its label ("PLATEVORA Desktop" when blank) and
// the names of its printers (items that are not text skipped).
struct RelayAgent {
    QString agentId;
    QString label;
    QStringList printers;
    static RelayAgent fromJson(const boost::json::object &agent);
};

struct RelayPrinterOption {
    QString agentId;
    QString label;
    QString printer;
};
// Options in the order they were added, keyed by the JSON text of [agent id, printer].
using RelayPrinterOptions = std::vector<std::pair<QString, RelayPrinterOption>>;

QString relayOptionKey(const QString &agentId, const QString &printer);
// Every printer of this computer's agent then of the server's agents (the first of a key stays);
// then the saved choice (relayAgentId, device) when no agent offers it, labelled " — Enregistrée".
RelayPrinterOptions relayPrinterOptions(const std::optional<RelayAgent> &local, const std::vector<RelayAgent> &agents,
                                        const QString &relayAgentId, const QString &device);
const RelayPrinterOption *findRelayOption(const RelayPrinterOptions &options, const QString &key);

} // namespace settings
