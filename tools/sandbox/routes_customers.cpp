// Customer relations routes of the mobile API: the customers list ("customers.php"), one
// customer's record and its form save ("customer_detail.php"), the loyalty programme
// ("loyalty.php": rewards and points per euro), the loyalty of one order ("order_loyalty.php":
// the customer found by phone, points, rewards, suggestions and discounts), and a stand-in of the places service at the
// sandbox's origin (address completion and details of a few Paris addresses). Customer edits and
// the loyalty programme live in memory, seeded from customers.json and loyalty.json at every load.
#include <algorithm>
#include <cmath>
#include <map>

#include <QFile>

#include "sandbox/event_hub.h"
#include "sandbox/restaurant.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// What a customer can get for points. The same article may appear in several rewards, so a reward
// is identified by its id and not by its article.
struct Reward {
    int id = 0;
    int articleId = 0;
    qint64 points = 0;
};

struct Programme {
    // Zero is accepted and makes orders earn nothing. The default of 1 is repeated in
    // pointsOfCustomer for an establishment without a programme, so the two must change together.
    qint64 pointsPerEuro = 1;
    std::vector<Reward> rewards;
};

// One instance is shared by the route handlers and the fixture loader. A reload overwrites it
// whole, so customer edits, redeemed points and both counters start afresh together.
struct CustomerState {
    std::map<std::pair<int, int>, Customer> edited; // (establishment, id) -> the saved customer
    std::map<int, Programme> programmes;
    // Shared by the establishments, so a reward id is unique across programmes. It does not go
    // back when a reward is deleted.
    int nextRewardId = 1;
    // Earned points are not stored: they are recomputed from the orders, and this sum is what gets
    // subtracted from them.
    std::map<std::pair<int, int>, qint64> spent; // (establishment, customer) -> points of redeemed rewards
    int nextDiscountId = 1;
};

// A place of the stand-in: what the completion and the details answer.
struct Place {
    const char *id;
    // May be empty, for a place without a street number. Readers must test for that, as
    // placeStreet and the details do.
    const char *number;
    const char *route;
    const char *zip;
    const char *city;
};

constexpr Place kPlaces[] = {
    {"sandbox-place-1", "12", "Rue de la Roquette", "75011", "Paris"},
    {"sandbox-place-2", "48", "Rue de la Roquette", "75011", "Paris"},
    {"sandbox-place-3", "5", "Rue Keller", "75011", "Paris"},
    {"sandbox-place-4", "21", "Boulevard Voltaire", "75011", "Paris"},
    {"sandbox-place-5", "10", "Rue Beaurepaire", "75010", "Paris"},
    {"sandbox-place-6", "3", "Passage Thiéré", "75011", "Paris"},
    {"sandbox-place-7", "", "Place de la Bastille", "75012", "Paris"},
};

// Puts the number before the route when there is one: "12 Rue de la Roquette", but plain "Place de
// la Bastille" with no leading space.
QString placeStreet(const Place &place)
{
    const QString route = QString::fromUtf8(place.route);
    return *place.number ? QString::fromUtf8(place.number) + QLatin1Char(' ') + route : route;
}

// Gives the one-line form, such as "5 Rue Keller, 75011 Paris, France". The completion also
// searches in this text, so a postcode or a city matches too.
QString placeDescription(const Place &place)
{
    return placeStreet(place) + QStringLiteral(", ") + QString::fromUtf8(place.zip) + QLatin1Char(' ')
           + QString::fromUtf8(place.city) + QStringLiteral(", France");
}

// Folds case, accents and spacing so that typed text and addresses compare alike. Form D splits an
// accented letter into its base and a combining mark, and the marks are then dropped: "Passage
// Thiéré" becomes "passage thiere".
QString normalized(QString text)
{
    text = text.normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar c : std::as_const(text))
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c.toLower());
    return out.simplified();
}

// The places answers carry their own top-level status field, so they are sent as they are and do
// not go through ok() like the other routes.
HttpResponse placesReply(json::object body)
{
    return HttpResponse::json(toBytes(body));
}

HttpResponse placesDenied()
{
    json::object body;
    body["status"] = "REQUEST_DENIED";
    body["error_message"] = "Clé de service absente.";
    return placesReply(std::move(body));
}

// Keeps the places whose description contains each typed word, in whatever order and also inside a
// longer word. "roquette 48" finds just the second place, and "kel" is enough for Rue Keller.
void autocomplete(const RouteCall &call)
{
    if (call.request.queryValue(QStringLiteral("key")).trimmed().isEmpty())
        return call.reply->send(placesDenied());
    const QString input = normalized(call.request.queryValue(QStringLiteral("input")));
    const QStringList words = input.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    json::array predictions;
    for (const Place &place : kPlaces) {
        const QString haystack = normalized(placeDescription(place));
        // all_of is true for an empty list, so without the first test a blank input would return
        // the whole table instead of ZERO_RESULTS.
        if (words.isEmpty() || !std::all_of(words.begin(), words.end(), [&](const QString &word) { return haystack.contains(word); }))
            continue;
        json::object formatting;
        formatting["main_text"] = jsonString(placeStreet(place));
        formatting["secondary_text"] = jsonString(QString::fromUtf8(place.city) + QStringLiteral(", France"));
        json::object prediction;
        prediction["place_id"] = place.id;
        prediction["description"] = jsonString(placeDescription(place));
        prediction["structured_formatting"] = std::move(formatting);
        predictions.push_back(std::move(prediction));
    }
    json::object body;
    // The status has to be chosen before the next line moves the array away.
    body["status"] = predictions.empty() ? "ZERO_RESULTS" : "OK";
    body["predictions"] = std::move(predictions);
    call.reply->send(placesReply(std::move(body)));
}

