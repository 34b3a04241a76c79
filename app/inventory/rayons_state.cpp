#include "inventory/rayons_state.h"

#include <boost/json.hpp>
#include <QPointer>

#include "api/ajax_success.h"
#include "api/mobile_api_client.h"
#include "core/readers.h"
#include "inventory/inventory_loading.h"

namespace json = boost::json;

InventoryRayonsTabState::InventoryRayonsTabState(std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                                 QObject *parent)
    : QObject(parent), m_client(std::move(client)), m_entreprise(entreprise)
{
}

void InventoryRayonsTabState::update(const std::function<void(InventoryRayonsFields &)> &change)
{
    change(m_fields);
    Q_EMIT changed();
}

void InventoryRayonsTabState::start()
{
    if (m_started)
        return;
    m_started = true;
    loadPage(1);
}

QCoro::Task<> InventoryRayonsTabState::loadPage(int page, bool preserveRows)
{
    QPointer<InventoryRayonsTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const int asked = page >= 1 ? page : 1;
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
        if (!self)
            co_return;
        requireAjaxSuccess(answer, QStringLiteral("Erreur chargement rayons"));
        QList<InventoryRayon> rows;
        const json::value &list = p4vMember(answer, "rayons");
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
            for (const InventoryRayon &row : rows) {
                if (row.parentId == 0)
                    parents.append(row);
            }
        }
        const InventoryListPosition position = inventoryListPosition(answer, asked);
        update([&](InventoryRayonsFields &f) {
            f.rayons = rows;
            f.parentRayons = parents;
            f.page = position.page;
            f.totalPages = position.totalPages;
            f.loading = false;
            f.error.clear();
        });
        co_return;
    } catch (...) {
        failure = inventoryFailureText();
    }
    if (!self)
        co_return;
    update([&](InventoryRayonsFields &f) {
        f.loading = false;
        f.error = failure;
    });
}

QCoro::Task<> InventoryRayonsTabState::reloadCurrentPage()
{
    if (m_fields.loading)
        co_return;
    co_await loadPage(m_fields.page, true);
}

QCoro::Task<> InventoryRayonsTabState::changePage(int page)
{
    if (m_fields.loading || page < 1 || page > m_fields.totalPages)
        co_return;
    co_await loadPage(page, true);
}
