// The back office's HTML list pages read into records, and the fallback catalogue's grouping.
#include <benchmark/benchmark.h>

#include <QString>

#include "inventory/articles_site_state.h"
#include "inventory/list_html_readers.h"

namespace {

// A page of 1,000 article rows as the back office writes them, a group row every 20 rows.
QString articlesPage(int rows)
{
    QString html;
    for (int i = 1; i <= rows; ++i) {
        // Rows 1 to 20 fall in rayon 1, row 21 opens rayon 2, and 1,000 rows make 50 rayons.
        // Subtracting 1 first keeps row 20 in rayon 1.
        const int rayon = 1 + (i - 1) / 20;
        if ((i - 1) % 20 == 0)
            html += QStringLiteral("<tr class=\"article-group-row bg-light\" data-group-rayon-id=\"%1\"><td colspan=\"5\">"
                                   "<span class=\"article-group-title fw-500\">Rayon n&deg;%1 &amp; co</span></td></tr>\n")
                        .arg(rayon);
        // One arg() call fills every place with the same number, so the id goes into the
        // attribute, the picture's name and the title together. The entities in the title give the
        // reader something to decode. Row 21 gets rayon 2, the price "21,50 €" and, as a multiple
        // of 7, the unavailable badge.
        html += QStringLiteral("<tr class=\"article-draggable-row align-middle\" data-article-id=\"%1\" data-rayon-id=\"%2\" draggable=\"true\">"
                               "<td class=\"drag-handle\"><i class=\"ti ti-grip-vertical\"></i></td>"
                               "<td><div class=\"d-flex align-items-center gap-2\">"
                               "<img src=\"/shared_restaurants/images/products/p%1.png\" style=\"width:38px;height:38px;border-radius:8px;border: 1px solid var(--orange)\" alt=\"\">"
                               "<span class=\"second fs-13 fw-400\">Article num&eacute;ro %1 l&#039;original</span></div></td>"
                               "<td style=\"width:100px\"><span class=\"fs-13\">%3,50 \u20AC</span></td>"
                               "<td><span class=\"alert-%4 badge fs-12\">%5</span></td>"
                               "<td class=\"text-end\"><button class=\"btn btn-sm\">Modifier</button></td></tr>\n")
                    .arg(i)
                    .arg(rayon)
                    .arg(i % 40)
                    .arg(i % 7 == 0 ? QStringLiteral("warning") : QStringLiteral("success"))
                    .arg(i % 7 == 0 ? QStringLiteral("Indisponible aujourd'hui") : QStringLiteral("Disponible"));
    }
    return html;
}

// Option rows only, all in group 4 and with no group rows between them. The decimals are not
// padded: option 5 costs "1,5 €" and option 100 "1,0 €".
QString optionsPage(int rows)
{
    QString html;
    for (int i = 1; i <= rows; ++i)
        html += QStringLiteral("<tr data-option-id=\"%1\" data-group-id=\"4\" class=\"option-row\"><td><span>Option %1</span></td>"
                               "<td>1,%2 \u20AC</td><td>Suppl&eacute;ments</td><td><span class=\"alert-success badge\">Disponible</span></td>"
                               "<td class=\"text-end\"></td></tr>\n")
                    .arg(i)
                    .arg(i % 100);
    return html;
}

void ParseArticlesListPage(benchmark::State &state)
{
    // The row count comes from Arg() at the registration below, so another size can be measured by
    // adding an argument there.
    const QString html = articlesPage(int(state.range(0)));
    for (auto _ : state) {
        // Two separate readings of the same text, one for the articles and one for the names in
        // the group rows; the time reported is their sum.
        benchmark::DoNotOptimize(InventoryArticlesSiteTabState::parseArticlesFromListHtml(html));
        benchmark::DoNotOptimize(InventoryArticlesSiteTabState::parseRayonNamesFromArticlesListHtml(html));
    }
    // Makes the report show rows per second. A row counts once per pass although both readers go
    // over it.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ParseArticlesListPage)->Arg(1000)->Unit(benchmark::kMillisecond);

// Rows, cells and spans that are never closed after a first complete row: each unclosed start
// tag must fail at once, not scan the rest of the page.
void ParseHostileText(benchmark::State &state)
{
    // The row carries the classes and ids of article, rayon and option rows at once, so that one
    // text can be given to all the readers below. Being complete, it gives them a closing tag
    // early in the text, but none after it.
    QString html = QStringLiteral("<tr class=\"article-draggable-row rayon-row\" data-article-id=\"1\" data-rayon-id=\"1\" "
                                  "data-option-id=\"1\" data-group-id=\"1\"><td>a</td><td>b</td><td>c</td><td>d</td></tr>");
    // Each of the 2,000 rows opens a tr, a td and a span and closes none. A reader that searched
    // to the end of the text for each of them would do work that grows with the square of the row
    // count.
    for (int i = 0; i < 2000; ++i)
        html += QStringLiteral("<tr class=\"article-draggable-row rayon-row\" data-article-id=\"%1\" data-rayon-id=\"2\" "
                               "data-option-id=\"%1\" data-group-id=\"2\"><td><span class=\"second fs-13 fw-400 defaut fs-14\">x")
                    .arg(i);
    for (auto _ : state) {
        benchmark::DoNotOptimize(InventoryArticlesSiteTabState::parseArticlesFromListHtml(html));
        benchmark::DoNotOptimize(InventoryArticlesSiteTabState::parseRayonNamesFromArticlesListHtml(html));
        // The counts passed in are empty: only the reading of the text matters here.
        benchmark::DoNotOptimize(InventoryArticlesSiteTabState::parseRayonsFromListHtml(html, InventoryRayonCounts()));
        benchmark::DoNotOptimize(inventoryParseOptionsHtml(html));
    }
}
BENCHMARK(ParseHostileText)->Unit(benchmark::kMillisecond);

// Group rows without a title of their own: the title is looked for past each row's end.
void ParseHeadersWithoutTitles(benchmark::State &state)
{
    // The only title stands in the first row, before all the others. A search starting from any
    // later row therefore finds none, however far it goes, which is the longest case for this
    // reader.
    QString html = QStringLiteral("<tr class=\"article-group-row\" data-group-rayon-id=\"0\"><td><span class=\"article-group-title\">Premier</span></td></tr>");
    for (int i = 1; i <= 2000; ++i)
        html += QStringLiteral("<tr class=\"article-group-row\" data-group-rayon-id=\"%1\"><td><span class=\"x\">%1</span></td></tr>").arg(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(InventoryArticlesSiteTabState::parseRayonNamesFromArticlesListHtml(html));
}
BENCHMARK(ParseHeadersWithoutTitles)->Unit(benchmark::kMillisecond);

void ParseOptionsListPage(benchmark::State &state)
{
    // Built outside the loop, so only the reading is timed.
    const QString html = optionsPage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(inventoryParseOptionsHtml(html));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ParseOptionsListPage)->Arg(1000)->Unit(benchmark::kMillisecond);

void GroupFallbackArticles(benchmark::State &state)
{
    // The last argument runs through 0 to 59, so the 2,000 articles spread evenly: 34 each for 1
    // to 20, and 33 each for 0 and for 21 to 59.
    QList<InventoryArticle> articles;
    for (int i = 1; i <= 2000; ++i)
        articles.append(inventoryListArticle(i, QStringLiteral("Article %1").arg(i), QStringLiteral("4.50"), QString(), i % 60));
    for (auto _ : state) {
        // New in every pass, so each grouping starts from empty containers and does the same work
        // as the first.
        InventoryArticleGroups groups;
        InventoryRayonCounts counts;
        inventoryGroupByMainRayon(articles, groups, counts);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(GroupFallbackArticles)->Unit(benchmark::kMicrosecond);

// A rayon's articles rebuilt from 2,000 products of an order's catalogue, as each call does.
void FallbackArticlesFromProducts(benchmark::State &state)
{
    InventoryArticlesSiteTabState page(nullptr, 1);
    // The products are put in once, before the loop, so the passes below only read them.
    page.update([](InventoryArticlesSiteFields &fields) {
        for (int i = 1; i <= 2000; ++i) {
            CatalogProduct product;
            product.id = i;
            product.name = QStringLiteral("Produit %1").arg(i);
            product.price = i / 10.0;
            // Two rayons per product, which are the same one when i is a multiple of 10: product
            // 10 gets 10 and 70 % 60 = 10. The list then holds a duplicate, a case the rebuilding
            // has to go through as well.
            product.rayonIds = {i % 60, (i * 7) % 60};
            product.stockLabel = i % 9 == 0 ? QStringLiteral("Indisponible aujourd'hui") : QStringLiteral("disponible");
            fields.fallbackProducts.append(product);
        }
    });
    // Rayon 7 is listed by 68 of the 2,000 products: 34 through their first id (7, 67, 127...) and
    // 34 through their second (1, 61, 121..., as 61 * 7 = 427 and 427 % 60 is 7).
    for (auto _ : state)
        benchmark::DoNotOptimize(page.fallbackArticlesForRayon(7));
}
BENCHMARK(FallbackArticlesFromProducts)->Unit(benchmark::kMicrosecond);

} // namespace

// The library's own main is enough: no Qt application object is created in this program.
BENCHMARK_MAIN();
