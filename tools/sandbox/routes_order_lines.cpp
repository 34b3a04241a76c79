// The order page's line changes: a catalogue article with its options ("/order_item_add.php"),
// a line's quantity, note and options ("/order_item_update.php") and a custom article for chosen
// kitchen zones ("/order_custom_item_add.php"). A line added while the order is in the kitchen is
// reported there as a line change and asks the device for a preparation-change ticket.
#include <QRegularExpression>

#include "sandbox/event_hub.h"
#include "sandbox/http_server.h"
#include "sandbox/kitchen_state.h"
#include "sandbox/restaurant.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

// The body and the order it names when its lines may still change; otherwise answers here.
std::optional<std::pair<json::object, StoredOrder *>> editableOrder(SandboxServer &server, const Session &session,
                                                                    const HttpRequest &request, const Reply &reply)
{
    // On an empty result requestedOrder was given reply to answer with, so nothing is sent here.
    // Callers follow the same rule: when editableOrder returns nothing they just return, as a
    // second reply would answer one request twice.
    auto requested = requestedOrder(server, session, request, reply);
    if (!requested)
        return std::nullopt;
    // This is a pointer to the order, so what the callers write through it changes the order
    // itself and not a copy.
    StoredOrder *order = requested->second;
    if (const QString platform = marketplaceOf(*order); !platform.isEmpty()) {
        reply->send(envelope(409, "order_marketplace", QStringLiteral("Impossible de modifier une commande ") + platform + u'.'));
        return std::nullopt;
    }
    const int status = statusOf(*order);
    // The status alone is not enough. recordPayment can bring it back to 0 after a refund while
    // the payment and refund lines stay on the order, and such an order must remain locked.
    const bool paid = intOf(member(order->json, "payment_status")).value_or(0) != 0
        || !arrayOf(member(order->json, "payment_lines")).empty();
    if (status == 3 || status == 7 || isCancelledStatus(status) || paid) {
        reply->send(envelope(409, "order_locked", QStringLiteral("Cette commande ne peut plus être modifiée.")));
        return std::nullopt;
    }
    return requested;
}

// The options of option_ids as a line carries them; none (and the reason) when one is not an
// option of the article's groups.
std::optional<json::array> lineOptions(const Restaurant &restaurant, int entreprise, const Article *article,
                                       const json::value *ids, QString *error)
{
    // Options come out in the order of the ids asked for, and an id given twice is added twice.
    // With a null article there are no groups to search, so the first id fails while an empty list
    // still succeeds.
    json::array options;
    for (const json::value &value : arrayOf(ids)) {
        // An id that cannot be read as a whole number becomes 0 and goes through the same lookup,
        // so it ends as an unknown option instead of being dropped silently.
        const qint64 wanted = intOf(&value).value_or(0);
        bool found = false;
        for (const int groupId : article ? article->optionGroupIds : QList<int>()) {
            // A group id the article lists but the restaurant does not know is skipped. The option
            // may still be found in a later group.
            const OptionGroup *group = restaurant.optionGroup(entreprise, groupId);
            if (!group)
                continue;
            for (const OptionItem &item : group->options) {
                if (item.id != wanted)
                    continue;
                // The name and price are copied into the line, which then holds what is needed to
                // total it: lineTotal in the payment routes adds these prices to the unit price.
                json::object option;
                option["option_id"] = item.id;
                option["uuid_option"] = jsonString(optionUuid(item.id));
                option["base"] = jsonString(group->name);
                option["value"] = jsonString(item.name);
                option["price"] = item.price;
                options.push_back(std::move(option));
                found = true;
                break;
            }
            // The first group holding the option wins, so an option shared by two groups of the
            // article is added once per requested id.
            if (found)
                break;
        }
        if (!found) {
            *error = QStringLiteral("Option %1 inconnue pour cet article.").arg(wanted);
            // One bad id discards the whole list. *error is written on this path only, so callers
            // read it just when the result is empty.
            return std::nullopt;
        }
    }
    return options;
}

// The order as answered, with the preparation-change ticket to print when the order is in the
// kitchen (the line is then shown there as added).
void answerAddedLine(SandboxServer &server, StoredOrder &order, const json::object &line, const Reply &reply,
                     json::object extra)
{
    json::object out = std::move(extra);
    // Only an order whose preparation state is 1 gets a kitchen record and a ticket id. In other
    // states the answer has no "preparation_change_print" member.
    if (preparationOf(order) == 1) {
        json::object print;
        print["id"] = kitchenOf(server).recordAddedLine(order, line, server.now());
        out["preparation_change_print"] = std::move(print);
    }
    server.events().publishOrdersChanged(order.entreprise, order.id, QStringLiteral("items"));
    // The order is copied into the answer last, after the line was added and the kitchen told. It
    // also replaces an "order" member the caller may have put in extra.
    out["order"] = order.json;
    reply->send(ok(std::move(out)));
}

