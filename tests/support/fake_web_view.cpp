/*
 * Stands in for an embedded web view in tests. The screen's calls are recorded in public fields
 * and its callbacks are stored; the test then plays the page by calling methods that invoke those
 * callbacks directly. Script answers alone are asynchronous, either queued for the event loop or
 * held until the test releases them. The plugin hands each view to its caller and keeps a plain
 * pointer to it, so view and plugin unregister from each other on destruction.
 */
#include "support/fake_web_view.h"

#include <QTimer>
#include <QVariant>

namespace p4v::test {

FakeWebView::FakeWebView(FakeWebViewPlugin *plugin, QWidget *parent, QString folder)
    : storageFolder(std::move(folder)), m_plugin(plugin), m_widget(new QWidget(parent))
{
    m_widget->setObjectName(QStringLiteral("fakeWebView"));
}

FakeWebView::~FakeWebView()
{
    if (m_plugin)
        m_plugin->views.removeAll(this);
    // A widget with a parent is left for that parent to delete; the guarded pointer is already
    // null if that has happened.
    if (m_widget && !m_widget->parent())
        delete m_widget.data();
}

void FakeWebView::load(const QUrl &url)
{
    loads.append(url);
    m_url = url;
}

void FakeWebView::setNavigationRule(std::function<bool(const QUrl &, bool)> rule)
{
    ++navigationRuleCalls;
    m_rule = std::move(rule);
}

void FakeWebView::addJavaScriptChannel(const QString &name, const QUrl &origin, std::function<void(const QString &)> onMessage)
{
    channels.insert(name, Channel{origin, std::move(onMessage)});
}

void FakeWebView::runJavaScript(const QString &script)
{
    scripts.append(script);
}

void FakeWebView::runJavaScript(const QString &script, std::function<void(const QVariant &)> onResult)
{
    // Goes through the other method so the script is recorded once; a missing result becomes an
    // invalid QVariant.
    runJavaScriptReturningResult(script, [onResult = std::move(onResult)](std::optional<QString> result) {
        if (onResult)
            onResult(result ? QVariant(*result) : QVariant());
    });
}

void FakeWebView::runJavaScriptReturningResult(const QString &script, std::function<void(std::optional<QString>)> onResult)
{
    scripts.append(script);
    // The result is worked out now, even when the answer is held, so changing scriptResult later
    // does not alter it.
    const std::optional<QString> result = scriptResult ? scriptResult(script) : std::nullopt;
    auto answer = [onResult = std::move(onResult), result] {
        if (onResult)
            onResult(result);
    };
    if (holdScriptAnswers)
        m_pending.append(std::move(answer));
    else
        QTimer::singleShot(0, &m_context, std::move(answer));
}

void FakeWebView::answerScripts()
{
    // The list is emptied first: a script run from inside an answer waits for the next call.
    for (const auto &answer : std::exchange(m_pending, {}))
        answer();
}

void FakeWebView::setOnLoadFinished(std::function<void(bool)> onFinished)
{
    m_onLoadFinished = std::move(onFinished);
}

void FakeWebView::setOnLoadingChanged(std::function<void(const LoadingEvent &)> onChanged)
{
    m_onLoadingChanged = std::move(onChanged);
}

void FakeWebView::setOnNewWindowRequested(std::function<void(const QUrl &)> onRequested)
{
    m_onNewWindowRequested = std::move(onRequested);
}

void FakeWebView::startPage(const QUrl &url)
{
    m_url = url;
    if (const auto onChanged = m_onLoadingChanged)
        onChanged(LoadingEvent{url, LoadingEvent::Status::started, 0, {}});
}

void FakeWebView::failPage(const QString &errorText, std::optional<QUrl> url)
{
    // Taken before the callbacks, since a handler may call load() and change m_url.
    const QUrl failed = url.value_or(m_url);
    if (const auto onLoad = m_onLoadFinished)
        onLoad(false);
    if (const auto onChanged = m_onLoadingChanged)
        onChanged(LoadingEvent{failed, LoadingEvent::Status::failed, 0, errorText});
}

bool FakeWebView::requestNewWindow(const QUrl &url)
{
    const auto onRequested = m_onNewWindowRequested;
    if (!onRequested)
        return false;
    onRequested(url);
    return true;
}

bool FakeWebView::navigate(const QUrl &url, bool mainFrame)
{
    const auto rule = m_rule;
    return !rule || rule(url, mainFrame);
}

void FakeWebView::finishPage(std::optional<QUrl> url)
{
    // If the first callback loads B after A finished, the event below still names A.
    const QUrl finished = url.value_or(m_url);
    if (const auto onLoad = m_onLoadFinished)
        onLoad(true);
    if (const auto onChanged = m_onLoadingChanged)
        onChanged(LoadingEvent{finished, LoadingEvent::Status::succeeded, 0, {}});
}

bool FakeWebView::postMessage(const QString &channel, const QString &message)
{
    const auto found = channels.constFind(channel);
    if (found == channels.constEnd() || !found->onMessage)
        return false;
    // A copy, because the handler may register the channel again and replace the stored function
    // while it runs.
    const auto onMessage = found->onMessage;
    onMessage(message);
    return true;
}

FakeWebViewPlugin::~FakeWebViewPlugin()
{
    // Views may outlive the plugin; without this their destructors would reach into a destroyed
    // list.
    for (FakeWebView *view : std::as_const(views))
        view->m_plugin = nullptr;
}

std::unique_ptr<p4v::engine::WebViewHandle> FakeWebViewPlugin::createView(QWidget *parent, const QString &storageFolder)
{
    requestedFolders.append(storageFolder);
    if (unavailable)
        return nullptr;
    auto view = std::make_unique<FakeWebView>(this, parent, storageFolder);
    views.append(view.get());
    return view;
}

} // namespace p4v::test
