// The users and permission rules without widgets: the list's pages, the dialog's starting values,
// the delivery swatches, how a matrix cell reads and changes, the compact cards, and the page keys
// that the shell guards with.
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "settings/permissions_rules.h"
#include "settings/users_rules.h"
#include "shell/page_model.h"

namespace p4v::test {
namespace {

namespace json = boost::json;

// The text must hold a JSON object: malformed text or any other kind of value throws, which fails
// the calling test. The object is returned by value, so it outlives the temporary it is read from.
json::object parsed(const char *text)
{
    return json::parse(text).as_object();
}

TEST(UsersRules, Pages)
{
    // The counts sit on both sides of each multiple of 20: 20 users fit on one page and the 21st
    // opens a second. No users still gives one page, so page 1 exists for an empty list.
    for (const auto &[count, pages] : {std::pair{0, 1}, {1, 1}, {20, 1}, {21, 2}, {40, 2}, {41, 3}})
        EXPECT_EQ(settings::usersPageCount(count), pages) << count;
    // The page in view is kept while it exists and otherwise falls back to the last one: 40 users
    // fill two pages, so page 3 becomes 2, while a 41st user keeps page 3 alive.
    EXPECT_EQ(settings::usersPageAfterLoad(3, 40, false), 2);
    EXPECT_EQ(settings::usersPageAfterLoad(3, 41, false), 3);
    // The last argument sends the list to page 1 even though page 2 of 41 users exists.
    EXPECT_EQ(settings::usersPageAfterLoad(2, 41, true), 1);
    EXPECT_EQ(settings::usersPageAfterLoad(2, 0, false), 1);
    // The range is half-open and cut at the user count: page 3 starts at (3 - 1) * 20 = 40 and
    // ends at 41 instead of 60, which leaves one row.
    EXPECT_EQ(settings::usersPageRange(3, 41), (std::pair<qsizetype, qsizetype>{40, 41}));
    EXPECT_EQ(settings::usersPageRange(2, 41), (std::pair<qsizetype, qsizetype>{20, 40}));
}

TEST(UsersRules, ARowReadsLeniently)
{
    const settings::SettingsUserRow empty = settings::SettingsUserRow::fromJson({});
    EXPECT_EQ(empty.displayName, QStringLiteral("Utilisateur"));
    EXPECT_EQ(empty.email, QStringLiteral("-"));
    EXPECT_EQ(empty.phone, QStringLiteral("-"));
    EXPECT_FALSE(empty.deliveryActive);
    EXPECT_FALSE(empty.canEdit);
    // Numbers and flags may come as text, integers or reals: "12" reads as 12, while "1", 1.0 and
    // "yes" all count as true and 0 as false.
    const settings::SettingsUserRow row = settings::SettingsUserRow::fromJson(
        parsed(R"({"id": "12", "pointage": "1", "delivery_active": 1.0, "can_edit": "yes", "can_delete": 0})"));
    EXPECT_EQ(row.id, 12);
    EXPECT_TRUE(row.pointage);
    EXPECT_TRUE(row.deliveryActive);
    EXPECT_TRUE(row.canEdit);
    EXPECT_FALSE(row.canDelete);
}

TEST(UsersRules, TheDialogsStartingValues)
{
    // One stored user and the form expected from it. The choices are kept as text, and `kept`
    // tells whether the phone goes through unformatted.
    struct Case {
        const char *user;
        const char *role, *pointage, *delivery, *color, *phone;
        bool kept;
    } cases[] = {
        {R"({})", "3", "0", "1", "#9AA5B5", "", false},
        {R"({"id": 4})", "3", "0", "0", "#9AA5B5", "", false},
        {R"({"id": 4, "role": "7", "pointage": 1, "delivery_active": "1", "delivery_color": " #a1b2c3 "})", "3", "1", "1",
         "#A1B2C3", "", false},
        {R"({"id": 4, "role": " 2 ", "pointage": 2, "delivery_active": 0, "phone": "06.12.34.56.78"})", "2", "0", "0",
         "#9AA5B5", "06 12 34 56 78", false},
        {R"({"id": 4, "role": 4, "phone": "+33 6 12 34 56 78"})", "4", "0", "0", "#9AA5B5", "+33 6 12 34 56 78", true},
        {R"({"role": null, "delivery_active": 0, "phone": "061234"})", "3", "0", "0", "#9AA5B5", "06 12 34", false},
    };
    // The absence of an id marks a new user, who delivers by default; with id 4 and no
    // `delivery_active` the answer is "0". The last case has no id but an explicit 0, and the
    // explicit value wins. Role "7" falls back to "3", " 2 " is trimmed, and a `pointage` of 2 is
    // not 1, so it reads as "0".
    for (const Case &c : cases) {
        const settings::SettingsUserForm form = settings::SettingsUserForm::fromUser(parsed(c.user));
        EXPECT_EQ(form.role, QLatin1String(c.role)) << c.user;
        EXPECT_EQ(form.pointage, QLatin1String(c.pointage)) << c.user;
        EXPECT_EQ(form.delivery, QLatin1String(c.delivery)) << c.user;
        EXPECT_EQ(form.color, QLatin1String(c.color)) << c.user;
        // Local numbers are regrouped in pairs, even short ones: "061234" gives "06 12 34". The
        // number starting with + keeps its own spacing and sets the flag checked below.
        EXPECT_EQ(form.phone, QString::fromUtf8(c.phone)) << c.user;
        EXPECT_EQ(form.phoneKeptAsStored, c.kept) << c.user;
    }
}

TEST(UsersRules, DeliverySwatches)
{
    const std::vector<P4VColorOption> base = settings::deliverySwatches(QString());
    // The checks below index the list and take its ends, so a wrong size has to stop the test
    // here.
    ASSERT_EQ(base.size(), 15u);
    EXPECT_EQ(base.front().key, QStringLiteral("#9AA5B5"));
    EXPECT_EQ(base.front().label, QStringLiteral("Gris"));
    EXPECT_EQ(base[9].label, QStringLiteral("Bleu royal"));
    EXPECT_EQ(base[9].color, QColor(0x03, 0x66, 0xFC));
    EXPECT_EQ(base.back().label, QStringLiteral("Rose clair"));
    // None of these adds a swatch. The first two are the same listed colour once trimmed and
    // compared without case; the others are not a # followed by six hexadecimal digits.
    for (const char *listed : {"#ef4444", " #EF4444 ", "#12345", "rouge", "#12345G"})
        EXPECT_EQ(settings::deliverySwatches(QLatin1String(listed)).size(), 15u) << listed;
    // A valid colour outside the list goes last, trimmed and in capitals, and its key doubles as
    // its label because it has no name.
    const std::vector<P4VColorOption> extra = settings::deliverySwatches(QStringLiteral(" #0a0b0c"));
    ASSERT_EQ(extra.size(), 16u);
    EXPECT_EQ(extra.back().key, QStringLiteral("#0A0B0C"));
    EXPECT_EQ(extra.back().label, QStringLiteral("#0A0B0C"));
    // The extra swatch takes the colour the program reads from a key, snapped to its palette.
    EXPECT_EQ(extra.back().color, p4vColorFromKey(QStringLiteral("#0A0B0C")));
}

TEST(PermissionRules, ACellIsAllowedUnlessItSaysNo)
{
    // Role 2 holds one cell for each way a value may be sent, and role 3 holds text where a map of
    // cells is expected.
    const json::object matrix = parsed(R"({"2": {"t": true, "f": false, "one": 1, "zero": 0, "yes": "yes", "no": "no",
        "text0": "0", "word": "peut-être", "real": 0.0, "nothing": null}, "3": "not a map"})");
    const QString two = QStringLiteral("2");
    // Only false, the integer 0, "0" and "no" refuse here. The real 0.0, null and an unknown word
    // allow, as do a missing key, a missing role and a role whose value is no map.
    struct Case {
        const char *role, *key;
        bool allowed;
    } cases[] = {{"2", "t", true},     {"2", "f", false},      {"2", "one", true},   {"2", "zero", false},
                 {"2", "yes", true},   {"2", "no", false},     {"2", "text0", false}, {"2", "word", true},
                 {"2", "real", true},  {"2", "nothing", true}, {"2", "missing", true}, {"9", "t", true},
                 {"3", "t", true}};
    for (const Case &c : cases)
        EXPECT_EQ(settings::permissionAllowed(matrix, QLatin1String(c.role), QLatin1String(c.key)), c.allowed) << c.key;

