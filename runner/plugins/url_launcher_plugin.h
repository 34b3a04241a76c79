#pragma once
// Addresses handed to the desktop's default handler.

#include <functional>

#include "engine/plugins.h"

namespace p4v::runner {

// Opens http(s) addresses with a host, mailto: and tel:, and the navigation applications' own
// addresses (waze:, comgooglemaps:) when the desktop has a handler for them; refuses every other
// address.
class DesktopUrlLauncherPlugin final : public engine::UrlLauncherPlugin {
public:
    DesktopUrlLauncherPlugin();

    QCoro::Task<bool> launch(QUrl url) override;
    bool canLaunch(const QUrl &url) const override;

    // The navigation applications' schemes this launcher may hand on.
    static bool isNavigationAppScheme(const QString &scheme);
    // Whether an application is registered for "x-scheme-handler/<scheme>"; by default asks
    // xdg-mime. The system opener reports success as soon as it starts, so an address whose
    // scheme has no handler would count as opened without anything opening.
    std::function<bool(const QString &scheme)> schemeHandlerExists;
};

} // namespace p4v::runner
