/*
 * Works out the site's base address anew on each call and appends page paths to it.
 */
#include "core/vendor_site.h"

#include <QSettings>

#include "core/readers.h"

QUrl p4vVendorSiteUrl(const QString &apiBase)
{
    QString site = p4vTrim(qEnvironmentVariable("P4V_VENDOR_SITE_URL"));
    if (site.isEmpty())
        site = p4vTrim(QSettings().value(QStringLiteral("p4v_vendor_site_url")).toString());
    QUrl url;
    if (!site.isEmpty())
        url = QUrl(site);
    else
        url = QUrl(apiBase).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    QString path = url.path();
    // Page paths bring their own leading slash, so the base must end without one: "/app//" becomes
    // "/app", and "/cgu" then gives "/app/cgu".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QUrl p4vVendorSitePage(const QString &apiBase, const QString &path)
{
    QUrl url = p4vVendorSiteUrl(apiBase);
    url.setPath(url.path() + path);
    return url;
}