    // One cell changes as a boolean on a copy; the rest stays as it was sent.
    json::object edited = matrix;
    // Role 3 has text instead of a map, so setting a cell there replaces that text with a map
    // holding just the new cell.
    settings::setPermission(edited, two, QStringLiteral("word"), false);
    settings::setPermission(edited, QStringLiteral("3"), QStringLiteral("new"), true);
    EXPECT_EQ(edited.at("2").at("word"), json::value(false));
    // A neighbouring cell keeps its text "0" rather than being turned into a boolean, so an edit
    // does not rewrite what was not touched.
    EXPECT_EQ(edited.at("2").at("text0"), json::value("0"));
    EXPECT_EQ(edited.at("3"), json::value(json::object{{"new", true}}));
    // The copy is deep: editing it leaves the loaded matrix as it was.
    EXPECT_EQ(matrix.at("2").at("word"), json::value("peut-être"));
}

TEST(PermissionRules, RolesRowsAndForms)
{
    const json::object answer = parsed(R"({"roles": {" 1 ": " Admin ", "2": null, "3": 3},
        "pages": {"page_orders": "Commandes", "page_users": 12}, "modules": [], "can_edit": "0", "is_admin": "1"})");
    // Names are made into text: " Admin " is trimmed along with its key, null becomes empty and
    // the number 3 becomes "3". The vectors are compared in order, so the answer's own order has
    // to be kept.
    EXPECT_EQ(settings::permissionRoles(answer),
              (std::vector<settings::PermissionEntry>{{"1", "Admin"}, {"2", ""}, {"3", "3"}}));
    EXPECT_EQ(settings::permissionRows(answer, "pages"),
              (std::vector<settings::PermissionEntry>{{"page_orders", "Commandes"}, {"page_users", "12"}}));
    // An array where a map is expected gives no rows instead of an error.
    EXPECT_TRUE(settings::permissionRows(answer, "modules").empty());
    EXPECT_TRUE(settings::permissionsEditable(answer));
    EXPECT_FALSE(settings::permissionsEditable(parsed(R"({"can_edit": false})")));

    EXPECT_FALSE(settings::permissionsCompact(false, 900)); // (900 - 10) / 2 = 445
    EXPECT_TRUE(settings::permissionsCompact(false, 880));  // 435
    // A width below zero counts as narrow instead of failing.
    EXPECT_TRUE(settings::permissionsCompact(false, -20));
    // With the first argument true, even 300 is not compact, although it is less than the 435 that
    // is compact above.
    EXPECT_FALSE(settings::permissionsCompact(true, 300));
    EXPECT_EQ(settings::permissionHeaderLabel(QStringLiteral("pages")), QStringLiteral("Page"));
    EXPECT_EQ(settings::permissionHeaderLabel(QStringLiteral("notifications")), QStringLiteral("Notification"));
    EXPECT_EQ(settings::permissionHeaderLabel(QStringLiteral("modules")), QStringLiteral("Module"));
}

