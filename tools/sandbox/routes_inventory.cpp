// The catalogue as the back office serves it: the inventory grid of the mobile API and its
// back-office twin, the catalogue API, the paged article, rayon and option lists (HTML rows as the
// back office writes them) and the option groups. A control route cuts sources off so that the
// program's fallback sources can be shown and tested. The editors' routes read and save articles
// and rayons (photos included) and serve what an article links to: the kiosk's catalogue and the
// Uber Eats stores' menus. An article's preparation zones are the kitchen's (kitchen.json), its
// stores the establishment's (company.json). Back-office-only values (card colours, option
// availability, list page sizes, store menus, kiosk products and the links of the fixtures'
// articles) come from data/inventory.json.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include "sandbox/kitchen_state.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Used for two lists held per store: the menu, read from "products", and the options, read from
// "options". Both fixture lists give the label under "nom", and the ids stay text as they belong
// to the platform and not to this catalogue.
struct StoreProduct {
    QString id;
    QString name;
};

struct KioskProduct {
    QString id;
    QString name;
    QString category;
};

// Serves articles and options alike. The code that reads links from the fixtures or from a form
// refuses one whose product is empty, so a stored link names something on the platform's side.
struct ArticleLink {
    QString store; // the store's uuid
    // For an option's link this is the platform's option id, sent and read as "option_id" instead
    // of "product_id".
    QString product;
    QString name;
};

// Filled by readInventoryFixtures and swapped in whole at a load. It is not constant after that:
// optionSave writes optionAvailability and optionLinks here directly, so those two hold live state
// until the next load.
struct InventoryFixtures {
    // The two page sizes keep these defaults when list_page_size lacks their key; a value given
    // there must lie within 1 … 100, which pageCount needs since it divides by it.
    int articlesPerPage = 6;
    int rayonsPerPage = 4;
    // The words are checked against colourKeys at load time. An article without an entry has no
    // colour of its own and yields an empty word.
    QHash<int, QString> articleColours;     // article id -> colour word of the card
    // An option without an entry counts as available; optionSave removes the entry when an option
    // becomes available again.
    QHash<int, QString> optionAvailability; // option id -> "available", "today", "indefinite"
    QHash<QString, QList<StoreProduct>> storeMenus; // Uber Eats store's uuid -> its menu
    // The presence of the key matters, not only the list: an establishment with an entry counts as
    // configured even when its product list is empty.
    QHash<int, QList<KioskProduct>> kiosk; // establishment -> the kiosk's products
    QHash<int, QList<ArticleLink>> articleLinks;
    // Only the starting point: a load copies it to InventorySandbox::kioskLinks, which is what the
    // kiosk routes read and change.
    QHash<int, QString> kioskLinks; // article -> kiosk product
    QHash<QString, QList<StoreProduct>> storeOptions; // Uber Eats store's uuid -> its options
    QHash<int, QList<ArticleLink>> optionLinks;       // option -> its store links
};

// What the back office keeps of an article beyond the catalogue, once an editor saved it.
struct ArticleExtras {
    // The uuid the form sent, or the one derived from the article's id when the form left it
    // empty.
    QString uuid;
    QString description;
    // Slots as the editor shows them, 0 for an empty one. They keep their position, which
    // Article::rayonIds does not: a save with only rayon2 = 5 gives {0, 5, 0} here and [5] in the
    // article.
    std::array<int, 3> rayons{};
    // Option group slots under the same rule, 0 for an empty one. A group chosen in two slots
    // stays in both here, while Article::optionGroupIds lists it once.
    std::array<int, 6> options{};
    QList<ArticleLink> links;
};

// The state the routes of this module share. registerInventoryRoutes creates one instance and the
// handlers receive it by reference, const when they only read it.
struct InventorySandbox {
    InventoryFixtures fixtures;
    // Written by setFailing alone. "main" cuts gridData, "catalog" cuts inventoryCatalog, "list"
    // cuts articlesList and rayonsList; the other routes do not look at it.
    QSet<QString> failing; // sources cut off: "main", "catalog", "list"
    // An entry replaces the fixtures' values for its article as a whole: extrasOf returns it
    // without looking at fixtures.articleLinks, so an article saved with no links really has none.
    QHash<int, ArticleExtras> saved; // article id -> what its last save sent
    QHash<int, QString> kioskLinks;  // article -> kiosk product (the fixtures', then the saves')
    // Holds only uuids a form sent; a rayon without an entry gets the one uuidFor derives from its
    // id.
    QHash<int, QString> rayonUuids;
    // What the option editors saved (a reload of the fixtures forgets it).
    QHash<int, QString> groupInternalNames;
    // Like rayonUuids: only sent, non-empty uuids are kept, and optionGet derives the others.
    QHash<int, QString> optionUuids;
};

// The names setFailing accepts. Their order here is also the order in which failingJson lists
// them.
const QStringList kSources{QStringLiteral("main"), QStringLiteral("catalog"), QStringLiteral("list")};
// Compared with the decoded bytes, 8 388 608 at most, not with the longer base64 text of the form.
constexpr qsizetype kMaxPictureBytes = 8 * 1024 * 1024; // what the picture route serves at most

// Colour words of a card and the palette key each one is saved as.
const QHash<QString, QString> &colourKeys()
{
    // Several words may share one key, such as "success" and "vert". The values must all end in
    // "-bg": rayonColourWord cuts the last three characters to get the plain word back, so a key
    // with another ending would come out mangled.
    static const QHash<QString, QString> keys{
        {QStringLiteral("vert"), QStringLiteral("vert-bg")},     {QStringLiteral("success"), QStringLiteral("vert-bg")},
        {QStringLiteral("orange"), QStringLiteral("orange-bg")}, {QStringLiteral("warning"), QStringLiteral("orange-bg")},
        {QStringLiteral("rouge"), QStringLiteral("rouge-bg")},   {QStringLiteral("danger"), QStringLiteral("rouge-bg")},
        {QStringLiteral("rose"), QStringLiteral("rose-bg")},     {QStringLiteral("bleu"), QStringLiteral("bleu-bg")},
        {QStringLiteral("jaune"), QStringLiteral("jaune-bg")},   {QStringLiteral("violet"), QStringLiteral("violet-bg")},
        {QStringLiteral("dark"), QStringLiteral("dark-bg")},
    };
    return keys;
}

// The back office's availability of an article or option.
struct Availability {
    QString mode;  // "available", "today", "indefinite"
    QString label;
    // Must keep the "alert-" prefix, because inventoryCatalog cuts exactly six characters to
    // obtain the bare state.
    QString tone;  // "alert-success", "alert-warning", "alert-danger"
    // 1 for available, 0 for both kinds of unavailability; mode tells those two apart.
    int stock = 1;
};

// A mode that is neither "today" nor "indefinite" gives the available entry, the empty string
// included. optionRowHtml relies on that for options that have no entry in optionAvailability.
Availability availabilityOf(const QString &mode)
{
    if (mode == QLatin1String("today"))
        return {mode, QStringLiteral("Indisponible aujourd'hui"), QStringLiteral("alert-warning"), 0};
    if (mode == QLatin1String("indefinite"))
        return {mode, QStringLiteral("Indisponible (duree indeterminee)"), QStringLiteral("alert-danger"), 0};
    return {QStringLiteral("available"), QStringLiteral("Disponible"), QStringLiteral("alert-success"), 1};
}

// The catalogue's stock state as the back office's availability.
Availability availabilityOf(const Article &article)
{
    // articleSave writes the inverse of this mapping, so the two have to change together: "danger"
    // stands for indefinite, "warning" for today. Other states, "success" or an empty one, read as
    // available.
    if (article.stockState == QLatin1String("danger"))
        return availabilityOf(QStringLiteral("indefinite"));
    if (article.stockState == QLatin1String("warning"))
        return availabilityOf(QStringLiteral("today"));
    return availabilityOf(QStringLiteral("available"));
}

// As the back office escapes text into its pages.
QString html(const QString &text)
{
    // Builds a new string character by character, so the ampersands it writes are not escaped a
    // second time, as a chain of replacements in the wrong order would do. "L'eau <b>" becomes
    // "L&#039;eau &lt;b&gt;".
    QString out;
    // Enough for text without special characters; the string grows by itself when replacements
    // make it longer.
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        // The quotes matter because the rows also put text into double-quoted attributes, such as
        // the picture's src.
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#039;"); break;
        default: out += c;
        }
    }
    return out;
}

// Always two decimals and a comma: 12.5 becomes "12.50", then "12,50 €". QString::number ignores
// the locale, so there is a dot to replace whatever the machine's settings.
QString frenchPrice(double price)
{
    return QString::number(price, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) + QString::fromUtf8(" €");
}

// A name-based uuid: the same id gives the same value in any run and after any reload, so nothing
// has to be stored for it. It equals uuidFor("article", id), since both hash the text
// "article-<id>".
QString articleUuid(int id)
{
    return QUuid::createUuidV5(QUuid(), QStringLiteral("article-%1").arg(id)).toString(QUuid::WithoutBraces);
}

// A view of one establishment's part of the catalogue, built anew for a request and dropped with
// it. It holds addresses of the restaurant's own objects, so it must not be kept across a call
// that adds, removes or reorders rayons, articles or groups.
class Catalogue {
public:
    // Filtering once here keeps the restaurant's order and means that the later lookups cannot
    // reach another establishment's objects.
    Catalogue(const Restaurant &restaurant, const InventoryFixtures &fixtures, int entreprise)
        : m_fixtures(fixtures)
    {
        for (const Rayon &rayon : restaurant.rayons()) {
            if (rayon.entreprise == entreprise)
                m_rayons.append(&rayon);
        }
        for (const Article &article : restaurant.articles()) {
            if (article.entreprise == entreprise)
                m_articles.append(&article);
        }
        for (const OptionGroup &group : restaurant.optionGroups()) {
            if (group.entreprise == entreprise)
                m_groups.append(&group);
        }
    }

    const QList<const Rayon *> &rayons() const { return m_rayons; }
    const QList<const OptionGroup *> &groups() const { return m_groups; }

    // Null for an unknown id, for 0 and for a rayon of another establishment, as the search covers
    // only the filtered list.
    const Rayon *rayon(int id) const
    {
        for (const Rayon *rayon : m_rayons) {
            if (rayon->id == id)
                return rayon;
        }
        return nullptr;
    }

    // The first id is the main one, 0 when the article has no rayon. articleSave fills rayonIds in
    // slot order, so the main rayon is the first slot in use.
    static int mainRayon(const Article &article) { return article.rayonIds.isEmpty() ? 0 : article.rayonIds.first(); }

    // The articles of a rayon (0: those without one), in catalogue order.
    QList<const Article *> articlesIn(int rayonId) const
    {
        QList<const Article *> found;
        for (const Article *article : m_articles) {
            // Looks at the whole id list, not just the main rayon: an article in rayons 2 and 5 is
            // found under both, and counts in the articles_count of both.
            if (rayonId == 0 ? article->rayonIds.isEmpty() : article->rayonIds.contains(rayonId))
                found.append(article);
        }
        return found;
    }

