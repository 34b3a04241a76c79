/*
 * Works out what the order page shows and allows from an Order and a list of lines passed beside
 * it, which is used instead of order.items. The totals feed both the stat cards and the rows under
 * the cart, so the two agree when given the same input. The cart rows combine the edit, paid and
 * selection tests, and the selection test itself relies on the paid one. The action bar goes from
 * its metrics to the mode button's least width and then to rows. Widths and heights that are
 * negative or not finite are treated as 0.
 */
#include "orders/rules/order_page_rules.h"

#include <algorithm>
#include <cmath>

#include "core/readers.h"
#include "core/theme.h"
#include "orders/rules/order_vocabulary.h"

namespace {

// Far below one cent, so a real amount passes while the residue of double arithmetic does not.
constexpr double kPresent = 1e-4; // an amount counts from here

// Applied before clamping, rounding or formatting, so that a NaN or an infinity does not spread
// through the results.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// Code 9 is not included here, although the kitchen test further down refuses it as well.
bool isCancelled(const Order &order)
{
    return order.statusCode == 3 || order.statusCode == 7;
}

// Id 0 keeps the lines from being ticked for payment, and payment status 1 keeps them from being
// edited. Changing either value would open those actions on an order that does not exist.
Order makePlaceholder()
{
    Order order;
    order.id = 0;
    order.reference = QStringLiteral("A7K9Q");
    order.customerId = 0;
    order.customer = QStringLiteral("Camille Martin");
    order.clientShort = QStringLiteral("Camille M.");
    order.customerOrderCount = 3;
    order.mode = QStringLiteral("DEL");
    order.statusCode = 2;
    order.statusPreparation = 0;
    order.preparePriority = 0;
    order.paymentStatus = 1;
    order.type = QStringLiteral("caisse");
    order.integratorId = 0;
    order.amount = 28.5;
    order.promotion = 1.5;
    order.deliveryFee = 2.5;
    order.platformFee = 0;
    order.vatTotal = 0;
    order.note = QStringLiteral("Sans oignons");
    order.createdAt = QStringLiteral("2026-04-10 12:31");
    order.address = QStringLiteral("10 rue de Paris, 75011 Paris");
    order.logoAsset = QStringLiteral("assets/images/del.png");
    order.articleDisplayMode = QStringLiteral("image");

    OrderLineItem line;
    line.productId = 0;
    line.articleId = 0;
    line.quantity = 2;
    line.name = QStringLiteral("Burger Smash");
    line.unitPrice = 10.5;
    line.note = QStringLiteral("Sans oignons");
    line.imageAsset = QStringLiteral("assets/images/del.png");
    line.imageUrl.clear();
    OrderLineOption sauce;
    sauce.base = QStringLiteral("Sauce");
    sauce.value = QStringLiteral("BBQ");
    sauce.price = 0.5;
    OrderLineOption extra;
    extra.base = QString::fromUtf16(u"Supplément");
    extra.value = QStringLiteral("Cheddar");
    extra.price = 1.0;
    line.options = {sauce, extra};
    order.items = {line};
    return order;
}

// The leading space is part of the word. Callers pass a size without its sign, since -3 would read
// as singular.
QString countWord(std::int64_t count)
{
    return count > 1 ? QStringLiteral(" articles") : QStringLiteral(" article");
}

// Discount lines the server may put among the cart lines.
bool isDiscountLine(const OrderLineItem &line)
{
    // All three signs are required: a negative line that has an article id still counts as goods.
    // The space after "Remise" belongs to the prefix.
    return line.articleId == 0 && line.unitPrice < 0 && line.name.startsWith(QLatin1String("Remise "));
}

} // namespace

// ---- The built-in order ---------------------------------------------------------------------------

const Order &p4vOrderPagePlaceholder()
{
    // Built once and shared, so the reference stays valid between calls.
    static const Order placeholder = makePlaceholder();
    return placeholder;
}

// ---- Figures --------------------------------------------------------------------------------------

