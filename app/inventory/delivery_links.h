#pragma once
// The delivery-platform links of a catalogue item (an article or an option), apart from any
// widget: which Uber Eats stores are offered, what each store's menu lists, the link chosen per
// store and what a save sends. One set of rules for the article and the option editors; only the
// keys of the saved objects and the empty choice's label differ.

#include <optional>
#include <vector>

#include <boost/json/fwd.hpp>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "api/virtual_restaurant.h"
#include "core/dialogs.h"
#include "inventory/ordered_map.h"

// One product (or option) of a delivery brand's menu.
struct InventoryBrandProduct {
    QString id;
    QString name;
    // None for a product whose id is empty.
    static std::optional<InventoryBrandProduct> fromMap(const boost::json::object &map);
    bool operator==(const InventoryBrandProduct &) const = default;
};

// A link stored on the server: the store's product (or option) id and name.
struct InventoryStoredLink {
    QString productId;
    QString productName;
    bool operator==(const InventoryStoredLink &) const = default;
};
using InventoryStoredLinks = InventoryOrderedMap<QString, InventoryStoredLink>; // store uuid -> link

enum class InventoryLinkKind { product, option };

struct InventoryDeliveryLinks {
    InventoryLinkKind kind = InventoryLinkKind::product;
    InventoryStoredLinks savedLinks;
    bool started = false;
    bool loading = true; // the stores and their menus are being read
    QString error;       // the store list's failure
    QList<P4VVirtualRestaurant> brands; // the Uber Eats stores offered
    QHash<QString, QList<InventoryBrandProduct>> catalogues;
    QHash<QString, QString> chosenIds;
    QHash<QString, QString> chosenNames;
    QSet<QString> touched; // stores whose link the user picked in this opening
};

// The stored links of an editor's read: `links` entries {brand_uuid, <id>, <name>} with both the
// store and the id not blank (a later entry of a store replaces it), trimmed for options.
InventoryStoredLinks inventoryStoredLinks(const boost::json::value &links, InventoryLinkKind kind);
// The stores the section offers: a trimmed uuid and the platform "uber".
QList<P4VVirtualRestaurant> inventoryUberStores(const QList<P4VVirtualRestaurant> &stores);
// The loaded stores and menus, with the stored links chosen.
void inventoryApplyUberLinks(InventoryDeliveryLinks &links, const QList<P4VVirtualRestaurant> &stores,
                             const QHash<QString, QList<InventoryBrandProduct>> &catalogues);
// Stored links learnt late (a read again before a save): chosen for the stores left untouched.
void inventoryApplySavedLinks(InventoryDeliveryLinks &links, const InventoryStoredLinks &saved);
// A store's choices (the empty one, its menu, then a stored link it no longer lists), its current
// value and the text its field shows.
std::vector<P4VModalSelectItem> inventoryUberItems(const InventoryDeliveryLinks &links, const QString &storeKey);
QString inventoryUberValue(const InventoryDeliveryLinks &links, const QString &storeKey);
QString inventoryUberFieldText(const InventoryDeliveryLinks &links, const QString &storeKey);
void inventoryPickUberProduct(InventoryDeliveryLinks &links, const QString &storeKey, const QString &picked);
// `virtual_links_json`'s objects in store order. Until the stores are known, or when their list
// failed, the stored links go back unchanged: a save never wipes links it could not show.
boost::json::array inventoryVirtualLinks(const InventoryDeliveryLinks &links);
