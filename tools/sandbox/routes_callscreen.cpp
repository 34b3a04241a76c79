// The call screens: the back office's call board and its tap action ("/admin/ajax.php"), the
// public call screen's settings and opening ("/call_screen.php"), the public screen's own
// resources under "/ecran-appel" (its board, logo, warm-ups and voice clips, no session: the
// screen key is the access) and its form of the orders WebSocket, which sends the screen's board
// with a new cursor at every change of the establishment's orders.
#include <cmath>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <QWebSocket>

#include "sandbox/callscreen_state.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Shared by the route registration and by the addresses built in resource() and openScreen(), so a
// change here moves both ends together.
const QString kBoardPath = QStringLiteral("/ecran-appel");
// logoAddress() appends "<entreprise>.png" to this prefix and the route appends "{file}", which
// settingsLogo() parses back into the number.
const QString kLogoPrefix = QStringLiteral("/call-screen/logo/");

// The categories the screen can announce, in the server's order.
const QList<QPair<QString, QString>> &categories()
{
    // The keys must match what categoryOf() returns and what saveDisplay() accepts. The order
    // matters too: displayedOf() returns it as it stands when nothing has been chosen.
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("sur_place"), QStringLiteral("Sur place")},
        {QStringLiteral("a_emporter"), QStringLiteral("A emporter")},
        {QStringLiteral("livraison"), QStringLiteral("Livraison")},
    };
    return list;
}

// Only "sp" and "ae" are told apart; any other mode counts as "livraison", so an order always
// falls in one of the keys of categories().
QString categoryOf(const StoredOrder &order)
{
    const QString mode = textOf(member(order.json, "mode"));
    if (mode == QLatin1String("sp"))
        return QStringLiteral("sur_place");
    if (mode == QLatin1String("ae"))
        return QStringLiteral("a_emporter");
    return QStringLiteral("livraison");
}

// The source line customers read under the number.
QString platformText(const StoredOrder &order)
{
    const QString type = textOf(member(order.json, "type"));
    if (type == QLatin1String("uber"))
        return QStringLiteral("Uber Eats");
    if (type == QLatin1String("deliveroo"))
        return QStringLiteral("Deliveroo");
    if (type == QLatin1String("web"))
        return QStringLiteral("Commande web");
    if (type == QLatin1String("quivane"))
        return QStringLiteral("Borne de commandes");
    // Any other type is described by how the order is served: mode "ae" reads "A emporter". The
    // last return is reached only if categoryOf() gives a key that categories() lacks.
    for (const auto &[key, label] : categories()) {
        if (key == categoryOf(order))
            return label;
    }
    return QStringLiteral("Commande");
}

// The server's label of the source, as the call board sends it.
QString platformLabel(const StoredOrder &order)
{
    const QString type = textOf(member(order.json, "type"));
    if (type == QLatin1String("uber"))
        return QStringLiteral("ubereats");
    // These two labels are the same word as the type. Uber is the one that needs translating, and
    // any other type gets an empty label.
    if (type == QLatin1String("deliveroo") || type == QLatin1String("web"))
        return type;
    return {};
}

// Takes the display reference, then the plain one, then the order's id, so the screen always has
// something to show. "# 42" gives "42", while a lone "#" is stripped to nothing and falls back to
// the id.
QString shownNumber(const StoredOrder &order)
{
    QString number = textOf(member(order.json, "reference_display"));
    if (number.isEmpty())
        number = textOf(member(order.json, "reference"));
    // Anchored at the start, so a hash inside a reference, as in "A#12", is kept.
    static const QRegularExpression hash(QStringLiteral("^\\s*#\\s*"));
    number.remove(hash);
    return number.isEmpty() ? QString::number(order.id) : number;
}

// Orders still in the kitchen, and orders ready to be collected; cancelled ones never show.
bool inPreparation(const StoredOrder &order)
{
    return preparationOf(order) == 1 && !isCancelledStatus(statusOf(order));
}
// Both values are needed: they are the pair callAction() asks for when an order becomes ready.
// Handing over asks for status 10, which fails this test and takes the order off the board.
bool waitingCollection(const StoredOrder &order)
{
    return preparationOf(order) == 2 && statusOf(order) == 4;
}

