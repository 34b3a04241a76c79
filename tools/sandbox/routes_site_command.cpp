// "/site_commande.php": the establishment's online-ordering site. GET `action=get`; POST
// {"action": "save", "data"}, {"action": "save_reviews", "reviews"}, and the custom domain:
// "domain_check" {domain}, "domain_order" {domain, quote, consent}, "domain_status". Kept per
// establishment in memory, seeded from the establishments and the catalogue at every load. A
// domain order starts "submitted"; the control route "/__sandbox/site_domain" moves it on
// ("active" puts the domain live). Logos sent with a save are served under "/uploads/site_logos/".
#include <map>

#include <QRegularExpression>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

const QString kStoreName = QStringLiteral("sandboxSiteCommand");
// Works out at 2,097,152 bytes. The refusal text in save() says "2 Mo", so the two have to change
// together.
constexpr qsizetype kMaxLogoBytes = 2 * 1024 * 1024;
// Used twice: save() puts it in front of the file name to build the logo's address, and the GET
// route is registered under it. The final slash matters, because both append the name directly.
constexpr const char *kLogoPath = "/uploads/site_logos/";
// Sent as "domain_price". The consent sentence in pageAnswer() spells out the same amount in its
// own literal, so a new price has to be written in both places.
const QString kDomainPrice = QString::fromUtf16(u"19,90 € TTC par an");
// pageAnswer() hands this to the client and domainOrder() wants the same text back. Changing it
// makes orders that still carry the former version fail with the consent message.
const QString kConsentVersion = QStringLiteral("domain-consent-2026-01");
// Names the sandbox answers as taken.
const QStringList kTakenNames{QStringLiteral("maison-lumiere"), QStringLiteral("restaurant")};

// What one establishment owns. An active domain is not written into `site`: pageAnswer() adds it
// to the answer, so `domainOrder` remains the one record of the domain.
struct SiteState {
    json::object site;
    json::array reviews;
    json::object domainOrder; // empty: no order
};

// Holds the site state shared by the routes below. It is a QObject child of the server, which
// deletes it, so the route lambdas can keep a plain pointer to it.
class SiteStore : public QObject {
public:
    explicit SiteStore(QObject *parent) : QObject(parent) { setObjectName(kStoreName); }
    // Replaces the whole state at once: saved settings, review flags and domain orders are dropped
    // together with the logos. The logo counter is left running, so a file name used before a
    // reload is not given to another picture afterwards.
    void install(std::map<int, SiteState> sites)
    {
        m_sites = std::move(sites);
        m_logos.clear();
    }
    // An id not seen before gets an empty SiteState through operator[], so the result can be a
    // site without keys. The reference survives the insertion of other establishments, but not
    // install(), which replaces the map.
    SiteState &site(int entreprise) { return m_sites[entreprise]; }
    std::map<QString, DataUrlPicture> &logos() { return m_logos; }
    int nextLogo() { return ++m_logoCount; }

private:
    std::map<int, SiteState> m_sites;
    std::map<QString, DataUrlPicture> m_logos;
    int m_logoCount = 0;
};

// Decomposing first splits "è" into "e" and a combining accent, and the filter then drops the
// accent along with spaces, hyphens and other signs: "Maison Lumière" gives "maisonlumiere". A
// name with no Latin letter or digit gives an empty slug, which callers must expect.
QString slugOf(const QString &name)
{
    QString slug;
    for (const QChar c : name.normalized(QString::NormalizationForm_D).toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            slug.append(c);
    }
    return slug;
}

// Builds the same start/end objects as readHours(), so seeded and saved opening hours have one
// shape.
json::array hourSlots(std::initializer_list<std::pair<const char *, const char *>> times)
{
    json::array out;
    for (const auto &[start, end] : times) {
        json::object slot;
        slot["start"] = start;
        slot["end"] = end;
        out.push_back(std::move(slot));
    }
    return out;
}

json::object review(int id, const char *name, int rating, const QString &comment, bool published)
{
    json::object out;
    out["id"] = id;
    out["customer_name"] = name;
    out["rating"] = rating;
    out["comment"] = jsonString(comment);
    out["is_published"] = published;
    return out;
}

