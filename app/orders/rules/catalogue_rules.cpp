/*
 * Resolves and filters a flat catalogue in which a rayon names its parent by id and parentId 0
 * marks the top level. The functions hold no state and keep the input order of the lists, so the
 * id from p4vActiveRayonId can be handed on to the product filter and the bar model. The grid
 * functions are arithmetic on logical pixels.
 */
#include "orders/rules/catalogue_rules.h"

#include <algorithm>
#include <cmath>

#include "api/order.h"

std::optional<std::int64_t> p4vActiveRayonId(const QList<CatalogRayon> &rayons, std::optional<std::int64_t> selected)
{
    std::optional<std::int64_t> firstTop;
    for (const CatalogRayon &rayon : rayons) {
        // Returning inside the loop lets the selection win over a top-level rayon met earlier;
        // firstTop counts only after the whole list is searched.
        if (selected && rayon.id == *selected)
            return selected;
        if (!firstTop && rayon.parentId == 0)
            firstTop = rayon.id;
    }
    return firstTop;
}

QList<CatalogProduct> p4vVisibleProducts(const QList<CatalogProduct> &products, const QString &searchText,
                                         std::optional<std::int64_t> activeRayonId)
{
    QList<CatalogProduct> visible;
    // Only the name is lower-cased here, so a search text with capitals would match nothing.
    if (!searchText.isEmpty()) {
        for (const CatalogProduct &product : products)
            if (product.name.toLower().contains(searchText))
                visible.append(product);
        return visible;
    }
    for (const CatalogProduct &product : products) {
        const bool shown = activeRayonId ? product.rayonIds.contains(*activeRayonId) : product.rayonIds.isEmpty();
        if (shown)
            visible.append(product);
    }
    return visible;
}

bool p4vShowCatalogProductImages(const Order &order)
{
    return order.articleDisplayMode.toLower() != QLatin1String("simple");
}

P4VCatalogGridMetrics p4vOrderCatalogGridMetrics(double width, double cardMarginX)
{
    const double usable = width - cardMarginX;
    P4VCatalogGridMetrics metrics;
    metrics.columns = usable > 500 ? 4 : 2;
    // Width 800 gives 4 columns of floor((800 - 30) / 4) = 192; width 500 stays at 2 columns of
    // 245.
    const double card = std::floor((usable - (metrics.columns - 1) * kP4VCatalogGridGap) / metrics.columns);
    // A width smaller than the gaps gives a negative share, which becomes 0.
    metrics.cardWidth = std::isfinite(card) && card > 0 ? card : 0;
    return metrics;
}

std::optional<double> p4vCatalogGridMaxHeight(bool phone, std::optional<double> panelHeight)
{
    if (phone)
        return std::nullopt;
    if (!panelHeight)
        return 800.0;
    // A panel of 700 leaves 635; one of 200 would leave 135 and is raised to 160.
    return std::max(160.0, *panelHeight - 65);
}

P4VRayonBarModel p4vRayonBarModel(const QList<CatalogRayon> &rayons, std::optional<std::int64_t> selectedId)
{
    P4VRayonBarModel model;
    if (selectedId) {
        for (const CatalogRayon &rayon : rayons)
            if (rayon.id == *selectedId) {
                model.selected = rayon;
                break;
            }
    }
    std::int64_t level = 0;
    if (model.selected) {
        const std::int64_t id = model.selected->id;
        const bool hasChildren
            = std::any_of(rayons.begin(), rayons.end(), [id](const CatalogRayon &rayon) { return rayon.parentId == id; });
        // A rayon without children keeps its parent's level, so its siblings stay on offer.
        level = hasChildren ? id : model.selected->parentId;
        if (model.selected->parentId > 0)
            model.backTo = model.selected->parentId;
    }
    for (const CatalogRayon &rayon : rayons) {
        const bool isSelected = model.selected && rayon.id == model.selected->id;
        // The isSelected test keeps an opened sub-rayon visible, since it is not a child of its
        // own level.
        if (isSelected || rayon.parentId == 0 || rayon.parentId == level)
            model.offered.append(rayon);
    }
    return model;
}
