// Order routes of the mobile API: the lists (orders, delivery), one order, the status change, the
// ready photo, the order page's changes (deletion of the order or of a line, covers, customer)
// and the order event long poll. The kitchen's list is the kitchen's (routes_kitchen.cpp).
#include <algorithm>
#include <cmath>

#include <QRegularExpression>

#include "sandbox/http_server.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

// The request's JSON body and the order its "order_id" names in the caller's establishment;
// without them the request is answered here (400 or 404) and nothing is given.
std::optional<std::pair<json::object, StoredOrder *>> requestedOrder(SandboxServer &server, const Session &session,
                                                                     const HttpRequest &request, const Reply &reply)
{
    // jsonBody has already answered when it gives nothing, so the callers just return: a second
    // reply must not be sent.
    std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return std::nullopt;
    // An "order_id" that is absent or not a number becomes 0 and goes through the same lookup, so
    // it needs no refusal of its own.
    StoredOrder *order = server.restaurant().order(session.entreprise, int(intOf(member(*body, "order_id")).value_or(0)));
    if (!order) {
        reply->send(notFound(QStringLiteral("Commande introuvable.")));
        return std::nullopt;
    }
    // The pointer is to the stored order, not a copy: the callers change it through the
    // restaurant's setters, then answer with the order's own JSON.
    return std::make_pair(std::move(*body), order);
}

// "Uber Eats" or "Deliveroo" for the platforms' orders, else empty: their content is the platform's.
QString marketplaceOf(const StoredOrder &order)
{
    // Lower-cased first, so "UberEats" and "ubereats" are one platform. The callers put the
    // returned name into their refusal messages and take an empty one as an order they may change.
    const QString type = textOf(member(order.json, "type")).toLower();
    if (type == QLatin1String("uber") || type == QLatin1String("ubereats"))
        return QStringLiteral("Uber Eats");
    if (type == QLatin1String("deliveroo"))
        return QStringLiteral("Deliveroo");
    return {};
}

namespace {

// A figure of the orders list with its trend against the period just before, of the same
// length: "up" or "down" and the change as the server writes it ("+12,4 %", "−8,0 %" with the
// minus sign U+2212); "flat" when nothing moved; "vide" when there is nothing to compare with.
json::object stat(double value, double previous)
{
    // The raw value is sent whatever the trend; the branches below differ only in the two trend
    // fields.
    json::object object;
    object["value"] = value;
    // Kept ahead of the division, which a zero base would break. 5 against 0 gives "up" and "+100
    // %", while 0 against 0 gives "vide" and "0".
    if (previous <= 0.0) {
        object["trend_class"] = value > 0.0 ? "up" : "vide";
        object["trend_pct"] = value > 0.0 ? "+100 %" : "0";
        return object;
    }
    // Scaled by 1000 and then divided by 10 to keep one decimal: 112.4 against 100 gives 0.124,
    // then 124, then 12.4.
    const double change = std::round((value - previous) / previous * 1000.0) / 10.0;
    // Tested after the rounding, so a move too small to be written counts as none: 100 040 against
    // 100 000 is 0.04 %, which rounds to 0 and reads "flat", not "+0,0 %".
    if (change == 0.0) {
        object["trend_class"] = "flat";
        object["trend_pct"] = "0";
        return object;
    }
    // The sign is dropped here because it is put in front separately below. QString::number writes
    // a point in every locale, hence the change to a comma.
    const QString digits = QString::number(std::fabs(change), 'f', 1).replace(u'.', u',');
    object["trend_class"] = change > 0.0 ? "up" : "down";
    object["trend_pct"] = jsonString((change > 0.0 ? QStringLiteral("+") : QString(QChar(0x2212))) + digits + QStringLiteral(" %"));
    return object;
}

// The four figures of the orders list over a window.
struct Figures {
    // Leaves out the cancelled orders, while the count of orders below includes them.
    double sales = 0.0;
    int orders = 0;
    int preparation = 0;
    int cancelled = 0;
};

// Goes through the whole list and filters by the window itself, so one list serves both the
// current period and the one before it. With orders of 10 and 20 and a cancelled one of 5, it
// gives 3 orders, 30 of sales and 1 cancelled.
Figures figuresOf(const QList<const StoredOrder *> &orders, const QDateTime &start, const QDateTime &end)
{
    Figures figures;
    for (const StoredOrder *order : orders) {
        if (!inPeriod(*order, start, end))
            continue;
        ++figures.orders;
        const int status = statusOf(*order);
        if (isCancelledStatus(status))
            ++figures.cancelled;
        else
            figures.sales += amountOf(*order);
        // Separate from the cancelled test above: an order can add to the sales and to the
        // preparation count at once.
        if (status == 2)
            ++figures.preparation;
    }
    // Rounded once after the sum, so that the small errors of adding doubles do not show and no
    // rounding builds up order by order.
    figures.sales = roundMoney(figures.sales);
    return figures;
}

} // namespace

