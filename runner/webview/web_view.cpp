// The web view library: QtWebEngine and QtWebChannel, loaded by the host on first use.
#include <QFile>
#include <QPointer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "engine/plugins.h"

namespace {

// The object a page reaches as window.<name>.postMessage(text).
class JavaScriptChannel : public QObject {
    Q_OBJECT
public:
    JavaScriptChannel(std::function<void(const QString &)> onMessage, QObject *parent)
        : QObject(parent), m_onMessage(std::move(onMessage))
    {
    }
public Q_SLOTS:
    void postMessage(const QString &message)
    {
        if (m_onMessage)
            m_onMessage(message);
    }

private:
    std::function<void(const QString &)> m_onMessage;
};

QString webChannelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

class WebEngineViewHandle final : public p4v::engine::WebViewHandle {
public:
    explicit WebEngineViewHandle(QWidget *parent) : m_view(new QWebEngineView(parent))
    {
        m_channel = new QWebChannel(m_view);
        m_view->page()->setWebChannel(m_channel, QWebEngineScript::MainWorld);
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool ok) {
            if (m_onLoadFinished)
                m_onLoadFinished(ok);
        });
    }

    ~WebEngineViewHandle() override
    {
        if (m_view && !m_view->parent())
            delete m_view;
    }

    QWidget *widget() override { return m_view; }
    void load(const QUrl &url) override
    {
        if (m_view)
            m_view->load(url);
    }

    void addJavaScriptChannel(const QString &name, std::function<void(const QString &)> onMessage) override
    {
        if (!m_view)
            return;
        m_channel->registerObject(name, new JavaScriptChannel(std::move(onMessage), m_channel));
        // Messages posted before the page's one channel client connects are queued, then
        // delivered in order.
        const QString bridge = QStringLiteral(R"((function() {
  var name = %1, queue = [], target = null;
  window[name] = { postMessage: function(m) { m = String(m); if (target) target.postMessage(m); else queue.push(m); } };
  var hub = window.__p4vChannelHub || (window.__p4vChannelHub = { channel: null, waiters: [], started: false });
  function attach(channel) {
    target = channel.objects[name];
    if (!target) return;
    while (queue.length) target.postMessage(queue.shift());
  }
  if (hub.channel) attach(hub.channel); else hub.waiters.push(attach);
  if (!hub.started && typeof QWebChannel !== 'undefined' && typeof qt !== 'undefined') {
    hub.started = true;
    new QWebChannel(qt.webChannelTransport, function(channel) {
      hub.channel = channel;
      hub.waiters.forEach(function(w) { w(channel); });
      hub.waiters = [];
    });
  }
})();)")
                                   .arg(jsString(name));
        QWebEngineScript script;
        script.setName(QStringLiteral("p4v-channel-") + name);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(QStringLiteral("if (typeof QWebChannel === 'undefined') {\n") + webChannelLibrary()
                             + QStringLiteral("\n}\n") + bridge);
        m_view->page()->scripts().insert(script);
    }

    void runJavaScript(const QString &script) override
    {
        if (m_view)
            m_view->page()->runJavaScript(script, QWebEngineScript::MainWorld);
    }

    void setOnLoadFinished(std::function<void(bool)> onFinished) override { m_onLoadFinished = std::move(onFinished); }

private:
    static QString jsString(const QString &text)
    {
        QString quoted = QStringLiteral("'");
        for (const QChar c : text) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('\'') || c.unicode() < 0x20 || c == QChar(0x2028) || c == QChar(0x2029))
                quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                quoted += c;
        }
        return quoted + QLatin1Char('\'');
    }

    QPointer<QWebEngineView> m_view;
    QWebChannel *m_channel = nullptr;
    std::function<void(bool)> m_onLoadFinished;
};

} // namespace

extern "C" Q_DECL_EXPORT p4v::engine::WebViewHandle *p4v_create_web_view(QWidget *parent)
{
    return new WebEngineViewHandle(parent);
}

#include "web_view.moc"
