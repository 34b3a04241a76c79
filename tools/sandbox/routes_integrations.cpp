// The establishment's integrations and invoices: the back-office integrations page the program
// shows in its web view ("/admin/integrations.php", with the element names the program adapts),
// the pause and resume of the delivery-platform stores ("/virtual_restaurants.php", POST; the
// list is the dashboard area's), the settings actions "factures_list" and "facture_detail" from
// invoices.json, and the printable invoice page.
#include <map>

#include <QFile>
#include <QUrlQuery>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// An invoice as the routes need it: the fields used in lists and checks are taken out, and the
// rest stays in detail.
struct Invoice {
    int id = 0;
    QString numero;
    QString date;
    QString status; // "paid", "due" or "overdue"
    json::object detail; // period, nature, lignes, payment_terms, economies as the fixture gives them
    // Summed from the lines when the fixture is read, so a total written in the fixture is not
    // used.
    double amountHt = 0;
    double amountTtc = 0;
};

using Invoices = std::map<int, std::vector<Invoice>>; // by establishment

// Two decimals with a point, so 12.5 becomes "12.50". Amounts go to the client as text, which
// keeps the trailing zero.
QString money(double amount)
{
    return QString::number(roundMoney(amount), 'f', 2);
}

// Reads and checks all invoices into a map of its own and returns it, so an error leaves the live
// invoices alone. A missing file gives an empty map, and the sandbox then just has no invoices.
Invoices readInvoices(const QString &dir, const Restaurant &next)
{
    Invoices invoices;
    if (!QFile::exists(fixturePath(dir, QStringLiteral("invoices.json"))))
        return invoices;
    const json::object file = readFixture(dir, QStringLiteral("invoices.json"));
    for (const json::value &element : arrayOf(member(file, "establishments"))) {
        const int entreprise = int(intOf(member(element, "id")).value_or(0));
        const QString where = QStringLiteral("invoices.json: establishment %1").arg(entreprise);
        // Checked against the restaurant being loaded, which is not yet the one the server uses.
        if (!next.establishment(entreprise))
            fixtureFail(where + QStringLiteral(": no such establishment"));
        for (const json::value &entry : arrayOf(member(element, "invoices"))) {
            Invoice invoice;
            invoice.id = int(intOf(member(entry, "id")).value_or(0));
            invoice.numero = textOf(member(entry, "numero"));
            invoice.date = textOf(member(entry, "date_facture"));
            // An invoice without a status is taken as due.
            invoice.status = textOf(member(entry, "status"), QStringLiteral("due"));
            if (invoice.id < 1 || invoice.numero.isEmpty())
                fixtureFail(where + QStringLiteral(": an invoice needs an id and a numero"));
            // Rejects a misspelt status here, since statusLabel and statusTone would show it as an
            // ordinary unpaid invoice.
            if (invoice.status != QLatin1String("paid") && invoice.status != QLatin1String("due")
                && invoice.status != QLatin1String("overdue"))
                fixtureFail(where + QStringLiteral(": invoice %1 has an unknown status").arg(invoice.id));
            // The net amount is quantity times unit price, the gross amount is taken from the line
            // as given. A line of 2 at 10.50 with a gross of 25.20 adds 21.00 and 25.20. Text that
            // is not a number adds 0.
            for (const json::value &line : arrayOf(member(entry, "lignes"))) {
                const double quantity = textOf(member(line, "quantite")).toDouble();
                const double unit = textOf(member(line, "prix_unitaire_ht")).toDouble();
                invoice.amountHt += quantity * unit;
                invoice.amountTtc += textOf(member(line, "montant_ttc")).toDouble();
            }
            // Keeps the whole entry, so the detail view can pass on the lines and terms in the
            // form the fixture has them.
            invoice.detail = objectOf(&entry);
            // Creates the establishment's list with its first invoice; one without invoices has no
            // entry in the map. The order of the file is kept.
            invoices[entreprise].push_back(std::move(invoice));
        }
    }
    return invoices;
}

// Anything but paid and overdue is to be paid; readInvoices lets just "due" get this far.
QString statusLabel(const QString &status)
{
    if (status == QLatin1String("paid"))
        return QStringLiteral("Payée");
    if (status == QLatin1String("overdue"))
        return QStringLiteral("En retard");
    return QStringLiteral("À payer");
}

// Must cover the same statuses as statusLabel, as both are sent side by side.
QString statusTone(const QString &status)
{
    if (status == QLatin1String("paid"))
        return QStringLiteral("success");
    if (status == QLatin1String("overdue"))
        return QStringLiteral("danger");
    return QStringLiteral("warning");
}

