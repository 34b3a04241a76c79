// Traceability and HACCP labels: the register of goods received, the label photo's upload (served
// back at its address), the label reading, the suppliers and the entry's save, as back-office
// AJAX handlers and through the hygiene route; and the two label print requests, which answer a
// plan the establishment's print agent carries out. The suppliers, the reading's answer and the
// entries of earlier days come from data/tracabilite.json; what is saved here lives in memory.
// Entries take their ids from the hygiene hub, as every hygiene record does.
#include <algorithm>
#include <memory>

#include <QDir>
#include <QFileInfo>

#include "sandbox/hygiene_shared.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

constexpr const char *fixtureName = "tracabilite.json";
// Addresses are built by appending a photo's reference straight to this prefix, and the serving
// route is this prefix plus a parameter, so the trailing slash must stay and both uses must change
// together.
constexpr const char *photoPath = "/shared_restaurants/tracabilite/";
// A camera photo at 1900 px once in Base64 fits well within the HTTP layer's 16 MiB bodies.
constexpr qsizetype maxPhotoBytes = 10 * 1024 * 1024;

// One delivery received, whether loaded from the fixture or saved through the form. Lot and DLC
// are kept as free text and never parsed as a date or number here. The status is not stored: it is
// worked out from the type and temperature each time the entry is listed.
struct Entry {
    int id = 0;
    int entreprise = 0;
    int userId = 0;
    QString product;
    QString lot;
    QString dlc;
    QString productType;
    QString temperature; // as typed ("3.5"), may be empty
    QString supplier;
    QDateTime observedAt;
    QString photoUrl;
};

// An uploaded picture, held in memory until the fixtures are next applied. The establishment is
// the one of the session that uploaded it.
struct Photo {
    QString reference; // "<id>.<extension>", also the end of its address
    int entreprise = 0;
    QByteArray type;
    QByteArray bytes;
};

// The whole state of these routes. One instance is shared by the handlers, and applying fixtures
// replaces its contents at once, uploaded photos, saved entries and the photo counter included.
struct TraceabilityData {
    std::map<int, QStringList> suppliers;
    json::object labelReading;
    QByteArray unreadableMarker;
    std::vector<Entry> entries;
    std::vector<Photo> photos;
    int nextPhotoId = 1;

    // A photo of another establishment gives null just like an unknown reference, so callers
    // answer both cases alike. The pointer leads into the vector: the next upload or fixture load
    // can invalidate it, so use it within the request and don't keep it.
    const Photo *photo(int entreprise, const QString &reference) const
    {
        for (const Photo &photo : photos)
            if (photo.reference == reference && photo.entreprise == entreprise)
                return &photo;
        return nullptr;
    }
};

// The closed list that both the fixture and the form are checked against. The comparison is
// case-sensitive. A type added here also needs its range in conform(), or else every temperature
// will pass for it.
const QStringList &productTypes()
{
    static const QStringList types{QStringLiteral("sec"), QStringLiteral("frais"), QStringLiteral("surgele"),
                                   QStringLiteral("sensible"), QStringLiteral("chaud")};
    return types;
}

// The type's range, as the kitchen's rules have it.
bool conform(const QString &type, double value)
{
    // Both bounds belong to the range here and in the next two: for "frais", 4 conforms and 4.1
    // does not.
    if (type == QLatin1String("frais"))
        return value >= 0 && value <= 4;
    if (type == QLatin1String("surgele"))
        return value >= -25 && value <= -15;
    if (type == QLatin1String("sensible"))
        return value >= -2 && value <= 2;
    // The bound is strict, unlike the others: exactly 63 is out of range and gives an alert.
    if (type == QLatin1String("chaud"))
        return value > 63;
    // "sec" has no range and ends here, so any temperature typed for it is fine.
    return true;
}

// Out of range: alert; no temperature for a type that has a range: warn; else ok.
QString statusOf(const Entry &entry)
{
    // An empty text does not parse, so it takes the no-temperature path. For "frais", "3.5" gives
    // ok, "5" gives alert and "" gives warn.
    bool number = false;
    const double value = entry.temperature.toDouble(&number);
    if (!number)
        return entry.productType == QLatin1String("sec") ? QStringLiteral("ok") : QStringLiteral("warn");
    return conform(entry.productType, value) ? QStringLiteral("ok") : QStringLiteral("alert");
}