// Looks the place up by the exact id that the completion handed out. An unknown id gets a
// NOT_FOUND status in the body.
void placeDetails(const RouteCall &call)
{
    if (call.request.queryValue(QStringLiteral("key")).trimmed().isEmpty())
        return call.reply->send(placesDenied());
    const QString id = call.request.queryValue(QStringLiteral("place_id"));
    for (const Place &place : kPlaces) {
        if (id != QLatin1String(place.id))
            continue;
        json::array components;
        // Leaves out a component whose value is empty, so Place de la Bastille has no
        // street_number entry at all rather than a blank one.
        auto add = [&components](const QString &value, const char *type) {
            if (value.isEmpty())
                return;
            json::object component;
            component["long_name"] = jsonString(value);
            component["short_name"] = jsonString(value);
            component["types"] = json::array{type};
            components.push_back(std::move(component));
        };
        add(QString::fromUtf8(place.number), "street_number");
        add(QString::fromUtf8(place.route), "route");
        add(QString::fromUtf8(place.zip), "postal_code");
        add(QString::fromUtf8(place.city), "locality");
        add(QStringLiteral("France"), "country");
        json::object result;
        result["address_components"] = std::move(components);
        result["formatted_address"] = jsonString(placeDescription(place));
        json::object body;
        body["status"] = "OK";
        body["result"] = std::move(result);
        return call.reply->send(placesReply(std::move(body)));
    }
    json::object body;
    body["status"] = "NOT_FOUND";
    body["error_message"] = "Adresse introuvable.";
    call.reply->send(placesReply(std::move(body)));
}

class CustomerRoutes {
public:
    // The state is held through a shared pointer to the object that the fixture loader overwrites
    // in place, so a reload reaches the handlers without rebuilding this class.
    CustomerRoutes(SandboxServer &server, std::shared_ptr<CustomerState> state) : m_server(server), m_state(std::move(state)) {}

    // The customer as saved, else as the fixtures give it.
    std::optional<Customer> customer(int entreprise, int id) const
    {
        // Saved edits lie over the fixtures, which stay unchanged. Both branches return a copy, so
        // a caller may alter it freely until it stores it back in edited.
        if (const auto found = m_state->edited.find({entreprise, id}); found != m_state->edited.end())
            return found->second;
        if (const Customer *fixture = m_server.restaurant().customer(entreprise, id))
            return *fixture;
        return std::nullopt;
    }

    // The map creates a default programme, 1 point per euro and no rewards, at the first access
    // for an establishment. The reference can be edited in place and stays valid when other
    // establishments are added.
    Programme &programme(int entreprise) { return m_state->programmes[entreprise]; }

    // The customer's orders that count: not cancelled.
    QList<const StoredOrder *> ordersOf(int entreprise, int customerId) const
    {
        // An order without a customer_id reads as customer 0, so asking for 0 would gather the
        // orders that have no customer. orderLoyaltyOf and redeemReward test the id before they
        // get here.
        QList<const StoredOrder *> out;
        for (const StoredOrder *order : m_server.restaurant().ordersOf(entreprise))
            if (intOf(member(order->json, "customer_id")).value_or(0) == customerId && !isCancelledStatus(statusOf(*order)))
                out.append(order);
        return out;
    }

    // Rounds down for each order, not on the total. Two orders of 9.90 at 1 point per euro earn 9
    // + 9 = 18 points, although 19.80 together would give 19.
    qint64 pointsOf(const StoredOrder &order, qint64 perEuro) const
    {
        return qint64(std::floor(paidOf(order) * double(perEuro)));
    }

    // Walks the fixtures to know which customers exist, then takes each one's saved version for
    // the names and the phone. Totals are recomputed from the orders at each call, so a cancelled
    // order drops out by itself.
    void list(const RouteCall &call)
    {
        const int entreprise = call.session->entreprise;
        const qint64 perEuro = programme(entreprise).pointsPerEuro;
        json::array customers;
        double maxSpent = 0;
        for (const Customer &fixture : m_server.restaurant().customers()) {
            if (fixture.entreprise != entreprise)
                continue;
            // The dereference relies on the restaurant finding by id the customer that its own
            // list has just given.
            const Customer person = *customer(entreprise, fixture.id);
            double spent = 0;
            qint64 points = 0;
            const QList<const StoredOrder *> orders = ordersOf(entreprise, person.id);
            for (const StoredOrder *order : orders) {
                spent += paidOf(*order);
                points += pointsOf(*order, perEuro);
            }
            // The sum is rounded before it is compared, so max_spent is exactly equal to the spent
            // value of one of the rows, or 0 when there are none.
            spent = roundMoney(spent);
            maxSpent = std::max(maxSpent, spent);
            json::object row;
            row["id"] = person.id;
            row["first_name"] = jsonString(person.firstName);
            row["last_name"] = jsonString(person.lastName);
            row["phone"] = jsonString(person.phone);
            row["orders"] = orders.size();
            row["spent"] = spent;
            row["points"] = points;
            customers.push_back(std::move(row));
        }
        json::object body;
        body["customers"] = std::move(customers);
        body["max_spent"] = maxSpent;
        call.reply->send(ok(std::move(body)));
    }

