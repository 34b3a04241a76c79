// The articles page's reorders and actions: drags of rayons and articles (cards and list rows),
// their posts, and the deletion and duplication of articles and the deletion of rayons.

#include <algorithm>

#include <boost/json.hpp>
#include <QPointer>

#include "api/ajax_success.h"
#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "inventory/articles_site_state.h"
#include "inventory/inventory_reorder.h"

namespace {

// Shown when a failed save isn't a P4VApiException; a P4VApiException shows its own message
// instead.
const QString kRayonOrderFailed = QStringLiteral("Réorganisation des rayons impossible.");
const QString kArticleOrderFailed = QStringLiteral("Réorganisation des articles impossible.");

// Folds zero and negative ids into 0, the group of articles without a rayon, so that the two sides
// of a comparison use the same key: -1 and 0 both give 0, while 7 stays 7.
std::int64_t listRayon(std::int64_t rayon)
{
    return rayon < 1 ? 0 : rayon;
}

} // namespace

// ---- Rayon drags

void InventoryArticlesSiteTabState::rayonDragStarted(std::int64_t rayonId)
{
    // Forgets what the previous drag left behind. The carried id is kept because finishRayonDrag
    // needs it to find which siblings to save.
    update([&](InventoryArticlesSiteFields &f) {
        f.draggingRayonId = rayonId;
        f.rayonHoverTargetId.reset();
        f.rayonOrderChanged = false;
    });
}

// Moves the carried rayon to the target's place in the local fields only; finishRayonDrag does the
// saving. True means that the target was accepted, even when the move changed nothing.
bool InventoryArticlesSiteTabState::rayonDragEnter(std::int64_t carried, std::int64_t target)
{
    // While an order is being saved, further moves are refused, so the displayed order stays the
    // one that was posted.
    if (carried < 1 || carried == target || m_fields.savingRayonOrder)
        return false;
    update([&](InventoryArticlesSiteFields &f) {
        // In the list view the rows shown under the rayon headers have to follow their rayon,
        // hence the second helper, which also takes listArticles.
        const bool moved = f.listView ? inventoryMoveListRayonLocally(f.rayons, f.listArticles, carried, target)
                                      : inventoryMoveRayonLocally(f.rayons, carried, target);
        // The flag is only raised here, never lowered: a last step that moves nothing must not
        // hide an earlier one that did.
        if (moved)
            f.rayonOrderChanged = true;
        // Recorded even without a move, since rayonDragMove compares against it to skip repeated
        // events on the same card.
        f.rayonHoverTargetId = target;
    });
    return true;
}

void InventoryArticlesSiteTabState::rayonDragMove(std::int64_t carried, std::int64_t target)
{
    // The cards move once per target; the list's headers at every movement.
    if (!m_fields.listView && m_fields.rayonHoverTargetId == target)
        return;
    rayonDragEnter(carried, target);
}

void InventoryArticlesSiteTabState::rayonDragLeave(std::int64_t target)
{
    // A leave can arrive after the next target's enter. If the hover has already gone from 4 to 5,
    // the late leave of 4 must not clear 5.
    if (m_fields.rayonHoverTargetId == target)
        update([](InventoryArticlesSiteFields &f) { f.rayonHoverTargetId.reset(); });
}