// ---- Fixtures ------------------------------------------------------------------------------------------

std::function<void()> readFixtures(SandboxServer &server, const std::shared_ptr<TraceabilityData> &data,
                                   const QString &dir, const Restaurant &next)
{
    // The file is optional. Without it the returned step still empties the data, so nothing from
    // the previously loaded set remains. In every case the live data changes only when the
    // returned function runs, not while reading.
    if (!QFileInfo::exists(QDir(dir).filePath(QLatin1String(fixtureName))))
        return [data] { *data = TraceabilityData(); };
    const json::object root = readFixture(dir, QLatin1String(fixtureName));
    // Everything is built in a separate object, so a fixture that fails halfway leaves the data in
    // use untouched.
    auto loaded = std::make_shared<TraceabilityData>();
    for (const json::value &value : arrayOf(member(root, "suppliers"))) {
        const int entreprise = int(intOf(member(value, "entreprise")).value_or(0));
        // Checked against the restaurant that is being loaded with this fixture, not the one the
        // server currently holds. The users below are looked up the same way.
        if (!next.establishment(entreprise))
            fixtureFail(QStringLiteral("tracabilite.json: suppliers: unknown establishment %1").arg(entreprise));
        for (const json::value &name : arrayOf(member(value, "names"))) {
            const QString text = textOf(&name);
            if (text.isEmpty())
                fixtureFail(QStringLiteral("tracabilite.json: suppliers of %1: a blank name").arg(entreprise));
            // The list is created with its first name, so an establishment without names has no
            // key in the map, and suppliers() has to allow for that. Two blocks for the same
            // establishment add up.
            loaded->suppliers[entreprise].append(text);
        }
    }
    loaded->labelReading = objectOf(member(root, "label_reading"));
    loaded->unreadableMarker = textOf(member(root, "unreadable_marker")).toUtf8();
    // The marker is searched for in raw picture bytes, where a very short one could turn up by
    // chance and make a good photo unreadable.
    if (loaded->unreadableMarker.size() < 4)
        fixtureFail(QStringLiteral("tracabilite.json: \"unreadable_marker\" needs at least 4 characters"));

    for (const json::value &value : arrayOf(member(root, "entries"))) {
        Entry entry;
        entry.id = int(intOf(member(value, "id")).value_or(0));
        const QString where = QStringLiteral("tracabilite.json: entry %1").arg(entry.id);
        entry.entreprise = int(intOf(member(value, "entreprise")).value_or(0));
        entry.userId = int(intOf(member(value, "user_id")).value_or(0));
        entry.product = textOf(member(value, "nom_produit"));
        entry.lot = textOf(member(value, "numero_lot"));
        entry.dlc = textOf(member(value, "dlc"));
        entry.productType = textOf(member(value, "product_type"));
        entry.temperature = textOf(member(value, "temperature"));
        entry.supplier = textOf(member(value, "fournisseur"));
        entry.photoUrl = textOf(member(value, "photo_url"));
        const std::optional<qint64> daysAgo = intOf(member(value, "days_ago"));
        const QTime time = QTime::fromString(textOf(member(value, "time")), QStringLiteral("HH:mm"));
        const User *user = next.user(entry.userId);
        // Lot and DLC are not required here, though the form insists on them. The type must
        // already be in lower case, as only the form converts it. The code further down
        // dereferences daysAgo without another test, so it counts on fixtureFail not returning.
        if (entry.id <= 0 || entry.product.isEmpty() || !productTypes().contains(entry.productType) || !daysAgo
            || *daysAgo < 1 || !time.isValid())
            fixtureFail(where + QStringLiteral(": needs a positive \"id\", \"nom_produit\", a known \"product_type\", "
                                               "\"days_ago\" (1 or more) and \"time\" (HH:MM)"));
        if (!user || !user->establishments.contains(entry.entreprise))
            fixtureFail(where + QStringLiteral(": user %1 does not work there").arg(entry.userId));
        // A picture of the media folder, which the pictures' route serves.
        if (!entry.photoUrl.isEmpty())
            readHygieneFixturePicture(dir, entry.photoUrl, where);
        // The moment is fixed at load time from the server's clock: "days_ago" 1 means the day
        // before the load, and it does not move as later days pass.
        entry.observedAt = hygieneFixtureMoment(server.now(), next, entry.entreprise, *daysAgo, time);
        loaded->entries.push_back(entry);
    }
    // The returned step moves the loaded data out, so it can run only once. The ids are reserved
    // before the move empties the list, so that new entries do not take an id the fixture already
    // uses. The assignment goes through the pointer because the route handlers hold that same
    // object.
    return [&server, data, loaded] {
        for (const Entry &entry : loaded->entries)
            HygieneHub::of(server).reserveLogId(entry.id);
        *data = std::move(*loaded);
    };
}

