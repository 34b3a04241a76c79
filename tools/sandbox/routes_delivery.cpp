// The dispatch map: its two back-office handlers (the live map and the driver assignment, in
// both its forms), and a stand-in of the map provider's three services at the provider's own
// paths — raster tiles drawn on the fly in a light and a dark style, forward geocoding from the
// address book of delivery.json, and straight driving directions — which scripts/run points the
// program at. The provider's routes want a non-empty "access_token", as the real ones do.
#include <cmath>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "sandbox/delivery_board.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// ---- Tiles ----------------------------------------------------------------------------------

struct TileStyle {
    QColor ground, block, park, road, casing, avenue, label;
};

// The style is picked by a case-sensitive search for "night" or "dark" in the name. A name with
// neither gets the light palette, so an unknown style still gives a tile, not an error.
TileStyle styleNamed(const QString &name)
{
    if (name.contains(QLatin1String("night")) || name.contains(QLatin1String("dark")))
        return {QColor(0x1B2230), QColor(0x222A3A), QColor(0x1D3328), QColor(0x343F55), QColor(0x141A25),
                QColor(0x4B5B7C), QColor(255, 255, 255, 70)};
    return {QColor(0xEDEAE3), QColor(0xE4E0D6), QColor(0xCDE6BE), QColor(0xFFFFFF), QColor(0xD3CEC2), QColor(0xFBE3A4),
            QColor(6, 7, 11, 60)};
}

// Segments of a seven-segment digit: a top, b top right, c bottom right, d bottom, e bottom left,
// f top left, g middle.
const char *segmentsOf(QChar c)
{
    // A character outside 0 to 9 has no segments: drawLabel then draws nothing for it but still
    // moves on by a full digit, leaving a gap.
    switch (c.unicode()) {
    case '0': return "abcdef";
    case '1': return "bc";
    case '2': return "abdeg";
    case '3': return "abcdg";
    case '4': return "bcfg";
    case '5': return "acdfg";
    case '6': return "acdefg";
    case '7': return "abc";
    case '8': return "abcdefg";
    case '9': return "abcdfg";
    default: return "";
    }
}

// "z/x/y" in segment digits: the sandbox draws no font (it runs without a display).
void drawLabel(QPainter &painter, const QString &text, QPointF at, double height)
{
    // A digit is half as wide as it is high, so its two halves are squares. With the height of 26
    // used by drawTile, w and h are both 13, a digit advances by 20.8 and a slash by 13.
    const double w = height * 0.5;
    const double h = height / 2;
    for (const QChar c : text) {
        if (c == QLatin1Char('/')) {
            // The slash leans from the bottom left to a point 0.6 of a digit's width along the
            // top, and it advances less than a digit because it is narrower.
            painter.drawLine(at + QPointF(0, height), at + QPointF(w * 0.6, 0));
            at.rx() += w;
            continue;
        }
        const QString segments = QString::fromLatin1(segmentsOf(c));
        const QPointF tl = at, tr = at + QPointF(w, 0), ml = at + QPointF(0, h), mr = at + QPointF(w, h),
                      bl = at + QPointF(0, height), br = at + QPointF(w, height);
        // The corners are computed again for each character, so the lambda has to be created
        // inside the loop, where its references bind to the current ones.
        const auto segment = [&](QChar s, QPointF p, QPointF q) {
            if (segments.contains(s))
                painter.drawLine(p, q);
        };
        segment(u'a', tl, tr);
        segment(u'b', tr, mr);
        segment(u'c', mr, br);
        segment(u'd', bl, br);
        segment(u'e', ml, bl);
        segment(u'f', tl, ml);
        segment(u'g', ml, mr);
        at.rx() += w * 1.6;
    }
}

