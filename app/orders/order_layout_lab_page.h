#pragma once
// The order page (page 4): the editor of one order, with the catalogue on one side and the order
// panel (cart, totals, payments, the four large buttons) on the other, under the action bar and
// two figures. The page keeps a working copy of the order and of its lines, keeps it in step
// with the server and with the copies the shell receives, and hands every changed order back.
// The dialogs of other parts of the area work on this state through its public members.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "api/order.h"
#include "api/order_endpoints_types.h"
#include "orders/rules/order_page_rules.h"

class CheckoutActionBar;
class HomeShell;
class OrderPanel;
class P4VMobileApiClient;
class P4VTextController;
class QScrollArea;

// `_buildLabTopStatCard`: a figure and its pill over its label.
class LabTopStatCard;

class OrderLayoutLabPage : public QWidget {
    Q_OBJECT
public:
    // What the owner gives the page; new inputs arrive through setInputs.
    struct Inputs {
        std::optional<Order> order; // none: the built-in order
        std::shared_ptr<P4VMobileApiClient> client;
        bool canDeleteOrder = false;
        bool canMergeOrders = false;
        bool canRefund = false;
        bool canAddCustomItem = false;
        std::function<void(const Order &order)> onOrderUpdated;
        std::function<void(const Order &order)> onShowMergedOrder;
        std::function<void(const Order &order)> onShowCreatedOrder;
        std::function<void(std::int64_t orderId)> onOrderDeleted;
    };

    explicit OrderLayoutLabPage(Inputs inputs, QWidget *parent = nullptr);
    ~OrderLayoutLabPage() override;

    // Page 4 of a shell: its shown order, rights and hand-offs, followed as the live data changes.
    static OrderLayoutLabPage *forShell(HomeShell &shell);

    // New inputs from the owner (the same page state): a new copy of the same order is merged
    // in without a request; another order resets the page.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    std::shared_ptr<P4VMobileApiClient> client() const { return m_inputs.client; }

    // ---- State
    const Order &order() const { return m_order; }
    const QList<OrderLineItem> &cartItems() const { return m_cartItems; }
    QString modeKey() const { return m_modeKey; }
    QString searchQuery() const { return m_searchQuery; }
    std::optional<std::int64_t> selectedRayonId() const { return m_selectedRayonId; }
    void setSelectedRayonId(std::optional<std::int64_t> rayonId);
    P4VTextController *searchController() const { return m_searchController; }
    P4VTextController *loyaltyPhoneController() const { return m_loyaltyPhoneController; }
    const QList<CatalogProduct> &loyaltySuggestions() const { return m_loyaltySuggestions; }
    void setLoyaltySuggestions(QList<CatalogProduct> products);
    const QSet<std::int64_t> &selectedPaymentLineIds() const { return m_selectedPaymentLineIds; }
    void setSelectedPaymentLineIds(QSet<std::int64_t> lineIds);
    // A single tap on a row that may be paid alone.
    void toggleSelectedPaymentLine(std::int64_t lineId);

    bool orderActionBusy() const { return m_busy.orderAction; }
    bool cartMutationBusy() const { return m_busy.cartMutation; }
    bool printing() const { return m_busy.printing; }
    bool openingPayment() const { return m_busy.openingPayment; }
    bool savingPayment() const { return m_busy.savingPayment; }
    bool creatingOrder() const { return m_busy.creatingOrder; }
    bool loyaltyBusy() const { return m_loyaltyBusy; }
    bool modeDialogOpen() const { return m_modeDialogOpen; }
    const P4VOrderPageBusy &busy() const { return m_busy; }
    // Each redraws the page, except the payment opening guard.
    void setCartMutationBusy(bool busy);
    void setPrinting(bool busy);
    void setOpeningPayment(bool busy);
    void setSavingPayment(bool busy);
    void setLoyaltyBusy(bool busy);

    // ---- Rules on the state
    // Stores the order as the working copy: its mode (normalised when asked) unless empty, and a
    // new list of its lines; the page redraws.
    void adoptOrder(const Order &order, bool normalizeMode = false);
    // Hands a changed order to the shell.
    void handOrderUpdated(const Order &order);
    bool canRestartForDesktopUpdate() const;
    bool isOrderModeLocked() const { return p4vCheckoutModeLocked(m_order); }
    // The smaller font sizes of phones.
    bool usePhoneFontSizes() const;
    // The notice of a preparation ticket printed after a change of this page.
    P4VPrintNoticeCallback printNoticeHandler();
    // The order's figures on the page's lines.
    P4VOrderPageTotals totals() const { return p4vOrderPageTotals(m_order, m_cartItems); }

