/*
 * Reads the server's JSON for an order into plain values and combines copies of the same order.
 * The order reader builds its nested lists through the small record readers, which work the same
 * way: several key spellings feed one member, and member defaults stand in for missing texts.
 * While reading, it notes which lists the payload stated. copyWith sets the same marks when it
 * replaces items or payments, and withFallbackDataFrom consults them to decide whether an older
 * copy may fill an empty list. Absent and stated-but-empty must therefore stay distinct from the
 * first read to the last merge.
 */
#include "api/order.h"

#include <algorithm>

#include <boost/json/value.hpp>

#include "api/record_fields.h"
#include "core/readers.h"

using namespace p4v;
namespace json = boost::json;


// The keys the order reader may ask for. A name used as K:: in Order::fromApiJson has to stand
// here, because the enumerators are generated from this list. Where two spellings feed one member,
// such as uuid and uuid_order, both are listed. Each row but the last needs its trailing
// backslash, or the macro ends early.
#define P4V_ORDER_KEYS(X)                                                                      \
    X(id) X(uuid) X(uuid_order) X(reference) X(reference_display) X(customer_id) X(customer)    \
    X(client_short) X(customer_order_count) X(mode) X(status_code) X(status)                    \
    X(status_preparation) X(prepare_priority) X(payment_status) X(cover_count) X(table_number)  \
    X(paid_product_ids) X(type) X(integrator_id) X(integrateur) X(platform_client)              \
    X(client_plateforme) X(restaurant_uuid) X(uuid_restaurant_uber) X(restaurant_name)          \
    X(uuid_restaurant_name) X(platform_label) X(has_ready_photo) X(has_delivery_photo)          \
    X(show_camera_button) X(photo_ready_url) X(photo_delivery_url) X(amount) X(promotion)       \
    X(delivery_fee) X(platform_fee) X(vat_total) X(vat_lines) X(payment_lines)                  \
    X(order_discounts) X(note) X(delivery_instructions) X(url_tracking) X(phone) X(pin_code)    \
    X(support_phone) X(support_pin_code) X(delivery_phone) X(delivery_pin_code) X(driver_name)  \
    X(driver_photo_url) X(adresse) X(complement) X(zip) X(city) X(pays)                         \
    X(preparation_duration) X(preparation_state) X(platform_ready_at) X(preparation_time)       \
    X(platform_estimation) X(estimation_time) X(created_at) X(date) X(date_envoi)               \
    X(date_preparation) X(delivery_started_at) X(address) X(items) X(logo_asset) X(logo_url)    \
    X(article_display_mode) X(rayon_display_mode) X(catalog_rayons) X(catalog_products)

// Keys of one order line, including the second spellings quantite, nom and prix. A new spelling
// has to be added both here and to the matching read in OrderLineItem::fromApiJson.
#define P4V_LINE_KEYS(X)                                                                       \
    X(product_id) X(id) X(line_id) X(article_id) X(article) X(quantity) X(quantite)             \
    X(is_loyalty_reward) X(is_prepared) X(preparation_pending) X(is_custom) X(name) X(nom)      \
    X(unit_price) X(prix) X(discount_amount) X(product_discount) X(options) X(note)             \
    X(image_asset) X(image_url) X(image)

// Keys of one option inside a line's options array.
#define P4V_OPTION_KEYS(X)                                                                     \
    X(option_id) X(id) X(opt_id) X(uuid_option) X(base) X(value) X(valeur) X(price) X(prix)