    // Every article by main rayon, in rayon order, those without rayon last: the list's order.
    QList<const Article *> articlesByRayon() const
    {
        // Places an article once, under its main rayon, even if it has several. With rayons [2, 1]
        // and articles A (1), B (2) and C (none), the result is B, A, C.
        QList<const Article *> ordered;
        for (const Rayon *rayon : m_rayons) {
            for (const Article *article : m_articles) {
                if (mainRayon(*article) == rayon->id)
                    ordered.append(article);
            }
        }
        for (const Article *article : m_articles) {
            // Compares addresses, so it finds exactly the articles the first pass did not place:
            // those without rayon and those whose main rayon is not among this establishment's.
            if (!ordered.contains(article))
                ordered.append(article);
        }
        return ordered;
    }

    // Two lookups in a row, article to word and word to key: an article coloured "danger" gives
    // "rouge-bg". A miss in the first gives an empty word, which has no key either, so an
    // uncoloured article yields an empty string.
    QString colourKey(const Article &article) const
    {
        return colourKeys().value(m_fixtures.articleColours.value(article.id));
    }

    // The common form of a rayon for the grid, the catalogue API (which adds fields to it) and the
    // parents of the paged list; a change here reaches all three.
    json::object rayonJson(const Rayon &rayon) const
    {
        // A parentId of 0 means top level. A parent that is not found is treated the same way for
        // the name: parent_name is then sent empty, while parent_id still carries the stored
        // value.
        const Rayon *parent = rayon.parentId > 0 ? this->rayon(rayon.parentId) : nullptr;
        bool hasChildren = false;
        for (const Rayon *other : m_rayons)
            hasChildren = hasChildren || other->parentId == rayon.id;
        json::object map;
        map["id"] = rayon.id;
        map["nom"] = jsonString(rayon.name);
        map["image"] = jsonString(rayon.imageUrl);
        // The rayon stores the bare word, "rouge", and the answer adds the suffix, "rouge-bg"; an
        // empty word means the default, "second-bg". rayonColourWord undoes both when a form sends
        // the value back.
        map["couleur"] = jsonString(rayon.color.isEmpty() ? QStringLiteral("second-bg") : rayon.color + QStringLiteral("-bg"));
        map["border"] = "defaut";
        map["articles_count"] = articlesIn(rayon.id).size();
        map["is_virtual"] = false;
        map["parent_id"] = rayon.parentId;
        map["parent_name"] = jsonString(parent ? parent->name : QString());
        map["has_children"] = hasChildren;
        return map;
    }

    // The article of the grid, identical for the mobile API and the back office. The description
    // goes out empty here; articleGet is the route that sends the saved one.
    json::object gridArticleJson(const Article &article) const
    {
        const Availability availability = availabilityOf(article);
        json::object map;
        map["id"] = article.id;
        map["uuid"] = jsonString(articleUuid(article.id));
        map["nom"] = jsonString(article.name);
        map["description"] = "";
        // Sent as text with a dot and two decimals, "12.50", whereas inventoryCatalog sends the
        // price as a JSON number.
        map["prix_label"] = jsonString(QString::number(article.price, 'f', 2));
        // No fixed number of decimals, so 20 gives "20" and 5.5 gives "5.5".
        map["tva"] = jsonString(QString::number(article.vatRate));
        map["image"] = jsonString(article.imageUrl);
        map["stock"] = availability.stock;
        map["stock_mode"] = jsonString(availability.mode);
        map["stock_label"] = jsonString(availability.label);
        map["stock_class"] = jsonString(availability.tone);
        map["couleur"] = jsonString(colourKey(article));
        map["rayon1"] = mainRayon(article);
        return map;
    }

    // One row of the back office's articles table.
    QString articleRowHtml(const Article &article) const
    {
        const Availability availability = availabilityOf(article);
        const QString colour = m_fixtures.articleColours.value(article.id);
        // Uses the colour word itself, not its palette key: "danger" gives var(--danger) here
        // where the grid's JSON says "rouge-bg".
        const QString border = colour.isEmpty() ? QStringLiteral("var(--second)") : QStringLiteral("var(--%1)").arg(colour);
        // The two numbers fill %1 and %2 first, then the six texts go in with a single call. That
        // call replaces its placeholders in one pass, so a name that contains "%5" stays as typed
        // instead of being filled by a later argument. An article without rayon carries -1 as its
        // data-rayon-id.
        return QStringLiteral("<tr class=\"article-draggable-row align-middle\" data-article-id=\"%1\" data-rayon-id=\"%2\" draggable=\"true\">"
                              "<td class=\"drag-handle\"><i class=\"ti ti-grip-vertical\"></i></td>"
                              "<td><div class=\"d-flex align-items-center gap-2\">"
                              "<img src=\"%3\" style=\"width:38px;height:38px;border-radius:8px;border: 1px solid %4\" alt=\"\">"
                              "<span class=\"second fs-13 fw-400\">%5</span></div></td>"
                              "<td style=\"width:100px\"><span class=\"fs-13\">%6</span></td>"
                              "<td><span class=\"%7 badge fs-12\">%8</span></td>"
                              "<td class=\"text-end\"><button class=\"btn btn-sm\" data-action=\"edit\">Modifier</button></td></tr>\n")
            .arg(article.id)
            .arg(mainRayon(article) > 0 ? mainRayon(article) : -1)
            .arg(html(article.imageUrl), border, html(article.name), frenchPrice(article.price), availability.tone,
                 html(availability.label));
    }

    // The heading articlesList puts before a run of articles with the same main rayon. An id that
    // finds no rayon, 0 in particular, gets the title "Sans rayon".
    QString groupRowHtml(int rayonId) const
    {
        const Rayon *rayon = this->rayon(rayonId);
        return QStringLiteral("<tr class=\"article-group-row\" data-group-rayon-id=\"%1\"><td colspan=\"5\">"
                              "<span class=\"article-group-title fw-500\">%2</span></td></tr>\n")
            .arg(rayonId)
            .arg(html(rayon ? rayon->name : QStringLiteral("Sans rayon")));
    }

    QString rayonRowHtml(const Rayon &rayon) const
    {
        // The same default and suffix as in rayonJson, here as the name of a CSS variable: "rouge"
        // gives var(--rouge-bg).
        const QString fill = rayon.color.isEmpty() ? QStringLiteral("second-bg") : rayon.color + QStringLiteral("-bg");
        // The id goes in alone and the three texts together, so a "%4" inside a rayon's name is
        // not taken for the placeholder of the count.
        return QStringLiteral("<tr class=\"rayon-row\" data-rayon-id=\"%1\">"
                              "<td><div class=\"d-flex align-items-center gap-2\">"
                              "<span class=\"rayon-dot\" style=\"background: var(--%2); border: 2px solid var(--defaut)\"></span>"
                              "<span class=\"fw-400 defaut fs-14\">%3</span></div></td>"
                              "<td>%4</td><td class=\"text-end\"></td></tr>\n")
            .arg(rayon.id)
            .arg(fill, html(rayon.name), QString::number(articlesIn(rayon.id).size()));
    }

    QString optionRowHtml(const OptionGroup &group, const OptionItem &option) const
    {
        // The availability comes from the fixtures' table and not from the option itself; a
        // missing entry gives an empty mode and thus "Disponible".
        const Availability availability = availabilityOf(m_fixtures.optionAvailability.value(option.id));
        // A free option leaves the price cell empty rather than showing "0,00 €".
        const QString price = option.price > 0 ? frenchPrice(option.price) : QString();
        return QStringLiteral("<tr data-option-id=\"%1\" data-group-id=\"%2\" class=\"option-row\">"
                              "<td><span class=\"fs-14\">%3</span></td><td>%4</td><td>%5</td>"
                              "<td><span class=\"%6 badge\">%7</span></td><td class=\"text-end\"></td></tr>\n")
            .arg(option.id)
            .arg(group.id)
            .arg(html(option.name), price, html(group.name), availability.tone, html(availability.label));
    }

private:
    // A reference, not a copy: the fixtures must outlive the view. The handlers pass those of the
    // shared state, which the routes keep alive.
    const InventoryFixtures &m_fixtures;
    QList<const Rayon *> m_rayons;
    QList<const Article *> m_articles;
    QList<const OptionGroup *> m_groups;
};

// The page asked (1 when missing or wrong) within 1 … pages.
int askedPage(const HttpRequest &request, int pages)
{
    bool numeric = false;
    const int page = request.queryValue(QStringLiteral("page")).trimmed().toInt(&numeric);
    // The upper bound is raised to at least 1 because std::clamp needs its bounds in order. Of
    // three pages, page=9 gives 3, page=-2 gives 1 and page=abc gives 1.
    return std::clamp(numeric ? page : 1, 1, std::max(pages, 1));
}

int pageCount(qsizetype items, int perPage)
{
    // Adding perPage - 1 before the division rounds up: 13 items by 6 give 18 / 6 = 3 pages. An
    // empty list gives 0 and is raised to 1, so there is always a page to show. perPage must be at
    // least 1.
    return std::max(1, int((items + perPage - 1) / perPage));
}

// Both kinds of answer of a cut-off source.
void failMobile(const Reply &reply)
{
    // The mobile form of the failure carries the 503 in its envelope, unlike the back office's,
    // which only shows it in the body.
    reply->send(envelope(503, "source_unavailable", QStringLiteral("Source coupée par le bac à sable.")));
}

// The AJAX form: the answer goes out through ok() and the failure shows only in "success": false.
void failAjax(const Reply &reply)
{
    json::object out;
    out["success"] = false;
    out["message"] = jsonString(QStringLiteral("Source coupée par le bac à sable."));
    reply->send(ok(std::move(out)));
}

// The base of the AJAX answers that succeed; the handlers add their own fields to it before
// sending.
json::object ajaxSuccess()
{
    json::object out;
    out["success"] = true;
    return out;
}

// One handler for two routes: mobile selects the failure's form and whether the answer holds a
// "success" field. The lists themselves are built the same way for both, so the two cannot drift
// apart.
void gridData(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call, bool mobile)
{
    // Tested before anything is read, so a cut-off source fails whatever the mode asked for.
    if (inventory.failing.contains(QStringLiteral("main")))
        return mobile ? failMobile(call.reply) : failAjax(call.reply);
    const Catalogue catalogue(server.restaurant(), inventory.fixtures, call.session->entreprise);
    // Trimmed and lowered, so "Rayons" is accepted like "rayons".
    const QString mode = call.request.queryValue(QStringLiteral("mode")).trimmed().toLower();
    json::object out = mobile ? json::object() : ajaxSuccess();
    if (mode == QLatin1String("rayons")) {
        json::array rayons;
        for (const Rayon *rayon : catalogue.rayons())
            rayons.push_back(catalogue.rayonJson(*rayon));
        out["rayons"] = std::move(rayons);
    } else if (mode == QLatin1String("articles")) {
        // A missing, unreadable or negative rayon_id becomes 0, for which articlesIn returns the
        // articles without rayon.
        const int rayonId = std::max(0, call.request.queryValue(QStringLiteral("rayon_id")).trimmed().toInt());
        json::array articles;
        for (const Article *article : catalogue.articlesIn(rayonId))
            articles.push_back(catalogue.gridArticleJson(*article));
        out["articles"] = std::move(articles);
    } else {
        // An unknown or missing mode is refused in the same form for both callers, after the
        // object begun above is simply dropped.
        return call.reply->send(invalid(QStringLiteral("Mode inventaire invalide.")));
    }
    call.reply->send(ok(std::move(out)));
}

