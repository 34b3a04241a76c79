#pragma once
// French address completion through the places search service (not the vendor server).
//
// Settings: the service's API key is never built in. It is read from the environment variable
// P4V_PLACES_API_KEY, else from the preference "p4v_places_api_key". The service address is
// P4V_PLACES_BASE_URL, else the preference "p4v_places_base_url", else
// https://maps.googleapis.com. Without a key no request is sent.

#include <optional>

#include <boost/json/fwd.hpp>
#include <QList>
#include <QString>

struct P4VGooglePlaceSuggestion {
    QString placeId;
    QString description;
    QString mainText;      // the description when the service gives none
    QString secondaryText;

    static P4VGooglePlaceSuggestion fromJson(const boost::json::object &json);
    bool operator==(const P4VGooglePlaceSuggestion &) const = default;
};

// The fields an address form needs, from a place's details.
struct P4VPlaceAddress {
    QString address;
    QString zip;
    QString city;
    QString country = QStringLiteral("France");

    bool operator==(const P4VPlaceAddress &) const = default;
};

struct P4VPlacesSettings {
    QString baseUrl;
    QString apiKey; // empty: the search is not configured

    static P4VPlacesSettings current();
};

namespace p4v::places {

// Reading of the service's answers; status is the HTTP status. Both throw P4VApiException for
// an answer that is not a success.
QList<P4VGooglePlaceSuggestion> suggestionsFromReply(int status, const boost::json::object &reply, int limit);
P4VPlaceAddress addressFromReply(int status, const boost::json::object &reply);

} // namespace p4v::places
