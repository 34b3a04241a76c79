#pragma once
// The ticket layout editor: the server's editor page in an embedded web view, sized to the
// page's content. The page reports its height, the field being edited, the outcome of a save,
// and asks for a header or footer image picked on this computer, which is handed back to it.

#include <chrono>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "engine/plugins.h"

class P4VMobileApiClient;
class P4VProgressRing;
class P4vWebView;
class QLabel;
class QTimer;

class TicketAppearanceEditor : public QWidget {
    Q_OBJECT
public:
    TicketAppearanceEditor(std::shared_ptr<P4VMobileApiClient> client, p4v::engine::WebViewPlugin *webView,
                           p4v::engine::FileSelectorPlugin *fileSelector, QWidget *parent = nullptr);
    ~TicketAppearanceEditor() override;

    // ---- operations (also for tests)
    // Builds the editor's address for the current theme and token and loads it when it changed.
    void followEnvironment();
    void load(const QUrl &url);
    void showLoadError();
    bool matchesEditor(const QUrl &url) const;
    void resizeEditor(double height);
    void handleMessage(const QString &message);
    QCoro::Task<> pickImage(QString slot);
    void revealEditor();
    // The watchdog's limit (15 s).
    void setLoadLimit(std::chrono::milliseconds limit) { m_loadLimit = limit; }

    // ---- state
    std::optional<QUrl> url() const { return m_url; }
    double editorHeight() const { return m_height; }
    bool loading() const { return m_loading; }
    bool picking() const { return m_picking; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QRectF> focusRect() const { return m_focusRect; }
    bool watchdogRunning() const;
    int renderCount() const { return m_renders; }
    p4v::engine::WebViewHandle *controller() const;

private:
    bool configureWebView();
    void pageFinished(const QUrl &url);
    void render();

    std::shared_ptr<P4VMobileApiClient> m_client;
    p4v::engine::FileSelectorPlugin *m_fileSelector = nullptr;

    // State
    std::optional<bool> m_configuration; // the configuration's outcome, once it ran
    std::optional<QUrl> m_url;
    QTimer *m_loadTimer = nullptr;
    std::chrono::milliseconds m_loadLimit{15000};
    double m_height = 180;
    std::optional<QRectF> m_focusRect;
    double m_keyboardInset = 0; // the desktop has no on-screen keyboard
    bool m_loading = true;
    bool m_picking = false;
    std::optional<QString> m_error;
    int m_renders = 0;

    // Views
    P4vWebView *m_view = nullptr;
    P4VProgressRing *m_ring = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_retry = nullptr;
};
