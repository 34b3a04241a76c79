// The order page's money and paper: payments of the whole, a part or ticked lines (the back
// office's "ajax_order_payment_save.php" quotes ticked lines and takes their payment against
// the quote's key), refunds ("/order_payment.php"), receipts and invoices ("/order_print.php",
// answered with a print page), the order's history ("/order_timeline.php") and the merge of
// two unpaid notes ("/order_merge.php").
#include <algorithm>
#include <cmath>
#include <memory>

#include <QCryptographicHash>
#include <QHash>
#include <QUrlQuery>

#include "sandbox/event_hub.h"
#include "sandbox/http_server.h"
#include "sandbox/restaurant.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// The codes accepted as payment_method. A code added here also needs a branch in methodLabel,
// otherwise its payments are labelled as "CB".
const QStringList kMethods{QStringLiteral("card"),    QStringLiteral("cash"),     QStringLiteral("cheque_vacance"),
                           QStringLiteral("ticket_restaurant"), QStringLiteral("virement"), QStringLiteral("paypal")};

// What the history keeps beside the orders, by order id.
struct PaymentState {
    // Entries are appended as things happen, so each array runs from oldest to newest. The
    // creation of the order is not stored here; orderTimeline builds it from the order.
    QHash<int, json::array> events;
    // One counter serves payments and refunds of all orders, so an id is not reused while this
    // state lives.
    qint64 nextPaymentId = 70001;
};

// Card has no branch of its own and takes the last return, as would any unknown code. Callers
// check kMethods first.
QString methodLabel(const QString &method)
{
    if (method == u"cash")
        return QString::fromUtf16(u"Espèces");
    if (method == u"cheque_vacance")
        return QString::fromUtf16(u"Chèque vacances");
    if (method == u"ticket_restaurant")
        return QStringLiteral("Ticket-restaurant");
    if (method == u"virement")
        return QStringLiteral("Virement");
    if (method == u"paypal")
        return QStringLiteral("PayPal");
    return QStringLiteral("CB");
}

// Rounds to two decimals and removes the noise of binary sums: 0.1 + 0.2 gives 30 after scaling
// and rounding, then 0.3.
double cents(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}

// Option prices are per piece, so they are added before multiplying: 8.50 with options at 1.00 and
// 0.50, quantity 2, gives 20.00. A line without a readable quantity counts as 0. The result is not
// rounded, as tickedLines rounds the sum once.
double lineTotal(const json::value &line)
{
    double unit = doubleOf(member(line, "unit_price")).value_or(0.0);
    for (const json::value &option : arrayOf(member(line, "options")))
        unit += doubleOf(member(option, "price")).value_or(0.0);
    return unit * double(intOf(member(line, "quantity")).value_or(0));
}

// Adds one history entry under the order's id, creating the list on first use. tone and icon are
// passed through to the page unchanged. If the session's user is not found, the entry is kept with
// an empty name.
void addEvent(SandboxServer &server, PaymentState &state, const StoredOrder &order, const Session &session,
              const QString &label, const QString &details, const char *tone, const char *icon)
{
    json::object event;
    event["action_label"] = jsonString(label);
    event["details"] = jsonString(details);
    event["source"] = "caisse";
    const User *user = server.restaurant().user(session.userId);
    event["user_name"] = jsonString(user ? (user->firstName + u' ' + user->lastName).trimmed() : QString());
    event["created_at"] = jsonString(sqlDateTime(server.now()));
    event["tone"] = tone;
    event["icon"] = icon;
    state.events[order.id].push_back(std::move(event));
}

QString money(double amount)
{
    return QString::number(amount, 'f', 2) + QString::fromUtf16(u" €");
}

