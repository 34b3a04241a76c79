/*
 * Links each delivery store to one of its products or options: it reads saved links from JSON,
 * merges them with the stores' catalogues, feeds the selection fields and writes the links back to
 * JSON. Saved links and store catalogues may arrive in either order, and the choices are filled in
 * once both are there. The shared state is InventoryDeliveryLinks, whose maps are keyed by the
 * trimmed brandUuid. A store in touched keeps the user's pick whatever arrives later.
 */
#include "inventory/delivery_links.h"

#include <algorithm>

#include <boost/json.hpp>

#include "core/readers.h"

namespace {

boost::json::string jsonText(const QString &text)
{
    // The size is counted in UTF-8 bytes, not in characters: "é" is one QChar but two bytes.
    // Passing it also keeps text that contains a null character whole.
    const QByteArray utf8 = text.toUtf8();
    return boost::json::string(utf8.constData(), std::size_t(utf8.size()));
}

const char *idKey(InventoryLinkKind kind)
{
    return kind == InventoryLinkKind::option ? "option_id" : "product_id";
}

const char *nameKey(InventoryLinkKind kind)
{
    return kind == InventoryLinkKind::option ? "option_nom" : "product_nom";
}

QString emptyChoice(InventoryLinkKind kind)
{
    return kind == InventoryLinkKind::option ? QStringLiteral("Aucune option") : QStringLiteral("Aucun article");
}

boost::json::object linkJson(InventoryLinkKind kind, const QString &store, const QString &id, const QString &name)
{
    boost::json::object link;
    link["brand_uuid"] = jsonText(store);
    link[idKey(kind)] = jsonText(id);
    link[nameKey(kind)] = jsonText(name);
    return link;
}

} // namespace

// A blank id gives nullopt, since an empty id stands for no choice in the selection. The name is
// kept untrimmed and may be empty.
std::optional<InventoryBrandProduct> InventoryBrandProduct::fromMap(const boost::json::object &map)
{
    InventoryBrandProduct product{p4vTrim(p4vString(p4vMember(map, "id"))), p4vString(p4vMember(map, "nom"))};
    if (product.id.isEmpty())
        return std::nullopt;
    return product;
}

// The kind decides which keys are read, so entries written for the other kind have no id here and
// are skipped. Anything but an array gives an empty result.
InventoryStoredLinks inventoryStoredLinks(const boost::json::value &links, InventoryLinkKind kind)
{
    InventoryStoredLinks stored;
    if (!links.is_array())
        return stored;
    for (const boost::json::object &link : p4vMapList(links)) {
        const QString store = p4vTrim(p4vString(p4vMember(link, "brand_uuid")));
        const QString id = p4vTrim(p4vString(p4vMember(link, idKey(kind))));
        if (!store.isEmpty() && !id.isEmpty())
            stored.insert(store, {id, p4vTrim(p4vString(p4vMember(link, nameKey(kind))))});
    }
    return stored;
}

QList<P4VVirtualRestaurant> inventoryUberStores(const QList<P4VVirtualRestaurant> &stores)
{
    QList<P4VVirtualRestaurant> kept;
    for (const P4VVirtualRestaurant &store : stores) {
        // Trimming and lower-casing serve the test only: " Uber " passes, and the store is kept
        // with its original text. That is why the other functions trim brandUuid again.
        if (!p4vTrim(store.brandUuid).isEmpty() && p4vTrim(store.platform).toLower() == QLatin1String("uber"))
            kept.append(store);
    }
    return kept;
}

// Fills in choices but doesn't remove old ones, so a caller replacing the saved links must clear
// the untouched stores first, as inventoryApplySavedLinks does.
void inventoryApplyUberLinks(InventoryDeliveryLinks &links, const QList<P4VVirtualRestaurant> &stores,
                             const QHash<QString, QList<InventoryBrandProduct>> &catalogues)
{
    links.brands = stores;
    links.catalogues = catalogues;
    for (const P4VVirtualRestaurant &store : stores) {
        const QString key = p4vTrim(store.brandUuid);
        const InventoryStoredLink *link = links.savedLinks.find(key);
        if (!link || links.touched.contains(key))
            continue;
        if (!p4vTrim(link->productId).isEmpty())
            links.chosenIds.insert(key, p4vTrim(link->productId));
        if (!p4vTrim(link->productName).isEmpty())
            links.chosenNames.insert(key, p4vTrim(link->productName));
    }
    // From here on inventoryVirtualLinks writes the current choices instead of the saved links.
    links.loading = false;
    links.error.clear();
}