// Fills in the keys that save() later overwrites, plus "custom_domain", which save() leaves alone.
// A page read before the first save therefore already has its full set of settings.
SiteState seedSite(const Establishment &est)
{
    SiteState state;
    json::object &site = state.site;
    site["restaurant_name"] = jsonString(est.name);
    site["subdomain"] = jsonString(slugOf(est.name));
    site["logo_url"] = jsonString(est.logoUrl);
    site["logo_public_url"] = jsonString(est.logoUrl);
    site["primary_color"] = "#ff8903";
    site["secondary_color"] = "#000000";
    site["primary_text_color"] = "#ffffff";
    site["background_color"] = "";
    site["topbar_color"] = "";
    site["topbar_text_color"] = "";
    site["hero_eyebrow"] = "Cuisine maison";
    site["hero_title"] = jsonString(QString::fromUtf16(u"Bienvenue chez ") + est.name);
    site["hero_text"] = jsonString(QString::fromUtf16(u"Commandez en ligne, retirez sur place ou faites-vous livrer."));
    site["menu_title"] = "Notre carte";
    site["pickup_enabled"] = true;
    site["delivery_enabled"] = true;
    site["dinein_enabled"] = false;
    site["payment_counter_enabled"] = true;
    site["payment_stripe_enabled"] = false;
    site["payment_stripe_publishable_key"] = "";
    site["payment_stripe_secret_key"] = "";
    site["payment_mollie_enabled"] = false;
    site["payment_mollie_api_key"] = "";
    site["featured_product_id"] = 0;
    site["custom_domain"] = "";
    json::object hours;
    const auto service = hourSlots({{"11:30", "14:30"}, {"18:30", "22:30"}});
    // Assigning `service` copies it, so the four days hold separate lists. Monday gets an empty
    // array, which is how a day without service is represented here and in readHours().
    for (const char *day : {"tue", "wed", "thu", "fri"})
        hours[day] = service;
    hours["mon"] = json::array();
    hours["sat"] = hourSlots({{"11:30", "15:00"}, {"18:30", "23:30"}});
    hours["sun"] = hourSlots({{"11:30", "15:00"}});
    site["opening_hours"] = std::move(hours);
    // Ids are built from the establishment's id: number 7 gets 701, 702 and 703. They stay
    // distinct between establishments as long as one has fewer than 100 reviews. The third review
    // is unpublished and has no comment, which gives the client that case too.
    state.reviews.push_back(review(est.id * 100 + 1, "Camille R.", 5,
                                   QString::fromUtf16(u"Burger généreux, livré chaud et à l'heure."), true));
    state.reviews.push_back(review(est.id * 100 + 2, "Hugo", 3, QString::fromUtf16(u"Bon, mais un peu d'attente au retrait."), true));
    state.reviews.push_back(review(est.id * 100 + 3, "Client", 1, QString(), false));
    return state;
}

// The user may read and change the site; otherwise answers 403.
bool siteUser(SandboxServer &server, const RouteCall &call)
{
    // Both a session whose user is not found and a permission that is absent or not a boolean lead
    // to the refusal. The 403 has been sent when this returns false, so the caller must return
    // without replying again.
    const User *user = server.restaurant().user(call.session->userId);
    if (!user || !boolOf(member(server.restaurant().permissionsOf(*user), "page_site_commande")).value_or(false)) {
        call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
        return false;
    }
    return true;
}

// Builds the full page for the GET as well as for both saves, so a client can replace what it
// holds with the answer, including values the server adjusted such as the subdomain.
json::object pageAnswer(SandboxServer &server, SiteState &state, int entreprise)
{
    json::object out;
    // Works on a copy because the active domain is added for this answer alone. If the order later
    // leaves "active", the next answer shows the stored "custom_domain" again without anything to
    // undo.
    json::object site = state.site;
    // The site's address follows an active domain.
    if (textOf(member(state.domainOrder, "status")) == QLatin1String("active"))
        site["custom_domain"] = state.domainOrder["domain"];
    out["site"] = std::move(site);
    out["domain_order"] = state.domainOrder;
    out["domain_price"] = jsonString(kDomainPrice);
    out["domain_consent"] = jsonString(QString::fromUtf16(
        u"Je commande ce nom de domaine pour 19,90 € TTC par an, renouvelé chaque année sauf résiliation."));
    out["domain_consent_version"] = jsonString(kConsentVersion);
    json::array products;
    // Lists the establishment's own articles, whose ids are the candidates for
    // "featured_product_id".
    for (const Article &article : server.restaurant().articles()) {
        if (article.entreprise != entreprise)
            continue;
        json::object product;
        product["id"] = article.id;
        product["label"] = jsonString(article.name);
        products.push_back(std::move(product));
    }
    out["products"] = std::move(products);
    out["reviews"] = state.reviews;
    return out;
}