// Records a payment or a refund line and the payment status that follows.
qint64 recordPayment(PaymentState &state, StoredOrder &order, double amount, const QString &label, bool refund)
{
    // The amount is stored as a positive number for refunds too, and is_refund alone gives its
    // direction. Callers must have capped the amount and refused zero beforehand, as nothing is
    // checked here.
    const qint64 id = state.nextPaymentId++;
    json::object line;
    line["id"] = id;
    line["label"] = jsonString(label);
    line["amount"] = cents(amount);
    line["is_refund"] = refund;
    json::array lines = arrayOf(member(order.json, "payment_lines"));
    lines.push_back(std::move(line));
    order.json["payment_lines"] = std::move(lines);
    // Read after the new line is stored, so the status is worked out from the updated order.
    const double paid = paidOf(order);
    const double total = amountOf(order);
    // 0 is nothing paid, 1 fully paid, 2 partly paid. On a total of 30.00, 30.00 paid gives 1,
    // 12.00 gives 2 and a balance back at zero gives 0. The 0.0001 margin keeps rounding noise
    // such as 29.99999 from leaving a settled order at 2.
    order.json["payment_status"] = paid <= 0.0001 ? 0 : (paid + 0.0001 >= total ? 1 : 2);
    return id;
}

QString quoteKey(const StoredOrder &order, const QList<qint64> &ids, double amount)
{
    QByteArray seed = QByteArray::number(order.id) + ':' + QByteArray::number(amount, 'f', 2);
    for (const qint64 id : ids)
        seed += ':' + QByteArray::number(id);
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(24));
}

// The ticked lines of the form, each an unpaid line of the order; none when one is not.
std::optional<std::pair<QList<qint64>, double>> tickedLines(const StoredOrder &order, const QString &selected)
{
    // json::parse throws on malformed text. Catching it here turns a bad form field into an
    // ordinary refusal by the caller.
    json::value parsed;
    try {
        parsed = json::parse(selected.toStdString());
    } catch (...) {
        return std::nullopt;
    }
    const json::array paidIds = arrayOf(member(order.json, "paid_product_ids"));
    QList<qint64> ids;
    double amount = 0;
    for (const json::value &value : arrayOf(&parsed)) {
        const qint64 id = intOf(&value).value_or(0);
        // An id repeated in the selection is refused, since its line would otherwise be added to
        // the amount twice. Unreadable ids become 0 and are refused by the same test.
        if (id <= 0 || ids.contains(id))
            return std::nullopt;
        // Lines settled by an earlier payment are listed in paid_product_ids, and ticking one
        // again refuses the whole selection.
        const auto isId = [id](const json::value &paid) { return intOf(&paid).value_or(0) == id; };
        if (std::any_of(paidIds.begin(), paidIds.end(), isId))
            return std::nullopt;
        bool found = false;
        for (const json::value &line : arrayOf(member(order.json, "items")))
            if (intOf(member(line, "product_id")).value_or(0) == id) {
                amount += lineTotal(line);
                found = true;
            }
        if (!found)
            return std::nullopt;
        ids.append(id);
    }
    // An empty selection is refused, so neither a quote nor a payment is made for no lines.
    if (ids.isEmpty())
        return std::nullopt;
    // Rounding once at the end keeps the quoted amount, the key and the recorded payment on the
    // same two-decimal figure.
    return std::make_pair(ids, cents(amount));
}

