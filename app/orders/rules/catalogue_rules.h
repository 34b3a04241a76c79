#pragma once
// The order page's catalogue without widgets: which rayon is open, which products show, what the
// rayon bar offers, and how wide the product cards are. The catalogue is the one the order
// carries; these run on every redraw of the page, so they only walk the lists once.

#include <cstdint>
#include <optional>

#include <QList>
#include <QString>

#include "api/catalog.h"

struct Order;

// The selected rayon when the catalogue still has it, else the first top-level rayon, else none.
std::optional<std::int64_t> p4vActiveRayonId(const QList<CatalogRayon> &rayons, std::optional<std::int64_t> selected);

// In catalogue order: with a search text (already trimmed and lower-cased), every product whose
// lower-cased name holds it, whatever its rayon (accents are not folded); else the products filed
// directly under the active rayon; without an active rayon, the products filed under none.
QList<CatalogProduct> p4vVisibleProducts(const QList<CatalogProduct> &products, const QString &searchText,
                                         std::optional<std::int64_t> activeRayonId);

// Photos on the cards unless the order's article display mode is "simple".
bool p4vShowCatalogProductImages(const Order &order);

// ---- Grid (logical pixels)

inline constexpr double kP4VCatalogGridGap = 10;
// Room the grid's scroll view keeps on every side.
inline constexpr double kP4VCatalogGridPadding = 10;

struct P4VCatalogGridMetrics {
    double cardWidth = 0;
    int columns = 2;
    bool operator==(const P4VCatalogGridMetrics &) const = default;
};
// Four columns once the usable width (width less the cards' horizontal margin, none in our
// themes) is above 500, else two; cards share what the 10 px gaps leave, rounded down.
P4VCatalogGridMetrics p4vOrderCatalogGridMetrics(double width, double cardMarginX = 0);

// The grid's height limit: none on phones (the page scrolls); else 800 without a reserved panel
// height, or that height less the bar's 65, never under 160.
std::optional<double> p4vCatalogGridMaxHeight(bool phone, std::optional<double> panelHeight);

// ---- Rayon bar

struct P4VRayonBarModel {
    // The rayon whose id is the bar's selected id; none when no rayon has it.
    std::optional<CatalogRayon> selected;
    // The buttons in catalogue order: the selected rayon, the top-level rayons and the children
    // of the current level.
    QList<CatalogRayon> offered;
    // "Rayon précédent" goes to this parent (a selected sub-rayon only).
    std::optional<std::int64_t> backTo;
};
P4VRayonBarModel p4vRayonBarModel(const QList<CatalogRayon> &rayons, std::optional<std::int64_t> selectedId);