    // Builds the full record, used both to show a customer and to answer a save. One pass over the
    // orders fills the product totals and the points history together.
    json::object detailOf(int entreprise, const Customer &person)
    {
        json::object customerJson;
        customerJson["id"] = person.id;
        customerJson["first_name"] = jsonString(person.firstName);
        customerJson["last_name"] = jsonString(person.lastName);
        customerJson["phone"] = jsonString(person.phone);
        customerJson["email"] = jsonString(person.email);
        customerJson["adresse"] = jsonString(person.adresse);
        customerJson["complement"] = jsonString(person.complement);
        customerJson["zip"] = jsonString(person.zip);
        customerJson["city"] = jsonString(person.city);
        customerJson["pays"] = jsonString(person.pays);
        const qint64 perEuro = programme(entreprise).pointsPerEuro;
        struct Bought {
            QString name;
            QString imageUrl;
            qint64 quantity = 0;
            double total = 0;
        };
        std::map<int, Bought> bought;
        json::array history;
        qint64 points = 0;
        for (const StoredOrder *order : ordersOf(entreprise, person.id)) {
            for (const json::value &line : arrayOf(member(order->json, "items"))) {
                const int articleId = int(intOf(member(line, "article_id")).value_or(0));
                // A line that has no catalogue article cannot be grouped, so it stays out of the
                // top products. Its price can still earn points, because those come from what was
                // paid on the order.
                if (articleId <= 0)
                    continue;
                Bought &entry = bought[articleId];
                // The name and image are overwritten at each line, so the last one met is shown if
                // an article was renamed between orders.
                entry.name = textOf(member(line, "name"));
                entry.imageUrl = textOf(member(line, "image_url"));
                // A line without a quantity counts as one piece and one without a price adds
                // nothing. A price of 8.50 with quantity 2 adds 17.00 to the total.
                const qint64 quantity = intOf(member(line, "quantity")).value_or(1);
                entry.quantity += quantity;
                entry.total += doubleOf(member(line, "price")).value_or(0) * double(quantity);
            }
            const qint64 earned = pointsOf(*order, perEuro);
            points += earned;
            json::object entry;
            entry["order_id"] = order->id;
            entry["points"] = earned;
            entry["type"] = "earn";
            // Uses the order's reference in the label, or its id when there is no reference, as in
            // "Commande 57".
            entry["label"] = jsonString(QStringLiteral("Commande %1").arg(textOf(member(order->json, "reference"), QString::number(order->id))));
            entry["created_at"] = jsonString(sqlDateTime(order->createdAt));
            history.push_back(std::move(entry));
        }
        std::vector<std::pair<int, Bought>> top(bought.begin(), bought.end());
        // The map lists articles by rising id and the stable sort keeps that order among equals.
        // Quantities of 3, 5 and 3 for articles 4, 9 and 12 give 9, 4, 12, the same at each call.
        std::stable_sort(top.begin(), top.end(), [](const auto &a, const auto &b) { return a.second.quantity > b.second.quantity; });
        json::array topProducts;
        // The cut to five comes after the sort, and the totals are rounded here rather than while
        // they are being added up.
        for (std::size_t i = 0; i < top.size() && i < 5; ++i) {
            json::object product;
            product["article_id"] = top[i].first;
            product["name"] = jsonString(top[i].second.name);
            product["image_url"] = jsonString(top[i].second.imageUrl);
            product["quantity"] = top[i].second.quantity;
            product["total"] = roundMoney(top[i].second.total);
            topProducts.push_back(std::move(product));
        }
        json::object body;
        body["customer"] = std::move(customerJson);
        body["points"] = points;
        body["top_products"] = std::move(topProducts);
        body["history"] = std::move(history);
        return body;
    }

    void detail(const RouteCall &call)
    {
        // An id that is empty or not a number is answered like an unknown one. The lookup uses the
        // session's establishment, so another establishment's customer is not reachable by id.
        bool numeric = false;
        const int id = call.request.queryValue(QStringLiteral("id")).trimmed().toInt(&numeric);
        const std::optional<Customer> person = numeric ? customer(call.session->entreprise, id) : std::nullopt;
        if (!person)
            return call.reply->send(notFound(QStringLiteral("Client introuvable.")));
        call.reply->send(ok(detailOf(call.session->entreprise, *person)));
    }

