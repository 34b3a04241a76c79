/*
 * Turns the support API's JSON into plain records: the ticket list, one ticket with its
 * conversation, and the phone-support code. The list and detail parsers both build tickets with
 * P4VSupportTicket::fromApiJson and read their code-to-label sets with p4vLabelMap, so the two
 * views give a ticket the same defaults. The parsers leave an empty set empty; the built-in French
 * sets are separate functions that a caller asks for.
 */
#include "api/support_records.h"

#include <boost/json/object.hpp>

#include "api/record_fields.h"
#include "core/readers.h"

using namespace p4v;
namespace json = boost::json;

P4VLabelMap p4vLabelMap(const json::value &value)
{
    P4VLabelMap out;
    const json::object *object = value.if_object();
    // Null, an array or a plain string gives an empty map, which is what tells a caller to use the
    // fallback set.
    if (!object)
        return out;
    for (const json::key_value_pair &entry : *object) {
        // The key is wrapped in a JSON value so that it goes through the same reader as the label.
        const QString key = p4vString(json::value(entry.key()));
        out.append({key, p4vString(entry.value())});
    }
    return out;
}

P4VSupportTicket P4VSupportTicket::fromApiJson(const json::object &json)
{
    P4VSupportTicket ticket;
    ticket.code = fields::text(json, {"code"});
    ticket.subject = fields::text(json, {"subject"});
    ticket.category = fields::text(json, {"category"});
    // The record's own initial value is passed as the fallback, so the defaults live only in the
    // header. Without a status and its label, the ticket reads "open" and "Ouvert".
    ticket.status = fields::text(json, {"status"}, ticket.status);
    ticket.statusLabel = fields::text(json, {"status_label"}, ticket.statusLabel);
    ticket.priority = fields::text(json, {"priority"}, ticket.priority);
    ticket.priorityLabel = fields::text(json, {"priority_label"}, ticket.priorityLabel);
    ticket.lastActivity = fields::text(json, {"last_activity"});
    ticket.requesterName = fields::text(json, {"requester_name"});
    ticket.requesterEmail = fields::text(json, {"requester_email"});
    ticket.createdAt = fields::text(json, {"created_at"});
    return ticket;
}

P4VSupportTicketsResult P4VSupportTicketsResult::fromApiJson(const json::object &json)
{
    P4VSupportTicketsResult result;
    result.tickets = fields::list<P4VSupportTicket>(json, "tickets");
    if (const json::array *categories = fields::array(json, "categories")) {
        for (const json::value &category : *categories) {
            const QString text = p4vString(category);
            // Entries that read as empty text are dropped, so the category list holds no blank
            // choice.
            if (!text.isEmpty())
                result.categories.append(text);
        }
    }
    result.statuses = p4vLabelMap(p4vMember(json, "statuses"));
    result.priorities = p4vLabelMap(p4vMember(json, "priorities"));
    return result;
}

P4VLabelMap P4VSupportTicketsResult::fallbackStatuses()
{
    // The codes and labels include the "open"/"Ouvert" pair a new ticket starts with; keep both in
    // step.
    return {{QStringLiteral("open"), QStringLiteral("Ouvert")},
            {QStringLiteral("waiting_support"), QStringLiteral("En attente support")},
            {QStringLiteral("waiting_client"), QStringLiteral("En attente client")},
            {QStringLiteral("closed"), QStringLiteral("Résolu")}};
}

P4VLabelMap P4VSupportTicketsResult::fallbackPriorities()
{
    return {{QStringLiteral("low"), QStringLiteral("Basse")},
            {QStringLiteral("normal"), QStringLiteral("Normale")},
            {QStringLiteral("high"), QStringLiteral("Haute")},
            {QStringLiteral("urgent"), QStringLiteral("Urgente")}};
}

QList<QString> P4VSupportTicketsResult::fallbackCategories()
{
    // Categories are plain text with no separate code, unlike statuses and priorities.
    return {QStringLiteral("Technique"), QStringLiteral("API"), QStringLiteral("Facturation"),
            QStringLiteral("Compte"), QStringLiteral("Autre")};
}

bool P4VSupportMessage::isSupport() const
{
    // Case and outer spaces don't matter: " Agent " counts as support, while an empty role does
    // not.
    return p4vTrim(senderRole).toLower() == QLatin1String("agent");
}

P4VSupportMessage P4VSupportMessage::fromApiJson(const json::object &json)
{
    P4VSupportMessage message;
    message.senderRole = fields::text(json, {"sender_role"});
    message.senderName = fields::text(json, {"sender_name"});
    message.message = fields::text(json, {"message"});
    message.attachmentPath = fields::text(json, {"attachment_path"});
    message.createdAt = fields::text(json, {"created_at"});
    return message;
}

P4VSupportTicketDetailResult P4VSupportTicketDetailResult::fromApiJson(const json::object &json)
{
    P4VSupportTicketDetailResult result;
    result.ticket = P4VSupportTicket::fromApiJson(asMapStatic(p4vMember(json, "ticket")));
    result.messages = fields::list<P4VSupportMessage>(json, "messages");
    result.statuses = p4vLabelMap(p4vMember(json, "statuses"));
    result.priorities = p4vLabelMap(p4vMember(json, "priorities"));
    return result;
}

P4VSupportCodePayload P4VSupportCodePayload::fromApiJson(const json::object &json)
{
    P4VSupportCodePayload payload;
    payload.code = fields::text(json, {"code"});
    // The count is a snapshot from the response; nothing in this record counts it down.
    payload.remainingSeconds = fields::integer(json, {"remaining_seconds"});
    return payload;
}
