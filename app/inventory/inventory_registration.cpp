#include "inventory/inventory_registration.h"

#include <QPointer>

#include "inventory/articles_site_tab.h"
#include "inventory/options_tab.h"
#include "inventory/rayons_tab.h"
#include "shell/home_shell.h"

namespace {

constexpr int kArticlesPage = 9;
constexpr int kRayonsPage = 10;
constexpr int kOptionsPage = 11;

// The refreshes run on a copy of the page's pointer, never on the lambda that holds it.
QCoro::Task<> refreshArticles(QPointer<InventoryArticlesSiteTabState> state)
{
    if (state)
        co_await state->refreshCurrentInventoryView();
}

QCoro::Task<> refreshRayons(QPointer<InventoryRayonsTabState> state)
{
    if (state)
        co_await state->reloadCurrentPage();
}

QCoro::Task<> refreshOptions(QPointer<InventoryOptionsTabState> state)
{
    if (state)
        co_await state->load();
}

} // namespace

void p4vRegisterInventoryArticlesPage()
{
    HomeShell::registerPage(kArticlesPage, [](int page, HomeShell &shell) -> QWidget * {
        auto *tab = new InventoryArticlesSiteTab(shell.sharedClient(), shell.session().entreprise);
        QPointer<InventoryArticlesSiteTabState> state(tab->state());
        shell.setPageRefresh(page, tab, [state] { return refreshArticles(state); });
        return tab;
    });
}

void p4vRegisterInventoryRayonsPage()
{
    HomeShell::registerPage(kRayonsPage, [](int page, HomeShell &shell) -> QWidget * {
        auto *tab = new InventoryRayonsTab(shell.sharedClient(), shell.session().entreprise);
        QPointer<InventoryRayonsTabState> state(tab->state());
        shell.setPageRefresh(page, tab, [state] { return refreshRayons(state); });
        return tab;
    });
}

void p4vRegisterInventoryOptionsPage()
{
    HomeShell::registerPage(kOptionsPage, [](int page, HomeShell &shell) -> QWidget * {
        auto *tab = new InventoryOptionsTab(shell.sharedClient());
        QPointer<InventoryOptionsTabState> state(tab->state());
        shell.setPageRefresh(page, tab, [state] { return refreshOptions(state); });
        return tab;
    });
}

void p4vRegisterInventoryPages()
{
    p4vRegisterInventoryArticlesPage();
    p4vRegisterInventoryRayonsPage();
    p4vRegisterInventoryOptionsPage();
}
