#pragma once
// A new order from a photo of a paper ticket: the photo is taken, sent to the server, which reads
// it and creates the order, under a full-screen page that waits for the answer.

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include "api/order.h"

class CheckoutStep;
class ModalAlertBanner;
class P4VMobileApiClient;
class QLabel;

// The photo source: a file path, none when the person gave up.
using P4VTicketPhotoSource =
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, int imageQuality, std::optional<double> maxWidth)>;

// The waiting page: "Lecture du ticket…" while the request runs, the failure in a red banner, and
// on success it closes itself with the order once it has been drawn again.
class TicketScanPage : public QWidget {
    Q_OBJECT
public:
    struct Run {
        std::optional<Order> result;
    };
    // The photos the server accepts: 5 MiB at most.
    static constexpr qint64 maxPhotoBytes = 5 * 1024 * 1024;

    TicketScanPage(std::shared_ptr<P4VMobileApiClient> client, QString photoPath, std::shared_ptr<Run> run,
                   QWidget *parent = nullptr);

    bool running() const { return m_running; }
    std::optional<QString> failure() const { return m_failure; }
    const QString &requestId() const { return m_requestId; }
    CheckoutStep *step() const { return m_step; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> send();
    void render();
    void closeIfTopmost();

    std::shared_ptr<P4VMobileApiClient> m_client;
    QString m_path;
    std::shared_ptr<Run> m_run;
    QString m_requestId;
    bool m_running = true;
    bool m_succeeded = false;
    bool m_closeQueued = false;
    std::optional<QString> m_failure;
    CheckoutStep *m_step = nullptr;
    QLabel *m_waiting = nullptr;
    ModalAlertBanner *m_banner = nullptr;
};

// `_runDashboardTicketScan`: photo at quality 90 and at most 2400 wide, then the page; the created
// order, none when no photo was taken or the page was left. A failure of the source reaches the
// caller.
QCoro::Task<std::optional<Order>> p4vRunDashboardTicketScan(QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                                            P4VTicketPhotoSource pickPhoto);
