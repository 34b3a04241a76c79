// Support routes of the mobile API: the establishment's support tickets with their conversation
// ("support_tickets.php": list with `st` and `q`, detail, create, reply, status), the attached
// images they serve, the help centre ("help_center.php", HTML answers) and the phone-support code
// ("support_code.php"). Tickets live in memory, seeded per establishment on first use.
#include <map>

#include <QRandomGenerator>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Both the link stored in a message and the route serving the picture are built from this, so they
// cannot drift apart. The name is appended directly, hence the final slash.
constexpr const char *kAttachmentPath = "/support_attachments/";
// 10,485,760 bytes, compared with the decoded picture. The base64 text that carries it is about a
// third longer.
constexpr qsizetype kAttachmentMaxBytes = 10 * 1024 * 1024;

struct Message {
    int id = 0;
    QString role; // "agent" or "client"
    QString name;
    QString email;
    QString text;
    QString attachment; // a path under kAttachmentPath, or empty
    QString mime;
    QDateTime at;
};

// `status` and `priority` hold codes from statuses() and priorities(); labels are looked up when
// answering. `messages` runs from oldest to newest, which ticketJson() relies on for the last
// message, and `activity` is what the list is sorted by.
struct Ticket {
    int id = 0;
    QString code;
    QString subject;
    QString category;
    QString status = QStringLiteral("open");
    QString priority = QStringLiteral("normal");
    QString requesterName;
    QString requesterEmail;
    QDateTime created;
    QDateTime activity;
    std::vector<Message> messages;
};

struct Attachment {
    QByteArray type;
    QByteArray bytes;
};

// An empty `code` means that no code is held. supportCode() goes back to this default state once
// the time has run out.
struct SupportCode {
    QString code;
    QDateTime expires;
};

// The state shared by the ticket, attachment and code routes. The three counters run across
// establishments, so a ticket id, and with it the code, is not repeated between them.
struct SupportState {
    std::map<int, std::vector<Ticket>> tickets; // per establishment
    std::map<QString, Attachment> attachments;  // file name -> picture
    std::map<int, SupportCode> codes;           // per establishment
    int nextTicket = 1;
    int nextMessage = 1;
    int nextAttachment = 1;
};

// The codes a ticket can have, with the labels shown for them. "waiting_support" is set by a
// client's reply, while "waiting_client" comes from the seeded data; the "status" action accepts
// just "open" and "closed".
const std::vector<std::pair<const char *, const char *>> &statuses()
{
    static const std::vector<std::pair<const char *, const char *>> list = {
        {"open", "Ouvert"}, {"waiting_support", "En attente support"}, {"waiting_client", "En attente client"},
        {"closed", "Résolu"}};
    return list;
}

// Serves as the check on a new ticket's priority as well as the source of labels, so a code added
// here is accepted at creation without further change.
const std::vector<std::pair<const char *, const char *>> &priorities()
{
    static const std::vector<std::pair<const char *, const char *>> list = {
        {"low", "Basse"}, {"normal", "Normale"}, {"high", "Haute"}, {"urgent", "Urgente"}};
    return list;
}

// An empty result means the code is unknown, and postTickets() uses it as that test. A label in
// these lists must therefore not be empty.
QString labelIn(const std::vector<std::pair<const char *, const char *>> &list, const QString &code)
{
    for (const auto &[key, label] : list)
        if (code == QLatin1String(key))
            return QString::fromUtf8(label);
    return QString();
}

// Turns a list into one object keyed by code, such as "low": "Basse", so a client can show labels
// without its own table.
json::object labelObject(const std::vector<std::pair<const char *, const char *>> &list)
{
    json::object out;
    for (const auto &[key, label] : list)
        out[key] = label;
    return out;
}