    // Replaces the whole record from a form post. A field missing from the form is saved as empty,
    // so the client has to send the complete form and not just what changed.
    void save(const RouteCall &call)
    {
        QMap<QString, QString> form;
        // Inserting into the map keeps the last value when a key is repeated.
        for (const auto &[key, value] : decodeFormText(call.request.body))
            form.insert(key, value);
        bool numeric = false;
        const int id = form.value(QStringLiteral("id")).trimmed().toInt(&numeric);
        const int entreprise = call.session->entreprise;
        std::optional<Customer> person = numeric ? customer(entreprise, id) : std::nullopt;
        if (!person)
            return call.reply->send(notFound(QStringLiteral("Client introuvable.")));
        auto field = [&form](const char *key) { return form.value(QString::fromLatin1(key)).trimmed(); };
        person->firstName = field("first_name");
        person->lastName = field("last_name");
        person->phone = field("phone");
        person->email = field("email");
        person->adresse = field("adresse");
        person->complement = field("complement");
        person->zip = field("zip");
        person->city = field("city");
        // The country is the one field with a fallback: an empty or absent value becomes "France".
        person->pays = field("pays").isEmpty() ? QStringLiteral("France") : field("pays");
        // The lengths are checked on the local copy, so a refusal here leaves the stored customer
        // as it was.
        if (person->firstName.size() > 120 || person->lastName.size() > 120 || person->email.size() > 190)
            return call.reply->send(invalid(QStringLiteral("Champ trop long.")));
        // From this line on customer() returns the saved version. The key holds the establishment
        // as well, since the id alone is not what the lookups go by.
        m_state->edited[{entreprise, id}] = *person;
        json::object body = detailOf(entreprise, *person);
        body["message"] = "Client enregistré.";
        call.reply->send(ok(std::move(body)));
    }

    // Gives the settings, the catalogue and the rewards in one body. loyaltyAction sends it again
    // after a change, so the client can redraw its page without a second request.
    json::object loyaltyOf(int entreprise)
    {
        const Programme &current = programme(entreprise);
        json::array articles;
        std::map<int, json::object> byId;
        for (const json::value &product : m_server.restaurant().catalogProductsJson(entreprise)) {
            const int id = int(intOf(member(product, "id")).value_or(0));
            // Indexes the products by id so that a reward can be joined to its article without
            // searching the catalogue again.
            byId[id] = product.as_object();
            articles.push_back(product);
        }
        json::array rewards;
        for (const Reward &reward : current.rewards) {
            json::object row;
            row["id"] = reward.id;
            row["article_id"] = reward.articleId;
            row["points_required"] = reward.points;
            // A reward whose article is not among these products is still listed, just without the
            // "article" key.
            if (const auto found = byId.find(reward.articleId); found != byId.end())
                row["article"] = found->second;
            rewards.push_back(std::move(row));
        }
        json::object settings;
        settings["points_per_euro"] = current.pointsPerEuro;
        json::object body;
        body["settings"] = std::move(settings);
        body["articles"] = std::move(articles);
        body["rewards"] = std::move(rewards);
        return body;
    }

    void loyalty(const RouteCall &call) { call.reply->send(ok(loyaltyOf(call.session->entreprise))); }

    void loyaltyAction(const RouteCall &call)
    {
        const std::optional<json::object> body = jsonBody(call.request, call.reply);
        if (!body)
            return;
        const int entreprise = call.session->entreprise;
        const QString action = textOf(member(*body, "action"));
        // A reference on purpose: the branches below edit the stored programme, and a copy would
        // lose the change.
        Programme &current = programme(entreprise);
        if (action == QLatin1String("reward")) {
            const int articleId = int(intOf(member(*body, "article_id")).value_or(0));
            const qint64 points = intOf(member(*body, "points_required")).value_or(0);
            // The article must belong to this establishment's catalogue, because redeemReward
            // later looks it up there to build the order line.
            if (!m_server.restaurant().article(entreprise, articleId))
                return call.reply->send(invalid(QStringLiteral("Produit inconnu.")));
            if (points < 1 || points > 999999999)
                return call.reply->send(invalid(QStringLiteral("Points invalides.")));
            // The id is drawn after the checks, so a refused request does not use one up.
            current.rewards.push_back(Reward{m_state->nextRewardId++, articleId, points});
        } else if (action == QLatin1String("delete_reward")) {
            const int id = int(intOf(member(*body, "id")).value_or(0));
            // The search covers the session's own programme, so a reward id of another
            // establishment is answered as not found.
            const auto found = std::find_if(current.rewards.begin(), current.rewards.end(),
                                            [id](const Reward &reward) { return reward.id == id; });
            if (found == current.rewards.end())
                return call.reply->send(notFound(QStringLiteral("Produit offert introuvable.")));
            // Customers who already redeemed this reward keep their deduction, because spent
            // records points and not reward ids.
            current.rewards.erase(found);
        } else if (action == QLatin1String("settings")) {
            const std::optional<qint64> points = intOf(member(*body, "points_per_euro"));
            if (!points || *points < 0 || *points > 999999)
                return call.reply->send(invalid(QStringLiteral("Points par euro invalides.")));
            // The new rate also applies to past orders, whose points are worked out at each
            // reading. A paid order of 20.00 goes from 20 points to 40 when the rate goes from 1
            // to 2.
            current.pointsPerEuro = *points;
        } else {
            return call.reply->send(invalid(QStringLiteral("Action fidélité inconnue.")));
        }
        call.reply->send(ok(loyaltyOf(entreprise)));
    }

