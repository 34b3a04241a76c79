// Order lists, order changes, loyalty, delivery-driver and table-plan actions.

#include "api/mobile_api_client.h"
#include "api/order_endpoints_detail.h"
#include "api/order_endpoints_types.h"
#include "api/preparation_zone.h"
#include "core/readers.h"

using p4v::detail::cleanText;
using p4v::detail::jsonField;
using p4v::detail::jsonString;

namespace {

// Limit on the raw photo bytes in scanNewOrder, checked before base64. Exactly 5,242,880 bytes
// still pass; encoded, they grow by a third, to 6,990,508 characters in the request body.
constexpr qsizetype kMaxScanPhotoBytes = 5 * 1024 * 1024;

// Common path of the JSON calls below: wraps the body into request options and hands back the task
// of request itself. It is a plain function and not a coroutine, so path and body have to be moved
// on here; nothing in this frame outlives the return.
QCoro::Task<P4VApiCallResult> postJson(P4VMobileApiClient *client, QString path, boost::json::object body,
                                       std::optional<std::chrono::milliseconds> timeout)
{
    P4VRequestOptions options;
    options.body = std::move(body);
    options.requestTimeout = timeout;
    return client->request(QStringLiteral("POST"), std::move(path), std::move(options));
}

// Leaves the timeout unset, so the call names no limit of its own. scanNewOrder uses the longer
// form because it sets one.
QCoro::Task<P4VApiCallResult> postJson(P4VMobileApiClient *client, QString path, boost::json::object body)
{
    return postJson(client, std::move(path), std::move(body), std::nullopt);
}

// Reads the order from the "order" member of a reply, not from its top level. The order-changing
// calls share it, so the caller gets the order as the server sees it after the change and not a
// locally patched copy.
Order orderOf(const boost::json::value &reply)
{
    return Order::fromApiJson(asMapStatic(jsonField(asMapStatic(reply), "order")));
}

// Keeps the order and any duplicates of the list. An empty list becomes an empty JSON array, which
// is still sent as a value and differs from leaving the member out.
boost::json::array idArray(const QList<std::int64_t> &ids)
{
    boost::json::array out;
    out.reserve(static_cast<std::size_t>(ids.size()));
    for (const std::int64_t id : ids)
        out.push_back(id);
    return out;
}

// Builds the data URL for the photo uploads; the MIME type goes in unchecked, so the caller
// answers for it. Bytes "abc" with image/png give "data:image/png;base64,YWJj". Base64 output is
// plain ASCII, which is why fromLatin1 loses nothing.
QString dataUrl(const QString &mimeType, const QByteArray &bytes)
{
    return QStringLiteral("data:") + mimeType + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

// Formats with two decimals and a dot whatever the device's locale, since QString::number uses the
// C locale: 12.5 becomes "12.50". A localised comma would change the text the server has to parse.
QString money(double amount)
{
    // The server reads a decimal number: "nan" or "inf" would reach it as an amount.
    p4vCheckWritableNumber(amount);
    return QString::number(amount, 'f', 2);
}

// Form fields and query strings carry text, so ids pass through here; JSON bodies keep them as
// numbers.
QString id(std::int64_t value)
{
    return QString::number(value);
}

} // namespace

// ---- Order lists ----------------------------------------------------------------------------

QCoro::Task<P4VOrdersResult> P4VMobileApiClient::fetchOrders(int limit, QString startSql, QString endSql, int offset)
{
    // A negative offset is raised to 0, so -20 asks for the first page. The limit goes out as
    // given.
    QString path = QStringLiteral("/orders.php?limit=") + QString::number(limit) + QStringLiteral("&offset=")
        + QString::number(std::max(offset, 0));
    const QString start = p4vTrim(startSql);
    const QString end = p4vTrim(endSql);
    // The period is sent only when both ends are filled after trimming. With just one of them the
    // request goes out without any period, so the result is then not restricted by date.
    if (!start.isEmpty() && !end.isEmpty()) {
        // Both values need encoding: a space, "+" or "&" inside them would otherwise change the
        // query.
        path += QStringLiteral("&start_sql=") + p4vEncodeQueryComponent(start) + QStringLiteral("&end_sql=")
            + p4vEncodeQueryComponent(end);
    }
    const auto reply = co_await request(QStringLiteral("GET"), path);
    co_return P4VOrdersResult::fromApiJson(reply.data, P4VOrdersReplyKind::Orders);
}

// Asks by numeric id, because the empty uuid sends the longer form down its id branch.
QCoro::Task<Order> P4VMobileApiClient::fetchOrder(std::int64_t orderId)
{
    return fetchOrder(orderId, QString());
}

// Looks up by uuid when one is left after cleaning, otherwise by id; the two are never sent
// together, so orderId has no effect once a uuid is given. Text parameters are taken by value here
// and in the other coroutines on purpose: they live in the coroutine frame across co_await, where
// a reference to a caller's temporary could dangle.
QCoro::Task<Order> P4VMobileApiClient::fetchOrder(std::int64_t orderId, QString uuid)
{
    const QString key = cleanText(uuid);
    const QString path = key.isEmpty() ? QStringLiteral("/order.php?id=") + id(orderId)
                                       : QStringLiteral("/order.php?uuid=") + p4vEncodeQueryComponent(key);
    const auto reply = co_await request(QStringLiteral("GET"), path);
    co_return orderOf(reply.data);
}

// The zone is looked up afresh on each call, so a changed device setting takes effect with the
// next fetch. The list is capped at 200 orders and there is no paging here.
QCoro::Task<P4VOrdersResult> P4VMobileApiClient::fetchPreparationOrders()
{
    const std::int64_t zone = PreparationZonesClient::devicePreparationZone(*this);
    const auto reply = co_await request(QStringLiteral("GET"), QStringLiteral("/prepare.php?limit=200&preparation_zone_id=")
                                                                   + QString::number(zone));
    co_return P4VOrdersResult::fromApiJson(reply.data, P4VOrdersReplyKind::Preparation);
}

// Shares the result type with the other lists; the reply kind tells the parser which of the three
// replies it is reading.
QCoro::Task<P4VOrdersResult> P4VMobileApiClient::fetchDeliveryOrders()
{
    const auto reply = co_await request(QStringLiteral("GET"), QStringLiteral("/livraison.php?limit=200"));
    co_return P4VOrdersResult::fromApiJson(reply.data, P4VOrdersReplyKind::Delivery);
}

// ---- Order changes --------------------------------------------------------------------------

QCoro::Task<Order> P4VMobileApiClient::updateOrderStatus(std::int64_t orderId, int status,
                                                         P4VPrintNoticeCallback onPrintNotice)
{
    // The order is decoded first, then one of two print paths is taken, and the decoded order is
    // returned in both cases. The notice callback is moved into whichever path runs, so it must
    // not be used after the branch.
    boost::json::object body;
    body["order_id"] = orderId;
    body["status"] = status;
    const auto reply = co_await postJson(this, QStringLiteral("/order_status.php"), std::move(body));
    Order order = orderOf(reply.data);
    const auto &reprint = jsonField(asMapStatic(reply.data), "print_on_preparation");
    // Only a JSON true counts. A missing flag, false, or a number such as 1 leads to the else
    // branch, where the reply itself is handed over for the print decision.
    if (reprint.is_bool() && reprint.get_bool()) {
        // Not awaited: the status change is reported at once.
        auto running = printAfterPreparation(orderId, std::move(onPrintNotice));
        // Dropping the task does not stop it: a QCoro task starts at once and its coroutine runs
        // on without the handle. Nobody awaits it, so its result and any exception do not reach
        // the caller; onPrintNotice is the channel that is passed along.
        Q_UNUSED(running);
    } else {
        handlePreparationChangePrint(asMapStatic(reply.data), orderId, std::move(onPrintNotice));
    }
    co_return order;
}

// Goes to the same script as updateOrderStatus but sends no "status"; "preparation_only" and
// "status_preparation" take its place. No printing is triggered from this call.
QCoro::Task<Order> P4VMobileApiClient::updateOrderPreparation(std::int64_t orderId)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["preparation_only"] = 1;
    body["status_preparation"] = 2;
    co_return orderOf((co_await postJson(this, QStringLiteral("/order_status.php"), std::move(body))).data);
}

