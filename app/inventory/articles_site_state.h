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
};
