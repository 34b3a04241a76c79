/*
 * Shows one web page, the ticket, inside a dialog and keeps it on that address. The web view, a
 * white loading cover and a failure label lie on top of one another, and refreshView picks which
 * is seen from m_loading and m_failed. The constructor builds them and queues load(), which sets
 * up the view and starts the page. A load that ends well lifts the cover; the failures caught here
 * go through showError, and m_failed is not cleared again, so another try needs a new dialog.
 */
#include "dashboard/periodic_ticket_dialog.h"

#include <algorithm>

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/progress_ring.h"
#include "core/site_dialog.h"
#include "core/theme.h"
#include "dashboard/compta_rules.h"
#include "desktop/p4v_web_view.h"
#include "core/web_view_controller.h"
#include "engine/plugins.h"

PeriodicTicketDialog::PeriodicTicketDialog(QUrl uri, p4v::engine::WebViewPlugin *plugin, QWidget *parent)
    : QWidget(parent), m_uri(std::move(uri))
{
    setObjectName(QStringLiteral("periodicTicketDialog"));
    std::unique_ptr<p4v::engine::WebViewHandle> controller;
    if (plugin) {
        try {
            controller = p4vCreateWebViewController(plugin, this);
        } catch (...) {
            controller.reset();
        }
    }
    // Without a plugin, or when creation throws, there is no view: the dialog still opens, and
    // load() then shows the failure text.
    if (controller)
        m_view = new P4vWebView(std::move(controller), this);

    m_cover = new QWidget(this);
    m_cover->setObjectName(QStringLiteral("periodicTicketLoading"));
    // A plain QWidget does not paint its background by itself; without this the half-loaded page
    // would show through around the ring.
    m_cover->setAutoFillBackground(true);
    QPalette coverPalette = m_cover->palette();
    coverPalette.setColor(QPalette::Window, Qt::white);
    m_cover->setPalette(coverPalette);
    auto *coverLayout = new QVBoxLayout(m_cover);
    auto *ring = new P4VProgressRing();
    ring->setColor(p4vInk());
    coverLayout->addWidget(ring, 0, Qt::AlignCenter);

    m_failure = new QLabel(QStringLiteral("Impossible de charger le ticket."), this);
    m_failure->setObjectName(QStringLiteral("periodicTicketFailure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setFont(p4vFont(15, 400, this));
    QPalette failurePalette = m_failure->palette();
    failurePalette.setColor(QPalette::WindowText, p4vInk());
    m_failure->setPalette(failurePalette);

    refreshView();
    // Started once the dialog exists, without waiting for it.
    QTimer::singleShot(0, this, [this] { load(); });
}

PeriodicTicketDialog::~PeriodicTicketDialog() = default;

p4v::engine::WebViewHandle *PeriodicTicketDialog::controller() const
{
    return m_view ? m_view->controller() : nullptr;
}

bool PeriodicTicketDialog::allows(const QUrl &url) const
{
    return comptaSameAddress(url, m_uri);
}

// Works in unscaled pixels. A window of 500 gives 355; one of 1000 would give 855 and is held at
// 600; one of 200 would give 55 and is raised to 120.
double PeriodicTicketDialog::bodyHeight(double windowHeight)
{
    // No insets on the desktop.
    return std::clamp(windowHeight - 145, 120.0, 600.0);
}

QSize PeriodicTicketDialog::sizeHint() const
{
    return p4vScaledSize(680, 400);
}

void PeriodicTicketDialog::load()
{
    p4v::engine::WebViewHandle *view = controller();
    if (!view) {
        showError();
        return;
    }
    // The callbacks are handed to the web view and may run after the dialog is gone, so they hold
    // this guarded pointer and test it instead of capturing this.
    QPointer<PeriodicTicketDialog> self(this);
    try {
        // Settings, rule and callbacks all come before load(), so that they already apply to the
        // first request and its events.
        view->setJavaScriptEnabled(false);
        view->setBackgroundColor(Qt::white);
        view->setNavigationRule([self](const QUrl &url, bool mainFrame) {
            if (!self)
                return false;
            // Other addresses are refused in every frame, but only the main frame turns a refusal
            // into a failed ticket.
            if (self->allows(url))
                return true;
            // Reported once the engine is done asking.
            if (mainFrame)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->showError();
                });
            return false;
        });
        view->setOnLoadFinished([self](bool ok) {
            if (!self)
                return;
            if (!ok) {
                self->showError();
                return;
            }
            // m_failed is left as it is, so a success reported after showError does not bring the
            // page back.
            self->m_loading = false;
            self->refreshView();
        });
        view->setOnLoadingChanged([self](const p4v::engine::WebViewHandle::LoadingEvent &event) {
            // Only the page's own HTTP error fails the ticket; its pictures' do not.
            if (self && event.status == p4v::engine::WebViewHandle::LoadingEvent::Status::failed && event.httpStatus != 0
                && self->allows(event.url))
                self->showError();
        });
        view->load(m_uri);
    } catch (...) {
        // Tested because the dialog may have been destroyed during the calls above.
        if (self)
            showError();
    }
}

void PeriodicTicketDialog::showError()
{
    m_failed = true;
    refreshView();
}

void PeriodicTicketDialog::refreshView()
{
    if (m_view)
        m_view->setVisible(!m_failed);
    // The cover shows only while loading without a failure; once failed, the label stands alone.
    m_cover->setVisible(!m_failed && m_loading);
    m_failure->setVisible(m_failed);
    // isVisible() is false as long as the dialog itself is not shown, so the raise from the
    // constructor's call does not happen; showEvent runs this again for that reason.
    if (m_cover->isVisible())
        m_cover->raise();
}

void PeriodicTicketDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout is used, because all three cover the same rectangle. m_view can be null.
    for (QWidget *child : {static_cast<QWidget *>(m_view), m_cover, static_cast<QWidget *>(m_failure)}) {
        if (child)
            child->setGeometry(rect());
    }
}

void PeriodicTicketDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshView();
}

QWidget *p4vPeriodicTicketDialog(const QUrl &uri, p4v::engine::WebViewPlugin *plugin, double windowHeight)
{
    auto *body = new PeriodicTicketDialog(uri, plugin);
    // The height is worked out in unscaled pixels and scaled once, here: a window of 700 gives 555
    // before scaling.
    body->setFixedHeight(p4vScaledPx(PeriodicTicketDialog::bodyHeight(windowHeight)));
    WhiteSiteDialog::Options options;
    options.title = QStringLiteral("Ticket Z périodique");
    options.child = body;
    options.maxWidth = 680;
    options.maxHeight = 750;
    options.flexibleBody = true;
    options.liftFooter = false;
    return new WhiteSiteDialog(options);
}