// Works in two calls with the same selection. "quote_items" returns the amount and a key and
// changes nothing; "payment" sends both back, and the amount is computed afresh from the order as
// it is now.
void ajaxPayment(SandboxServer &server, PaymentState &state, const RouteCall &call)
{
    const HttpRequest &request = call.request;
    StoredOrder *order = server.restaurant().order(call.session->entreprise, formValue(request, "commande").toInt());
    if (!order)
        return call.reply->send(notFound(QStringLiteral("Commande introuvable.")));
    // Only status 1 stops here. A partly paid order, status 2, may still have its remaining lines
    // paid.
    if (intOf(member(order->json, "payment_status")).value_or(0) == 1)
        return call.reply->send(envelope(409, "order_paid", QString::fromUtf16(u"Cette commande est déjà totalement encaissée.")));
    const auto ticked = tickedLines(*order, formValue(request, "selected_items"));
    if (!ticked)
        return call.reply->send(invalid(QString::fromUtf16(u"Sélection d’articles invalide.")));
    const auto &[ids, amount] = *ticked;
    const QString operation = formValue(request, "operation");
    if (operation == u"quote_items") {
        json::object out;
        out["amount"] = amount;
        out["payment_request_key"] = jsonString(quoteKey(*order, ids, amount));
        return call.reply->send(ok(std::move(out)));
    }
    if (operation != u"payment" || formValue(request, "amount_type") != u"items")
        return call.reply->send(invalid(QStringLiteral("Opération inconnue.")));
    // If a ticked line's price or quantity changed since the quote so that the sum differs, the
    // recomputed key differs and the page must ask again. The 0.004 margin absorbs decimal noise
    // but is under half a cent, so an amount one cent off is refused.
    if (formValue(request, "payment_request_key") != quoteKey(*order, ids, amount)
        || std::abs(formValue(request, "amount_specific").toDouble() - amount) > 0.004)
        return call.reply->send(envelope(409, "quote_changed", QString::fromUtf16(u"La sélection a changé : relancez le paiement.")));
    const QString method = formValue(request, "payment_method");
    if (!kMethods.contains(method))
        return call.reply->send(invalid(QStringLiteral("Mode de paiement inconnu.")));
    // Reached only after all checks, so a refused payment records nothing. The lines are marked as
    // paid just below, which makes tickedLines refuse the same selection if the request is sent
    // again.
    const qint64 paymentId = recordPayment(state, *order, amount, QStringLiteral("Paiement ") + methodLabel(method), false);
    json::array paid = arrayOf(member(order->json, "paid_product_ids"));
    for (const qint64 id : ids)
        paid.push_back(id);
    order->json["paid_product_ids"] = std::move(paid);
    addEvent(server, state, *order, *call.session, QStringLiteral("Paiement"), money(amount), "success", "credit-card");
    server.events().publishOrdersChanged(order->entreprise, order->id, QStringLiteral("payment"));
    json::object out;
    out["payment_id"] = paymentId;
    // Reads the status recordPayment has just set, so it tells whether this payment settled the
    // whole order.
    out["is_full"] = intOf(member(order->json, "payment_status")).value_or(0) == 1;
    out["message"] = jsonString(QString::fromUtf16(u"Paiement enregistré."));
    call.reply->send(ok(std::move(out)));
}

// Takes amounts rather than lines: "full" or "partial", as a payment or a refund. All refusals
// return before recordPayment, and both successful branches meet at the publish and answer at the
// end.
void orderPayment(SandboxServer &server, PaymentState &state, const RouteCall &call)
{
    const auto requested = requestedOrder(server, *call.session, call.request, call.reply);
    if (!requested)
        return;
    const json::object &body = requested->first;
    StoredOrder &order = *requested->second;
    if (const QString platform = marketplaceOf(order); !platform.isEmpty())
        return call.reply->send(envelope(409, "order_marketplace", QStringLiteral("Paiement impossible pour une commande ") + platform + u'.'));
    // These three fields are trimmed and lowercased before comparison, so " Cash " is taken as
    // "cash".
    const QString operation = textOf(member(body, "operation")).trimmed().toLower();
    const QString method = textOf(member(body, "payment_method")).trimmed().toLower();
    const QString type = textOf(member(body, "amount_type")).trimmed().toLower();
    if (!kMethods.contains(method) || (type != u"full" && type != u"partial"))
        return call.reply->send(invalid(QStringLiteral("Paiement invalide.")));
    const double asked = doubleOf(member(body, "amount")).value_or(0.0);
    const double total = amountOf(order);
    // A negative balance is raised to 0, so it can neither increase the amount due nor make a
    // refund possible.
    const double paid = std::max(paidOf(order), 0.0);
    if (operation == u"payment") {
        const double due = std::max(total - paid, 0.0);
        // "full" ignores the amount sent and "partial" is capped at what is due. With a total of
        // 30.00 and 12.00 paid, 18.00 is due: asking for 25.00 records 18.00, asking for 5.00
        // records 5.00.
        const double amount = cents(type == u"full" ? due : std::min(asked, due));
        if (amount <= 0)
            return call.reply->send(envelope(409, "nothing_due", QString::fromUtf16(u"Cette commande est déjà totalement encaissée.")));
        // Cash must cover the recorded amount, give or take 0.004: for 18.00, 17.99 is refused. A
        // missing amount_given counts as 0 and is refused too.
        if (method == u"cash" && doubleOf(member(body, "amount_given")).value_or(0.0) + 0.004 < amount)
            return call.reply->send(invalid(QString::fromUtf16(u"Montant donné insuffisant.")));
        recordPayment(state, order, amount, QStringLiteral("Paiement ") + methodLabel(method), false);
        addEvent(server, state, order, *call.session, QStringLiteral("Paiement"), money(amount), "success", "credit-card");
    } else if (operation == u"refund") {
        // The server decides: never more than what was paid.
        const double amount = cents(std::min(type == u"full" ? total : asked, paid));
        // With 12.00 paid on a total of 30.00, a full refund and a partial one of 20.00 both give
        // 12.00. With nothing paid the amount is 0 and the request ends here.
        if (amount <= 0)
            return call.reply->send(envelope(409, "nothing_refundable", QStringLiteral("Aucun montant remboursable sur cette commande.")));
        recordPayment(state, order, amount, QStringLiteral("Remboursement ") + methodLabel(method), true);
        addEvent(server, state, order, *call.session, QStringLiteral("Remboursement"), money(amount), "danger", "rotate-ccw");
    } else {
        return call.reply->send(invalid(QStringLiteral("Opération inconnue.")));
    }
    server.events().publishOrdersChanged(order.entreprise, order.id, QStringLiteral("payment"));
    json::object out;
    out["order"] = order.json;
    out["message"] = jsonString(operation == u"refund" ? QString::fromUtf16(u"Remboursement enregistré")
                                                       : QString::fromUtf16(u"Paiement enregistré"));
    call.reply->send(ok(std::move(out)));
}

