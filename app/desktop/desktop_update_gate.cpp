/*
 * Answers two questions about the home shell, whether the program may restart now and whether the
 * dashboard is in front, and hands both answers to the update checker. DesktopUpdateHomeLink finds
 * the checker through DesktopUpdateScope and attaches two callbacks, each of which reads the shell
 * afresh when called. The install answer is a snapshot of the shell passed to a pure rule, which
 * can therefore be evaluated without widgets.
 */
#include "desktop/desktop_update_gate.h"

#include "core/dialogs.h"
#include "desktop/desktop_update_card.h"
#include "desktop/desktop_updates.h"
#include "entry/root_navigator.h"
#include "shell/home_shell.h"

bool p4vShellRouteIsCurrent(const HomeShell &shell)
{
    // The navigator shows only its top page: a shell that is not visible has a page over it.
    if (!shell.isVisible())
        return false;
    // A shell without a navigator skips this test, just as DesktopInstallGateState::of counts it
    // as mounted.
    if (shell.navigator() && !shell.navigator()->isShown(&shell))
        return false;
    return P4VDialogRoute::routesOf(shell.window()).isEmpty();
}

DesktopInstallGateState DesktopInstallGateState::of(const HomeShell &shell)
{
    DesktopInstallGateState state;
    state.mounted = !shell.navigator() || shell.navigator()->isShown(&shell);
    state.lockStateRestored = shell.lockStateRestored();
    state.startupOverlayShown = shell.startupOverlayVisible();
    state.mobileMenuOpen = shell.mobileMenuOpen();
    state.unlocking = shell.unlocking();
    state.loggingOut = shell.loggingOut();
    state.locking = shell.locking();
    state.newOrderBusy = shell.newOrderBusy();
    state.busyProbesIdle = shell.mayRestartForUpdate();
    state.routeCurrent = p4vShellRouteIsCurrent(shell);
    state.page = shell.page();
    return state;
}

bool p4vDesktopInstallGate(const DesktopInstallGateState &s)
{
    if (!s.mounted || !s.lockStateRestored || s.startupOverlayShown || s.mobileMenuOpen)
        return false;
    if (s.unlocking || s.loggingOut || s.locking || s.newOrderBusy)
        return false;
    if (!s.busyProbesIdle || !s.routeCurrent)
        return false;
    return s.page == 0 || s.page == 1 || s.page == 4;
}

bool p4vCanInstallDesktopUpdate(const HomeShell &shell)
{
    return p4vDesktopInstallGate(DesktopInstallGateState::of(shell));
}

bool p4vDashboardInFront(const HomeShell &shell)
{
    const bool mounted = !shell.navigator() || shell.navigator()->isShown(&shell);
    return mounted && shell.page() == 0 && !shell.locked() && p4vShellRouteIsCurrent(shell);
}

void DesktopUpdateHomeLink::update()
{
    DesktopUpdates *found = DesktopUpdateScope::maybeOf(m_shell);
    if (found == m_checker)
        return;
    // The old checker drops this shell's callbacks before the new one gets them; when none is
    // found the link stays empty.
    detach();
    m_checker = found;
    if (!found)
        return;
    // The callbacks may outlive the shell: the QPointer is then null and both answer false.
    QPointer<HomeShell> shell(m_shell);
    found->attachHome(
        m_shell, [shell] { return shell && p4vCanInstallDesktopUpdate(*shell); },
        [shell] { return shell && p4vDashboardInFront(*shell); });
}

void DesktopUpdateHomeLink::detach()
{
    if (m_checker)
        m_checker->detachHome(m_shell);
    m_checker = nullptr;
}
