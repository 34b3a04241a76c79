#pragma once
// The periodic Z ticket: the server's preview page shown in an embedded web view with the page's
// scripts off, on white, where only the page's own address may load. A refused main-frame
// navigation, a failed load or an HTTP error of the page itself ends in "Impossible de charger le
// ticket."; there is no retry inside the dialog. The view is a child of the dialog and goes with it.

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace p4v::engine {
class WebViewHandle;
class WebViewPlugin;
} // namespace p4v::engine

class P4vWebView;
class QLabel;
class QStackedLayout;

// The dialog's body: the web view under a white layer with a progress ring while the page loads,
// or the failure text.
class PeriodicTicketDialog : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading)
    Q_PROPERTY(bool failed READ failed)
public:
    // plugin: the host's web view (none: the ticket cannot be shown).
    PeriodicTicketDialog(QUrl uri, p4v::engine::WebViewPlugin *plugin, QWidget *parent = nullptr);
    ~PeriodicTicketDialog() override;

    const QUrl &uri() const { return m_uri; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    p4v::engine::WebViewHandle *controller() const;
    // Whether a navigation may go ahead: only the page's own address.
    bool allows(const QUrl &url) const;

    // Body height for a window height (logical pixels): less 145, within 120..600.
    static double bodyHeight(double windowHeight);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void showError();
    void refreshView();

    QUrl m_uri;
    bool m_loading = true;
    bool m_failed = false;
    P4vWebView *m_view = nullptr;
    QWidget *m_cover = nullptr;
    QLabel *m_failure = nullptr;
};

// The whole dialog: the white frame "Ticket Z périodique" (at most 680 × 750) around the body,
// sized for the window's height (logical pixels).
QWidget *p4vPeriodicTicketDialog(const QUrl &uri, p4v::engine::WebViewPlugin *plugin, double windowHeight);