// A 512 × 512 picture (a 256 tile at twice its size) of a street grid laid in world
// coordinates, so that neighbouring tiles meet.
QByteArray drawTile(const QString &styleName, int z, int x, int y)
{
    const TileStyle style = styleNamed(styleName);
    constexpr int side = 512;
    // World coordinates count 256 units to a tile. Positions and block sizes below are worked out
    // in those units and multiplied by this factor of 2, while pen widths and the corner radius
    // are given directly in image pixels.
    constexpr double scale = side / 256.0;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(style.ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tile's top left corner in world units: tile x = 3 starts at 768. Subtracting it from a
    // world position gives the position inside this tile.
    const double originX = x * 256.0;
    const double originY = y * 256.0;
    constexpr double spacing = 64.0;
    // The hash depends only on the cell's world indices and the zoom, never on the tile. A block
    // cut by a tile border thus gets the same colour in both tiles. The arithmetic is unsigned, so
    // negative cell indices and overflow simply wrap around.
    const auto cellHash = [z](qint64 cx, qint64 cy) {
        quint64 h = quint64(cx) * 0x9E3779B97F4A7C15ULL ^ (quint64(cy) + 0x632BE59BD9B4E019ULL) * 0xBF58476D1CE4E5B9ULL ^ quint64(z);
        h ^= h >> 29;
        return h;
    };
    // Blocks between the streets; some are parks.
    for (int i = -1; i <= 4; ++i) {
        // A tile spans 256 / 64 = 4 cells, but blocks are shifted by half a cell, so the one at
        // index -1 reaches in from the left or top: it covers -25 to 25 in tile units. What lies
        // outside the picture is clipped by the painter.
        for (int j = -1; j <= 4; ++j) {
            const qint64 cx = qint64(std::floor(originX / spacing)) + i;
            const qint64 cy = qint64(std::floor(originY / spacing)) + j;
            // A block starts 7 units after one street's centre line and ends 7 before the next.
            // With streets at 32 and 96 it covers 39 to 89, which is 78 to 178 in image pixels. A
            // change to the street offset of 32 must be made here and in the street loop alike.
            const QRectF block(((cx * spacing + 32) - originX + 7) * scale, ((cy * spacing + 32) - originY + 7) * scale,
                               (spacing - 14) * scale, (spacing - 14) * scale);
            painter.setPen(Qt::NoPen);
            // About one cell in seven becomes a park.
            painter.setBrush(cellHash(cx, cy) % 7 == 0 ? style.park : style.block);
            painter.drawRoundedRect(block, 6, 6);
        }
    }
    // Streets at 64k + 32 world pixels; every fourth is an avenue.
    for (int pass = 0; pass < 2; ++pass) {
        // All casings are drawn in the first pass and all surfaces in the second. Drawing each
        // street complete in one go would leave casing lines across the streets it crosses.
        for (int i = -1; i <= 4; ++i) {
            const qint64 k = qint64(std::floor(originX / spacing)) + i;
            const qint64 l = qint64(std::floor(originY / spacing)) + i;
            const double vx = (k * spacing + 32 - originX) * scale;
            const double hy = (l * spacing + 32 - originY) * scale;
            // The remainder of a negative number is negative or zero in C++, so 4 is added before
            // the second remainder: k = -1 gives 3. As a tile is exactly four streets wide, the
            // avenue falls at the same place in each tile, at (64 + 32) * 2 = 192 pixels, and so
            // runs on into the next tile.
            const bool avenueV = ((k % 4) + 4) % 4 == 1;
            const bool avenueH = ((l % 4) + 4) % 4 == 1;
            const auto stroke = [&](bool avenue, QLineF line) {
                // The casing is 3 pixels wider than the surface, which leaves 1.5 visible on each
                // side: 15 under 12 for an avenue, 10 under 7 for a road.
                const double width = (avenue ? 12.0 : 7.0) + (pass == 0 ? 3.0 : 0.0);
                painter.setPen(QPen(pass == 0 ? style.casing : avenue ? style.avenue : style.road, width, Qt::SolidLine, Qt::FlatCap));
                painter.drawLine(line);
            };
            // The lines run 10 pixels past both edges, so their flat ends lie outside the picture
            // and no gap shows where two tiles meet.
            stroke(avenueV, QLineF(vx, -10, vx, side + 10));
            stroke(avenueH, QLineF(-10, hy, side + 10, hy));
        }
    }
    painter.setPen(QPen(style.label, 3, Qt::SolidLine, Qt::RoundCap));
    drawLabel(painter, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y), QPointF(16, 16), 26);
    // The painter is ended before the image is encoded, so that the drawing is complete when save
    // reads it.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The three provider handlers send this before they read any other parameter, so a request with
// both a bad tile number and no token gets 401, not 404.
HttpResponse providerRefusal()
{
    HttpResponse response;
    response.status = 401;
    response.body = R"({"message":"Not Authorized - No Token"})";
    return response;
}

// Any value that is not blank passes; one made only of spaces counts as missing.
bool hasToken(const HttpRequest &request)
{
    return !request.queryValue(QStringLiteral("access_token")).trimmed().isEmpty();
}

void serveTile(const RouteCall &call)
{
    if (!hasToken(call.request))
        return call.reply->send(providerRefusal());
    bool okZ = false, okX = false, okY = false;
    // toInt gives 0 on failure, which is also a valid tile number, so the flags are needed to tell
    // the two apart.
    const int z = call.param(QStringLiteral("z")).toInt(&okZ);
    const int x = call.param(QStringLiteral("x")).toInt(&okX);
    QString last = call.param(QStringLiteral("tile"));
    // "5@2x" and "5" name the same tile and give the same 512 pixel picture.
    if (last.endsWith(QLatin1String("@2x")))
        last.chop(3);
    const int y = last.toInt(&okY);
    // The number of tiles along one side of the map at this zoom, or 0 for an unusable zoom. Zoom
    // 3 gives 8, so x and y may run from 0 to 7. The range is tested before the shift, as shifting
    // by a negative or too large amount is undefined.
    const int count = okZ && z >= 0 && z <= 22 ? 1 << z : 0;
    if (!okX || !okY || count == 0 || x < 0 || y < 0 || x >= count || y >= count) {
        HttpResponse missing;
        missing.status = 404;
        missing.body = R"({"message":"Tile not found"})";
        return call.reply->send(missing);
    }
    HttpResponse response;
    response.contentType = "image/png";
    response.body = drawTile(call.param(QStringLiteral("style")), z, x, y);
    // The client may keep a tile for a day. The picture depends only on the style, zoom and
    // position, so a kept tile matches a newly drawn one until the drawing code itself changes.
    response.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=86400")});
    call.reply->send(response);
}

// An address the board doesn't know is not an error: the reply is a normal collection with an
// empty feature list. A known one gives exactly one feature.
void serveGeocoding(const DeliveryBoard &board, const RouteCall &call)
{
    if (!hasToken(call.request))
        return call.reply->send(providerRefusal());
    QString query = call.param(QStringLiteral("query"));
    // The suffix belongs to the provider's path format and must come off before the lookup, or it
    // would be searched for as part of the address.
    if (query.endsWith(QLatin1String(".json")))
        query.chop(5);
    json::array features;
    if (const std::optional<MapPoint> point = board.addressPoint(query)) {
        json::object feature;
        feature["id"] = "address.sandbox";
        feature["type"] = "Feature";
        feature["place_type"] = json::array{"address"};
        feature["place_name"] = jsonString(query.trimmed());
        // GeoJSON puts longitude first, the reverse of the usual spoken order. The same order is
        // used in the geometry below and in the directions.
        feature["center"] = json::array{point->lng, point->lat};
        json::object geometry;
        geometry["type"] = "Point";
        geometry["coordinates"] = json::array{point->lng, point->lat};
        feature["geometry"] = std::move(geometry);
        features.push_back(std::move(feature));
    }
    json::object reply;
    reply["type"] = "FeatureCollection";
    reply["query"] = json::array{jsonString(query)};
    reply["features"] = std::move(features);
    call.reply->send(HttpResponse::json(toBytes(reply)));
}

// The points arrive as "lng,lat;lng,lat", for example "2.35,48.85;2.36,48.86". The route's line
// consists of those same points in the order given, so two points make one straight stretch.
void serveDirections(const RouteCall &call)
{
    if (!hasToken(call.request))
        return call.reply->send(providerRefusal());
    json::array coordinates;
    for (const QString &pair : call.param(QStringLiteral("points")).split(QLatin1Char(';'))) {
        const QStringList parts = pair.split(QLatin1Char(','));
        bool okLng = false, okLat = false;
        // When a pair doesn't have exactly two parts, both flags stay false and the pair is
        // refused below, so the 0 used here never reaches the route. A trailing semicolon yields
        // an empty last pair and is refused in this way too.
        const double lng = parts.size() == 2 ? parts[0].toDouble(&okLng) : 0;
        const double lat = parts.size() == 2 ? parts[1].toDouble(&okLat) : 0;
        if (!okLng || !okLat || std::abs(lat) > 90 || std::abs(lng) > 180) {
            HttpResponse refused;
            refused.status = 422;
            refused.body = R"({"code":"InvalidInput","message":"Coordinates are invalid."})";
            return call.reply->send(refused);
        }
        coordinates.push_back(json::array{lng, lat});
    }
    // Splitting gives at least one part and a bad part has already been refused, so this catches a
    // single valid point.
    if (coordinates.size() < 2) {
        HttpResponse refused;
        refused.status = 422;
        refused.body = R"({"code":"InvalidInput","message":"At least two coordinates are needed."})";
        return call.reply->send(refused);
    }
    json::object geometry;
    geometry["type"] = "LineString";
    geometry["coordinates"] = coordinates;
    json::object route;
    route["geometry"] = std::move(geometry);
    route["weight_name"] = "auto";
    json::object reply;
    reply["code"] = "Ok";
    reply["routes"] = json::array{std::move(route)};
    call.reply->send(HttpResponse::json(toBytes(reply)));
}

// ---- Back office ----------------------------------------------------------------------------

// The fields of a form or JSON body, as texts.
QHash<QString, QString> bodyFields(const HttpRequest &request)
{
    QHash<QString, QString> fields;
    // Only the start of the header is compared, because a charset may follow the type. Any other
    // type is tried as JSON.
    if (request.header("content-type").startsWith("application/x-www-form-urlencoded")) {
        for (const auto &[key, value] : decodeFormText(request.body))
            fields.insert(key, value.trimmed());
        return fields;
    }
    // A body that isn't a JSON object leaves the fields empty instead of failing here; the caller
    // then refuses the request because the fields it needs are missing.
    if (const std::optional<json::value> parsed = parseJson(request.body); parsed && parsed->is_object())
        for (const auto &entry : parsed->as_object())
            fields.insert(qText(json::string(entry.key())), textOf(&entry.value()));
    return fields;
}

// Two forms share this handler. With "order_ids" the list is handed to the board as a driver's new
// sequence; without it, one "order_id" is assigned. Each check returns before the board is
// changed, so a refused request has no effect.
void assignDriver(SandboxServer &server, DeliveryBoard &board, const RouteCall &call)
{
    const int entreprise = call.session->entreprise;
    const QHash<QString, QString> fields = bodyFields(call.request);
    bool okDriver = false;
    const int driverId = fields.value(QStringLiteral("driver_user_id")).toInt(&okDriver);
    // A missing field reads as empty text, fails to parse and is refused. 0 is let through without
    // a driver lookup, but only the single order form accepts it; the list form refuses it below.
    if (!okDriver || driverId < 0)
        return call.reply->send(invalid(QStringLiteral("Livreur invalide.")));
    if (driverId > 0 && !board.driver(entreprise, driverId))
        return call.reply->send(invalid(QStringLiteral("Livreur introuvable.")));
    // The order is looked up within the session's own establishment. The board's assign and
    // reorder are given only order and driver ids, so this check is what keeps a session from
    // changing another establishment's orders.
    const auto mapOrder = [&](int id) {
        const StoredOrder *order = server.restaurant().order(entreprise, id);
        return order && DeliveryBoard::isMapOrder(*order);
    };
    json::object reply;
    // The presence of the field selects the list form, even when its text is empty.
    if (fields.contains(QStringLiteral("order_ids"))) {
        if (driverId < 1)
            return call.reply->send(invalid(QStringLiteral("Livreur invalide.")));
        QList<int> ids;
        // Empty parts are skipped, so "12,,15," is read as 12 and 15.
        for (const QString &part : fields.value(QStringLiteral("order_ids")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = part.trimmed().toInt(&ok);
            // One bad id refuses the whole list, as the board is called only after the loop.
            if (!ok || id < 1 || !mapOrder(id))
                return call.reply->send(invalid(QStringLiteral("Commande introuvable.")));
            // A repeated id keeps its first place: "7,3,7" becomes 7, 3. The reply returns this
            // cleaned list, not the text received.
            if (!ids.contains(id))
                ids.append(id);
        }
        if (ids.isEmpty())
            return call.reply->send(invalid(QStringLiteral("Aucune commande à réorganiser.")));
        board.reorder(driverId, ids);
        json::array sent;
        for (const int id : std::as_const(ids))
            sent.push_back(id);
        reply["order_ids"] = std::move(sent);
    } else {
        bool okOrder = false;
        const int orderId = fields.value(QStringLiteral("order_id")).toInt(&okOrder);
        if (!okOrder || orderId < 1 || !mapOrder(orderId))
            return call.reply->send(invalid(QStringLiteral("Commande introuvable.")));
        board.assign(orderId, driverId);
        reply["order_id"] = orderId;
    }
    reply["success"] = true;
    reply["driver_user_id"] = driverId;
    call.reply->send(ok(std::move(reply)));
    // Only a successful change gets this far, so refused requests cause no reload in the clients.
    // The board has already been changed by then, so whoever reloads on the event finds the new
    // state.
    server.events().publishOrdersChanged(entreprise, 0, QStringLiteral("delivery"));
}

// "/driver_location.php": a device reports where it is for one delivery it carries. The position
// shows on the dispatch map, which reloads by itself; no order event is sent, as the device pushes
// every few seconds and every shell reloads its lists on an order event.
void driverLocation(SandboxServer &server, DeliveryBoard &board, const RouteCall &call)
{
    // The reply is handed to jsonBody along with the request, so this handler sends nothing of its
    // own when there is no body.
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    // An "order_id" that is missing or not a whole number becomes 0 and goes through the same
    // lookup, limited to the session's establishment.
    const StoredOrder *order = server.restaurant().order(call.session->entreprise, int(intOf(member(*body, "order_id")).value_or(0)));
    if (!order)
        return call.reply->send(notFound(QStringLiteral("Commande introuvable.")));
    const std::optional<double> lat = doubleOf(member(*body, "latitude"));
    const std::optional<double> lng = doubleOf(member(*body, "longitude"));
    // The finite test is needed beside the range test: every comparison with NaN is false, so NaN
    // would pass the range checks.
    if (!lat || !lng || !std::isfinite(*lat) || !std::isfinite(*lng) || std::abs(*lat) > 90 || std::abs(*lng) > 180)
        return call.reply->send(invalid(QStringLiteral("Position invalide.")));
    DeliveryPosition position;
    // The establishment and the driver come from the session, never from the body, so a device can
    // report only under its own login.
    position.entreprise = call.session->entreprise;
    position.driverUserId = call.session->userId;
    position.orderId = order->id;
    position.lat = *lat;
    position.lng = *lng;
    // The time is the server's, not the device's, so positions from devices with differing clocks
    // can be compared.
    position.recordedAt = server.now();
    position.accuracy = doubleOf(member(*body, "accuracy")).value_or(0);
    // -1 marks a speed or heading that wasn't reported, since 0 is a real value for both: standing
    // still, and facing north. Anything that reads these values must test for it first.
    position.speed = doubleOf(member(*body, "speed")).value_or(-1);
    position.heading = doubleOf(member(*body, "heading")).value_or(-1);
    position.source = textOf(member(*body, "source"));
    board.recordPosition(position);
    json::object reply;
    reply["order_id"] = order->id;
    reply["recorded_at"] = jsonString(sqlDateTime(position.recordedAt));
    call.reply->send(ok(std::move(reply)));
}

// The positions of an establishment, oldest first, as the devices reported them.
json::object reportedPositions(const DeliveryBoard &board, int entreprise)
{
    json::array list;
    // The values go out as stored, so a speed or heading of -1 appears here too.
    for (const DeliveryPosition &position : board.positions(entreprise)) {
        json::object entry;
        entry["order_id"] = position.orderId;
        entry["driver_user_id"] = position.driverUserId;
        entry["latitude"] = position.lat;
        entry["longitude"] = position.lng;
        entry["accuracy"] = position.accuracy;
        entry["speed"] = position.speed;
        entry["heading"] = position.heading;
        entry["source"] = jsonString(position.source);
        entry["recorded_at"] = jsonString(sqlDateTime(position.recordedAt));
        list.push_back(std::move(entry));
    }
    json::object out;
    out["positions"] = std::move(list);
    return out;
}

// Each establishment gets an entry, even with nothing assigned. Orders without an assignment are
// left out, and positions are given only as a count.
json::object boardState(SandboxServer &server, const DeliveryBoard &board)
{
    json::array establishments;
    for (const Establishment &est : server.restaurant().establishments()) {
        json::array assignments;
        for (const StoredOrder *order : server.restaurant().ordersOf(est.id)) {
            if (const std::optional<DeliveryAssignment> assigned = board.assignment(order->id)) {
                json::object entry;
                entry["order_id"] = order->id;
                entry["driver_user_id"] = assigned->driverUserId;
                entry["sort_index"] = assigned->sortIndex;
                assignments.push_back(std::move(entry));
            }
        }
        json::object entry;
        entry["entreprise"] = est.id;
        entry["assignments"] = std::move(assignments);
        entry["positions"] = int(board.positions(est.id).size());
        establishments.push_back(std::move(entry));
    }
    json::object state;
    state["establishments"] = std::move(establishments);
    return state;
}

} // namespace

void registerDeliveryRoutes(RouteTable &routes, SandboxServer &server)
{
    // The fixture hook and the handlers below capture this raw pointer, so the board must live as
    // long as they can be called.
    auto *board = new DeliveryBoard(&server);
    // Loading has two steps: the files are read now, against the restaurant data about to take
    // over, and the returned function puts the result in place. The board in use doesn't change in
    // between.
    server.addFixtures([board, &server](const QString &dir, const Restaurant &next) {
        // std::function needs a callable that can be copied, hence the shared pointer. The
        // installer moves the fixtures out, so it is meant to run once.
        auto fixtures = std::make_shared<DeliveryBoard::Fixtures>(DeliveryBoard::read(dir, next, server.now()));
        return std::function<void()>([board, fixtures] { board->install(std::move(*fixtures)); });
    });

    server.adminAjax().add("GET", QStringLiteral("ajax_livraison_carte_live.php"), RouteAccess::Session,
                           [&server, board](const RouteCall &call) {
                               call.reply->send(ok(board->liveMap(server.restaurant(), call.session->entreprise, server.now())));
                           });
    server.adminAjax().add("POST", QStringLiteral("ajax_livraison_assign_driver.php"), RouteAccess::Session,
                           [&server, board](const RouteCall &call) { assignDriver(server, *board, call); });

    // The provider routes are open because they do their own token check; they need no back-office
    // session.
    routes.add("GET", QStringLiteral("/styles/v1/mapbox/{style}/tiles/256/{z}/{x}/{tile}"), RouteAccess::Open, serveTile);
    routes.add("GET", QStringLiteral("/geocoding/v5/mapbox.places/{query*}"), RouteAccess::Open,
               [board](const RouteCall &call) { serveGeocoding(*board, call); });
    routes.add("GET", QStringLiteral("/directions/v5/mapbox/driving/{points}"), RouteAccess::Open, serveDirections);

    routes.add("POST", apiRoute("/driver_location.php"), RouteAccess::Session,
               [&server, board](const RouteCall &call) { driverLocation(server, *board, call); });
    // Without a valid "entreprise" in the query, the number is 0 and the positions of
    // establishment 0 are asked for.
    routes.add("GET", QStringLiteral("/__sandbox/driver_locations"), RouteAccess::Open, [board](const RouteCall &call) {
        call.reply->send(ok(reportedPositions(*board, int(call.request.queryValue(QStringLiteral("entreprise")).toInt()))));
    });

    routes.add("GET", QStringLiteral("/__sandbox/delivery"), RouteAccess::Open,
               [&server, board](const RouteCall &call) { call.reply->send(ok(boardState(server, *board))); });
}

} // namespace p4v::sandbox