// Body shared by the orders list and the delivery list. It neither filters nor pages: the caller
// passes the exact orders to show, and the window is just reported next to them.
json::object orderListReply(SandboxServer &server, int entreprise, const QList<const StoredOrder *> &orders,
                            const QDateTime &start, const QDateTime &end)
{
    // May be null for an unknown establishment; the service time and the two preparation delays
    // then take the fixed values below.
    const Establishment *est = server.restaurant().establishment(entreprise);
    json::array list;
    // Each order's JSON is copied, so what a caller adds to the answer does not reach the stored
    // orders.
    for (const StoredOrder *order : orders)
        list.push_back(order->json);
    json::object out;
    out["orders"] = std::move(list);
    out["start_sql"] = jsonString(sqlDateTime(start));
    out["end_sql"] = jsonString(sqlDateTime(end));
    out["dbt_service"] = jsonString(est ? est->serviceTime : QStringLiteral("04:00:00"));
    out["prep_normal_seconds"] = est ? est->prepNormalSeconds : 400;
    out["prep_late_seconds"] = est ? est->prepLateSeconds : 500;
    return out;
}

namespace {

// Answers one page of the orders in the window, with figures that cover the whole window and not
// just the page.
void ordersList(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const Establishment *est = server.restaurant().establishment(session.entreprise);
    bool numeric = false;
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&numeric);
    // A missing or unreadable limit gives 50. A readable one is brought into range rather than
    // refused: 0 becomes 1 and 1000 becomes 500.
    limit = numeric ? std::clamp(limit, 1, 500) : 50;
    // An unreadable offset parses as 0, and a negative one is raised to 0, so the page starts at
    // the first order in both cases.
    const int offset = std::max(0, request.queryValue(QStringLiteral("offset")).toInt());
    // The current business day is the default window. A period given by the request replaces both
    // bounds together below, so a start from one and an end from the other cannot mix.
    auto [start, end] = businessDay(server.now(), est ? est->serviceTime : QString());
    if (const auto period = requestedPeriod(request, "start_sql", "end_sql"))
        std::tie(start, end) = *period;

    const QList<const StoredOrder *> all = server.restaurant().ordersOf(session.entreprise);
    // Kept whole before paging, because the total sent below counts every order of the window.
    QList<const StoredOrder *> inWindow;
    for (const StoredOrder *order : all)
        if (inPeriod(*order, start, end))
            inWindow.append(order);
    // Computed from all the orders and not from the filtered list, since the comparison two lines
    // down needs orders that lie before the window.
    const Figures now = figuresOf(all, start, end);
    // The end is the window's last second, so one is added to get its length. From 04:00:00 to
    // 03:59:59 the next day is 86 399 seconds apart, hence 86 400; the earlier window then runs
    // from 86 400 seconds before the start to one second before it, with no gap or overlap.
    const qint64 length = start.secsTo(end) + 1;
    const Figures before = figuresOf(all, start.addSecs(-length), start.addSecs(-1));
    // An offset past the last order gives an empty page, not an error; the figures and the total
    // stay the same.
    json::object out = orderListReply(server, session.entreprise, inWindow.mid(offset, limit), start, end);
    json::object stats;
    stats["sales"] = stat(now.sales, before.sales);
    stats["orders"] = stat(now.orders, before.orders);
    stats["preparation"] = stat(now.preparation, before.preparation);
    stats["cancellation"] = stat(now.cancelled, before.cancelled);
    out["stats"] = std::move(stats);
    out["total"] = inWindow.size();
    reply->send(ok(std::move(out)));
}

