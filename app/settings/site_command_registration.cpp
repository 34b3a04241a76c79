// Page 33 of the shell: the ordering site.
#include <QPointer>

#include "engine/plugins.h"
#include "settings/settings_registration.h"
#include "settings/settings_site_command_tab.h"
#include "shell/home_shell.h"

namespace {

constexpr int kSiteCommandPage = 33;

// The pointer is taken by value so that the coroutine's frame owns its copy; a page destroyed
// before the reload starts makes this a no-op.
QCoro::Task<> reloadSitePage(QPointer<SettingsSiteCommandTab> page)
{
    if (page)
        co_await page->load();
}

} // namespace

void p4vRegisterSiteCommandPage()
{
    HomeShell::registerPage(kSiteCommandPage, [](int, HomeShell &shell) -> QWidget * {
        const QPointer<HomeShell> owner(&shell);
        SettingsSiteCommandTabArguments arguments;
        // A save can finish after the shell is gone, hence the guarded pointer rather than the
        // shell reference.
        arguments.onSaved = [owner] {
            if (owner)
                owner->refreshAfterSettingsSave();
        };
        arguments.fileSelector = shell.plugins().fileSelector;
        arguments.urlLauncher = shell.plugins().urlLauncher;
        auto *page = new SettingsSiteCommandTab(shell.sharedClient(), std::move(arguments));
        // The refresh callback is stored in the shell and must not keep a bare pointer to a page
        // that may be deleted.
        const QPointer<SettingsSiteCommandTab> shown(page);
        // A reload (F5) keeps the page on screen until the answer replaces it.
        shell.setPageRefresh(kSiteCommandPage, page, [shown] { return reloadSitePage(shown); });
        return page;
    });
}
