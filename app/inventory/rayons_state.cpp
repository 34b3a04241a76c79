/*
 * Holds the rayons page's data and runs its server operations: loading, reordering and deletion.
 * Changes to the fields go through update(), which emits changed() so that the view can follow.
 * Loads are numbered, and a reply is applied if no later load has begun. A drag reorders the rows
 * in memory first; its end posts that order and reloads the page, so the server's order is what
 * finally stays. The coroutines keep their own reference to the client and check that this object
 * still exists after waiting.
 */
#include "inventory/rayons_state.h"

#include <boost/json.hpp>
#include <QPointer>

#include <algorithm>

#include "api/ajax_success.h"
#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/readers.h"
#include "inventory/inventory_loading.h"
#include "inventory/inventory_reorder.h"

namespace json = boost::json;

InventoryRayonsTabState::InventoryRayonsTabState(std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                                 QObject *parent)
    : QObject(parent), m_client(std::move(client)), m_entreprise(entreprise)
{
}

// Emits one signal for the whole change. Directly connected slots run before this returns, so
// fields that belong together should be set in one call.
void InventoryRayonsTabState::update(const std::function<void(InventoryRayonsFields &)> &change)
{
    change(m_fields);
    Q_EMIT changed();
}

void InventoryRayonsTabState::start()
{
    if (m_started)
        return;
    // Set before the load, which emits changed() at once and could lead back here.
    m_started = true;
    loadPage(1);
}

// A page below 1 is read as 1. With preserveRows the old rows stay visible during the load and
// after a failure; without it they are cleared first. For example, if load 4 is waiting when load
// 5 starts, the reply to 4 finds the serial at 5 and is dropped, and so is its error.
QCoro::Task<> InventoryRayonsTabState::loadPage(int page, bool preserveRows)
{
    QPointer<InventoryRayonsTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const int asked = page >= 1 ? page : 1;
    // Only the latest load is applied: an older answer arriving later would put back old rows.
    const quint64 serial = ++m_loadSerial;
    update([&](InventoryRayonsFields &f) {
        f.loading = true;
        f.blockingLoad = !preserveRows;
        f.error.clear();
        if (!preserveRows)
            f.rayons.clear();
    });

    QString failure;
    try {
        const QString endpoint = QStringLiteral("ajax_rayons_list.php");
        const P4VForm query = inventoryPageQuery(asked);
        const json::object answer = co_await client->adminAjaxGet(endpoint, query);
        // Tested before the reply is examined, so that a superseded load cannot report an error
        // either.
        if (!self || serial != m_loadSerial)
            co_return;
        requireAjaxSuccess(answer, QStringLiteral("Erreur chargement rayons"));
        QList<InventoryRayon> rows;
        const json::value &list = p4vMember(answer, "rayons");
        // A reply without a JSON array is read from its HTML instead. An empty array counts as an
        // answer: it gives no rows and the HTML is not consulted.
        if (list.is_array()) {
            for (const json::object &map : p4vMapList(list))
                rows.append(InventoryRayon::fromMap(map));
        } else {
            rows = parseRayonsFromListHtml(p4vString(p4vMember(answer, "html")));
        }
        QList<InventoryRayon> parents;
        const json::value &parentList = p4vMember(answer, "parents");
        if (parentList.is_array()) {
            for (const json::object &map : p4vMapList(parentList))
                parents.append(InventoryRayon::fromMap(map));
        } else {
            // Without a parents array, the top-level rows of this page serve as parents; those on
            // other pages are then not offered.
            for (const InventoryRayon &row : rows) {
                if (row.parentId == 0)
                    parents.append(row);
            }
        }
        const InventoryListPosition position = inventoryListPosition(answer, asked);
        update([&](InventoryRayonsFields &f) {
            f.rayons = rows;
            f.parentRayons = parents;
            // The stored page comes from inventoryListPosition(), not straight from the request,
            // and later reloads ask for this stored value.
            f.page = position.page;
            f.totalPages = position.totalPages;
            f.loading = false;
            f.error.clear();
        });
        co_return;
    } catch (...) {
        failure = inventoryFailureText();
    }
    if (!self || serial != m_loadSerial)
        co_return;
    update([&](InventoryRayonsFields &f) {
        f.loading = false;
        f.error = failure;
    });
}

QCoro::Task<> InventoryRayonsTabState::reloadCurrentPage()
{
    // Loading is true from construction, so this also does nothing before the first load has
    // finished.
    if (m_fields.loading)
        co_return;
    co_await loadPage(m_fields.page, true);
}

QCoro::Task<> InventoryRayonsTabState::changePage(int page)
{
    // The upper bound is the page count from the last successful load.
    if (m_fields.loading || page < 1 || page > m_fields.totalPages)
        co_return;
    co_await loadPage(page, true);
}