// A "uuid" that is not blank wins over "id", which is then not read. Both lookups stay within the
// session's establishment.
void oneOrder(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const QString uuid = request.queryValue(QStringLiteral("uuid")).trimmed();
    StoredOrder *order = uuid.isEmpty() ? server.restaurant().order(session.entreprise, request.queryValue(QStringLiteral("id")).toInt())
                                        : server.restaurant().orderByUuid(session.entreprise, uuid);
    if (!order)
        return reply->send(notFound(QStringLiteral("Commande introuvable.")));
    // A copy, because the catalogue is added to it below; added to the stored order, it would stay
    // there and go out with each later list.
    json::object full = order->json;
    full["catalog_rayons"] = server.restaurant().catalogRayonsJson(session.entreprise);
    full["catalog_products"] = server.restaurant().catalogProductsJson(session.entreprise);
    json::object out;
    out["order"] = std::move(full);
    reply->send(ok(std::move(out)));
}

// The business day computed here is only reported in the answer: an open delivery is listed
// whatever its date.
void deliveryList(SandboxServer &server, const Session &session, const Reply &reply)
{
    const Establishment *est = server.restaurant().establishment(session.entreprise);
    const auto [start, end] = businessDay(server.now(), est ? est->serviceTime : QString());
    QList<const StoredOrder *> deliveries;
    for (const StoredOrder *order : server.restaurant().ordersOf(session.entreprise)) {
        const int status = statusOf(*order);
        // Cancelled orders and the statuses 1, 5 and 10 are left out; any other status counts as
        // open.
        const bool open = !isCancelledStatus(status) && status != 1 && status != 5 && status != 10;
        // Prepending reverses the sequence in which ordersOf gives them, so the limit of 200 below
        // keeps the ones it gave last.
        if (open && isDeliveryMode(textOf(member(order->json, "mode"))))
            deliveries.prepend(order);
    }
    reply->send(ok(orderListReply(server, session.entreprise, deliveries.mid(0, 200), start, end)));
}

// Takes one of three ways: a kitchen zone finishes its part and the function ends there,
// "preparation_only" changes the preparation state alone, or the order's status itself changes.
void orderStatus(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const auto requested = requestedOrder(server, session, request, reply);
    if (!requested)
        return;
    // Points into the optional above, which therefore has to stay alive until the end of the
    // function.
    const json::object *body = &requested->first;
    StoredOrder *order = requested->second;
    // A device's preparation zone finishes only its part of the order.
    if (completeKitchenZone(server, session, *body, reply))
        return;
    // Just one of these two gets a value below; the other goes to setOrderState as -1, which lies
    // outside both accepted ranges.
    int status = -1;
    int preparation = -1;
    // In this mode "status" is not read, and a missing "status_preparation" means 2.
    if (boolOf(member(*body, "preparation_only")).value_or(false)) {
        preparation = int(intOf(member(*body, "status_preparation")).value_or(2));
        if (preparation < 0 || preparation > 2)
            return reply->send(invalid(QStringLiteral("État de préparation invalide.")));
    } else {
        // Unlike the preparation state, the status has no default. Its range is checked on the
        // 64-bit number, before the conversion to int, so that a huge value cannot wrap into a
        // valid status.
        const std::optional<qint64> wanted = intOf(member(*body, "status"));
        if (!wanted || *wanted < 0 || *wanted > 10)
            return reply->send(invalid(QStringLiteral("Statut invalide.")));
        status = int(*wanted);
    }
    QString error;
    // The restaurant can still refuse a change whose numbers are in range. Its message is then the
    // answer, and no event goes out.
    if (!server.restaurant().setOrderState(*order, status, preparation, server.now(), &error))
        return reply->send(invalid(error));
    // Published after the change is stored, so that a device that reads the order again on this
    // event finds the new state.
    server.events().publishOrdersChanged(order->entreprise, order->id, QStringLiteral("status"));
    json::object out;
    out["order"] = order->json;
    out["print_on_preparation"] = false;
    reply->send(ok(std::move(out)));
}

