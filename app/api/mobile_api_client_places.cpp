// Places search: address completion from the places service, not the vendor server.
#include <stdexcept>

#include <boost/json/parse.hpp>
#include <QNetworkRequest>

#include "api/mobile_api_client.h"
#include "api/places.h"
#include "core/readers.h"

using namespace p4v::detail;
namespace json = boost::json;

namespace {

// Failures of the transport and bodies that are not JSON reach the caller as generic failures.
// The searches keep the client's reply limits: a service that never answers would otherwise hold
// one of the few connections per host for good while the user keeps typing.
json::object decodePlacesBody(const QString &body)
{
    // A blank body becomes an empty object, not an error, so the reply functions still receive the
    // status and can judge the answer by it.
    if (p4vTrim(body).isEmpty())
        return {};
    // The UTF-8 bytes need a name of their own: the string_view below only points into them, and a
    // temporary would be gone before the parser reads it.
    const QByteArray bytes = body.toUtf8();
    boost::system::error_code error;
    // This overload reports bad syntax through `error`, which is then turned into the one generic
    // failure callers see.
    json::value value = json::parse(json::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
    if (error)
        throw std::runtime_error("places reply is not JSON");
    return P4VMobileApiClient::asMap(value);
}

} // namespace

QCoro::Task<QList<P4VGooglePlaceSuggestion>> P4VMobileApiClient::googleAddressSuggestions(int limit, QString input)
{
    const QString text = p4vTrim(sanitizeUtf16(input));
    // Fewer than three characters ends here, before the settings are read: "12" gives an empty
    // list even when no key is configured, and nothing is sent.
    if (text.size() < 3)
        co_return QList<P4VGooglePlaceSuggestion>();
    const P4VPlacesSettings settings = P4VPlacesSettings::current();
    // This is a P4VApiException with a text of its own, while the transport and parsing failures
    // below are plain runtime errors.
    if (settings.apiKey.isEmpty())
        throw P4VApiException(QStringLiteral("Recherche Google indisponible."));
    const P4VForm query{{QStringLiteral("key"), settings.apiKey},
                        {QStringLiteral("input"), text},
                        {QStringLiteral("language"), QStringLiteral("fr")},
                        {QStringLiteral("types"), QStringLiteral("address")},
                        {QStringLiteral("components"), QStringLiteral("country:fr")}};
    HttpExchange reply;
    try {
        const QNetworkRequest request(parseRequestUrl(settings.baseUrl + QStringLiteral("/maps/api/place/autocomplete/json?")
                                                      + p4vEncodeForm(query)));
        reply = co_await sendHttp(m_http, request, QByteArrayLiteral("GET"), std::nullopt, exchangeLimits());
    } catch (const TransportFailure &failure) {
        // Only TransportFailure is converted; other exceptions pass through unchanged.
        throw std::runtime_error(failure.text.toStdString());
    }
    // The HTTP status is not tested here but handed on together with the decoded body.
    co_return p4v::places::suggestionsFromReply(reply.status, decodePlacesBody(reply.body), limit);
}

QCoro::Task<std::optional<P4VPlaceAddress>> P4VMobileApiClient::googleAddressDetails(QString placeId)
{
    const QString id = p4vTrim(sanitizeUtf16(placeId));
    // A blank identifier means no address and costs no request; as above, this comes before the
    // check for a key.
    if (id.isEmpty())
        co_return std::nullopt;
    const P4VPlacesSettings settings = P4VPlacesSettings::current();
    if (settings.apiKey.isEmpty())
        throw P4VApiException(QStringLiteral("Adresse Google indisponible."));
    // `fields` restricts the answer to the two parts of the place that are requested here.
    const P4VForm query{{QStringLiteral("key"), settings.apiKey},
                        {QStringLiteral("place_id"), id},
                        {QStringLiteral("language"), QStringLiteral("fr")},
                        {QStringLiteral("fields"), QStringLiteral("address_component,formatted_address")}};
    HttpExchange reply;
    try {
        const QNetworkRequest request(parseRequestUrl(settings.baseUrl + QStringLiteral("/maps/api/place/details/json?")
                                                      + p4vEncodeForm(query)));
        reply = co_await sendHttp(m_http, request, QByteArrayLiteral("GET"), std::nullopt, exchangeLimits());
    } catch (const TransportFailure &failure) {
        throw std::runtime_error(failure.text.toStdString());
    }
    // Status and body take the same route as for the suggestions, with an optional address as the
    // result.
    co_return p4v::places::addressFromReply(reply.status, decodePlacesBody(reply.body));
}