    // ---- One order's loyalty ("order_loyalty.php")

    qint64 pointsOfCustomer(int entreprise, int customerId) const
    {
        // This method is const, so it looks the programme up with find instead of programme(),
        // which would insert an entry.
        const auto found = m_state->programmes.find(entreprise);
        const qint64 perEuro = found == m_state->programmes.end() ? 1 : found->second.pointsPerEuro;
        qint64 points = 0;
        for (const StoredOrder *order : ordersOf(entreprise, customerId))
            points += pointsOf(*order, perEuro);
        const auto spent = m_state->spent.find({entreprise, customerId});
        // The balance can fall below zero. With 50 points earned and 40 redeemed, cancelling an
        // order that earned 20 leaves 30 - 40 = -10, and rewards stay out of reach until new
        // orders make up for it.
        return points - (spent == m_state->spent.end() ? 0 : spent->second);
    }

    // The customer's most ordered articles of their other orders, three at most, as the
    // catalogue gives them.
    json::array suggestionsFor(int entreprise, int customerId, int orderId) const
    {
        std::map<int, qint64> counts;
        for (const StoredOrder *order : ordersOf(entreprise, customerId)) {
            // The order being viewed is left out, so its own lines do not push an article up the
            // ranking.
            if (order->id == orderId)
                continue;
            for (const json::value &line : arrayOf(member(order->json, "items")))
                if (const int article = int(intOf(member(line, "article_id")).value_or(0)); article > 0)
                    counts[article] += intOf(member(line, "quantity")).value_or(1);
        }
        std::vector<std::pair<int, qint64>> ranked(counts.begin(), counts.end());
        // Ties keep the rising article id that the map gave, so the suggestions do not change
        // between two calls on the same orders.
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        const json::array products = m_server.restaurant().catalogProductsJson(entreprise);
        json::array out;
        // Goes down the ranking until three products are found. An article no longer in the
        // catalogue adds nothing, and the next in rank takes its place.
        for (const auto &[articleId, count] : ranked) {
            for (const json::value &product : products)
                if (intOf(member(product, "id")).value_or(0) == articleId)
                    out.push_back(product);
            if (out.size() >= 3)
                break;
        }
        return out;
    }

    // The common answer of this route's reads and edits. It is computed from the order as it
    // stands, so a handler must make its changes before it calls this.
    json::object orderLoyaltyOf(const StoredOrder &order, const QString &message)
    {
        const int entreprise = order.entreprise;
        const int customerId = int(intOf(member(order.json, "customer_id")).value_or(0));
        // Without a customer the balance is 0 and no sum is made, since customer 0 would match the
        // orders that have none.
        const qint64 points = customerId > 0 ? pointsOfCustomer(entreprise, customerId) : 0;
        json::array rewards;
        for (json::value &reward : arrayOf(member(loyaltyOf(entreprise), "rewards"))) {
            json::object row = reward.as_object();
            // A balance exactly equal to the price is enough, which agrees with the test in
            // redeemReward. Without a customer nothing is affordable.
            row["affordable"] = customerId > 0 && points >= intOf(member(row, "points_required")).value_or(0);
            rewards.push_back(std::move(row));
        }
        json::object body;
        body["order"] = order.json;
        body["customer_id"] = customerId;
        body["points"] = points;
        body["rewards"] = std::move(rewards);
        body["suggestions"] = customerId > 0 ? suggestionsFor(entreprise, customerId, order.id) : json::array();
        body["cart_items"] = arrayOf(member(order.json, "items"));
        body["message"] = jsonString(message);
        // redeemReward turns this to true when the client must choose options before the reward
        // can be added.
        body["has_options"] = false;
        return body;
    }

    void orderLoyalty(const RouteCall &call)
    {
        bool numeric = false;
        const int id = call.request.queryValue(QStringLiteral("order_id")).trimmed().toInt(&numeric);
        const StoredOrder *order = numeric ? m_server.restaurant().order(call.session->entreprise, id) : nullptr;
        if (!order)
            return call.reply->send(notFound(QStringLiteral("Commande introuvable.")));
        call.reply->send(ok(orderLoyaltyOf(*order, QString())));
    }

    // Ends an edit in two steps: the restaurant handles the edited order first, then the event
    // goes out. In the other order, a client woken by the event could read the order before
    // orderEdited has run.
    void orderChanged(StoredOrder &order, const char *reason)
    {
        m_server.restaurant().orderEdited(order);
        m_server.events().publishOrdersChanged(order.entreprise, order.id, QString::fromLatin1(reason));
    }

