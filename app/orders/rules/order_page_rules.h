#pragma once
// The order page without widgets: the built-in order shown when none is open, the figures of
// the two top cards, the page's layout by width, the cart's rows and totals, the kitchen button,
// the mode lock, the action bar's rows and the self-update question. Pure functions, cheap
// enough to run on every live copy of the order.

#include <array>
#include <cstdint>
#include <optional>

#include <QList>
#include <QRgb>
#include <QSet>
#include <QString>
#include <QStringList>

#include "api/order.h"

// ---- The built-in order

// Shown when the shell has no order to give: reference "A7K9Q", id 0, one line of two
// "Burger Smash". Its id 0 keeps it away from every server call.
const Order &p4vOrderPagePlaceholder();

// ---- Figures

struct P4VOrderPageTotals {
    double itemsTotal = 0;      // lines at (unit price + options) × quantity, discounts not taken off
    double orderTotal = 0;      // items − promotion + delivery fee + platform fee (0 for marketplaces)
    std::int64_t itemCount = 0; // sum of the quantities
    bool operator==(const P4VOrderPageTotals &) const = default;
};
P4VOrderPageTotals p4vOrderPageTotals(const Order &order, const QList<OrderLineItem> &items);

// One of the two cards above the panels.
struct P4VLabStatCard {
    QString label;
    QString value;
    QString trend; // empty: no pill
    QRgb trendColor = 0;
    bool operator==(const P4VLabStatCard &) const = default;
};
// "montant total" and "nombre d'articles", with their pills measured against 16 € and 2 items.
std::array<P4VLabStatCard, 2> p4vLabTopStatCards(const P4VOrderPageTotals &totals);

// ---- Layout (logical pixels)

inline constexpr double kP4VOrderPageGap = 10;
// At this width or less the panels stand one above the other.
inline constexpr double kP4VOrderPageNarrowWidth = 768;

struct P4VOrderPageColumns {
    bool narrow = false;
    double catalogueWidth = 0;
    double panelWidth = 0;
    double barWidth = 0;
    double cardWidth = 0;
    bool stretchBar = false;
};
P4VOrderPageColumns p4vOrderPageColumns(double width);

// Heights of the two panels below the top row (not on phones, where everything scrolls).
struct P4VOrderPagePanelHeights {
    double catalogue = 0;
    double panel = 0;
};
// remaining: the height under the top row and its gap.
P4VOrderPagePanelHeights p4vOrderPagePanelHeights(bool narrow, double remaining);

// ---- Self-update

struct P4VOrderPageBusy {
    bool orderAction = false;
    bool cartMutation = false;
    bool printing = false;
    bool openingPayment = false;
    bool savingPayment = false;
    bool creatingOrder = false;
};
// No busy flag, no lines ticked for payment, and an empty cart or a fully paid order.
bool p4vCanRestartForDesktopUpdate(const P4VOrderPageBusy &busy, bool paymentSelectionEmpty, const Order &order,
                                   bool cartEmpty);

// ---- Cart

// Line changes and custom articles: not cancelled, unpaid without payments, not a marketplace.
bool p4vCanEditCartItem(const Order &order);
// Paid in full, or the line's id among the paid lines.
bool p4vIsPaidCartItem(const Order &order, const OrderLineItem &line);
// A line of a real, open, unpaid counter order that is not paid yet.
bool p4vCanSelectPaymentItem(const Order &order, const OrderLineItem &line);
// Payments less refunds.
double p4vOrderNetPaid(const Order &order);
// What is left to pay once a payment was taken: none for marketplaces and orders without one.
std::optional<double> p4vOrderRemainingPayment(const Order &order, const QList<OrderLineItem> &items);

// "20.00" less its trailing zeros and point: "20", "5.5", "10.25".
QString p4vVatRateText(double rate);

struct P4VTotalsRow {
    QString label;
    QString value;
    bool operator==(const P4VTotalsRow &) const = default;
};
// "Sous-total", "Promotion", "Frais de livraison", "Frais de plateforme", the VAT rows, "Total TTC".
QList<P4VTotalsRow> p4vOrderTotalsRows(const Order &order, const QList<OrderLineItem> &items);

// What one cart row shows.
struct P4VCartRowModel {
    std::int64_t key = 0;    // the line id, or −(position + 1) without one
    int index = 0;           // position in the page's lines
    std::int64_t lineId = 0;
    QString title;           // "2 x Burger"
    QStringList options;     // "Sauce : BBQ (+0.50€)"
    QString note;            // "Note : …", empty without note
    QString total;           // "7.50€"
    QString unit;            // "3 x 2.50€" above one unit, else empty
    QString discount;        // "-1.00€", empty without discount
    QString imageAsset;
    QString imageUrl;
    bool paid = false;
    bool selectable = false;
    bool selected = false;
    bool editable = false;
    bool operator==(const P4VCartRowModel &) const = default;
};
// The rows in the order shown: the last line first.
QList<P4VCartRowModel> p4vCartRowModels(const Order &order, const QList<OrderLineItem> &items,
                                        const QSet<std::int64_t> &selectedLineIds);

// The customer named in the cart's header: customer, else platform client, else short name;
// empty when none reads.
QString p4vCartHeaderCustomerLabel(const Order &order);

// ---- Kitchen

bool p4vCanSendCheckoutToKitchen(const Order &order, const QList<OrderLineItem> &lines);
// "Préparer", "Envoyer la suite", "Préparée" or "En préparation".
QString p4vCheckoutKitchenLabel(const Order &order, const QList<OrderLineItem> &lines);

// ---- Service mode

// An order of an integrator or a platform keeps the mode it came with.
bool p4vCheckoutModeLocked(const Order &order);
// "sp", "ae", or "del" for anything else.
QString p4vCheckoutMode(const QString &modeKey);

// ---- Action bar and panel buttons

// One row of the action bar: the first action's index, and each button's width.
struct P4VActionBarRow {
    int first = 0;
    QList<double> widths;
    bool operator==(const P4VActionBarRow &) const = default;
};
struct P4VActionBarMetrics {
    double gap = 10;  // 6 compact
    double base = 42; // 36 compact
};
P4VActionBarMetrics p4vActionBarMetrics(bool compact);
// The mode button's least width: twice the base, or its label's width (rounded up) and the base.
double p4vModeButtonMinWidth(double labelWidth, bool compact);
// Rows of count actions in width; the first row of a bar that is not compact leads with the mode.
QList<P4VActionBarRow> p4vActionBarRows(double width, bool compact, double modeLabelWidth, int count);

// The four panel buttons (Payer, kitchen, delete, new order): one line at 360 and more, else two
// by two. Widths in that order.
struct P4VPanelButtonsLayout {
    bool oneLine = true;
    std::array<double, 4> widths{};
};
P4VPanelButtonsLayout p4vPanelButtonsLayout(double width);
