/*
 * Registers the catalogue's three pages with the home shell. Each page is a factory that builds
 * its tab when a shell asks for it, then gives that shell a refresh coroutine bound to the tab's
 * state.
 */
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
    // The QPointer turns null once the state is destroyed, so a refresh asked for after the page
    // is gone does nothing.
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

// The page's widget, made by make on the shell, with its refresh entry for F5 while it lives.
template <typename Make, typename Refresh>
void registerInventoryPage(int number, Make make, Refresh refresh)
{
    // make and refresh are captured by value because the shell calls this lambda after
    // registerInventoryPage has returned.
    HomeShell::registerPage(number, [make, refresh](int page, HomeShell &shell) -> QWidget * {
        auto *tab = make(shell);
        // The refresh entry holds the state through a QPointer, not a plain pointer, so the entry
        // neither owns the state nor keeps it alive.
        QPointer state(tab->state());
        shell.setPageRefresh(page, tab, [state, refresh] { return refresh(state); });
        return tab;
    });
}

void p4vRegisterInventoryArticlesPage()
{
    registerInventoryPage(kArticlesPage, [](HomeShell &shell) {
        return new InventoryArticlesSiteTab(shell.sharedClient(), shell.session().entreprise,
                                            DesktopPhotoPicker(shell.plugins()));
    }, refreshArticles);
}

void p4vRegisterInventoryRayonsPage()
{
    registerInventoryPage(kRayonsPage, [](HomeShell &shell) {
        return new InventoryRayonsTab(shell.sharedClient(), shell.session().entreprise, DesktopPhotoPicker(shell.plugins()));
    }, refreshRayons);
}

void p4vRegisterInventoryOptionsPage()
{
    registerInventoryPage(kOptionsPage, [](HomeShell &shell) { return new InventoryOptionsTab(shell.sharedClient()); },
                          refreshOptions);
}

void p4vRegisterInventoryPages()
{
    p4vRegisterInventoryArticlesPage();
    p4vRegisterInventoryRayonsPage();
    p4vRegisterInventoryOptionsPage();
}
