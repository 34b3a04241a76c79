#pragma once
// The catalogue's ordering and layout rules, apart from any widget: the local moves of a drag
// (done on screen before anything is sent), the forms that send an order, the stock colour, and
// the sizes of the cards and tables.

#include <cstdint>
#include <memory>
#include <optional>

#include <QCoroTask>

#include <QColor>
#include <QList>
#include <QString>

#include "api/http_exchange.h"
#include "inventory/inventory_records.h"

class P4VMobileApiClient;

// Moves the dragged rayon to the target's place (as found before the removal); only siblings
// (same parent) move. False when nothing moved.
bool inventoryMoveRayonLocally(QList<InventoryRayon> &rayons, std::int64_t dragged, std::int64_t target);
// The same for the articles of an opened rayon; any two may swap.
bool inventoryMoveArticleLocally(QList<InventoryArticle> &articles, std::int64_t dragged, std::int64_t target);
// The list view's move: both articles must belong to rayon (`rayon1`, 0 below 1).
bool inventoryMoveListArticleLocally(QList<InventoryArticle> &articles, std::int64_t dragged, std::int64_t rayon,
                                     std::int64_t target);
// The page's rows regrouped in the rayons' order: articles gathered per rayon keeping their own
// order; a rayon ranks by its (last) position in rayons, unknown ones last (999999), ties by id.
QList<InventoryArticle> inventoryRegroupListArticles(const QList<InventoryArticle> &articles,
                                                     const QList<InventoryRayon> &rayons);
// The list view's rayon move: the rayon moves among its siblings, then the page is regrouped.
bool inventoryMoveListRayonLocally(QList<InventoryRayon> &rayons, QList<InventoryArticle> &articles,
                                   std::int64_t dragged, std::int64_t target);

// The list view's groups: one per run of rows of one rayon (`rayon1`, 0 below 1), in page order.
struct InventoryListGroup {
    std::int64_t rayonId = 0;
    QString name;
    QList<InventoryArticle> articles;
};
// A group's name: the stored rayon's, else the pages' name for it, else "Rayon #id" / "Sans rayon".
QString inventoryListGroupName(std::int64_t rayonId, const QList<InventoryRayon> &rayons,
                               const InventoryRayonNames &listNames);
QList<InventoryListGroup> inventoryListGroups(const QList<InventoryArticle> &articles,
                                              const QList<InventoryRayon> &rayons, const InventoryRayonNames &listNames);

// The ids a rayon order sends: real rayons (not virtual, id above 0), in order.
QList<std::int64_t> inventoryRayonOrderIds(const QList<InventoryRayon> &rayons);
// ids[0], ids[1], … (no establishment: the client adds it to the query).
P4VForm inventoryRayonOrderForm(const QList<std::int64_t> &ids);
// Posts the order of the rayons' real ids (nothing with fewer than two); throws the server's refusal.
QCoro::Task<> inventoryPersistRayonsOrder(std::shared_ptr<P4VMobileApiClient> client, QList<InventoryRayon> rayons);

// Awaits an order post: empty when it went through, else the server's message, or otherFailure
// for a failure that is not the server's.
QCoro::Task<QString> inventoryOrderPostFailure(QCoro::Task<> post, QString otherFailure);

// The ids an article order sends: those above 0, in order.
QList<std::int64_t> inventoryArticleOrderIds(const QList<InventoryArticle> &articles);
// groups_json {"<rayon>":[ids]} (rayon below 0 as 0) and entreprise.
P4VForm inventoryArticleOrderForm(std::int64_t rayonId, const QList<std::int64_t> &ids, int entreprise);

// The stock colour of an article: orange for a warning class, red for a danger class, orange when
// out of stock for today only, green in stock, red otherwise.
QColor inventoryArticleStockColor(const InventoryArticle &article);

// Grid columns: 2 on a phone (shortest side below 600), else 4 below 800 wide, 5 from 800.
int inventoryGridColumns(double shortestSide, double width);
// A card's width for the available width, and its height (at least 96).
double inventoryGridCardWidth(double available, int columns);
double inventoryGridCardHeight(double cardWidth);
// The screen card's height: the space offered (the screen height less its insets and 20 when
// that is unbounded or no positive number), held between 260 and the screen height; on a screen
// lower than 260 the screen height wins.
double inventoryScreenCardHeight(std::optional<double> offered, double screenHeight, double verticalInsets);

// The list view's five column widths (article, price, VAT, availability, actions) for a table
// at least 770 wide; together exactly the table's width.
struct InventoryListColumns {
    double table = 770;
    double article = 220;
    double price = 100;
    double vat = 100;
    double stock = 170;
    double actions = 180;
};
InventoryListColumns inventoryListColumns(double available);
// The rayons table: at least 540 wide; "Rayon" and "Couleur" share what is above 540, "Actions" 120.
struct InventoryRayonsColumns {
    double table = 540;
    double rayon = 240;
    double colour = 180;
    double actions = 120;
};
InventoryRayonsColumns inventoryRayonsColumns(double available);

// The label of a rayon colour key: the palette's, else "Défaut".
QString inventoryRayonColorLabel(const QString &key);
