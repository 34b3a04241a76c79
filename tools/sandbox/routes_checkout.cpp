// The counter's new orders: the checkout ("/order_new.php" from the wizard's answers, or from a
// photo of a paper ticket), the service-mode change, the customer search and the delivery quote.
#include <map>

#include <QImage>
#include <QRegularExpression>

#include "sandbox/http_server.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// The limit applies to the decoded bytes, not to the longer base64 text: 5 * 1024 * 1024 is
// 5242880, and a picture of exactly that size still passes.
constexpr qsizetype kMaxTicketPhotoBytes = 5 * 1024 * 1024;

// The orders each request id created, per establishment: a repeated request answers the same order.
class CheckoutRequests : public QObject {
public:
    explicit CheckoutRequests(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("sandboxCheckout")); }
    // Keyed by establishment and request id, so two establishments can use the same id without
    // meeting. The value is an order id rather than a pointer: orderNew looks the order up again
    // and copes when it is gone.
    std::map<std::pair<int, QString>, int> created;
};

// Empty text is refused as well, since a loop over nothing would otherwise count as success.
// QChar::isDigit accepts the decimal digits of other scripts too, not just 0 to 9.
bool onlyDigits(const QString &text)
{
    for (const QChar ch : text)
        if (!ch.isDigit())
            return false;
    return !text.isEmpty();
}

// The quote of an address: Paris is delivered (the establishment's own district first), the rest
// is out of reach. None: out of the zones.
std::optional<json::object> quoteFor(SandboxServer &server, int entreprise, const QString &zip, const QString &city)
{
    const QString code = zip.trimmed();
    // The three tests must hold together: "75011" passes, "7501" fails on its length, "75A11" on
    // its letter and "69001" on its prefix. The code was trimmed first, so surrounding blanks do
    // not count in the length.
    if (!code.startsWith(QLatin1String("75")) || code.size() != 5 || !onlyDigits(code))
        return std::nullopt;
    const Establishment *est = server.restaurant().establishment(entreprise);
    // The district is found by looking for the postal code inside the establishment's address
    // text. An unknown establishment gives a null pointer, which counts as not near and gets the
    // higher fee.
    const bool near = est && est->address.contains(code);
    json::object quote;
    quote["ok"] = true;
    quote["fee"] = near ? 1.9 : 3.5;
    quote["eta_minutes"] = near ? 10 : 18;
    // The first arg call fills %1 and %2 in one pass and the second puts the minutes into %3. With
    // code 75011, no city and a near establishment the text reads "Livraison possible (75011) :
    // frais 1,90 €, environ 10 min."
    quote["message"] = jsonString(QString::fromUtf16(u"Livraison possible (%1) : frais %2 €, environ %3 min.")
                                      .arg(city.trimmed().isEmpty() ? code : city.trimmed(),
                                           near ? QStringLiteral("1,90") : QStringLiteral("3,50"))
                                      .arg(near ? 10 : 18));
    return quote;
}

// The customer map of the checkout as the order description takes it.
json::object customerDescription(const json::object &customer)
{
    // Renames the form's "prenom" and "nom" to the keys of the order description. "client_id" and
    // "note" are left out here; orderNew passes them on through setOrderCustomer once the order
    // exists.
    json::object described;
    described["first_name"] = jsonString(textOf(member(customer, "prenom")).trimmed());
    described["last_name"] = jsonString(textOf(member(customer, "nom")).trimmed());
    described["phone"] = jsonString(textOf(member(customer, "phone")).trimmed());
    described["adresse"] = jsonString(textOf(member(customer, "adresse")).trimmed());
    described["complement"] = jsonString(textOf(member(customer, "complement")).trimmed());
    described["zip"] = jsonString(textOf(member(customer, "zip")).trimmed());
    described["city"] = jsonString(textOf(member(customer, "city")).trimmed());
    described["pays"] = jsonString(textOf(member(customer, "pays"), QStringLiteral("France")).trimmed());
    return described;
}

Customer customerOf(const json::object &customer)
{
    Customer person;
    person.id = int(intOf(member(customer, "client_id")).value_or(0));
    person.firstName = textOf(member(customer, "prenom")).trimmed();
    person.lastName = textOf(member(customer, "nom")).trimmed();
    person.phone = textOf(member(customer, "phone")).trimmed();
    person.adresse = textOf(member(customer, "adresse")).trimmed();
    person.complement = textOf(member(customer, "complement")).trimmed();
    person.zip = textOf(member(customer, "zip")).trimmed();
    person.city = textOf(member(customer, "city")).trimmed();
    person.pays = textOf(member(customer, "pays")).trimmed();
    if (person.pays.isEmpty())
        person.pays = QStringLiteral("France");
    return person;
}

