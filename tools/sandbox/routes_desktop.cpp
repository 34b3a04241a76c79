// Pages for the program's embedded web view (demos and the web view's tests), and the desktop
// update feed with its test-signed installers.
#include <memory>
#include <optional>

#include <sodium.h>

#include <QDateTime>
#include <QLocale>

#include "sandbox/json_values.h"
#include "sandbox/route_helpers.h"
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

// The sandbox's own update signing key, from a fixed seed: it signs only the sandbox's test
// installers; the program trusts it only when told so on its command line, for a loopback feed.
constexpr char kUpdateSeed[] = "platevora-sandbox-desktop-update";
// The key function reads exactly this many bytes from the seed and isn't told its length. The 1
// taken off is the text's closing zero. A seed of another length stops the build instead of
// causing a read past its end.
static_assert(sizeof(kUpdateSeed) - 1 == crypto_sign_SEEDBYTES);

struct UpdateKey {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
};

// The pair is made at the first call and kept. A fixed seed gives the same pair on every run, so a
// public key handed to the program stays valid after a restart of the sandbox.
const UpdateKey &updateKey()
{
    static const UpdateKey key = [] {
        UpdateKey made{};
        // sodium_init returns 1 when the library is already set up, so only a negative result is a
        // failure.
        if (sodium_init() < 0)
            qFatal("libsodium unavailable");
        crypto_sign_seed_keypair(made.publicKey, made.secretKey, reinterpret_cast<const unsigned char *>(kUpdateSeed));
        return made;
    }();
    return key;
}

// The build the feed offers: the program's own build (nothing newer) until a test publishes another.
struct PublishedBuild {
    int build = 1;
    QString forceInstallAt; // feed text; empty: none
    // These are always the bytes that were signed; a corrupt build is altered only in the copy
    // sent to the client.
    QByteArray installer;
    QByteArray signature;
    bool corrupt = false;   // served bytes differ from the signed ones (tests of the signature check)
};

// The content depends only on the build and the size, so the same request gives the same file. For
// build 1 the first line takes 39 bytes, and the filling starts with 'n' (39 % 26 = 13).
QByteArray installerBytes(int build, int size)
{
    QByteArray bytes("MZ PLATEVORA sandbox installer build " + QByteArray::number(build) + "\n");
    while (bytes.size() < size)
        bytes.append(char('a' + bytes.size() % 26));
    // This matters when the size is below the length of the first line: size 10 leaves "MZ
    // PLATEVO".
    bytes.truncate(size);
    return bytes;
}

// The published build is changed in place, so the routes that share it see the new one at their
// next request. Installer and signature must be replaced together, or the feed would offer a
// signature for other bytes.
void publish(PublishedBuild &published, int build, const QString &forceInstallAt, int size, bool corrupt)
{
    published.build = build;
    published.forceInstallAt = forceInstallAt;
    published.installer = installerBytes(build, size);
    published.corrupt = corrupt;
    // The array is given its full size first, as libsodium writes straight into it. The
    // signature's length is fixed, so its length output isn't asked for.
    QByteArray signature(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(published.installer.constData()),
                         static_cast<unsigned long long>(published.installer.size()), updateKey().secretKey);
    published.signature = signature;
}

// The build number goes in twice: build 7 gives a name ending in "1.0.7-7.exe". The feed's link
// and the download route both use this function, so they can't drift apart.
QString installerPath(int build)
{
    return QStringLiteral("/downloads/desktop/PLATEVORA-windows-1.0.%1-%1.exe").arg(build);
}

QByteArray feedXml(const PublishedBuild &published, const QUrl &origin)
{
    QUrl url = origin;
    url.setPath(installerPath(published.build));
    QByteArray force;
    // With no forced time the element is left out altogether, not sent empty. The text comes from
    // the request that published the build, so it is escaped to keep the XML well formed.
    if (!published.forceInstallAt.isEmpty())
        force = "      <pv:forceInstallAt>" + published.forceInstallAt.toHtmlEscaped().toUtf8() + "</pv:forceInstallAt>\n";
    // Length and signature describe the stored installer. For a corrupt build the length still
    // matches what is downloaded, and only the signature check can notice the difference.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\" "
           "xmlns:pv=\"urn:platevora:desktop-updates:1\">\n"
           "  <channel>\n    <title>PLATEVORA</title>\n    <item>\n      <title>Version 1.0."
        + QByteArray::number(published.build) + "</title>\n" + force + "      <enclosure url=\""
        + url.toString(QUrl::FullyEncoded).toUtf8() + "\" sparkle:version=\"" + QByteArray::number(published.build)
        + "\" length=\"" + QByteArray::number(published.installer.size())
        + "\" type=\"application/octet-stream\" sparkle:edSignature=\"" + published.signature.toBase64() + "\"/>\n"
           "    </item>\n  </channel>\n</rss>\n";
}