    void orderLoyaltyAction(const RouteCall &call)
    {
        // An empty result means that editableOrder has already answered. Otherwise the pair holds
        // the parsed body and the order, and it must stay alive because the references below point
        // into it.
        const auto requested = editableOrder(m_server, *call.session, call.request, call.reply);
        if (!requested)
            return;
        const json::object &body = requested->first;
        StoredOrder &order = *requested->second;
        const int entreprise = order.entreprise;
        const QString action = textOf(member(body, "action"));
        if (action == QLatin1String("connect_customer")) {
            // The typed number and the stored one both go through digitsOf, so they are compared
            // in the same form. Anything but ten digits matches no one and ends in not found.
            const QString digits = digitsOf(textOf(member(body, "phone")));
            for (const Customer &fixture : m_server.restaurant().customers()) {
                if (fixture.entreprise != entreprise)
                    continue;
                // Compares with the saved version, so a phone number changed through the customer
                // form works here at once. The first match in fixture order wins.
                const Customer person = *customer(entreprise, fixture.id);
                if (digits.size() != 10 || digitsOf(person.phone) != digits)
                    continue;
                // The order's current note is handed back in, so the call does not receive an
                // empty one in its place.
                m_server.restaurant().setOrderCustomer(order, person, textOf(member(order.json, "note")));
                orderChanged(order, "customer");
                return call.reply->send(ok(orderLoyaltyOf(order, person.displayName() + QStringLiteral(" est connecté."))));
            }
            return call.reply->send(notFound(QStringLiteral("Aucun client fidélité pour ce numéro.")));
        }
        if (action == QLatin1String("disconnect_customer")) {
            // Zero is how the handlers here recognise an order without a customer. The order also
            // stops earning points for the former customer, because ordersOf selects by this id.
            order.json["customer_id"] = 0;
            order.json["customer_order_count"] = 0;
            orderChanged(order, "customer");
            return call.reply->send(ok(orderLoyaltyOf(order, QString())));
        }
        // The method called sends the answer itself, so returning its call ends the request with
        // one reply. redeemReward is used the same way.
        if (action == QLatin1String("discount"))
            return addDiscount(call, body, order);
        if (action == QLatin1String("delete_discount")) {
            const qint64 id = intOf(member(body, "discount_id")).value_or(0);
            // Copies the discounts to keep into a new list. The order receives it only if the id
            // was found, so an unknown id changes nothing and publishes no event.
            json::array kept;
            bool found = false;
            for (const json::value &line : arrayOf(member(order.json, "order_discounts"))) {
                if (intOf(member(line, "id")).value_or(0) == id)
                    found = true;
                else
                    kept.push_back(line);
            }
            if (!found)
                return call.reply->send(notFound(QStringLiteral("Remise introuvable.")));
            m_server.restaurant().setOrderDiscounts(order, std::move(kept));
            orderChanged(order, "discount");
            return call.reply->send(ok(orderLoyaltyOf(order, QString())));
        }
        if (action == QLatin1String("redeem_reward"))
            return redeemReward(call, body, order);
        call.reply->send(invalid(QStringLiteral("Action fidélité inconnue.")));
    }

    // Works out a discount as a fixed amount in money and appends it to the order. A percentage is
    // applied once, to the lines as they are now, and later changes to the lines do not pass
    // through here.
    void addDiscount(const RouteCall &call, const json::object &body, StoredOrder &order)
    {
        const QString type = textOf(member(body, "discount_type"));
        const QString scope = textOf(member(body, "scope"));
        const double value = doubleOf(member(body, "value")).value_or(0.0);
        if ((type != QLatin1String("percent") && type != QLatin1String("amount"))
            || (scope != QLatin1String("order") && scope != QLatin1String("product")))
            return call.reply->send(invalid(QStringLiteral("Type de remise invalide.")));
        // Written as a negated comparison so that a NaN is refused too; a plain value <= 0.0 would
        // let it through.
        if (!(value > 0.0) || !std::isfinite(value))
            return call.reply->send(invalid(QStringLiteral("Valeur de remise invalide.")));
        double base = 0.0;
        QString article;
        const qint64 lineId = intOf(member(body, "product_id")).value_or(0);
        for (const json::value &line : arrayOf(member(order.json, "items"))) {
            double options = 0.0;
            for (const json::value &option : arrayOf(member(line, "options")))
                options += doubleOf(member(option, "price")).value_or(0.0);
            // The options are added before multiplying: a unit price of 10.00 with a 1.50 option
            // and quantity 2 gives 23.00.
            const double total = (doubleOf(member(line, "unit_price")).value_or(0.0) + options)
                * double(intOf(member(line, "quantity")).value_or(1));
            // An order discount sums the lines, while a product discount takes the line whose
            // product_id was sent. The article name kept here also tells the code below that a
            // line was found.
            if (scope == QLatin1String("order")) {
                base += total;
            } else if (intOf(member(line, "product_id")).value_or(0) == lineId) {
                base = total;
                article = textOf(member(line, "name"));
            }
        }
        if (scope == QLatin1String("product") && article.isEmpty())
            return call.reply->send(invalid(QStringLiteral("Choisissez un article de la commande.")));
        // A percentage above 100 takes the whole base; an amount never more than the base.
        const bool percent = type == QLatin1String("percent");
        // On a base of 23.00, 10 percent gives 2.30 and 150 percent gives 23.00; an amount of 5
        // gives 5.00 and one of 30 gives 23.00.
        const double amount = roundMoney(percent ? base * std::min(value, 100.0) / 100.0 : std::min(value, base));
        // Catches an order without priced lines, and a value so small that rounding brings it to
        // zero.
        if (amount <= 0.0)
            return call.reply->send(invalid(QStringLiteral("Rien à remiser sur cette commande.")));
        // The label shows the value as asked, with a decimal comma: 12.5 percent reads "Remise
        // 12,5 %" and an amount of 5 reads "Remise 5,00 €". The capped result goes in the amount
        // field.
        QString label = percent ? QStringLiteral("Remise %1 %").arg(QString::number(value, 'g', 6).replace(u'.', u','))
                                : QStringLiteral("Remise %1 €").arg(QString::number(value, 'f', 2).replace(u'.', u','));
        if (!article.isEmpty())
            label += QStringLiteral(" · ") + article;
        json::array discounts = arrayOf(member(order.json, "order_discounts"));
        json::object line;
        // Drawn from a counter shared by the orders, and used by delete_discount to find the line
        // again.
        line["id"] = m_state->nextDiscountId++;
        line["label"] = jsonString(label);
        line["amount"] = amount;
        discounts.push_back(std::move(line));
        m_server.restaurant().setOrderDiscounts(order, std::move(discounts));
        orderChanged(order, "discount");
        call.reply->send(ok(orderLoyaltyOf(order, QString())));
    }

