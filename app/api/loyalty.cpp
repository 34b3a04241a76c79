/*
 * Builds the loyalty records from server JSON. The overloads that take a value reduce it to an
 * object with asMapStatic and pass it on, and the object overloads read the fields, handing nested
 * products, orders and lines to their own parsers.
 */
#include "api/loyalty.h"

#include <boost/json/value.hpp>

#include "api/record_fields.h"
#include "core/readers.h"

using namespace p4v;
namespace json = boost::json;

P4VLoyaltyReward P4VLoyaltyReward::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

P4VLoyaltyReward P4VLoyaltyReward::fromApiJson(const json::object &json)
{
    P4VLoyaltyReward reward;
    reward.id = fields::integer(json, {"id"});
    reward.pointsRequired = fields::integer(json, {"points_required"});
    // Counts as affordable unless the server says otherwise, matching the default in the struct.
    reward.affordable = fields::flag(json, {"affordable"}, true);
    // The parameter json does not get in the way here: before "::" just namespaces and types are
    // looked up, so the alias is found.
    const json::value *article = fields::find(json, "article");
    if (article && article->is_object()) {
        reward.article = CatalogProduct::fromApiJson(article->get_object());
    } else {
        // Only the article's id is known: a plain placeholder product.
        reward.article.id = fields::integer(json, {"article_id"});
    }
    return reward;
}

P4VOrderLoyaltyData P4VOrderLoyaltyData::fromApiJson(const json::value &json)
{
    return fromApiJson(asMapStatic(json));
}

P4VOrderLoyaltyData P4VOrderLoyaltyData::fromApiJson(const json::object &json)
{
    P4VOrderLoyaltyData data;
    // The order stays unset when the key is missing or holds something other than an object.
    const json::value *order = fields::find(json, "order");
    if (order && order->is_object())
        data.order = Order::fromApiJson(order->get_object());
    data.customerId = fields::integer(json, {"customer_id"});
    data.points = fields::integer(json, {"points"});
    data.rewards = fields::list<P4VLoyaltyReward>(json, "rewards");
    data.suggestions = fields::list<CatalogProduct>(json, "suggestions");
    data.cartItems = fields::list<OrderLineItem>(json, "cart_items");
    data.message = fields::text(json, {"message"});
    data.hasOptions = fields::flag(json, {"has_options"});
    return data;
}
