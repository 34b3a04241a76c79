#pragma once
// The order panel of the order page and its pieces: the cart's header and alerts, the cart rows
// (a single tap ticks a line for payment, a double tap edits it, a swipe asks to remove it), the
// discount rows, the amount left to pay, the totals, the payment lines and the four large
// buttons; also the quantity selector the line dialogs share. Sizes are logical pixels.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/order.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "core/icons.h"
#include "core/theme.h"
#include "orders/rules/order_page_rules.h"

class OrderLayoutLabPage;
class P4VClampedText;
class QHBoxLayout;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;

namespace P4VOrderIcons {
inline constexpr char32_t note = 0xE001;
inline constexpr char32_t preparationAlert = 0xE021;
inline constexpr char32_t customer = 0xE024;
inline constexpr char32_t paidCheck = 0xE016;
inline constexpr char32_t minus = 0xE042;
inline constexpr char32_t plus = 0xE051;
inline constexpr char32_t remove = 0xE06E;
inline constexpr char32_t deleteOrder = 0xE077;
inline constexpr char32_t print = 0xE053;
} // namespace P4VOrderIcons

// `_checkoutPanelButtonStyle`: a 36 × 36 icon button with a 1 px border in the outline colour.
class CheckoutPanelIconButton : public P4VPaintedButton {
    Q_OBJECT
public:
    CheckoutPanelIconButton(char32_t icon, double iconSize, const QString &tooltip, std::function<void()> onTap,
                            double borderRadius = 12, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
    double m_iconSize;
    double m_radius;
};

// `_CheckoutPanelHeader`: a strip at least 36 high with a bottom rule.
class CheckoutPanelHeader : public QWidget {
    Q_OBJECT
public:
    explicit CheckoutPanelHeader(QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row;
};

// `_CheckoutCartHeader`: the order's date, its customer with their number of orders, and the
// custom article button when there is one.
class CheckoutCartHeader : public CheckoutPanelHeader {
    Q_OBJECT
public:
    CheckoutCartHeader(const Order &order, double fontSize, std::function<void()> onAddCustomItem,
                       QWidget *parent = nullptr);
    QString dateText() const { return m_date; }
    QString customerLabel() const { return m_customer; }
    // Null without the custom article action.
    QAbstractButton *addButton() const { return m_add; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_date;
    QString m_customer;
    QAbstractButton *m_add = nullptr;
    QWidget *m_customerBox = nullptr;
};

// `_OrderCartAlert`: the icon in its colour and the text on a band of its background.
class OrderCartAlert : public QWidget {
    Q_OBJECT
public:
    OrderCartAlert(char32_t icon, const QColor &color, const QColor &background, double sizeDelta,
                   const QString &text, double textSize, double lineHeight, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    QColor m_background;
};

// `p4vBuildOrderNoteBanner`: an orange alert with the note icon.
OrderCartAlert *p4vBuildOrderNoteBanner(const QString &text, double iconSizeDelta, double textSizeDelta,
                                        QWidget *parent = nullptr);

// `_OrderCartAlerts`: the note, the partly-paid strip and the preparation time, as they apply.
class OrderCartAlerts : public QWidget {
    Q_OBJECT
public:
    OrderCartAlerts(const Order &order, double sizeDelta, QWidget *parent = nullptr);
    QList<OrderCartAlert *> alerts() const { return m_alerts; }

private:
    QList<OrderCartAlert *> m_alerts;
};

// A row that a swipe from its end towards its start asks to remove: a red band with the
// remove icon shows under it; released far enough, ask() runs, and the row slides back
// whatever it answers (the order that comes back decides whether the line stays).
class SwipeToAskRow : public QWidget {
    Q_OBJECT
public:
    using Ask = std::function<QCoro::Task<bool>()>;
    explicit SwipeToAskRow(QWidget *parent = nullptr);

    void setAsk(Ask ask) { m_ask = std::move(ask); }
    // Single and double taps; without a double-tap action a tap acts at once, else after the
    // double-click interval.
    void setTaps(std::function<void()> onTap, std::function<void()> onDoubleTap);
    // How far the row is pulled (window pixels, 0 or less).
    double offset() const { return m_offset; }
    bool asking() const { return m_asking; }
    // What a release of a swipe this far does (tests drive it without a mouse).
    void swipeTo(double offset);
    void release();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> askThenSlideBack();
    void slideBack();
    void placeContent();
    void tapped();