namespace {

// The range is checked on the 64-bit value before it is narrowed to int, so a huge number cannot
// wrap into the allowed range. With most at 999, 1 and 999 pass while 0 and 1000 are refused; an
// unreadable quantity is refused as well, not taken as 1.
std::optional<int> quantityOf(const json::object &body, int most)
{
    const std::optional<qint64> quantity = intOf(member(body, "quantity"));
    if (!quantity || *quantity < 1 || *quantity > most)
        return std::nullopt;
    return int(*quantity);
}

// Every check comes before addOrderLine, so a refused request leaves the order as it was. The
// name, price and VAT rate are taken from the catalogue article, and the body chooses only the
// article, quantity, options and note.
void addItem(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const auto requested = editableOrder(server, session, request, reply);
    if (!requested)
        return;
    const json::object &body = requested->first;
    StoredOrder &order = *requested->second;
    const Article *article = server.restaurant().article(session.entreprise, int(intOf(member(body, "article_id")).value_or(0)));
    if (!article)
        return reply->send(notFound(QStringLiteral("Article introuvable.")));
    const std::optional<int> quantity = quantityOf(body, 999);
    if (!quantity)
        return reply->send(invalid(QStringLiteral("Quantité invalide.")));
    QString error;
    std::optional<json::array> options = lineOptions(server.restaurant(), session.entreprise, article, member(body, "option_ids"), &error);
    if (!options)
        return reply->send(invalid(error));
    json::object line;
    // No product_id is set here, although updateItem finds lines by it: numbering the line is left
    // to addOrderLine.
    line["article_id"] = article->id;
    line["name"] = jsonString(article->name);
    line["unit_price"] = article->price;
    line["vat_rate"] = article->vatRate;
    line["quantity"] = *quantity;
    line["discount_amount"] = 0.0;
    line["options"] = std::move(*options);
    line["note"] = jsonString(textOf(member(body, "note")).trimmed());
    line["is_prepared"] = false;
    line["preparation_pending"] = false;
    line["is_loyalty_reward"] = false;
    line["is_custom"] = false;
    line["image_url"] = jsonString(article->imageUrl);
    answerAddedLine(server, order, server.restaurant().addOrderLine(order, std::move(line)), reply);
}

// Quantity is required even when only the note changes, and the note is written each time, so the
// caller must send both as they should end up.
void updateItem(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const auto requested = editableOrder(server, session, request, reply);
    if (!requested)
        return;
    const json::object &body = requested->first;
    StoredOrder &order = *requested->second;
    // A missing product_id reads as 0 on both sides, so a line without an id would match a request
    // without one. The lineId <= 0 test below refuses that case.
    const qint64 lineId = intOf(member(body, "product_id")).value_or(0);
    json::object current;
    for (const json::value &line : arrayOf(member(order.json, "items")))
        if (intOf(member(line, "product_id")).value_or(0) == lineId)
            current = objectOf(&line);
    if (lineId <= 0 || current.empty())
        return reply->send(notFound(QStringLiteral("Ligne introuvable.")));
    const std::optional<int> quantity = quantityOf(body, 999);
    if (!quantity)
        return reply->send(invalid(QStringLiteral("Quantité invalide.")));
    // An empty optional means "leave the line's options alone", which differs from an empty array,
    // which removes them all.
    std::optional<json::array> options;
    // Without preserve_options the list in option_ids replaces the old options entirely. If the
    // line's article is not found, lineOptions gets a null article and accepts only an empty list.
    if (!boolOf(member(body, "preserve_options")).value_or(false)) {
        const Article *article = server.restaurant().article(session.entreprise, int(intOf(member(current, "article_id")).value_or(0)));
        QString error;
        options = lineOptions(server.restaurant(), session.entreprise, article, member(body, "option_ids"), &error);
        if (!options)
            return reply->send(invalid(error));
    }
    // A loyalty reward line stays at one piece: a request for 5 is accepted but stored as 1. The
    // quantity must still pass quantityOf first.
    const bool reward = boolOf(member(current, "is_loyalty_reward")).value_or(false);
    const QString note = textOf(member(body, "note")).trimmed();
    // The edit uses this method's locals by reference, so it must run before editOrderLine returns
    // and must not be kept.
    server.restaurant().editOrderLine(order, lineId, [&](json::object &line) {
        line["quantity"] = reward ? 1 : *quantity;
        line["note"] = jsonString(note);
        if (options)
            line["options"] = std::move(*options);
    });
    // Changing a line publishes the change but does not go through answerAddedLine, so no
    // preparation-change ticket is asked for.
    server.events().publishOrdersChanged(order.entreprise, order.id, QStringLiteral("items"));
    json::object out;
    out["order"] = order.json;
    reply->send(ok(std::move(out)));
}

void addCustomItem(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const auto requested = editableOrder(server, session, request, reply);
    if (!requested)
        return;
    const json::object &body = requested->first;
    StoredOrder &order = *requested->second;
    const QString name = textOf(member(body, "name")).trimmed();
    if (name.isEmpty() || name.size() > 60)
        return reply->send(invalid(QString::fromUtf16(u"Nom de l’article requis (60 caractères au plus).")));
    // The price as the dialog sends it: up to four digits and two decimals after a point.
    static const QRegularExpression pricePattern(QStringLiteral("^(?:[0-9]{1,4}(?:\\.[0-9]{0,2})?|\\.[0-9]{1,2})$"));
    // "12", "12.", "12.50" and ".5" pass the pattern; "12,50", "-1", "12345", "." and an empty
    // text do not. Zero is allowed.
    const QString priceText = textOf(member(body, "price")).trimmed();
    if (!pricePattern.match(priceText).hasMatch())
        return reply->send(invalid(QStringLiteral("Prix invalide.")));
    // Rates are compared as text, so "5.5" is accepted while "5.50" or "20.0" is refused.
    static const QStringList rates{QStringLiteral("4"),  QStringLiteral("5"),  QStringLiteral("5.5"), QStringLiteral("7"),
                                   QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("20"),  QStringLiteral("21"),
                                   QStringLiteral("22"), QStringLiteral("23")};
    const QString vat = textOf(member(body, "vat")).trimmed();
    if (!rates.contains(vat))
        return reply->send(invalid(QStringLiteral("Taux de TVA invalide.")));
    const std::optional<int> quantity = quantityOf(body, 99);
    if (!quantity)
        return reply->send(invalid(QStringLiteral("Quantité invalide.")));
    SandboxKitchen &kitchen = kitchenOf(server);
    // One unknown zone refuses the whole request, before anything is added to the order.
    json::array zoneIds;
    for (const json::value &value : arrayOf(member(body, "preparation_zone_ids"))) {
        const qint64 id = intOf(&value).value_or(0);
        if (!kitchen.zone(session.entreprise, int(id)))
            return reply->send(invalid(QStringLiteral("Zone de préparation inconnue.")));
        zoneIds.push_back(id);
    }
    // An establishment without preparation zones may add the article with none; as soon as it has
    // one, at least one must be chosen.
    if (zoneIds.empty() && !kitchen.zonesOf(session.entreprise).isEmpty())
        return reply->send(invalid(QString::fromUtf16(u"Choisissez au moins une zone de préparation.")));
    json::object line;
    line["article_id"] = 0;
    line["name"] = jsonString(name);
    line["unit_price"] = roundMoney(priceText.toDouble());
    line["vat_rate"] = vat.toDouble();
    line["quantity"] = *quantity;
    line["discount_amount"] = 0.0;
    line["options"] = json::array();
    line["note"] = "";
    line["is_prepared"] = false;
    line["preparation_pending"] = false;
    line["is_loyalty_reward"] = false;
    line["is_custom"] = true;
    line["image_url"] = "";
    // With article_id 0 there is no catalogue article behind the line, so the chosen zones travel
    // on the line that recordAddedLine receives.
    line["preparation_zone_ids"] = std::move(zoneIds);
    answerAddedLine(server, order, server.restaurant().addOrderLine(order, std::move(line)), reply);
}

} // namespace

// The handlers dereference call.session unchecked, so these routes must keep RouteAccess::Session.
// They also hold server by reference, so it must outlive the route table.
void registerOrderLineRoutes(RouteTable &routes, SandboxServer &server)
{
    routes.add("POST", apiRoute("/order_item_add.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { addItem(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/order_item_update.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { updateItem(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/order_custom_item_add.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { addCustomItem(server, *call.session, call.request, call.reply); });
}

} // namespace p4v::sandbox
