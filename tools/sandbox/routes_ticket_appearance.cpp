// "/ticket_appearance_webview.php": the server's ticket layout editor, a small page for the
// program's embedded web view. It reads the session token from its address, talks to the program
// on the JavaScript channel "P4VTicketAppearance" (height, focus, pickImage, saved, error) and
// takes the pictures the program hands it through window.p4vSetTicketImage. A POST to the same
// address keeps the layout of the establishment (texts and header and footer pictures).
#include <map>

#include <QRegularExpression>

#include "sandbox/restaurant.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// A GET fills two placeholders in a constant HTML page. The page's script edits its own copy of
// the layout and posts it back whole as JSON, which saveLayout checks and puts in place of the
// stored one. Both directions pass isAdministrator and share one TicketLayoutStore, keyed by the
// session's establishment. The four keys, header_text, footer_text, header_image and footer_image,
// must be spelled alike in the script and in saveLayout. A fixture load empties the store.
constexpr qsizetype kMaxText = 500;
// Measured on the decoded picture, 2,097,152 bytes. Base64 writes 3 bytes as 4 characters, so the
// accepted data address can reach about 2.8 million characters.
constexpr qsizetype kMaxImageBytes = 2 * 1024 * 1024;

// servePage replaces @THEME@ and @LAYOUT@. The raw string ends at the first closing parenthesis
// followed by a double quote, so the page must not contain that pair. Its maxlength of 500 repeats
// kMaxText and has to change with it. The script posts the height only when it differs from the
// last one, ignores pictures for unknown slots, and stays silent when the channel is absent.
// Saving fetches location.href, so the query, with the token in it, goes along with the POST.
const char kEditorPage[] = R"(<!doctype html>
<html lang="fr" data-theme="@THEME@">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Personnalisation des tickets</title>
<style>
  :root { --ink: #06070b; --muted: #5b5c61; --field: #ececee; --line: #cfd0d4; --accent: #06070b; --on-accent: #ffffff; }
  html[data-theme="dark"] { --ink: #f2f2f4; --muted: #a4a5ab; --field: #26272c; --line: #45464c; --accent: #f2f2f4; --on-accent: #06070b; }
  html, body { margin: 0; background: transparent; color: var(--ink); font-family: sans-serif; }
  main { display: grid; gap: 12px; padding: 2px 1px 6px; }
  label { display: block; font-size: 13px; color: var(--muted); margin-bottom: 5px; }
  textarea { box-sizing: border-box; width: 100%; min-height: 54px; resize: vertical; border: 0; border-radius: 8px;
             background: var(--field); color: var(--ink); padding: 9px 10px; font: inherit; font-size: 13px; }
  .slots { display: grid; grid-template-columns: 1fr 1fr; gap: 10px; }
  .slot { display: grid; gap: 6px; justify-items: start; border: 1px dashed var(--line); border-radius: 8px; padding: 8px; }
  .slot img { display: none; max-width: 100%; max-height: 70px; }
  .slot img.shown { display: block; }
  .slot .name { min-height: 15px; font-size: 12px; color: var(--muted); word-break: break-all; }
  button { border: 0; border-radius: 9px; padding: 8px 11px; font: inherit; font-size: 13px; cursor: pointer;
           background: var(--field); color: var(--ink); }
  button.save { width: 100%; background: var(--accent); color: var(--on-accent); }
</style>
</head>
<body>
<main class="p4v-ticket-appearance">
  <div><label for="header_text">En-tête du ticket</label><textarea id="header_text" maxlength="500"></textarea></div>
  <div><label for="footer_text">Pied du ticket</label><textarea id="footer_text" maxlength="500"></textarea></div>
  <div class="slots">
    <div class="slot" data-slot="header_image"><label>Image d’en-tête</label><img alt=""><span class="name"></span>
      <button type="button" data-pick="header_image">Choisir une image</button></div>
    <div class="slot" data-slot="footer_image"><label>Image de pied</label><img alt=""><span class="name"></span>
      <button type="button" data-pick="footer_image">Choisir une image</button></div>
  </div>
  <button type="button" class="save" id="save">Enregistrer</button>
</main>
<script>
(function() {
  var saved = @LAYOUT@;
  var images = { header_image: saved.header_image || null, footer_image: saved.footer_image || null };
  var main = document.querySelector('main');
  function post(type, value) {
    if (window.P4VTicketAppearance) window.P4VTicketAppearance.postMessage(JSON.stringify({ type: type, value: value }));
  }
  var lastHeight = 0;
  function report() {
    var height = Math.ceil(main.getBoundingClientRect().height);
    if (height !== lastHeight) { lastHeight = height; post('height', height); }
  }
  function showImage(slot) {
    var box = document.querySelector('.slot[data-slot="' + slot + '"]');
    var img = box.querySelector('img');
    var image = images[slot];
    if (image) { img.src = image.data_url; img.classList.add('shown'); } else { img.removeAttribute('src'); img.classList.remove('shown'); }
    box.querySelector('.name').textContent = image ? image.name : '';
    report();
  }
  window.p4vSetTicketImage = function(slot, name, type, base64) {
    if (!Object.prototype.hasOwnProperty.call(images, slot)) return;
    images[slot] = { name: String(name), data_url: 'data:' + type + ';base64,' + base64 };
    showImage(slot);
  };
  document.getElementById('header_text').value = saved.header_text || '';
  document.getElementById('footer_text').value = saved.footer_text || '';
  Array.prototype.forEach.call(document.querySelectorAll('[data-pick]'), function(button) {
    button.addEventListener('click', function() { post('pickImage', button.getAttribute('data-pick')); });
  });
  Array.prototype.forEach.call(document.querySelectorAll('textarea'), function(area) {
    area.addEventListener('focus', function() { var r = area.getBoundingClientRect(); post('focus', [r.top, r.bottom]); });
    area.addEventListener('blur', function() { post('focus', null); });
  });
  document.getElementById('save').addEventListener('click', function() {
    var layout = { header_text: document.getElementById('header_text').value, footer_text: document.getElementById('footer_text').value,
                   header_image: images.header_image, footer_image: images.footer_image };
    fetch(location.href, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(layout) })
      .then(function(reply) { return reply.json(); })
      .then(function(answer) { if (answer.ok) post('saved', answer.message); else post('error', answer.message || 'Enregistrement impossible.'); })
      .catch(function() { post('error', 'Enregistrement impossible.'); });
  });
  showImage('header_image');
  showImage('footer_image');
  if (window.ResizeObserver) new ResizeObserver(report).observe(main);
  report();
})();
</script>
</body>
</html>
)";

