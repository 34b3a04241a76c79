/*
 * Reads and edits the role permission matrix directly in its JSON form, found by role first and
 * then by row key. Reads leave the matrix untouched, and setPermission changes the object the
 * caller passes in, one cell at a time. The remaining functions answer the page's questions about
 * editing rights, card width and header text.
 */
#include "settings/permissions_rules.h"

#include <algorithm>

#include "core/readers.h"

namespace json = boost::json;

namespace settings {

namespace {

QString keyText(json::string_view key)
{
    return p4vTrim(QString::fromUtf8(key.data(), qsizetype(key.size())));
}

std::vector<PermissionEntry> entriesOf(const json::value &value)
{
    std::vector<PermissionEntry> entries;
    for (const auto &item : asMapStatic(value))
        entries.push_back({keyText(item.key()), p4vString(item.value())});
    return entries;
}

} // namespace

std::vector<PermissionEntry> permissionRoles(const json::object &answer)
{
    return entriesOf(p4vMember(answer, "roles"));
}

std::vector<PermissionEntry> permissionRows(const json::object &answer, std::string_view section)
{
    return entriesOf(p4vMember(answer, section));
}

bool permissionAllowed(const json::object &matrix, const QString &role, const QString &key)
{
    const json::object &cells = p4vObjectAt(matrix, role.toStdString());
    return p4vBool(p4vMember(cells, key.toStdString()), true);
}

void setPermission(json::object &matrix, const QString &role, const QString &key, bool allowed)
{
    const std::string roleKey = role.toStdString();
    json::object cells = p4vMap(p4vMember(matrix, roleKey));
    cells[key.toStdString()] = allowed;
    // The cells were edited on a separate copy, so the change is lost unless it is stored back.
    // The index operator also adds a role the matrix does not have yet.
    matrix[roleKey] = std::move(cells);
}

bool permissionsEditable(const json::object &answer)
{
    return p4vBool(p4vMember(answer, "can_edit")) || p4vBool(p4vMember(answer, "is_admin"));
}

bool permissionsCompact(bool phone, double availableWidth)
{
    const double width = std::max(availableWidth, 0.0);
    // Two cards share the width with a 10 px gap: 889 gives 439.5 and is compact, 890 gives 440
    // and is not. A negative width counts as 0.
    const double card = std::max((width - 10) / 2, 0.0);
    return !phone && card < 440;
}

QString permissionHeaderLabel(const QString &section)
{
    if (section == QLatin1String("pages"))
        return QStringLiteral("Page");
    if (section == QLatin1String("notifications"))
        return QStringLiteral("Notification");
    return QStringLiteral("Module");
}

} // namespace settings