// ---- Handlers ---------------------------------------------------------------------------------------

json::object entryJson(SandboxServer &server, const Entry &entry)
{
    const User *user = server.restaurant().user(entry.userId);
    bool number = false;
    const double value = entry.temperature.toDouble(&number);
    json::object out;
    out["id"] = entry.id;
    out["checkpoint"] = jsonString(entry.product);
    out["lot"] = jsonString(entry.lot);
    out["dlc_display"] = jsonString(entry.dlc);
    out["operator_raw"] = jsonString(operatorFullName(user));
    out["operator_short"] = jsonString(operatorShortName(user));
    // A text that is not a number is shown as blank, which matches statusOf() treating it as no
    // temperature.
    out["temperature_display"] = jsonString(number ? hygieneDegrees(value) : QString());
    out["supplier"] = jsonString(entry.supplier);
    out["observed_at"] = jsonString(entry.observedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    out["status"] = jsonString(statusOf(entry));
    out["photo_url"] = jsonString(entry.photoUrl);
    return out;
}

void listEntries(SandboxServer &server, const TraceabilityData &data, const RouteCall &call)
{
    if (!hygieneAllowed(server, call))
        return;
    // The shared list helper receives the member that holds an entry's moment and a function that
    // renders one entry; nothing is filtered here.
    sendHygieneList(server, call, data.entries, &Entry::observedAt, [&server](const Entry &entry) { return entryJson(server, entry); });
}

void savePhoto(SandboxServer &server, TraceabilityData &data, const RouteCall &call)
{
    if (!hygieneAllowed(server, call))
        return;
    const std::optional<DataUrlPicture> picture = pictureFromDataUrl(formValue(call.request, "photo_camera_data"), maxPhotoBytes);
    if (!picture)
        return call.reply->send(invalid(QStringLiteral("Photo invalide.")));
    Photo photo;
    // The number is taken only once the picture has been decoded, so a refused upload uses none.
    // One counter serves all establishments. With the counter at 3 and the extension "jpg", the
    // reference is "3.jpg" and the address "/shared_restaurants/tracabilite/3.jpg".
    photo.reference = QString::number(data.nextPhotoId++) + u'.' + picture->extension();
    photo.entreprise = call.session->entreprise;
    photo.type = picture->type;
    photo.bytes = picture->bytes;
    data.photos.push_back(photo);
    json::object out;
    // The client sends this reference back in the "photo" field, first to have the label read and
    // then to attach the photo to the saved entry.
    out["photo"] = jsonString(photo.reference);
    out["photo_url"] = jsonString(QLatin1String(photoPath) + photo.reference);
    call.reply->send(ok(std::move(out)));
}

void readLabel(SandboxServer &server, const TraceabilityData &data, const RouteCall &call)
{
    if (!hygieneAllowed(server, call))
        return;
    const Photo *photo = data.photo(call.session->entreprise, formValue(call.request, "photo"));
    if (!photo)
        return call.reply->send(notFound(QStringLiteral("Photo introuvable.")));
    json::object out;
    // The picture itself is not analysed. A photo whose bytes contain the marker plays the
    // unreadable label, and any other gets the fixture's one reading.
    if (photo->bytes.contains(data.unreadableMarker)) {
        out["ok"] = false;
        out["message"] = jsonString(QStringLiteral("Étiquette illisible."));
        return call.reply->send(HttpResponse::json(toBytes(out)));
    }
    out["data"] = data.labelReading;
    call.reply->send(ok(std::move(out)));
}

void suppliers(SandboxServer &server, const TraceabilityData &data, const RouteCall &call)
{
    if (!hygieneAllowed(server, call))
        return;
    const int entreprise = call.session->entreprise;
    // The list is copied because names are added to it below. The count() test comes first because
    // at() throws for an establishment that has no key.
    QStringList names = data.suppliers.count(entreprise) ? data.suppliers.at(entreprise) : QStringList();
    // Suppliers typed in saved or fixture entries follow the listed ones. The comparison ignores
    // case and the first spelling wins: with "Marée" listed, an entry's "marée" adds nothing.
    for (const Entry &entry : data.entries)
        if (entry.entreprise == entreprise && !entry.supplier.isEmpty() && !names.contains(entry.supplier, Qt::CaseInsensitive))
            names.append(entry.supplier);
    json::array items;
    for (const QString &name : names)
        items.push_back(jsonString(name));
    json::object out;
    out["items"] = std::move(items);
    call.reply->send(ok(std::move(out)));
}

void saveEntry(SandboxServer &server, TraceabilityData &data, const RouteCall &call)
{
    if (!hygieneAllowed(server, call))
        return;
    const int entreprise = call.session->entreprise;
    Entry entry;
    entry.entreprise = entreprise;
    entry.userId = call.session->userId;
    entry.product = formValue(call.request, "nom_produit");
    entry.lot = formValue(call.request, "numero_lot");
    entry.dlc = formValue(call.request, "dlc");
    // Lowered because the type list and the ranges compare exactly: "Frais" is accepted and stored
    // as "frais".
    entry.productType = formValue(call.request, "product_type").toLower();
    entry.temperature = formValue(call.request, "temperature");
    entry.supplier = formValue(call.request, "fournisseur");
    if (entry.product.isEmpty() || entry.lot.isEmpty() || entry.dlc.isEmpty())
        return call.reply->send(invalid(QStringLiteral("Nom, lot et DLC sont obligatoires.")));
    if (!productTypes().contains(entry.productType))
        return call.reply->send(invalid(QStringLiteral("Type de produit invalide.")));
    bool number = false;
    entry.temperature.toDouble(&number);
    // Empty is allowed and tested first, since it does not parse either. The parsing follows the C
    // locale, so "3.5" passes and "3,5" is refused.
    if (!entry.temperature.isEmpty() && !number)
        return call.reply->send(invalid(QStringLiteral("Température invalide.")));
    const QString reference = formValue(call.request, "photo");
    if (!reference.isEmpty()) {
        // The reference must name a photo uploaded for this same establishment; only then is the
        // address built from it.
        if (!data.photo(entreprise, reference))
            return call.reply->send(invalid(QStringLiteral("Photo inconnue.")));
        entry.photoUrl = QLatin1String(photoPath) + reference;
    }
    const QDateTime now = server.now();
    const QDateTime observed = QDateTime::fromString(formValue(call.request, "observed_at"), QStringLiteral("yyyy-MM-dd'T'HH:mm"));
    // A missing or malformed moment is not an error: the server's time is used, cut to the whole
    // second. At 14:05:09.734, 734 ms are taken off, leaving 14:05:09.000.
    entry.observedAt = observed.isValid() ? observed : now.addMSecs(-now.time().msec());
    // Taken after all the checks, so a refused form does not use up an id of the shared sequence.
    entry.id = HygieneHub::of(server).takeLogId();
    data.entries.push_back(entry);
    json::object out;
    out["id"] = entry.id;
    out["message"] = jsonString(QStringLiteral("Réception enregistrée."));
    call.reply->send(ok(std::move(out)));
}

void servePhoto(const TraceabilityData &data, const RouteCall &call)
{
    const QString reference = call.param(QStringLiteral("photo"));
    // The shared counter makes a reference unique across establishments, so it is enough to find
    // the photo without the establishment that photo() asks for.
    for (const Photo &photo : data.photos) {
        if (photo.reference != reference)
            continue;
        return call.reply->send(pictureResponse(photo.type, photo.bytes));
    }
    call.reply->send(notFound(QStringLiteral("Image introuvable.")));
}

// A label print: the label's texts are checked, and the establishment's print agent prints it.
void printLabel(SandboxServer &server, const RouteCall &call, const QList<const char *> &texts, bool withLots)
{
    if (!hygieneAllowed(server, call))
        return;
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    // jsonBody is handed the reply to answer a bad body itself, so this returns without sending a
    // second answer.
    if (!body)
        return;
    bool valid = true;
    for (const char *key : texts) {
        const json::value *value = member(*body, key);
        // The order of the tests matters: a missing key gives a null pointer, which must be ruled
        // out before is_string(). An empty text is accepted.
        valid = valid && value && value->is_string();
    }
    if (withLots) {
        const json::value *lots = member(*body, "lots");
        // An empty array passes, because all_of is true when there is nothing to test; a missing
        // "lots" or a single non-text item fails.
        valid = valid && lots && lots->is_array()
            && std::all_of(lots->as_array().begin(), lots->as_array().end(), [](const json::value &lot) { return lot.is_string(); });
    }
    if (!valid)
        return call.reply->send(invalid(QStringLiteral("Étiquette invalide.")));
    json::object out;
    // The checked texts go no further: the answer only tells the client that the agent handles the
    // print.
    out["mode"] = "agent";
    out["message"] = jsonString(QString::fromUtf16(u"Étiquette envoyée à l’imprimante."));
    call.reply->send(ok(std::move(out)));
}

} // namespace