// Orders of the window, oldest first (the order they were called in).
QList<const StoredOrder *> boardOrders(SandboxServer &server, int entreprise, const QDateTime &start, const QDateTime &end)
{
    // Prepending reverses the list ordersOf() returns, so oldest first holds only as long as that
    // list comes newest first. The pointers are borrowed from the restaurant, not owned by the
    // list.
    QList<const StoredOrder *> orders;
    for (const StoredOrder *order : server.restaurant().ordersOf(entreprise)) {
        if (inPeriod(*order, start, end))
            orders.prepend(order);
    }
    return orders;
}

// ---- Back office's call board

json::object boardOrderJson(const StoredOrder &order)
{
    json::object item;
    item["id"] = order.id;
    // Copied as raw JSON, so a numeric reference stays a number; the other texts go through
    // textOf(). A missing reference is sent as an empty string.
    item["reference"] = order.json.contains("reference") ? order.json.at("reference") : json::value("");
    item["display_reference"] = jsonString(textOf(member(order.json, "reference_display")));
    item["type"] = jsonString(textOf(member(order.json, "type")));
    item["mode"] = jsonString(textOf(member(order.json, "mode")));
    // The client sends this value back with a tap, and callAction() compares it with the order's
    // current one.
    item["status_preparation"] = preparationOf(order);
    item["logo_url"] = jsonString(textOf(member(order.json, "logo_url")));
    item["platform_label"] = jsonString(platformLabel(order));
    return item;
}

// The screen id only has to be non-blank, whereas the establishment must be the session's own. A
// missing or non-numeric "entreprise" reads as 0 and so does not match a real establishment.
bool screenIdOk(const RouteCall &call)
{
    return !call.request.queryValue(QStringLiteral("ecran_id")).trimmed().isEmpty()
        && call.request.queryValue(QStringLiteral("entreprise")).toInt() == call.session->entreprise;
}

// Both lists are filled in one pass over the window, so each keeps the order of boardOrders(). An
// order that is neither in preparation nor waiting is left out.
void callBoard(SandboxServer &server, const RouteCall &call)
{
    if (!screenIdOk(call))
        return call.reply->send(invalid(QStringLiteral("Paramètres d'appel invalides.")));
    const auto period = requestedPeriod(call.request, "start_sql", "end_sql");
    if (!period)
        return call.reply->send(invalid(QStringLiteral("Période invalide.")));
    json::array prepa;
    json::array ready;
    // An order can land in one list at most, since the two tests ask for different preparation
    // values (1 and 2).
    for (const StoredOrder *order : boardOrders(server, call.session->entreprise, period->first, period->second)) {
        if (inPreparation(*order))
            prepa.push_back(boardOrderJson(*order));
        else if (waitingCollection(*order))
            ready.push_back(boardOrderJson(*order));
    }
    json::object body;
    body["prepa"] = std::move(prepa);
    body["ready"] = std::move(ready);
    call.reply->send(ok(std::move(body)));
}

// A tap: an order in preparation becomes ready; a ready order is handed over (served).
void callAction(SandboxServer &server, const RouteCall &call)
{
    if (!screenIdOk(call))
        return call.reply->send(invalid(QStringLiteral("Paramètres d'appel invalides.")));
    const int orderId = formValue(call.request, "order_id").toInt();
    const int state = formValue(call.request, "status_preparation").toInt();
    StoredOrder *order = server.restaurant().order(call.session->entreprise, orderId);
    if (!order)
        return call.reply->send(notFound(QStringLiteral("Commande introuvable.")));
    // The tap carries the state its sender saw. If two people tap the same order in state 1, the
    // first tap moves it to 2 and the second, still saying 1, gets the 409 instead of handing the
    // order over. A missing value reads as 0 and is refused as well.
    if (state != preparationOf(*order) || (state != 1 && state != 2))
        return call.reply->send(envelope(409, "state_changed", QStringLiteral("La commande a changé entre-temps.")));
    const bool readyNow = state == 1;
    QString error;
    // From state 1 the order goes to status 4 with preparation 2, the pair waitingCollection()
    // looks for. From state 2 it goes to status 10, with -1 passed for the preparation.
    if (!server.changeOrderState(orderId, readyNow ? 4 : 10, readyNow ? 2 : -1, &error))
        return call.reply->send(invalid(error));
    json::object body;
    body["message"] = jsonString(readyNow ? QStringLiteral("Commande prête.") : QStringLiteral("Commande remise."));
    call.reply->send(ok(std::move(body)));
}

// ---- Settings and opening

