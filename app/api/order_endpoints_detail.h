#pragma once
// Helpers shared by the order and print endpoint sources of P4VMobileApiClient.

#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <QString>

#include "api/mobile_api_client.h"

namespace p4v::detail {

// The value under key, or null.
inline const boost::json::value &jsonField(const boost::json::object &object, std::string_view key)
{
    static const boost::json::value null;
    const auto *found = object.if_contains(key);
    return found ? *found : null;
}

inline boost::json::string jsonString(const QString &text)
{
    return P4VMobileApiClient::jsonText(text);
}

// Texts that go into forms and queries: no unpaired surrogate, trimmed.
QString cleanText(const QString &text);

// A raw query with some keys removed and others set (in place when present, else appended).
// The other entries keep their encoding as received.
QString editedQuery(const QString &rawQuery, const QStringList &removed, const P4VForm &set);

} // namespace p4v::detail
