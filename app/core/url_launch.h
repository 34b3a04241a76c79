#pragma once
// Handing an address to the host's URL launcher from a screen.

#include <optional>

#include <QCoroTask>
#include <QUrl>

namespace p4v::engine {
class UrlLauncherPlugin;
}

// True when the launcher took the address; false without a launcher or an address, when it
// refused it or when it failed. Never throws.
QCoro::Task<bool> p4vLaunchUrl(p4v::engine::UrlLauncherPlugin *launcher, std::optional<QUrl> url);
