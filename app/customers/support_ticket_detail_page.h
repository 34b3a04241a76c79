#pragma once
// The conversation of one support ticket: the thread (the support team's messages on the left in
// green, the user's on the right in red), a reply with an optional image, the ticket's details and
// its status change. Every change is reported back to the tickets tab through onChanged.

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QWidget>

#include "api/support_records.h"
#include "customers/support_kit.h"

class AssistanceButton;
class AssistanceSelectField;
class P4VMobileApiClient;
class PageTitle;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// `_SupportMessageBubble`.
class SupportMessageBubble : public QWidget {
    Q_OBJECT
public:
    SupportMessageBubble(const P4VSupportMessage &message, const QString &vendorOrigin, QWidget *parent = nullptr);
    bool isSupport() const { return m_support; }
    QString senderLabel() const;
    QColor fill() const;
    // As wide as its text needs, 520 at most.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    P4VSupportMessage m_message;
    bool m_support;
    int m_naturalWidth = 0;
};

class SupportTicketDetailPage : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<QCoro::Task<>()> onChanged; // the tab's list reload
        P4VSupportPickImage pickImage;
        QString vendorOrigin;
    };
    SupportTicketDetailPage(std::shared_ptr<P4VMobileApiClient> client, P4VSupportTicket ticket, Options options,
                            QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> sendReply();
    QCoro::Task<> changeStatus(QString status);
    QCoro::Task<> pickImage();
    // Opens the status choice ("Ouvert" / "Fermé").
    void openStatusChoice();

    const P4VSupportTicket &ticket() const { return m_ticket; }
    const QList<P4VSupportMessage> &messages() const { return m_messages; }
    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    QString error() const { return m_error; }
    std::optional<QString> attachment() const { return m_attachment; }
    QString statusLabel() const;
    QString priorityLabel() const;
    // The status marked when the choice opens.
    QString statusChoiceCurrent() const;
    QPlainTextEdit *replyField() const { return m_reply; }
    AssistanceButton *sendButton() const { return m_sendButton; }
    AssistanceButton *imageButton() const { return m_imageButton; }
    AssistanceSelectField *statusField() const { return m_statusField; }
    QList<SupportMessageBubble *> bubbles() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void renderThread();
    void renderSide();
    void applyWidth();

    std::shared_ptr<P4VMobileApiClient> m_client;
    Options m_options;
    P4VSupportTicket m_ticket;
    QList<P4VSupportMessage> m_messages;
    P4VLabelMap m_statuses;
    P4VLabelMap m_priorities;
    bool m_loading = true;
    bool m_sending = false;
    QString m_error;
    std::optional<QString> m_attachment;
    std::optional<bool> m_narrow;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinnerView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_content = nullptr;
    QBoxLayout *m_cards = nullptr;
    PageTitle *m_title = nullptr;
    QLabel *m_created = nullptr;
    QScrollArea *m_threadScroll = nullptr;
    QVBoxLayout *m_thread = nullptr;
    QVBoxLayout *m_side = nullptr;
    QPlainTextEdit *m_reply = nullptr;
    AssistanceButton *m_imageButton = nullptr;
    AssistanceButton *m_sendButton = nullptr;
    AssistanceSelectField *m_statusField = nullptr;
};
