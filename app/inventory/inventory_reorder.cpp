/*
 * Holds the catalogue's ordering and layout arithmetic without touching a widget. A drag first
 * changes the lists in place through one of the move functions, which report whether anything
 * moved; the resulting list is then reduced to ids, and the ids to a form. Rayon orders are also
 * posted from here, and a helper turns a failed post into a text to show. In the list view the
 * articles follow the rayons, so a rayon move regroups the rows, and the groups are then cut from
 * consecutive rows. The last functions compute colours, card sizes and column widths from their
 * arguments alone.
 */
#include "inventory/inventory_reorder.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <boost/json.hpp>

#include "api/ajax_success.h"
#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/rayon_color_dot.h"

namespace {

std::int64_t listRayonOf(const InventoryArticle &article)
{
    return article.rayon1 < 1 ? 0 : article.rayon1;
}

template <typename T, typename Id>
qsizetype indexOf(const QList<T> &items, Id id)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (id(items[i]))
            return i;
    }
    return -1;
}

// Removes the item at from and puts it at to (an index found before the removal).
template <typename T>
void moveTo(QList<T> &items, qsizetype from, qsizetype to)
{
    // Because the target index dates from before the removal, the side depends on the direction.
    // In A B C D, A dropped on C gives B C A D, after the target, while D dropped on B gives A D B
    // C, before it.
    T moved = items.takeAt(from);
    items.insert(std::min(to, items.size()), std::move(moved));
}

} // namespace

bool inventoryMoveRayonLocally(QList<InventoryRayon> &rayons, std::int64_t dragged, std::int64_t target)
{
    // Refusing ids below 1 keeps the synthetic "Sans rayon" entry, id 0, from being dragged or
    // used as a target.
    if (dragged < 1 || target < 1 || dragged == target)
        return false;
    const qsizetype from = indexOf(rayons, [&](const InventoryRayon &r) { return r.id == dragged; });
    const qsizetype to = indexOf(rayons, [&](const InventoryRayon &r) { return r.id == target; });
    if (from < 0 || to < 0 || from == to || rayons[from].parentId != rayons[to].parentId)
        return false;
    moveTo(rayons, from, to);
    return true;
}

bool inventoryMoveArticleLocally(QList<InventoryArticle> &articles, std::int64_t dragged, std::int64_t target)
{
    if (dragged < 1 || target < 1 || dragged == target)
        return false;
    const qsizetype from = indexOf(articles, [&](const InventoryArticle &a) { return a.id == dragged; });
    const qsizetype to = indexOf(articles, [&](const InventoryArticle &a) { return a.id == target; });
    if (from < 0 || to < 0 || from == to)
        return false;
    moveTo(articles, from, to);
    return true;
}

bool inventoryMoveListArticleLocally(QList<InventoryArticle> &articles, std::int64_t dragged, std::int64_t rayon,
                                     std::int64_t target)
{
    if (dragged < 1 || target < 1 || dragged == target)
        return false;
    // An article found under another rayon counts as not found, so a drop across rayons returns
    // false and leaves the list as it was.
    const qsizetype from =
        indexOf(articles, [&](const InventoryArticle &a) { return a.id == dragged && listRayonOf(a) == rayon; });
    const qsizetype to =
        indexOf(articles, [&](const InventoryArticle &a) { return a.id == target && listRayonOf(a) == rayon; });
    if (from < 0 || to < 0 || from == to)
        return false;
    moveTo(articles, from, to);
    return true;
}

QList<InventoryArticle> inventoryRegroupListArticles(const QList<InventoryArticle> &articles,
                                                     const QList<InventoryRayon> &rayons)
{
    std::map<std::int64_t, qsizetype> position;
    for (qsizetype i = 0; i < rayons.size(); ++i)
        position[rayons[i].id < 1 ? 0 : rayons[i].id] = i; // a repeated id: the last place counts
    std::map<std::int64_t, QList<InventoryArticle>> gathered;
    QList<std::int64_t> ids;
    for (const InventoryArticle &article : articles) {
        const std::int64_t rayon = listRayonOf(article);
        // ids lists each rayon once, at its first article, and is what gets sorted; the articles
        // inside a group are never reordered. With rayons 5, 2 and rows of rayons 2, 5, 9, 2, the
        // result runs 5, 2, 2, 9.
        if (!gathered.contains(rayon))
            ids.append(rayon);
        gathered[rayon].append(article);
    }
    auto rank = [&](std::int64_t id) -> qsizetype {
        const auto found = position.find(id);
        return found == position.end() ? 999999 : found->second;
    };
    // The ids are distinct, so breaking ties by id gives one fixed order even though std::sort is
    // not stable. Unknown rayons 0 and 9 share a rank and come out as 0, then 9.
    std::sort(ids.begin(), ids.end(), [&](std::int64_t a, std::int64_t b) {
        const qsizetype ra = rank(a);
        const qsizetype rb = rank(b);
        return ra != rb ? ra < rb : a < b;
    });
    QList<InventoryArticle> regrouped;
    for (std::int64_t id : ids)
        regrouped.append(gathered[id]);
    return regrouped;
}

