#pragma once
// The home dashboard's strip of marketplace orders (Uber Eats, Deliveroo): one card per order not
// yet expired, naming the order and its customer beside the platform's logo, with the camera
// button that takes the order's ready photo. Cards leave by themselves when their time is up.

#include <cstdint>
#include <functional>
#include <optional>

#include <QList>
#include <QWidget>

#include "api/dashboard_records.h"

class QTimer;

// ---- Rules ---------------------------------------------------------------------------------------

// The orders shown at now: those that never expire (0) or expire after now, in the list's order.
QList<P4VDashboardMarketplaceOrder> marketplaceVisibleOrders(const QList<P4VDashboardMarketplaceOrder> &orders,
                                                             std::int64_t nowMs);
// Columns from the window's width: 4 above 1150, 3 above 768, else 1.
int marketplaceColumns(double windowWidth);
// The empty slots the blank filler takes after the last card (never with one column).
int marketplaceFillerSlots(int shown, int columns);
// The wait until the earliest expiry after now, none when no order expires later. A wait longer
// than a timer can hold comes back as the longest one: the strip looks again then.
std::optional<int> marketplaceExpiryDelay(const QList<P4VDashboardMarketplaceOrder> &orders, std::int64_t nowMs);

// ---- The strip -----------------------------------------------------------------------------------

class DashboardMarketplaceCards : public QWidget {
    Q_OBJECT
public:
    using PhotoAction = std::function<void(const Order &order)>;
    using Clock = std::function<std::int64_t()>;

    // clock: milliseconds since the epoch (the system clock unless given).
    DashboardMarketplaceCards(PhotoAction photoAction, Clock clock = {}, QWidget *parent = nullptr);

    // A new list from the dashboard: the cards are drawn again and the expiry timer armed again.
    void setOrders(QList<P4VDashboardMarketplaceOrder> orders);
    // The cards shown (their orders) and the filler's slots, as last drawn.
    const QList<P4VDashboardMarketplaceOrder> &shownOrders() const { return m_shown; }
    int columns() const { return m_columns; }
    QWidget *filler() const { return m_filler; }
    QList<QWidget *> cards() const { return m_cards; }
    bool expiryArmed() const;
    int expiryInterval() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Draws the cards shown now.
    void redraw();
    void scheduleExpiry();
    void place();
    int layoutHeight(int width) const;
    QWidget *buildCard(const P4VDashboardMarketplaceOrder &item);
    double windowWidth() const;

    PhotoAction m_photoAction;
    Clock m_clock;
    QList<P4VDashboardMarketplaceOrder> m_orders;
    QList<P4VDashboardMarketplaceOrder> m_shown;
    QList<QWidget *> m_cards;
    QWidget *m_filler = nullptr;
    QTimer *m_expiry;
    int m_columns = 1;
    bool m_armedOnce = false;
};