// The text carries no time zone or offset, so a reader has to know which clock the server's time
// follows.
QString sqlTime(const QDateTime &at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

json::string text(const QString &value)
{
    return json::string(value.toStdString());
}

// Subjects and messages arrive as base64 of their UTF-8 text. A missing key or a value that is not
// a string gives an empty text, which the minimum lengths in postTickets() then refuse.
QString decoded(const json::object &body, const char *key)
{
    const json::value *value = body.if_contains(key);
    if (!value || !value->is_string())
        return QString();
    const QByteArray raw = QByteArray::fromStdString(std::string(value->get_string()));
    return QString::fromUtf8(QByteArray::fromBase64(raw)).trimmed();
}

// A missing key, null or a number gives an empty text just like a blank string, so callers have
// one case to test. The value 5 without quotes therefore counts as absent.
QString field(const json::object &body, const char *key)
{
    const json::value *value = body.if_contains(key);
    return value && value->is_string() ? QString::fromStdString(std::string(value->get_string())).trimmed() : QString();
}

// The first call for an establishment creates its list and two sample tickets; later calls return
// the same list with what was added since. The reference stays valid when other establishments are
// added, as std::map does not move its values.
std::vector<Ticket> &ticketsOf(SupportState &state, SandboxServer &server, int entreprise)
{
    auto found = state.tickets.find(entreprise);
    if (found != state.tickets.end())
        return found->second;
    std::vector<Ticket> &list = state.tickets[entreprise];
    const QDateTime now = server.now();
    // Writes one sample ticket into `list`. In `thread`, true marks a message from the agent and
    // false one from the client, in the order they were written.
    auto add = [&](const char *subject, const char *category, const char *status, const char *priority, int hoursAgo,
                   std::vector<std::pair<bool, const char *>> thread) {
        Ticket ticket;
        // Ids follow the order in which establishments are first used: the first gets 1 and 2, so
        // SUP-1001 and SUP-1002, and the next starts at SUP-1003 if no ticket was created in
        // between. postTickets() builds its codes by the same formula.
        ticket.id = state.nextTicket++;
        ticket.code = QStringLiteral("SUP-%1").arg(1000 + ticket.id);
        ticket.subject = QString::fromUtf8(subject);
        ticket.category = QString::fromUtf8(category);
        ticket.status = QString::fromUtf8(status);
        ticket.priority = QString::fromUtf8(priority);
        ticket.requesterName = QStringLiteral("Camille Moreau");
        ticket.requesterEmail = QStringLiteral("admin@maison-lumiere.test");
        ticket.created = now.addSecs(-3600 * hoursAgo);
        QDateTime at = ticket.created;
        for (const auto &[agent, body] : thread) {
            Message message;
            message.id = state.nextMessage++;
            message.role = agent ? QStringLiteral("agent") : QStringLiteral("client");
            message.name = agent ? QStringLiteral("Léa (support)") : ticket.requesterName;
            message.text = QString::fromUtf8(body);
            message.at = at;
            ticket.messages.push_back(message);
            // Spaces the thread by half an hour. A ticket opened 30 hours ago with two messages
            // thus has its last activity 29.5 hours ago.
            at = at.addSecs(1800);
        }
        ticket.activity = ticket.messages.empty() ? ticket.created : ticket.messages.back().at;
        list.push_back(std::move(ticket));
    };
    add("Synchronisation Uber Eats interrompue", "API", "waiting_client", "high", 30,
        {{false, "Les commandes Uber Eats n'arrivent plus depuis ce matin."},
         {true, "Bonjour, pouvez-vous vérifier que le magasin est bien ouvert dans l'application Uber Eats ?"}});
    add("Facture du mois de novembre", "Facturation", "closed", "low", 200,
        {{false, "Je ne trouve pas la facture de novembre."}, {true, "Elle est disponible dans Factures. Bonne journée !"}});
    return list;
}

// The summary used in lists, in the detail and after a change. It carries the last message and the
// count; the conversation itself is added by listTickets() when one ticket is asked for.
json::object ticketJson(const Ticket &ticket)
{
    json::object out;
    out["id"] = ticket.id;
    out["code"] = text(ticket.code);
    out["subject"] = text(ticket.subject);
    out["category"] = text(ticket.category);
    out["status"] = text(ticket.status);
    out["status_label"] = text(labelIn(statuses(), ticket.status));
    out["priority"] = text(ticket.priority);
    out["priority_label"] = text(labelIn(priorities(), ticket.priority));
    out["last_activity"] = text(sqlTime(ticket.activity));
    out["requester_name"] = text(ticket.requesterName);
    out["requester_email"] = text(ticket.requesterEmail);
    out["created_at"] = text(sqlTime(ticket.created));
    // back() is undefined on an empty vector, so a ticket without messages gets an empty text.
    out["last_message"] = ticket.messages.empty() ? json::string() : text(ticket.messages.back().text);
    out["message_count"] = ticket.messages.size();
    return out;
}

json::object messageJson(const Message &message)
{
    json::object out;
    out["id"] = message.id;
    out["sender_role"] = text(message.role);
    out["sender_name"] = text(message.name);
    out["sender_email"] = text(message.email);
    out["message"] = text(message.text);
    out["attachment_path"] = text(message.attachment);
    out["attachment_mime"] = text(message.mime);
    out["created_at"] = text(sqlTime(message.at));
    return out;
}

// Ignores case, so "sup-1001" finds SUP-1001. The search covers the list passed in, so a code of
// another establishment gives null. The pointer leads into the vector and must not be kept across
// an insertion into it.
Ticket *findTicket(std::vector<Ticket> &list, const QString &code)
{
    for (Ticket &ticket : list)
        if (ticket.code.compare(code, Qt::CaseInsensitive) == 0)
            return &ticket;
    return nullptr;
}

// One address serves two answers: with a `ticket` parameter it returns that ticket and its
// conversation, and otherwise the filtered list. Both include the status and priority labels.
void listTickets(SupportState &state, SandboxServer &server, const RouteCall &call)
{
    std::vector<Ticket> &list = ticketsOf(state, server, call.session->entreprise);
    const QString code = call.request.queryValue(QStringLiteral("ticket")).trimmed();
    if (!code.isEmpty()) {
        Ticket *ticket = findTicket(list, code);
        if (!ticket)
            return call.reply->send(notFound(QStringLiteral("Ticket introuvable.")));
        json::array messages;
        for (const Message &message : ticket->messages)
            messages.push_back(messageJson(message));
        json::object out;
        out["ticket"] = ticketJson(*ticket);
        out["messages"] = std::move(messages);
        out["statuses"] = labelObject(statuses());
        out["priorities"] = labelObject(priorities());
        return call.reply->send(ok(std::move(out)));
    }
    const QString status = call.request.queryValue(QStringLiteral("st")).trimmed();
    const QString search = call.request.queryValue(QStringLiteral("q")).trimmed();
    json::array tickets;
    // Newest activity first.
    std::vector<const Ticket *> shown;
    // The two filters add up, and an empty one lets everything through. The search looks in the
    // code and the subject but not in the messages; an unknown status gives an empty list and no
    // error.
    for (const Ticket &ticket : list) {
        if (!status.isEmpty() && ticket.status != status)
            continue;
        if (!search.isEmpty() && !ticket.code.contains(search, Qt::CaseInsensitive)
            && !ticket.subject.contains(search, Qt::CaseInsensitive))
            continue;
        shown.push_back(&ticket);
    }
    // Sorts pointers, so the stored order stays as it was and no ticket is copied. Being stable,
    // it leaves tickets with equal activity in the order they were created.
    std::stable_sort(shown.begin(), shown.end(), [](const Ticket *a, const Ticket *b) { return a->activity > b->activity; });
    for (const Ticket *ticket : shown)
        tickets.push_back(ticketJson(*ticket));
    json::object out;
    out["tickets"] = std::move(tickets);
    // Suggestions for the client's form. postTickets() stores the category as sent, without
    // comparing it with this list.
    out["categories"] = json::array{"Technique", "API", "Facturation", "Compte", "Autre"};
    out["statuses"] = labelObject(statuses());
    out["priorities"] = labelObject(priorities());
    call.reply->send(ok(std::move(out)));
}

// The attachment of a create or reply: its path, empty without one; nothing on a refusal (answered).
std::optional<QString> storeAttachment(SupportState &state, const json::object &body, const RouteCall &call)
{
    const QString data = field(body, "attachment_base64");
    // An empty path is still a success and means no attachment. Callers have to tell it from the
    // missing value below, after which a reply has already gone out.
    if (data.isEmpty())
        return QString();
    // Expects bare base64. With a "data:image/png;base64," prefix, its letters would be decoded as
    // data too, and the signature test would fail.
    const QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
    // The type comes from the first bytes, eight for PNG and three for JPEG, and not from what the
    // client declares. It is the type the picture is later served with and also decides the
    // extension.
    const QByteArray type = bytes.startsWith("\x89PNG\r\n\x1a\n") ? QByteArray("image/png")
                            : bytes.startsWith("\xff\xd8\xff")       ? QByteArray("image/jpeg")
                                                                     : QByteArray();
    if (type.isEmpty() || bytes.size() > kAttachmentMaxBytes) {
        call.reply->send(invalid(QStringLiteral("Pièce jointe invalide.")));
        return std::nullopt;
    }
    // The number is taken after the checks, so a refused picture uses none. The first one
    // accepted, if a PNG, is stored as "piece-1.png".
    const QString name = QStringLiteral("piece-%1.%2").arg(state.nextAttachment++).arg(type == "image/png" ? "png" : "jpg");
    state.attachments[name] = Attachment{type, bytes};
    return QLatin1String(kAttachmentPath) + name;
}

// Takes the next message id, so call it once the request is accepted. The sender is read from the
// session's user and not from the request.
Message clientMessage(SupportState &state, SandboxServer &server, const RouteCall &call, const QString &body,
                      const QString &attachment, const QString &mime)
{
    Message message;
    message.id = state.nextMessage++;
    message.role = QStringLiteral("client");
    // If the user is not found, name and address stay empty and the message is still recorded.
    if (const User *user = server.restaurant().user(call.session->userId)) {
        message.name = (user->firstName + QLatin1Char(' ') + user->lastName).trimmed();
        message.email = user->email;
    }
    message.text = body;
    message.attachment = attachment;
    // Drops the declared type when there is no picture, so a message cannot have a type without a
    // path.
    message.mime = attachment.isEmpty() ? QString() : mime;
    message.at = server.now();
    return message;
}

void postTickets(SupportState &state, SandboxServer &server, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    std::vector<Ticket> &list = ticketsOf(state, server, call.session->entreprise);
    const QString action = field(*body, "action");
    // A request without an action creates a ticket. The other actions work on an existing one and
    // need "ticket_code".
    if (action.isEmpty() || action == QLatin1String("create")) {
        const QString subject = decoded(*body, "subject_b64");
        const QString message = decoded(*body, "message_b64");
        // Counted after decoding and trimming, so spaces around the text do not help to reach 3 or
        // 5 characters.
        if (subject.size() < 3 || message.size() < 5)
            return call.reply->send(invalid(QStringLiteral("Objet et message obligatoires.")));
        // Comes after the text checks, so a ticket refused for its subject leaves no picture
        // behind. On a missing value the reply is already sent, and a plain return is all that is
        // left to do.
        const std::optional<QString> attachment = storeAttachment(state, *body, call);
        if (!attachment)
            return;
        Ticket ticket;
        ticket.id = state.nextTicket++;
        ticket.code = QStringLiteral("SUP-%1").arg(1000 + ticket.id);
        ticket.subject = subject;
        ticket.category = field(*body, "category");
        const QString priority = field(*body, "priority");
        // An absent or unknown priority becomes "normal" and does not refuse the ticket.
        ticket.priority = labelIn(priorities(), priority).isEmpty() ? QStringLiteral("normal") : priority;
        // The first message also provides the requester and the opening time, so ticket and
        // message agree. Those fields have to be read before it is moved into the thread.
        Message first = clientMessage(state, server, call, message, *attachment, field(*body, "attachment_mime"));
        ticket.requesterName = first.name;
        ticket.requesterEmail = first.email;
        ticket.created = first.at;
        ticket.activity = first.at;
        ticket.messages.push_back(std::move(first));
        json::object out;
        // The answer is built before the ticket is moved into the list; afterwards its texts would
        // be gone.
        out["ticket"] = ticketJson(ticket);
        list.push_back(std::move(ticket));
        return call.reply->send(ok(std::move(out)));
    }
    // The ticket is looked up before the action is examined, so an unknown action with a wrong
    // code is answered as a missing ticket.
    Ticket *ticket = findTicket(list, field(*body, "ticket_code"));
    if (!ticket)
        return call.reply->send(notFound(QStringLiteral("Ticket introuvable.")));
    if (action == QLatin1String("reply")) {
        const QString message = decoded(*body, "message_b64");
        if (message.size() < 2)
            return call.reply->send(invalid(QStringLiteral("Réponse trop courte.")));
        const std::optional<QString> attachment = storeAttachment(state, *body, call);
        if (!attachment)
            return;
        ticket->messages.push_back(clientMessage(state, server, call, message, *attachment, field(*body, "attachment_mime")));
        ticket->activity = server.now();
        // A reply passes the ticket to the support side, for example from "waiting_client" to
        // "waiting_support". A closed ticket takes the message but stays closed; it is reopened by
        // the "status" action.
        if (ticket->status != QLatin1String("closed"))
            ticket->status = QStringLiteral("waiting_support");
        return call.reply->send(ok(json::object{{"ticket", ticketJson(*ticket)}}));
    }
    if (action == QLatin1String("status")) {
        const QString status = field(*body, "status");
        // The client may open or close a ticket. The two waiting states follow from the
        // conversation and cannot be set directly.
        if (status != QLatin1String("open") && status != QLatin1String("closed"))
            return call.reply->send(invalid(QStringLiteral("Statut invalide.")));
        ticket->status = status;
        ticket->activity = server.now();
        return call.reply->send(ok(json::object{{"ticket", ticketJson(*ticket)}}));
    }
    call.reply->send(invalid(QStringLiteral("Action inconnue.")));
}

// Fills in the address and picture name with a single arg() call, which replaces both in one pass,
// so a "%2" inside the first value is not taken for a marker. The markup mixes styled buttons,
// inline SVG, an icon, an image and a link for the client to render.
QString helpAnswerHtml(const QString &origin, const char *picture)
{
    return QStringLiteral(
               "<p>Ouvrez <b>Commandes</b> puis touchez "
               "<button class=\"btn btn-success\"><svg viewBox=\"0 0 24 24\"><circle cx=\"12\" cy=\"12\" r=\"10\"/>"
               "<line x1=\"12\" y1=\"8\" x2=\"12\" y2=\"16\"/><line x1=\"8\" y1=\"12\" x2=\"16\" y2=\"12\"/></svg>"
               " Nouvelle commande</button> pour commencer.</p>"
               "<p>Pour imprimer le ticket : <button class=\"btn\" style=\"border: 1px solid #ccc\">"
               "<i class=\"icon-printer\"></i>Imprimer</button>, pour l'annuler : "
               "<button class=\"btn btn-danger\">Supprimer</button>.</p>"
               "<img src=\"%1/shared_restaurants/images/products/%2\" alt=\"\">"
               "<p>Plus d'informations sur <a href=\"https://example.test/aide\">le site d'aide</a>.</p>")
        .arg(origin, QString::fromUtf8(picture));
}

void helpCenter(SandboxServer &server, const RouteCall &call)
{
    // The path in the answer starts with a slash, so a trailing one is removed here to avoid a
    // double slash in the image address.
    const QString origin = server.baseUrl().toString(QUrl::StripTrailingSlash);
    // The two entries show both forms of an answer: the first has HTML and an empty text, the
    // second an empty HTML and a plain text.
    json::array orders{
        json::object{{"id", 1},
                     {"question", "Comment créer une commande au comptoir ?"},
                     {"answer_html", text(helpAnswerHtml(origin, "burger-smash.png"))},
                     {"answer_text", ""}},
        json::object{{"id", 2},
                     {"question", "Que faire si une commande n'arrive pas en cuisine ?"},
                     {"answer_html", ""},
                     {"answer_text", "Vérifiez la zone de préparation de l'article, puis renvoyez la commande en cuisine."}}};
    json::array hygiene{json::object{
        {"id", 3},
        {"question", "Où retrouver les relevés de température ?"},
        {"answer_html", "<p>Depuis <button data-p4v-icon=\"home\">Accueil</button>, ouvrez Hygiène puis "
                        "<button class=\"btn-warning\"><svg><rect x=\"3\" y=\"4\" width=\"18\" height=\"18\"/></svg>"
                        "Températures</button>.</p>"}}};
    // Here "answer_html" is absent, not empty, and the second entry has a blank question. The
    // "Vide" topic below has no items at all, so a client meets these cases as well.
    json::array account{json::object{{"id", 4},
                                     {"question", "Comment changer mon mot de passe ?"},
                                     {"answer_text", "Déconnectez-vous puis utilisez « Mot de passe oublié »."}},
                        json::object{{"id", 5}, {"question", "  "}, {"answer_text", "Sans question"}}};
    json::array topics{json::object{{"id", 1}, {"title", "Commandes"}, {"items", std::move(orders)}},
                       json::object{{"id", 2}, {"title", "Hygiène"}, {"items", std::move(hygiene)}},
                       json::object{{"id", 3}, {"title", "Compte"}, {"items", std::move(account)}},
                       json::object{{"id", 4}, {"title", "Vide"}, {"items", json::array{}}}};
    call.reply->send(ok(json::object{{"topics", std::move(topics)}}));
}

// "generate_manual" makes a new code, and another or missing action just reads the current one.
// Both go through the same expiry step and give the same set of keys.
void supportCode(SupportState &state, SandboxServer &server, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    const QDateTime now = server.now();
    SupportCode &held = state.codes[call.session->entreprise];
    if (field(*body, "action") == QLatin1String("generate_manual")) {
        // The upper bound is exclusive, so the result runs from 100000 to 999999 and has six
        // digits without padding. A new code replaces the one held and starts a fresh 300 seconds.
        held.code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
        held.expires = now.addSecs(300);
    }
    // Counts down from 300 and stops at 0 when the time has passed: a code made at 12:00:00 and
    // read at 12:04:10 has 50 seconds left.
    const qint64 remaining = held.code.isEmpty() ? 0 : std::max<qint64>(0, now.secsTo(held.expires));
    // Forgets a code that has run out, so the answer has an empty code and an empty expiry along
    // with 0 seconds. With no code held, this changes nothing.
    if (remaining == 0)
        held = SupportCode();
    json::object out;
    out["code"] = text(held.code);
    out["remaining_seconds"] = remaining;
    // Pads the establishment's number with zeros to five digits: 42 gives "PV-00042". A longer
    // number is kept whole.
    out["identifier"] = text(QStringLiteral("PV-%1").arg(call.session->entreprise, 5, 10, QLatin1Char('0')));
    out["expires_at"] = held.code.isEmpty() ? json::string() : text(sqlTime(held.expires));
    call.reply->send(ok(std::move(out)));
}

} // namespace