// Where the photos are served (no session, as every picture), by kind.
constexpr const char *readyPhotoPath = "/shared_restaurants/ready-photos/";
// Each of the two prefixes serves the upload, the check on reading and the route, through
// photoPath; the three must agree or a stored photo could not be fetched.
constexpr const char *deliveryPhotoPath = "/shared_restaurants/delivery-photos/";
// At most the size of a large camera photo once in Base64 (the HTTP layer takes 16 MiB bodies).
constexpr qsizetype maxReadyPhotoBytes = 10 * 1024 * 1024;

const char *photoPath(OrderPhotoKind kind)
{
    return kind == OrderPhotoKind::delivery ? deliveryPhotoPath : readyPhotoPath;
}

// "/order_ready_photo.php": the ready photo, or with "photo_kind": "delivery" the proof of delivery.
void orderPhoto(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    // Stores the picture and its address on the order. Both kinds share the same size limit and
    // publish the same "photo" event.
    const auto requested = requestedOrder(server, session, request, reply);
    if (!requested)
        return;
    const json::object *body = &requested->first;
    StoredOrder *order = requested->second;
    // A request without a kind is a ready photo; an unknown kind is refused before the picture is
    // decoded.
    const QString kindName = textOf(member(*body, "photo_kind"), QStringLiteral("ready")).toLower();
    if (kindName != u"ready" && kindName != u"delivery")
        return reply->send(invalid(QStringLiteral("Type de photo invalide.")));
    const OrderPhotoKind kind = kindName == u"delivery" ? OrderPhotoKind::delivery : OrderPhotoKind::ready;
    const std::optional<DataUrlPicture> picture = pictureFromDataUrl(textOf(member(*body, "photo_base64")), maxReadyPhotoBytes);
    if (!picture)
        return reply->send(invalid(QStringLiteral("Photo invalide.")));
    const QString extension = picture->extension();
    // The file name is the order's number, so order 42 with the extension "png" gets
    // "/shared_restaurants/ready-photos/42.png". A later upload of the same kind and type keeps
    // that address.
    server.restaurant().setOrderPhoto(*order, kind, picture->bytes, picture->type,
                                      QLatin1String(photoPath(kind)) + QString::number(order->id) + u'.' + extension);
    server.events().publishOrdersChanged(order->entreprise, order->id, QStringLiteral("photo"));
    json::object out;
    out["order"] = order->json;
    reply->send(ok(std::move(out)));
}

// The route has no session and so no establishment to search in; the order is looked up among all
// of them by the number in the file name.
void servePhoto(SandboxServer &server, OrderPhotoKind kind, const RouteCall &call)
{
    // "<order id>.<extension>", the address the upload gave.
    const QString file = call.param(QStringLiteral("photo"));
    bool numeric = false;
    // For "42.png" this reads "42". A name that does not begin with a number leads to no lookup
    // and gets the 404 below.
    const int id = file.section(u'.', 0, 0).toInt(&numeric);
    const StoredOrder *order = numeric ? server.restaurant().orderAnywhere(id) : nullptr;
    const bool delivery = kind == OrderPhotoKind::delivery;
    const char *urlKey = delivery ? "photo_delivery_url" : "photo_ready_url";
    // The address has to be exactly the one stored by the upload, extension included: once order
    // 42 has a "png" photo, "42.jpg" is not found although the number matches.
    if (!order || (delivery ? order->deliveryPhoto : order->readyPhoto).isEmpty()
        || textOf(member(order->json, urlKey)) != QLatin1String(photoPath(kind)) + file)
        return call.reply->send(notFound(QStringLiteral("Image introuvable.")));
    call.reply->send(delivery ? pictureResponse(order->deliveryPhotoType, order->deliveryPhoto)
                              : pictureResponse(order->readyPhotoType, order->readyPhoto));
}

