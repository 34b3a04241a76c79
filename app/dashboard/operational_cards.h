#pragma once
// The operational cards of the home page: the cash register with its X and Z tickets, the
// period's payment totals and the employees' clocks.

#include <cstdint>
#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "api/dashboard_records.h"

class DashboardButton;

struct DashboardCaisseCardState {
    P4VDashboardCaisse caisse;
    bool caisseBusy = false;
    bool ticketXBusy = false;
    bool ticketZBusy = false;
    bool narrow = false;
};
struct DashboardCaisseCardActions {
    std::function<void()> onCaisseAction;
    std::function<void()> onPrintTicketX;
    std::function<void()> onPrintTicketZ;
};
// The register card: the tickets while open, the main button, the server's message.
QWidget *dashboardCaisseCard(const DashboardCaisseCardState &state, const DashboardCaisseCardActions &actions);

// The payments card; none: the totals are unavailable, empty: no payment in the period.
QWidget *dashboardPaymentsCard(const std::optional<QList<P4VDashboardPaymentMethod>> &methods);

// The clock card's content for one state of the QR clock: the header with its scan action and one
// row per employee. Follows the dashboard through setUsers without being made again.
class DashboardPointageContent : public QWidget {
    Q_OBJECT
public:
    using Toggle = std::function<void(const P4VDashboardPointageUser &user)>;
    DashboardPointageContent(bool manualAllowed, QWidget *scanAction, Toggle onToggle, QWidget *parent = nullptr);

    void setUsers(const QList<P4VDashboardPointageUser> &users, const QSet<std::int64_t> &busyIds);
    bool manualAllowed() const { return m_manualAllowed; }
    // The toggle of an employee's row, null without one.
    DashboardButton *toggleFor(std::int64_t userId) const;

private:
    void rebuildRows();
    bool m_manualAllowed;
    Toggle m_onToggle;
    QWidget *m_rows = nullptr;
    QList<P4VDashboardPointageUser> m_users;
    QSet<std::int64_t> m_busyIds;
    bool m_built = false;
};

// A 1 px rule in the outline colour along the top or bottom of a row.
class DashboardRuledRow : public QWidget {
    Q_OBJECT
public:
    enum class Edge { none, top, bottom };
    explicit DashboardRuledRow(Edge edge, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Edge m_edge;
};
