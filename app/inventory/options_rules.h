#pragma once
// The options page's rules, apart from any widget: the move of a drop, the order post's form,
// the two tables' column widths, and the option-group and option editors' values, checks and
// forms.

#include <cstdint>
#include <optional>
#include <vector>

#include <boost/json/fwd.hpp>
#include <QList>
#include <QString>

#include "api/http_exchange.h"
#include "core/dialogs.h"
#include "inventory/delivery_links.h"
#include "inventory/inventory_records.h"

// The element at from taken out and put in at to (the list as is when either is outside it).
template <typename T>
QList<T> inventoryMove(QList<T> list, qsizetype from, qsizetype to)
{
    if (from < 0 || to < 0 || from >= list.size() || to >= list.size())
        return list;
    T moved = list.takeAt(from);
    list.insert(to, std::move(moved));
    return list;
}

// The form of an order post: `group_id` (options only, groupId above 0) then `order_json`.
P4VForm inventoryOptionOrderForm(const QList<std::int64_t> &ids, std::optional<std::int64_t> groupId);

// The groups table (wide: half a screen at least 600 wide), actions always 124.
struct InventoryGroupsColumns {
    double table = 0;
    double group = 0;
    double internal = 0;
    double type = 0;
    double actions = 124;
};
InventoryGroupsColumns inventoryGroupsColumns(double available, bool wide);
// The options table, actions always 86.
struct InventoryOptionsColumns {
    double table = 0;
    double option = 0;
    double price = 0;
    double stock = 0;
    double actions = 86;
};
InventoryOptionsColumns inventoryOptionsColumns(double available, bool wide);

// ---- Option-group editor

// "Choix unique" (any unknown type), "Choix multiples avec quantités", "Choix multiple sans quantité".
QString inventoryGroupTypeName(std::int64_t type);
// The type picker's items: 1, 3, 2.
std::vector<P4VModalSelectItem> inventoryGroupTypeItems();
// A maximum of choices: an integer within 1 … 2147483647 (leading zeros allowed), else none.
std::optional<std::int64_t> inventoryMaxChoices(const QString &text);

struct InventoryGroupEditorFields {
    std::optional<InventoryOptionGroup> group; // none: a new group
    QString name;
    QString internalName;
    std::int64_t type = 1;
    QString maxChoices = QStringLiteral("2");
    bool required = false;
    bool editOnly = false;
    bool saving = false;
    QString error;
    bool isNew() const { return !group.has_value(); }
};
InventoryGroupEditorFields inventoryGroupEditorFields(const std::optional<InventoryOptionGroup> &group);
// The fresh read of the group ("ajax_option_group_get.php"'s `group`) over the list's values.
void inventoryApplyGroupRead(InventoryGroupEditorFields &fields, const boost::json::object &reply);
// The message that stops a save, or empty.
QString inventoryGroupSaveError(const InventoryGroupEditorFields &fields);
P4VForm inventoryGroupSaveForm(const InventoryGroupEditorFields &fields);

// ---- Option editor

// "Disponible" (also for an unknown mode), "Indisponible aujourd'hui", "Indisponible".
QString inventoryOptionDispoLabel(const QString &mode);
std::vector<P4VModalSelectItem> inventoryOptionDispoItems();
// groupId when a group has it, else the first group's id (0 without groups).
std::int64_t inventoryOptionGroupFor(std::int64_t groupId, const QList<InventoryOptionGroup> &groups);

struct InventoryOptionEditorFields {
    std::optional<InventoryOption> option; // none: a new option
    QString name;
    QString price = QStringLiteral("0.00");
    std::int64_t groupId = 0;
    QString dispoMode = QStringLiteral("available");
    std::int64_t optionId = 0;
    QString uuid;
    InventoryStoredLinks savedLinks;
    bool readFailed = false; // an existing option whose read failed: its uuid and links are unknown
    bool saving = false;
    QString error;
    bool isNew() const { return !option.has_value(); }
};
InventoryOptionEditorFields inventoryOptionEditorFields(const std::optional<InventoryOption> &option,
                                                        std::int64_t selectedGroupId,
                                                        const QList<InventoryOptionGroup> &groups);
// "ajax_option_get.php"'s reply over the row's values (its `success` is not read).
void inventoryApplyOptionRead(InventoryOptionEditorFields &fields, const boost::json::object &reply,
                              const QList<InventoryOptionGroup> &groups);
QString inventoryOptionSaveError(const InventoryOptionEditorFields &fields);
P4VForm inventoryOptionSaveForm(const InventoryOptionEditorFields &fields, const boost::json::array &links);
