/*
 * Builds the JavaScript that fits the site's integrations page into the app's web view; the
 * functions return text and leave running it to the caller. The chrome script hides the site's
 * navigation and marks the body with classes, and the layout script restyles the restaurants
 * section and its background. Some of the layout rules match only with the body class set by the
 * chrome script, so both are needed for the full result. The page colour lives in one CSS
 * variable, which the background script can change later without running the layout again.
 */
#include "settings/integrations_scripts.h"

#include <QRegularExpression>

#include "core/web_view_controller.h"

namespace settings {

namespace {

// The site's navigation chrome.
const char *const kChromeSelectors = "header.p4v-design-topbar, #p4vGlobalSidebar, .p4v-design-sidebar, "
                                     ".p4v-design-topbar, .p4v-design-mobilebar, .p4v-design-global-topbar, "
                                     ".p4v-design-global-mobilebar, #verticalMenu, #navbar, #menuOverlay, "
                                     "#p4vDesignOverlay, #p4vDesignDrawer, .p4v-design-drawer, .p4v-design-mobile-only";

// Can run repeatedly: the style element is added once, guarded by its id, while the body class is
// set or removed each time according to whether the restaurants section exists. The selector list
// serves both as the head of a CSS rule and as the querySelectorAll argument, so one invalid
// selector would void the rule and make hide() throw. Inline important styles also beat the page's
// own important rules. hide() walks a flat list of name and value pairs, and runs again after 80
// and 500 ms to catch elements the page adds late.
const char *const kChromeScript = R"JS((function () {
  var chrome = __P4V_CHROME__;
  var root = document.documentElement;
  var body = document.body;
  [root, body].forEach(function (el) {
    if (el) { el.classList.add('p4v-kiosk-mode'); el.classList.add('p4v-app-webview-mode'); }
  });
  if (body) {
    if (document.getElementById('p4vConnectedRestaurantsSection')) body.classList.add('p4v-integrations-webview');
    else body.classList.remove('p4v-integrations-webview');
  }
  if (!document.getElementById('p4v-mobile-webview-hide-chrome')) {
    var style = document.createElement('style');
    style.id = 'p4v-mobile-webview-hide-chrome';
    var hidden = '{display:none!important;visibility:hidden!important;height:0!important;max-height:0!important;overflow:hidden!important;}';
    style.textContent =
      'html, body{margin:0!important;padding:0!important;overflow-x:hidden!important;}' +
      chrome + hidden +
      '#bodypad{position:relative!important;left:0!important;right:0!important;top:0!important;margin:0!important;margin-left:0!important;width:100%!important;max-width:none!important;padding:0!important;min-height:100vh!important;}' +
      '#corps{position:relative!important;left:0!important;right:0!important;top:0!important;width:100%!important;max-width:none!important;margin:0!important;padding:0!important;}' +
      'body.p4v-design-global.p4v-app-webview-mode.p4v-integrations-webview #bodypad{padding:0!important;min-height:0!important;}' +
      'body.p4v-integrations-webview #corps, body.p4v-integrations-webview #p4vConnectedRestaurantsSection{display:grid;grid-template-columns:minmax(0, 1fr);gap:var(--p4v-card-gap);}' +
      'body.p4v-integrations-webview #p4vConnectedRestaurantsGrid{gap:var(--p4v-card-gap);}' +
      'body.p4v-integrations-webview #corps > .card, body.p4v-integrations-webview #p4vConnectedRestaurantsSection > .card, body.p4v-integrations-webview #p4vConnectedRestaurantsGrid > .card{margin:0!important;}';
    (document.head || root).appendChild(style);
  }
  function hide() {
    document.querySelectorAll(chrome).forEach(function (el) {
      ['display', 'none', 'visibility', 'hidden', 'height', '0', 'max-height', '0', 'overflow', 'hidden'].forEach(function (v, i, a) {
        if (i % 2 === 0) el.style.setProperty(v, a[i + 1], 'important');
      });
    });
  }
  hide();
  setTimeout(hide, 80);
  setTimeout(hide, 500);
})();
)JS";

