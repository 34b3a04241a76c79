// The web view library: QtWebEngine and QtWebChannel, loaded by the host on first use.
//
// A view runs on the program's persistent profile when its screen names a data folder, else on
// one off-the-record profile of the program's own; both have local content cut off from files
// and remote addresses. Only http(s) navigations start, each one asked to the screen's
// rule first. A JavaScript channel is offered to documents of the origin its screen named only:
// the transport lives in an isolated script world that page scripts cannot reach, the page gets
// a small postMessage stub where its origin matches, and each message is checked again against
// the page's committed address (the transport takes messages of the main frame only). Page
// addresses may hold the session token: nothing here logs them.
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "engine/plugins.h"

namespace {

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// The origin as a page's location.origin reads it ("https://host" or "http://host:8080"); empty
// for anything but an http(s) address.
QString originOf(const QUrl &url)
{
    if (!isWebAddress(url))
        return {};
    const QString scheme = url.scheme().toLower();
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const int port = url.port(defaultPort);
    QString origin = scheme + QStringLiteral("://") + host;
    if (port != defaultPort)
        origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

QString jsString(const QString &text)
{
    QString quoted = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'') || c == QLatin1Char('<') || c.unicode() < 0x20
            || c == QChar(0x2028) || c == QChar(0x2029))
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + QLatin1Char('\'');
}

QString webChannelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void restrict(QWebEngineProfile *profile)
{
    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
}

QWebEngineProfile *offTheRecordProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // No storage name: off the record, nothing of these pages is written to disk.
        profile = new QWebEngineProfile(QCoreApplication::instance());
        restrict(profile);
    }
    return profile;
}

// One named profile per data folder, kept for the life of the program.
QWebEngineProfile *profileFor(const QString &storageFolder)
{
    if (storageFolder.isEmpty())
        return offTheRecordProfile();
    static QHash<QString, QPointer<QWebEngineProfile>> profiles;
    QPointer<QWebEngineProfile> &profile = profiles[storageFolder];
    if (!profile) {
        profile = new QWebEngineProfile(QStringLiteral("WebView"), QCoreApplication::instance());
        profile->setPersistentStoragePath(storageFolder);
        profile->setCachePath(storageFolder + QStringLiteral("/Cache"));
        restrict(profile);
    }
    return profile;
}

class GuardedPage;

// The object a page reaches as window.<name>.postMessage(text).
class JavaScriptChannel : public QObject {
    Q_OBJECT
public:
    JavaScriptChannel(GuardedPage *page, QString origin, std::function<void(const QString &)> onMessage, QObject *parent)
        : QObject(parent), m_page(page), m_origin(std::move(origin)), m_onMessage(std::move(onMessage))
    {
    }

public Q_SLOTS:
    void postMessage(const QString &message);

private:
    GuardedPage *m_page;
    QString m_origin;
    std::function<void(const QString &)> m_onMessage;
};

class GuardedPage final : public QWebEnginePage {
public:
    GuardedPage(QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent), m_channel(new QWebChannel(this))
    {
    }

    void setRule(std::function<bool(const QUrl &, bool)> rule) { m_rule = std::move(rule); }

    void addChannel(const QString &name, const QString &origin, std::function<void(const QString &)> onMessage)
    {
        m_channel->registerObject(name, new JavaScriptChannel(this, origin, std::move(onMessage), m_channel));
        // Set once, before the pages it serves: the engine hands the transport to each frame as
        // it is created, so it is never switched during a navigation.
        if (!webChannel())
            setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        Q_UNUSED(type);
        if (!isWebAddress(url))
            return false;
        return !m_rule || m_rule(url, isMainFrame);
    }

    // The console's source is the page's address, which may hold the token.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    QWebChannel *m_channel;
    std::function<bool(const QUrl &, bool)> m_rule;
};

void JavaScriptChannel::postMessage(const QString &message)
{
    // Checked again here: the transport may still reach the document being left.
    if (originOf(m_page->url()) != m_origin || !m_onMessage)
        return;
    // A copy: the callback may add or replace channels.
    const auto onMessage = m_onMessage;
    onMessage(message);
}