    // Adds the reward's article to the order at no base price and takes its points. The checks run
    // from the customer to the options, and nothing is written until the last one has passed.
    void redeemReward(const RouteCall &call, const json::object &body, StoredOrder &order)
    {
        const int entreprise = order.entreprise;
        const int customerId = int(intOf(member(order.json, "customer_id")).value_or(0));
        if (customerId <= 0)
            return call.reply->send(invalid(QStringLiteral("Aucun client fidélité sur cette commande.")));
        // A missing reward_id reads as 0, which matches no reward because the ids start at 1.
        const qint64 rewardId = intOf(member(body, "reward_id")).value_or(0);
        const Programme &current = programme(entreprise);
        const auto reward = std::find_if(current.rewards.begin(), current.rewards.end(),
                                         [rewardId](const Reward &r) { return r.id == rewardId; });
        if (reward == current.rewards.end())
            return call.reply->send(notFound(QStringLiteral("Cadeau introuvable.")));
        // The balance is recomputed here rather than taken from the client, whose "affordable"
        // flags may date from before another redemption.
        if (pointsOfCustomer(entreprise, customerId) < reward->points)
            return call.reply->send(invalid(QStringLiteral("Points insuffisants pour ce cadeau.")));
        const Article *article = m_server.restaurant().article(entreprise, reward->articleId);
        if (!article)
            return call.reply->send(notFound(QStringLiteral("Article introuvable.")));
        const json::value *ids = member(body, "option_ids");
        // An article with a required choice needs its options first.
        if (arrayOf(ids).empty()) {
            for (const int groupId : article->optionGroupIds) {
                const OptionGroup *group = m_server.restaurant().optionGroup(entreprise, groupId);
                // A group marked editOnly does not hold the reward back even if it is required,
                // and an id without a group is skipped.
                if (group && group->required && !group->editOnly) {
                    // This is a success answer, but no line is added and no points are taken. The
                    // client is expected to send the same action again with option_ids.
                    json::object answer = orderLoyaltyOf(order, QString());
                    answer.erase("order");
                    answer["has_options"] = true;
                    return call.reply->send(ok(std::move(answer)));
                }
            }
        }
        QString error;
        // Checks the chosen options against the article and turns them into the line's form. A
        // refusal comes back with its message, still before the points are touched.
        std::optional<json::array> options = lineOptions(m_server.restaurant(), entreprise, article, ids, &error);
        if (!options)
            return call.reply->send(invalid(error));
        json::object line;
        line["article_id"] = article->id;
        line["name"] = jsonString(article->name);
        // The article itself is free but keeps its VAT rate. In addDiscount such a line therefore
        // brings in nothing beyond the price of its options.
        line["unit_price"] = 0.0;
        line["vat_rate"] = article->vatRate;
        line["quantity"] = 1;
        line["discount_amount"] = 0.0;
        line["options"] = std::move(*options);
        line["note"] = "";
        line["is_prepared"] = false;
        line["preparation_pending"] = false;
        line["is_loyalty_reward"] = true;
        line["is_custom"] = false;
        line["image_url"] = jsonString(article->imageUrl);
        // A first redemption starts from 0, as the map creates the entry. With 120 points and a
        // reward of 100, spent becomes 100 and the answer built below already shows a balance of
        // 20.
        m_state->spent[{entreprise, customerId}] += reward->points;
        // The line as the restaurant returns it is kept, because answerAddedLine needs it to
        // finish the reply.
        const json::object added = m_server.restaurant().addOrderLine(order, std::move(line));
        json::object answer = orderLoyaltyOf(order, article->name + QStringLiteral(" offert."));
        answer.erase("order");
        answerAddedLine(m_server, order, added, call.reply, std::move(answer));
    }

private:
    // The server is not owned and must outlive the handlers that were registered with this object.
    SandboxServer &m_server;
    std::shared_ptr<CustomerState> m_state;
};

