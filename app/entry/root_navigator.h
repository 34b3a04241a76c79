#pragma once
// The root navigator: what the login page, the registration and reset pages and the home shell
// ask of the top of the program. The entry implements it; screens get a pointer to it from their
// creator, so the login page and the shell never include each other.
//
// Header-only on purpose: the libraries below the entry include it without linking the entry.

#include <memory>

#include "api/app_config.h"
#include "api/mobile_session.h"

class P4VMobileApiClient;
class QWidget;
namespace p4v::engine {
class PluginRegistry;
}

class P4VRootNavigator {
public:
    virtual ~P4VRootNavigator() = default;

    // Replaces every page by the signed-in shell on this client and session. pickStartPage: the
    // shell may open on the multi-establishment page (false after an establishment switch).
    virtual void openHome(std::shared_ptr<P4VMobileApiClient> client, P4VMobileSession session,
                          P4VMobileAppConfig appConfig, bool showStartupOverlay = false, bool pickStartPage = true) = 0;
    // Replaces every page by a new login page. restoreStoredSession: the page first tries the
    // stored session (after a logout); appConfig: what it uses until its own fetch answers.
    virtual void openLogin(bool restoreStoredSession, P4VMobileAppConfig appConfig) = 0;

    // A page above the current one (the navigator takes ownership); pop closes it again.
    virtual void push(QWidget *page) = 0;
    // Closes the page when it is on the stack; false when it was not there.
    virtual bool pop(QWidget *page) = 0;
    // False once the navigator has removed the page (it may still exist until deleted later).
    virtual bool isShown(const QWidget *page) const = 0;

    // Flips light and dark; the new mode shows even when it cannot be stored.
    virtual void toggleTheme() = 0;

    // The host's platform plug-ins (never null; members may be null when the host lacks one).
    virtual p4v::engine::PluginRegistry *plugins() const = 0;
};
