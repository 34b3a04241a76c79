/*
 * Answers what a page number is called, what pull-to-refresh runs on it and whether a session may
 * open it, from one fixed table indexed by that number. The parts meet in p4vResolvePageSelection:
 * it tests the requested page with p4vCanOpenPage and, on refusal, walks a fallback order with the
 * same test. Numbers outside the table do not fail: they count as allowed, have no pull and take
 * the company name as title. The table does not change once built, so an answer depends on the
 * arguments alone.
 */
#include "shell/page_model.h"

namespace {

using Pull = P4VShellPull;

QList<P4VShellPage> buildPages()
{
    auto t = [](const char16_t *text) { return QString::fromUtf16(text); };
    // The position in this list must equal the page number, since the lookups below use at(page)
    // and do not search the number field. A row inserted or left out would shift the title,
    // permission and pull of the pages after it.
    return {
        {0, t(u"Accueil"), t(u"page_dashboard"), Pull::Dashboard},
        {1, t(u"Commandes"), t(u"page_orders"), Pull::Orders},
        {2, t(u"Tickets"), {}, Pull::Wait180},
        {3, t(u"Centre d’aide"), {}, Pull::None},
        {4, t(u"Commande"), t(u"page_orders"), Pull::OpenOrder},
        {5, t(u"Préparation"), t(u"page_prepare"), Pull::Preparation},
        {6, t(u"Appel"), t(u"page_appel"), Pull::CallBoard},
        {7, t(u"Rapports"), t(u"page_rapports"), Pull::OrdersThenDashboard},
        {8, t(u"Pertes"), t(u"page_perte"), Pull::Losses},
        {9, t(u"Articles"), t(u"page_articles"), Pull::PageState},
        {10, t(u"Rayons"), t(u"page_rayons"), Pull::PageState},
        {11, t(u"Options"), t(u"page_options"), Pull::PageState},
        {12, t(u"Comptabilité"), t(u"page_comptabilite"), Pull::PageState},
        {13, t(u"Pointage"), t(u"page_pointage"), Pull::None},
        {14, t(u"Hygiène"), t(u"page_hygiene"), Pull::Dashboard},
        {15, t(u"Traçabilité"), t(u"page_hygiene"), Pull::PageState},
        {16, t(u"Températures"), t(u"page_hygiene"), Pull::PageState},
        {17, t(u"Réchauffement"), t(u"page_hygiene"), Pull::PageState},
        {18, t(u"Étiquetage DLC"), t(u"page_hygiene"), Pull::PageState},
        {19, t(u"Refroidissement"), t(u"page_hygiene"), Pull::PageState},
        {20, t(u"Gestion des huiles"), t(u"page_hygiene"), Pull::PageState},
        {21, t(u"Plan de nettoyage"), t(u"page_hygiene"), Pull::PageState},
        {22, t(u"Livraison"), t(u"page_livraison"), Pull::Delivery},
        {23, t(u"Carte"), t(u"page_carte"), Pull::PageState},
        {24, t(u"Plan de tables"), t(u"page_plan_tables"), Pull::PageState},
        {25, t(u"Fidélité"), t(u"page_crm"), Pull::None},
        {26, t(u"Clients"), t(u"page_crm"), Pull::None},
        {27, t(u"Entreprise"), t(u"page_business"), Pull::Wait120},
        {28, t(u"Utilisateurs"), t(u"page_users"), Pull::Wait120},
        // The invoices page under its second number shows the invoices title.
        {29, t(u"Factures"), t(u"page_factures"), Pull::Wait120},
        {30, t(u"Permissions"), t(u"page_permissions"), Pull::Wait120},
        {31, t(u"Intégrations"), t(u"page_integrations"), Pull::Wait120},
        {32, t(u"Factures"), t(u"page_factures"), Pull::Wait120},
        {33, t(u"Site de commandes"), t(u"page_site_commande"), Pull::None},
        {34, t(u"Notifications"), {}, Pull::None},
        {35, t(u"Multi-restaurants"), {}, Pull::NotWrapped},
        {36, t(u"Écran d’appel"), t(u"page_business"), Pull::Wait120},
        {37, t(u"Décongélation"), t(u"page_hygiene"), Pull::PageState},
    };
}

bool inRange(int page)
{
    return page >= kP4VShellFirstPage && page <= kP4VShellLastPage;
}

} // namespace

const QList<P4VShellPage> &p4vShellPages()
{
    // Built at the first call and kept from then on, so callers can hold the reference.
    static const QList<P4VShellPage> pages = buildPages();
    return pages;
}

QString p4vCompanyDisplayName(const P4VMobileSession &session)
{
    return p4vCompanyDisplayName(session.companyName);
}

QString p4vCompanyDisplayName(const QString &companyName)
{
    const QString name = companyName.trimmed();
    return name.isEmpty() ? QStringLiteral("PLATEVORA") : name;
}

QString p4vShellPageTitle(int page, const P4VMobileSession &ownSession)
{
    if (!inRange(page))
        return p4vCompanyDisplayName(ownSession);
    return p4vShellPages().at(page).title;
}

P4VShellPull p4vShellPagePull(int page)
{
    return inRange(page) ? p4vShellPages().at(page).pull : P4VShellPull::None;
}

bool p4vCanOpenPage(int page, const P4VShellPermissions &permissions)
{
    // These pages do not follow the plain table rule. 29 and 36 read the session the shell was
    // opened with, while the default rule reads the effective one, so invoices can be refused as
    // page 29 and allowed as page 32 when the two sessions differ.
    switch (page) {
    case 35:
        return permissions.multipleReadyEstablishments;
    case 36:
        // Both permissions are needed, though the table names only page_business for this page.
        return permissions.own.can(QStringLiteral("page_business")) && permissions.own.can(QStringLiteral("page_appel"));
    case 34:
        return false;
    case 29:
        return permissions.own.can(QStringLiteral("page_factures"));
    default:
        break;
    }
    // Must stand before the table access: at() with 38 or -1 would be out of bounds.
    if (!inRange(page))
        return true;
    return permissions.effective.can(p4vShellPages().at(page).permission);
}

int p4vFirstAllowedPage(const P4VShellPermissions &permissions)
{
    // An order of preference, not of numbers: 5 and 22 come before 6. Pages absent from it, such
    // as 4, 15 or 36, are never picked as a fallback.
    static constexpr int order[] = {0, 1, 5, 22, 23, 24, 6, 7, 8, 9, 10, 11, 12, 13,
                                    26, 25, 14, 27, 28, 30, 31, 33, 34, 29, 32, 2, 3};
    for (int page : order) {
        if (p4vCanOpenPage(page, permissions))
            return page;
    }
    return 3;
}

P4VPageSelection p4vResolvePageSelection(int page, const P4VShellPermissions &permissions)
{
    if (p4vCanOpenPage(page, permissions))
        return {page, false};
    // If page 35 is refused and page 0 is allowed, the result is {0, true}.
    return {p4vFirstAllowedPage(permissions), true};
}

bool p4vCanUseCartAction(const QString &key, const P4VMobileSession &effective)
{
    return effective.can(key, effective.role.trimmed() == QLatin1String("1"));
}