// Sends the whole catalogue at once, unpaged: all of the establishment's rayons, and its articles
// in the order of articlesByRayon. An article occurs once and names its rayons in rayon_ids.
void inventoryCatalog(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    if (inventory.failing.contains(QStringLiteral("catalog")))
        return failMobile(call.reply);
    const Catalogue catalogue(server.restaurant(), inventory.fixtures, call.session->entreprise);
    json::array rayons;
    for (const Rayon *rayon : catalogue.rayons()) {
        // Starts from the grid's form and adds the API's own names, so a rayon carries both "nom"
        // and "name", "image" and "image_url".
        json::object map = catalogue.rayonJson(*rayon);
        map["name"] = jsonString(rayon->name);
        map["image_url"] = jsonString(rayon->imageUrl);
        rayons.push_back(std::move(map));
    }
    json::array products;
    for (const Article *article : catalogue.articlesByRayon()) {
        json::array rayonIds;
        for (const int id : article->rayonIds)
            rayonIds.push_back(id);
        const Availability availability = availabilityOf(*article);
        json::object map;
        map["id"] = article->id;
        map["name"] = jsonString(article->name);
        // A plain number, so a reader must not expect the two-decimal text of the grid's
        // prix_label.
        map["price"] = article->price;
        map["image_url"] = jsonString(article->imageUrl);
        map["rayon_ids"] = std::move(rayonIds);
        // Gives back the words Article::stockState uses: success, warning or danger. A stock state
        // unknown to availabilityOf therefore leaves here as "success".
        map["stock_state"] = jsonString(availability.tone.mid(6)); // "alert-warning" -> "warning"
        map["stock_label"] = jsonString(availability.label);
        products.push_back(std::move(map));
    }
    json::object out;
    out["rayons"] = std::move(rayons);
    out["products"] = std::move(products);
    call.reply->send(ok(std::move(out)));
}

// Pages over the articles sorted by main rayon and writes a heading row where the rayon changes.
// Headings do not count towards the page size: a page of 6 articles from two rayons holds 8 rows.
void articlesList(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    if (inventory.failing.contains(QStringLiteral("list")))
        return failAjax(call.reply);
    const Catalogue catalogue(server.restaurant(), inventory.fixtures, call.session->entreprise);
    const QList<const Article *> articles = catalogue.articlesByRayon();
    const int perPage = inventory.fixtures.articlesPerPage;
    const int pages = pageCount(articles.size(), perPage);
    const int page = askedPage(call.request, pages);
    QString rows;
    // Starts at -1 and not at 0, since 0 is the value for articles without rayon. The first
    // article of a page thus gets a heading, and a rayon split over two pages has its heading on
    // both.
    int groupRayon = -1;
    // mid() cuts at the end of the list: 13 articles by 6 give a third page of mid(12, 6) with the
    // single remaining one. The cast makes the multiplication happen in the wider type.
    for (const Article *article : articles.mid(qsizetype(page - 1) * perPage, perPage)) {
        const int rayonId = Catalogue::mainRayon(*article);
        if (rayonId != groupRayon) {
            groupRayon = rayonId;
            rows += catalogue.groupRowHtml(rayonId);
        }
        rows += catalogue.articleRowHtml(*article);
    }
    json::object out = ajaxSuccess();
    out["html"] = jsonString(rows);
    out["current_page"] = page;
    out["total_pages"] = pages;
    // Counts the articles of all pages, not the rows in the HTML.
    out["total"] = articles.size();
    call.reply->send(ok(std::move(out)));
}

// The HTML covers one page of rayons, while "parents" covers the whole establishment on any page.
void rayonsList(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    if (inventory.failing.contains(QStringLiteral("list")))
        return failAjax(call.reply);
    const Catalogue catalogue(server.restaurant(), inventory.fixtures, call.session->entreprise);
    const QList<const Rayon *> &rayons = catalogue.rayons();
    const int perPage = inventory.fixtures.rayonsPerPage;
    const int pages = pageCount(rayons.size(), perPage);
    const int page = askedPage(call.request, pages);
    QString rows;
    for (const Rayon *rayon : rayons.mid(qsizetype(page - 1) * perPage, perPage))
        rows += catalogue.rayonRowHtml(*rayon);
    // Taken from the full list, not the page's part. Only top-level rayons qualify, which matches
    // rayonSave: it refuses a parent that has a parent itself.
    json::array parents;
    for (const Rayon *rayon : rayons) {
        if (rayon->parentId == 0)
            parents.push_back(catalogue.rayonJson(*rayon));
    }
    json::object out = ajaxSuccess();
    out["html"] = jsonString(rows);
    out["parents"] = std::move(parents);
    out["current_page"] = page;
    out["total_pages"] = pages;
    call.reply->send(ok(std::move(out)));
}

// Not tied to any of the sources that can be cut off, so it answers even when all three are. The
// fields are those of groupJson and should stay the same in both places.
void optionGroups(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    const Catalogue catalogue(server.restaurant(), inventory.fixtures, call.session->entreprise);
    json::array groups;
    for (const OptionGroup *group : catalogue.groups()) {
        json::object map;
        map["id"] = group->id;
        map["nom"] = jsonString(group->name);
        // Until an editor has saved the group, its internal name is its public name in lower case.
        map["nom_interne"] = jsonString(inventory.groupInternalNames.value(group->id, group->name.toLower()));
        map["type"] = group->type;
        map["obligatoire"] = group->required;
        map["edit_only"] = group->editOnly;
        // optionGroupSave stores 0 for groups that have no maximum; those are sent with 2 so that
        // the field holds a usable number.
        map["max_choices"] = group->maxChoices > 0 ? group->maxChoices : 2;
        groups.push_back(std::move(map));
    }
    json::object out = ajaxSuccess();
    out["groups"] = std::move(groups);
    call.reply->send(ok(std::move(out)));
}

void optionsList(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    const Catalogue catalogue(server.restaurant(), inventory.fixtures, call.session->entreprise);
    // Missing or unreadable gives 0, which then has to match a group's id like any other number;
    // if none does, the answer is the refusal below.
    const int groupId = call.request.queryValue(QStringLiteral("group_id")).trimmed().toInt();
    const OptionGroup *group = nullptr;
    for (const OptionGroup *candidate : catalogue.groups()) {
        if (candidate->id == groupId)
            group = candidate;
    }
    if (!group) {
        json::object out;
        out["success"] = false;
        out["message"] = jsonString(QStringLiteral("Groupe d'options introuvable."));
        return call.reply->send(ok(std::move(out)));
    }
    bool numeric = false;
    int perPage = call.request.queryValue(QStringLiteral("page_size")).trimmed().toInt(&numeric);
    // Unlike the other two lists, the page size comes from the request: 32 when missing or
    // unreadable, otherwise held within 1 … 100. So 500 gives 100 and 0 gives 1, which keeps
    // pageCount from dividing by zero.
    perPage = std::clamp(numeric ? perPage : 32, 1, 100);
    const int pages = pageCount(group->options.size(), perPage);
    const int page = askedPage(call.request, pages);
    QString rows;
    for (const OptionItem &option : group->options.mid(qsizetype(page - 1) * perPage, perPage))
        rows += catalogue.optionRowHtml(*group, option);
    json::object out = ajaxSuccess();
    out["html"] = jsonString(rows);
    out["current_page"] = page;
    out["total_pages"] = pages;
    call.reply->send(ok(std::move(out)));
}

// ---- The editors ---------------------------------------------------------------------------------

// A refusal as the back office's AJAX handlers answer it.
void refuse(const Reply &reply, const QString &message)
{
    // The same shape as failAjax, with the caller's own message. A handler returns right after it,
    // so that a request gets one answer.
    json::object out;
    out["success"] = false;
    out["message"] = jsonString(message);
    reply->send(ok(std::move(out)));
}

// Deterministic like articleUuid, with the kind in the hashed text so that rayon 4 and option 4
// get different uuids.
QString uuidFor(const QString &kind, int id)
{
    return QUuid::createUuidV5(QUuid(), QStringLiteral("%1-%2").arg(kind).arg(id)).toString(QUuid::WithoutBraces);
}

// A delivery-platform store of the establishment.
const VirtualStore *storeOf(const Restaurant &restaurant, int entreprise, const QString &uuid)
{
    // Null for an unknown establishment and for a store that belongs to another one. The platform
    // is not looked at here; callers that need an Uber store test it themselves.
    const Establishment *est = restaurant.establishment(entreprise);
    if (!est)
        return nullptr;
    for (const VirtualStore &store : est->virtualStores) {
        if (store.uuid == uuid)
            return &store;
    }
    return nullptr;
}

// The article as its editor reads it, with what the last save sent (else the fixtures' values).
ArticleExtras extrasOf(const InventorySandbox &inventory, const Article &article)
{
    // Once saved, the article's extras come whole from the save: nothing is merged with the
    // fixtures, and an emptied description stays empty.
    if (const auto found = inventory.saved.constFind(article.id); found != inventory.saved.constEnd())
        return *found;
    ArticleExtras extras;
    extras.uuid = articleUuid(article.id);
    // Without a save, the ids fill the slots from the left and the rest stays 0: [4, 9] gives {4,
    // 9, 0}. Ids beyond the third have no slot and are not shown in the editor.
    for (int i = 0; i < 3 && i < article.rayonIds.size(); ++i)
        extras.rayons[std::size_t(i)] = article.rayonIds[i];
    for (int i = 0; i < 6 && i < article.optionGroupIds.size(); ++i)
        extras.options[std::size_t(i)] = article.optionGroupIds[i];
    extras.links = inventory.fixtures.articleLinks.value(article.id);
    return extras;
}

QString availabilityModeOf(const Article &article)
{
    return availabilityOf(article).mode;
}

// Gathers the editor's article from four places: the catalogue, the extras of the last save, the
// colour from the fixtures and the preparation zones from the kitchen. articleSave spreads the
// form over the same places, apart from the colour.
void articleGet(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    const int id = call.request.queryValue(QStringLiteral("id")).trimmed().toInt();
    // Looked up within the session's establishment, so an id that exists elsewhere is answered as
    // not found.
    const Article *article = server.restaurant().article(call.session->entreprise, id);
    if (!article)
        return refuse(call.reply, QStringLiteral("Article introuvable."));
    const Catalogue catalogue(server.restaurant(), inventory.fixtures, call.session->entreprise);
    const ArticleExtras extras = extrasOf(inventory, *article);
    const Availability availability = availabilityOf(*article);
    json::object map;
    map["id"] = article->id;
    map["uuid"] = jsonString(extras.uuid);
    map["nom"] = jsonString(article->name);
    map["description"] = jsonString(extras.description);
    map["prix"] = jsonString(QString::number(article->price, 'f', 2));
    map["tva"] = jsonString(QString::number(article->vatRate));
    map["image"] = jsonString(article->imageUrl);
    map["stock"] = availability.stock;
    map["stock_mode"] = jsonString(availability.mode);
    map["stock_label"] = jsonString(availability.label);
    map["stock_class"] = jsonString(availability.tone);
    map["couleur"] = jsonString(catalogue.colourKey(*article));
    // The slots are numbered from 1 in the answer and from 0 in the array. Empty ones are sent as
    // 0, where the form of articleSave marks them by an empty text.
    for (int i = 0; i < 3; ++i)
        map[QStringLiteral("rayon%1").arg(i + 1).toStdString()] = extras.rayons[std::size_t(i)];
    for (int i = 0; i < 6; ++i)
        map[QStringLiteral("option%1").arg(i + 1).toStdString()] = extras.options[std::size_t(i)];
    json::array zones;
    // Asked from the kitchen at each request, not kept in the extras, so a change made on the
    // kitchen's side shows here at once.
    for (const int zone : kitchenOf(server).articleZones(call.session->entreprise, article->id))
        zones.push_back(zone);
    map["preparation_zone_ids"] = std::move(zones);
    json::array links;
    for (const ArticleLink &link : extras.links) {
        json::object item;
        item["brand_uuid"] = jsonString(link.store);
        item["product_id"] = jsonString(link.product);
        item["product_nom"] = jsonString(link.name);
        links.push_back(std::move(item));
    }
    json::object out = ajaxSuccess();
    out["article"] = std::move(map);
    out["links"] = std::move(links);
    call.reply->send(ok(std::move(out)));
}

