/*
 * Turns server replies into the state of an article form, applies edits to that state and turns it
 * back into the form that is posted. inventoryOptionGroupsFromReply and inventoryReadArticleGet
 * supply the parts of an InventoryArticleOpening, and inventoryArticleEditorFields builds the
 * fields from it. The setters then change those fields in place. inventoryArticleSaveForm checks
 * nothing itself, so inventoryArticleSaveError has to be asked first. An id below 1 means "none"
 * in the slots and in the posted form.
 */
#include "inventory/article_editor_state.h"

#include <algorithm>

#include <boost/json.hpp>
#include <QRandomGenerator>
#include <QUrl>

#include "core/article_photo.h"
#include "core/readers.h"

namespace {

// Starts with a slash because it is appended directly to an origin, which carries no trailing
// slash.
const QString kDefaultProductPath = QStringLiteral("/shared_restaurants/images/product.png");

// Ids go into select items and into lookups through this one wrapper, so both sides of a QVariant
// comparison hold a qint64. std::int64_t is another C++ type than qint64 on some platforms, even
// at the same width.
QVariant idValue(std::int64_t id)
{
    return QVariant::fromValue(qint64(id));
}

// An empty slot is posted as an empty text, not as "0".
QString slotText(std::int64_t id)
{
    return id >= 1 ? QString::number(id) : QString();
}

bool hasDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

// ---- Shared rules ------------------------------------------------------------------------------

QString generateInventoryUuid()
{
    static const char digits[] = "0123456789abcdef";
    QRandomGenerator *random = QRandomGenerator::system(); // the system's secure source
    QString out;
    out.reserve(36);
    for (int i = 0; i < 32; ++i) {
        // The dashes fall before digits 8, 12, 16 and 20, which gives groups of 8-4-4-4-12: 32
        // digits and 4 dashes, the 36 characters reserved above.
        if (i == 8 || i == 12 || i == 16 || i == 20)
            out += QLatin1Char('-');
        int digit = int(random->bounded(16));
        // Two digits are not free: digit 12 is always 4, and digit 16 is 8 plus 0 to 3, so one of
        // 8, 9, a or b.
        if (i == 12)
            digit = 4; // version 4
        else if (i == 16)
            digit = 8 + int(random->bounded(4)); // the RFC 4122 variant
        out += QLatin1Char(digits[digit]);
    }
    return out;
}

QString inventoryOriginOf(const QString &baseUrl)
{
    const QUrl url(baseUrl.trimmed());
    const QString scheme = url.scheme().toLower();
    // A host and port written without a scheme give an empty origin too; inventoryApiOrigin then
    // falls back to the public one.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QString();
    // Path, query and user name are dropped. The encoded host keeps an international name in its
    // ASCII form.
    QString origin = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    // port() is -1 when the URL names none, so a port appears in the origin only if it was written
    // in the base URL.
    if (url.port() >= 0)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

QString inventoryApiOrigin(const QString &baseUrl)
{
    const QString origin = inventoryOriginOf(baseUrl);
    return origin.isEmpty() ? p4vPublicWebOrigin() : origin;
}

QString resolveArticleImageUrl(const QString &path, const QString &apiOrigin)
{
    QString text = p4vTrim(path);
    if (text.isEmpty())
        return defaultArticleImageUrl(apiOrigin);
    const QString lower = text.toLower();
    // Complete addresses are returned trimmed but otherwise unchanged; the lower-case copy serves
    // only for matching. "//" has to be tested before the single slash below, which would
    // otherwise put the origin in front of an address that already has a host.
    for (const char *prefix : {"http://", "https://", "//", "data:"}) {
        if (lower.startsWith(QLatin1String(prefix)))
            return text;
    }
    if (text.startsWith(QLatin1Char('/')))
        return apiOrigin + text;
    // "./images/a.png" and "images/a.png" therefore both become the origin followed by
    // "/shared_restaurants/images/a.png".
    if (text.startsWith(QLatin1String("./")))
        text = text.mid(2);
    return apiOrigin + QStringLiteral("/shared_restaurants/") + text;
}

QString defaultArticleImageUrl(const QString &apiOrigin)
{
    return apiOrigin + kDefaultProductPath;
}

bool inventoryIsDefaultProductImage(const QString &value)
{
    return p4vIsStockProductPicture(value);
}

QString mimeTypeFromPath(const QString &path)
{
    // Only the end of the name decides, in any letter case. The picture's bytes are not looked at,
    // and a name without a known ending counts as JPEG.
    const QString name = p4vTrim(path).toLower();
    if (name.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (name.endsWith(QLatin1String(".webp")))
        return QStringLiteral("image/webp");
    if (name.endsWith(QLatin1String(".gif")))
        return QStringLiteral("image/gif");
    return QStringLiteral("image/jpeg");
}

QString inventoryImageDataUrl(const QByteArray &bytes, const QString &path)
{
    return QStringLiteral("data:") + mimeTypeFromPath(path) + QStringLiteral(";base64,")
        + QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> inventoryDataUrlBytes(const QString &value)
{
    const QString text = p4vTrim(value);
    if (!text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    // The part before the first comma must end with ";base64", so a data URL with plain
    // percent-encoded text gives none.
    if (comma < 0 || !text.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return std::nullopt;
    // By default Qt skips characters that are not base64; the abort option makes one bad character
    // refuse the whole value. An empty payload still decodes, to an empty array rather than none.
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(comma + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// ---- Select fields -----------------------------------------------------------------------------

std::int64_t safeSelect(std::int64_t value, const std::vector<P4VModalSelectItem> &items)
{
    const QVariant wanted = idValue(value);
    for (const P4VModalSelectItem &item : items) {
        if (item.value == wanted)
            return value;
    }
    return 0;
}

std::optional<P4VModalSelectItem> inventoryShownItem(const QVariant &value, const std::vector<P4VModalSelectItem> &items)
{
    // Falling back to the first item changes only what is shown, not the value held in the state.
    // In the rayon and option lists that first item is the "Aucun" one.
    for (const P4VModalSelectItem &item : items) {
        if (item.value == value)
            return item;
    }
    if (items.empty())
        return std::nullopt;
    return items.front();
}

void inventoryMoveToSlot(std::int64_t *cells, int count, int index, std::int64_t value)
{
    if (index < 0 || index >= count)
        return;
    // index counts from 0. With cells {5, 7, 0}, putting 5 at index 2 gives {0, 7, 5}: the id
    // moves instead of standing twice. A value of 0 or less stops after the assignment, since
    // several cells may be empty together.
    cells[index] = value;
    if (value <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        if (i != index && cells[i] == value)
            cells[i] = 0;
    }
}

// ---- Price -------------------------------------------------------------------------------------

std::optional<InventoryPriceEdit> inventoryPriceEdit(const QString &previous, const QString &edited, int caret)
{
    QString text;
    for (const QChar c : edited) {
        // isDigit() also accepts the digits of other scripts, hence the extra ASCII test. Other
        // characters are dropped without refusing the edit.
        if (c.isDigit() && c.unicode() < 128)
            text += c;
        else if (c == QLatin1Char('.') || c == QLatin1Char(','))
            text += QLatin1Char('.');
    }
    // Counted after commas became dots, so "1,2.3" is refused as well.
    if (text.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    if (text.size() > 6) {
        // A full field refuses further characters, while a long paste into a shorter text is cut:
        // "12" edited to "12345678" leaves "123456".
        if (previous.size() >= 6)
            return std::nullopt;
        text.truncate(6);
    }
    // Dropped characters can leave the caret past the end: "12a" with the caret at 3 becomes "12"
    // with the caret at 2.
    return InventoryPriceEdit{text, std::clamp(caret, 0, int(text.size()))};
}

// ---- Availability and VAT ----------------------------------------------------------------------

QString inventoryAvailabilityLabel(const QString &mode)
{
    // A mode that is neither of the two unavailable ones reads as available.
    if (mode == kInventoryToday)
        return QStringLiteral("Indisponible aujourd'hui");
    if (mode == kInventoryIndefinite)
        return QStringLiteral("Indisponible (duree indeterminee)");
    return QStringLiteral("Disponible");
}

std::vector<P4VModalSelectItem> inventoryAvailabilityItems()
{
    std::vector<P4VModalSelectItem> items;
    for (const QString &mode : {kInventoryAvailable, kInventoryToday, kInventoryIndefinite})
        items.push_back({mode, inventoryAvailabilityLabel(mode), QString()});
    return items;
}

std::vector<P4VModalSelectItem> inventoryVatItems()
{
    // The item's value is the bare rate, as vatRate holds it and as it is posted under "tva"; only
    // the label has the percent sign.
    std::vector<P4VModalSelectItem> items;
    for (const char *rate : {"4", "5", "5.5", "7", "10", "12", "20", "21", "22", "23"})
        items.push_back({QString::fromLatin1(rate), QString::fromLatin1(rate) + QLatin1Char('%'), QString()});
    return items;
}

// ---- Opening -----------------------------------------------------------------------------------

QList<InventoryOptionGroup> inventoryOptionGroupsFromReply(const boost::json::object &reply)
{
    QList<InventoryOptionGroup> groups;
    const boost::json::value &list = p4vMember(reply, "groups");
    if (!list.is_array())
        return groups;
    for (const boost::json::object &map : p4vMapList(list))
        groups.append(InventoryOptionGroup::fromMap(map));
    return groups;
}

void inventoryReadArticleGet(const boost::json::object &reply, InventoryArticleOpening &opening)
{
    const boost::json::object &map = asMapStatic(p4vMember(reply, "article"));
    opening.editedArticle = InventoryArticle::fromGet(map);
    // Cleared first so that reading into the same opening twice does not add up the zones.
    opening.zoneIds.clear();
    if (const boost::json::value &ids = p4vMember(map, "preparation_zone_ids"); ids.is_array()) {
        for (const boost::json::value &id : ids.get_array()) {
            const std::int64_t zone = p4vInt(id);
            // [3, 1, 3] is kept as 3, 1. inventoryToggleZone removes a single occurrence, so a
            // repeated id would stay selected after being unticked.
            if (!opening.zoneIds.contains(zone))
                opening.zoneIds.append(zone);
        }
    }
    // The links stand beside "article" in the reply, not inside it.
    opening.links = inventoryStoredLinks(p4vMember(reply, "links"), InventoryLinkKind::product);
}

InventoryArticleEditorFields inventoryArticleEditorFields(const InventoryArticleOpening &opening,
                                                          const std::function<QString()> &uuid)
{
    InventoryArticleEditorFields fields;
    fields.article = opening.article;
    fields.zones = opening.zones;
    fields.links.savedLinks = opening.links;
    if (!opening.article) {
        // A new article starts with the first zone ticked, if there is one.
        if (!opening.zones.isEmpty())
            fields.selectedZoneIds.append(opening.zones.first().id);
        fields.uuid = uuid();
        // The rayon open on the page takes the first slot; a negative id becomes an empty slot.
        fields.rayonSlots = {std::max<std::int64_t>(opening.openedRayonId, 0), 0, 0};
    } else {
        // Without a server copy, one read from an empty object stands in, so the reference below
        // always has an article to point to.
        fields.editedArticle = opening.editedArticle.value_or(InventoryArticle::fromGet(boost::json::object()));
        const InventoryArticle &edited = *fields.editedArticle;
        fields.selectedZoneIds = opening.zoneIds;
        fields.name = edited.nom;
        fields.description = edited.description;
        fields.price = edited.prix;
        fields.image = edited.image;
        // A stored UUID is kept as it is; a new one is made only when it is blank.
        fields.uuid = p4vTrim(edited.uuid).isEmpty() ? uuid() : edited.uuid;
        fields.vatRate = edited.tva.isEmpty() ? QStringLiteral("20") : edited.tva;
        // A stock other than 0 means available whatever stockMode says. With stock 0, "today"
        // stays "today" and every other mode, unknown ones included, becomes indefinite.
        if (edited.stock != 0)
            fields.availabilityMode = kInventoryAvailable;
        else
            fields.availabilityMode = edited.stockMode == kInventoryToday ? kInventoryToday : kInventoryIndefinite;
        fields.rayonSlots = {edited.rayon1, edited.rayon2, edited.rayon3};
        fields.optionSlots = {edited.option1, edited.option2, edited.option3,
                              edited.option4, edited.option5, edited.option6};
    }
    // The entry for id 0 must stay first: inventoryShownItem falls back to it when a slot holds an
    // id that the list lacks.
    fields.rayonItems.push_back({idValue(0), QStringLiteral("Aucun rayon"), QString()});
    for (const InventoryRayon &rayon : opening.rayons) {
        // Virtual rayons and ids below 1 cannot be picked for an article.
        if (!rayon.isVirtual && rayon.id > 0)
            fields.rayonItems.push_back({idValue(rayon.id), rayon.nom, rayon.parentName});
    }
    fields.optionItems.push_back({idValue(0), QStringLiteral("Aucune option"), QString()});
    for (const InventoryOptionGroup &group : opening.optionGroups)
        fields.optionItems.push_back({idValue(group.id), group.nom, QString()});
    return fields;
}

void inventorySetRayon(InventoryArticleEditorFields &fields, int slot, std::int64_t value)
{
    // Slots count from 1 here and cells from 0. A slot outside the range is ignored by the bounds
    // check in inventoryMoveToSlot.
    inventoryMoveToSlot(fields.rayonSlots.data(), int(fields.rayonSlots.size()), slot - 1, value);
}

void inventorySetOption(InventoryArticleEditorFields &fields, int slot, std::int64_t value)
{
    inventoryMoveToSlot(fields.optionSlots.data(), int(fields.optionSlots.size()), slot - 1, value);
}

void inventoryToggleZone(InventoryArticleEditorFields &fields, std::int64_t zoneId)
{
    // removeOne() reports whether the id was there. Unticking and ticking a zone again moves it to
    // the end: 3, 1 becomes 1, 3, which is also the order posted.
    if (!fields.selectedZoneIds.removeOne(zoneId))
        fields.selectedZoneIds.append(zoneId);
}

bool inventoryApplyQuivaneLink(InventoryArticleEditorFields &fields, const boost::json::object &reply)
{
    const boost::json::value &configured = p4vMember(reply, "configured");
    // Returns before any field is touched, so a refused reply leaves the earlier kiosk state as it
    // was.
    if (!configured.is_bool() || !configured.get_bool())
        return false;
    fields.quivaneConfigured = true;
    fields.quivaneProductId = p4vString(p4vMember(reply, "product_id"));
    // A later reply replaces the product list instead of adding to it, with the "no article" entry
    // put back in front.
    fields.quivaneItems.clear();
    fields.quivaneItems.push_back({QString(), QStringLiteral("Aucun article"), QString()});
    if (const boost::json::value &products = p4vMember(reply, "products"); products.is_array()) {
        for (const boost::json::object &product : p4vMapList(products))
            fields.quivaneItems.push_back({p4vString(p4vMember(product, "id")), p4vString(p4vMember(product, "name")),
                                           p4vString(p4vMember(product, "category"))});
    }
    return true;
}

QString inventoryQuivaneFieldText(const InventoryArticleEditorFields &fields)
{
    if (fields.quivaneSaving)
        return QString::fromUtf8("Enregistrement…");
    // Unlike inventoryShownItem, there is no fallback to the first item: a linked product missing
    // from the list must not read as "Aucun article".
    for (const P4VModalSelectItem &item : fields.quivaneItems) {
        if (item.value.toString() == fields.quivaneProductId)
            return item.label;
    }
    return QStringLiteral("Article indisponible");
}

// ---- Save --------------------------------------------------------------------------------------

QString inventoryArticleSaveError(const InventoryArticleEditorFields &fields)
{
    // One message at a time, the name's first. The price needs only a digit, so the initial "0.00"
    // passes.
    if (p4vTrim(fields.name).isEmpty())
        return QString::fromUtf8("Le nom de l’article est obligatoire.");
    // A price without any digit (".") is no price.
    if (!hasDigit(p4vTrim(fields.price)))
        return QString::fromUtf8("Le prix de l’article est obligatoire.");
    return QString();
}

P4VForm inventoryArticleSaveForm(const InventoryArticleEditorFields &fields, int entreprise)
{
    // The id stays below 1 only when neither copy has one, and is then posted empty.
    std::int64_t id = fields.editedArticle ? fields.editedArticle->id : 0;
    // A server copy without an id still saves the article that was opened, never a new one.
    if (id < 1 && fields.article)
        id = fields.article->id;
    P4VForm form;
    const auto add = [&form](const char *key, const QString &value) { form.emplace_back(QLatin1String(key), value); };
    add("id", slotText(id));
    add("uuid", p4vTrim(fields.uuid));
    add("nom", p4vTrim(fields.name));
    add("description", p4vTrim(fields.description));
    add("prix", p4vTrim(fields.price));
    add("tva", fields.vatRate);
    add("image", p4vTrim(fields.image));
    // Indexed by the size of the slot array, so the key names must grow with it; the same holds
    // for the option keys.
    static const char *const rayonKeys[] = {"rayon1", "rayon2", "rayon3"};
    for (std::size_t i = 0; i < fields.rayonSlots.size(); ++i)
        add(rayonKeys[i], slotText(fields.rayonSlots[i]));
    static const char *const optionKeys[] = {"option1", "option2", "option3", "option4", "option5", "option6"};
    for (std::size_t i = 0; i < fields.optionSlots.size(); ++i)
        add(optionKeys[i], slotText(fields.optionSlots[i]));
    // The state has no colour field of its own; the server's value is sent back unchanged, and a
    // new article sends an empty one.
    add("couleur", fields.editedArticle ? fields.editedArticle->couleur : QString());
    // With no zones known, the key is left out entirely. With zones known but none ticked, an
    // empty array is sent, so the two cases stay distinct.
    if (!fields.zones.isEmpty()) {
        boost::json::array ids;
        for (const std::int64_t zone : fields.selectedZoneIds)
            ids.push_back(zone);
        add("preparation_zone_ids", p4vEncodeJsonForForm(ids));
    }
    add("article_dispo_mode", fields.availabilityMode);
    // Reads fields.links as it stands, so the links section's current state has to be copied there
    // before the form is built.
    add("virtual_links_json", p4vEncodeJsonForForm(inventoryVirtualLinks(fields.links)));
    add("entreprise", QString::number(entreprise));
    return form;
}