bool inventoryMoveListRayonLocally(QList<InventoryRayon> &rayons, QList<InventoryArticle> &articles,
                                   std::int64_t dragged, std::int64_t target)
{
    // The rayons must move first, as the regrouping ranks the articles by the new positions.
    if (!inventoryMoveRayonLocally(rayons, dragged, target))
        return false;
    if (!articles.isEmpty())
        articles = inventoryRegroupListArticles(articles, rayons);
    return true;
}

QString inventoryListGroupName(std::int64_t rayonId, const QList<InventoryRayon> &rayons,
                               const InventoryRayonNames &listNames)
{
    const std::int64_t id = rayonId < 1 ? 0 : rayonId;
    for (const InventoryRayon &rayon : rayons) {
        // A stored rayon with a blank name is passed over, so the name gathered from the pages can
        // still serve.
        if (rayon.id == id && !rayon.nom.trimmed().isEmpty())
            return rayon.nom;
    }
    const QString listed = listNames.value(id).trimmed();
    if (!listed.isEmpty())
        return listed;
    return id == 0 ? QStringLiteral("Sans rayon") : inventoryRayonPlaceholderName(id);
}

QList<InventoryListGroup> inventoryListGroups(const QList<InventoryArticle> &articles,
                                              const QList<InventoryRayon> &rayons, const InventoryRayonNames &listNames)
{
    QList<InventoryListGroup> groups;
    for (const InventoryArticle &article : articles) {
        const std::int64_t rayon = listRayonOf(article);
        // Only the last group is compared, so rows of rayons 3, 3, 5, 3 make three groups. One
        // group per rayon needs rows that are already regrouped.
        if (groups.isEmpty() || groups.last().rayonId != rayon)
            groups.append(InventoryListGroup{rayon, inventoryListGroupName(rayon, rayons, listNames), {}});
        groups.last().articles.append(article);
    }
    return groups;
}

QList<std::int64_t> inventoryRayonOrderIds(const QList<InventoryRayon> &rayons)
{
    QList<std::int64_t> ids;
    for (const InventoryRayon &rayon : rayons) {
        if (!rayon.isVirtual && rayon.id > 0)
            ids.append(rayon.id);
    }
    return ids;
}

P4VForm inventoryRayonOrderForm(const QList<std::int64_t> &ids)
{
    P4VForm form;
    for (qsizetype i = 0; i < ids.size(); ++i)
        form.emplace_back(QStringLiteral("ids[%1]").arg(i), QString::number(ids[i]));
    return form;
}

QCoro::Task<> inventoryPersistRayonsOrder(std::shared_ptr<P4VMobileApiClient> client, QList<InventoryRayon> rayons)
{
    const QList<std::int64_t> ids = inventoryRayonOrderIds(rayons);
    // A single rayon has no order to save, so nothing is posted. The client and the list are taken
    // by value because the coroutine may outlive its caller's variables.
    if (ids.size() < 2 || !client)
        co_return;
    const P4VForm form = inventoryRayonOrderForm(ids);
    const boost::json::object reply = co_await client->adminAjaxPost(QStringLiteral("ajax_rayon_reorder.php"), form);
    requireAjaxSuccess(reply, QStringLiteral("Impossible de sauvegarder les rayons."));
}

QCoro::Task<QString> inventoryOrderPostFailure(QCoro::Task<> post, QString otherFailure)
{
    // Awaiting inside the try makes the post's exception surface here, so the caller gets a text
    // to show instead of an exception.
    try {
        co_await post;
    } catch (const P4VApiException &error) {
        co_return error.message;
    } catch (...) {
        co_return otherFailure;
    }
    co_return QString();
}