// Ends a drag: finds the carried rayon's siblings, posts their new order, and on failure reloads
// the rayons. The local order is already on screen before the server has agreed to it.
QCoro::Task<> InventoryArticlesSiteTabState::finishRayonDrag()
{
    // The flag stays up across the awaits below, so a second end-of-drag event can't post the same
    // order again.
    if (m_finishingRayonDrag)
        co_return;
    m_finishingRayonDrag = true;
    // The tab may be destroyed while a request is pending. The QPointer then turns null, and
    // members must not be touched after an await without testing it.
    QPointer<InventoryArticlesSiteTabState> self(this);
    std::optional<std::int64_t> siblingKey;
    // Has to run before draggingRayonId is reset just below. The key is the carried rayon's
    // parent, because only rayons under the same parent are ordered together.
    for (const InventoryRayon &rayon : m_fields.rayons) {
        if (m_fields.draggingRayonId && rayon.id == *m_fields.draggingRayonId) {
            siblingKey = rayon.parentId;
            break;
        }
    }
    update([](InventoryArticlesSiteFields &f) {
        f.draggingRayonId.reset();
        f.rayonHoverTargetId.reset();
    });
    // Nothing moved, or the carried rayon is no longer in the list: the drag ends without a
    // request.
    if (!m_fields.rayonOrderChanged || !siblingKey) {
        update([](InventoryArticlesSiteFields &f) { f.rayonOrderChanged = false; });
        m_finishingRayonDrag = false;
        co_return;
    }
    // From here until the end, rayonDragEnter refuses new moves.
    update([](InventoryArticlesSiteFields &f) { f.savingRayonOrder = true; });
    // Filtering keeps the order of m_fields.rayons, which is the order the user has just made.
    QList<InventoryRayon> siblings;
    for (const InventoryRayon &rayon : m_fields.rayons) {
        if (rayon.parentId == *siblingKey)
            siblings.append(rayon);
    }
    QString failure;
    try {
        co_await persistRayonsOrder(siblings);
        // The cards already show the new order, but the list's rows come from a server page and
        // are read again. Both loads catch their own failed requests, so the failure text below
        // concerns the post.
        if (self && m_fields.listView) {
            co_await loadRayons();
            if (self) {
                // The reload may have left fewer pages: page 5 of 3 becomes 3. The inner max keeps
                // the upper bound at 1 or more, as std::clamp requires when the total is 0.
                const int page = std::clamp(m_fields.listPage, 1, std::max(m_fields.listTotalPages, 1));
                co_await loadArticlesListPage(page, true);
            }
        }
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = kRayonOrderFailed;
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        Q_EMIT notice(failure);
        co_await loadRayons(); // the server's order comes back
        if (!self)
            co_return;
    }
    // Lowered only after any reload, so that no drag starts on an order about to be replaced.
    update([](InventoryArticlesSiteFields &f) {
        f.savingRayonOrder = false;
        f.rayonOrderChanged = false;
    });
    m_finishingRayonDrag = false;
}

QCoro::Task<> InventoryArticlesSiteTabState::persistRayonsOrder(QList<InventoryRayon> rayons)
{
    // Not a coroutine itself: it hands over the helper's task, and a failure surfaces where
    // finishRayonDrag awaits it, inside its try block.
    return inventoryPersistRayonsOrder(m_client, std::move(rayons));
}

// ---- Article drags

void InventoryArticlesSiteTabState::articleDragStarted(std::int64_t listRayonId)
{
    // The list holds several rayons at once, so the group being reordered is noted there; the grid
    // uses selectedRayonId instead.
    update([&](InventoryArticlesSiteFields &f) {
        f.articleHoverTargetId.reset();
        f.articleOrderChanged = false;
        if (f.listView)
            f.listDragRayonId = listRayon(listRayonId);
    });
}

// The grid's counterpart of rayonDragEnter, with the same refusals and the same meaning of the
// returned value.
bool InventoryArticlesSiteTabState::articleDragEnter(std::int64_t carried, std::int64_t target)
{
    if (carried < 1 || carried == target || m_fields.savingArticleOrder)
        return false;
    update([&](InventoryArticlesSiteFields &f) {
        if (inventoryMoveArticleLocally(f.articles, carried, target))
            f.articleOrderChanged = true;
        f.articleHoverTargetId = target;
    });
    return true;
}

void InventoryArticlesSiteTabState::articleDragMove(std::int64_t carried, std::int64_t target)
{
    // Unlike rayonDragMove, this has no shortcut for an unchanged target: the move is tried at
    // every movement.
    articleDragEnter(carried, target);
}

void InventoryArticlesSiteTabState::articleDragLeave(std::int64_t target)
{
    // Same guard as for rayons: a late leave must not wipe the hover of a newer target.
    if (m_fields.articleHoverTargetId == target)
        update([](InventoryArticlesSiteFields &f) { f.articleHoverTargetId.reset(); });
}