void inventoryApplySavedLinks(InventoryDeliveryLinks &links, const InventoryStoredLinks &saved)
{
    links.savedLinks = saved;
    if (links.loading || !links.error.isEmpty())
        return; // the stores' arrival applies them
    for (const P4VVirtualRestaurant &store : links.brands) {
        const QString key = p4vTrim(store.brandUuid);
        if (links.touched.contains(key))
            continue;
        // Without this, a store missing from the new saved links would keep the choice taken from
        // the previous ones.
        links.chosenIds.remove(key);
        links.chosenNames.remove(key);
    }
    // Copies, because the call takes references and assigns to these same two fields.
    const QList<P4VVirtualRestaurant> brands = links.brands;
    const QHash<QString, QList<InventoryBrandProduct>> catalogues = links.catalogues;
    inventoryApplyUberLinks(links, brands, catalogues);
}

std::vector<P4VModalSelectItem> inventoryUberItems(const InventoryDeliveryLinks &links, const QString &storeKey)
{
    std::vector<P4VModalSelectItem> items;
    items.push_back({QString(), emptyChoice(links.kind), QString()});
    for (const InventoryBrandProduct &product : links.catalogues.value(storeKey)) {
        // An option with a blank name shows its id, while an article keeps its blank label, which
        // inventoryUberFieldText turns into "Aucune liaison".
        const QString label = links.kind == InventoryLinkKind::option && p4vTrim(product.name).isEmpty() ? product.id
                                                                                                          : product.name;
        items.push_back({product.id, label, QString()});
    }
    const QString current = links.chosenIds.value(storeKey);
    // The empty first item counts too, so the list has an entry for the current value whether it
    // is empty, listed or added below.
    const bool listed = std::any_of(items.begin(), items.end(),
                                    [&](const P4VModalSelectItem &item) { return item.value.toString() == current; });
    if (!current.isEmpty() && !listed) {
        // A product the store no longer lists stays visible and chosen.
        const QString name = links.chosenNames.value(storeKey);
        items.push_back({current, p4vTrim(name).isEmpty() ? current : name, QString()});
    }
    return items;
}

QString inventoryUberValue(const InventoryDeliveryLinks &links, const QString &storeKey)
{
    const QString current = links.chosenIds.value(storeKey);
    for (const P4VModalSelectItem &item : inventoryUberItems(links, storeKey)) {
        if (item.value.toString() == current)
            return current;
    }
    return QString();
}

// With nothing chosen, the empty first item matches and its label is shown, for example "Aucun
// article".
QString inventoryUberFieldText(const InventoryDeliveryLinks &links, const QString &storeKey)
{
    const QString current = links.chosenIds.value(storeKey);
    for (const P4VModalSelectItem &item : inventoryUberItems(links, storeKey)) {
        if (item.value.toString() == current)
            return p4vTrim(item.label).isEmpty() ? QStringLiteral("Aucune liaison") : item.label;
    }
    return QStringLiteral("Aucune liaison");
}

void inventoryPickUberProduct(InventoryDeliveryLinks &links, const QString &storeKey, const QString &picked)
{
    // Marked even when the pick is empty, so that a link the user removed isn't restored from
    // savedLinks by a later load.
    links.touched.insert(storeKey);
    const QString value = p4vTrim(picked);
    if (value.isEmpty()) {
        links.chosenIds.remove(storeKey);
        links.chosenNames.remove(storeKey);
        return;
    }
    links.chosenIds.insert(storeKey, value);
    // An id the catalogue lacks matches nothing and leaves the stored name alone, so picking the
    // unlisted current product again keeps its name.
    for (const InventoryBrandProduct &product : links.catalogues.value(storeKey)) {
        if (product.id == value) {
            links.chosenNames.insert(storeKey, product.name);
            break;
        }
    }
}

boost::json::array inventoryVirtualLinks(const InventoryDeliveryLinks &links)
{
    boost::json::array out;
    // Until the stores have loaded without error, the saved links are written back, so saving at
    // that point doesn't erase them.
    if (links.loading || !links.error.isEmpty()) {
        for (const auto &[store, link] : links.savedLinks) {
            const QString id = p4vTrim(link.productId);
            const QString name = p4vTrim(link.productName);
            out.push_back(linkJson(links.kind, p4vTrim(store), id, name.isEmpty() ? id : name));
        }
        return out;
    }
    for (const P4VVirtualRestaurant &store : links.brands) {
        const QString key = p4vTrim(store.brandUuid);
        const QString id = p4vTrim(links.chosenIds.value(key));
        if (key.isEmpty() || id.isEmpty())
            continue;
        // The id replaces a name that was never stored, not one stored empty. A saved link with id
        // "42" and a blank name puts nothing in chosenNames, so it is written with the name "42";
        // a picked product with an empty name is written with an empty one.
        const QString name = links.chosenNames.contains(key) ? p4vTrim(links.chosenNames.value(key)) : id;
        out.push_back(linkJson(links.kind, key, id, name));
    }
    return out;
}
