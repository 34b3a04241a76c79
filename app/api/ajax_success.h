#pragma once
// The back office's answers report a refused action with `success` false and a message instead of
// failing the request.

#include <boost/json/fwd.hpp>
#include <QString>

// Throws P4VApiException (no status, empty code) when the answer's `success` is exactly the
// boolean false: its `message`, or fallback when that is blank. A missing `success`, or any other
// value (the text "false" included), passes.
void requireAjaxSuccess(const boost::json::object &payload, const QString &fallback);
void requireAjaxSuccess(const boost::json::object &payload);
