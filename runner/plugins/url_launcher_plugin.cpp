/*
 * Decides which addresses may go to the desktop and hands those over. launch asks canLaunch first,
 * which goes by the scheme and, for navigation applications, by the replaceable
 * schemeHandlerExists. By default that runs xdg-mime.
 */
#include "url_launcher_plugin.h"

#include <QDesktopServices>
#include <QProcess>

namespace p4v::runner {

namespace {

bool xdgSchemeHandlerExists(const QString &scheme)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + scheme});
    // Blocks the calling thread, for up to about 2.5 s if the query hangs: 2 s here and 0.5 s
    // after the kill. A missing xdg-mime also ends here as false.
    if (!query.waitForFinished(2000)) {
        query.kill();
        query.waitForFinished(500);
        return false;
    }
    // The output is checked as well as the exit code, since an empty answer names no handler.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
        && !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

DesktopUrlLauncherPlugin::DesktopUrlLauncherPlugin() : schemeHandlerExists(xdgSchemeHandlerExists) {}

bool DesktopUrlLauncherPlugin::isNavigationAppScheme(const QString &scheme)
{
    const QString lower = scheme.toLower();
    return lower == QLatin1String("waze") || lower == QLatin1String("comgooglemaps");
}

bool DesktopUrlLauncherPlugin::canLaunch(const QUrl &url) const
{
    // Only what the program itself opens: web pages, e-mail, telephone and the two navigation
    // applications. Other schemes (file:, other custom handlers) could run or read things on the
    // machine.
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // An unset schemeHandlerExists counts as no handler.
    if (isNavigationAppScheme(scheme))
        return schemeHandlerExists && schemeHandlerExists(scheme);
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

QCoro::Task<bool> DesktopUrlLauncherPlugin::launch(QUrl url)
{
    if (!canLaunch(url))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

} // namespace p4v::runner