json::object publishedJson(const PublishedBuild &published, const QUrl &origin)
{
    QUrl feed = origin;
    feed.setPath(QStringLiteral("/downloads/desktop/windows-v2.xml"));
    json::object out;
    out["build"] = published.build;
    out["force_install_at"] = jsonString(published.forceInstallAt);
    out["length"] = published.installer.size();
    out["feed_url"] = jsonString(feed.toString());
    // The raw key is sent as base64, the same encoding the feed uses for the signature.
    out["public_key"] = jsonString(QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(updateKey().publicKey), crypto_sign_PUBLICKEYBYTES).toBase64()));
    return out;
}

} // namespace

void registerDesktopRoutes(RouteTable &routes, SandboxServer &server)
{
    // The handlers share this one object and keep it alive by holding the pointer; the POST route
    // writes it and the others read it.
    auto published = std::make_shared<PublishedBuild>();
    publish(*published, 1, QString(), 65536, false);
    SandboxServer *owner = &server;
    // The address is asked for at each request, not stored at registration, so it follows what the
    // server reports at that time. Clearing the path leaves the scheme, host and port.
    const auto origin = [owner] {
        QUrl url = owner->apiBaseUrl();
        url.setPath(QString());
        return url;
    };
    routes.add("GET", QStringLiteral("/downloads/desktop/windows-v2.xml"), RouteAccess::Open,
               [published, origin](const RouteCall &call) {
                   HttpResponse response;
                   response.body = feedXml(*published, origin());
                   response.contentType = "application/xml; charset=utf-8";
                   // HTTP dates need English day and month names, so the C locale is used whatever
                   // the system's language. GMT is quoted because it is literal text; the time is
                   // already in UTC.
                   response.headers.append({"Date", QLocale::c()
                                                         .toString(QDateTime::currentDateTimeUtc(),
                                                                   QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                                                         .toLatin1()});
                   call.reply->send(response);
               });
    routes.add("GET", QStringLiteral("/downloads/desktop/{file}"), RouteAccess::Open, [published](const RouteCall &call) {
        // Only the file of the build now published is served. Once another build number is
        // published, the old name gives 404.
        if (QStringLiteral("/downloads/desktop/") + call.param(QStringLiteral("file")) != installerPath(published->build))
            return call.reply->send(notFound(QStringLiteral("Fichier introuvable.")));
        HttpResponse response;
        response.body = published->installer;
        // Flipping the lowest bit of the last byte keeps the length but breaks the signature. The
        // body is a Qt byte array that detaches on writing, so the stored installer stays as
        // signed. The last byte exists because sizes below 1 are refused.
        if (published->corrupt)
            response.body[response.body.size() - 1] = char(response.body.back() ^ 0x01);
        response.contentType = "application/octet-stream";
        call.reply->send(response);
    });
    // {"build": 2, "force_install_at": "2030-01-15T03:00:00+01:00", "size": 65536, "corrupt": false}
    // publishes a build; GET tells what is published and the key that signs it.
    routes.add("GET", QStringLiteral("/__sandbox/desktop-update"), RouteAccess::Open,
               [published, origin](const RouteCall &call) { call.reply->send(ok(publishedJson(*published, origin()))); });
    routes.add("POST", QStringLiteral("/__sandbox/desktop-update"), RouteAccess::Open,
               [published, origin](const RouteCall &call) {
                   const std::optional<json::object> body = jsonBody(call.request, call.reply);
                   if (!body)
                       return;
                   const std::optional<qint64> build = intOf(member(*body, "build"));
                   // Only the build is required; a missing size means 65536 bytes, as for the
                   // build published at the start.
                   const qint64 size = intOf(member(*body, "size")).value_or(65536);
                   // The upper limits also make the later conversions to int lossless: 16 MiB is
                   // 16777216 bytes, well within its range.
                   if (!build || *build < 1 || *build > 999999 || size < 1 || size > 16 * 1024 * 1024)
                       return call.reply->send(invalid(QStringLiteral("Indiquez \"build\" (1 à 999999) et \"size\".")));
                   const json::value *force = member(*body, "force_install_at");
                   const json::value *corrupt = member(*body, "corrupt");
                   // Only a JSON true turns corruption on; the text "true" or the number 1 counts
                   // as false.
                   publish(*published, int(*build), textOf(force), int(size),
                           corrupt && corrupt->is_bool() && corrupt->get_bool());
                   // The answer has the same form as the GET route's, so a test gets the feed's
                   // address and the key without a second request.
                   call.reply->send(ok(publishedJson(*published, origin())));
               });

    routes.add("GET", QStringLiteral("/__sandbox/viewport"), RouteAccess::Open, [](const RouteCall &call) {
        HttpResponse response;
        response.body = QByteArray(kViewportPage);
        response.contentType = "text/html; charset=utf-8";
        call.reply->send(response);
    });
}

} // namespace p4v::sandbox