// Prints nothing itself: it gathers the query of a print page, notes the print in the history and
// answers with the page's address.
void orderPrint(SandboxServer &server, PaymentState &state, const RouteCall &call)
{
    const auto requested = requestedOrder(server, *call.session, call.request, call.reply);
    if (!requested)
        return;
    const json::object &body = requested->first;
    StoredOrder &order = *requested->second;
    // Query items keep this order. A simplified receipt of order 12 ends in "?id=12&simplified=1".
    QList<QPair<QString, QString>> items{{QStringLiteral("id"), QString::number(order.id)}};
    QString what = QStringLiteral("Ticket de caisse");
    if (const std::optional<qint64> payment = intOf(member(body, "payment_id"))) {
        items.append({QStringLiteral("payment_id"), QString::number(*payment)});
        what = QStringLiteral("Ticket de paiement");
    }
    if (boolOf(member(body, "simplified")).value_or(false))
        items.append({QStringLiteral("simplified"), QStringLiteral("1")});
    // Billing details turn the print into an invoice; when they are missing or not an object, it
    // stays a receipt. The label is overwritten here, so a request with both payment_id and
    // billing is logged as "Facture" while its address carries both items.
    if (const json::value *billing = member(body, "billing"); billing && billing->is_object()) {
        const QString company = textOf(member(*billing, "company")).trimmed();
        const QString name = (textOf(member(*billing, "first_name")) + u' ' + textOf(member(*billing, "last_name"))).trimmed();
        if (company.isEmpty() && name.isEmpty())
            return call.reply->send(invalid(QString::fromUtf16(u"Renseignez le nom de l’entreprise ou le prénom et le nom.")));
        items.append({QStringLiteral("invoice"), QStringLiteral("1")});
        what = QStringLiteral("Facture");
    }
    // Logged after the billing check, so a refused invoice leaves no entry in the history.
    addEvent(server, state, order, *call.session, QStringLiteral("Impression"), what, "warning", "edit-3");
    // A copy of the server's base address, so setting the path and query below does not alter the
    // server's own.
    QUrl url = server.apiBaseUrl();
    url.setPath(url.path() + QStringLiteral("/ticket_caisse_print_view.php"));
    QUrlQuery query;
    query.setQueryItems(items);
    url.setQuery(query);
    json::object out;
    out["mode"] = "default";
    out["print_url"] = jsonString(url.toString(QUrl::FullyEncoded));
    call.reply->send(ok(std::move(out)));
}

