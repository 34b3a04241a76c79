#pragma once
// The scripts that adapt the server's integrations back-office page to the program: the chrome
// script hides the site's navigation on every page, the layout script lays the connected
// restaurants section out for the desktop in the program's background colour.

#include <QColor>
#include <QString>

namespace settings {

// "#" and six lower-case hexadecimal digits of the colour, without its opacity.
QString integrationsBackground(const QColor &color);
QString integrationsChromeScript();
// Does nothing on a page without the section; the background is a "#rrggbb" text.
QString integrationsLayoutScript(const QString &background);
// Sets the root element's background variable to the colour.
QString integrationsBackgroundScript(const QString &background);

} // namespace settings