// Uses the status script too, with the zone id added to a fixed status. Without
// "preparation_zone_id" the body would have the same shape as an ordinary status change of the
// whole order.
QCoro::Task<Order> P4VMobileApiClient::completeOrderPreparationZone(std::int64_t orderId, std::int64_t zoneId)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["status"] = 4;
    body["preparation_zone_id"] = zoneId;
    co_return orderOf((co_await postJson(this, QStringLiteral("/order_status.php"), std::move(body))).data);
}

QCoro::Task<Order> P4VMobileApiClient::setPreparePriority(std::int64_t orderId, bool priority)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["priority"] = priority ? 1 : 0; // the kitchen's flags travel as integers
    co_return orderOf((co_await postJson(this, QStringLiteral("/order_prepare_priority.php"), std::move(body))).data);
}

// Sends the delay in minutes unchecked; zero and negative values reach the server as they are.
QCoro::Task<Order> P4VMobileApiClient::delayOrder(std::int64_t orderId, int minutes)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["delay_minutes"] = minutes;
    co_return orderOf((co_await postJson(this, QStringLiteral("/order_delay.php"), std::move(body))).data);
}

QCoro::Task<Order> P4VMobileApiClient::toggleOrderPreparedItem(std::int64_t orderId, std::int64_t lineId, bool prepared)
{
    boost::json::object body;
    body["order_id"] = orderId;
    // "product_id" carries the id of the order line, not of the article. The same holds for the
    // update, delete and discount calls, while addOrderItem names the article with "article_id".
    body["product_id"] = lineId;
    body["prepared"] = prepared ? 1 : 0;
    co_return orderOf((co_await postJson(this, QStringLiteral("/order_item_prepare.php"), std::move(body))).data);
}

