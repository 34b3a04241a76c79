/*
 * Turns an accounting reply into records and copies a downloaded export to its final place.
 * P4VComptaResult::fromApiJson is the root: it reads the period and error texts, then hands nested
 * objects and arrays to the parsers of the other records. Amount texts are taken as sent, with a
 * zero text for missing ones, so no sums or formatting happen here. Saving an export is
 * independent of that parsing and reports failure by its return value.
 */
#include "api/compta_records.h"

#include <boost/json/object.hpp>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include "api/record_fields.h"
#include "core/readers.h"

using namespace p4v;
namespace json = boost::json;

namespace {

// Lowercased so that later comparisons can use one spelling: "Direct" becomes "direct", and a
// missing mode becomes "default".
QString readPrintMode(const json::object &json)
{
    return fields::text(json, {"print_mode"}, QStringLiteral("default")).toLower();
}

// Fallback for amounts in the row parsers. The header repeats the same text in its initialisers,
// so a change here has to be made there too.
const QString kZeroMoney = QStringLiteral("0.00€");

} // namespace

P4VComptaSummary P4VComptaSummary::fromApiJson(const json::object &json)
{
    P4VComptaSummary summary;
    // Each summary field passes its own initial value as fallback, so the header decides what a
    // missing figure shows.
    summary.sumPaidDisplay = fields::text(json, {"sum_paid_display"}, summary.sumPaidDisplay);
    summary.paymentsCountDisplay = fields::text(json, {"payments_count_display"}, summary.paymentsCountDisplay);
    summary.sumTvaDisplay = fields::text(json, {"sum_tva_display"}, summary.sumTvaDisplay);
    summary.ticketsCaisseCountDisplay
        = fields::text(json, {"tickets_caisse_count_display"}, summary.ticketsCaisseCountDisplay);
    return summary;
}

P4VComptaTicketZRow P4VComptaTicketZRow::fromApiJson(const json::object &json)
{
    P4VComptaTicketZRow row;
    const json::value *open = json.if_contains("is_open");
    // A missing value, the number 1 or the text "true" leaves the row closed.
    row.isOpen = open && open->is_bool() && open->get_bool();
    row.zNumber = fields::integer(json, {"z_number"});
    row.dateBusiness = fields::text(json, {"date_business"});
    row.totalTtcDisplay = fields::text(json, {"total_ttc_display"}, kZeroMoney);
    row.printUrl = fields::text(json, {"print_url"});
    row.printMode = readPrintMode(json);
    return row;
}

P4VComptaTicketZSection P4VComptaTicketZSection::fromApiJson(const json::object &json)
{
    P4VComptaTicketZSection section;
    section.openCountDisplay = fields::text(json, {"open_count_display"}, section.openCountDisplay);
    section.finalizedCountDisplay = fields::text(json, {"finalized_count_display"}, section.finalizedCountDisplay);
    section.rows = fields::list<P4VComptaTicketZRow>(json, "rows");
    return section;
}

P4VComptaAction P4VComptaAction::fromApiJson(const json::object &json)
{
    P4VComptaAction action;
    action.label = fields::text(json, {"label"});
    action.previewUrl = fields::text(json, {"preview_url"});
    action.downloadUrl = fields::text(json, {"download_url"});
    action.printUrl = fields::text(json, {"print_url"});
    action.printMode = readPrintMode(json);
    return action;
}

P4VComptaMethodTotal P4VComptaMethodTotal::fromApiJson(const json::object &json)
{
    P4VComptaMethodTotal total;
    total.label = fields::text(json, {"label"});
    total.totalDisplay = fields::text(json, {"total_display"}, kZeroMoney);
    return total;
}

P4VComptaPaymentRow P4VComptaPaymentRow::fromApiJson(const json::object &json)
{
    P4VComptaPaymentRow row;
    row.date = fields::text(json, {"date"});
    row.reference = fields::text(json, {"reference"});
    // Stored as a normalised key, unlike the neighbouring texts, so it is not meant to be shown as
    // the server wrote it.
    row.mode = p4vNormalizeModeKey(fields::text(json, {"mode"}));
    row.amountDisplay = fields::text(json, {"amount_display"}, kZeroMoney);
    row.changeDueDisplay = fields::text(json, {"change_due_display"}, kZeroMoney);
    row.statusLabel = fields::text(json, {"status_label"});
    return row;
}

