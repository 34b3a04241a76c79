// Page titles, the permission guard, the fallback page and the cart-action rule.
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include "shell/page_model.h"

namespace {

// Keys left out stay absent, which is not the same as refused: page checks grant an absent key,
// while the cart action then looks at the role.
P4VMobileSession sessionWith(std::initializer_list<std::pair<const char *, bool>> grants, QString role = {})
{
    P4VMobileSession session;
    session.role = std::move(role);
    for (const auto &[key, value] : grants)
        session.permissions.insert(QString::fromLatin1(key), value);
    return session;
}

// Every key the fallback order asks before page 29 refused.
P4VMobileSession refusingEverything()
{
    // An absent key counts as granted, so a key newly asked by the fallback order must be added
    // here too. Otherwise the fallback would stop at that page and the cases expecting 29, 32 or 2
    // would fail.
    return sessionWith({{"page_dashboard", false}, {"page_orders", false}, {"page_prepare", false},
                        {"page_livraison", false}, {"page_carte", false}, {"page_plan_tables", false},
                        {"page_appel", false}, {"page_rapports", false}, {"page_perte", false},
                        {"page_articles", false}, {"page_rayons", false}, {"page_options", false},
                        {"page_comptabilite", false}, {"page_pointage", false}, {"page_crm", false},
                        {"page_hygiene", false}, {"page_business", false}, {"page_users", false},
                        {"page_permissions", false}, {"page_integrations", false},
                        {"page_site_commande", false}, {"page_factures", false}});
}

} // namespace

TEST(ShellPages, TitlesAndPullActions)
{
    // This has to be an assertion that stops the test, because the loop below indexes entries 0 to
    // 37.
    ASSERT_EQ(p4vShellPages().size(), 38);
    for (int page = 0; page <= 37; ++page)
        EXPECT_EQ(p4vShellPages().at(page).number, page);
    P4VMobileSession own;
    EXPECT_EQ(p4vShellPageTitle(0, own), QStringLiteral("Accueil"));
    EXPECT_EQ(p4vShellPageTitle(3, own), QString::fromUtf16(u"Centre d’aide"));
    EXPECT_EQ(p4vShellPageTitle(18, own), QString::fromUtf16(u"Étiquetage DLC"));
    EXPECT_EQ(p4vShellPageTitle(29, own), QStringLiteral("Factures"));
    EXPECT_EQ(p4vShellPageTitle(36, own), QString::fromUtf16(u"Écran d’appel"));
    EXPECT_EQ(p4vShellPageTitle(37, own), QString::fromUtf16(u"Décongélation"));
    // 38 is the first number past the table. Without a company name such a page gets the default
    // title; with one, as for -1 below, it gets that name trimmed.
    EXPECT_EQ(p4vShellPageTitle(38, own), QStringLiteral("PLATEVORA"));
    own.companyName = QStringLiteral("  Chez Léa ");
    EXPECT_EQ(p4vShellPageTitle(-1, own), QString::fromUtf16(u"Chez Léa"));

    // Each of these three pages stands for a different pull action: two loads in order, a plain
    // wait, and no pull wrapper.
    EXPECT_EQ(p4vShellPagePull(7), P4VShellPull::OrdersThenDashboard);
    EXPECT_EQ(p4vShellPagePull(2), P4VShellPull::Wait180);
    EXPECT_EQ(p4vShellPagePull(35), P4VShellPull::NotWrapped);
    // The accounting and the HACCP registers reload their own state.
    for (int page : {12, 15, 16, 17, 18, 19, 20, 21, 37})
        EXPECT_EQ(p4vShellPagePull(page), P4VShellPull::PageState) << page;
}

