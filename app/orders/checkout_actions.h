#pragma once
// The order page's action bar: the service mode, print, customer, history, discount, refund,
// merge, covers and table buttons, laid out in rows that share the width (the mode button leads
// the first row and gets the larger share). Sizes are logical pixels.

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "core/buttons.h"
#include "orders/rules/order_page_rules.h"

// `_CheckoutAction`: what one button of the bar shows and does.
struct P4VCheckoutAction {
    char32_t icon = 0;
    std::optional<QString> label;
    std::optional<QString> tooltip;
    std::function<void()> onPressed; // none: disabled
    bool active = false;
    bool card = true;
};

namespace P4VCheckoutIcons {
inline constexpr char32_t takeAway = 0xE046;
inline constexpr char32_t onSite = 0xE06D;
inline constexpr char32_t delivery = 0xE072;
inline constexpr char32_t print = 0xE053;
inline constexpr char32_t customer = 0xE073;
inline constexpr char32_t history = 0xE035;
inline constexpr char32_t discount = 0xE029;
inline constexpr char32_t refund = 0xE023;
inline constexpr char32_t merge = 0xE006;
inline constexpr char32_t covers = 0xE06D;
inline constexpr char32_t table = 0xE037;
} // namespace P4VCheckoutIcons

// One button of the bar, on its card.
class CheckoutActionButton : public P4VPaintedButton {
    Q_OBJECT
public:
    CheckoutActionButton(P4VCheckoutAction action, bool compact, QWidget *parent = nullptr);
    const P4VCheckoutAction &action() const { return m_action; }
    bool enabledAction() const { return static_cast<bool>(m_action.onPressed); }
    // Text and icon colour as drawn now.
    QColor foreground() const;
    double iconSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    P4VCheckoutAction m_action;
    bool m_compact;
};

// The bar: rows of buttons filling its width.
class CheckoutActionBar : public QWidget {
    Q_OBJECT
public:
    // compact: a phone without desktop controls; stretch: buttons take the row's height when
    // they all fit in one row.
    CheckoutActionBar(QList<P4VCheckoutAction> actions, bool compact, bool stretch, QWidget *parent = nullptr);

    QList<CheckoutActionButton *> buttons() const { return m_buttons; }
    bool compact() const { return m_compact; }
    // The rows for the current width.
    QList<P4VActionBarRow> rows() const;
    // Height of the rows at a width (logical pixels in, window pixels out).
    int heightForLogicalWidth(double width) const;
    // The mode label's width in "Outfit" 15 at the screen's text scale (logical pixels).
    double modeLabelWidth() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QList<P4VCheckoutAction> m_actions;
    QList<CheckoutActionButton *> m_buttons;
    bool m_compact;
    bool m_stretch;
};