P4VComptaTicketCaisseRow P4VComptaTicketCaisseRow::fromApiJson(const json::object &json)
{
    P4VComptaTicketCaisseRow row;
    row.ticketNo = fields::integer(json, {"ticket_no"});
    row.dateTicket = fields::text(json, {"date_ticket"});
    row.reference = fields::text(json, {"reference"});
    row.orderId = fields::integer(json, {"order_id"});
    row.status = fields::text(json, {"status"});
    // Kept as text, whereas zNumber of a ticket Z row is an integer; comparing the two needs a
    // conversion.
    row.zId = fields::text(json, {"z_id"});
    row.totalHtDisplay = fields::text(json, {"total_ht_display"}, kZeroMoney);
    row.totalTvaDisplay = fields::text(json, {"total_tva_display"}, kZeroMoney);
    row.totalTtcDisplay = fields::text(json, {"total_ttc_display"}, kZeroMoney);
    // Both hashes are carried as plain text; nothing here compares one row with another.
    row.hash = fields::text(json, {"hash"});
    row.hashPrevious = fields::text(json, {"hash_previous"});
    row.printUrl = fields::text(json, {"print_url"});
    row.printMode = readPrintMode(json);
    return row;
}

P4VComptaEventRow P4VComptaEventRow::fromApiJson(const json::object &json)
{
    P4VComptaEventRow row;
    row.eventTime = fields::text(json, {"event_time"});
    row.eventType = fields::text(json, {"event_type"});
    row.reference = fields::text(json, {"reference"});
    row.orderId = fields::integer(json, {"order_id"});
    row.paymentMethod = fields::text(json, {"payment_method"});
    row.amountDisplay = fields::text(json, {"amount_display"}, kZeroMoney);
    row.totalBefore = fields::real(json, {"total_before"});
    row.totalAfter = fields::real(json, {"total_after"});
    // Taken from its own key, not computed from the two totals above: if it is missing, the zero
    // pair is shown even when they are set.
    row.beforeAfterDisplay = fields::text(json, {"before_after_display"}, row.beforeAfterDisplay);
    row.hash = fields::text(json, {"hash"});
    row.hashPrevious = fields::text(json, {"hash_previous"});
    return row;
}

P4VComptaResult P4VComptaResult::fromApiJson(const json::object &json)
{
    P4VComptaResult result;
    result.start = fields::text(json, {"start"});
    result.end = fields::text(json, {"end"});
    // An error sent inside the reply is stored, not thrown, and the remaining fields are still
    // read, so the caller has to look at it.
    result.error = fields::text(json, {"error"});
    // An empty object gives a summary made of the header's zero texts.
    result.summary = P4VComptaSummary::fromApiJson(p4vObjectAt(json, "summary"));
    result.actions = fields::list<P4VComptaAction>(json, "actions");
    result.methodTotals = fields::list<P4VComptaMethodTotal>(json, "method_totals");
    result.ticketZ = P4VComptaTicketZSection::fromApiJson(p4vObjectAt(json, "ticket_z"));
    result.payments = fields::list<P4VComptaPaymentRow>(json, "payments");
    result.ticketsCaisse = fields::list<P4VComptaTicketCaisseRow>(json, "tickets_caisse");
    result.events = fields::list<P4VComptaEventRow>(json, "events");
    return result;
}

// Copies in pieces, so memory use stays near one chunk whatever the size of the export.
bool P4VComptaCsvFile::saveTo(const QString &path) const
{
    if (!bytes)
        return false;
    // A second handle on the same file leaves the read position of the shared temporary file
    // alone, so copies of the record can be saved repeatedly. It sees what has reached the disk,
    // so the writer must have flushed its data beforehand.
    QFile source(bytes->fileName());
    // QSaveFile writes beside the target and replaces it at commit(). Each early return below
    // destroys it uncommitted, leaving an existing file at path as it was.
    QSaveFile target(path);
    // The source is opened first, so an unreadable one fails before the target is touched.
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    // 1 << 20 is 1,048,576 bytes. An export of 2.5 MiB takes three filled reads, the last of half
    // a chunk, and an empty fourth ends the loop.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        // A short write counts as failure, for going on would leave a gap in the copy.
        if (target.write(chunk) != chunk.size())
            return false;
    }
    // read() returns an empty array at the end of the file and on an error alike, so the error
    // state tells them apart. It is tested before commit(), which keeps a truncated copy from
    // replacing the target.
    return source.error() == QFileDevice::NoError && target.commit();
}
