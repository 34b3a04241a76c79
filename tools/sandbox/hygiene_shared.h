#pragma once
// What the hygiene areas of the sandbox share (defined in routes_haccp.cpp): the access check of
// the registers, the period a register is asked for, and the texts of an operator.

#include <QDate>
#include <QDateTime>
#include <QString>

#include "sandbox/json_values.h"
#include "sandbox/route_table.h"

namespace p4v::sandbox {

class SandboxServer;
struct User;

// The caller may keep the establishment's hygiene registers (and names no other establishment);
// otherwise answers 403 and gives false.
bool hygieneAllowed(SandboxServer &server, const RouteCall &call);

// The business days a register asks for ("start" and "end", today's without a valid pair), and
// the reply's `period` object.
struct HygienePeriod {
    QString serviceTime;
    QDate first;
    QDate last;
    json::object reply;
    // The moment's business day lies within the days.
    bool holds(const QDateTime &moment) const;
};
HygienePeriod hygienePeriod(SandboxServer &server, const RouteCall &call);

// "Inès Garnier" and "Inès G." (empty without a user).
QString hygieneOperatorName(const User *user);
QString hygieneOperatorShortName(const User *user);
// "3,5 °C".
QString hygieneDegrees(double value);

} // namespace p4v::sandbox
