/*
 * Converts option and option-group records into editor fields and those fields into the forms that
 * are posted, and works out column widths for two tables. Nothing is kept between calls and no
 * request is made here. Both editors follow the same path: fields are filled from the list's row,
 * a fresh reply is laid over them, a check returns a message or an empty string, and a form is
 * built. The form builders do not report bad input, so the check has to come first.
 */
#include "inventory/options_rules.h"

#include <algorithm>
#include <limits>

#include <boost/json.hpp>

#include "core/readers.h"

namespace {

// The picker for group types asks for qint64, so the id is stored as exactly that type.
QVariant idValue(std::int64_t id)
{
    return QVariant::fromValue(qint64(id));
}

// The surplus over the minimum shared by three columns.
void share(double available, double minimum, double &table, std::initializer_list<std::pair<double *, double>> columns)
{
    // The table takes the available width less 20, but not less than minimum, so the surplus
    // cannot be negative. With a minimum of 500 and 720 available, the table is 700 and the
    // surplus 200: parts of 0.42, 0.30 and 0.28 add 84, 60 and 56. With 400 available the columns
    // keep their base widths and the table stays at 500, wider than its space.
    table = std::max(std::max(available - 20, 0.0), minimum);
    const double surplus = table - minimum;
    for (const auto &[column, part] : columns)
        *column += surplus * part;
}

} // namespace

// The position in the array carries the order, so ids 5, 2, 9 must be passed as they should be
// stored. An empty list still sends an empty array.
P4VForm inventoryOptionOrderForm(const QList<std::int64_t> &ids, std::optional<std::int64_t> groupId)
{
    P4VForm form;
    if (groupId)
        form.emplace_back(QStringLiteral("group_id"), QString::number(*groupId));
    boost::json::array order;
    for (const std::int64_t id : ids)
        order.push_back(id);
    form.emplace_back(QStringLiteral("order_json"), p4vEncodeJsonForForm(order));
    return form;
}

InventoryGroupsColumns inventoryGroupsColumns(double available, bool wide)
{
    InventoryGroupsColumns c;
    c.group = wide ? 64 : 196;
    c.internal = wide ? 42 : 124;
    c.type = wide ? 40 : 155;
    // The actions width counts towards the minimum but gets no share, so it stays fixed. The three
    // parts must add up to 1, or the columns would no longer fill c.table exactly.
    const double minimum = c.group + c.internal + c.type + c.actions;
    share(available, minimum, c.table, {{&c.group, 0.42}, {&c.internal, 0.30}, {&c.type, 0.28}});
    return c;
}

InventoryOptionsColumns inventoryOptionsColumns(double available, bool wide)
{
    InventoryOptionsColumns c;
    c.option = wide ? 62 : 260;
    c.price = wide ? 55 : 100;
    c.stock = wide ? 60 : 180;
    const double minimum = c.option + c.price + c.stock + c.actions;
    // A surplus of 100 gives 60 to the option, 16 to the price and 24 to the stock. Here too the
    // parts must sum to 1.
    share(available, minimum, c.table, {{&c.option, 0.60}, {&c.price, 0.16}, {&c.stock, 0.24}});
    return c;
}

// ---- Option-group editor -------------------------------------------------------------------------

QString inventoryGroupTypeName(std::int64_t type)
{
    // A throwaway group carries the type, so that the wording stays in
    // inventoryOptionGroupTypeLabel alone.
    InventoryOptionGroup group;
    group.type = type;
    return inventoryOptionGroupTypeLabel(group);
}

std::vector<P4VModalSelectItem> inventoryGroupTypeItems()
{
    std::vector<P4VModalSelectItem> items;
    // This is the order shown in the picker, not the numeric one.
    for (const std::int64_t type : {1, 3, 2})
        items.push_back({idValue(type), inventoryGroupTypeName(type), QString()});
    return items;
}

