/*
 * Builds value records from parsed JSON objects. The readers start from a record with its header
 * defaults and overwrite it field by field, so they share no state and can run in any order.
 * Nested lists are read by handing the record type to fields::list, and the customer detail also
 * goes through AppCustomer's own reader.
 */
#include "api/crm_records.h"

#include <boost/json/object.hpp>

#include "api/record_fields.h"
#include "core/readers.h"

using namespace p4v;
namespace json = boost::json;

QString P4VCustomerSummary::displayName() const
{
    // With one name missing the joining space would lead or trail, and with both missing it would
    // be all that is left. Trimming before the isEmpty test is what lets a nameless customer be
    // noticed: id 42 then gives "Client #42".
    const QString name = p4vTrim(firstName + u' ' + lastName);
    return name.isEmpty() ? QStringLiteral("Client #") + QString::number(id) : name;
}

P4VCustomerSummary P4VCustomerSummary::fromApiJson(const json::object &json)
{
    P4VCustomerSummary summary;
    summary.id = fields::integer(json, {"id"});
    summary.firstName = fields::text(json, {"first_name", "prenom"});
    summary.lastName = fields::text(json, {"last_name", "nom"});
    summary.phone = fields::text(json, {"phone"});
    summary.orders = fields::integer(json, {"orders"});
    summary.spent = fields::real(json, {"spent"});
    summary.points = fields::integer(json, {"points"});
    return summary;
}

P4VCustomersResult P4VCustomersResult::fromApiJson(const json::object &json)
{
    P4VCustomersResult result;
    result.customers = fields::list<P4VCustomerSummary>(json, "customers");
    result.maxSpent = fields::real(json, {"max_spent"});
    return result;
}

P4VCustomerTopProduct P4VCustomerTopProduct::fromApiJson(const json::object &json)
{
    P4VCustomerTopProduct product;
    product.articleId = fields::integer(json, {"article_id"});
    // Passes the record's own initial name as the fallback, so the default wording is kept in the
    // header alone.
    product.name = fields::text(json, {"name", "nom"}, product.name);
    product.imageUrl = fields::text(json, {"image_url", "image"});
    product.quantity = fields::integer(json, {"quantity"});
    product.total = fields::real(json, {"total"});
    return product;
}

P4VLoyaltyHistoryLine P4VLoyaltyHistoryLine::fromApiJson(const json::object &json)
{
    P4VLoyaltyHistoryLine line;
    line.orderId = fields::integer(json, {"order_id"});
    line.points = fields::integer(json, {"points"});
    line.type = fields::text(json, {"type"});
    line.label = fields::text(json, {"label"});
    line.createdAt = fields::text(json, {"created_at"});
    return line;
}

P4VCustomerDetail P4VCustomerDetail::fromApiJson(const json::object &json)
{
    P4VCustomerDetail detail;
    const json::value *customer = json.if_contains("customer");
    // A missing customer is replaced by a null value, so both cases go through asMapStatic and
    // AppCustomer's reader gets an object either way.
    detail.customer = AppCustomer::fromApiJson(customer ? asMapStatic(*customer) : asMapStatic(json::value()));
    detail.points = fields::integer(json, {"points"});
    detail.topProducts = fields::list<P4VCustomerTopProduct>(json, "top_products");
    detail.history = fields::list<P4VLoyaltyHistoryLine>(json, "history");
    return detail;
}

P4VLoyaltyConfigData P4VLoyaltyConfigData::fromApiJson(const json::object &json)
{
    P4VLoyaltyConfigData config;
    const json::value *settings = json.if_contains("settings");
    // Without a settings object pointsPerEuro keeps its header default of 1. The fallback 1 below
    // repeats that number, so change both together.
    if (settings && settings->is_object())
        config.pointsPerEuro = fields::integer(settings->get_object(), {"points_per_euro"}, 1);
    config.articles = fields::list<CatalogProduct>(json, "articles");
    config.rewards = fields::list<P4VLoyaltyReward>(json, "rewards");
    return config;
}