void registerSupportRoutes(RouteTable &routes, SandboxServer &server)
{
    // The handlers that need the state hold a copy of this pointer, so it lives as long as they
    // do. It starts empty, and ticketsOf() fills in an establishment when it is first asked for.
    auto state = std::make_shared<SupportState>();
    routes.add("GET", apiRoute("/support_tickets.php"), RouteAccess::Session,
               [state, &server](const RouteCall &call) { listTickets(*state, server, call); });
    routes.add("POST", apiRoute("/support_tickets.php"), RouteAccess::Session,
               [state, &server](const RouteCall &call) { postTickets(*state, server, call); });
    routes.add("GET", apiRoute("/help_center.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { helpCenter(server, call); });
    routes.add("POST", apiRoute("/support_code.php"), RouteAccess::Session,
               [state, &server](const RouteCall &call) { supportCode(*state, server, call); });
    // The attached pictures, on the vendor's web origin (the sandbox's root).
    routes.add("GET", QLatin1String(kAttachmentPath) + QStringLiteral("{name}"), RouteAccess::Open,
               [state](const RouteCall &call) {
                   // The name is looked up as a key in memory. Entries are not removed, so a link
                   // in a conversation keeps working for as long as this state exists.
                   const auto found = state->attachments.find(call.param(QStringLiteral("name")));
                   if (found == state->attachments.end())
                       return call.reply->send(notFound(QStringLiteral("Pièce jointe introuvable.")));
                   call.reply->send(pictureResponse(found->second.type, found->second.bytes));
               });
}

} // namespace p4v::sandbox
