/*
 * Turns orders, their line changes and a moment in time into plain values that the page can draw.
 * filteredOrders picks and sorts the cards, then prepCardModel builds one card by joining
 * activeChanges, shownLines, bannerText, actionRow and the delay estimate under a single "now".
 * That moment comes from the caller, so one pass judges expiry, clock and delay alike. Two parts
 * carry memory between calls: NewOrderSoundRule holds the ids of the last reply, and
 * announceChanges edits the caller's table of changes already seen. The remaining functions serve
 * the cancel dialog, the call link, the photo preview and the sound's spacing.
 */
#include "kitchen/preparation_rules.h"

#include <algorithm>
#include <cmath>

#include "core/readers.h"
#include "core/theme.h"
#include "orders/rules/order_vocabulary.h"
#include "orders/rules/preparation_timing.h"

namespace kitchen {

namespace {

// The family tests compare with lower-case literals, so " Uber Eats " must become "uber eats" here
// first.
QString typeKey(const Order &order)
{
    return p4vTrim(order.type).toLower();
}

// prepCardModel keeps a pointer to this set when an order has no line ids, so the set has to
// outlive the call.
const QSet<std::int64_t> &emptyIds()
{
    static const QSet<std::int64_t> none;
    return none;
}

} // namespace

// An option with a value but no base still reads "Option : value". The empty result for two blank
// parts is what shownLines tests to leave the option out.
QString optionText(const OrderLineOption &option)
{
    const QString base = p4vTrim(option.base);
    const QString value = p4vTrim(option.value);
    if (base.isEmpty() && value.isEmpty())
        return {};
    return (base.isEmpty() ? QStringLiteral("Option") : base) + QStringLiteral(" : ") + value;
}

bool isUberOrder(const Order &order)
{
    const QString type = typeKey(order);
    return type == u"uber" || type == u"ubereats" || type == u"uber eats";
}

bool isDeliverooOrder(const Order &order)
{
    return typeKey(order) == u"deliveroo";
}

bool isMarketplaceOrder(const Order &order)
{
    return isUberOrder(order) || isDeliverooOrder(order);
}

bool isCancelledStatus(std::int64_t status)
{
    return status == 3 || status == 7 || status == 9;
}

QList<Order> filteredOrders(const QList<Order> &orders, std::int64_t zoneId, const LineIdsByOrder &lineIds,
                            const ChangesByOrder &changes, const QDateTime &now)
{
    struct Entry {
        const Order *order;
        QDateTime start;
    };
    // The entries point into the caller's list, so sorting moves small records instead of whole
    // orders. The orders are copied once, at the end.
    std::vector<Entry> kept;
    kept.reserve(size_t(orders.size()));
    for (const Order &order : orders) {
        if (order.statusPreparation != 1)
            continue;
        // With a zone set, a non-priority order drops out when three things hold: its line id set
        // is known and empty, it has changes, and all of them have expired. An order with no entry
        // in lineIds stays, and so does one without changes.
        if (zoneId != 0 && order.preparePriority <= 0) {
            const auto lines = lineIds.constFind(order.id);
            const auto orderChanges = changes.constFind(order.id);
            if (lines != lineIds.cend() && lines->isEmpty() && orderChanges != changes.cend()
                && !orderChanges->isEmpty()) {
                // Nothing of this zone left: the card stays only while a change is still shown.
                const bool active = std::any_of(orderChanges->cbegin(), orderChanges->cend(),
                                                [&now](const PreparationLineChange &change) {
                                                    return change.expiresAt > now;
                                                });
                if (!active)
                    continue;
            }
        }
        // The start is computed once per order, so every comparison of the sort sees the same
        // value for it.
        kept.push_back(Entry{&order, p4vPreparationStartAt(order, now)});
    }
    // Priority counts as yes or no: values 1 and 5 rank together and the earlier start decides
    // between them. Orders with equal starts keep the order of the incoming list, so their cards
    // do not swap places between refreshes.
    std::stable_sort(kept.begin(), kept.end(), [](const Entry &a, const Entry &b) {
        const bool aFirst = a.order->preparePriority > 0;
        const bool bFirst = b.order->preparePriority > 0;
        if (aFirst != bFirst)
            return aFirst;
        return a.start < b.start;
    });
    QList<Order> visible;
    visible.reserve(qsizetype(kept.size()));
    for (const Entry &entry : kept)
        visible.append(*entry.order);
    return visible;
}

// The order of the tests matters. A desktop window of 700 × 900 is taller than wide and gets 3
// columns before the 768 limit is looked at, while 700 × 500 gets 2. A desktop window of 1440 ×
// 900 gets 4, and the same size off the desktop gets 3.
int preparationColumns(double width, double height, bool desktop)
{
    if (width < 600)
        return 1;
    if (desktop && height > width)
        return 3;
    if (width <= 768)
        return 2;
    if (desktop && width >= 1440)
        return 4;
    return 3;
}

std::optional<QDateTime> parsePlatformEstimateAt(const Order &order)
{
    // ISO 8601 with "T" or a blank, a zone converted to local time, and the server's own form.
    for (const QString &text : {p4vTrim(order.platformReadyAt), p4vTrim(order.platformEstimation)}) {
        if (text.isEmpty())
            continue;
        // A ready time that cannot be read does not end the search: the loop goes on to the
        // estimation.
        const QDateTime read = p4vReadOrderDateTime(text);
        if (read.isValid())
            return read;
    }
    return std::nullopt;
}

int estimateInitialDelayMinutes(const Order &order, const QDateTime &now)
{
    if (const std::optional<QDateTime> ready = parsePlatformEstimateAt(order)) {
        // 61 seconds ahead gives 2 minutes and a time already past gives 0. The clamp runs on the
        // double, before the cast, so a date far ahead cannot overflow the int.
        const double minutes = std::ceil(double(now.msecsTo(*ready)) / 60000.0);
        return int(std::clamp(minutes, 0.0, double(kMaxDelayMinutes)));
    }
    bool numeric = false;
    // Reached when neither field reads as a date-time: the estimation may then be a plain count of
    // seconds. Adding 59 rounds up, so 600 gives 10, 601 gives 11 and 3600 is cut to 30. Text,
    // zero and negative counts fall back to 15.
    const qlonglong seconds = p4vTrim(order.platformEstimation).toLongLong(&numeric);
    if (!numeric || seconds <= 0)
        return 15;
    return int(std::clamp<qlonglong>((seconds + 59) / 60, 0, kMaxDelayMinutes));
}

int steppedDelay(int minutes, int step)
{
    return std::clamp(minutes + step, 0, kMaxDelayMinutes);
}

QString itemToggleKey(std::int64_t orderId, std::int64_t lineId)
{
    return QString::number(orderId) + u':' + QString::number(lineId);
}

QHash<std::int64_t, PreparationLineChange> activeChanges(const ChangesByOrder &changes, std::int64_t orderId,
                                                         const QDateTime &now)
{
    QHash<std::int64_t, PreparationLineChange> active;
    const auto found = changes.constFind(orderId);
    if (found == changes.cend())
        return active;
    for (const PreparationLineChange &change : *found) {
        // A change expiring exactly now is already over; filteredOrders and announceChanges draw
        // the limit at the same place. Inserting under an existing key replaces it, which is how
        // the later change of a line wins.
        if (change.expiresAt > now)
            active.insert(change.item.productId, change);
    }
    return active;
}

QList<PrepLine> shownLines(const Order &order, std::int64_t zoneId, const QSet<std::int64_t> &zoneLines,
                           const QHash<std::int64_t, PreparationLineChange> &active, const QSet<QString> &busyLineKeys,
                           bool orderBusy)
{
    // The map gives a fixed order by id, whereas the hash of active changes has no defined order.
    // Without it, equal cards could list their lines differently and sameLook would report a
    // difference.
    std::map<std::int64_t, PrepLine> byId;
    for (const OrderLineItem &line : order.items) {
        if (line.preparationPending)
            continue;
        if (zoneId != 0 && !zoneLines.contains(line.productId))
            continue;
        PrepLine shown;
        shown.line = line;
        byId[line.productId] = shown;
    }
    // Changes are laid over the lines after the pending and zone filters, so a changed line
    // appears even when those filters skipped it.
    for (auto change = active.cbegin(); change != active.cend(); ++change) {
        PrepLine shown;
        shown.change = change.value();
        shown.removed = change->isRemoval;
        shown.line = change->item;
        // A removal is drawn from the item stored in the change. Any other change prefers the
        // order's current line and keeps the stored item when the order has no such line.
        if (!change->isRemoval) {
            for (const OrderLineItem &line : order.items) {
                if (line.productId == change.key()) {
                    shown.line = line;
                    break;
                }
            }
        }
        byId[change.key()] = shown;
    }
    QList<PrepLine> lines;
    lines.reserve(qsizetype(byId.size()));
    for (auto &[id, shown] : byId) {
        // The key must be built as itemToggleKey builds it for the caller's busy set. A changed
        // line shows as not prepared even if the order says it is, but stays tappable unless it is
        // a removal or something is busy.
        shown.busy = busyLineKeys.contains(itemToggleKey(order.id, shown.line.productId));
        shown.prepared = !shown.change && shown.line.isPrepared;
        shown.tappable = !shown.removed && !shown.busy && !orderBusy;
        for (const OrderLineOption &option : shown.line.options) {
            const QString text = optionText(option);
            if (!text.isEmpty())
                shown.optionTexts.append(text);
        }
        shown.note = p4vTrim(shown.line.note);
        lines.append(std::move(shown));
    }
    return lines;
}

bool announceChanges(QHash<std::int64_t, QDateTime> &announced, const ChangesByOrder &changes, const QDateTime &now)
{
    // A record lasts 60 seconds longer than its change: one expiring at 12:00:00 is kept until
    // 12:01:00. It therefore cannot be dropped while the change it was made for is still active,
    // which would announce that change twice.
    announced.removeIf([&now](const QHash<std::int64_t, QDateTime>::iterator entry) { return entry.value() < now; });
    bool seen = false;
    for (const QList<PreparationLineChange> &list : changes) {
        for (const PreparationLineChange &change : list) {
            if (!(change.expiresAt > now) || announced.contains(change.id))
                continue;
            announced.insert(change.id, change.expiresAt.addSecs(60));
            // The scan goes on after the first new change so that all of them are recorded now;
            // stopping here would make the next call report the rest as new.
            seen = true;
        }
    }
    return seen;
}

std::optional<QString> bannerText(const Order &order)
{
    // The status is tested before the payment, so an unpaid order that was cancelled shows its
    // cancellation.
    switch (order.statusCode) {
    case 3:
        return QStringLiteral("ANNULATION PAR LE CLIENT");
    case 7:
        return QStringLiteral("ANNULATION PAR LE RESTAURANT");
    case 9:
        return QString::fromUtf16(u"COMMANDE MANQUÉE / REJETÉE");
    default:
        break;
    }
    if (order.paymentStatus != 1)
        return QString::fromUtf16(u"COMMANDE NON PAYÉE");
    return std::nullopt;
}

QList<PrepControl> actionRow(const Order &order, const PrepBusy &busy)
{
    // A busy order marks every control busy, and the other flags add to that for their own
    // controls. A running delay also marks accept as busy, but leaves refuse free.
    const bool orderBusy = busy.order;
    const PrepControl prepared{PrepControlKind::prepared, orderBusy, icons::prepared};
    const PrepControl print{PrepControlKind::print, orderBusy || busy.print, icons::print};
    const PrepControl priority{PrepControlKind::priority, orderBusy, icons::priority};
    const PrepControl photo{PrepControlKind::photo, orderBusy || busy.photo,
                            order.hasReadyPhoto ? icons::photo : icons::camera};
    const std::int64_t status = order.statusCode;
    if (status == 8) {
        QList<PrepControl> row;
        if (!isDeliverooOrder(order))
            row.append(PrepControl{PrepControlKind::delayStepper, orderBusy || busy.delay, 0});
        row.append(PrepControl{PrepControlKind::accept, orderBusy || busy.delay, 0});
        row.append(PrepControl{PrepControlKind::refuse, orderBusy, 0});
        return row;
    }
    if (status == 1 && order.statusPreparation == 1)
        return {prepared, print};
    // Must come before the plain status 2 test below, which would otherwise take marketplace
    // orders and drop their cancel and photo controls. An Uber order gets prepared, delay, cancel,
    // priority, photo, print; a Deliveroo order gets the same row without delay.
    if (status == 2 && isMarketplaceOrder(order)) {
        QList<PrepControl> row{prepared};
        if (isUberOrder(order))
            row.append(PrepControl{PrepControlKind::delay, orderBusy || busy.delay, icons::delay});
        row.append(PrepControl{PrepControlKind::cancel, orderBusy, icons::cancel});
        row.append(priority);
        row.append(photo);
        row.append(print);
        return row;
    }
    if (status == 2)
        return {prepared, priority, print};
    if (isCancelledStatus(status)) {
        QList<PrepControl> row{PrepControl{PrepControlKind::clear, orderBusy, icons::clear}, priority};
        if (isMarketplaceOrder(order))
            row.append(photo);
        row.append(print);
        return row;
    }
    return {};
}

bool PrepCardModel::sameLook(const PrepCardModel &other) const
{
    // A new field of the model has to be added here too, or a card differing in that field alone
    // would count as unchanged. The colour is compared, so crossing a warning threshold changes
    // the look even though the clock's text does not.
    return order == other.order && color == other.color && background == other.background
        && logoAsset == other.logoAsset && logoUrl == other.logoUrl && reference == other.reference
        && customerText == other.customerText && modeLabel == other.modeLabel && customerCount == other.customerCount
        && banner == other.banner && bannerColor == other.bannerColor && lines == other.lines && note == other.note
        && total == other.total && covers == other.covers && controls == other.controls
        && delayMinutes == other.delayMinutes && orderBusy == other.orderBusy;
}

PrepCardModel prepCardModel(const Order &order, const PrepCardContext &context)
{
    const std::int64_t id = order.id;
    // The context's sets may be null, which reads as not busy. An id of 0 or below matches
    // nothing, so orders without a real id do not share a busy state.
    auto contains = [id](const QSet<std::int64_t> *set) { return id > 0 && set && set->contains(id); };
    PrepBusy busy;
    busy.order = contains(context.busyOrders);
    busy.print = contains(context.printingOrders);
    busy.delay = contains(context.delayingOrders);
    busy.photo = contains(context.photoOrders);

    PrepCardModel model;
    model.order = order;
    model.orderBusy = busy.order;
    const std::int64_t seconds = p4vPreparationElapsedSeconds(order, context.now);
    model.color = p4vPreparationClockColor(order, seconds, context.warnSeconds, context.alertSeconds);
    model.background = p4vWithOpacity(model.color, 0.1);
    model.clock = p4vFormatElapsedLabel(seconds);

    const bool uber = isUberOrder(order);
    // An Uber order gets the fixed logo and no address. Others use their own asset when it is
    // filled in, else the one of their mode.
    model.logoAsset = uber ? QStringLiteral("assets/images/logo-uber-kitchen.png")
                           : (order.logoAsset && !order.logoAsset->isEmpty() ? *order.logoAsset : p4vModeAsset(order.mode));
    model.logoUrl = uber ? QString() : order.logoUrl.value_or(QString());
    model.reference = p4vOrderDisplayReference(order);
    model.customerText = p4vOrderCustomerText(order);
    model.modeLabel = p4vModeLabel(order.mode, order.type);
    // A Deliveroo order shows its customer's count from 2 up, any other order from 1. Without a
    // customer text there is no count.
    const std::int64_t minimumCount = isDeliverooOrder(order) ? 2 : 1;
    if (!model.customerText.isEmpty() && order.customerOrderCount >= minimumCount)
        model.customerCount = order.customerOrderCount;

    const bool cancelled = isCancelledStatus(order.statusCode);
    model.banner = bannerText(order);
    model.bannerColor = cancelled && order.preparePriority <= 0 ? p4vDangerRed() : model.color;

    // Points at the order's set to avoid copying it. An order missing from lineIds keeps the empty
    // set, so under a zone its card holds just its active changes.
    const QSet<std::int64_t> *zoneLines = &emptyIds();
    if (context.lineIds) {
        const auto found = context.lineIds->constFind(id);
        if (found != context.lineIds->cend())
            zoneLines = &*found;
    }
    static const ChangesByOrder noChanges;
    static const QSet<QString> noKeys;
    const QHash<std::int64_t, PreparationLineChange> active =
        activeChanges(context.changes ? *context.changes : noChanges, id, context.now);
    model.lines = shownLines(order, context.zoneId, *zoneLines, active,
                             id > 0 && context.busyLineKeys ? *context.busyLineKeys : noKeys, busy.order);

    model.note = p4vTrim(order.note);
    model.total = QString::number(order.amount, 'f', 2) + QStringLiteral("€");
    if (!cancelled && order.statusPreparation == 1 && order.coverCount && *order.coverCount > 0)
        model.covers = order.coverCount;
    model.controls = actionRow(order, busy);
    // Minutes already set for this order win. The estimate is recomputed from "now" at each build,
    // so it would otherwise shrink as the ready time approaches.
    if (id > 0 && context.delayMinutesByOrder && context.delayMinutesByOrder->contains(id))
        model.delayMinutes = context.delayMinutesByOrder->value(id);
    else
        model.delayMinutes = estimateInitialDelayMinutes(order, context.now);
    return model;
}

const QList<CancelReason> &cancelReasons()
{
    // PreparationCancelDialog starts with "OUT_OF_ITEMS" selected, so that key must stay in this
    // list for its default to match a reason.
    static const QList<CancelReason> reasons{
        {QStringLiteral("OUT_OF_ITEMS"), QStringLiteral("Article indisponible")},
        {QStringLiteral("KITCHEN_CLOSED"), QString::fromUtf16(u"Cuisine fermée")},
        {QStringLiteral("CUSTOMER_CALLED_TO_CANCEL"), QStringLiteral("Client souhaite annuler")},
        {QStringLiteral("RESTAURANT_TOO_BUSY"), QStringLiteral("Restaurant trop occupé")},
        {QStringLiteral("CANNOT_COMPLETE_CUSTOMER_NOTE"), QStringLiteral("Instruction impossible")},
        {QStringLiteral("OTHER"), QStringLiteral("Autre motif")},
    };
    return reasons;
}

QString cancelCustomerName(const Order &order)
{
    const QString platform = p4vTrim(order.platformClient);
    return platform.isEmpty() ? p4vOrderCustomerText(order) : platform;
}

QString contactDetails(const QString &phone, const QString &pin)
{
    QStringList parts;
    if (!p4vTrim(phone).isEmpty())
        parts.append(p4vTrim(phone));
    if (!p4vTrim(pin).isEmpty())
        parts.append(QStringLiteral("code ") + p4vTrim(pin));
    return parts.join(QString::fromUtf16(u" · "));
}

std::optional<QString> telLink(const QString &phone, const QString &pin)
{
    // Spaces, dots and other signs are dropped. "06 12 34 56 78" with code "12 34" gives
    // "tel:0612345678,,1234", where each comma is a dialling pause before the code. A code without
    // a phone gives no link.
    QString number;
    for (const QChar c : phone) {
        if ((c >= u'0' && c <= u'9') || c == u'+')
            number.append(c);
    }
    if (number.isEmpty())
        return std::nullopt;
    QString code;
    for (const QChar c : pin) {
        if ((c >= u'0' && c <= u'9') || c == u'*' || c == u'#')
            code.append(c);
    }
    QString link = QStringLiteral("tel:") + number;
    if (!code.isEmpty())
        link += QStringLiteral(",,") + code;
    return link;
}

PhotoPreviewSizes photoPreviewSizes(const QSizeF &screen, const std::optional<QSizeF> &natural)
{
    PhotoPreviewSizes sizes;
    const double w = screen.width();
    const double h = screen.height();
    sizes.outerMax = QSizeF(std::min(0.9 * w, 900.0), std::min(0.84 * h, 680.0));
    const double c = std::min(0.82 * w, 860.0);
    const double m = std::min(0.62 * h, 500.0);
    sizes.boxMax = QSizeF(c, m);
    if (natural && natural->width() > 0 && natural->height() > 0) {
        // The smaller ratio keeps the whole photo inside the box with its proportions. On a 1000 ×
        // 800 screen the box is 820 × 496, so a 4000 × 3000 photo is scaled by 496 / 3000 to about
        // 661 × 496. The scale may exceed 1, so a small photo is enlarged.
        const double scale = std::min(c / natural->width(), m / natural->height());
        sizes.photo = QSizeF(natural->width() * scale, natural->height() * scale);
    } else {
        sizes.photo = QSizeF(std::min(c, 520.0), std::min(m, 320.0));
    }
    // The header follows the photo's width but keeps at least 300: a tall photo shown 124 wide
    // still has a 300 wide header.
    sizes.headerWidth = std::max(std::min(c, sizes.photo.width()), 300.0);
    return sizes;
}

bool NewOrderSoundRule::handle(const QList<Order> &orders, const ChangesByOrder &changes)
{
    QSet<std::int64_t> ids;
    for (const Order &order : orders) {
        if (order.id > 0)
            ids.insert(order.id);
    }
    // Orders already waiting at the start are the baseline and do not count as new. An empty first
    // reply primes the rule as well.
    if (!m_primed) {
        m_orderIds = ids;
        m_primed = true;
        return false;
    }
    bool fresh = false;
    for (const std::int64_t id : std::as_const(ids)) {
        if (m_orderIds.contains(id))
            continue;
        // An unknown order that arrives with line changes does not count as new here.
        const auto found = changes.constFind(id);
        if (found == changes.cend() || found->isEmpty()) {
            fresh = true;
            break;
        }
    }
    // The ids are replaced, not merged, so an order that leaves the replies and comes back counts
    // as new again. This runs after the loop because the loop compares with the previous reply.
    m_orderIds = ids;
    return fresh;
}

bool soundSpacingAllows(const std::optional<QDateTime> &lastStart, const QDateTime &now)
{
    // With no earlier start the sound is allowed; 899 ms is too soon and 900 ms is enough.
    return !lastStart || lastStart->msecsTo(now) >= 900;
}

} // namespace kitchen