// An unknown user or a permission that is not set both count as a refusal.
bool mayDeleteOrders(SandboxServer &server, const Session &session)
{
    const User *user = server.restaurant().user(session.userId);
    return user && boolOf(member(server.restaurant().permissionsOf(*user), "module_order_delete")).value_or(false);
}

// An order with no "payment_status" counts as unpaid; any value other than 0 blocks the deletions.
bool isUnpaid(const StoredOrder &order)
{
    return intOf(member(order.json, "payment_status")).value_or(0) == 0;
}

// The right is checked before the body is read, so a user without it gets 403 whether or not the
// order exists. The payment is tested before the platform: a paid platform order answers
// "order_paid".
void orderDelete(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    if (!mayDeleteOrders(server, session))
        return reply->send(envelope(403, "forbidden", QStringLiteral("Vous n'avez pas le droit de supprimer une commande")));
    const auto requested = requestedOrder(server, session, request, reply);
    if (!requested)
        return;
    const StoredOrder *order = requested->second;
    if (!isUnpaid(*order))
        return reply->send(envelope(409, "order_paid", QStringLiteral("Suppression impossible: commande payée.")));
    if (const QString platform = marketplaceOf(*order); !platform.isEmpty())
        return reply->send(envelope(409, "order_marketplace", QStringLiteral("Impossible de supprimer une commande ") + platform + u'.'));
    // Both numbers are copied before the removal, because the order must not be read once it is
    // gone and the event still needs them.
    const int entreprise = order->entreprise;
    const int id = order->id;
    server.restaurant().removeOrder(*order);
    server.events().publishOrdersChanged(entreprise, id, QStringLiteral("deleted"));
    json::object out;
    out["message"] = jsonString(QStringLiteral("Commande supprimée."));
    reply->send(ok(std::move(out)));
}

// The platform is tested before the payment here, the reverse of the order's deletion: a paid
// platform order answers "order_marketplace".
void orderItemDelete(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const auto requested = requestedOrder(server, session, request, reply);
    if (!requested)
        return;
    StoredOrder *order = requested->second;
    if (const QString platform = marketplaceOf(*order); !platform.isEmpty())
        return reply->send(envelope(409, "order_marketplace",
                                    QStringLiteral("Impossible de supprimer un produit d'une commande ") + platform + u'.'));
    if (!isUnpaid(*order))
        return reply->send(envelope(409, "order_paid", QStringLiteral("Suppression impossible: commande payée.")));
    // "product_id" is handed over as the number of the order's line. A missing one becomes 0 and
    // is answered like a line that is not there.
    const qint64 lineId = intOf(member(requested->first, "product_id")).value_or(0);
    if (lineId <= 0 || !server.restaurant().removeOrderLine(*order, lineId))
        return reply->send(notFound(QStringLiteral("Ligne introuvable.")));
    // The order stays in place with its line removed, so it can still be read for the event and
    // the answer.
    server.events().publishOrdersChanged(order->entreprise, order->id, QStringLiteral("items"));
    json::object out;
    out["order"] = order->json;
    reply->send(ok(std::move(out)));
}

void orderCovers(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const auto requested = requestedOrder(server, session, request, reply);
    if (!requested)
        return;
    StoredOrder *order = requested->second;
    // A missing count becomes 0 and falls under the lower bound, so it needs no message of its
    // own. Both 1 and 999 are accepted.
    const qint64 covers = intOf(member(requested->first, "cover_count")).value_or(0);
    if (covers < 1 || covers > 999)
        return reply->send(invalid(QStringLiteral("Nombre de couverts invalide.")));
    server.restaurant().setOrderCovers(*order, int(covers));
    server.events().publishOrdersChanged(order->entreprise, order->id, QStringLiteral("covers"));
    json::object out;
    // The answer gives back the count alone, not the whole order as the other changes do.
    out["cover_count"] = covers;
    reply->send(ok(std::move(out)));
}

// The first field of that name wins when it is sent twice. A missing field and a blank one both
// give an empty text, so the callers cannot tell them apart.
QString formField(const QList<QPair<QString, QString>> &form, const char *key)
{
    for (const auto &[name, value] : form)
        if (name == QLatin1String(key))
            return value.trimmed();
    return {};
}

