/*
 * Decides which orders count as deliveries and turns one order into the values its card shows. A
 * new list passes through filteredOrders and can be merged into stored copies, from which
 * shownOrder picks the version to draw. cardModel then gathers texts, tone, lines and buttons from
 * the smaller functions here, so the card itself only has to compare and paint. The results depend
 * on the arguments alone, with the current time passed in; mergeListedOrders is the one function
 * that changes an argument.
 */
#include "delivery/delivery_list_rules.h"

#include <algorithm>

#include "core/readers.h"
#include "core/theme.h"
#include "kitchen/preparation_rules.h"
#include "orders/rules/order_vocabulary.h"
#include "orders/rules/preparation_timing.h"

namespace p4v::delivery {

namespace {

// The list filter and the tracking test both go through here, so a mode added here reaches both.
bool isRestaurantDeliveryMode(const QString &mode)
{
    const QString key = p4vNormalizeModeKey(mode);
    return key == u"del" || key == u"dbr";
}

// Trimmed and lower-cased so that " Caisse" matches the "caisse" that controlRows tests for.
QString typeKey(const Order &order)
{
    return order.type.trimmed().toLower();
}

} // namespace

// ---- Which orders ------------------------------------------------------------------------------

bool isDeliveryOrder(const Order &order)
{
    return isRestaurantDeliveryMode(order.mode) && order.statusPreparation == 2
        && (order.statusCode == 4 || order.statusCode == 6);
}

QList<Order> filteredOrders(const QList<Order> &orders)
{
    QList<Order> kept;
    for (const Order &order : orders) {
        if (isDeliveryOrder(order))
            kept.append(order);
    }
    return kept;
}

bool isTrackedRunningDelivery(const Order &order)
{
    // Stricter than isDeliveryOrder: an order on its way with id 0 can be on the list but is not
    // tracked.
    return order.id > 0 && isRestaurantDeliveryMode(order.mode) && order.statusPreparation == 2 && order.statusCode == 6;
}

QList<Order> runningDeliveryOrders(const QList<Order> &orders)
{
    QList<Order> running;
    for (const Order &order : orders) {
        if (isTrackedRunningDelivery(order))
            running.append(order);
    }
    return running;
}

// ---- The page's copies -------------------------------------------------------------------------

void mergeListedOrders(QHash<std::int64_t, Order> &copies, const QList<Order> &filtered)
{
    // Ids of 0 or below do not serve as keys. Such orders get no copy, and shownOrder returns them
    // as listed.
    QSet<std::int64_t> listed;
    for (const Order &order : filtered) {
        if (order.id > 0)
            listed.insert(order.id);
    }
    // Dropping comes before merging and uses the full set of listed ids. An order that leaves the
    // list and returns later therefore starts without its old data.
    copies.removeIf([&listed](const QHash<std::int64_t, Order>::iterator &entry) { return !listed.contains(entry.key()); });
    for (const Order &order : filtered) {
        if (order.id <= 0)
            continue;
        // An id listed twice is merged twice, the second entry over the result of the first.
        const auto found = copies.find(order.id);
        if (found != copies.end())
            *found = order.withFallbackDataFrom(*found);
        else
            copies.insert(order.id, order);
    }
}

// The reference points into the hash or at the listed order. It must not be kept past a change of
// the hash or the life of either argument, so do not pass a temporary and keep the result.
const Order &shownOrder(const QHash<std::int64_t, Order> &copies, const Order &listed)
{
    if (listed.id > 0) {
        const auto found = copies.constFind(listed.id);
        if (found != copies.constEnd())
            return *found;
    }
    return listed;
}

// ---- Grid --------------------------------------------------------------------------------------

int deliveryColumns(double width)
{
    return width <= kSingleColumnMaxWidth ? 1 : 3;
}

int deliveryRows(int count, int columns)
{
    // Also keeps a column count of 0 out of the division below.
    if (count <= 0 || columns <= 0)
        return 0;
    // Rounds up: 7 cards in 3 columns give 9 / 3 = 3 rows, and 6 cards give 8 / 3, cut to 2.
    return (count + columns - 1) / columns;
}

// ---- Elapsed time and tone ---------------------------------------------------------------------

Thresholds effectiveThresholds(int warnSeconds, int alertSeconds)
{
    const P4VPrepThresholds shared = p4vPrepThresholds(warnSeconds, alertSeconds);
    Thresholds thresholds;
    thresholds.warn = shared.warnSeconds;
    thresholds.alert = shared.alertSeconds;
    return thresholds;
}

QRgb toneColor(std::int64_t seconds, int warnSeconds, int alertSeconds)
{
    return p4vPreparationToneColor(seconds, warnSeconds, alertSeconds).rgba();
}

QColor toneBg(QRgb tone)
{
    return p4vBadgeBackground(QColor::fromRgba(tone));
}

QDateTime orderStartAt(const Order &order, const QDateTime &now)
{
    // The first text that is not blank decides. If it cannot be read the answer is now, and the
    // later dates are not tried.
    for (const QString *candidate : {&order.deliveryStartedAt, &order.dateEnvoi, &order.createdAt}) {
        const QString text = candidate->trimmed();
        if (text.isEmpty())
            continue;
        const QDateTime start = p4vParseSqlDateTime(text);
        return start.isValid() ? start : now;
    }
    return now;
}

std::int64_t elapsedSeconds(const Order &order, const QDateTime &now)
{
    if (order.statusCode != 6)
        return 0;
    // The division drops the fraction, so 61999 ms count as 61 seconds. A start in the future
    // gives a negative number, which the next line raises to 0.
    const std::int64_t seconds = orderStartAt(order, now).msecsTo(now) / 1000;
    return std::max<std::int64_t>(0, seconds);
}

// ---- What a card says --------------------------------------------------------------------------

QString deliveryAddress(const Order &order)
{
    if (p4vNormalizeModeKey(order.mode) == u"sp")
        return {};
    QStringList parts;
    // Blank parts are skipped so that no double spaces appear: street, blank, zip, city and blank
    // country give "street zip city".
    for (const QString &part : {order.adresse, order.complement, p4vNormalizeZip(order.zip), order.city, order.pays}) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    // The free text is used only when all five parts are blank; a city alone is enough to leave it
    // out.
    if (parts.isEmpty())
        return order.address.trimmed();
    return parts.join(u' ');
}

double deliveryItemsTotal(const Order &order)
{
    // cardModel asks for a total only when there are lines, so this fallback does not reach a
    // card.
    if (order.items.isEmpty())
        return order.amount;
    double total = 0.0;
    for (const OrderLineItem &line : order.items)
        total += line.total();
    return total;
}

QString totalText(double total)
{
    // QString::number ignores the system's locale, so the separator is a point on every computer.
    return QString::number(total, 'f', 2) + QStringLiteral("€");
}

QString addressLine(const Order &order)
{
    const QString address = deliveryAddress(order).trimmed();
    // A dash stands for a blank address, so the line keeps its place on the card.
    return QStringLiteral("Adresse : ") + (address.isEmpty() ? QStringLiteral("-") : address);
}

QString phoneLine(const Order &order)
{
    const QString phone = order.phone.trimmed();
    QString line = QString::fromUtf16(u"Téléphone : ") + (phone.isEmpty() ? QStringLiteral("-") : phone);
    // The code is appended whether or not there is a phone number; a blank phone shows its dash
    // before it.
    const QString pin = p4vNormalizeZip(order.pinCode).trimmed();
    if (!pin.isEmpty())
        line += QStringLiteral(" | Code : ") + pin;
    return line;
}

QString instructionsText(const Order &order)
{
    const QString instructions = order.deliveryInstructions.trimmed();
    const QString note = order.note.trimmed();
    QStringList parts;
    if (!instructions.isEmpty())
        parts.append(instructions);
    if (!note.isEmpty() && note != instructions)
        parts.append(note);
    // Two blank texts give an empty result, for which the card draws no note box.
    return parts.join(u'\n');
}

// ---- Links -------------------------------------------------------------------------------------

QString encodedDestination(const Order &order)
{
    // As a URI component: only letters, digits and -_.!~*'() stay as they are.
    return QString::fromLatin1(QUrl::toPercentEncoding(deliveryAddress(order).trimmed(), "!'()*"));
}

NavigationLinks wazeLinks(const Order &order)
{
    // Both links carry the same encoded text. Encoding matters because a raw "&" in an address
    // would end the parameter, while "%26" stays part of it.
    const QString destination = encodedDestination(order);
    return {QStringLiteral("waze://?q=") + destination + QStringLiteral("&navigate=yes"),
            QStringLiteral("https://waze.com/ul?q=") + destination + QStringLiteral("&navigate=yes")};
}

NavigationLinks googleMapsLinks(const Order &order)
{
    const QString destination = encodedDestination(order);
    return {QStringLiteral("comgooglemaps://?daddr=") + destination + QStringLiteral("&directionsmode=driving"),
            QStringLiteral("https://www.google.com/maps/dir/?api=1&destination=") + destination
                + QStringLiteral("&travelmode=driving")};
}

std::optional<QUrl> parseLink(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    // A plain word parses as a valid relative URL, so the scheme is required as well.
    if (text.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> trackingUrl(const Order &order)
{
    const std::optional<QUrl> url = parseLink(order.urlTracking.trimmed());
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    // Being a link is not enough: a mail link has a scheme but is refused, and so is a web link
    // without a host.
    if ((scheme != u"http" && scheme != u"https") || url->host().isEmpty())
        return std::nullopt;
    return url;
}

// ---- Photo -------------------------------------------------------------------------------------

QSizeF photoPreviewBox(const std::optional<QSizeF> &imageSize, const QSizeF &screen)
{
    const double maxWidth = std::min(0.86 * screen.width(), 860.0);
    const double maxHeight = std::min(0.66 * screen.height(), 560.0);
    // A size of 0 or below would break the divisions further down, so it is treated like an
    // unknown size.
    if (!imageSize || imageSize->width() <= 0 || imageSize->height() <= 0)
        return {std::min(maxWidth, 520.0), std::min(maxHeight, 320.0)};
    // The smaller ratio makes both sides fit. On a 1000 × 800 screen the limits are 860 × 528; an
    // image of 400 × 300 has ratios 2.15 and 1.76, so it becomes 704 × 528.
    const double scale = std::min(maxWidth / imageSize->width(), maxHeight / imageSize->height());
    return {imageSize->width() * scale, imageSize->height() * scale};
}

// ---- Card model --------------------------------------------------------------------------------

ControlRows controlRows(const Order &order, bool statusBusy, bool photoBusy)
{
    ControlRows rows;
    // An order waiting to leave has one button, and any status other than 4 and 6 has none, which
    // makes the card leave out its button area.
    if (order.statusCode == 4) {
        rows.first.append({ControlKind::takeCharge, icons::takeCharge, QStringLiteral("Prendre en charge"), statusBusy});
        return rows;
    }
    if (order.statusCode != 6)
        return rows;
    rows.first.append({ControlKind::delivered, icons::delivered, QString::fromUtf16(u"Livrée"), statusBusy});
    // BusyMarks holds no mark for calls and links, so these controls are never busy.
    rows.first.append({ControlKind::call, icons::call, QString::fromUtf16(u"Téléphoner"), false});
    rows.second.append({ControlKind::waze, icons::waze, {}, false});
    rows.second.append({ControlKind::googleMaps, icons::googleMaps, {}, false});
    const QString type = typeKey(order);
    // The type decides how long the second row gets: "caisse" has the two map buttons, "deliveroo"
    // adds the photo, and other types also get tracking when the order has a link.
    if (type != u"caisse")
        rows.second.append({ControlKind::photo, order.hasDeliveryPhoto ? icons::photoTaken : icons::camera, {}, photoBusy});
    if (type != u"caisse" && type != u"deliveroo" && !order.urlTracking.trimmed().isEmpty())
        rows.second.append({ControlKind::tracking, icons::tracking, {}, false});
    return rows;
}

CardModel cardModel(const Order &shown, const BusyMarks &busy, std::int64_t elapsed, const Thresholds &thresholds)
{
    CardModel model;
    model.orderId = shown.id;
    model.reference = p4vOrderDisplayReference(shown);
    model.customerText = p4vOrderCustomerText(shown);
    model.modeLabel = p4vModeLabel(shown.mode, shown.type);
    // Without a customer text the count is forced to 0, which hides the badge; a negative count
    // becomes 0 too.
    model.customerOrderCount = model.customerText.isEmpty() ? 0 : std::max<std::int64_t>(0, shown.customerOrderCount);
    model.logoAsset = shown.logoAsset.value_or(QString());
    // A missing logo and an empty one are treated alike: the mode's picture takes over.
    if (model.logoAsset.isEmpty())
        model.logoAsset = p4vModeAsset(shown.mode);
    model.logoUrl = shown.logoUrl.value_or(QString());
    model.mode = shown.mode;
    model.type = shown.type;
    // The elapsed time enters the model only through the tone. A second that leaves the tone as it
    // was gives an equal model, and the card then updates just its clock.
    model.tone = toneColor(elapsed, thresholds.warn, thresholds.alert);
    model.unpaid = shown.paymentStatus != 1;
    const bool statusBusy = busy.status.contains(shown.id);
    for (const OrderLineItem &item : shown.items) {
        CardLine line;
        line.lineId = item.productId;
        line.quantity = item.quantity;
        line.name = item.name;
        for (const OrderLineOption &option : item.options) {
            const QString text = kitchen::optionText(option);
            if (!text.isEmpty())
                line.options.append(text);
        }
        line.note = item.note.trimmed();
        line.prepared = item.isPrepared;
        // The key is made of order and product, so two lines of one order with the same product
        // are busy together.
        line.busy = busy.items.contains(kitchen::itemToggleKey(shown.id, item.productId));
        // A status change under way locks all lines of the order, not just the one being toggled.
        line.tappable = !line.busy && !statusBusy;
        model.lines.append(line);
    }
    if (!shown.items.isEmpty())
        model.total = totalText(deliveryItemsTotal(shown));
    model.address = addressLine(shown);
    model.phone = phoneLine(shown);
    model.instructions = instructionsText(shown);
    model.controls = controlRows(shown, statusBusy, busy.photo.contains(shown.id));
    return model;
}

} // namespace p4v::delivery