bool allowed(SandboxServer &server, const Session &session, const char *permission)
{
    // An unknown user, or a permission that gives no boolean, counts as refused.
    const User *user = server.restaurant().user(session.userId);
    return user && boolOf(member(server.restaurant().permissionsOf(*user), permission)).value_or(false);
}

// Establishment 12 at revision 3 gives "/call-screen/logo/12.png?v=3". The revision changes the
// address with each new logo, so a cached picture is not reused. The name ends in .png even for a
// JPEG; settingsLogo() sets the real content type.
QString logoAddress(int entreprise, const CallScreenLook &look)
{
    if (look.logo.isEmpty())
        return {};
    return kLogoPrefix + QString::number(entreprise) + QStringLiteral(".png?v=") + QString::number(look.logoRevision);
}

// displayedSet tells "never chosen" from "chose nothing": without it every category is shown, with
// it an empty list stays empty.
QStringList displayedOf(const CallScreenLook &look)
{
    if (look.displayedSet)
        return look.displayed;
    QStringList all;
    for (const auto &entry : categories())
        all << entry.first;
    return all;
}

// Both saves answer with this same full state, so the client can refresh from the reply without a
// second request. Unset colours are sent empty here, while publicBoard() leaves them out.
json::object settingsReply(int entreprise, const CallScreenLook &look)
{
    json::object body;
    body["background_color"] = jsonString(look.background);
    body["secondary_color"] = jsonString(look.secondary);
    body["primary_color"] = jsonString(look.primary);
    body["logo"] = jsonString(logoAddress(entreprise, look));
    json::object names;
    for (const auto &[key, label] : categories())
        names[key.toStdString()] = jsonString(label);
    body["categories"] = std::move(names);
    json::array shown;
    for (const QString &key : displayedOf(look))
        shown.push_back(jsonString(key));
    body["display_categories"] = std::move(shown);
    return body;
}

// Empty is accepted and means no colour of its own. Otherwise all six digits are required:
// "#1A2b3C" passes, "#abc" does not.
bool colourText(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    return text.isEmpty() || hex.match(text).hasMatch();
}

