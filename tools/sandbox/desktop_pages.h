#pragma once
// Pages for the program's embedded web view (demos and the web view's tests).

#include <optional>

#include "sandbox/http_server.h"

namespace p4v::sandbox {

// "GET /__sandbox/viewport": a page showing the size of its viewport in CSS pixels and its device
// pixel ratio; it also posts "<width>x<height>" to the host's "P4VViewport" channel when one is
// offered. None for any other request.
std::optional<HttpResponse> desktopPage(const HttpRequest &request);

} // namespace p4v::sandbox