// The parent passed in owns the store, so it lives as long as the server and the routes can keep a
// plain pointer to it.
class TicketLayoutStore : public QObject {
public:
    explicit TicketLayoutStore(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("sandboxTicketLayouts")); }
    // An establishment without a layout gets an empty object on first use; the page then falls
    // back to empty texts and no pictures. The reference stays valid while others are added, until
    // clear().
    json::object &of(int entreprise) { return m_layouts[entreprise]; }
    void clear() { m_layouts.clear(); }

private:
    std::map<int, json::object> m_layouts;
};

// On false the 403 has already been sent, so the caller must return without replying again.
bool isAdministrator(SandboxServer &server, const RouteCall &call)
{
    const User *user = server.restaurant().user(call.session->userId);
    // The role is compared as text, and a session whose user is not found is refused like any
    // other role.
    if (user && user->role == QLatin1String("1"))
        return true;
    call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
    return false;
}

// The layout as a script value: JSON, with nothing in it able to end the script block.
QByteArray scriptValue(const json::object &layout)
{
    QString text = QString::fromUtf8(toBytes(layout));
    text.replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
    // U+2028 and U+2029 may stand bare in JSON, but older JavaScript engines take them as line
    // ends and would fail on the string.
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return text.toUtf8();
}

void servePage(TicketLayoutStore &store, SandboxServer &server, const RouteCall &call)
{
    if (!isAdministrator(server, call))
        return;
    // Any other value, or none, gives the light theme, so the query text itself never reaches the
    // page.
    const bool dark = call.request.queryValue(QStringLiteral("theme")) == QLatin1String("dark");
    QByteArray page(kEditorPage);
    // The theme goes in before the layout: the other way round, a saved text containing "@THEME@"
    // would be rewritten too.
    page.replace("@THEME@", dark ? "dark" : "light");
    page.replace("@LAYOUT@", scriptValue(store.of(call.session->entreprise)));
    HttpResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = page;
    // Tells the browser to keep to the declared content type instead of guessing one from the
    // body.
    response.headers.append({QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff")});
    call.reply->send(response);
}

// A picture the page sends: null, or {name, data_url} with a PNG or JPEG data address of 2 MiB at most.
std::optional<json::value> checkedImage(const json::value *value, QString *refusal)
{
    // A missing value and null both mean "no picture". They return a JSON null, which differs from
    // nullopt, the sign of a refusal.
    if (!value || value->is_null())
        return json::value(nullptr);
    static const QRegularExpression form(QStringLiteral("^data:(image/png|image/jpeg);base64,([A-Za-z0-9+/=]+)$"));
    const QRegularExpressionMatch match = form.match(textOf(member(*value, "data_url")));
    // An address of the wrong form leaves the bytes empty. They then match neither signature, so
    // one refusal below covers form, content and size.
    const QByteArray bytes = match.hasMatch() ? QByteArray::fromBase64(match.captured(2).toLatin1()) : QByteArray();
    // The decoded bytes must begin as a PNG or a JPEG does, whatever the address declares.
    const bool png = bytes.size() >= 8 && bytes.startsWith(QByteArray("\x89PNG", 4));
    const bool jpeg = bytes.size() >= 3 && bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3));
    if ((!png && !jpeg) || bytes.size() > kMaxImageBytes) {
        *refusal = QStringLiteral("Image refusée : PNG ou JPEG de 2 Mo au plus.");
        return std::nullopt;
    }
    // The object is built anew from name and data_url, so other members of the request are not
    // stored. The name is cut to 120 characters.
    json::object image;
    image["name"] = jsonString(textOf(member(*value, "name")).left(120));
    // The pattern is anchored at both ends, so capture 0 is the complete address.
    image["data_url"] = jsonString(match.captured(0));
    return json::value(std::move(image));
}