// Wants two digits on both sides, hours 00 to 23 and minutes 00 to 59: "09:30" passes, "9:30" and
// "24:00" do not. The caller trims the text first.
bool isClockTime(const QString &text)
{
    static const QRegularExpression clock(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    return clock.match(text).hasMatch();
}

// The result reads the other way round from a success flag: nothing means the hours are valid, a
// text is the refusal to send. On a refusal `hours` may already hold the earlier days, so the
// caller has to discard it.
std::optional<QString> readHours(const json::object &data, json::object &hours)
{
    const json::object given = objectOf(member(data, "opening_hours"));
    // Going through a fixed list of days means the result has seven keys whatever was sent. A day
    // missing from the request becomes an empty list, and unknown keys are ignored.
    for (const char *day : {"mon", "tue", "wed", "thu", "fri", "sat", "sun"}) {
        json::array list;
        for (const json::value &entry : arrayOf(member(given, day))) {
            const QString start = textOf(member(entry, "start")).trimmed();
            const QString end = textOf(member(entry, "end")).trimmed();
            // A row left blank on both sides is skipped as an unused form line. With one side
            // filled, as in "11:30" and "", it goes on to the clock check and is refused.
            if (start.isEmpty() && end.isEmpty())
                continue;
            if (!isClockTime(start) || !isClockTime(end))
                return QStringLiteral("Horaire invalide (%1) : HH:MM attendu.").arg(QLatin1String(day));
            json::object slot;
            slot["start"] = jsonString(start);
            slot["end"] = jsonString(end);
            list.push_back(std::move(slot));
        }
        hours[day] = std::move(list);
    }
    return std::nullopt;
}

// Works in two stages: name, subdomain, hours and logo are checked into locals first, and the
// stored site is touched afterwards. A refusal at any check therefore leaves the previous settings
// whole; new checks belong before the call to store.site().
void save(SandboxServer &server, SiteStore &store, const RouteCall &call, const json::object &body)
{
    const int entreprise = call.session->entreprise;
    const json::object data = objectOf(member(body, "data"));
    const QString name = textOf(member(data, "restaurant_name")).trimmed();
    if (name.isEmpty())
        return call.reply->send(invalid(QStringLiteral("Le nom du restaurant est obligatoire.")));
    static const QRegularExpression subdomainForm(QStringLiteral("^[a-z0-9_]{0,40}$"));
    // The text typed is reduced by the same rule as the seeded name, then cut, so removed
    // characters do not count towards the 40: "Chez Léa !" becomes "chezlea".
    const QString subdomain = slugOf(textOf(member(data, "subdomain")).trimmed()).left(40);
    if (!subdomainForm.match(subdomain).hasMatch())
        return call.reply->send(invalid(QStringLiteral("Sous-domaine invalide.")));
    json::object hours;
    if (const std::optional<QString> refused = readHours(data, hours))
        return call.reply->send(invalid(*refused));
    // Stays empty when no picture was sent, which keeps the current logo. A picture that was sent
    // but cannot be read refuses the whole save.
    std::optional<DataUrlPicture> logo;
    if (const QString dataUrl = textOf(member(data, "logo_base64")); !dataUrl.isEmpty()) {
        logo = pictureFromDataUrl(dataUrl, kMaxLogoBytes);
        if (!logo)
            return call.reply->send(invalid(QStringLiteral("Logo illisible : envoyez une image PNG ou JPEG de 2 Mo au plus.")));
    }
    SiteState &state = store.site(entreprise);
    json::object &site = state.site;
    site["restaurant_name"] = jsonString(name);
    // A subdomain made up entirely of characters the slug drops would be empty, so a fixed name
    // takes its place.
    site["subdomain"] = jsonString(subdomain.isEmpty() ? QStringLiteral("restaurant") : subdomain);
    // These keys are overwritten whether or not the request carries them, so a client has to send
    // the complete form and not just the fields it changed.
    for (const char *key : {"primary_color", "secondary_color", "primary_text_color", "background_color", "topbar_color",
                            "topbar_text_color", "hero_eyebrow", "hero_title", "hero_text", "menu_title",
                            "payment_stripe_publishable_key", "payment_stripe_secret_key", "payment_mollie_api_key"})
        site[key] = jsonString(textOf(member(data, key)).trimmed());
    // A switch that is missing or not a boolean is stored as off. Leaving out "pickup_enabled",
    // for example, turns pickup off.
    for (const char *key : {"pickup_enabled", "delivery_enabled", "dinein_enabled", "payment_counter_enabled",
                            "payment_stripe_enabled", "payment_mollie_enabled"})
        site[key] = boolOf(member(data, key)).value_or(false);
    // 0 is also the seeded value and stands for no featured product. The id is stored as received,
    // without a lookup among the articles.
    site["featured_product_id"] = intOf(member(data, "featured_product_id")).value_or(0);
    site["opening_hours"] = std::move(hours);
    if (logo) {
        // The running number gives a new logo a new address, so a client that cached the former
        // one fetches again. If establishment 3 sends the second logo of the run, the name starts
        // with "site-3-2". Earlier pictures remain available until the next install().
        const QString file = QStringLiteral("site-%1-%2.%3").arg(entreprise).arg(store.nextLogo()).arg(logo->extension());
        store.logos()[file] = *logo;
        site["logo_url"] = jsonString(QLatin1String(kLogoPath) + file);
        site["logo_public_url"] = jsonString(QLatin1String(kLogoPath) + file);
    }
    json::object out = pageAnswer(server, state, entreprise);
    out["message"] = "Site de commande enregistré.";
    call.reply->send(ok(std::move(out)));
}

// Reads the request completely into `flags` before changing a review, so one unreadable entry
// refuses the request with nothing applied. If an id comes twice, the later entry wins.
void saveReviews(SandboxServer &server, SiteStore &store, const RouteCall &call, const json::object &body)
{
    const int entreprise = call.session->entreprise;
    SiteState &state = store.site(entreprise);
    std::map<qint64, bool> flags;
    for (const json::value &entry : arrayOf(member(body, "reviews"))) {
        const std::optional<qint64> id = intOf(member(entry, "id"));
        const std::optional<bool> published = boolOf(member(entry, "is_published"));
        if (!id || !published)
            return call.reply->send(invalid(QStringLiteral("Avis illisible.")));
        flags[*id] = *published;
    }
    // Goes through the stored reviews and not the request: ids unknown to this establishment have
    // no effect, and reviews the request leaves out keep their flag. as_object() relies on the
    // list holding nothing but objects, as review() builds them.
    for (json::value &entry : state.reviews) {
        json::object &reviewed = entry.as_object();
        if (const auto found = flags.find(intOf(member(reviewed, "id")).value_or(0)); found != flags.end())
            reviewed["is_published"] = found->second;
    }
    json::object out = pageAnswer(server, state, entreprise);
    out["message"] = "Avis enregistrés.";
    call.reply->send(ok(std::move(out)));
}

// The wished name in lower case without its ".fr"; empty when it is not a valid label.
QString domainLabel(const QString &typed)
{
    // Lower case comes before the suffix test so that ".FR" is removed too: " Chez-Lea.FR " gives
    // "chez-lea". Another ending such as ".com" keeps its dot and fails the pattern below.
    QString name = typed.trimmed().toLower();
    if (name.endsWith(QLatin1String(".fr")))
        name.chop(3);
    // Allows 1 to 63 characters, the DNS limit for a label: one at each end and up to 61 between
    // them. The ends cannot be hyphens, and the optional group lets a single character through.
    static const QRegularExpression label(QStringLiteral("^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$"));
    return label.match(name).hasMatch() ? name : QString();
}

// Depends on the label alone, so domainOrder() can compute it again and compare, with no quote
// kept in the store: "chez-lea" gives "q-chez-lea-1990".
QString quoteFor(const QString &label)
{
    return QStringLiteral("q-%1-1990").arg(label);
}

// An invalid or taken name is a normal result here, sent through ok() with its own "status".
// domainOrder() refuses the same names with an error reply.
void domainCheck(SiteStore &store, const RouteCall &call, const json::object &body)
{
    const SiteState &state = store.site(call.session->entreprise);
    const QString label = domainLabel(textOf(member(body, "domain")));
    json::object out;
    if (label.isEmpty()) {
        out["status"] = "error";
        out["message"] = "Nom de domaine invalide : lettres, chiffres et tirets uniquement.";
    } else if (kTakenNames.contains(label)) {
        out["status"] = "unavailable";
        out["domain"] = jsonString(label + QStringLiteral(".fr"));
        out["message"] = jsonString(QString::fromUtf16(u"%1.fr est déjà pris.").arg(label));
    } else {
        out["status"] = "available";
        out["domain"] = jsonString(label + QStringLiteral(".fr"));
        out["offer"] = true;
        // An existing order does not hide that the name is free. The answer still carries the
        // quote, but "orderable" is false and "order_block" gives the reason.
        const bool ordered = !state.domainOrder.empty();
        out["orderable"] = !ordered;
        if (ordered)
            out["order_block"] = "Une commande de domaine existe déjà pour cet établissement.";
        out["quote"] = jsonString(quoteFor(label));
        out["message"] = jsonString(QString::fromUtf16(u"%1.fr est disponible.").arg(label));
    }
    call.reply->send(ok(std::move(out)));
}

// The checks run in a fixed order, name, existing order, quote, consent, and the first that fails
// decides the reply. The name is checked again because a client may order without having called
// "domain_check".
void domainOrder(SiteStore &store, const RouteCall &call, const json::object &body)
{
    SiteState &state = store.site(call.session->entreprise);
    const QString label = domainLabel(textOf(member(body, "domain")));
    if (label.isEmpty() || kTakenNames.contains(label))
        return call.reply->send(invalid(QStringLiteral("Nom de domaine indisponible.")));
    // An establishment has at most one order. Moving it to another status does not free the place;
    // it goes when the fixtures are loaded again.
    if (!state.domainOrder.empty())
        return call.reply->send(envelope(409, "domain_order_exists",
                                         QStringLiteral("Une commande de domaine existe déjà pour cet établissement.")));
    // Ties the order to the name that was checked, since a quote obtained for one label does not
    // match another.
    if (textOf(member(body, "quote")) != quoteFor(label))
        return call.reply->send(envelope(409, "quote_expired",
                                         QString::fromUtf16(u"Le devis a expiré : vérifiez à nouveau le nom.")));
    if (textOf(member(body, "consent")) != kConsentVersion)
        return call.reply->send(invalid(QStringLiteral("Consentement manquant ou périmé.")));
    json::object order;
    order["status"] = "submitted";
    order["domain"] = jsonString(label + QStringLiteral(".fr"));
    order["message"] = jsonString(QString::fromUtf16(u"Commande de %1.fr envoyée : configuration en cours.").arg(label));
    // The order is copied into the store before it is moved into the reply. The other way round,
    // the store would receive an emptied object.
    state.domainOrder = order;
    call.reply->send(ok(std::move(order)));
}

void domainStatus(SiteStore &store, const RouteCall &call)
{
    const SiteState &state = store.site(call.session->entreprise);
    // A copy, so that "none" is put in the answer alone. In the store it would make the order
    // non-empty, and domainOrder() would then report an existing one.
    json::object out = state.domainOrder;
    if (out.empty())
        out["status"] = "none";
    call.reply->send(ok(std::move(out)));
}

// POST /__sandbox/site_domain {entreprise?, status}: moves the establishment's domain order on.
void moveDomainOrder(SandboxServer &server, SiteStore &store, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    const auto &establishments = server.restaurant().establishments();
    // Without an id the first establishment is meant, or 0 when there are none. An id without a
    // site ends in the "no order" reply below, since its state is created empty.
    const int entreprise = int(intOf(member(*body, "entreprise"))
                                   .value_or(establishments.empty() ? 0 : establishments.front().id));
    SiteState &state = store.site(entreprise);
    if (state.domainOrder.empty())
        return call.reply->send(notFound(QStringLiteral("Aucune commande de domaine.")));
    const QString status = textOf(member(*body, "status"));
    // The status only has to be in this list. The current one is not looked at, so a test can jump
    // straight to "active" or go back from it.
    static const QStringList known{QStringLiteral("preparing"), QStringLiteral("submitted"), QStringLiteral("verification"),
                                   QStringLiteral("configuring"), QStringLiteral("publishing"), QStringLiteral("active"),
                                   QStringLiteral("review")};
    if (!known.contains(status))
        return call.reply->send(invalid(QStringLiteral("Statut de domaine inconnu.")));
    const QString domain = textOf(member(state.domainOrder, "domain"));
    // Once this is "active", pageAnswer() shows the domain as the site's address. For other
    // statuses the message carries the code itself, for example "Commande de chez-lea.fr :
    // verification."
    state.domainOrder["status"] = jsonString(status);
    state.domainOrder["message"] = jsonString(status == QLatin1String("active")
                                                  ? QString::fromUtf16(u"Votre domaine %1 est en ligne.").arg(domain)
                                                  : QString::fromUtf16(u"Commande de %1 : %2.").arg(domain, status));
    call.reply->send(ok(state.domainOrder));
}

} // namespace

