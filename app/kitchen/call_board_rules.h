#pragma once
// Widget-free rules of the call board: the service-day range it asks for, the number and labels
// an order shows, the rows a column holds, the device's call-screen id and the detection of
// orders that have just become ready.

#include <cstdint>
#include <optional>
#include <utility>

#include <QSet>
#include <QString>

#include "api/call_board.h"

class QDateTime;

namespace kitchen {

// The business day of now as the board asks for it: its service start, and one second before
// the next day's service start (a calendar day later, so the 23- and 25-hour days end right).
std::pair<QString, QString> callBoardRangeSql(const QDateTime &now, const QString &serviceTime);

// The number an order is called by: display reference, else reference, else the id, without one
// leading "#" and the blanks around it.
QString callBoardNumber(const P4VCallBoardOrder &order);
// The service mode as the ready flash names it.
QString callModeLabel(const P4VCallBoardOrder &order);
// The row's picture when the order has no logo of its own, and its source line.
QString callBoardFallbackLogoAsset(const P4VCallBoardOrder &order);
QString callBoardFallbackPlatformLabel(const P4VCallBoardOrder &order);
QString callBoardSourceLabel(const P4VCallBoardOrder &order);

// Rows per column of a two-column card: the height over 98 px, at least 1; without a height, every
// order.
int callBoardRowsPerColumn(std::optional<double> height, int orderCount);

// The device's call-screen id: "screen_" + microseconds since the epoch + "_" + the random number.
QString callScreenIdFrom(std::int64_t microsSinceEpoch, std::uint32_t random);
// A new id from now and a secure random number below 999999.
QString newCallScreenId();
inline const QString kCallScreenIdPreference = QStringLiteral("p4v_mobile_call_screen_id_v1");

// The ready orders seen on the previous board. The first board only records; later boards give
// the first order of the ready list (id above 0) that the previous one did not hold.
class CallBoardReadyTracker {
public:
    std::optional<P4VCallBoardOrder> track(const P4VCallBoardResult &board);
    bool primed() const { return m_primed; }
    const QSet<std::int64_t> &seen() const { return m_seen; }

private:
    bool m_primed = false;
    QSet<std::int64_t> m_seen;
};

// The ready flash's green share for the controller's value (0..1): the ease-in-out curve.
double callFlashBlend(double controllerValue);

} // namespace kitchen