// ---- Reordering

bool InventoryRayonsTabState::dragEnter(std::int64_t carried, std::int64_t target)
{
    if (carried < 1 || carried == target || m_fields.savingRayonOrder)
        return false;
    // Stays -1 when the target is not among the rows.
    std::int64_t targetParent = -1;
    for (const InventoryRayon &row : m_fields.rayons) {
        if (row.id == target)
            targetParent = row.parentId;
    }
    const bool sibling = std::any_of(m_fields.rayons.begin(), m_fields.rayons.end(), [&](const InventoryRayon &row) {
        return row.id == carried && row.parentId == targetParent;
    });
    if (!sibling)
        return false;
    moveOnto(carried, target);
    return true;
}

// Does not compare parents: the target must have been accepted by dragEnter(). The hover test
// keeps pointer moves within one row from repeating the same move.
void InventoryRayonsTabState::dragMove(std::int64_t carried, std::int64_t target)
{
    if (carried < 1 || carried == target || m_fields.rayonHoverTargetId == target || m_fields.savingRayonOrder)
        return;
    moveOnto(carried, target);
}

void InventoryRayonsTabState::moveOnto(std::int64_t carried, std::int64_t target)
{
    update([&](InventoryRayonsFields &f) {
        // Once set, the flag stays for the rest of the drag, so a row carried away and back still
        // counts as a change.
        if (inventoryMoveRayonLocally(f.rayons, carried, target))
            f.rayonOrderChanged = true;
        f.rayonHoverTargetId = target;
    });
}

void InventoryRayonsTabState::dragStarted()
{
    update([](InventoryRayonsFields &f) {
        f.rayonOrderChanged = false;
        f.rayonHoverTargetId.reset();
    });
}

void InventoryRayonsTabState::dragLeave(std::int64_t target)
{
    // A leave can arrive after the next row was entered; comparing first keeps it from clearing
    // the newer target.
    if (m_fields.rayonHoverTargetId == target)
        update([](InventoryRayonsFields &f) { f.rayonHoverTargetId.reset(); });
}

QCoro::Task<> InventoryRayonsTabState::finishRayonDrag()
{
    if (m_finishingRayonDrag)
        co_return;
    // Set before the updates below, whose signals could bring a second report of the same drag's
    // end.
    m_finishingRayonDrag = true;
    QPointer<InventoryRayonsTabState> self(this);
    const bool changedOrder = m_fields.rayonOrderChanged;
    update([](InventoryRayonsFields &f) { f.rayonHoverTargetId.reset(); });
    if (!changedOrder) {
        update([](InventoryRayonsFields &f) { f.rayonOrderChanged = false; });
        m_finishingRayonDrag = false;
        co_return;
    }
    // Stays set through both the post and the reload, so that no new drag can alter rows about to
    // be replaced.
    update([](InventoryRayonsFields &f) { f.savingRayonOrder = true; });
    // The whole page in its new order, every parent's rows together.
    QCoro::Task<> post = persistRayonsOrder(m_fields.rayons);
    QCoro::Task<QString> posting =
        inventoryOrderPostFailure(std::move(post), QStringLiteral("Réorganisation des rayons impossible."));
    const QString failure = co_await posting;
    if (!self)
        co_return;
    if (!failure.isEmpty())
        Q_EMIT notice(failure);
    // Runs after a failed post too, replacing the local order with the server's.
    co_await loadPage(m_fields.page, true);
    if (!self)
        co_return;
    update([](InventoryRayonsFields &f) {
        f.savingRayonOrder = false;
        f.rayonOrderChanged = false;
    });
    m_finishingRayonDrag = false;
}

// Not a coroutine itself: it passes on the helper's task, so a refusal surfaces where that task is
// awaited.
QCoro::Task<> InventoryRayonsTabState::persistRayonsOrder(QList<InventoryRayon> rows)
{
    return inventoryPersistRayonsOrder(m_client, std::move(rows));
}

// The rayon is taken by value because the list it came from may be replaced while the request
// runs. A refusal is shown as a notice and the page is not reloaded.
QCoro::Task<> InventoryRayonsTabState::deleteRayon(InventoryRayon rayon)
{
    if (rayon.isVirtual || rayon.id < 1)
        co_return;
    QPointer<InventoryRayonsTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const P4VForm form{{QStringLiteral("id"), QString::number(rayon.id)},
                       {QStringLiteral("entreprise"), QString::number(m_entreprise)}};
    try {
        co_await client->adminAjaxPost(QStringLiteral("ajax_rayon_delete.php"), form);
    } catch (const P4VApiException &error) {
        if (self)
            Q_EMIT notice(error.message);
        co_return;
    }
    if (!self)
        co_return;
    co_await loadPage(m_fields.page, true);
}