P4VOrderPageTotals p4vOrderPageTotals(const Order &order, const QList<OrderLineItem> &items)
{
    P4VOrderPageTotals totals;
    for (const OrderLineItem &line : items) {
        totals.itemsTotal += line.total();
        totals.itemCount += line.quantity;
    }
    // A marketplace's fee stays out of the total, even though p4vOrderTotalsRows still displays
    // it. The built-in order gives 2 × (10.5 + 0.5 + 1.0) = 24 for its items, then 24 - 1.5 + 2.5
    // = 25.
    const double platformFee = p4vIsMarketplaceType(order.type) ? 0.0 : order.platformFee;
    totals.orderTotal = totals.itemsTotal - order.promotion + order.deliveryFee + platformFee;
    return totals;
}

std::array<P4VLabStatCard, 2> p4vLabTopStatCards(const P4VOrderPageTotals &totals)
{
    const double total = finiteOrZero(totals.orderTotal);
    // Measured against a 16 € basket, divided by the order's own total.
    const double ratio = total == 0.0 ? 0.0 : (total - 16.0) / total * 100.0;
    // A total of 20 gives (20 - 16) / 20, so 20 %, and a total of 8 gives -100 %. The second
    // finite test is for a tiny total, whose division can overflow to infinity.
    const std::int64_t trend = std::isfinite(ratio) ? static_cast<std::int64_t>(std::round(ratio)) : 0;
    QString trendText;
    // An empty cart or a trend that rounds to 0 gets no pill. Only the plus is added by hand, as
    // the number brings its own minus.
    if (totals.itemCount > 0 && trend != 0)
        trendText = (trend > 0 ? QStringLiteral("+") : QString()) + QString::number(trend) + u'%';

    const std::int64_t difference = totals.itemCount - 2;
    QString countText;
    if (totals.itemCount > 0 && difference != 0) {
        // The sign is written separately here, so the size must be positive. Five items give "+3
        // articles", one item gives "-1 article".
        const std::int64_t size = difference < 0 ? -difference : difference;
        countText = (difference > 0 ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(size) + countWord(size);
    }
    return {P4VLabStatCard{QStringLiteral("montant total"), p4vMoneyText(total), trendText,
                           trend < 0 ? kP4VDangerRgb : kP4VSuccessRgb},
            P4VLabStatCard{QStringLiteral("nombre d'articles"), QString::number(totals.itemCount), countText,
                           difference < 0 ? kP4VDangerRgb : kP4VSuccessRgb}};
}

// ---- Layout ---------------------------------------------------------------------------------------

P4VOrderPageColumns p4vOrderPageColumns(double width)
{
    P4VOrderPageColumns columns;
    // The finite test comes first because std::max does not reliably filter a NaN.
    const double w = std::max(0.0, finiteOrZero(width));
    columns.narrow = w <= kP4VOrderPageNarrowWidth;
    // The gap is taken off before the 60/40 split. A width of 1010 leaves 1000: catalogue and bar
    // 600, panel 400, and each card (400 - 10) / 2 = 195. At 768 the page is narrow and each card
    // gets (768 - 10) / 2 = 379.
    const double shared = std::max(0.0, w - kP4VOrderPageGap);
    columns.catalogueWidth = columns.narrow ? w : shared * 0.6;
    columns.panelWidth = columns.narrow ? w : shared * 0.4;
    columns.barWidth = columns.narrow ? w : columns.catalogueWidth;
    columns.cardWidth = std::max(0.0, ((columns.narrow ? w : columns.panelWidth) - kP4VOrderPageGap) / 2);
    columns.stretchBar = !columns.narrow;
    return columns;
}

P4VOrderPagePanelHeights p4vOrderPagePanelHeights(bool narrow, double remaining)
{
    // Stacked panels have a gap between them, so it comes off before the split: 510 remaining
    // gives 260 and 240. Side by side, each takes the full height.
    const double h = std::max(0.0, finiteOrZero(remaining) - (narrow ? kP4VOrderPageGap : 0.0));
    if (!narrow)
        return {h, h};
    return {0.52 * h, 0.48 * h};
}

// ---- Self-update ----------------------------------------------------------------------------------

bool p4vCanRestartForDesktopUpdate(const P4VOrderPageBusy &busy, bool paymentSelectionEmpty, const Order &order,
                                   bool cartEmpty)
{
    if (busy.orderAction || busy.cartMutation || busy.printing || busy.openingPayment || busy.savingPayment
        || busy.creatingOrder)
        return false;
    if (!paymentSelectionEmpty)
        return false;
    // A partly paid order with lines still blocks the restart; only status 1 or an empty cart lets
    // it through.
    return cartEmpty || order.paymentStatus == 1;
}

// ---- Cart -----------------------------------------------------------------------------------------

bool p4vCanEditCartItem(const Order &order)
{
    // One recorded payment line is enough to lock the cart, even a refund and even while the
    // status is still 0.
    return !isCancelled(order) && order.paymentStatus == 0 && order.paymentLines.isEmpty()
        && !p4vIsMarketplaceType(order.type);
}

bool p4vIsPaidCartItem(const Order &order, const OrderLineItem &line)
{
    // The optional is tested before it is read; without a list of paid lines, only the order's
    // status counts.
    return order.paymentStatus == 1 || (order.paidProductIds && order.paidProductIds->contains(line.productId));
}

bool p4vCanSelectPaymentItem(const Order &order, const OrderLineItem &line)
{
    // An id of 0 or less rules out the built-in order, and a line without an id could not be found
    // among the paid ones.
    if (order.id <= 0 || order.paymentStatus == 1 || isCancelled(order) || p4vIsMarketplaceType(order.type)
        || line.productId <= 0)
        return false;
    return !p4vIsPaidCartItem(order, line);
}

double p4vOrderNetPaid(const Order &order)
{
    double net = 0.0;
    // Refund amounts are expected to be positive, since the flag alone turns them negative: 30
    // paid and 10 refunded give 20.
    for (const OrderPaymentLine &line : order.paymentLines)
        net += line.isRefund ? -line.amount : line.amount;
    return net;
}

std::optional<double> p4vOrderRemainingPayment(const Order &order, const QList<OrderLineItem> &items)
{
    if (p4vIsMarketplaceType(order.type))
        return std::nullopt;
    // No value means that no payment was taken, which callers must tell apart from 0, nothing left
    // to pay. Refunds alone do not count as a payment.
    const bool paidSomething = std::any_of(order.paymentLines.cbegin(), order.paymentLines.cend(),
                                           [](const OrderPaymentLine &line) { return !line.isRefund && line.amount > kPresent; });
    if (!paidSomething)
        return std::nullopt;
    double goods = 0.0;
    for (const OrderLineItem &line : items) {
        // Discount lines are left out and only order.promotion lowers the base, so a discount
        // present in both places is not deducted twice.
        if (!isDiscountLine(line))
            goods += line.total();
    }
    const double base = std::max(goods - order.promotion + order.deliveryFee, 0.0);
    // Goods of 24, a promotion of 1.5 and a delivery fee of 2.5 make a base of 25, so 10 paid
    // leaves 15. The inner clamp keeps refunds larger than the payments from raising the amount
    // above the base, and the outer one turns an overpayment into 0.
    return std::max(base - std::max(p4vOrderNetPaid(order), 0.0), 0.0);
}

QString p4vVatRateText(double rate)
{
    // The fixed two decimals guarantee a point, which stops the loop before it reaches the whole
    // part: "20.00" becomes "20." and then "20", not "2".
    QString text = QString::number(finiteOrZero(rate), 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QList<P4VTotalsRow> p4vOrderTotalsRows(const Order &order, const QList<OrderLineItem> &items)
{
    const P4VOrderPageTotals totals = p4vOrderPageTotals(order, items);
    QList<P4VTotalsRow> rows;
    rows.append({QStringLiteral("Sous-total"), p4vMoneyText(totals.itemsTotal)});
    if (order.promotion > kPresent)
        rows.append({QStringLiteral("Promotion"), u'-' + p4vMoneyText(order.promotion)});
    // The order's own mode, not the one chosen on the page.
    if (p4vIsDeliveryModeKey(p4vNormalizeModeKey(order.mode)))
        rows.append({QStringLiteral("Frais de livraison"), p4vMoneyText(order.deliveryFee)});
    if (p4vIsMarketplaceType(order.type))
        rows.append({QStringLiteral("Frais de plateforme"), QChar(0x2248) + p4vMoneyText(order.platformFee)});
    QList<OrderVatLine> vat = order.vatLines;
    // With no VAT lines, the order's VAT total stands in at rate 0, which gives the plain "TVA"
    // label. The table therefore has at least one VAT row.
    if (vat.isEmpty())
        vat.append(OrderVatLine{0.0, order.vatTotal});
    // The const view keeps the loop from detaching the list, which may still share its data with
    // the order.
    for (const OrderVatLine &line : std::as_const(vat)) {
        const QString label = line.rate > 0 ? QStringLiteral("TVA ") + p4vVatRateText(line.rate) + u'%' : QStringLiteral("TVA");
        rows.append({label, p4vMoneyText(line.amount)});
    }
    rows.append({QStringLiteral("Total TTC"), p4vMoneyText(totals.orderTotal)});
    return rows;
}

QList<P4VCartRowModel> p4vCartRowModels(const Order &order, const QList<OrderLineItem> &items,
                                        const QSet<std::int64_t> &selectedLineIds)
{
    QList<P4VCartRowModel> rows;
    rows.reserve(items.size());
    const bool editable = p4vCanEditCartItem(order);
    // The index is signed, so an empty list starts at -1 and skips the loop.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const OrderLineItem &line = items[i];
        P4VCartRowModel row;
        row.index = int(i);
        row.lineId = line.productId;
        // Negative keys cannot collide with line ids: position 0 gives -1 and position 1 gives -2.
        // They depend on the position, so they shift when an earlier line is removed.
        row.key = line.productId >= 1 ? line.productId : -(std::int64_t(i) + 1);
        row.title = QString::number(line.quantity) + QStringLiteral(" x ") + line.name;
        for (const OrderLineOption &option : line.options) {
            QString text = option.base + QStringLiteral(" : ") + option.value;
            // An option that is free or has a negative price is listed without an amount.
            if (option.price > 0)
                text += QStringLiteral(" (+") + p4vMoneyText(option.price) + u')';
            row.options.append(text);
        }
        const QString note = p4vTrim(line.note);
        if (!note.isEmpty())
            row.note = QStringLiteral("Note : ") + note;
        row.total = p4vMoneyText(line.total());
        if (line.quantity > 1)
            row.unit = QString::number(line.quantity) + QStringLiteral(" x ") + p4vMoneyText(line.unitTotal());
        if (line.discountAmount > kPresent)
            row.discount = u'-' + p4vMoneyText(line.discountAmount);
        row.imageAsset = line.imageAsset;
        row.imageUrl = line.imageUrl;
        row.paid = p4vIsPaidCartItem(order, line);
        row.selectable = p4vCanSelectPaymentItem(order, line);
        // A tick survives only while the line can be selected, so a line paid in the meantime
        // shows unticked even if its id is still in the set.
        row.selected = row.selectable && selectedLineIds.contains(line.productId);
        row.editable = editable;
        rows.append(std::move(row));
    }
    return rows;
}

QString p4vCartHeaderCustomerLabel(const Order &order)
{
    const QString dash = QString(QChar(0x2014));
    for (const QString &candidate : {order.customer, order.platformClient, order.clientShort.value_or(QString())}) {
        const QString text = p4vTrim(candidate);
        // A lone em dash counts as no name, so the search goes on to the next candidate.
        if (!text.isEmpty() && text != dash)
            return text;
    }
    return {};
}

// ---- Kitchen --------------------------------------------------------------------------------------

bool p4vCanSendCheckoutToKitchen(const Order &order, const QList<OrderLineItem> &lines)
{
    if (order.statusCode == 3 || order.statusCode == 7 || order.statusCode == 9)
        return false;
    // Before the first sending, a line with a quantity of at least 1 is enough. Once the order is
    // in the kitchen, such a line must also be pending, otherwise there is nothing new to send. An
    // empty cart gives false in both cases.
    const bool inKitchen = order.statusCode == 2 || order.statusPreparation > 0;
    return std::any_of(lines.cbegin(), lines.cend(), [inKitchen](const OrderLineItem &line) {
        return line.quantity >= 1 && (!inKitchen || line.preparationPending);
    });
}

QString p4vCheckoutKitchenLabel(const Order &order, const QList<OrderLineItem> &lines)
{
    if (order.statusCode != 2 && order.statusPreparation < 1)
        return QString::fromUtf16(u"Préparer");
    // Tested before the prepared state, so a line added to an order already prepared offers to
    // send the rest instead of reading "Préparée".
    if (std::any_of(lines.cbegin(), lines.cend(), [](const OrderLineItem &line) { return line.preparationPending; }))
        return QStringLiteral("Envoyer la suite");
    if (order.statusPreparation == 2)
        return QString::fromUtf16(u"Préparée");
    return QString::fromUtf16(u"En préparation");
}

// ---- Service mode ---------------------------------------------------------------------------------

bool p4vCheckoutModeLocked(const Order &order)
{
    if (order.integratorId > 0)
        return true;
    QString type = p4vTrim(order.type).toLower();
    // Spaces and underscores are dropped so that spellings meet: "Uber Eats" and "UBER_EATS" both
    // become "ubereats". New entries in the list must be lower case without either.
    type.removeIf([](QChar c) { return c.isSpace() || c == u'_'; });
    static const QStringList locked = {QStringLiteral("uber"),     QStringLiteral("ubereats"), QStringLiteral("deliveroo"),
                                       QStringLiteral("externe"),  QStringLiteral("external"), QStringLiteral("quivane")};
    return locked.contains(type);
}

QString p4vCheckoutMode(const QString &modeKey)
{
    const QString key = p4vNormalizeModeKey(modeKey);
    if (key == u"sp" || key == u"ae")
        return key;
    return QStringLiteral("del");
}

// ---- Action bar and panel buttons ------------------------------------------------------------------

P4VActionBarMetrics p4vActionBarMetrics(bool compact)
{
    return compact ? P4VActionBarMetrics{6, 36} : P4VActionBarMetrics{10, 42};
}

double p4vModeButtonMinWidth(double labelWidth, bool compact)
{
    const double c = p4vActionBarMetrics(compact).base;
    // With a base of 42, a label of 50.2 gives 51 + 42 = 93, while a label of 30 gives 72 and is
    // raised to 84.
    return std::max(2 * c, std::ceil(finiteOrZero(labelWidth)) + c);
}

QList<P4VActionBarRow> p4vActionBarRows(double width, bool compact, double modeLabelWidth, int count)
{
    const P4VActionBarMetrics metrics = p4vActionBarMetrics(compact);
    const double g = metrics.gap;
    const double c = metrics.base;
    const double m = p4vModeButtonMinWidth(modeLabelWidth, compact);
    const double x = std::max(0.0, finiteOrZero(width));
    QList<P4VActionBarRow> rows;
    int i = 0;
    while (i < count) {
        const bool leading = i == 0 && !compact;
        const int left = count - i;
        // Counts the buttons that fit after the first, each costing its base and a gap. For a
        // width of 400, a mode button of 93, a base of 42 and a gap of 10, (400 - 93) / 52 rounds
        // down to 5, so the row can hold 6.
        const double fits = std::floor((x - (leading ? m : c)) / (c + g));
        // The added 1 puts at least one button in a row even at width 0; without it the index
        // would not advance and the loop would not end.
        const int k = std::min(left, int(std::max(0.0, fits)) + 1);
        const double space = x - g * (k - 1);
        double first = space;
        // The mode button takes two shares of k + 1, but not less than its own minimum; other rows
        // are split evenly. In the example above, 350 is left after the gaps, so the mode gets 2 ×
        // 350 / 7 = 100 and the other five get 50 each. As the minimum is at least twice the base,
        // the others do not fall below the base. A button alone on its row fills it.
        if (k > 1)
            first = leading ? std::max(m, 2 * space / (k + 1)) : space / k;
        P4VActionBarRow row;
        row.first = i;
        row.widths.append(first);
        for (int j = 1; j < k; ++j)
            row.widths.append((space - first) / (k - 1));
        rows.append(row);
        i += k;
    }
    return rows;
}

P4VPanelButtonsLayout p4vPanelButtonsLayout(double width)
{
    P4VPanelButtonsLayout layout;
    const double w = std::max(0.0, finiteOrZero(width));
    layout.oneLine = w >= 360;
    if (layout.oneLine) {
        // The shares 4, 4, 1 and 1 add up to ten, after the three gaps: a width of 390 gives 144,
        // 144, 36 and 36.
        const double part = std::max(0.0, w - 3 * kP4VOrderPageGap) / 10;
        layout.widths = {4 * part, 4 * part, part, part};
    } else {
        // Each of the two rows has a single gap, so a width of 310 gives four buttons of 150.
        const double half = std::max(0.0, w - kP4VOrderPageGap) / 2;
        layout.widths = {half, half, half, half};
    }
    return layout;
}
