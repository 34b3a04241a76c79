/*
 * Awaits the launcher inside a try block, so a throw from starting or from awaiting the launch
 * ends as false.
 */
#include "core/url_launch.h"

#include "engine/plugins.h"

QCoro::Task<bool> p4vLaunchUrl(p4v::engine::UrlLauncherPlugin *launcher, std::optional<QUrl> url)
{
    if (!launcher || !url)
        co_return false;
    bool opened = false;
    try {
        QCoro::Task<bool> launching = launcher->launch(*url);
        opened = co_await launching;
    } catch (...) {
        opened = false;
    }
    co_return opened;
}