namespace {

// Each list becomes a key type and a matching values type, such as OrderKey and OrderKeyValues,
// which the readers below use. The separate key types let id or prix appear in several lists
// without clashing.
P4V_RECORD_KEYS(OrderKey, P4V_ORDER_KEYS)
P4V_RECORD_KEYS(LineKey, P4V_LINE_KEYS)
P4V_RECORD_KEYS(OptionKey, P4V_OPTION_KEYS)

std::optional<QString> nullWhenEmpty(QString text)
{
    // Turns an empty text into an unset optional, so that takeWhenNull later counts it as missing
    // and lets the older order supply it.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// "simple" stays, the empty text stays, any other word means pictures.
QString articleDisplayModeOf(const QString &text)
{
    // Lowering first makes the comparison ignore case: "Simple" gives "simple" and "Photo" gives
    // "image".
    const QString lowered = text.toLower();
    // The empty text must survive here: withFallbackDataFrom reads it as no mode given and takes
    // the older order's mode. Turning it into "image" would override that older choice.
    if (lowered.isEmpty() || lowered == u"simple")
        return lowered;
    return QStringLiteral("image");
}

// Reads the paid ids as a set. No array gives an unset optional, which a merge may fill from the
// older order; an empty array gives a set but empty list, which a merge leaves alone.
std::optional<QList<std::int64_t>> paidIdsOf(const json::array *values)
{
    if (!values)
        return std::nullopt;
    QList<std::int64_t> ids;
    for (const json::value &value : *values) {
        const std::int64_t id = p4vInt(value);
        // Ids of zero or less are dropped and a repeat keeps its first place: [7, 0, 7, 3] gives
        // [7, 3]. The contains call scans the list each time, which suits short lists.
        if (id > 0 && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// Fills a text or list of the newer order from the older one. An empty value counts as missing
// whether the server left the key out or sent it empty, so a member merged this way cannot be
// cleared by an empty reply.
template<typename T>
void takeWhenEmpty(T &own, const T &older)
{
    if (own.isEmpty())
        own = older;
}

// Fills an optional only when it is unset. A set value stays even when it holds zero, an empty
// text or an empty list.
template<typename T>
void takeWhenNull(std::optional<T> &own, const std::optional<T> &older)
{
    if (!own)
        own = older;
}

} // namespace

// ---- lines, options, payments ------------------------------------------------------------

OrderLineOption OrderLineOption::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

// Reads one option through the key table. Its id may come under three names, and its label and
// price under an English or a French one.
OrderLineOption OrderLineOption::fromApiJson(const json::object &json)
{
    using K = OptionKey;
    const OptionKeyValues f(json, keyTable(K{}));
    OrderLineOption option;
    option.optionId = f.integer(K::option_id, K::id, K::opt_id);
    option.uuidOption = f.text(K::uuid_option);
    option.base = f.text(K::base);
    option.value = f.text(K::value, K::valeur);
    option.price = f.real(K::price, K::prix);
    return option;
}

OrderLineItem OrderLineItem::fromApiJson(const json::value &json)
{
    // The value form only converts to an object and passes on, so both forms share one set of
    // reading rules. The other records here do the same.
    return fromApiJson(asMapStatic(json));
}

// Reads one order line. The line's own id goes to productId, while the catalogue article's id goes
// to articleId; the two must not be swapped when matching lines.
OrderLineItem OrderLineItem::fromApiJson(const json::object &json)
{
    using K = LineKey;
    const LineKeyValues f(json, keyTable(K{}));
    OrderLineItem line;
    line.productId = f.integer(K::product_id, K::id, K::line_id);
    line.articleId = f.integer(K::article_id, K::article);
    // A line without a quantity counts as one piece, in keeping with the member's default.
    line.quantity = f.integerOr(1, K::quantity, K::quantite);
    line.isLoyaltyReward = f.flag(K::is_loyalty_reward);
    line.isPrepared = f.flag(K::is_prepared);
    line.preparationPending = f.flag(K::preparation_pending);
    line.isCustom = f.flag(K::is_custom);
    // The member's own initial value is passed as the fallback, so the default name is written
    // once, in the struct. imageAsset below works the same way.
    line.name = f.textOr(line.name, K::name, K::nom);
    line.unitPrice = f.real(K::unit_price, K::prix);
    line.discountAmount = f.real(K::discount_amount, K::product_discount);
    line.options = f.list<OrderLineOption>(K::options);
    line.note = f.text(K::note);
    line.imageAsset = f.textOr(line.imageAsset, K::image_asset);
    line.imageUrl = f.text(K::image_url, K::image);
    return line;
}

// Sums the options for a single piece; total() applies the quantity afterwards. With a unit price
// of 8.00, options of 1.50 and 0.50 and a quantity of 3, this gives 2.00, unitTotal() 10.00 and
// total() 30.00. Without options the sum is 0.
double OrderLineItem::optionsTotal() const
{
    double sum = 0.0;
    for (const OrderLineOption &option : options)
        sum += option.price;
    return sum;
}

OrderPaymentLine OrderPaymentLine::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

// The records from here to the timeline event have few keys, so they name them in place instead of
// going through a key table.
OrderPaymentLine OrderPaymentLine::fromApiJson(const json::object &json)
{
    OrderPaymentLine line;
    line.id = fields::integer(json, {"id"});
    line.label = fields::text(json, {"label"});
    line.amount = fields::real(json, {"amount"});
    // The direction of the money rests on this flag, not on the sign of the amount;
    // hasRefundablePayment subtracts the lines that carry it.
    line.isRefund = fields::flag(json, {"is_refund"});
    return line;
}

OrderVatLine OrderVatLine::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

OrderVatLine OrderVatLine::fromApiJson(const json::object &json)
{
    OrderVatLine line;
    line.rate = fields::real(json, {"rate"});
    // The tax amount of this rate, under either key. The order reader sums these amounts when the
    // payload gives no VAT total.
    line.amount = fields::real(json, {"amount", "tva"});
    return line;
}

OrderDiscountLine OrderDiscountLine::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

OrderDiscountLine OrderDiscountLine::fromApiJson(const json::object &json)
{
    OrderDiscountLine line;
    line.id = fields::integer(json, {"id"});
    // Passing line.label keeps the struct's default wording as the fallback label.
    line.label = fields::text(json, {"label"}, line.label);
    line.amount = fields::real(json, {"amount"});
    return line;
}

OrderTimelineEvent OrderTimelineEvent::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

OrderTimelineEvent OrderTimelineEvent::fromApiJson(const json::object &json)
{
    OrderTimelineEvent event;
    // The action label, tone and icon fall back to the struct's defaults; the other texts have no
    // fallback wording and start out empty.
    event.actionLabel = fields::text(json, {"action_label"}, event.actionLabel);
    event.details = fields::text(json, {"details"});
    event.source = fields::text(json, {"source"});
    event.userName = fields::text(json, {"user_name"});
    event.createdAt = fields::text(json, {"created_at"});
    event.tone = fields::text(json, {"tone"}, event.tone);
    event.icon = fields::text(json, {"icon"}, event.icon);
    return event;
}

// ---- Order -------------------------------------------------------------------------------

Order Order::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

// Builds a whole order from one JSON object. The lists are read first because the VAT total
// further down needs the VAT lines.
Order Order::fromApiJson(const json::object &json)
{
    using K = OrderKey;
    const OrderKeyValues f(json, keyTable(K{}));
    Order order;
    // The pointer lets the list reader report whether the payload stated the array. Without that
    // mark, a merge could not tell an order emptied of its lines from a reply that left them out.
    // VAT and payment lines below do the same.
    order.items = f.list<OrderLineItem>(K::items, &order.itemsStated);
    order.catalogRayons = f.list<CatalogRayon>(K::catalog_rayons);
    order.catalogProducts = f.list<CatalogProduct>(K::catalog_products);
    order.vatLines = f.list<OrderVatLine>(K::vat_lines, &order.vatLinesStated);
    order.paymentLines = f.list<OrderPaymentLine>(K::payment_lines, &order.paymentLinesStated);
    order.orderDiscounts = f.list<OrderDiscountLine>(K::order_discounts);

    order.id = f.integer(K::id);
    order.uuid = f.text(K::uuid, K::uuid_order);
    order.reference = f.text(K::reference);
    // Kept unset rather than empty when there is nothing to show, as for clientShort, logoAsset
    // and logoUrl.
    order.referenceDisplay = nullWhenEmpty(f.text(K::reference_display));
    order.customerId = f.integer(K::customer_id);
    order.customer = f.text(K::customer);
    order.clientShort = nullWhenEmpty(f.text(K::client_short));
    order.customerOrderCount = f.integer(K::customer_order_count);
    // The default mode goes through the normaliser too, so the stored key has the same form
    // whether it was sent or assumed.
    order.mode = p4vNormalizeModeKey(f.textOr(order.mode, K::mode));
    order.statusCode = f.integer(K::status_code, K::status);
    order.statusPreparation = f.integer(K::status_preparation);
    order.preparePriority = f.integer(K::prepare_priority);
    order.paymentStatus = f.integer(K::payment_status);
    const std::int64_t covers = f.integer(K::cover_count);
    // A count below one is treated as not given: 0 leaves coverCount unset, and a merge may then
    // take the older order's count.
    if (covers >= 1)
        order.coverCount = covers;
    // Once the key yields a value the table number is set, even if its text is empty, and a merge
    // then keeps it instead of the older one.
    if (const json::value *table = f[K::table_number])
        order.tableNumber = fields::textOf(*table);
    order.paidProductIds = paidIdsOf(f.array(K::paid_product_ids));
    order.type = f.textOr(order.type, K::type);
    order.integratorId = f.integer(K::integrator_id, K::integrateur);
    order.platformClient = f.text(K::platform_client, K::client_plateforme);
    order.restaurantUuid = f.text(K::restaurant_uuid, K::uuid_restaurant_uber);
    order.restaurantName = f.text(K::restaurant_name, K::uuid_restaurant_name);
    order.platformLabel = f.text(K::platform_label);
    order.hasReadyPhoto = f.flag(K::has_ready_photo);
    order.hasDeliveryPhoto = f.flag(K::has_delivery_photo);
    order.showCameraButton = f.flag(K::show_camera_button);
    order.photoReadyUrl = f.text(K::photo_ready_url);
    order.photoDeliveryUrl = f.text(K::photo_delivery_url);
    order.amount = f.real(K::amount);
    order.promotion = f.real(K::promotion);
    order.deliveryFee = f.real(K::delivery_fee);
    order.platformFee = f.real(K::platform_fee);
    // Fallback for a payload without vat_total: lines of 5.50 and 2.00 give 7.50. A total that was
    // sent takes precedence over the sum, and with no lines the fallback is 0.
    double vatSum = 0.0;
    for (const OrderVatLine &line : order.vatLines)
        vatSum += line.amount;
    order.vatTotal = f.realOr(vatSum, K::vat_total);
    order.note = f.text(K::note);
    order.deliveryInstructions = f.text(K::delivery_instructions);
    order.urlTracking = f.text(K::url_tracking);
    order.phone = f.text(K::phone);
    // The PIN codes share the zip code's normaliser, so a change to that function reaches the
    // three PIN codes as well as the address.
    order.pinCode = p4vNormalizeZip(f.text(K::pin_code));
    order.supportPhone = f.text(K::support_phone);
    order.supportPinCode = p4vNormalizeZip(f.text(K::support_pin_code));
    order.deliveryPhone = f.text(K::delivery_phone);
    order.deliveryPinCode = p4vNormalizeZip(f.text(K::delivery_pin_code));
    order.driverName = f.text(K::driver_name);
    order.driverPhotoUrl = f.text(K::driver_photo_url);
    order.adresse = f.text(K::adresse);
    order.complement = f.text(K::complement);
    order.zip = p4vNormalizeZip(f.text(K::zip));
    order.city = f.text(K::city);
    order.pays = f.text(K::pays);
    order.preparationDuration = f.text(K::preparation_duration);
    order.preparationState = f.integer(K::preparation_state);
    order.platformReadyAt = f.text(K::platform_ready_at, K::preparation_time);
    order.platformEstimation = f.text(K::platform_estimation, K::estimation_time);
    // Dates and times stay as the texts received; nothing here parses them or converts their zone.
    order.createdAt = f.text(K::created_at, K::date);
    order.dateEnvoi = f.text(K::date_envoi);
    order.datePreparation = f.text(K::date_preparation);
    order.deliveryStartedAt = f.text(K::delivery_started_at);
    order.address = f.text(K::address);
    order.logoAsset = nullWhenEmpty(f.text(K::logo_asset));
    order.logoUrl = nullWhenEmpty(f.text(K::logo_url));
    order.articleDisplayMode = articleDisplayModeOf(f.text(K::article_display_mode));
    // Only the case is evened out here; unlike articleDisplayMode, an unfamiliar word is kept.
    order.rayonDisplayMode = f.text(K::rayon_display_mode).toLower();
    return order;
}

// Returns a changed copy and leaves this order as it was. Values are taken as given, without the
// normalising done by fromApiJson, and totals such as amount and vatTotal are not worked out again
// from new items.
Order Order::copyWith(const OrderChanges &changes) const
{
    Order copy = *this;
    if (changes.articleDisplayMode)
        copy.articleDisplayMode = *changes.articleDisplayMode;
    if (changes.coverCount)
        copy.coverCount = *changes.coverCount;
    if (changes.items) {
        copy.items = *changes.items;
        // Marks the new list as the order's real state. Without this, removing the last line and
        // then merging with an older copy could bring the removed line back.
        copy.itemsStated = true;
    }
    if (changes.mode)
        copy.mode = *changes.mode;
    if (changes.paidProductIds)
        copy.paidProductIds = *changes.paidProductIds;
    if (changes.paymentLines) {
        copy.paymentLines = *changes.paymentLines;
        // Same rule as for the items: an emptied payment list has to stay empty through a later
        // merge.
        copy.paymentLinesStated = true;
    }
    if (changes.paymentStatus)
        copy.paymentStatus = *changes.paymentStatus;
    if (changes.preparationDuration)
        copy.preparationDuration = *changes.preparationDuration;
    if (changes.preparationState)
        copy.preparationState = *changes.preparationState;
    if (changes.preparePriority)
        copy.preparePriority = *changes.preparePriority;
    if (changes.rayonDisplayMode)
        copy.rayonDisplayMode = *changes.rayonDisplayMode;
    if (changes.tableNumber)
        copy.tableNumber = *changes.tableNumber;
    return copy;
}

// Starts from this order and fills its gaps, so a value present here wins. Members not named
// below, such as amount, note, phone and statusCode, keep this order's value even when it is empty
// or zero.
Order Order::withFallbackDataFrom(const Order &older) const
{
    Order merged = *this;
    takeWhenEmpty(merged.uuid, older.uuid);
    takeWhenNull(merged.referenceDisplay, older.referenceDisplay);
    takeWhenNull(merged.coverCount, older.coverCount);
    takeWhenNull(merged.tableNumber, older.tableNumber);
    takeWhenNull(merged.paidProductIds, older.paidProductIds);
    // An id below one means no integrator was given, so zero is filled like an empty text.
    if (merged.integratorId < 1)
        merged.integratorId = older.integratorId;
    takeWhenEmpty(merged.platformClient, older.platformClient);
    takeWhenEmpty(merged.restaurantUuid, older.restaurantUuid);
    takeWhenEmpty(merged.restaurantName, older.restaurantName);
    takeWhenEmpty(merged.platformLabel, older.platformLabel);
    // Once either copy knows of a delivery photo the merged order keeps that knowledge; a false in
    // the newer reply does not undo it.
    merged.hasDeliveryPhoto = hasDeliveryPhoto || older.hasDeliveryPhoto;
    takeWhenEmpty(merged.photoReadyUrl, older.photoReadyUrl);
    takeWhenEmpty(merged.photoDeliveryUrl, older.photoDeliveryUrl);
    // A list the reply stated, even empty, is the order's state: a removed last line or
    // payment must not come back from the older copy.
    if (!vatLinesStated && vatLines.isEmpty()) {
        merged.vatLines = older.vatLines;
        // The mark travels with the list. If the older copy had stated an empty list, the merged
        // order also counts it as stated, and a further merge with a still older copy leaves it
        // empty.
        merged.vatLinesStated = older.vatLinesStated;
    }
    if (!paymentLinesStated && paymentLines.isEmpty()) {
        merged.paymentLines = older.paymentLines;
        merged.paymentLinesStated = older.paymentLinesStated;
    }
    // Both tests are needed: the mark protects a stated empty list, and the emptiness test
    // protects lines put into an order without setting the mark.
    if (!itemsStated && items.isEmpty()) {
        merged.items = older.items;
        merged.itemsStated = older.itemsStated;
    }
    takeWhenEmpty(merged.deliveryInstructions, older.deliveryInstructions);
    takeWhenEmpty(merged.urlTracking, older.urlTracking);
    takeWhenEmpty(merged.supportPhone, older.supportPhone);
    takeWhenEmpty(merged.supportPinCode, older.supportPinCode);
    takeWhenEmpty(merged.deliveryPhone, older.deliveryPhone);
    takeWhenEmpty(merged.deliveryPinCode, older.deliveryPinCode);
    takeWhenEmpty(merged.driverName, older.driverName);
    takeWhenEmpty(merged.driverPhotoUrl, older.driverPhotoUrl);
    takeWhenEmpty(merged.platformReadyAt, older.platformReadyAt);
    takeWhenEmpty(merged.platformEstimation, older.platformEstimation);
    takeWhenEmpty(merged.dateEnvoi, older.dateEnvoi);
    takeWhenEmpty(merged.datePreparation, older.datePreparation);
    takeWhenEmpty(merged.deliveryStartedAt, older.deliveryStartedAt);
    takeWhenNull(merged.logoAsset, older.logoAsset);
    takeWhenNull(merged.logoUrl, older.logoUrl);
    takeWhenEmpty(merged.articleDisplayMode, older.articleDisplayMode);
    takeWhenEmpty(merged.rayonDisplayMode, older.rayonDisplayMode);
    // The catalogue lists carry no such mark, so an empty one is filled from the older order
    // whether or not the reply stated it.
    takeWhenEmpty(merged.catalogRayons, older.catalogRayons);
    takeWhenEmpty(merged.catalogProducts, older.catalogProducts);
    return merged;
}

bool Order::hasRefundablePayment() const
{
    double net = 0.0;
    for (const OrderPaymentLine &line : paymentLines)
        net += line.isRefund ? -line.amount : line.amount;
    // The margin absorbs rounding in the double sums: 0.1 plus 0.2 minus 0.3 leaves a tiny
    // positive remainder that a comparison with zero would take for money still refundable.
    return net > 1e-4; // false for NaN too
}
