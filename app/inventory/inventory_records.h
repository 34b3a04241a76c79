#pragma once
// What the back office edits in the catalogue: articles, rayons, option groups and options. These
// are apart from the order page's CatalogProduct and CatalogRayon (what can be sold). They are
// read leniently from the back office's JSON and built field by field from its HTML list pages and
// from the fallback sources; no field is ever null, missing values take the defaults below.

#include <cstdint>

#include <boost/json/fwd.hpp>
#include <QList>
#include <QString>

#include "inventory/ordered_map.h"

struct InventoryArticle {
    std::int64_t id = 0;
    QString uuid;
    QString nom;
    QString description;
    QString prix = QStringLiteral("0.00"); // euros, as the server wrote it
    QString tva = QStringLiteral("20");    // VAT rate in percent
    QString image;
    std::int64_t stock = 1; // 0: unavailable
    QString stockMode = QStringLiteral("available"); // "available", "today", "indefinite"
    QString stockLabel = QStringLiteral("disponible");
    QString stockClass = QStringLiteral("alert-success"); // "alert-success", "alert-warning", "alert-danger"
    QString couleur; // palette key of the card; empty: none
    std::int64_t rayon1 = 0; // the main rayon; 0: none
    std::int64_t rayon2 = 0;
    std::int64_t rayon3 = 0;
    std::int64_t option1 = 0;
    std::int64_t option2 = 0;
    std::int64_t option3 = 0;
    std::int64_t option4 = 0;
    std::int64_t option5 = 0;
    std::int64_t option6 = 0;

    // The article detail (the `article` map of the editor's read).
    static InventoryArticle fromGet(const boost::json::object &map);
    static InventoryArticle fromGet(const boost::json::value &map);
    // One row of the catalogue grid: the price from `prix_label`, one rayon, no option group.
    static InventoryArticle fromGrid(const boost::json::object &map);
    static InventoryArticle fromGrid(const boost::json::value &map);
    bool operator==(const InventoryArticle &) const = default;
};

struct InventoryRayon {
    std::int64_t id = 0; // 0: the synthetic "Sans rayon"
    QString nom;
    QString image;
    QString couleur = QStringLiteral("second-bg");
    QString border = QStringLiteral("defaut");
    std::int64_t articlesCount = 0;
    bool isVirtual = false; // not on the server: neither deleted nor a drop target
    std::int64_t parentId = 0; // 0: top level
    QString parentName;
    bool hasChildren = false;

    static InventoryRayon fromMap(const boost::json::object &map);
    static InventoryRayon fromMap(const boost::json::value &map);
    bool operator==(const InventoryRayon &) const = default;
};

struct InventoryOptionGroup {
    std::int64_t id = 0;
    QString nom;
    QString nomInterne;
    std::int64_t type = 1; // 1 single choice, 2 several with quantities, 3 several without quantity
    bool obligatoire = false;
    bool editOnly = false; // left out of the choices offered when the article is added to an order
    std::int64_t maxChoices = 2; // type 2 only

    static InventoryOptionGroup fromMap(const boost::json::object &map);
    static InventoryOptionGroup fromMap(const boost::json::value &map);
    bool operator==(const InventoryOptionGroup &) const = default;
};

// One option of a group, as the back office's options list shows it (read from its HTML only).
struct InventoryOption {
    std::int64_t id = 0;
    std::int64_t groupId = 0;
    QString nom;
    QString prix; // without the euro sign, trimmed; may be empty
    QString dispoLabel;
    QString dispoMode; // "available", "today", "indefinite"

    bool operator==(const InventoryOption &) const = default;
};

// Rayon id -> what the loaders gather for it, in order of first appearance.
using InventoryRayonNames = InventoryOrderedMap<std::int64_t, QString>;
using InventoryArticleGroups = InventoryOrderedMap<std::int64_t, QList<InventoryArticle>>;
using InventoryRayonCounts = InventoryOrderedMap<std::int64_t, std::int64_t>;

// Adds each article to the group of its main rayon (0 for none), in order, and counts it.
void inventoryGroupByMainRayon(const QList<InventoryArticle> &articles, InventoryArticleGroups &groups,
                               InventoryRayonCounts &counts);
// The rayon the fallback sources append last, holding the articles without a rayon.
InventoryRayon inventorySansRayon(std::int64_t articlesCount, const QString &name = QStringLiteral("Sans rayon"));
// "Rayon #7".
QString inventoryRayonPlaceholderName(std::int64_t id);
// The group list's type label ("Choix unique" for any unknown type), with " · Obligatoire" for a
// required group.
QString inventoryOptionGroupTypeLabel(const InventoryOptionGroup &group);
// A computed price: two decimals with a point; a value that is no finite number gives "0.00".
QString inventoryPriceText(double price);
// An article as the list sources build it: no uuid, no description, VAT "20", only a main rayon
// (ids below 1 give 0), no option group.
InventoryArticle inventoryListArticle(std::int64_t id, const QString &nom, const QString &prix, const QString &image,
                                      std::int64_t rayonId);
