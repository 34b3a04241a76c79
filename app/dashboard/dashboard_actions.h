#pragma once
// What the home page's buttons do, run on behalf of the shell: the X and Z tickets, the cash
// register, clocking an employee in or out, alert taps, the chart period and the start prompts.
// One per shell (a child of it, so it ends with it); each action holds its busy flag from its
// first server call to its end, and changed() tells the page to redraw.

#include <cstdint>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include "api/dashboard_records.h"

class HomeShell;

class P4VDashboardActions : public QObject {
    Q_OBJECT
public:
    // The shell's actions, made on first use.
    static P4VDashboardActions &of(HomeShell &shell);

    bool caisseBusy() const { return m_caisseBusy; }
    bool ticketXBusy() const { return m_ticketXBusy; }
    bool ticketZBusy() const { return m_ticketZBusy; }
    const QSet<std::int64_t> &pointageBusyIds() const { return m_pointageBusyIds; }

    // Each completes when its action is over. The register and clock actions pass on failures
    // other than the server's own (which they show); the others report nothing to the caller.
    QCoro::Task<> printTicketX();
    QCoro::Task<> printTicketZ();
    // "open" or "close".
    QCoro::Task<> runCaisseAction(QString action);
    // The register card's main button: "close" when the current result says open, else "open".
    QCoro::Task<> runCaisseActionFromCard();
    QCoro::Task<> togglePointage(P4VDashboardPointageUser user);
    QCoro::Task<> handleAlertTap(P4VDashboardAlert alert);
    QCoro::Task<> selectChartPeriod(QString key);
    QCoro::Task<> dismissStartPrompt(QString key);

Q_SIGNALS:
    // A busy flag or the busy set changed.
    void changed();

private:
    explicit P4VDashboardActions(HomeShell &shell);
    QCoro::Task<> printTicket(bool z);
    void setTicketBusy(bool z, bool busy);

    QPointer<HomeShell> m_shell;
    bool m_caisseBusy = false;
    bool m_ticketXBusy = false;
    bool m_ticketZBusy = false;
    QSet<std::int64_t> m_pointageBusyIds;
};

// The print plan of a ticket reply: a copy of its ticket object (ticket_x or ticket_z) with "mode"
// from the plan's own "print_mode" and "message" from the reply.
boost::json::object p4vDashboardTicketPlan(const boost::json::object &reply, bool ticketZ);