void answerOrder(SandboxServer &server, const StoredOrder &order, const Reply &reply)
{
    json::object out;
    out["order"] = order.json;
    if (textOf(member(order.json, "mode")) == QLatin1String("del")) {
        // A delivery order outside the zones is still answered as a success; it just has no
        // "delivery_quote", and the client has to cope with that key being absent.
        if (auto quote = quoteFor(server, order.entreprise, textOf(member(order.json, "zip")), textOf(member(order.json, "city"))))
            out["delivery_quote"] = std::move(*quote);
    }
    reply->send(ok(std::move(out)));
}

// The paper ticket's photo: a PNG, JPEG or WebP picture of 5 MiB at most; empty when it is not.
QByteArray ticketPhoto(const QString &dataUrl)
{
    static const QRegularExpression form(QStringLiteral("^data:image/(png|jpeg|webp);base64,([A-Za-z0-9+/=]+)$"));
    const QRegularExpressionMatch parts = form.match(dataUrl);
    if (!parts.hasMatch())
        return {};
    // Without the abort flag Qt would skip characters it cannot decode and return a damaged
    // picture as if it were whole.
    const auto decoded = QByteArray::fromBase64Encoding(parts.captured(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > kMaxTicketPhotoBytes)
        return {};
    QImage image;
    // The bytes must really load as a picture, as the prefix is only what the sender says. The
    // type goes along in capitals as the format name, "webp" as "WEBP".
    if (!image.loadFromData(*decoded, parts.captured(1).toUpper().toLatin1().constData()))
        return {};
    return *decoded;
}

void orderNew(SandboxServer &server, CheckoutRequests &requests, const Session &session, const HttpRequest &request,
              const Reply &reply)
{
    std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    // This test comes before the search for a repeated request, so with the register closed even a
    // request id that already made an order gets the 409.
    const Establishment *est = server.restaurant().establishment(session.entreprise);
    if (!est || !est->cashRegisterOpen)
        return reply->send(envelope(409, "caisse_closed",
                                    QStringLiteral("Vous devez d'abord ouvrir la caisse (ticket Z) avant de créer une commande.")));
    const json::object scan = objectOf(member(*body, "scan"));
    // The presence of "scan" decides, whatever it holds: a body with both keys is treated as a
    // ticket, and its request id is then read from "scan".
    const bool scanned = member(*body, "scan") != nullptr;
    const json::object checkout = scanned ? scan : objectOf(member(*body, "checkout"));
    const QString requestId = textOf(member(checkout, "request_id")).trimmed();
    // A blank id turns the repeat check off. A known id answers the order as it stands now,
    // without a second order or a second event. When the remembered order can no longer be found,
    // the code goes on and creates a new one, which replaces the old entry at the end.
    if (!requestId.isEmpty()) {
        const auto known = requests.created.find({session.entreprise, requestId});
        if (known != requests.created.end()) {
            if (StoredOrder *order = server.restaurant().order(session.entreprise, known->second))
                return answerOrder(server, *order, reply);
        }
    }

    json::object draft;
    draft["entreprise"] = session.entreprise;
    draft["channel"] = "caisse";
    if (scanned) {
        // The photo is checked and then dropped; nothing of it reaches the draft.
        if (ticketPhoto(textOf(member(scan, "photo_base64"))).isEmpty())
            return reply->send(invalid(QStringLiteral("Photo du ticket illisible.")));
        // The sandbox reads every ticket as the same take-away order of two articles.
        draft["mode"] = "ae";
        draft["note"] = jsonString(QStringLiteral("Commande lue sur ticket"));
        json::array items;
        for (const Article &article : server.restaurant().articles()) {
            if (article.entreprise != session.entreprise)
                continue;
            json::object line;
            line["article_id"] = article.id;
            // The list is still empty for the first article, which gives quantity 2, and the
            // second gets 1. An establishment with a single article gets one line of 2, one
            // without articles an empty list.
            line["quantity"] = items.empty() ? 2 : 1;
            items.push_back(std::move(line));
            if (items.size() == 2)
                break;
        }
        draft["items"] = std::move(items);
    } else {
        const QString mode = textOf(member(checkout, "mode")).trimmed().toLower();
        if (mode != QLatin1String("sp") && mode != QLatin1String("ae") && mode != QLatin1String("del"))
            return reply->send(invalid(QStringLiteral("Mode de commande invalide.")));
        draft["mode"] = jsonString(mode);
        if (const json::value *covers = member(checkout, "cover_count")) {
            const qint64 count = intOf(covers).value_or(0);
            if (count < 1 || count > 999)
                return reply->send(invalid(QStringLiteral("Nombre de couverts invalide.")));
            draft["cover_count"] = count;
        }
        if (const QString table = textOf(member(checkout, "table_number")).trimmed(); !table.isEmpty())
            draft["table_number"] = jsonString(table);
        const json::object customer = objectOf(member(checkout, "customer"));
        if (!customer.empty()) {
            const qint64 customerId = intOf(member(customer, "client_id")).value_or(0);
            // Checked before addOrder, so an unknown customer leaves no order behind. The search
            // is limited to the session's establishment, and an id of 0 skips it.
            if (customerId > 0 && !server.restaurant().customer(session.entreprise, int(customerId)))
                return reply->send(notFound(QStringLiteral("Client introuvable.")));
            draft["customer"] = customerDescription(customer);
        }
        draft["items"] = json::array();
        draft["empty_cart"] = true;
        draft["status_code"] = 0;
        draft["status_preparation"] = 0;
    }
    QString error;
    StoredOrder *order = server.restaurant().addOrder(draft, server.now(), &error);
    if (!order)
        return reply->send(invalid(error));
    // A client picked from the file keeps its id; what the form says wins over the file.
    const json::object customer = objectOf(member(checkout, "customer"));
    // With an id the customer is set even when the note is empty, because the description in the
    // draft had no id. Without one, the wizard's draft already carried the customer and this step
    // is needed just for a note.
    if (const qint64 customerId = intOf(member(customer, "client_id")).value_or(0); customerId > 0)
        server.restaurant().setOrderCustomer(*order, customerOf(customer), textOf(member(customer, "note")));
    else if (!customer.empty() && !textOf(member(customer, "note")).isEmpty())
        server.restaurant().setOrderCustomer(*order, customerOf(customer), textOf(member(customer, "note")));
    if (!requestId.isEmpty())
        requests.created[{session.entreprise, requestId}] = order->id;
    server.events().publishOrdersChanged(order->entreprise, order->id, QStringLiteral("created"));
    answerOrder(server, *order, reply);
}

void orderMode(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    StoredOrder *order = server.restaurant().order(session.entreprise, int(intOf(member(*body, "order_id")).value_or(0)));
    if (!order)
        return reply->send(notFound(QStringLiteral("Commande introuvable.")));
    const QString mode = textOf(member(*body, "mode")).trimmed().toLower();
    if (mode != QLatin1String("sp") && mode != QLatin1String("ae") && mode != QLatin1String("del"))
        return reply->send(invalid(QStringLiteral("Mode de commande invalide.")));
    // Lower case lets "Uber" and "UBER" match as well. The test comes before the first change, so
    // a refused platform order stays as it was.
    const QString type = textOf(member(order->json, "type")).toLower();
    if (type == QLatin1String("uber") || type == QLatin1String("deliveroo"))
        return reply->send(envelope(409, "order_marketplace", QStringLiteral("Le mode d'une commande de plateforme ne change pas.")));
    const json::object checkout = objectOf(member(*body, "checkout"));
    if (const json::value *covers = member(checkout, "cover_count")) {
        // The last check that can refuse the request. Mode and type were tested above, so from
        // setOrderCovers on, changes are not followed by a refusal and the order is not left half
        // changed.
        const qint64 count = intOf(covers).value_or(0);
        if (count < 1 || count > 999)
            return reply->send(invalid(QStringLiteral("Nombre de couverts invalide.")));
        server.restaurant().setOrderCovers(*order, int(count));
    }
    order->json["mode"] = jsonString(mode);
    // Three cases: a named table is set whatever the mode; no table with "ae" or "del" clears the
    // old one; no table with "sp" leaves the current table alone.
    if (const QString table = textOf(member(checkout, "table_number")).trimmed(); !table.isEmpty())
        server.restaurant().setOrderTable(*order, table);
    else if (mode != QLatin1String("sp"))
        server.restaurant().setOrderTable(*order, QString());
    const json::object customer = objectOf(member(checkout, "customer"));
    if (!customer.empty())
        server.restaurant().setOrderCustomer(*order, customerOf(customer), textOf(member(customer, "note")));
    server.restaurant().orderEdited(*order);
    server.events().publishOrdersChanged(order->entreprise, order->id, QStringLiteral("mode"));
    answerOrder(server, *order, reply);
}

void customerSearch(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const QString query = request.queryValue(QStringLiteral("q")).trimmed();
    bool numeric = false;
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&numeric);
    // A number is pulled into 1 to 50 and anything else gives 8: "200" becomes 50, "0" becomes 1,
    // "abc" or a missing value 8.
    limit = numeric ? std::clamp(limit, 1, 50) : 8;
    const QString digits = digitsOf(query);
    json::array found;
    // A blank query answers an empty list; every name contains the empty text, so without this
    // test the whole file would match.
    if (!query.isEmpty()) {
        for (const Customer &customer : server.restaurant().customers()) {
            if (customer.entreprise != session.entreprise)
                continue;
            const bool byName = customer.displayName().contains(query, Qt::CaseInsensitive)
                || (customer.lastName + u' ' + customer.firstName).contains(query, Qt::CaseInsensitive);
            // The minimum of two digits also covers a query without digits: an empty text is
            // contained in any phone number and would match all customers.
            const bool byPhone = digits.size() >= 2 && digitsOf(customer.phone).contains(digits);
            if (!byName && !byPhone)
                continue;
            json::object row;
            row["id"] = customer.id;
            row["first_name"] = jsonString(customer.firstName);
            row["last_name"] = jsonString(customer.lastName);
            row["phone"] = jsonString(customer.phone);
            row["email"] = jsonString(customer.email);
            row["adresse"] = jsonString(customer.adresse);
            row["complement"] = jsonString(customer.complement);
            row["zip"] = jsonString(customer.zip);
            row["city"] = jsonString(customer.city);
            row["pays"] = jsonString(customer.pays);
            found.push_back(std::move(row));
            if (int(found.size()) >= limit)
                break;
        }
    }
    json::object out;
    out["customers"] = std::move(found);
    reply->send(ok(std::move(out)));
}