// A number of the form ("12.5", "12,5"); none for anything else or a negative one.
std::optional<double> amountOf(const QString &text)
{
    bool numeric = false;
    // Works on a copy, since replace() changes the string. "12,5" becomes 12.5, while "1,234.5"
    // becomes "1.234.5" and is refused, so thousands separators are not accepted.
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&numeric);
    if (!numeric || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

// A picture sent as a data URL: its type's file extension and its bytes.
struct SentPicture {
    QString extension;
    // The decoded bytes, never empty and at most kMaxPictureBytes long.
    QByteArray bytes;
};

std::optional<SentPicture> pictureOfDataUrl(const QString &value)
{
    static const QHash<QString, QString> extensions{{QStringLiteral("image/png"), QStringLiteral("png")},
                                                    {QStringLiteral("image/jpeg"), QStringLiteral("jpg")},
                                                    {QStringLiteral("image/webp"), QStringLiteral("webp")},
                                                    {QStringLiteral("image/gif"), QStringLiteral("gif")}};
    // The first comma separates the head from the data. Without one the head stays empty and fails
    // the next test.
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    // Only the head is lowered: base64 distinguishes upper and lower case, so the data must stay
    // untouched.
    const QString head = comma < 0 ? QString() : value.left(comma).toLower();
    if (!head.startsWith(QLatin1String("data:")) || !head.endsWith(QLatin1String(";base64")))
        return std::nullopt;
    // Cuts the 5 characters of "data:" and the 7 of ";base64". "data:image/png;base64" has 21,
    // which leaves 9: "image/png". A head with a further parameter gives a type missing from the
    // table and is refused.
    const QString type = head.mid(5, head.size() - 5 - 7);
    // The option makes decoding fail at a character outside the alphabet instead of skipping it,
    // so damaged data is refused rather than stored as a broken picture.
    const auto decoded = QByteArray::fromBase64Encoding(value.mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!extensions.contains(type) || !decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > kMaxPictureBytes)
        return std::nullopt;
    return SentPicture{extensions.value(type), *decoded};
}

// Works in two parts: first the whole form is read and checked, then the catalogue, the extras and
// the kitchen are written. Since the refusals all lie in the first part, a refused form changes
// nothing and creates no half-filled article. New checks belong before the point where the article
// is added.
void articleSave(SandboxServer &server, InventorySandbox &inventory, const RouteCall &call)
{
    const QList<QPair<QString, QString>> form = decodeFormText(call.request.body);
    const int entreprise = call.session->entreprise;
    Restaurant &restaurant = server.restaurant();
    const QString idText = formValue(form, QStringLiteral("id"));
    Article *existing = nullptr;
    // An empty or missing id asks for a new article. An id that is given must exist in this
    // establishment; it is never taken as the id of a new one.
    if (!idText.isEmpty()) {
        existing = restaurant.editableArticle(entreprise, idText.toInt());
        if (!existing)
            return refuse(call.reply, QStringLiteral("Article introuvable."));
    }
    const QString name = formValue(form, QStringLiteral("nom"));
    if (name.isEmpty())
        return refuse(call.reply, QString::fromUtf8("Le nom de l’article est obligatoire."));
    const std::optional<double> price = amountOf(formValue(form, QStringLiteral("prix")));
    // Tests whether a value is there, not whether it is non-zero: a price of 0 passes, a missing
    // one does not.
    if (!price)
        return refuse(call.reply, QStringLiteral("Prix invalide."));
    const std::optional<double> vat = amountOf(formValue(form, QStringLiteral("tva")));
    if (!vat)
        return refuse(call.reply, QStringLiteral("TVA invalide."));

    ArticleExtras extras;
    extras.uuid = formValue(form, QStringLiteral("uuid"));
    extras.description = formValue(form, QStringLiteral("description"));
    // An empty slot becomes 0. A filled one must name a rayon of this establishment, so an
    // unreadable text, which toInt turns into 0, is refused unless a rayon 0 existed.
    for (int i = 0; i < 3; ++i) {
        const QString text = formValue(form, QStringLiteral("rayon%1").arg(i + 1));
        const int id = text.toInt();
        if (!text.isEmpty() && !restaurant.rayon(entreprise, id))
            return refuse(call.reply, QStringLiteral("Rayon inconnu : %1.").arg(text));
        extras.rayons[std::size_t(i)] = text.isEmpty() ? 0 : id;
    }
    // The same rule for the six option group slots, checked against the establishment's own
    // groups.
    for (int i = 0; i < 6; ++i) {
        const QString text = formValue(form, QStringLiteral("option%1").arg(i + 1));
        const int id = text.toInt();
        if (!text.isEmpty() && !restaurant.optionGroup(entreprise, id))
            return refuse(call.reply, QStringLiteral("Groupe d'options inconnu : %1.").arg(text));
        extras.options[std::size_t(i)] = text.isEmpty() ? 0 : id;
    }
    const QString mode = formValue(form, QStringLiteral("article_dispo_mode"));
    // The mode is compulsory for an article: a missing one is refused. optionSave is laxer and
    // takes anything unknown as available.
    if (mode != QLatin1String("available") && mode != QLatin1String("today") && mode != QLatin1String("indefinite"))
        return refuse(call.reply, QStringLiteral("Disponibilité inconnue."));
    // The kitchen's zones that prepare the article; not sent: kept as they are.
    SandboxKitchen &kitchen = kitchenOf(server);
    // Keeps two cases apart: empty means the field was not sent and the zones stay, while a value
    // holding an empty list means that the article is to have no zone.
    std::optional<QList<int>> zoneIds;
    if (hasFormField(form, QStringLiteral("preparation_zone_ids"))) {
        const std::optional<json::value> zones = parseJson(formValue(form, QStringLiteral("preparation_zone_ids")).toUtf8());
        if (!zones || !zones->is_array())
            return refuse(call.reply, QString::fromUtf8("Zones de préparation invalides."));
        // Set before the loop, so that "[]" counts as sent and clears the zones.
        zoneIds.emplace();
        for (const json::value &zone : zones->get_array()) {
            // An item that is not a whole number reads as 0 and has to pass the zone lookup like
            // any other id.
            const int id = int(intOf(&zone).value_or(0));
            if (!kitchen.zone(entreprise, id))
                return refuse(call.reply, QString::fromUtf8("Zone de préparation inconnue."));
            zoneIds->append(id);
        }
    }
    // The field has to hold a JSON array, so an article without links must send "[]"; leaving it
    // out is refused, contrary to the zones.
    const std::optional<json::value> links = parseJson(formValue(form, QStringLiteral("virtual_links_json")).toUtf8());
    if (!links || !links->is_array())
        return refuse(call.reply, QStringLiteral("Liaisons Uber invalides."));
    for (const json::value &item : links->get_array()) {
        const ArticleLink link{textOf(member(item, "brand_uuid")), textOf(member(item, "product_id")),
                               textOf(member(item, "product_nom"))};
        // A link needs a store of the same establishment and a product id. One wrong link refuses
        // the whole form.
        if (!storeOf(restaurant, entreprise, link.store) || link.product.isEmpty())
            return refuse(call.reply, QStringLiteral("Liaison Uber invalide."));
        extras.links.append(link);
    }
    QString image = formValue(form, QStringLiteral("image"));
    std::optional<SentPicture> photo;
    // Only a picture sent inline is decoded. Any other text, such as the address articleGet gave
    // out, is kept as it is, so saving without touching the picture leaves it in place.
    if (image.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        photo = pictureOfDataUrl(image);
        if (!photo)
            return refuse(call.reply, QStringLiteral("Image invalide."));
    }

    // The checks are over and the writes begin; nothing below refuses any more.
    Article *article = existing;
    if (!article) {
        Article fresh;
        fresh.entreprise = entreprise;
        // The article must be added before its fields are filled, because its id comes from the
        // restaurant and the picture's name, the derived uuid and the extras all need that id. The
        // pointer refers to the stored article, not to the local one.
        article = &restaurant.addArticle(fresh);
    }
    article->name = name;
    article->price = *price;
    article->vatRate = *vat;
    article->rayonIds.clear();
    // Drops the empty slots but keeps their order, so the first filled slot becomes the main
    // rayon.
    for (const int id : extras.rayons) {
        if (id > 0)
            article->rayonIds.append(id);
    }
    article->optionGroupIds.clear();
    for (const int id : extras.options) {
        // An option group chosen twice is attached once, at its first place: slots 3, 0, 3, 8 give
        // [3, 8].
        if (id > 0 && !article->optionGroupIds.contains(id))
            article->optionGroupIds.append(id);
    }
    // The inverse of availabilityOf(Article). The mode was checked above, so the last branch
    // stands for "available" alone.
    article->stockState = mode == QLatin1String("today") ? QStringLiteral("warning")
                          : mode == QLatin1String("indefinite") ? QStringLiteral("danger")
                                                                 : QStringLiteral("success");
    // The catalogue keeps the label in lower case, "disponible", where the back office's lists
    // show "Disponible".
    article->stockLabel = availabilityOf(mode).label.toLower();
    // Stores the bytes under a name built from the article's id and replaces the inline data by
    // the address returned, so that the long data URL never gets into the catalogue.
    if (photo)
        image = restaurant.addUploadedPicture(QStringLiteral("article-%1").arg(article->id), photo->extension, photo->bytes);
    // Also assigned when the form sent no image, which removes the previous one.
    article->imageUrl = image;
    // Has to wait until here: a new article has no id to derive a uuid from before it is added.
    if (extras.uuid.isEmpty())
        extras.uuid = articleUuid(article->id);
    // Replaces what an earlier save left, links included; nothing is merged.
    inventory.saved.insert(article->id, extras);
    // Done only when the form named the zones. An empty list is passed on too and takes the
    // article out of its zones.
    if (zoneIds)
        kitchen.setArticleZones(entreprise, article->id, *zoneIds);

    json::object out = ajaxSuccess();
    out["message"] = jsonString(QString::fromUtf8("Article enregistré."));
    out["id"] = article->id;
    call.reply->send(ok(std::move(out)));
}

// Works on the restaurant directly, so the rayon editor can ask it without building a Catalogue.
// The establishment is compared as well as the parent id.
bool hasChildren(const Restaurant &restaurant, int entreprise, int id)
{
    return std::any_of(restaurant.rayons().begin(), restaurant.rayons().end(),
                       [&](const Rayon &rayon) { return rayon.entreprise == entreprise && rayon.parentId == id; });
}

void rayonGet(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    const int entreprise = call.session->entreprise;
    const Rayon *rayon = server.restaurant().rayon(entreprise, call.request.queryValue(QStringLiteral("id")).trimmed().toInt());
    if (!rayon)
        return refuse(call.reply, QStringLiteral("Rayon introuvable."));
    json::object map;
    map["id"] = rayon->id;
    // A uuid sent by an earlier save wins over the derived one.
    map["uuid"] = jsonString(inventory.rayonUuids.value(rayon->id, uuidFor(QStringLiteral("rayon"), rayon->id)));
    map["nom"] = jsonString(rayon->name);
    map["image"] = jsonString(rayon->imageUrl);
    // Written as in rayonJson, suffix included, so the editor can send the value back as it got it
    // and rayonSave reduces it to the same word.
    map["couleur"] = jsonString(rayon->color.isEmpty() ? QStringLiteral("second-bg") : rayon->color + QStringLiteral("-bg"));
    map["parent_id"] = rayon->parentId;
    map["has_children"] = hasChildren(server.restaurant(), entreprise, rayon->id);
    json::object out = ajaxSuccess();
    out["rayon"] = std::move(map);
    call.reply->send(ok(std::move(out)));
}

// The colour word a saved colour value names ("rouge-bg", "var(--danger)" → "rouge"); the empty
// word for the default.
QString rayonColourWord(const QString &value)
{
    QString word = value.trimmed().toLower();
    // "var(--" has 6 characters and the closing bracket one more: "var(--danger)" has 13, so
    // mid(6, 6) leaves "danger".
    if (word.startsWith(QLatin1String("var(--")) && word.endsWith(QLatin1Char(')')))
        word = word.mid(6, word.size() - 7).trimmed();
    static const QRegularExpression suffix(QStringLiteral("-(bg|border)$"));
    // Removes one suffix at the very end only, so "rouge-bg" and "rouge-border" both give "rouge".
    word.remove(suffix);
    const QString key = colourKeys().value(word);
    // Turns an alias into the palette's own word: "danger" has the key "rouge-bg", and without its
    // last three characters that is "rouge". A word with no key is kept as it came.
    if (!key.isEmpty())
        word = key.chopped(3);
    // The default's names are stored as an empty word, since the readers write "second-bg" for an
    // empty one.
    if (word == QLatin1String("second") || word == QLatin1String("defaut") || word == QLatin1String("default"))
        return QString();
    return word;
}

// Follows the order of articleSave: all checks first, then the rayon is created or changed. A
// refused form leaves the catalogue as it was.
void rayonSave(SandboxServer &server, InventorySandbox &inventory, const RouteCall &call)
{
    const QList<QPair<QString, QString>> form = decodeFormText(call.request.body);
    const int entreprise = call.session->entreprise;
    Restaurant &restaurant = server.restaurant();
    const QString idText = formValue(form, QStringLiteral("id"));
    Rayon *existing = nullptr;
    if (!idText.isEmpty()) {
        existing = restaurant.editableRayon(entreprise, idText.toInt());
        if (!existing)
            return refuse(call.reply, QStringLiteral("Rayon introuvable."));
    }
    const QString name = formValue(form, QStringLiteral("nom"));
    if (name.isEmpty())
        return refuse(call.reply, QStringLiteral("Le nom du rayon est obligatoire."));
    // Missing or unreadable text gives 0, which places the rayon at the top level.
    const int parentId = formValue(form, QStringLiteral("parent_id")).toInt();
    if (parentId != 0) {
        const Rayon *parent = restaurant.rayon(entreprise, parentId);
        const bool own = existing && existing->id == parentId;
        const bool nests = existing && hasChildren(restaurant, entreprise, existing->id);
        // Keeps the tree at two levels. The parent must exist and be top level, and a rayon that
        // has children cannot move under another. If 2 lies under 1, then 3 cannot go under 2, and
        // 1 cannot go under 3. A rayon cannot be its own parent either.
        if (!parent || parent->parentId != 0 || own || nests)
            return refuse(call.reply, QStringLiteral("Rayon parent invalide."));
    }
    std::optional<QByteArray> photo;
    // Sent only with a new photo; without the field the present picture stays. The value is bare
    // base64, without the "data:" head that articleSave expects.
    if (hasFormField(form, QStringLiteral("rayon_photo_base64"))) {
        const auto decoded = QByteArray::fromBase64Encoding(formValue(form, QStringLiteral("rayon_photo_base64")).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        // Only PNG is accepted, recognised by the eight bytes such a file starts with; the picture
        // is later stored with the extension "png" on that ground. An empty photo fails the same
        // test.
        if (!decoded || !decoded.decoded.startsWith("\x89PNG\r\n\x1a\n") || decoded.decoded.size() > kMaxPictureBytes)
            return refuse(call.reply, QStringLiteral("Photo du rayon invalide."));
        photo = *decoded;
    }

    Rayon *rayon = existing;
    if (!rayon) {
        Rayon fresh;
        fresh.entreprise = entreprise;
        // Added before the fields are set, as the photo's name and the uuid entry need the id
        // given by the restaurant.
        rayon = &restaurant.addRayon(fresh);
    }
    rayon->name = name;
    rayon->parentId = parentId;
    // Reduced to the bare word, because the readers add "-bg" themselves; storing "rouge-bg" would
    // come out as "rouge-bg-bg".
    rayon->color = rayonColourWord(formValue(form, QStringLiteral("couleur")));
    if (photo)
        rayon->imageUrl = restaurant.addUploadedPicture(QStringLiteral("rayon-%1").arg(rayon->id), QStringLiteral("png"), *photo);
    const QString uuid = formValue(form, QStringLiteral("uuid"));
    // An empty uuid leaves an earlier one in place instead of erasing it.
    if (!uuid.isEmpty())
        inventory.rayonUuids.insert(rayon->id, uuid);

    json::object out = ajaxSuccess();
    out["message"] = jsonString(QString::fromUtf8("Rayon enregistré."));
    out["id"] = rayon->id;
    call.reply->send(ok(std::move(out)));
}

// ---- Deletions, copies and orders -------------------------------------------------------------

int formId(const QList<QPair<QString, QString>> &form)
{
    // A missing or unreadable id gives 0, so the caller's lookup decides, and a form without a
    // usable id is answered like one with an unknown id.
    bool numeric = false;
    const int id = formValue(form, QStringLiteral("id")).trimmed().toInt(&numeric);
    return numeric ? id : 0;
}

// Posted to another establishment than the session's: refused.
bool otherEstablishment(const QList<QPair<QString, QString>> &form, int entreprise)
{
    // A form without the field passes, and the session's establishment applies. The comparison is
    // between texts: " 3 " matches 3 after trimming, "03" does not.
    return hasFormField(form, QStringLiteral("entreprise"))
        && formValue(form, QStringLiteral("entreprise")).trimmed() != QString::number(entreprise);
}

// A deletion form (`id`, `entreprise`): remove takes the session's establishment and the id.
void deleteRoute(const RouteCall &call, const std::function<bool(int entreprise, int id)> &remove, const QString &missing)
{
    // The body shared by the deletions. remove must return false when nothing was deleted, which
    // yields the refusal.
    const QList<QPair<QString, QString>> form = decodeFormText(call.request.body);
    const int entreprise = call.session->entreprise;
    // The establishment is tested first, and the short circuit keeps remove from being called at
    // all for a form meant for another one. Both cases give the same message.
    if (otherEstablishment(form, entreprise) || !remove(entreprise, formId(form)))
        return refuse(call.reply, missing);
    call.reply->send(ok(ajaxSuccess()));
}

// The copy is named after the original and placed right after it.
void articleDuplicate(SandboxServer &server, const RouteCall &call)
{
    const QList<QPair<QString, QString>> form = decodeFormText(call.request.body);
    const int entreprise = call.session->entreprise;
    Restaurant &restaurant = server.restaurant();
    // A form for another establishment is treated as if the article did not exist.
    const Article *original = otherEstablishment(form, entreprise) ? nullptr : restaurant.article(entreprise, formId(form));
    if (!original)
        return refuse(call.reply, QStringLiteral("Article introuvable."));
    // Copied by value before anything is added: the list may move its elements when it grows, and
    // the pointer to the original must not be used after that.
    Article copy = *original;
    const int originalId = copy.id;
    // Cleared so that the copy does not go in under the original's id; the id in use is read back
    // from the added article.
    copy.id = 0;
    copy.name += QStringLiteral(" (copie)");
    const int copyId = restaurant.addArticle(copy).id;
    QList<int> order;
    // Writes out the establishment's full order with the copy inserted by hand, which is why the
    // loop skips it where it stands now. With [4, 7, 9] and 7 copied as 12, the order becomes [4,
    // 7, 12, 9].
    for (const Article &article : restaurant.articles()) {
        if (article.entreprise != entreprise || article.id == copyId)
            continue;
        order.append(article.id);
        if (article.id == originalId)
            order.append(copyId);
    }
    restaurant.reorderArticles(entreprise, order);
    json::object out = ajaxSuccess();
    out["id"] = copyId;
    call.reply->send(ok(std::move(out)));
}

// ids[0], ids[1], … in their new order; the establishment comes with the session.
void rayonReorder(SandboxServer &server, const RouteCall &call)
{
    const QList<QPair<QString, QString>> form = decodeFormText(call.request.body);
    QList<int> ids;
    // Reads until the first index that is missing, so the indices must run on from 0: with ids[0],
    // ids[1] and ids[3], only the first two are taken.
    for (int position = 0;; ++position) {
        const QString key = QStringLiteral("ids[%1]").arg(position);
        if (!hasFormField(form, key))
            break;
        bool numeric = false;
        const int id = formValue(form, key).trimmed().toInt(&numeric);
        // A single unreadable or non-positive id refuses the whole list before any order is
        // changed.
        if (!numeric || id < 1)
            return refuse(call.reply, QStringLiteral("Liste de rayons invalide."));
        ids.append(id);
    }
    // Fewer than two ids describe no order; this also covers a form without ids.
    if (ids.size() < 2)
        return refuse(call.reply, QStringLiteral("Liste de rayons invalide."));
    server.restaurant().reorderRayons(call.session->entreprise, ids);
    call.reply->send(ok(ajaxSuccess()));
}

// groups_json: {"<rayon id>": [article ids in their new order], …}.
void articleReorder(SandboxServer &server, const RouteCall &call)
{
    const QList<QPair<QString, QString>> form = decodeFormText(call.request.body);
    const int entreprise = call.session->entreprise;
    if (otherEstablishment(form, entreprise))
        return refuse(call.reply, QStringLiteral("Établissement invalide."));
    boost::system::error_code error;
    // The overload with an error code reports bad JSON through error instead of throwing, so a
    // malformed or missing field ends in the refusal below.
    const json::value groups = json::parse(formValue(form, QStringLiteral("groups_json")).toStdString(), error);
    if (error || !groups.is_object())
        return refuse(call.reply, QStringLiteral("Ordre des articles invalide."));
    // Only the lists are used. The keys are not read, and an article's rayons do not change here:
    // moving it to another rayon is articleSave's work.
    for (const auto &member : groups.as_object()) {
        if (!member.value().is_array())
            return refuse(call.reply, QStringLiteral("Ordre des articles invalide."));
        QList<int> ids;
        for (const json::value &id : member.value().as_array()) {
            // Only whole numbers written as such pass; "5" in quotes and 5.0 are refused.
            if (!id.is_int64())
                return refuse(call.reply, QStringLiteral("Ordre des articles invalide."));
            ids.append(int(id.as_int64()));
        }
        server.restaurant().reorderArticles(entreprise, ids);
    }
    call.reply->send(ok(ajaxSuccess()));
}

void kioskLinkGet(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    const int entreprise = call.session->entreprise;
    const int id = call.request.queryValue(QStringLiteral("article_id")).trimmed().toInt();
    // These two kiosk routes belong to the mobile API, so they answer with its error forms and not
    // with "success": false.
    if (!server.restaurant().article(entreprise, id))
        return call.reply->send(notFound(QStringLiteral("Article introuvable.")));
    // Empty for an establishment without a kiosk; "configured" below tells that case from a kiosk
    // with no products.
    const QList<KioskProduct> products = inventory.fixtures.kiosk.value(entreprise);
    json::array list;
    for (const KioskProduct &product : products) {
        json::object item;
        item["id"] = jsonString(product.id);
        item["name"] = jsonString(product.name);
        item["category"] = jsonString(product.category);
        list.push_back(std::move(item));
    }
    json::object out;
    out["configured"] = inventory.fixtures.kiosk.contains(entreprise);
    // Read from the live links, which start as the fixtures' and then follow the saves. Empty when
    // the article is not linked.
    out["product_id"] = jsonString(inventory.kioskLinks.value(id));
    out["products"] = std::move(list);
    call.reply->send(ok(std::move(out)));
}

void kioskLinkSave(SandboxServer &server, InventorySandbox &inventory, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    // jsonBody was handed the reply and has dealt with the bad body, so nothing more may be sent
    // here.
    if (!body)
        return;
    const int entreprise = call.session->entreprise;
    const int id = int(intOf(member(*body, "article_id")).value_or(0));
    if (!server.restaurant().article(entreprise, id))
        return call.reply->send(notFound(QStringLiteral("Article introuvable.")));
    // Tested before the product, so that without a kiosk even the removal of a link is refused.
    if (!inventory.fixtures.kiosk.contains(entreprise))
        return call.reply->send(invalid(QStringLiteral("Aucun catalogue Quivane pour cet établissement.")));
    const QString product = textOf(member(*body, "product_id"));
    const QList<KioskProduct> products = inventory.fixtures.kiosk.value(entreprise);
    const bool known = std::any_of(products.begin(), products.end(), [&](const KioskProduct &p) { return p.id == product; });
    // An empty product is a valid request, to unlink the article. Anything else must be in this
    // establishment's kiosk catalogue.
    if (!product.isEmpty() && !known)
        return call.reply->send(invalid(QStringLiteral("Produit Quivane inconnu.")));
    // No link is stored as no entry, which kioskLinkGet reads back as an empty product_id.
    if (product.isEmpty())
        inventory.kioskLinks.remove(id);
    else
        inventory.kioskLinks.insert(id, product);
    call.reply->send(ok(json::object()));
}

void uberBrandProducts(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    const VirtualStore *store = storeOf(server.restaurant(), call.session->entreprise,
                                        call.request.queryValue(QStringLiteral("brand_uuid")).trimmed());
    // Two conditions with one message: the store must belong to the session's establishment and be
    // on Uber, since VirtualStore covers other platforms as well.
    if (!store || store->platform != QLatin1String("uber"))
        return refuse(call.reply, QStringLiteral("Marque Uber inconnue."));
    json::array products;
    // A store without a menu in the fixtures gives an empty list and still succeeds.
    for (const StoreProduct &product : inventory.fixtures.storeMenus.value(store->uuid)) {
        json::object item;
        item["id"] = jsonString(product.id);
        item["nom"] = jsonString(product.name);
        products.push_back(std::move(item));
    }
    json::object out = ajaxSuccess();
    out["products"] = std::move(products);
    call.reply->send(ok(std::move(out)));
}

// ---- Option groups and options --------------------------------------------------------------------

// order_json: [ids] in their new order; at least two known ids.
std::optional<QList<int>> orderOf(const QList<QPair<QString, QString>> &form)
{
    boost::system::error_code error;
    const json::value order = json::parse(formValue(form, QStringLiteral("order_json")).toStdString(), error);
    // Shared by the orders of groups and of options. Only the form is tested here, an array of two
    // or more whole numbers; whether the ids exist is left to the code that applies the order.
    if (error || !order.is_array() || order.as_array().size() < 2)
        return std::nullopt;
    QList<int> ids;
    for (const json::value &id : order.as_array()) {
        if (!id.is_int64())
            return std::nullopt;
        ids.append(int(id.as_int64()));
    }
    return ids;
}

// One group as its editor reads it, with the same fields and defaults as a group in the list of
// optionGroups.
json::object groupJson(const InventorySandbox &inventory, const OptionGroup &group)
{
    json::object map;
    map["id"] = group.id;
    map["nom"] = jsonString(group.name);
    // The default applies only while there is no entry. After a save the stored text is used, even
    // when it is empty.
    map["nom_interne"] = jsonString(inventory.groupInternalNames.value(group.id, group.name.toLower()));
    map["type"] = group.type;
    map["obligatoire"] = group.required;
    map["edit_only"] = group.editOnly;
    map["max_choices"] = group.maxChoices > 0 ? group.maxChoices : 2;
    return map;
}

void optionGroupGet(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    const int id = call.request.queryValue(QStringLiteral("id")).trimmed().toInt();
    // Limited to the session's establishment, so another one's group is answered as not found.
    const OptionGroup *group = server.restaurant().optionGroup(call.session->entreprise, id);
    if (!group)
        return refuse(call.reply, QStringLiteral("Groupe d'options introuvable."));
    json::object out = ajaxSuccess();
    out["group"] = groupJson(inventory, *group);
    call.reply->send(ok(std::move(out)));
}

// Checks first, then creates or changes the group. The options are not part of this form: an
// existing group keeps the ones it has, a new one starts without any.
void optionGroupSave(SandboxServer &server, InventorySandbox &inventory, const RouteCall &call)
{
    const QList<QPair<QString, QString>> form = decodeFormText(call.request.body);
    const int entreprise = call.session->entreprise;
    Restaurant &restaurant = server.restaurant();
    OptionGroup *group = nullptr;
    // Tests the text, not the number: an id that is given but unreadable is refused as unknown
    // instead of creating a group by mistake.
    if (!formValue(form, QStringLiteral("id")).isEmpty()) {
        group = restaurant.editableOptionGroup(entreprise, formId(form));
        if (!group)
            return refuse(call.reply, QStringLiteral("Groupe d'options introuvable."));
    }
    const QString name = formValue(form, QStringLiteral("nom")).trimmed();
    if (name.isEmpty())
        return refuse(call.reply, QStringLiteral("Le nom du groupe est obligatoire."));
    const int type = formValue(form, QStringLiteral("type")).toInt();
    if (type < 1 || type > 3)
        return refuse(call.reply, QStringLiteral("Type de groupe inconnu."));
    int maxChoices = 0;
    // Only type 2 has a maximum, and there it must be at least 1. For types 1 and 3 the field is
    // not looked at and 0 is stored, which the readers send as 2.
    if (type == 2) {
        bool numeric = false;
        maxChoices = formValue(form, QStringLiteral("max_choices")).toInt(&numeric);
        if (!numeric || maxChoices < 1)
            return refuse(call.reply, QStringLiteral("Nombre maximum de choix invalide."));
    }
    if (!group) {
        OptionGroup fresh;
        fresh.entreprise = entreprise;
        group = &restaurant.addOptionGroup(fresh);
    }
    group->name = name;
    group->type = type;
    group->maxChoices = maxChoices;
    // Only the text "1" sets the flag; a missing field, as for an unticked box, clears it. The
    // next flag works the same way.
    group->required = formValue(form, QStringLiteral("obligatoire")) == QLatin1String("1");
    group->editOnly = formValue(form, QStringLiteral("edit_only")) == QLatin1String("1");
    // Stored on every save, even when empty, so from then on the name in lower case no longer
    // stands in for it.
    inventory.groupInternalNames.insert(group->id, formValue(form, QStringLiteral("nom_interne")).trimmed());
    json::object out = ajaxSuccess();
    out["id"] = group->id;
    call.reply->send(ok(std::move(out)));
}

void optionGroupReorder(SandboxServer &server, const RouteCall &call)
{
    const std::optional<QList<int>> ids = orderOf(decodeFormText(call.request.body));
    if (!ids)
        return refuse(call.reply, QStringLiteral("Ordre des groupes invalide."));
    server.restaurant().reorderOptionGroups(call.session->entreprise, *ids);
    call.reply->send(ok(ajaxSuccess()));
}

// The group holding the option, and its place there.
std::pair<OptionGroup *, qsizetype> findOption(Restaurant &restaurant, int entreprise, int id)
{
    // Options have ids of their own but live inside groups, so finding one means going through the
    // establishment's groups. The list is read-only; the group is therefore fetched again in its
    // editable form.
    for (const OptionGroup &group : restaurant.optionGroups()) {
        if (group.entreprise != entreprise)
            continue;
        for (qsizetype i = 0; i < group.options.size(); ++i) {
            // The place is an index into that group's options and holds only until the list
            // changes.
            if (group.options[i].id == id)
                return {restaurant.editableOptionGroup(entreprise, group.id), i};
        }
    }
    return {nullptr, -1};
}

void optionGet(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    const int id = call.request.queryValue(QStringLiteral("id")).trimmed().toInt();
    const auto [group, place] = findOption(server.restaurant(), call.session->entreprise, id);
    if (!group)
        return refuse(call.reply, QStringLiteral("Option introuvable."));
    // Valid because a group that was found comes with a place inside its list.
    const OptionItem &option = group->options[place];
    json::object map;
    map["id"] = option.id;
    map["uuid"] = jsonString(inventory.optionUuids.value(option.id, uuidFor(QStringLiteral("option"), option.id)));
    map["nom"] = jsonString(option.name);
    map["prix"] = jsonString(QString::number(option.price, 'f', 2));
    map["gr_options"] = group->id;
    // Availability and links are read from the fixtures' tables, which optionSave updates, so the
    // editor sees the last save.
    map["stock_mode"] = jsonString(inventory.fixtures.optionAvailability.value(option.id, QStringLiteral("available")));
    json::array links;
    for (const ArticleLink &link : inventory.fixtures.optionLinks.value(option.id)) {
        json::object item;
        item["brand_uuid"] = jsonString(link.store);
        // ArticleLink::product holds the platform's option id here, hence the different field name
        // from articleGet.
        item["option_id"] = jsonString(link.product);
        item["option_nom"] = jsonString(link.name);
        links.push_back(std::move(item));
    }
    json::object out = ajaxSuccess();
    out["option"] = std::move(map);
    out["links"] = std::move(links);
    call.reply->send(ok(std::move(out)));
}

// Checks the form, then moves the option into place and updates its side tables. The links are
// collected apart and the option is not taken out of its group until the last check has passed, so
// a refusal cannot lose it.
void optionSave(SandboxServer &server, InventorySandbox &inventory, const RouteCall &call)
{
    const QList<QPair<QString, QString>> form = decodeFormText(call.request.body);
    const int entreprise = call.session->entreprise;
    Restaurant &restaurant = server.restaurant();
    // Null and -1 stand for a new option; both are replaced together when the form names an
    // existing one.
    auto [current, place] = std::pair<OptionGroup *, qsizetype>{nullptr, -1};
    if (!formValue(form, QStringLiteral("id")).isEmpty()) {
        std::tie(current, place) = findOption(restaurant, entreprise, formId(form));
        if (!current)
            return refuse(call.reply, QStringLiteral("Option introuvable."));
    }
    const QString name = formValue(form, QStringLiteral("nom")).trimmed();
    if (name.isEmpty())
        return refuse(call.reply, QStringLiteral("Le nom de l'option est obligatoire."));
    const QString priceText = formValue(form, QStringLiteral("prix")).trimmed();
    // An empty price means a free option and gives 0, while articleSave refuses an empty price.
    const std::optional<double> price = priceText.isEmpty() ? std::optional<double>(0.0) : amountOf(priceText);
    if (!price)
        return refuse(call.reply, QStringLiteral("Prix invalide."));
    // The group is compulsory and may differ from the one that holds the option now, which is how
    // an option moves to another group.
    OptionGroup *target = restaurant.editableOptionGroup(entreprise, formValue(form, QStringLiteral("gr_options")).toInt());
    if (!target)
        return refuse(call.reply, QStringLiteral("Groupe d'options introuvable."));
    const QString mode = formValue(form, QStringLiteral("option_dispo_mode"));
    const std::optional<json::value> links = parseJson(formValue(form, QStringLiteral("virtual_links_json")).toUtf8());
    if (!links || !links->is_array())
        return refuse(call.reply, QStringLiteral("Liaisons Uber invalides."));
    QList<ArticleLink> kept;
    for (const json::value &item : links->get_array()) {
        const ArticleLink link{textOf(member(item, "brand_uuid")), textOf(member(item, "option_id")),
                               textOf(member(item, "option_nom"))};
        if (!storeOf(restaurant, entreprise, link.store) || link.product.isEmpty())
            return refuse(call.reply, QStringLiteral("Liaison Uber invalide."));
        kept.append(link);
    }
    OptionItem option;
    // An option that stays in its group keeps its place: from [A, B, C], B is taken at 1, which
    // leaves [A, C], and goes back in at 1. One that changes group goes to the end of the new one,
    // as does a new option.
    if (current) {
        option = current->options.takeAt(place);
        if (current != target)
            place = target->options.size();
    } else {
        // Needed before the side tables are written, as the availability, the uuid and the links
        // are all filed under this id.
        option.id = restaurant.nextOptionId();
        place = target->options.size();
    }
    option.name = name;
    option.price = *price;
    // The bound keeps the index from lying past the end of the list after an element was taken
    // out.
    target->options.insert(std::min(place, target->options.size()), option);
    // Only unavailability is recorded; any other mode removes the entry, and no entry reads as
    // available.
    if (mode == QLatin1String("today") || mode == QLatin1String("indefinite"))
        inventory.fixtures.optionAvailability.insert(option.id, mode);
    else
        inventory.fixtures.optionAvailability.remove(option.id);
    const QString uuid = formValue(form, QStringLiteral("uuid")).trimmed();
    if (!uuid.isEmpty())
        inventory.optionUuids.insert(option.id, uuid);
    // Replaces the former links as a whole; an empty list clears them.
    inventory.fixtures.optionLinks.insert(option.id, kept);
    json::object out = ajaxSuccess();
    out["id"] = option.id;
    call.reply->send(ok(std::move(out)));
}

// Shaped for deleteRoute: false when the establishment has no such option, which becomes the
// refusal.
bool removeOption(Restaurant &restaurant, int entreprise, int id)
{
    const auto [group, place] = findOption(restaurant, entreprise, id);
    if (!group)
        return false;
    group->options.removeAt(place);
    return true;
}

// group_id and order_json: the group's options in their new order.
void optionReorder(SandboxServer &server, const RouteCall &call)
{
    const QList<QPair<QString, QString>> form = decodeFormText(call.request.body);
    OptionGroup *group = server.restaurant().editableOptionGroup(call.session->entreprise,
                                                                 formValue(form, QStringLiteral("group_id")).toInt());
    // Read before either is tested, so an unknown group and a bad order share one answer.
    const std::optional<QList<int>> ids = orderOf(form);
    if (!group || !ids)
        return refuse(call.reply, QStringLiteral("Ordre des options invalide."));
    // Builds the new list beside the old one and assigns it at the end, so the options are never
    // changed while they are being walked.
    QList<OptionItem> ordered;
    for (const int id : *ids) {
        // An id that matches no option of this group adds nothing and is passed over without an
        // error.
        for (const OptionItem &option : std::as_const(group->options)) {
            if (option.id == id)
                ordered.append(option);
        }
    }
    // Options the request left out follow in their present order, so an incomplete list loses none
    // of them: [1, 2, 3] with the order [3, 1] becomes [3, 1, 2].
    for (const OptionItem &option : std::as_const(group->options)) {
        if (!ids->contains(option.id))
            ordered.append(option);
    }
    group->options = ordered;
    call.reply->send(ok(ajaxSuccess()));
}

void uberBrandOptions(SandboxServer &server, const InventorySandbox &inventory, const RouteCall &call)
{
    const VirtualStore *store = storeOf(server.restaurant(), call.session->entreprise,
                                        call.request.queryValue(QStringLiteral("brand_uuid")).trimmed());
    // The same test as for the store's products: an Uber store of the session's establishment, or
    // a refusal.
    if (!store || store->platform != QLatin1String("uber"))
        return refuse(call.reply, QStringLiteral("Marque Uber inconnue."));
    json::array options;
    for (const StoreProduct &option : inventory.fixtures.storeOptions.value(store->uuid)) {
        json::object item;
        item["id"] = jsonString(option.id);
        item["nom"] = jsonString(option.name);
        options.push_back(std::move(item));
    }
    json::object out = ajaxSuccess();
    out["options"] = std::move(options);
    call.reply->send(ok(std::move(out)));
}

json::object failingJson(const InventorySandbox &inventory)
{
    json::array failing;
    // Walks the fixed list and not the set, because a QSet has no dependable order and the answer
    // should look the same each time.
    for (const QString &source : kSources) {
        if (inventory.failing.contains(source))
            failing.push_back(jsonString(source));
    }
    json::object out;
    out["failing"] = std::move(failing);
    return out;
}

// The request gives the complete new state, not a change to it: a source that is not named works
// again, and an empty list restores all three.
void setFailing(InventorySandbox &inventory, const RouteCall &call)
{
    const std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return;
    QSet<QString> failing;
    for (const json::value &item : arrayOf(member(*body, "failing"))) {
        const QString source = textOf(&item);
        // The names are collected in a local set, so an unknown one refuses the request and leaves
        // the present state alone.
        if (!kSources.contains(source))
            return call.reply->send(invalid(QStringLiteral("Source inconnue : « %1 » (main, catalog ou list).").arg(source)));
        failing.insert(source);
    }
    inventory.failing = failing;
    call.reply->send(ok(failingJson(inventory)));
}

// The store menus, kiosk catalogues and the fixtures' article links, checked against the
// catalogue and the establishments being loaded.
void readEditorFixtures(const QString &file, const json::object &root, const Restaurant &next, InventoryFixtures &fixtures)
{
    // Returns the entry's establishment once it is known to exist. A missing or unreadable number
    // becomes 0 and is reported the same way.
    const auto establishment = [&](const json::value &entry, const QString &where) {
        const int id = int(intOf(member(entry, "entreprise")).value_or(0));
        if (!next.establishment(id))
            fixtureFail(QStringLiteral("%1: %2: establishment %3 does not exist").arg(file, where).arg(id));
        return id;
    };
    const auto article = [&](const json::value &entry, const QString &where) -> const Article & {
        const int id = int(intOf(member(entry, "article")).value_or(0));
        const auto found = std::find_if(next.articles().begin(), next.articles().end(), [id](const Article &a) { return a.id == id; });
        // The line after this dereferences the result, so it depends on fixtureFail not returning.
        if (found == next.articles().end())
            fixtureFail(QStringLiteral("%1: %2: article %3 does not exist").arg(file, where).arg(id));
        return *found;
    };
    // A store may appear once and must be an Uber store of one of the establishments being loaded,
    // whichever that is.
    for (const json::value &entry : arrayOf(member(root, "store_menus"))) {
        const QString uuid = textOf(member(entry, "store"));
        const bool uber = std::any_of(next.establishments().begin(), next.establishments().end(), [&](const Establishment &est) {
            const VirtualStore *store = storeOf(next, est.id, uuid);
            return store && store->platform == QLatin1String("uber");
        });
        if (!uber || fixtures.storeMenus.contains(uuid))
            fixtureFail(QStringLiteral("%1: store_menus: \"%2\" names no Uber Eats store of company.json, or twice").arg(file, uuid));
        // The lookup creates the entry even when the product list is empty, so a second mention of
        // the store is still noticed.
        QList<StoreProduct> &products = fixtures.storeMenus[uuid];
        for (const json::value &product : arrayOf(member(entry, "products")))
            products.append({textOf(member(product, "id")), textOf(member(product, "nom"))});
    }
    for (const json::value &entry : arrayOf(member(root, "kiosk"))) {
        // Creates the entry even without products, which marks the establishment as configured.
        // Two entries for one establishment add up instead of failing.
        QList<KioskProduct> &products = fixtures.kiosk[establishment(entry, QStringLiteral("kiosk"))];
        for (const json::value &product : arrayOf(member(entry, "products")))
            products.append({textOf(member(product, "id")), textOf(member(product, "name")), textOf(member(product, "category"))});
    }
    for (const json::value &entry : arrayOf(member(root, "article_links"))) {
        const Article &linked = article(entry, QStringLiteral("article_links"));
        const ArticleLink link{textOf(member(entry, "store")), textOf(member(entry, "product")), textOf(member(entry, "name"))};
        // Compared with the article's own establishment, the same rule articleSave applies to the
        // links of a form.
        if (!storeOf(next, linked.entreprise, link.store) || link.product.isEmpty())
            fixtureFail(QStringLiteral("%1: article_links: article %2 needs a store of its establishment and a product").arg(file).arg(linked.id));
        fixtures.articleLinks[linked.id].append(link);
    }
    // Options follow the rules of the store menus: an Uber store, named once, with an entry even
    // if its list is empty.
    for (const json::value &entry : arrayOf(member(root, "store_options"))) {
        const QString uuid = textOf(member(entry, "store"));
        const bool uber = std::any_of(next.establishments().begin(), next.establishments().end(), [&](const Establishment &est) {
            const VirtualStore *store = storeOf(next, est.id, uuid);
            return store && store->platform == QLatin1String("uber");
        });
        if (!uber || fixtures.storeOptions.contains(uuid))
            fixtureFail(QStringLiteral("%1: store_options: \"%2\" names no Uber Eats store of company.json, or twice").arg(file, uuid));
        QList<StoreProduct> &options = fixtures.storeOptions[uuid];
        for (const json::value &option : arrayOf(member(entry, "options")))
            options.append({textOf(member(option, "id")), textOf(member(option, "nom"))});
    }
    for (const json::value &entry : arrayOf(member(root, "option_links"))) {
        const int id = int(intOf(member(entry, "option")).value_or(0));
        // The platform's option id goes into the field called product, as optionSave does with the
        // form's links.
        const ArticleLink link{textOf(member(entry, "store")), textOf(member(entry, "option_id")), textOf(member(entry, "name"))};
        if (link.product.isEmpty())
            fixtureFail(QStringLiteral("%1: option_links: option %2 needs an option_id").arg(file).arg(id));
        fixtures.optionLinks[id].append(link);
    }
    // One product per article: a later entry for the same article replaces the earlier one.
    for (const json::value &entry : arrayOf(member(root, "kiosk_links")))
        fixtures.kioskLinks.insert(article(entry, QStringLiteral("kiosk_links")).id, textOf(member(entry, "product")));
}

// data/inventory.json, checked against the catalogue being loaded.
InventoryFixtures readInventoryFixtures(const QString &dir, const Restaurant &next)
{
    // next is the catalogue being loaded, not the one in service, so the ids are checked against
    // the data they will be used with. The result is returned and nothing shared is touched.
    const QString file = QStringLiteral("inventory.json");
    const json::object root = readFixture(dir, file);
    InventoryFixtures fixtures;
    const json::object sizes = objectOf(member(root, "list_page_size"));
    // Reads one page size: a missing key gives the fallback, and a number outside the range stops
    // the load instead of being clamped. With articles missing the size stays 6; with articles at
    // 250 the load fails.
    const auto size = [&](const char *key, int fallback) {
        const std::optional<qint64> read = intOf(member(sizes, key));
        if (read && (*read < 1 || *read > 100))
            fixtureFail(QStringLiteral("%1: list_page_size.%2 must lie within 1 … 100").arg(file, QLatin1String(key)));
        return read ? int(*read) : fallback;
    };
    // Passes the field's own default as the fallback, so the defaults are written in one place,
    // the struct.
    fixtures.articlesPerPage = size("articles", fixtures.articlesPerPage);
    fixtures.rayonsPerPage = size("rayons", fixtures.rayonsPerPage);

    for (const json::value &entry : arrayOf(member(root, "article_colours"))) {
        const int id = int(intOf(member(entry, "article")).value_or(0));
        const QString colour = textOf(member(entry, "colour"));
        const bool known = std::any_of(next.articles().begin(), next.articles().end(),
                                       [id](const Article &article) { return article.id == id; });
        if (!known)
            fixtureFail(QStringLiteral("%1: article_colours: article %2 does not exist").arg(file).arg(id));
        // Any word of the table passes, aliases included, and is kept as written; colourKey
        // translates it later, while the HTML rows use the word itself.
        if (!colourKeys().contains(colour))
            fixtureFail(QStringLiteral("%1: article %2: unknown colour \"%3\"").arg(file).arg(id).arg(colour));
        fixtures.articleColours.insert(id, colour);
    }
    for (const json::value &entry : arrayOf(member(root, "option_availability"))) {
        const int id = int(intOf(member(entry, "option")).value_or(0));
        const QString mode = textOf(member(entry, "mode"));
        // Options are only reachable through their groups, so the search goes through all of them,
        // over all establishments.
        bool known = false;
        for (const OptionGroup &group : next.optionGroups()) {
            for (const OptionItem &option : group.options)
                known = known || option.id == id;
        }
        if (!known)
            fixtureFail(QStringLiteral("%1: option_availability: option %2 does not exist").arg(file).arg(id));
        if (mode != QLatin1String("available") && mode != QLatin1String("today") && mode != QLatin1String("indefinite"))
            fixtureFail(QStringLiteral("%1: option %2: mode must be available, today or indefinite").arg(file).arg(id));
        // "available" is accepted too and has the same effect as no entry.
        fixtures.optionAvailability.insert(id, mode);
    }
    // Comes last and fills the same object; its checks use the restaurant and not the tables
    // filled above.
    readEditorFixtures(file, root, next, fixtures);
    return fixtures;
}

} // namespace

// The handlers hold the server by reference, so it must outlive the route tables. Two tables are
// filled: routes for the mobile API and the control route, the server's AJAX table for the back
// office.
void registerInventoryRoutes(RouteTable &routes, SandboxServer &server)
{
    // Shared ownership: the handlers that need the state and the fixture loader copy this pointer,
    // so the state lives as long as any of them and they all see the same one.
    auto inventory = std::make_shared<InventorySandbox>();
    // Loading takes two steps. This function reads and checks the file, and the function it
    // returns puts the result in place. A file that fails the checks never gets to the second
    // step, so the state in use is not left half replaced.
    server.addFixtures([inventory](const QString &dir, const Restaurant &next) {
        InventoryFixtures fixtures = readInventoryFixtures(dir, next);
        return std::function<void()>([inventory, fixtures] {
            // A reload starts the catalogue again from the fixtures: the saves are forgotten too.
            inventory->fixtures = fixtures;
            // Ids may mean something else after a reload, so what was saved under the old ones has
            // to go. failing is not touched: a source that was cut off stays so until the control
            // route changes it.
            inventory->saved.clear();
            // Starts the live links from the fixtures again; later saves change this copy and
            // leave the fixtures' own table as loaded.
            inventory->kioskLinks = fixtures.kioskLinks;
            inventory->rayonUuids.clear();
            inventory->groupInternalNames.clear();
            inventory->optionUuids.clear();
        });
    });

    // The last argument picks the mobile form of the answers; the back office's twin registers the
    // same handler with false.
    routes.add("GET", apiRoute("/inventory_articles.php"), RouteAccess::Session,
               [&server, inventory](const RouteCall &call) { gridData(server, *inventory, call, true); });
    routes.add("GET", apiRoute("/inventory_catalog.php"), RouteAccess::Session,
               [&server, inventory](const RouteCall &call) { inventoryCatalog(server, *inventory, call); });

    // This table takes bare script names, while routes takes full paths.
    RouteTable &ajax = server.adminAjax();
    ajax.add("GET", QStringLiteral("ajax_articles_grid_data.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { gridData(server, *inventory, call, false); });
    ajax.add("GET", QStringLiteral("ajax_articles_list.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { articlesList(server, *inventory, call); });
    ajax.add("GET", QStringLiteral("ajax_rayons_list.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { rayonsList(server, *inventory, call); });
    ajax.add("GET", QStringLiteral("ajax_option_groups_values.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { optionGroups(server, *inventory, call); });
    ajax.add("GET", QStringLiteral("ajax_options_list.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { optionsList(server, *inventory, call); });

    ajax.add("GET", QStringLiteral("ajax_article_get.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { articleGet(server, *inventory, call); });
    ajax.add("POST", QStringLiteral("ajax_article_save.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { articleSave(server, *inventory, call); });
    ajax.add("GET", QStringLiteral("ajax_rayon_get.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { rayonGet(server, *inventory, call); });
    ajax.add("POST", QStringLiteral("ajax_rayon_save.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { rayonSave(server, *inventory, call); });
    // The deletions differ only in the call that removes and in the message, so they share
    // deleteRoute. The lambda passed to it must return whether something was removed.
    ajax.add("POST", QStringLiteral("ajax_rayon_delete.php"), RouteAccess::Session,
             [&server](const RouteCall &call) {
                 deleteRoute(call, [&server](int e, int id) { return server.restaurant().removeRayon(e, id); },
                             QStringLiteral("Rayon introuvable."));
             });
    ajax.add("POST", QStringLiteral("ajax_rayon_reorder.php"), RouteAccess::Session,
             [&server](const RouteCall &call) { rayonReorder(server, call); });
    ajax.add("POST", QStringLiteral("ajax_article_delete.php"), RouteAccess::Session,
             [&server](const RouteCall &call) {
                 deleteRoute(call, [&server](int e, int id) { return server.restaurant().removeArticle(e, id); },
                             QStringLiteral("Article introuvable."));
             });
    ajax.add("POST", QStringLiteral("ajax_article_duplicate.php"), RouteAccess::Session,
             [&server](const RouteCall &call) { articleDuplicate(server, call); });
    ajax.add("POST", QStringLiteral("ajax_article_reorder_by_rayon.php"), RouteAccess::Session,
             [&server](const RouteCall &call) { articleReorder(server, call); });
    ajax.add("GET", QStringLiteral("ajax_uber_brand_products.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { uberBrandProducts(server, *inventory, call); });
    // Back in the mobile API's table: one path with two methods, GET to read the article's kiosk
    // link and POST to change it.
    routes.add("GET", apiRoute("/inventory_quivane.php"), RouteAccess::Session,
               [&server, inventory](const RouteCall &call) { kioskLinkGet(server, *inventory, call); });
    routes.add("POST", apiRoute("/inventory_quivane.php"), RouteAccess::Session,
               [&server, inventory](const RouteCall &call) { kioskLinkSave(server, *inventory, call); });

    ajax.add("GET", QStringLiteral("ajax_option_group_get.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { optionGroupGet(server, *inventory, call); });
    ajax.add("POST", QStringLiteral("ajax_option_group_save.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { optionGroupSave(server, *inventory, call); });
    ajax.add("POST", QStringLiteral("ajax_option_group_delete.php"), RouteAccess::Session,
             [&server](const RouteCall &call) {
                 deleteRoute(call, [&server](int e, int id) { return server.restaurant().removeOptionGroup(e, id); },
                             QStringLiteral("Groupe d'options introuvable."));
             });
    ajax.add("POST", QStringLiteral("ajax_option_group_reorder.php"), RouteAccess::Session,
             [&server](const RouteCall &call) { optionGroupReorder(server, call); });
    ajax.add("GET", QStringLiteral("ajax_option_get.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { optionGet(server, *inventory, call); });
    ajax.add("POST", QStringLiteral("ajax_option_save.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { optionSave(server, *inventory, call); });
    // Goes through removeOption, since an option has to be found in its group before it can be
    // removed.
    ajax.add("POST", QStringLiteral("ajax_option_delete.php"), RouteAccess::Session,
             [&server](const RouteCall &call) {
                 deleteRoute(call, [&server](int e, int id) { return removeOption(server.restaurant(), e, id); },
                             QStringLiteral("Option introuvable."));
             });
    ajax.add("POST", QStringLiteral("ajax_option_reorder.php"), RouteAccess::Session,
             [&server](const RouteCall &call) { optionReorder(server, call); });
    ajax.add("GET", QStringLiteral("ajax_uber_brand_options.php"), RouteAccess::Session,
             [&server, inventory](const RouteCall &call) { uberBrandOptions(server, *inventory, call); });

    // Open to callers without a session, so its handlers must not use call.session. Reading and
    // setting answer alike, with the list of sources cut off.
    routes.add("GET", QStringLiteral("/__sandbox/inventory"), RouteAccess::Open,
               [inventory](const RouteCall &call) { call.reply->send(ok(failingJson(*inventory))); });
    routes.add("POST", QStringLiteral("/__sandbox/inventory"), RouteAccess::Open,
               [inventory](const RouteCall &call) { setFailing(*inventory, call); });
}

} // namespace p4v::sandbox
