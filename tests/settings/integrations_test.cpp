// The integrations page: the view shown only once adapted, the ring only on the first load, the
// banner of a failed load with its retry, links kept in the view and new windows in the browser,
// the background colour; then the real web engine on the sandbox's page (IntegrationsWebEngine.*,
// run by the ctest entry settings_web_view_under_xvfb).
#include <unistd.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "plugins/web_view_plugin.h"
#include "sandbox/sandbox_server.h"
#include "settings/integrations_scripts.h"
#include "settings/settings_integrations_tab.h"
#include "settings_test_support.h"
#include "web_engine_fixture.h"
#include "support/fake_web_view.h"

namespace p4v::test {
namespace {

// Checks the text put into the scripts without any web view: each placeholder must be replaced,
// and only a colour may take the background's place.
TEST(IntegrationsScripts, BackgroundTextAndPlaceholder)
{
    // The text has two hex digits per channel with leading zeros, so blue 17 gives 11 in #000011.
    // Alpha is left out: the colour with alpha 40 still gives #abcdef, and fromRgba() reads its
    // first byte, FF, as alpha.
    const struct {
        QColor color;
        const char *text;
    } rows[] = {
        {QColor(255, 255, 255), "#ffffff"},
        {QColor(0, 0, 17), "#000011"},
        {QColor(0xAB, 0xCD, 0xEF, 40), "#abcdef"},
        {QColor::fromRgba(0xFF06070B), "#06070b"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(settings::integrationsBackground(row.color), QString::fromLatin1(row.text));
    const QString layout = settings::integrationsLayoutScript(QStringLiteral("#000011"));
    EXPECT_FALSE(layout.contains(QStringLiteral("__P4V_BACKGROUND__")));
    EXPECT_TRUE(layout.contains(QStringLiteral("\"#000011\"")));
    // Only a colour ever reaches the script.
    EXPECT_FALSE(settings::integrationsBackgroundScript(QStringLiteral("');alert(1);//")).contains(QStringLiteral("alert")));
    EXPECT_FALSE(settings::integrationsChromeScript().contains(QStringLiteral("__P4V_CHROME__")));
}

// Runs the tab against a fake web view and a fake browser, so a test decides when a page starts,
// finishes or fails and can read back each load, script and opened address.
class IntegrationsTabTest : public SettingsClientTest {
protected:
    // The tab has to be shown, because view()->isVisible() is false under a hidden parent whatever
    // the tab decides.
    std::unique_ptr<SettingsIntegrationsTab> makeTab()
    {
        auto tab = std::make_unique<SettingsIntegrationsTab>(client, &plugin, &launcher);
        tab->resize(1000, 700);
        tab->show();
        return tab;
    }

    // The tab is handed pointers to both fakes. As fixture members they outlive the tabs, which
    // are local to the test bodies.
    FakeWebViewPlugin plugin;
    FakeUrlLauncher launcher;
};

// Follows one view through a first load, a followed link, two failures, a retry and new windows.
// The order matters: the ring stays away in the later steps only because the first page has
// already been shown.
TEST_F(IntegrationsTabTest, ShownOnlyOnceAdaptedAndTheRingOnlyAtFirst)
{
    auto tab = makeTab();
    FakeWebView *view = plugin.last();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->loads.size(), 1);
    const QUrl address = view->loads.first();
    EXPECT_EQ(address.path(), QStringLiteral("/admin/integrations.php"));
    EXPECT_EQ(QUrlQuery(address).queryItemValue(QStringLiteral("token")), QStringLiteral("tok"));
    // The view exists and has been given its address, so opening is over, but its page has not
    // arrived. The ring is shown in place of the hidden view.
    EXPECT_FALSE(tab->opening());
    EXPECT_TRUE(tab->pageLoading());
    EXPECT_TRUE(tab->ringShown());
    EXPECT_FALSE(tab->view()->isVisible());

    view->startPage(address);
    view->finishPage();
    // A finished page is not yet a ready one: the adapting script runs in between, and the view
    // appears only after it.
    ASSERT_TRUE(waitFor([&] { return tab->ready(); }));
    EXPECT_TRUE(tab->view()->isVisible());
    EXPECT_FALSE(tab->ringShown());
    // Hiding the chrome and setting the layout travel in a single script, so the page is adapted
    // in one go.
    ASSERT_EQ(view->scripts.size(), 1);
    EXPECT_TRUE(view->scripts.first().contains(QStringLiteral("p4v-mobile-webview-hide-chrome")));
    EXPECT_TRUE(view->scripts.first().contains(QStringLiteral("\"%1\"").arg(tab->background())));

    // A link followed in the view: hidden until adapted, without the ring.
    EXPECT_TRUE(view->navigate(QUrl(QStringLiteral("https://partner.example/connect"))));
    // The result tells whether the view may go there: another https site is accepted, a local file
    // is refused.
    EXPECT_FALSE(view->navigate(QUrl(QStringLiteral("file:///etc/passwd"))));
    view->startPage(QUrl(QStringLiteral("https://partner.example/connect")));
    EXPECT_FALSE(tab->view()->isVisible());
    EXPECT_FALSE(tab->ringShown());

    // A failed main-frame load: the engine's words, then the retry loads a new address.
    view->failPage(QStringLiteral("Hôte introuvable"));
    // The engine's message is shown unchanged.
    EXPECT_EQ(tab->error(), QStringLiteral("Hôte introuvable"));
    EXPECT_FALSE(tab->view()->isVisible());
    // A message of spaces only counts as none, so the page's own text is used.
    view->failPage(QStringLiteral("  "));
    EXPECT_EQ(tab->error(), QString::fromUtf16(u"Impossible de charger les intégrations."));
    QTest::qWait(2); // another millisecond: another address
    click(tab->findChild<QWidget *>(QStringLiteral("integrationsRetry")));
    EXPECT_TRUE(tab->error().isEmpty());
    EXPECT_FALSE(tab->ringShown());
    // Only the first load and the retry count; the followed link and the failures add none.
    ASSERT_EQ(view->loads.size(), 2);

    // New windows open in the browser, web addresses only.
    EXPECT_TRUE(view->requestNewWindow(QUrl(QStringLiteral("https://help.example/a"))));
    view->requestNewWindow(QUrl(QStringLiteral("javascript:alert(1)")));
    ASSERT_TRUE(waitFor([&] { return launcher.opened.size() == 1; }));
    // The wait above ends at the first opened address; this pause leaves time for the javascript
    // one to appear if it were let through.
    QTest::qWait(20);
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://help.example/a"))});
}

// First changes the theme on a ready page, then builds a second tab without a token.
TEST_F(IntegrationsTabTest, ThemeRepaintsWithoutReloadAndNoTokenShowsTheBanner)
{
    auto tab = makeTab();
    FakeWebView *view = plugin.last();
    view->finishPage();
    ASSERT_TRUE(waitFor([&] { return tab->ready(); }));
    const QString light = tab->background();
    p4vThemeController().setBrightness(P4VBrightness::dark);
    EXPECT_NE(tab->background(), light);
    // Still the first load: the new colour reaches the page through a second script, so the user's
    // place in it is kept.
    EXPECT_EQ(view->loads.size(), 1);
    ASSERT_EQ(view->scripts.size(), 2);
    EXPECT_TRUE(view->scripts.last().contains(QStringLiteral("--p4v-integrations-background")));
    EXPECT_TRUE(view->scripts.last().contains(tab->background()));
    p4vThemeController().setBrightness(P4VBrightness::light);

    // An empty token signs the client out for the next tab.
    client->restoreToken(QString());
    auto signedOut = makeTab();
    EXPECT_EQ(signedOut->error(), QString::fromUtf16(u"Impossible de charger les intégrations."));
    EXPECT_FALSE(signedOut->ringShown());
    // The second tab did create a view, which last() now returns, but it was given no address.
    EXPECT_TRUE(plugin.last()->loads.isEmpty());
}

// ---- the real web engine on the sandbox's page ---------------------------------------------------

class IntegrationsWebEngine : public SandboxWebEngineTest {};

// Runs the scripts in a real engine, where their effect can be read from the page itself. It goes
// through a first load, a reload, a theme change and another page in the same view, so each step
// starts from the state the one before left.
TEST_F(IntegrationsWebEngine, TheSandboxPageIsAdaptedAndRepainted)
{
    auto client = signedInClient();
    ASSERT_TRUE(client->hasToken());
    // The library comes from the build directory, so its target has to be built before this test
    // runs.
    runner::LazyWebViewPlugin plugin(QStringLiteral(P4V_BUILD_DIR "/data/libp4v_webview.so"));
    FakeUrlLauncher launcher;
    // Set before the tab exists, so that the first page is painted with the light background.
    p4vThemeController().setBrightness(P4VBrightness::light);
    SettingsIntegrationsTab tab(client, &plugin, &launcher);
    tab.resize(1100, 760);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    engine::WebViewHandle *view = tab.controller();
    ASSERT_NE(view, nullptr) << "the web view library did not load (build target p4v_webview)";
    // The page's missing picture does not keep it hidden.
    ASSERT_TRUE(waitFor([&] { return tab.ready(); }, 30000)) << tab.error().toStdString();
    EXPECT_TRUE(tab.error().isEmpty());
    // Computed styles show that the rule really applies to the element, which finding the style
    // element alone would not.
    EXPECT_EQ(evaluate(view, QStringLiteral("getComputedStyle(document.getElementById('p4vGlobalSidebar')).display")),
              QStringLiteral("none"));
    EXPECT_EQ(evaluate(view, QStringLiteral("getComputedStyle(document.querySelector('header.p4v-design-topbar')).display")),
              QStringLiteral("none"));
    EXPECT_EQ(evaluate(view, QStringLiteral("document.body.classList.contains('p4v-integrations-webview')")), QStringLiteral("true"));
    EXPECT_EQ(evaluate(view, QStringLiteral("document.querySelector('#btnAddRestaurantIntegration').parentElement.classList.contains('p4v-integrations-heading')")),
              QStringLiteral("true"));
    // A custom property can keep the spaces around its value, hence the trim before comparing it
    // with the tab's colour.
    const QString varProbe = QStringLiteral("getComputedStyle(document.documentElement).getPropertyValue('--p4v-integrations-background').trim()");
    EXPECT_EQ(evaluate(view, varProbe), tab.background());
    // Leaves the engine time to paint before the picture is taken.
    QTest::qWait(200);
    saveScreenshot(&tab, QStringLiteral("settings-integrations-light"));

    // A second finish of the same page adds no style element twice.
    const auto newPage = [&] {
        // True once a new document is in place and adapted. The marker __before disappears with
        // the old document; ready() alone could still be true for the old page just after a reload
        // is asked for.
        return tab.ready() && !evaluate(view, QStringLiteral("window.__before")).has_value();
    };
    // Marker and reload share one script, so the marker is set before the old page goes.
    view->runJavaScript(QStringLiteral("window.__before = 1; location.reload();"));
    ASSERT_TRUE(waitFor(newPage, 30000));
    // Repeats by hand what a second finish would run. Each style element has its own id, and the
    // counts below must stay at one.
    view->runJavaScript(settings::integrationsChromeScript() + settings::integrationsLayoutScript(tab.background()));
    EXPECT_EQ(evaluate(view, QStringLiteral("document.querySelectorAll('#p4v-mobile-webview-hide-chrome').length")), QStringLiteral("1"));
    EXPECT_EQ(evaluate(view, QStringLiteral("document.querySelectorAll('#p4v-desktop-integrations-layout').length")), QStringLiteral("1"));

    // The theme repaints the shown page without loading it again.
    view->runJavaScript(QStringLiteral("window.__stillHere = 'yes';"));
    p4vThemeController().setBrightness(P4VBrightness::dark);
    // The script reaches the page asynchronously, so the colour is read again until it matches.
    ASSERT_TRUE(waitFor([&] { return evaluate(view, varProbe) == tab.background(); }, 10000));
    // A value on window is lost with its document, so finding it again proves there was no reload.
    EXPECT_EQ(evaluate(view, QStringLiteral("window.__stillHere")), QStringLiteral("yes"));
    QTest::qWait(200);
    saveScreenshot(&tab, QStringLiteral("settings-integrations-dark"));
    p4vThemeController().setBrightness(P4VBrightness::light);

    // Another back-office page: no chrome, no desktop layout.
    QUrl other = view->url();
    QUrlQuery query(other);
    // Extends the current query, so the items already in it go along to the other page.
    query.addQueryItem(QStringLiteral("section"), QStringLiteral("0"));
    other.setQuery(query);
    view->runJavaScript(QStringLiteral("window.__before = 1;"));
    // The marker has to be in place before the load; otherwise newPage could be true while the old
    // page is still there.
    ASSERT_TRUE(waitFor([&] { return evaluate(view, QStringLiteral("window.__before")).has_value(); }, 10000));
    view->load(other);
    ASSERT_TRUE(waitFor(newPage, 30000));
    // The desktop layout belongs to the integrations page alone, while the sidebar stays hidden on
    // this page as well.
    EXPECT_EQ(evaluate(view, QStringLiteral("document.documentElement.classList.contains('p4v-integrations-desktop')")),
              QStringLiteral("false"));
    EXPECT_EQ(evaluate(view, QStringLiteral("getComputedStyle(document.getElementById('p4vGlobalSidebar')).display")),
              QStringLiteral("none"));
}

} // namespace
} // namespace p4v::test