    // ---- Server work (each returns at once when the page is gone after a wait)
    QCoro::Task<> refreshLabOrderFromApi();
    // Through the loyalty part of the program, when there is one.
    void loadOrderLoyalty();
    // Loyalty loads are numbered: only the latest one started is applied.
    std::uint64_t beginLoyaltyLoad() { return ++m_loyaltyLoadSerial; }
    bool isLatestLoyaltyLoad(std::uint64_t serial) const { return serial == m_loyaltyLoadSerial; }
    // Grows each time the working copy of the order changes (an answer, a live copy, a reset):
    // a load started before a change must not bring back the order it read.
    std::uint64_t orderRevision() const { return m_orderRevision; }
    QCoro::Task<> setOrderStatus();
    QCoro::Task<> deleteOrderCompletely();
    // The swipe of a cart row: asks the server to remove the line; the answer is always false
    // (the row leaves only with the order the server sends back).
    QCoro::Task<bool> removeCartItem(int index);
    QCoro::Task<bool> removeOrderDiscount(OrderDiscountLine line);
    QCoro::Task<> createNewOrderFromCartButton();
    QCoro::Task<> openCheckoutMode();
    QCoro::Task<> openCovers();
    QCoro::Task<> saveCheckoutCovers(std::int64_t orderId, int covers);
    QCoro::Task<> openOrderTablePlanModal();
    QCoro::Task<> applyAssignedCheckoutTable(std::int64_t orderId, QString tableNumber);
    QCoro::Task<> openClientModal(bool fullscreen, QString prefillPhone);
    QCoro::Task<> openClientModal() { return openClientModal(false, QString()); }
    // The double tap on a row and the cart header's plus button.
    void openEditLine(int index);
    void openCustomItem();

    // ---- What is on screen
    CheckoutActionBar *actionBar() const { return m_actionBar; }
    OrderPanel *panel() const { return m_panel; }
    QList<LabTopStatCard *> statCards() const { return m_cards; }
    QWidget *cataloguePanel() const { return m_catalogue; }
    bool phoneLayout() const { return m_phoneLayout; }
    bool narrowLayout() const { return m_narrow; }
    // The action bar's actions as they are now.
    QList<struct P4VCheckoutAction> checkoutActions() const;

    // The redraw asked is done at the next turn of the event loop; tests may ask it at once.
    void redrawNow();

Q_SIGNALS:
    // The page redrew: its state may have changed.
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void start(const std::optional<Order> &order);
    void resetForOrder(const std::optional<Order> &order);
    void requestRedraw();
    void rebuildFrame();
    void rebuildTop();
    void place();
    void setOrderActionBusy(bool busy);
    void setCreatingOrder(bool busy);
    // Still shown with an order of this id.
    bool showsOrder(std::int64_t orderId) const { return m_order.id == orderId; }

    Inputs m_inputs;
    // The state of the page.
    P4VTextController *m_searchController = nullptr;
    P4VTextController *m_loyaltyPhoneController = nullptr;
    QString m_searchQuery;
    std::optional<std::int64_t> m_selectedRayonId;
    QString m_modeKey = QStringLiteral("del");
    Order m_order;
    QList<OrderLineItem> m_cartItems;
    QList<CatalogProduct> m_loyaltySuggestions;
    P4VOrderPageBusy m_busy;
    QSet<std::int64_t> m_selectedPaymentLineIds;
    bool m_loyaltyBusy = false;
    bool m_modeDialogOpen = false;
    std::uint64_t m_loyaltyLoadSerial = 0;
    std::uint64_t m_orderRevision = 0;

    // Drawing.
    bool m_redrawPending = false;
    bool m_framed = false;
    bool m_phoneLayout = false;
    bool m_narrow = false;
    QScrollArea *m_scroll = nullptr; // phones: everything scrolls
    QWidget *m_host = nullptr;       // where the parts are placed
    CheckoutActionBar *m_actionBar = nullptr;
    QString m_actionBarKey; // what the bar was last drawn from
    QList<LabTopStatCard *> m_cards;
    QWidget *m_catalogue = nullptr;
    QWidget *m_loyaltyBlock = nullptr;
    OrderPanel *m_panel = nullptr;
};

class LabTopStatCard : public QWidget {
    Q_OBJECT
public:
    LabTopStatCard(const P4VLabStatCard &card, bool phone, QWidget *parent = nullptr);
    const P4VLabStatCard &card() const { return m_card; }
    bool hasPill() const { return !m_card.trend.trimmed().isEmpty(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    P4VLabStatCard m_card;
    bool m_phone;
};