void orderTimeline(SandboxServer &server, PaymentState &state, const RouteCall &call)
{
    const StoredOrder *order = server.restaurant().order(call.session->entreprise, call.request.queryValue(QStringLiteral("order_id")).toInt());
    if (!order)
        return call.reply->send(notFound(QStringLiteral("Commande introuvable.")));
    // A missing or unreadable limit gives 0 and is raised to 1, which returns the creation entry
    // alone. Values above 300 are cut to 300.
    const int limit = std::clamp(call.request.queryValue(QStringLiteral("limit")).toInt(), 1, 300);
    json::array events;
    // Built on each request from the order's own reference and date, so an order with no recorded
    // events still has a history.
    json::object created;
    created["action_label"] = "Création";
    created["details"] = jsonString(QStringLiteral("Commande ") + textOf(member(order->json, "reference")));
    created["source"] = "caisse";
    created["created_at"] = jsonString(sqlDateTime(order->createdAt));
    created["tone"] = "success";
    created["icon"] = "plus-circle";
    events.push_back(std::move(created));
    // value() returns an empty array for an order without events and adds nothing to the hash. The
    // creation entry counts towards the limit: 3 gives it and the first two recorded events.
    for (const json::value &event : state.events.value(order->id))
        if (int(events.size()) < limit)
            events.push_back(event);
    json::object out;
    out["events"] = std::move(events);
    call.reply->send(ok(std::move(out)));
}

// Any payment line blocks the merge, even when refunds have brought the status back to 0, because
// the merge moves article lines only and payment lines would be lost with the source.
bool mergeable(const StoredOrder &order)
{
    const int status = statusOf(order);
    return status != 3 && status != 7 && marketplaceOf(order).isEmpty()
        && intOf(member(order.json, "payment_status")).value_or(0) == 0 && arrayOf(member(order.json, "payment_lines")).empty();
}

// An empty text means the order can be merged. The marketplace is tested first because mergeable
// refuses it too, and the general message would then hide the platform's name.
QString blockReasonOf(const StoredOrder &order)
{
    if (!marketplaceOf(order).isEmpty())
        return QStringLiteral("Une commande ") + marketplaceOf(order) + QStringLiteral(" ne peut pas être fusionnée.");
    if (!mergeable(order))
        return QString::fromUtf16(u"Une note encaissée ou annulée ne peut pas être fusionnée.");
    return QString();
}