    QWidget *m_content = nullptr;
    // Heights by width: a row never changes once built, and the cart's list asks the same few
    // widths (with and without its scroll bar) again and again.
    mutable QHash<int, int> m_heights;
    Ask m_ask;
    std::function<void()> m_onTap;
    std::function<void()> m_onDoubleTap;
    QTimer *m_tapTimer = nullptr;
    QVariantAnimation *m_slide = nullptr;
    double m_offset = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_asking = false;
    QPointF m_pressAt;
};

// `_OrderCartRow`: one line of the cart.
class OrderCartRow : public SwipeToAskRow {
    Q_OBJECT
    Q_PROPERTY(qint64 lineKey READ lineKey)
public:
    OrderCartRow(const P4VCartRowModel &model, bool phone, bool compact, QWidget *parent = nullptr);
    const P4VCartRowModel &model() const { return m_model; }
    qint64 lineKey() const { return m_model.key; }
    bool phone() const { return m_phone; }
    bool compact() const { return m_compact; }
    // The green check of a paid line, null otherwise.
    QWidget *paidCheck() const { return m_check; }
    QWidget *imageTile() const { return m_tile; }
    QList<P4VClampedText *> texts() const { return m_texts; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    P4VCartRowModel m_model;
    bool m_phone;
    bool m_compact;
    QWidget *m_check = nullptr;
    QWidget *m_tile = nullptr;
    QList<P4VClampedText *> m_texts;
};

// `_OrderDiscountCartRow`: one discount of the order.
class OrderDiscountCartRow : public SwipeToAskRow {
    Q_OBJECT
public:
    OrderDiscountCartRow(const OrderDiscountLine &line, bool phone, QWidget *parent = nullptr);
    const OrderDiscountLine &line() const { return m_line; }
    bool phone() const { return m_phone; }
    QString labelText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OrderDiscountLine m_line;
    bool m_phone;
};

// `_OrderActionButton` and `_OrderIconActionButton`: the panel's large buttons, 1.5 px border in
// their colour. Without an action they look the same and do not react.
class OrderActionButton : public P4VPaintedButton {
    Q_OBJECT
public:
    OrderActionButton(const QString &label, const QColor &color, std::function<void()> onTap, bool phone,
                      QWidget *parent = nullptr);
    OrderActionButton(char32_t icon, const QColor &color, const QString &accessibleLabel, std::function<void()> onTap,
                      bool phone, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    bool reacts() const { return hasOnTap(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    char32_t m_icon = 0;
    QColor m_color;
    bool m_phone;
};

// `_QtyIconBtn`: 32 × 32, grey with a dark border; its icon dims without an action.
class QtyIconBtn : public P4VPaintedButton {
    Q_OBJECT
public:
    QtyIconBtn(char32_t icon, std::function<void()> onTap, const QColor &color = QColor::fromRgba(kP4VInkRgb),
               double borderWidth = 1.5, QWidget *parent = nullptr);
    QColor iconColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
};

// `_CartQuantitySelector`: minus, the quantity, plus, in a white box.
class CartQuantitySelector : public QWidget {
    Q_OBJECT
public:
    CartQuantitySelector(std::int64_t quantity, std::function<void()> onDecrement, std::function<void()> onIncrement,
                         QWidget *parent = nullptr);
    QtyIconBtn *minusButton() const { return m_minus; }
    QtyIconBtn *plusButton() const { return m_plus; }
    std::int64_t quantity() const { return m_quantity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::int64_t m_quantity;
    QtyIconBtn *m_minus;
    QtyIconBtn *m_plus;
};

// `_OrderRemainingPayment`: "Reste à payer" once a payment was taken; nothing otherwise.
class OrderRemainingPayment : public QWidget {
    Q_OBJECT
public:
    OrderRemainingPayment(const Order &order, const QList<OrderLineItem> &items, double fontSize,
                          QWidget *parent = nullptr);
    std::optional<double> remaining() const { return m_remaining; }

private:
    std::optional<double> m_remaining;
};

// `_PaymentPrintButton`: prints one payment's receipt; disabled without an action.
class PaymentPrintButton : public CheckoutPanelIconButton {
    Q_OBJECT
public:
    explicit PaymentPrintButton(std::function<void()> onPressed, QWidget *parent = nullptr);
};

// The totals: labels on the left, amounts on the right, one row each.
class OrderTotalsBlock : public QWidget {
    Q_OBJECT
public:
    OrderTotalsBlock(const QList<P4VTotalsRow> &rows, double fontSize, QWidget *parent = nullptr);
    const QList<P4VTotalsRow> &rows() const { return m_rows; }

private:
    QList<P4VTotalsRow> m_rows;
};

// The order panel: a card that shows the page's state, rebuilt from it on each redraw (cart rows
// whose content did not change are kept).
class OrderPanel : public P4VCard {
    Q_OBJECT
public:
    OrderPanel(OrderLayoutLabPage &page, bool phone, QWidget *loyaltyBlock, QWidget *parent = nullptr);

    void refresh();
    bool phone() const { return m_phone; }

    CheckoutCartHeader *header() const { return m_header; }
    OrderCartAlerts *alerts() const { return m_alerts; }
    QList<OrderCartRow *> cartRows() const;
    QList<OrderDiscountCartRow *> discountRows() const;
    // "Aucun article dans le panier", null while the cart has rows.
    QWidget *emptyText() const { return m_empty; }
    OrderRemainingPayment *remainingPayment() const { return m_remaining; }
    OrderTotalsBlock *totals() const { return m_totals; }
    QList<QWidget *> paymentRows() const { return m_paymentRows; }
    OrderActionButton *payButton() const { return m_buttons[0]; }
    OrderActionButton *kitchenButton() const { return m_buttons[1]; }
    OrderActionButton *deleteButton() const { return m_buttons[2]; }
    OrderActionButton *newOrderButton() const { return m_buttons[3]; }
    QScrollArea *cartScroll() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshRows();
    void refreshButtons();
    void placeButtons();

    OrderLayoutLabPage &m_page;
    bool m_phone;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_headerSlot = nullptr;
    QWidget *m_alertsSlot = nullptr;
    CheckoutCartHeader *m_header = nullptr;
    OrderCartAlerts *m_alerts = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_cart = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
    QWidget *m_tail = nullptr; // remaining, totals and payments
    QWidget *m_empty = nullptr;
    OrderRemainingPayment *m_remaining = nullptr;
    OrderTotalsBlock *m_totals = nullptr;
    QList<QWidget *> m_paymentRows;
    QWidget *m_buttonsBox = nullptr;
    std::array<OrderActionButton *, 4> m_buttons{};
    // What the header, the alerts, the amounts and the buttons were last drawn from.
    QString m_headerKey;
    QString m_alertsKey;
    QString m_tailKey;
    QString m_buttonsKey;
    // Rows by key, kept while their content stays.
    std::map<qint64, QPointer<OrderCartRow>> m_rows;
    std::map<qint64, QPointer<OrderDiscountCartRow>> m_discounts;
};
