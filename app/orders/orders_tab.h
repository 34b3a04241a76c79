#pragma once
// The orders page of the shell: four statistic cards for the period and the table of the
// period's orders, 20 rows a page. The shell owns the data; the page keeps only its current page
// and the load of a page beyond the orders held.

#include <cstdint>
#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/order.h"
#include "api/orders_result.h"
#include "core/cards.h"
#include "orders/rules/orders_list_rules.h"

class HomeShell;
class NumberedPagination;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;
class OrdersList;

// What the page hands back to its owner.
struct P4VOrdersCallbacks {
    std::function<void(const Order &order)> open;
    std::function<void(const Order &order)> readyPhoto;
    // The orders of one further page (20 from that offset, same period).
    std::function<QCoro::Task<QList<Order>>(int offset)> loadPage;
};

// `OrdersTab._statCard`: a figure, its trend badge, its title.
class OrdersStatCard : public P4VCard {
    Q_OBJECT
public:
    explicit OrdersStatCard(const P4VOrdersStatFigure &figure, QWidget *parent = nullptr);
    const P4VOrdersStatFigure &figure() const { return m_figure; }
    // The trend badge, null without trend.
    QWidget *trendBadge() const { return m_badge; }

private:
    P4VOrdersStatFigure m_figure;
    QWidget *m_badge = nullptr;
};

// One order of the table; a tap anywhere but on its camera button opens the order.
class OrdersTableRow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint64 orderId READ orderId)
public:
    OrdersTableRow(const Order &order, const P4VOrdersRowModel &model, bool compact,
                   const P4VOrdersCallbacks &callbacks, QWidget *parent = nullptr);
    qint64 orderId() const { return m_order.id; }
    const Order &order() const { return m_order; }
    const P4VOrdersRowModel &model() const { return m_model; }
    // The camera button, null when the row has none.
    QWidget *photoButton() const { return m_photoButton; }
    // 0.4 for a paid order, else 1.
    double rowOpacity() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void open();

    Order m_order;
    P4VOrdersRowModel m_model;
    std::function<void(const Order &)> m_open;
    QWidget *m_photoButton = nullptr;
    bool m_pressed = false;
};

// `_OrdersList`: the table, its pages and the load of a page the shell does not hold.
class OrdersList : public QWidget {
    Q_OBJECT
public:
    OrdersList(QList<Order> orders, std::int64_t total, P4VOrdersCallbacks callbacks, QWidget *parent = nullptr);

    int currentPage() const { return m_page; }
    int pageCount() const { return p4vOrdersPageCount(total()); }
    std::int64_t total() const { return p4vOrdersTotal(m_total, m_orders.size()); }
    bool compact() const { return m_compact; }
    // A page load runs (its ring shows), failed (its retry shows), or ended with these orders.
    bool loading() const { return m_pending && !m_pending->done; }
    bool loadFailed() const { return m_pending && m_pending->failed; }
    QList<Order> shownOrders() const;
    QList<OrdersTableRow *> rows() const;
    NumberedPagination *pagination() const { return m_pagination; }

    // Another list or total from the shell: the page is lowered to the page count and loaded again.
    void setOrders(QList<Order> orders, std::int64_t total);
    // Selecting a page (the page selector).
    void showPage(int page);
    // Back to the first page, cut from the orders held (a new period).
    void resetToFirstPage();

    QSize sizeHint() const override;

Q_SIGNALS:
    // A page was selected: the page scrolls the table into view.
    void pageSelected();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct PendingLoad {
        int serial = 0;
        int offset = 0;
        bool done = false;
        bool failed = false;
        QList<Order> orders;
    };
    void loadPage();
    QCoro::Task<> runLoad(int serial, int offset);
    void rebuild();
    void rebuildHeader();
    bool compactFor(int width) const;

    QList<Order> m_orders;
    std::int64_t m_total = 0;
    P4VOrdersCallbacks m_callbacks;
    int m_page = 1;
    std::optional<PendingLoad> m_pending;
    int m_loadSerial = 0;
    bool m_compact = false;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_body = nullptr;
    NumberedPagination *m_pagination = nullptr;
};

class OrdersTab : public QWidget {
    Q_OBJECT
public:
    OrdersTab(QList<Order> orders, P4VOrdersStats stats, bool showStatistics, P4VOrdersCallbacks callbacks,
              QWidget *parent = nullptr);

    // The page 1 of a shell: its orders, figures and period, followed as they change.
    static OrdersTab *forShell(HomeShell &shell);

    // `OrdersTab._trendLabel`.
    static QString trendLabel(const QString &trendClass, const QString &percentage)
    {
        return p4vOrdersTrendLabel(trendClass, percentage);
    }

    // New data from the owner; the cards follow, the table keeps its page when it can.
    void setData(QList<Order> orders, P4VOrdersStats stats, bool showStatistics);
    // A new period: the table starts again on page 1.
    void startNewPeriod();

    OrdersList *list() const { return m_list; }
    QList<OrdersStatCard *> statCards() const;
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void rebuildCards();
    void layoutCards();
    void scrollTableIntoView();

    QList<Order> m_orders;
    P4VOrdersStats m_stats;
    bool m_showStatistics;
    QList<P4VOrdersStatFigure> m_figures;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_cards = nullptr;
    QWidget *m_tableCard = nullptr;
    OrdersList *m_list = nullptr;
    QVariantAnimation *m_scrollAnimation = nullptr;
};