// The short form used by the list, the detail and the printed page, so all three show the same
// amounts.
json::object summary(const Invoice &invoice)
{
    json::object out;
    out["id"] = invoice.id;
    out["numero"] = jsonString(invoice.numero);
    out["date_facture"] = jsonString(invoice.date);
    out["montant_ht"] = jsonString(money(invoice.amountHt));
    // The tax is not stored but is the gross less the net: 25.20 less 21.00 gives "4.20". The
    // difference is taken before rounding.
    out["montant_tva"] = jsonString(money(invoice.amountTtc - invoice.amountHt));
    out["montant_ttc"] = jsonString(money(invoice.amountTtc));
    out["devise"] = "EUR";
    out["status_label"] = jsonString(statusLabel(invoice.status));
    out["status_tone"] = jsonString(statusTone(invoice.status));
    return out;
}

// The three invoice views over one set of invoices. The helpers allowed and find send the error
// reply themselves when they fail, so a view must return at once and not reply a second time.
class InvoiceRoutes {
public:
    InvoiceRoutes(SandboxServer &server, std::shared_ptr<Invoices> invoices) : m_server(server), m_invoices(std::move(invoices)) {}

    // A user who is gone, a permission that is not listed and one set to false all end in the same
    // 403.
    bool allowed(const RouteCall &call) const
    {
        const User *user = m_server.restaurant().user(call.session->userId);
        const bool can = user && boolOf(member(m_server.restaurant().permissionsOf(*user), "page_factures")).value_or(false);
        if (!can)
            call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
        return can;
    }

    // Searches the session's establishment only, so an invoice of another one is answered as not
    // found. The pointer leads into the shared map and must not be kept beyond the request,
    // because loading fixtures replaces the map.
    const Invoice *find(const RouteCall &call, const QString &idText) const
    {
        bool number = false;
        // The flag tells an id that is not a number from a real 0: "12" passes, while "12a" and an
        // empty id go on to the not-found reply.
        const int id = idText.trimmed().toInt(&number);
        const auto found = m_invoices->find(call.session->entreprise);
        if (number && found != m_invoices->end()) {
            for (const Invoice &invoice : found->second) {
                if (invoice.id == id)
                    return &invoice;
            }
        }
        call.reply->send(notFound(QStringLiteral("Facture introuvable.")));
        return nullptr;
    }

    void list(const RouteCall &call) const
    {
        if (!allowed(call))
            return;
        json::array factures;
        // Looked up with find and not with [], which would add an empty entry for establishments
        // that have none. Such an establishment gets an empty list, not an error.
        const auto found = m_invoices->find(call.session->entreprise);
        if (found != m_invoices->end()) {
            for (const Invoice &invoice : found->second)
                factures.push_back(summary(invoice));
        }
        json::object out;
        out["factures"] = std::move(factures);
        // All invoices are sent at once, so this is the one page there is.
        out["page"] = 1;
        call.reply->send(ok(std::move(out)));
    }

    // Builds on the summary and adds the seller, the customer and the lines. The access check
    // comes first, so a user without the permission cannot learn which ids exist.
    void detail(const RouteCall &call) const
    {
        if (!allowed(call))
            return;
        const Invoice *invoice = find(call, call.request.queryValue(QStringLiteral("id")));
        if (!invoice)
            return;
        const Establishment *est = m_server.restaurant().establishment(call.session->entreprise);
        json::object out;
        out["facture"] = summary(*invoice);
        json::object business;
        // An establishment that is not found leaves the name and address empty and does not fail
        // the request.
        business["nom"] = jsonString(est ? est->name : QString());
        business["adresse"] = jsonString(est ? est->address : QString());
        out["business"] = std::move(business);
        out["lignes"] = arrayOf(member(invoice->detail, "lignes"));
        json::object metadata;
        metadata["period"] = jsonString(textOf(member(invoice->detail, "period")));
        metadata["nature"] = jsonString(textOf(member(invoice->detail, "nature")));
        out["invoice_metadata"] = std::move(metadata);
        out["issuer"] = json::array{"PLATEVORA (bac à sable)", "Prestataire de démonstration", "1 rue de l'Exemple, 75000 Paris"};
        out["payment_terms"] = arrayOf(member(invoice->detail, "payment_terms"));
        // Left out entirely when the fixture has none, unlike the metadata above, which is sent
        // with empty texts.
        if (const json::value *economies = member(invoice->detail, "economies"))
            out["economies"] = *economies;
        call.reply->send(ok(std::move(out)));
    }

