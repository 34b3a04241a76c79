/*
 * Turns the back office's JSON maps into plain value records for articles, rayons and option
 * groups, and holds the small text and price rules that go with them. A reader starts from a
 * default record and overwrites it field by field, so whatever it does not touch keeps its
 * default. The overloads taking a JSON value convert it to an object and hand over to the object
 * overload, which does the reading. Articles come in two shapes, a full detail and a grid row,
 * both built on one common step. The remaining functions build records without JSON and group
 * articles by main rayon, with 0 standing for no rayon.
 */
#include "inventory/inventory_records.h"

#include <cmath>

#include <boost/json.hpp>

#include "api/record_fields.h"
#include "core/readers.h"

namespace fields = p4v::fields;

namespace {

// Everything the detail and the grid read alike.
InventoryArticle articleCommon(const boost::json::object &map)
{
    InventoryArticle article;
    article.id = fields::integer(map, {"id"});
    article.uuid = fields::text(map, {"uuid"});
    article.nom = fields::text(map, {"nom"});
    article.description = fields::text(map, {"description"});
    // The record's own default is passed as the fallback here and for the stock fields, so the
    // defaults are written once, in the struct.
    article.tva = fields::text(map, {"tva"}, article.tva);
    article.image = fields::text(map, {"image"});
    article.stock = fields::integer(map, {"stock"}, article.stock);
    article.stockMode = fields::text(map, {"stock_mode"}, article.stockMode);
    article.stockLabel = fields::text(map, {"stock_label"}, article.stockLabel);
    article.stockClass = fields::text(map, {"stock_class"}, article.stockClass);
    article.couleur = fields::text(map, {"couleur"});
    article.rayon1 = fields::integer(map, {"rayon1"});
    return article;
}

} // namespace

InventoryArticle InventoryArticle::fromGet(const boost::json::object &map)
{
    InventoryArticle article = articleCommon(map);
    const boost::json::value &prix = p4vMember(map, "prix");
    // The price is taken as text first, to keep the server's own writing; only an empty text falls
    // back to the number, so 12.5 becomes "12.50".
    article.prix = p4vString(prix);
    if (article.prix.isEmpty())
        article.prix = inventoryPriceText(p4vDouble(prix));
    // Only the detail carries the second and third rayon and the option groups. An article from
    // fromGrid has 0 in all of these, so it does not compare equal to the detail of an article
    // that uses them.
    article.rayon2 = fields::integer(map, {"rayon2"});
    article.rayon3 = fields::integer(map, {"rayon3"});
    article.option1 = fields::integer(map, {"option1"});
    article.option2 = fields::integer(map, {"option2"});
    article.option3 = fields::integer(map, {"option3"});
    article.option4 = fields::integer(map, {"option4"});
    article.option5 = fields::integer(map, {"option5"});
    article.option6 = fields::integer(map, {"option6"});
    return article;
}

InventoryArticle InventoryArticle::fromGet(const boost::json::value &map)
{
    return fromGet(asMapStatic(map));
}

InventoryArticle InventoryArticle::fromGrid(const boost::json::object &map)
{
    InventoryArticle article = articleCommon(map);
    article.prix = fields::text(map, {"prix_label"}, article.prix);
    return article;
}

InventoryArticle InventoryArticle::fromGrid(const boost::json::value &map)
{
    return fromGrid(asMapStatic(map));
}

InventoryRayon InventoryRayon::fromMap(const boost::json::object &map)
{
    InventoryRayon rayon;
    rayon.id = fields::integer(map, {"id"});
    rayon.nom = fields::text(map, {"nom", "name"});
    rayon.image = fields::text(map, {"image", "image_url"});
    rayon.couleur = fields::text(map, {"couleur"}, rayon.couleur);
    rayon.border = fields::text(map, {"border"}, rayon.border);
    rayon.articlesCount = fields::integer(map, {"articles_count"});
    rayon.isVirtual = fields::flag(map, {"is_virtual"});
    rayon.parentId = fields::integer(map, {"parent_id"});
    rayon.parentName = fields::text(map, {"parent_name"});
    rayon.hasChildren = fields::flag(map, {"has_children"});
    return rayon;
}

InventoryRayon InventoryRayon::fromMap(const boost::json::value &map)
{
    return fromMap(asMapStatic(map));
}

InventoryOptionGroup InventoryOptionGroup::fromMap(const boost::json::object &map)
{
    InventoryOptionGroup group;
    group.id = fields::integer(map, {"id"});
    group.nom = fields::text(map, {"nom"});
    group.nomInterne = fields::text(map, {"nom_interne"});
    group.type = fields::integer(map, {"type"}, group.type);
    group.obligatoire = fields::flag(map, {"obligatoire"});
    group.editOnly = fields::flag(map, {"edit_only"});
    group.maxChoices = fields::integer(map, {"max_choices"}, group.maxChoices);
    return group;
}

InventoryOptionGroup InventoryOptionGroup::fromMap(const boost::json::value &map)
{
    return fromMap(asMapStatic(map));
}

InventoryRayon inventorySansRayon(std::int64_t articlesCount, const QString &name)
{
    InventoryRayon rayon;
    // Id 0 is the key under which inventoryGroupByMainRayon files articles without a rayon, and
    // the virtual flag keeps this entry out of the ids sent when an order is saved.
    rayon.id = 0;
    rayon.nom = name;
    rayon.articlesCount = articlesCount;
    rayon.isVirtual = true;
    return rayon;
}

QString inventoryRayonPlaceholderName(std::int64_t id)
{
    return QStringLiteral("Rayon #") + QString::number(id);
}

QString inventoryOptionGroupTypeLabel(const InventoryOptionGroup &group)
{
    // Type 1 and unknown types keep this first label: a required group of type 7 reads "Choix
    // unique · Obligatoire".
    QString label = QStringLiteral("Choix unique");
    if (group.type == 2)
        label = QString::fromUtf8("Choix multiples avec quantités");
    else if (group.type == 3)
        label = QString::fromUtf8("Choix multiple sans quantité");
    if (group.obligatoire)
        label += QString::fromUtf8(" · Obligatoire");
    return label;
}

QString inventoryPriceText(double price)
{
    if (!std::isfinite(price))
        return QStringLiteral("0.00");
    // No "-0.00" for a tiny negative value.
    QString text = QString::number(price, 'f', 2);
    // The test is on the rounded text, since the sign only matters once the digits are gone:
    // -0.004 gives "0.00", while -0.006 stays "-0.01".
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    return text;
}

InventoryArticle inventoryListArticle(std::int64_t id, const QString &nom, const QString &prix, const QString &image,
                                      std::int64_t rayonId)
{
    InventoryArticle article;
    article.id = id;
    article.nom = nom;
    article.prix = prix;
    article.image = image;
    article.rayon1 = rayonId >= 1 ? rayonId : 0;
    return article;
}

void inventoryGroupByMainRayon(const QList<InventoryArticle> &articles, InventoryArticleGroups &groups,
                               InventoryRayonCounts &counts)
{
    // Neither map is cleared, so successive pages can be gathered into the same pair: two articles
    // of rayon 7, then three more, leave a count of 5.
    for (const InventoryArticle &article : articles) {
        const std::int64_t rayonId = article.rayon1 >= 1 ? article.rayon1 : 0;
        groups[rayonId].append(article);
        counts[rayonId] += 1;
    }
}
