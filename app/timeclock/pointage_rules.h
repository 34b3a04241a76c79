#pragma once
// The time clock's records and rules, without widgets: employee states and history rows read
// from the server's answers, the employee list the page shows, the texts it derives, the QR
// time-clock state, the code form and the receipt.

#include <cstdint>
#include <utility>

#include <boost/json/object.hpp>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include "api/dashboard_records.h"

// The clock state of one employee.
struct PointageUserState {
    bool running = false;
    bool noWorkToday = true;
    QString startHm;
    QString lastEndHm;

    // From a "state" map; a missing or unreadable `no_work_today` follows `running` and `worked_today`.
    static PointageUserState fromApi(const boost::json::object &state);
    static PointageUserState fromDashboard(const P4VDashboardPointageUser &user);
    bool operator==(const PointageUserState &) const = default;
};

// One clock-in/clock-out period of the history.
struct PointageHistoryRow {
    QString date;
    QString startHm;
    QString endHm;
    QString durationHms;
    bool running = false; // the period is still open
    std::int64_t durationSeconds = 0;

    static PointageHistoryRow fromApi(const boost::json::object &row);
    bool operator==(const PointageHistoryRow &) const = default;
};

// The QR time-clock state of this device, from the answer of "state".
struct PointageQrState {
    bool qrDisabled = true;
    bool canScan = false;
    bool canManageDevice = false;
    bool deviceAuthorized = false;

    // Only exact JSON booleans count: the text "true" or 1 give false.
    static PointageQrState fromApi(const boost::json::object &answer);
    bool operator==(const PointageQrState &) const = default;
};

// "P4VP1-" and 48 lower-case hexadecimal digits, the whole text.
const QRegularExpression &pointageCodePattern();
bool isPointageCode(const QString &text);

// "AB · Arrivée enregistrée à 08:02." from a "scan" or a used "issue" answer.
QString pointageReceipt(const boost::json::object &answer);

namespace timeclock {

// The employees to show: ids above 0, each id once (the first wins), in their order.
QList<P4VDashboardPointageUser> normalizedUsersFrom(const QList<P4VDashboardPointageUser> &users);
// Same normalised lists by id, name and picture address (running flags and hours are not compared).
bool sameUsers(const QList<P4VDashboardPointageUser> &a, const QList<P4VDashboardPointageUser> &b);

// The service time sent as `dbt_service`: trimmed, "04:00:00" when empty.
QString serviceTime(const QString &serviceTime);
// The period's days ("YYYY-MM-DD"), both empty when either bound does not read as a server date-time.
std::pair<QString, QString> rangeYmd(const QString &startSql, const QString &endSql);

// "a commencé à 08h02", "n'a pas travaillé aujourd'hui" or "a terminé à …"; a blank time shows "--h--".
QString stateSubtitle(const PointageUserState &state);
// Hours and minutes of a total, at least two digits each: 26 100 s gives "07h15".
QString totalLabel(std::int64_t seconds);
// A history cell: "--" for a blank value.
QString historyCellText(const QString &value);

// The avatar's initials: the user's own when set, else from the first and last words of the name.
QString avatarInitials(const P4VDashboardPointageUser &user);
// The picture address to load; empty for none or for the server's generic placeholder.
QString avatarPictureUrl(const P4VDashboardPointageUser &user);

// Whole seconds shown for a remaining time: milliseconds taken up to the next whole second.
int secondsLeft(std::int64_t remainingMs);

} // namespace timeclock