// Everything is checked before the look is touched, so a refused colour or logo leaves the stored
// appearance as it was. The caller has already checked the permission.
void saveAppearance(CallScreenLook &look, const json::object &body, const RouteCall &call, int entreprise)
{
    const QString background = textOf(member(body, "background_color"));
    const QString secondary = textOf(member(body, "secondary_color"));
    const QString primary = textOf(member(body, "primary_color"));
    if (!colourText(background) || !colourText(secondary) || !colourText(primary))
        return call.reply->send(invalid(QStringLiteral("Couleur invalide : utilisez #RRGGBB.")));
    // Stays empty when the body has no logo, which the code further down reads as "no new
    // picture".
    QByteArray logo;
    if (const json::value *encoded = member(body, "logo_base64")) {
        // The abort option makes one bad character fail the whole decoding; by default Qt would
        // skip it and return altered bytes.
        const auto decoded = QByteArray::fromBase64Encoding(textOf(encoded).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The type is judged by the leading signature of the decoded bytes. An empty "logo_base64"
        // decodes to nothing, matches neither signature and is refused; removing a logo goes
        // through "remove_logo".
        const bool image = decoded.decoded.startsWith("\x89PNG\r\n\x1a\n") || decoded.decoded.startsWith("\xFF\xD8\xFF");
        if (!decoded || !image || decoded.decoded.size() > 2 * 1024 * 1024)
            return call.reply->send(invalid(QStringLiteral("Logo invalide : PNG ou JPEG de 2 Mo maximum.")));
        logo = decoded.decoded;
    }
    // From here on nothing can fail. All three colours are replaced at each save, so one sent
    // empty clears the stored one.
    look.background = background;
    look.secondary = secondary;
    look.primary = primary;
    // A new picture wins over "remove_logo" when both are sent. With neither, logo and revision
    // stay as they are, and so does the address.
    if (!logo.isEmpty()) {
        look.logo = logo;
        ++look.logoRevision;
    } else if (boolOf(member(body, "remove_logo")).value_or(false)) {
        // The revision also moves on removal, so a logo uploaded later never gets the removed
        // one's address.
        look.logo.clear();
        ++look.logoRevision;
    }
    json::object reply = settingsReply(entreprise, look);
    reply["message"] = jsonString(QString::fromUtf16(u"Écran d’appel enregistré."));
    call.reply->send(ok(std::move(reply)));
}

// Replaces the whole choice or nothing: the keys are gathered aside and stored only once each of
// them is known.
void saveDisplay(CallScreenLook &look, const json::object &body, const RouteCall &call, int entreprise)
{
    const json::value *list = member(body, "display_categories");
    if (!list || !list->is_array())
        return call.reply->send(invalid(QStringLiteral("Catégories invalides.")));
    QStringList keys;
    for (const json::value &value : list->get_array()) {
        // A value that is not a string becomes an empty key, which matches no category and is
        // refused below.
        const QString key = value.is_string() ? qText(value.get_string()) : QString();
        const bool known = std::any_of(categories().begin(), categories().end(),
                                       [&](const auto &entry) { return entry.first == key; });
        if (!known)
            return call.reply->send(invalid(QStringLiteral("Catégorie inconnue : %1.").arg(key)));
        // Duplicates are dropped and the client's order is kept: livraison, sur_place, livraison
        // is stored as livraison, sur_place.
        if (!keys.contains(key))
            keys << key;
    }
    look.displayed = keys;
    // Without this flag displayedOf() would ignore the saved list and show every category.
    look.displayedSet = true;
    json::object reply = settingsReply(entreprise, look);
    reply["message"] = jsonString(QStringLiteral("Commandes à afficher enregistrées."));
    call.reply->send(ok(std::move(reply)));
}

// Each opening draws a fresh key, and that key is all the screen needs afterwards: both addresses
// in the reply carry it.
void openScreen(SandboxServer &server, SandboxCallScreens &screens, const RouteCall &call)
{
    const int entreprise = call.session->entreprise;
    const QString key = screens.open(entreprise);
    const Establishment *est = server.restaurant().establishment(entreprise);
    json::object body;
    body["restaurant"] = jsonString(est ? est->name : QString());
    body["board_url"] = jsonString(kBoardPath + QStringLiteral("?ecran=") + key + QStringLiteral("&format=json"));
    // The screen borrows the orders socket's two period parameters: start_sql carries the key and
    // end_sql the fixed word by which acceptScreenSocket() recognises it.
    body["websocket_url"] = jsonString(QStringLiteral("/ws/orders?start_sql=") + key + QStringLiteral("&end_sql=call-screen"));
    call.reply->send(ok(std::move(body)));
}

// ---- The public screen's board and resources

QString resource(const QString &key, const char *format, int orderId = 0)
{
    // For key "k", format "audio" and order 7 this gives
    // "/ecran-appel?ecran=k&format=audio&order=7". The caller of an audio address still has to add
    // "voice=1", which publicResource() requires.
    QString address = kBoardPath + QStringLiteral("?ecran=") + key + QStringLiteral("&format=") + QLatin1String(format);
    if (orderId > 0)
        address += QStringLiteral("&order=") + QString::number(orderId);
    return address;
}

json::object publicOrderJson(const StoredOrder &order, const QString &key)
{
    json::object item;
    // The prefix makes the key a text: order 42 becomes "o42". It differs from "reference", which
    // is for reading and need not be unique.
    item["key"] = jsonString(QStringLiteral("o") + QString::number(order.id));
    item["reference"] = jsonString(shownNumber(order));
    item["platform"] = jsonString(platformText(order));
    item["category"] = jsonString(categoryOf(order));
    item["warmup"] = jsonString(resource(key, "warmup", order.id));
    item["audio"] = jsonString(resource(key, "audio", order.id));
    return item;
}

// Builds the same board for the JSON address and for the socket frames. Orders of every category
// are sent along with the chosen categories; the filtering is left to the screen.
json::object publicBoard(SandboxServer &server, SandboxCallScreens &screens, const QString &key, int entreprise)
{
    const Establishment *est = server.restaurant().establishment(entreprise);
    // The window is the business day around the server's clock, not a period given by the screen.
    // An unknown establishment falls back to a day that turns at 04:00.
    const auto [start, end] = businessDay(server.now(), est ? est->serviceTime : QStringLiteral("04:00:00"));
    json::array prepa;
    json::array ready;
    for (const StoredOrder *order : boardOrders(server, entreprise, start, end)) {
        if (inPreparation(*order))
            prepa.push_back(publicOrderJson(*order, key));
        else if (waitingCollection(*order))
            ready.push_back(publicOrderJson(*order, key));
    }
    const CallScreenLook &look = screens.look(entreprise);
    json::object board;
    board["ok"] = true;
    board["prepa"] = std::move(prepa);
    board["ready"] = std::move(ready);
    json::array shown;
    for (const QString &category : displayedOf(look))
        shown.push_back(jsonString(category));
    board["display_categories"] = std::move(shown);
    json::object theme;
    // Only the colours that are set are sent, so a missing entry tells the screen there is no
    // choice to apply.
    if (!look.background.isEmpty())
        theme["background"] = jsonString(look.background);
    if (!look.secondary.isEmpty())
        theme["secondary"] = jsonString(look.secondary);
    if (!look.primary.isEmpty())
        theme["primary"] = jsonString(look.primary);
    board["theme"] = std::move(theme);
    if (!look.logo.isEmpty())
        board["logo"] = jsonString(resource(key, "logo"));
    return board;
}

// A short spoken stand-in: a two-tone WAV of the canonical 44-byte layout (16 kHz, mono, 16 bits).
QByteArray voiceClip(int orderId)
{
    constexpr int rate = 16000;
    // 9,600 samples, that is 0.6 seconds; at two bytes each the data takes 19,200 bytes.
    constexpr int samples = rate * 6 / 10;
    QByteArray data;
    data.reserve(samples * 2);
    // The last digit of the id picks the pitch, from 440 to 620 Hz. Order 47 starts at 580 Hz and
    // goes on at 725 Hz in the second half.
    const double tone = 440.0 + 20.0 * (orderId % 10);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double frequency = i < samples / 2 ? tone : tone * 1.25;
        // Ramps the volume over 400 samples (25 ms) at both ends, since an abrupt start or stop is
        // heard as a click. Sample 200 plays at half volume.
        const double fade = std::min(1.0, std::min(i, samples - i) / 400.0);
        // The peak of 9000 stays well within the 16-bit range, so the conversion cannot overflow.
        const auto value = qint16(std::lround(9000 * fade * std::sin(2 * M_PI * frequency * t)));
        // WAV samples are little-endian, so the low byte goes first, whatever the host's own byte
        // order.
        data.append(char(value & 0xFF));
        data.append(char((value >> 8) & 0xFF));
    }
    const auto u32 = [](quint32 v) {
        const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
        return QByteArray(bytes, 4);
    };
    const auto u16 = [](quint16 v) {
        const char bytes[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
        return QByteArray(bytes, 2);
    };
    // The RIFF size counts what follows its own field: 36 header bytes plus the data, here 19,236.
    // The fields after the rate are derived from it: 32,000 bytes per second and 2 bytes per
    // sample frame.
    QByteArray wav = QByteArray("RIFF") + u32(quint32(36 + data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(rate)
        + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(quint32(data.size()));
    return wav + data;
}

// The key is resolved first and decides the establishment for all that follows. Each format
// answers to one method only (warmup to POST, the others to GET); any other pairing falls through
// to the final "not found".
void publicResource(SandboxServer &server, SandboxCallScreens &screens, const RouteCall &call)
{
    const QString key = call.request.queryValue(QStringLiteral("ecran"));
    const QString format = call.request.queryValue(QStringLiteral("format"));
    const int entreprise = screens.establishmentOf(key);
    if (!entreprise)
        return call.reply->send(notFound(QStringLiteral("Écran inconnu.")));
    const bool post = call.request.method == "POST";
    if (format == QLatin1String("json") && !post)
        return call.reply->send(HttpResponse::json(toBytes(publicBoard(server, screens, key, entreprise))));
    if (format == QLatin1String("logo") && !post) {
        const CallScreenLook &look = screens.look(entreprise);
        if (look.logo.isEmpty())
            return call.reply->send(notFound(QStringLiteral("Aucun logo.")));
        // saveAppearance() accepts PNG and JPEG only, so a logo without the PNG signature is a
        // JPEG.
        HttpResponse picture{200, look.logo, look.logo.startsWith("\x89PNG") ? "image/png" : "image/jpeg", {}};
        return call.reply->send(picture);
    }
    const int orderId = call.request.queryValue(QStringLiteral("order")).toInt();
    // Looked up within the key's establishment, so an id from another one is not found. The result
    // may be null here; the two formats that need an order check it themselves.
    const StoredOrder *order = server.restaurant().order(entreprise, orderId);
    if (format == QLatin1String("warmup") && post) {
        if (!order)
            return call.reply->send(notFound(QStringLiteral("Commande introuvable.")));
        // Noted as "key:order", so warm-ups of the same order by two screens stay distinct; the
        // voices below note the order alone.
        screens.warmups << key + QLatin1Char(':') + QString::number(orderId);
        return call.reply->send(HttpResponse{204, {}, "text/plain; charset=utf-8", {}});
    }
    if (format == QLatin1String("audio") && !post && call.request.queryValue(QStringLiteral("voice")) == QLatin1String("1")) {
        if (!order)
            return call.reply->send(notFound(QStringLiteral("Commande introuvable.")));
        screens.voices << orderId;
        return call.reply->send(HttpResponse{200, voiceClip(orderId), "audio/wav", {}});
    }
    call.reply->send(notFound(QStringLiteral("Ressource inconnue.")));
}

// The settings page's copy of the logo.
void settingsLogo(SandboxCallScreens &screens, const RouteCall &call)
{
    static const QRegularExpression file(QStringLiteral("^(\\d+)\\.png$"));
    const QRegularExpressionMatch match = file.match(call.param(QStringLiteral("file")));
    // 0 stands for "no establishment": a name that does not match, or a number too large for an
    // int, ends in the same "not found".
    const int entreprise = match.hasMatch() ? match.captured(1).toInt() : 0;
    const CallScreenLook *look = entreprise ? &screens.look(entreprise) : nullptr;
    if (!look || look->logo.isEmpty())
        return call.reply->send(notFound(QStringLiteral("Aucun logo.")));
    call.reply->send(HttpResponse{200, look->logo, look->logo.startsWith("\x89PNG") ? "image/png" : "image/jpeg", {}});
}

// ---- The screen's socket

QString cursorFor(const QString &key, const QString &eventCursor)
{
    // Mixing in the key gives each screen its own cursor for the same event. The result changes
    // only when the event cursor does, which is what sendBoard() relies on to skip repeats.
    return QString::fromLatin1(
        QCryptographicHash::hash((key + QLatin1Char(':') + eventCursor).toUtf8(), QCryptographicHash::Sha256).toHex());
}

void sendBoard(SandboxServer &server, SandboxCallScreens &screens, SandboxCallScreens::Listener &listener, int entreprise)
{
    // The socket may be gone while its listener is still in the list; such entries are removed
    // when the next screen connects.
    if (!listener.socket)
        return;
    const QString cursor = cursorFor(listener.key, server.events().cursor(entreprise));
    // This board has already been sent. A new listener starts with an empty cursor, which never
    // equals a hash, so its first board always goes out.
    if (cursor == listener.lastCursor)
        return;
    listener.lastCursor = cursor;
    json::object frame;
    frame["cursor"] = jsonString(cursor);
    frame["signal"] = publicBoard(server, screens, listener.key, entreprise);
    listener.socket->sendTextMessage(QString::fromUtf8(toBytes(frame)));
}

// The return value says whether the socket was meant for a call screen, not whether it was
// accepted. False leaves it to the other forms of the orders socket.
bool acceptScreenSocket(SandboxServer &server, SandboxCallScreens &screens, QWebSocket *socket)
{
    const QUrlQuery query(socket->requestUrl());
    if (query.queryItemValue(QStringLiteral("end_sql")) != QLatin1String("call-screen"))
        return false;
    const QString key = query.queryItemValue(QStringLiteral("start_sql"));
    const int entreprise = screens.establishmentOf(key);
    if (!entreprise) {
        // An unknown key still returns true: the socket asked for this form and has been answered
        // by closing it.
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown screen"));
        return true;
    }
    // Closed screens are cleared here rather than when they leave, which keeps the list from
    // growing at each reconnection.
    std::erase_if(screens.listeners, [](const SandboxCallScreens::Listener &l) { return !l.socket; });
    screens.listeners.push_back({key, socket, {}});
    // The screen gets its board at once instead of waiting for the next change. The reference to
    // the last listener is taken after the insertion, as growing the list could invalidate an
    // earlier one.
    sendBoard(server, screens, screens.listeners.back(), entreprise);
    return true;
}

} // namespace

// The key is the only access to the public screen, so it comes from the system's random source:
// 128 bits, written as 32 hex digits. Keys given earlier stay valid, so an establishment can have
// several screens open.
QString SandboxCallScreens::open(int entreprise)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QString key = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
    m_keys.insert(key, entreprise);
    return key;
}

// Returns 0 for an unknown key, which the callers test for; no establishment may therefore be
// numbered 0.
int SandboxCallScreens::establishmentOf(const QString &key) const
{
    return m_keys.value(key, 0);
}

// The list may still hold sockets that are closing or gone, so its size would overstate the count.
int SandboxCallScreens::openListeners() const
{
    return int(std::count_if(listeners.begin(), listeners.end(), [](const Listener &l) {
        return l.socket && l.socket->state() == QAbstractSocket::ConnectedState;
    }));
}

void registerCallScreenRoutes(RouteTable &routes, SandboxServer &server)
{
    // The handlers below that use the screens' state capture this raw pointer, so the object has
    // to live as long as the routes, the socket form and the fixtures hook.
    auto *screens = new SandboxCallScreens(&server);
    server.adminAjax().add("GET", QStringLiteral("ajax_orders_call_board.php"), RouteAccess::Session,
                           [&server](const RouteCall &call) { callBoard(server, call); });
    server.adminAjax().add("POST", QStringLiteral("ajax_orders_call_action.php"), RouteAccess::Session,
                           [&server](const RouteCall &call) { callAction(server, call); });
    // The client signs these with its mobile token, not a back-office page's session.
    server.acceptMobileTokenAjax(QStringLiteral("ajax_orders_call_board.php"));
    server.acceptMobileTokenAjax(QStringLiteral("ajax_orders_call_action.php"));

    routes.add("GET", apiRoute("/call_screen.php"), RouteAccess::Session, [&server, screens](const RouteCall &call) {
        if (!allowed(server, *call.session, "page_business"))
            return call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
        call.reply->send(ok(settingsReply(call.session->entreprise, screens->look(call.session->entreprise))));
    });
    routes.add("POST", apiRoute("/call_screen.php"), RouteAccess::Session, [&server, screens](const RouteCall &call) {
        // jsonBody() is given the reply to answer a bad body itself, so an empty result just
        // returns.
        const std::optional<json::object> body = jsonBody(call.request, call.reply);
        if (!body)
            return;
        const QString action = textOf(member(*body, "action"));
        const int entreprise = call.session->entreprise;
        // Opening has its own permission and comes before the "page_business" check: someone with
        // "page_appel" alone can open a screen but not change its look.
        if (action == QLatin1String("open")) {
            if (!allowed(server, *call.session, "page_appel"))
                return call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
            return openScreen(server, *screens, call);
        }
        // Checked before the action is read any further, so without the permission even an unknown
        // action gets the 403.
        if (!allowed(server, *call.session, "page_business"))
            return call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
        // The look is passed by reference and changed in place; there is no separate store step.
        if (action == QLatin1String("appearance"))
            return saveAppearance(screens->look(entreprise), *body, call, entreprise);
        if (action == QLatin1String("display"))
            return saveDisplay(screens->look(entreprise), *body, call, entreprise);
        call.reply->send(invalid(QStringLiteral("Action inconnue.")));
    });
    // One handler serves both methods because the warm-up is posted while the board, logo and
    // audio are fetched.
    for (const QByteArray method : {"GET", "POST"})
        routes.add(method, kBoardPath, RouteAccess::Open,
                   [&server, screens](const RouteCall &call) { publicResource(server, *screens, call); });
    routes.add("GET", kLogoPrefix + QStringLiteral("{file}"), RouteAccess::Open,
               [screens](const RouteCall &call) { settingsLogo(*screens, call); });

    server.addOrdersSocketForm(
        [&server, screens](QWebSocket *socket) { return acceptScreenSocket(server, *screens, socket); });
    // The hub names only the establishment, so each listener is matched through its key. Using
    // screens as the context object ends the connection when it is destroyed. Saving a look
    // publishes nothing itself; open screens receive it with the next board they get.
    QObject::connect(&server.events(), &EventHub::published, screens, [&server, screens](int entreprise, const QString &) {
        for (SandboxCallScreens::Listener &listener : screens->listeners) {
            if (screens->establishmentOf(listener.key) == entreprise)
                sendBoard(server, *screens, listener, entreprise);
        }
    });
    // The looks live in memory: a reload of the fixtures starts them again.
    server.addFixtures([screens](const QString &, const Restaurant &) -> std::function<void()> {
        // The hook only hands back the reset; the looks change when the returned function is run,
        // not while the fixtures are being read.
        return [screens] { screens->resetLooks(); };
    });
}

} // namespace p4v::sandbox