// loyalty.json (optional): each establishment's points per euro and rewards.
CustomerState readLoyalty(const QString &dir, const Restaurant &next)
{
    // Fills a separate state from the file, so the one in use is not touched while the file is
    // being read.
    CustomerState state;
    // Without the file the state stays empty, and an establishment then gets the default programme
    // of 1 point per euro with no rewards.
    if (!QFile::exists(fixturePath(dir, QStringLiteral("loyalty.json"))))
        return state;
    const json::object file = readFixture(dir, QStringLiteral("loyalty.json"));
    for (const json::value &element : arrayOf(member(file, "establishments"))) {
        const int entreprise = int(intOf(member(element, "id")).value_or(0));
        const QString where = QStringLiteral("loyalty.json: establishment %1").arg(entreprise);
        Programme programme;
        // Bad values are handed to fixtureFail, which must not return here: the lines after each
        // check use the value with no further guard. The limits are those of the settings action.
        programme.pointsPerEuro = intOf(member(element, "points_per_euro")).value_or(1);
        if (programme.pointsPerEuro < 0 || programme.pointsPerEuro > 999999)
            fixtureFail(where + QStringLiteral(": points_per_euro out of 0..999999"));
        for (const json::value &reward : arrayOf(member(element, "rewards"))) {
            const int articleId = int(intOf(member(reward, "article_id")).value_or(0));
            // Checked against the restaurant being loaded and not the one in service, since the
            // two catalogues may differ.
            if (!next.article(entreprise, articleId))
                fixtureFail(where + QStringLiteral(": article %1 is not in its catalogue").arg(articleId));
            const qint64 points = intOf(member(reward, "points_required")).value_or(0);
            if (points < 1)
                fixtureFail(where + QStringLiteral(": points_required must be at least 1"));
            // The numbering runs on across establishments: if the first has two rewards they get 1
            // and 2, and the next one starts at 3. Rewards added later through the route continue
            // from there.
            programme.rewards.push_back(Reward{state.nextRewardId++, articleId, points});
        }
        // If the file lists an establishment twice, the later entry replaces the earlier one.
        state.programmes[entreprise] = std::move(programme);
    }
    return state;
}

} // namespace

void registerCustomersRoutes(RouteTable &routes, SandboxServer &server)
{
    // Created once and captured by both the loader and the routes. It is the content that gets
    // replaced on a load, not the pointer, so both sides keep seeing the same object.
    auto state = std::make_shared<CustomerState>();
    // Loading has two steps. The callback reads and checks the file against the new restaurant,
    // and the function it returns installs the result, so a file that fails to read leaves the
    // current state alone.
    server.addFixtures([state](const QString &dir, const Restaurant &next) -> std::function<void()> {
        CustomerState read = readLoyalty(dir, next);
        return [state, read = std::move(read)] { *state = read; };
    });
    // The route lambdas hold copies of this pointer, which keeps the object alive for as long as
    // the routes exist.
    auto crm = std::make_shared<CustomerRoutes>(server, state);
    routes.add("GET", apiRoute("/customers.php"), RouteAccess::Session, [crm](const RouteCall &call) { crm->list(call); });
    routes.add("GET", apiRoute("/customer_detail.php"), RouteAccess::Session, [crm](const RouteCall &call) { crm->detail(call); });
    routes.add("POST", apiRoute("/customer_detail.php"), RouteAccess::Session, [crm](const RouteCall &call) { crm->save(call); });
    // save reads its body as form text, so this path is declared as one that accepts forms.
    routes.acceptForms(apiRoute("/customer_detail.php"));
    routes.add("GET", apiRoute("/loyalty.php"), RouteAccess::Session, [crm](const RouteCall &call) { crm->loyalty(call); });
    routes.add("POST", apiRoute("/loyalty.php"), RouteAccess::Session, [crm](const RouteCall &call) { crm->loyaltyAction(call); });
    routes.add("GET", apiRoute("/order_loyalty.php"), RouteAccess::Session, [crm](const RouteCall &call) { crm->orderLoyalty(call); });
    routes.add("POST", apiRoute("/order_loyalty.php"), RouteAccess::Session, [crm](const RouteCall &call) { crm->orderLoyaltyAction(call); });
    // The places stand-in: the key is checked for presence only.
    routes.add("GET", QStringLiteral("/maps/api/place/autocomplete/json"), RouteAccess::Open, autocomplete);
    // The two places handlers are free functions without state, and they are open because they
    // look at the key parameter instead of a session.
    routes.add("GET", QStringLiteral("/maps/api/place/details/json"), RouteAccess::Open, placeDetails);
}

} // namespace p4v::sandbox
