#pragma once
// The vendor's web site (terms page, shared pictures): P4V_VENDOR_SITE_URL, else the preference
// "p4v_vendor_site_url", else the origin of the API server in use.

#include <QString>
#include <QUrl>

// The site without a trailing slash, query or fragment. apiBase: the client's base address.
QUrl p4vVendorSiteUrl(const QString &apiBase);
// A path of that site ("/cgu", "/shared_restaurants/images/logo-uber.png").
QUrl p4vVendorSitePage(const QString &apiBase, const QString &path);