// Two actions share this route: "destinations" lists the orders the source could join and changes
// nothing, and "merge" moves its lines into one of them. Both need an existing source.
void orderMerge(SandboxServer &server, PaymentState &state, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    const int entreprise = call.session->entreprise;
    StoredOrder *source = server.restaurant().order(entreprise, int(intOf(member(*body, "source_id")).value_or(0)));
    if (!source)
        return call.reply->send(notFound(QStringLiteral("Commande introuvable.")));
    const QString action = textOf(member(*body, "action"));
    if (action == u"destinations") {
        // The list is limited to the current business day, with 04:00 passed as its boundary
        // instead of midnight.
        const auto [start, end] = businessDay(server.now(), QStringLiteral("04:00"));
        json::array destinations;
        for (const StoredOrder *other : server.restaurant().ordersOf(entreprise)) {
            // Orders that are fully paid, in status 3 or 7, or from a marketplace are left out. A
            // partly paid one, status 2, stays in the list and gets a merge_block_reason below.
            if (other->id == source->id || !inPeriod(*other, start, end) || statusOf(*other) == 3 || statusOf(*other) == 7
                || intOf(member(other->json, "payment_status")).value_or(0) == 1 || !marketplaceOf(*other).isEmpty())
                continue;
            json::object destination;
            destination["id"] = other->id;
            destination["reference"] = jsonString(textOf(member(other->json, "reference")));
            destination["table_number"] = jsonString(textOf(member(other->json, "table_number")));
            destination["date"] = jsonString(sqlDateTime(other->createdAt));
            // This member is present only on a blocked destination, whereas source_block_reason is
            // sent each time and is empty when the source may be merged.
            if (const QString reason = blockReasonOf(*other); !reason.isEmpty())
                destination["merge_block_reason"] = jsonString(reason);
            destinations.push_back(std::move(destination));
        }
        json::object out;
        out["destinations"] = std::move(destinations);
        out["source_block_reason"] = jsonString(blockReasonOf(*source));
        return call.reply->send(ok(std::move(out)));
    }
    if (action != u"merge")
        return call.reply->send(invalid(QStringLiteral("Action inconnue.")));
    StoredOrder *destination = server.restaurant().order(entreprise, int(intOf(member(*body, "destination_id")).value_or(0)));
    // Merging an order into itself must stop here: its lines would be added to it again and the
    // order then removed as the source.
    if (!destination || destination->id == source->id)
        return call.reply->send(notFound(QStringLiteral("Note à conserver introuvable.")));
    // Both orders are tested again, since either may have been paid after the list was fetched.
    // Nothing has been moved yet, so a refusal leaves both intact.
    for (const StoredOrder *order : {static_cast<const StoredOrder *>(source), static_cast<const StoredOrder *>(destination)})
        if (const QString reason = blockReasonOf(*order); !reason.isEmpty())
            return call.reply->send(envelope(409, "merge_blocked", reason));
    for (const json::value &line : arrayOf(member(source->json, "items"))) {
        json::object moved = objectOf(&line);
        // The old product_id belongs to the source and could equal one already in the destination.
        // Without it the line goes to addOrderLine as a new one, like those of addItem, keeping
        // its price, options and note.
        moved.erase("product_id");
        server.restaurant().addOrderLine(*destination, std::move(moved));
    }
    const QString sourceReference = textOf(member(source->json, "reference"));
    addEvent(server, state, *destination, *call.session, QString::fromUtf16(u"Fusion"),
             QStringLiteral("Note ") + sourceReference + QString::fromUtf16(u" fusionnée"), "warning", "shuffle");
    // Ids are copied while both orders exist. After removeOrder the source pointer must not be
    // used, and the steps below need neither pointer.
    const int sourceId = source->id;
    const int destinationId = destination->id;
    // The source's own history is dropped with it; the destination keeps just the merge entry with
    // the source's reference.
    state.events.remove(sourceId);
    server.restaurant().removeOrder(*source);
    // Two notices are sent, as listeners must drop one order and reload the lines of the other.
    server.events().publishOrdersChanged(entreprise, sourceId, QStringLiteral("deleted"));
    server.events().publishOrdersChanged(entreprise, destinationId, QStringLiteral("items"));
    json::object out;
    out["id"] = destinationId;
    call.reply->send(ok(std::move(out)));
}

} // namespace

// The handlers share one PaymentState, so a payment made through either payment route shows in the
// timeline. Each lambda holds a shared_ptr to it, which keeps it alive as long as the routes, and
// each registration starts with its own empty state.
void registerOrderPaymentRoutes(RouteTable &routes, SandboxServer &server)
{
    auto state = std::make_shared<PaymentState>();
    // This handler goes into the server's separate adminAjax table under a bare file name, while
    // the others are added to routes under an apiRoute path.
    server.adminAjax().add("POST", QStringLiteral("ajax_order_payment_save.php"), RouteAccess::Session,
                           [&server, state](const RouteCall &call) { ajaxPayment(server, *state, call); });
    routes.add("POST", apiRoute("/order_payment.php"), RouteAccess::Session,
               [&server, state](const RouteCall &call) { orderPayment(server, *state, call); });
    routes.add("POST", apiRoute("/order_print.php"), RouteAccess::Session,
               [&server, state](const RouteCall &call) { orderPrint(server, *state, call); });
    routes.add("GET", apiRoute("/order_timeline.php"), RouteAccess::Session,
               [&server, state](const RouteCall &call) { orderTimeline(server, *state, call); });
    routes.add("POST", apiRoute("/order_merge.php"), RouteAccess::Session,
               [&server, state](const RouteCall &call) { orderMerge(server, *state, call); });
}

} // namespace p4v::sandbox
