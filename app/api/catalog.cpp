/*
 * Converts catalogue JSON into products, option groups, options and rayons, and derives the stock
 * colours. The overloads taking any JSON value reduce it to an object and share the object parser,
 * so both entry points apply the same defaults. Products build their groups, and groups their
 * options, through the list reader. Several fields accept a second, French key name.
 */
#include "api/catalog.h"

#include <boost/json/value.hpp>

#include "api/record_fields.h"
#include "core/readers.h"
#include "core/theme.h"

using namespace p4v;
namespace json = boost::json;

namespace {

// QRgb is laid out as 0xAARRGGBB, so the leading FF makes these opaque. This green is also the
// default of CatalogRayon::color in the header.
constexpr QRgb kSuccessGreen = 0xFF2DC702;
constexpr QRgb kWarningOrange = 0xFFFF8903;
constexpr QRgb kDangerRed = 0xFFFF4242;

} // namespace

QColor p4vStockColor(const QString &state)
{
    // " Danger " is read as "danger" and gives red. An empty or unknown state ends in green, which
    // the default colours of CatalogProduct rely on.
    const QString key = p4vTrim(state).toLower();
    if (key == u"danger")
        return QColor::fromRgba(kDangerRed);
    if (key == u"warning")
        return QColor::fromRgba(kWarningOrange);
    return QColor::fromRgba(kSuccessGreen);
}

QColor p4vStockBackground(const QString &state)
{
    return p4vBadgeBackground(p4vStockColor(state));
}

ProductOptionItem ProductOptionItem::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

ProductOptionItem ProductOptionItem::fromApiJson(const json::object &json)
{
    ProductOptionItem item;
    item.id = fields::integer(json, {"id"});
    item.name = fields::text(json, {"name", "nom"});
    item.price = fields::real(json, {"price", "prix"});
    item.uuid = fields::text(json, {"uuid"});
    return item;
}

ProductOptionGroup ProductOptionGroup::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

ProductOptionGroup ProductOptionGroup::fromApiJson(const json::object &json)
{
    ProductOptionGroup group;
    group.id = fields::integer(json, {"id"});
    group.name = fields::text(json, {"name", "nom"});
    // 1 single choice, 2 several with quantities, 3 several without quantity; 0 is an
    // older payload that states the choice kind by a flag.
    const std::int64_t type = fields::integer(json, {"type"});
    // With a type given, 1 alone means single choice and the flag is ignored. Type 2 leaves both
    // booleans false, as would an unknown type such as 4. Type 0 without the flag is a single
    // choice.
    group.singleChoice = type == 0 ? fields::flag(json, {"single_choice"}, true) : type == 1;
    group.multipleWithoutQuantity = type == 3;
    group.required = fields::flag(json, {"required", "obligatoire"});
    group.editOnly = fields::flag(json, {"edit_only"});
    group.maxChoices = fields::integer(json, {"max_choices"});
    group.options = fields::list<ProductOptionItem>(json, "options");
    return group;
}

CatalogProduct CatalogProduct::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

CatalogProduct CatalogProduct::fromApiJson(const json::object &json)
{
    CatalogProduct product;
    product.id = fields::integer(json, {"id"});
    // Passing the field's own value as fallback keeps the header's default, here "Article", when
    // the key gives nothing.
    product.name = fields::text(json, {"name", "nom"}, product.name);
    product.price = fields::real(json, {"price", "prix"});
    if (const json::value *ids = fields::find(json, "rayon_ids")) {
        for (std::int64_t id : p4vIntList(*ids))
            product.rayonIds.append(id);
    }
    // Also reached when rayon_ids is present but yields no id.
    if (product.rayonIds.isEmpty()) {
        // Older payloads name up to three rayons; repeats are kept as sent.
        for (std::string_view key : {"rayon1", "rayon2", "rayon3"}) {
            const std::int64_t id = fields::integer(json, {key});
            // Zero marks an unused slot: rayon1=5, rayon2=0, rayon3=5 gives [5, 5]. Ids from
            // rayon_ids are not filtered this way.
            if (id > 0)
                product.rayonIds.append(id);
        }
    }
    product.optionGroups = fields::list<ProductOptionGroup>(json, "option_groups");
    // Needs the groups read first, since their presence is the fallback. An explicit has_options
    // false wins even when groups were sent.
    product.hasOptions = fields::flag(json, {"has_options"}, !product.optionGroups.isEmpty());
    product.stockLabel = fields::text(json, {"stock_label"}, product.stockLabel);
    const QString stockState = fields::text(json, {"stock_state"}, QStringLiteral("success"));
    product.stockColor = p4vStockColor(stockState);
    // Derived from the colour just set, so text and badge tint cannot disagree.
    product.stockBackground = p4vBadgeBackground(product.stockColor);
    product.imageAsset = fields::text(json, {"image_asset"}, product.imageAsset);
    product.imageUrl = fields::text(json, {"image_url", "image"});
    return product;
}

// Returns copies in their original order, leaving out groups marked editOnly; the result is empty
// when there are no others.
QList<ProductOptionGroup> CatalogProduct::additionOptionGroups() const
{
    QList<ProductOptionGroup> groups;
    for (const ProductOptionGroup &group : optionGroups) {
        if (!group.editOnly)
            groups.append(group);
    }
    return groups;
}

CatalogRayon CatalogRayon::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

CatalogRayon CatalogRayon::fromApiJson(const json::object &json)
{
    CatalogRayon rayon;
    rayon.id = fields::integer(json, {"id"});
    rayon.name = fields::text(json, {"name", "nom"});
    // The id must already be read: a nameless rayon with id 7 becomes "Rayon #7".
    if (rayon.name.isEmpty())
        rayon.name = QStringLiteral("Rayon #") + QString::number(rayon.id);
    rayon.imageUrl = fields::text(json, {"image_url"});
    // The current colour serves as fallback, so a key that names no colour leaves the default
    // green.
    rayon.color = p4vColorFromKey(fields::text(json, {"border", "couleur"}), rayon.color);
    rayon.parentId = fields::integer(json, {"parent_id"});
    return rayon;
}