    // The printable page: the server reads the token in the query, as the program sends it.
    void printView(const RouteCall &call) const
    {
        if (!allowed(call))
            return;
        const Invoice *invoice = find(call, call.request.queryValue(QStringLiteral("id")));
        if (!invoice)
            return;
        // The total is taken from the summary, so the printed figure is rounded just like the one
        // on screen.
        const json::object shown = summary(*invoice);
        // The three values are filled in by a single call, so a percent sign followed by a digit
        // in an invoice number is not taken for a placeholder. The number and the date are escaped
        // because they are free text going into HTML.
        QString page = QStringLiteral("<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Facture %1</title></head>"
                                      "<body><h1>Facture %1</h1><p>%2</p><p>Total TTC : %3 €</p></body></html>")
                           .arg(invoice->numero.toHtmlEscaped(), invoice->date.toHtmlEscaped(),
                                textOf(member(shown, "montant_ttc")));
        HttpResponse response;
        response.contentType = "text/html; charset=utf-8";
        response.body = page.toUtf8();
        // Tells the browser to keep to the declared content type and not guess one from the body.
        response.headers.append({QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff")});
        call.reply->send(response);
    }

private:
    SandboxServer &m_server;
    // Shared with the fixture step, which replaces the map's content and not the pointer, so the
    // views see newly loaded invoices.
    std::shared_ptr<Invoices> m_invoices;
};

// ---- stores ------------------------------------------------------------------------------------

void switchStore(SandboxServer &server, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    // The action and the platform are lowered before comparing, so " Pause " works; the uuid is
    // trimmed but must match in case.
    const QString action = textOf(member(*body, "action")).trimmed().toLower();
    const QString uuid = textOf(member(*body, "uuid")).trimmed();
    const QString platform = textOf(member(*body, "marque")).trimmed().toLower();
    if ((action != QLatin1String("pause") && action != QLatin1String("play")) || uuid.isEmpty())
        return call.reply->send(invalid(QStringLiteral("Paramètres restaurant invalides.")));
    // Taken as modifiable: the pause is written into the server's own restaurant data, where other
    // routes can see it.
    Establishment *est = server.restaurant().establishment(call.session->entreprise);
    VirtualStore *store = nullptr;
    if (est) {
        for (VirtualStore &candidate : est->virtualStores) {
            // Both must match, so a right uuid sent with the wrong platform is not found.
            if (candidate.uuid == uuid && candidate.platform == platform)
                store = &candidate;
        }
    }
    if (!store)
        return call.reply->send(notFound(QStringLiteral("Restaurant introuvable.")));
    // The minutes double as the state: above 0 the store is paused, 0 means it is online.
    const bool paused = store->pausedMinutes > 0;
    json::object out;
    if (action == QLatin1String("pause")) {
        // Pausing a store twice keeps its count: one that stands at 30 stays at 30 and does not
        // fall back to 1. The reply is the same either way.
        if (!paused)
            store->pausedMinutes = 1; // paused from now on; the losses count it from here
        out["message"] = jsonString(QStringLiteral("Restaurant mis en pause."));
    } else {
        // Also accepted for a store that is online already, where it changes nothing.
        store->pausedMinutes = 0;
        out["message"] = jsonString(QStringLiteral("Restaurant remis en ligne."));
    }
    call.reply->send(ok(std::move(out)));
}

// ---- the integrations page ---------------------------------------------------------------------

// The site's chrome around the page, and the section of connected restaurants. With "section=0"
// in the query the page is another back-office page (no section); a missing picture on the page
// must not stop it from showing.
const char kIntegrationsPage[] = R"(<!doctype html>
<html lang="fr">
<head>
<meta charset="utf-8">
<title>Intégrations</title>
<style>
  :root { --p4v-card-gap: 14px; }
  body { font-family: sans-serif; background: #dfe3ea; color: #06070b; margin: 8px; padding: 12px; }
  header.p4v-design-topbar { height: 60px; background: #22252b; color: #fff; }
  #p4vGlobalSidebar { position: fixed; left: 0; top: 0; width: 220px; height: 100%; background: #30343c; }
  .p4v-design-mobilebar { height: 48px; background: #30343c; }
  #bodypad { margin-left: 230px; padding: 30px; background: #eef0f4; }
  #corps { padding: 20px; background: #f6f7f9; }
  .card { background: #ffffff; border-radius: 12px; padding: 16px; margin: 12px; }
  #p4vConnectedRestaurantsGrid { display: grid; grid-template-columns: repeat(auto-fill, minmax(220px, 1fr)); }
  #btnAddRestaurantIntegration { float: right; position: relative; }
</style>
</head>
<body class="p4v-design-global">
<header class="p4v-design-topbar">Back-office</header>
<nav id="p4vGlobalSidebar">Menu</nav>
<div class="p4v-design-mobilebar">Menu mobile</div>
<div id="bodypad">
  <div id="corps">
@SECTION@
  </div>
</div>
</body>
</html>
)";

// Takes the place of @SECTION@ in the page, and its own @STORES@ line is replaced by one card for
// each store. The ids are what the program looks for, so they must not be renamed on this side
// alone.
const char kSection[] = R"(    <section id="p4vConnectedRestaurantsSection">
      <div class="card">
        <div><span class="fs-18">Restaurants connectés</span></div>
        <a id="btnAddRestaurantIntegration" href="#"><span>+</span> Ajouter</a>
      </div>
      <div id="p4vConnectedRestaurantsGrid">
@STORES@
      </div>
      <img src="/shared_restaurants/integrations/missing-banner.png" alt="">
      <a id="integrationsHelp" href="https://help.platevora.example/integrations" target="_blank">Aide</a>
    </section>)";

// Builds the page anew from the templates on each request, so a store that was changed in the
// meantime shows its current data.
void integrationsPage(SandboxServer &server, const RouteCall &call)
{
    QString page = QString::fromUtf8(kIntegrationsPage);
    // Just "0" turns the section off; without the parameter, or with another value, the page has
    // it.
    if (call.request.queryValue(QStringLiteral("section")) == QLatin1String("0")) {
        page.replace(QStringLiteral("@SECTION@"), QStringLiteral("    <div class=\"card\">Guide des intégrations</div>"));
    } else {
        QString stores;
        // With no establishment, or one without stores, the grid is still there but empty.
        if (const Establishment *est = server.restaurant().establishment(call.session->entreprise)) {
            for (const VirtualStore &store : est->virtualStores)
                stores += QStringLiteral("        <div class=\"card\">%1 — %2</div>\n")
                              .arg(store.name.toHtmlEscaped(), store.platform == QLatin1String("deliveroo")
                                                                   ? QStringLiteral("Deliveroo")
                                                                   : QStringLiteral("Uber Eats"));
        }
        QString section = QString::fromUtf8(kSection);
        section.replace(QStringLiteral("@STORES@"), stores);
        page.replace(QStringLiteral("@SECTION@"), section);
    }
    HttpResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = page.toUtf8();
    response.headers.append({QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff")});
    call.reply->send(response);
}

} // namespace

void registerIntegrationsRoutes(RouteTable &routes, SandboxServer &server)
{
    // Starts empty, so until fixtures are loaded the invoice list is empty and a single invoice is
    // not found.
    auto invoices = std::make_shared<Invoices>();
    // Reading and checking happen when this is called; the function it returns puts the result in
    // place. An error while reading therefore comes before any change to the live invoices.
    server.addFixtures([invoices](const QString &dir, const Restaurant &next) -> std::function<void()> {
        Invoices read = readInvoices(dir, next);
        return [invoices, read = std::move(read)] { *invoices = read; };
    });
    // One object serves the three closures below and lives as long as they do. It holds the server
    // by reference, so the server must outlive the routes.
    auto invoiceRoutes = std::make_shared<InvoiceRoutes>(server, invoices);
    server.settingsActions().add("GET", QStringLiteral("factures_list"), RouteAccess::Session,
                                 [invoiceRoutes](const RouteCall &call) { invoiceRoutes->list(call); });
    server.settingsActions().add("GET", QStringLiteral("facture_detail"), RouteAccess::Session,
                                 [invoiceRoutes](const RouteCall &call) { invoiceRoutes->detail(call); });
    // The token may come in the query here because the page is opened by its address, as is the
    // integrations page below; the two settings actions above need a session.
    routes.add("GET", apiRoute("/facture_print_view.php"), RouteAccess::SessionOrQueryToken,
               [invoiceRoutes](const RouteCall &call) { invoiceRoutes->printView(call); });
    routes.add("POST", apiRoute("/virtual_restaurants.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { switchStore(server, call); });
    routes.add("GET", QStringLiteral("/admin/integrations.php"), RouteAccess::SessionOrQueryToken,
               [&server](const RouteCall &call) { integrationsPage(server, call); });
}

} // namespace p4v::sandbox