QCoro::Task<Order> P4VMobileApiClient::cancelUberOrder(std::int64_t orderId, QString reason)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["reason"] = jsonString(reason);
    co_return orderOf((co_await postJson(this, QStringLiteral("/order_uber_cancel.php"), std::move(body))).data);
}

// Sends no "photo_kind"; uploadOrderDeliveryPhoto uses the same script and is told apart by that
// member alone. There is no size limit here, unlike in scanNewOrder.
QCoro::Task<Order> P4VMobileApiClient::uploadOrderReadyPhoto(std::int64_t orderId, QByteArray image, QString mimeType)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["photo_base64"] = jsonString(dataUrl(mimeType, image));
    co_return orderOf((co_await postJson(this, QStringLiteral("/order_ready_photo.php"), std::move(body))).data);
}

QCoro::Task<Order> P4VMobileApiClient::uploadOrderDeliveryPhoto(std::int64_t orderId, QByteArray image, QString mimeType)
{
    boost::json::object body;
    body["order_id"] = orderId;
    // Has to stay: without it this request is the same as that of uploadOrderReadyPhoto.
    body["photo_kind"] = "delivery";
    body["photo_base64"] = jsonString(dataUrl(mimeType, image));
    co_return orderOf((co_await postJson(this, QStringLiteral("/order_ready_photo.php"), std::move(body))).data);
}

// Adds the line, then passes the whole reply to handlePreparationChangePrint, which needs more
// than the decoded order. The order is returned after that hand-over; notices about printing go
// through onPrintNotice and not through the result.
QCoro::Task<Order> P4VMobileApiClient::addOrderItem(std::int64_t orderId, std::int64_t articleId, int quantity,
                                                    QList<std::int64_t> optionIds, QString note,
                                                    P4VPrintNoticeCallback onPrintNotice)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["article_id"] = articleId;
    body["quantity"] = quantity;
    body["option_ids"] = idArray(optionIds);
    body["note"] = jsonString(p4vTrim(note));
    const auto reply = co_await postJson(this, QStringLiteral("/order_item_add.php"), std::move(body));
    Order order = orderOf(reply.data);
    handlePreparationChangePrint(asMapStatic(reply.data), orderId, std::move(onPrintNotice));
    co_return order;
}

QCoro::Task<Order> P4VMobileApiClient::updateOrderItem(std::int64_t orderId, std::int64_t lineId, int quantity,
                                                       QString note)
{
    return updateOrderItem(orderId, lineId, quantity, std::move(note), QList<std::int64_t>());
}

// Changes quantity, note and, if wanted, options of one line. The note is always sent, so a caller
// who only changes the quantity must pass the present note again; an empty one goes out as an
// empty text.
QCoro::Task<Order> P4VMobileApiClient::updateOrderItem(std::int64_t orderId, std::int64_t lineId, int quantity,
                                                       QString note, std::optional<QList<std::int64_t>> optionIds)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["product_id"] = lineId;
    body["quantity"] = quantity;
    // Two different requests: nullopt asks the server to keep the options the line has, while a
    // list, even an empty one, is sent as the new "option_ids". Merging the two cases would lose
    // the difference between "unchanged" and "none".
    if (optionIds)
        body["option_ids"] = idArray(*optionIds);
    else
        body["preserve_options"] = true;
    body["note"] = jsonString(p4vTrim(note));
    co_return orderOf((co_await postJson(this, QStringLiteral("/order_item_update.php"), std::move(body))).data);
}