void deliveryQuote(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const QList<QPair<QString, QString>> form = decodeFormText(request.body);
    QString address;
    QString zip;
    QString city;
    for (const auto &[name, value] : form) {
        if (name == QLatin1String("adresse"))
            address = value.trimmed();
        else if (name == QLatin1String("zip"))
            zip = value.trimmed();
        else if (name == QLatin1String("city"))
            city = value.trimmed();
    }
    if (address.isEmpty() || zip.isEmpty() || city.isEmpty())
        return reply->send(invalid(QStringLiteral("Adresse de livraison incomplète.")));
    std::optional<json::object> quote = quoteFor(server, session.entreprise, zip, city);
    if (!quote)
        return reply->send(invalid(QStringLiteral("Adresse hors zone de livraison.")));
    reply->send(ok(std::move(*quote)));
}

} // namespace

void registerCheckoutRoutes(RouteTable &routes, SandboxServer &server)
{
    // Owned by the server as its child, so the plain pointer copied into the lambdas is valid as
    // long as the server.
    auto *requests = new CheckoutRequests(&server);
    // The outer function runs while the fixtures are read and changes nothing; the map is emptied
    // by the function it returns, when the new state is installed. Clearing sooner would forget
    // the requests even if a reading failed.
    server.addFixtures([requests](const QString &, const Restaurant &) -> std::function<void()> {
        // The orders of a reload are the fixtures' again: earlier request ids name none of them.
        return [requests] { requests->created.clear(); };
    });
    routes.add("POST", apiRoute("/order_new.php"), RouteAccess::Session, [&server, requests](const RouteCall &call) {
        orderNew(server, *requests, *call.session, call.request, call.reply);
    });
    routes.add("POST", apiRoute("/order_mode.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { orderMode(server, *call.session, call.request, call.reply); });
    routes.add("GET", apiRoute("/customer_search.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { customerSearch(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/delivery_quote.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { deliveryQuote(server, *call.session, call.request, call.reply); });
    // The quote is the one request here that comes as a form; the other POST bodies are read as
    // JSON.
    routes.acceptForms(apiRoute("/delivery_quote.php"));
}

} // namespace p4v::sandbox
