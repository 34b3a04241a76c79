#pragma once
// The support tickets tab (page 2): a card that opens a ticket with the vendor's support team,
// and the establishment's tickets with a status filter and a search. Choosing a ticket shows its
// conversation in place of the two cards; the shell's back builds the tab anew.

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QWidget>

#include "api/support_records.h"
#include "customers/support_kit.h"

class AssistanceButton;
class AssistanceCardHeader;
class AssistanceSelectField;
class P4VMobileApiClient;
class QBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QStackedLayout;
class QVBoxLayout;
class SupportTicketDetailPage;

class TicketsTab : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Told the title of the open detail ("Ticket" for a blank code).
        std::function<void(QString title)> onDetailChanged;
        P4VSupportPickImage pickImage;
        QString vendorOrigin; // where attachment paths are resolved
    };
    TicketsTab(std::shared_ptr<P4VMobileApiClient> client, Options options, QWidget *parent = nullptr);

    QCoro::Task<> loadTickets();
    QCoro::Task<> createTicket();
    QCoro::Task<> pickTicketImage();
    void openTicketPreview(const P4VSupportTicket &ticket);
    // The reload of F5: the conversation's when one is open, else the list's.
    QCoro::Task<> refresh();

    // State, for tests.
    const QList<P4VSupportTicket> &tickets() const { return m_tickets; }
    bool loading() const { return m_loading; }
    bool creating() const { return m_creating; }
    QString error() const { return m_error; }
    QString statusFilter() const { return m_statusFilter; }
    QString category() const { return m_category; }
    QString priority() const { return m_priority; }
    std::optional<QString> attachment() const { return m_attachment; }
    const std::optional<P4VSupportTicket> &openTicket() const { return m_openTicket; }
    SupportTicketDetailPage *detailPage() const { return m_detail; }
    QLineEdit *subjectField() const { return m_subject; }
    QPlainTextEdit *messageField() const { return m_message; }
    QLineEdit *searchField() const { return m_search; }
    AssistanceButton *createButton() const { return m_createButton; }
    AssistanceButton *imageButton() const { return m_imageButton; }
    AssistanceSelectField *statusField() const { return m_statusField; }
    AssistanceSelectField *categoryField() const { return m_categoryField; }
    AssistanceSelectField *priorityField() const { return m_priorityField; }
    QString listSubtitle() const;

    P4VLabelMap effectiveStatuses() const;
    P4VLabelMap effectivePriorities() const;
    QList<QString> effectiveCategories() const;
    // What the three select fields show.
    QString shownCategory() const;
    QString shownPriority() const;
    QString shownStatus() const;

    // The filters' choices, as the selects apply them.
    void chooseStatus(const QString &status);
    void chooseCategory(const QString &category);
    void choosePriority(const QString &priority);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildCreationCard();
    QWidget *buildListCard();
    void render();
    void renderRows();
    void applyPhoneLayout();

    std::shared_ptr<P4VMobileApiClient> m_client;
    Options m_options;

    QString m_statusFilter;
    QString m_category = QStringLiteral("Technique");
    QString m_priority = QStringLiteral("normal");
    QList<P4VSupportTicket> m_tickets;
    P4VLabelMap m_statuses;
    P4VLabelMap m_priorities;
    QList<QString> m_categories;
    bool m_loading = true;
    bool m_creating = false;
    QString m_error;
    std::optional<QString> m_attachment;
    std::optional<P4VSupportTicket> m_openTicket;
    std::optional<bool> m_phone;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_listView = nullptr;
    QBoxLayout *m_cards = nullptr;
    SupportTicketDetailPage *m_detail = nullptr;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLineEdit *m_search = nullptr;
    AssistanceSelectField *m_categoryField = nullptr;
    AssistanceSelectField *m_priorityField = nullptr;
    AssistanceSelectField *m_statusField = nullptr;
    AssistanceButton *m_imageButton = nullptr;
    AssistanceButton *m_createButton = nullptr;
    AssistanceCardHeader *m_listHeader = nullptr;
    QBoxLayout *m_searchRow = nullptr;
    QVBoxLayout *m_rows = nullptr;
};
