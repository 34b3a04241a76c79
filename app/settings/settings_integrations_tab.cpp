/*
 * Shows the server's integrations page in an embedded web view and hides it until scripts have
 * adapted it to the program. A load goes from loadWebView to the view's loading events, and a
 * success runs one combined script whose callback sets m_ready. Each step changes the shared flags
 * and the error text, then calls render, which alone decides whether the view, the ring or the
 * error banner shows. The event handlers and the background colour have to be in place before the
 * first load, so the constructor sets them up in that order.
 */
#include "settings/settings_integrations_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include "api/mobile_api_client.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/plain_label.h"
#include "core/progress_ring.h"
#include "core/settings_icon_button.h"
#include "core/theme.h"
#include "core/url_launch.h"
#include "core/web_view_controller.h"
#include "desktop/p4v_web_view.h"
#include "engine/plugins.h"
#include "settings/integrations_scripts.h"

namespace {

constexpr char32_t kRefreshIcon = 0xE056;
const char16_t kLoadFailure[] = u"Impossible de charger les intégrations.";

int px(double logical)
{
    return p4vScaledPx(logical);
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

SettingsIntegrationsTab::SettingsIntegrationsTab(std::shared_ptr<P4VMobileApiClient> client,
                                                 p4v::engine::WebViewPlugin *webView,
                                                 p4v::engine::UrlLauncherPlugin *launcher, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_launcher(launcher)
{
    setObjectName(QStringLiteral("settingsIntegrationsTab"));
    // Made once; it lives as long as the tab.
    m_view = new P4vWebView(p4vCreateWebViewController(webView), this);
    m_ring = new P4VProgressRing(24, 2, this);
    m_ring->setObjectName(QStringLiteral("integrationsRing"));

    const QColor red = QColor::fromRgba(0xFFFF4242);
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("integrationsError"));
    // A plain QWidget paints a style sheet background only with this attribute. The sheet selects
    // by object name so that the border and tint do not spread to the label and button inside.
    m_banner->setAttribute(Qt::WA_StyledBackground, true);
    m_banner->setStyleSheet(QStringLiteral("QWidget#integrationsError{background:%1;border:1px solid %2;border-radius:%3px;}")
                                .arg(p4vWithOpacity(red, 0.08).name(QColor::HexArgb))
                                .arg(red.name())
                                .arg(px(8)));
    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(px(12), px(8), px(8), px(8));
    row->setSpacing(px(8));
    m_bannerText = p4vPlainLabel(QString(), 13, kP4VRegularWeight, red);
    m_bannerText->setObjectName(QStringLiteral("integrationsErrorText"));
    m_bannerText->setWordWrap(true);
    row->addWidget(m_bannerText, 1);
    auto *retry = new SettingsIconButton(new P4VIcon(p4vOutlineIcon(kRefreshIcon), 18, red), QSizeF(30, 30), [this] { loadWebView(); });
    retry->setObjectName(QStringLiteral("integrationsRetry"));
    retry->setToolTip(QStringLiteral("Réessayer"));
    row->addWidget(retry, 0, Qt::AlignVCenter);

    // Handlers first, then the colour, then the load: the load's events need the handlers, and the
    // script run on success contains m_background.
    configure();
    followBackground();
    p4vOnThemeChanged(this, [this] { followBackground(); });
    loadWebView();
}

SettingsIntegrationsTab::~SettingsIntegrationsTab() = default;

p4v::engine::WebViewHandle *SettingsIntegrationsTab::controller() const
{
    return m_view->controller();
}

QWidget *SettingsIntegrationsTab::view() const
{
    return m_view;
}

bool SettingsIntegrationsTab::ringShown() const
{
    // Asks whether the ring would show if the tab itself were shown, so the answer holds even
    // while the tab is hidden.
    return m_ring->isVisibleTo(this);
}

void SettingsIntegrationsTab::configure()
{
    p4v::engine::WebViewHandle *view = controller();
    // Without a web view there is nothing to set up; loadWebView meets the same null and shows the
    // failure banner.
    if (!view)
        return;
    view->setJavaScriptEnabled(true);
    // The handlers hold a guarded pointer, so an event arriving after the tab is destroyed does
    // nothing.
    QPointer<SettingsIntegrationsTab> self(this);
    // The connection flows may lead to other sites: every web address stays in the view; other
    // schemes never load.
    view->setNavigationRule([](const QUrl &url, bool) { return isWebAddress(url); });
    view->setOnLoadingChanged([self](const p4v::engine::WebViewHandle::LoadingEvent &event) {
        using Status = p4v::engine::WebViewHandle::LoadingEvent::Status;
        if (!self)
            return;
        switch (event.status) {
        case Status::started:
            self->pageStarted();
            break;
        case Status::succeeded:
            self->finishWebViewLoad();
            break;
        case Status::failed:
            self->pageFailed(event.errorText);
            break;
        case Status::stopped:
            break;
        }
    });
    view->setOnNewWindowRequested([self](const QUrl &url) {
        if (self)
            self->openNewWindow(url);
    });
}

void SettingsIntegrationsTab::loadWebView()
{
    // Back to the loading state and drawn at once: the old page and any earlier banner disappear
    // before the address is asked for.
    m_opening = true;
    m_pageLoading = true;
    m_ready = false;
    m_error.clear();
    render();
    // Stays false in three cases that all end in the same message: no web view, an exception while
    // getting or loading the address, or an address that is not a web one.
    bool loaded = false;
    if (p4v::engine::WebViewHandle *view = controller()) {
        try {
            // The address carries the session token, which the page reads there: never logged.
            const QUrl url(m_client->adminWebViewUrl());
            if (isWebAddress(url)) {
                view->load(url);
                loaded = true;
            }
        } catch (...) {
            loaded = false;
        }
    }
    // Only the address step ends here. After an accepted load m_pageLoading stays true until the
    // view reports the outcome.
    m_opening = false;
    if (!loaded) {
        m_pageLoading = false;
        // Cleared by the first outcome, good or bad, and never set again, so a retry or a followed
        // link loads without the ring.
        m_firstLoad = false;
        m_ready = false;
        m_error = QString::fromUtf16(kLoadFailure);
    }
    render();
}

void SettingsIntegrationsTab::pageStarted()
{
    // Runs for links followed inside the page too: the view is hidden again until the new page has
    // been adapted.
    m_pageLoading = true;
    m_ready = false;
    m_error.clear();
    render();
}

void SettingsIntegrationsTab::pageFailed(const QString &description)
{
    m_pageLoading = false;
    m_firstLoad = false;
    m_ready = false;
    // The error text must not end up empty, because render shows the banner only when there is
    // text; a blank description such as "  " gets the general message.
    m_error = description.trimmed().isEmpty() ? QString::fromUtf16(kLoadFailure) : description.trimmed();
    render();
}

void SettingsIntegrationsTab::finishWebViewLoad()
{
    p4v::engine::WebViewHandle *view = controller();
    if (!view)
        return;
    QPointer<SettingsIntegrationsTab> self(this);
    // Both scripts go in a single run, so one callback marks the whole adaptation as done.
    const QString script = settings::integrationsChromeScript() + settings::integrationsLayoutScript(m_background);
    // Shown once adapted; a failed script leaves the page as the site drew it.
    view->runJavaScript(script, [self](const QVariant &) {
        if (!self)
            return;
        self->m_opening = false;
        self->m_pageLoading = false;
        self->m_firstLoad = false;
        self->m_ready = true;
        self->render();
    });
}

void SettingsIntegrationsTab::followBackground()
{
    const QString background = settings::integrationsBackground(p4vTheme().background);
    // Two themes giving the same page background need no script.
    if (background == m_background)
        return;
    m_background = background;
    // Repainted in place: a theme switch does not load the page again.
    if (m_ready && controller())
        controller()->runJavaScript(settings::integrationsBackgroundScript(m_background));
}

void SettingsIntegrationsTab::openNewWindow(const QUrl &url)
{
    // Addresses with other schemes are dropped without a message.
    if (isWebAddress(url))
        p4vLaunchUrl(m_launcher, url);
}

void SettingsIntegrationsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void SettingsIntegrationsTab::render()
{
    // A page loading or not yet adapted is never seen.
    m_view->setVisible(m_ready);
    // The ring needs both a first load and one of its two steps still running.
    m_ring->setVisible(m_firstLoad && (m_opening || m_pageLoading));
    m_banner->setVisible(!m_error.isEmpty());
    m_bannerText->setText(m_error);
    place();
}

void SettingsIntegrationsTab::place()
{
    m_view->setGeometry(rect());
    const QSize ring = m_ring->sizeHint();
    // Centred by hand since no layout is used: in a tab 800 wide, a ring 24 wide starts at 388.
    m_ring->setGeometry((width() - ring.width()) / 2, (height() - ring.height()) / 2, ring.width(), ring.height());
    const int side = px(10);
    const int bannerWidth = std::max(0, width() - 2 * side);
    // The message wraps, so the height depends on the width and must be worked out after it. With
    // a margin of 10, a tab 600 wide gives a banner 580 wide, its bottom edge 10 above the tab's.
    const int bannerHeight = m_banner->layout()->hasHeightForWidth() ? m_banner->layout()->heightForWidth(bannerWidth)
                                                                      : m_banner->sizeHint().height();
    m_banner->setGeometry(side, height() - side - bannerHeight, bannerWidth, bannerHeight);
    // The three widgets overlap, so the stacking is set here: view lowest, then the banner, then
    // the ring.
    m_banner->raise();
    m_ring->raise();
}
