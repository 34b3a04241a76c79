#pragma once
// The establishment's integrations (page 31): the server's back-office page in an embedded web
// view filling the page, without the site's chrome, its connected restaurants laid out for the
// desktop in the program's background colour. A page is shown only once adapted; a failed load
// shows a banner with a retry. Links stay in the view (web addresses only); new windows open in
// the system browser.

#include <memory>

#include <QPointer>
#include <QWidget>

class P4VMobileApiClient;
class P4VProgressRing;
class P4vWebView;
class QLabel;
namespace p4v::engine {
class UrlLauncherPlugin;
class WebViewHandle;
class WebViewPlugin;
}

class SettingsIntegrationsTab : public QWidget {
    Q_OBJECT
public:
    SettingsIntegrationsTab(std::shared_ptr<P4VMobileApiClient> client, p4v::engine::WebViewPlugin *webView,
                            p4v::engine::UrlLauncherPlugin *launcher, QWidget *parent = nullptr);
    ~SettingsIntegrationsTab() override;

    // Asks for the page's address and loads it; also the banner's retry.
    void loadWebView();

    p4v::engine::WebViewHandle *controller() const;
    bool opening() const { return m_opening; }
    bool pageLoading() const { return m_pageLoading; }
    bool firstLoad() const { return m_firstLoad; }
    bool ready() const { return m_ready; }
    QString error() const { return m_error; }
    QString background() const { return m_background; }
    bool ringShown() const;
    QWidget *view() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void configure();
    void pageStarted();
    void pageFailed(const QString &description);
    void finishWebViewLoad();
    void followBackground();
    void openNewWindow(const QUrl &url);
    void render();
    void place();

    std::shared_ptr<P4VMobileApiClient> m_client;
    p4v::engine::UrlLauncherPlugin *m_launcher = nullptr;

    bool m_opening = true;
    bool m_pageLoading = true;
    bool m_firstLoad = true;
    bool m_ready = false;
    QString m_error;
    QString m_background;

    P4vWebView *m_view = nullptr;
    P4VProgressRing *m_ring = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
};