// The shell guards its pages with the keys the matrix edits.
TEST(PermissionRules, TheShellGuardsPagesWithTheMatrixKeys)
{
    // Each key with the numbers of the pages it guards. A number serves both as the position in
    // `p4vShellPages()` and as the page's own `number`, so the two must agree.
    const std::vector<std::pair<const char *, std::vector<int>>> keys = {
        {"page_dashboard", {0}},      {"page_orders", {1, 4}},
        {"page_prepare", {5}},        {"page_appel", {6}},
        {"page_rapports", {7}},       {"page_perte", {8}},
        {"page_articles", {9}},       {"page_rayons", {10}},
        {"page_options", {11}},       {"page_comptabilite", {12}},
        {"page_pointage", {13}},      {"page_hygiene", {14, 15, 16, 17, 18, 19, 20, 21, 37}},
        {"page_livraison", {22}},     {"page_carte", {23}},
        {"page_plan_tables", {24}},   {"page_crm", {25, 26}},
        {"page_business", {27, 36}},  {"page_users", {28}},
        {"page_permissions", {30}},   {"page_integrations", {31}},
        {"page_factures", {29, 32}},  {"page_site_commande", {33}},
    };
    QSet<int> guarded;
    for (const auto &[key, pages] : keys) {
        for (const int page : pages) {
            EXPECT_EQ(p4vShellPages().at(page).permission, QLatin1String(key)) << page;
            guarded.insert(page);
        }
    }
    // The reverse check: a page outside the table must have no key, so guarding another page fails
    // here until the table lists it.
    for (const P4VShellPage &page : p4vShellPages())
        if (!guarded.contains(page.number))
            EXPECT_TRUE(page.permission.isEmpty()) << page.number;
    // Page 36 needs both keys; the two free pages need none.
    P4VShellPermissions permissions;
    // Only `page_appel` is refused, in both sets of permissions. Page 36 is listed above under
    // `page_business`, so its refusal here shows that the second key counts too.
    permissions.own.permissions.insert(QStringLiteral("page_appel"), false);
    permissions.effective = permissions.own;
    EXPECT_FALSE(p4vCanOpenPage(36, permissions));
    EXPECT_TRUE(p4vCanOpenPage(2, permissions));
    EXPECT_TRUE(p4vCanOpenPage(3, permissions));
}

} // namespace
} // namespace p4v::test
