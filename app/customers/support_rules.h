#pragma once
// What the support pages decide without widgets: the label sets in force, the colours of a
// ticket's status and priority, the cards grid's geometry, attachments and addresses.

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include "api/support_records.h"

namespace p4v::support {

inline constexpr int kTicketsPage = 2;
inline constexpr int kHelpCenterPage = 3;

// Green (resolved, low, support side), orange (waiting, normal), red (open, high, errors).
QColor green();
QColor orange();
QColor red();

// The server's set, or the fallback set when it is empty.
P4VLabelMap effectiveStatuses(const P4VLabelMap &statuses);
P4VLabelMap effectivePriorities(const P4VLabelMap &priorities);
QList<QString> effectiveCategories(const QList<QString> &categories);
// The label of a code in the map, none when the code is not there.
std::optional<QString> labelOf(const P4VLabelMap &map, const QString &code);
bool hasCode(const P4VLabelMap &map, const QString &code);

QColor statusColor(const QString &status);
QColor priorityColor(const QString &priority);

// The cards grid for a width: columns, and each card's place (row, x, width) in order.
struct GridCell {
    int row = 0;
    double x = 0;
    double width = 0;
};
struct GridPlan {
    int columns = 1;
    double columnWidth = 0;
    bool rows = false; // cells of equal rows (every card of span 1 with 2 or 3 columns); else a flow
    QList<GridCell> cells;
};
inline constexpr double kGridGap = 14;
GridPlan gridPlan(double width, const QList<int> &spans);

// An attachment read from a picked file: name, type from its first bytes, standard base64.
struct Attachment {
    QString name;
    QString mime;
    QString base64;
};
QString attachmentMime(const QByteArray &firstBytes);
// Reads the whole file; none when it cannot be read.
std::optional<Attachment> readAttachment(const QString &path);
// What a creation or a reply sends: three empty texts without a file; throws when it cannot be read.
Attachment attachmentPayload(const std::optional<QString> &path);

// The address of a message's attachment: the vendor origin followed by the path, kept only when
// the result still has the origin's scheme and host (a path may not move the request elsewhere).
std::optional<QUrl> attachmentUrl(const QString &vendorOrigin, const QString &attachmentPath);
// The vendor's web origin: the "P4V_VENDOR_SITE_URL" setting, else the server the client talks
// to, else the build's public origin.
QString vendorOrigin(const QString &apiBaseUrl);

// The ticket shown after a detail answer: the answer's, unless its code is blank (the held one
// stays, so that later calls keep the ticket's code).
P4VSupportTicket ticketAfterAnswer(const P4VSupportTicket &held, const P4VSupportTicket &answered);

} // namespace p4v::support
