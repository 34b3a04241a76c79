/*
 * Holds the state of a page that shows rayons, the articles of one rayon or a paged list, and
 * loads it from the server. Changes to m_fields pass through update(), which emits changed() once
 * per call; coroutines that go on after a wait first check a QPointer to the object. When the main
 * data can't be had, three fallback sources are tried in turn, and the first that succeeds goes
 * through applyFallbackCatalog. A later main answer drops that catalogue through leaveFallback.
 * inventoryKeepSelection carries the open rayon over from one set of rayons to the next.
 */
#include "inventory/articles_site_state.h"

#include <algorithm>

#include <boost/json.hpp>
#include <QPointer>
#include <QSet>

#include "api/ajax_success.h"
#include "api/mobile_api_client.h"
#include "api/order.h"
#include "api/orders_result.h"
#include "api/record_fields.h"
#include "core/readers.h"
#include "inventory/inventory_loading.h"

namespace fields = p4v::fields;
namespace json = boost::json;

namespace {

// Both strings serve twice: as the value of the mode field and as the mode sent to
// fetchInventoryArticlesData.
const QString kArticlesMode = QStringLiteral("articles");
const QString kRayonsMode = QStringLiteral("rayons");

// The positive rayon ids of a product, each once, in order.
QList<std::int64_t> productRayonIds(const CatalogProduct &product)
{
    QList<std::int64_t> ids;
    for (const std::int64_t id : product.rayonIds) {
        // For example, 3, 0, 3, 5 gives 3, 5. A product left with an empty list counts as having
        // no rayon.
        if (id > 0 && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// The articles of a rayon built from the order-embedded catalogue's products.
QList<InventoryArticle> articlesFromProducts(const QList<CatalogProduct> &products, std::int64_t rayonId)
{
    QList<InventoryArticle> articles;
    for (const CatalogProduct &product : products) {
        const QList<std::int64_t> ids = productRayonIds(product);
        // Rayon 0 gathers the products without any rayon. A product with rayons 3 and 5 is listed
        // under both.
        const bool belongs = rayonId == 0 ? ids.isEmpty() : ids.contains(rayonId);
        if (!belongs)
            continue;
        InventoryArticle article
            = inventoryListArticle(product.id, product.name, inventoryPriceText(product.price), product.imageUrl, rayonId);
        article.stockLabel = product.stockLabel;
        const QString lowered = product.stockLabel.toLower();
        // The label decides the stock. "Disponible" is available, "Indisponible aujourd'hui" is
        // today, and "Indisponible" alone is indefinite. The mention of today matters only once
        // the product is known to be unavailable, so "Disponible aujourd'hui" stays available.
        const bool unavailable = lowered.contains(QLatin1String("indispo"));
        const bool today = lowered.contains(QLatin1String("aujourd'hui")) || lowered.contains(QLatin1String("today"));
        if (!unavailable) {
            article.stockMode = QStringLiteral("available");
            article.stockClass = QStringLiteral("alert-success");
            // Here stock is a yes or no, 1 or 0, since the product's label gives no quantity.
            article.stock = 1;
        } else if (today) {
            article.stockMode = QStringLiteral("today");
            article.stockClass = QStringLiteral("alert-warning");
            article.stock = 0;
        } else {
            article.stockMode = QStringLiteral("indefinite");
            article.stockClass = QStringLiteral("alert-danger");
            article.stock = 0;
        }
        articles.append(std::move(article));
    }
    return articles;
}

// A rayon built by a fallback source: the neutral colours, not virtual.
InventoryRayon fallbackRayon(std::int64_t id, const QString &name, std::int64_t articlesCount)
{
    InventoryRayon rayon;
    rayon.id = id;
    rayon.nom = name;
    rayon.articlesCount = articlesCount;
    return rayon;
}

// A main answer ends the fallback catalogue.
void leaveFallback(InventoryArticlesSiteFields &f)
{
    // Products or groups left behind would let currentArticles and fallbackArticlesForRayon answer
    // with old data after the server has given fresh rows.
    f.usingFallbackCatalog = false;
    f.fallbackProducts.clear();
    f.fallbackArticlesByRayon.clear();
}

} // namespace

// Decides what stays open when the rayons are replaced. An open rayon is looked up by id and takes
// its name from the new list, so a renaming shows; if it has vanished, the page returns to the
// rayons with id 0 and no name.
InventorySelection inventoryKeepSelection(const QList<InventoryRayon> &rayons, const InventorySelection &current)
{
    // With no rayon open there is nothing to check against the new list.
    if (current.mode != kArticlesMode)
        return current;
    for (const InventoryRayon &rayon : rayons) {
        if (rayon.id == current.selectedRayonId)
            return InventorySelection{current.selectedRayonId, rayon.nom, current.mode};
    }
    return InventorySelection{0, QString(), kRayonsMode};
}

InventoryArticlesSiteTabState::InventoryArticlesSiteTabState(std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                                             QObject *parent)
    : QObject(parent), m_client(std::move(client)), m_entreprise(entreprise)
{
}

// The one way to change m_fields here. The signal goes out after the whole change, so fields that
// belong together must be set in the same call, or listeners would see a half-made state.
void InventoryArticlesSiteTabState::update(const std::function<void(InventoryArticlesSiteFields &)> &change)
{
    change(m_fields);
    Q_EMIT changed();
}

void InventoryArticlesSiteTabState::start()
{
    // Later calls do nothing; a reload goes through the refresh methods.
    if (m_started)
        return;
    m_started = true;
    // The task is not awaited: QCoro tasks start at once and run on without their caller.
    loadRayons();
}

QList<InventoryRayon> InventoryArticlesSiteTabState::currentRayons() const
{
    return m_fields.rayons;
}

QList<InventoryArticle> InventoryArticlesSiteTabState::currentArticles() const
{
    // Loaded rows come first. An empty list is looked up again in the fallback catalogue only
    // while that is in use; otherwise empty really means empty.
    if (!m_fields.articles.isEmpty())
        return m_fields.articles;
    if (m_fields.usingFallbackCatalog)
        return fallbackArticlesForRayon(m_fields.selectedRayonId);
    return {};
}

// Loads the rayons, keeps the selection if it still exists, then reloads the open rayon's
// articles. An empty answer or a failure leads to the fallback sources, and an error text is set
// only if they give nothing either.
QCoro::Task<> InventoryArticlesSiteTabState::loadRayons()
{
    QPointer<InventoryArticlesSiteTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    update([](InventoryArticlesSiteFields &f) {
        f.loading = true;
        f.error.clear();
    });

    QString failure;
    try {
        const QString mode = kRayonsMode;
        const json::object answer = co_await client->fetchInventoryArticlesData(mode);
        if (!self)
            co_return;
        QList<InventoryRayon> rayons;
        for (const json::object &map : p4vMapList(p4vMember(answer, "rayons")))
            rayons.append(InventoryRayon::fromMap(map));
        // An empty list isn't taken as a valid answer. If a fallback source fills the page,
        // applyFallbackCatalog has already lowered the loading flags and nothing is left to do.
        if (rayons.isEmpty()) {
            const bool filled = co_await loadAnyFallbackCatalog();
            if (!self || filled)
                co_return;
            throw P4VApiException(QStringLiteral("Aucun rayon trouvé. Vérifiez la configuration inventaire."));
        }
        // Read after the await on purpose: the user may have opened or left a rayon while the
        // request was running.
        const InventorySelection current{m_fields.selectedRayonId, m_fields.selectedRayonName, m_fields.mode};
        const InventorySelection kept = inventoryKeepSelection(rayons, current);
        update([&](InventoryArticlesSiteFields &f) {
            leaveFallback(f);
            f.rayons = rayons;
            f.selectedRayonId = kept.selectedRayonId;
            f.selectedRayonName = kept.selectedRayonName;
            f.mode = kept.mode;
            // In the articles mode the old rows stay until loadArticlesForSelected brings the new
            // ones, so the grid doesn't flash empty.
            if (f.mode != kArticlesMode)
                f.articles.clear();
            f.loading = false;
            f.blockingLoad = false;
            f.error.clear();
        });
        if (kept.mode == kArticlesMode)
            co_await loadArticlesForSelected();
        co_return;
    } catch (...) {
        // Takes no argument, so it must be called inside the handler, while the exception is still
        // the current one.
        failure = inventoryFailureText();
    }
    // Outside the handler because C++ doesn't allow co_await in a catch block; the text is carried
    // here in a variable.
    if (self)
        co_await fallBackOrFail(failure);
}

// Last step after a failed load. The caller's message is shown only when no fallback source could
// fill the page; otherwise the failure stays silent.
QCoro::Task<> InventoryArticlesSiteTabState::fallBackOrFail(QString failure)
{
    QPointer<InventoryArticlesSiteTabState> self(this);
    const bool filled = co_await loadAnyFallbackCatalog();
    // The result is false also when the tab has gone, so the pointer is tested before the fields
    // are touched.
    if (!self || filled)
        co_return;
    update([&](InventoryArticlesSiteFields &f) {
        f.loading = false;
        f.blockingLoad = false;
        f.error = failure;
    });
}

QCoro::Task<> InventoryArticlesSiteTabState::loadArticlesForSelected()
{
    QPointer<InventoryArticlesSiteTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const std::int64_t rayonId = m_fields.selectedRayonId;
    // Zero passes, as it stands for the articles without a rayon; only negative ids stop here.
    if (rayonId < 0)
        co_return;
    // An answer counts only while the same rayon is still open.
    const auto stillOnRayon = [&] { return self && m_fields.mode == kArticlesMode && m_fields.selectedRayonId == rayonId; };

    QString failure;
    try {
        const QString mode = kArticlesMode;
        const json::object answer = co_await client->fetchInventoryArticlesData(mode, rayonId);
        // The rows are accepted at the top level of the answer or under "data". The pointer refers
        // into the answer, which must therefore stay alive until the loop is done.
        const json::value *list = answer.if_contains("articles");
        if (!list || list->is_null())
            list = &p4vMember(p4vObjectAt(answer, "data"), "articles");
        QList<InventoryArticle> articles;
        for (const json::object &map : p4vMapList(*list))
            articles.append(InventoryArticle::fromGrid(map));
        // If the user has moved on, the answer is dropped whole, flags included, because those now
        // belong to what was opened since.
        if (stillOnRayon()) {
            update([&](InventoryArticlesSiteFields &f) {
                leaveFallback(f);
                f.articles = articles;
                f.loading = false;
                f.blockingLoad = false;
                f.error.clear();
            });
        }
        co_return;
    } catch (...) {
        failure = inventoryFailureText();
    }
    // A late failure is dropped like a late answer, so that it can't put an error on another
    // rayon's page.
    if (!stillOnRayon())
        co_return;
    // With a fallback catalogue already in memory, the rayon's rows are taken from it and the
    // three sources aren't asked again.
    if (m_fields.usingFallbackCatalog) {
        const QList<InventoryArticle> articles = fallbackArticlesForRayon(rayonId);
        update([&](InventoryArticlesSiteFields &f) {
            f.articles = articles;
            f.loading = false;
            f.blockingLoad = false;
            f.error.clear();
        });
        co_return;
    }
    co_await fallBackOrFail(failure);
}

// Loads one page of the list. With preserveRows the present rows stay visible during the request;
// without it they are cleared and the load is marked as blocking. A failure goes to listError, and
// no fallback source is tried.
QCoro::Task<> InventoryArticlesSiteTabState::loadArticlesListPage(int page, bool preserveRows)
{
    QPointer<InventoryArticlesSiteTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // Zero and negative pages become page 1.
    const int asked = page >= 1 ? page : 1;
    update([&](InventoryArticlesSiteFields &f) {
        f.listLoading = true;
        f.listBlockingLoad = !preserveRows;
        f.listError.clear();
        if (!preserveRows)
            f.listArticles.clear();
    });

    QString failure;
    try {
        const QString endpoint = QStringLiteral("ajax_articles_list.php");
        const P4VForm query = inventoryPageQuery(asked);
        const json::object answer = co_await client->adminAjaxGet(endpoint, query);
        if (!self)
            co_return;
        requireAjaxSuccess(answer, QStringLiteral("Erreur chargement liste articles"));
        const QString html = p4vString(p4vMember(answer, "html"));
        const QList<InventoryArticle> rows = parseArticlesFromListHtml(html);
        // Names gathered from earlier pages are the base, then come those in this page's headers.
        // The two loops below only fill gaps: first from the loaded rayons, then with a
        // placeholder, so each row's rayon ends up with a name.
        InventoryRayonNames names = m_fields.listRayonNames;
        for (const auto &[id, name] : parseRayonNamesFromArticlesListHtml(html))
            names.insert(id, name);
        for (const InventoryRayon &rayon : currentRayons()) {
            // Ids below 1 share the key 0, the one that rows without a rayon use.
            const std::int64_t id = rayon.id < 1 ? 0 : rayon.id;
            if (!names.contains(id))
                names.insert(id, rayon.nom);
        }
        for (const InventoryArticle &row : rows) {
            if (!names.contains(row.rayon1))
                names.insert(row.rayon1, row.rayon1 == 0 ? QStringLiteral("Sans rayon") : inventoryRayonPlaceholderName(row.rayon1));
        }
        // The server's answer decides the position, with the asked page passed along; the fields
        // then hold the page really shown.
        const InventoryListPosition position = inventoryListPosition(answer, asked);
        update([&](InventoryArticlesSiteFields &f) {
            f.listArticles = rows;
            f.listRayonNames = names;
            f.listPage = position.page;
            f.listTotalPages = position.totalPages;
            f.listLoading = false;
            f.listError.clear();
            // The general flags are lowered too, since the list may have been opened while a load
            // of the rayons or articles was still marked as running.
            f.loading = false;
            f.blockingLoad = false;
            f.error.clear();
        });
        co_return;
    } catch (...) {
        failure = inventoryFailureText();
    }
    if (!self)
        co_return;
    // The rows, the page number and the page count stay as they are, so a failed page change
    // leaves the position unchanged.
    update([&](InventoryArticlesSiteFields &f) {
        f.listLoading = false;
        f.listError = failure;
        f.loading = false;
        f.blockingLoad = false;
    });
}

QCoro::Task<> InventoryArticlesSiteTabState::refreshCurrentInventoryView()
{
    QPointer<InventoryArticlesSiteTabState> self(this);
    // A load is already on its way and will bring fresh data; a second one would only compete with
    // it.
    if (m_fields.loading || m_fields.listLoading)
        co_return;
    if (m_fields.listView) {
        const int page = std::clamp(m_fields.listPage, 1, std::max(m_fields.listTotalPages, 1));
        // The rayons come first because loadArticlesListPage reads rayon names from them.
        co_await loadRayons();
        if (!self)
            co_return;
        co_await loadArticlesListPage(page, true);
        co_return;
    }
    if (m_fields.mode == kArticlesMode) {
        co_await loadArticlesForSelected();
        if (!self)
            co_return;
    }
    co_await loadRayons();
}

// Refreshes after an article was deleted or duplicated. It doesn't skip when a load is running,
// unlike refreshCurrentInventoryView, since an answer asked before the change may be out of date.
QCoro::Task<> InventoryArticlesSiteTabState::refreshAfterArticleMutation()
{
    QPointer<InventoryArticlesSiteTabState> self(this);
    if (m_fields.listView) {
        co_await loadRayons();
        if (!self)
            co_return;
        // Computed after the reload, from the current fields. If page 4 is noted but 3 pages
        // remain, page 3 is asked; a total of 0 gives page 1.
        const int page = std::clamp(m_fields.listPage, 1, std::max(m_fields.listTotalPages, 1));
        co_await loadArticlesListPage(page, true);
        co_return;
    }
    // Changes the fields only if a rayon is open: in the rayons mode its answer is dropped by its
    // own check.
    co_await loadArticlesForSelected();
    if (!self)
        co_return;
    co_await loadRayons();
}

QCoro::Task<> InventoryArticlesSiteTabState::openRayon(InventoryRayon rayon)
{
    // The selection and the mode must be set before the load starts, because
    // loadArticlesForSelected reads the id and later compares both with its own request. The old
    // rows go at once, so they never appear under the new name.
    update([&](InventoryArticlesSiteFields &f) {
        f.selectedRayonId = rayon.id;
        f.selectedRayonName = rayon.nom;
        f.articles.clear();
        f.mode = kArticlesMode;
        f.loading = true;
        f.blockingLoad = true;
        f.error.clear();
    });
    co_await loadArticlesForSelected();
}

// Returns to the rayons without a request, as they are still in the fields.
void InventoryArticlesSiteTabState::backToRayons()
{
    update([](InventoryArticlesSiteFields &f) {
        f.mode = kRayonsMode;
        f.selectedRayonId = 0;
        f.selectedRayonName.clear();
        f.error.clear();
        // An article load still running will find its rayon closed and drop its answer without
        // lowering these flags, so it is done here.
        f.loading = false;
        f.blockingLoad = false;
    });
}

QCoro::Task<> InventoryArticlesSiteTabState::openListView()
{
    update([](InventoryArticlesSiteFields &f) {
        // Remembered for closeListView, which puts the user back on the rayons or on the open
        // rayon.
        f.modeBeforeList = f.mode;
        f.listView = true;
        f.listLoading = true;
        f.listBlockingLoad = true;
        // The position starts afresh; the count is 1 until the first answer tells the real one.
        f.listPage = 1;
        f.listTotalPages = 1;
        f.listError.clear();
        f.listArticles.clear();
    });
    co_await loadArticlesListPage(1);
}

// Only the list's flags and the mode change. The rayons and articles loaded before are still there
// and show again without a request.
void InventoryArticlesSiteTabState::closeListView()
{
    update([](InventoryArticlesSiteFields &f) {
        f.listView = false;
        f.listLoading = false;
        f.listError.clear();
        f.error.clear();
        f.mode = f.modeBeforeList;
    });
}

QCoro::Task<> InventoryArticlesSiteTabState::changeListPage(int page)
{
    // A page out of range is ignored, not clamped: with 3 pages, asking for 4 does nothing. Clicks
    // during a load are ignored too.
    if (m_fields.listLoading || page < 1 || page > m_fields.listTotalPages)
        co_return;
    co_await loadArticlesListPage(page, true);
}

// ---- Fallback sources -------------------------------------------------------------------------

QCoro::Task<bool> InventoryArticlesSiteTabState::loadAnyFallbackCatalog()
{
    // Tries the inventory catalogue, then the HTML article list, then the catalogue carried by an
    // order. Each source applies its own result, so the first true ends the search. False can also
    // mean that the tab has gone, hence the callers' own test.
    QPointer<InventoryArticlesSiteTabState> self(this);
    if (co_await loadFromInventoryCatalogApi())
        co_return true;
    if (!self)
        co_return false;
    if (co_await loadFromArticlesListEndpoint())
        co_return true;
    if (!self)
        co_return false;
    const bool filled = co_await loadCatalogFallbackFromMobileApi();
    co_return filled;
}

void InventoryArticlesSiteTabState::applyFallbackCatalog(FallbackCatalog catalog)
{
    const InventorySelection current{m_fields.selectedRayonId, m_fields.selectedRayonName, m_fields.mode};
    // Worked out before the update below, which moves the rayons out of the catalogue.
    const InventorySelection kept = inventoryKeepSelection(catalog.rayons, current);
    QList<InventoryArticle> articles;
    if (kept.mode == kArticlesMode) {
        // Sources fill either groups or products. Groups win when present, in the same order of
        // preference as fallbackArticlesForRayon, so that opening a rayon later shows the same
        // rows.
        if (!catalog.groups.isEmpty())
            articles = catalog.groups.value(kept.selectedRayonId);
        else if (!catalog.products.isEmpty())
            articles = articlesFromProducts(catalog.products, kept.selectedRayonId);
    }
    update([&](InventoryArticlesSiteFields &f) {
        f.usingFallbackCatalog = true;
        f.fallbackProducts = std::move(catalog.products);
        f.fallbackArticlesByRayon = std::move(catalog.groups);
        f.rayons = std::move(catalog.rayons);
        f.mode = kept.mode;
        f.selectedRayonId = kept.selectedRayonId;
        f.selectedRayonName = kept.selectedRayonName;
        f.articles = std::move(articles);
        f.loading = false;
        f.blockingLoad = false;
        f.error.clear();
    });
}

QCoro::Task<bool> InventoryArticlesSiteTabState::loadFromInventoryCatalogApi()
{
    QPointer<InventoryArticlesSiteTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // Any failure here only means that this source has nothing to give; false sends
    // loadAnyFallbackCatalog to the next one.
    try {
        const json::object answer = co_await client->fetchInventoryCatalog();
        if (!self)
            co_return false;
        const bool filled = fillFromInventoryCatalog(answer);
        co_return filled;
    } catch (...) {
    }
    co_return false;
}

// Builds a catalogue from the answer without waiting for anything. It returns false, with the
// fields untouched, when the answer holds no usable rayon or product.
bool InventoryArticlesSiteTabState::fillFromInventoryCatalog(const json::object &answer)
{
    const json::value &rayonList = p4vMember(answer, "rayons");
    const json::value &productList = p4vMember(answer, "products");
    // One of the two arrays is enough: rayons can be built from the products' ids alone.
    if (!rayonList.is_array() && !productList.is_array())
        return false;

    InventoryRayonNames names;
    // Kept apart from the names, which also cover rayons known only through a product; the records
    // hold the details of those that the answer really describes.
    InventoryOrderedMap<std::int64_t, InventoryRayon> records;
    for (const json::object &map : p4vMapList(rayonList)) {
        const std::int64_t id = fields::integer(map, {"id"});
        if (id < 1)
            continue;
        names.insert(id, fields::text(map, {"name", "nom"}, inventoryRayonPlaceholderName(id)));
        records.insert(id, InventoryRayon::fromMap(map));
    }

    InventoryArticleGroups groups;
    InventoryRayonCounts counts;
    for (const json::object &map : p4vMapList(productList)) {
        const std::int64_t id = fields::integer(map, {"id"});
        if (id <= 0)
            continue;
        const std::vector<std::int64_t> rayonIds = p4vIntList(p4vMember(map, "rayon_ids"));
        // The first id is the main rayon, and the article is grouped and counted there alone. With
        // rayon_ids 4, 9 it goes under 4, while 9 only gets a name; without ids it goes under 0.
        const std::int64_t mainRayon = rayonIds.empty() ? 0 : rayonIds.front();
        const QString state = fields::text(map, {"stock_state"}, QStringLiteral("success"));
        QString tone = QStringLiteral("alert-success");
        if (state == QLatin1String("danger"))
            tone = QStringLiteral("alert-danger");
        else if (state == QLatin1String("warning"))
            tone = QStringLiteral("alert-warning");
        // Only "danger" and "warning" make an article unavailable; a missing or different state
        // counts as available.
        const bool unavailable = tone != QLatin1String("alert-success");
        const QString label = fields::text(map, {"stock_label"}, QStringLiteral("disponible"));

        InventoryArticle article = inventoryListArticle(
            id, fields::text(map, {"name"}, QStringLiteral("Article #") + QString::number(id)),
            inventoryPriceText(p4vDouble(p4vMember(map, "price"))), fields::text(map, {"image_url", "image"}), mainRayon);
        article.stockClass = tone;
        article.stockLabel = label;
        // For an available article stockMode stays as inventoryListArticle set it.
        if (unavailable)
            article.stockMode = label.toLower().contains(QLatin1String("aujourd'hui")) ? QStringLiteral("today")
                                                                                      : QStringLiteral("indefinite");
        article.stock = unavailable ? 0 : 1;
        groups[mainRayon].append(std::move(article));
        counts[mainRayon] += 1;
        for (const std::int64_t rayonId : rayonIds) {
            // A name already given by the answer is kept; the placeholder serves rayons that only
            // the products mention.
            if (!names.contains(rayonId))
                names.insert(rayonId, inventoryRayonPlaceholderName(rayonId));
        }
    }
    if (names.isEmpty() && groups.isEmpty())
        return false;

    FallbackCatalog catalog;
    for (const auto &[id, name] : names) {
        if (id <= 0)
            continue;
        InventoryRayon rayon = fallbackRayon(id, name, counts.value(id, 0));
        // The image and the place in the hierarchy come from the record, while the count stays the
        // one made above, so that it agrees with the grouped rows.
        if (const InventoryRayon *kept = records.find(id)) {
            rayon.image = kept->image;
            rayon.parentId = kept->parentId;
            rayon.parentName = kept->parentName;
            rayon.hasChildren = kept->hasChildren;
        }
        catalog.rayons.append(std::move(rayon));
    }
    // Always added, and last, even with a count of 0.
    catalog.rayons.append(inventorySansRayon(counts.value(0, 0)));
    catalog.groups = std::move(groups);
    applyFallbackCatalog(std::move(catalog));
    return true;
}

// Reads an endpoint page by page and hands each accepted answer to the callback. A failure stops
// the reading and goes up to the caller, who may already have received some pages.
QCoro::Task<> InventoryArticlesSiteTabState::readAllListPages(QString endpoint,
                                                              std::function<void(const json::object &answer)> read)
{
    QPointer<InventoryArticlesSiteTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    int pages = 1;
    // The count starts at 1, so the first page is always asked. If it tells 3 pages, pages 2 and 3
    // follow; kInventoryMaxPagesRead caps the number of requests whatever the server says.
    for (int page = 1; page <= pages && page <= kInventoryMaxPagesRead; ++page) {
        const P4VForm query = inventoryPageQuery(page);
        const json::object answer = co_await client->adminAjaxGet(endpoint, query);
        // Ends without an exception when the tab has gone, so callers can't take a normal return
        // as proof that all pages were read.
        if (!self)
            co_return;
        requireAjaxSuccess(answer);
        read(answer);
        // Read again after every page: a later answer may tell another count.
        pages = inventoryClampedPage(p4vMember(answer, "total_pages"), 1, kInventoryMaxPagesRead);
    }
}

QCoro::Task<bool> InventoryArticlesSiteTabState::loadFromArticlesListEndpoint()
{
    QPointer<InventoryArticlesSiteTabState> self(this);
    QList<InventoryArticle> articles;
    InventoryRayonNames names;
    try {
        const QString endpoint = QStringLiteral("ajax_articles_list.php");
        // Capturing by reference works because this coroutine waits for the reading to end, which
        // keeps its variables alive for the callback.
        co_await readAllListPages(endpoint, [&](const json::object &answer) {
            const QString html = p4vString(p4vMember(answer, "html"));
            articles += parseArticlesFromListHtml(html);
            for (const auto &[id, name] : parseRayonNamesFromArticlesListHtml(html))
                names.insert(id, name);
        });
    } catch (...) {
        // Pages already read are dropped as well: an incomplete list is not presented as the
        // catalogue.
        co_return false;
    }
    if (!self || (articles.isEmpty() && names.isEmpty()))
        co_return false;

    InventoryArticleGroups groups;
    InventoryRayonCounts counts;
    inventoryGroupByMainRayon(articles, groups, counts);
    // Gives a name to groups whose header was missing from the pages, so that no article is left
    // in a rayon without an entry.
    for (const auto &[id, group] : groups) {
        if (!names.contains(id))
            names.insert(id, id == 0 ? QStringLiteral("Sans rayon") : inventoryRayonPlaceholderName(id));
    }
    QList<std::int64_t> ids;
    for (const auto &[id, name] : names) {
        if (id > 0)
            ids.append(id);
    }
    // Sorted by id first, then by name with a stable sort: rayons whose names differ only in case
    // stay in id order, so 2 "boissons" comes before 9 "Boissons".
    std::sort(ids.begin(), ids.end());
    FallbackCatalog catalog;
    for (const std::int64_t id : ids)
        catalog.rayons.append(fallbackRayon(id, names.value(id), counts.value(id, 0)));
    std::stable_sort(catalog.rayons.begin(), catalog.rayons.end(), [](const InventoryRayon &a, const InventoryRayon &b) {
        return a.nom.toLower() < b.nom.toLower();
    });
    // Added after the sort to stay at the end whatever its name; the name read from the pages is
    // preferred when there is one.
    catalog.rayons.append(inventorySansRayon(counts.value(0, 0), names.value(0, QStringLiteral("Sans rayon"))));
    catalog.groups = std::move(groups);
    applyFallbackCatalog(std::move(catalog));
    co_return true;
}

QCoro::Task<QList<InventoryArticle>> InventoryArticlesSiteTabState::loadArticlesListFallbackAllPages()
{
    // A failed page is not caught here: it ends the whole attempt in
    // loadCatalogFallbackFromMobileApi.
    QList<InventoryArticle> articles;
    const QString endpoint = QStringLiteral("ajax_articles_list.php");
    co_await readAllListPages(endpoint, [&](const json::object &answer) {
        articles += parseArticlesFromListHtml(p4vString(p4vMember(answer, "html")));
    });
    co_return articles;
}

QCoro::Task<QList<InventoryRayon>> InventoryArticlesSiteTabState::loadRayonsListFallbackAllPages(InventoryRayonCounts counts)
{
    // Keyed by id so that a rayon repeated on several pages appears once.
    InventoryOrderedMap<std::int64_t, InventoryRayon> byId;
    const QString endpoint = QStringLiteral("ajax_rayons_list.php");
    co_await readAllListPages(endpoint, [&](const json::object &answer) {
        const json::value &list = p4vMember(answer, "rayons");
        QList<InventoryRayon> rayons;
        // The endpoint's answer may carry rayons as an array or only as HTML; both ways end in the
        // same records.
        if (list.is_array()) {
            for (json::object map : p4vMapList(list)) {
                // The loop works on a copy of each map, and the count made from the articles is
                // written in before parsing, so that fromMap sees it in place of any count sent by
                // the server.
                map["articles_count"] = counts.value(fields::integer(map, {"id"}), 0);
                rayons.append(InventoryRayon::fromMap(map));
            }
        } else {
            rayons = parseRayonsFromListHtml(p4vString(p4vMember(answer, "html")), counts);
        }
        for (const InventoryRayon &rayon : rayons)
            byId.insert(rayon.id, rayon);
    });
    QList<InventoryRayon> rayons;
    for (const auto &[id, rayon] : byId)
        rayons.append(rayon);
    // Makes the result never empty, even when the endpoint lists no rayon.
    rayons.append(inventorySansRayon(counts.value(0, 0)));
    co_return rayons;
}

// Last source: takes the catalogue embedded in an order. If no order gives one, it reads all pages
// of the article list, then those of the rayon list.
QCoro::Task<bool> InventoryArticlesSiteTabState::loadCatalogFallbackFromMobileApi()
{
    QPointer<InventoryArticlesSiteTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    try {
        // The bounds are a century apart, so that the period hardly limits which orders come back.
        const QString start = QStringLiteral("2000-01-01 00:00:00");
        const QString end = QStringLiteral("2100-01-01 00:00:00");
        const P4VOrdersResult orders = co_await client->fetchOrders(1, start, end, 0);
        if (!self)
            co_return false;
        InventoryOrderedMap<std::int64_t, CatalogRayon> rayonIndex;
        InventoryOrderedMap<std::int64_t, CatalogProduct> productIndex;
        if (!orders.orders.isEmpty()) {
            // One order is enough, since only its embedded catalogue is of interest, not the order
            // itself.
            const std::int64_t orderId = orders.orders.first().id;
            const QString uuid = orders.orders.first().uuid;
            const Order order = co_await client->fetchOrder(orderId, uuid);
            if (!self)
                co_return false;
            for (const CatalogRayon &rayon : order.catalogRayons) {
                if (rayon.id >= 1)
                    rayonIndex.insert(rayon.id, rayon);
            }
            for (const CatalogProduct &product : order.catalogProducts) {
                if (product.id >= 1)
                    productIndex.insert(product.id, product);
            }
        }

        FallbackCatalog catalog;
        if (!rayonIndex.isEmpty() || !productIndex.isEmpty()) {
            // Here a product counts in each of its rayons, since articlesFromProducts lists it in
            // each: with rayons 4 and 9 it adds 1 to both. fillFromInventoryCatalog, by contrast,
            // counts the main rayon only.
            InventoryRayonCounts counts;
            std::int64_t withoutRayon = 0;
            for (const auto &[id, product] : productIndex) {
                const QList<std::int64_t> ids = productRayonIds(product);
                if (ids.isEmpty())
                    ++withoutRayon;
                for (const std::int64_t rayonId : ids) {
                    counts[rayonId] += 1;
                    // A product may name a rayon that the order doesn't describe. Without this
                    // entry the product would be counted but have no card to open.
                    if (!rayonIndex.contains(rayonId)) {
                        CatalogRayon placeholder;
                        placeholder.id = rayonId;
                        placeholder.name = inventoryRayonPlaceholderName(rayonId);
                        placeholder.color = QColor::fromRgba(0xFF06070B);
                        rayonIndex.insert(rayonId, placeholder);
                    }
                }
                // The products are stored as they are; their articles are built when a rayon is
                // opened.
                catalog.products.append(product);
            }
            // Gathers each id named as a parent, so that hasChildren below is a simple lookup. It
            // must come after the placeholders are added, to cover the complete index.
            QSet<std::int64_t> parents;
            for (const auto &[id, rayon] : rayonIndex)
                parents.insert(rayon.parentId);
            for (const auto &[id, source] : rayonIndex) {
                InventoryRayon rayon = fallbackRayon(id, source.name, counts.value(id, 0));
                rayon.image = source.imageUrl;
                rayon.parentId = source.parentId;
                // A parent missing from the index leaves parentName at its default.
                if (const CatalogRayon *parent = rayonIndex.find(source.parentId))
                    rayon.parentName = parent->name;
                rayon.hasChildren = parents.contains(id);
                catalog.rayons.append(std::move(rayon));
            }
            catalog.rayons.append(inventorySansRayon(withoutRayon));
        }
        // Empty only when the order gave neither rayon nor product, because the branch above
        // always adds the entry for articles without a rayon.
        if (catalog.rayons.isEmpty()) {
            const QList<InventoryArticle> articles = co_await loadArticlesListFallbackAllPages();
            if (!self)
                co_return false;
            if (!articles.isEmpty()) {
                InventoryRayonCounts counts;
                // Fills the catalogue's groups and the counts in one pass; the counts then go to
                // the rayon list, so cards and rows agree.
                inventoryGroupByMainRayon(articles, catalog.groups, counts);
                catalog.rayons = co_await loadRayonsListFallbackAllPages(counts);
                if (!self)
                    co_return false;
            }
        }
        // Nothing found anywhere: false lets the caller show its error instead of an empty
        // catalogue.
        if (catalog.rayons.isEmpty() && catalog.products.isEmpty())
            co_return false;
        applyFallbackCatalog(std::move(catalog));
        co_return true;
    } catch (...) {
    }
    co_return false;
}

// Rows of one rayon from the catalogue in memory, without a request. Sources that grouped their
// articles are read by key; the order's catalogue goes through its products, where rayon 0 selects
// those without a rayon.
QList<InventoryArticle> InventoryArticlesSiteTabState::fallbackArticlesForRayon(std::int64_t rayonId) const
{
    if (!m_fields.fallbackArticlesByRayon.isEmpty())
        return m_fields.fallbackArticlesByRayon.value(rayonId);
    return articlesFromProducts(m_fields.fallbackProducts, rayonId);
}
