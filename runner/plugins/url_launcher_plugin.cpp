#include "url_launcher_plugin.h"

#include <QDesktopServices>

namespace p4v::runner {

bool DesktopUrlLauncherPlugin::canLaunch(const QUrl &url) const
{
    // Only what the program itself opens: web pages, e-mail and telephone. Other schemes
    // (file:, custom handlers) could run or read things on the machine.
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

QCoro::Task<bool> DesktopUrlLauncherPlugin::launch(QUrl url)
{
    if (!canLaunch(url))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

} // namespace p4v::runner
