/*
 * Reads the place search service's replies into suggestions and a form-ready address. Both readers
 * take the HTTP status with the decoded body and share one test of success; a failed reply leaves
 * as a P4VApiException carrying that status. Odd or missing parts inside a successful reply are
 * skipped rather than treated as errors. No request is sent from here.
 */
#include "api/places.h"

#include <algorithm>

#include <boost/json/object.hpp>

#include "api/api_exception.h"
#include "api/record_fields.h"
#include "core/readers.h"

using namespace p4v;
namespace json = boost::json;

namespace {

// Both levels must agree: HTTP 200 with a body status other than "OK" is still a failure.
bool succeeded(int status, const json::object &reply)
{
    return status >= 200 && status <= 299 && p4vString(p4vMember(reply, "status")) == QLatin1String("OK");
}

// Prefers the service's own error_message and uses the French fallback when there is none.
[[noreturn]] void fail(int status, const json::object &reply, const QString &fallback)
{
    throw P4VApiException(p4vString(p4vMember(reply, "error_message"), fallback), status);
}

} // namespace

P4VGooglePlaceSuggestion P4VGooglePlaceSuggestion::fromJson(const json::object &json)
{
    P4VGooglePlaceSuggestion suggestion;
    suggestion.placeId = p4vString(p4vMember(json, "place_id"));
    suggestion.description = p4vString(p4vMember(json, "description"));
    const json::object &formatting = asMapStatic(p4vMember(json, "structured_formatting"));
    // Needs description to be read first, as it stands in for a missing main_text.
    suggestion.mainText = p4vString(p4vMember(formatting, "main_text"), suggestion.description);
    suggestion.secondaryText = p4vString(p4vMember(formatting, "secondary_text"));
    return suggestion;
}

P4VPlacesSettings P4VPlacesSettings::current()
{
    P4VPlacesSettings settings;
    settings.apiKey = p4vSetting("P4V_PLACES_API_KEY", QStringLiteral("p4v_places_api_key"));
    settings.baseUrl = p4vServiceAddressSetting("P4V_PLACES_BASE_URL", QStringLiteral("p4v_places_base_url"),
                                                QStringLiteral("https://maps.googleapis.com"));
    return settings;
}

namespace p4v::places {

QList<P4VGooglePlaceSuggestion> suggestionsFromReply(int status, const json::object &reply, int limit)
{
    // Must come before the success test, which accepts only "OK": a search without matches is an
    // empty list, not an error.
    if (p4vString(p4vMember(reply, "status")) == QLatin1String("ZERO_RESULTS"))
        return {};
    if (!succeeded(status, reply))
        fail(status, reply, QStringLiteral("Recherche Google indisponible."));
    const json::array *predictions = p4vMember(reply, "predictions").if_array();
    QList<P4VGooglePlaceSuggestion> out;
    if (!predictions)
        return out;
    // A limit of 0 becomes 1 and a limit of 50 becomes 10.
    const qsizetype wanted = std::clamp(limit, 1, 10);
    for (const json::value &item : *predictions) {
        // Counts kept suggestions, not items read. With a limit of 2 and a first prediction
        // lacking a place_id, the second and third are returned.
        if (out.size() >= wanted)
            break;
        if (const json::object *element = item.if_object()) {
            P4VGooglePlaceSuggestion suggestion = P4VGooglePlaceSuggestion::fromJson(*element);
            if (!suggestion.placeId.isEmpty())
                out.append(std::move(suggestion));
        }
    }
    return out;
}

P4VPlaceAddress addressFromReply(int status, const json::object &reply)
{
    if (!succeeded(status, reply))
        fail(status, reply, QStringLiteral("Adresse Google indisponible."));
    const json::object &result = asMapStatic(p4vMember(reply, "result"));
    QString streetNumber, route, postalCode, city, country;
    if (const json::array *components = p4vMember(result, "address_components").if_array()) {
        for (const json::value &item : *components) {
            const json::object *component = item.if_object();
            if (!component)
                continue;
            QList<QString> types;
            if (const json::array *typeList = p4vMember(*component, "types").if_array()) {
                for (const json::value &type : *typeList)
                    types.append(p4vString(type));
            }
            const QString value = p4vString(p4vMember(*component, "long_name"));
            // Separate tests rather than an else chain, because one component can carry several
            // types. When two components share a type, the later one wins; locality and
            // postal_town both fill the city.
            if (types.contains(QStringLiteral("street_number")))
                streetNumber = value;
            if (types.contains(QStringLiteral("route")))
                route = value;
            if (types.contains(QStringLiteral("postal_code")))
                postalCode = value;
            if (types.contains(QStringLiteral("locality")) || types.contains(QStringLiteral("postal_town")))
                city = value;
            if (types.contains(QStringLiteral("country")))
                country = value;
        }
    }
    P4VPlaceAddress address;
    QStringList street;
    // Blank parts are left out so that no stray space appears: "12" and "Rue Haute" give "12 Rue
    // Haute", a route alone gives "Rue Haute".
    for (const QString &part : {streetNumber, route}) {
        if (!p4vTrim(part).isEmpty())
            street.append(part);
    }
    address.address = p4vTrim(street.join(u' '));
    // Without number and route, the service's full address line is used instead.
    if (address.address.isEmpty())
        address.address = p4vString(p4vMember(result, "formatted_address"));
    address.zip = postalCode;
    address.city = city;
    // An absent country keeps the record's default, "France".
    if (!country.isEmpty())
        address.country = country;
    return address;
}

} // namespace p4v::places
