/*
 * Turns a reply that marks its action as refused into an exception, so callers continue with the
 * payload otherwise; the shorter overload supplies a general sentence and delegates.
 */
#include "api/ajax_success.h"

#include <boost/json.hpp>

#include "api/api_exception.h"
#include "core/readers.h"

void requireAjaxSuccess(const boost::json::object &payload, const QString &fallback)
{
    const boost::json::value *success = payload.if_contains("success");
    if (success && success->is_bool() && !success->get_bool())
        throw P4VApiException(p4vString(p4vMember(payload, "message"), fallback));
}

void requireAjaxSuccess(const boost::json::object &payload)
{
    requireAjaxSuccess(payload, QStringLiteral("Erreur serveur"));
}