void registerTraceabilityRoutes(RouteTable &routes, SandboxServer &server)
{
    // The closures registered below share ownership of this object, which keeps it alive after
    // this function returns. They hold the server by reference, so it must outlive the routes.
    auto data = std::make_shared<TraceabilityData>();
    server.addFixtures([&server, data](const QString &dir, const Restaurant &next) {
        return readFixtures(server, data, dir, next);
    });

    using Handler = void (*)(SandboxServer &, TraceabilityData &, const RouteCall &);
    // Turns a plain function into a route callback bound to the server and the shared data. A
    // function taking the data as const does not convert to Handler, so those are wrapped in a
    // captureless lambda below, while savePhoto and saveEntry fit as they are.
    const auto handler = [&server, data](Handler run) {
        return [&server, data, run](const RouteCall &call) { run(server, *data, call); };
    };
    // Both tables get the same handlers over the same data, so a photo uploaded through one can be
    // read or attached through the other.
    for (RouteTable *table : {&server.adminAjax(), HygieneHub::of(server).ajax().get()}) {
        table->add("GET", QStringLiteral("ajax_tracabilite_list.php"), RouteAccess::Session,
                   handler([](SandboxServer &s, TraceabilityData &d, const RouteCall &c) { listEntries(s, d, c); }));
        table->add("GET", QStringLiteral("ajax_tracabilite_suppliers.php"), RouteAccess::Session,
                   handler([](SandboxServer &s, TraceabilityData &d, const RouteCall &c) { suppliers(s, d, c); }));
        table->add("POST", QStringLiteral("ajax_tracabilite_save.php"), RouteAccess::Session, handler(savePhoto));
        table->add("POST", QStringLiteral("ajax_tracabilite_ai_extract.php"), RouteAccess::Session,
                   handler([](SandboxServer &s, TraceabilityData &d, const RouteCall &c) { readLabel(s, d, c); }));
        table->add("POST", QStringLiteral("ajax_tracabilite_entry_save.php"), RouteAccess::Session, handler(saveEntry));
    }
    // Registered before the media folder's pattern, which would otherwise take these addresses.
    routes.add("GET", QLatin1String(photoPath) + QStringLiteral("{photo}"), RouteAccess::Open,
               [data](const RouteCall &call) { servePhoto(*data, call); });

    // The two print routes use no traceability data. They differ in the texts they require and in
    // whether "lots" must be present, which is the last argument.
    routes.add("POST", apiRoute("/hygiene_thermal_label_print.php"), RouteAccess::Session, [&server](const RouteCall &call) {
        printLabel(server, call, {"type", "product_name", "started_at", "ended_at", "status", "operator", "printed_at"}, false);
    });
    routes.add("POST", apiRoute("/hygiene_label_print.php"), RouteAccess::Session, [&server](const RouteCall &call) {
        printLabel(server, call, {"type", "product_name", "dlc", "operator", "printed_at"}, true);
    });
}

} // namespace p4v::sandbox
