#pragma once
// The home shell's side of the update checker: the install gate (may the program restart now?),
// the dashboard-in-front answer, and the per-shell link that attaches them to the checker.

#include <optional>

#include <QPointer>

class DesktopUpdates;
class HomeShell;
class QWidget;

// What the gate reads of the shell, in the order it is tested.
struct DesktopInstallGateState {
    bool mounted = false;
    bool lockStateRestored = false;
    bool startupOverlayShown = false;
    bool mobileMenuOpen = false;
    bool unlocking = false;
    bool loggingOut = false;
    bool locking = false;
    bool newOrderBusy = false;
    // Every busy probe of the shell answers idle (register, X/Z prints, photo uploads, clock-in
    // toggles, the order page on page 4); a probe not registered counts as idle.
    bool busyProbesIdle = true;
    bool routeCurrent = false;
    int page = 0;

    static DesktopInstallGateState of(const HomeShell &shell);
};

// True only when the program may restart now: pages 0 and 1 always, page 4 when the order page
// says so (its answer is among the busy probes), any other page never.
bool p4vDesktopInstallGate(const DesktopInstallGateState &state);
// The shell's current answer.
bool p4vCanInstallDesktopUpdate(const HomeShell &shell);
// The shell is shown, on top of the navigator, with no dialog over its window.
bool p4vShellRouteIsCurrent(const HomeShell &shell);
// Mounted, on the dashboard, unlocked and on top.
bool p4vDashboardInFront(const HomeShell &shell);

// Per-shell link to the checker found above the shell (a shell attachment).
class DesktopUpdateHomeLink {
public:
    explicit DesktopUpdateHomeLink(HomeShell &shell) : m_shell(&shell) {}
    ~DesktopUpdateHomeLink() { detach(); }
    DesktopUpdateHomeLink(const DesktopUpdateHomeLink &) = delete;
    DesktopUpdateHomeLink &operator=(const DesktopUpdateHomeLink &) = delete;

    // Looks the checker up again; attaches to a new one, detaching from the old.
    void update();
    void detach();
    DesktopUpdates *checker() const { return m_checker; }

private:
    HomeShell *m_shell;
    QPointer<DesktopUpdates> m_checker;
};