// Does nothing on a page without the restaurants section. The colour is set before the style id is
// checked, so a second run updates it without adding another style element or observer. The
// observer marks the add button's parent again when the section's direct children change, for
// instance when the page redraws its heading; adding a class is an attribute change, so it does
// not retrigger the observer.
const char *const kLayoutScript = R"JS((function () {
  var section = document.getElementById('p4vConnectedRestaurantsSection');
  if (!section) return;
  var root = document.documentElement;
  root.classList.add('p4v-integrations-desktop');
  root.style.setProperty('--p4v-integrations-background', __P4V_BACKGROUND__);
  if (document.body) document.body.style.setProperty('background', 'var(--p4v-integrations-background)', 'important');
  if (document.getElementById('p4v-desktop-integrations-layout')) return;
  function markHeading() {
    var add = section.querySelector('#btnAddRestaurantIntegration');
    if (add && add.parentElement) add.parentElement.classList.add('p4v-integrations-heading');
  }
  markHeading();
  new MutationObserver(markHeading).observe(section, { childList: true });
  var style = document.createElement('style');
  style.id = 'p4v-desktop-integrations-layout';
  style.textContent =
    'html.p4v-integrations-desktop, html.p4v-integrations-desktop body{min-height:100vh;background:var(--p4v-integrations-background)!important;}' +
    'html.p4v-integrations-desktop body.p4v-integrations-webview #bodypad, html.p4v-integrations-desktop body.p4v-integrations-webview #corps, html.p4v-integrations-desktop body.p4v-integrations-webview #p4vConnectedRestaurantsSection, html.p4v-integrations-desktop body.p4v-integrations-webview #p4vConnectedRestaurantsGrid{background:transparent!important;}' +
    '#p4vConnectedRestaurantsSection > .p4v-integrations-heading{display:flex!important;align-items:center;justify-content:space-between;gap:10px;}' +
    '.p4v-integrations-heading > div .fs-18{font-size:17px!important;}' +
    '.p4v-integrations-heading > #btnAddRestaurantIntegration{position:static!important;float:none!important;display:inline-flex!important;width:auto!important;margin:0!important;align-items:center;flex-shrink:0;}' +
    '.p4v-integrations-heading > #btnAddRestaurantIntegration > svg, .p4v-integrations-heading > #btnAddRestaurantIntegration > span{position:static!important;}';
  (document.head || root).appendChild(style);
})();
)JS";

// Only a "#rrggbb" colour reaches a script; anything else becomes the empty text.
QString safeBackground(const QString &background)
{
    // The pattern takes lower-case digits alone, matching what integrationsBackground() produces:
    // "#ffaa00" passes, "#FFAA00" and "#fa0" do not.
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-f]{6}$"));
    return colour.match(background).hasMatch() ? background : QString();
}

} // namespace

// Each channel is padded to two hex digits and alpha is dropped, so red 5, green 16, blue 255
// gives "#0510ff". Without padding it would be "#510ff", which safeBackground() turns into the
// empty text.
QString integrationsBackground(const QColor &color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toLower();
}

QString integrationsChromeScript()
{
    // The placeholder stands unquoted in the template, so its replacement has to be a complete
    // JavaScript string literal, quotes included. The same holds for the layout script.
    QString script = QString::fromUtf8(kChromeScript);
    script.replace(QStringLiteral("__P4V_CHROME__"), p4vJavaScriptString(QString::fromLatin1(kChromeSelectors)));
    return script;
}

QString integrationsLayoutScript(const QString &background)
{
    QString script = QString::fromUtf8(kLayoutScript);
    // Replaces the first occurrence alone, by position and the placeholder's 18 characters. A
    // template without the placeholder is returned unchanged.
    const qsizetype at = script.indexOf(QStringLiteral("__P4V_BACKGROUND__"));
    if (at >= 0)
        script.replace(at, qsizetype(qstrlen("__P4V_BACKGROUND__")), p4vJavaScriptString(safeBackground(background)));
    return script;
}

// Recolours a page that already has the layout, whose background rules read this variable. A
// refused colour arrives as the empty text, and setProperty with an empty value removes the
// variable.
QString integrationsBackgroundScript(const QString &background)
{
    return QStringLiteral("document.documentElement.style.setProperty('--p4v-integrations-background', %1);")
        .arg(p4vJavaScriptString(safeBackground(background)));
}

} // namespace settings
