#pragma once
// The articles page's state, apart from any widget: the rayon grid, the articles of the opened
// rayon and the paged list of all articles, loaded from the inventory sources with a cascade of
// fallback sources when the main one fails or has no rayon. Screens read fields() and follow
// changed(); every change is one update. Operations never throw: failures end in `error` (grid)
// or `listError` (list). The page is "still shown" while this object lives: each operation checks
// it after every wait and drops its result when it is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <boost/json/fwd.hpp>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include "api/catalog.h"
#include "inventory/inventory_records.h"

class P4VMobileApiClient;

struct InventoryArticlesSiteFields {
    bool loading = true;      // a grid load runs
    bool blockingLoad = true; // it replaces what is shown (with nothing shown: the loading placeholder)
    QString error;            // failure of the grid views
    QString mode = QStringLiteral("rayons"); // "rayons" or "articles" (one rayon opened)
    QList<InventoryRayon> rayons;
    QList<InventoryArticle> articles; // of the selected rayon
    std::int64_t selectedRayonId = 0; // 0: "Sans rayon"
    QString selectedRayonName;
    bool usingFallbackCatalog = false;
    QList<CatalogProduct> fallbackProducts;
    InventoryArticleGroups fallbackArticlesByRayon;
    bool listView = false;
    bool listLoading = false;
    bool listBlockingLoad = true;
    QString listError;
    int listPage = 1;       // 1 … 1000
    int listTotalPages = 1; // 1 … 1000
    QList<InventoryArticle> listArticles;
    InventoryRayonNames listRayonNames; // list loads add and replace names, never remove one
    QString modeBeforeList = QStringLiteral("rayons"); // the grid mode restored when the list closes

    // ---- Drags (rayon cards and list group headers; article cards and list rows)
    std::optional<std::int64_t> draggingRayonId;
    std::optional<std::int64_t> rayonHoverTargetId;
    bool savingRayonOrder = false; // no rayon drag starts, no drop is taken
    bool rayonOrderChanged = false;
    std::optional<std::int64_t> articleHoverTargetId;
    bool savingArticleOrder = false;
    bool articleOrderChanged = false;
    std::optional<std::int64_t> listDragRayonId; // the rayon of the list row being dragged
};

// The selection after a rayon load: an opened rayon stays open (taking its new name) while the
// new list holds it; otherwise the grid goes back to "rayons" with no selection.
struct InventorySelection {
    std::int64_t selectedRayonId = 0;
    QString selectedRayonName;
    QString mode;
};
InventorySelection inventoryKeepSelection(const QList<InventoryRayon> &rayons, const InventorySelection &current);

class InventoryArticlesSiteTabState : public QObject {
    Q_OBJECT
public:
    InventoryArticlesSiteTabState(std::shared_ptr<P4VMobileApiClient> client, int entreprise, QObject *parent = nullptr);

    std::shared_ptr<P4VMobileApiClient> client() const { return m_client; }
    int entreprise() const { return m_entreprise; }
    const InventoryArticlesSiteFields &fields() const { return m_fields; }
    // One state update: applies change and tells the screens.
    void update(const std::function<void(InventoryArticlesSiteFields &)> &change);

    // ---- Loading
    // The page's start: the rayons, once.
    void start();
    QCoro::Task<> loadRayons();
    QCoro::Task<> loadArticlesForSelected();
    QCoro::Task<> loadArticlesListPage(int page, bool preserveRows);
    QCoro::Task<> loadArticlesListPage(int page) { return loadArticlesListPage(page, false); }
    // The refresh entry (F5, the refresh button).
    QCoro::Task<> refreshCurrentInventoryView();
    // After an article was saved, deleted or duplicated: the list view reloads the rayons and its
    // page (kept on screen meanwhile); the grid the opened rayon's articles, then the rayons.
    QCoro::Task<> refreshAfterArticleMutation();

    // ---- What the screens read
    QList<InventoryRayon> currentRayons() const;
    // `articles`, else the fallback catalogue's articles of the selected rayon.
    QList<InventoryArticle> currentArticles() const;

    // ---- Navigation
    QCoro::Task<> openRayon(InventoryRayon rayon);
    void backToRayons();
    QCoro::Task<> openListView();
    void closeListView();
    // Refused while a list page loads or outside 1 … listTotalPages; keeps the rows meanwhile.
    QCoro::Task<> changeListPage(int page);

