// Pages for the program's embedded web view (demos and the web view's tests).
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Shows the size of its viewport in CSS pixels and its device pixel ratio; posts
// "<width>x<height>" to the host's "P4VViewport" channel when one is offered.
const char kViewportPage[] = R"(<!doctype html>
<html lang="fr">
<head>
<meta charset="utf-8">
<title>Taille de la vue</title>
<style>
  html, body { margin: 0; height: 100%; }
  body { display: flex; align-items: center; justify-content: center; background: #f7f7f7; color: #06070b;
         font-family: sans-serif; text-align: center; }
  #size { font-size: 56px; font-weight: 500; }
  #ratio { font-size: 18px; color: #5b5c61; margin-top: 8px; }
</style>
</head>
<body>
<div><div id="size"></div><div id="ratio"></div></div>
<script>
  function report() {
    var size = innerWidth + 'x' + innerHeight;
    document.getElementById('size').textContent = innerWidth + ' \u00d7 ' + innerHeight;
    document.getElementById('ratio').textContent = 'devicePixelRatio ' + devicePixelRatio;
    document.title = size;
    if (window.P4VViewport) window.P4VViewport.postMessage(size);
  }
  addEventListener('resize', report);
  report();
</script>
</body>
</html>
)";

} // namespace

void registerDesktopRoutes(RouteTable &routes, SandboxServer &)
{
    routes.add("GET", QStringLiteral("/__sandbox/viewport"), RouteAccess::Open, [](const RouteCall &call) {
        HttpResponse response;
        response.body = QByteArray(kViewportPage);
        response.contentType = "text/html; charset=utf-8";
        call.reply->send(response);
    });
}

} // namespace p4v::sandbox
