/*
 * Reads the option groups and the selected group's options from the back office, saves a new order
 * of either list and deletes entries, keeping one set of fields for the screen. Changes to those
 * fields go through update(), which signals each one. load() and switchGroup() both read through
 * loadOptions() and publish the result in one step after the last answer. The coroutines may
 * outlive the object, so each holds a guarded pointer and checks it after a wait before touching a
 * member.
 */
#include "inventory/options_state.h"

#include <boost/json.hpp>
#include <QPointer>

#include "api/ajax_success.h"
#include "api/mobile_api_client.h"
#include "core/readers.h"
#include "inventory/inventory_loading.h"
#include "inventory/list_html_readers.h"
#include "inventory/options_rules.h"

namespace json = boost::json;

InventoryOptionsTabState::InventoryOptionsTabState(std::shared_ptr<P4VMobileApiClient> client, QObject *parent)
    : QObject(parent), m_client(std::move(client))
{
}

// Works on the live fields, then signals once. Directly connected slots run before this returns,
// so fields that belong together must be set in one call.
void InventoryOptionsTabState::update(const std::function<void(InventoryOptionsFields &)> &change)
{
    change(m_fields);
    Q_EMIT changed();
}

QCoro::Task<> InventoryOptionsTabState::load()
{
    // The first load starts although `loading` is set at creation.
    if (m_fields.savingOrder || (m_fields.loading && !m_fields.blockingLoad))
        co_return;
    // The page can close during a wait and take this object with it; the pointer then reads null.
    // The client is copied so that the request does not depend on the member.
    QPointer<InventoryOptionsTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    update([](InventoryOptionsFields &f) {
        f.loading = true;
        f.error.clear();
    });

    QString failure;
    try {
        const QString endpoint = QStringLiteral("ajax_option_groups_values.php");
        const json::object answer = co_await client->adminAjaxGet(endpoint);
        if (!self)
            co_return;
        requireAjaxSuccess(answer, QStringLiteral("Erreur chargement groupes"));
        QList<InventoryOptionGroup> groups;
        for (const json::object &map : p4vMapList(p4vMember(answer, "groups")))
            groups.append(InventoryOptionGroup::fromMap(map));
        // Keeps the shown group if it is still listed, else takes the first. With groups 4, 7, 9
        // and 7 selected it stays 7; if 7 is gone it becomes 4. Without groups it is 0, and
        // loadOptions() then sends no request.
        std::int64_t selected = groups.isEmpty() ? 0 : groups.first().id;
        for (const InventoryOptionGroup &group : groups) {
            if (group.id == m_fields.selectedGroupId)
                selected = group.id;
        }
        const QList<InventoryOption> options = co_await loadOptions(selected);
        if (!self)
            co_return;
        // Groups, selection and options change together, so a failure in either read leaves the
        // former lists on screen beside the error.
        update([&](InventoryOptionsFields &f) {
            f.groups = groups;
            f.selectedGroupId = selected;
            f.options = options;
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
    update([&](InventoryOptionsFields &f) {
        f.loading = false;
        f.blockingLoad = false;
        f.error = failure;
    });
}

QCoro::Task<QList<InventoryOption>> InventoryOptionsTabState::loadOptions(std::int64_t groupId)
{
    InventoryOrderedMap<std::int64_t, InventoryOption> byId;
    if (groupId < 1)
        co_return QList<InventoryOption>();
    QPointer<InventoryOptionsTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString endpoint = QStringLiteral("ajax_options_list.php");
    // A wrong page count would otherwise keep the page asking for ever.
    std::int64_t pages = 1;
    // `pages` starts at 1, so page 1 is asked for before any count is known; each answer sets the
    // count anew. 70 options at 32 a page make 3 requests, while a total of 0 ends the loop after
    // page 1.
    for (int page = 1; page <= pages && page <= kInventoryMaxPagesRead; ++page) {
        const P4VForm query{{QStringLiteral("group_id"), QString::number(groupId)},
                            {QStringLiteral("page"), QString::number(page)},
                            {QStringLiteral("page_size"), QStringLiteral("32")}};
        const json::object answer = co_await client->adminAjaxGet(endpoint, query);
        if (!self)
            break;
        requireAjaxSuccess(answer, QStringLiteral("Erreur chargement options"));
        for (const InventoryOption &option : inventoryParseOptionsHtml(p4vString(p4vMember(answer, "html"))))
            byId.insert(option.id, option);
        pages = p4vInt(p4vMember(answer, "total_pages"), 1);
    }
    QList<InventoryOption> options;
    options.reserve(byId.size());
    for (const auto &[id, option] : byId)
        options.append(option);
    co_return options;
}

QCoro::Task<> InventoryOptionsTabState::switchGroup(std::int64_t groupId)
{
    if (m_fields.loading || m_fields.savingOrder)
        co_return;
    QPointer<InventoryOptionsTabState> self(this);
    update([](InventoryOptionsFields &f) {
        f.loading = true;
        f.error.clear();
    });
    QString failure;
    try {
        const QList<InventoryOption> options = co_await loadOptions(groupId);
        if (!self)
            co_return;
        // The selection moves together with its options, so a failed switch keeps the former group
        // and its list.
        update([&](InventoryOptionsFields &f) {
            f.selectedGroupId = groupId;
            f.options = options;
            f.loading = false;
            f.error.clear();
        });
        co_return;
    } catch (...) {
        failure = inventoryFailureText();
    }
    if (!self)
        co_return;
    update([&](InventoryOptionsFields &f) {
        f.loading = false;
        f.error = failure;
    });
}

QCoro::Task<> InventoryOptionsTabState::saveOrder(std::int64_t draggedId, bool groups, std::int64_t targetId)
{
    if (m_fields.busy())
        co_return;
    const QList<InventoryOptionGroup> previousGroups = m_fields.groups;
    const QList<InventoryOption> previousOptions = m_fields.options;
    const std::int64_t groupId = m_fields.selectedGroupId;
    QList<std::int64_t> ids;
    if (groups) {
        for (const InventoryOptionGroup &group : previousGroups)
            ids.append(group.id);
    } else {
        for (const InventoryOption &option : previousOptions)
            ids.append(option.id);
    }
    const qsizetype from = ids.indexOf(draggedId);
    const qsizetype to = ids.indexOf(targetId);
    // An id no longer in the list, or a row dropped on itself, moves nothing and posts nothing.
    if (from < 0 || to < 0 || from == to)
        co_return;
    QPointer<InventoryOptionsTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // Shows the new order before the server answers. With ids 5, 6, 7, 8, dragging 5 onto 7 gives
    // from 0 and to 2, hence 6, 7, 5, 8. The same move on `ids` below posts the order shown here.
    update([&](InventoryOptionsFields &f) {
        f.savingOrder = true;
        if (groups)
            f.groups = inventoryMove(f.groups, from, to);
        else
            f.options = inventoryMove(f.options, from, to);
    });
    std::optional<std::int64_t> group;
    if (!groups)
        group = groupId;
    const P4VForm form = inventoryOptionOrderForm(inventoryMove(ids, from, to), group);
    const QString endpoint = groups ? QStringLiteral("ajax_option_group_reorder.php") : QStringLiteral("ajax_option_reorder.php");
    QString failure;
    bool failed = false;
    try {
        const json::object reply = co_await client->adminAjaxPost(endpoint, form);
        const json::value &success = p4vMember(reply, "success");
        // Anything but a JSON true is a refusal, so a missing member, 1 or the text "true" also
        // puts the lists back.
        if (!success.is_bool() || !success.get_bool()) {
            failed = true;
            failure = p4vString(p4vMember(reply, "message")).trimmed();
            if (failure.isEmpty())
                failure = QString::fromUtf8("Impossible d’enregistrer l’ordre.");
        }
    } catch (const P4VApiException &error) {
        failed = true;
        failure = error.message;
    } catch (...) {
        // Not the client's: nothing to tell; the flag is cleared below.
    }
    if (!self)
        co_return;
    if (failed) {
        // The lists are put back before the notice goes out, and `savingOrder` falls last, so no
        // load or other save starts in between.
        update([&](InventoryOptionsFields &f) {
            f.groups = previousGroups;
            f.options = previousOptions;
        });
        Q_EMIT notice(failure, true);
    }
    update([](InventoryOptionsFields &f) { f.savingOrder = false; });
}

// A client exception becomes a notice and false; an exception of another kind passes on to the
// awaiting caller.
QCoro::Task<bool> InventoryOptionsTabState::postDeletion(QString handler, std::int64_t id)
{
    QPointer<InventoryOptionsTabState> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const P4VForm form{{QStringLiteral("id"), QString::number(id)}};
    try {
        co_await client->adminAjaxPost(handler, form);
    } catch (const P4VApiException &error) {
        if (self)
            Q_EMIT notice(error.message, false);
        co_return false;
    }
    co_return bool(self);
}

QCoro::Task<> InventoryOptionsTabState::deleteOption(InventoryOption option)
{
    QPointer<InventoryOptionsTabState> self(this);
    const bool deleted = co_await postDeletion(QStringLiteral("ajax_option_delete.php"), option.id);
    if (deleted && self)
        co_await switchGroup(m_fields.selectedGroupId);
}

QCoro::Task<> InventoryOptionsTabState::deleteGroup(InventoryOptionGroup group)
{
    QPointer<InventoryOptionsTabState> self(this);
    const bool deleted = co_await postDeletion(QStringLiteral("ajax_option_group_delete.php"), group.id);
    // The groups are read again too: if the deleted group was the selected one, load() picks the
    // first one left.
    if (deleted && self)
        co_await load();
}