// Saves the grid's order for the open rayon. Without a change it ends with no request; after a
// failure the rayon's articles are loaded again.
QCoro::Task<> InventoryArticlesSiteTabState::finishArticleDrag()
{
    if (m_finishingArticleDrag)
        co_return;
    m_finishingArticleDrag = true;
    QPointer<InventoryArticlesSiteTabState> self(this);
    const bool changedOrder = m_fields.articleOrderChanged;
    update([](InventoryArticlesSiteFields &f) { f.articleHoverTargetId.reset(); });
    if (!changedOrder) {
        m_finishingArticleDrag = false;
        co_return;
    }
    update([](InventoryArticlesSiteFields &f) { f.savingArticleOrder = true; });
    // The list is passed by value, so the post works on the order as it was at the drop, whatever
    // happens to m_fields.articles meanwhile.
    QCoro::Task<> post = persistArticlesOrderForRayon(m_fields.selectedRayonId, m_fields.articles);
    // Turns the outcome into text: an empty string means that the order was saved, so no try block
    // is needed here.
    QCoro::Task<QString> posting = inventoryOrderPostFailure(std::move(post), kArticleOrderFailed);
    const QString failure = co_await posting;
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        Q_EMIT notice(failure);
        co_await loadArticlesForSelected();
        if (!self)
            co_return;
    }
    update([](InventoryArticlesSiteFields &f) {
        f.savingArticleOrder = false;
        f.articleOrderChanged = false;
    });
    m_finishingArticleDrag = false;
}

bool InventoryArticlesSiteTabState::listArticleDragEnter(std::int64_t carried, std::int64_t carriedRayon,
                                                        std::int64_t target, std::int64_t targetRayon)
{
    // An article can be reordered only inside its own group. Rayons 3 and 5 are refused, while -1
    // and 0 count as the same group.
    if (carried < 1 || carried == target || listRayon(carriedRayon) != listRayon(targetRayon)
        || m_fields.savingArticleOrder)
        return false;
    update([&](InventoryArticlesSiteFields &f) {
        if (inventoryMoveListArticleLocally(f.listArticles, carried, listRayon(targetRayon), target)) {
            f.articleOrderChanged = true;
            // Set along with the change flag, so that the group saved at the drop is the one where
            // rows really moved.
            f.listDragRayonId = listRayon(targetRayon);
        }
        f.articleHoverTargetId = target;
    });
    return true;
}

void InventoryArticlesSiteTabState::listArticleDragMove(std::int64_t carried, std::int64_t carriedRayon,
                                                       std::int64_t target, std::int64_t targetRayon)
{
    listArticleDragEnter(carried, carriedRayon, target, targetRayon);
}

// The list's version of finishArticleDrag. It saves one rayon's rows only, the group noted in
// listDragRayonId.
QCoro::Task<> InventoryArticlesSiteTabState::finishListArticleDrag()
{
    if (m_finishingListArticleDrag)
        co_return;
    m_finishingListArticleDrag = true;
    QPointer<InventoryArticlesSiteTabState> self(this);
    const bool changedOrder = m_fields.articleOrderChanged;
    // Both values are copied first, because the fields can change while the post is awaited.
    const std::optional<std::int64_t> rayon = m_fields.listDragRayonId;
    update([](InventoryArticlesSiteFields &f) { f.articleHoverTargetId.reset(); });
    if (!changedOrder || !rayon || *rayon < 0) {
        update([](InventoryArticlesSiteFields &f) {
            f.articleOrderChanged = false;
            f.listDragRayonId.reset();
        });
        m_finishingListArticleDrag = false;
        co_return;
    }
    update([](InventoryArticlesSiteFields &f) { f.savingArticleOrder = true; });
    // Rows of other rayons are left out; those kept stay in their displayed order, which is the
    // order to save.
    QList<InventoryArticle> rows;
    for (const InventoryArticle &article : m_fields.listArticles) {
        if (listRayon(article.rayon1) == *rayon)
            rows.append(article);
    }
    QCoro::Task<> post = persistArticlesOrderForRayon(*rayon, rows);
    QCoro::Task<QString> posting = inventoryOrderPostFailure(std::move(post), kArticleOrderFailed);
    const QString failure = co_await posting;
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        Q_EMIT notice(failure);
        // The page is read again with its rows kept on screen meanwhile, then the rayons.
        co_await loadArticlesListPage(m_fields.listPage, true);
        if (!self)
            co_return;
        co_await loadRayons();
        if (!self)
            co_return;
    }
    update([](InventoryArticlesSiteFields &f) {
        f.savingArticleOrder = false;
        f.articleOrderChanged = false;
        f.listDragRayonId.reset();
    });
    m_finishingListArticleDrag = false;
}