// Accepts whole numbers from 1 to 2147483647 with blanks around them: " 12 " gives 12 and "007"
// gives 7. Empty text, "0", "-3", "1.5" and "2147483648" give none.
std::optional<std::int64_t> inventoryMaxChoices(const QString &text)
{
    const QString digits = text.trimmed();
    // Only the characters 0 to 9 pass, which rules out signs, decimal points and digits of other
    // scripts before the conversion.
    if (digits.isEmpty() || digits.size() > 40
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok);
    if (!ok || value < 1 || value > qulonglong(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt; // also a number too long for 64 bits
    return std::int64_t(value);
}

InventoryGroupEditorFields inventoryGroupEditorFields(const std::optional<InventoryOptionGroup> &group)
{
    InventoryGroupEditorFields fields;
    fields.group = group;
    if (!group)
        return fields;
    fields.name = group->nom;
    fields.internalName = group->nomInterne;
    fields.type = group->type;
    // For other types the hidden field is filled with 2, so a switch to type 2 starts from a valid
    // number.
    fields.maxChoices = group->type == 2 ? QString::number(group->maxChoices) : QStringLiteral("2");
    fields.required = group->obligatoire;
    fields.editOnly = group->editOnly;
    return fields;
}

void inventoryApplyGroupRead(InventoryGroupEditorFields &fields, const boost::json::object &reply)
{
    // fields.group is left untouched, so the save still uses the id of the list's row.
    const InventoryOptionGroup read = InventoryOptionGroup::fromMap(asMapStatic(p4vMember(reply, "group")));
    fields.name = read.nom;
    fields.internalName = read.nomInterne;
    fields.type = read.type;
    // For other types the earlier text stays, ready for a switch to type 2.
    if (read.type == 2)
        fields.maxChoices = QString::number(read.maxChoices);
    fields.required = read.obligatoire;
    fields.editOnly = read.editOnly;
}

QString inventoryGroupSaveError(const InventoryGroupEditorFields &fields)
{
    if (fields.name.trimmed().isEmpty())
        return QStringLiteral("Le nom du groupe est obligatoire.");
    // The maximum is checked for type 2 only. Otherwise it is hidden and not sent, and a leftover
    // text must not block the save.
    if (fields.type == 2 && !inventoryMaxChoices(fields.maxChoices))
        return QStringLiteral("Saisis un nombre maximum de choix valide.");
    return QString();
}

P4VForm inventoryGroupSaveForm(const InventoryGroupEditorFields &fields)
{
    P4VForm form;
    const auto add = [&form](const char *key, const QString &value) { form.emplace_back(QLatin1String(key), value); };
    // A new group sends the id key with an empty value instead of leaving the key out.
    add("id", fields.group && fields.group->id > 0 ? QString::number(fields.group->id) : QString());
    add("nom", fields.name.trimmed());
    add("nom_interne", fields.internalName.trimmed());
    add("type", QString::number(fields.type));
    // The number is sent in its parsed form, so "007" goes out as "7". The fallback of 2 applies
    // only to text that inventoryGroupSaveError refuses.
    if (fields.type == 2)
        add("max_choices", QString::number(inventoryMaxChoices(fields.maxChoices).value_or(2)));
    add("obligatoire", fields.required ? QStringLiteral("1") : QStringLiteral("0"));
    add("edit_only", fields.editOnly ? QStringLiteral("1") : QStringLiteral("0"));
    return form;
}

// ---- Option editor -------------------------------------------------------------------------------

QString inventoryOptionDispoLabel(const QString &mode)
{
    if (mode == QLatin1String("today"))
        return QStringLiteral("Indisponible aujourd'hui");
    if (mode == QLatin1String("indefinite"))
        return QStringLiteral("Indisponible");
    // An unknown or empty mode is also shown as available. Only the label falls back: the mode
    // itself is kept and would be sent unchanged.
    return QStringLiteral("Disponible");
}

std::vector<P4VModalSelectItem> inventoryOptionDispoItems()
{
    std::vector<P4VModalSelectItem> items;
    // These words are both the stored values and what option_dispo_mode sends, so they must match
    // the comparisons in inventoryOptionDispoLabel.
    for (const char *mode : {"available", "today", "indefinite"})
        items.push_back({QString::fromLatin1(mode), inventoryOptionDispoLabel(QString::fromLatin1(mode)), QString()});
    return items;
}

// With groups 3 and 7, an id of 7 stays 7 and an id of 9 becomes 3. Without groups the result is
// 0, which inventoryOptionSaveError refuses.
std::int64_t inventoryOptionGroupFor(std::int64_t groupId, const QList<InventoryOptionGroup> &groups)
{
    for (const InventoryOptionGroup &group : groups) {
        if (group.id == groupId)
            return groupId;
    }
    return groups.isEmpty() ? 0 : groups.first().id;
}

// The uuid and stored links are not filled in here. They arrive with inventoryApplyOptionRead,
// which is why a save after a failed read has to fetch them.
InventoryOptionEditorFields inventoryOptionEditorFields(const std::optional<InventoryOption> &option,
                                                        std::int64_t selectedGroupId,
                                                        const QList<InventoryOptionGroup> &groups)
{
    InventoryOptionEditorFields fields;
    fields.option = option;
    fields.groupId = selectedGroupId;
    if (option) {
        fields.name = option->nom;
        fields.price = option->prix;
        fields.groupId = option->groupId;
        fields.dispoMode = option->dispoMode;
        fields.optionId = option->id;
    }
    // Done last, so that the preselected group and the row's own group both end up as one the
    // selector can show.
    fields.groupId = inventoryOptionGroupFor(fields.groupId, groups);
    return fields;
}

void inventoryApplyOptionRead(InventoryOptionEditorFields &fields, const boost::json::object &reply,
                              const QList<InventoryOptionGroup> &groups)
{
    const boost::json::object &map = asMapStatic(p4vMember(reply, "option"));
    // The row supplies the fallback for each member the reply may lack, except the uuid, which has
    // none. Without a row, the defaults of an empty InventoryOption are used.
    const InventoryOption row = fields.option.value_or(InventoryOption());
    fields.optionId = p4vInt(p4vMember(map, "id"), row.id);
    fields.uuid = p4vTrim(p4vString(p4vMember(map, "uuid")));
    fields.name = p4vString(p4vMember(map, "nom"), row.nom);
    fields.price = p4vString(p4vMember(map, "prix"), row.prix);
    fields.groupId = inventoryOptionGroupFor(p4vInt(p4vMember(map, "gr_options"), row.groupId), groups);
    fields.dispoMode = p4vString(p4vMember(map, "stock_mode"), row.dispoMode);
    // The links are read from the reply itself, beside "option" and not inside it.
    fields.savedLinks = inventoryStoredLinks(p4vMember(reply, "links"), InventoryLinkKind::option);
}

QString inventoryOptionSaveError(const InventoryOptionEditorFields &fields)
{
    if (fields.name.trimmed().isEmpty())
        return QStringLiteral("Le nom de l'option est obligatoire.");
    if (fields.groupId <= 0)
        return QStringLiteral("Choisissez un groupe d'options.");
    return QString();
}

P4VForm inventoryOptionSaveForm(const InventoryOptionEditorFields &fields, const boost::json::array &links)
{
    P4VForm form;
    const auto add = [&form](const char *key, const QString &value) { form.emplace_back(QLatin1String(key), value); };
    // An id below 1 is sent as an empty value, as for a new option.
    add("id", fields.optionId >= 1 ? QString::number(fields.optionId) : QString());
    add("uuid", fields.uuid);
    add("nom", fields.name.trimmed());
    add("prix", fields.price.trimmed());
    add("gr_options", QString::number(fields.groupId));
    add("option_dispo_mode", fields.dispoMode);
    // The links are encoded as the caller passes them, and an empty array is still sent.
    add("virtual_links_json", p4vEncodeJsonForForm(links));
    return form;
}
