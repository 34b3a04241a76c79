#pragma once
// Addresses handed to the desktop's default handler.

#include "engine/plugins.h"

namespace p4v::runner {

// Opens http(s) addresses with a host, mailto: and tel:; refuses every other address.
class DesktopUrlLauncherPlugin final : public engine::UrlLauncherPlugin {
public:
    QCoro::Task<bool> launch(QUrl url) override;
    bool canLaunch(const QUrl &url) const override;
};

} // namespace p4v::runner