// A form, as the customer form of the order sends it.
void orderCustomerUpdate(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    // The body is a form and not JSON, which is why requestedOrder is not used and the order is
    // looked up here.
    const QList<QPair<QString, QString>> form = decodeFormText(request.body);
    StoredOrder *order = server.restaurant().order(session.entreprise, formField(form, "order_id").toInt());
    if (!order)
        return reply->send(notFound(QStringLiteral("Commande introuvable.")));
    Customer person;
    // Without a positive number the customer starts blank and the form alone describes it; a
    // number that is not known in the establishment is refused.
    if (const int customerId = formField(form, "customer_id").toInt(); customerId > 0) {
        const Customer *known = server.restaurant().customer(session.entreprise, customerId);
        if (!known)
            return reply->send(notFound(QStringLiteral("Client introuvable.")));
        // A copy: the form's values written over it below do not change the stored customer by
        // themselves.
        person = *known;
    }
    // What the form says wins over the file.
    person.firstName = formField(form, "first_name");
    // A field the form leaves out empties the known value, so the form has to send every one of
    // these fields, changed or not.
    person.lastName = formField(form, "last_name");
    person.phone = formField(form, "phone");
    person.adresse = formField(form, "adresse");
    person.complement = formField(form, "complement");
    person.zip = formField(form, "zip");
    person.city = formField(form, "city");
    person.pays = formField(form, "pays");
    // Tested after the trimming done by formField, so a country made of spaces also becomes the
    // default.
    if (person.pays.isEmpty())
        person.pays = QStringLiteral("France");
    server.restaurant().setOrderCustomer(*order, person, formField(form, "note"));
    server.events().publishOrdersChanged(order->entreprise, order->id, QStringLiteral("customer"));
    json::object out;
    out["order"] = order->json;
    reply->send(ok(std::move(out)));
}

void orderEvents(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    // Tells a sent 0 from a missing or unreadable timeout, since toInt gives 0 for all of them;
    // only the latter two become 25.
    bool numeric = false;
    int timeout = request.queryValue(QStringLiteral("timeout")).trimmed().toInt(&numeric);
    if (!numeric)
        timeout = 25;
    // Nothing is answered here: the reply goes along with the wait, and the event side sends it.
    server.events().waitForEvent(session.entreprise, request.queryValue(QStringLiteral("cursor")), timeout, reply);
}

} // namespace

// The handlers keep a reference to the server, which must therefore outlive the route table. The
// photo routes capture their kind by value, because the loop variable is gone by the time a
// request comes.
void registerOrdersRoutes(RouteTable &routes, SandboxServer &server)
{
    // The one route here that also takes a token from the query in place of a session.
    routes.add("GET", apiRoute("/orders_events.php"), RouteAccess::SessionOrQueryToken,
               [&server](const RouteCall &call) { orderEvents(server, *call.session, call.request, call.reply); });
    routes.add("GET", apiRoute("/orders.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { ordersList(server, *call.session, call.request, call.reply); });
    routes.add("GET", apiRoute("/order.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { oneOrder(server, *call.session, call.request, call.reply); });
    routes.add("GET", apiRoute("/livraison.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { deliveryList(server, *call.session, call.reply); });
    routes.add("POST", apiRoute("/order_status.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { orderStatus(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/order_ready_photo.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { orderPhoto(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/order_delete.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { orderDelete(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/order_item_delete.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { orderItemDelete(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/order_covers.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { orderCovers(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/order_customer_update.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { orderCustomerUpdate(server, *call.session, call.request, call.reply); });
    // Needed because this route alone reads a form; the other POST routes here read JSON.
    routes.acceptForms(apiRoute("/order_customer_update.php"));
    // Added before the media folder's pattern, which would otherwise take these addresses.
    for (const OrderPhotoKind kind : {OrderPhotoKind::ready, OrderPhotoKind::delivery})
        routes.add("GET", QLatin1String(photoPath(kind)) + QStringLiteral("{photo}"), RouteAccess::Open,
                   [&server, kind](const RouteCall &call) { servePhoto(server, kind, call); });
}

} // namespace p4v::sandbox
