#pragma once
// An embedded web view without a web engine: it records what the screen asks of it (loads,
// scripts, its channels, its navigation rule) and lets a test play the page's side: finish a
// load, post a channel message, ask for a navigation, answer scripts.

#include <functional>
#include <optional>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

// Relative: the support library itself does not link the engine (the interface is header-only).
#include "../../engine/plugins.h"

namespace p4v::test {

class FakeWebViewPlugin;

class FakeWebView : public p4v::engine::WebViewHandle {
public:
    FakeWebView(FakeWebViewPlugin *plugin, QWidget *parent, QString storageFolder);
    ~FakeWebView() override;

    QWidget *widget() override { return m_widget; }
    void load(const QUrl &url) override;
    QUrl url() const override { return m_url; }
    void setNavigationRule(std::function<bool(const QUrl &url, bool mainFrame)> rule) override;
    void addJavaScriptChannel(const QString &name, const QUrl &origin,
                              std::function<void(const QString &message)> onMessage) override;
    void runJavaScript(const QString &script) override;
    void runJavaScript(const QString &script, std::function<void(const QVariant &result)> onResult) override;
    void runJavaScriptReturningResult(const QString &script,
                                      std::function<void(std::optional<QString> result)> onResult) override;
    void setOnLoadFinished(std::function<void(bool ok)> onFinished) override;
    void setJavaScriptEnabled(bool enabled) override { javaScriptEnabled = enabled; }
    void setBackgroundColor(const QColor &color) override { backgroundColors.append(color); }
    void setOnLoadingChanged(std::function<void(const LoadingEvent &event)> onChanged) override;
    void setOnNewWindowRequested(std::function<void(const QUrl &url)> onRequested) override;

    // ---- the page's side
    // What the screen's rule says of a navigation (true without a rule).
    bool navigate(const QUrl &url, bool mainFrame = true);
    // The page finished loading that address (the last load by default).
    void finishPage(std::optional<QUrl> url = std::nullopt);
    // A page starts loading (a followed link); a main-frame load fails with the engine's text.
    void startPage(const QUrl &url);
    void failPage(const QString &errorText, std::optional<QUrl> url = std::nullopt);
    // The page asks for a new window; false when the screen set no handler.
    bool requestNewWindow(const QUrl &url);
    // A message of the page on a channel; false when the screen offered no such channel.
    bool postMessage(const QString &channel, const QString &message);
    // Answers the scripts still waiting (when answers are held).
    void answerScripts();

    // ---- set-up and what happened
    QString storageFolder;
    QList<QUrl> loads;
    QStringList scripts; // every script run, in order
    QList<QColor> backgroundColors; // every background asked for, in order
    bool javaScriptEnabled = true;
    struct Channel {
        QUrl origin;
        std::function<void(const QString &)> onMessage;
    };
    QMap<QString, Channel> channels;
    int navigationRuleCalls = 0;
    // The text result of a script; none by default.
    std::function<std::optional<QString>(const QString &script)> scriptResult;
    // Scripts wait for answerScripts() instead of being answered on the loop's next turn.
    bool holdScriptAnswers = false;

private:
    FakeWebViewPlugin *m_plugin;
    QPointer<QWidget> m_widget;
    QUrl m_url;
    std::function<bool(const QUrl &, bool)> m_rule;
    std::function<void(bool)> m_onLoadFinished;
    std::function<void(const LoadingEvent &)> m_onLoadingChanged;
    std::function<void(const QUrl &)> m_onNewWindowRequested;
    QList<std::function<void()>> m_pending;
    QObject m_context; // answers still queued when the view goes are dropped
    friend class FakeWebViewPlugin;
};

class FakeWebViewPlugin : public p4v::engine::WebViewPlugin {
public:
    ~FakeWebViewPlugin() override;
    std::unique_ptr<p4v::engine::WebViewHandle> createView(QWidget *parent, const QString &storageFolder) override;

    // Set: no view can be made (a machine without the web engine).
    bool unavailable = false;
    QStringList requestedFolders;
    // The views alive now, oldest first.
    QList<FakeWebView *> views;
    FakeWebView *last() const { return views.isEmpty() ? nullptr : views.last(); }
};

} // namespace p4v::test