QCoro::Task<> InventoryArticlesSiteTabState::persistArticlesOrderForRayon(std::int64_t rayonId,
                                                                          QList<InventoryArticle> articles)
{
    const QList<std::int64_t> ids = inventoryArticleOrderIds(articles);
    // Fewer than two ids leave nothing to order. Ending here without a request counts as a success
    // for the callers.
    if (ids.size() < 2)
        co_return;
    // A shared copy keeps the client alive for the whole request, even if the tab goes away.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const P4VForm form = inventoryArticleOrderForm(rayonId, ids, m_entreprise);
    const boost::json::object reply =
        co_await client->adminAjaxPost(QStringLiteral("ajax_article_reorder_by_rayon.php"), form);
    requireAjaxSuccess(reply, QStringLiteral("Impossible de sauvegarder les articles."));
}

// ---- Actions

namespace {

// One call of an article action (delete or duplicate) then the page's refresh; the failure's
// message when it is the server's.
QCoro::Task<> runArticleAction(QPointer<InventoryArticlesSiteTabState> self, QString handler, InventoryArticle article)
{
    // The parameters are taken by value so that they live in the coroutine's own frame across the
    // awaits, independent of the caller's variables.
    if (!self)
        co_return;
    const std::shared_ptr<P4VMobileApiClient> client = self->client();
    const P4VForm form{{QStringLiteral("id"), QString::number(article.id)},
                       {QStringLiteral("entreprise"), QString::number(self->entreprise())}};
    QString failure;
    try {
        co_await client->adminAjaxPost(handler, form);
        if (self)
            co_await self->refreshAfterArticleMutation();
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
    }
    // Only a P4VApiException fills this text; after another exception no notice is sent.
    if (self && !failure.isEmpty())
        Q_EMIT self->notice(failure);
}

} // namespace

// A double click would otherwise send the call twice (two copies, or a second delete).
QCoro::Task<> InventoryArticlesSiteTabState::deleteArticle(InventoryArticle article)
{
    // Deletion and duplication share this list, so one also blocks the other while it runs on the
    // same article. Other articles are not held up.
    if (m_articleActions.contains(article.id))
        co_return;
    QPointer<InventoryArticlesSiteTabState> self(this);
    m_articleActions.append(article.id);
    co_await runArticleAction(self, QStringLiteral("ajax_article_delete.php"), article);
    // Reached after failures too, since runArticleAction catches the exceptions of its requests;
    // otherwise the article would stay blocked.
    if (self)
        m_articleActions.removeAll(article.id);
}

QCoro::Task<> InventoryArticlesSiteTabState::duplicateArticle(InventoryArticle article)
{
    if (m_articleActions.contains(article.id))
        co_return;
    QPointer<InventoryArticlesSiteTabState> self(this);
    // Noted before the first await, so a second click that arrives during the request finds the
    // id.
    m_articleActions.append(article.id);
    co_await runArticleAction(self, QStringLiteral("ajax_article_duplicate.php"), article);
    if (self)
        m_articleActions.removeAll(article.id);
}

QCoro::Task<> InventoryArticlesSiteTabState::deleteRayon(InventoryRayon rayon)
{
    // Virtual entries and ids below 1 are never posted for deletion.
    if (rayon.isVirtual || rayon.id < 1)
        co_return;
    QPointer<InventoryArticlesSiteTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const P4VForm form{{QStringLiteral("id"), QString::number(rayon.id)},
                       {QStringLiteral("entreprise"), QString::number(m_entreprise)}};
    QString failure;
    try {
        co_await client->adminAjaxPost(QStringLiteral("ajax_rayon_delete.php"), form);
        if (!self)
            co_return;
        // Leaves the deleted rayon before the refresh: loadRayons then finds the rayons mode and
        // doesn't ask for the articles of a rayon that is gone.
        if (m_fields.selectedRayonId == rayon.id)
            backToRayons();
        co_await refreshAfterRayonMutation();
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
    }
    if (self && !failure.isEmpty())
        Q_EMIT notice(failure);
}

// Reloads the rayons, and in the list view the current page after them, because that page takes
// missing rayon names from the fresh rayons.
QCoro::Task<> InventoryArticlesSiteTabState::refreshAfterRayonMutation()
{
    QPointer<InventoryArticlesSiteTabState> self(this);
    co_await loadRayons();
    if (!self || !m_fields.listView)
        co_return;
    const int page = std::clamp(m_fields.listPage, 1, std::max(m_fields.listTotalPages, 1));
    co_await loadArticlesListPage(page, true);
}