    // ---- Reordering by dragging. The moves change the order on screen at once; the end of a
    // drag sends it (once, whatever reported the end) and on failure shows a notice and brings
    // the server's order back.
    void rayonDragStarted(std::int64_t rayonId);
    // A rayon card or list group header the drag entered (false: refused) or moves over.
    bool rayonDragEnter(std::int64_t carried, std::int64_t target);
    void rayonDragMove(std::int64_t carried, std::int64_t target);
    void rayonDragLeave(std::int64_t target);
    QCoro::Task<> finishRayonDrag();
    void articleDragStarted(std::int64_t listRayonId);
    bool articleDragEnter(std::int64_t carried, std::int64_t target);
    void articleDragMove(std::int64_t carried, std::int64_t target);
    void articleDragLeave(std::int64_t target);
    QCoro::Task<> finishArticleDrag();
    // The list view's rows: both of one rayon.
    bool listArticleDragEnter(std::int64_t carried, std::int64_t carriedRayon, std::int64_t target,
                              std::int64_t targetRayon);
    void listArticleDragMove(std::int64_t carried, std::int64_t carriedRayon, std::int64_t target,
                             std::int64_t targetRayon);
    QCoro::Task<> finishListArticleDrag();
    // Post an order (nothing with fewer than two ids); they throw the server's refusal.
    QCoro::Task<> persistRayonsOrder(QList<InventoryRayon> rayons);
    QCoro::Task<> persistArticlesOrderForRayon(std::int64_t rayonId, QList<InventoryArticle> articles);

    // ---- Article and rayon actions (the screen asks for the confirmation first). A second
    // delete or duplicate of an article while its call runs is ignored.
    QCoro::Task<> deleteArticle(InventoryArticle article);
    QCoro::Task<> duplicateArticle(InventoryArticle article);
    bool articleActionRunning(std::int64_t articleId) const { return m_articleActions.contains(articleId); }
    QCoro::Task<> deleteRayon(InventoryRayon rayon);
    // The rayons, then in the list view its page (rows kept).
    QCoro::Task<> refreshAfterRayonMutation();

    // ---- Fallback catalogue sources, tried in this order; each true when it filled the page
    QCoro::Task<bool> loadAnyFallbackCatalog();
    QCoro::Task<bool> loadFromInventoryCatalogApi();
    QCoro::Task<bool> loadFromArticlesListEndpoint();
    QCoro::Task<bool> loadCatalogFallbackFromMobileApi();
    // Every page of the back office's lists (at most 100); they fail when a page fails.
    QCoro::Task<QList<InventoryArticle>> loadArticlesListFallbackAllPages();
    QCoro::Task<QList<InventoryRayon>> loadRayonsListFallbackAllPages(InventoryRayonCounts counts);
    QList<InventoryArticle> fallbackArticlesForRayon(std::int64_t rayonId) const;

    // ---- Readers of the back office's articles and rayons list pages (list_html_readers.cpp)
    static QList<InventoryArticle> parseArticlesFromListHtml(const QString &html);
    static QString parseArticleColorFromListRow(const QString &row);
    static InventoryRayonNames parseRayonNamesFromArticlesListHtml(const QString &html);
    static QList<InventoryRayon> parseRayonsFromListHtml(const QString &html, const InventoryRayonCounts &counts);

Q_SIGNALS:
    void changed();
    // A message for the user (a failed action or reorder); the screen shows it as a notice.
    void notice(const QString &message);

private:
    // What a fallback source found, applied in one update.
    struct FallbackCatalog {
        QList<InventoryRayon> rayons;
        QList<CatalogProduct> products;
        InventoryArticleGroups groups;
    };
    void applyFallbackCatalog(FallbackCatalog catalog);
    // After a failed load: the fallback cascade, else the failure's message on the grid.
    QCoro::Task<> fallBackOrFail(QString failure);
    // The catalogue API's answer as the page's catalogue; false when it holds nothing.
    bool fillFromInventoryCatalog(const boost::json::object &answer);
    // Every page of a back-office list, one request at a time, at most 100; read takes each answer.
    QCoro::Task<> readAllListPages(QString endpoint, std::function<void(const boost::json::object &answer)> read);

    std::shared_ptr<P4VMobileApiClient> m_client;
    int m_entreprise = 0;
    InventoryArticlesSiteFields m_fields;
    bool m_started = false;
    // Re-entry guards of the ends of drags (changed without a redraw).
    bool m_finishingRayonDrag = false;
    bool m_finishingArticleDrag = false;
    bool m_finishingListArticleDrag = false;
    QList<std::int64_t> m_articleActions; // articles whose delete or duplicate call runs
};