QCoro::Task<Order> P4VMobileApiClient::addCustomOrderItem(std::int64_t orderId, QString name, QString price, QString vat,
                                                          int quantity, QList<std::int64_t> preparationZoneIds,
                                                          P4VPrintNoticeCallback onPrintNotice)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["name"] = jsonString(p4vTrim(name));
    // Price and VAT travel as the text that was handed in, without trimming or parsing, so no
    // rounding through a double happens here. Only the name is trimmed.
    body["price"] = jsonString(price);
    body["vat"] = jsonString(vat);
    body["quantity"] = quantity;
    body["preparation_zone_ids"] = idArray(preparationZoneIds);
    const auto reply = co_await postJson(this, QStringLiteral("/order_custom_item_add.php"), std::move(body));
    Order order = orderOf(reply.data);
    handlePreparationChangePrint(asMapStatic(reply.data), orderId, std::move(onPrintNotice));
    co_return order;
}

// Removing a line can concern the preparation as well, so the reply goes through the same print
// step as after adding one.
QCoro::Task<Order> P4VMobileApiClient::deleteOrderItem(std::int64_t orderId, std::int64_t lineId,
                                                       P4VPrintNoticeCallback onPrintNotice)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["product_id"] = lineId;
    const auto reply = co_await postJson(this, QStringLiteral("/order_item_delete.php"), std::move(body));
    Order order = orderOf(reply.data);
    handlePreparationChangePrint(asMapStatic(reply.data), orderId, std::move(onPrintNotice));
    co_return order;
}

// Sends a payment for an order and returns the whole reply object, since the caller needs more
// than an order from it. The three keywords are trimmed and lowered, so " Cash " is sent as
// "cash"; the amounts stay JSON numbers, unlike the two-decimal text of saveSelectedPayment.
QCoro::Task<boost::json::object> P4VMobileApiClient::saveOrderPayment(std::int64_t orderId, QString operation,
                                                                      QString paymentMethod, QString amountType,
                                                                      double amount, double amountGiven)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["operation"] = jsonString(p4vTrim(operation).toLower());
    body["payment_method"] = jsonString(p4vTrim(paymentMethod).toLower());
    body["amount_type"] = jsonString(p4vTrim(amountType).toLower());
    body["amount"] = amount;
    body["amount_given"] = amountGiven;
    co_return asMap((co_await postJson(this, QStringLiteral("/order_payment.php"), std::move(body))).data);
}

// Asks for the price of the selected lines through the same script that saveSelectedPayment pays
// with; only "operation" tells the two apart. The ids are packed as a JSON array into a single
// form field.
QCoro::Task<boost::json::object> P4VMobileApiClient::quoteSelectedPayment(std::int64_t orderId,
                                                                          QList<std::int64_t> selectedLineIds)
{
    const QString selected = p4vEncodeJsonForForm(idArray(selectedLineIds));
    const P4VForm form{{QStringLiteral("commande"), id(orderId)},
                       {QStringLiteral("operation"), QStringLiteral("quote_items")},
                       {QStringLiteral("selected_items"), selected}};
    co_return co_await adminAjaxPost(QStringLiteral("ajax_order_payment_save.php"), form);
}

// Pays the selected lines. Key and method are sent exactly as given, with no trimming or lowering
// as in saveOrderPayment. Both amounts go through money, so 20 is sent as "20.00", and a number
// that cannot be written is caught before the request starts.
QCoro::Task<boost::json::object> P4VMobileApiClient::saveSelectedPayment(std::int64_t orderId,
                                                                         QList<std::int64_t> selectedLineIds,
                                                                         QString paymentRequestKey,
                                                                         QString paymentMethod, double amount,
                                                                         double amountGiven)
{
    const QString selected = p4vEncodeJsonForForm(idArray(selectedLineIds));
    const P4VForm form{{QStringLiteral("commande"), id(orderId)},
                       {QStringLiteral("operation"), QStringLiteral("payment")},
                       {QStringLiteral("amount_type"), QStringLiteral("items")},
                       {QStringLiteral("selected_items"), selected},
                       {QStringLiteral("payment_request_key"), paymentRequestKey},
                       {QStringLiteral("payment_method"), paymentMethod},
                       {QStringLiteral("amount_specific"), money(amount)},
                       {QStringLiteral("amount_given"), money(amountGiven)}};
    boost::json::object reply = co_await adminAjaxPost(QStringLiteral("ajax_order_payment_save.php"), form);
    const auto &ok = jsonField(reply, "ok");
    // A payment counts as accepted only if "ok" is the JSON value true; a missing member, 1 or
    // "true" raises the exception. By then the server has already answered, so the exception alone
    // does not prove that nothing was recorded.
    if (!ok.is_bool() || !ok.get_bool())
        throw P4VApiException(QStringLiteral("Réponse de paiement invalide."));
    co_return reply;
}

