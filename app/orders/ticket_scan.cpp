/*
 * Sends a photo of a ticket to the server and hands back the order read from it.
 * p4vRunDashboardTicketScan asks for the photo, opens the page full screen and waits for it to
 * close. The page starts its request while being built, then shows either the waiting text or a
 * failure banner. On success it repaints once, and that paint schedules its own closing. The order
 * travels through the shared Run, not through the page, so it can be read once the page is gone.
 */
#include "orders/ticket_scan.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/site_dialog.h"
#include "core/theme.h"
#include "orders/checkout_frame.h"
#include "orders/checkout_wizard.h"

TicketScanPage::TicketScanPage(std::shared_ptr<P4VMobileApiClient> client, QString photoPath, std::shared_ptr<Run> run,
                               QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_path(std::move(photoPath)), m_run(std::move(run)),
      m_requestId(p4vCheckoutRequestId())
{
    setObjectName(QStringLiteral("ticketScanPage"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(p4vScaledMargins(14));
    layout->addStretch(1);
    // The step keeps the dialogs' light look over the whole window.
    m_waiting = p4vPlainLabel(QString::fromUtf16(u"Lecture du ticket…"), 16, 400, p4vInk(), column);
    m_waiting->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_waiting);
    m_banner = new ModalAlertBanner(QString(), false);
    m_banner->hide();
    layout->addWidget(m_banner);
    layout->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_step = new CheckoutStep(p4vCheckoutCentredColumn(column, 620), false, this);
    outer->addWidget(m_step);
    render();
    // Must come last: with a photo that is too large or unreadable, send() runs to its end without
    // suspending, and its render() needs the widgets built above.
    send();
}

void TicketScanPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The route is looked up when the page is shown, and the guard refuses a pop as long as the
    // request runs.
    if (P4VDialogRoute *route = P4VDialogRoute::of(this)) {
        QPointer<TicketScanPage> self(this);
        // The answer always finds the page: nothing closes it while the request runs.
        route->setPopGuard([self] { return !self || !self->m_running; });
    }
}

void TicketScanPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // A page can be painted many times, so the flag makes sure that only one closing is queued.
    if (!m_succeeded || m_closeQueued)
        return;
    // Drawn once more with the answer: the page leaves right after this frame.
    m_closeQueued = true;
    // Deferred to the event loop so the page isn't closed from inside its own paint event. With
    // this as context, the timer is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { closeIfTopmost(); });
}

void TicketScanPage::closeIfTopmost()
{
    P4VDialogRoute *route = P4VDialogRoute::of(this);
    // Between the queued call and now, the page may have been hidden, covered by another dialog or
    // already closed; popping then could hit the wrong route.
    if (isVisible() && route && route->isTopmost() && !route->isFinished())
        route->pop(true);
}

void TicketScanPage::render()
{
    m_waiting->setVisible(m_running);
    m_banner->setVisible(m_failure.has_value());
    if (m_failure)
        m_banner->setText(*m_failure);
    m_step->setClosable(!m_running);
}

QCoro::Task<> TicketScanPage::send()
{
    QPointer<TicketScanPage> self(this);
    // The coroutine can outlive the page, so what it needs across the wait is copied into locals
    // first.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const std::shared_ptr<Run> run = m_run;
    const QString requestId = m_requestId;
    const QFileInfo file(m_path);
    std::optional<QString> failure;
    try {
        // The size is known from the file: a photo too large is never read into memory.
        if (file.size() > maxPhotoBytes)
            throw P4VApiException(QString::fromUtf16(u"La photo du ticket dépasse 5 Mo."));
        QFile photo(file.filePath());
        if (!photo.open(QIODevice::ReadOnly))
            throw std::runtime_error("ticket photo unreadable");
        // The read is bounded too, in case the file has grown since its size was checked.
        const QByteArray bytes = photo.read(maxPhotoBytes + 1);
        photo.close();
        const QString name = file.fileName();
        const Order order = co_await client->scanNewOrder(requestId, name, bytes);
        // Stored before the page is checked, so the order is kept even if the page has
        // disappeared.
        run->result = order;
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Lecture du ticket impossible. Réessayez.");
    }
    // Members may be touched only after this test, since the page can be destroyed during the
    // wait.
    if (!self)
        co_return;
    m_running = false;
    m_failure = failure;
    m_succeeded = !failure;
    render();
    // Asks for the paint that leads to closing after a success.
    update();
}

QCoro::Task<std::optional<Order>> p4vRunDashboardTicketScan(QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                                            P4VTicketPhotoSource pickPhoto)
{
    if (!pickPhoto)
        co_return std::nullopt;
    QPointer<QWidget> caller(context);
    const std::optional<double> maxWidth = 2400.0;
    const std::optional<QString> photo = co_await pickPhoto(context, 90, maxWidth);
    // The picker may return nothing, or the calling widget may be destroyed while it is open; both
    // end without an order.
    if (!photo || !caller)
        co_return std::nullopt;
    const auto run = std::make_shared<TicketScanPage::Run>();
    const QString path = *photo;
    const P4VDialogBuilder builder = [client, path, run] { return new TicketScanPage(client, path, run); };
    const std::optional<QVariant> closed = co_await p4vShowCheckoutFullscreen(caller, builder);
    // A page closed without a value means no order.
    if (!closed)
        co_return std::nullopt;
    std::optional<Order> result = run->result;
    co_return result;
}