class WebEngineViewHandle final : public p4v::engine::WebViewHandle {
public:
    WebEngineViewHandle(QWidget *parent, const QString &storageFolder) : m_view(new QWebEngineView(parent))
    {
        m_page = new GuardedPage(profileFor(storageFolder), m_view);
        m_view->setPage(m_page);
        m_page->setZoomFactor(1.0);
        QObject::connect(m_page, &QWebEnginePage::loadFinished, &m_context, [this](bool ok) {
            // One CSS pixel per device pixel over the whole area, whatever a page asked.
            if (m_page && m_page->zoomFactor() != 1.0)
                m_page->setZoomFactor(1.0);
            const auto onFinished = m_onLoadFinished;
            if (onFinished)
                onFinished(ok);
        });
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, &m_context, [this](const QWebEngineLoadingInfo &info) {
            const auto onChanged = m_onLoadingChanged;
            if (onChanged)
                onChanged(loadingEvent(info));
        });
        // Never opened here: the screen decides (the system browser), and only for web addresses.
        QObject::connect(m_page, &QWebEnginePage::newWindowRequested, &m_context, [this](QWebEngineNewWindowRequest &request) {
            const QUrl url = request.requestedUrl();
            const auto onRequested = m_onNewWindowRequested;
            if (onRequested && isWebAddress(url))
                onRequested(url);
        });
    }

    ~WebEngineViewHandle() override
    {
        m_onLoadFinished = nullptr;
        m_onLoadingChanged = nullptr;
        m_onNewWindowRequested = nullptr;
        if (m_view && !m_view->parent())
            delete m_view.data();
    }

    QWidget *widget() override { return m_view; }

    void load(const QUrl &url) override
    {
        if (m_view && isWebAddress(url))
            m_view->load(url);
    }

    QUrl url() const override { return m_page ? m_page->url() : QUrl(); }

    void setNavigationRule(std::function<bool(const QUrl &, bool)> rule) override
    {
        if (m_page)
            m_page->setRule(std::move(rule));
    }

    void addJavaScriptChannel(const QString &name, const QUrl &origin, std::function<void(const QString &)> onMessage) override
    {
        const QString allowed = originOf(origin);
        if (!m_page || allowed.isEmpty() || name.isEmpty())
            return;
        m_page->addChannel(name, allowed, std::move(onMessage));
        // The page's stub posts to its own window; the isolated world takes only what that
        // window posted and forwards it over the transport, queued until the channel is up.
        // Documents of other origins get neither.
        const QString stub = QStringLiteral(R"((function() {
  if (location.origin !== %2) return;
  var name = %1;
  window[name] = { postMessage: function(m) { window.postMessage({ __p4vChannel: name, message: String(m) }, location.origin); } };
})();)")
                                 .arg(jsString(name), jsString(allowed));
        const QString bridge = QStringLiteral(R"((function() {
  if (location.origin !== %2) return;
  if (typeof QWebChannel === 'undefined') {
%3
  }
  var hub = window.__p4vChannelHub || (window.__p4vChannelHub = { channel: null, queue: [], names: {}, started: false });
  hub.names[%1] = true;
  if (hub.started || typeof qt === 'undefined' || !qt.webChannelTransport) return;
  hub.started = true;
  function send(name, message) {
    var target = hub.channel.objects[name];
    if (target) target.postMessage(message);
  }
  window.addEventListener('message', function(event) {
    if (event.source !== window || event.origin !== location.origin) return;
    var data = event.data;
    if (!data || typeof data.__p4vChannel !== 'string' || !hub.names[data.__p4vChannel]) return;
    var message = String(data.message);
    if (hub.channel) send(data.__p4vChannel, message); else hub.queue.push([data.__p4vChannel, message]);
  });
  new QWebChannel(qt.webChannelTransport, function(channel) {
    hub.channel = channel;
    hub.queue.forEach(function(item) { send(item[0], item[1]); });
    hub.queue = [];
  });
})();)")
                                   .arg(jsString(name), jsString(allowed), webChannelLibrary());
        insertScript(QStringLiteral("p4v-channel-stub-") + name, QWebEngineScript::MainWorld, stub);
        insertScript(QStringLiteral("p4v-channel-") + name, QWebEngineScript::ApplicationWorld, bridge);
    }

    void runJavaScript(const QString &script) override
    {
        if (m_page)
            m_page->runJavaScript(script, QWebEngineScript::MainWorld);
    }

    void runJavaScript(const QString &script, std::function<void(const QVariant &)> onResult) override
    {
        if (!m_page) {
            if (onResult)
                onResult(QVariant());
            return;
        }
        m_page->runJavaScript(script, QWebEngineScript::MainWorld, [onResult = std::move(onResult)](const QVariant &result) {
            if (onResult)
                onResult(result);
        });
    }

    void runJavaScriptReturningResult(const QString &script, std::function<void(std::optional<QString>)> onResult) override
    {
        runJavaScript(script, [onResult = std::move(onResult)](const QVariant &result) {
            if (!onResult)
                return;
            if (!result.isValid() || result.isNull())
                onResult(std::nullopt);
            else
                onResult(result.toString());
        });
    }

    void setOnLoadFinished(std::function<void(bool)> onFinished) override { m_onLoadFinished = std::move(onFinished); }

    void setJavaScriptEnabled(bool enabled) override
    {
        if (m_page)
            m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
    }

    void setBackgroundColor(const QColor &color) override
    {
        if (m_page)
            m_page->setBackgroundColor(color);
    }

    void setOnLoadingChanged(std::function<void(const LoadingEvent &)> onChanged) override
    {
        m_onLoadingChanged = std::move(onChanged);
    }

    void setOnNewWindowRequested(std::function<void(const QUrl &)> onRequested) override
    {
        m_onNewWindowRequested = std::move(onRequested);
    }

private:
    void insertScript(const QString &name, quint32 world, const QString &source)
    {
        QWebEngineScript script;
        script.setName(name);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(world);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(source);
        m_page->scripts().insert(script);
    }

    static LoadingEvent loadingEvent(const QWebEngineLoadingInfo &info)
    {
        LoadingEvent event;
        event.url = info.url();
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            event.status = LoadingEvent::Status::started;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            event.status = LoadingEvent::Status::succeeded;
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            event.status = LoadingEvent::Status::stopped;
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            event.status = LoadingEvent::Status::failed;
            break;
        }
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            event.httpStatus = info.errorCode();
        if (event.status == LoadingEvent::Status::failed)
            event.errorText = info.errorString();
        return event;
    }

    QPointer<QWebEngineView> m_view;
    QPointer<GuardedPage> m_page;
    // Receiver of the page's signals: they stop reaching this handle when it goes.
    QObject m_context;
    std::function<void(bool)> m_onLoadFinished;
    std::function<void(const LoadingEvent &)> m_onLoadingChanged;
    std::function<void(const QUrl &)> m_onNewWindowRequested;
};

} // namespace

extern "C" Q_DECL_EXPORT p4v::engine::WebViewHandle *p4v_create_web_view(QWidget *parent, const QString &storageFolder)
{
    return new WebEngineViewHandle(parent, storageFolder);
}

#include "web_view.moc"