// Sent as a form and not as JSON. Every field goes out on each call, also when it is empty, so the
// caller has to supply the complete customer data and not just the part that changed.
QCoro::Task<Order> P4VMobileApiClient::updateOrderCustomer(std::int64_t orderId, std::int64_t customerId,
                                                           QString firstName, QString lastName, QString phone,
                                                           QString address, QString complement, QString zip,
                                                           QString city, QString country, QString note)
{
    const P4VForm form{{QStringLiteral("order_id"), id(orderId)},
                       {QStringLiteral("customer_id"), id(customerId)},
                       {QStringLiteral("first_name"), cleanText(firstName)},
                       {QStringLiteral("last_name"), cleanText(lastName)},
                       {QStringLiteral("phone"), cleanText(phone)},
                       {QStringLiteral("adresse"), cleanText(address)},
                       {QStringLiteral("complement"), cleanText(complement)},
                       {QStringLiteral("zip"), cleanText(zip)},
                       {QStringLiteral("city"), cleanText(city)},
                       {QStringLiteral("pays"), cleanText(country)},
                       {QStringLiteral("note"), cleanText(note)}};
    co_return orderOf((co_await requestForm(form, QStringLiteral("/order_customer_update.php"))).data);
}

// The reply's content is not read, but it is awaited: the caller resumes only after the request
// has finished, and a failure thrown by it reaches the caller.
QCoro::Task<> P4VMobileApiClient::updateOrderCovers(std::int64_t orderId, int coverCount)
{
    boost::json::object body;
    body["order_id"] = orderId;
    body["cover_count"] = coverCount;
    co_await postJson(this, QStringLiteral("/order_covers.php"), std::move(body));
}

QCoro::Task<Order> P4VMobileApiClient::updateOrderMode(std::int64_t orderId, QString mode, boost::json::object checkout)
{
    // Normalising comes first, since the comparisons below are exact. Five delivery variants are
    // then folded into "del": "dbu" becomes "del", while "sp" and "ae" stay as they are.
    QString key = p4vNormalizeModeKey(mode);
    if (key == QLatin1String("livraison") || key == QLatin1String("dbr") || key == QLatin1String("dbu")
        || key == QLatin1String("dbd") || key == QLatin1String("dbp"))
        key = QStringLiteral("del");
    // Any other key stops here, before a request is made. Since this is a coroutine, the exception
    // is held in the task and reaches the caller when it is awaited, not at the call itself. A new
    // mode needs an entry here or in the list above.
    if (key != QLatin1String("sp") && key != QLatin1String("ae") && key != QLatin1String("del"))
        throw P4VApiException(QStringLiteral("Mode de commande invalide."));
    boost::json::object body;
    body["order_id"] = orderId;
    body["mode"] = jsonString(key);
    body["checkout"] = std::move(checkout);
    co_return orderOf((co_await postJson(this, QStringLiteral("/order_mode.php"), std::move(body))).data);
}

QCoro::Task<Order> P4VMobileApiClient::createNewOrder(boost::json::object checkout, QString dbtService)
{
    boost::json::object body;
    // A blank service gets the default; spaces alone count as blank. Any other text is sent
    // untrimmed, since the trimmed copy serves only for the test.
    body["dbt_service"] = jsonString(p4vTrim(dbtService).isEmpty() ? QStringLiteral("04:00:00") : dbtService);
    body["checkout"] = std::move(checkout);
    // The client may be destroyed while the request is under way. The pointer is taken before the
    // wait and checked right after it, because the lines that follow write to members of this
    // object.
    QPointer<P4VMobileApiClient> self(this);
    const P4VApiCallResult reply = co_await postJson(this, QStringLiteral("/order_new.php"), std::move(body));
    throwIfGone(self);
    Order order = orderOf(reply.data);
    // Each creation replaces the quote, also with none: an older quote belongs to another order.
    m_createdOrderQuoteId = order.id;
    // Stored together with the order id so that a reader can tell which order the quote is for. No
    // co_await stands between the two assignments, so on this thread nobody sees a new id with an
    // old quote.
    m_createdOrderQuote = asMap(jsonField(asMapStatic(reply.data), "delivery_quote"));
    co_return order;
}

// Gives back a copy of the pair that createNewOrder stored. Compare its order id with your order
// before using the quote: a later creation overwrites both, and scanNewOrder does not update them.
P4VCreatedOrderQuote P4VMobileApiClient::lastCreatedOrderQuote() const
{
    return P4VCreatedOrderQuote{m_createdOrderQuoteId, m_createdOrderQuote};
}

