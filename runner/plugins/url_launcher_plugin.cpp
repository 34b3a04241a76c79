#include "url_launcher_plugin.h"

#include <QDesktopServices>

namespace p4v::runner {

bool DesktopUrlLauncherPlugin::canLaunch(const QUrl &url) const
{
    return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> DesktopUrlLauncherPlugin::launch(QUrl url)
{
    if (!canLaunch(url))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

} // namespace p4v::runner