// The table separates the two sessions a check can read. Most keys are looked up in the effective
// session, but pages 29 and 36 read the user's own, so a re-read grant or refusal does not change
// them.
TEST(ShellPages, CanOpenPage)
{
    struct Case {
        const char *name;
        int page;
        // The initialisers give the own session first, then the effective one, then whether there
        // are several establishments.
        P4VShellPermissions permissions;
        bool expected;
    };
    // A session without keys grants the pages that ask for one, since absent means granted.
    const P4VMobileSession all;
    const P4VMobileSession noHygiene = sessionWith({{"page_hygiene", false}});
    const P4VMobileSession noAppel = sessionWith({{"page_appel", false}});
    // Cases that differ in one session show which one counts. With page_factures refused in the
    // effective session, page 29 still opens but page 32 does not; refused in the own session,
    // page 29 closes. Page 34 stays closed with everything granted, and 99 opens with everything
    // refused.
    const Case cases[] = {
        {"absent key is granted", 0, {all, all, false}, true},
        {"effective session decides", 1, {all, sessionWith({{"page_orders", false}}), false}, false},
        {"page 4 shares page_orders", 4, {all, sessionWith({{"page_orders", false}}), false}, false},
        {"hygiene pages share one key", 19, {all, noHygiene, false}, false},
        {"decongelation is hygiene too", 37, {all, noHygiene, false}, false},
        {"page 25 asks page_crm", 25, {all, sessionWith({{"page_crm", false}}), false}, false},
        {"tickets always", 2, {refusingEverything(), refusingEverything(), false}, true},
        {"help always", 3, {refusingEverything(), refusingEverything(), false}, true},
        {"notifications never", 34, {all, all, true}, false},
        {"35 needs several establishments", 35, {all, all, false}, false},
        {"35 with several establishments", 35, {all, all, true}, true},
        {"36 needs own business", 36, {sessionWith({{"page_business", false}}), all, false}, false},
        {"36 needs own appel", 36, {noAppel, all, false}, false},
        {"36 ignores a re-read grant", 36, {noAppel, sessionWith({{"page_appel", true}}), false}, false},
        {"36 with both own keys", 36, {all, noAppel, false}, true},
        {"29 asks the own session", 29, {sessionWith({{"page_factures", false}}), all, false}, false},
        {"29 ignores the re-read session", 29, {all, sessionWith({{"page_factures", false}}), false}, true},
        {"32 asks the effective session", 32, {all, sessionWith({{"page_factures", false}}), false}, false},
        {"outside the range asks nothing", 99, {refusingEverything(), refusingEverything(), false}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p4vCanOpenPage(c.page, c.permissions), c.expected) << c.name;
}

TEST(ShellPages, FirstAllowedPage)
{
    struct Case {
        const char *name;
        P4VShellPermissions permissions;
        int expected;
    };
    const P4VMobileSession all;
    // Preparation and the later pages are absent here and so granted, which makes 5 the first page
    // left after 0 and 1 are refused.
    P4VMobileSession kitchen = sessionWith({{"page_dashboard", false}, {"page_orders", false}});
    P4VMobileSession factures = refusingEverything();
    // Inserting replaces the refusal already stored under this key, leaving a session with a
    // single grant.
    factures.permissions.insert(QStringLiteral("page_factures"), true);
    P4VMobileSession onlyDelivery = refusingEverything();
    onlyDelivery.permissions.insert(QStringLiteral("page_livraison"), true);
    // The factures session is used on both sides. As the own session it opens page 29; as the
    // effective one it leaves 29 refused, and the search goes on to 32. With nothing granted it
    // ends at 2, which asks no permission.
    const Case cases[] = {
        {"dashboard first", {all, all, false}, 0},
        {"no dashboard, no orders: preparation", {all, kitchen, false}, 5},
        {"delivery driver", {all, onlyDelivery, false}, 22},
        {"own page_factures: page 29", {factures, refusingEverything(), false}, 29},
        {"effective page_factures only: page 32", {refusingEverything(), factures, false}, 32},
        {"nothing granted: tickets", {refusingEverything(), refusingEverything(), false}, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p4vFirstAllowedPage(c.permissions), c.expected) << c.name;

    const P4VShellPermissions kitchenOnly{all, kitchen, false};
    // Page 1 is refused, so the target becomes the first allowed page, 5. An allowed page, such as
    // 2 below, is its own target.
    const P4VPageSelection refused = p4vResolvePageSelection(1, kitchenOnly);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.target, 5);
    const P4VPageSelection allowed = p4vResolvePageSelection(2, kitchenOnly);
    EXPECT_FALSE(allowed.refused);
    EXPECT_EQ(allowed.target, 2);
}

// A key present in the session decides whatever the role, so a refusal binds even role 1. Only
// when the key is absent does the role count, and it must be 1 once trimmed.
TEST(ShellPages, CartActionFallsBackToAdministrators)
{
    struct Case {
        const char *name;
        P4VMobileSession session;
        bool expected;
    };
    const Case cases[] = {
        {"admin, key absent", sessionWith({}, QStringLiteral("1")), true},
        {"admin with spaces, key absent", sessionWith({}, QStringLiteral(" 1 ")), true},
        {"other role, key absent", sessionWith({}, QStringLiteral("2")), false},
        {"no role, key absent", sessionWith({}), false},
        {"admin, key refused", sessionWith({{"module_order_delete", false}}, QStringLiteral("1")), false},
        {"other role, key granted", sessionWith({{"module_order_delete", true}}, QStringLiteral("3")), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p4vCanUseCartAction(QStringLiteral("module_order_delete"), c.session), c.expected) << c.name;
    // An empty key asks for no permission, so even role 2 passes without the administrator
    // fallback.
    EXPECT_TRUE(p4vCanUseCartAction(QString(), sessionWith({}, QStringLiteral("2"))));
}
