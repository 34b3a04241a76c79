// The order page's catalogue over 1,000 products in 40 rayons: the visible products of a rayon
// and of a search, the rayon bar's model, and the grid redrawn for a rayon change and a search
// with its cards kept by product id. Each must stay within a frame (16 ms).
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "api/catalog.h"
#include "orders/catalogue_panel.h"
#include "orders/rules/catalogue_rules.h"
#include "bench_main.h"

namespace {

struct Catalogue {
    QList<CatalogRayon> rayons;
    QList<CatalogProduct> products;
};

// 10 top-level rayons of 3 sub-rayons each; product i in sub-rayon i % 30 (and every tenth in a
// top-level rayon too); no photos, so nothing reaches the network.
const Catalogue &thousandProducts()
{
    static const Catalogue catalogue = [] {
        Catalogue made;
        for (int top = 0; top < 10; ++top) {
            made.rayons.append(CatalogRayon{1 + top, QStringLiteral("Rayon %1").arg(top), {}, Qt::red, 0});
            for (int sub = 0; sub < 3; ++sub)
                made.rayons.append(CatalogRayon{100 + top * 3 + sub, QStringLiteral("Sous-rayon %1-%2").arg(top).arg(sub), {}, Qt::blue, 1 + top});
        }
        for (int i = 0; i < 1000; ++i) {
            CatalogProduct product;
            product.id = 1 + i;
            product.name = QStringLiteral("Produit %1 %2").arg(i).arg(i % 2 ? QStringLiteral("crème") : QStringLiteral("tomate"));
            product.price = 2.5 + i % 17;
            product.rayonIds = {100 + i % 30};
            if (i % 10 == 0)
                product.rayonIds.append(1 + i % 10);
            made.products.append(product);
        }
        return made;
    }();
    return catalogue;
}

void BM_VisibleProductsOfARayon(benchmark::State &state)
{
    const Catalogue &catalogue = thousandProducts();
    for (auto _ : state)
        benchmark::DoNotOptimize(p4vVisibleProducts(catalogue.products, QString(), 107));
}
BENCHMARK(BM_VisibleProductsOfARayon)->Unit(benchmark::kMicrosecond);

void BM_VisibleProductsOfASearch(benchmark::State &state)
{
    const Catalogue &catalogue = thousandProducts();
    for (auto _ : state)
        benchmark::DoNotOptimize(p4vVisibleProducts(catalogue.products, QStringLiteral("crème"), 107));
}
BENCHMARK(BM_VisibleProductsOfASearch)->Unit(benchmark::kMicrosecond);

void BM_RayonBarModel(benchmark::State &state)
{
    const Catalogue &catalogue = thousandProducts();
    for (auto _ : state)
        benchmark::DoNotOptimize(p4vRayonBarModel(catalogue.rayons, 107));
}
BENCHMARK(BM_RayonBarModel)->Unit(benchmark::kMicrosecond);

// The grid between two rayons of ~33 products, then a search of 500: cards made once, then reused.
void BM_GridRayonChangeAndSearch(benchmark::State &state)
{
    const Catalogue &catalogue = thousandProducts();
    OrderCatalogGrid grid([](const CatalogProduct &) {});
    grid.resize(1000, 800);
    const P4VCatalogGridMetrics metrics = p4vOrderCatalogGridMetrics(980);
    const QList<CatalogProduct> first = p4vVisibleProducts(catalogue.products, QString(), 107);
    const QList<CatalogProduct> second = p4vVisibleProducts(catalogue.products, QString(), 108);
    const QList<CatalogProduct> search = p4vVisibleProducts(catalogue.products, QStringLiteral("crème"), std::nullopt);
    grid.setProducts(search, metrics, false, 240); // every card of the search exists once
    for (auto _ : state) {
        grid.setProducts(first, metrics, false, 240);
        grid.setProducts(second, metrics, false, 240);
        grid.setProducts(search, metrics, false, 240);
    }
}
BENCHMARK(BM_GridRayonChangeAndSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return p4vRunBenchmarks<QApplication>(argc, argv, p4vLoadBenchAssets);
}