void registerSiteCommandRoutes(RouteTable &routes, SandboxServer &server)
{
    auto *store = new SiteStore(&server);
    // Loading is split in two: the outer function builds the new sites from `next` without
    // touching the store, and the function it returns swaps them in. Until that one runs, the
    // routes go on serving the former state.
    server.addFixtures([store](const QString &, const Restaurant &next) -> std::function<void()> {
        std::map<int, SiteState> sites;
        for (const Establishment &est : next.establishments())
            sites[est.id] = seedSite(est);
        // `mutable` is needed for the move to take effect: in a const lambda the captured map
        // would be copied instead. The move empties the capture, so the function is good for one
        // run.
        return [store, sites = std::move(sites)]() mutable { store->install(std::move(sites)); };
    });
    routes.add("GET", apiRoute("/site_commande.php"), RouteAccess::Session, [&server, store](const RouteCall &call) {
        if (!siteUser(server, call))
            return;
        if (call.request.queryValue(QStringLiteral("action")) != QLatin1String("get"))
            return call.reply->send(invalid(QStringLiteral("Action inconnue.")));
        call.reply->send(ok(pageAnswer(server, store->site(call.session->entreprise), call.session->entreprise)));
    });
    routes.add("POST", apiRoute("/site_commande.php"), RouteAccess::Session, [&server, store](const RouteCall &call) {
        const std::optional<json::object> body = jsonBody(call.request, call.reply);
        // The order matters for the reply: when the body cannot be read, siteUser() is not called,
        // so a second answer cannot follow the one jsonBody() is given the reply for.
        if (!body || !siteUser(server, call))
            return;
        const QString action = textOf(member(*body, "action"));
        if (action == QLatin1String("save"))
            return save(server, *store, call, *body);
        if (action == QLatin1String("save_reviews"))
            return saveReviews(server, *store, call, *body);
        if (action == QLatin1String("domain_check"))
            return domainCheck(*store, call, *body);
        if (action == QLatin1String("domain_order"))
            return domainOrder(*store, call, *body);
        if (action == QLatin1String("domain_status"))
            return domainStatus(*store, call);
        call.reply->send(invalid(QStringLiteral("Action inconnue : %1.").arg(action)));
    });
    // Open access lets an image view load the logo without a session. The name is a key in the
    // store's map and not a path on disk, so an unknown one simply gives "not found".
    routes.add("GET", QLatin1String(kLogoPath) + QStringLiteral("{file}"), RouteAccess::Open, [store](const RouteCall &call) {
        const auto found = store->logos().find(call.param(QStringLiteral("file")));
        if (found == store->logos().end())
            return call.reply->send(notFound(QStringLiteral("Image introuvable.")));
        call.reply->send(pictureResponse(found->second.type, found->second.bytes));
    });
    routes.add("POST", QStringLiteral("/__sandbox/site_domain"), RouteAccess::Open,
               [&server, store](const RouteCall &call) { moveDomainOrder(server, *store, call); });
}

} // namespace p4v::sandbox
