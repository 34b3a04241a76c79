#pragma once
// The role permission matrix without widgets: the roles (columns) and the rows of each section
// as the server lists them, how a cell reads, how one cell changes, who may edit, and when the
// cards take their compact form.

#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <QString>

namespace settings {

// A role or a row of the matrix: its key (trimmed) and its label, in the server's order.
struct PermissionEntry {
    QString key;
    QString label;
    bool operator==(const PermissionEntry &) const = default;
};

// `roles` of the answer: the columns.
std::vector<PermissionEntry> permissionRoles(const boost::json::object &answer);
// The rows of a section ("pages", "modules", "notifications").
std::vector<PermissionEntry> permissionRows(const boost::json::object &answer, std::string_view section);

// A cell of the matrix: allowed unless the value reads as false (a missing role or key allows).
bool permissionAllowed(const boost::json::object &matrix, const QString &role, const QString &key);
// Sets one cell as a JSON boolean on a copy of the role's map; other cells stay as they were sent.
void setPermission(boost::json::object &matrix, const QString &role, const QString &key, bool allowed);

// `can_edit` or `is_admin`.
bool permissionsEditable(const boost::json::object &answer);
// Side-by-side cards narrower than 440 px (not on phones) take the compact form.
bool permissionsCompact(bool phone, double availableWidth);
// The first header cell of a section's table.
QString permissionHeaderLabel(const QString &section);

} // namespace settings