void saveLayout(TicketLayoutStore &store, SandboxServer &server, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    // The body is tested first: without one the function ends here, and isAdministrator cannot
    // send a second reply.
    if (!body || !isAdministrator(server, call))
        return;
    json::object layout;
    for (const char *key : {"header_text", "footer_text"}) {
        const json::value *value = member(*body, key);
        // A missing or non-string value counts as empty text. A save replaces the whole layout, so
        // a key left out clears what was there.
        const QString text = value && value->is_string() ? qText(value->get_string()) : QString();
        // The size counts UTF-16 units, as the page's maxlength does: 500 passes, 501 is refused.
        if (text.size() > kMaxText)
            return call.reply->send(invalid(QStringLiteral("Texte trop long (500 caractères au plus).")));
        layout[key] = jsonString(text);
    }
    for (const char *key : {"header_image", "footer_image"}) {
        QString refusal;
        const std::optional<json::value> image = checkedImage(member(*body, key), &refusal);
        // The refusal text is set exactly when no value comes back.
        if (!image)
            return call.reply->send(invalid(refusal));
        layout[key] = *image;
    }
    // Reached once all four keys have passed, so a refused request leaves the earlier layout
    // whole.
    store.of(call.session->entreprise) = std::move(layout);
    json::object out;
    out["message"] = jsonString(QStringLiteral("Personnalisation des tickets enregistrée."));
    call.reply->send(ok(std::move(out)));
}

} // namespace

void registerTicketAppearanceRoutes(RouteTable &routes, SandboxServer &server)
{
    auto *store = new TicketLayoutStore(&server);
    // Preparing a load changes nothing; the layouts are dropped when the returned function runs.
    server.addFixtures([store](const QString &, const Restaurant &) -> std::function<void()> {
        return [store] { store->clear(); };
    });
    // The embedded page is opened by its address alone, so GET and POST both accept the token from
    // the query.
    routes.add("GET", apiRoute("/ticket_appearance_webview.php"), RouteAccess::SessionOrQueryToken,
               [store, &server](const RouteCall &call) { servePage(*store, server, call); });
    routes.add("POST", apiRoute("/ticket_appearance_webview.php"), RouteAccess::SessionOrQueryToken,
               [store, &server](const RouteCall &call) { saveLayout(*store, server, call); });
}

} // namespace p4v::sandbox