QList<std::int64_t> inventoryArticleOrderIds(const QList<InventoryArticle> &articles)
{
    QList<std::int64_t> ids;
    for (const InventoryArticle &article : articles) {
        if (article.id > 0)
            ids.append(article.id);
    }
    return ids;
}

P4VForm inventoryArticleOrderForm(std::int64_t rayonId, const QList<std::int64_t> &ids, int entreprise)
{
    boost::json::array order;
    for (std::int64_t id : ids)
        order.emplace_back(id);
    boost::json::object groups;
    // Rayon 7 with ids 3 and 1 is sent as {"7":[3,1]}; the array's order is the order to save.
    groups[std::to_string(std::max<std::int64_t>(rayonId, 0))] = std::move(order);
    return P4VForm{{QStringLiteral("groups_json"), QString::fromStdString(boost::json::serialize(groups))},
                   {QStringLiteral("entreprise"), QString::number(entreprise)}};
}

QColor inventoryArticleStockColor(const InventoryArticle &article)
{
    static const QColor green(0xFF2DC702u);
    static const QColor orange(0xFFFF8903u);
    static const QColor red(0xFFFF4242u);
    const QString tone = article.stockClass.toLower();
    // The class is tested before the stock, so a warning class gives orange even at stock 0. The
    // lower-casing above makes "Alert-Warning" match too.
    if (tone.contains(QLatin1String("warning")))
        return orange;
    if (tone.contains(QLatin1String("danger")))
        return red;
    if (article.stock == 0 && article.stockMode == QLatin1String("today"))
        return orange;
    return article.stock != 0 ? green : red;
}

int inventoryGridColumns(double shortestSide, double width)
{
    if (shortestSide < 600)
        return 2;
    return width < 800 ? 4 : 5;
}

double inventoryGridCardWidth(double available, int columns)
{
    // The row has a gap of 10 on both edges and between cards, one more than the columns: 400 wide
    // in 2 columns gives (400 - 30) / 2 = 185. columns must not be 0.
    return (available - (columns + 1) * 10.0) / columns;
}

double inventoryGridCardHeight(double cardWidth)
{
    // A card 185 wide is about 131.6 high; below roughly 141.5 wide the minimum of 96 takes over.
    return std::max(96.0, cardWidth / 1.22 - 20);
}

double inventoryScreenCardHeight(std::optional<double> offered, double screenHeight, double verticalInsets)
{
    double height = offered.value_or(0);
    // An unbounded layout may offer infinity, which must not reach the bounds below. With a screen
    // of 800 and insets of 50, the height becomes 730.
    if (!offered || !std::isfinite(height) || height <= 0)
        height = screenHeight - verticalInsets - 20;
    // Never std::clamp: below 260 px of screen its bounds would be inverted.
    return std::min(std::max(height, 260.0), screenHeight);
}

InventoryListColumns inventoryListColumns(double available)
{
    InventoryListColumns c;
    c.table = std::max(available, 770.0);
    const double x = c.table - 770;
    // The base widths add up to 770 and the shares to 1, so a change to one must be made up in
    // another. For 870 the columns are 266, 114, 114, 186 and 190.
    c.article = 220 + 0.46 * x;
    c.price = 100 + 0.14 * x;
    c.vat = 100 + 0.14 * x;
    c.stock = 170 + 0.16 * x;
    c.actions = 180 + 0.10 * x;
    return c;
}

InventoryRayonsColumns inventoryRayonsColumns(double available)
{
    InventoryRayonsColumns c;
    // The 20 comes off before the minimum applies. For 660 the table is 640: 308 and 212, plus the
    // actions column, which stays at 120.
    c.table = std::max(available - 20, 540.0);
    const double x = c.table - 540;
    c.rayon = 240 + 0.68 * x;
    c.colour = 180 + 0.32 * x;
    return c;
}

QString inventoryRayonColorLabel(const QString &key)
{
    const QString paletteKey = inventoryPaletteKey(key);
    if (!paletteKey.isEmpty()) {
        for (const InventoryPaletteEntry &entry : inventoryModalColors()) {
            if (entry.key == paletteKey)
                return entry.label;
        }
    }
    // Reached both when the key has no palette key and when the palette has no entry for it.
    return QString::fromUtf8("Défaut");
}