QCoro::Task<Order> P4VMobileApiClient::scanNewOrder(QString requestId, QString fileName, QByteArray photo)
{
    // Checked before encoding, so an oversized photo costs neither the base64 copy nor an upload.
    if (photo.size() > kMaxScanPhotoBytes)
        throw P4VApiException(QStringLiteral("La photo du ticket dépasse 5 Mo."));
    // The type is derived from the file name, not from the bytes. "Ticket.PNG" is lowered, the
    // last dot is at 6 and the extension is "png", giving image/png. A name without a dot, or with
    // any other extension, counts as JPEG.
    const QString name = fileName.toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    QString mimeType = QStringLiteral("image/jpeg");
    if (extension == QLatin1String("png"))
        mimeType = QStringLiteral("image/png");
    else if (extension == QLatin1String("webp"))
        mimeType = QStringLiteral("image/webp");
    boost::json::object scan;
    scan["request_id"] = jsonString(requestId);
    scan["photo_base64"] = jsonString(dataUrl(mimeType, photo));
    boost::json::object body;
    // Uses the same script as createNewOrder; the nested "scan" object takes the place of
    // "checkout".
    body["scan"] = std::move(scan);
    using namespace std::chrono_literals;
    // The one call here with its own time limit, 60 seconds, as the upload is large.
    co_return orderOf((co_await postJson(this, QStringLiteral("/order_new.php"), std::move(body), 60000ms)).data);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::fetchCheckoutOptions()
{
    const auto reply = co_await request(QStringLiteral("GET"), QStringLiteral("/settings.php?action=checkout_get"));
    // Unwraps the "checkout" member, so callers work with the options themselves and not with the
    // reply around them.
    co_return asMap(jsonField(asMapStatic(reply.data), "checkout"));
}

// Prices a delivery for an address that needs no order yet. The reply is returned whole; unlike
// the quote of createNewOrder it is not kept in the client.
QCoro::Task<boost::json::object> P4VMobileApiClient::fetchDeliveryQuote(QString address, QString zip, QString city,
                                                                        QString country)
{
    const P4VForm form{{QStringLiteral("adresse"), cleanText(address)},
                       {QStringLiteral("zip"), cleanText(zip)},
                       {QStringLiteral("city"), cleanText(city)},
                       {QStringLiteral("pays"), cleanText(country)}};
    co_return asMap((co_await requestForm(form, QStringLiteral("/delivery_quote.php"))).data);
}

QCoro::Task<QList<AppCustomer>> P4VMobileApiClient::searchCustomers(QString query)
{
    const QString text = cleanText(query);
    // An empty search ends here with an empty list and no request, so a cleared search field can
    // call this freely.
    if (text.isEmpty())
        co_return QList<AppCustomer>();
    const auto reply = co_await request(QStringLiteral("GET"), QStringLiteral("/customer_search.php?q=")
                                                                   + p4vEncodeQueryComponent(text)
                                                                   + QStringLiteral("&limit=8"));
    // The server is asked for at most 8 matches, and they are kept in its order.
    QList<AppCustomer> customers;
    for (const auto &customer : p4vMapList(jsonField(asMapStatic(reply.data), "customers")))
        customers.append(AppCustomer::fromApiJson(customer));
    co_return customers;
}

// First of two steps on the same script: this one lists where the order could be merged,
// mergeOrder then carries it out. "action" selects the step.
QCoro::Task<P4VOrderMergeChoices> P4VMobileApiClient::orderMergeChoices(std::int64_t sourceOrderId)
{
    boost::json::object body;
    body["action"] = "destinations";
    body["source_id"] = sourceOrderId;
    const auto reply = co_await postJson(this, QStringLiteral("/order_merge.php"), std::move(body));
    const auto &map = asMapStatic(reply.data);
    P4VOrderMergeChoices choices;
    // if_array gives null for anything that is not an array, so the choices then simply stay
    // empty. The block reason is read in either case, and can explain an empty list.
    if (const auto *list = jsonField(map, "destinations").if_array()) {
        for (const auto &item : *list)
            choices.destinations.push_back(asMap(item));
    }
    choices.sourceBlockReason = p4vString(jsonField(map, "source_block_reason"));
    co_return choices;
}

// Returns the order id named by the reply. Continue with that one and do not assume it equals
// either argument.
QCoro::Task<std::int64_t> P4VMobileApiClient::mergeOrder(std::int64_t sourceOrderId, std::int64_t destinationOrderId)
{
    boost::json::object body;
    body["action"] = "merge";
    body["source_id"] = sourceOrderId;
    body["destination_id"] = destinationOrderId;
    const auto reply = co_await postJson(this, QStringLiteral("/order_merge.php"), std::move(body));
    co_return p4vInt(jsonField(asMapStatic(reply.data), "id"));
}

QCoro::Task<boost::json::object> P4VMobileApiClient::deleteOrder(std::int64_t orderId)
{
    boost::json::object body;
    body["order_id"] = orderId;
    co_return asMap((co_await postJson(this, QStringLiteral("/order_delete.php"), std::move(body))).data);
}

// Asks for up to 300 events and keeps the order in which the server lists them; nothing is sorted
// or paged here.
QCoro::Task<QList<OrderTimelineEvent>> P4VMobileApiClient::fetchOrderTimeline(std::int64_t orderId)
{
    const auto reply = co_await request(QStringLiteral("GET"), QStringLiteral("/order_timeline.php?order_id=")
                                                                   + id(orderId) + QStringLiteral("&limit=300"));
    QList<OrderTimelineEvent> events;
    for (const auto &event : p4vMapList(jsonField(asMapStatic(reply.data), "events")))
        events.append(OrderTimelineEvent::fromApiJson(event));
    co_return events;
}

// ---- Loyalty --------------------------------------------------------------------------------

QCoro::Task<P4VOrderLoyaltyData> P4VMobileApiClient::fetchOrderLoyalty(std::int64_t orderId)
{
    // Reading uses GET with the order in the query; the changes below POST to the same script and
    // choose the step with "action". Each of them returns the loyalty data anew, so a caller can
    // replace what it shows without fetching again.
    const auto reply = co_await request(QStringLiteral("GET"), QStringLiteral("/order_loyalty.php?order_id=") + id(orderId));
    co_return P4VOrderLoyaltyData::fromApiJson(asMapStatic(reply.data));
}

QCoro::Task<P4VOrderLoyaltyData> P4VMobileApiClient::connectOrderLoyaltyCustomer(std::int64_t orderId, QString phone)
{
    boost::json::object body;
    body["action"] = "connect_customer";
    body["order_id"] = orderId;
    body["phone"] = jsonString(cleanText(phone));
    const auto reply = co_await postJson(this, QStringLiteral("/order_loyalty.php"), std::move(body));
    co_return P4VOrderLoyaltyData::fromApiJson(asMapStatic(reply.data));
}

QCoro::Task<P4VOrderLoyaltyData> P4VMobileApiClient::disconnectOrderLoyaltyCustomer(std::int64_t orderId)
{
    boost::json::object body;
    body["action"] = "disconnect_customer";
    body["order_id"] = orderId;
    const auto reply = co_await postJson(this, QStringLiteral("/order_loyalty.php"), std::move(body));
    co_return P4VOrderLoyaltyData::fromApiJson(asMapStatic(reply.data));
}

// The line id is sent whatever the scope is, and the value goes out as a plain number without
// rounding or a sign check. What it means depends on the type and scope sent with it.
QCoro::Task<P4VOrderLoyaltyData> P4VMobileApiClient::saveOrderLoyaltyDiscount(std::int64_t orderId, QString discountType,
                                                                              QString scope, std::int64_t lineId,
                                                                              double value)
{
    boost::json::object body;
    body["action"] = "discount";
    body["order_id"] = orderId;
    body["discount_type"] = jsonString(discountType);
    body["scope"] = jsonString(scope);
    body["product_id"] = lineId;
    body["value"] = value;
    const auto reply = co_await postJson(this, QStringLiteral("/order_loyalty.php"), std::move(body));
    co_return P4VOrderLoyaltyData::fromApiJson(asMapStatic(reply.data));
}

QCoro::Task<P4VOrderLoyaltyData> P4VMobileApiClient::deleteOrderLoyaltyDiscount(std::int64_t orderId,
                                                                                std::int64_t discountId)
{
    boost::json::object body;
    body["action"] = "delete_discount";
    body["order_id"] = orderId;
    body["discount_id"] = discountId;
    const auto reply = co_await postJson(this, QStringLiteral("/order_loyalty.php"), std::move(body));
    co_return P4VOrderLoyaltyData::fromApiJson(asMapStatic(reply.data));
}

// The one loyalty change here that can lead to printing, so the reply is used twice: first for the
// print step, then for the loyalty data that is returned.
QCoro::Task<P4VOrderLoyaltyData> P4VMobileApiClient::redeemOrderLoyaltyReward(std::int64_t orderId,
                                                                              std::int64_t rewardId,
                                                                              QList<std::int64_t> optionIds,
                                                                              P4VPrintNoticeCallback onPrintNotice)
{
    boost::json::object body;
    body["action"] = "redeem_reward";
    body["order_id"] = orderId;
    body["reward_id"] = rewardId;
    body["option_ids"] = idArray(optionIds);
    const auto reply = co_await postJson(this, QStringLiteral("/order_loyalty.php"), std::move(body));
    handlePreparationChangePrint(asMapStatic(reply.data), orderId, std::move(onPrintNotice));
    co_return P4VOrderLoyaltyData::fromApiJson(asMapStatic(reply.data));
}

// ---- Delivery drivers and table plan --------------------------------------------------------

QCoro::Task<boost::json::object> P4VMobileApiClient::assignDeliveryOrderDriver(std::int64_t orderId,
                                                                               std::int64_t driverUserId)
{
    // The order id must be at least 1, but a driver id of 0 is let through and only negative ones
    // are refused. reorderDeliveryDriverOrders is stricter and wants a driver of at least 1.
    if (orderId < 1 || driverUserId < 0)
        throw P4VApiException(QStringLiteral("Paramètres d’assignation invalides."));
    const P4VForm form{{QStringLiteral("order_id"), id(orderId)},
                       {QStringLiteral("driver_user_id"), id(driverUserId)}};
    co_return co_await adminAjaxPost(QStringLiteral("ajax_livraison_assign_driver.php"), form);
}

// Sends the orders of one driver in the wanted sequence. It posts to the same script as the
// assignment; the list in "order_ids" instead of a single "order_id" is what sets the request
// apart.
QCoro::Task<boost::json::object> P4VMobileApiClient::reorderDeliveryDriverOrders(std::int64_t driverUserId,
                                                                                 QList<std::int64_t> orderIds)
{
    if (driverUserId < 1)
        throw P4VApiException(QStringLiteral("Livreur invalide."));
    QStringList kept;
    // Ids below 1 are dropped without an error while the sequence of the rest is kept: 7, 0, 12 is
    // sent as "7,12". Only a list with nothing left is refused.
    for (const std::int64_t orderId : orderIds) {
        if (orderId >= 1)
            kept << id(orderId);
    }
    if (kept.isEmpty())
        throw P4VApiException(QStringLiteral("Aucune commande à réorganiser."));
    const P4VForm form{{QStringLiteral("driver_user_id"), id(driverUserId)},
                       {QStringLiteral("order_ids"), kept.join(QLatin1Char(','))}};
    co_return co_await adminAjaxPost(QStringLiteral("ajax_livraison_assign_driver.php"), form);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::markTablePlanOrderAvailable(std::int64_t orderId)
{
    if (orderId < 1)
        throw P4VApiException(QStringLiteral("Commande invalide."));
    const P4VForm form{{QStringLiteral("order_id"), id(orderId)}};
    co_return co_await adminAjaxPost(QStringLiteral("ajax_table_plan_mark_available.php"), form);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::markTablePlanOrderServed(std::int64_t orderId)
{
    if (orderId < 1)
        throw P4VApiException(QStringLiteral("Commande invalide."));
    const P4VForm form{{QStringLiteral("order_id"), id(orderId)}};
    co_return co_await adminAjaxPost(QStringLiteral("ajax_table_plan_mark_served.php"), form);
}

// Shares its script with markTablePlanOrderServed. The extra "target" field is the only
// difference, so without it the order would be reported as served.
QCoro::Task<boost::json::object> P4VMobileApiClient::markTablePlanOrderReady(std::int64_t orderId)
{
    if (orderId < 1)
        throw P4VApiException(QStringLiteral("Commande invalide."));
    const P4VForm form{{QStringLiteral("order_id"), id(orderId)},
                       {QStringLiteral("target"), QStringLiteral("ready")}};
    co_return co_await adminAjaxPost(QStringLiteral("ajax_table_plan_mark_served.php"), form);
}

// Returns the id of the order for this table as the server names it. The table id is not checked
// beforehand; the check is on the reply.
QCoro::Task<std::int64_t> P4VMobileApiClient::openTablePlanOrder(std::int64_t tableId)
{
    const P4VForm form{{QStringLiteral("table_id"), id(tableId)}};
    const boost::json::object reply = co_await adminAjaxPost(QStringLiteral("ajax_table_plan_open_order.php"), form);
    const std::int64_t orderId = p4vInt(jsonField(reply, "order_id"));
    // Guarantees callers an id of at least 1, which the other table-plan calls require in turn.
    if (orderId < 1)
        throw P4VApiException(QStringLiteral("Commande introuvable."));
    co_return orderId;
}

// The table is a text and not a number, so any non-blank name is accepted. It is trimmed before
// the check, so spaces alone are refused and never sent as a table.
QCoro::Task<boost::json::object> P4VMobileApiClient::assignOrderToTable(std::int64_t orderId, QString tableNumber)
{
    const QString table = p4vTrim(tableNumber);
    if (orderId < 1 || table.isEmpty())
        throw P4VApiException(QStringLiteral("Paramètres invalides."));
    const P4VForm form{{QStringLiteral("order_id"), id(orderId)},
                       {QStringLiteral("table_number"), table}};
    co_return co_await adminAjaxPost(QStringLiteral("ajax_order_assign_table.php"), form);
}
