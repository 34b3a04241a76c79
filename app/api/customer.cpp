/*
 * Reads a customer from JSON, accepting a French or an English key for some fields, and joins the
 * name parts for display.
 */
#include "api/customer.h"

#include <boost/json/value.hpp>

#include "api/record_fields.h"
#include "core/readers.h"

using namespace p4v;
namespace json = boost::json;

AppCustomer AppCustomer::fromApiJson(const json::value &json)
{
    // The result of asMapStatic selects the object overload below, so this call does not recurse.
    return fromApiJson(asMapStatic(json));
}

AppCustomer AppCustomer::fromApiJson(const json::object &json)
{
    AppCustomer customer;
    customer.id = fields::integer(json, {"id"});
    customer.firstName = fields::text(json, {"first_name", "prenom"});
    customer.lastName = fields::text(json, {"last_name", "nom"});
    customer.phone = fields::text(json, {"phone"});
    customer.email = fields::text(json, {"email"});
    customer.adresse = fields::text(json, {"adresse", "address"});
    customer.complement = fields::text(json, {"complement"});
    customer.zip = fields::text(json, {"zip"});
    customer.city = fields::text(json, {"city"});
    customer.pays = fields::text(json, {"pays", "country"}, customer.pays);
    return customer;
}

QString AppCustomer::displayName() const
{
    // The inner trims clean the parts, the outer one removes the joining space when a part is
    // empty: "Ana " and " Roy" give "Ana Roy", an empty first name gives "Roy", and two empty
    // names give an empty text.
    return p4vTrim(p4vTrim(firstName) + u' ' + p4vTrim(lastName));
}
