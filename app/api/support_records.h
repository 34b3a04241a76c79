#pragma once
// Support tickets, their conversation and the phone-support code.

#include <cstdint>
#include <utility>

#include <boost/json/fwd.hpp>
#include <QList>
#include <QString>

// An ordered map of code to label, in the server's key order.
using P4VLabelMap = QList<std::pair<QString, QString>>;

struct P4VSupportTicket {
    QString code;
    QString subject;
    QString category;
    QString status = QStringLiteral("open");
    QString statusLabel = QStringLiteral("Ouvert");
    QString priority = QStringLiteral("normal");
    QString priorityLabel = QStringLiteral("Normale");
    QString lastActivity;
    QString requesterName;
    QString requesterEmail;
    QString createdAt;

    static P4VSupportTicket fromApiJson(const boost::json::object &json);
    bool operator==(const P4VSupportTicket &) const = default;
};

struct P4VSupportTicketsResult {
    QList<P4VSupportTicket> tickets;
    QList<QString> categories;
    P4VLabelMap statuses;
    P4VLabelMap priorities;

    static P4VSupportTicketsResult fromApiJson(const boost::json::object &json);
    // Used wherever the server's set is empty.
    static P4VLabelMap fallbackStatuses();
    static P4VLabelMap fallbackPriorities();
    static QList<QString> fallbackCategories();
    bool operator==(const P4VSupportTicketsResult &) const = default;
};

struct P4VSupportMessage {
    QString senderRole;
    QString senderName;
    QString message;
    QString attachmentPath;
    QString createdAt;

    bool isSupport() const;
    static P4VSupportMessage fromApiJson(const boost::json::object &json);
    bool operator==(const P4VSupportMessage &) const = default;
};

struct P4VSupportTicketDetailResult {
    P4VSupportTicket ticket;
    QList<P4VSupportMessage> messages;
    P4VLabelMap statuses;
    P4VLabelMap priorities;

    static P4VSupportTicketDetailResult fromApiJson(const boost::json::object &json);
    bool operator==(const P4VSupportTicketDetailResult &) const = default;
};

struct P4VSupportCodePayload {
    QString code;
    std::int64_t remainingSeconds = 0;

    static P4VSupportCodePayload fromApiJson(const boost::json::object &json);
    bool operator==(const P4VSupportCodePayload &) const = default;
};

// Reads an object as code → label pairs, keys and values through p4vString; anything else is empty.
P4VLabelMap p4vLabelMap(const boost::json::value &value);
